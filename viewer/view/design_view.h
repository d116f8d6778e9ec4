// The platform-neutral model view: it owns the renderer that draws the model,
// the drawing stacks and state that drawers use, the level-of-detail machinery
// and the camera history. It has no window: the window view, the off-screen
// bitmap view and the print view derive from it and supply the window hooks.
#pragma once

#include <cstdint>
#include <memory>
#include <tuple>
#include <vector>

#include "common/geometry/bounding_box3d.h"
#include "common/geometry/matrix4x4.h"
#include "common/utils/color.h"
#include "common/utils/ustring.h"
#include "graphics/classic/render_stage.h"
#include "graphics/scene_graph/text_drawing_helper.h"
#include "model/components/instance_path.h"
#include "model/core/design_view.h"
#include "model/styles/gl_text_image_cache.h"
#include "viewer/view/design_view_delegate.h"
#include "viewer/view/drawing_base.h"
#include "viewer/view/level_of_detail_helper.h"
#include "viewer/view/qdx_timer_callback.h"

namespace mirova::gl {
class IGLContext;
}
namespace mirova::imageutils {
class ImageRep;
}
namespace mirova::render_device {
class IPresentableSurface;
}
namespace vellomar::graphics {
class IRenderer;
struct FrameParams;
}  // namespace vellomar::graphics
class CAutopanAnimation;
class CComponent;
class CDesignView;
class CPickHelper;
class CSlideshow;
class CToolManager;
class CFace;
class CTool;
class CViewPage;

// The payload of "Animation Notification": state 0 started, 1 about to step,
// 2 stopped. The state comes first: listeners may read it alone.
struct AnimationNotice {
  int32_t state = 0;
  IAnimation* animation = nullptr;
  IDesignView* view = nullptr;
};

// The one-shot timer that brings full detail back after a reduced frame.
class LODTimerCallback : public CQdxTimerCallback {
 public:
  explicit LODTimerCallback(CDesignView* view) : view_(view) {}
  void OnTimer() override;
  bool IsArmed() const { return armed_; }
  void SetArmed(bool armed) { armed_ = armed; }

 private:
  CDesignView* view_;
  bool armed_ = false;
};

// The view's own render stages, run by the renderer inside its frame.
class LegacyDrawAnnotations : public vellomar::graphics::RenderStage {
 public:
  explicit LegacyDrawAnnotations(CDesignView* view) : view_(view) {}
  void Render(const vellomar::graphics::RenderContext& context) override;

 private:
  CDesignView* view_;
};

class LegacyDrawActiveTool : public vellomar::graphics::RenderStage {
 public:
  explicit LegacyDrawActiveTool(CDesignView* view) : view_(view) {}
  // The flag: run on the full path, skipped on the quick path.
  bool ShouldRender(const vellomar::graphics::RenderContext& context) override;
  void Render(const vellomar::graphics::RenderContext& context) override;
  void SetFlag(bool flag) { flag_ = flag; }
  bool GetFlag() const { return flag_; }

 private:
  CDesignView* view_;
  bool flag_ = true;
};

class LegacyDrawModelServices : public vellomar::graphics::RenderStage {
 public:
  explicit LegacyDrawModelServices(CDesignView* view) : view_(view) {}
  void Render(const vellomar::graphics::RenderContext& context) override;

 private:
  CDesignView* view_;
};

class CDesignView : public CDrawingBase, public IDesignView {
 public:
  // The renderer comes from the factory (classic or newer by the switches).
  CDesignView();
  ~CDesignView() override;
  CDesignView(const CDesignView&) = delete;
  CDesignView& operator=(const CDesignView&) = delete;

  // --- the drawing stacks (CDrawingBase's, reached through both bases) ---
  using CDrawingBase::PopTransform;
  using CDrawingBase::PushTransform;
  void PushTransform(const mirova::geometry::CTransform& transform) override {
    CDrawingBase::PushTransform(transform);
  }
  void PopTransform() override { CDrawingBase::PopTransform(); }
  // Annotations place their text with apply set: the helper's model-view
  // matrix then becomes the world view times the whole stack, so that what
  // they draw in the placed frame lands where the stack says.
  void PushTransform(const mirova::geometry::CTransform& transform, bool apply) override;
  void PopTransform(bool apply) override;

