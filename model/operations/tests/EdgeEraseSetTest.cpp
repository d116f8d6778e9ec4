/*
 * Checks that erasing edges between coplanar faces merges those faces, and that a live edge set
 * drops its edges as they are erased. Each test runs once per undo mode, so the same edit is tried
 * with erasures recorded, with recording suspended and with no undo manager. A scene is built
 * directly in the model's root, the edit goes through Run, and the result is judged by counting
 * the faces and edges still listed in that root. A fresh scene is built for each mode, because an
 * edit changes the topology for good.
 */
#include "model/operations/edge_erase_set.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "model/components/material.h"
#include "model/components/material_manager.h"
#include "model/core/entity_type.h"
#include "model/core/undo_manager.h"
#include "model/core/undo_recording.h"
#include "model/operations/tests/OperationsFixtures.h"

namespace {

using mirova::geometry::CPoint3d;
using operationstest::AddEdge;
using operationstest::AddFace;

// How erasures are announced: through the open undo operation, or by
// "EntityDeleted" when the entities go at once (recording switched off, or
// no undo manager at all).
enum class Undo { kRecorded, kSuspended, kNoManager };
constexpr Undo kModes[] = {Undo::kRecorded, Undo::kSuspended, Undo::kNoManager};
const char* Name(Undo mode) {
  return mode == Undo::kRecorded ? "undo recorded" : mode == Undo::kSuspended ? "recording off" : "no undo manager";
}

// Topology listed in the root of a model in the given mode; Run wraps an
// edit in what the mode needs.
struct Held : testentities::TestModel {
  explicit Held(Undo mode) : TestModel(mode != Undo::kNoManager), mode(mode) {}
  static CVertex* V(double x, double y, double z = 0) { return new CVertex(CPoint3d(x, y, z)); }
  // Only the recorded mode touches the undo pointer, so the mode without a manager never
  // dereferences it.
  void Run(const std::function<void()>& edit) {
    CUndoManager* undo = model.GetUndoManager();
    if (mode == Undo::kRecorded) undo->StartOperation(1, u"Clean up");
    {
      // The inner scope ends the suspension before the commit below; in the other two modes the
      // suspender is passed false.
      UndoRecordingSuspender quiet(mode == Undo::kSuspended);
      edit();
    }
    if (mode == Undo::kRecorded) undo->CommitOperation();
  }
  int Count(int type) {
    int count = 0;
    // The comparison adds 1 for a match and 0 otherwise.
    root->GetEntityList().ForEach([&](CDrawingElement* element) { count += element->GetType() == type; });
    return count;
  }
  int Faces() { return Count(EntityType::kFace); }
  int Edges() { return Count(EntityType::kEdge); }
  CEntitySet AllEdges() {
    CEntitySet edges;
    root->GetEntityList().ForEach([&](CDrawingElement* element) {
      if (element->GetType() == EntityType::kEdge) edges.Insert(element);
    });
    return edges;
  }
  CMaterial* NewMaterial() {
    auto* material = new CMaterial;
    root->GetMaterialManager()->Add(material);
    return material;
  }

  Undo mode;
};

// A 2 x 1 rectangle a b c d split by the diagonal a-c into two triangles,
// both facing +z.
struct Split : Held {
  explicit Split(Undo mode) : Held(mode) {
    a = V(0, 0), b = V(2, 0), c = V(2, 1), d = V(0, 1);
    lower = AddFace(root, {a, b, c});
    upper = AddFace(root, {a, c, d});
    // Looked up only now, since the edge comes into being with the faces. Both triangles share it,
    // which gives five edges: four sides and the diagonal.
    diagonal = a->FindEdgeTo(c);
  }
  CVertex *a, *b, *c, *d;
  CFace *lower, *upper;
  CEdge* diagonal;
};

TEST(EdgeEraseSetTest, FlatEdgesGoAndTheOthersStay) {
  struct Case {
    const char* name;
    std::function<void(Split&)> prepare;
    // The input set; every edge of the root when not given.
    std::function<CEntitySet(Split&)> input;
    // Expected after the edit. The scene starts with 2 faces and 5 edges, so a merge leaves 1 and
    // 4 and a refusal leaves 2 and 5. The third face adds one face and two edges to its new
    // corner, hence 3 and 7.
    int faces;
    int edges;
  };
  const Case cases[] = {
      {"one material", [](Split& s) {
         CMaterial* material = s.NewMaterial();
         s.lower->SetMaterial(material);
         s.upper->SetMaterial(material);
       }, nullptr, 1, 4},
      {"no material on both", nullptr, nullptr, 1, 4},
      {"the diagonal and a face as input", nullptr, [](Split& s) {
         CEntitySet input;
         input.Insert(s.diagonal);
         // A face among the input must not disturb the result: the diagonal still goes, as if it
         // had come alone.
         input.Insert(s.lower);
         return input;
       }, 1, 4},
      {"different materials", [](Split& s) { s.upper->SetMaterial(s.NewMaterial()); }, nullptr, 2, 5},
      {"a material on one side only", [](Split& s) { s.lower->SetMaterial(s.NewMaterial()); }, nullptr, 2, 5},
      {"one triangle reversed", [](Split& s) { s.upper->Reverse(); }, nullptr, 2, 5},
      {"a third face on the edge", [](Split& s) { AddFace(s.root, {s.a, s.c, Held::V(1, 0.5, 1)}); }, nullptr, 3, 7},
      {"an empty set", nullptr, [](Split&) { return CEntitySet(); }, 2, 5},
  };
  for (Undo mode : kModes) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(Name(mode)) + ", " + c.name);
      Split s(mode);
      if (c.prepare) c.prepare(s);
      // Taken after the preparation, so that edges added there are part of the input too.
      const CEntitySet input = c.input ? c.input(s) : s.AllEdges();
      s.Run([&] { EraseFlatEdges(s.root, input); });
      EXPECT_EQ(s.Faces(), c.faces);
      EXPECT_EQ(s.Edges(), c.edges);
    }
  }
}

