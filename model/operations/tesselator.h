// Splits planar polygons with holes into triangles through the GLU polygon
// tessellator, handing them to one client object.
#pragma once

#include <memory>
#include <string>

#include "common/geometry/point3d.h"
#include "common/geometry/vector3d.h"

namespace mirova {

// Use: BeginPolygonFor (or BeginPolygonWithNormals) with the client as
// callback, optionally SetNormal, each contour as BeginContour, AddVertex in
// boundary order, EndContour, then EndPolygon, which reports the triangles.
// Contours count by the positive winding rule: a contour running clockwise
// about the projection normal cuts a hole out of one running the other way.
// The wrapper may run any number of polygons one after another.
class Tesselator {
 public:
  // Receives the output of EndPolygon: primitives opened by Begin and closed
  // by End, between them independent triangles, three Vertex calls each (in
  // normal mode each preceded by Normal), with EdgeFlag where the flag of
  // the following edges changes.
  class Callback {
   public:
    virtual ~Callback() = default;
    virtual void Begin() = 0;
    virtual void Vertex(const geometry::CPoint3d& position) = 0;
    virtual void Normal(const geometry::CVector3d& normal);
    virtual void EdgeFlag(bool boundary);
    virtual void End();
  };

  Tesselator();
  ~Tesselator();
  Tesselator(const Tesselator&) = delete;
  Tesselator& operator=(const Tesselator&) = delete;

  // Vertices carry positions only. False when a polygon is already open
  // (which stays untouched) or the tessellator cannot be made.
  bool BeginPolygonFor(Callback* callback);
  // Every vertex carries a normal, which reaches the client before its vertex.
  bool BeginPolygonWithNormals(Callback* callback);
  bool BeginPolygon(Callback* callback, bool withNormals);

  // The normal the polygon is projected along; without it the tessellator
  // works one out from the vertices. Ignored while no polygon is open.
  void SetNormal(double x, double y, double z);

  // A contour opens by itself with its first vertex; beginning an open
  // contour or ending a closed one does nothing.
  void BeginContour();
  void EndContour();

  // The form must match the polygon's mode; other calls, and calls while no
  // polygon is open, are ignored. The pointer forms read three doubles each.
  void AddVertex(const geometry::CPoint3d& position);
  void AddVertex(const geometry::CPoint3d& position, const geometry::CVector3d& normal);
  void AddVertex(const double* position);
  void AddVertex(const double* position, const double* normal);

  // Runs the tessellation, which calls the client, and closes the polygon.
  // False when no polygon was open or the tessellator reported an error;
  // triangles reported despite the error have reached the client all the same.
  bool EndPolygon();

  // The last error of the current or last polygon; 0 for none.
  unsigned GetErrorCode() const;
  std::string GetErrorText() const;

  // Defined beside the GLU calls; named here only so that they can reach it.
  struct State;

 private:
  std::unique_ptr<State> state;
};

}  // namespace mirova
