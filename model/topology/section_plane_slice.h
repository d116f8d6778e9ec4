// The cut of a component by a section plane: the cut lines (point pairs), the
// fill triangles (point triples) and the fill's marker points that the section
// display draws and section picking tests, cached by the plane that made them.
// The cut is built as a tree that mirrors the component hierarchy: a slice of
// the plane's component, one element slice per cut face and per placed
// instance, and one definition slice per definition and local plane, shared by
// every instance that sees the plane in the same place.
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "common/geometry/plane3d.h"
#include "common/geometry/point3d.h"
#include "common/utils/ustring.h"

namespace mirova::geometry {
class CBoundingBox3d;
class CTransform;
}  // namespace mirova::geometry
class CComponent;
class CComponentDefinition;
class CComponentInstance;
class CDrawingElement;
class CEdge;
class CFace;
class CLayer;
class CMaterial;
class CSectionClipper;
class CSectionPlane;
class CVellomarModel;
class CDefinitionSlice;

class CElementSlice {
 public:
  explicit CElementSlice(CDrawingElement* element) : element_(element) {}
  virtual ~CElementSlice() = default;
  CElementSlice(const CElementSlice&) = delete;
  CElementSlice& operator=(const CElementSlice&) = delete;

  CDrawingElement* GetElement() const { return element_; }

 private:
  CDrawingElement* element_;
};

class CFaceSlice : public CElementSlice {
 public:
  CFaceSlice(CFace* face, bool hidden);
  CFace* GetFace() const;

  // Point pairs, in the coordinates of the slice that holds this one.
  std::vector<mirova::geometry::CPoint3d> segments;
  // Closes the fill but is not drawn.
  bool hidden;
};

class CInstanceSlice : public CElementSlice {
 public:
  CInstanceSlice(CComponentInstance* instance, CDefinitionSlice* definitionSlice);
  // The element when it is an instance, group or image.
  CComponentInstance* GetInstance() const;
  // Owned by the section plane slice.
  CDefinitionSlice* GetDefinitionSlice() const { return definitionSlice_; }

 private:
  CDefinitionSlice* definitionSlice_;
};

class CComponentSlice : public CElementSlice {
 public:
  explicit CComponentSlice(CComponent* component);
  ~CComponentSlice() override;

  CComponent* GetComponent() const;
  // The first element slice of the element, or null.
  CElementSlice* FindElementSlice(const CDrawingElement* element) const;
  // The face slices' pairs, drawn or hidden by the slice's flag.
  void CollectSegments();
  // The fill of the drawn, hidden and nested cut segments on the plane
  // (offset by the tolerance); both fill lists are replaced.
  void BuildFill(const mirova::geometry::CPlane3d& plane);

  // Instance slices (first pass) then face slices, in container order.
  std::vector<std::unique_ptr<CElementSlice>> elementSlices;
  // Only while the slice is turned into geometry.
  CComponentDefinition* target = nullptr;
  // The section plane in the container's coordinates.
  mirova::geometry::CPlane3d plane{0, 0, 1, 0};
  std::vector<mirova::geometry::CPoint3d> drawnSegments;
  std::vector<mirova::geometry::CPoint3d> hiddenSegments;
  std::vector<mirova::geometry::CPoint3d> fillTriangles;
  std::vector<mirova::geometry::CPoint3d> fillPoints;
  // Where this plane crosses the fill of a section plane active inside a
  // nested definition, carried down to deeper levels.
  std::vector<mirova::geometry::CPoint3d> nestedCutSegments;
};

class CDefinitionSlice : public CComponentSlice {
 public:
  using CComponentSlice::CComponentSlice;
};

// The triangles' cut by the plane (each point pair one segment), merged along
// the line of the face where several triangles meet it: the extent along
// the cut comes from the crossings of the face's outer loop, and overlapping
// pieces join (each end allowed 1e-10). Parallel planes, or a cut the outer
// loop never crosses, give the pieces projected onto the plane as they are.
std::vector<mirova::geometry::CPoint3d> MergeCutAlongFace(CFace* face, const mirova::geometry::CPlane3d& cut,
                                                          std::vector<mirova::geometry::CPoint3d> points);

class CSectionPlaneSlice {
 public:
  // Makes the slices that section planes cache; tests put a fake in place.
  using Factory = CSectionPlaneSlice* (*)(CComponent* component);

