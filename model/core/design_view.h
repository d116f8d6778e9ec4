// What the kernel asks of the view that draws or picks it: the drawing stacks,
// the model view as drawing code sees it, and the interactive view. The view
// layer implements them; every operation is declared in its fixed slot order,
// and the kernel's own extras follow the slots of each interface.
#pragma once

#include <vector>

#include "common/geometry/line3d.h"
#include "common/geometry/point3d.h"
#include "common/geometry/tolerance.h"
#include "common/geometry/unit_vector3d.h"
#include "common/geometry/vector3d.h"
#include "common/utils/color.h"
#include "common/utils/int_rect.h"
#include "common/utils/ustring.h"

namespace mirova::geometry {
class CBoundedLine3d;
class CBoundingBox3d;
class CPlane3d;
class CTransform;
class IGeomFilter;
}  // namespace mirova::geometry
namespace mirova::gl {
class IDrawingHelper;
class LineStipplePattern;
}  // namespace mirova::gl
namespace TextRenderer {
struct FontDescription;
}
class CCamera;
class CComponentInstance;
class CCustomLineStyle;
class CDrawingBase;
class CDrawingElement;
class CEntity;
class CInstancePath;
class CLayer;
class CMaterial;
class CQdxStyle;
class CRenderingOptions;
class CSectionClipper;
class CSectionPlane;
class CSelectionSet;
class CViewDefinition;
class CVellomarModel;
class IAnimation;
class IDesignView;
class ITextDrawingHelper;

// The drawing-context stacks of a view: transforms, eye, geometry filters and
// section planes.
class IDrawingBase {
 public:
  virtual ~IDrawingBase() = default;
  // Composes the transform onto the top (applied first); the eye, the filter
  // and the section planes follow into the new level.
  virtual void PushTransform(const mirova::geometry::CTransform& transform) = 0;
  virtual void PopTransform() = 0;
  virtual bool HasTransform() const = 0;
  // The top: the identity when the stack is empty.
  virtual const mirova::geometry::CTransform& GetTransform() const = 0;
  virtual const mirova::geometry::CTransform& GetInverseTransform() const = 0;
  // The eye and the view direction in the current frame: the origin and
  // (0,0,1) before any eye is set.
  virtual mirova::geometry::CPoint3d GetLocalEyePoint() const = 0;
  virtual mirova::geometry::CVector3d GetLocalViewDirection() const = 0;
  // Both in world coordinates; the eye stacks restart from them.
  virtual void SetEye(const mirova::geometry::CPoint3d& eye, const mirova::geometry::CVector3d& direction) = 0;
  // The top of the filter stack; null when nothing filters. A pushed null
  // turns filtering off until it is popped.
  virtual mirova::geometry::IGeomFilter* GetFilter() = 0;
  virtual void ClearFilters() = 0;
  // Takes ownership.
  virtual void PushFilter(mirova::geometry::IGeomFilter* filter) = 0;
  virtual void PopFilter() = 0;
  // A component's active section plane clips what is drawn inside it.
  virtual void PushSectionPlane(CSectionPlane* plane) = 0;
  virtual void PopSectionPlane() = 0;
  virtual void SetSectionCutting(bool cutting) = 0;
  // The view's active section planes; null when it has none.
  virtual CSectionClipper* GetSectionClipper() = 0;

  // Annotations push their placement with apply set, so that a view that
  // draws through a helper moves the helper's model-view matrix along;
  // without a helper there is nothing more to do than the plain push.
  virtual void PushTransform(const mirova::geometry::CTransform& transform, bool /*apply*/) {
    PushTransform(transform);
  }
  virtual void PopTransform(bool /*apply*/) { PopTransform(); }
};

// The model view as drawing code sees it: model, view definition, coordinate
// conversion, drawing primitives, colours, edit path and level of detail.
// A class that implements both this and a drawing-stack class (which also
// implement the two transform operations) overrides them once more.
class IModelView : public virtual IDrawingBase {
 public:
  using IDrawingBase::PopTransform;
  using IDrawingBase::PushTransform;
  // Something drawn into a model view alone has no transform stack.
  void PushTransform(const mirova::geometry::CTransform& /*transform*/) override {}
  void PopTransform() override {}

