/*
 * Checks the enumerators that walk from edges, vertices, sets and lists to the topology around
 * them. A table of cases builds a fixture for each walk and returns what was yielded beside what
 * was expected, and one loop compares the two. Drain collects the items and at the same time tests
 * the behaviour at the end and after Reset. The remaining tests step by hand, for walks that stop
 * early or whose source changes on the way.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "model/core/entity_set.h"
#include "model/topology/tests/TopologyFixtures.h"
#include "model/topology/topology_enumerators.h"

namespace {

using namespace topologytest;
using Items = std::vector<const void*>;

// Every item up to the first false; the enumerator must then stay at its
// end, and start again after Reset.
template <class Enumerator, class Item>
Items Drain(Enumerator& enumerator, Item* = nullptr) {
  Items items;
  Item* item = nullptr;
  while (enumerator.Next(item)) items.push_back(item);
  // A second call past the end must fail as well and leave the item null.
  EXPECT_FALSE(enumerator.Next(item));
  EXPECT_EQ(item, nullptr);
  enumerator.Reset();
  // After Reset the first Next must succeed exactly when the first walk found something. This
  // leaves the enumerator one step in, so a caller that wants to go on with it has to reset it
  // again.
  const bool again = enumerator.Next(item);
  EXPECT_EQ(again, !items.empty());
  if (again) {
    EXPECT_EQ(item, items.front());
  }
  return items;
}

// A square with a spur from c into it: the loop runs c-spur both ways.
struct TopologyEnumeratorsSpur : Topology {
  TopologyEnumeratorsSpur() {
    a = Vertex(0, 0);
    b = Vertex(1, 0);
    c = Vertex(1, 1);
    d = Vertex(0, 1);
    spur = Vertex(0.5, 0.5);
    // The step from spur back to c finds the edge made for c to spur, so the loop holds one spur
    // edge with two uses, the second reversed.
    face = Face({a, b, c, spur, c, d});
    spurEdge = c->FindEdgeTo(spur);
  }
  CVertex *a, *b, *c, *d, *spur;
  CFace* face;
  CEdge* spurEdge;
};

struct Case {
  const char* name;
  // Answers what the enumerator yielded and what it should have.
  std::function<std::pair<Items, Items>()> run;
};

TEST(TopologyEnumeratorsTest, Members) {
  const Case cases[] = {
      {"the uses of an edge without uses",
       [] {
         CEdge edge;
         CEnumEdgeUseEdge uses(&edge);
         CEnumFaceEdge faces(&edge);
         CEnumLoopEdge loops(&edge);
         // The item type is named explicitly because it cannot be deduced from a defaulted
         // argument.
         Items all = Drain<CEnumEdgeUseEdge, CEdgeUse>(uses);
         for (const void* item : Drain<CEnumFaceEdge, CFace>(faces)) all.push_back(item);
         for (const void* item : Drain<CEnumLoopEdge, CLoop>(loops)) all.push_back(item);
         return std::pair(all, Items{});
       }},
      {"the uses of a shared edge in ring order",
       [] {
         TwoFaces t;
         // The New...Enumerator methods hand over an object the caller must delete. Declared after
         // the fixture, the pointer is released before the topology goes.
         std::unique_ptr<CEnumEdgeUse> uses(t.shared->NewEdgeUseEnumerator());
         CEdgeUse* first = t.shared->GetFirstUse();
         return std::pair(Drain<CEnumEdgeUse, CEdgeUse>(*uses), Items{first, first->GetPartner()});
       }},
      {"the faces and loops of a shared edge",
       [] {
         TwoFaces t;
         std::unique_ptr<CEnumFace> faces(t.shared->NewFaceEnumerator());
         std::unique_ptr<CEnumLoop> loops(t.shared->NewLoopEnumerator());
         Items all = Drain<CEnumFace, CFace>(*faces);
         for (const void* item : Drain<CEnumLoop, CLoop>(*loops)) all.push_back(item);
         // The left face is built first, so its use leads the ring of the shared edge and its face
         // and loop come first.
         return std::pair(all, Items{t.left, t.right, t.left->GetOuterLoop(), t.right->GetOuterLoop()});
       }},
      {"a face met twice along an edge is yielded twice",
       [] {
         TopologyEnumeratorsSpur s;
         std::unique_ptr<CEnumFace> faces(s.spurEdge->NewFaceEnumerator());
         // A walk along an edge yields one face for each use, and both uses of the spur edge lie
         // in this face.
         return std::pair(Drain<CEnumFace, CFace>(*faces), Items{s.face, s.face});
       }},
      {"but once around a vertex of that edge",
       [] {
         TopologyEnumeratorsSpur s;
         std::unique_ptr<CEnumFace> faces(s.c->NewFaceEnumerator());
         std::unique_ptr<CEnumLoop> loops(s.spur->NewLoopEnumerator());
         Items all = Drain<CEnumFace, CFace>(*faces);
         for (const void* item : Drain<CEnumLoop, CLoop>(*loops)) all.push_back(item);
         return std::pair(all, Items{s.face, s.face->GetOuterLoop()});
       }},
      {"the faces around a vertex in edge order",
       [] {
         TwoFaces t;
         CEnumFaceVertex faces(t.c);  // c lists b-c (left, right), c-d (left), f-c (right)
         // The faces are met four times, left, right, left, right, and each is kept at its first
         // meeting. The count is there before the first Next.
         EXPECT_EQ(faces.GetCount(), 2);
         CEnumFaceVertex none(t.Vertex(9, 9));
         EXPECT_EQ(none.GetCount(), 0);
         Items all = Drain<CEnumFaceVertex, CFace>(faces);
         for (const void* item : Drain<CEnumFaceVertex, CFace>(none)) all.push_back(item);
         return std::pair(all, Items{t.left, t.right});
       }},
      {"the partners of an edge's only use",
       [] {
         Square s;
         // The use that starts the walk is not its own partner, so a ring of one yields nothing.
         CEnumEdgeUsePartners partners(s.a->FindEdgeTo(s.b)->GetFirstUse());
         return std::pair(Drain<CEnumEdgeUsePartners, CEdgeUse>(partners), Items{});
       }},
      {"a vertex set in pointer order, null for what is no vertex",
       [] {
         ThreeEdges t;
         CEntitySet set;
         set.Insert(t.o);
         set.Insert(t.x);
         CEnumVertexSet vertices(set);
         // Which address is lower changes from run to run, so the expected order is worked out
         // here. std::less orders unrelated pointers, for which a plain comparison gives no
         // guarantee.
         const bool vertexFirst = std::less<CEntity*>()(t.o, t.x);
         return std::pair(Drain<CEnumVertexSet, CVertex>(vertices),
                          vertexFirst ? Items{t.o, nullptr} : Items{nullptr, t.o});
       }},
      {"the edges of a vertex by index",
       [] {
         ThreeEdges t;
         std::unique_ptr<CEnumEdge> edges(t.o->NewEdgeEnumerator());
         return std::pair(Drain<CEnumEdge, CEdge>(*edges), Items{t.x, t.y, t.z});
       }},
      {"a list of entities, nulls included",
       [] {
         CEdge edge;
         // The list holds an edge and a null, and both come out, so the end of the walk shows in
         // what Next returns and not in a null item.
         CIterateFaces faces({&edge, nullptr});
         Items items;
         CEntity* item = nullptr;
         while (faces.Next(item)) items.push_back(item);
         faces.Reset();
         EXPECT_TRUE(faces.Next(item));
         return std::pair(items, Items{&edge, nullptr});
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The fixture is gone when run returns, so the pointers in the pair are good for comparing but
    // not for following.
    const auto [yielded, expected] = c.run();
    EXPECT_EQ(yielded, expected);
  }
}

TEST(TopologyEnumeratorsTest, PerimeterEdges) {
  // Edges with 2, 3, 2 and no uses, and an entity that is no edge.
  std::vector<CLoop*> loops;
  CEdge edges[4];
  // Every use gets a loop of its own, seven in all, kept so that they can be erased at the end.
  for (int e = 0; e < 3; ++e)
    for (int n = 0; n < (e == 1 ? 3 : 2); ++n) new CEdgeUse(&edges[e], false, nullptr, loops.emplace_back(new CLoop));
  CEntity other;
  const std::vector<CEntity*> list = {&other, &edges[0], &edges[1], &edges[2], &edges[3]};
  CEnumMultiUseEdges multi(list);
  CEdge* edge = nullptr;
  ASSERT_TRUE(multi.Next(edge));
  EXPECT_EQ(edge, &edges[0]);
  // edges[2] has two uses but stands behind the edge with three, so it is not reached.
  EXPECT_FALSE(multi.Next(edge));  // three uses end the walk
  EXPECT_FALSE(multi.Next(edge));
  multi.Reset();
  EXPECT_TRUE(multi.Next(edge));
  CEnumUnusedEdges unused(list);
  ASSERT_TRUE(unused.Next(edge));
  // Unlike the walk above, this one passes over edges that do not fit and reaches the last entry.
  EXPECT_EQ(edge, &edges[3]);
  EXPECT_FALSE(unused.Next(edge));
  // The loops go while the edges on the stack still exist.
  for (CLoop* loop : loops) loop->Erase();
}

TEST(TopologyEnumeratorsTest, LiveAndSnapshotWalks) {
  ThreeEdges t;
  CEnumEdgeArray edges(t.o);
  CEnumLoopVertex none(t.o);
  CEdge* edge = nullptr;
  ASSERT_TRUE(edges.Next(edge));
  // The live walk reads the list afresh: removing the current entry passes
  // over the next one.
  t.o->RemoveEdge(t.x, false);
  // After x the walk stands at index 1. Removing x leaves y, z, so index 1 is now z and y is
  // passed over.
  ASSERT_TRUE(edges.Next(edge));
  EXPECT_EQ(edge, t.z);
  // The edge rejoins its vertex before the fixture takes the graph apart.
  t.o->AddEdge(t.x, false);

  TwoFaces f;
  // b lists a-b (left), b-c (left, right) and b-e (right), so left and then right are collected
  // here.
  CEnumFaceVertex faces(f.b);
  f.right->Erase();
  // The snapshot keeps what it collected.
  CFace* face = nullptr;
  ASSERT_TRUE(faces.Next(face));
  EXPECT_EQ(face, f.left);
  // The second entry is the erased face. It is still counted, but the pointer must not be
  // followed.
  ASSERT_TRUE(faces.Next(face));
  EXPECT_FALSE(faces.Next(face));
}

}  // namespace
