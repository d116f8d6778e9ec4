// A straight piece of the model's topology between two vertices, bounding the
// faces that use it; it may belong to a curve.
#pragma once

#include <vector>

#include "model/core/drawing_element.h"

class CCurve;
class CFace;
class CVertex;

class CEdge : public CDrawingElement {
  MIROVA_DECLARE_DYNAMIC(CEdge)

 public:
  CEdge() = default;
  CEdge(CVertex* start, CVertex* end) : start_(start), end_(end) {}
  int GetType() const override;

  CVertex* GetStartVertex() const { return start_; }
  CVertex* GetEndVertex() const { return end_; }
  // Null for a plain edge.
  CCurve* GetCurve() const { return curve_; }
  void SetCurve(CCurve* curve) { curve_ = curve; }
  // The faces bounded by the edge, one per use.
  const std::vector<CFace*>& GetFaces() const { return faces_; }
  void AddFace(CFace* face) { faces_.push_back(face); }
  int GetUseCount() const { return static_cast<int>(faces_.size()); }
  // The soft bit: the edge smooths the faces it joins.
  bool GetFlagBit3() const { return IsSoft(); }

 private:
  CVertex* start_ = nullptr;
  CVertex* end_ = nullptr;
  CCurve* curve_ = nullptr;
  std::vector<CFace*> faces_;
};