  // --- IModelView ---------------------------------------------------------
  void Draw(bool present) override;
  mirova::gl::IDrawingHelper* GetDrawingHelper() override;
  CVellomarModel* GetModel() override { return model_; }
  void SetModel(CVellomarModel* model) override;
  const CViewDefinition* GetViewDefinitionConst() const override;
  CViewDefinition* GetViewDefinition() override;
  void SetImageSize(int /*width*/, int /*height*/) override {}
  void GetViewportSize(int& width, int& height) override;
  void ViewportToWindow(double x, double y, double& windowX, double& windowY) override;
  void WindowToViewport(double x, double y, double& viewportX, double& viewportY) override;
  void SetFrustumBounds(double /*left*/, double /*right*/, double /*bottom*/, double /*top*/) override {}
  bool GetFrustumBounds(double& left, double& right, double& bottom, double& top) override;
  using IModelView::GetPickRay;
  mirova::geometry::CLine3d GetPickRay(int x, int y) override;
  double PixelsToModel(double pixels, const mirova::geometry::CPoint3d& point) override;
  double ScaledPixelsToModel(double pixels, const mirova::geometry::CPoint3d& point) override;
  double ScaledPixelsToModel2(double pixels, const mirova::geometry::CPoint3d& point) override;
  double SetPixelScale(double scale) override;
  double GetPixelScale() override { return pixelScale_; }
  mirova::geometry::CVector3d PixelsToModelVector(double pixels, const mirova::geometry::CPoint3d& point) override;
  bool ModelToWindow(const mirova::geometry::CPoint3d& local, mirova::geometry::CPoint3d& window) override;
  bool WindowToModel(const mirova::geometry::CPoint3d& window, mirova::geometry::CPoint3d& local) override;
  int GetDisplayMode() override { return displayMode_; }
  int GetDetailFlags() override;
  void PushDetailFlags(int flags) override;
  int PopDetailFlags() override;
  bool IsFullDetail() override;
  bool IsLevelOfDetailEnabled() override { return lodEnabled_; }
  void SetLevelOfDetailEnabled(bool enabled) override { lodEnabled_ = enabled; }
  double GetLastFrameTime() override;
  double GetLastFullDetailTime() override { return lastFullDetailTime_; }
  double GetAverageFrameTime() override;
  void SetAnimationInterval(double seconds) override;
  // Transitions ask for their next frame this way: the delay becomes the
  // animation interval and the view is invalidated, so that the frame drawn
  // starts the timer that steps them again.
  void ScheduleRedraw(double seconds) override { SetAnimationInterval(seconds); }
  void SetCamera(const CCamera& camera, double seconds) override;
  void DrawPoint(const mirova::geometry::CPoint3d& point, double size) override;
  void DrawStyledLine(const mirova::geometry::CPoint3d& start, const mirova::geometry::CPoint3d& end,
                      mirova::utils::CColor color, double width, const mirova::gl::LineStipplePattern& pattern) override;
  void DrawLine(const mirova::geometry::CPoint3d& start, const mirova::geometry::CPoint3d& end) override;
  void DrawStippledPolyline(const std::vector<mirova::geometry::CPoint3d>& points,
                            const mirova::gl::LineStipplePattern& pattern, double width, bool closed) override;
  void DrawStippledPolylineEx(const std::vector<mirova::geometry::CPoint3d>& points,
                              const mirova::gl::LineStipplePattern& pattern, bool closed, bool depthTest) override;
  void DrawText(const mirova::geometry::CPoint3d& point, const mirova::utils::mirova_ustring& text,
                mirova::utils::CColor color, const TextRenderer::FontDescription& font, int alignment,
                int flags) override;
  mirova::utils::IntRect GetTextBounds(const mirova::geometry::CPoint3d& window,
                                       const mirova::utils::mirova_ustring& text,
                                       const TextRenderer::FontDescription& font, int alignment) override;
  void SetLineWidth(double width) override;
  double GetLineWidth() override;
  void PushPolygonOffset(bool enable, float factor, float units) override;
  void PopPolygonOffset() override;
  void SetColorRGBA(double red, double green, double blue, double alpha) override;
  void SetColor(mirova::utils::CColor color) override;
  mirova::utils::CColor GetColor() override { return currentColor_; }
  void MakeCurrent() override;
  void PushEditInstance(CComponentInstance* instance) override;
  void PopEditInstance() override;
  int GetEditPathDepth() override { return editPath_.GetLength(); }
  CInstancePath* GetEditPath() override { return &editPath_; }
  bool IsHiddenByEditContext(const CEntity* entity) const override;
  int GetDrawState() const override;
  void PushDrawState(int state) override { drawStateStack_.push_back(state); }
  void PopDrawState() override;
  void PushDrawStateFor(CVellomarModel* model) override;
  void PopDrawStateFor() override { PopDrawState(); }
  double GetOutputScale() override { return outputScale_; }
  void SetOutputScale(double scale) override { outputScale_ = scale; }
  CLayer* GetCurrentLayer() const override;
  void PushLayer(CLayer* layer) override;
  void PopLayer() override;
  bool PushMaterial(CMaterial* material) override;
  bool PopMaterial() override;
  CMaterial* GetCurrentMaterial() const override;
  CCustomLineStyle* GetCurrentLineStyle() override;
  CRenderingOptions* GetRenderingOptions() override;
  CQdxStyle* GetActiveStyle() override;
  mirova::utils::CColor GetForegroundColor() override;
  mirova::utils::CColor GetBackgroundColor() override;
  mirova::utils::CColor GetColorForType(int type) override;
  mirova::utils::CColor GetColorForLine(const mirova::geometry::CPoint3d& start,
                                        const mirova::geometry::CPoint3d& end) override;
  void ResetGraphics() override;
  void SetScreenMetrics(const ScreenMetrics& metrics) override { screenMetrics_ = metrics; }
  ScreenMetrics GetScreenMetrics() override { return screenMetrics_; }
  bool HasDrawingContext() override;

