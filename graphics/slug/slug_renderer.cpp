/*
 * Draws the model through a fixed chain of stages on a render device, to a surface or to an
 * off-screen texture. CreateDeviceResources makes the device, then AttachSurface or
 * InitializeOffscreen builds targets and stages, and only after that does Render draw. Render
 * sizes the textures, updates the scene, re-records the static stages' secondary lists while
 * framesToRerecord_ is above zero, writes the frame uniforms, and records and submits the rest.
 * Stages, targets and the drawing helper share raw pointers to objects this class owns, so
 * teardown follows a set order.
 */
#include "graphics/slug/slug_renderer.h"

#include <cmath>
#include <cstring>
#include <exception>

#include "common/gl/gl_context.h"
#include "common/render_device/tracing/tracing_render_device.h"
#include "common/utils/app_folders.h"
#include "common/utils/color.h"
#include "common/utils/debug_trace.h"
#include "common/utils/feature_switches.h"
#include "common/utils/file_utils.h"
#include "common/utils/image/image_rep.h"
#include "common/utils/path_utils.h"
#include "graphics/classic/classic_renderer.h"
#include "graphics/classic/scene.h"
#include "graphics/scene_graph/frame_params.h"
#include "graphics/scene_graph/scene_graph.h"
#include "graphics/shadows/shadow_master.h"
#include "graphics/slug/slug_background_stage.h"
#include "graphics/slug/slug_drawing_helper.h"
#include "graphics/slug/slug_line_stage.h"
#include "graphics/slug/slug_overlay_stages.h"
#include "graphics/slug/slug_polygon_stage.h"
#include "graphics/slug/slug_post_process_stage.h"
#include "graphics/slug/slug_render_targets.h"
#include "graphics/slug/slug_render_traversal.h"
#include "graphics/slug/slug_resource_context.h"
#include "model/core/vellomar_model.h"
#include "model/scenes/rendering_options.h"