  // What GetScreenMetrics answers: the pixels per inch across and down, and
  // a scale.
  struct ScreenMetrics {
    float x = 96.0f;
    float y = 96.0f;
    float scale = 1.0f;
  };

  // One frame of the view.
  virtual void Draw(bool present) = 0;
  virtual mirova::gl::IDrawingHelper* GetDrawingHelper() = 0;
  // Null before a model is set.
  virtual CVellomarModel* GetModel() = 0;
  virtual void SetModel(CVellomarModel* model) = 0;
  // Two entries for the same object.
  virtual const CViewDefinition* GetViewDefinitionConst() const = 0;
  virtual CViewDefinition* GetViewDefinition() = 0;
  virtual void SetImageSize(int width, int height) = 0;
  virtual void GetViewportSize(int& width, int& height) = 0;
  // Off-screen tiles shift by their origin; other views answer the point.
  virtual void ViewportToWindow(double x, double y, double& windowX, double& windowY) = 0;
  virtual void WindowToViewport(double x, double y, double& viewportX, double& viewportY) = 0;
  virtual void SetFrustumBounds(double left, double right, double bottom, double top) = 0;
  // True when an explicit frustum is set.
  virtual bool GetFrustumBounds(double& left, double& right, double& bottom, double& top) = 0;
  // The line through a window pixel.
  virtual mirova::geometry::CLine3d GetPickRay(int x, int y) = 0;
  // The model length the pixels cover at a point of the current frame.
  virtual double PixelsToModel(double pixels, const mirova::geometry::CPoint3d& point) = 0;
  // PixelsToModel times the pixel scale (two entries, one answer).
  virtual double ScaledPixelsToModel(double pixels, const mirova::geometry::CPoint3d& point) = 0;
  virtual double ScaledPixelsToModel2(double pixels, const mirova::geometry::CPoint3d& point) = 0;
  // Answers the previous scale.
  virtual double SetPixelScale(double scale) = 0;
  virtual double GetPixelScale() = 0;
  // The scaled length on each axis of the current frame.
  virtual mirova::geometry::CVector3d PixelsToModelVector(double pixels, const mirova::geometry::CPoint3d& point) = 0;
  // A point of the current frame in window pixels: x to the right, y
  // downward, depth 0 to 1; false when it cannot be projected.
  virtual bool ModelToWindow(const mirova::geometry::CPoint3d& local, mirova::geometry::CPoint3d& window) = 0;
  // The way back, from a window point with its depth.
  virtual bool WindowToModel(const mirova::geometry::CPoint3d& window, mirova::geometry::CPoint3d& local) = 0;
  // 0 normally, 3 inside a model context, 4 while extents are measured (no
  // depth read-back).
  virtual int GetDisplayMode() = 0;
  // The detail mask of the frame and its stack.
  virtual int GetDetailFlags() = 0;
  virtual void PushDetailFlags(int flags) = 0;
  virtual int PopDetailFlags() = 0;
  virtual bool IsFullDetail() = 0;
  virtual bool IsLevelOfDetailEnabled() = 0;
  virtual void SetLevelOfDetailEnabled(bool enabled) = 0;
  // Seconds.
  virtual double GetLastFrameTime() = 0;
  virtual double GetLastFullDetailTime() = 0;
  // 0 when no frame was timed since the last reset.
  virtual double GetAverageFrameTime() = 0;
  virtual void SetAnimationInterval(double seconds) = 0;
  // The camera becomes the view's, moved there over `seconds` (up to 0.1: at
  // once).
  virtual void SetCamera(const CCamera& camera, double seconds) = 0;
  virtual void DrawPoint(const mirova::geometry::CPoint3d& point, double size) = 0;
  virtual void DrawStyledLine(const mirova::geometry::CPoint3d& start, const mirova::geometry::CPoint3d& end,
                              mirova::utils::CColor color, double width,
                              const mirova::gl::LineStipplePattern& pattern) = 0;
  // Trimmed by the section planes; nothing when none of it remains.
  virtual void DrawLine(const mirova::geometry::CPoint3d& start, const mirova::geometry::CPoint3d& end) = 0;
  virtual void DrawStippledPolyline(const std::vector<mirova::geometry::CPoint3d>& points,
                                    const mirova::gl::LineStipplePattern& pattern, double width, bool closed) = 0;
  virtual void DrawStippledPolylineEx(const std::vector<mirova::geometry::CPoint3d>& points,
                                      const mirova::gl::LineStipplePattern& pattern, bool closed,
                                      bool depthTest) = 0;
  // At the window position of the point.
  virtual void DrawText(const mirova::geometry::CPoint3d& point, const mirova::utils::mirova_ustring& text,
                        mirova::utils::CColor color, const TextRenderer::FontDescription& font, int alignment,
                        int flags) = 0;
  // Alignment 1 centres the rectangle on the point, 2 ends it there.
  virtual mirova::utils::IntRect GetTextBounds(const mirova::geometry::CPoint3d& window,
                                               const mirova::utils::mirova_ustring& text,
                                               const TextRenderer::FontDescription& font, int alignment) = 0;
  virtual void SetLineWidth(double width) = 0;
  virtual double GetLineWidth() = 0;
  // Pushed and applied; the pop restores the state before.
  virtual void PushPolygonOffset(bool enable, float factor, float units) = 0;
  virtual void PopPolygonOffset() = 0;
  // Channels 0 to 1.
  virtual void SetColorRGBA(double red, double green, double blue, double alpha) = 0;
  // The colour of what the view draws next, on the drawing helper too; a
  // packed value of 0 leaves it unchanged.
  virtual void SetColor(mirova::utils::CColor color) = 0;
  virtual mirova::utils::CColor GetColor() = 0;
  virtual void* MapEntity(void* entity) { return entity; }
  virtual bool QueryFlag() { return false; }
  virtual void MakeCurrent() = 0;
  // The instance joins the edit path with its draw state.
  virtual void PushEditInstance(CComponentInstance* instance) = 0;
  virtual void PopEditInstance() = 0;
  // Instances on the path, plus one for a leaf.
  virtual int GetEditPathDepth() = 0;
  // Instances from the root, and a leaf.
  virtual CInstancePath* GetEditPath() = 0;
  // Draw state 3 with "InactiveHidden" on, or 2 with "InstanceHidden" on;
  // never instances, groups and images.
  virtual bool IsHiddenByEditContext(const CEntity* entity) const = 0;
  // 0 the active context, 1 the open instance, 2 another instance of the open
  // definition, 3 outside the open component; 0 when none is pushed.
  virtual int GetDrawState() const = 0;
  virtual void PushDrawState(int state) = 0;
  virtual void PopDrawState() = 0;
  // 0 when nothing is open for editing, else 3.
  virtual void PushDrawStateFor(CVellomarModel* model) = 0;
  virtual void PopDrawStateFor() = 0;
  virtual double GetOutputScale() = 0;
  virtual void SetOutputScale(double scale) = 0;
  // An instance's tag (unless it has none) and material (when it has one)
  // stand for its definition's elements while it is drawn: the tops of the
  // stacks, null when empty.
  virtual CLayer* GetCurrentLayer() const = 0;
  virtual void PushLayer(CLayer* layer) = 0;
  virtual void PopLayer() = 0;
  virtual bool PushMaterial(CMaterial* material) = 0;
  virtual bool PopMaterial() = 0;
  virtual CMaterial* GetCurrentMaterial() const = 0;
  virtual CCustomLineStyle* GetCurrentLineStyle() = 0;
  virtual CRenderingOptions* GetRenderingOptions() = 0;
  // Null without a model or a style manager.
  virtual CQdxStyle* GetActiveStyle() = 0;
  virtual mirova::utils::CColor GetForegroundColor() = 0;
  virtual mirova::utils::CColor GetBackgroundColor() = 0;
  // 1 to 3 the axis colours, 7 to 10 the accent, else the foreground.
  virtual mirova::utils::CColor GetColorForType(int type) = 0;
  // The colour of an axis the segment runs along, else the foreground.
  virtual mirova::utils::CColor GetColorForLine(const mirova::geometry::CPoint3d& start,
                                                const mirova::geometry::CPoint3d& end) = 0;
  virtual void ResetGraphics() = 0;
  virtual void SetScreenMetrics(const ScreenMetrics& metrics) = 0;
  virtual ScreenMetrics GetScreenMetrics() = 0;

