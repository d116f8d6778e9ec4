// Faces as triangles with a position and a normal per corner, for the face
// groups and the newer renderer's face buffers.
#pragma once

#include <cstdint>
#include <vector>

#include "model/operations/face_tesselator.h"

class CEntity;
class CFace;

namespace vellomar::graphics {

struct TessellationVertex {
  float position[3];
  float normal[3];
};
static_assert(sizeof(TessellationVertex) == 24);

// Output kinds.
inline constexpr uint32_t kTessellationNone = 0;
inline constexpr uint32_t kTessellationTriangles = 2;
// One convex polygon, its vertices in loop order.
inline constexpr uint32_t kTessellationConvexPolygon = 3;

struct TessellationOutput {
  std::vector<TessellationVertex> vertices;
  uint32_t kind = kTessellationNone;
};

// One face at a time, on the caller's stack.
class Tesselator : public CFaceTesselator {
 public:
  Tesselator() = default;

  // Every primitive of the polygon tessellator is a list of independent
  // triangles.
  void Begin() override;
  void Vertex(const mirova::geometry::CPoint3d& position) override;
  void Normal(const mirova::geometry::CVector3d& normal) override;

  // A single convex loop with nothing glued to it becomes one polygon; any
  // other face goes through the polygon tessellator, openings included.
  void Tessellate(const CFace& face, TessellationOutput& output);

 private:
  TessellationOutput* output_ = nullptr;
  TessellationVertex current_ = {};
};

// Cuts faces into triangles one after another, each as the tessellator
// above and a fan of its convex polygon would, keeping from face to face what
// faces of one component share: whether the components above them hold any
// relationship that could glue something to a face (nearly none does, and
// looking each of a million faces up cost their first frame milliseconds),
// and the list the polygon tessellator's corners pass through. A convex face
// is fanned straight into the caller's list. One cutter serves one walk over
// faces of a model that is not edited meanwhile.
class FaceTriangleCutter {
 public:
  // Appends the face's triangles to the list, three corners each.
  void Cut(const CFace& face, std::vector<TessellationVertex>& triangles);

 private:
  bool IsGlued(const CFace& face);

  // The parent of the last face asked about, and whether a component at or
  // above it holds a relationship.
  const CEntity* parent_ = nullptr;
  bool parentRelates_ = false;
  TessellationOutput corners_;
};

// Appends the face's triangles to the list, three vertices each.
void TessellateFaceToTriangles(const CFace& face, TessellationOutput& triangles);

}  // namespace vellomar::graphics
