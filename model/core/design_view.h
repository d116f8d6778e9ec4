// What the kernel asks of the view that draws or picks it; the view layer implements these.
#pragma once

#include "common/geometry/line3d.h"
#include "common/geometry/point3d.h"
#include "common/geometry/tolerance.h"
#include "common/geometry/unit_vector3d.h"
#include "common/geometry/vector3d.h"
#include "common/utils/color.h"

namespace mirova::geometry {
class CBoundingBox3d;
class CPlane3d;
class CTransform;
class IGeomFilter;
}
namespace mirova::gl {
class IDrawingHelper;
}
class CCamera;
class CCustomLineStyle;
class CDrawingElement;
class CEntity;
class CInstancePath;
class CLayer;
class CMaterial;
class CRenderingOptions;
class CSectionClipper;
class CSectionPlane;
class CSelectionSet;
class CViewDefinition;
class CVellomarModel;
class IAnimation;
class IDesignView;
class IDrawingBase;
class ITextDrawingHelper;

// The part of a view that knows what is being drawn or picked.
class IModelView {
 public:
  virtual ~IModelView() = default;
  // Instances from the root, and a leaf.
  virtual const CInstancePath& GetInstancePath() const = 0;
  // The instances open for editing in this view; null: those of the model
  // the element belongs to.
  virtual const CInstancePath* GetActiveEditPath() const { return nullptr; }
  // 0 or 1 normal; 2 inside another instance of the definition being edited;
  // 3 outside the edited component.
  virtual int GetEditContextKind() const = 0;
  // Kind 3 with "InactiveHidden" on, or kind 2 with "InstanceHidden" on;
  // never instances, groups and images.
  virtual bool IsExcludedByEditContext(const CEntity* entity) const = 0;
  // Of the enclosing instance being drawn; null when none.
  virtual CLayer* GetInheritedLayer() const = 0;
  virtual CMaterial* GetInheritedMaterial() const = 0;
  virtual const CRenderingOptions* GetRenderingOptions() const = 0;
  // A colour of 0 is ignored.
  virtual void SetDrawColor(mirova::utils::CColor color) = 0;

  // What annotations draw with. A view that draws no annotations keeps the
  // defaults: no helper, no camera, no transform stack, 96 pixels per inch
  // and every scale 1.
  virtual mirova::gl::IDrawingHelper* GetDrawingHelper() { return nullptr; }
  virtual const CViewDefinition* GetViewDefinition() const { return nullptr; }
  virtual IDrawingBase* GetDrawingBase() { return nullptr; }
  // The colour of what the view draws next, on the drawing helper too; a
  // packed value of 0 leaves it unchanged.
  virtual void SetColor(mirova::utils::CColor color);
  // The helper's line-width scale: every following line width is multiplied by it.
  virtual void SetLineWidth(double width);
  // The model length n pixels cover at a point of the current frame (taken
  // through the transform stack), times the user-interface scale; 0 without
  // a camera.
  virtual double ModelLengthOfPixels(double count, const mirova::geometry::CPoint3d& point);
  virtual double GetUiScale() { return GetScaleRecord().values[0]; }
  // A point of the current frame in window pixels: x to the right, y
  // downward, z the depth; the point itself without a camera.
  virtual mirova::geometry::CPoint3d ProjectToScreen(const mirova::geometry::CPoint3d& point);
  // The way back: a window point to the current frame; the point itself
  // without a camera or when the projection cannot be undone.
  virtual mirova::geometry::CPoint3d UnprojectFromScreen(const mirova::geometry::CPoint3d& screen);
  // Pushed and applied; the pop restores the state before.
  virtual void PushPolygonOffset(bool /*on*/, float /*factor*/, float /*units*/) {}
  virtual void PopPolygonOffset() {}
  struct Resolution {
    float x = 96.0f;
    float y = 96.0f;
    float scale = 1.0f;
  };
  virtual Resolution GetResolution() { return {}; }
  // The window's size in pixels; false for a view that has none.
  virtual bool GetPixelSize(int& /*width*/, int& /*height*/) { return false; }
  // The user-interface scale (first, second and fourth value), 1.0, and the
  // display scale last.
  struct ScaleRecord {
    double values[5] = {1.0, 1.0, 1.0, 1.0, 1.0};
  };
  virtual ScaleRecord GetScaleRecord() { return {}; }
  double GetDisplayScale() { return GetScaleRecord().values[4]; }