  // --- IDesignView ---------------------------------------------------------
  void PushWindowFilter(double x1, double y1, double x2, double y2) override;
  void PushPickFilter(int x, int y, int aperture) override;
  void PushCrossingFilter(double x1, double y1, double x2, double y2) override;
  void PushWindowFilter(WindowPoint first, WindowPoint second) override;
  void PushCrossingFilter(WindowPoint first, WindowPoint second) override;
  void PushSelectAllFilter() override;
  void ZoomAbout(int x, int y, double factor) override;
  bool ZoomFieldOfView(double factor) override;
  // Degenerate rectangles change nothing.
  void ZoomWindow(WindowPoint first, WindowPoint second) override;
  // The whole model for null; 2D in image pan/zoom mode.
  void ZoomExtents(CEntity* entity, const mirova::geometry::CBoundingBox3d* bounds) override;
  // From perspective to parallel the scale at the view's centre point stays.
  void SetPerspective(bool perspective) override;
  void BeginCameraChange() override;
  void EndCameraChange(int reason) override;
  void FlushCameraChange() override;
  void ClearCameraHistory() override;
  void SetDisplayMode(int mode) override { displayMode_ = mode; }
  void SkipNextFrameTiming() override;
  bool SwapAutopanEnabled(bool enabled) override;
  void Invalidate(bool /*erase*/) override {}
  void ClientToScreen(WindowPoint& /*point*/) override {}
  void ScreenToClient(WindowPoint& /*point*/) override {}
  void CaptureMouse() override {}
  // False outside image pan/zoom; (-1, -1) is the viewport centre. A matched
  // photo is dropped and "Changed To 3D" posted.
  bool LeaveImagePanZoom(int x, int y) override;
  void ShowTip(WindowPoint /*point*/, const mirova::utils::mirova_ustring& /*text*/, int /*kind*/) override {}
  void SetTipText(const mirova::utils::mirova_ustring& /*text*/, int /*kind*/) override {}
  void HideTip(int /*kind*/) override {}
  void SetTypedText(const mirova::utils::mirova_ustring& text) override;
  bool IsRedrawSlow() override;
  void ResetFrameStatistics() override;
  void OnModelLoaded() override {}
  void ResetViewState() override;
  void* GetToolOverlay() override { return nullptr; }
  bool GetViewFlag() override { return viewFlag_; }
  void SetViewFlag(bool flag) override { viewFlag_ = flag; }
  void SetRenderScaleC(double scale) override { renderScaleC_ = scale; }
  double GetRenderScaleC() override { return renderScaleC_; }
  void SetAnimation(IAnimation* animation) override;
  bool IsAnimating() override { return animation_ != nullptr && !animationPaused_; }
  IAnimation* GetAnimation() override { return animation_; }
  void PauseAnimation(bool pause) override;
  bool IsAnimationPaused() override { return animationPaused_; }
  void CommitCamera() override;
  // Through an off-screen view of this one, in tiles; format is the file's quality.
  bool RenderToImageFile(const mirova::utils::mirova_ustring& path, int width, int height,
                         bool transparentBackground, int format, bool scaleLines, bool antialias) override;
  bool ExportImage(const mirova::utils::mirova_ustring& path, int format) override;
  void BeginModelContext(bool keepPath) override;
  void EndModelContext(bool keepPath) override;
  int QueryViewFlags() override { return 0; }
  void SetViewTag(int tag) override { viewTag_ = tag; }
  int GetViewTag() override { return viewTag_; }
  ITextDrawingHelper* GetTextDrawingHelper() override { return &textHelper_; }
  ScaleRecord GetScaleRecord() override;
  CDrawingBase* GetDrawingStack() override { return this; }

