/*
 * Checks how edges, edge uses and their vertices go through an archive and come back. One test
 * stores a small graph at each listed generation and reloads it, comparing pointers as well as
 * values. The others feed the reader records packed by Python or written field by field, which
 * reach old class versions and input that must be refused. The version scopes are opened before
 * the archive is touched, and loaded objects are erased by the test because no fixture owns them.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/serialization/file_generation.h"
#include "common/serialization/tests/archive_test_support.h"
#include "common/serialization/tests/version_scopes.h"
#include "common/serialization/version_map.h"
#include "model/topology/tests/TopologyFixtures.h"
#include "testsupport/TestSupport.h"

namespace {

using mirova::mfc::CArchive;
using mirova::mfc::CArchiveException;
using mirova::serialization::testing::CauseOf;
using mirova::serialization::testing::Load;
using mirova::serialization::testing::ScopedClassVersions;
using mirova::serialization::testing::ScopedFormatVersions;
using mirova::serialization::testing::ScopedGeneration;
using mirova::serialization::testing::Store;
using namespace topologytest;

// The list lies on both sides of 17000, the generation from which the round trip expects
// persistent ids to survive.
constexpr int32_t kTopologyArchiveGenerations[] = {3000,  4000,  5000,  6000,  7000,  8000,  13000, 14000,
                                    15000, 16000, 17000, 18000, 19000, 20000, 21000};

std::vector<CEdge*> TopologyArchiveEdgesOf(const CVertex* vertex) {
  std::vector<CEdge*> edges;
  for (int i = 0; i < vertex->GetEdgeCount(); ++i) edges.push_back(vertex->GetEdgeAt(i));
  return edges;
}

std::vector<CEdgeUse*> TopologyArchiveEdgeRing(const CEdge* edge) {
  std::vector<CEdgeUse*> ring;
  CEdgeUse* first = edge->GetFirstUse();
  // The walk ends on a null partner, on coming back to the first use, or after ten uses, so a ring
  // that does not close on its first use fails the comparison instead of hanging the test.
  for (CEdgeUse* use = first; use != nullptr && ring.size() < 10;) {
    ring.push_back(use);
    use = use->GetPartner();
    if (use == first) break;
  }
  return ring;
}

// Four edges round a square (a-b soft, c-d hidden, d-a from a to d), and
// two loose uses of a-b, the second reversed.
struct Stored : Topology {
  Stored() {
    CVertex* a = Vertex(0, 0, 1);
    CVertex* b = Vertex(1, 0, 1);
    CVertex* c = Vertex(1, 1, 1);
    CVertex* d = Vertex(0, 1, 1);
    Edge(a, b)->SetFlagBit3(true);
    Edge(b, c);
    Edge(c, d)->SetHidden(true);
    Edge(a, d);
    uses.push_back(new CEdgeUse(edges[0], false, nullptr, nullptr));
    uses.push_back(new CEdgeUse(edges[0], true, nullptr, nullptr));
    // Vertices take ids 1 to 4 and the edges go on with 5 to 8, so a has 1 and edges[1], the b-c
    // edge, has 6. The round trip looks for just these two numbers.
    uint64_t id = 1;
    for (CVertex* vertex : vertices) vertex->SetPersistentId(id++);
    for (CEdge* edge : edges) edge->SetPersistentId(id++);
  }
  // Topology's deletion handler clears entries for vertices, edges and faces, not for uses, so
  // these pointers hold good only as long as the uses themselves.
  std::vector<CEdgeUse*> uses;
};

TEST(TopologyArchiveTest, RoundTripsInEveryGeneration) {
  for (int32_t generation : kTopologyArchiveGenerations) {
    SCOPED_TRACE(generation);
    // Both scopes last for the whole iteration, so the store, the load and the GetClassVersion
    // check below run under the same versions.
    ScopedGeneration writing(generation);
    ScopedFormatVersions versions(generation);
    Stored stored;
    const std::string bytes = Store([&](CArchive& archive) {
      // Vertices are not written by themselves; they come along with the first edge that names
      // them. The load has to ask for four edges and then two uses, in this same order.
      for (CEdge* edge : stored.edges) archive.WriteObject(edge);
      for (CEdgeUse* use : stored.uses) archive.WriteObject(use);
    });
    std::vector<CEdge*> edges;
    std::vector<CEdgeUse*> uses;
    Load(bytes, [&](CArchive& archive) {
      for (int i = 0; i < 4; ++i) edges.push_back(static_cast<CEdge*>(archive.ReadObject(&CEdge::classCEdge)));
      for (int i = 0; i < 2; ++i) uses.push_back(static_cast<CEdgeUse*>(archive.ReadObject(&CEdgeUse::classCEdgeUse)));
    });
    CVertex* a = edges[0]->GetStartVertex();
    CVertex* d = edges[3]->GetEndVertex();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->GetPosition(), CPoint3d(0, 0, 1));
    EXPECT_EQ(d->GetPosition(), CPoint3d(0, 1, 1));
    // Comparing pointers shows that b came back as one shared vertex and not as a copy for each
    // edge.
    EXPECT_EQ(edges[1]->GetStartVertex(), edges[0]->GetEndVertex());
    EXPECT_EQ(edges[2]->GetEndVertex(), d);
    // Vertices list their edges in the order the edges were read.
    EXPECT_EQ(TopologyArchiveEdgesOf(a), (std::vector<CEdge*>{edges[0], edges[3]}));
    EXPECT_EQ(TopologyArchiveEdgesOf(d), (std::vector<CEdge*>{edges[2], edges[3]}));
    // The uses joined their edge's ring in the order read.
    EXPECT_EQ(TopologyArchiveEdgeRing(edges[0]), uses);
    EXPECT_FALSE(uses[0]->IsReversed());
    EXPECT_TRUE(uses[1]->IsReversed());
    EXPECT_EQ(uses[1]->GetLoop(), nullptr);
    EXPECT_TRUE(edges[2]->IsHiddenFlagSet());
    // The soft flag is expected back only where CDrawingElement has reached class version 7, while
    // the hidden flag above must survive in every generation.
    EXPECT_EQ(edges[0]->IsSoft(), GetClassVersion(&CDrawingElement::classCDrawingElement) >= 7);
    EXPECT_EQ(edges[1]->GetPersistentId(), generation >= 17000 ? 6u : 0u);
    EXPECT_EQ(a->GetPersistentId(), generation >= 17000 ? 1u : 0u);
    EXPECT_EQ(edges[0]->GetCurve(), nullptr);
    // Erasing the edges takes the loaded graph apart; a vertex goes with its last edge.
    for (CEdge* edge : edges) edge->Erase();
  }
}

// Records packed by Python's struct for the class versions given: the entity
// and element parts of version 0 carry no attributes and a colour only.
const char* const kTopologyArchiveRecords =
    "import struct, sys\n"
    "def new(name): return struct.pack('<HHH', 0xFFFF, 0, len(name)) + name\n"
    "def ref(index): return struct.pack('<H', index)\n"
    "def xyz(x, y, z): return struct.pack('<3d', x, y, z)\n"
    "colour = bytes(4)\n"
    // CEdge 1, edge 2, CVertex 3, vertices 4 and 5.
    "edge = new(b'CEdge') + colour + new(b'CVertex') + xyz(1, 2, 3) + ref(0x8003) + xyz(4, 5, 6)\n"
    // CEdgeUse 1, use 2, then the edge as above shifted by two.
    "use_head = new(b'CEdgeUse') + new(b'CEdge') + colour + new(b'CVertex') + xyz(0, 0, 0) + ref(0x8005) + xyz(1, 0, 0)\n"
    "records = {\n"
    "  'edge0': edge,\n"
    "  'use0': use_head + bytes([1]) + ref(0) + ref(2) + ref(2) + b'Z',\n"
    "  'use1': use_head + bytes([1]) + ref(0) + b'Z',\n"
    "  'null start': new(b'CEdge') + colour + ref(0) + new(b'CVertex') + xyz(4, 5, 6),\n"
    "  'null end': new(b'CEdge') + colour + new(b'CVertex') + xyz(1, 2, 3) + ref(0),\n"
    "  'null edge': new(b'CEdgeUse') + ref(0) + bytes([0]) + ref(0),\n"
    "  'null previous': use_head + bytes([0]) + ref(0) + ref(0) + ref(2),\n"
    "  'one vertex, then a curve': new(b'CEdge') + colour + new(b'CVertex') + xyz(1, 2, 3) + ref(4) + ref(4),\n"
    "  'curve': new(b'CEdge') + colour + new(b'CVertex') + xyz(1, 2, 3) + ref(0x8003) + xyz(4, 5, 6) + ref(4),\n"
    "}\n"
    "print(records[sys.stdin.read()].hex())\n";

std::string TopologyArchiveRecord(const std::string& name) {
  // The name reaches the script on standard input and is used unstripped as a dictionary key, so
  // it must match exactly, without a newline. If Python fails, the failure is recorded and the
  // result is an empty record.
  const auto hex = mirova::testing::RunPython(kTopologyArchiveRecords, name);
  EXPECT_TRUE(hex.has_value()) << name;
  return FromHex(hex.value_or(""));
}

TEST(TopologyArchiveTest, ReadsEdgeVersionZero) {
  ScopedClassVersions versions({{"CEdge", 0}});
  CEdge* edge = nullptr;
  // The end vertex is introduced by 0x8003, which refers back to the CVertex class at index 3, so
  // the class name appears only once in the record.
  Load(TopologyArchiveRecord("edge0"), [&](CArchive& archive) { edge = static_cast<CEdge*>(archive.ReadObject(&CEdge::classCEdge)); });
  ASSERT_NE(edge, nullptr);
  EXPECT_EQ(edge->GetStartVertex()->GetPosition(), CPoint3d(1, 2, 3));
  EXPECT_EQ(edge->GetEndVertex()->GetPosition(), CPoint3d(4, 5, 6));
  EXPECT_TRUE(edge->GetStartVertex()->HasEdge(edge));
  EXPECT_TRUE(edge->GetEndVertex()->HasEdge(edge));
  EXPECT_EQ(edge->GetCurve(), nullptr);
  EXPECT_EQ(edge->GetMaterial(), nullptr);
  edge->Erase();
}

TEST(TopologyArchiveTest, EdgeUseVersionZeroReadsItsLoopRing) {
  // Version 0 stores previous and next references after the loop reference; version 1 stops at the
  // loop. Each record is therefore read under its own version.
  for (int version : {0, 1}) {
    SCOPED_TRACE(version);
    ScopedClassVersions versions({{"CEdgeUse", version}});
    CEdgeUse* use = nullptr;
    uint8_t after = 0;
    Load(TopologyArchiveRecord(version == 0 ? "use0" : "use1"), [&](CArchive& archive) {
      use = static_cast<CEdgeUse*>(archive.ReadObject(&CEdgeUse::classCEdgeUse));
      archive >> after;
    });
    // The marker follows the use directly, so reading it shows that the reader took exactly the
    // bytes of that version. One reference too many or too few would put another byte here.
    EXPECT_EQ(after, 'Z');
    ASSERT_NE(use, nullptr);
    EXPECT_TRUE(use->IsReversed());
    // In the version 0 record both ring references are index 2, the use itself. Version 1 has no
    // such references, and a lone use must still end up as its own neighbour.
    EXPECT_EQ(use->GetPrevious(), use);
    EXPECT_EQ(use->GetNext(), use);
    EXPECT_EQ(use->GetEdge()->GetFirstUse(), use);
    // The use is reversed, so it starts at the end vertex of its edge, (1, 0, 0).
    EXPECT_EQ(use->GetStartVertex()->GetPosition(), CPoint3d(1, 0, 0));
    use->GetEdge()->Erase();
  }
}

TEST(TopologyArchiveTest, RecordsWithNullReferencesAreRefused) {
  struct Case {
    const char* record;
    // Edge version 1 makes the reader expect a curve reference after the two vertices; version 0
    // records end with the vertices.
    int edgeVersion;
    int useVersion;
    int cause;
    size_t erased;  // the objects the record brought along
  };
  // The erased counts leave out the refused object. "null previous" loses an edge and its two
  // vertices, 3; "curve" loses two vertices; in the last case both ends refer to the same vertex,
  // so the count is 1.
  const Case cases[] = {
      {"null start", 0, 1, CArchiveException::genericException, 1},
      {"null end", 0, 1, CArchiveException::genericException, 1},
      {"null edge", 0, 1, CArchiveException::genericException, 0},
      {"null previous", 0, 0, CArchiveException::genericException, 3},
      // A reference to the end vertex in the curve's place is refused.
      {"curve", 1, 1, CArchiveException::badClass, 2},
      {"one vertex, then a curve", 1, 1, CArchiveException::badClass, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.record);
    ScopedClassVersions versions({{"CEdge", c.edgeVersion}, {"CEdgeUse", c.useVersion}});
    // The observer must be registered before the load, and a new one for each case starts with
    // empty lists.
    Notices notices;
    // Records begin with either an edge or a use, so the read asks for their common base class.
    EXPECT_EQ(CauseOf(TopologyArchiveRecord(c.record), [](CArchive& archive) { archive.ReadObject(&CEntity::classCEntity); }),
              c.cause);
    // What the record brought along went with it (the refused object
    // itself is deleted by the archive, unannounced).
    EXPECT_EQ(notices.deleted.size(), c.erased);
  }
}

TEST(TopologyArchiveTest, AnEdgeThatWouldOverfillAVertexIsRefused) {
  ScopedGeneration generation(3000);
  ScopedClassVersions versions({{"CEdge", 0}});
  const std::string bytes = Store([](CArchive& archive) {
    CVertex full(CPoint3d(1, 1, 1));
    archive.WriteObject(&full);
    CVertex other(CPoint3d(2, 2, 2));
    CEdge edge;
    // Written by hand: the edge's element part, then the two vertices.
    archive.WriteClass(&CEdge::classCEdge);
    archive << static_cast<uint32_t>(0);
    // This vertex is already in the archive, so it goes out as a back reference and the reader
    // meets the very object it loaded first.
    archive.WriteObject(&full);
    archive.WriteObject(&other);
  });
  CVertex* full = nullptr;
  CEdge filler;
  const int cause = mirova::testing::ThrownCause<CArchiveException>([&] {
    Load(bytes, [&](CArchive& archive) {
      full = static_cast<CVertex*>(archive.ReadObject(&CVertex::classCVertex));
      // The vertex is filled between the two reads, when the archive already knows it but the edge
      // has not arrived. The same filler is added again and again, which relies on AddEdge
      // accepting duplicates until it returns 0 for a full list.
      while (full->AddEdge(&filler, false) != 0) {
      }
      archive.ReadObject(&CEdge::classCEdge);
    });
  });
  EXPECT_EQ(cause, CArchiveException::genericException);
  ASSERT_NE(full, nullptr);
  // The refused edge must leave the list as it was, at its maximum and without a null entry.
  EXPECT_EQ(full->GetEdgeCount(), ShortPtrArray::kMaxCount);
  EXPECT_EQ(full->GetEdges().IndexOf(nullptr), -1);
  full->Erase();
}

}  // namespace
