// Boxes built face by face into a component, for the solid-operation tests.
#pragma once

#include <array>
#include <random>
#include <vector>

#include "common/geometry/point3d.h"
#include "common/geometry/transform.h"
#include "common/geometry/vector3d.h"
#include "model/components/component.h"
#include "model/operations/tests/OperationsFixtures.h"
#include "model/topology/face.h"
#include "model/topology/vertex.h"

namespace solidtest {

using mirova::geometry::CPoint3d;
using mirova::geometry::CTransform;

// The box [0, sx] x [0, sy] x [0, sz] placed by the transform, each face
// counter-clockwise seen from outside (planes facing out). Answers its
// faces in the order -z, +z, -y, +y, -x, +x.
inline std::vector<CFace*> AddBox(CComponent* holder, double sx, double sy, double sz,
                                  const CTransform& placement = CTransform()) {
  const std::array<CPoint3d, 8> corners = {CPoint3d(0, 0, 0),   CPoint3d(sx, 0, 0),  CPoint3d(sx, sy, 0),
                                           CPoint3d(0, sy, 0),  CPoint3d(0, 0, sz),  CPoint3d(sx, 0, sz),
                                           CPoint3d(sx, sy, sz), CPoint3d(0, sy, sz)};
  std::array<CVertex*, 8> v{};
  for (int i = 0; i < 8; ++i) v[i] = new CVertex(placement.TransformPoint(corners[i]));
  const int quads[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4}, {2, 3, 7, 6}, {0, 4, 7, 3}, {1, 2, 6, 5}};
  std::vector<CFace*> faces;
  for (const auto& q : quads) faces.push_back(operationstest::AddFace(holder, {v[q[0]], v[q[1]], v[q[2]], v[q[3]]}));
  return faces;
}

template <class Type>
std::vector<Type*> ListedOf(CComponent* component, int type) {
  std::vector<Type*> out;
  component->GetEntityList().ForEach([&](CDrawingElement* element) {
    if (element != nullptr && element->GetType() == type) out.push_back(static_cast<Type*>(element));
  });
  return out;
}

// A rigid motion from a fixed seed: a rotation about a random axis, then a
// shift.
inline mirova::geometry::CTransform RandomRigid(unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  mirova::geometry::CVector3d axis(unit(random), unit(random), unit(random) + 2.0);
  axis.Normalize();
  const auto turn = mirova::geometry::CTransform::Rotation(mirova::geometry::CPoint3d(0, 0, 0), axis, 3.0 * unit(random));
  return mirova::geometry::CTransform::Translation(
             mirova::geometry::CVector3d(10 * unit(random), 10 * unit(random), 10 * unit(random))) *
         turn;
}

}  // namespace solidtest
