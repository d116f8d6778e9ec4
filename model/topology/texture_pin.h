// A texture point tied to a point of a face's plane: what placements are solved from and keep.
#pragma once

#include "common/geometry/point2d.h"

class QdxTaggedArchiveReader;
class QdxTaggedArchiveWriter;

namespace mirova {

struct TexturePin {
  // The texture coordinates times the texture's scale: model length units.
  geometry::CPoint2d texturePoint;
  // The face point in the 2D frame of the face's plane.
  geometry::CPoint2d modelPoint;

  // The pin record of the model file.
  void ReadTagged(QdxTaggedArchiveReader& reader);
  void WriteTagged(QdxTaggedArchiveWriter& writer) const;
};

}  // namespace mirova
