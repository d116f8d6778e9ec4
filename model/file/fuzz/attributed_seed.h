// The part of a fuzz seed model that exercises the attribute records: a
// square with a hole in the root, numbered from the given id, attributes of
// the model and of the face with nested arrays, texture coordinates, a
// named option and a relationship.
#pragma once

#include <cstdint>
#include <vector>

#include "common/geometry/point3d.h"
#include "common/geometry/transform.h"
#include "common/utils/time.h"
#include "common/utils/typed_value.h"
#include "model/components/component.h"
#include "model/core/attribute_container.h"
#include "model/core/attribute_named.h"
#include "model/core/relationship.h"
#include "model/core/vellomar_model.h"
#include "model/scenes/options_manager.h"
#include "model/topology/edge.h"
#include "model/topology/face.h"
#include "model/topology/face_texture_coords.h"
#include "model/topology/tests/TopologyFixtures.h"
#include "model/topology/vertex.h"

namespace fuzzseed {

// Puts the square's edges and face in the root, its parts numbered from id on;
// answers the next free id.
inline uint64_t PlaceSquare(CVellomarModel& model, topologytest::SquareWithHole& parts, uint64_t id) {
  for (CVertex* vertex : parts.vertices) vertex->SetPersistentId(id++);
  for (CEdge* edge : parts.edges) {
    edge->SetPersistentId(id++);
    model.GetRootComponent()->Add(edge);
  }
  parts.face->SetPersistentId(id++);
  model.GetRootComponent()->Add(parts.face);
  return id;
}

inline void AddAttributedSquare(CVellomarModel& model, topologytest::SquareWithHole& parts, uint64_t id) {
  using mirova::utils::CTypedValue;
  PlaceSquare(model, parts, id);
  const CTypedValue nested(std::vector<CTypedValue>{
      CTypedValue(int32_t{1}), CTypedValue(std::vector<CTypedValue>{CTypedValue(u"in"), CTypedValue(2.5)}),
      CTypedValue(mirova::geometry::CTransform())});
  auto* dictionary = new CAttributeNamed(u"fuzz");
  dictionary->SetValue(u"nested", nested);
  dictionary->SetValue(u"point", CTypedValue(mirova::geometry::CPoint3d(1, 2, 3)));
  model.SetName(u"Fuzzed");
  model.GetAttributeContainer()->Add(dictionary);
  auto* faceDictionary = new CAttributeNamed(u"face");
  faceDictionary->SetValue(u"time", CTypedValue(mirova::utils::Time(1'600'000'000)));
  parts.face->AddAttribute(faceDictionary);
  FaceTextureMapping mapping;
  mapping.SetPins({{{1, 2}, {3, 4}}});
  CFaceTextureCoords::SetSideMapping(parts.face, true, mapping);
  model.GetOptionsManager()->SetOption(u"NamedOptions", u"key", nested);
  model.GetRootComponent()->GetRelationshipMap()->Add(new CRelationship(parts.edges[0], parts.edges[1]));
}

}  // namespace fuzzseed