  // --- the kernel's own, after the slots ---------------------------------

  // ModelToWindow and WindowToModel as values: the point itself when
  // nothing was written.
  mirova::geometry::CPoint3d ProjectToScreen(const mirova::geometry::CPoint3d& point) {
    mirova::geometry::CPoint3d window = point;
    ModelToWindow(point, window);
    return window;
  }
  mirova::geometry::CPoint3d UnprojectFromScreen(const mirova::geometry::CPoint3d& window) {
    mirova::geometry::CPoint3d local;
    return WindowToModel(window, local) ? local : window;
  }
  // The instances open for editing in this view; null: those of the model
  // the element belongs to.
  virtual const CInstancePath* GetActiveEditPath() const { return nullptr; }
  // The pixel scale first, the output scale, then the render scales A, B and
  // C (the display scale). An interactive view answers it in its own slot.
  struct ScaleRecord {
    double values[5] = {1.0, 1.0, 1.0, 1.0, 1.0};
  };
  virtual ScaleRecord GetScaleRecord() { return {}; }
  double GetDisplayScale() { return GetScaleRecord().values[4]; }
  // Pass bits of GetPassMask.
  static constexpr int kAnnotationPass = 4;
  // The passes the view draws the element in now.
  virtual int GetPassMask(const CEntity* /*element*/) { return kAnnotationPass; }
  // What dimensions and texts draw their lines and texts through; an
  // interactive view answers it in its own slot.
  virtual ITextDrawingHelper* GetTextDrawingHelper() { return nullptr; }
  // Whether a GL context is current for the view's drawing.
  virtual bool HasDrawingContext() { return GetDrawingHelper() != nullptr; }
  // Whether the view's section planes cut away a point of the current frame.
  virtual bool IsCutAwayBySection(const mirova::geometry::CPoint3d& /*point*/) { return false; }
  // What depth estimates look through: the eye line (the eye point and the
  // unit view direction) and the corners of the view rectangle in order
  // round it, in the frame being drawn.
  struct ViewCorners {
    mirova::geometry::CLine3d eyeLine;
    mirova::geometry::CPoint3d corners[4];
    bool perspective = false;
  };
  // False for a view that cannot tell.
  virtual bool GetViewCorners(ViewCorners& /*out*/) { return false; }
  // From the frame being drawn into model space (the instances above the
  // element); null while drawing the model itself.
  virtual const mirova::geometry::CTransform* GetModelTransform() { return nullptr; }
  // How many pixels drawn edge ends reach on along an edge that continues
  // straight on; 0 leaves them alone.
  virtual int GetEdgeExtensionPixels() { return 0; }
  // The line style of elements whose tag has none.
  virtual CCustomLineStyle* GetDefaultLineStyle() { return nullptr; }
  // The ray of the pick under way, in the current frame; false when none.
  virtual bool GetPickRay(mirova::geometry::CLine3d& /*ray*/) { return false; }
};

