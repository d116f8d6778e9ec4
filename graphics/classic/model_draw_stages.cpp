// The bodies of the model stages that record and play the display lists: the
// display-list build, the opaque faces with their shadow variants, the edges
// and the back edges.
#include <typeinfo>
#include <utility>

#include "common/utils/scope_exit.h"
#include "common/gl/face_shader_program.h"
#include "common/gl/gl_context.h"
#include "common/gl/gl_state_cache.h"
#include "common/gl/load_program_state.h"
#include "common/gl/log_printf.h"
#include "common/gl/pixel_format_config.h"
#include "common/gl/saaw_shader_program.h"
#include "common/gl/shader_attrib_helpers.h"
#include "common/gl/thin_line_shader_program.h"
#include "common/gl/vertex_cache.h"
#include "common/utils/gl/drawing_helper.h"
#include "graphics/classic/render_context.h"
#include "graphics/classic/render_stages.h"
#include "graphics/classic/renderer.h"
#include "graphics/classic/scene.h"
#include "graphics/classic/stage_support.h"
#include "graphics/classic/stage_timer.h"
#include "graphics/classic/geometry_render_packet.h"
#include "graphics/scene_graph/render_packet.h"
#include "graphics/shadows/polygon_offset_kinds.h"
#include "graphics/shadows/shadow_debug_menu.h"
#include "graphics/shadows/shadow_master.h"
#include "graphics/shadows/shadow_render_params.h"
#include "graphics/shadows/shadow_shaders.h"
#include "graphics/shadows/shadow_zpass_plus.h"
#include "common/geometry/bounding_box3d.h"
#include "common/geometry/transform.h"
#include "model/components/component.h"
#include "model/scenes/view_definition.h"
#include "model/components/background_image.h"
#include "model/core/selection_set.h"
#include "model/core/vellomar_model.h"
#include "model/scenes/rendering_options.h"
#include "model/scenes/shadow_info.h"