namespace vellomar::graphics {

namespace rd = mirova::render_device;
using mirova::geometry::CMatrix4x4;
using mirova::utils::mirova_ustring;

namespace {

constexpr uint32_t kModelViewMode = 5888;
constexpr uint32_t kProjectionMode = 5889;

}  // namespace

// OpenGL clip space has depth from -w to w, while the other devices get 0 to w. The two entries
// give z' = 0.5z + 0.5w: with w = 1, z = -1 becomes 0, z = 0 becomes 0.5 and z = 1 stays 1. The
// matrix must be applied after the projection.
CMatrix4x4 SlugDepthRemap(rd::RenderDeviceType deviceType) {
  CMatrix4x4 remap;
  if (deviceType != rd::RenderDeviceType::OpenGL) {
    remap.a[10] = 0.5;
    remap.a[14] = 0.5;
  }
  return remap;
}

void FillFrameUniforms(uint8_t out[kSlugFrameUniformsSize], const CViewDefinition& view, const CRenderingOptions* options,
                       const SlugFrameLighting& lighting, rd::RenderDeviceType deviceType) {
  // Zeroing first gives padding a fixed value and leaves the colours and ground flags at zero when
  // options is null.
  std::memset(out, 0, kSlugFrameUniformsSize);
  CMatrix4x4 viewMatrix;
  view.GetViewMatrix(viewMatrix);
  CMatrix4x4 projectionView, viewProjection;
  // The product is remap * projection * view, so a model-space point is multiplied by the view
  // first and has its depth remapped last.
  view.GetProjection().Multiply(projectionView, viewMatrix);
  SlugDepthRemap(deviceType).Multiply(viewProjection, projectionView);
  PutUniformMatrix(out, 0, viewProjection);
  PutUniformMatrix(out, 64, viewMatrix);
  if (lighting.cameraLight) {
    // The eye's +z in model space: the third column of the inverse view.
    CMatrix4x4 inverse;
    viewMatrix.Invert(inverse);
    // The fourth component is 0 for directions, here and at offset 160, and 1 for the eye position
    // at offset 144.
    PutUniformFloats(out, 128, {static_cast<float>(inverse.a[8]), static_cast<float>(inverse.a[9]),
                         static_cast<float>(inverse.a[10]), 0.0f});
  } else {
    PutUniformFloats(out, 128, {static_cast<float>(lighting.direction[0]), static_cast<float>(lighting.direction[1]),
                         static_cast<float>(lighting.direction[2]), 0.0f});
  }
  const CCamera& camera = view.GetCamera();
  PutUniformFloats(out, 144, {static_cast<float>(camera.Eye.x), static_cast<float>(camera.Eye.y),
                       static_cast<float>(camera.Eye.z), 1.0f});
  const auto direction = camera.GetDirection();
  PutUniformFloats(out, 160, {static_cast<float>(direction.x), static_cast<float>(direction.y),
                       static_cast<float>(direction.z), 0.0f});
  PutUniformFloats(out, 176, {lighting.lightDiffuse, lighting.lightDiffuse, lighting.lightDiffuse, 1.0f});
  PutUniformFloats(out, 192, {lighting.lightAmbient, lighting.lightAmbient, lighting.lightAmbient, 1.0f});
  PutUniformFloats(out, 208, {lighting.sceneAmbient, lighting.sceneAmbient, lighting.sceneAmbient, 1.0f});
  if (options != nullptr) {
    PutUniformColor(out, 224, options->GetHighlightColor());
    const mirova::utils::CColor ground = options->GetGroundColor();
    // Transparency is a percentage and the shader block holds opacity: 25 gives an alpha of 0.75,
    // and 100 gives 0.
    PutUniformFloats(out, 240, {ground.GetRedF(), ground.GetGreenF(), ground.GetBlueF(),
                         1.0f - static_cast<float>(options->GetGroundTransparency()) / 100.0f});
    PutUniformColor(out, 256, options->GetEffectiveHorizonColor());
    // The sky's alpha says whether it is drawn: without the horizon the
    // clear colour stays behind the model, as in the classic renderer.
    const mirova::utils::CColor sky = options->GetSkyColor();
    // A packed colour of zero also counts as no sky, even when the horizon is switched on.
    const bool drawSky = options->GetDrawHorizon() && sky.GetPacked() != 0;
    PutUniformFloats(out, 272, {sky.GetRedF(), sky.GetGreenF(), sky.GetBlueF(), drawSky ? 1.0f : 0.0f});
    PutUniformInt(out, 304, options->GetDrawGround() ? 1 : 0);
    PutUniformInt(out, 308, options->GetDrawUnderground() ? 1 : 0);
  }
  int x = 0, y = 0, width = 0, height = 0;
  view.GetViewportRect(x, y, width, height);
  // The integers take 288 and 292, and the two floats written at 296 fill 296 and 300, right up to
  // the ground flags at 304 and 308. Changing one of these offsets means changing the shader block
  // as well.
  PutUniformInt(out, 288, width);
  PutUniformInt(out, 292, height);
  PutUniformFloats(out, 296, {static_cast<float>(view.GetNearPlane()), static_cast<float>(view.GetFarPlane())});
}

// --- construction -----------------------------------------------------------------

SlugRenderer::SlugRenderer(const SlugDeviceRequest& request)
    : SlugRenderer(request, [](const rd::RenderDeviceDesc& desc) { return rd::CreateRenderDevice(desc); }) {}

// Only the request is stored here; no device exists until CreateDeviceResources calls makeDevice_.
// Passing in another maker replaces the way the device is created without touching the rest of the
// class.
SlugRenderer::SlugRenderer(const SlugDeviceRequest& request, DeviceMaker makeDevice)
    : pixelFormat_{8, 8, 8, 8, 24, 8, 0, 1, 0},
      shadowMaster_(std::make_unique<ShadowMaster>(nullptr)),
      makeDevice_(std::move(makeDevice)) {
  deviceDesc_.type = static_cast<rd::RenderDeviceType>(request.deviceType);
  deviceDesc_.trace = request.tracing != 0;
}

// The device has to be idle before anything it may still be using is destroyed. The scene is
// unhooked while changeHandler_ is still alive, device objects go before the device, and the GL
// context goes last because an OpenGL device may be drawing through it.
SlugRenderer::~SlugRenderer() {
  if (device_ != nullptr) device_->WaitIdle();
  if (scene_ != nullptr) {
    scene_->GetSceneGraph().GetRegistry().SetChangeHandler(nullptr);
    scene_->GetSceneGraph().GetMaterials().SetListener(nullptr);
    // The material cache made its textures through the drawing helper, whose
    // textures go with it; the cache must not delete them through it later.
    scene_->GetSceneGraph().GetMaterials().SetDrawingHelper(nullptr);
  }
  drawingHelper_.reset();
  stippleTextures_.reset();
  offscreenColorTexture_.reset();
  changeHandler_.reset();
  DestroyTargetsAndStages();
  device_.reset();
  shadowMaster_.reset();
  scene_.reset();
  // The renderer took a reference in SetModel; it gives it back.
  if (model_ != nullptr) {
    // The member is cleared before Release, so nothing reached from the release can find the old
    // pointer in model_.
    CVellomarModel* model = model_;
    model_ = nullptr;
    model->Release();
  }
  delete glContext_;
}

// The view lets go of the window or off-screen buffer the context draws into
// once this returns: what was made in the context goes while it is current,
// then the context itself, so that nothing later reaches for either.
void SlugRenderer::ReleaseGraphicsResources() {
  // Without a context there is nothing to do, which also makes a second call harmless.
  if (glContext_ == nullptr) return;
  glContext_->Activate();
  if (device_ != nullptr) device_->WaitIdle();
  // The material cache made its textures through the drawing helper.
  if (scene_ != nullptr) scene_->GetSceneGraph().GetMaterials().SetDrawingHelper(nullptr);
  drawingHelper_.reset();
  stippleTextures_.reset();
  offscreenColorTexture_.reset();
  DestroyTargetsAndStages();
  // The handler outlives resources_ here, so its pointer to the destroyed context is cleared.
  if (changeHandler_ != nullptr) changeHandler_->SetResources(nullptr);
  device_.reset();
  delete glContext_;
  glContext_ = nullptr;
}

// Callers wait for the device to be idle first. stageList_ and toolStage_ are raw pointers into
// stages_ and are emptied along with it. The stipple cache and drawing helper are not touched:
// teardown resets them separately, and BuildTargetsAndStages replaces them.
void SlugRenderer::DestroyTargetsAndStages() {
  resources_.reset();
  otherTextures_.clear();
  resolvedColorTexture_.reset();
  multisampledColorTexture_.reset();
  overlayTarget_.reset();
  resolveTarget_.reset();
  mainTarget_.reset();
  stageList_.clear();
  toolStage_ = nullptr;
  stages_.clear();
}

// Leaves device_ null, the state that the entry points test before doing device work.
void SlugRenderer::DropDevice(const char* why) {
  mirova::utils::DebugTrace(u"SlugRenderer: the render device %s; nothing is drawn with it.\n", mirova_ustring(why));
  device_.reset();
}

// Makes one attempt in the renderer's lifetime: deviceTried_ is set before trying and is not
// reset, so later calls return at once, whether the attempt failed or the device has since been
// released.
void SlugRenderer::CreateDeviceResources() {
  if (device_ != nullptr || deviceTried_) return;
  deviceTried_ = true;
  shaderLibraries_.SetShaderFolder(mirova::utils::JoinPath(mirova::utils::GetModuleFolder(), u"Shaders"));
  const auto tryMake = [this](const rd::RenderDeviceDesc& desc) {
    // Standard exceptions from the maker end here as a trace and a null device_, so the caller can
    // go on to the fallback.
    try {
      device_ = makeDevice_(desc);
    } catch (const std::exception& e) {
      device_.reset();
      mirova::utils::DebugTrace(u"SlugRenderer: no render device: %s\n", mirova_ustring(e.what()));
      return;
    }
    if (device_ == nullptr) {
      DropDevice("could not be made");
      return;
    }
    try {
      // A device that fails to initialise is dropped, so a non-null device_ after this function is
      // one whose Initialize returned normally.
      device_->Initialize(rd::DeviceCapabilities{}, rd::DeviceCapabilities{});
    } catch (const std::exception&) {
      DropDevice("failed to initialise");
    }
  };
  tryMake(deviceDesc_);
  // The view's OpenGL context can carry the OpenGL device instead.
  if (device_ == nullptr && deviceDesc_.type != rd::RenderDeviceType::OpenGL && glContext_ != nullptr &&
      glContext_->IsCurrent()) {
    // The copy changes only the type, so a request for tracing carries over to the OpenGL device.
    rd::RenderDeviceDesc fallback = deviceDesc_;
    fallback.type = rd::RenderDeviceType::OpenGL;
    tryMake(fallback);
  }
  if (device_ == nullptr) return;
  // The settings depend on the capabilities of the device actually made, which may be the
  // fallback, so they are worked out only now. The stages keep a pointer to listSettings_.
  listSettings_ = MakeCommandListSettings(*device_->GetCapabilities(),
                                          FeatureSwitches::IsEnabled("SlugForcePrimaryCommandLists"),
                                          FeatureSwitches::IsEnabled("SlugForceUniformSets"));
}

void SlugRenderer::AttachSurface(rd::IPresentableSurface* surface) {
  // Attaching the same surface again is ignored, since rebuilding would wait for the device and
  // throw away all stages and targets.
  if (device_ == nullptr || surface == nullptr || device_->GetSurface() == surface) return;
  device_->AttachSurface(surface);
  targetsReady_ = BuildTargetsAndStages(surface->GetWidth(), surface->GetHeight(), surface->GetFormat());
}

// Having offscreenColorTexture_ is what makes RecordAndSubmit copy the result there for readback
// instead of to the surface, and what lets GetRenderedImage return an image. It has one sample
// because it receives an already resolved picture.
void SlugRenderer::InitializeOffscreen(uint32_t width, uint32_t height) {
  if (device_ == nullptr) return;
  rd::TextureDesc desc;
  desc.format = rd::TextureFormat::RGBA8;
  desc.width = width;
  desc.height = height;
  desc.layers = 1;
  desc.sampleCount = 1;
  desc.renderTarget = true;
  desc.clearColor = {0, 0, 0, 1};
  desc.depthClearValue = 1.0f;
  desc.name = u"OffscreenSurfaceColorTarget";
  offscreenColorTexture_ = device_->CreateTexture(desc);
  targetsReady_ = BuildTargetsAndStages(width, height, rd::TextureFormat::RGBA8);
}

bool SlugRenderer::PrepareOffScreen(int width, int height, int bytesPerPixel, int rowBytes) {
  // Only 3 or 4 bytes per pixel are accepted, and both dimensions must be positive before they are
  // cast to unsigned.
  if (width <= 0 || height <= 0 || (bytesPerPixel != 3 && bytesPerPixel != 4)) return false;
  // A row stride of 0 skips this check. Otherwise a row must hold all its pixels: 100 pixels of 3
  // bytes need at least 300. The product is taken in 64 bits so that a large width cannot
  // overflow.
  if (rowBytes != 0 && int64_t{rowBytes} < int64_t{width} * bytesPerPixel) return false;
  if (!MakeCurrent()) return false;
  InitializeOffscreen(static_cast<uint32_t>(width), static_cast<uint32_t>(height));
  return targetsReady_;
}

// Replaces every target and stage. The layouts are checked before anything is destroyed, so a
// failure leaves the earlier objects in place, though both callers store the false result in
// targetsReady_ and Render then stops.
bool SlugRenderer::BuildTargetsAndStages(uint32_t width, uint32_t height, rd::TextureFormat colorFormat) {
  auto faceLayouts = shaderLibraries_.CreateUniformLayouts(u"face_shader");
  auto edgeLayouts = shaderLibraries_.CreateUniformLayouts(u"edge_shader");
  // The stages index these lists by the fixed set numbers.
  if (faceLayouts == nullptr || faceLayouts->size() < 7 || edgeLayouts == nullptr || edgeLayouts->size() < 5) {
    // The flag limits the message to one per renderer, however often a surface is attached.
    if (!layoutsMissing_)
      mirova::utils::DebugTraceText(
          u"SlugRenderer: \"face_shader\" needs seven uniform layouts and \"edge_shader\" five; nothing is drawn.\n");
    layoutsMissing_ = true;
    return false;
  }
  // Earlier frames may still be using the old targets and stages, so the device finishes them
  // before they are destroyed.
  device_->WaitIdle();
  DestroyTargetsAndStages();
  resources_ = std::make_unique<SlugResourceContext>(device_.get(), *faceLayouts, *edgeLayouts,
                                                     listSettings_.useUniformSets);
  // The change handler of a live scene points at the context it feeds.
  if (changeHandler_ != nullptr) changeHandler_->SetResources(resources_.get());

  namespace tt = SlugTargetTextures;
  int vx = 0, vy = 0, vw = 0, vh = 0;
  viewDefinition_.GetViewportRect(vx, vy, vw, vh);
  // A negative extent is raised to 0 before the cast; -1 would otherwise turn into 4294967295.
  const auto viewW = static_cast<uint32_t>(std::max(vw, 0)), viewH = static_cast<uint32_t>(std::max(vh, 0));
  // These wrappers are built from descriptions alone, without the device. Render passes the device
  // and the size to Recreate, which it does on the first frame because mainTarget_ has no
  // framebuffers yet.
  auto make = [](rd::TextureDesc desc) { return std::make_unique<SlugRenderTexture>(desc); };
  multisampledColorTexture_ = make(tt::MultisampledColor(colorFormat));
  auto msPosition = make(tt::Float4(u"MultisampledPositionTexture", true, 1000000.0f, false));
  auto msNormal = make(tt::Float4(u"MultisampledNormalTexture", true, 0.0f, false, viewW, viewH));
  auto msSelection = make(tt::Float4(u"MultisampledSelectionTexture", true, 0.0f, false, viewW, viewH));
  auto msDepth = make(tt::Depth(true));
  auto depth = make(tt::Depth(false));
  resolvedColorTexture_ = make(tt::ResolvedColor(colorFormat));
  auto position = make(tt::Float4(u"ResolvedPositionTexture", false, 0.0f, false));
  auto normal = make(tt::Float4(u"ResolvedNormalTexture", false, 0.0f, false, viewW, viewH));
  auto selection = make(tt::Float4(u"ResolvedSelectionTexture", false, 0.0f, true, viewW, viewH));
  auto secondColor = make(tt::ResolvedColor(colorFormat));
  auto secondSelection = make(tt::Float4(u"ResolvedSelectionTexture", false, 0.0f, true, viewW, viewH));

  // The scene is drawn into four multisampled attachments, each paired by position with the
  // single-sample texture it resolves into. The order of colour, position, normal and selection
  // must therefore match in both lists.
  mainTarget_ = std::make_unique<SlugRenderTarget>();
  mainTarget_->colorAttachments = {multisampledColorTexture_.get(), msPosition.get(), msNormal.get(), msSelection.get()};
  mainTarget_->depthAttachment = msDepth.get();
  mainTarget_->resolveAttachments = {resolvedColorTexture_.get(), position.get(), normal.get(), selection.get()};
  resolveTarget_ = std::make_unique<SlugRenderTarget>();
  resolveTarget_->colorAttachments = {resolvedColorTexture_.get(), position.get(), normal.get(), selection.get()};
  resolveTarget_->depthAttachment = depth.get();
  mainTarget_->resolvedTarget = resolveTarget_.get();
  // Post-processing reads resolveTarget_ and writes here. It gets its own colour and selection
  // textures, so those two are not read and written at once; position, normal and depth are shared
  // with resolveTarget_.
  overlayTarget_ = std::make_unique<SlugRenderTarget>();
  overlayTarget_->colorAttachments = {secondColor.get(), position.get(), normal.get(), secondSelection.get()};
  overlayTarget_->depthAttachment = depth.get();

  // Moving a unique_ptr does not move the texture, so the raw pointers already stored in the
  // targets stay valid. Being in this list is also what gets a texture recreated when the size
  // changes.
  otherTextures_.push_back(std::move(msPosition));
  otherTextures_.push_back(std::move(msNormal));
  otherTextures_.push_back(std::move(msSelection));
  otherTextures_.push_back(std::move(msDepth));
  otherTextures_.push_back(std::move(position));
  otherTextures_.push_back(std::move(normal));
  otherTextures_.push_back(std::move(depth));
  otherTextures_.push_back(std::move(selection));
  otherTextures_.push_back(std::move(secondColor));
  otherTextures_.push_back(std::move(secondSelection));

  // Both come before the stages: the stage context takes the stipple cache's pointer and
  // ToolDrawing takes the helper's.
  stippleTextures_ = std::make_unique<LineStippleTextureCache>(device_.get());
  drawingHelper_ = std::make_unique<SlugDrawingHelper>(device_.get(), &shaderLibraries_);

  const SlugStageContext context{&listSettings_, device_.get(), &shaderLibraries_, resources_.get(),
                                 stippleTextures_.get()};
  struct Row {
    const char16_t* name;
    const char16_t* library;
    SlugRenderTarget* input;
    SlugRenderTarget* output;
    bool beginsRenderPass, clearsDepth, usesResolvedTextures, recordsStatically;
  };
  // Row order is drawing order, because RecordAndSubmit walks stageList_ from front to back.
  // Transparent polygons follow the opaque polygons and lines, and post-processing comes last
  // since it reads what the others drew. The last column marks stages whose recorded lists can be
  // reused over several frames.
  const Row rows[] = {
      {u"Background", u"ground_sky_shader", nullptr, mainTarget_.get(), true, true, false, false},
      {u"Polygons", u"face_shader", nullptr, mainTarget_.get(), true, false, false, true},
      {u"Lines", u"edge_shader", nullptr, mainTarget_.get(), true, false, false, true},
      {u"TransparentPolygons", u"face_shader", nullptr, mainTarget_.get(), true, false, false, true},
      {u"Text", u"face_shader", nullptr, mainTarget_.get(), true, false, false, false},
      {u"ToolDrawing", u"", nullptr, mainTarget_.get(), true, false, true, false},
      {u"PostProcessing", u"", resolveTarget_.get(), overlayTarget_.get(), false, false, false, false},
  };
  for (const Row& row : rows) {
    SlugRenderStageDesc desc;
    desc.name = row.name;
    desc.shaderLibraryName = row.library;
    desc.inputTarget = row.input;
    desc.outputTarget = row.output;
    // Only Background clears the four colour attachments. The later stages that open a pass on the
    // same target must keep what is already there.
    desc.clearColorAttachments.assign(4, std::u16string_view(row.name) == u"Background");
    desc.beginsRenderPass = row.beginsRenderPass;
    desc.clearsDepth = row.clearsDepth;
    desc.usesResolvedTextures = row.usesResolvedTextures;
    desc.recordsStatically = row.recordsStatically;
    const std::u16string_view name(row.name);
    if (name == u"Background")
      stages_.push_back(std::make_unique<BackgroundRenderStage>(desc, context));
    else if (name == u"Polygons" || name == u"TransparentPolygons")
      stages_.push_back(std::make_unique<PolygonRenderStage>(desc, context, name == u"TransparentPolygons"));
    else if (name == u"Lines")
      stages_.push_back(std::make_unique<LineRenderStage>(desc, context));
    else if (name == u"Text")
      stages_.push_back(std::make_unique<SlugTextRenderStage>(desc, context));
    else if (name == u"ToolDrawing") {
      auto tool = std::make_unique<ToolDrawingRenderStage>(desc, context, drawingHelper_.get());
      // A tool set through SetViewStages before this build would otherwise be lost; toolDrawing_
      // remembers it across rebuilds.
      tool->SetToolStage(toolDrawing_);
      toolStage_ = tool.get();
      stages_.push_back(std::move(tool));
    } else if (name == u"PostProcessing")
      stages_.push_back(std::make_unique<PostProcessRenderStage>(desc, context));
    else
      stages_.push_back(std::make_unique<SlugRenderStage>(desc, context));
    stageList_.push_back(stages_.back().get());
  }
  for (SlugRenderStage* stage : stageList_) {
    // These are the sizes passed in by the caller; Render calls Resize again when the viewport or
    // clear colour calls for new textures.
    stage->Resize(width, height);
    stage->SetCommandListMode(listSettings_.primaryOnly != 0);
  }
  resources_->CreateGlobalUniformSets(shaderLibraries_);
  return true;
}

void SlugRenderer::SetViewStages(RenderStage* /*annotations*/, RenderStage* activeTool, RenderStage* /*modelServices*/) {
  // Stored as well as forwarded, because the stage may not exist yet and is made anew with each
  // build.
  toolDrawing_ = activeTool;
  if (toolStage_ != nullptr) toolStage_->SetToolStage(activeTool);
}

void SlugRenderer::SetModel(CVellomarModel* model) {
  // Returning early for the same model matters: releasing first could drop the last reference to
  // the object about to be kept.
  if (model == model_) return;
  // The scene was built on the old model, so it goes while that model is still referenced.
  ReleaseScene();
  if (model_ != nullptr) model_->Release();
  model_ = model;
  if (model_ != nullptr) model_->AddRef();
}

// Takes ownership: the context is deleted when replaced, on ReleaseGraphicsResources, or in the
// destructor.
void SlugRenderer::SetGLContext(mirova::gl::IGLContext* context) {
  if (context == glContext_) return;
  delete glContext_;
  glContext_ = context;
}

bool SlugRenderer::MakeCurrent() { return glContext_ != nullptr && glContext_->Activate(); }

void SlugRenderer::SwapBuffers() {
  if (glContext_ != nullptr) glContext_->SwapBuffers();
}

mirova::gl::IDrawingHelper* SlugRenderer::GetDrawingHelper() const { return drawingHelper_.get(); }

// The hooks are removed first, so tearing down the graph does not send changes to the handler. The
// handler itself stays until EnsureScene makes a new one for the next model.
void SlugRenderer::ReleaseScene() {
  if (scene_ != nullptr) {
    scene_->GetSceneGraph().GetRegistry().SetChangeHandler(nullptr);
    scene_->GetSceneGraph().GetMaterials().SetListener(nullptr);
  }
  scene_.reset();
  if (device_ == nullptr) return;
  device_->WaitIdle();
  if (resources_ != nullptr) resources_->ReleaseCachedResources();
  // Secondary lists are kept per frame index, so each frame in flight must record its own again.
  // With three in flight, the next three calls to Render re-record.
  if (listSettings_.primaryOnly == 0) framesToRerecord_ = device_->GetFramesInFlight();
}

// The scene is made on the first frame that needs it, after SetModel has dropped the old one. The
// new handler gets the current resources_, and marking it changed forces the static lists to be
// recorded.
void SlugRenderer::EnsureScene() {
  if (scene_ != nullptr || model_ == nullptr) return;
  scene_ = std::make_unique<Scene>(model_);
  changeHandler_ = std::make_unique<SlugSceneGraphChangeHandler>(model_, resources_.get());
  // A new scene graph is all new.
  changeHandler_->SetChanged();
}

// --- the frame ------------------------------------------------------------------------

void SlugRenderer::Render(const FrameParams& params, const void* /*unused*/, const mirova::utils::CColor* clearColor,
                          int /*mode*/) {
  if (!targetsReady_ || device_ == nullptr) return;
  int x = 0, y = 0, width = 0, height = 0;
  viewDefinition_.GetViewportRect(x, y, width, height);
  // Textures of no size cannot be made.
  if (width <= 0 || height <= 0) return;
  const auto w = static_cast<uint32_t>(width), h = static_cast<uint32_t>(height);
  const rd::TextureDesc& colorDesc = multisampledColorTexture_->desc;
  const bool sizeChanged = colorDesc.width != w || colorDesc.height != h;
  bool colorChanged = false;
  std::array<float, 4> background = colorDesc.clearColor;
  // A null clear colour keeps the one in use. The colour is part of the texture's description, so
  // even a change of colour alone leads to new textures below.
  if (clearColor != nullptr) {
    background = {clearColor->GetRedF(), clearColor->GetGreenF(), clearColor->GetBlueF(), clearColor->GetAlphaF()};
    for (int k = 0; k < 4; ++k)
      if (!(background[k] == colorDesc.clearColor[k])) colorChanged = true;
  }
  if (!mainTarget_->HasFramebuffers() || sizeChanged || colorChanged) {
    // The order counts here: wait until the old textures are unused, resize surface and stages,
    // recreate the textures, and rebuild the framebuffers last because they refer to the new
    // textures.
    device_->WaitIdle();
    if (device_->GetSurface() != nullptr) device_->Resize(w, h);
    for (SlugRenderStage* stage : stageList_) stage->Resize(w, h);
    if (listSettings_.primaryOnly == 0) framesToRerecord_ = device_->GetFramesInFlight();
    device_->WaitIdle();
    for (auto& texture : otherTextures_) texture->Recreate(device_.get(), w, h);
    // The description is updated before Recreate, so the new texture has the new clear colour and
    // the next frame's comparison finds no difference.
    multisampledColorTexture_->desc.clearColor = background;
    multisampledColorTexture_->Recreate(device_.get(), w, h);
    resolvedColorTexture_->Recreate(device_.get(), w, h);
    mainTarget_->RebuildFramebuffers(device_.get());
    resolveTarget_->RebuildFramebuffers(device_.get());
    overlayTarget_->RebuildFramebuffers(device_.get());
  }
  EnsureScene();
  const uint32_t frameIndex = device_->BeginFrame();
  SlugFrameContext frameContext;
  frameContext.settings = &listSettings_;
  frameContext.options = model_ != nullptr ? model_->GetRenderingOptions() : nullptr;
  frameContext.view = &viewDefinition_;
  frameContext.axes = model_ != nullptr ? model_->GetDesignAxes() : nullptr;
  frameContext.frameIndex = frameIndex;
  // Update stands first in the condition, so it runs for every stage even when only primary lists
  // are in use. A stage reporting a change makes all frames in flight record again.
  for (SlugRenderStage* stage : stageList_)
    if (stage->Update(frameContext) && listSettings_.primaryOnly == 0) framesToRerecord_ = device_->GetFramesInFlight();
  resources_->BeginFrame();
  if (drawingHelper_ != nullptr) drawingHelper_->BeginFrame();

  // The handler is attached only during Render. The destructor detaches it on normal return and
  // also when an exception leaves the function.
  struct Unhook {
    Scene* scene;
    ~Unhook() {
      if (scene == nullptr) return;
      scene->GetSceneGraph().GetRegistry().SetChangeHandler(nullptr);
      scene->GetSceneGraph().GetMaterials().SetListener(nullptr);
    }
  } unhook{scene_.get()};
  if (scene_ != nullptr) {
    // Attached before the scene updates, so changes made by BeginFrame and Update reach the
    // handler and are seen by the IsChanged test that follows.
    scene_->GetSceneGraph().GetRegistry().SetChangeHandler(changeHandler_.get());
    scene_->GetSceneGraph().GetMaterials().SetListener(changeHandler_.get());
    scene_->BeginFrame(drawingHelper_.get(), &viewDefinition_, params);
    scene_->Update();
  }
  if (changeHandler_ != nullptr && changeHandler_->IsChanged() && listSettings_.primaryOnly == 0)
    framesToRerecord_ = device_->GetFramesInFlight();
  // Each frame uses up one count. With two frames in flight, a change at frame 10 records in
  // frames 10 and 11, and frame 12 reuses the lists if nothing else has changed.
  if (framesToRerecord_ > 0) {
    for (SlugRenderStage* stage : stageList_) stage->RecreateSecondaryList(frameIndex);
    RecordStaticStages(frameIndex, frameContext);
    --framesToRerecord_;
  }
  // Written every frame, also when static lists are reused, and before RecordAndSubmit because the
  // tool stage draws with the helper's matrices and viewport set here.
  UpdateFrameUniforms();
  RecordAndSubmit(frameIndex, frameContext);
  if (scene_ != nullptr) scene_->EndFrame();
  // Cleared only once the frame has been recorded, so a change noted during the update is not lost
  // before the test above.
  if (changeHandler_ != nullptr) changeHandler_->ClearChanged();
  device_->Present();
}

// With no scene the walk is empty, but BeginWalk still calls each stage's BeginTraversal and puts
// the identity on the instance stack.
void SlugRenderer::RunTraversal(const std::vector<SlugRenderStage*>& stages, uint32_t frameIndex) {
  SlugRenderTraversal traversal(stages, resources_.get(), &listSettings_, frameIndex);
  if (scene_ != nullptr) {
    scene_->StartTraversal(traversal, nullptr);
    scene_->Traverse(traversal);
  } else {
    traversal.BeginWalk();
    traversal.EndWalk();
  }
}

// Records only enabled static stages that use secondary lists. There is no BeginRecording call as
// in RecordAndSubmit, since Render has just called RecreateSecondaryList for the same frame index.
void SlugRenderer::RecordStaticStages(uint32_t frameIndex, const SlugFrameContext& frameContext) {
  std::vector<SlugRenderStage*> stages;
  for (SlugRenderStage* stage : stageList_)
    if (stage->IsEnabled() && stage->GetDesc().recordsStatically && stage->UsesSecondaryLists()) stages.push_back(stage);
  if (stages.empty()) return;
  for (SlugRenderStage* stage : stages) stage->RecordFrame(frameContext);
  RunTraversal(stages, frameIndex);
  for (SlugRenderStage* stage : stages) stage->EndRecording(frameIndex);
}

// Stages without secondary lists are recorded together in one traversal. Submission then goes
// through all enabled stages in order, mixing their own primary lists with the secondary lists
// recorded earlier.
void SlugRenderer::RecordAndSubmit(uint32_t frameIndex, const SlugFrameContext& frameContext) {
  std::vector<SlugRenderStage*> stages;
  for (SlugRenderStage* stage : stageList_)
    if (stage->IsEnabled() && !stage->UsesSecondaryLists()) stages.push_back(stage);
  for (SlugRenderStage* stage : stages) {
    stage->BeginRecording(frameIndex);
    stage->RecordFrame(frameContext);
  }
  if (!stages.empty()) RunTraversal(stages, frameIndex);
  for (SlugRenderStage* stage : stages) stage->EndRecording(frameIndex);

  std::unique_ptr<rd::IPrimaryCommandList> list = device_->CreatePrimaryCommandList(frameIndex);
  if (list == nullptr) return;
  bool executedSecondary = false;
  rd::ITexture* output = nullptr;
  for (SlugRenderStage* stage : stageList_) {
    if (!stage->IsEnabled()) continue;
    if (stage->UsesSecondaryLists()) {
      if (stage->GetDesc().beginsRenderPass) list->BeginRenderPass(stage->GetRenderPassDesc(frameIndex));
      list->ExecuteSecondary(stage->SecondaryList(frameIndex));
      if (stage->GetDesc().beginsRenderPass) list->EndRenderPass();
      executedSecondary = true;
    } else {
      // Secondary lists are gathered in the shared list, which must be submitted before a later
      // stage's own list to keep the drawing order. If Polygons and Lines use secondary lists and
      // Text does not, the shared list with the first two is executed, a new one is opened, and
      // then Text's list is executed.
      if (executedSecondary) {
        list->End();
        device_->ExecuteCommandLists(list.get());
        list = device_->CreatePrimaryCommandList(frameIndex);
        if (list == nullptr) return;
      }
      if (auto* own = stage->PrimaryList(frameIndex)) device_->ExecuteCommandLists(own);
    }
    // Overwritten by each enabled stage, so the last one supplies the picture: the post-processing
    // result, or an earlier stage's output when that stage is off.
    output = stage->OutputTexture(frameIndex);
  }
  // With every stage off there is nothing to show.
  if (output != nullptr) {
    if (offscreenColorTexture_ != nullptr) {
      list->CopyTexture(output, offscreenColorTexture_.get());
      list->CopyTextureToReadback(offscreenColorTexture_.get());
    } else {
      list->CopyTextureToSurface(output);
    }
  }
  list->End();
  device_->ExecuteCommandLists(list.get());
}

void SlugRenderer::UpdateFrameUniforms() {
  // The block goes into the current frame's own uniform set, so a frame still in flight keeps its
  // values.
  const uint32_t slot = device_->GetCurrentFrameIndex();
  SlugFrameLighting lighting;
  if (model_ != nullptr) {
    // Starts as +z, so the direction is defined whatever ComputeLighting leaves unset.
    mirova::geometry::CPoint3d direction(0.0, 0.0, 1.0);
    ComputeLighting(model_, lighting.cameraLight, direction, lighting.lightAmbient, lighting.lightDiffuse,
                    lighting.sceneAmbient);
    lighting.direction[0] = direction.x;
    lighting.direction[1] = direction.y;
    lighting.direction[2] = direction.z;
  }
  const CRenderingOptions* options = model_ != nullptr ? model_->GetRenderingOptions() : nullptr;
  rd::IUniformSet* set = resources_->GetGlobalSet(slot);
  rd::IUniformBuffer* buffer = set != nullptr ? set->GetUniformBuffer(0) : nullptr;
  // A shader layout with a smaller buffer is skipped rather than written past its end.
  if (buffer != nullptr && buffer->GetSize() >= kSlugFrameUniformsSize) {
    uint8_t block[kSlugFrameUniformsSize];
    FillFrameUniforms(block, viewDefinition_, options, lighting, device_->GetType());
    if (void* data = buffer->Map()) std::memcpy(data, block, sizeof(block));
    buffer->Unmap();
  }
  int x = 0, y = 0, width = 0, height = 0;
  viewDefinition_.GetViewportRect(x, y, width, height);
  drawingHelper_->SetViewport(x, y, width, height);
  drawingHelper_->SetNearFar(viewDefinition_.GetNearPlane(), viewDefinition_.GetFarPlane());
  CMatrix4x4 viewMatrix, projection;
  viewDefinition_.GetViewMatrix(viewMatrix);
  // The helper gets the same depth remap as the uniform block, so what it draws has depths
  // comparable with the stages' geometry.
  SlugDepthRemap(device_->GetType()).Multiply(projection, viewDefinition_.GetProjection());
  drawingHelper_->LoadMatrix(kModelViewMode, viewMatrix.a);
  drawingHelper_->LoadMatrix(kProjectionMode, projection.a);
  if (options != nullptr) {
    const mirova::utils::CColor highlight = options->GetHighlightColor();
    resources_->RefreshHighlightTable({highlight.GetRedF(), highlight.GetGreenF(), highlight.GetBlueF()});
  }
}

// Returns null when rendering was not set up off screen, when the device is gone, or when the
// image could not allocate its pixels.
std::unique_ptr<mirova::imageutils::ImageRep> SlugRenderer::GetRenderedImage() {
  if (offscreenColorTexture_ == nullptr || device_ == nullptr) return nullptr;
  const rd::TextureDesc& desc = offscreenColorTexture_->GetDesc();
  auto image = std::make_unique<mirova::imageutils::ImageRep>();
  image->Create(static_cast<int32_t>(desc.width), static_cast<int32_t>(desc.height),
                mirova::imageutils::ImageRep::kRGBA);
  if (image->GetPixels() == nullptr) return nullptr;
  // The copy for readback was only submitted by RecordAndSubmit; waiting makes sure it has
  // finished before the pixels are read.
  device_->WaitIdle();
  offscreenColorTexture_->Readback(image->GetPixels());
  image->SwapRedBlue();
  // OpenGL stores the bottom row first, so the rows are reversed for that device only.
  if (device_->GetType() == rd::RenderDeviceType::OpenGL) image->FlipVertical();
  return image;
}

bool SlugRenderer::SaveTrace(const mirova_ustring& path) const {
  // The cast gives null for a missing device as well as for one that does not trace, and both
  // return false.
  const auto* tracing = dynamic_cast<const rd::TracingRenderDevice*>(device_.get());
  if (tracing == nullptr) return false;
  const auto& writer = tracing->GetWriter();
  return mirova::utils::WriteFileContents(writer.GetData(), static_cast<int32_t>(writer.GetBytesWritten()), path);
}

std::unique_ptr<IRenderer> CreateSlugRenderer(const SlugDeviceRequest& request) {
  return std::make_unique<SlugRenderer>(request);
}

void InstallSlugRenderer() { SetSlugRendererFactory(&CreateSlugRenderer); }

}  // namespace vellomar::graphics
