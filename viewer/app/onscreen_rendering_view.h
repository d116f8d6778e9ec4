// The window half of the model view: a framework view that is also the
// platform-neutral model view and the surface a render device presents to. It
// opens the window's GL context when the view is first shown, tells the user
// when OpenGL cannot be started, and releases the graphics resources when the
// window goes. It draws nothing itself; the main view derives from it.
#pragma once

#include <memory>

#include "common/render_device/dx12/dx12_presentable_surface.h"
#include "common/render_device/opengl/opengl_presentable_surface.h"
#include "common/render_device/presentable_surface.h"
#include "ui/framework/view.h"
#include "viewer/view/design_view.h"

namespace mirova::gtk {
class GLViewHost;
}

class WinOnScreenRenderingView : public mirova::mfc::CView,
                                 public CDesignView,
                                 public mirova::render_device::IPresentableSurface,
                                 public mirova::dx12::IDX12PresentableSurface,
                                 public mirova::opengl::IOpenGLPresentableSurface {
  MIROVA_DECLARE_DYNCREATE(WinOnScreenRenderingView)
  MIROVA_DECLARE_MESSAGE_MAP()
 public:
  // The failed step of each error code; 9 is a failure without a text.
  static constexpr int kOpenGLErrorCount = 10;
  static const char16_t* const kOpenGLErrorTexts[kOpenGLErrorCount];

  WinOnScreenRenderingView();
  ~WinOnScreenRenderingView() override;

  // 0 means no error; start-up ends when it is not 0 after the first document.
  void SetOpenGLError(int code) { openGLError_ = code; }
  int GetOpenGLError() const { return openGLError_; }
  // The next paint of the main view resets the viewport first.
  void SetViewportReset(bool reset) { viewportReset_ = reset; }
  bool IsViewportReset() const { return viewportReset_; }
  // While set, the main view's paint returns at once (a tray slides out).
  void SetDrawingSuspended(bool suspended) { drawingSuspended_ = suspended; }
  bool IsDrawingSuspended() const { return drawingSuspended_; }

  virtual bool InitializeOpenGL();
  virtual void TerminateOpenGL();
  // Opens the context unless the renderer has one; on failure the user is told once.
  void CheckOpenGL();
  // The viewport follows a client area of positive size; the reset flag is cleared either way.
  void ResetViewport();

  // --- framework ------------------------------------------------------------
  bool PreCreateWindow(mirova::mfc::CREATESTRUCT& cs) override;
  void OnDraw(mirova::mfc::CDC* dc) override;
  // Printing goes on through every page up to the dialog's highest one.
  void OnPrepareDC(mirova::mfc::CDC* dc, mirova::mfc::CPrintInfo* info = nullptr) override;
  void OnInitialUpdate() override;

  // --- the model view --------------------------------------------------------
  void PresentFrame() override;

  // --- the surfaces ------------------------------------------------------------
  uint32_t GetWidth() const override;
  uint32_t GetHeight() const override;
  // Always RGBA8, the value 2.
  mirova::render_device::TextureFormat GetFormat() const override;
  mirova::dx12::WindowHandle GetWindowHandle() const override;
  void Present() override;
  // The device tells the view it attached the surface; the view ignores it.
  void SetAttached(bool /*attached*/) override {}
  mirova::gl::PixelFormatConfig GetPixelFormatInfo() const override;

  // The host of the GL window while the context lives; null on a backend without one.
  mirova::gtk::GLViewHost* GetGLViewHost() const { return host_.get(); }

 protected:
  // Tests bring a renderer of their own.
  explicit WinOnScreenRenderingView(std::unique_ptr<vellomar::graphics::IRenderer> renderer);

  int OnCreate(mirova::mfc::CREATESTRUCT* cs) override;
  bool OnEraseBkgnd(mirova::mfc::CDC* dc) override;
  void OnDestroy() override;
  void OnFilePrintCommand();
  void OnFilePrintPreviewCommand();

 private:
  std::unique_ptr<mirova::gtk::GLViewHost> host_;
  bool viewportReset_ = false;
  int openGLError_ = 0;
  bool drawingSuspended_ = false;
};
