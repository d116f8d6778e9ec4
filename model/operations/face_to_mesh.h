// Turning one planar face into triangles of a polygon mesh: corners merged
// into the mesh's points, each triangle's corners signed by whether the edge
// leaving them lies on the face's boundary, and, when the mesh keeps them,
// texture coordinates of both sides and normals for every new point.
#pragma once

#include "common/geometry/matrix3x3.h"
#include "common/geometry/plane3d.h"
#include "common/geometry/point2d.h"
#include "common/geometry/point3d.h"
#include "common/geometry/transform.h"
#include "model/operations/face_tesselator.h"

class CFace;
class CMaterial;
class MeshTextureList;

namespace mirova::geometry {
class CPolygonMesh;
}

// How model points of a face become texture coordinates on each side: the
// side's frame takes a point into its texture plane (x, y), and the side's
// matrix takes [x y 1] to homogeneous (u, v, w), the position being
// (u / w, v / w). A side flag true means the front.
struct MeshTextureMapping {
  mirova::geometry::CTransform frontFrame;
  mirova::geometry::CTransform backFrame;
  mirova::geometry::CMatrix3x3 frontMatrix;
  mirova::geometry::CMatrix3x3 backMatrix;
  // The plane of the matrix's image, computed on first use; all zero until then.
  mirova::geometry::CPlane3d frontTexturePlane{0, 0, 0, 0};
  mirova::geometry::CPlane3d backTexturePlane{0, 0, 0, 0};

  // A side with a distorted entry in the list maps onto the unit square of
  // the entry's rectified image; otherwise the face side's own matrix, or,
  // for a side the list does not hold, the scale of the default entry's
  // texture when one is given.
  void SetUpFromTextureList(const CFace* face, bool front, bool back, const MeshTextureList* list, int defaultEntry);
  // The face side's frame and matrix; a side without material takes the
  // fallback's texture scale.
  void SetUpFromMaterial(const CFace* face, bool front, bool back, const CMaterial* fallback);

  mirova::geometry::CTransform GetFrame(bool front) const { return front ? frontFrame : backFrame; }
  mirova::geometry::CMatrix3x3 GetMatrix(bool front) const { return front ? frontMatrix : backMatrix; }

  mirova::geometry::CPoint3d PointToUVW(bool front, const mirova::geometry::CPoint3d& point) const;
  mirova::geometry::CPoint3d FrontPointToUVW(const mirova::geometry::CPoint3d& point) const {
    return PointToUVW(true, point);
  }
  mirova::geometry::CPoint3d BackPointToUVW(const mirova::geometry::CPoint3d& point) const {
    return PointToUVW(false, point);
  }
  mirova::geometry::CPoint2d PointToUV(bool front, const mirova::geometry::CPoint3d& point) const;
  mirova::geometry::CPoint3d PlanePointToUVW(bool front, const mirova::geometry::CPoint2d& point) const;
  mirova::geometry::CPoint2d PlanePointToUV(bool front, const mirova::geometry::CPoint2d& point) const;

  const mirova::geometry::CPlane3d& GetTexturePlane(bool front);
  // The point (s u, s v, s) of the texture plane, which the matrix maps onto
  // the direction (u, v, 1); the zero point when there is none.
  mirova::geometry::CPoint3d UVToTexturePlanePoint(bool front, const mirova::geometry::CPoint2d& uv);
  // The plane point whose texture position is (u, v), as (x, y, 0); the zero
  // point when there is none.
  mirova::geometry::CPoint3d UVToPlanePoint(bool front, const mirova::geometry::CPoint2d& uv);
};

// Serves one face: construct, TessellateFace once, destroy. Several faces
// may fill one mesh in turn; points they share keep the texture coordinates
// and normal the first face gave them.
class CFaceToMesh : public CFaceTesselator {
 public:
  // The mapping from the texture list (or the face's own sides without one).
  CFaceToMesh(CFace* face, mirova::geometry::CPolygonMesh& mesh, const MeshTextureList* list, int defaultEntry);
  CFaceToMesh(CFace* face, mirova::geometry::CPolygonMesh& mesh, const MeshTextureMapping& mapping);
  CFaceToMesh(CFace* face, mirova::geometry::CPolygonMesh& mesh, const CMaterial* fallback);

  // Room for the face's corners and for the triangles of a polygon with as
  // many corners and loops.
  void PrepareMesh();

  void Begin() override;
  void Vertex(const mirova::geometry::CPoint3d& point) override;
  void EdgeFlag(bool boundary) override;

  const MeshTextureMapping& GetMapping() const { return mapping_; }

 private:
  mirova::geometry::CVector3d NormalAt(const mirova::geometry::CPoint3d& point) const;

  mirova::geometry::CPolygonMesh& mesh_;
  int cornerCount_ = 0;
  int corners_[3] = {0, 0, 0};
  bool edgeFlag_ = true;
  MeshTextureMapping mapping_;
};