  // --- the further operations of the view ---------------------------------
  // The context goes to the renderer (null included).
  virtual void SetDrawingContext(mirova::gl::IGLContext* context);
  virtual double GetRenderScaleA() { return renderScaleA_; }
  virtual void SetRenderScaleA(double scale) { renderScaleA_ = scale; }
  virtual double GetRenderScaleB() { return renderScaleB_; }
  virtual void SetRenderScaleB(double scale) { renderScaleB_ = scale; }
  virtual void PushViewFrustumFilter();
  // Zoom extents of the selection's drawing elements, with the parts of the
  // model outside an open component counted as shown.
  virtual void ZoomSelection();
  virtual bool IsPerspective();
  virtual void StartAnimationTimer() {}
  virtual void StopAnimationTimer() {}
  // The buffer whose depth the view's drawing leaves: the front buffer of a
  // window; off-screen views answer their colour attachment.
  virtual uint32_t GetDepthReadBuffer();
  // The camera's image zoom or pan differs from the photo's fitted values
  // (from zoom 1 and pan 0 when plain); false without a matched photo.
  virtual bool IsImagePanZoomModified(bool plain);
  virtual bool CanSetTwoPointPerspective();
  virtual bool IsTwoPointPerspective();
  // The active tool's bounds and those of every instance on the edit path.
  virtual mirova::geometry::CBoundingBox3d GetExtraBounds();
  // Behind the model at the horizon: the sky or the background.
  virtual mirova::utils::CColor GetHorizonBackgroundColor();
  virtual bool IsViewNameShown();
  virtual mirova::utils::mirova_ustring GetViewName(const mirova::geometry::CVector3d& direction);
  virtual void PresentFrame();
  virtual CToolManager* GetToolManager();
  // The front colour buffer into the image (BGRA bytes); the pack state is
  // restored after.
  virtual void RenderIntoImage(mirova::imageutils::ImageRep& image);
  virtual void ResetDrawingState();

  // --- the frame and its parts ---------------------------------------------
  // Pass 1 runs the active-tool stage, pass 0 (the quick path) skips it;
  // the rectangle is xmin, xmax, ymin, ymax.
  void Render(bool final, int pass, int cullingPixels, const double* rectangle = nullptr);
  // The near and far planes for what the frame will draw.
  void PrepareFrame();
  void DrawViewName();
  void DrawActiveTool();
  // What Render hands the renderer.
  vellomar::graphics::FrameParams MakeFrameParams(int cullingPixels, const double* rectangle);
  // min(width, height) × 0.05 × the helper's reduction, in pixels.
  float GetCullingTolerance();

  void SetRedrawDetailFlags(int flags) { redrawDetailFlags_ = flags; }
  int GetRedrawDetailFlags() const { return redrawDetailFlags_; }
  void ResetLevelOfDetail();
  // Attaches the surface; a renderer without fast feedback turns the
  // program's fast feedback off. Answers the renderer's capability.
  bool AttachRenderDevice(mirova::render_device::IPresentableSurface* surface);
  void CreateDeviceResources();
  // Null: the whole model again. False leaves the component unchanged.
  bool SetAnnotationComponent(CComponent* component);
  CComponent* GetAnnotationComponent() const { return annotationComponent_; }

  bool IsDrawing() const { return drawing_; }
  vellomar::graphics::IRenderer* GetRenderer() const { return renderer_.get(); }
  LevelOfDetailHelper* GetLevelOfDetailHelper() const { return lodHelper_.get(); }
  LODTimerCallback* GetLODTimer() const { return lodTimer_.get(); }
  CDesignViewDelegate* GetDelegate() const { return delegate_.get(); }
  LegacyDrawActiveTool& GetActiveToolStage() { return activeToolStage_; }
  const mirova::utils::mirova_ustring& GetTypedText() const { return typed_.text; }