namespace vellomar::graphics {

namespace {

// These are GL's own values: GL_EQUAL here, then GL_KEEP and GL_NOTEQUAL.
constexpr uint32_t kShadowedPassEqual = 514;
constexpr uint32_t kShadowedPassKeep = 7680;
constexpr uint32_t kShadowedPassNotEqual = 517;
// The frame clears the 8-bit stencil to its middle value; anything else is
// shadow.
constexpr int kShadowedPassReference = 127;
// All eight bits take part in the comparison, so 126 and 128 both differ from the reference 127
// and count as shadow.
constexpr uint32_t kShadowedPassMask = 255;
// The detail bit that goes last while the camera moves: frames without it
// draw plain edges as one-pixel lines.
constexpr int32_t kDetailBaseFeature = 0x4;

}  // namespace

namespace modelstagesdetail {

// GL_BACK.
constexpr uint32_t kCullBack = 1029;

// Gives null when the helper, its context or the context's cache is missing. The stages take null
// to mean that nothing can be drawn and empty their queues instead.
mirova::gl::GLStateCache* StateCacheOf(mirova::gl::IDrawingHelper* helper) {
  mirova::gl::IGLContext* context = helper != nullptr ? helper->GetGLContext() : nullptr;
  return context != nullptr ? context->GetStateCache() : nullptr;
}

// Shared by the edge and back-edge stages. It leaves the program bound, so the caller must save
// the earlier program first and restore it afterwards. The program is bound before its values are
// set, because a plain glUniform call acts on the program in use.
void PrepareLineProgram(mirova::gl::IDrawingHelper& helper, mirova::gl::GLStateCache& cache,
                        mirova::gl::SaawShaderProgram& program) {
  cache.SetShaderProgram(&program);
  mirova::gl::LoadSaawProgramState(helper, program);
  int32_t x = 0, y = 0, width = 0, height = 0;
  cache.GetViewport(x, y, width, height);
  program.SetViewportSize(static_cast<float>(width), static_cast<float>(height));
  // EdgesRenderStage::CanDrawPlain relies on this: the plain programs may stand in for the full
  // one because anti-aliasing is off here.
  program.antiAliased.Set(0);
  mirova::gl::IGLContext* context = helper.GetGLContext();
  const mirova::gl::PixelFormatConfig* format = context != nullptr ? context->GetPixelFormatInfo() : nullptr;
  // The whole condition chooses between 1 and 0: a missing context or format, a format with 0
  // samples, or multisampling switched off each give 0.
  program.msaa.Set(format != nullptr && format->samples >= 1 && cache.IsMultisampleEnabled() ? 1 : 0);
}

}  // namespace modelstagesdetail

// --- display-list build ------------------------------------------------------------

void BuildDisplayListsRenderStage::Render(const RenderContext& context) {
  // Decides what this frame records, then fills the queues in a single walk over the scene. The
  // queue switches and traversal flags have to be settled before Traverse, as nothing is recorded
  // after it. Queues are only switched off here, so a queue needed this frame must arrive enabled.
  StageTimer timer(context, StageEntry::kBuildDisplayLists);
  RenderPacketSink* sink = GetSink();
  const CRenderingOptions* options = context.GetRenderingOptions();
  if (sink == nullptr || GetScene() == nullptr || options == nullptr) return;
  const CSelectionSet* selection = context.model->GetSelectionSet();
  const bool nothingSelected = selection == nullptr || selection->IsEmpty();
  // A selection alone keeps the edge queue on, even when the display mode is 0 and silhouettes are
  // off.
  if (options->GetEdgeDisplayMode() == 0 && !options->GetDrawSilhouettes() && nothingSelected)
    sink->SetQueueEnabled(PacketQueue::kEdges, false);
  // BackEdgesRenderStage::ShouldRender tests the same two options. If the two conditions drifted
  // apart, back edges would be recorded and not drawn, or their stage would run on an empty queue.
  const bool backEdges = options->GetDrawBackEdges() && options->UsesEdgeDisplay();
  traversal_.SetDrawBackEdges(backEdges);
  if (!backEdges) sink->SetQueueEnabled(PacketQueue::kBackEdges, false);
  // RenderOpaqueStage::Draw asks the same question, so the shadowed-face queue is filled for the
  // frames in which that stage plays it.
  const bool shadowFaces = context.WantsFaceShadows();
  traversal_.SetDrawShadowFaces(shadowFaces);
  if (!shadowFaces) sink->SetQueueEnabled(PacketQueue::kShadowedFaces, false);
  // These faces feed MatchPhotoForegroundStencilRenderStage. They are wanted only when there is a
  // photo, fog is off and the overlay is on.
  const bool photoStencil = context.model->GetBackgroundImage() != nullptr && !options->GetDisplayFog() &&
                            options->GetPhotomatchDrawOverlay();
  traversal_.SetDrawPhotoStencil(photoStencil);
  if (!photoStencil) sink->SetQueueEnabled(PacketQueue::kStencilFaces, false);
  if (nothingSelected) sink->SetQueueEnabled(PacketQueue::kFaceHighlights, false);

  GetScene()->Traverse(traversal_);

  // Counted before the loop below empties queues, so the figures include state packets that end up
  // not being played.
  if (context.statistics != nullptr) {
    for (int i = 0; i < kRenderQueueCount; ++i)
      context.statistics->queuePacketCounts[i] = static_cast<int32_t>(sink->GetQueue(i).GetCount());
  }
  // No stage plays state packets alone.
  for (int i = 0; i < PacketQueue::kCount; ++i) {
    // Emptying such a queue also lets later stages skip it by its count: RenderOpaqueStage::Draw,
    // for one, returns before building any program when both of its queues are empty.
    if (!sink->GetQueue(i).HasGeometry()) sink->GetQueue(i).Clear();
  }
}

// --- opaque faces -------------------------------------------------------------------

void SetShadowLighting(mirova::gl::IDrawingHelper& helper, float ambient, float lightAmbient, float lightDiffuse) {
  auto grey = [](float v) { return mirova::utils::CColor(double(v), double(v), double(v), 1.0); };
  // Nothing is saved here: the callers hold guards that put the three colours back.
  helper.SetSceneAmbient(grey(ambient));
  helper.SetLightAmbient(grey(lightAmbient));
  helper.SetLightDiffuse(grey(lightDiffuse));
}

RenderOpaqueNoShadow::RenderOpaqueNoShadow() : TimedDisplayListDispatchRenderStage(StageEntry::kRenderOpaque) {}

// Plays one queue of faces with program_ and empties it. The unshadowed, night, lit and shadowed
// passes all come through here, so the depth function, the stencil and the light colours are left
// as the caller set them. What this method does change is put back by guards, also when a draw
// throws.
void RenderOpaqueNoShadow::DrawQueue(const RenderContext& context, int queueIndex) {
  RenderPacketSink* sink = GetSink();
  if (sink == nullptr || sink->GetQueue(queueIndex).GetCount() == 0) return;
  RenderPacketQueue& queue = sink->GetQueue(queueIndex);
  mirova::gl::IDrawingHelper* helper = context.drawingHelper;
  mirova::gl::GLStateCache* cache = modelstagesdetail::StateCacheOf(helper);
  // The queue is emptied even though nothing can be drawn, or its packets would still be waiting
  // at the next call.
  if (helper == nullptr || cache == nullptr || program_ == nullptr || !program_->IsLinked()) {
    queue.Clear();
    return;
  }
  mirova::gl::ShaderProgram* savedProgram = cache->GetShaderProgram();
  cache->SetShaderProgram(program_);
  mirova::utils::ScopeExit restoreProgram([&] { cache->SetShaderProgram(savedProgram); });
  const bool savedLighting = helper->IsLightingEnabled();
  helper->SetLightingEnabled(true);
  mirova::utils::ScopeExit restoreLighting([&] { helper->SetLightingEnabled(savedLighting); });
  const bool savedOffsetFill = cache->IsPolygonOffsetFillEnabled();
  float savedFactor = 0.0f, savedUnits = 0.0f;
  cache->GetPolygonOffset(savedFactor, savedUnits);
  mirova::utils::ScopeExit restoreOffset([&] {
    cache->SetPolygonOffsetFillEnabled(savedOffsetFill);
    cache->SetPolygonOffset(savedFactor, savedUnits);
  });
  float factor = 0.0f, units = 0.0f;
  // Must be the same for the lit and the shadowed pass: DrawShadowedPass tests for equal depth,
  // and the two agree because both get their offset here.
  GetPolygonOffsetForKind(3, factor, units);
  cache->SetPolygonOffsetFillEnabled(true);
  cache->SetPolygonOffset(factor, units);
  const uint32_t savedCull = cache->GetCullFace();
  cache->SetCullFace(modelstagesdetail::kCullBack);
  mirova::utils::ScopeExit restoreCull([&] { cache->SetCullFace(savedCull); });
  // The winding, texturing and stipple are not set in this method; they are saved because the
  // packets played below may change them.
  const uint32_t savedFront = cache->GetFrontFace();
  mirova::utils::ScopeExit restoreFront([&] { cache->SetFrontFace(savedFront); });
  const bool savedTexturing = cache->IsTexturingEnabled();
  const uint8_t* savedStipple = cache->GetPolygonStipple();
  // Guards run in reverse order of declaration, so this one goes first, and its Apply happens
  // while the face program is still bound and the culling and offset are not yet restored. Texture
  // 0 is left unbound rather than put back.
  mirova::utils::ScopeExit restoreTexture([&] {
    cache->SetPolygonStipple(savedStipple);
    cache->SetTexturingEnabled(savedTexturing);
    cache->SetTexture0(0);
    cache->Apply();
  });
  // Comes after the lighting switch, and after any light colours the caller set, because it takes
  // its values from the helper; loaded earlier, the program would miss those changes.
  mirova::gl::LoadFaceProgramState(*helper, *program_);
  queue.DrawAllWithProgram(*cache, *program_);
  queue.Clear();
}

RenderOpaqueFullShadows::RenderOpaqueFullShadows() = default;

// Draws the faces in three steps whose order matters. The lit pass lays down colour and depth, the
// shadow volumes then change the stencil where shadow falls, and the last pass draws the faces
// again, darker, over the pixels whose stencil changed.
void RenderOpaqueFullShadows::DrawWithShadows(const RenderContext& context) {
  mirova::gl::IDrawingHelper* helper = context.drawingHelper;
  const CRenderingOptions* options = context.GetRenderingOptions();
  CShadowInfo* shadows = context.model->GetShadowInfo();
  if (helper == nullptr || options == nullptr || shadows == nullptr) return;
  ShadowRenderParams params;
  InitShadowRenderParams(params);
  FillFullShadowParams(params, context.model, context.viewDefinition, true, options->GetModelTransparency());
  {
    // The inner scope ends after the lit pass, so the original light colours are back before
    // DrawShadowedPass saves them for its own restore.
    const mirova::utils::CColor sceneAmbient = helper->GetSceneAmbient();
    const mirova::utils::CColor lightAmbient = helper->GetLightAmbient();
    const mirova::utils::CColor lightDiffuse = helper->GetLightDiffuse();
    mirova::utils::ScopeExit restoreLights([&] {
      helper->SetSceneAmbient(sceneAmbient);
      helper->SetLightAmbient(lightAmbient);
      helper->SetLightDiffuse(lightDiffuse);
    });
    // Mode 1 uses full ambient and no diffuse light, so the shade doesn't depend on the sun's
    // direction. Otherwise the settings are percentages: a dark of 45 and a light of 80 give
    // ambient 0.45 and diffuse 0.8.
    if (options->GetRenderMode() == 1)
      SetShadowLighting(*helper, 0.0f, 1.0f, 0.0f);
    else
      SetShadowLighting(*helper, 0.2f, shadows->GetDark() * 0.01f, shadows->GetLight() * 0.01f);
    DrawQueue(context, PacketQueue::kOpaqueFaces);
  }
  // The lit pass is then the whole picture. The second queue has no pass left to play it, so it is
  // dropped.
  if (!params.faceShadows || shadowMaster_ == nullptr) {
    if (RenderPacketSink* sink = GetSink()) sink->GetQueue(PacketQueue::kShadowedFaces).Clear();
    return;
  }
  DrawShadowVolumes(context, params);
  DrawShadowedPass(context, *shadows);
  // Uses the frame's own params, which DrawShadowVolumes leaves unchanged, so the debug drawing
  // gets the true light direction.
  shadowMaster_->DrawDebugVolumes(helper, params);
}

void RenderOpaqueFullShadows::DrawShadowVolumes(const RenderContext& context, const ShadowRenderParams& frameParams) {
  mirova::gl::IDrawingHelper* helper = context.drawingHelper;
  if (helper == nullptr || shadowMaster_ == nullptr) return;
  // A copy, because the light direction may be replaced below for this drawing alone.
  ShadowRenderParams params = frameParams;
  const bool offsetFill = helper->IsPolygonOffsetFillEnabled();
  float offsetFactor = 0.0f, offsetUnits = 0.0f;
  helper->GetPolygonOffset(&offsetFactor, &offsetUnits);
  // Read once, so that the guard and the set-up act on the same answer even if the member changes
  // in between.
  const bool offset = usePolygonOffset;
  mirova::utils::ScopeExit restoreOffset([&] {
    if (!offset) return;
    helper->SetPolygonOffsetFillEnabled(offsetFill);
    helper->SetPolygonOffset(offsetFactor, offsetUnits);
  });
  if (offset) {
    float factor = 1.0f, units = 1.0f;
    GetPolygonOffsetForKind(3, factor, units);
    helper->SetPolygonOffsetFillEnabled(true);
    helper->SetPolygonOffset(factor, units);
  }
  ShadowDrawerUtils::FullShadowsStateSaver saver(helper);
  saver.SetUpStencilOnly();
  // Built for the true light first. The volumes are extruded again further down only if the
  // computed projection comes with a tweaked light.
  shadowMaster_->BuildShadowVolumes(params);

  ZpassPlusResult result;
  result.lightDirection = params.lightDirection;
  bool useZpp = false;
  // Mode 0 skips the computation, mode 1 uses its result whatever the call returns, and any other
  // mode uses it only when the call succeeds. The call stands to the left of the ||, so it also
  // runs in mode 1 and can fill in result.
  if (zppMode != 0 && context.viewDefinition != nullptr) {
    const CViewDefinition& view = *context.viewDefinition;
    mirova::geometry::CTransform camera;
    view.GetCameraTransform(camera);
    ShadowFrustum frustum;
    view.GetFrustum(frustum.left, frustum.right, frustum.bottom, frustum.top, frustum.nearPlane, frustum.farPlane);
    CComponent* root = context.model->GetRootComponent();
    // Without a root component the computation gets a default-constructed box.
    const mirova::geometry::CBoundingBox3d bounds = root != nullptr ? root->GetBounds() : mirova::geometry::CBoundingBox3d();
    useZpp = ComputeZpassPlusProjection(result, bounds, camera, frustum, view.GetProjection(), params.lightDirection,
                                        zppTweak) ||
             zppMode == 1;
  }
  const mirova::geometry::CVector3d untweaked = params.lightDirection;
  // A tweaked light counts only when the projection is really used; otherwise the volumes stay as
  // built.
  const bool tweaked = useZpp && result.tweaked;
  // The volumes go back to the true light for later frames, also when a
  // draw throws.
  mirova::utils::ScopeExit restoreLight([&] {
    if (tweaked) shadowMaster_->ReextrudeVolumes(untweaked);
  });
  if (tweaked) {
    // Both directions in the copy change along with the volumes, so that the draws below and the
    // extruded geometry speak of the same light.
    params.lightDirection = result.lightDirection;
    params.lightDirection2 = result.lightDirection;
    shadowMaster_->ReextrudeVolumes(result.lightDirection);
  }
  // Also called when useZpp is false, so that a projection set in an earlier frame doesn't stay in
  // force.
  shadowMaster_->SetZppState(useZpp, result.projection, params.lightDirection);
  shadowMaster_->DrawShadowVolumes(helper, params);
  if (useZpp) shadowMaster_->DrawZpassPlus(helper, params);
}

// Draws the faces a second time where the stencil no longer holds 127. This relies on the depth
// left by the lit pass and the stencil left by DrawShadowVolumes, so it can't run before either.
void RenderOpaqueFullShadows::DrawShadowedPass(const RenderContext& context, const CShadowInfo& shadows) {
  mirova::gl::IDrawingHelper* helper = context.drawingHelper;
  if (helper == nullptr) return;
  const mirova::utils::CColor sceneAmbient = helper->GetSceneAmbient();
  const mirova::utils::CColor lightAmbient = helper->GetLightAmbient();
  const mirova::utils::CColor lightDiffuse = helper->GetLightDiffuse();
  const uint32_t depthFunc = helper->GetDepthFunc();
  mirova::utils::ScopeExit restore([&] {
    helper->SetDepthFunc(depthFunc);
    helper->SetSceneAmbient(sceneAmbient);
    helper->SetLightAmbient(lightAmbient);
    helper->SetLightDiffuse(lightDiffuse);
  });
  // Diffuse 0 takes the sun away and leaves the ambient part: a dark of 45 gives 0.45, as in the
  // lit pass outside mode 1.
  SetShadowLighting(*helper, 0.2f, shadows.GetDark() * 0.01f, 0.0f);
  // Lets through the faces that the lit pass left visible, and replaces their colour. A less-than
  // test would reject them, since their depth is already stored.
  helper->SetDepthFunc(kShadowedPassEqual);
  ShadowDrawerUtils::StencilBufferStateSaver saver(helper);
  helper->SetStencilTestEnabled(true);
  // Keeping the stencil means that drawing one face doesn't change the answer for another on the
  // same pixel.
  helper->SetStencilOp(kShadowedPassKeep, kShadowedPassKeep, kShadowedPassKeep);
  helper->SetStencilFunc(kShadowedPassNotEqual, kShadowedPassReference, kShadowedPassMask);
  DrawQueue(context, PacketQueue::kShadowedFaces);
  helper->SetStencilTestEnabled(false);
}

// Holds four variants, each doing less than the one before: with clip planes, without them,
// without texture and fog as well, and finally with flat colour. Draw picks among them by what the
// queued faces need.
RenderOpaqueStage::RenderOpaqueStage()
    : TimedRenderStage(StageEntry::kRenderOpaque),
      clippingProgram_(std::make_unique<mirova::gl::FaceShaderProgram>()),
      plainProgram_(std::make_unique<mirova::gl::FaceShaderProgram>()),
      untexturedProgram_(std::make_unique<mirova::gl::FaceShaderProgram>()),
      flatProgram_(std::make_unique<mirova::gl::FaceShaderProgram>()) {
  plainProgram_->SetWithClipping(false);
  untexturedProgram_->SetWithClipping(false);
  untexturedProgram_->SetWithTextureAndFog(false);
  flatProgram_->SetWithClipping(false);
  flatProgram_->SetWithTextureAndFog(false);
  flatProgram_->SetFlatColor(true);
}

RenderOpaqueStage::~RenderOpaqueStage() = default;

// The two inner stages read the queues through their own sink, so they must be given the same one.
void RenderOpaqueStage::SetContext(RenderPacketSink* sink) {
  TimedRenderStage::SetContext(sink);
  noShadow_.SetContext(sink);
  fullShadows_.SetContext(sink);
}

void RenderOpaqueStage::ReleaseResources() {
  noShadow_.ReleaseResources();
  fullShadows_.ReleaseResources();
  clippingProgram_->Release();
  plainProgram_->Release();
  untexturedProgram_->Release();
  flatProgram_->Release();
  // Forgets an earlier failure, so the flat program gets another try after a release.
  flatUnavailable_ = false;
}

// Picks a program for the queued faces, then goes one of three ways: sunlit with shadows, night,
// or no shadows wanted. A program that can't be built empties the queues involved, so a frame
// without faces doesn't leave packets behind for the next.
void RenderOpaqueStage::Draw(const RenderContext& context) {
  RenderPacketSink* sink = GetSink();
  if (sink == nullptr) return;
  // Programs are built by the first frame that has faces to draw.
  if (sink->GetQueue(PacketQueue::kOpaqueFaces).GetCount() == 0 &&
      sink->GetQueue(PacketQueue::kShadowedFaces).GetCount() == 0)
    return;
  if (modelstagesdetail::StateCacheOf(context.drawingHelper) == nullptr) {
    sink->GetQueue(PacketQueue::kOpaqueFaces).Clear();
    sink->GetQueue(PacketQueue::kShadowedFaces).Clear();
    return;
  }
  // The shadow path plays both queues with one program, so a clip plane in either calls for the
  // clipping variant. The path without shadows plays just the opaque queue and looks at that
  // alone.
  const bool clipsShadowed = sink->GetQueue(PacketQueue::kShadowedFaces).HasOpenClipPlanes() ||
                             sink->GetQueue(PacketQueue::kOpaqueFaces).HasOpenClipPlanes();
  const bool clipsOpaque = sink->GetQueue(PacketQueue::kOpaqueFaces).HasOpenClipPlanes();
  mirova::gl::FaceShaderProgram* fullProgram = clipsShadowed ? clippingProgram_.get() : plainProgram_.get();
  mirova::gl::FaceShaderProgram* noShadowProgram = clipsOpaque ? clippingProgram_.get() : plainProgram_.get();
  // IsUntextured has to come before IsFlat: it also establishes that each geometry packet is
  // exactly a FaceSideRenderPacket, which IsFlat takes for granted in its cast.
  if (!clipsOpaque && !context.WantsFaceShadows() && IsUntextured(context, sink->GetQueue(PacketQueue::kOpaqueFaces))) {
    noShadowProgram = untexturedProgram_.get();
    // While the camera moves, flat faces go through their shared corners.
    // A driver without flat colours keeps the untextured program.
    if ((context.params.detailMask & kDetailBaseFeature) == 0 && FlatProgramReady() &&
        IsFlat(sink->GetQueue(PacketQueue::kOpaqueFaces)))
      noShadowProgram = flatProgram_.get();
  }
  fullShadows_.SetProgram(fullProgram);
  noShadow_.SetProgram(noShadowProgram);

  if (context.WantsFaceShadows()) {
    if (!modelstagesdetail::EnsureBuilt(*fullProgram, buildFailureLogged_, "RenderOpaqueStage")) {
      sink->GetQueue(PacketQueue::kOpaqueFaces).Clear();
      sink->GetQueue(PacketQueue::kShadowedFaces).Clear();
      return;
    }
    const CShadowInfo* shadows = context.model->GetShadowInfo();
    // The z component decides between day and night: 0.001 still casts shadows, while 0.0005 or a
    // negative value goes on to the night path.
    if (shadows->GetSunDirection().z >= 0.001) {
      fullShadows_.DrawWithShadows(context);
      return;
    }
    // Night: no sun, no shadows, only what ambient light shows.
    mirova::gl::IDrawingHelper* helper = context.drawingHelper;
    const bool savedLight = helper != nullptr && helper->IsLightEnabled();
    if (helper != nullptr) helper->SetLightEnabled(false);
    mirova::utils::ScopeExit restoreLight([&] {
      if (helper != nullptr) helper->SetLightEnabled(savedLight);
    });
    // Goes through fullShadows_ because its program is the one built above; noShadow_ may hold a
    // different one that isn't linked.
    fullShadows_.DrawQueue(context, PacketQueue::kOpaqueFaces);
    sink->GetQueue(PacketQueue::kShadowedFaces).Clear();
    return;
  }
  // Builds just the chosen variant, so the others cost nothing until a frame needs them.
  if (!modelstagesdetail::EnsureBuilt(*noShadowProgram, buildFailureLogged_, "RenderOpaqueStage")) {
    sink->GetQueue(PacketQueue::kOpaqueFaces).Clear();
    return;
  }
  noShadow_.DrawQueue(context, PacketQueue::kOpaqueFaces);
}

// True when the program without texture and fog would lose nothing. Fog rules it out at once, and
// so does one textured side; an empty queue or one of state packets alone passes.
bool RenderOpaqueStage::IsUntextured(const RenderContext& context, const RenderPacketQueue& queue) {
  if (context.drawingHelper->IsFogEnabled()) return false;
  for (size_t i = 0; i < queue.GetCount(); ++i) {
    const RenderPacket* packet = queue.GetAt(i);
    if (packet->GetKind() != PacketKind::kGeometry) continue;
    // Kinds of their own may set more than a side's state.
    if (typeid(*packet) != typeid(FaceSideRenderPacket) || static_cast<const FaceSideRenderPacket*>(packet)->texture != 0)
      return false;
  }
  return true;
}

// Compiles the flat program on first need. A failure is remembered, so it isn't tried again each
// frame, and the caller then keeps the untextured program.
bool RenderOpaqueStage::FlatProgramReady() {
  if (flatProgram_->IsLinked()) return true;
  if (flatUnavailable_) return false;
  flatProgram_->Release();
  flatUnavailable_ = !flatProgram_->Compile();
  return !flatUnavailable_;
}

// Call only after IsUntextured has returned true for the same queue, since the cast below isn't
// checked.
bool RenderOpaqueStage::IsFlat(const RenderPacketQueue& queue) {
  for (size_t i = 0; i < queue.GetCount(); ++i) {
    const RenderPacket* packet = queue.GetAt(i);
    if (packet->GetKind() != PacketKind::kGeometry) continue;
    const auto* side = static_cast<const FaceSideRenderPacket*>(packet);
    // A side without geometry, or one that sends nothing, has no corners to draw and can't rule
    // the flat program out.
    if (side->geometry == nullptr || side->SendsNothing()) continue;
    if (!side->geometry->GetHelperOfFamily<mirova::gl::FaceVertexAttribHelper>()->CanDrawFlat()) return false;
  }
  return true;
}

// --- edges -------------------------------------------------------------------------

EdgesRenderStage::EdgesRenderStage()
    : TimedDisplayListDispatchRenderStage(StageEntry::kEdges),
      program_(std::make_unique<mirova::gl::SaawShaderProgram>()),
      plainProgram_(std::make_unique<mirova::gl::SaawShaderProgram>()),
      plainFlatProgram_(std::make_unique<mirova::gl::SaawShaderProgram>()),
      thinProgram_(std::make_unique<mirova::gl::ThinLineShaderProgram>()),
      plainThinProgram_(std::make_unique<mirova::gl::ThinLineShaderProgram>()) {
  // The plain variants are for queues without fog or open clip planes, which Draw checks before
  // choosing one.
  plainProgram_->SetPlain(true);
  plainFlatProgram_->SetPlain(true);
  plainFlatProgram_->SetFlatColor(true);
  plainThinProgram_->SetPlain(true);
}

EdgesRenderStage::~EdgesRenderStage() = default;

bool EdgesRenderStage::ShouldRender(const RenderContext& /*context*/) { return QueueHasPackets(PacketQueue::kEdges); }

void EdgesRenderStage::ReleaseResources() {
  program_->Release();
  plainProgram_->Release();
  plainFlatProgram_->Release();
  thinProgram_->Release();
  plainThinProgram_->Release();
}

// Tries the line programs from cheapest to fullest: one-pixel lines when the base detail is
// dropped, then a plain program, then the full one. A variant that fails to build gives way to the
// next, and the edges are thrown away only if the full program fails as well.
void EdgesRenderStage::Draw(const RenderContext& context) {
  RenderPacketSink* sink = GetSink();
  if (sink == nullptr) return;
  RenderPacketQueue& queue = sink->GetQueue(PacketQueue::kEdges);
  queue.Settle();
  mirova::gl::GLStateCache* cache = modelstagesdetail::StateCacheOf(context.drawingHelper);
  if (cache == nullptr) {
    queue.Clear();
    return;
  }
  // Only the programs that draw are built: each one linked costs the driver
  // a compile and its memory before the frame can show.
  mirova::gl::ThinLineShaderProgram* thinProgram = nullptr;
  // A mask of 0x3 lacks bit 0x4 and takes the thin lines; 0x7 has it and goes on to the wide ones.
  if ((context.params.detailMask & kDetailBaseFeature) == 0) {
    thinProgram = HasNoFogOrClipPlanes(context, queue) ? plainThinProgram_.get() : thinProgram_.get();
    if (!modelstagesdetail::EnsureBuilt(*thinProgram, buildFailureLogged_, "EdgesRenderStage")) thinProgram = nullptr;
  }
  const bool thin = thinProgram != nullptr;
  mirova::gl::SaawShaderProgram* plainProgram = nullptr;
  if (!thin && CanDrawPlain(context, queue)) {
    // A quad of one colour takes it whole rather than interpolating it at
    // every pixel: llvmpipe sets up and shades a million edges' quads a frame.
    plainProgram = HasOneColourEach(queue) ? plainFlatProgram_.get() : plainProgram_.get();
    if (!modelstagesdetail::EnsureBuilt(*plainProgram, buildFailureLogged_, "EdgesRenderStage")) plainProgram = nullptr;
  }
  const bool plain = plainProgram != nullptr;
  // The order of the tests keeps the full program from being built while another one can do the
  // work. DrawReduced builds it later if it meets wide lines.
  if (!thin && !plain && !modelstagesdetail::EnsureBuilt(*program_, buildFailureLogged_, "EdgesRenderStage")) {
    queue.Clear();
    return;
  }
  mirova::gl::ShaderProgram* savedProgram = cache->GetShaderProgram();
  mirova::utils::ScopeExit restoreProgram([&] { cache->SetShaderProgram(savedProgram); });
  if (thin) {
    DrawReduced(context, *cache, queue, *thinProgram);
  } else {
    mirova::gl::SaawShaderProgram& program = plain ? *plainProgram : *program_;
    modelstagesdetail::PrepareLineProgram(*context.drawingHelper, *cache, program);
    queue.DrawAllWithProgram(*cache, program);
  }
  queue.Clear();
}

bool EdgesRenderStage::HasNoFogOrClipPlanes(const RenderContext& context, const RenderPacketQueue& queue) {
  // The helper is used unchecked here: Draw has already found a state cache through it, so it
  // isn't null.
  return !context.drawingHelper->IsFogEnabled() && !queue.HasOpenClipPlanes();
}

bool EdgesRenderStage::CanDrawPlain(const RenderContext& context, const RenderPacketQueue& queue) {
  // Aliased (the shared preparation turns anti-aliasing off), no fog, no
  // clip plane, and every packet solid: what the plain program draws alike.
  if (!HasNoFogOrClipPlanes(context, queue)) return false;
  for (size_t i = 0; i < queue.GetCount(); ++i) {
    const RenderPacket* packet = queue.GetAt(i);
    // State packets don't count against the plain program; one geometry packet that fails IsThin
    // does.
    if (packet->GetKind() == PacketKind::kGeometry && !IsThin(*packet)) return false;
  }
  return true;
}

// Goes through the queue twice, first for the thin lines and then, if there are others, for those
// with the full program. The wide lines therefore come after all the thin ones, whatever their
// order in the queue. The caller restores the program and empties the queue.
void EdgesRenderStage::DrawReduced(const RenderContext& context, mirova::gl::GLStateCache& cache,
                                   RenderPacketQueue& queue, mirova::gl::ThinLineShaderProgram& thinProgram) {
  // Driver lines one pixel wide, whatever width the wide lines had.
  const double savedWidth = cache.GetLineWidth();
  const double savedScale = cache.GetLineWidthScale();
  mirova::utils::ScopeExit restoreWidth([&] {
    cache.SetLineWidth(savedWidth);
    cache.SetLineWidthScale(savedScale);
  });
  cache.SetLineWidth(1.0);
  cache.SetLineWidthScale(1.0);
  cache.SetShaderProgram(&thinProgram);
  mirova::gl::LoadLineProgramState(*context.drawingHelper, thinProgram);
  // State packets go to both passes, each geometry packet to one.
  bool anyWide = false;
  for (size_t i = 0; i < queue.GetCount(); ++i) {
    RenderPacket* packet = queue.GetAt(i);
    if (packet->GetKind() != PacketKind::kGeometry || IsThin(*packet))
      packet->DrawWithProgram(cache, thinProgram);
    else
      anyWide = true;
  }
  // If the full program can't be built, the wide lines are missing from this frame, but the thin
  // ones are already drawn.
  if (!anyWide || !modelstagesdetail::EnsureBuilt(*program_, buildFailureLogged_, "EdgesRenderStage")) return;
  // The saved width and scale must be back before the wide pass, which would otherwise draw with
  // the 1.0 set for the thin lines.
  cache.SetLineWidth(savedWidth);
  cache.SetLineWidthScale(savedScale);
  modelstagesdetail::PrepareLineProgram(*context.drawingHelper, cache, *program_);
  // The state packets are played again so that each wide line meets the same changes that came
  // before it in the queue.
  for (size_t i = 0; i < queue.GetCount(); ++i) {
    RenderPacket* packet = queue.GetAt(i);
    if (packet->GetKind() != PacketKind::kGeometry || !IsThin(*packet)) packet->DrawWithProgram(cache, *program_);
  }
}

// Tells whether the flat-colour program will do. A packet that isn't a LinesRenderPacket fails, as
// its colours can't be looked up here, while one without geometry passes.
bool EdgesRenderStage::HasOneColourEach(const RenderPacketQueue& queue) {
  for (size_t i = 0; i < queue.GetCount(); ++i) {
    const RenderPacket* packet = queue.GetAt(i);
    if (packet->GetKind() != PacketKind::kGeometry) continue;
    const auto* lines = dynamic_cast<const LinesRenderPacket*>(packet);
    if (lines == nullptr) return false;
    const mirova::gl::VertexCache* cache = lines->geometry;
    // Colours per vertex are present only when the offset is 0 or more and the count is above 0;
    // one without the other doesn't count.
    if (cache != nullptr && cache->GetColorOffset() >= 0 && cache->GetColorCount() > 0) return false;
  }
  return true;
}

// The one test for solid lines, used by both CanDrawPlain and DrawReduced. A packet of another
// type gives a null cast and so counts as not thin.
bool EdgesRenderStage::IsThin(const RenderPacket& packet) {
  const auto* lines = dynamic_cast<const LinesRenderPacket*>(&packet);
  return lines != nullptr && lines->CanDrawThin();
}

BackEdgesRenderStage::BackEdgesRenderStage()
    : TimedDisplayListDispatchRenderStage(StageEntry::kBackEdges),
      program_(std::make_unique<mirova::gl::SaawShaderProgram>()) {}

BackEdgesRenderStage::~BackEdgesRenderStage() = default;

bool BackEdgesRenderStage::ShouldRender(const RenderContext& context) {
  const CRenderingOptions* options = context.GetRenderingOptions();
  return options != nullptr && options->GetDrawBackEdges() && options->UsesEdgeDisplay();
}

void BackEdgesRenderStage::ReleaseResources() { program_->Release(); }

// Draws the back edges over the picture as it stands: with the depth test off, faces in front
// don't hide them, and blending mixes them with what is there.
void BackEdgesRenderStage::Draw(const RenderContext& context) {
  RenderPacketSink* sink = GetSink();
  if (sink == nullptr) return;
  RenderPacketQueue& queue = sink->GetQueue(PacketQueue::kBackEdges);
  mirova::gl::GLStateCache* cache = modelstagesdetail::StateCacheOf(context.drawingHelper);
  // The cache is tested first, so no program is built when there is no context to draw with.
  if (cache == nullptr || !modelstagesdetail::EnsureBuilt(*program_, buildFailureLogged_, "BackEdgesRenderStage")) {
    queue.Clear();
    return;
  }
  mirova::gl::ShaderProgram* savedProgram = cache->GetShaderProgram();
  mirova::utils::ScopeExit restoreProgram([&] { cache->SetShaderProgram(savedProgram); });
  modelstagesdetail::PrepareLineProgram(*context.drawingHelper, *cache, *program_);
  const bool savedDepthMask = cache->GetDepthMask();
  // In GL a disabled depth test already stops depth writes. The mask keeps them off even if a
  // packet turns the test on again.
  cache->SetDepthMask(false);
  mirova::utils::ScopeExit restoreDepthMask([&] { cache->SetDepthMask(savedDepthMask); });
  const bool savedBlend = cache->IsBlendEnabled();
  cache->SetBlendEnabled(true);
  mirova::utils::ScopeExit restoreBlend([&] { cache->SetBlendEnabled(savedBlend); });
  // The guards undo the changes in reverse, from the depth test back to the program, after the
  // queue has been played and emptied.
  const bool savedDepthTest = cache->IsDepthTestEnabled();
  cache->SetDepthTestEnabled(false);
  mirova::utils::ScopeExit restoreDepthTest([&] { cache->SetDepthTestEnabled(savedDepthTest); });
  queue.DrawAllWithProgram(*cache, *program_);
  queue.Clear();
}

}  // namespace vellomar::graphics
