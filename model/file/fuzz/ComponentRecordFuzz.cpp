// Feeds random and damaged component records to the component reader, each
// into a fresh root component: every input is read or refused with the
// archive's exception, without crashing, hanging, leaking what was read, or
// leaving links to erased objects behind.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/serialization/tagged_archive_exception.h"
#include "common/utils/parallel_parts.h"
#include "model/components/component.h"
#include "model/components/material.h"
#include "model/core/ordered_set.h"
#include "model/file/qdx_tagged_archive_reader.h"
#include "model/file/qdx_tagged_archive_writer.h"
#include "model/file/qdx_tags.h"
#include "model/file/tests/component_record_bytes.h"
#include "model/operations/anchor_point.h"
#include "model/styles/dimension_linear.h"
#include "model/styles/dimension_radial.h"
#include "model/styles/text.h"
#include "model/topology/edge.h"
#include "model/topology/edge_use.h"
#include "model/topology/face.h"
#include "model/topology/loop.h"
#include "model/topology/tests/CurveFixtures.h"
#include "model/topology/tests/TopologyFixtures.h"
#include "testsupport/FuzzDriver.h"

namespace {

constexpr uint64_t kMaterialId = 900;

CMaterial* Material() {
  static CMaterial* material = [] {
    auto* made = new CMaterial;
    made->SetPersistentId(kMaterialId);
    return made;
  }();
  return material;
}

// What was read hangs together: each element belongs to the component, each
// edge to its vertices and to a curve that counts it and ends at its own
// edges, each use to its edge's ring and its loop.
void Check(CComponent& component) {
  OrderedSetGuard<CDrawingElement*> walk(&component.GetEntityList());
  for (CDrawingElement* element = nullptr; walk.Next(element);) {
    if (element->CEntity::GetParent() != &component) std::abort();
    if (auto* edge = dynamic_cast<CEdge*>(element)) {
      if (!edge->GetStartVertex()->HasEdge(edge) || !edge->GetEndVertex()->HasEdge(edge)) std::abort();
      if (const CCurve* curve = edge->GetCurve()) {
        if (curve->GetEdgeCount() < 1 || curve->GetFirstEdge()->GetCurve() != curve ||
            curve->GetLastEdge()->GetCurve() != curve)
          std::abort();
      }
      if (CEdgeUse* first = edge->GetFirstUse()) {
        CEdgeUse* use = first;
        for (int walked = 0; walked < kMaxRingWalk; ++walked) {
          if (use->GetEdge() != edge) std::abort();
          use = use->GetPartner();
          if (use == first) break;
        }
      }
    } else if (auto* face = dynamic_cast<CFace*>(element)) {
      for (int index = 0; index < face->GetLoopCount(); ++index) {
        CLoop* loop = face->GetLoopAt(index);
        if (loop->GetFace() != face) std::abort();
        loop->ForEachEdgeUse([&](CEdgeUse* use) {
          if (use->GetLoop() != loop || use->GetNext()->GetPrevious() != use || use->GetEdge() == nullptr) std::abort();
          return true;
        });
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The element list of inputs of odd length is taken in parts on two
  // threads however short; the others take it one by one.
  mirova::utils::SetParallelSettings({size % 2 == 1 ? 2u : 1u, size % 2 == 1 ? 1u : 16384u});
  std::vector<uint8_t> bytes(data, data + size);
  auto* component = new CComponent;
  const int32_t uses = Material()->GetUseCount();
  {
    QdxTaggedArchiveReader reader(bytes);
    reader.AddObjectID(kMaterialId, static_cast<CEntity*>(Material()));
    try {
      component->ReadRootEntitiesTagged(reader);
      Check(*component);
    } catch (const mirova::tagged_archive::TaggedArchiveException&) {
    }
  }
  component->Erase();
  // Every use taken while reading went with what took it.
  if (Material()->GetUseCount() != uses) std::abort();
  return 0;
}

std::vector<std::string> MirovaFuzzSeeds() {
  std::vector<std::string> seeds;
  auto add = [&](std::vector<uint8_t> bytes) { seeds.emplace_back(bytes.begin(), bytes.end()); };
  auto write = [&](topologytest::Topology& topology) {
    auto* component = new CComponent;
    uint64_t id = 1;
    for (CVertex* vertex : topology.vertices) vertex->SetPersistentId(id++);
    for (CEdge* edge : topology.edges)
      if (CCurve* curve = edge->GetCurve(); curve != nullptr && curve->GetPersistentId() == 0) curve->SetPersistentId(id++);
    for (CEdge* edge : topology.edges) edge->SetPersistentId(id++), component->Add(edge);
    for (CFace* face : topology.faces) face->SetPersistentId(id++), component->Add(face);
    if (!topology.faces.empty()) topology.faces[0]->SetBackMaterial(Material());
    QdxTaggedArchiveWriter writer;
    writer.RegisterObjectID(kMaterialId);
    component->Write(writer);
    add(writer.TakeOutput());
    component->Erase();
  };
  {
    topologytest::TwoFaces two;
    write(two);
  }
  {
    topologytest::SquareWithHole holed;
    write(holed);
  }
  {
    topologytest::ThreeEdges edges;
    write(edges);
  }
  {
    topologytest::Curves curves;
    curves.Arc(3, 90);
    curves.Straight();
    curves.Circle(4, 3);
    write(curves);
  }
  // Annotations on the geometry: a leader text, a screen text, a linear
  // dimension between two vertices and radial dimensions on an arc edge and
  // on an arc of their own.
  {
    topologytest::Curves curves;
    curves.Arc(2, 90);
    auto* component = new CComponent;
    uint64_t id = 1;
    for (CVertex* vertex : curves.vertices) vertex->SetPersistentId(id++);
    curves.edges[0]->GetCurve()->SetPersistentId(id++);
    for (CEdge* edge : curves.edges) edge->SetPersistentId(id++), component->Add(edge);
    auto* leader = new CText(u"Leader", CText::kModelLeader, AnchorPoint(curves.vertices[0]),
                             mirova::geometry::CVector3d(1, 1, 0), true);
    auto* screen = new CText(u"", 0.5, 0.5);
    auto* linear = new CDimensionLinear(AnchorPoint(curves.vertices[0]), AnchorPoint(curves.edges[1], curves.vertices[2]->GetPosition()));
    auto* radial = new CDimensionRadial(curves.edges[0]);
    auto* bare = new CDimensionRadial;
    for (CDrawingElement* annotation : std::initializer_list<CDrawingElement*>{leader, screen, linear, radial, bare})
      annotation->SetPersistentId(id++), component->Add(annotation);
    QdxTaggedArchiveWriter writer;
    writer.RegisterObjectID(kMaterialId);
    component->Write(writer);
    add(writer.TakeOutput());
    component->Erase();
  }
  // Anchor paths naming elements of an unknown kind, whose ids are forgotten:
  // as a leaf, and many times over among the instances.
  {
    recordbytes::Body paths;
    paths.Open(QdxTag::Component).Open(QdxTag::ComponentVertices).Vertex(1, 0).Vertex(2, 1).Close();
    paths.Open(5023).Open(7000).Element(7).Close().Close();
    paths.Open(QdxTag::ComponentEdges).Edge(5, 1, 2).Close();
    auto anchor = [&](uint64_t leaf, size_t instances) {
      paths.Open(QdxTag::PointRef);
      paths.w.WriteTaggedInt32(QdxTag::PointRefType, AnchorPoint::kOnFace);
      paths.Open(QdxTag::PointRefInstancePath).Open(QdxTag::InstancePath).Id(QdxTag::InstancePathLeafPIDRef, leaf);
      paths.w.WriteTaggedIdList(QdxTag::InstancePathInstancePIDRefs, std::vector<uint64_t>(instances, 7));
      paths.Close().Close().Open(QdxTag::PointRefInstancePath2).Close().Close();
    };
    paths.Open(QdxTag::ComponentTexts).Open(QdxTag::Text).Element(10).Open(QdxTag::TextLeaderPointRef);
    anchor(7, 0);
    paths.Close();
    paths.w.WriteTaggedInt32(QdxTag::TextLeaderType, CText::kModelLeader);
    paths.Close().Close();
    paths.Open(QdxTag::ComponentDimensionsLinear).Open(QdxTag::DimensionLinear);
    paths.Open(QdxTag::Dimension).Element(11).Close().Open(QdxTag::DimensionPtRef1);
    anchor(1, 0);
    paths.Close().Open(QdxTag::DimensionPtRef2);
    anchor(2, 300);
    paths.Close().Close().Close();
    paths.Open(QdxTag::ComponentDimensionsRadial).Open(QdxTag::DimensionRadial).Open(QdxTag::Dimension).Element(12);
    paths.Close().Id(QdxTag::DimensionRadialArcEdgePIDRef, 5).Close().Close();
    paths.Sentinel().Members({10, 11, 12, 5}).Close();
    add(paths.Take());
  }
  // A kind of a newer program before and after the sentinel, and an element
  // list naming what it held.
  recordbytes::Body body;
  body.Open(QdxTag::Component).Open(QdxTag::ComponentVertices).Vertex(1, 0).Vertex(2, 1).Close();
  body.Open(5023).Open(7000).Open(QdxTag::DrawingElement).Entity(7);
  body.Id(QdxTag::DrawingElementMaterialPIDRef, kMaterialId).Close().Close().Close();
  body.Open(QdxTag::ComponentEdges).Edge(5, 1, 2).Edge(6, 2, 1).Close().Sentinel();
  body.Open(5024).Open(7000).Element(8).Close().Close().Members({7, 5, 6, 5}).Close();
  add(body.Take());
  return seeds;
}
