// The transparency stage: blended or depth-peeled transparent faces.
#include <utility>

#include "common/utils/scope_exit.h"
#include "common/gl/face_shader_program.h"
#include "common/gl/gl_context.h"
#include "common/gl/gl_state_cache.h"
#include "common/gl/load_program_state.h"
#include "common/gl/log_printf.h"
#include "common/gl/saaw_shader_program.h"
#include "common/utils/gl/drawing_helper.h"
#include "graphics/classic/render_context.h"
#include "graphics/classic/render_stages.h"
#include "graphics/classic/renderer.h"
#include "graphics/classic/section_plane_packets.h"
#include "graphics/classic/transparency_helper.h"
#include "graphics/scene_graph/render_packet.h"
#include "graphics/shadows/polygon_offset_kinds.h"
#include "model/scenes/rendering_options.h"
#include "model/scenes/view_definition.h"

namespace vellomar::graphics {

// Shared with the other model stages (model_draw_stages.cpp).
namespace modelstagesdetail {
// Declared here without a header, so a change of either signature has to be made in both files.
mirova::gl::GLStateCache* StateCacheOf(mirova::gl::IDrawingHelper* helper);
void PrepareLineProgram(mirova::gl::IDrawingHelper& helper, mirova::gl::GLStateCache& cache,
                        mirova::gl::SaawShaderProgram& program);
}  // namespace modelstagesdetail

namespace transparencydetail {

constexpr uint32_t kCullBack = 1029;
constexpr uint32_t kGreater = 516;
constexpr uint32_t kSrcAlpha = 770;
constexpr uint32_t kOneMinusSrcAlpha = 771;
constexpr uint32_t kOne = 1;

// Built at first use and again after a failure; the first failure is logged once.
template <class Program>
bool BuildOnce(Program& program, bool& failureLogged, const char* what) {
  // Called on every draw; once the program is linked this is the whole cost.
  if (program.IsLinked()) return true;
  // Drops what a failed attempt left behind before compiling again.
  program.Release();
  if (program.Compile()) return true;
  // The flag belongs to the caller, one for each program, and is not cleared here. A program that
  // keeps failing is tried on every draw but logged once.
  if (!failureLogged) {
    mirova::gl::LogPrintf("TransparencyRenderStage: %S did not build", what);
    failureLogged = true;
  }
  return false;
}

// Saves what both paths change on the state cache and puts it back.
struct SavedBlendState {
  // Only reads the cache, so it has to be created before the first change. The saved program is
  // kept as a plain pointer and must still exist when the destructor sets it again.
  explicit SavedBlendState(mirova::gl::GLStateCache& cache) : cache(cache) {
    frontFace = cache.GetFrontFace();
    texturing = cache.IsTexturingEnabled();
    stipple = cache.GetPolygonStipple();
    depthTest = cache.IsDepthTestEnabled();
    depthMask = cache.GetDepthMask();
    blend = cache.IsBlendEnabled();
    cache.GetBlendFuncSeparate(blendFunc[0], blendFunc[1], blendFunc[2], blendFunc[3]);
    program = cache.GetShaderProgram();
  }
  ~SavedBlendState() {
    cache.SetPolygonStipple(stipple);
    cache.SetBlendFuncSeparate(blendFunc[0], blendFunc[1], blendFunc[2], blendFunc[3]);
    cache.SetBlendEnabled(blend);
    cache.SetDepthMask(depthMask);
    cache.SetDepthTestEnabled(depthTest);
    cache.SetTexturingEnabled(texturing);
    // The texture is not among the saved values; it is left unbound.
    cache.SetTexture0(0);
    cache.SetFrontFace(frontFace);
    cache.SetShaderProgram(program);
    // Comes last, so that the values set above take effect together before the next stage draws.
    cache.Apply();
  }
  SavedBlendState(const SavedBlendState&) = delete;
  SavedBlendState& operator=(const SavedBlendState&) = delete;

