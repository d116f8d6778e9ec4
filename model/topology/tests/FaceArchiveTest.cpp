/*
 * Checks that faces read from an archive come out whole, and that damaged records are refused. One
 * test writes a cube and reads it back in a range of generations; the others read records packed
 * by an embedded Python script, which can also take old or broken forms. For these, Record makes
 * the bytes, Versions sets the class versions, ReadFace loads the face and EraseRead takes it
 * down. The version scope has to be alive before the read, because the packed class headers hold 0
 * in the schema field.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "common/serialization/file_generation.h"
#include "common/serialization/tests/archive_test_support.h"
#include "common/serialization/tests/version_scopes.h"
#include "common/serialization/version_info.h"
#include "model/components/material.h"
#include "model/core/tests/TestModel.h"
#include "model/topology/tests/TopologyFixtures.h"
#include "testsupport/TestSupport.h"

namespace {

using mirova::geometry::CVector3d;
using mirova::mfc::CArchive;
using mirova::mfc::CArchiveException;
using mirova::serialization::testing::CauseOf;
using mirova::serialization::testing::Load;
using mirova::serialization::testing::ScopedClassVersions;
using mirova::serialization::testing::ScopedFormatVersions;
using mirova::serialization::testing::ScopedGeneration;
using mirova::serialization::testing::Store;
using testentities::TestModel;
using namespace topologytest;

constexpr int32_t kFaceArchiveGenerations[] = {3000,  4000,  5000,  6000,  7000,  8000,  13000, 14000,
                                    15000, 16000, 17000, 18000, 19000, 20000, 21000};

// The cube's faces written and read back in every generation: the same
// shared edges and vertices, the loops running the same way, the materials
// counted once for each side that holds them.
TEST(FaceArchiveTest, ACubeRoundTripsInEveryGeneration) {
  for (int32_t generation : kFaceArchiveGenerations) {
    SCOPED_TRACE(generation);
    TestModel model;
    // Both scopes last to the end of the loop body, so the load below reads under the same
    // generation the store wrote under.
    ScopedGeneration writing(generation);
    ScopedFormatVersions versions(generation);
    std::string bytes;
    auto* painted = new CMaterial;
    auto* lining = new CMaterial;
    {
      // The cube is gone at the end of this block, so only the bytes and the two materials, erased
      // at the end of the loop body, outlive it.
      Cube cube;
      // Painted is held twice, by the front of face 0 and the back of face 1, and lining once. The
      // use counts after the load must be the same 2 and 1.
      cube.faces[0]->SetMaterial(painted);
      cube.faces[0]->SetBackMaterial(lining);
      cube.faces[1]->SetBackMaterial(painted);
      bytes = Store([&](CArchive& archive) {
        for (CFace* face : cube.faces) archive.WriteObject(face);
      });
    }
    std::vector<CFace*> faces;
    Load(bytes, [&](CArchive& archive) {
      for (int i = 0; i < 6; ++i) faces.push_back(static_cast<CFace*>(archive.ReadObject(&CFace::classCFace)));
    });
    // The sets compare pointers, so a shared edge read as two objects would push the count past
    // 12. Six faces of 4 uses make 24 uses, 2 for each of the 12 edges.
    std::set<CEdge*> edges;
    std::set<CVertex*> vertices;
    for (CFace* face : faces) {
      ASSERT_NE(face, nullptr);
      ASSERT_EQ(face->GetLoopCount(), 1);
      CLoop* loop = face->GetOuterLoop();
      EXPECT_EQ(loop->GetFace(), face);
      EXPECT_TRUE(loop->IsOuter());
      EXPECT_TRUE(loop->IsConvex());
      EXPECT_EQ(loop->GetEdgeUseCount(), 4u);
      const mirova::geometry::CUnitVector3d n = face->GetNormal();
      // Measured along the face's own normal, a loop that came back reversed would give -1 instead
      // of 1.
      EXPECT_NEAR(loop->ComputeSignedArea(CVector3d(n.x, n.y, n.z)), 1.0, 1e-12);
      loop->ForEachEdgeUse([&](CEdgeUse* use) {
        EXPECT_EQ(use->GetLoop(), loop);
        EXPECT_EQ(use->GetEndVertex(), use->GetNext()->GetStartVertex());
        edges.insert(use->GetEdge());
        vertices.insert(use->GetStartVertex());
        return true;
      });
    }
    EXPECT_EQ(edges.size(), 12u);
    EXPECT_EQ(vertices.size(), 8u);
    for (CEdge* edge : edges) EXPECT_EQ(edge->GetUseCount(), 2);
    CMaterial* front = faces[0]->GetMaterial();
    ASSERT_NE(front, nullptr);
    EXPECT_EQ(faces[1]->GetBackMaterial(), front);
    ASSERT_NE(faces[0]->GetBackMaterial(), nullptr);
    EXPECT_NE(faces[0]->GetBackMaterial(), front);
    EXPECT_EQ(front->GetUseCount(), 2);
    EXPECT_EQ(faces[0]->GetBackMaterial()->GetUseCount(), 1);
    EXPECT_EQ(faces[2]->GetBackMaterial(), nullptr);
    // The materials came inline with the faces: no manager lists them, and
    // each goes with its last use.
    EXPECT_TRUE(front->IsReadUnlisted());
    // Drops one of the shared material's two uses; the loop below skips index 1 because this face
    // is already erased.
    faces[1]->Erase();
    EXPECT_EQ(front->GetUseCount(), 1);
    for (size_t index = 0; index < faces.size(); ++index)
      if (index != 1) faces[index]->Erase();
    for (CEdge* edge : edges) edge->Erase();
    for (CMaterial* material : {painted, lining}) material->Erase();
  }
}

// Records packed by Python's struct for the class versions the tests set:
// entities without fields, elements as (material, hidden, tag), vertices as
// three doubles, materials of version 11, and a triangle face over
// (0, 0), (1, 0), (0, 1).
const char* const kFaceArchiveRecords = R"(
import struct, sys

class Stream:
    def __init__(self):
        self.classes, self.count, self.out = {}, 0, b''
    def new(self, name):
        if name in self.classes:
            self.out += struct.pack('<H', 0x8000 | self.classes[name])
        else:
            self.count += 1
            self.classes[name] = self.count
            self.out += struct.pack('<HHH', 0xFFFF, 0, len(name)) + name
        self.count += 1
        return self.count
    def ref(self, index):
        self.out += struct.pack('<H', index)
    def add(self, fmt, *values):
        self.out += struct.pack(fmt, *values)

def element(s, material=None):
    if material is None:
        s.ref(0)
    else:
        material(s)
    s.add('<B', 0)
    s.ref(0)

def material(transparency):
    def write(s):
        s.new(b'CMaterial')
        s.add('<B', 1); s.out += b'M'
        s.add('<BB4B', 0, 0, 200, 100, 50, 255)
        s.add('<B', 0)
        s.add('<iid', 0, 0, transparency)
    return write

def vertex(s, x, y):
    index = s.new(b'CVertex')
    s.add('<3d', x, y, 0)
    return index

# Vertices given as (x, y) are new, as an index earlier ones.
def edge(s, start, end):
    s.new(b'CEdge')
    element(s)
    ends = []
    for v in (start, end):
        if isinstance(v, int):
            s.ref(v)
            ends.append(v)
        else:
            ends.append(vertex(s, *v))
    return ends

def use(s, loop, start, end):
    index = s.new(b'CEdgeUse')
    ends = edge(s, start, end)
    s.add('<B', 0)
    s.ref(loop)
    return index, ends

# A listed ring of three uses; a foreign first use names no loop.
def listed_loop(s, foreign=False):
    loop = s.new(b'CLoop')
    s.add('<BB', 1, 1)
    _, (v0, v1) = use(s, 0 if foreign else loop, (0, 0), (1, 0))
    _, (_, v2) = use(s, loop, v1, (0, 1))
    use(s, loop, v2, v0)
    s.ref(0)

# The oldest form: the first use brings the ring through its own links
# (previous, then next, after each use's loop).
def linked_loop(s, shape):
    loop = s.new(b'CLoop')
    s.add('<BB', 1, 1)
    u0, (v0, v1) = use(s, loop, (0, 0), (1, 0))
    if shape == 'null link':
        s.ref(u0); s.ref(0)                      # u0: previous itself, next null
        return
    if shape == 'closed':
        u2, (v2, _) = use(s, loop, (0, 1), v0)   # u0's previous
        u1, _ = use(s, loop, v1, v2)             # u2's previous
        s.ref(u0); s.ref(u2)                     # u1: previous u0, next u2
        s.ref(u0)                                # u2: next u0
        s.ref(u1)                                # u0: next u1
    else:  # open: u0 -> u1 -> u2 -> u1, never back to u0
        u1, (_, v2) = use(s, loop, v1, (0, 1))   # u0's previous
        s.ref(u0)                                # u1: previous u0
        u2, _ = use(s, loop, v2, v0)             # u1's next
        s.ref(u1); s.ref(u1)                     # u2: previous and next u1
        s.ref(u1)                                # u0: next u1

def face(name):
    s = Stream()
    s.new(b'CFace')
    front = {'v2': material(0.0), 'v3': material(0.0), 'transparent': material(0.5)}.get(name)
    element(s, front)
    s.add('<4d', 0, 0, 1, 0)
    counts = {'count 65536': 65536, 'count 100000': 100000, 'count -1': -1}
    if name in counts:
        s.add('<i', counts[name])
        return s.out
    s.add('<i', 1)
    if name == 'null loop':
        s.ref(0)
        return s.out
    if name.startswith('linked'):
        linked_loop(s, name[len('linked '):])
    else:
        listed_loop(s, foreign=(name == 'foreign use'))
    if name == 'v1':
        s.add('<i', 1)
        material(0.0)(s)
    elif name in ('v3', 'transparent', 'linked closed', 'foreign use'):
        s.ref(0)
    return s.out + b'Z'

print(face(sys.stdin.read()).hex())
)";

// The name goes to the script on standard input, and the script answers with the record in hex. A
// name the script does not know is no error there: it gets a plain triangle without materials, so
// a misspelt one shows up only in later checks.
std::string Record(const std::string& name) {
  const auto hex = mirova::testing::RunPython(kFaceArchiveRecords, name);
  // ASSERT cannot be used in a function that returns a value, so after a failure the caller goes
  // on with empty hex.
  EXPECT_TRUE(hex.has_value()) << name;
  return FromHex(hex.value_or(""));
}

// The fixed versions match the layout the script writes, so changing one of them means changing
// the matching script function too. The caller must keep the result in a local variable, since the
// versions hold only while it lives.
ScopedClassVersions Versions(int face, int loop, int use) {
  return ScopedClassVersions({{"CEntity", 0},
                              {"CDrawingElement", 5},
                              {"CVertex", 0},
                              {"CEdge", 0},
                              {"CEdgeUse", use},
                              {"CLoop", loop},
                              {"CFace", face},
                              {"CMaterial", 11}});
}

// Reads one face and the byte after it.
CFace* ReadFace(const std::string& bytes) {
  CFace* face = nullptr;
  // The script ends a whole record with 'Z'. A reader that takes too few bytes finds one of the
  // record's own here, and one that takes too many finds 'Z' already gone.
  uint8_t after = 0;
  Load(bytes, [&](CArchive& archive) {
    face = static_cast<CFace*>(archive.ReadObject(&CFace::classCFace));
    archive >> after;
  });
  EXPECT_EQ(after, 'Z');
  return face;
}

// Erases the face and the edges it reached; answers the materials' use
// counts (front, back) before. The records' materials are inline, listed by
// no manager: they go with the face.
std::pair<int, int> EraseRead(CFace* face) {
  std::set<CEdge*> edges;
  face->GetOuterLoop()->ForEachEdge([&](CEdge* edge) { return edges.insert(edge), true; });
  CMaterial* front = face->GetMaterial();
  CMaterial* back = face->GetBackMaterial();
  // Read before the erase, which drops the uses and with them the materials. A side without a
  // material answers -1, so it cannot be mistaken for a count.
  const std::pair<int, int> uses(front != nullptr ? front->GetUseCount() : -1,
                                 back != nullptr ? back->GetUseCount() : -1);
  for (CMaterial* material : {front, back}) EXPECT_TRUE(material == nullptr || material->IsReadUnlisted());
  face->Erase();
  for (CEdge* edge : edges) edge->Erase();
  return uses;
}

// In v1 the element has no material and a field after the loops brings one, which ends up on both
// sides with 2 uses. In v2 there is no back field and the element's material serves both sides. In
// v3 the back field is there but null, so the front alone has 1 use.
TEST(FaceArchiveTest, BackMaterialsOfEachVersion) {
  struct Case {
    const char* record;
    int version;
    bool frontMaterial;
    bool sameOnBothSides;
    int frontUses;
  };
  const Case cases[] = {
      // The first form's own material replaces the front and lines both sides.
      {"v1", 1, true, true, 2},
      {"v2", 2, true, true, 2},
      {"v3", 3, true, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.record);
    TestModel model;
    auto versions = Versions(c.version, 1, 1);
    CFace* face = ReadFace(Record(c.record));
    ASSERT_NE(face, nullptr);
    ASSERT_EQ(face->GetLoopCount(), 1);
    EXPECT_EQ(face->GetOuterLoop()->GetEdgeUseCount(), 3u);
    // The corners (0, 0), (1, 0), (0, 1) run counter-clockwise seen from +z, which makes the area
    // +0.5; a reversed ring would give -0.5.
    EXPECT_NEAR(face->GetOuterLoop()->ComputeSignedArea(CVector3d(0, 0, 1)), 0.5, 1e-12);
    EXPECT_EQ(face->GetMaterial() != nullptr, c.frontMaterial);
    EXPECT_EQ(face->GetBackMaterial() == face->GetMaterial(), c.sameOnBothSides);
    if (!c.sameOnBothSides) {
      EXPECT_EQ(face->GetBackMaterial(), nullptr);
    }
    EXPECT_EQ(EraseRead(face).first, c.frontUses);
  }
}

// Programs before 7.1 drew a transparent material on both sides; a file of
// theirs gets it on the back as well.
TEST(FaceArchiveTest, OlderProgramsLineATransparentFaceOnBothSides) {
  struct Case {
    const char* record;
    CVersionInfo writtenBy;
    bool lined;
  };
  // Versions 7.0 and 7.1 stand on either side of the limit. The last case pairs an old version
  // with transparency 0: age alone does not line the back. The back field is null in all four, so
  // a back material can only come from the reader's own rule.
  const Case cases[] = {
      {"transparent", CVersionInfo(6, 3, 1), true},
      {"transparent", CVersionInfo(7, 0, 1), true},
      {"transparent", CVersionInfo(7, 1, 1), false},
      {"v3", CVersionInfo(6, 3, 1), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.writtenBy.GetMajor() * 10 + c.writtenBy.GetMinor());
    TestModel model;
    // The record says nothing of the program that wrote it, so the model needs the version before
    // the read.
    model.model.GetVersionInfo() = c.writtenBy;
    auto versions = Versions(3, 1, 1);
    CFace* face = ReadFace(Record(c.record));
    ASSERT_NE(face, nullptr);
    ASSERT_NE(face->GetMaterial(), nullptr);
    EXPECT_EQ(face->GetBackMaterial() == face->GetMaterial(), c.lined);
    EXPECT_EQ(EraseRead(face).first, c.lined ? 2 : 1);
  }
}

// In version 0 the ring is stored through the links of its uses. Reading u0 brings u2 as its
// previous, and u2 brings u1, so the links of u0 are complete only after the nested reads return.
// The ring is then u0, u1, u2 and u0 again, 3 uses.
TEST(FaceArchiveTest, LinkedRingsOfTheOldestFormMustClose) {
  TestModel model;
  auto versions = Versions(3, 0, 0);
  CFace* face = ReadFace(Record("linked closed"));
  ASSERT_NE(face, nullptr);
  CLoop* loop = face->GetOuterLoop();
  EXPECT_EQ(loop->GetEdgeUseCount(), 3u);
  EXPECT_NEAR(loop->ComputeSignedArea(CVector3d(0, 0, 1)), 0.5, 1e-12);
  EraseRead(face);
}

// Damaged records are refused with the generic cause, and what they brought
// along goes with them.
TEST(FaceArchiveTest, DamagedRecordsAreRefused) {
  struct Case {
    const char* record;
    int loopVersion;
    int useVersion;
  };
  // Cut down to 16 bits, 65536 would pass as 0 and 100000 as 34464, so the refusal depends on the
  // full count. The open ring runs u0, u1, u2, u1, and a walk waiting to meet u0 again would not
  // end.
  const Case cases[] = {
      {"count 65536", 1, 1}, {"count 100000", 1, 1}, {"count -1", 1, 1}, {"null loop", 1, 1},
      {"foreign use", 1, 1}, {"linked open", 0, 0},  {"linked null link", 0, 0},
      // Uses with links of their own in a listed ring.
      {"linked closed", 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.record);
    TestModel model;
    auto versions = Versions(3, c.loopVersion, c.useVersion);
    const std::string bytes = Record(c.record);
    // The cause matters as well as the throw: the count records stop right after the count, and
    // MFC reports reading past the end with another cause, endOfFile.
    EXPECT_EQ(CauseOf(bytes, [](CArchive& archive) { archive.ReadObject(&CFace::classCFace); }),
              CArchiveException::genericException);
  }
}

}  // namespace
