// A planar region of the model's topology bounded by edges.
#pragma once

#include <vector>

#include "model/core/drawing_element.h"

class CEdge;
class CEntitySet;

class CFace : public CDrawingElement {
  MIROVA_DECLARE_DYNAMIC(CFace)

 public:
  CFace() = default;
  int GetType() const override;
  const std::vector<CEdge*>& GetEdges() const { return edges_; }
  // The edge bounds this face too.
  void AddEdge(CEdge* edge);
  // The face with the faces and soft edges joined to it across soft edges.
  void CollectSurface(CEntitySet& surface);

 private:
  std::vector<CEdge*> edges_;
};
