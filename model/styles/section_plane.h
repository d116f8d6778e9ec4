// A section plane: it cuts what is drawn of the component it belongs to while
// it is that component's active plane, and is drawn as a framed rectangle
// with its symbol.
#pragma once

#include <cstdint>

#include "common/geometry/bounding_box2d.h"
#include "common/geometry/bounding_box3d.h"
#include "common/geometry/plane3d.h"
#include "common/utils/ustring.h"
#include "model/core/drawing_element.h"

namespace mirova::geometry {
class CTransform;
}
class CComponent;
class CSectionPlaneSlice;

// The part of a section plane a pick hit, as its pick records it with
// IPickHelper::SetHitValue.
namespace SectionPlaneHit {
inline constexpr int kNone = 0;
// An edge of the rectangle, or a symbol marker.
inline constexpr int kOutline = 1;
// The inside of the rectangle.
inline constexpr int kFace = 2;
inline constexpr int kCutEdge = 3;
inline constexpr int kCutFill = 4;
}  // namespace SectionPlaneHit

inline constexpr const char* kSectionPlaneActivatedNotification = "Section Plane Activated";
inline constexpr const char* kSectionTransitionNotification = "Section Transition";

// The plane moved by the model tolerance along its normal, so that what lies
// on it falls outside the kept side.
mirova::geometry::CPlane3d OffsetPlaneByTolerance(const mirova::geometry::CPlane3d& plane);

class CSectionPlane : public CDrawingElement {
  MIROVA_DECLARE_DYNCREATE(CSectionPlane)

 public:
  // The plane z = 0, no names, no slice.
  CSectionPlane();
  // The element part, the plane and the names; the rest as new.
  CSectionPlane(const CSectionPlane& other);
  CSectionPlane& operator=(const CSectionPlane&) = delete;
  // A deleted plane stops being the active plane of the component that made
  // it active, so that the component never keeps a deleted plane.
  ~CSectionPlane() override;

  void Serialize(mirova::mfc::CArchive& archive) override;
  // The plane's record of the model file; the cached cut is left alone.
  // Defined with the file format.
  void ReadTagged(QdxTaggedArchiveReader& reader);
  void WriteTagged(QdxTaggedArchiveWriter& writer);
  // Nothing for the identity; otherwise recorded, the plane moved and the
  // cached cut dropped.
  void Transform(const mirova::geometry::CTransform& transform) override;
  // Without bounds rectangle, slice, pick depth or pending names.
  CEntity* Clone() override;
  // The element part, the plane and the names; this plane's cut is dropped.
  void Swap(CEntity* other) override;
  int CheckValidity(int mode, ValidityContext* context) override;
  int GetType() const override;
  // The depth at which the eye line meets the plane, or the depth of the
  // last pick's hit when one was recorded.
  bool GetDepthRange(const mirova::geometry::CLine3d& eyeLine, double& nearest, double& farthest) override;
  // Adds the box's centre (the origin for an empty box) projected onto the
  // plane (moved by the transform first).
  void ExtendBounds(const mirova::geometry::CTransform& transform, mirova::geometry::CBoundingBox3d& box) override;
  void ExtendBounds(mirova::geometry::CBoundingBox3d& box) override;
  // Visible to the element test, and then only while section planes are
  // shown or the plane is selected.
  bool IsVisible(IDesignView* view) override;
  bool CanHaveMaterial() const override;
  // Stops being the active plane of the model and of its own component
  // first.
  bool EraseFromComponent(CComponent* component) override;

  // The cutting plane; the kept side is where its distance is above -0.001.
  const mirova::geometry::CPlane3d& GetPlane() const { return plane_; }
  // Nothing when the plane is equal, same orientation, within the tolerance;
  // otherwise recorded, stored and the cached cut dropped.
  void SetPlane(const mirova::geometry::CPlane3d& plane);
  // As SetPlane; with post, "Section Transition" goes out even when nothing
  // changed.
  void SetPlaneAndNotify(const mirova::geometry::CPlane3d& plane, bool post);
  mirova::geometry::CPlane3d GetOffsetPlane() const { return OffsetPlaneByTolerance(plane_); }

  const mirova::utils::mirova_ustring& GetName() const { return name_; }
  void SetName(const mirova::utils::mirova_ustring& name);
  const mirova::utils::mirova_ustring& GetSymbol() const { return symbol_; }
  // Stores the symbol as given; false when it is too long to show whole.
  bool SetSymbol(const mirova::utils::mirova_ustring& symbol);
  // What the symbol shows: its first three characters.
  mirova::utils::mirova_ustring GetDisplaySymbol() const;
  static bool IsValidSymbol(const mirova::utils::mirova_ustring& symbol);
  // The localised "Section" and n ("%s %d"), and the symbol "%d".
  static void MakeDefaultNames(int32_t n, mirova::utils::mirova_ustring& name, mirova::utils::mirova_ustring& symbol);
  // A plane read without names takes the default names of n and answers
  // n + 1; any other plane answers n.
  int32_t AssignDefaultNames(int32_t n);
  bool HasDefaultNamesPending() const { return defaultNamesPending_; }
  // For readers of records that carry no names.
  void SetDefaultNamesPending(bool pending) { defaultNamesPending_ = pending; }

