#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/serialization/file_generation.h"
#include "common/serialization/tests/archive_test_support.h"
#include "common/serialization/tests/version_scopes.h"
#include "model/core/entity_type.h"
#include "model/topology/curve.h"
#include "model/topology/curve_load_registry.h"
#include "model/topology/tests/CurveFixtures.h"
#include "testsupport/TestSupport.h"

namespace {

using mirova::mfc::CArchive;
using mirova::serialization::testing::Load;
using mirova::serialization::testing::ScopedClassVersions;
using mirova::serialization::testing::ScopedFormatVersions;
using mirova::serialization::testing::ScopedGeneration;
using mirova::serialization::testing::Store;
using namespace topologytest;

constexpr int32_t kGenerations[] = {3000,  4000,  5000,  6000,  7000,  8000,  13000, 14000,
                                    15000, 16000, 17000, 18000, 19000, 20000, 21000};

std::vector<CEdge*> CurveArchiveEdgesOf(const CCurve* curve) {
  std::vector<CEdge*> edges;
  curve->GetEdges(edges);
  return edges;
}

// Reads edges until the stream ends, then lets the registry settle them;
// the edges join the fixture, which erases them.
std::vector<CEdge*> LoadEdges(const std::string& bytes, int count, Topology& into, bool resolve = true) {
  std::vector<CEdge*> edges;
  CurveLoadRegistry::GetRecords().DeleteAll();
  Load(bytes, [&](CArchive& archive) {
    for (int i = 0; i < count; ++i) edges.push_back(static_cast<CEdge*>(archive.ReadObject(&CEdge::classCEdge)));
  });
  if (resolve) CurveLoadRegistry::Resolve(true);
  into.edges.insert(into.edges.end(), edges.begin(), edges.end());
  return edges;
}

TEST(CurveArchiveTest, RoundTripsInEveryGeneration) {
  for (int32_t generation : kGenerations) {
    SCOPED_TRACE(generation);
    ScopedGeneration writing(generation);
    ScopedFormatVersions versions(generation);
    std::string bytes;
    {
      Curves stored;
      stored.Circle(24);
      stored.Straight()->SetPolygonFlag(true);
      bytes = Store([&](CArchive& archive) {
        for (CEdge* edge : stored.edges) archive.WriteObject(edge);
      });
    }
    Curves loaded;
    const std::vector<CEdge*> edges = LoadEdges(bytes, 26, loaded);
    ASSERT_EQ(edges.size(), 26u);
    auto* circle = dynamic_cast<CArcCurve*>(edges[0]->GetCurve());
    ASSERT_NE(circle, nullptr);
    EXPECT_EQ(circle->GetEdgeCount(), 24);
    EXPECT_EQ(CurveArchiveEdgesOf(circle).size(), 24u);
    EXPECT_TRUE(circle->IsClosed(false));
    EXPECT_NEAR(circle->GetLength(), 20 * kPi, 1e-9);
    EXPECT_NEAR(circle->GetArc().radius, 10, 1e-9);
    CCurve* line = edges[24]->GetCurve();
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->GetType(), EntityType::kCurve);
    EXPECT_EQ(line->GetEdgeCount(), 2);
    EXPECT_EQ(line->GetStartVertex()->GetPosition(), CPoint3d(0, 0, 0));
    EXPECT_EQ(line->GetEndVertex()->GetPosition(), CPoint3d(2, 0, 0));
    EXPECT_TRUE(line->IsPolygon());
    EXPECT_TRUE(CurveLoadRegistry::GetRecords().IsEmpty());
  }
}

std::string CurveArchiveFromHex(const std::string& hex) {
  std::string bytes;
  for (size_t i = 0; i + 1 < hex.size() && hex[i] != '\n'; i += 2)
    bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return bytes;
}

