// Feeds random and damaged anchor records to AnchorPoint::Read. The archive's
// object map starts with a small set of entities of every kind an anchor can
// stand on, so that references in the record reach real geometry. A record
// either fails with the archive's error or gives an anchor whose positions
// are finite and whose written form reads back.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/geometry/line3d.h"
#include "common/geometry/plane3d.h"
#include "common/geometry/transform.h"
#include "common/serialization/archive.h"
#include "common/serialization/tests/archive_test_support.h"
#include "common/serialization/version_map.h"
#include "common/utils/mfc/exceptions.h"
#include "model/components/component_definition.h"
#include "model/components/component_instance.h"
#include "model/components/construction_line.h"
#include "model/components/construction_point.h"
#include "model/core/entity_set.h"
#include "model/operations/anchor_point.h"
#include "model/styles/section_plane.h"
#include "model/topology/curve.h"
#include "model/topology/curve_load_registry.h"
#include "model/topology/edge.h"
#include "model/topology/edge_use.h"
#include "model/topology/face.h"
#include "model/topology/loop.h"
#include "model/topology/vertex.h"
#include "testsupport/FuzzDriver.h"

using mirova::geometry::CPlane3d;
using mirova::geometry::CPoint3d;
using mirova::geometry::CTransform;
using mirova::geometry::CUnitVector3d;
using mirova::geometry::CVector3d;
using mirova::mfc::CArchive;

namespace {

// Loose geometry, built for each input: what a damaged record may reach
// through its references goes with the input.
struct Scene {
  Scene() {
    edge = new CEdge(new CVertex(CPoint3d(0, 0, 0)), new CVertex(CPoint3d(4, 0, 0)));
    CVertex* corners[4] = {new CVertex(CPoint3d(0, 0, 1)), new CVertex(CPoint3d(2, 0, 1)),
                           new CVertex(CPoint3d(2, 2, 1)), new CVertex(CPoint3d(0, 2, 1))};
    face = new CFace;
    face->SetPlane(CPlane3d(corners[0]->GetPosition(), corners[1]->GetPosition(), corners[2]->GetPosition()));
    auto* loop = new CLoop;
    loop->SetOuter(true);
    face->AddLoop(loop);
    CEdgeUse* last = nullptr;
    for (int i = 0; i < 4; ++i) {
      // The modulo closes the square: side 3 runs from corner 3 back to corner 0. Each use is
      // given the one before it, and the first gets null, so the sides have to be built in loop
      // order.
      sides[i] = new CEdge(corners[i], corners[(i + 1) % 4]);
      last = new CEdgeUse(sides[i], false, last, loop);
    }
    guidePoint = new CConstructionPoint(CPoint3d(1, 1, 1));
    guideLine = new CConstructionLine(CPoint3d(0, 0, 5), CUnitVector3d(1, 0, 0));
    section = new CSectionPlane;
    // This is -x + 1 = 0, the plane x = 1. It cuts the square face, whose x runs from 0 to 2,
    // along the line x = 1, z = 1, so an intersection anchor on the two has a real line to stand
    // on.
    section->SetPlane(CPlane3d(-1, 0, 0, 1));
    arc = new CArcCurve(CPoint3d(5, 5, 0), CVector3d(1, 0, 0), CUnitVector3d(0, 0, 1), 0, 1);
    definition = new CComponentDefinition;
    inner = new CEdge(new CVertex(CPoint3d(0, 0, 0)), new CVertex(CPoint3d(1, 0, 0)));
    definition->AddEntity(inner);
    instance = definition->CreateInstance();
    // Inside the definition the inner edge runs from (0, 0, 0) to (1, 0, 0); seen through the
    // instance it runs from (0, 10, 0) to (1, 10, 0). The shift makes a position with the instance
    // path differ from one without it.
    instance->SetTransform(CTransform::Translation(CVector3d(0, 10, 0)));
    image = new CImage;
  }
  ~Scene() {
    // Users go before what they use: the instance before its definition, and the face before the
    // sides its loop runs along. The inner edge is not erased by itself, since it was added to the
    // definition.
    for (CEntity* entity : std::vector<CEntity*>{image, instance, definition, arc, section, guideLine, guidePoint, face})
      entity->Erase();
    for (CEdge* side : sides) side->Erase();
    edge->Erase();
  }
  // In the order the archives map them.
  std::vector<CEntity*> Known() const {
    // References in a record are resolved through the archive's map, so this order is part of what
    // an input means. Moving an entry makes saved inputs point at other entities.
    return {edge->GetStartVertex(), guidePoint, edge, guideLine, face, image, arc, section, instance, inner};
  }
  // The entity each kind stands on.
  CEntity* LeafOf(int32_t kind) const {
    // Kinds without a case, such as kNone and kInstanceOrigin, get null; for the latter Raw names
    // the instance in the path instead.
    switch (kind) {
      case AnchorPoint::kVertex: return edge->GetStartVertex();
      case AnchorPoint::kConstructionPoint: return guidePoint;
      case AnchorPoint::kEdgeMidpoint:
      case AnchorPoint::kOnEdge: return inner;
      case AnchorPoint::kOnConstructionLine: return guideLine;
      case AnchorPoint::kOnFace:
      case AnchorPoint::kIntersection: return face;
      case AnchorPoint::kOnImage: return image;
      case AnchorPoint::kArcCenter: return arc;
      case AnchorPoint::kOnSectionPlane: return section;
      default: return nullptr;
    }
  }

