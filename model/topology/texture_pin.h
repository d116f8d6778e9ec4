// A texture point tied to a point of a face's plane: what placements are solved from and keep.
#pragma once

#include "common/geometry/point2d.h"

namespace mirova {

struct TexturePin {
  // The texture coordinates times the texture's scale: model length units.
  geometry::CPoint2d texturePoint;
  // The face point in the 2D frame of the face's plane.
  geometry::CPoint2d modelPoint;
};

}  // namespace mirova