// Two edges a -> b -> c naming one curve, packed by Python's struct for the
// class version of the curve asked for. The entity parts are of version 0
// (nothing), the element part a colour. Objects are numbered as read: CEdge
// 1, edge 2, CVertex 3, a 4, b 5, the curve's class 6, the curve 7, then
// the second edge 8 and c 9.
const char* const kRecords =
    "import struct, sys\n"
    "def new(name): return struct.pack('<HHH', 0xFFFF, 0, len(name)) + name\n"
    "def ref(index): return struct.pack('<H', index)\n"
    "def xyz(x, y, z): return struct.pack('<3d', x, y, z)\n"
    "colour = bytes(4)\n"
    "second = ref(0x8001) + colour + ref(5) + ref(0x8003) + xyz(-10, 0, 0) + ref(7)\n"
    "def pair(curve_class, fields, tail=b''):\n"
    "  return new(b'CEdge') + colour + new(b'CVertex') + xyz(10, 0, 0) + ref(0x8003) + xyz(0, 10, 0) + new(curve_class) + fields + tail\n"
    "arc = xyz(0, 0, 0) + xyz(0, 0, 2) + xyz(10, 0, 0) + struct.pack('<2d', 0, 3.141592653589793)\n"
    "records = {\n"
    "  'curve0': pair(b'CCurve', ref(2) + ref(0), second),\n"
    "  'curve1': pair(b'CCurve', b'', second),\n"
    "  'curve2': pair(b'CCurve', bytes([1]), second),\n"
    // Version 3 names its ends: the first edge, and the second read in place.
    "  'curve3': pair(b'CCurve', ref(2) + second + bytes([0]) + struct.pack('<i', 2), ref(8)),\n"
    "  'curve4': pair(b'CCurve', bytes([1]) + struct.pack('<i', 2), second),\n"
    "  'arc0': pair(b'CArcCurve', bytes([0]) + struct.pack('<i', 2) + arc, second),\n"
    "}\n"
    "print(records[sys.stdin.read()].hex())\n";

std::string CurveArchiveRecord(const std::string& name) {
  const auto hex = mirova::testing::RunPython(kRecords, name);
  EXPECT_TRUE(hex.has_value()) << name;
  return CurveArchiveFromHex(hex.value_or(""));
}

TEST(CurveArchiveTest, ReadsEveryClassVersion) {
  struct Case {
    const char* record;
    int curveVersion;
    bool polygon;
  };
  const Case cases[] = {{"curve0", 0, false}, {"curve1", 1, false}, {"curve2", 2, true},
                        {"curve3", 3, false}, {"curve4", 4, true},  {"arc0", 4, false}};
  for (int edgeVersion : {1, 2}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.record) + " edge " + std::to_string(edgeVersion));
      ScopedClassVersions versions({{"CEdge", edgeVersion}, {"CCurve", c.curveVersion}, {"CArcCurve", 0}});
      Topology t;
      const std::vector<CEdge*> edges = LoadEdges(CurveArchiveRecord(c.record), 2, t, false);
      ASSERT_EQ(edges.size(), 2u);
      CCurve* curve = edges[0]->GetCurve();
      ASSERT_NE(curve, nullptr);
      EXPECT_EQ(edges[1]->GetCurve(), curve);
      // Only the oldest form with ends has them before the registry runs.
      EXPECT_EQ(curve->GetFirstEdge() != nullptr, c.curveVersion == 3);
      CurveLoadRegistry::Resolve(true);
      ASSERT_EQ(edges[0]->GetCurve(), curve);
      EXPECT_EQ(curve->GetEdgeCount(), 2);
      EXPECT_EQ(curve->GetFirstEdge(), edges[0]);
      EXPECT_EQ(curve->GetLastEdge(), edges[1]);
      EXPECT_EQ(curve->IsPolygon(), c.polygon);
      if (auto* arc = dynamic_cast<CArcCurve*>(curve)) {
        // The y axis of the oldest arc form is made from the normal.
        EXPECT_EQ(arc->GetArc().yAxis, CVector3d(0, 10, 0));
        EXPECT_NEAR(arc->GetLength(), 10 * kPi, 1e-9);
        EXPECT_EQ(arc->GetEndVertex()->GetPosition(), CPoint3d(-10, 0, 0));
      }
    }
  }
}

TEST(CurveArchiveTest, AShortChainIsDissolvedAndOrphansGoOnlyWhenAsked) {
  for (bool eraseOrphans : {false, true}) {
    SCOPED_TRACE(eraseOrphans);
    Curves t;
    // Two edges in a row and one apart, all naming the curve.
    CEdge* first = t.Edge(t.Vertex(0, 0), t.Vertex(1, 0));
    CEdge* second = t.Edge(first->GetEndVertex(), t.Vertex(2, 0));
    CEdge* apart = t.Edge(t.Vertex(5, 5), t.Vertex(6, 5));
    CEntity owner;
    CEntity::SetParent(first, &owner);
    auto* curve = new CCurve;
    CurveLoadRegistry::GetRecords().DeleteAll();
    for (CEdge* edge : {first, second, apart}) {
      edge->SetCurve(curve);
      CurveLoadRegistry::Register(curve, edge);
    }
    Notices notices;
    CurveLoadRegistry::Resolve(eraseOrphans);
    auto deleted = [&](const CEntity* entity) {
      return std::find(notices.deleted.begin(), notices.deleted.end(), entity) != notices.deleted.end();
    };
    EXPECT_TRUE(deleted(curve));
    EXPECT_FALSE(deleted(first));
    EXPECT_EQ(deleted(second), eraseOrphans);
    EXPECT_EQ(deleted(apart), eraseOrphans);
    EXPECT_EQ(first->GetCurve(), nullptr);
    if (!eraseOrphans) {
      EXPECT_EQ(apart->GetCurve(), nullptr);
    }
    EXPECT_TRUE(CurveLoadRegistry::GetRecords().IsEmpty());
  }
}