  CEdge* edge;
  CEdge* sides[4];
  CFace* face;
  CConstructionPoint* guidePoint;
  CConstructionLine* guideLine;
  CSectionPlane* section;
  CArcCurve* arc;
  CComponentDefinition* definition;
  CEdge* inner;
  CComponentInstance* instance;
  CImage* image;
};

// Has to run before anything is read or written, and alike on both sides, so that a reference
// stored by one archive finds the same entity in the next.
void Map(CArchive& archive, const Scene& scene) {
  for (CEntity* entity : scene.Known()) archive.MapObject(entity);
}

bool IsFinite(const CPoint3d& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

// Reads the bytes; false when the record fails with the archive's error.
bool ReadAnchor(const Scene& scene, std::string bytes, AnchorPoint& anchor, std::vector<CEntity*>& fresh) {
  // The registry is shared by all inputs. Records left from an earlier one would otherwise be
  // resolved together with those of this read.
  CurveLoadRegistry::GetRecords().DeleteAll();
  // Only the archive's exception is an accepted failure. Any other exception leaves the function
  // and ends the run as a finding.
  try {
    mirova::mfc::CMemFile file(reinterpret_cast<uint8_t*>(bytes.data()), bytes.size(), 0);
    CArchive archive(&file, CArchive::load | CArchive::bNoFlushOnDelete);
    Map(archive, scene);
    anchor.Read(archive, &fresh);
  } catch (mirova::mfc::CArchiveException* e) {
    mirova::mfc::ExceptionGuard guard(e);
    // A failed read may have registered curves already; they are dropped here because Resolve is
    // not reached.
    CurveLoadRegistry::GetRecords().DeleteAll();
    return false;
  }
  // Runs once the whole record is read and the archive is closed, so that every curve it
  // registered is there.
  CurveLoadRegistry::Resolve(false);
  return true;
}

// The results cast to void are not judged; the calls are made so that a crash inside them shows.
// Only the two positions are checked for NaN and infinity.
void Exercise(AnchorPoint& anchor) {
  if (!IsFinite(anchor.GetPosition()) || !IsFinite(anchor.GetCachedPosition())) std::abort();
  (void)anchor.GetLocalPosition();
  (void)anchor.HasPlane();
  (void)anchor.GetPlane();
  (void)anchor.HasReferenceLine();
  (void)anchor.GetReferenceLine();
  (void)anchor.GetInstancePath();
  CEntitySet referenced;
  anchor.CollectReferenced(referenced, false);
  (void)anchor.IsWithin(referenced);
  // Stays last because it changes the anchor: the checks above see it as it was read, while the
  // round trip that follows stores it after the move.
  anchor.TransformStoredPoint(CTransform::Translation(CVector3d(1, 2, 3)));
}

// Writes a record field by field, in the order the reader expects for the given version. An edge
// anchor of version 0 is kind, 0, point, inner edge, 1, instance. Version 4 has a null second
// reference after the edge and a closing 0.
std::string Raw(const Scene& scene, int32_t kind, int32_t version) {
  CEntity* leaf = scene.LeafOf(kind);
  return mirova::serialization::testing::Store([&](CArchive& archive) {
    Map(archive, scene);
    archive << kind << version << CPoint3d(0.25, 0.5, 0);
    archive.WriteObject(leaf);
    if (version > 0) archive.WriteObject(kind == AnchorPoint::kIntersection ? scene.section : nullptr);
    // Only these two kinds are written with an instance path. The midpoint seed names the same
    // inner edge but has 0 here and no instance.
    const bool inside = kind == AnchorPoint::kOnEdge || kind == AnchorPoint::kInstanceOrigin;
    archive << int32_t{inside ? 1 : 0};
    if (inside) archive.WriteObject(scene.instance);
    if (version >= 4) archive << int32_t{0};
  });
}

}  // namespace

std::vector<std::string> MirovaFuzzSeeds() {
  Scene scene;
  std::vector<std::string> seeds;
  // One seed for each pair of version and kind, so that every version branch of the format is
  // reached from the start. The inner loop relies on the kinds being consecutive from kNone to
  // kInstanceOrigin.
  for (int32_t version = 0; version <= AnchorPoint::kFormatVersion; ++version)
    for (int32_t kind = AnchorPoint::kNone; kind <= AnchorPoint::kInstanceOrigin; ++kind)
      seeds.push_back(Raw(scene, kind, version));
  return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The version map is global state and is reset at the end. The block below closes first, so the
  // scene and the anchor are destroyed while the map is still set.
  SetCurrentVersionMap(new CVersionMap(*CVersionMap::GetFormatMap(21000)));
  {
    // Declared before the anchor and so destroyed after it: the entities outlive the anchor that
    // may refer to them.
    Scene scene;
    AnchorPoint anchor;
    std::vector<CEntity*> fresh;
    if (ReadAnchor(scene, std::string(reinterpret_cast<const char*>(data), size), anchor, fresh)) {
      Exercise(anchor);
      // What the anchor writes, it reads back (when it stands on known things).
      if (fresh.empty()) {
        // The same scene is mapped in both directions, so the stored references lead back to the
        // very same entities.
        const std::string stored = mirova::serialization::testing::Store([&](CArchive& archive) {
          Map(archive, scene);
          anchor.Write(archive);
        });
        AnchorPoint again;
        std::vector<CEntity*> none;
        // A record the anchor wrote itself must not fail to read. Of its content only the kind is
        // compared, not the position.
        if (!ReadAnchor(scene, stored, again, none) || again.GetKind() != anchor.GetKind()) std::abort();
      }
      // Entities the record brought along belong to nobody yet. Those that have a parent are left
      // to it, so that they are not erased twice.
      for (CEntity* entity : fresh)
        if (entity->GetParent() == nullptr) entity->Erase();
    }
  }
  SetCurrentVersionMap(nullptr);
  return 0;
}
