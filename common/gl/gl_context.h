// An OpenGL context and everything that lives exactly as long as it: the
// driver description, capabilities, state cache and drawing helper.
#pragma once

#include <memory>

#include "common/gl/gl_driver_info.h"
#include "common/gl/gl_state_cache.h"
#include "common/gl/pixel_format_config.h"
#include "common/gl/platform_caps_and_wars.h"
#include "common/utils/gl/drawing_helper.h"

namespace mirova::imageutils {
class ImageRep;
}

namespace mirova::gl {

class IGLContext {
 public:
  IGLContext() = default;
  IGLContext(const IGLContext&) = delete;
  IGLContext& operator=(const IGLContext&) = delete;

  virtual ~IGLContext();
  virtual bool Activate() = 0;
  virtual bool IsCurrent() = 0;
  virtual void SwapBuffers() = 0;
  virtual const PixelFormatConfig* GetPixelFormatInfo() = 0;
  // The frame as an image owned by the caller; null for contexts that do not keep one.
  virtual imageutils::ImageRep* ReadImage() { return nullptr; }
  virtual bool IsOffScreen() { return false; }

  // Create, Activate, then InitializeContextState; true at once when done before.
  bool Initialize(int option);
  // Clears the buffers and hands the work to the driver without waiting
  // for it: a software driver makes a new window's buffers page by page as
  // it first writes them, which its own threads then do while the caller
  // goes on, ahead of the first frame.
  void ClearBuffersAhead();
  // Releases the helper, the state cache and the capabilities, then the
  // context itself; true at once when not initialised. The driver info stays.
  bool Uninitialize();

  bool IsInitialized() const { return initialized_; }
  const GLDriverInfo& GetDriverInfo() const { return driverInfo_; }
  const std::shared_ptr<PlatformCapabilitiesAndWorkarounds>& GetCapabilities() const { return capabilities_; }
  GLStateCache* GetStateCache() const { return stateCache_.get(); }
  IDrawingHelper* GetDrawingHelper() const { return drawingHelper_.get(); }

  virtual bool Create(int option) = 0;
  virtual bool Destroy() = 0;
  // 0: the ES2 drawing helper; other kinds make none.
  virtual int GetDrawingHelperType(int option) = 0;

 protected:
  // Driver info, capabilities, state cache and drawing helper of the now
  // current context; true when a drawing helper is present afterwards.
  bool InitializeContextState(int option);

  GLDriverInfo& MutableDriverInfo() { return driverInfo_; }

  // For contexts that draw without a driver (recorders in tests): the
  // capabilities and the helper as given, and the context counts as
  // initialised.
  void InstallContextState(std::shared_ptr<PlatformCapabilitiesAndWorkarounds> capabilities,
                           std::unique_ptr<IDrawingHelper> helper);

 private:
  bool initialized_ = false;
  GLDriverInfo driverInfo_;
  std::shared_ptr<PlatformCapabilitiesAndWorkarounds> capabilities_;
  std::unique_ptr<GLStateCache> stateCache_;
  std::unique_ptr<IDrawingHelper> drawingHelper_;
};

}  // namespace mirova::gl
