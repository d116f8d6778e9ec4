// Feeds random and damaged component records to the component reader, each
// into a fresh root component: every input is read or refused with the
// archive's exception, without crashing, hanging, leaking what was read, or
// leaving links to erased objects behind.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/serialization/tagged_archive_exception.h"
#include "model/components/component.h"
#include "model/components/material.h"
#include "model/core/ordered_set.h"
#include "model/file/qdx_tagged_archive_reader.h"
#include "model/file/qdx_tagged_archive_writer.h"
#include "model/file/qdx_tags.h"
#include "model/file/tests/component_record_bytes.h"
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