  // Activation is the parent component's.
  bool IsActive() const;
  void Activate();
  void Deactivate();
  void ToggleActive();
  // Active, with cuts shown in the view's settings.
  bool IsCutShown(IDesignView* view);
  // True when either holds.
  bool GetVisibility(IDesignView* view, bool& visible, bool& cutShown);

  // The cached cut of the parent component, built when missing, when asked
  // to rebuild, or when the cut is now to be filled and was built unfilled.
  CSectionPlaneSlice* GetSlice(bool rebuild);
  void EnsureSlice();
  void ClearSlice();
  bool HasSlice() const { return slice_ != nullptr; }

  // The extent of the drawn rectangle in the plane's own frame (origin at the
  // plane's point nearest the world origin, z along the normal): the parent
  // component's box projected onto the plane.
  void UpdateBoundsRectangle();
  // The box's eight corners projected onto the plane, in the plane's own
  // frame; an empty box counts as the origin.
  mirova::geometry::CBoundingBox2d ProjectBox(mirova::geometry::CBoundingBox3d box) const;
  const mirova::geometry::CBoundingBox2d& GetBoundsRectangle() const { return bounds_; }

  // The depth of the nearest pick hit; the largest double before any.
  double GetPickDepth() const { return pickDepth_; }
  void ResetPickDepth();
  void UpdatePickDepth(double distance);

  // ---- picking (section_plane_picking.cpp) ----
  // 0 nothing hit, 1 hit (for select-all: walked), 2 neither visible nor
  // showing its cut. The pick depth starts afresh; the bounds rectangle is
  // brought up to date.
  int Pick(IPickHelper* picker, int mode) override;
  // The bounds rectangle widened for picking, as the corners (xmin, ymin),
  // (xmax, ymin), (xmax, ymax), (xmin, ymax) in the current frame.
  void GetPickCorners(IDesignView* view, mirova::geometry::CPoint3d corners[4]);
  // The point pick with the flags given: the outline, the cut, then the
  // symbol markers and last the rectangle's inside.
  int PickPoint(IPickHelper* picker, const mirova::geometry::CPoint3d corners[4], bool visible, bool cutShown,
                bool filled);
  // An edge of the rectangle (with its depth), else its inside as the
  // section clipper leaves it (no depth).
  bool PickRectangle(IPickHelper* picker, const mirova::geometry::CPoint3d corners[4], int& kind);
  // A cut line (with its depth), else, when filled, a fill triangle.
  bool PickCut(const CSectionPlaneSlice* slice, bool filled, IPickHelper* picker, int& kind);
  // PickCut when cut is set, else PickRectangle.
  bool PickRectangleOrCut(bool cut, IPickHelper* picker, const mirova::geometry::CPoint3d corners[4], bool filled,
                          int& kind);
  // A marker at a corner: its disc, or its arrow triangle pointing along
  // the normal; the depth is lowered to each marker hit.
  bool PickSymbol(IPickHelper* picker, const mirova::geometry::CPoint3d corners[4]);
  // What the section clipper leaves of the rectangle lies inside the
  // filter; false without a filter.
  bool PickInside(IPickHelper* picker, const mirova::geometry::CPoint3d corners[4]);
  // Every cut-line point passes, and when filled every point of the clipped
  // fill passes the filter (false without one).
  bool PickCutInside(const CSectionPlaneSlice* slice, bool filled, IPickHelper* picker);
  // Hands the four edges to the helper with the clipper's last entry (this
  // plane's own cut) left out.
  void SelectAllEdges(IPickHelper* picker, const mirova::geometry::CPoint3d corners[4]);
  // A side thinner than 0.001 takes 100 pixels of the view at the centre,
  // then both sides a tenth of their mean length.
  static void GrowRectangle(IDesignView* view, const mirova::geometry::CTransform& frame,
                            mirova::geometry::CBoundingBox2d& rectangle);
  // From the plane's own 2D frame (the bounds rectangle's) into the
  // component's.
  mirova::geometry::CTransform GetFrame() const;

  // The component whose active plane this is, kept by that component.
  void SetActiveIn(CComponent* component) { activeIn_ = component; }
  CComponent* GetActiveIn() const { return activeIn_; }

  // Draws markers at the points where the cut's fill could not close; not stored.
  bool GetTroubleshooting() const { return troubleshooting_; }
  void SetTroubleshooting(bool on) { troubleshooting_ = on; }

 private:
  mirova::geometry::CPlane3d plane_;
  mirova::utils::mirova_ustring name_;
  mirova::utils::mirova_ustring symbol_;
  mirova::geometry::CBoundingBox2d bounds_;
  CSectionPlaneSlice* slice_ = nullptr;
  double pickDepth_ = 0.0;
  bool defaultNamesPending_ = false;
  CComponent* activeIn_ = nullptr;
  bool troubleshooting_ = false;
};

// An object reference of class CSectionPlane; null allowed.
mirova::mfc::CArchive& operator>>(mirova::mfc::CArchive& archive, CSectionPlane*& plane);
