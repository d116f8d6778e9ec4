// The fog bracket of the frame, the selection highlight's dot screen and the
// camera's bands.
#include <algorithm>
#include <cmath>

#include "common/gl/face_shader_program.h"
#include "common/gl/gl_state_cache.h"
#include "common/gl/load_program_state.h"
#include "common/utils/gl/drawing_helper.h"
#include "common/utils/scope_exit.h"
#include "graphics/classic/camera_bounds_drawing.h"
#include "graphics/classic/matrix_state_saver.h"
#include "graphics/classic/render_context.h"
#include "graphics/classic/render_stages.h"
#include "graphics/classic/stage_support.h"
#include "graphics/scene_graph/frame_params.h"
#include "graphics/scene_graph/render_packet.h"
#include "graphics/shadows/polygon_offset_kinds.h"
#include "model/core/vellomar_model.h"
#include "model/scenes/rendering_options.h"
#include "model/scenes/view_definition.h"

namespace vellomar::graphics {

namespace framemarksdetail {

// GL_LEQUAL: a fragment at exactly the stored depth still passes, as it must when faces are drawn
// again over themselves.
constexpr uint32_t kLessOrEqual = 515;

// One dot in sixteen pixels; the dotted rows shifted by two pixels.
struct SelectionStipple {
  // A row is 32 pixels in 4 bytes. Both 0x11 and 0x44 set two bits a byte, so a dotted row has 8
  // dots, and one row in four is dotted: 8 rows of 8 make 64 dots in 1024 pixels.
  SelectionStipple() {
    for (int row = 0; row < 32; ++row) {
      const uint8_t value = row % 8 == 0 ? 0x11 : row % 8 == 4 ? 0x44 : 0x00;
      for (int k = 0; k < 4; ++k) bytes[row * 4 + k] = value;
    }
  }
  uint8_t bytes[128];
};

const uint8_t* GetSelectionStipple() {
  // Static, so that the pointer handed to the state cache stays valid after the stage has drawn.
  static const SelectionStipple stipple;
  return stipple.bytes;
}

}  // namespace framemarksdetail

void FogStartRenderStage::Draw(const RenderContext& context) {
  const CRenderingOptions* options = context.GetRenderingOptions();
  mirova::gl::IDrawingHelper* helper = context.drawingHelper;
  if (options == nullptr || helper == nullptr) return;
  const double start = options->GetFogStartDist();
  const double end = options->GetFogEndDist();
  // Tested as a negated whole so that a NaN distance also leaves the fog untouched, as do a
  // negative distance and an empty range such as 5 to 5.
  if (!(start >= 0 && end >= 0 && start < end)) return;
  helper->SetFogEnabled(true);
  helper->SetFogColor(options->GetEffectiveFogColor());
  helper->SetFogRange(start, end);
}

// Switches fog off whether or not the start stage switched it on; the colour and range stay as
// last set.
void FogStopRenderStage::Draw(const RenderContext& context) {
  if (context.drawingHelper != nullptr) context.drawingHelper->SetFogEnabled(false);
}

SelectionHighlightRenderStage::~SelectionHighlightRenderStage() = default;

void SelectionHighlightRenderStage::ReleaseResources() { program_->Release(); }

// Draws the queued highlights with one set of state for them all. Each guard puts back what was
// changed after it was saved, and they run in reverse order, so the earlier shader program returns
// last.
void SelectionHighlightRenderStage::Draw(const RenderContext& context) {
  RenderPacketSink* sink = GetSink();
  if (sink == nullptr) return;
  RenderPacketQueue& queue = sink->GetQueue(PacketQueue::kFaceHighlights);
  mirova::gl::IDrawingHelper* helper = context.drawingHelper;
  mirova::gl::GLStateCache* cache = modelstagesdetail::StateCacheOf(helper);
  // The queue is emptied even when nothing can be drawn; otherwise its packets would still be
  // there at the next draw.
  if (cache == nullptr ||
      !modelstagesdetail::EnsureBuilt(*program_, buildFailureLogged_, "SelectionHighlightRenderStage")) {
    queue.Clear();
    return;
  }
  mirova::gl::ShaderProgram* savedProgram = cache->GetShaderProgram();
  cache->SetShaderProgram(program_.get());
  mirova::utils::ScopeExit restoreProgram([&] { cache->SetShaderProgram(savedProgram); });
  const bool lighting = helper->IsLightingEnabled();
  helper->SetLightingEnabled(false);
  mirova::utils::ScopeExit restoreLighting([&] { helper->SetLightingEnabled(lighting); });
  const bool offsetFill = cache->IsPolygonOffsetFillEnabled();
  float savedFactor = 0.0f, savedUnits = 0.0f;
  cache->GetPolygonOffset(savedFactor, savedUnits);
  mirova::utils::ScopeExit restoreOffset([&] {
    cache->SetPolygonOffsetFillEnabled(offsetFill);
    cache->SetPolygonOffset(savedFactor, savedUnits);
  });
  float factor = 0.0f, units = 0.0f;
  GetPolygonOffsetForKind(3, factor, units);
  cache->SetPolygonOffsetFillEnabled(true);
  cache->SetPolygonOffset(factor, units);
  // Texture slot two is saved along with the pattern, since the packets bind the pattern to the
  // program while they draw.
  const uint8_t* stipple = cache->GetPolygonStipple();
  const uint32_t stippleTexture = cache->GetTexture2();
  mirova::utils::ScopeExit restoreStipple([&] {
    cache->SetPolygonStipple(stipple);
    cache->SetTexture2(stippleTexture);
  });
  cache->SetPolygonStipple(framemarksdetail::GetSelectionStipple());
  const uint32_t cull = cache->GetCullFace();
  cache->SetCullFace(0);
  mirova::utils::ScopeExit restoreCull([&] { cache->SetCullFace(cull); });
  const uint32_t depthFunc = cache->GetDepthFunc();
  cache->SetDepthFunc(framemarksdetail::kLessOrEqual);
  mirova::utils::ScopeExit restoreDepthFunc([&] { cache->SetDepthFunc(depthFunc); });
  // Called once for the whole queue, after lighting is off: the highlight packets set just their
  // colour and bind the stipple, so the program's other state has to be loaded before them.
  mirova::gl::LoadFaceProgramState(*helper, *program_);
  queue.DrawAllWithProgram(*cache, *program_);
  queue.Clear();
}

void CameraBoundsRenderStage::Draw(const RenderContext& context) {
  const CRenderingOptions* options = context.GetRenderingOptions();
  if (options == nullptr || context.viewDefinition == nullptr || context.drawingHelper == nullptr) return;
  DrawCameraBounds(*context.model, *options, *context.viewDefinition, context.params, *context.drawingHelper);
}

// Covers what lies outside the camera's aspect ratio with two bands, either above and below or
// left and right. The bands are laid out in pixels of the full view, origin at the bottom left,
// even when a region is drawn; the ortho window then picks out the region's share.
void DrawCameraBounds(const CVellomarModel& model, const CRenderingOptions& options, const CViewDefinition& view,
                      const FrameParams& params, mirova::gl::IDrawingHelper& helper) {
  const double aspect = view.GetCamera().AspectRatio;
  // Ratios under 0.1, zero and negatives included, draw no bands, which also keeps the division by
  // the ratio below in bounds.
  if (aspect < 0.1) return;
  const double w = static_cast<int>(view.GetViewportWidth());
  const double h = static_cast<int>(view.GetViewportHeight());
  // With a region, w and h are the size of the region, and params holds the size of the full view
  // it is cut from.
  const double fullWidth = params.hasRegion ? params.viewportWidth : w;
  const double fullHeight = params.hasRegion ? params.viewportHeight : h;
  if (fullWidth <= 0 || fullHeight <= 0) return;
  const double viewAspect = fullWidth / fullHeight;
  if (std::fabs(aspect - viewAspect) < 0.001 || model.GetBackgroundImage() != nullptr || options.GetHideCameraBounds())
    return;

  double left = 0, right = fullWidth, bottom = 0, top = fullHeight;
  if (params.hasRegion) {
    const double ox = params.regionOffset[0], oy = params.regionOffset[1];
    // The region's offset counts down from the top, the ortho window up from the bottom. In a view
    // 1000 high, a region 200 high at offset 300 gets top 700 and bottom 500. The min calls stop
    // the region at the view's edge.
    left = ox;
    right = std::min(fullWidth, ox + w);
    bottom = fullHeight - std::min(fullHeight, oy + h);
    top = fullHeight - oy;
  }
  ProjectionMatrixStateSaver projection(&helper);
  projection.Push();
  helper.LoadIdentity(5889);
  helper.SetOrtho(5889, left, right, bottom, top, 0, 1);
  ModelViewMatrixStateSaver modelView(&helper);
  modelView.Push();
  helper.LoadIdentity(5888);
  const bool lighting = helper.IsLightingEnabled();
  helper.SetLightingEnabled(false);
  mirova::utils::ScopeExit restoreLighting([&] { helper.SetLightingEnabled(lighting); });
  const mirova::utils::CColor color = helper.GetColor();
  helper.Color(options.GetBandColor());
  mirova::utils::ScopeExit restoreColor([&] { helper.Color(color); });
  // Blending lets a band colour with alpha show the scene beneath, and with depth writes off the
  // bands leave the depth buffer as it was.
  const bool blend = helper.IsBlendEnabled();
  helper.SetBlendEnabled(true);
  mirova::utils::ScopeExit restoreBlend([&] { helper.SetBlendEnabled(blend); });
  const bool depthMask = helper.GetDepthMask();
  helper.SetDepthMask(false);
  mirova::utils::ScopeExit restoreDepthMask([&] { helper.SetDepthMask(depthMask); });

  auto band = [&](double x0, double y0, double x1, double y1) {
    helper.Begin(mirova::gl::kTriangleFan);
    // The ortho range 0 to 1 looks down negative z, so -0.1 lies just inside it.
    helper.Vertex(x0, y0, -0.1);
    helper.Vertex(x0, y1, -0.1);
    helper.Vertex(x1, y1, -0.1);
    helper.Vertex(x1, y0, -0.1);
    helper.End();
  };
  if (aspect > viewAspect) {
    // The camera is wider than the view. At ratio 2 in a 1000 by 800 view its picture is 500 high,
    // so v is 150 at the top and at the bottom.
    const double v = (fullHeight - fullWidth / aspect) / 2;
    band(0, fullHeight - v, fullWidth, fullHeight);
    band(0, 0, fullWidth, v);
  } else {
    // The camera is narrower than the view. At ratio 1 in a 1000 by 800 view its picture is 800
    // wide, so u is 100 on each side.
    const double u = (fullWidth - fullHeight * aspect) / 2;
    band(0, 0, u, fullHeight);
    band(fullWidth - u, 0, fullWidth, fullHeight);
  }
}

}  // namespace vellomar::graphics
