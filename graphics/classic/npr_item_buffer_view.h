// The off-screen views that render the edge item buffer for sketchy edges:
// a reduced picture of edge identifiers drawn into a framebuffer object of
// its own and read back into memory.
#pragma once

#include <cstdint>
#include <memory>

#include "common/gl/offscreen_framebuffer.h"
#include "graphics/classic/render_stages.h"

class CVellomarModel;
class CViewDefinition;

namespace mirova::gl {
class IDrawingHelper;
}

namespace vellomar::graphics {

class Scene;
struct ItemBuffer;

class BaseItemBufferView {
 public:
  // The source view (the renderer's) may be null.
  BaseItemBufferView(CVellomarModel* model, const CViewDefinition* source);
  BaseItemBufferView(const BaseItemBufferView&) = delete;
  BaseItemBufferView& operator=(const BaseItemBufferView&) = delete;
  virtual ~BaseItemBufferView();

  CViewDefinition& GetViewDefinition() { return *view_; }

 protected:
  // A copy of the source view, or the model's camera over a width x height
  // viewport with near and far fitted to the model.
  void PrepareView(int32_t width, int32_t height);

  CVellomarModel* model_;
  const CViewDefinition* source_;
  std::unique_ptr<CViewDefinition> view_;
};

class BaseItemBufferViewUsingFBO : public BaseItemBufferView {
 public:
  BaseItemBufferViewUsingFBO(CVellomarModel* model, const CViewDefinition* source, mirova::gl::IDrawingHelper* helper);
  // The framebuffer's objects go; the view's context must be current.
  ~BaseItemBufferViewUsingFBO() override;

  bool IsCreated() const { return created_; }
  const mirova::gl::OffscreenFramebuffer& GetFramebuffer() const { return framebuffer_; }

 protected:
  // Saves the bound framebuffer, then creates (or resizes) and binds the
  // view's own. On failure the default framebuffer stays bound and the next
  // build tries again.
  void BindFramebuffer(int32_t width, int32_t height);
  void RestoreFramebuffer();

  mirova::gl::OffscreenFramebuffer framebuffer_;
  bool created_ = false;
  mirova::gl::IDrawingHelper* helper_;
  uint32_t savedBinding_ = 0;
};

class NPRItemBufferView : public BaseItemBufferViewUsingFBO {
 public:
  NPRItemBufferView(CVellomarModel* model, const CViewDefinition* source, mirova::gl::IDrawingHelper* helper,
                    Scene* scene);
  ~NPRItemBufferView() override;

  // Renders the identifiers for a viewport of width x height and reads them
  // into the buffer. False without a drawing helper (nothing drawn or read)
  // or when the settings ask for no buffer (the buffer is then emptied).
  bool Build(int32_t width, int32_t height, ItemBuffer& buffer);

  NPRItemBufferRenderStage& GetStage() { return stage_; }

 private:
  Scene* scene_;
  NPRItemBufferRenderStage stage_;
};

}  // namespace vellomar::graphics
