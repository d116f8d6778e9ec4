/*
 * Drives a design view: it draws the model through a renderer, converts between window pixels and
 * model space, and holds the stacks that drawing code pushes to and pops from. Draw runs a frame:
 * it either shows the stored image with the tool drawn over it, or has PrepareFrame fit the near
 * and far planes and Render fill the frame parameters and call the renderer. The stages registered
 * in Construct draw annotations, tool and services back through the view. The view definition and
 * the drawing helper are both reached through the renderer. Pushes of layers, draw states,
 * transforms and offsets must be matched by their pops.
 */
#include "viewer/view/design_view.h"

#include "viewer/view/render_bitmap_view.h"
#include "viewer/view/tile_renderer.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

#include "common/geometry/plane3d.h"
#include "common/geometry/tolerance.h"
#include "common/geometry/transform.h"
#include "common/gl/gl_context.h"
#include "common/prefs/preferences.h"
#include "common/utils/culling_size.h"
#include "common/utils/dpi_scale.h"
#include "common/utils/gl/drawing_helper.h"
#include "common/utils/image/image_rep.h"
#include "common/utils/notification_center.h"
#include "graphics/classic/classic_renderer.h"
#include "graphics/classic/ground_and_sky.h"
#include "graphics/classic/near_far_estimator.h"
#include "graphics/classic/render_context.h"
#include "graphics/classic/renderer.h"
#include "graphics/classic/scene.h"
#include "graphics/classic/stage_timer.h"
#include "graphics/scene_graph/frame_params.h"
#include "graphics/shadows/shadow_master.h"
#include "model/components/background_image.h"
#include "model/components/component.h"
#include "model/components/component_definition.h"
#include "model/components/component_instance.h"
#include "model/components/design_cs.h"
#include "model/components/layer.h"
#include "model/core/active_model.h"
#include "model/core/layer_manager.h"
#include "model/core/vellomar_model.h"
#include "model/scenes/camera.h"
#include "model/scenes/camera_transition.h"
#include "model/scenes/rendering_options.h"
#include "model/scenes/view_definition.h"
#include "model/styles/geom_filter.h"
#include "model/styles/section_clipper.h"
#include "model/styles/style_manager.h"
#include "viewer/view/model_services.h"
#include "viewer/view/tool.h"
#include "viewer/view/tool_manager.h"
#include "viewer/view/view_name.h"
#include "viewer/view/view_settings.h"

using mirova::geometry::CBoundingBox3d;
using mirova::geometry::CPoint3d;
using mirova::geometry::CVector3d;
using mirova::utils::CColor;
using mirova::utils::mirova_ustring;