// The interactive view: camera commands, animation, window hooks and the
// services of a view on screen.
class IDesignView : public virtual IModelView {
 public:
  // Window pixels: x to the right, y downward.
  struct WindowPoint {
    int x = 0;
    int y = 0;
  };

  // Filters of a window rectangle (inside: window selection; crossing).
  virtual void PushWindowFilter(double x1, double y1, double x2, double y2) = 0;
  virtual void PushPickFilter(int x, int y, int aperture) = 0;
  virtual void PushCrossingFilter(double x1, double y1, double x2, double y2) = 0;
  virtual void PushWindowFilter(WindowPoint first, WindowPoint second) = 0;
  virtual void PushCrossingFilter(WindowPoint first, WindowPoint second) = 0;
  virtual void PushSelectAllFilter() = 0;
  virtual void ZoomAbout(int x, int y, double factor) = 0;
  // False when the field of view would not change.
  virtual bool ZoomFieldOfView(double factor) = 0;
  virtual void ZoomWindow(WindowPoint first, WindowPoint second) = 0;
  // Null entity: the whole model; the bounds, when given, are added.
  virtual void ZoomExtents(CEntity* entity, const mirova::geometry::CBoundingBox3d* bounds) = 0;
  virtual void SetPerspective(bool perspective) = 0;
  // The camera history.
  virtual void BeginCameraChange() = 0;
  virtual void EndCameraChange(int reason) = 0;
  virtual void FlushCameraChange() = 0;
  virtual void ClearCameraHistory() = 0;
  virtual void SetDisplayMode(int mode) = 0;
  virtual void SkipNextFrameTiming() = 0;
  // Answers the previous value.
  virtual bool SwapAutopanEnabled(bool enabled) = 0;
  virtual void Invalidate(bool erase) = 0;
  virtual void ClientToScreen(WindowPoint& point) = 0;
  virtual void ScreenToClient(WindowPoint& point) = 0;
  virtual void CaptureMouse() = 0;
  virtual bool LeaveImagePanZoom(int x, int y) = 0;
  // Kinds 0 to 2 share one tip window, 3 has another.
  virtual void ShowTip(WindowPoint point, const mirova::utils::mirova_ustring& text, int kind) = 0;
  virtual void SetTipText(const mirova::utils::mirova_ustring& text, int kind) = 0;
  virtual void HideTip(int kind) = 0;
  // The typed-value text, with its cursor at the end.
  virtual void SetTypedText(const mirova::utils::mirova_ustring& text) = 0;
  virtual bool IsRedrawSlow() = 0;
  virtual void ResetFrameStatistics() = 0;
  virtual void OnModelLoaded() = 0;
  virtual void ResetViewState() = 0;
  // The active tool is drawn only for a non-null answer.
  virtual void* GetToolOverlay() = 0;
  virtual bool GetViewFlag() = 0;
  virtual void SetViewFlag(bool flag) = 0;
  virtual void SetRenderScaleC(double /*scale*/) {}
  virtual double GetRenderScaleC() { return 1.0; }
  // The pixel scale's slot of this interface is IModelView::GetPixelScale:
  // one operation in C++.
  virtual void SetAnimation(IAnimation* animation) = 0;
  // Set and not paused.
  virtual bool IsAnimating() = 0;
  virtual IAnimation* GetAnimation() = 0;
  virtual void PauseAnimation(bool pause) = 0;
  virtual bool IsAnimationPaused() = 0;
  // Copies the view's camera into the model and sets the eye from it.
  virtual void CommitCamera() = 0;
  virtual bool RenderToImageFile(const mirova::utils::mirova_ustring& path, int width, int height,
                                 bool transparentBackground, int format, bool scaleLines, bool antialias) = 0;
  virtual bool ExportImage(const mirova::utils::mirova_ustring& path, int format) = 0;
  virtual void BeginModelContext(bool keepPath) = 0;
  virtual void EndModelContext(bool keepPath) = 0;
  virtual int QueryViewFlags() = 0;
  virtual void SetViewTag(int tag) = 0;
  virtual int GetViewTag() = 0;
  ITextDrawingHelper* GetTextDrawingHelper() override = 0;
  ScaleRecord GetScaleRecord() override = 0;
  // The drawing stacks of the view.
  virtual CDrawingBase* GetDrawingStack() = 0;

