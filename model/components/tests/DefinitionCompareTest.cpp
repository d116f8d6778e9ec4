// Comparing definitions: matches, the tags of marked elements and the report.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/geometry/vector3d.h"
#include "model/components/layer.h"
#include "model/components/tests/ComponentFixtures.h"
#include "model/core/entity_iterator.h"
#include "model/core/entity_type.h"
#include "model/core/layer_manager.h"

namespace {

using componenttest::CPlane3d;
using componenttest::CPoint3d;
using componenttest::CTransform;
using componenttest::Definitions;
using mirova::geometry::CVector3d;
using mirova::utils::mirova_ustring;

// Gathers the drawing elements in the order of the iterator, which the unique_ptr deletes at the
// end. A component that gives no iterator yields an empty list.
std::vector<CDrawingElement*> Elements(CComponent* component) {
  std::vector<CDrawingElement*> out;
  std::unique_ptr<IEntityIterator> it(component->NewIterator());
  CEntity* entity = nullptr;
  while (it && it->Next(entity)) {
    if (entity != nullptr && entity->IsDrawingElement()) out.push_back(static_cast<CDrawingElement*>(entity));
  }
  return out;
}

struct Cubes : Definitions {
  // A unit cube at the offset with shared vertices; skip leaves out one face
  // (0 to 5) or none (-1).
  CComponentDefinition* Cube(const char16_t* name, const CVector3d& offset, int skip = -1) {
    CComponentDefinition* d = Define(name);
    CVertex* v[8];
    for (int i = 0; i < 8; ++i) {
      // The bits of the corner's number choose its place: bit 0 is x, bit 1 is y and bit 2 is z.
      // Corner 5 is binary 101, so it lies at (1, 0, 1) from the offset.
      v[i] = new CVertex(CPoint3d(offset.x + (i & 1), offset.y + ((i >> 1) & 1), offset.z + ((i >> 2) & 1)));
    }
    // Edges already made, filed with the lower corner first. Neighbouring faces run along their
    // common edge in opposite directions, so edge(2, 0) and edge(0, 2) must give the same object
    // for the faces to share it.
    CEdge* e[8][8] = {};
    auto edge = [&](int a, int b) {
      if (a > b) std::swap(a, b);
      if (e[a][b] == nullptr) {
        e[a][b] = new CEdge(v[a], v[b]);
        d->AddEntity(e[a][b]);
      }
      return e[a][b];
    };
    // Each face by its corners, counter-clockwise seen from outside.
    const int quads[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    // Row f belongs to row f of the quads and holds a, b, c and d of ax + by + cz + d = 0, with
    // the normal pointing out of the cube. The last row, for example, is the plane x = 1.
    const double planes[6][4] = {{0, 0, -1, 0}, {0, 0, 1, -1}, {0, -1, 0, 0}, {0, 1, 0, -1}, {-1, 0, 0, 0}, {1, 0, 0, -1}};
    for (int f = 0; f < 6; ++f) {
      CEdge* edges[4];
      // The edges are made before the face can be skipped, so an open cube still has all twelve
      // edges and differs from a closed one by its face alone.
      for (int k = 0; k < 4; ++k) edges[k] = edge(quads[f][k], quads[f][(k + 1) % 4]);
      if (f == skip) continue;
      const double* p = planes[f];
      // Moves the plane along with the cube by taking normal times offset from d. With an offset
      // of (1, 0, 0) the face at x = 1 gets -1 - 1 = -2, which is the plane x = 2.
      const double dOffset = -(p[0] * offset.x + p[1] * offset.y + p[2] * offset.z);
      d->AddEntity(new CFace(4, edges, CPlane3d(p[0], p[1], p[2], p[3] + dOffset)));
    }
    return d;
  }
};

TEST(DefinitionCompareTest, ADefinitionMatchesItselfAndMarksEverythingSame) {
  Cubes m;
  CComponentDefinition* cube = m.Cube(u"Box", CVector3d());
  CComponentDefinition* holder = m.Define(u"Holder");
  m.Square(holder, 0);
  m.Place(cube, holder, CTransform::Translation(CVector3d(3, 0, 0)));
  EXPECT_TRUE(cube->CompareContents(cube, false, nullptr));
  mirova_ustring report;
  EXPECT_TRUE(holder->CompareContents(holder, true, &report));
  EXPECT_TRUE(report.empty());
  CLayer* same = m.Layers().FindLayerByName(u"Holder_same");
  ASSERT_NE(same, nullptr);
  // Marking makes both tags, the one for differences too, even when no element ends up on it.
  ASSERT_NE(m.Layers().FindLayerByName(u"Holder_diff"), nullptr);
  for (CDrawingElement* element : Elements(holder)) EXPECT_EQ(element->GetLayer(), same) << element->GetType();
}

TEST(DefinitionCompareTest, AMovedCubeDiffersAndTheReportSaysHow) {
  Cubes m;
  CComponentDefinition* cube = m.Cube(u"Box", CVector3d());
  CComponentDefinition* moved = m.Cube(u"Moved", CVector3d(1, 0, 0));
  mirova_ustring report;
  EXPECT_FALSE(cube->CompareContents(moved, true, &report));
  const std::string text = report.ToUtf8();
  // Searching backwards from position 0 can match at the very start alone, so this tests that the
  // report begins with these two lines.
  EXPECT_EQ(text.rfind("The following elements in component 'Box' have no\n corresponding element in component 'Moved'\n", 0),
            0u)
      << text;
  // The four edges at x = 0 lose both ends, the four along x one each; the
  // four at x = 1 are found, with their faces: three of each face's edges
  // found, the face itself never.
  EXPECT_NE(text.find("   CEdge"), std::string::npos) << text;
  // Four edges with both ends lost give 8 and four with one end lost give 4, together 12.
  EXPECT_NE(text.find("   12 non-matching vertices\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("non-matching edges"), std::string::npos) << text;
  // The four edges at x = 1 bound two faces each, and none of these faces has a full match: 4 * 2
  // = 8.
  EXPECT_NE(text.find("    8 non-matching faces (edges or loops)\n\n"), std::string::npos) << text;
  EXPECT_EQ(text.substr(text.size() - 2), "\n\n");
  CLayer* diff = m.Layers().FindLayerByName(u"Box_diff");
  ASSERT_NE(diff, nullptr);
  int differing = 0;
  for (CDrawingElement* element : Elements(cube)) differing += element->GetLayer() == diff ? 1 : 0;
  EXPECT_GT(differing, 0);
}

TEST(DefinitionCompareTest, AMissingFaceCountsOnceAsADifferentFaceCount) {
  Cubes m;
  CComponentDefinition* cube = m.Cube(u"Box", CVector3d());
  // Leaves out face 0, the one at z = 0. Vertices and edges coincide with those of the closed
  // cube, so neither may be reported as missing.
  CComponentDefinition* open = m.Cube(u"Open", CVector3d(), 0);
  mirova_ustring report;
  EXPECT_FALSE(cube->CompareContents(open, true, &report));
  const std::string text = report.ToUtf8();
  // The bottom's four edges each bound one face fewer in the open box.
  EXPECT_NE(text.find("    4 edges that bound a different number of faces\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("non-matching vertices"), std::string::npos) << text;
  EXPECT_EQ(text.find("non-matching edges"), std::string::npos) << text;
}

TEST(DefinitionCompareTest, WithoutMarkingTheFirstDifferenceEndsTheWalk) {
  Cubes m;
  CComponentDefinition* cube = m.Cube(u"Box", CVector3d());
  CComponentDefinition* moved = m.Cube(u"Moved", CVector3d(1, 0, 0));
  CLayer* before = m.Layers().CreateNamedLayer(u"Before");
  // All elements start on a known tag, so that a comparison without marking can be seen to have
  // left them there.
  for (CDrawingElement* element : Elements(cube)) element->SetLayer(before);
  mirova_ustring report;
  EXPECT_FALSE(cube->CompareContents(moved, false, &report));
  EXPECT_TRUE(report.empty());
  for (CDrawingElement* element : Elements(cube)) EXPECT_EQ(element->GetLayer(), before);
  EXPECT_EQ(m.Layers().FindLayerByName(u"Box_same"), nullptr);

  // A tag already named so (in another case) is not made again: the
  // elements go to the default tag.
  m.Layers().CreateNamedLayer(u"box_DIFF");
  const int tags = m.Layers().Count();
  EXPECT_FALSE(cube->CompareContents(moved, true, nullptr));
  // Just one tag is new, Box_same. Box_diff counts as taken by box_DIFF, because tag names are
  // compared without regard to case.
  EXPECT_EQ(m.Layers().Count(), tags + 1);
  bool someDefault = false;
  for (CDrawingElement* element : Elements(cube)) someDefault |= element->GetLayer()->IsDefaultLayer();
  EXPECT_TRUE(someDefault);
}

}  // namespace
