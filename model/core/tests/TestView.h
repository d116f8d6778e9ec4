// A view the drawing elements can ask: answers what a test sets, converts
// through a view definition when the test gives one, and draws nothing. It
// has no transform stack of its own (pushes are dropped, the transform is the
// identity); a test that needs one overrides the transform operations.
#pragma once

#include <vector>

#include "common/geometry/transform.h"
#include "common/utils/gl/drawing_helper.h"
#include "model/components/instance_path.h"
#include "model/core/design_view.h"
#include "model/scenes/rendering_options.h"
#include "model/scenes/view_definition.h"
#include "model/styles/geom_filter.h"

namespace testentities {

// Tests steer the view through its public fields and read the effect through the interface. The
// pointer fields are not owned, so what they point at must outlive its use here. Many operations
// call each other through virtual calls: overriding GetTransform, GetDrawingHelper or
// GetScaleRecord also changes the conversions, colours and widths built on them.
class TestView : public IDesignView {
 public:
  using CPoint3d = mirova::geometry::CPoint3d;
  using CTransform = mirova::geometry::CTransform;
  using CVector3d = mirova::geometry::CVector3d;
  using CColor = mirova::utils::CColor;
  using mirova_ustring = mirova::utils::mirova_ustring;

  // --- the drawing stacks: none -------------------------------------------
  bool HasTransform() const override { return false; }
  // ModelToWindow, PixelsToModel and PixelsToModelVector all ask this operation, so one override
  // moves them together.
  const CTransform& GetTransform() const override { return Identity(); }
  // WindowToModel goes back through this one. A test that overrides GetTransform must override
  // this too, or a point sent to the window and back will not return to its start.
  const CTransform& GetInverseTransform() const override { return Identity(); }
  CPoint3d GetLocalEyePoint() const override { return {}; }
  CVector3d GetLocalViewDirection() const override { return {0, 0, 1}; }
  void SetEye(const CPoint3d&, const CVector3d&) override {}
  mirova::geometry::IGeomFilter* GetFilter() override { return nullptr; }
  void ClearFilters() override {}
  // The filter is handed over with the push. No stack keeps it, so it is deleted at once and the
  // caller must not use it afterwards; PopFilter has nothing left to free.
  void PushFilter(mirova::geometry::IGeomFilter* filter) override { delete filter; }
  void PopFilter() override {}
  void PushSectionPlane(CSectionPlane*) override {}
  void PopSectionPlane() override {}
  void SetSectionCutting(bool) override {}
  CSectionClipper* GetSectionClipper() override { return nullptr; }