  // An empty slice of the component; nothing is cut before Build.
  explicit CSectionPlaneSlice(CComponent* component);
  // The root slice, then the cached definition slices.
  virtual ~CSectionPlaneSlice();
  CSectionPlaneSlice(const CSectionPlaneSlice&) = delete;
  CSectionPlaneSlice& operator=(const CSectionPlaneSlice&) = delete;

  // A new slice of the component through the factory in place.
  static CSectionPlaneSlice* Create(CComponent* component);
  // Returns the factory it replaces; null puts the plain slice back.
  static Factory SetFactory(Factory factory);

  // Cuts the component by the plane under the model's display settings
  // ("DrawHiddenGeometry", "DrawHiddenObjects", "SectionCutFilled") and
  // fills the world lists; a slice already built is left as it is.
  virtual void Build(CSectionPlane* plane);

  CComponent* GetComponent() const;
  // Whether "SectionCutFilled" was on when the slice was built.
  bool WasFilled() const { return filled_; }
  // The world lists, in the coordinates of the plane's component.
  const std::vector<mirova::geometry::CPoint3d>& GetCutPoints() const { return segments_; }
  const std::vector<mirova::geometry::CPoint3d>& GetFillTriangles() const { return fillTriangles_; }
  const std::vector<mirova::geometry::CPoint3d>& GetFillPoints() const { return fillPoints_; }
  CComponentSlice* GetRootSlice() const { return root_.get(); }
  int GetDefinitionSliceCount() const { return static_cast<int>(definitionSlices_.size()); }
  CDefinitionSlice* GetDefinitionSlice(int index) const { return definitionSlices_[static_cast<size_t>(index)].get(); }

  // No root slice, or one without element slices.
  bool IsEmpty() const;
  // Some plane of the clipper, moved in by the tolerance, crosses the box.
  bool AnyPlaneCrossesBox(const mirova::geometry::CBoundingBox3d& box) const;
  bool CrossesComponent(CComponent* component) const;
  bool CrossesElement(CDrawingElement* element) const;
  // The cached slice of the definition for the plane (either orientation,
  // within the tolerance), or null.
  CDefinitionSlice* FindDefinitionSlice(const CComponentDefinition* definition,
                                        const mirova::geometry::CPlane3d& plane) const;
  // The face's edges where a cut segment through the point starts and ends.
  bool FindCutEdges(CFace* face, const mirova::geometry::CPoint3d& point, CEdge*& first, CEdge*& second) const;
  // The cut as a group in the model's active component: one group definition
  // for the root slice and one definition per non-empty definition slice,
  // each in the frame of its plane; null when nothing was cut.
  CComponentInstance* CreateGroup(CVellomarModel* model, CMaterial* material,
                                  const mirova::utils::mirova_ustring& name,
                                  const mirova::utils::mirova_ustring& suffix);

 protected:
  void SetFilled(bool filled) { filled_ = filled; }
  // For slices that make their cut another way.
  void SetCut(std::vector<mirova::geometry::CPoint3d> cutPoints, std::vector<mirova::geometry::CPoint3d> fillTriangles) {
    segments_ = std::move(cutPoints);
    fillTriangles_ = std::move(fillTriangles);
  }

 private:
  void SliceComponent(CComponentSlice* slice, const mirova::geometry::CPlane3d& plane, bool hiddenGeometry,
                      bool hiddenObjects, bool filled, int depth);
  bool IsVisibleForSlicing(CDrawingElement* element, bool hiddenGeometry, bool hiddenObjects) const;
  // The face's cut by the clipper's planes, as point pairs; empty when none.
  std::vector<mirova::geometry::CPoint3d> SliceFace(CFace* face) const;
  void Flatten(const CComponentSlice* slice, const mirova::geometry::CTransform& transform, int depth);
  void BuildGeometry(CComponentSlice* slice);

  std::unique_ptr<CComponentSlice> root_;
  std::vector<std::unique_ptr<CDefinitionSlice>> definitionSlices_;
  bool filled_ = false;
  std::unique_ptr<CSectionClipper> clipper_;
  std::vector<CLayer*> tags_;
  std::vector<mirova::geometry::CPoint3d> segments_;
  std::vector<mirova::geometry::CPoint3d> fillTriangles_;
  std::vector<mirova::geometry::CPoint3d> fillPoints_;
};
