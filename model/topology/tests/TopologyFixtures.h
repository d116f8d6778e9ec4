// Small pieces of topology built in code: faces over vertices given in
// walking order, with the edges between them found or made.
#pragma once

#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "common/utils/notification_center.h"

#include "common/geometry/plane3d.h"
#include "common/geometry/point3d.h"
#include "model/topology/edge.h"
#include "model/topology/edge_use.h"
#include "model/topology/face.h"
#include "model/topology/loop.h"
#include "model/topology/vertex.h"

namespace topologytest {

using mirova::geometry::CPlane3d;
using mirova::geometry::CPoint3d;

// The bytes of the hex text a Python fixture printed, up to its newline.
inline std::string FromHex(const std::string& hex) {
  std::string bytes;
  for (size_t i = 0; i + 1 < hex.size() && hex[i] != '\n'; i += 2)
    bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return bytes;
}

// The entities that "EntityChanged" and "EntityDeleted" name while it lives,
// in the order posted.
struct Notices : mirova::IObserver {
  Notices() {
    CNotificationCenter::GetInstance().AddObserver(kEntityChangedNotification, this);
    CNotificationCenter::GetInstance().AddObserver(kEntityDeletedNotification, this);
  }
  ~Notices() override { CNotificationCenter::GetInstance().RemoveObserver(this); }
  void OnNotification(const char* name, void* data) override {
    (std::strcmp(name, kEntityChangedNotification) == 0 ? changed : deleted).push_back(static_cast<CEntity*>(data));
  }
  int ChangesOf(const CEntity* entity) const {
    int count = 0;
    for (const CEntity* at : changed) count += at == entity;
    return count;
  }
  void Clear() { changed.clear(), deleted.clear(); }
  std::vector<CEntity*> changed;
  std::vector<CEntity*> deleted;
};

// Owns what it builds until the end; parts erased meanwhile drop out of its
// lists as their deletion is posted.
struct Topology : mirova::IObserver {
  Topology() { CNotificationCenter::GetInstance().AddObserver(kEntityDeletedNotification, this); }
  // Bare vertices first: the others go with their last edge.
  ~Topology() override {
    for (CVertex* vertex : vertices)
      if (vertex != nullptr && !vertex->HasEdges()) vertex->Erase();
    for (CFace* face : faces)
      if (face != nullptr) face->Erase();
    for (CEdge* edge : edges)
      if (edge != nullptr) edge->Erase();
    CNotificationCenter::GetInstance().RemoveObserver(this);
  }
  void OnNotification(const char*, void* data) override {
    Forget(vertices, data);
    Forget(edges, data);
    Forget(faces, data);
  }

  CVertex* Vertex(double x, double y, double z = 0) {
    vertices.push_back(new CVertex(CPoint3d(x, y, z)));
    return vertices.back();
  }
  // The edge between the two, made from a to b when there is none.
  CEdge* Edge(CVertex* a, CVertex* b) {
    if (CEdge* edge = a->FindEdgeTo(b)) return edge;
    edges.push_back(new CEdge(a, b));
    return edges.back();
  }
  // One use of each edge around the corners; the plane from the first three.
  CLoop* AddLoop(CFace* face, std::initializer_list<CVertex*> corners, bool outer) {
    return AddLoop(face, std::vector<CVertex*>(corners), outer);
  }
  CLoop* AddLoop(CFace* face, const std::vector<CVertex*>& at, bool outer) {
    auto* loop = new CLoop;
    loop->SetOuter(outer);
    face->AddLoop(loop);
    CEdgeUse* last = nullptr;
    for (size_t i = 0; i < at.size(); ++i) {
      CVertex* from = at[i];
      CVertex* to = at[(i + 1) % at.size()];
      CEdge* edge = Edge(from, to);
      last = new CEdgeUse(edge, edge->GetStartVertex() != from, last, loop);
    }
    return loop;
  }
  CFace* Face(std::initializer_list<CVertex*> corners) { return Face(std::vector<CVertex*>(corners)); }
  CFace* Face(const std::vector<CVertex*>& at) {
    auto* face = new CFace;
    face->SetPlane(CPlane3d(at[0]->GetPosition(), at[1]->GetPosition(), at[2]->GetPosition()));
    AddLoop(face, at, true);
    faces.push_back(face);
    return face;
  }
  template <class T>
  static void Forget(std::vector<T*>& list, void* item) {
    for (T*& entry : list)
      if (entry == item) entry = nullptr;
  }