  // --- the kernel's own, after the slots ---------------------------------

  // The model view of this view: the object itself.
  IModelView* GetModelView() { return this; }
  // The view's camera, which moving the whole model moves too; null for a
  // view without one.
  virtual CCamera* GetCamera() { return nullptr; }
  // Told after the model moved the camera.
  virtual void OnCameraChanged() {}
  // The view redraws after the delay in seconds.
  virtual void ScheduleRedraw(double /*seconds*/) {}
};

// A frame-stepped animation that a view runs from its timers.
class IAnimation {
 public:
  virtual ~IAnimation() = default;
  // False ends the animation.
  virtual bool NextFrame(IDesignView* view) = 0;
  virtual void Stop() = 0;
  virtual void Pause(bool paused) = 0;
  // Deletes the animation.
  virtual void Release() = 0;
};

// The picking helper handed to drawing elements; the base elements never
// call it. Its own operations come first in their fixed slot order; the
// kernel's hooks follow. The geometry tests answer 0 miss, 1 hit, 2 cut away
// by the active section planes.
class IPickHelper {
 public:
  virtual ~IPickHelper() = default;
  // From the current frame into model space (the drawing stacks' top).
  virtual const mirova::geometry::CTransform& GetTransform() const = 0;

  // 1 point pick, 2 window pick (wholly inside), 3 crossing pick, 4
  // everything (select all, extents); 0 before a pick is set up.
  virtual int GetPickKind() { return 1; }
  virtual bool IsRectanglePick() const { return false; }
  // The pick ray (origin and unit direction) in model coordinates and in the
  // current frame.
  virtual mirova::geometry::CLine3d GetWorldRay() const { return {}; }
  virtual mirova::geometry::CLine3d GetLocalRay() const { return {}; }
  // A line with finite parameters at its bounded ends; by default a line
  // with both ends is tested as its segment and anything else misses.
  virtual int TestLine(const mirova::geometry::CBoundedLine3d& line);
  // Points, segments and boxes of the current frame: bit 0 set when they
  // pass. Unless a helper knows better: 0 without a filter; 2 when the
  // section clipper (when it has entries) cuts the point or the whole
  // segment away; else the filter's answer, 1 or 0, for what is left.
  virtual int TestSegment(const mirova::geometry::CPoint3d& start, const mirova::geometry::CPoint3d& end);
  // The filter's box test alone; 0 without a filter.
  virtual int TestBox(const mirova::geometry::CBoundingBox3d& box);
  virtual int TestPoint(const mirova::geometry::CPoint3d& point);
  // Whether the entity may be hit at all (its tag, hidden and locked state).
  virtual bool IsPickable(CEntity* /*entity*/) { return true; }
  // The view being picked.
  virtual IDesignView* GetView() = 0;
  // The instance, its tag (null when it has none) and its effective
  // transform, pushed while its definition is picked; the pop restores the
  // state before.
  virtual void PushInstance(CDrawingElement* /*instance*/, CLayer* /*layer*/,
                            const mirova::geometry::CTransform& /*transform*/) {}
  virtual void PopInstance() {}
  // Whether the pick looks inside instances.
  virtual bool DescendIntoInstances() { return true; }
  // False for helpers that only measure (extents, pivots).
  virtual bool CollectsHits() { return true; }
  // Non-zero: edges are picked whatever the edge display settings are.
  virtual int GetPickAllEdges() const { return 0; }
  virtual void SetPickAllEdges(int /*value*/) {}
  // Records a hit on the entity; force keeps a depth range outside the near
  // and far depths (infinite guides), the value flag gives the hit the value
  // last set with SetHitValue.
  virtual void AddHit(CEntity* /*entity*/, bool /*force*/, bool /*useHitValue*/) {}
  // Which part of the element the next hit lies on; the element's own
  // numbering (section planes: SectionPlaneHit).
  virtual void SetHitValue(int /*value*/) {}
  virtual CEntity* GetHitEntity() const { return nullptr; }
  virtual void SetHitEntity(CEntity* /*entity*/) {}
  // Signed distance of a point of the current frame to one of the planes
  // bounding the pick volume.
  virtual double DistanceToVolumePlane(const mirova::geometry::CPoint3d& /*point*/, int /*index*/) {
    return mirova::geometry::kTolerance;
  }
  // The pick rectangle's corners in model space (left-bottom, right-bottom,
  // right-top, left-top).
  virtual void GetApertureCorners(mirova::geometry::CPoint3d (&corners)[4]) const {
    for (auto& corner : corners) corner = mirova::geometry::CPoint3d();
  }