TEST(EdgeEraseSetTest, ATriangulatedBoxIsBackToSixFaces) {
  for (Undo mode : kModes) {
    SCOPED_TRACE(Name(mode));
    Held h(mode);
    CVertex* v[8];
    // The bits of the index are the coordinates: corner 5 is binary 101 and lies at (1, 0, 1).
    for (int i = 0; i < 8; ++i) v[i] = Held::V(i & 1, (i >> 1) & 1, (i >> 2) & 1);
    // Each side counter-clockwise seen from outside, split along its first
    // diagonal.
    const int sides[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    for (const auto& side : sides) {
      AddFace(h.root, {v[side[0]], v[side[1]], v[side[2]]});
      AddFace(h.root, {v[side[0]], v[side[2]], v[side[3]]});
    }
    ASSERT_EQ(h.Faces(), 12);
    // The cube's 12 edges and one diagonal on each of its 6 sides; only the diagonals join
    // coplanar faces.
    ASSERT_EQ(h.Edges(), 18);
    h.Run([&] { EraseFlatEdgesOfComponent(h.root); });
    EXPECT_EQ(h.Faces(), 6);
    EXPECT_EQ(h.Edges(), 12);
    EXPECT_TRUE(h.root->IsSolid());
  }
  // A null component must be accepted and do nothing.
  EraseFlatEdgesOfComponent(nullptr);
}

TEST(EdgeEraseSetTest, DissolvingLeavesOneFaceOfFourAndDropsEveryErasedEdge) {
  for (Undo mode : kModes) {
    SCOPED_TRACE(Name(mode));
    Held h(mode);
    // A 2 x 2 square cut into four unit squares around the centre.
    CVertex* g[3][3];
    for (int x = 0; x < 3; ++x)
      for (int y = 0; y < 3; ++y) g[x][y] = Held::V(x, y);
    for (int x = 0; x < 2; ++x)
      for (int y = 0; y < 2; ++y) AddFace(h.root, {g[x][y], g[x + 1][y], g[x + 1][y + 1], g[x][y + 1]});
    ASSERT_EQ(h.Faces(), 4);
    // Four inner edges meet at the centre and eight run round the outside.
    ASSERT_EQ(h.Edges(), 12);
    CUndoManager* undo = h.model.GetUndoManager();
    // Held in an optional so that the set can be destroyed before the model, letting the end of
    // its listening be checked.
    std::optional<CEdgeEraseSet> set;
    set.emplace(h.root);
    EXPECT_EQ(set->GetComponent(), h.root);
    if (undo != nullptr) {
      EXPECT_TRUE(undo->HasListener(&*set));
    }
    set->InsertAll(h.AllEdges());
    h.Run([&] { set->DissolveCoplanarEdges(); });
    EXPECT_EQ(h.Faces(), 1);
    // What is left is still listed, and none of it joins two coplanar faces;
    // the eight outer edges are among it.
    EXPECT_GE(set->Size(), 8u);
    for (CEntity* member : *set) {
      EXPECT_TRUE(h.root->Contains(member));
      CFace* first = nullptr;
      CFace* second = nullptr;
      EXPECT_FALSE(static_cast<CEdge*>(member)->GetCoplanarFacePair(first, second, false));
    }
    // The address is kept because the set is gone after the reset; it is only compared, not
    // dereferenced.
    CDBListener* listener = &*set;
    set.reset();
    if (undo != nullptr) {
      EXPECT_FALSE(undo->HasListener(listener));
    }
  }
}

TEST(EdgeEraseSetTest, ErasedEdgesLeaveTheSetAndOtherEntitiesDoNot) {
  for (Undo mode : kModes) {
    SCOPED_TRACE(Name(mode));
    Split s(mode);
    // Declared after the scene, so it is destroyed first, while the model it listens to still
    // exists.
    CEdgeEraseSet set(s.root);
    CEdge* side = s.a->FindEdgeTo(s.b);
    set.Insert(side);
    set.Insert(s.lower);
    // Called by hand for a face that still stands: a notice about anything but an edge must leave
    // both members in place.
    set.OnEntityErased(s.lower);
    EXPECT_EQ(set.Size(), 2u);
    // This edge bounds the lower triangle, yet only the edge may leave the set.
    s.Run([&] { s.root->EraseEntity(side); });
    EXPECT_EQ(set.Size(), 1u);
    EXPECT_TRUE(set.Contains(s.lower));
  }
}

}  // namespace