  // --- the model view -----------------------------------------------------
  void Draw(bool) override {}
  mirova::gl::IDrawingHelper* GetDrawingHelper() override { return nullptr; }
  CVellomarModel* GetModel() override { return nullptr; }
  void SetModel(CVellomarModel*) override {}
  const CViewDefinition* GetViewDefinitionConst() const override { return viewDefinition; }
  CViewDefinition* GetViewDefinition() override { return viewDefinition; }
  void SetImageSize(int, int) override {}
  // Without a view definition the viewport is 0 by 0, so a caller that divides by the size has to
  // expect zero.
  void GetViewportSize(int& width, int& height) override {
    width = viewDefinition != nullptr ? static_cast<int>(viewDefinition->GetViewportWidth()) : 0;
    height = viewDefinition != nullptr ? static_cast<int>(viewDefinition->GetViewportHeight()) : 0;
  }
  // Window and viewport coordinates are the same here: (10, 20) comes back as (10, 20), in both
  // directions.
  void ViewportToWindow(double x, double y, double& windowX, double& windowY) override {
    windowX = x;
    windowY = y;
  }
  void WindowToViewport(double x, double y, double& viewportX, double& viewportY) override {
    viewportX = x;
    viewportY = y;
  }
  void SetFrustumBounds(double, double, double, double) override {}
  bool GetFrustumBounds(double& left, double& right, double& bottom, double& top) override {
    // All four bounds are written although the answer is false, so a caller that ignores the
    // result still reads defined values.
    left = right = bottom = top = 0.0;
    return false;
  }
  mirova::geometry::CLine3d GetPickRay(int x, int y) override {
    // With no view definition the caller gets a default-constructed line, with no sign of failure.
    return viewDefinition != nullptr ? viewDefinition->GetPickRay(x, y) : mirova::geometry::CLine3d();
  }
  using IModelView::GetPickRay;
  // The point is given in local coordinates and is taken through the transform before the
  // definition measures at it. The answer is 0 without a definition, and the scaled variants below
  // then give 0 as well.
  double PixelsToModel(double pixels, const CPoint3d& point) override {
    if (viewDefinition == nullptr) return 0.0;
    return viewDefinition->PixelsToModelLength(pixels, GetTransform().TransformPoint(point));
  }
  double ScaledPixelsToModel(double pixels, const CPoint3d& point) override {
    // The pixel scale multiplies the finished length: if 5 pixels measure 0.1 at the point, a
    // scale of 2 gives 0.2.
    return PixelsToModel(pixels, point) * GetPixelScale();
  }
  double ScaledPixelsToModel2(double pixels, const CPoint3d& point) override {
    return ScaledPixelsToModel(pixels, point);
  }
  // Returns the scale it replaces, so that a caller can set its own and put the former one back
  // afterwards.
  double SetPixelScale(double scale) override {
    const double previous = scales.values[0];
    scales.values[0] = scale;
    return previous;
  }
  // Reads through GetScaleRecord and not from the field. An override of that operation therefore
  // decides the scale, even after SetPixelScale has written the field.
  double GetPixelScale() override { return GetScaleRecord().values[0]; }
  // Divides the length by the transform's scale on each axis, so that the vector has the wanted
  // size once the transform is applied. A length of 6 with factors (2, 3, 0) gives (3, 2, 6): an
  // axis with factor 0 keeps the undivided length, which avoids a division by zero.
  CVector3d PixelsToModelVector(double pixels, const CPoint3d& point) override {
    const double length = ScaledPixelsToModel(pixels, point);
    const CVector3d axes = GetTransform().GetScaleFactors();
    return {axes.x != 0 ? length / axes.x : length, axes.y != 0 ? length / axes.y : length,
            axes.z != 0 ? length / axes.z : length};
  }
  bool ModelToWindow(const CPoint3d& local, CPoint3d& window) override {
    // On this path window is left untouched, so the caller must check the result before reading
    // it.
    if (viewDefinition == nullptr) return false;
    return viewDefinition->WorldToScreen(GetTransform().TransformPoint(local), window);
  }
  // The way back from ModelToWindow: first from the screen to the world, then through the inverse
  // transform. The output is written only on success; on failure it keeps its former value.
  bool WindowToModel(const CPoint3d& window, CPoint3d& local) override {
    CPoint3d world;
    if (viewDefinition == nullptr || !viewDefinition->ScreenToModel(window, world)) return false;
    local = GetInverseTransform().TransformPoint(world);
    return true;
  }
  int GetDisplayMode() override { return 0; }
  // The last pushed flags are in force on their own and are not combined with those below. With
  // nothing pushed the answer is 511.
  int GetDetailFlags() override { return detailFlags.empty() ? 511 : detailFlags.back(); }
  void PushDetailFlags(int flags) override { detailFlags.push_back(flags); }
  // Returns the flags that were in force before the pop. After a single push of 3, three pops
  // answer 3, 511 and 511; the empty check is needed because pop_back on an empty vector is
  // undefined.
  int PopDetailFlags() override {
    const int top = GetDetailFlags();
    if (!detailFlags.empty()) detailFlags.pop_back();
    return top;
  }
  // The whole value is compared, so a pushed 511 counts as full detail just as an empty stack
  // does.
  bool IsFullDetail() override { return GetDetailFlags() == 511; }
  bool IsLevelOfDetailEnabled() override { return false; }
  void SetLevelOfDetailEnabled(bool) override {}
  double GetLastFrameTime() override { return 0.0; }
  double GetLastFullDetailTime() override { return 0.0; }
  double GetAverageFrameTime() override { return 0.0; }
  void SetAnimationInterval(double) override {}
  void SetCamera(const CCamera&, double) override {}
  void DrawPoint(const CPoint3d&, double) override {}
  void DrawStyledLine(const CPoint3d&, const CPoint3d&, CColor, double, const mirova::gl::LineStipplePattern&) override {}
  void DrawLine(const CPoint3d&, const CPoint3d&) override {}
  void DrawStippledPolyline(const std::vector<CPoint3d>&, const mirova::gl::LineStipplePattern&, double,
                            bool) override {}
  void DrawStippledPolylineEx(const std::vector<CPoint3d>&, const mirova::gl::LineStipplePattern&, bool,
                              bool) override {}
  void DrawText(const CPoint3d&, const mirova_ustring&, CColor, const TextRenderer::FontDescription&, int,
                int) override {}
  mirova::utils::IntRect GetTextBounds(const CPoint3d&, const mirova_ustring&, const TextRenderer::FontDescription&,
                                       int) override {
    return {};
  }
  void SetLineWidth(double width) override {
    lineWidth = width;
    // GetDrawingHelper answers null here, so this step runs only for a derived view that supplies
    // a helper. The width is stored in both cases.
    if (mirova::gl::IDrawingHelper* helper = GetDrawingHelper()) helper->SetLineWidthScale(width);
  }
  double GetLineWidth() override { return lineWidth; }
  void PushPolygonOffset(bool, float, float) override {}
  void PopPolygonOffset() override {}
  void SetColorRGBA(double red, double green, double blue, double alpha) override {
    // Goes through SetColor so that its rule for a packed value of 0 holds for this form too.
    SetColor(CColor(red, green, blue, alpha));
  }
  // The last drawing colour is kept.
  void SetColor(CColor color) override {
    // A colour whose packed value is 0 changes nothing: the former colour stays, and the helper is
    // not called.
    if (color.GetPacked() == 0) return;
    drawColor = color;
    if (mirova::gl::IDrawingHelper* helper = GetDrawingHelper()) helper->Color(color);
  }
  CColor GetColor() override { return drawColor; }
  void MakeCurrent() override {}
  void PushEditInstance(CComponentInstance*) override {}
  void PopEditInstance() override {}
  // The depth follows the path field alone. PushEditInstance and PopEditInstance do nothing, so a
  // test sets up an edit context by filling the path.
  int GetEditPathDepth() override { return path.GetLength(); }
  CInstancePath* GetEditPath() override { return &path; }
  // Compares addresses with the one excluded entity; its parents and children are not considered.
  bool IsHiddenByEditContext(const CEntity* entity) const override { return entity == excluded; }
  // Answers the field whatever was pushed, since the draw state pushes are dropped.
  int GetDrawState() const override { return editKind; }
  void PushDrawState(int) override {}
  void PopDrawState() override {}
  void PushDrawStateFor(CVellomarModel*) override {}
  void PopDrawStateFor() override {}
  double GetOutputScale() override { return scales.values[1]; }
  void SetOutputScale(double scale) override { scales.values[1] = scale; }
  // The layer comes from the field; PushLayer and PopLayer do not change it.
  CLayer* GetCurrentLayer() const override { return inheritedLayer; }
  void PushLayer(CLayer*) override {}
  void PopLayer() override {}
  // Reports success although the material is not kept: GetCurrentMaterial goes on answering
  // inheritedMaterial.
  bool PushMaterial(CMaterial*) override { return true; }
  bool PopMaterial() override { return true; }
  CMaterial* GetCurrentMaterial() const override { return inheritedMaterial; }
  CCustomLineStyle* GetCurrentLineStyle() override { return nullptr; }
  CRenderingOptions* GetRenderingOptions() override { return &options; }
  CQdxStyle* GetActiveStyle() override { return nullptr; }
  // Both base colours are read from the options at each call, so a change made through
  // GetRenderingOptions shows at once.
  CColor GetForegroundColor() override { return options.GetForegroundColor(); }
  CColor GetBackgroundColor() override { return options.GetBackgroundColor(); }
  // The type is ignored, so every type gets the foreground colour.
  CColor GetColorForType(int) override { return GetForegroundColor(); }
  // No axis colours: 0.
  CColor GetColorForLine(const CPoint3d&, const CPoint3d&) override { return {}; }
  void ResetGraphics() override {}
  void SetScreenMetrics(const ScreenMetrics& metrics) override { screenMetrics = metrics; }
  ScreenMetrics GetScreenMetrics() override { return screenMetrics; }

