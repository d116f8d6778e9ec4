// The kinds of element a component record carries, one block each, in the order they are written.
#pragma once

#include <cstddef>
#include <cstdint>

class CEntity;
class QdxTaggedArchiveReader;
class QdxTaggedArchiveWriter;

namespace componentkinds {

// The kind blocks by writing order. Vertices and curves come before the edges
// that name them, and edges before the faces whose uses name them.
enum Kind : uint8_t {
  kVertices,
  kCurves,
  kArcCurves,
  kEdges,
  kFaces,
  kLoops,
  kInstances,
  kGroups,
  kImages,
  kConstructionLines,
  kConstructionPoints,
  kCustomControlPoints,
  kPolylines,
  kSectionPlanes,
  kTexts,
  kDimensionsLinear,
  kDimensionsRadial,
  kRelationships,
  kKindCount
};

struct EntityKind {
  uint16_t blockTag;
  uint16_t recordTag;
  CEntity* (*create)();
  void (*read)(CEntity* entity, QdxTaggedArchiveReader& reader);
  void (*write)(CEntity* entity, QdxTaggedArchiveWriter& writer);
};

const EntityKind& GetKind(Kind kind);
// The kind whose block has this tag; kKindCount for any other tag.
Kind FindKindOfBlock(uint16_t blockTag);
// The kind that holds elements of this entity type (curves by their own type:
// 1 arc curves, any other curves); kKindCount for none.
Kind FindKindOfEntity(const CEntity* entity);

}  // namespace componentkinds
