// Turning one planar face into triangles: the face's loops, and optionally
// the openings glued cutting components make in it, go to the polygon
// tessellator with the object itself receiving the triangles. What happens
// to the triangles is the subclass's business.
#pragma once

#include <vector>

#include "common/geometry/point3d.h"
#include "model/operations/tesselator.h"

class CFace;
class IDesignView;

class CFaceTesselator : public mirova::Tesselator::Callback {
 public:
  // Begin and Vertex stay for the subclass; the rest ignore what they get.
  void Normal(const mirova::geometry::CVector3d& normal) override;
  void EdgeFlag(bool boundary) override;
  void End() override;

  // Every triangle reaches the callbacks before the call returns. The view
  // goes to the opening enumeration's visibility test. With normals, each
  // vertex of a face loop carries the face's shading normal there and each
  // vertex of an opening the face normal. Errors of the tessellation are not
  // reported: the receiver has what was delivered, maybe nothing.
  virtual void TessellateFace(IDesignView* view, bool includeOpenings, bool withNormals);

  CFace* GetFace() const { return face_; }
  void SetFace(CFace* face) { face_ = face; }

 protected:
  // Not owned; null until set.
  CFace* face_ = nullptr;
};

// Collects the face's triangles, openings cut, as three points each.
class FaceToVertexArray : public CFaceTesselator {
 public:
  FaceToVertexArray() = default;
  explicit FaceToVertexArray(CFace* face) { face_ = face; }

  void Begin() override {}
  void Vertex(const mirova::geometry::CPoint3d& position) override { points_.push_back(position); }

  // Appends the triangles of the face (openings included) to the array.
  void Tessellate() { TessellateFace(nullptr, true, false); }

  const std::vector<mirova::geometry::CPoint3d>& GetPoints() const { return points_; }
  int GetTriangleCount() const { return static_cast<int>(points_.size() / 3); }
  void Clear() { points_.clear(); }

 private:
  std::vector<mirova::geometry::CPoint3d> points_;
};