  std::vector<CVertex*> vertices;
  std::vector<CEdge*> edges;
  std::vector<CFace*> faces;
};

// The unit square a b c d, counter-clockwise about +z.
struct Square : Topology {
  Square() {
    a = Vertex(0, 0);
    b = Vertex(1, 0);
    c = Vertex(1, 1);
    d = Vertex(0, 1);
    face = Face({a, b, c, d});
  }
  CVertex *a, *b, *c, *d;
  CFace* face;
};

// Two unit squares side by side sharing edge b-c: the left one walks it from
// b to c, the right one from c to b.
struct TwoFaces : Topology {
  TwoFaces() {
    a = Vertex(0, 0);
    b = Vertex(1, 0);
    c = Vertex(1, 1);
    d = Vertex(0, 1);
    e = Vertex(2, 0);
    f = Vertex(2, 1);
    left = Face({a, b, c, d});
    right = Face({b, e, f, c});
    shared = b->FindEdgeTo(c);
  }
  CVertex *a, *b, *c, *d, *e, *f;
  CFace *left, *right;
  CEdge* shared;
};

// A 10 x 10 square about +z with a 4 x 4 hole in its middle, the hole
// running clockwise.
struct SquareWithHole : Topology {
  SquareWithHole() {
    face = Face({Vertex(0, 0), Vertex(10, 0), Vertex(10, 10), Vertex(0, 10)});
    hole = AddLoop(face, {Vertex(3, 3), Vertex(3, 7), Vertex(7, 7), Vertex(7, 3)}, false);
  }
  CFace* face;
  CLoop* hole;
};

// An L: a 2 x 2 square less its top right quarter, counter-clockwise.
struct LShape : Topology {
  LShape() { face = Face({Vertex(0, 0), Vertex(2, 0), Vertex(2, 1), Vertex(1, 1), Vertex(1, 2), Vertex(0, 2)}); }
  CFace* face;
};

// A 2 x 1 rectangle whose bottom side has a corner at its midpoint.
struct CollinearRectangle : Topology {
  CollinearRectangle() { face = Face({Vertex(0, 0), Vertex(1, 0), Vertex(2, 0), Vertex(2, 1), Vertex(0, 1)}); }
  CFace* face;
};

// The unit cube, its six faces running counter-clockwise seen from outside.
struct Cube : Topology {
  Cube() {
    for (int i = 0; i < 8; ++i) v[i] = Vertex(i & 1, (i >> 1) & 1, (i >> 2) & 1);
    Face({v[0], v[2], v[3], v[1]});  // z = 0, facing down
    Face({v[4], v[5], v[7], v[6]});  // z = 1
    Face({v[0], v[1], v[5], v[4]});  // y = 0
    Face({v[2], v[6], v[7], v[3]});  // y = 1
    Face({v[0], v[4], v[6], v[2]});  // x = 0
    Face({v[1], v[3], v[7], v[5]});  // x = 1
  }
  CVertex* v[8];
};

// Three edges leaving o along x, y and z, no faces.
struct ThreeEdges : Topology {
  ThreeEdges() {
    o = Vertex(0, 0, 0);
    x = Edge(o, Vertex(1, 0, 0));
    y = Edge(o, Vertex(0, 2, 0));
    z = Edge(o, Vertex(0, 0, 3));
  }
  CVertex* o;
  CEdge *x, *y, *z;
};

}  // namespace topologytest
