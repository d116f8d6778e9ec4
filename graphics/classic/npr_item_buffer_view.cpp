/*
 * Renders the identifier picture off screen and reads it into an ItemBuffer. Build works in a
 * fixed order: size, framebuffer, saved viewport and matrices, view, stage, pixel read. Scope
 * exits put the matrices and viewport back first and the framebuffer binding last. The framebuffer
 * is kept between builds and made again when the size changes, while the view definition is
 * refreshed for each build.
 */
#include "graphics/classic/npr_item_buffer_view.h"

#include "common/geometry/bounding_box3d.h"
#include "common/geometry/matrix4x4.h"
#include "common/gl/gl_state_cache.h"
#include "common/utils/gl/drawing_helper.h"
#include "common/utils/scope_exit.h"
#include "graphics/classic/item_buffer.h"
#include "graphics/classic/near_far_estimator.h"
#include "graphics/classic/render_context.h"
#include "graphics/classic/renderer.h"
#include "graphics/classic/scene.h"
#include "model/components/component.h"
#include "model/core/vellomar_model.h"
#include "model/scenes/view_definition.h"

namespace vellomar::graphics {

namespace {
// OpenGL enumerants by value, handed to the helper as they are.
constexpr uint32_t kItemBufferViewModelView = 5888;
constexpr uint32_t kItemBufferViewProjection = 5889;
constexpr uint32_t kItemBufferViewColorAttachment = 36064;
constexpr uint32_t kItemBufferViewRGBA = 6408;
constexpr uint32_t kItemBufferViewUnsignedByte = 5121;
}  // namespace

BaseItemBufferView::BaseItemBufferView(CVellomarModel* model, const CViewDefinition* source)
    : model_(model), source_(source), view_(std::make_unique<CViewDefinition>()) {}

// Defined here because the header knows CViewDefinition by name alone, and deleting it through the
// unique_ptr needs the full type.
BaseItemBufferView::~BaseItemBufferView() = default;

// With a source view the size passed in is not used: the copy brings the source's own viewport.
// Without a model the camera is left as it was, and without a root component so are the near and
// far planes.
void BaseItemBufferView::PrepareView(int32_t width, int32_t height) {
  if (source_ != nullptr) {
    *view_ = *source_;
    return;
  }
  view_->SetViewportSize(width, height);
  if (model_ == nullptr) return;
  view_->SetCamera(model_->GetCamera());
  if (CComponent* root = model_->GetRootComponent()) UpdateNearFarFromBounds(root->GetBounds(), *view_);
}

BaseItemBufferViewUsingFBO::BaseItemBufferViewUsingFBO(CVellomarModel* model, const CViewDefinition* source,
                                                       mirova::gl::IDrawingHelper* helper)
    : BaseItemBufferView(model, source), helper_(helper) {}

BaseItemBufferViewUsingFBO::~BaseItemBufferViewUsingFBO() { framebuffer_.Release(); }

void BaseItemBufferViewUsingFBO::BindFramebuffer(int32_t width, int32_t height) {
  // Read before Release or Create can change the binding. The same size again reuses the objects;
  // going from 400 x 300 to 400 x 310 releases and creates them.
  savedBinding_ = mirova::gl::GLStateCache::GetFramebufferBinding();
  if (created_ && (framebuffer_.width != width || framebuffer_.height != height)) {
    framebuffer_.Release();
    created_ = false;
  }
  if (!created_) {
    created_ = framebuffer_.Create(width, height, true, true, true);
    if (!created_) {
      framebuffer_.Release();
      mirova::gl::GLStateCache::BindFramebuffer(savedBinding_);
      return;
    }
  }
  framebuffer_.Bind();
}

void BaseItemBufferViewUsingFBO::RestoreFramebuffer() { mirova::gl::GLStateCache::BindFramebuffer(savedBinding_); }

NPRItemBufferView::NPRItemBufferView(CVellomarModel* model, const CViewDefinition* source,
                                     mirova::gl::IDrawingHelper* helper, Scene* scene)
    : BaseItemBufferViewUsingFBO(model, source, helper), scene_(scene) {}

NPRItemBufferView::~NPRItemBufferView() = default;

bool NPRItemBufferView::Build(int32_t width, int32_t height, ItemBuffer& buffer) {
  const ItemBufferSize size = ComputeItemBufferSize(width, height);
  if (!size.IsValid()) {
    // Nothing to build: the strokes then count every sample as visible.
    buffer.Resize(ItemBufferSize{});
    return false;
  }
  BindFramebuffer(size.width, size.height);
  mirova::utils::ScopeExit framebufferBack([&] { RestoreFramebuffer(); });
  buffer.Resize(size);
  if (helper_ == nullptr) return false;

  int x = 0, y = 0, w = 0, h = 0;
  helper_->GetViewport(&x, &y, &w, &h);
  // The frame that asked for the buffer goes on with its own matrices.
  double projection[16], modelView[16];
  helper_->GetMatrix(kItemBufferViewProjection, projection);
  helper_->GetMatrix(kItemBufferViewModelView, modelView);
  mirova::utils::ScopeExit viewportBack([&] {
    helper_->SetViewport(x, y, w, h);
    helper_->LoadMatrix(kItemBufferViewProjection, projection);
    helper_->LoadMatrix(kItemBufferViewModelView, modelView);
  });
  // The matrices loaded below are read from view_, so it has to be brought up to date first.
  PrepareView(size.width, size.height);
  helper_->SetViewport(0, 0, size.width, size.height);
  helper_->LoadMatrix(kItemBufferViewProjection, view_->GetProjection().a);
  mirova::geometry::CMatrix4x4 viewMatrix;
  view_->GetViewMatrix(viewMatrix);
  helper_->LoadMatrix(kItemBufferViewModelView, viewMatrix.a);

  if (scene_ != nullptr) {
    // The stage counts into a throwaway object, so the statistics of the frame that asked for the
    // buffer do not include this picture.
    FrameStatistics scratch;
    RenderContext context;
    context.model = model_;
    context.drawingHelper = helper_;
    context.viewDefinition = view_.get();
    context.statistics = &scratch;
    RenderSceneStageFrame(stage_, *scene_, context);
  }
  // Has to run while the off-screen framebuffer is still bound, that is before the scope exits at
  // return. RGBA in unsigned bytes takes four bytes a sample: 400 x 300 samples need 480,000
  // bytes, so buffer.Resize must come earlier.
  helper_->ReadPixels(kItemBufferViewColorAttachment, 0, 0, size.width, size.height, kItemBufferViewRGBA,
                      kItemBufferViewUnsignedByte, buffer.pixels.get());
  return true;
}

}  // namespace vellomar::graphics
