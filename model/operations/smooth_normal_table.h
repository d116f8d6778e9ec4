// The averaged vertex normals of a component's smooth surfaces, numbered from 1 by the edge uses that use them.
#pragma once

#include <vector>

#include "common/geometry/vector3d.h"

// Owned by its component, which creates it empty on first request.
struct SmoothNormalTable {
  // Entry k is numbered k + 1.
  std::vector<mirova::geometry::CVector3d> normals;
  // The table matches the component's geometry.
  bool built = false;
  // Every build recomputes.
  bool rebuildAlways = false;
};