  // --- the interactive view -----------------------------------------------
  void PushWindowFilter(double, double, double, double) override {}
  void PushPickFilter(int, int, int) override {}
  void PushCrossingFilter(double, double, double, double) override {}
  void PushWindowFilter(WindowPoint, WindowPoint) override {}
  void PushCrossingFilter(WindowPoint, WindowPoint) override {}
  void PushSelectAllFilter() override {}
  void ZoomAbout(int, int, double) override {}
  bool ZoomFieldOfView(double) override { return false; }
  void ZoomWindow(WindowPoint, WindowPoint) override {}
  void ZoomExtents(CEntity*, const mirova::geometry::CBoundingBox3d*) override {}
  void SetPerspective(bool) override {}
  void BeginCameraChange() override {}
  void EndCameraChange(int) override {}
  void FlushCameraChange() override {}
  void ClearCameraHistory() override {}
  void SetDisplayMode(int) override {}
  void SkipNextFrameTiming() override {}
  // Answers true whatever was passed in before, because no state is kept.
  bool SwapAutopanEnabled(bool) override { return true; }
  void Invalidate(bool) override {}
  void ClientToScreen(WindowPoint&) override {}
  void ScreenToClient(WindowPoint&) override {}
  void CaptureMouse() override {}
  bool LeaveImagePanZoom(int, int) override { return false; }
  void ShowTip(WindowPoint, const mirova_ustring&, int) override {}
  void SetTipText(const mirova_ustring&, int) override {}
  void HideTip(int) override {}
  void SetTypedText(const mirova_ustring&) override {}
  bool IsRedrawSlow() override { return false; }
  void ResetFrameStatistics() override {}
  void OnModelLoaded() override {}
  void ResetViewState() override {}
  void* GetToolOverlay() override { return nullptr; }
  bool GetViewFlag() override { return false; }
  void SetViewFlag(bool) override {}
  void SetAnimation(IAnimation*) override {}
  bool IsAnimating() override { return false; }
  IAnimation* GetAnimation() override { return nullptr; }
  void PauseAnimation(bool) override {}
  bool IsAnimationPaused() override { return false; }
  void CommitCamera() override {}
  // Reports failure, as no image is written.
  bool RenderToImageFile(const mirova_ustring&, int, int, bool, int, bool, bool) override { return false; }
  bool ExportImage(const mirova_ustring&, int) override { return false; }
  void BeginModelContext(bool) override {}
  void EndModelContext(bool) override {}
  int QueryViewFlags() override { return 0; }
  void SetViewTag(int) override {}
  int GetViewTag() override { return 0; }
  ITextDrawingHelper* GetTextDrawingHelper() override { return nullptr; }
  // Returned by value: to change the view's scales, use the setters or the public field and not
  // the returned record.
  ScaleRecord GetScaleRecord() override { return scales; }
  CDrawingBase* GetDrawingStack() override { return nullptr; }

  // Built on first use and shared by all views, so the references given out stay valid after a
  // view is gone.
  static const CTransform& Identity() {
    static const CTransform identity;
    return identity;
  }

  CInstancePath path;
  int editKind = 0;
  const CEntity* excluded = nullptr;
  CLayer* inheritedLayer = nullptr;
  CMaterial* inheritedMaterial = nullptr;
  CRenderingOptions options;
  CColor drawColor;
  // Both view-definition slots answer it.
  CViewDefinition* viewDefinition = nullptr;
  // Slot 0 holds the pixel scale and slot 1 the output scale.
  ScaleRecord scales;
  ScreenMetrics screenMetrics;
  double lineWidth = 1.0;
  // A stack whose last element is in force.
  std::vector<int> detailFlags;
};

}  // namespace testentities
