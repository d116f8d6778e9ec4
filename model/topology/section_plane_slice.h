// The cut of a component by a section plane: the cut lines (point pairs) and
// the fill triangles (point triples) that the section display draws, cached
// by the plane that made them.
#pragma once

#include <utility>
#include <vector>

#include "common/geometry/point3d.h"

class CComponent;
class CSectionPlane;

class CSectionPlaneSlice {
 public:
  // Makes the slices that section planes cache; tests put a fake in place.
  using Factory = CSectionPlaneSlice* (*)(CComponent* component);

  explicit CSectionPlaneSlice(CComponent* component) : component_(component) {}
  virtual ~CSectionPlaneSlice() = default;
  CSectionPlaneSlice(const CSectionPlaneSlice&) = delete;
  CSectionPlaneSlice& operator=(const CSectionPlaneSlice&) = delete;

  // A new slice of the component through the factory in place.
  static CSectionPlaneSlice* Create(CComponent* component);
  // Returns the factory it replaces; null puts the plain slice back.
  static Factory SetFactory(Factory factory);

  // Cuts the component by the plane under the model's display settings and
  // records whether the cut was filled.
  virtual void Compute(CSectionPlane* plane);

  CComponent* GetComponent() const { return component_; }
  bool WasFilled() const { return filled_; }
  const std::vector<mirova::geometry::CPoint3d>& GetCutPoints() const { return cutPoints_; }
  const std::vector<mirova::geometry::CPoint3d>& GetFillTriangles() const { return fillTriangles_; }

 protected:
  void SetFilled(bool filled) { filled_ = filled; }
  // For slices that make their cut another way.
  void SetCut(std::vector<mirova::geometry::CPoint3d> cutPoints, std::vector<mirova::geometry::CPoint3d> fillTriangles) {
    cutPoints_ = std::move(cutPoints);
    fillTriangles_ = std::move(fillTriangles);
  }

 private:
  CComponent* component_ = nullptr;
  bool filled_ = false;
  std::vector<mirova::geometry::CPoint3d> cutPoints_;
  std::vector<mirova::geometry::CPoint3d> fillTriangles_;
};