  // --- the kernel's hooks ----------------------------------------------------

  // Picks the flat quadrilateral of four corners as if it were a face of
  // the entity; answers the pick result.
  virtual int PickQuad(CEntity* entity, const mirova::geometry::CPoint3d corners[4]) = 0;
  // A section plane along the edit path clips the pick: told once per plane
  // when counting, then handed each plane.
  virtual void CountSectionPlane() {}
  virtual void AddSectionPlane(CSectionPlane* /*plane*/) {}
  // False when the element is rejected before any test.
  virtual bool AcceptsElement(CEntity* /*entity*/) { return true; }
  // The filter the pick tests with (the top of the view's filter stack);
  // null when none.
  virtual mirova::geometry::IGeomFilter* GetGeomFilter() { return nullptr; }
  // The direction the view looks along, in the current frame; the z axis
  // when none is set.
  virtual mirova::geometry::CUnitVector3d GetViewDirection() { return mirova::geometry::CUnitVector3d(0, 0, 1); }
  // The pick ray of a point pick in the current frame; false when the
  // helper has none.
  virtual bool GetPickRay(mirova::geometry::CLine3d& /*ray*/) { return false; }
  // Whether the pick's section planes cut away a point of the current frame;
  // by default the section clipper's answer.
  virtual bool IsCutAwayBySection(const mirova::geometry::CPoint3d& point);
  // Screen texts are tested with the view's screen-space state switched on.
  virtual void SetScreenSpace(bool /*on*/) {}
  // Dimensions are tested with the view's annotation state switched on.
  virtual void SetAnnotationState(bool /*on*/) {}

