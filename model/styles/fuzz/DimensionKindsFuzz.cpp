// Feeds random and damaged linear and radial dimension records to their
// readers. The first byte picks the record (even: linear, odd: radial), the
// generation whose class versions are in force and the class's schema. A
// record either fails with the archive's error or gives a dimension that
// measures, frames, places and moves itself without a view, checks, repairs
// and stores; what it stores reads back. What the record brought (anchored
// entities, the edge, a font) goes with the dimension.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/geometry/transform.h"
#include "common/geometry/vector3d.h"
#include "model/components/material.h"
#include "model/core/entity_set.h"
#include "model/core/validity_check.h"
#include "model/styles/dimension_linear.h"
#include "model/styles/dimension_radial.h"
#include "model/styles/fuzz/entity_record_fuzz.h"
#include "model/styles/qd_font.h"
#include "model/topology/curve_load_registry.h"
#include "model/topology/edge.h"
#include "model/topology/vertex.h"
#include "testsupport/FuzzDriver.h"

using mirova::geometry::CPoint3d;
using mirova::geometry::CTransform;
using mirova::geometry::CVector3d;

namespace {

constexpr int32_t kGenerations[] = {5000, 6000, 20000, 21000};
constexpr int32_t kGenerationsCount = 4;

bool IsRadial(uint8_t selector) { return (selector & 1) != 0; }
int32_t GenerationOf(uint8_t selector) { return kGenerations[(selector >> 1) % kGenerationsCount]; }
// Linear dimensions know schemas 0 to 6, radial ones 0 to 2.
int32_t SchemaOf(uint8_t selector) { return (selector >> 1) / kGenerationsCount % (IsRadial(selector) ? 3 : 7); }
// What a generation writes and reads back: linear records gain TextPos at 6000.
int32_t OwnSchema(bool radial, int32_t generation) { return radial ? 2 : (generation >= 6000 ? 6 : 4); }
const char* ClassOf(bool radial) { return radial ? "CDimensionRadial" : "CDimensionLinear"; }

uint8_t Selector(bool radial, int32_t generationIndex, int32_t schema) {
  return static_cast<uint8_t>((radial ? 1 : 0) | ((generationIndex + kGenerationsCount * schema) << 1));
}

// Parentless entities the record brought belong to nobody else here; the
// dimension's own font and material go with the dimension.
template <class Dimension>
void Discard(Dimension* dimension) {
  CEntitySet referenced;
  dimension->CollectReferencedEntities(&referenced, true);
  dimension->DetachReferences();
  std::vector<CEntity*> loose;
  for (CEntity* entity : referenced)
    if (entity != dimension->GetOwnFont() && entity != dimension->GetMaterial() && entity->GetParent() == nullptr)
      loose.push_back(entity);
  dimension->Erase();
  for (CEntity* entity : loose) entity->Erase();
}

template <class Dimension>
void Exercise(Dimension* dimension) {
  (void)dimension->GetMeasuredText(nullptr);
  (void)dimension->GetPlane();
  (void)dimension->GetReferencePoint();
  (void)dimension->IsAssociated();
  mirova::geometry::CBoundingBox3d box;
  dimension->ExtendBounds(CTransform(), box);
  dimension->TransformWithMode(CTransform::Scaling(2.0, 2.0, 2.0), 0, 2);
  dimension->TransformWithMode(CTransform::Translation(CVector3d(1.0, 2.0, 3.0)), 4, 3);
}

// As the model reader: the curves of the edges a record brought are settled
// after a read, and let go of after a failed one.
template <class Dimension>
Dimension* ReadRecord(const std::string& bytes) {
  CurveLoadRegistry::GetRecords().DeleteAll();
  Dimension* dimension = entityfuzz::Read<Dimension>(bytes);
  if (dimension != nullptr)
    CurveLoadRegistry::Resolve(false);
  else
    CurveLoadRegistry::GetRecords().DeleteAll();
  return dimension;
}

template <class Dimension>
void RoundTrip(const std::string& bytes, bool radial, int32_t generation, int32_t schema) {
  entityfuzz::UseVersions(generation, ClassOf(radial), schema);
  Dimension* dimension = ReadRecord<Dimension>(bytes);
  if (dimension == nullptr) return;
  Exercise(dimension);
  for (int mode : {0, 1}) {
    ValidityContext context;
    dimension->CheckValidity(mode, &context);
  }
  ValidityLog::Clear();
  const std::string stored = entityfuzz::Write(dimension, generation);
  entityfuzz::UseVersions(generation, ClassOf(radial), OwnSchema(radial, generation));
  Dimension* again = ReadRecord<Dimension>(stored);
  // What the writer gives, the reader takes.
  if (again == nullptr) std::abort();
  Discard(again);
  Discard(dimension);
}

}  // namespace

std::vector<std::string> MirovaFuzzSeeds() {
  std::vector<std::string> seeds;
  for (int32_t index = 0; index < kGenerationsCount; ++index) {
    const int32_t generation = kGenerations[index];
    auto* start = new CVertex(CPoint3d(0, 0, 0));
    auto* linear = new CDimensionLinear(AnchorPoint(start), AnchorPoint(CPoint3d(10, 0, 0)));
    linear->SetYPos(2.0);
    linear->SetXPos(-1.0);
    linear->SetTextPos(3);
    linear->SetText(u"<> mm");
    seeds.push_back(std::string(1, static_cast<char>(Selector(false, index, OwnSchema(false, generation)))) +
                    entityfuzz::Write(linear, generation));
    Discard(linear);

    auto* radial = new CDimensionRadial;
    radial->SetArc(mirova::geometry::CArc3d(CPoint3d(1, 2, 3), CVector3d(2, 0, 0),
                                            mirova::geometry::CUnitVector3d(0, 0, 1), 0.0, 1.5));
    radial->SetLeaderPosRatio(-1.5);
    radial->SetIsDiameter(true);
    seeds.push_back(std::string(1, static_cast<char>(Selector(true, index, OwnSchema(true, generation)))) +
                    entityfuzz::Write(radial, generation));
    Discard(radial);

    auto* a = new CVertex(CPoint3d(0, 0, 0));
    auto* b = new CVertex(CPoint3d(3, 0, 0));
    auto* edge = new CEdge(a, b);
    auto* attached = new CDimensionRadial(edge);
    seeds.push_back(std::string(1, static_cast<char>(Selector(true, index, OwnSchema(true, generation)))) +
                    entityfuzz::Write(attached, generation));
    Discard(attached);
  }
  return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const bool radial = IsRadial(data[0]);
  const int32_t generation = GenerationOf(data[0]);
  const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  if (radial)
    RoundTrip<CDimensionRadial>(bytes, true, generation, SchemaOf(data[0]));
  else
    RoundTrip<CDimensionLinear>(bytes, false, generation, SchemaOf(data[0]));
  return 0;
}