  // --- the animation slot ---------------------------------------------------
  // The window timer's tick: one step of an unpaused animation; one that
  // answers false is stopped.
  void StepAnimation();
  // A paused animation goes on with one step at once.
  void ResumeAnimation();
  void PauseAnimationNow() { PauseAnimation(true); }
  void StopAnimationIfAny();
  double GetAnimationInterval() const { return animationInterval_; }
  // Toggles: a running animation is stopped and null answered. Otherwise
  // the slideshow from the selected scene (scene 0 selected when none is),
  // set running when play is true; null without scenes to play.
  CSlideshow* StartSlideshow(bool play);
  // On every mouse move: at 2 pixels from an edge an autopan starts (a
  // running one keeps its direction), away from the edges it stops.
  bool UpdateAutopan(int x, int y);
  void StopAutopan();
  bool IsAutopanning() const { return autopan_ != nullptr; }
  bool IsAutopanEnabled() const { return autopanEnabled_; }

  // --- camera commands ------------------------------------------------------
  // Makes a camera tool for a tool id; the tools' library installs it.
  using CameraToolFactory = CTool* (*)(int id);
  static void SetCameraToolFactory(CameraToolFactory factory);
  static CameraToolFactory GetCameraToolFactory();
  // The window's wheel: "WheelStyle" 0 reverses; one step of 1 is 10 %.
  void ZoomWheel(int x, int y, float amount);
  void ZoomAtPixel(int x, int y, double factor);
  void ToggleParallelProjection();
  void TogglePerspective();
  void ToggleTwoPointPerspective();
  void SetTwoPointPerspective();
  // Looks along the direction at the view's centre point from its distance;
  // nothing when already there.
  void SetStandardView(const mirova::geometry::CVector3d& direction, const mirova::geometry::CVector3d& up);
  // One of the seven standard-view commands (10501 to 10507).
  bool RunStandardViewCommand(int command);
  // The diagonal (+-1, +-1, +-1) of the model's axes nearest the direction.
  mirova::geometry::CVector3d ChooseIsoDirection(const mirova::geometry::CVector3d& direction);
  void SetIsoView(const mirova::geometry::CVector3d& diagonal);
  void ResetImagePanZoom(bool plain);
  // The model point under the pixel comes to the viewport centre.
  void CentreOnPixel(int x, int y);
  void NextCamera();
  void PreviousCamera();
  bool CanGoToNextCamera();
  bool CanGoToPreviousCamera();
  void SetImageOnlyCameraRestore(bool on);
  void OnSize(int width, int height);
  // Looks straight at the face (from its front as seen now) from the
  // distance that shows its outer loop whole.
  void AlignViewToFace(CFace* face);
  void AlignViewToSelectedFace();
  // The whole model, with the bounds of the active tool when it is the tool
  // (10631) that reports them.
  void ZoomExtentsForActiveTool();
  void LookAtAxesOrigin();
  // The model point at the viewport centre: sampled depth, else the centre
  // finder, else the eye.
  mirova::geometry::CPoint3d GetCentrePoint();

  // --- scenes -------------------------------------------------------------------
  // Moves the camera to the scene (through its transition when it asks for
  // one) and applies its settings; nothing for null.
  void ActivateScene(CViewPage* scene);
  void NextScene();
  void PreviousScene();
  bool HasSeveralScenes();
  // Stops counting at 2.
  int CountAnimatedScenes();
  // Inserted after the index (at 0 for a negative one) and selected; a
  // transition flag of 0 leaves the scene out of the slideshow. Null
  // without a model.
  CViewPage* AddScene(int index, int flags, const mirova::utils::mirova_ustring& name,
                      const mirova::utils::mirova_ustring& description, int transitionFlag, int value);
  CViewPage* AddSceneUnnamed(int index, int flags, int transitionFlag, int value) {
    return AddScene(index, flags, {}, {}, transitionFlag, value);
  }
  void DeleteScene(CViewPage* scene);
  void MoveSceneLeft(CViewPage* scene);
  void MoveSceneRight(CViewPage* scene);
  void MoveSceneTo(CViewPage* scene, int index);
  void UpdateScene(CViewPage* scene, int flags, bool checkPhoto);

