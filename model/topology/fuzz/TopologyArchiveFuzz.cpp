// Feeds damaged classic streams to the readers of vertices, edges and edge
// uses. The first byte picks the generation whose class versions apply (and
// whether uses carry their loop ring, as the oldest did); then each record is
// announced by a byte: 0 an edge, 1 an edge use, anything else ends the read.
// Every input ends in records or an archive exception; what was read is
// checked, repaired, walked and erased, and nothing is left behind.
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "common/geometry/plane3d.h"
#include "common/serialization/file_generation.h"
#include "common/serialization/tests/archive_test_support.h"
#include "common/serialization/tests/version_scopes.h"
#include "common/utils/mfc/exceptions.h"
#include "model/core/validity_check.h"
#include "model/topology/edge.h"
#include "model/topology/edge_use.h"
#include "model/topology/topology_enumerators.h"
#include "model/topology/vertex.h"
#include "testsupport/FuzzDriver.h"

using mirova::geometry::CPoint3d;
using mirova::mfc::CArchive;
using mirova::mfc::CArchiveException;
using mirova::mfc::CMemFile;
using mirova::mfc::ExceptionGuard;
using mirova::serialization::testing::ScopedFormatVersions;
using mirova::serialization::testing::ScopedGeneration;
using mirova::serialization::testing::Store;

namespace {

constexpr int32_t kGenerations[] = {3000,  4000,  5000,  6000,  7000,  8000,  13000, 14000,
                                    15000, 16000, 17000, 18000, 19000, 20000, 21000};
constexpr int kGenerationCount = sizeof kGenerations / sizeof kGenerations[0];
constexpr int kMaxRecords = 64;

volatile int g_sink;

// Everything reachable from what was read: edges through their uses, uses
// through their edges and (in the oldest form) their loop neighbours.
struct Reached {
  std::set<CEdge*> edges;
  std::set<CEdgeUse*> uses;

  void AddEdge(CEdge* edge) {
    if (edge == nullptr || !edges.insert(edge).second) return;
    CEnumEdgeUseEdge ring(edge);
    CEdgeUse* use = nullptr;
    while (ring.Next(use)) AddUse(use);
  }
  void AddUse(CEdgeUse* use) {
    std::vector<CEdgeUse*> pending{use};
    while (!pending.empty()) {
      CEdgeUse* at = pending.back();
      pending.pop_back();
      if (at == nullptr || !uses.insert(at).second) continue;
      AddEdge(at->GetEdge());
      pending.push_back(at->GetPrevious());
      pending.push_back(at->GetNext());
    }
  }
};

void Exercise(Reached& reached) {
  for (CEdge* edge : reached.edges) {
    g_sink = edge->GetUseCount() + edge->CountUsesInPlane(mirova::geometry::CPlane3d()) +
             static_cast<int>(edge->GetLength()) + edge->IsFreeEnd();
    CFace *first = nullptr, *second = nullptr;
    g_sink = edge->GetCoplanarFacePair(first, second, true);
    for (CVertex* vertex : {edge->GetStartVertex(), edge->GetEndVertex()}) {
      if (vertex == nullptr) continue;
      g_sink = vertex->GetFaceCount() + vertex->GetLoopCount() + (vertex->FindEdgeTo(vertex) != nullptr);
      CEdge *a = nullptr, *b = nullptr;
      g_sink = vertex->GetCurveEdgePair(a, b);
    }
  }
  for (int mode : {ValidityMode::kReport, ValidityMode::kRepair}) {
    ValidityContext context;
    for (CEdge* edge : reached.edges) g_sink = edge->CheckValidity(mode, &context);
    for (CEdgeUse* use : reached.uses) g_sink = use->CheckValidity(mode, &context);
  }
  ValidityLog::Clear();
}

void EraseAll(Reached& reached) {
  // The oldest form's loop links may name anything; each use is made a
  // ring of its own, and then goes with its edge.
  for (CEdgeUse* use : reached.uses) {
    use->SetPrevious(use);
    use->SetNext(use);
  }
  for (CEdge* edge : reached.edges) edge->Erase();
}

}  // namespace

std::vector<std::string> MirovaFuzzSeeds() {
  std::vector<std::string> seeds;
  for (int pick : {0, 10, 14}) {
    ScopedGeneration generation(kGenerations[pick]);
    auto* a = new CVertex(CPoint3d(0, 0, 0));
    auto* b = new CVertex(CPoint3d(1, 0, 0));
    auto* c = new CVertex(CPoint3d(1, 1, 0));
    std::vector<CEdge*> edges = {new CEdge(a, b), new CEdge(b, c), new CEdge(c, a)};
    edges[0]->SetFlagBit3(true);
    auto* first = new CEdgeUse(edges[0], false, nullptr, nullptr);
    auto* second = new CEdgeUse(edges[0], true, nullptr, nullptr);
    auto* third = new CEdgeUse(edges[2], false, nullptr, nullptr);
    seeds.push_back(std::string(1, static_cast<char>(pick)) + Store([&](CArchive& archive) {
                      for (CEdge* edge : edges) archive << static_cast<uint8_t>(0), archive.WriteObject(edge);
                      for (CEdgeUse* use : {first, second, third}) archive << static_cast<uint8_t>(1), archive.WriteObject(use);
                      archive << static_cast<uint8_t>(2);
                    }));
    // The oldest form of uses: each carries its loop neighbours, here a
    // ring of the three.
    seeds.push_back(std::string(1, static_cast<char>(pick | 0x10)) + Store([&](CArchive& archive) {
                      const CEdgeUse* ring[] = {first, second, third};
                      for (int i = 0; i < 3; ++i) {
                        archive << static_cast<uint8_t>(1);
                        archive.WriteClass(&CEdgeUse::classCEdgeUse);
                        archive.MapObject(ring[i]);
                        const_cast<CEdgeUse*>(ring[i])->CEntity::Serialize(archive);
                        archive.WriteObject(ring[i]->GetEdge());
                        archive << static_cast<uint8_t>(ring[i]->IsReversed() ? 1 : 0);
                        archive.WriteObject(nullptr);
                        archive.WriteObject(ring[(i + 2) % 3]);
                        archive.WriteObject(ring[(i + 1) % 3]);
                      }
                      archive << static_cast<uint8_t>(2);
                    }));
    for (CEdge* edge : edges) edge->Erase();
  }
  return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const int pick = data[0] & 0x0F;
  const bool oldestUses = (data[0] & 0x10) != 0;
  ScopedFormatVersions versions(kGenerations[pick % kGenerationCount],
                                {{"CEdgeUse", oldestUses ? 0 : 1}});
  std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  CMemFile file(reinterpret_cast<uint8_t*>(bytes.data()), bytes.size(), 0);
  Reached reached;
  try {
    CArchive archive(&file, CArchive::load | CArchive::bNoFlushOnDelete);
    for (int record = 0; record < kMaxRecords; ++record) {
      uint8_t kind = 0;
      archive >> kind;
      if (kind == 0) {
        reached.AddEdge(static_cast<CEdge*>(archive.ReadObject(&CEdge::classCEdge)));
      } else if (kind == 1) {
        reached.AddUse(static_cast<CEdgeUse*>(archive.ReadObject(&CEdgeUse::classCEdgeUse)));
      } else {
        break;
      }
    }
  } catch (CArchiveException* e) {
    ExceptionGuard guard(e);
  }
  Exercise(reached);
  EraseAll(reached);
  return 0;
}
