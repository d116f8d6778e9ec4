/*
 * Draws one model's frames with OpenGL: Render loads a known GL state, picks the camera light or
 * the sun, clears the buffers and hands a RenderContext to the tree of root stages. The renderer
 * owns the GL context and the scene it is given and holds one reference on the model. The
 * item-buffer view is built on the scene and dropped with it; EnsureScene and BuildItemBuffer make
 * both again on demand. SetViewStages must come before the first useful frame, since without the
 * tree Render stops after the clear. UpdateNearFar runs apart from Render and fits the near and
 * far planes to the model and its ground shadow.
 */
#include "graphics/classic/classic_renderer.h"

#include <cmath>
#include <cstdint>
#include <exception>

#include "common/geometry/line3d.h"
#include "common/geometry/plane3d.h"
#include "common/geometry/unit_vector3d.h"
#include "common/gl/gl_context.h"
#include "common/utils/debug_trace.h"
#include "common/utils/gl/drawing_helper.h"
#include "common/utils/gl/line_stipple_pattern.h"
#include "common/utils/image/image_rep.h"
#include "graphics/classic/near_far_estimator.h"
#include "graphics/classic/npr_item_buffer_view.h"
#include "graphics/classic/render_context.h"
#include "graphics/classic/root_render_stages.h"
#include "graphics/classic/scene.h"
#include "graphics/scene_graph/preferred_pixel_format.h"
#include "graphics/shadows/shadow_master.h"
#include "model/components/component.h"
#include "model/components/design_cs.h"
#include "model/core/screen_effect.h"
#include "model/core/vellomar_model.h"
#include "model/scenes/rendering_options.h"
#include "model/scenes/shadow_info.h"