namespace {

// OpenGL's values, for the helper.
constexpr uint32_t kGlFront = 0x0404;
constexpr uint32_t kGlLequal = 0x0203;
constexpr uint32_t kGlPoints = 0;
constexpr uint32_t kGlModelView = 0x1700;
constexpr uint32_t kGlProjection = 0x1701;
constexpr uint32_t kGlBgra = 0x80E1;
constexpr uint32_t kGlUnsignedByte = 0x1401;
// Entity type codes the edit context never hides: instances, groups, images.
constexpr int kInstanceType = 5;
constexpr int kGroupType = 20;
constexpr int kImageType = 21;
// Detail types of GetColorForType.
constexpr int kFirstAccentType = 7;
constexpr int kLastAccentType = 10;

// A double as an int, or the most negative int when it does not fit.
int32_t ViewportInt(double value) {
  // The test is negated so that NaN, which fails both comparisons, also takes the fallback;
  // converting NaN or an out-of-range double to int is undefined. 1920.7 gives 1920, 3e9 gives
  // -2147483648.
  if (!(value >= static_cast<double>(std::numeric_limits<int32_t>::min()) &&
        value <= static_cast<double>(std::numeric_limits<int32_t>::max())))
    return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

CVector3d DesignViewDirection(const CCamera& camera) {
  const mirova::geometry::CUnitVector3d direction = camera.GetDirection();
  return {direction.x, direction.y, direction.z};
}

}  // namespace

// --- the timer and the stages ------------------------------------------------

void LODTimerCallback::OnTimer() {
  // Marked idle before the redraw is requested, since Draw and the destructor stop the timer when
  // they find it armed.
  armed_ = false;
  if (view_ == nullptr) return;
  // Draw prefers nonzero redraw flags to the tool's own and clears them when the frame ends, so
  // the request covers one frame.
  view_->SetRedrawDetailFlags(LevelOfDetailHelper::kFullDetail);
  view_->Invalidate(false);
}

// Draws the annotations of the isolated component, or of the root when SetAnnotationComponent has
// set none. XOR mode is switched off for the stage and put back afterwards.
void LegacyDrawAnnotations::Render(const vellomar::graphics::RenderContext& context) {
  vellomar::graphics::StageTimer timer(context, vellomar::graphics::StageEntry::kLegacyDrawAnnotations);
  if (view_ == nullptr) return;
  mirova::gl::IDrawingHelper* helper = view_->GetDrawingHelper();
  const bool xor_ = helper != nullptr && helper->IsXORMode();
  if (helper != nullptr) helper->SetXORMode(false);
  const CCamera& camera = view_->GetViewDefinition()->GetCamera();
  // The stage starts from the current camera's eye and the view's default colour, line width and
  // stipple, whatever was drawn before it.
  view_->SetEye(camera.Eye, DesignViewDirection(camera));
  view_->ResetDrawingState();
  if (CVellomarModel* model = view_->GetModel()) {
    CComponent* component =
        view_->GetAnnotationComponent() != nullptr ? view_->GetAnnotationComponent() : model->GetRootComponent();
    // The layer comes from the root's layer manager even when an isolated component is drawn. A
    // null layer is pushed as well, so that PopLayer below has its counterpart.
    CLayerManager* layers = model->GetRootComponent() != nullptr ? model->GetRootComponent()->GetLayerManager()
                                                                 : nullptr;
    // Gives draw state 3 while a component other than the root is open for editing, which lets
    // IsHiddenByEditContext suppress entities outside it.
    view_->PushDrawStateFor(model);
    view_->PushLayer(layers != nullptr ? layers->GetDefaultLayer() : nullptr);
    if (component != nullptr) component->DrawAnnotations(view_);
    view_->PopLayer();
    view_->PopDrawStateFor();
  }
  // ResetDrawingState above also turns XOR off, so the mode read at the start is restored last.
  if (helper != nullptr) helper->SetXORMode(xor_);
}

// Render sets the flag from its pass number. Pass 0 leaves the tool out of the image, because Draw
// then puts it straight onto the front buffer.
bool LegacyDrawActiveTool::ShouldRender(const vellomar::graphics::RenderContext& /*context*/) { return flag_; }

void LegacyDrawActiveTool::Render(const vellomar::graphics::RenderContext& context) {
  vellomar::graphics::StageTimer timer(context, vellomar::graphics::StageEntry::kLegacyDrawActiveTool);
  if (view_ != nullptr) view_->DrawActiveTool();
}

// Lets the registered services draw on the root's default layer. An empty registry or a view
// without a model costs no layer push.
void LegacyDrawModelServices::Render(const vellomar::graphics::RenderContext& context) {
  vellomar::graphics::StageTimer timer(context, vellomar::graphics::StageEntry::kLegacyDrawModelServices);
  ModelServicesRegistry* registry = ModelServicesRegistry::GetCurrent();
  if (view_ == nullptr || registry == nullptr || registry->GetCount() == 0) return;
  CVellomarModel* model = view_->GetModel();
  if (model == nullptr) return;
  CLayerManager* layers =
      model->GetRootComponent() != nullptr ? model->GetRootComponent()->GetLayerManager() : nullptr;
  view_->PushLayer(layers != nullptr ? layers->GetDefaultLayer() : nullptr);
  registry->DrawAll(view_);
  view_->PopLayer();
}

// --- construction --------------------------------------------------------------

CDesignView::CDesignView()
    : renderer_(vellomar::graphics::CreateRenderer(vellomar::graphics::GetSlugDeviceKind())) {
  Construct();
}

// Takes over a renderer the caller made. onscreenEdge is the edge style flag that MakeFrameParams
// passes on when the rendering options have edge type 1.
CDesignView::CDesignView(std::unique_ptr<vellomar::graphics::IRenderer> renderer, bool onscreenEdge)
    : renderer_(std::move(renderer)), onscreenEdgeFlag_(onscreenEdge) {
  Construct();
}

// Shared by both constructors, and needs renderer_ to be set already. The renderer gets plain
// pointers to the three stage members, so it must be gone before they are; the destructor resets
// it in its body for that reason.
void CDesignView::Construct() {
  currentColor_ = GetDefaultDrawingColor();
  renderer_->SetViewStages(&annotationsStage_, &activeToolStage_, &modelServicesStage_);
  if (vellomar::graphics::ShadowMaster* shadows = renderer_->GetShadowMaster()) {
    shadows->SetIgnoredOperations({17, 90, 95});
    shadows->SetVolumeDrawingMethod(ViewSettings::GetFaceShadowsDrawingMethod());
  }
  lodTimer_ = std::make_unique<LODTimerCallback>(this);
  lodHelper_ = std::make_unique<LevelOfDetailHelper>(this);
  // Draw consults this flag before it arms the timer that follows a frame of reduced detail.
  lodEnabled_ = mirova::prefs::Get().GetBool(u"LODPreferences", u"LODEnabled", true);
  // These three scales start out equal at the display's factor but are separate values afterwards:
  // SetPixelScale, for one, changes pixelScale_ and leaves the other two.
  const double scale = mirova::utils::GetDpiScaleFactor();
  pixelScale_ = scale;
  outputScale_ = scale;
  renderScaleB_ = scale;
  delegate_ = std::make_unique<CDesignViewDelegate>(this);
}

// The order matters. The timer goes first so that it cannot call into a half-destroyed view, and
// the delegate and renderer go last because SetModel and ResetGraphics still use them.
CDesignView::~CDesignView() {
  if (lodTimer_->IsArmed()) lodTimer_->Stop();
  lodTimer_.reset();
  lodHelper_.reset();
  ClearFilters();
  autopan_ = nullptr;
  if (animation_ != nullptr) {
    // The member is cleared before Stop, so code that Stop runs finds no current animation.
    // Release comes last because the object may not outlive it.
    IAnimation* animation = animation_;
    animation_ = nullptr;
    animation->Stop();
    animation->Release();
  }
  // Runs while the model is still attached, since it passes the helper to the model to free its
  // drawing caches; after that the renderer can drop its own resources.
  ResetGraphics();
  renderer_->ReleaseGraphicsResources();
  if (model_ != nullptr) SetModel(nullptr);
  delegate_.reset();
  renderer_.reset();
}

CColor CDesignView::GetDefaultDrawingColor() { return CColor(0, 0, 0, 255); }

// Setting the same model again does nothing. Null detaches the old model and returns without a
// graphics reset, which the destructor has already done by then.
void CDesignView::SetModel(CVellomarModel* model) {
  if (model == model_) return;
  if (model_ != nullptr) delegate_->Detach(model_);
  renderer_->SetModel(model);
  model_ = model;
  if (model == nullptr) return;
  ResetGraphics();
  if (lodHelper_ != nullptr) lodHelper_->Reset();
  delegate_->Attach(model);
}

// The transform always goes onto the view's own stack; the helper's matrix follows when apply is
// true and a helper exists. PopTransform must be given the same apply value as the matching push.
void CDesignView::PushTransform(const mirova::geometry::CTransform& transform, bool apply) {
  CDrawingBase::PushTransform(transform);
  mirova::gl::IDrawingHelper* helper = apply ? GetDrawingHelper() : nullptr;
  if (helper == nullptr) return;
  // Instances entered on the way here moved only the stack, never the
  // helper: its matrix is still the world view.
  if (appliedTransforms_++ == 0) helper->GetMatrix(kGlModelView, worldModelView_.a);
  mirova::geometry::CMatrix4x4 local;
  // GetTransform stands for the whole stack, so the matrix is built from the saved world view and
  // not from the one loaded last. Transforms pushed with apply false are thereby included, and
  // nested ones are not applied twice.
  GetTransform().GetColumnMajor(local.a);
  mirova::geometry::CMatrix4x4 placed;
  worldModelView_.Multiply(placed, local);
  // Saves the matrix in force so that PopTransform can bring it back without computing anything.
  helper->PushMatrix(kGlModelView);
  helper->LoadMatrix(kGlModelView, placed.a);
}

void CDesignView::PopTransform(bool apply) {
  CDrawingBase::PopTransform();
  // The count keeps this from popping a helper matrix that no applied push put there.
  mirova::gl::IDrawingHelper* helper = apply && appliedTransforms_ > 0 ? GetDrawingHelper() : nullptr;
  if (helper == nullptr) return;
  --appliedTransforms_;
  helper->PopMatrix(kGlModelView);
}

void CDesignView::ResetLevelOfDetail() {
  if (lodHelper_ != nullptr) lodHelper_->Reset();
}

// The fast feedback setting belongs to ViewSettings, not to this view, so a surface that cannot do
// it turns it off for all users of the setting. IsRedrawSlow then returns false and Draw renders
// whole frames.
bool CDesignView::AttachRenderDevice(mirova::render_device::IPresentableSurface* surface) {
  renderer_->AttachSurface(surface);
  const bool capable = renderer_->SupportsFastFeedback();
  if (!capable) ViewSettings::SetUseFastFeedback(false);
  return capable;
}

void CDesignView::CreateDeviceResources() { renderer_->CreateDeviceResources(); }

// Null ends the isolation and succeeds even without a scene. A component is stored after the scene
// has accepted it and updated; on failure annotationComponent_ keeps its earlier value.
bool CDesignView::SetAnnotationComponent(CComponent* component) {
  vellomar::graphics::Scene* scene = renderer_->GetScene();
  if (component == nullptr) {
    annotationComponent_ = nullptr;
    if (scene != nullptr) scene->ClearIsolatedRoot(0);
    return true;
  }
  if (scene == nullptr || !scene->SetIsolatedRoot(component) || !scene->Update()) return false;
  annotationComponent_ = component;
  return true;
}

// --- the frame -------------------------------------------------------------------

void CDesignView::Draw(bool present) {
  CVellomarModel* model = GetModel();
  // drawing_ blocks a nested call for the same view. Past this point the method must run to its
  // end, because the flag and the previous active model are restored there.
  if (model == nullptr || drawing_) return;
  drawing_ = true;
  CVellomarModel* previousModel = SetActiveModel(model);

  mirova::gl::IDrawingHelper* helper = GetDrawingHelper();
  CToolManager* manager = GetToolManager();
  CTool* tool = manager != nullptr ? manager->GetActiveTool() : nullptr;
  // Read before rendering, so whether the animation timer is started at the end depends on the
  // state the frame began with.
  const bool animating = IsAnimating();
  const int cullingPixels = mirova::utils::GetMinFeatureCullingSize();

  // The quick path for slow models: the model is left as last rendered, unless the definition asks
  // for a refresh, and the tool alone is drawn anew on top of it.
  if (tool != nullptr && tool->DrawsOverlay() && IsRedrawSlow()) {
    MakeCurrent();
    CViewDefinition* definition = GetViewDefinition();
    if (definition->GetRefreshFlag()) {
      PrepareFrame();
      // Pass 0 keeps the tool out of the stored image; otherwise its old position would stay
      // visible under the new one.
      Render(true, 0, cullingPixels);
      definition->SetRefreshFlag(false);
    }
    // Presenting comes first, so that the tool is drawn onto the model image on the front buffer
    // and is not covered by it. This path presents whatever the present argument says.
    PresentFrame();
    if (helper != nullptr) {
      // The tool goes directly to the front buffer. Depth writes are off so that it leaves nothing
      // in the depth buffer for the next overlay to be tested against, and less-or-equal lets
      // lines lying exactly on a face pass. Each value is read first for the restore below.
      const uint32_t drawBuffer = helper->GetDrawBuffer();
      helper->SetDrawBuffer(kGlFront);
      const bool depthMask = helper->GetDepthMask();
      helper->SetDepthMask(false);
      const uint32_t depthFunc = helper->GetDepthFunc();
      helper->SetDepthFunc(kGlLequal);
      DrawActiveTool();
      // No buffer swap follows front buffer drawing, so the commands are completed here before the
      // state is switched back.
      helper->Finish();
      helper->SetDepthFunc(depthFunc);
      helper->SetDepthMask(depthMask);
      helper->SetDrawBuffer(drawBuffer);
    }
  } else {
    // A full frame now makes the pending one pointless. If this frame turns out to be reduced, the
    // timer is armed again below.
    if (lodTimer_->IsArmed()) {
      lodTimer_->Stop();
      lodTimer_->SetArmed(false);
    }
    if (delegate_->IsDetailResetWanted()) {
      lodHelper_->Reset();
      delegate_->ClearDetailResetWanted();
    }
    bool pushed = false;
    // Flags requested for this redraw, such as those of the timer, take precedence over what the
    // active tool asks for. pushed records whether there is an entry to pop.
    if (redrawDetailFlags_ != 0) {
      PushDetailFlags(redrawDetailFlags_);
      pushed = true;
    } else if (tool != nullptr) {
      PushDetailFlags(tool->GetRequiredLOD());
      pushed = true;
    }
    // BeginFrame and EndFrame enclose both the near and far estimate and the rendering; presenting
    // stays outside. The flags must be pushed before and popped after the pair.
    lodHelper_->BeginFrame();
    PrepareFrame();
    Render(true, 1, cullingPixels);
    lodHelper_->EndFrame();
    const double seconds = lodHelper_->GetLastFrameTime();
    frameTimeSum_ += seconds;
    ++frameCount_;
    // Times of reduced frames are kept out, because IsRedrawSlow and the delay below judge the
    // model by this value and would take a heavy one for a fast one.
    if (lodHelper_->IsFullDetail()) lastFullDetailTime_ = seconds;
    if (pushed) PopDetailFlags();
    if (present) PresentFrame();
  }

  if (lodEnabled_ && !lodHelper_->IsFullDetail()) {
    // Waits about as long as a full frame takes, within the configured limits. With limits of 0.2
    // and 1.0 s, a 0.35 s frame waits 350 ms and a 3 s frame 1000 ms. The inner max keeps the
    // upper limit from falling below the lower one, for which std::clamp is undefined.
    const double delay = std::clamp(lastFullDetailTime_, ViewSettings::GetFullDetailRenderDelayMin(),
                                    std::max(ViewSettings::GetFullDetailRenderDelayMin(),
                                             ViewSettings::GetFullDetailRenderDelayMax()));
    lodTimer_->SetArmed(true);
    lodTimer_->Start(static_cast<uint32_t>(std::lround(delay * 1000.0)), false);
  }
  // The request is used up on either path; the next frame goes back to the tool's flags unless a
  // new request is made.
  redrawDetailFlags_ = 0;
  if (animating) StartAnimationTimer();
  // Posted while drawing_ is still set and this model is still the active one, so an observer that
  // calls Draw on this view starts no second frame inside this one.
  CNotificationCenter::GetInstance().Post("ViewRefreshNotification", static_cast<IDesignView*>(this));
  drawing_ = false;
  SetActiveModel(previousModel);
}

// A size in pixels that grows by 5% of the shorter viewport side for each step of reduction: 1600
// x 900 at reduction 2 gives 900 * 0.05 * 2 = 90. Without reduction it is 0.
float CDesignView::GetCullingTolerance() {
  const int reduction = lodHelper_ != nullptr ? lodHelper_->GetReduction() : 0;
  if (reduction == 0) return 0.0f;
  const CViewDefinition* definition = GetViewDefinitionConst();
  return static_cast<float>(std::min(definition->GetViewportWidth(), definition->GetViewportHeight()) * 0.05 *
                            reduction);
}

// Gathers what the renderer needs for one frame from the view definition, the rendering options
// and the view's scales. A null rectangle means that no region is set.
vellomar::graphics::FrameParams CDesignView::MakeFrameParams(int cullingPixels, const double* rectangle) {
  vellomar::graphics::FrameParams params;
  const CViewDefinition* definition = GetViewDefinitionConst();
  params.detailMask = GetDetailFlags();
  params.minComponentPixels = GetCullingTolerance();
  params.faceMode = 2;
  params.hasRegion = rectangle != nullptr;
  params.viewportWidth = ViewportInt(definition->GetViewportWidth());
  params.viewportHeight = ViewportInt(definition->GetViewportHeight());
  if (rectangle != nullptr) {
    // The rectangle is ordered xmin, xmax, ymin, ymax, not as two corner points.
    params.region.xmin = rectangle[0];
    params.region.xmax = rectangle[1];
    params.region.ymin = rectangle[2];
    params.region.ymax = rectangle[3];
  } else {
    // Minimum above maximum marks an empty region, so the fields hold defined values even though
    // hasRegion is false.
    params.region.xmin = 1e30;
    params.region.xmax = -1e30;
    params.region.ymin = 1e30;
    params.region.ymax = -1e30;
  }
  params.regionOffset[0] = 0.0;
  params.regionOffset[1] = 0.0;
  const CRenderingOptions* options = GetRenderingOptions();
  // The constructor's flag counts for edge type 1; with another type, or without options, the
  // value is true.
  params.edgeStyleFlag = options != nullptr && options->GetEdgeType() == 1 ? onscreenEdgeFlag_ : true;
  params.pixelScale = pixelScale_;
  // Lines follow outputScale_ and not pixelScale_, so a change through SetPixelScale does not
  // widen them.
  params.lineWidth = outputScale_;
  params.lineStippleFactor = renderScaleA_;
  params.polygonStippleScale = renderScaleB_;
  params.viewScale = GetRenderScaleC();
  params.dpiX = screenMetrics_.x;
  params.dpiY = screenMetrics_.y;
  params.dpiScale = screenMetrics_.scale;
  params.minGroupPixels = cullingPixels;
  // Comes last, so that whatever it changes wins over the values filled in above.
  AdjustFrameParams(params);
  return params;
}

// Renders one frame without presenting it. PrepareFrame should have run before, or the near and
// far planes still belong to an earlier state. Nothing happens without a drawing helper.
void CDesignView::Render(bool final, int pass, int cullingPixels, const double* rectangle) {
  mirova::gl::IDrawingHelper* helper = GetDrawingHelper();
  if (helper == nullptr) return;
  // Some drawing code takes the helper from this global, so it has to name this view's helper
  // before any stage runs.
  mirova::gl::SetDrawingHelper(helper);
  const CCamera& camera = GetViewDefinitionConst()->GetCamera();
  SetEye(camera.Eye, DesignViewDirection(camera));
  // Notifications stay off until the method returns, so no observer reacts in the middle of a
  // frame. The one Draw posts comes later and does go out.
  CNotificationCenter::ScopedDisable quiet;
  ResetDrawingState();
  const vellomar::graphics::FrameParams params = MakeFrameParams(cullingPixels, rectangle);
  // The bounds and the background are kept in locals because the renderer is given their
  // addresses.
  const CBoundingBox3d extra = GetExtraBounds();
  const CColor background = GetHorizonBackgroundColor();
  // Must be set before the renderer runs, since the tool stage answers ShouldRender from it.
  activeToolStage_.SetFlag(pass != 0);
  renderer_->Render(params, &extra, &background, final ? 1 : 0);
  // Stages may leave their own colour, width or stipple behind; the view name and later drawing
  // start from the defaults again.
  ResetDrawingState();
  if (IsViewNameShown()) DrawViewName();
  if (vellomar::graphics::ShadowMaster* shadows = renderer_->GetShadowMaster()) shadows->ReportFailure();
}

// Fits the near and far planes to what the frame will show: first from the bounds of the model and
// the extra geometry, then more closely with the scene's help.
void CDesignView::PrepareFrame() {
  CBoundingBox3d combined;
  CBoundingBox3d shadowBox;
  // Inverted limits mean an empty box: the first real point replaces both ends, whereas a start at
  // 0 would pull the origin into the bounds.
  combined.xmin = combined.ymin = combined.zmin = shadowBox.xmin = shadowBox.ymin = shadowBox.zmin = 1e30;
  combined.xmax = combined.ymax = combined.zmax = shadowBox.xmax = shadowBox.ymax = shadowBox.zmax = -1e30;
  vellomar::graphics::ComputeFrameBounds(model_, GetExtraBounds(), GetDetailFlags(), combined, shadowBox);
  CViewDefinition* definition = GetViewDefinition();
  // When the bounds give no usable planes, the scene's estimate is skipped too.
  if (!vellomar::graphics::UpdateNearFarFromBounds(combined, *definition)) return;
  // The scene may not exist yet, for instance after ResetViewState released it.
  renderer_->EnsureScene();
  if (vellomar::graphics::Scene* scene = renderer_->GetScene())
    scene->EstimateNearFarPlanes(*definition, combined, shadowBox);
}

// Writes the name of the current view direction into the upper left corner. A direction without a
// name draws nothing.
void CDesignView::DrawViewName() {
  mirova::gl::IDrawingHelper* helper = GetDrawingHelper();
  if (helper == nullptr) return;
  const mirova_ustring name = GetViewName(DesignViewDirection(GetViewDefinitionConst()->GetCamera()));
  if (name.empty()) return;
  const CColor savedColor = helper->GetColor();
  const CRenderingOptions* options = GetRenderingOptions();
  helper->Color(options != nullptr ? options->GetForegroundColor() : GetDefaultDrawingColor());
  const bool blending = helper->IsBlendEnabled();
  helper->SetBlendEnabled(true);
  TextRenderer::FontDescription font;
  font.faceName = u"Tahoma";
  // Adding 0.5 before the cast rounds to the nearest size: a scale of 1.25 gives 12.5 and so 13, a
  // scale of 1.5 gives 15.
  font.height = static_cast<int32_t>(10.0 * pixelScale_ + 0.5);
  textImageCache_.Build(helper, name, TextRenderer::kAlignLeft, font);
  int width = 0;
  int height = 0;
  GetViewportSize(width, height);
  const double textHeight = textImageCache_.GetHeight();
  helper->PushMatrix(kGlModelView);
  helper->PushMatrix(kGlProjection);
  helper->LoadIdentity(kGlProjection);
  // One unit is now one pixel, with the origin at the lower left and y upwards. A text 20 high in
  // a viewport of 800 is placed at (5, 780), so that it fills the top 20 rows.
  helper->SetOrtho(kGlProjection, 0.0, width, 0.0, height, 0.0, 1.0);
  helper->LoadIdentity(kGlModelView);
  helper->Translate(kGlModelView, textHeight * 0.25, height - textHeight, 0.0);
  textImageCache_.Draw(helper);
  helper->PopMatrix(kGlProjection);
  helper->PopMatrix(kGlModelView);
  helper->SetBlendEnabled(blending);
  helper->Color(savedColor);
}

// Reached from the tool stage during Render and directly from Draw's overlay path. The tool draws
// on the root's default layer, and not at all without an overlay or a model.
void CDesignView::DrawActiveTool() {
  CToolManager* manager = GetToolManager();
  if (manager == nullptr || manager->GetActiveTool() == nullptr || GetToolOverlay() == nullptr || model_ == nullptr)
    return;
  CLayerManager* layers =
      model_->GetRootComponent() != nullptr ? model_->GetRootComponent()->GetLayerManager() : nullptr;
  PushLayer(layers != nullptr ? layers->GetDefaultLayer() : nullptr);
  manager->DrawActiveTool(this);
  PopLayer();
}

// --- level of detail -------------------------------------------------------------

int CDesignView::GetDetailFlags() {
  // Without a level of detail helper the view behaves as if at full detail, as IsFullDetail does.
  return lodHelper_ != nullptr ? lodHelper_->GetFrameFlags() : LevelOfDetailHelper::kFullDetail;
}

void CDesignView::PushDetailFlags(int flags) {
  if (lodHelper_ != nullptr) lodHelper_->PushFlags(flags);
}

int CDesignView::PopDetailFlags() { return lodHelper_ != nullptr ? lodHelper_->PopFlags() : 0; }

bool CDesignView::IsFullDetail() { return lodHelper_ == nullptr || lodHelper_->IsFullDetail(); }

double CDesignView::GetLastFrameTime() { return lodHelper_ != nullptr ? lodHelper_->GetLastFrameTime() : 0.0; }

// Averages the frames that Draw rendered in full since ResetFrameStatistics; overlay frames are
// not counted, and with no frames it is 0.
double CDesignView::GetAverageFrameTime() { return frameCount_ > 0 ? frameTimeSum_ / frameCount_ : 0.0; }

void CDesignView::SkipNextFrameTiming() {
  if (lodHelper_ != nullptr) lodHelper_->SkipNextTiming();
}

// Decides whether Draw may keep the model image and redraw the tool alone. The image must be at
// full detail and nothing may be animating, since a moving camera needs the model redrawn each
// time. The time compared is that of the last full-detail frame.
bool CDesignView::IsRedrawSlow() {
  return ViewSettings::GetUseFastFeedback() && !IsAnimating() && lodHelper_ != nullptr &&
         lodHelper_->IsFullDetail() && lastFullDetailTime_ > ViewSettings::GetMaxDrawTime();
}

// lastFullDetailTime_ is kept, so IsRedrawSlow can still judge the model by its last measured full
// frame.
void CDesignView::ResetFrameStatistics() {
  frameTimeSum_ = 0.0;
  frameCount_ = 0;
  ResetLevelOfDetail();
  // The renderer keeps no statistics of its own to reset between frames.
}

// Brings the view back to a neutral state when the model's contents are replaced. The autopan and
// animation are ended first, as they could otherwise go on moving the camera.
void CDesignView::ResetViewState() {
  mirova::gl::SetDrawingHelper(GetDrawingHelper());
  autopan_ = nullptr;
  if (animation_ != nullptr) {
    IAnimation* animation = animation_;
    animation_ = nullptr;
    animation->Stop();
    animation->Release();
  }
  ResetGraphics();
  // The scene mirrors the contents being replaced, and its nodes point into
  // them: the next frame builds a new one from what the model then holds.
  renderer_->ReleaseScene();
  ResetFrameStatistics();
}

// --- the view definition and coordinates ----------------------------------------

mirova::gl::IDrawingHelper* CDesignView::GetDrawingHelper() { return renderer_->GetDrawingHelper(); }

// The cast picks the const overload of GetViewDefinition; through the non-const renderer the call
// would choose the mutable one.
const CViewDefinition* CDesignView::GetViewDefinitionConst() const {
  return &static_cast<const vellomar::graphics::IRenderer&>(*renderer_).GetViewDefinition();
}

CViewDefinition* CDesignView::GetViewDefinition() { return &renderer_->GetViewDefinition(); }

// Fractions are cut off, so a width of 799.6 is reported as 799.
void CDesignView::GetViewportSize(int& width, int& height) {
  width = static_cast<int>(GetViewDefinitionConst()->GetViewportWidth());
  height = static_cast<int>(GetViewDefinitionConst()->GetViewportHeight());
}

// Window and viewport coordinates coincide in this view, so this and WindowToViewport copy the
// values through.
void CDesignView::ViewportToWindow(double x, double y, double& windowX, double& windowY) {
  windowX = x;
  windowY = y;
}

void CDesignView::WindowToViewport(double x, double y, double& viewportX, double& viewportY) {
  viewportX = x;
  viewportY = y;
}

// The four limits are requested in either case; the result tells whether the camera has an
// explicit frustum.
bool CDesignView::GetFrustumBounds(double& left, double& right, double& bottom, double& top) {
  GetViewDefinitionConst()->GetFrustumBounds(left, right, bottom, top);
  return GetViewDefinitionConst()->HasExplicitFrustum();
}

mirova::geometry::CLine3d CDesignView::GetPickRay(int x, int y) { return GetViewDefinitionConst()->GetPickRay(x, y); }

// The point is in the coordinates of the current transform and is taken to world space first,
// because in perspective the length of a pixel depends on how far away the point lies.
double CDesignView::PixelsToModel(double pixels, const CPoint3d& point) {
  return GetViewDefinitionConst()->PixelsToModelLength(pixels, GetTransform().TransformPoint(point));
}

// Counts in scaled pixels: at a pixelScale_ of 2, 5 pixels cover the model length of 10 window
// pixels.
double CDesignView::ScaledPixelsToModel(double pixels, const CPoint3d& point) {
  return PixelsToModel(pixels, point) * pixelScale_;
}

double CDesignView::ScaledPixelsToModel2(double pixels, const CPoint3d& point) {
  return ScaledPixelsToModel(pixels, point);
}

// Hands back the old scale so that a caller can put it back when done.
double CDesignView::SetPixelScale(double scale) {
  const double previous = pixelScale_;
  pixelScale_ = scale;
  return previous;
}

// The length is divided by each axis's scale, so that it comes out right once the transform is
// applied: a length of 6 on an axis scaled by 2 gives 3. An axis with scale 0 takes the undivided
// length, avoiding a division by zero.
CVector3d CDesignView::PixelsToModelVector(double pixels, const CPoint3d& point) {
  const double length = ScaledPixelsToModel(pixels, point);
  const CVector3d axes = GetTransform().GetScaleFactors();
  return {axes.x != 0 ? length / axes.x : length, axes.y != 0 ? length / axes.y : length,
          axes.z != 0 ? length / axes.z : length};
}

bool CDesignView::ModelToWindow(const CPoint3d& local, CPoint3d& window) {
  const CPoint3d world = HasTransform() ? GetTransform().TransformPoint(local) : local;
  return GetViewDefinitionConst()->WorldToScreen(world, window);
}

// The reverse of ModelToWindow. When the window point cannot be converted, local is left as it
// was.
bool CDesignView::WindowToModel(const CPoint3d& window, CPoint3d& local) {
  CPoint3d world;
  if (!GetViewDefinitionConst()->ScreenToModel(window, world)) return false;
  local = HasTransform() ? GetInverseTransform().TransformPoint(world) : world;
  return true;
}

void CDesignView::SetAnimationInterval(double seconds) {
  animationInterval_ = seconds;
  Invalidate(false);
}

// Jumps for durations up to 0.1 s and animates longer ones.
void CDesignView::SetCamera(const CCamera& camera, double seconds) {
  if (seconds <= 0.1) {
    GetViewDefinition()->SetCamera(camera);
    return;
  }
  // The start camera is copied, because the transition will change the camera in the view
  // definition while it runs. It becomes the view's animation before its first frame is applied.
  auto* transition = new CCameraTransition(CCamera(GetViewDefinitionConst()->GetCamera()), camera, seconds);
  SetAnimation(transition);
  transition->NextFrame(this);
}


bool CDesignView::SwapAutopanEnabled(bool enabled) {
  const bool previous = autopanEnabled_;
  autopanEnabled_ = enabled;
  return previous;
}

// Returns false when nothing changed. A parallel camera has no field of view to alter, so it is
// zoomed instead.
bool CDesignView::ZoomFieldOfView(double factor) {
  CViewDefinition* definition = GetViewDefinition();
  const CCamera& camera = definition->GetCamera();
  if (!camera.Perspective) {
    definition->Zoom(1.0, factor);
    return true;
  }
  const double current = camera.FOV;
  // The factor is a relative change: 35 degrees with 0.2 becomes 42, and -1 would give 0 and is
  // held at 1. At a limit, or with factor 0, the difference vanishes and the camera is left alone.
  const double fov = std::clamp((factor + 1.0) * current, 1.0, 120.0);
  if (std::fabs(fov - current) < mirova::geometry::kTolerance) return false;
  definition->SetFOV(fov);
  return true;
}

void CDesignView::ZoomAbout(int x, int y, double factor) {
  // Perspective zooms scale with the depth of the model point under the
  // pixel; a parallel view zooms with distance 1.
  double distance = 1.0;
  if (IsPerspective()) {
    const CCamera& camera = GetViewDefinitionConst()->GetCamera();
    const mirova::geometry::CPoint3d point = PickPoint(x, y);
    const mirova::geometry::CUnitVector3d direction = camera.GetDirection();
    // Projects the vector from eye to point onto the view direction, giving depth and not
    // straight-line distance: from the origin looking along y, the point (30, 40, 0) gives 40, not
    // 50. The floor of 1 keeps the distance positive for points close to or behind the eye.
    distance = std::max(1.0, (point.x - camera.Eye.x) * direction.x + (point.y - camera.Eye.y) * direction.y +
                                (point.z - camera.Eye.z) * direction.z);
  }
  GetViewDefinition()->ZoomAbout(x, y, distance, factor);
}

bool CDesignView::IsPerspective() { return GetViewDefinitionConst()->GetCamera().Perspective; }

// --- the camera history --------------------------------------------------------------

void CDesignView::BeginCameraChange() { delegate_->BeginChange(); }
void CDesignView::EndCameraChange(int reason) { delegate_->EndChange(reason); }

// Closes an open camera change with reason 0. Without a pending one it does nothing, so it can be
// called at any time.
void CDesignView::FlushCameraChange() {
  if (!delegate_->IsPending()) return;
  delegate_->EndChange(0);
}

void CDesignView::ClearCameraHistory() { delegate_->Clear(); }

// Stores the view's camera in the model and refreshes the eye that drawing code uses, which would
// otherwise stay at the last frame's position.
void CDesignView::CommitCamera() {
  const CCamera& camera = GetViewDefinitionConst()->GetCamera();
  if (model_ != nullptr) model_->SetCamera(camera);
  SetEye(camera.Eye, DesignViewDirection(camera));
}

// --- drawing primitives ------------------------------------------------------------------

void CDesignView::DrawPoint(const CPoint3d& point, double size) {
  mirova::gl::IDrawingHelper* helper = GetDrawingHelper();
  if (helper == nullptr) return;
  helper->SetPointSize(size);
  helper->Begin(kGlPoints);
  helper->Vertex(point);
  helper->End();
}

// With section planes in force the segment is clipped here, on copies of the end points. If
// nothing of it remains, Begin and End enclose no vertices and nothing appears.
void CDesignView::DrawLine(const CPoint3d& start, const CPoint3d& end) {
  mirova::gl::IDrawingHelper* helper = GetDrawingHelper();
  if (helper == nullptr) return;
  helper->Begin(mirova::gl::kLines);
  CSectionClipper* clipper = GetSectionClipper();
  if (clipper == nullptr || clipper->GetEntryCount() == 0) {
    helper->Vertex(start);
    helper->Vertex(end);
  } else {
    CPoint3d a = start;
    CPoint3d b = end;
    if (clipper->ClipSegment(a, b)) {
      helper->Vertex(a);
      helper->Vertex(b);
    }
  }
  helper->End();
}

// Pattern and stipple factor are restored afterwards; colour and width stay set for whatever is
// drawn next.
void CDesignView::DrawStyledLine(const CPoint3d& start, const CPoint3d& end, CColor color, double width,
                                 const mirova::gl::LineStipplePattern& pattern) {
  mirova::gl::IDrawingHelper* helper = GetDrawingHelper();
  if (helper == nullptr) return;
  SetColor(color);
  const mirova::gl::LineStipplePattern savedPattern = helper->GetLineStipple();
  const double savedFactor = helper->GetLineStippleFactor();
  // The factor is divided by the width to keep the dash length the same for thick and thin lines:
  // a factor of 6 becomes 2 at width 3.
  helper->SetLineStipple(pattern);
  helper->SetLineWidth(width);
  // A width of 0 would make the dashes infinitely long.
  if (width > 0.0) helper->SetLineStippleFactor(savedFactor / width);
  DrawLine(start, end);
  helper->SetLineStipple(savedPattern);
  helper->SetLineStippleFactor(savedFactor);
}

void CDesignView::DrawStippledPolyline(const std::vector<CPoint3d>& points,
                                       const mirova::gl::LineStipplePattern& pattern, double width, bool closed) {
  mirova::gl::IDrawingHelper* helper = GetDrawingHelper();
  // Fewer than two points make no line. A closed line is drawn as a loop, so the first point need
  // not be repeated at the end. Unlike DrawLine, this does no section clipping, and pattern and
  // width stay set.
  if (helper == nullptr || points.size() < 2) return;
  helper->SetLineStipple(pattern);
  helper->SetLineWidth(width);
  helper->Begin(closed ? mirova::gl::kLineLoop : mirova::gl::kLineStrip);
  for (const CPoint3d& point : points) helper->Vertex(point);
  helper->End();
}

void CDesignView::DrawStippledPolylineEx(const std::vector<CPoint3d>& points,
                                         const mirova::gl::LineStipplePattern& pattern, bool closed, bool depthTest) {
  mirova::gl::IDrawingHelper* helper = GetDrawingHelper();
  if (helper == nullptr) return;
  const bool savedDepthTest = helper->IsDepthTestEnabled();
  helper->SetDepthTestEnabled(depthTest);
  // Passes the helper's current width back in, because DrawStippledPolyline sets one. With
  // depthTest false the line also shows through the model.
  DrawStippledPolyline(points, pattern, helper->GetLineWidth(), closed);
  helper->SetDepthTestEnabled(savedDepthTest);
}

// The point is in the coordinates of the current transform, while the text itself is drawn flat in
// window pixels. Nothing appears when the point does not project.
void CDesignView::DrawText(const CPoint3d& point, const mirova_ustring& text, CColor color,
                           const TextRenderer::FontDescription& font, int alignment, int /*flags*/) {
  mirova::gl::IDrawingHelper* helper = GetDrawingHelper();
  CPoint3d window;
  if (helper == nullptr || text.empty() || !ModelToWindow(point, window)) return;
  // This also builds the image in textImageCache_ that Draw puts out below, so it must not be
  // moved after that or dropped.
  const mirova::utils::IntRect bounds = GetTextBounds(window, text, font, alignment);
  int width = 0;
  int height = 0;
  GetViewportSize(width, height);
  const CColor savedColor = helper->GetColor();
  // A packed value of 0 stands for no colour of its own: the text keeps the helper's current one.
  if (color.GetPacked() != 0) helper->Color(color);
  helper->PushMatrix(kGlModelView);
  helper->PushMatrix(kGlProjection);
  helper->LoadIdentity(kGlProjection);
  helper->SetOrtho(kGlProjection, 0.0, width, 0.0, height, 0.0, 1.0);
  helper->LoadIdentity(kGlModelView);
  // Window rows run down, the projection's up.
  helper->Translate(kGlModelView, bounds.left, height - bounds.bottom, 0.0);
  textImageCache_.Draw(helper);
  helper->PopMatrix(kGlProjection);
  helper->PopMatrix(kGlModelView);
  helper->Color(savedColor);
}

// Builds the text image to measure it, which replaces whatever textImageCache_ held. The window
// point is the top of the text; alignment moves it sideways.
mirova::utils::IntRect CDesignView::GetTextBounds(const CPoint3d& window, const mirova_ustring& text,
                                                  const TextRenderer::FontDescription& font, int alignment) {
  textImageCache_.Build(GetDrawingHelper(), text, alignment, font);
  const int32_t width = textImageCache_.GetWidth();
  const int32_t height = textImageCache_.GetHeight();
  int32_t left = static_cast<int32_t>(std::lround(window.x));
  const int32_t top = static_cast<int32_t>(std::lround(window.y));
  // Alignment 1 centres on the point and 2 ends at it: a text 80 wide at x 200 starts at 160 or
  // 120. Other values start at the point.
  if (alignment == 1) left -= width / 2;
  if (alignment == 2) left -= width;
  return {left, top, left + width, top + height};
}

void CDesignView::SetLineWidth(double width) {
  if (mirova::gl::IDrawingHelper* helper = GetDrawingHelper()) helper->SetLineWidth(width);
}

double CDesignView::GetLineWidth() {
  mirova::gl::IDrawingHelper* helper = GetDrawingHelper();
  return helper != nullptr ? helper->GetLineWidth() : 1.0;
}

// Puts the top of the offset stack into force. An empty stack means the offset is disabled, so
// this also restores the neutral state after the last pop.
void CDesignView::ApplyPolygonOffset() {
  mirova::gl::IDrawingHelper* helper = GetDrawingHelper();
  if (helper == nullptr) return;
  const PolygonOffsetRecord record =
      polygonOffsetStack_.empty() ? PolygonOffsetRecord{false, 0.0f, 0.0f} : polygonOffsetStack_.back();
  vellomar::graphics::PolygonOffsetState state;
  state.Set(std::get<0>(record), std::get<1>(record), std::get<2>(record));
  state.Apply(*helper);
}

// The new record replaces the one below it while it is on top; factors and units are not added up.
void CDesignView::PushPolygonOffset(bool enable, float factor, float units) {
  polygonOffsetStack_.emplace_back(enable, factor, units);
  ApplyPolygonOffset();
}

// The entry beneath has to be applied again, because the helper knows nothing of the stack.
void CDesignView::PopPolygonOffset() {
  if (!polygonOffsetStack_.empty()) polygonOffsetStack_.pop_back();
  ApplyPolygonOffset();
}

void CDesignView::SetColorRGBA(double red, double green, double blue, double alpha) {
  SetColor(CColor(red, green, blue, alpha));
}

void CDesignView::SetColor(CColor color) {
  // A packed value of 0 is read as no colour given, so the current one stays. This also means that
  // transparent black cannot be selected here.
  if (color.GetPacked() == 0) return;
  currentColor_ = color;
  if (mirova::gl::IDrawingHelper* helper = GetDrawingHelper()) helper->Color(color);
}

// The global helper has to follow the context; otherwise later drawing would go through the helper
// of another view.
void CDesignView::MakeCurrent() {
  renderer_->MakeCurrent();
  mirova::gl::SetDrawingHelper(GetDrawingHelper());
}

bool CDesignView::HasDrawingContext() { return renderer_->HasGLContext() && GetDrawingHelper() != nullptr; }

// The colour is reset even without a helper, so that currentColor_ is right once there is one.
void CDesignView::ResetDrawingState() {
  currentColor_ = GetDefaultDrawingColor();
  mirova::gl::IDrawingHelper* helper = GetDrawingHelper();
  if (helper == nullptr) return;
  helper->SetLineWidth(1.0);
  // All sixteen bits set is a line without gaps.
  helper->SetLineStipple(mirova::gl::LineStipplePattern(0xFFFF));
  helper->SetXORMode(false);
  helper->Color(currentColor_);
}

// --- the edit path and the drawing-state stacks -------------------------------------

void CDesignView::PushEditInstance(CComponentInstance* instance) {
  // A null instance pushes nothing, so it must not be followed by PopEditInstance, which would
  // take off the entry of an outer instance.
  if (instance == nullptr) return;
  // The path is extended before the test below, since it is the path including this instance that
  // is compared with the active one.
  editPath_.PushInstance(instance);
  int state = GetDrawState();
  CComponent* active = model_ != nullptr ? model_->GetActiveComponent() : nullptr;
  CComponent* definition = instance->GetDefinition();
  if (definition != nullptr && definition == active) {
    // The component being edited gets 1 when reached along the active path and 2 when met as
    // another instance of the same definition. An instance of a different definition inherits the
    // enclosing state.
    state = model_->IsActivePath(editPath_) ? 1 : 2;
  } else if (instance->GetType() == kImageType && model_ != nullptr &&
             model_->GetRenderingOptions() != nullptr && !model_->GetRenderingOptions()->GetInactiveHidden()) {
    // An image is drawn in state 0, as if nothing were being edited, when the options do not hide
    // inactive parts.
    state = 0;
  }
  PushDrawState(state);
}

// Takes off one path entry and one draw state together, as the push added both. The path serves as
// the guard for the two stacks.
void CDesignView::PopEditInstance() {
  if (editPath_.GetInstanceCount() == 0) return;
  editPath_.PopInstance();
  PopDrawState();
}

bool CDesignView::IsHiddenByEditContext(const CEntity* entity) const {
  if (entity == nullptr) return false;
  const int type = entity->GetType();
  // Containers must be passed even when their surroundings are hidden, because the component being
  // edited may lie inside them.
  if (type == kInstanceType || type == kGroupType || type == kImageType) return false;
  const CRenderingOptions* options = model_ != nullptr ? model_->GetRenderingOptions() : nullptr;
  if (options == nullptr) return false;
  // State 3 lies outside the edited component and state 2 is another instance of it; each has its
  // own hiding option. In states 0 and 1 nothing is hidden.
  switch (GetDrawState()) {
    case 3:
      return options->GetInactiveHidden();
    case 2:
      return options->GetInstanceHidden();
    default:
      return false;
  }
}

int CDesignView::GetDrawState() const { return drawStateStack_.empty() ? 0 : drawStateStack_.back(); }

void CDesignView::PopDrawState() {
  if (!drawStateStack_.empty()) drawStateStack_.pop_back();
}

// Drawing starts from the root, which counts as inactive while another component is open.
// PushEditInstance changes the state once the open component is reached.
void CDesignView::PushDrawStateFor(CVellomarModel* model) {
  const bool open = model != nullptr && model->GetActiveComponent() != model->GetRootComponent();
  PushDrawState(open ? 3 : 0);
}

CLayer* CDesignView::GetCurrentLayer() const { return layerStack_.empty() ? nullptr : layerStack_.back(); }

// A layer without a line style, or a null layer, takes on the style of the enclosing one. Both
// stacks grow by one entry on each call, so that PopLayer can shorten both.
void CDesignView::PushLayer(CLayer* layer) {
  CCustomLineStyle* style = layer != nullptr ? layer->GetLineStyle() : nullptr;
  if (style == nullptr && !lineStyleStack_.empty()) style = lineStyleStack_.back();
  layerStack_.push_back(layer);
  lineStyleStack_.push_back(style);
}

void CDesignView::PopLayer() {
  if (!layerStack_.empty()) layerStack_.pop_back();
  if (!lineStyleStack_.empty()) lineStyleStack_.pop_back();
}

bool CDesignView::PushMaterial(CMaterial* material) {
  materialStack_.push_back(material);
  return true;
}

bool CDesignView::PopMaterial() {
  if (!materialStack_.empty()) materialStack_.pop_back();
  return true;
}

CMaterial* CDesignView::GetCurrentMaterial() const { return materialStack_.empty() ? nullptr : materialStack_.back(); }

CCustomLineStyle* CDesignView::GetCurrentLineStyle() {
  return lineStyleStack_.empty() ? nullptr : lineStyleStack_.back();
}

// --- colours -------------------------------------------------------------------------------

CRenderingOptions* CDesignView::GetRenderingOptions() {
  return model_ != nullptr ? model_->GetRenderingOptions() : nullptr;
}

CQdxStyle* CDesignView::GetActiveStyle() {
  CQdxStyleManager* styles = model_ != nullptr ? model_->GetStyleManager() : nullptr;
  return styles != nullptr ? styles->GetActiveStyle() : nullptr;
}

CColor CDesignView::GetForegroundColor() {
  const CRenderingOptions* options = GetRenderingOptions();
  return options != nullptr ? options->GetForegroundColor() : CRenderingOptions::GetDefaultForegroundColor();
}

CColor CDesignView::GetBackgroundColor() {
  const CRenderingOptions* options = GetRenderingOptions();
  return options != nullptr ? options->GetBackgroundColor() : CRenderingOptions::GetDefaultBackgroundColor();
}

// Prefers the sky colour chosen from the options and falls back to the default background when
// there is no model or no options.
CColor CDesignView::GetHorizonBackgroundColor() {
  const CRenderingOptions* options = GetRenderingOptions();
  return options != nullptr ? vellomar::graphics::GetSkyOrBackgroundColor(*options) : GetBackgroundColor();
}

CColor CDesignView::GetColorForType(int type) {
  switch (type) {
    case 1:
      return CColor::GetAccentRed(1.0);
    case 2:
      return CColor::GetAccentGreen(1.0);
    case 3:
      return CColor::GetAccentBlue(1.0);
    default:
      // Types 1 to 3 are the axis colours GetColorForLine asks for; the accent types from 7 to 10
      // share one colour, and the rest use the foreground.
      if (type >= kFirstAccentType && type <= kLastAccentType) return CColor::GetAccentMagenta(1.0);
      return GetForegroundColor();
  }
}

// Colours a line by the axis it runs along. Both ends are taken to world space first, so an edge
// in a rotated instance is judged by where it really points.
CColor CDesignView::GetColorForLine(const CPoint3d& start, const CPoint3d& end) {
  const CPoint3d a = GetTransform().TransformPoint(start);
  const CPoint3d b = GetTransform().TransformPoint(end);
  const CVector3d segment(b.x - a.x, b.y - a.y, b.z - a.z);
  CVector3d axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  // The model's own drawing axes replace the world axes when it has them.
  if (const CDesignCS* drawingAxes = model_ != nullptr ? model_->GetDesignAxes() : nullptr)
    for (int index = 0; index < 3; ++index) {
      const mirova::geometry::CUnitVector3d& axis = drawingAxes->GetAxis(index);
      axes[index] = CVector3d(axis.x, axis.y, axis.z);
    }
  for (int index = 0; index < 3; ++index) {
    const CVector3d& axis = axes[index];
    const CVector3d cross(segment.y * axis.z - segment.z * axis.y, segment.z * axis.x - segment.x * axis.z,
                          segment.x * axis.y - segment.y * axis.x);
    // Parallel vectors have a zero cross product, in either direction: (5, 0, 0) against the x
    // axis gives 0 and the first axis colour. Against y the square is 25, so the search goes on. A
    // segment of zero length matches the first axis.
    const double squared = cross.x * cross.x + cross.y * cross.y + cross.z * cross.z;
    if (squared < mirova::geometry::kTolerance) return GetColorForType(index + 1);
  }
  return GetForegroundColor();
}

// Frees what the view and the model keep for the GL context, and tells others to do the same
// through the notification. Without a context there is nothing to free it with, so the call
// returns at once.
void CDesignView::ResetGraphics() {
  if (!renderer_->HasGLContext()) return;
  mirova::gl::IDrawingHelper* helper = GetDrawingHelper();
  mirova::gl::SetDrawingHelper(helper);
  if (model_ != nullptr) model_->ReleaseDrawingCaches(helper);
  textImageCache_.Release(helper);
  CNotificationCenter::GetInstance().Post("ResetOpenGLNotification", static_cast<IDesignView*>(this));
}

// --- filters -------------------------------------------------------------------------------

void CDesignView::PushFilterVolume(double x1, double y1, double x2, double y2, bool crossing) {
  // All planes get a defined value before the view definition fills them.
  mirova::geometry::CPlane3d planes[mirova::geometry::CGeomFilterVolume::kPlaneCount];
  for (mirova::geometry::CPlane3d& plane : planes) plane = mirova::geometry::CPlane3d(0.0, 0.0, 1.0, 0.0);
  // Minimum and maximum are sorted out here, so callers may give the two corners in any order.
  GetViewDefinitionConst()->GetPickPlanes(std::min(x1, x2), std::max(x1, x2), std::min(y1, y2), std::max(y1, y2),
                                          planes[0], planes[1], planes[2], planes[3], planes[4], planes[5]);
  // A crossing volume accepts what it merely touches, an inside volume what lies wholly within.
  if (crossing)
    PushFilter(new mirova::geometry::CGeomFilterCrossingVolume(planes));
  else
    PushFilter(new mirova::geometry::CGeomFilterInsideVolume(planes));
}

void CDesignView::PushWindowFilter(double x1, double y1, double x2, double y2) {
  PushFilterVolume(x1, y1, x2, y2, false);
}

void CDesignView::PushCrossingFilter(double x1, double y1, double x2, double y2) {
  PushFilterVolume(x1, y1, x2, y2, true);
}

void CDesignView::PushWindowFilter(WindowPoint first, WindowPoint second) {
  PushFilterVolume(first.x, first.y, second.x, second.y, false);
}

void CDesignView::PushCrossingFilter(WindowPoint first, WindowPoint second) {
  PushFilterVolume(first.x, first.y, second.x, second.y, true);
}

// The pick area is a square reaching aperture pixels to each side: (100, 50) with 5 covers x 95 to
// 105 and y 45 to 55. It is a crossing volume, since an entity rarely fits inside so small a
// square.
void CDesignView::PushPickFilter(int x, int y, int aperture) {
  PushFilterVolume(x - aperture, y - aperture, x + aperture, y + aperture, true);
}

void CDesignView::PushSelectAllFilter() { PushFilter(new mirova::geometry::CGeomFilterSelectAll()); }

void CDesignView::PushViewFrustumFilter() {
  mirova::geometry::CPlane3d planes[mirova::geometry::CGeomFilterVolume::kPlaneCount];
  for (mirova::geometry::CPlane3d& plane : planes) plane = mirova::geometry::CPlane3d(0.0, 0.0, 1.0, 0.0);
  // The third plane goes to slot 3 and the fourth to slot 2, unlike the straight order in
  // PushFilterVolume.
  GetViewDefinitionConst()->GetFrustumPlanes(planes[0], planes[1], planes[3], planes[2], planes[4], planes[5]);
  PushFilter(new mirova::geometry::CGeomFilterCrossingVolume(planes));
}

// --- the rest of the view's own operations ----------------------------------------------

void CDesignView::SetDrawingContext(mirova::gl::IGLContext* context) {
  renderer_->SetGLContext(context);
  // The text helper draws through a helper of its own setting, so it has to be moved to the new
  // context's one.
  if (context != nullptr) textHelper_.SetDrawingHelper(context->GetDrawingHelper());
}

// Tells whether the 2D camera has been zoomed or shifted away from its resting state. Without a
// background image or a 2D camera there is no such state and the answer is false.
bool CDesignView::IsImagePanZoomModified(bool plain) {
  const CBackgroundImage* photo = model_ != nullptr ? model_->GetBackgroundImage() : nullptr;
  const CViewDefinition* definition = GetViewDefinitionConst();
  const CCamera& camera = definition->GetCamera();
  if (photo == nullptr || !camera.Is2D) return false;
  double zoom = 1.0;
  double x = 0.0;
  double y = 0.0;
  // With plain set, the camera is compared with zoom 1 and centre (0, 0); otherwise with the
  // extents the image has at this viewport's aspect ratio. The height test avoids a division by
  // zero.
  if (!plain && definition->GetViewportHeight() > 0.0)
    photo->GetViewExtents(definition->GetViewportWidth() / definition->GetViewportHeight(), zoom, x, y);
  const double tolerance = mirova::geometry::kTolerance;
  return std::fabs(camera.Scale2D - zoom) >= tolerance || std::fabs(camera.XCenter2D - x) >= tolerance ||
         std::fabs(camera.YCenter2D - y) >= tolerance;
}

// Looking straight up or down leaves no horizontal direction to level the view to, and a
// background image rules the mode out as well.
bool CDesignView::CanSetTwoPointPerspective() {
  const CVector3d direction = DesignViewDirection(GetViewDefinitionConst()->GetCamera());
  const bool alongZ = std::fabs(direction.x) < mirova::geometry::kTolerance &&
                      std::fabs(direction.y) < mirova::geometry::kTolerance;
  return !alongZ && (model_ == nullptr || model_->GetBackgroundImage() == nullptr);
}

bool CDesignView::IsTwoPointPerspective() {
  const CCamera& camera = GetViewDefinitionConst()->GetCamera();
  const CVector3d direction = DesignViewDirection(camera);
  // The mode is recognised from the camera itself: a 2D perspective camera looking horizontally,
  // with no background image behind it.
  return camera.Perspective && camera.Is2D && std::fabs(direction.z) < mirova::geometry::kTolerance &&
         (model_ == nullptr || model_->GetBackgroundImage() == nullptr);
}

// Bounds that the model's own may not cover: what the active tool draws and the instances on the
// edit path. PrepareFrame widens the near and far planes by them, so that this geometry is not cut
// off.
CBoundingBox3d CDesignView::GetExtraBounds() {
  CBoundingBox3d bounds;
  CToolManager* manager = GetToolManager();
  if (CTool* tool = manager != nullptr ? manager->GetActiveTool() : nullptr) bounds.Add(tool->GetBounds());
  if (model_ != nullptr) {
    const CInstancePath& path = model_->GetEditPath();
    for (int index = 0; index < path.GetInstanceCount(); ++index)
      if (CComponentInstance* instance = path.GetInstance(index)) bounds.Add(instance->GetBounds());
  }
  return bounds;
}

bool CDesignView::IsViewNameShown() {
  const CRenderingOptions* options = GetRenderingOptions();
  return options != nullptr && options->GetShowViewName();
}

mirova_ustring CDesignView::GetViewName(const CVector3d& direction) {
  return GetViewNameFor(model_, direction, IsTwoPointPerspective());
}

void CDesignView::PresentFrame() { renderer_->SwapBuffers(); }

// The leading colons call the global function; without them the method would call itself without
// end.
CToolManager* CDesignView::GetToolManager() { return ::GetToolManager(); }

// Copies the front buffer, that is the frame last presented, into the image. The image must
// already have its pixels allocated; its size decides how much is read.
void CDesignView::RenderIntoImage(mirova::imageutils::ImageRep& image) {
  mirova::gl::IDrawingHelper* helper = GetDrawingHelper();
  if (helper == nullptr || image.GetPixels() == nullptr) return;
  const int alignment = helper->GetPackAlignment();
  const int rowLength = helper->GetPackRowLength();
  const bool skipRows = helper->GetPackSkipRows();
  const bool skipPixels = helper->GetPackSkipPixels();
  // Makes the rows follow each other without padding, as the image expects. With an alignment of
  // 8, a row of 3 pixels, 12 bytes, would take up 16 and shift the rows after it.
  helper->SetPackAlignment(1);
  helper->SetPackRowLength(0);
  helper->SetPackSkipRows(false);
  helper->SetPackSkipPixels(false);
  helper->ReadPixels(kGlFront, 0, 0, image.GetWidth(), image.GetHeight(), kGlBgra, kGlUnsignedByte,
                     image.GetPixels());
  // The pack settings are shared by everyone who reads through this helper, so the earlier ones
  // are put back.
  helper->SetPackAlignment(alignment);
  helper->SetPackRowLength(rowLength);
  helper->SetPackSkipRows(skipRows);
  helper->SetPackSkipPixels(skipPixels);
}

// Renders the view anew at the given size and saves it. Antialiasing renders at twice the size and
// shrinks the result: 800 x 600 is drawn as 1600 x 1200 and then halved.
bool CDesignView::RenderToImageFile(const mirova_ustring& path, int width, int height, bool transparentBackground,
                                    int format, bool scaleLines, bool antialias) {
  const double scale = GetPixelScale();
  const int factor = antialias ? 2 : 1;
  // Lines are doubled when scaleLines is set, so that they keep their width after the halving;
  // without it they end up half as wide. Points are doubled whenever antialiasing is on.
  const double lineFactor = antialias && scaleLines ? 2.0 : 1.0;
  const double pointFactor = antialias ? 2.0 : 1.0;
  const double shrink = antialias ? 0.5 : 1.0;
  width *= factor;
  height *= factor;
  mirova::imageutils::ImageRep image;
  // A size of zero or less leaves the image without pixels, which the next line turns into a
  // failure before anything is drawn.
  if (width > 0 && height > 0) image.Create(width, height, mirova::imageutils::ImageRep::kRGBA);
  if (image.GetPixels() == nullptr) return false;
  bool rendered = false;
  {
    // The inner scope ends the bitmap view before the image is scaled and saved.
    CRenderBitmapView bitmapView(this, 24, 8);
    bitmapView.SetMaxTileSize(2048, 2048);
    // Four bytes per pixel make a row of width * 4 bytes, 6400 for 1600 pixels, with no padding
    // between rows.
    rendered = bitmapView.RenderToBufferAtResolution(
        width, height, 4, width * 4, transparentBackground ? 2 : 0, TilePixelFormat::kBGRA,
        TilePixelFormat::kUnsignedByte, false, scale * 72.0, lineFactor, 1.0, pointFactor, image.GetPixels(), 0);
  }
  if (!rendered) return false;
  if (shrink != 1.0 && !image.ScaleBy(shrink)) return false;
  // A positive format is passed on explicitly; otherwise the image is saved from the path alone.
  return format > 0 ? image.SaveToFileAs(path, format) : image.SaveToFile(path);
}

// Saves what is on screen at the viewport's size, without the new rendering that RenderToImageFile
// does.
bool CDesignView::ExportImage(const mirova_ustring& path, int /*format*/) {
  int width = 0;
  int height = 0;
  GetViewportSize(width, height);
  if (width <= 0 || height <= 0) return false;
  mirova::imageutils::ImageRep image;
  image.Create(width, height, mirova::imageutils::ImageRep::kRGBA);
  RenderIntoImage(image);
  return image.SaveToFile(path);
}

// The five scales in the order in which MakeFrameParams passes them on, from pixelScale to
// viewScale. Readers go by index, so the order must stay.
IModelView::ScaleRecord CDesignView::GetScaleRecord() {
  ScaleRecord record;
  record.values[0] = pixelScale_;
  record.values[1] = outputScale_;
  record.values[2] = renderScaleA_;
  record.values[3] = renderScaleB_;
  record.values[4] = GetRenderScaleC();
  return record;
}
