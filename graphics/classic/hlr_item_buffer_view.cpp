/*
 * Finds the visible faces by drawing their id colours into an off-screen framebuffer and
 * collecting the ids from the pixels. Build fits the size to the limit, binds the framebuffer,
 * saves the caller's viewport and matrices, loads those of its own view, runs the stage and reads
 * back while the framebuffer is still bound. Scope guards then undo the changes, viewport and
 * matrices first, framebuffer last.
 */
#include "graphics/classic/hlr_item_buffer_view.h"

#include <algorithm>
#include <vector>

#include "common/geometry/matrix4x4.h"
#include "common/utils/gl/drawing_helper.h"
#include "common/utils/scope_exit.h"
#include "graphics/classic/hidden_line_item_buffer.h"
#include "graphics/classic/render_context.h"
#include "graphics/classic/renderer.h"
#include "graphics/classic/scene.h"
#include "model/scenes/view_definition.h"

namespace vellomar::graphics {

namespace {
constexpr uint32_t kHLRViewModelView = 5888;
constexpr uint32_t kHLRViewProjection = 5889;
constexpr uint32_t kHLRViewColorAttachment = 36064;
constexpr uint32_t kHLRViewRGBA = 6408;
constexpr uint32_t kHLRViewUnsignedByte = 5121;
}  // namespace

// The scene is borrowed: the destructor leaves it alone, so it must outlive the calls to Build. A
// null scene is accepted here and refused there.
HLRItemBufferView::HLRItemBufferView(CVellomarModel* model, const CViewDefinition* source,
                                     mirova::gl::IDrawingHelper* helper, Scene* scene)
    : BaseItemBufferViewUsingFBO(model, source, helper), scene_(scene) {}

HLRItemBufferView::~HLRItemBufferView() = default;

bool HLRItemBufferView::Build(int32_t width, int32_t height, std::set<int32_t>& ids) {
  // Cleared before the checks, so a failed call cannot leave ids from an earlier one.
  ids.clear();
  if (width <= 0 || height <= 0 || helper_ == nullptr || scene_ == nullptr) return false;
  // A view larger than the set limit is read at a smaller scale of the same
  // shape: the framebuffer and the read-back stay within what the limit allows.
  const int32_t limit = GetHiddenLineItemBufferSize();
  // With a limit of 8192, 16384 x 4096 becomes 8192 x 2048. For 20000 x 1 the short side rounds to
  // 0 and is raised to 1. A limit of zero or less turns the scaling off.
  if (const int32_t longer = std::max(width, height); limit > 0 && longer > limit) {
    const double scale = static_cast<double>(limit) / longer;
    width = std::clamp(static_cast<int32_t>(width * scale + 0.5), 1, limit);
    height = std::clamp(static_cast<int32_t>(height * scale + 0.5), 1, limit);
  }
  BindFramebuffer(width, height);
  // Set up before created_ is tested, so the failure return restores the framebuffer too.
  mirova::utils::ScopeExit framebufferBack([&] { RestoreFramebuffer(); });
  if (!created_) return false;

  int x = 0, y = 0, w = 0, h = 0;
  helper_->GetViewport(&x, &y, &w, &h);
  // The frame that asked for the buffer goes on with its own matrices.
  double projection[16], modelView[16];
  helper_->GetMatrix(kHLRViewProjection, projection);
  helper_->GetMatrix(kHLRViewModelView, modelView);
  mirova::utils::ScopeExit viewportBack([&] {
    helper_->SetViewport(x, y, w, h);
    helper_->LoadMatrix(kHLRViewProjection, projection);
    helper_->LoadMatrix(kHLRViewModelView, modelView);
  });
  PrepareView(width, height);
  view_->SetViewportSize(width, height);
  helper_->SetViewport(0, 0, width, height);
  helper_->LoadMatrix(kHLRViewProjection, view_->GetProjection().a);
  mirova::geometry::CMatrix4x4 viewMatrix;
  view_->GetViewMatrix(viewMatrix);
  helper_->LoadMatrix(kHLRViewModelView, viewMatrix.a);

  {
    // Separate counters keep this extra pass out of the statistics of the frame that asked for it.
    FrameStatistics scratch;
    RenderContext context;
    context.model = model_;
    context.drawingHelper = helper_;
    context.viewDefinition = view_.get();
    context.statistics = &scratch;
    RenderSceneStageFrame(stage_, *scene_, context);
  }
  // Four bytes a pixel; widening before the multiplication keeps large sizes from overflowing int.
  std::vector<uint8_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
  helper_->ReadPixels(kHLRViewColorAttachment, 0, 0, width, height, kHLRViewRGBA, kHLRViewUnsignedByte, pixels.data());
  for (size_t i = 0; i < pixels.size(); i += 4) {
    // Reverses FaceIdColor: bytes 69, 35, 1 give 69 + 8960 + 65536 = 74565, or 0x012345. Alpha is
    // ignored, and the set keeps one entry however many pixels a face covers.
    const int32_t id = pixels[i] | (pixels[i + 1] << 8) | (pixels[i + 2] << 16);
    if (id != 0) ids.insert(id);
  }
  return true;
}

}  // namespace vellomar::graphics