TEST(CurveArchiveTest, ASoundChainKeepsItsCurveAndTakesTheCountWalked) {
  Curves t;
  CArcCurve* arc = t.Arc(3, 90);
  CurveLoadRegistry::GetRecords().DeleteAll();
  for (CEdge* edge : t.edges) CurveLoadRegistry::Register(arc, edge);
  arc->SetEdgeCount(0);
  arc->SetFirstEdge(nullptr);
  arc->SetLastEdge(nullptr);
  CurveLoadRegistry::Resolve(true);
  EXPECT_EQ(arc->GetEdgeCount(), 3);
  EXPECT_EQ(arc->GetFirstEdge(), t.edges.front());
  EXPECT_EQ(arc->GetLastEdge(), t.edges.back());
}

// A read that fails leaves curves whose stored counts need not match the
// edges read for them, edges that nothing owns, and edges or curves that the
// unwinding reads erased already.
TEST(CurveArchiveTest, AFailedLoadLeavesEachCurveToBeFreedOnce) {
  for (bool strayEdge : {false, true}) {
    SCOPED_TRACE(strayEdge);
    Curves t;
    CArcCurve* arc = t.Arc(3, 90);
    const std::vector<CEdge*> edges = t.edges;
    CEntity owner;
    for (size_t i = 0; i < edges.size(); ++i)
      if (!strayEdge || i + 1 < edges.size()) CEntity::SetParent(edges[i], &owner);
    CurveLoadRegistry::GetRecords().DeleteAll();
    for (CEdge* edge : edges) CurveLoadRegistry::Register(arc, edge);
    // The damaged file promised more edges than were read.
    arc->SetEdgeCount(7);
    Notices notices;
    CurveLoadRegistry::DiscardFailedLoad();
    EXPECT_TRUE(CurveLoadRegistry::GetRecords().IsEmpty());
    auto deletions = [&](const CEntity* entity) {
      return std::count(notices.deleted.begin(), notices.deleted.end(), entity);
    };
    if (strayEdge) {
      // The stray edge goes now and takes the curve from the whole chain.
      EXPECT_EQ(deletions(edges.back()), 1);
      EXPECT_EQ(deletions(arc), 1);
      EXPECT_EQ(edges.front()->GetCurve(), nullptr);
      continue;
    }
    EXPECT_EQ(deletions(arc), 0);
    EXPECT_EQ(arc->GetEdgeCount(), 3);
    // The owner letting go of its edges frees the curve with the last one.
    for (CEdge* edge : edges) edge->Erase();
    EXPECT_EQ(deletions(arc), 1);
  }
}

TEST(CurveArchiveTest, ErasedEdgesAndCurvesLeaveTheRegistry) {
  Curves t;
  t.Arc(3, 90);
  CCurve* straight = t.Straight();
  CurveLoadRegistry::GetRecords().DeleteAll();
  std::vector<CEdge*> straightEdges;
  for (CEdge* edge : t.edges) {
    CurveLoadRegistry::Register(edge->GetCurve(), edge);
    if (edge->GetCurve() == straight) straightEdges.push_back(edge);
  }
  ASSERT_EQ(CurveLoadRegistry::GetRecords().Size(), 2u);
  const std::vector<CEdge*>& arcEdges = CurveLoadRegistry::GetRecords().At(0).edges;
  ASSERT_EQ(arcEdges.size(), 3u);
  // An edge erased while recorded is no longer named (it released its
  // chain's curve on the way).
  CEdge* erased = arcEdges.back();
  erased->Erase();
  EXPECT_EQ(std::count(arcEdges.begin(), arcEdges.end(), erased), 0);
  // A curve erased while recorded: the edges still naming it let go.
  straight->Erase();
  EXPECT_EQ(straightEdges.front()->GetCurve(), nullptr);
  EXPECT_EQ(straightEdges.back()->GetCurve(), nullptr);
  EXPECT_TRUE(CurveLoadRegistry::GetRecords().At(1).edges.empty());
  // Resolving what is left touches neither.
  CurveLoadRegistry::Resolve(true);
  EXPECT_TRUE(CurveLoadRegistry::GetRecords().IsEmpty());
}

}  // namespace