namespace vellomar::graphics {

namespace classicdetail {

// OpenGL values the frame sets.
constexpr uint32_t kModelView = 5888;
constexpr uint32_t kProjection = 5889;
constexpr uint32_t kTexture = 5890;
constexpr uint32_t kLess = 513;
constexpr uint32_t kAlways = 519;
constexpr uint32_t kSrcAlpha = 770;
constexpr uint32_t kOneMinusSrcAlpha = 771;
constexpr uint32_t kClearColorAndDepth = 0x4100;
constexpr uint32_t kClearColorDepthAndStencil = 0x4500;

// The record answered while there is no context.
const PixelFormatConfig kDefaultPixelFormat{};

// One inverted axis is enough to make a box empty. A box around a single point has equal limits
// and counts as filled, which lets ComputeFrameBounds tell an untouched box from one that holds
// only the axes' origin.
bool IsEmptyBox(const mirova::geometry::CBoundingBox3d& box) {
  return box.xmin > box.xmax || box.ymin > box.ymax || box.zmin > box.zmax;
}

mirova::utils::CColor Grey(double level) { return mirova::utils::CColor(level, level, level, 1.0); }

}  // namespace classicdetail

// The shadow master exists from here until the destructor, so the other methods use it without a
// null check.
ClassicRenderer::ClassicRenderer() : shadowMaster_(std::make_unique<ShadowMaster>(nullptr)) {}

ClassicRenderer::~ClassicRenderer() {
  // Must run first, while the model, the stages and the context are all still there to release
  // through. With no context it returns at once and leaves the scene untouched.
  ReleaseGraphicsResources();
  // Without a context the scene is still ours to delete.
  delete scene_;
  scene_ = nullptr;
  shadowMaster_.reset();
  itemBuffer_.FreePixels();
  rootStages_.reset();
  // Gives back the reference taken in SetModel, after the scene, the shadow master and the stages
  // that worked on the model are gone.
  if (model_ != nullptr) model_->Release();
}

// Only the first call builds the tree; later calls are ignored, whatever stages they bring. The
// tree gets raw pointers to the shadow master and the item buffer, both owned here.
void ClassicRenderer::SetViewStages(RenderStage* annotations, RenderStage* activeTool, RenderStage* modelServices) {
  if (rootStages_ != nullptr) return;
  rootStages_ = std::make_unique<RootRenderStages>(shadowMaster_.get(), &itemBuffer_, annotations, activeTool,
                                                   modelServices);
}

void ClassicRenderer::DropScene() {
  if (scene_ == nullptr) return;
  MakeCurrent();
  // The view was given this scene's pointer when it was built, so it goes before the scene does.
  nprItemBufferView_.reset();
  delete scene_;
  scene_ = nullptr;
}

// The order matters: the scene made from the old model goes first, then the shadow master is
// detached while the old model is still referenced, and only then is that reference given back. A
// null model is allowed and leaves the shadow master unattached. Setting the same model again
// changes nothing and keeps the scene.
void ClassicRenderer::SetModel(CVellomarModel* model) {
  if (model == model_) return;
  DropScene();
  if (model_ != nullptr) {
    shadowMaster_->Detach();
    model_->Release();
  }
  model_ = model;
  shadowMaster_->SetModel(model);
  shadowMaster_->InvalidateAll();
  if (model_ != nullptr) {
    model_->AddRef();
    shadowMaster_->Attach();
  }
}

// Takes ownership of the scene. The test for the same pointer has to come before DropScene, which
// would otherwise delete the scene just passed in. Null, as ReleaseScene passes it, leaves the
// renderer without a scene until EnsureScene makes one.
void ClassicRenderer::SetScene(Scene* scene) {
  if (scene == scene_) return;
  DropScene();
  scene_ = scene;
  if (scene_ != nullptr && rootStages_ != nullptr) rootStages_->SetScene(scene_);
}

// Render calls this in each frame, so a scene dropped by a change of model or by a release of the
// graphics resources comes back by itself.
void ClassicRenderer::EnsureScene() {
  if (scene_ != nullptr) return;
  SetScene(new Scene(model_));
}

// Takes ownership of the context; the one held before is deleted on the way. Handing in the
// current one again releases nothing but still applies the default drawing state.
void ClassicRenderer::SetGLContext(mirova::gl::IGLContext* context) {
  // Releasing first would delete the very context handed in.
  if (context != glContext_) {
    ReleaseGraphicsResources();
    glContext_ = context;
  }
  ApplyDefaultDrawingState();
}

bool ClassicRenderer::MakeCurrent() { return glContext_ != nullptr && glContext_->Activate(); }

bool ClassicRenderer::PrepareOffScreen(int width, int height, int bytesPerPixel, int rowBytes) {
  if (glContext_ == nullptr || !glContext_->IsOffScreen()) return false;
  if (width <= 0 || height <= 0 || (bytesPerPixel != 3 && bytesPerPixel != 4)) return false;
  // A row length of 0 passes unchecked; any other must hold a whole row, so 1000 pixels of 3 bytes
  // need at least 3000. The product is taken in 64 bits because a large width times 4 can overflow
  // an int.
  if (rowBytes != 0 && int64_t{rowBytes} < int64_t{width} * bytesPerPixel) return false;
  return MakeCurrent();
}

bool ClassicRenderer::BeginWholeImage(int detailMask) {
  // Kept for EndWholeImage, which takes no mask of its own, and stored even when the answer is
  // false. Before the first call the mask is -1, with every bit set.
  wholeImageDetail_ = detailMask;
  return model_ != nullptr && glContext_ != nullptr;
}

void ClassicRenderer::EndWholeImage() {
  UpdateNearFar(wholeImageDetail_);
  double left = 0, right = 0, bottom = 0, top = 0, nearPlane = 0, farPlane = 0;
  // The planes fitted just above are read back from the frustum and set again with the last
  // argument true. The four side values are fetched only because GetFrustum answers all six
  // together.
  viewDefinition_.GetFrustum(left, right, bottom, top, nearPlane, farPlane);
  viewDefinition_.SetNearFar(nearPlane, farPlane, true);
}

mirova::gl::IDrawingHelper* ClassicRenderer::GetDrawingHelper() const {
  return glContext_ != nullptr ? glContext_->GetDrawingHelper() : nullptr;
}

// The context is made current first and deleted last, so that everything in between can free its
// GL objects through it. The model, the stage tree and the shadow master stay, ready for the next
// context.
void ClassicRenderer::ReleaseGraphicsResources() {
  if (glContext_ == nullptr) return;
  glContext_->Activate();
  if (model_ != nullptr) model_->ReleaseDrawingCaches(GetDrawingHelper());
  if (rootStages_ != nullptr) rootStages_->ReleaseResources();
  nprItemBufferView_.reset();
  delete scene_;
  scene_ = nullptr;
  shadowMaster_->ReleaseResources();
  DeleteGLContext();
}

// The context must not be null here; the only caller has tested it.
void ClassicRenderer::DeleteGLContext() {
  std::unique_ptr<mirova::gl::IGLContext> context(glContext_);
  glContext_ = nullptr;
  // An exception ends here because the destructor also comes this way, and one leaving a
  // destructor would end the program. The unique_ptr deletes the context in either case.
  try {
    context->Uninitialize();
  } catch (...) {
    mirova::utils::DebugTrace(u"ClassicRenderer::ClearGLContext failed!\n");
  }
}

// Render sets the depth test again in each frame, but not the light switch, the depth function or
// the texture replace mode, so for those three this state holds until something else changes it.
void ClassicRenderer::ApplyDefaultDrawingState() {
  mirova::gl::IDrawingHelper* helper = GetDrawingHelper();
  if (helper == nullptr) return;
  helper->SetLightEnabled(true);
  helper->SetDepthTestEnabled(true);
  helper->SetDepthFunc(classicdetail::kLess);
  helper->SetTextureReplaceMode(false);
}

// The image read from the context passes to the caller, who owns it.
std::unique_ptr<mirova::imageutils::ImageRep> ClassicRenderer::GetRenderedImage() {
  if (glContext_ == nullptr) return nullptr;
  return std::unique_ptr<mirova::imageutils::ImageRep>(glContext_->ReadImage());
}

void ClassicRenderer::SwapBuffers() {
  if (glContext_ != nullptr) glContext_->SwapBuffers();
}

// Exactly 8 bits are asked for; any other depth answers false, and Render then prepares no stencil
// for shadows.
bool ClassicRenderer::HasEightBitStencil() const {
  if (glContext_ == nullptr) return false;
  const PixelFormatConfig* format = glContext_->GetPixelFormatInfo();
  return format != nullptr && format->stencilBits == 8;
}

const PixelFormatConfig& ClassicRenderer::GetPixelFormatInfo() const {
  const PixelFormatConfig* format = glContext_ != nullptr ? glContext_->GetPixelFormatInfo() : nullptr;
  return format != nullptr ? *format : classicdetail::kDefaultPixelFormat;
}

// Both the edge type and the mask bit are needed: with edge type 1 a mask of 0xE0 answers true and
// 0x60 false. EdgeDrawerFancy skips its plain visible groups for the same edge type.
bool ClassicRenderer::NeedsItemBuffer(int detailMask) const {
  if (model_ == nullptr || model_->GetRenderingOptions() == nullptr) return false;
  return model_->GetRenderingOptions()->GetEdgeType() == 1 && (detailMask & 0x80) != 0;
}

void ClassicRenderer::BuildItemBuffer() {
  EnsureScene();
  if (model_ == nullptr || scene_ == nullptr) return;
  // The view is kept from frame to frame. It holds the scene and the context's helper, so it must
  // be reset wherever either is deleted. The viewport size is passed at each build instead, so a
  // resize needs no new view.
  if (nprItemBufferView_ == nullptr)
    nprItemBufferView_ = std::make_unique<NPRItemBufferView>(model_, &viewDefinition_, GetDrawingHelper(), scene_);
  nprItemBufferView_->Build(static_cast<int32_t>(viewDefinition_.GetViewportWidth()),
                            static_cast<int32_t>(viewDefinition_.GetViewportHeight()), itemBuffer_);
}

void ClassicRenderer::UpdateNearFar(int detailMask) {
  mirova::geometry::CBoundingBox3d combined;
  mirova::geometry::CBoundingBox3d shadowBox;
  // There is no extra box to hold, and the separate shadow box is not needed here, as `combined`
  // already includes it.
  ComputeFrameBounds(model_, mirova::geometry::CBoundingBox3d(), detailMask, combined, shadowBox);
  UpdateNearFarFromBounds(combined, viewDefinition_);
}

bool ClassicRenderer::LoadScreenEffect(const mirova::utils::mirova_ustring& path, mirova::utils::mirova_ustring& error,
                                       std::vector<mirova::utils::mirova_ustring>* files) {
  if (model_ == nullptr || glContext_ == nullptr) return false;
  MakeCurrent();
  ScreenEffect& effect = model_->GetScreenEffect();
  bool result = false;
  if (effect.Load(path, error)) result = rootStages_ != nullptr && rootStages_->LoadScreenEffect(model_, error);
  // Taken before a failed effect is reset, and also on failure, so that the caller can still learn
  // which files were involved.
  if (files != nullptr) *files = effect.GetFiles();
  // Half an effect never stays active.
  if (!result) effect.Reset();
  return result;
}

void ClassicRenderer::CheckDefaultGLState() {
  mirova::gl::IDrawingHelper* helper = GetDrawingHelper();
  if (helper == nullptr) return;
  // Read for a debugger to look at; nothing is reported or changed.
  struct {
    bool lighting, light, blend, depthTest, depthMask, stencilTest;
    uint32_t blendSource, blendDestination, alphaFunc, depthFunc, stencilFunc, stencilMask;
    float alphaReference;
    int stencilReference;
    uint32_t stencilValueMask;
    double lineStippleFactor;
    bool textureIsIdentity, modelViewMatches, projectionMatches;
  } state{};
  state.lighting = helper->IsLightingEnabled();
  state.light = helper->IsLightEnabled();
  state.blend = helper->IsBlendEnabled();
  helper->GetBlendFunc(&state.blendSource, &state.blendDestination);
  helper->GetAlphaFunc(&state.alphaFunc, &state.alphaReference);
  state.depthTest = helper->IsDepthTestEnabled();
  state.depthMask = helper->GetDepthMask();
  state.depthFunc = helper->GetDepthFunc();
  state.stencilTest = helper->IsStencilTestEnabled();
  helper->GetStencilFunc(&state.stencilFunc, &state.stencilReference, &state.stencilValueMask);
  state.stencilMask = helper->GetStencilMask();
  state.lineStippleFactor = helper->GetLineStippleFactor();
  mirova::geometry::CMatrix4x4 texture, modelView, projection, view;
  helper->GetMatrix(classicdetail::kTexture, texture.a);
  helper->GetMatrix(classicdetail::kModelView, modelView.a);
  helper->GetMatrix(classicdetail::kProjection, projection.a);
  viewDefinition_.GetViewMatrix(view);
  state.textureIsIdentity = texture.IsIdentity();
  state.modelViewMatches = true;
  state.projectionMatches = true;
  // The elements are compared exactly, without a tolerance, so even a rounding difference shows as
  // a mismatch.
  for (int i = 0; i < 16; ++i) {
    state.modelViewMatches = state.modelViewMatches && modelView.a[i] == view.a[i];
    state.projectionMatches = state.projectionMatches && projection.a[i] == viewDefinition_.GetProjection().a[i];
  }
  (void)state;
}

void ClassicRenderer::GetSceneStatistics(SceneStatistics& out) const {
  if (scene_ == nullptr) return;
  // Starts at zero, and its order is the order of the fields of SceneStatistics: a change to one
  // needs the same change to the other. Without a scene `out` keeps what it held.
  int values[11] = {};
  scene_->GetStatistics(values);
  out = SceneStatistics{values[0], values[1], values[2], values[3],  values[4], values[5],
                        values[6], values[7], values[8], values[9], values[10]};
}

void ClassicRenderer::Render(const FrameParams& params, const void* /*unused*/,
                             const mirova::utils::CColor* clearColor, int mode) {
  // A frame reads the model's settings throughout; without them it draws nothing.
  if (glContext_ == nullptr || model_ == nullptr) return;
  mirova::gl::IDrawingHelper* helper = GetDrawingHelper();
  const CRenderingOptions* options = model_->GetRenderingOptions();
  const CShadowInfo* shadows = model_->GetShadowInfo();
  if (helper == nullptr || options == nullptr || shadows == nullptr) return;

  mirova::geometry::CMatrix4x4 view;
  viewDefinition_.GetViewMatrix(view);
  const mirova::geometry::CMatrix4x4& projection = viewDefinition_.GetProjection();

  // 1. The default drawing state.
  helper->SetBlendEnabled(false);
  helper->SetBlendFunc(classicdetail::kSrcAlpha, classicdetail::kOneMinusSrcAlpha);
  helper->SetAlphaFunc(0, 0.0f);
  helper->SetDepthTestEnabled(true);
  helper->SetDepthMask(true);
  helper->SetStencilTestEnabled(false);
  helper->SetStencilFunc(classicdetail::kAlways, 0, 0xFFFFFFFFu);
  // Blocks stencil writes. A GL clear obeys this mask too, so the branches below that clear the
  // stencil must open it first. For the same reason the depth mask is on before the depth is
  // cleared.
  helper->SetStencilMask(0);
  helper->SetTexturingEnabled(false);
  helper->SetLineStipple(mirova::gl::LineStipplePattern(0xFFFF));
  helper->SetPolygonStipple(nullptr);
  helper->LoadIdentity(classicdetail::kTexture);
  helper->LoadMatrix(classicdetail::kProjection, projection.a);
  helper->LoadMatrix(classicdetail::kModelView, view.a);

  // 2. The scene.
  EnsureScene();

  // 3. The camera light is fixed in eye space.
  bool cameraLight = true;
  mirova::geometry::CPoint3d direction(0.0, 0.0, 1.0);
  float lightAmbient = 0.2f, lightDiffuse = 0.8f, sceneAmbient = 0.2f;
  ComputeLighting(model_, cameraLight, direction, lightAmbient, lightDiffuse, sceneAmbient);
  const mirova::geometry::CVector3d lightDirection(direction.x, direction.y, direction.z);
  if (cameraLight) {
    // The light's direction is taken under the current model-view matrix, so the identity keeps it
    // from turning with the view. Step 4 loads the view matrix again.
    helper->LoadIdentity(classicdetail::kModelView);
    helper->SetLightDirection(lightDirection);
    SetLighting(*helper, sceneAmbient, lightAmbient, lightDiffuse);
  }

  // 4. Viewport and matrices.
  int x = 0, y = 0, width = 0, height = 0;
  viewDefinition_.GetViewportRect(x, y, width, height);
  helper->SetViewport(x, y, width, height);
  helper->LoadMatrix(classicdetail::kModelView, view.a);
  helper->LoadMatrix(classicdetail::kProjection, projection.a);

  // 5. The sun is fixed in model space: the helper carries it into eye space
  //    under the view matrix.
  if (!cameraLight) {
    helper->SetLightDirection(lightDirection);
    SetLighting(*helper, sceneAmbient, lightAmbient, lightDiffuse);
  }

  // 6. to 8.
  if (scene_ != nullptr) scene_->Update();
  // Built after the scene's update, so that it shows the same state as the frame. Any mode but 1
  // leaves the item buffer as it was.
  if (mode == 1 && NeedsItemBuffer(params.detailMask)) BuildItemBuffer();
  // Without a colour the buffers are still cleared, with the clear colour that was last set.
  if (clearColor != nullptr) helper->SetClearColor(*clearColor);

  // 9. and 10. The stencil starts where the shadow or photo passes expect it.
  const bool stencilShadows = shadows->GetDisplayShadows() && shadows->GetDisplayOnAllFaces() &&
                              HasEightBitStencil() && !options->GetModelTransparency();
  // The photo overlay wins over the shadows: with both on, the stencil starts at 0 and not at the
  // shadows' reference value.
  if (model_->GetBackgroundImage() != nullptr && options->GetPhotomatchDrawOverlay()) {
    helper->SetClearStencil(0);
    helper->SetStencilMask(255);
    helper->Clear(classicdetail::kClearColorDepthAndStencil);
  } else if (stencilShadows) {
    const int32_t bits = GetPixelFormatInfo().stencilBits;
    helper->SetClearStencil(static_cast<int>(StencilReferenceValue(bits)));
    helper->SetStencilMask(StencilFullMask(bits));
    helper->Clear(classicdetail::kClearColorDepthAndStencil);
  } else {
    // Nothing in this case needs the stencil, so its contents and the closed mask are left as they
    // are.
    helper->Clear(classicdetail::kClearColorAndDepth);
  }

  // 11. The stages.
  if (rootStages_ == nullptr) return;
  RenderContext context;
  context.model = model_;
  context.drawingHelper = helper;
  context.viewDefinition = &viewDefinition_;
  context.params = params;
  context.drawModel = drawModel_;
  context.statistics = &statistics_;
  rootStages_->RunFrame(scene_, context);
}

void ComputeLighting(const CVellomarModel* model, bool& cameraLight, mirova::geometry::CPoint3d& direction,
                     float& lightAmbient, float& lightDiffuse, float& sceneAmbient) {
  if (model == nullptr) return;
  const CShadowInfo* shadows = model->GetShadowInfo();
  const CRenderingOptions* options = model->GetRenderingOptions();
  if (shadows == nullptr || options == nullptr) return;
  const int32_t renderMode = options->GetRenderMode();
  sceneAmbient = 0.2f;
  lightAmbient = 0.2f;
  lightDiffuse = 0.8f;
  // Full ambient light and no diffuse light make the shade independent of the light's direction.
  // The scene's ambient drops to 0 so that it adds nothing on top.
  if (renderMode == 1) {
    sceneAmbient = 0.0f;
    lightAmbient = 1.0f;
    lightDiffuse = 0.0f;
  }
  // Displayed shadows switch to the sun except in render mode 0; the option to use the sun for all
  // shading does so in any mode.
  if ((shadows->GetDisplayShadows() && renderMode != 0) || shadows->GetUseSunForAllShading()) {
    cameraLight = false;
    const mirova::geometry::CUnitVector3d& sun = shadows->GetSunDirection();
    direction = mirova::geometry::CPoint3d(sun.x, sun.y, sun.z);
    if (renderMode != 1) {
      // The settings are percentages: a dark value of 45 gives an ambient level of 0.45, and a
      // light value of 80 a diffuse level of 0.8.
      lightAmbient = static_cast<float>(shadows->GetDark() * 0.01);
      lightDiffuse = static_cast<float>(shadows->GetLight() * 0.01);
    }
  } else {
    cameraLight = true;
    direction = mirova::geometry::CPoint3d(0.0, 0.0, 1.0);
  }
}

void SetLighting(mirova::gl::IDrawingHelper& helper, double sceneAmbient, double lightAmbient, double lightDiffuse) {
  helper.SetLightAmbient(classicdetail::Grey(lightAmbient));
  helper.SetLightDiffuse(classicdetail::Grey(lightDiffuse));
  helper.SetSceneAmbient(classicdetail::Grey(sceneAmbient));
}

void ComputeFrameBounds(CVellomarModel* model, const mirova::geometry::CBoundingBox3d& extra, int detailMask,
                        mirova::geometry::CBoundingBox3d& combined, mirova::geometry::CBoundingBox3d& shadowBox) {
  using mirova::geometry::CBoundingBox3d;
  using mirova::geometry::CPoint3d;
  // Without a model or its settings neither output box is written.
  if (model == nullptr) return;
  const CShadowInfo* shadows = model->GetShadowInfo();
  const CRenderingOptions* options = model->GetRenderingOptions();
  if (shadows == nullptr || options == nullptr) return;

  CBoundingBox3d box;
  if (CComponent* root = model->GetRootComponent(); root != nullptr) {
    box = root->GetBounds();
    // With a diagonal of 50 the box is grown by 10. An empty box is left alone, as its diagonal
    // means nothing.
    if (root->HasSectionPlanes() && !classicdetail::IsEmptyBox(box)) box.Grow(box.GetDiagonal() / 5.0);
  }
  if (classicdetail::IsEmptyBox(box) && options->GetDisplayDesignAxes() && model->GetDesignAxes() != nullptr)
    box.Add(model->GetDesignAxes()->GetOrigin());
  // Joined before the shadow is worked out, so the extra box counts as casting one too.
  box.Add(extra);

  shadowBox = CBoundingBox3d();
  const mirova::geometry::CUnitVector3d& s = shadows->GetSunDirection();
  // A sun lower than 0.001 casts no shadow here, since its ray would hardly come down to the
  // ground.
  if (shadows->GetDisplayShadows() && options->GetRenderMode() != 0 && (detailMask & 0x60) != 0 && s.z >= 0.001 &&
      !classicdetail::IsEmptyBox(box)) {
    // The top corner away from the sun casts the farthest shadow.
    double x = s.x > 0.0 ? box.xmin : box.xmax;
    double y = s.y > 0.0 ? box.ymin : box.ymax;
    // Moves the corner outwards by a thousandth of its coordinate, so an xmin of -100 becomes
    // -100.1. A coordinate of 0 stays where it is.
    x += (s.x > 0.0 ? -0.001 : 0.001) * std::fabs(x);
    y += (s.y > 0.0 ? -0.001 : 0.001) * std::fabs(y);
    const CPoint3d corner(x, y, box.zmax);
    // For a sun of about (0.9987, 0, 0.05) this is 0.9975, and 0.0025 / 0.9975 is below 0.01. The
    // ray then falls by 0.09975 instead of 0.05, so a corner 10 above the ground lands about 100
    // away instead of 200.
    const double horizontal = s.x * s.x + s.y * s.y;
    // A low sun would throw the shadow towards infinity; its ray is steepened.
    const bool lowSun = horizontal > 0.0 && s.z * s.z / horizontal < 0.01;
    const mirova::geometry::CVector3d ray =
        lowSun ? mirova::geometry::CVector3d(-s.x, -s.y, -0.1 * horizontal) : mirova::geometry::CVector3d(-s.x, -s.y, -s.z);
    const mirova::geometry::CPlane3d ground(CPoint3d(0.0, 0.0, 0.0), mirova::geometry::CUnitVector3d(0.0, 0.0, 1.0));
    CPoint3d hit;
    if (ground.IntersectLine(mirova::geometry::CLine3d(corner, mirova::geometry::CUnitVector3d(ray)), hit))
      shadowBox.Add(hit);
    // Four corners dropped to the ground hold the near end of the shadow, as the hit above holds
    // its far end.
    for (int bits = 0; bits < 4; ++bits) {
      CPoint3d foot = box.GetCorner(bits);
      foot.z = 0.0;
      shadowBox.Add(foot);
    }
  }
  combined = box + shadowBox;
  // An empty model still yields a box with one point in it, so callers always get something to fit
  // the planes to.
  if (classicdetail::IsEmptyBox(combined)) combined.Add(CPoint3d(0.0, 0.0, 0.0));
}

// A packed value of 0 means that no colour was stored. With fog in a colour of its own the stored
// fog colour comes first, then the stored background; if both are 0, or in all other cases, the
// options' own background is used.
mirova::utils::CColor GetFogOrBackgroundColor(const CRenderingOptions& options) {
  if (options.GetDisplayFog() && !options.GetFogUseBkColor()) {
    const mirova::utils::CColor fog = options.GetStoredFogColor();
    const mirova::utils::CColor color = fog.GetPacked() != 0 ? fog : options.GetStoredBackgroundColor();
    if (color.GetPacked() != 0) return color;
  }
  return options.GetBackgroundColor();
}

}  // namespace vellomar::graphics
