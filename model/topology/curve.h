// A chain of edges that the user handles as one line or arc.
#pragma once

#include <vector>

#include "model/core/entity.h"

class CEdge;

class CCurve : public CEntity {
  MIROVA_DECLARE_DYNAMIC(CCurve)

 public:
  CCurve() = default;
  int GetType() const override;
  const std::vector<CEdge*>& GetEdges() const { return edges_; }
  // The edge joins the curve.
  void AddEdge(CEdge* edge);

 private:
  std::vector<CEdge*> edges_;
};

class CArcCurve : public CCurve {
  MIROVA_DECLARE_DYNAMIC(CArcCurve)

 public:
  explicit CArcCurve(bool circular = false) : circular_(circular) {}
  int GetType() const override;
  // Whether its arc is a circular arc.
  bool IsCircular() const { return circular_; }

 private:
  bool circular_;
};