  // A box of the current frame may hold something the pick reaches.
  virtual bool TestBounds(const mirova::geometry::CBoundingBox3d& /*box*/) { return true; }
  // How far from a point of the current frame a pick still counts.
  virtual double GetToleranceAt(const mirova::geometry::CPoint3d& /*point*/) { return mirova::geometry::kTolerance; }
  // The active section planes that cut the pick; null when none.
  virtual CSectionClipper* GetSectionClipper() { return nullptr; }
  // The five planes bounding the pick volume in the current frame, each
  // facing out of it; false when the helper has none.
  virtual bool GetVolumePlanes(mirova::geometry::CPlane3d (&/*planes*/)[5]) { return false; }
  // Edges are picked whatever the edge display settings are.
  bool PicksRegardlessOfDisplay() { return GetPickAllEdges() != 0; }
  // The helper's own context query and the kind of pick it runs; an edge
  // that only the display settings hide is still picked while the query
  // holds and the kind is kContextPickKind.
  static constexpr int kContextPickKind = 2;
  virtual bool IsContextQuery() { return false; }
  virtual int GetContextPickKind() { return 0; }

  // What components ask while they walk their elements.
  // Window, crossing and other area picks; false for a point pick.
  virtual bool IsAreaPick() { return GetPickKind() != 1; }
  // A component's active section plane clips what is picked inside it.
  virtual void PushSectionPlane(CSectionPlane* /*plane*/) {}
  virtual void PopSectionPlane() {}
  // Whether the element takes part in the pick at all: by default its own
  // visibility in the view (a section plane's is its own test).
  virtual bool IsVisibleForPick(CDrawingElement* element);

  // What instances ask on the way into their definitions.
  // Already left out of the pick by the drawing state (an instance that is
  // being edited or one hidden by the edit context).
  virtual bool ExcludesInstance(CDrawingElement* /*instance*/) { return false; }
  // When the pick looks inside instances, whether it admits this one
  // (entered, then left, around the definition's pick).
  virtual bool AdmitsInstance(CDrawingElement* /*instance*/) { return true; }
  virtual void EnterInstance(CDrawingElement* /*instance*/) {}
  virtual void LeaveInstance() {}
  // A corner of a definition box inside the pick region, offered as the
  // instance's pick point; answers the pick result for it.
  virtual int OfferPoint(CDrawingElement* /*instance*/, const mirova::geometry::CPoint3d& /*point*/) { return 1; }
};

// Hears of the selection's changes: code 0 an entity added, 1 removed, 2 the
// selection cleared (no entity), 3 changes not told one by one (no entity).
class ISSListener {
 public:
  virtual ~ISSListener() = default;
  virtual void OnSelectionChanged(CSelectionSet* set, int code, CEntity* entity) = 0;
};