  // Pass bits of GetPassMask.
  static constexpr int kAnnotationPass = 4;
  // The passes the view draws the element in now.
  virtual int GetPassMask(const CEntity* /*element*/) { return kAnnotationPass; }
  // What dimensions and texts draw their lines and texts through.
  virtual ITextDrawingHelper* GetTextDrawingHelper() { return nullptr; }
  // Whether a GL context is current for the view's drawing.
  virtual bool HasDrawingContext() { return GetDrawingHelper() != nullptr; }
  // What the view draws now; texts test 3 and 4 (4: no depth read-back).
  virtual int GetDrawingMode() { return 0; }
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
  // The model-space extents, axis by axis, that `count` pixels cover at a
  // point: ModelLengthOfPixels on every axis unless the view knows better.
  virtual mirova::geometry::CVector3d GetPixelVector(double count, const mirova::geometry::CPoint3d& point);
  // How many pixels drawn edge ends reach on along an edge that continues
  // straight on; 0 leaves them alone.
  virtual int GetEdgeExtensionPixels() { return 0; }
  // The colour of a segment drawn in the colours of the axes it runs along;
  // 0 when the view has none.
  virtual mirova::utils::CColor GetAxisColor(const mirova::geometry::CPoint3d& /*start*/,
                                             const mirova::geometry::CPoint3d& /*end*/) {
    return mirova::utils::CColor();
  }
  // The line style of elements whose tag has none.
  virtual CCustomLineStyle* GetDefaultLineStyle() { return nullptr; }

  // The top of the view's filter stack; null when nothing filters. A pushed
  // null filter turns filtering off until it is popped.
  virtual mirova::geometry::IGeomFilter* GetGeomFilter() { return nullptr; }
  virtual void PushGeomFilter(mirova::geometry::IGeomFilter* /*filter*/) {}
  virtual void PopGeomFilter() {}
  // A component's active section plane clips what is drawn inside it.
  virtual void PushSectionPlane(CSectionPlane* /*plane*/) {}
  virtual void PopSectionPlane() {}
  // An instance's material (when it has one) and tag (unless it has none)
  // stand for its definition's elements while it is drawn.
  virtual void PushInstanceMaterial(CMaterial* /*material*/) {}
  virtual void PopInstanceMaterial() {}
  virtual void PushInstanceLayer(CLayer* /*layer*/) {}
  virtual void PopInstanceLayer() {}
  // The ray of the pick under way, in the current frame; false when none.
  virtual bool GetPickRay(mirova::geometry::CLine3d& /*ray*/) { return false; }
};

// The view's stack of placements from the current drawing frame to model
// space, kept with the inverses.
class IDrawingBase {
 public:
  virtual ~IDrawingBase() = default;
  // Composes the transform onto the top (applied first) and its inverse onto
  // the inverse stack; with apply the helper's model-view matrix follows.
  virtual void PushTransform(const mirova::geometry::CTransform& transform, bool apply) = 0;
  virtual void PopTransform(bool apply) = 0;
  // The top: the identity when the stack is empty.
  virtual const mirova::geometry::CTransform& GetTransform() const = 0;
  virtual const mirova::geometry::CTransform& GetInverseTransform() const = 0;
  // The view's active section planes; null when it has none.
  virtual CSectionClipper* GetSectionClipper() { return nullptr; }
};

// The view handed to drawing elements.
class IDesignView {
 public:
  virtual ~IDesignView() = default;
  virtual IModelView* GetModelView() = 0;
  // The view's camera, which moving the whole model moves too; null for a
  // view without one.
  virtual CCamera* GetCamera() { return nullptr; }
  // Told after the model moved the camera.
  virtual void OnCameraChanged() {}
  // The model shown, its view definition and the settings it is drawn with;
  // null for a view without them.
  virtual CVellomarModel* GetModel() { return nullptr; }
  virtual CViewDefinition* GetViewDefinition() { return nullptr; }
  virtual CRenderingOptions* GetRenderingOptions() { return nullptr; }