  mirova::gl::GLStateCache& cache;
  uint32_t frontFace = 0;
  bool texturing = false;
  const uint8_t* stipple = nullptr;
  bool depthTest = false;
  bool depthMask = true;
  bool blend = false;
  uint32_t blendFunc[4] = {};
  mirova::gl::ShaderProgram* program = nullptr;
};

// The drawers mark the transparent faces of a sorted frame for the peel,
// which finds each layer by depth: they write depth. A frame that cannot peel
// blends them, where a face that writes depth hides those drawn after it
// behind it, so the marks go for this frame.
void UnmarkForPeeling(RenderPacketQueue& queue) {
  // Only these two packet types carry a mark to remove; packets of other types fail both casts and
  // stay as they are.
  for (size_t i = 0; i < queue.GetCount(); ++i) {
    if (auto* plane = dynamic_cast<SectionPlaneFaceRenderPacket*>(queue.GetAt(i))) plane->depthPeeled = false;
    if (auto* face = dynamic_cast<FaceSideRenderPacket*>(queue.GetAt(i))) face->depthMask = false;
  }
}

}  // namespace transparencydetail

void SceneGraphTransparencyHelper::DrawTransparentGeometry(mirova::gl::GLStateCache& stateCache,
                                                           mirova::gl::FaceShaderProgram& faceProgram,
                                                           mirova::gl::SaawShaderProgram& lineProgram) {
  if (sink == nullptr) return;
  // The faces come first, with their own program. The lines follow in the same layer, so depth
  // decides between the two kinds.
  stateCache.SetShaderProgram(&faceProgram);
  sink->GetQueue(PacketQueue::kTransparentFaces).DrawAllWithProgram(stateCache, faceProgram);
  stateCache.SetShaderProgram(&lineProgram);
  const bool savedFill = stateCache.IsPolygonOffsetFillEnabled();
  float factor = 0.0f, units = 0.0f;
  stateCache.GetPolygonOffset(factor, units);
  // Runs on every way out, also when a packet throws. It captures by reference, so factor and
  // units must keep the saved values until the end of the function.
  const mirova::utils::ScopeExit restore([&] {
    stateCache.SetPolygonOffsetFillEnabled(savedFill);
    stateCache.SetPolygonOffset(factor, units);
  });
  stateCache.SetPolygonOffsetFillEnabled(false);
  // A face drawn without depth writes leaves them off; a line that writes
  // none would be peeled again by every later layer.
  stateCache.SetDepthMask(true);
  sink->GetQueue(PacketQueue::kEdges).DrawAllWithProgram(stateCache, lineProgram);
  sink->GetQueue(PacketQueue::kLines).DrawAllWithProgram(stateCache, lineProgram);
}

// The programs are only created here; BuildOnce compiles them at the first draw that needs them.
TransparencyRenderStage::TransparencyRenderStage()
    : TimedDisplayListDispatchRenderStage(StageEntry::kTransparency),
      program_(std::make_unique<mirova::gl::FaceShaderProgram>()),
      lineProgram_(std::make_unique<mirova::gl::SaawShaderProgram>()) {}

TransparencyRenderStage::~TransparencyRenderStage() = default;

bool TransparencyRenderStage::ShouldRender(const RenderContext& /*context*/) {
  // The edge and line queues count as well, because the peel draws them even in a frame without
  // transparent faces.
  return QueueHasPackets(PacketQueue::kTransparentFaces) || QueueHasPackets(PacketQueue::kEdges) ||
         QueueHasPackets(PacketQueue::kLines);
}

void TransparencyRenderStage::ReleaseResources() {
  // The next peeled frame makes a new helper, and BuildOnce builds the programs again. The flags
  // for logged failures stay set.
  peelHelper_.reset();
  program_->Release();
  lineProgram_->Release();
}

void TransparencyRenderStage::Draw(const RenderContext& context) {
  RenderPacketSink* sink = GetSink();
  const CRenderingOptions* options = context.GetRenderingOptions();
  mirova::gl::IDrawingHelper* helper = context.drawingHelper;
  mirova::gl::GLStateCache* cache = modelstagesdetail::StateCacheOf(helper);
  if (sink == nullptr || options == nullptr || cache == nullptr) {
    // The faces cannot be drawn, so they are dropped rather than left to pile up into the next
    // frame.
    if (sink != nullptr) sink->GetQueue(PacketQueue::kTransparentFaces).Clear();
    return;
  }
  const bool savedLighting = helper->IsLightingEnabled();
  helper->SetLightingEnabled(true);
  const bool savedFill = cache->IsPolygonOffsetFillEnabled();
  float savedFactor = 0.0f, savedUnits = 0.0f;
  cache->GetPolygonOffset(savedFactor, savedUnits);
  const uint32_t savedCull = cache->GetCullFace();
  // Undoes what this function itself changes, after the chosen path has put back its own state.
  // The offset in use gets separate variables below, since the guard reads the saved ones by
  // reference at the end.
  const mirova::utils::ScopeExit restore([&] {
    cache->SetCullFace(savedCull);
    cache->SetPolygonOffsetFillEnabled(savedFill);
    cache->SetPolygonOffset(savedFactor, savedUnits);
    helper->SetLightingEnabled(savedLighting);
  });
  float factor = 0.0f, units = 0.0f;
  GetPolygonOffsetForKind(3, factor, units);
  cache->SetPolygonOffsetFillEnabled(true);
  cache->SetPolygonOffset(factor, units);
  cache->SetCullFace(transparencydetail::kCullBack);
  // Values 0 and 1 blend in queue order; every other value goes to the peel.
  if (options->GetTransparencySort() == 0 || options->GetTransparencySort() == 1)
    DrawBlended(context, *cache);
  else
    DrawDepthPeeled(context, *cache);
}

void TransparencyRenderStage::DrawBlended(const RenderContext& context, mirova::gl::GLStateCache& cache) {
  RenderPacketQueue& queue = GetSink()->GetQueue(PacketQueue::kTransparentFaces);
  // Checked before any state is changed, so a failure only has to empty the queue.
  if (!transparencydetail::BuildOnce(*program_, blendFailureLogged_, "the blended face program")) {
    queue.Clear();
    return;
  }
  const transparencydetail::SavedBlendState saved(cache);
  mirova::gl::LoadFaceProgramState(*context.drawingHelper, *program_);
  // Greater than a reference of 0 drops fragments whose alpha is 0 and keeps all the others.
  program_->alphaFunc.Set(static_cast<int>(transparencydetail::kGreater));
  program_->alphaRefValue.Set(0.0f);
  cache.SetShaderProgram(program_.get());
  // With depth writes off, a transparent face does not hide another one drawn later behind it.
  cache.SetDepthMask(false);
  cache.SetBlendEnabled(true);
  // The alpha channel uses a source factor of 1, so coverage adds up: alpha 0.5 over 0.5 gives 0.5
  // + 0.5 x 0.5 = 0.75. With the source alpha as the factor it would be 0.25 + 0.25 = 0.5.
  cache.SetBlendFuncSeparate(transparencydetail::kSrcAlpha, transparencydetail::kOneMinusSrcAlpha,
                             transparencydetail::kOne, transparencydetail::kOneMinusSrcAlpha);
  queue.DrawAllWithProgram(cache, *program_);
  queue.Clear();
}

void TransparencyRenderStage::DrawLinesUnpeeled(const RenderContext& context, mirova::gl::GLStateCache& cache) {
  RenderPacketSink* sink = GetSink();
  if (!transparencydetail::BuildOnce(*lineProgram_, lineFailureLogged_, "the line program")) return;
  const transparencydetail::SavedBlendState saved(cache);
  modelstagesdetail::PrepareLineProgram(*context.drawingHelper, cache, *lineProgram_);
  sink->GetQueue(PacketQueue::kEdges).DrawAllWithProgram(cache, *lineProgram_);
  sink->GetQueue(PacketQueue::kLines).DrawAllWithProgram(cache, *lineProgram_);
}

void TransparencyRenderStage::DrawDepthPeeled(const RenderContext& context, mirova::gl::GLStateCache& cache) {
  RenderPacketSink* sink = GetSink();
  // Made at the first peeled frame and kept for later ones. A factory, when one is set, supplies
  // the helper instead.
  if (peelHelper_ == nullptr)
    peelHelper_ = peelHelperFactory_ != nullptr ? peelHelperFactory_() : std::make_unique<SceneGraphTransparencyHelper>();
  // Set on every draw, because the helper outlives the frame and keeps only a plain pointer.
  peelHelper_->sink = sink;
  // Without a view definition the size stays 0 x 0 and goes to PrepareLayers like that.
  int32_t width = 0, height = 0;
  if (context.viewDefinition != nullptr) {
    width = static_cast<int32_t>(context.viewDefinition->GetViewportWidth());
    height = static_cast<int32_t>(context.viewDefinition->GetViewportHeight());
  }
  {
    // The inner block ends the life of this object before the queues are cleared. DrawBlended and
    // DrawLinesUnpeeled save and restore once more inside it, each returning to the state set
    // here.
    const transparencydetail::SavedBlendState saved(cache);
    cache.SetBlendFuncSeparate(transparencydetail::kSrcAlpha, transparencydetail::kOneMinusSrcAlpha,
                               transparencydetail::kSrcAlpha, transparencydetail::kOneMinusSrcAlpha);
    // Making the layer targets leaves framebuffer 0 bound; the frame's own
    // target must stay bound for the peel to composite onto it.
    const uint32_t frameTarget = mirova::gl::GLStateCache::GetFramebufferBinding();
    const bool prepared = peelHelper_->PrepareLayers(width, height, kPeelLayerCount);
    mirova::gl::GLStateCache::BindFramebuffer(frameTarget);
    if (prepared) {
      peelHelper_->RenderLayers(*context.drawingHelper, width, height, kPeelLayerCount);
    } else {
      // Without the peel programs the transparent faces and the queued lines
      // would vanish: this frame draws them unsorted instead.
      if (!peelFailureLogged_) {
        mirova::gl::LogPrintf("TransparencyRenderStage: the depth peel programs did not build; drawing unsorted");
        peelFailureLogged_ = true;
      }
      // Has to come before DrawBlended, which draws the face queue and empties it.
      transparencydetail::UnmarkForPeeling(sink->GetQueue(PacketQueue::kTransparentFaces));
      DrawBlended(context, cache);
      // The lines follow the faces, in the same order as within a peel layer.
      DrawLinesUnpeeled(context, cache);
    }
  }
  // Cleared only now, because each layer draws the queues again. After the fallback the face queue
  // is already empty and this does no harm.
  sink->GetQueue(PacketQueue::kTransparentFaces).Clear();
  sink->GetQueue(PacketQueue::kEdges).Clear();
  sink->GetQueue(PacketQueue::kLines).Clear();
}

// Sort 2 gives 6 and true, every other value 7 and false, so the two outputs always change
// together.
void SetGroundPlaneStageModes(const CRenderingOptions& options, int32_t& first, bool& second) {
  const bool sorted = options.GetTransparencySort() == 2;
  first = sorted ? 6 : 7;
  second = sorted;
}

bool UsesDepthPeeling(const CRenderingOptions& options, bool multisampled, bool offScreen) {
  // Sort 2 alone is not enough: a multisampled or off-screen target gives false here, while
  // SetGroundPlaneStageModes looks at the sort value only.
  return options.GetTransparencySort() == 2 && !multisampled && !offScreen;
}

}  // namespace vellomar::graphics
