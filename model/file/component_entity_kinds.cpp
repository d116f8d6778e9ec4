/*
 * Ties each kind of component element to its archive tags and to the functions that create, read
 * and write it. Templates turn a class into three plain function pointers, and one constant table
 * holds them, indexed by Kind. A loader can go from a block tag to a kind and a saver from an
 * entity to a kind; both then use GetKind to reach the row. kKindCount doubles as the table size
 * and the answer for "no such kind", so it has to be ruled out before a row is requested.
 */
#include "model/file/component_entity_kinds.h"

#include "model/components/component_instance.h"
#include "model/components/construction_line.h"
#include "model/components/construction_point.h"
#include "model/components/custom_control_point.h"
#include "model/components/polyline3d.h"
#include "model/core/entity.h"
#include "model/core/entity_type.h"
#include "model/core/relationship.h"
#include "model/styles/dimension_linear.h"
#include "model/styles/dimension_radial.h"
#include "model/styles/text.h"
#include "model/file/qdx_tags.h"
#include "model/styles/section_plane.h"
#include "model/topology/curve.h"
#include "model/topology/edge.h"
#include "model/topology/face.h"
#include "model/topology/loop.h"
#include "model/topology/vertex.h"

namespace componentkinds {

namespace {

template <class T>
CEntity* Create() {
  return new T;
}
template <class T>
void Read(CEntity* entity, QdxTaggedArchiveReader& reader) {
  // The cast is unchecked, so the entity must really be a T. That holds when it came from Create
  // in the same row or its kind came from FindKindOfEntity.
  static_cast<T*>(entity)->ReadTagged(reader);
}
template <class T>
void Write(CEntity* entity, QdxTaggedArchiveWriter& writer) {
  static_cast<T*>(entity)->WriteTagged(writer);
}
template <class T>
constexpr EntityKind Built(uint16_t blockTag, uint16_t recordTag) {
  return {blockTag, recordTag, &Create<T>, &Read<T>, &Write<T>};
}

// GetKind indexes this table directly, so rows must follow the order of the Kind values. A
// misplaced row would pair an entity with the wrong cast, and a missing one would leave null
// function pointers at the end.
constexpr EntityKind kKinds[kKindCount] = {
    Built<CVertex>(QdxTag::ComponentVertices, QdxTag::Vertex),
    Built<CCurve>(QdxTag::ComponentCurves, QdxTag::Curve),
    Built<CArcCurve>(QdxTag::ComponentArcCurves, QdxTag::ArcCurve),
    Built<CEdge>(QdxTag::ComponentEdges, QdxTag::Edge),
    Built<CFace>(QdxTag::ComponentFaces, QdxTag::Face),
    Built<CLoop>(QdxTag::ComponentLoops, QdxTag::Loop),
    Built<CComponentInstance>(QdxTag::ComponentInstances, QdxTag::ComponentInstance),
    Built<CGroup>(QdxTag::ComponentGroups, QdxTag::Group),
    Built<CImage>(QdxTag::ComponentImages, QdxTag::Image),
    Built<CConstructionLine>(QdxTag::ComponentConstructionLines, QdxTag::ConstructionLine),
    Built<CConstructionPoint>(QdxTag::ComponentConstructionPoints, QdxTag::ConstructionPoint),
    Built<CCustomControlPoint>(QdxTag::ComponentCustomControlPoints, QdxTag::CustomControlPoint),
    Built<CPolyline3d>(QdxTag::ComponentPolylines, QdxTag::Polyline3d),
    Built<CSectionPlane>(QdxTag::ComponentSectionPlanes, QdxTag::SectionPlane),
    Built<CText>(QdxTag::ComponentTexts, QdxTag::Text),
    Built<CDimensionLinear>(QdxTag::ComponentDimensionsLinear, QdxTag::DimensionLinear),
    Built<CDimensionRadial>(QdxTag::ComponentDimensionsRadial, QdxTag::DimensionRadial),
    // Relationships come as elements only in entity copies.
    Built<CRelationship>(QdxTag::RelationshipMapItems, QdxTag::Relationship),
};

}  // namespace

// The index is not checked: kind must be below kKindCount.
const EntityKind& GetKind(Kind kind) { return kKinds[kind]; }

Kind FindKindOfBlock(uint16_t blockTag) {
  // Returns the first row with this block tag, so block tags must be unique within the table.
  for (int kind = 0; kind < kKindCount; ++kind)
    if (kKinds[kind].blockTag == blockTag) return static_cast<Kind>(kind);
  return kKindCount;
}

Kind FindKindOfEntity(const CEntity* entity) {
  if (entity == nullptr) return kKindCount;
  switch (entity->GetType()) {
    case EntityType::kVertex: return kVertices;
    // Arc curves have their own kind, so they are stored through CArcCurve and not as ordinary
    // curves.
    case EntityType::kArcCurve: return kArcCurves;
    case EntityType::kCurve: return kCurves;
    case EntityType::kEdge: return kEdges;
    case EntityType::kFace: return kFaces;
    case EntityType::kLoop: return kLoops;
    case EntityType::kComponentInstance: return kInstances;
    case EntityType::kGroup: return kGroups;
    case EntityType::kImage: return kImages;
    case EntityType::kConstructionLine: return kConstructionLines;
    case EntityType::kConstructionPoint: return kConstructionPoints;
    case EntityType::kCustomControlPoint: return kCustomControlPoints;
    case EntityType::kPolyline3d: return kPolylines;
    case EntityType::kSectionPlane: return kSectionPlanes;
    case EntityType::kText: return kTexts;
    case EntityType::kDimensionLinear: return kDimensionsLinear;
    case EntityType::kDimensionRadial: return kDimensionsRadial;
    case EntityType::kRelationship: return kRelationships;
    // Types without a row give the same answer as a null entity.
    default: return kKindCount;
  }
}

}  // namespace componentkinds