  // --- the typed-value text, picking and the model context -----------------
  // Text empty, cursor 0, flag 1.
  void ClearTypedText();
  // False for a control character; else inserted at the cursor.
  bool InsertTypedChar(char16_t character);
  // Backspace and Delete answer whether they deleted; the moves answer false.
  bool HandleTypedKey(int key);
  int GetTypedCursor() const { return typed_.cursor; }
  int GetTypedFlag() const { return typed_.flag; }
  // The model point under the pixel: the picked one, else a depth from the
  // model's box along the pick line, lowered to the ground plane.
  mirova::geometry::CPoint3d PickPoint(int x, int y);
  // While a pick runs, depth estimates look through its ray and aperture.
  void SetActivePick(CPickHelper* pick) { activePick_ = pick; }
  CPickHelper* GetActivePick() const { return activePick_; }
  bool GetViewCorners(ViewCorners& out) override;

  // --- display switches and selection ---------------------------------------
  void SetRenderMode(int mode);
  void SetDrawHidden(bool on);
  void SetDrawHiddenGeometry(bool on);
  void SetDrawHiddenObjects(bool on);
  // Drops the section slices and, unless hidden geometry and objects are both
  // shown, removes hidden selected elements from the selection.
  void RefreshHiddenState();
  // 0 without options.
  int GetRenderMode();
  void ClearSelection();
  // Every pickable entity of the active component.
  void SelectAll();
  void SelectActiveComponentEntities();
  bool IsSingleFaceSelected();
  int GetReduction();
  int GetFrameCount() const { return frameCount_; }

  // The colour the view draws with after a reset.
  static mirova::utils::CColor GetDefaultDrawingColor();

 protected:
  // Off-screen views and tests bring their own renderer; onscreenEdge is the
  // edge flag the frame uses when "EdgeType" is 1.
  CDesignView(std::unique_ptr<vellomar::graphics::IRenderer> renderer, bool onscreenEdge);
  // The last word on a frame's record (the off-screen view places tiles).
  virtual void AdjustFrameParams(vellomar::graphics::FrameParams& /*params*/) {}

 private:
  void Construct();
  void ApplyPolygonOffset();
  void PushFilterVolume(double x1, double y1, double x2, double y2, bool crossing);
  // Zoom extents of these entities; null for the active component's.
  void ZoomExtentsOf(const std::vector<CDrawingElement*>* entities, const mirova::geometry::CBoundingBox3d* bounds);

  using PolygonOffsetRecord = std::tuple<bool, float, float>;

  // The helper's model-view matrix when the first applied transform came, and
  // how many applied transforms are pushed now.
  mirova::geometry::CMatrix4x4 worldModelView_;
  int appliedTransforms_ = 0;

  std::unique_ptr<LODTimerCallback> lodTimer_;
  std::unique_ptr<LevelOfDetailHelper> lodHelper_;
  bool lodEnabled_ = true;
  int redrawDetailFlags_ = 0;
  double lastFullDetailTime_ = 0.0;
  double frameTimeSum_ = 0.0;
  int frameCount_ = 0;
  LegacyDrawAnnotations annotationsStage_{this};
  LegacyDrawActiveTool activeToolStage_{this};
  LegacyDrawModelServices modelServicesStage_{this};
  CComponent* annotationComponent_ = nullptr;
  int displayMode_ = 0;
  int savedDisplayMode_ = 0;
  int viewTag_ = 0;
  std::vector<CLayer*> layerStack_;
  std::vector<CMaterial*> materialStack_;
  std::vector<CCustomLineStyle*> lineStyleStack_;
  std::vector<int> drawStateStack_;
  CInstancePath editPath_;
  mirova::utils::CColor currentColor_;
  std::vector<PolygonOffsetRecord> polygonOffsetStack_;
  double pixelScale_ = 1.0;
  double outputScale_ = 1.0;
  double renderScaleA_ = 1.0;
  double renderScaleB_ = 1.0;
  double renderScaleC_ = 1.0;
  ScreenMetrics screenMetrics_;
  vellomar::graphics::TextDrawingHelper textHelper_;
  CGLTextImageCache textImageCache_;
  IAnimation* animation_ = nullptr;
  bool animationPaused_ = false;
  double animationInterval_ = 0.0;
  bool autopanEnabled_ = true;
  CAutopanAnimation* autopan_ = nullptr;
  std::unique_ptr<CDesignViewDelegate> delegate_;
  struct TypedText {
    mirova::utils::mirova_ustring text;
    int cursor = 0;
    int flag = 1;
  };
  TypedText typed_;
  CPickHelper* activePick_ = nullptr;
  bool viewFlag_ = false;
  bool drawing_ = false;
  std::unique_ptr<vellomar::graphics::IRenderer> renderer_;
  CVellomarModel* model_ = nullptr;
  bool onscreenEdgeFlag_ = true;
};