  // What animations step the view with. The camera becomes the view's, moved
  // there over animationTime seconds (0: at once).
  virtual void SetCamera(const CCamera& /*camera*/, double /*animationTime*/) {}
  // Seconds: the total draw time over the frames drawn, and the last frame's.
  virtual double GetAverageFrameTime() { return 0.0; }
  virtual double GetLastFrameTime() { return 0.0; }
  // The view redraws after the delay in seconds.
  virtual void ScheduleRedraw(double /*seconds*/) {}
  // Replaces the running animation; null stops it.
  virtual void SetAnimation(IAnimation* /*animation*/) {}
};

// A frame-stepped animation that a view runs from its timers.
class IAnimation {
 public:
  virtual ~IAnimation() = default;
  // False ends the animation.
  virtual bool NextFrame(IDesignView* view) = 0;
  virtual void Finish() = 0;
  virtual void Pause(bool paused) = 0;
  // Deletes the animation.
  virtual void Release() = 0;
};

// The picking helper handed to drawing elements; the base elements never
// call it.
class CSectionClipper;

class IPickHelper {
 public:
  virtual ~IPickHelper() = default;
  // From the current frame into model space.
  virtual const mirova::geometry::CTransform& GetTransform() const = 0;
  // The view being picked.
  virtual IDesignView* GetView() = 0;
  // Picks the flat quadrilateral of four corners as if it were a face of
  // the entity; answers the pick result.
  virtual int PickQuad(CEntity* entity, const mirova::geometry::CPoint3d corners[4]) = 0;
  // A section plane along the edit path clips the pick: told once per plane
  // when counting, then handed each plane.
  virtual void CountSectionPlane() {}
  virtual void AddSectionPlane(CSectionPlane* /*plane*/) {}
  // 1 point pick, 2 inside pick, 3 crossing pick, 4 select all.
  virtual int GetPickMode() { return 1; }
  // False when the element is rejected before any test.
  virtual bool AcceptsElement(CEntity* /*entity*/) { return true; }
  // Points, segments and boxes of the current frame: bit 0 set when they
  // pass. Unless a helper knows better: 0 without a filter; 2 when the
  // section clipper (when it has entries) cuts the point or the whole
  // segment away; else the filter's answer, 1 or 0, for what is left.
  virtual int TestSegment(const mirova::geometry::CPoint3d& start, const mirova::geometry::CPoint3d& end);
  virtual int TestPoint(const mirova::geometry::CPoint3d& point);
  // The filter's box test alone; 0 without a filter.
  virtual int TestBox(const mirova::geometry::CBoundingBox3d& box);
  // The filter the pick tests with (the top of the view's filter stack);
  // null when none.
  virtual mirova::geometry::IGeomFilter* GetGeomFilter() { return nullptr; }
  // The direction the view looks along, in the current frame; the z axis
  // when none is set.
  virtual mirova::geometry::CUnitVector3d GetViewDirection() { return mirova::geometry::CUnitVector3d(0, 0, 1); }
  // Which part of the element the current hit lies on; the element's own
  // numbering (section planes: SectionPlaneHit).
  virtual void SetHitKind(int /*kind*/) {}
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
  // Records a hit on the entity.
  virtual void AddHit(CEntity* /*entity*/, bool /*guide*/, bool /*sectionPlane*/) {}
  // Edges are picked whatever the edge display settings are.
  virtual bool PicksRegardlessOfDisplay() { return false; }
  // The helper's own context query and the kind of pick it runs; an edge
  // that only the display settings hide is still picked while the query
  // holds and the kind is kContextPickKind.
  static constexpr int kContextPickKind = 2;
  virtual bool IsContextQuery() { return false; }
  virtual int GetPickKind() { return 0; }

  // What components ask while they walk their elements.
  // Window, crossing and other area picks; false for a point pick.
  virtual bool IsAreaPick() { return GetPickMode() != 1; }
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
  // The instance, its tag (null when it has none) and its effective
  // transform, pushed while its definition is picked; the pop restores the
  // state before.
  virtual void PushInstance(CDrawingElement* /*instance*/, CLayer* /*layer*/,
                            const mirova::geometry::CTransform& /*transform*/) {}
  virtual void PopInstance() {}
  // Whether the pick looks inside instances; when it does, whether it
  // admits this one (entered, then left, around the definition's pick).
  virtual bool DescendsIntoInstances() { return true; }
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
