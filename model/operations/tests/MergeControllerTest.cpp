/*
 * Drives CMergeController over small scenes and checks what it leaves: shared vertices, split
 * edges, folded twins, mended loops and curves, merged and found faces, glued instances, progress
 * and cancelling. In most tables a build function puts geometry in the root of a scene and answers
 * the input set, a controller is made over the root and that set, Run carries out the merge as the
 * undo mode needs, and a check reads the scene. The controller is given the address of the input
 * set and changes its contents, so the set has to outlive it. The later tables also undo a
 * recorded merge and compare the scene with its earlier description.
 */
#include "model/operations/merge_controller.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "common/geometry/segment_algorithms.h"
#include "common/geometry/unit_vector3d.h"
#include "common/prefs/preferences.h"
#include "common/utils/feature_switches.h"
#include "common/utils/notification_center.h"
#include "model/components/component_behavior.h"
#include "model/components/component_definition.h"
#include "model/components/component_instance.h"
#include "model/components/definition_list.h"
#include "model/components/layer.h"
#include "model/core/entity_set.h"
#include "model/core/entity_type.h"
#include "model/core/relationship.h"
#include "model/core/undo_manager.h"
#include "model/core/undo_recording.h"
#include "model/topology/curve.h"
#include "model/operations/tests/OperationsFixtures.h"
#include "testsupport/TestSupport.h"

// Named rather than anonymous: several test files may be built as one.
namespace mergecontrollertest {

using mirova::geometry::CPlane3d;
using mirova::geometry::CPoint3d;
using mirova::geometry::CTransform;
using mirova::geometry::CVector3d;
using operationstest::AddFace;

// How erasures reach the controller: through the open undo operation, or by
// "EntityDeleted" when the entities go at once.
enum class Undo { kRecorded, kSuspended, kNoManager };
// The tests loop over this list, so a mode added to the enum is tested once it is entered here as
// well.
constexpr Undo kModes[] = {Undo::kRecorded, Undo::kSuspended, Undo::kNoManager};
// The last branch takes whatever is not one of the first two modes, so a new mode needs a name
// here or its failures are reported under the wrong one.
const char* Name(Undo mode) {
  return mode == Undo::kRecorded ? "undo recorded" : mode == Undo::kSuspended ? "recording off" : "no undo manager";
}

// Geometry in the root of a model; Run wraps an edit in what the mode needs.
struct Scene : testentities::TestModel {
  // The parameter hides the member of the same name, so both initialisers read the parameter. Two
  // modes get an undo manager: kSuspended has one too, with its recording switched off by Run.
  explicit Scene(Undo mode) : TestModel(mode != Undo::kNoManager), mode(mode) {}
  // Each call makes a new vertex, so equal coordinates give two vertices that a merge has to join.
  // A corner that is to be shared from the start must be kept in a variable.
  static CVertex* V(double x, double y, double z = 0) { return new CVertex(CPoint3d(x, y, z)); }
  CEdge* Edge(CVertex* a, CVertex* b) {
    auto* edge = new CEdge(a, b);
    root->AddEntity(edge);
    return edge;
  }
  CEdge* Edge(double x0, double y0, double x1, double y1) { return Edge(V(x0, y0), V(x1, y1)); }
  // The manager is null in kNoManager and is used under kRecorded alone. An exception that left
  // the edit would skip the commit and leave the operation open, which is why MergeCatching
  // catches inside the edit.
  void Run(const std::function<void()>& edit) {
    CUndoManager* undo = model.GetUndoManager();
    if (mode == Undo::kRecorded) undo->StartOperation(1, u"Merge");
    {
      // Built in every mode but suspends in one. The block ends the suspension before the code
      // after it runs.
      UndoRecordingSuspender quiet(mode == Undo::kSuspended);
      edit();
    }
    if (mode == Undo::kRecorded) undo->CommitOperation();
  }
  std::vector<CEdge*> Edges() {
    // The edges are collected first, so a caller can change the root's list while it goes through
    // the result.
    std::vector<CEdge*> edges;
    root->GetEntityList().ForEach([&](CDrawingElement* element) {
      if (element->GetType() == EntityType::kEdge) edges.push_back(static_cast<CEdge*>(element));
    });
    return edges;
  }
  // Vertices are reached through listed edges, so one without edges, such as a crossing that has
  // split nothing yet, does not appear here.
  std::set<CVertex*> Vertices() {
    std::set<CVertex*> vertices;
    for (CEdge* edge : Edges()) vertices.insert({edge->GetStartVertex(), edge->GetEndVertex()});
    return vertices;
  }
  // The listed edges as segments, rounded to 1e-6 and each ordered.
  std::set<std::vector<int64_t>> Segments() {
    // Being a set, this shows twin edges between the same points as one entry. Tests that care
    // about doubled edges look at Edges or EdgesBetween as well.
    std::set<std::vector<int64_t>> out;
    for (CEdge* edge : Edges()) out.insert(Key(edge->GetStartVertex()->GetPosition(), edge->GetEndVertex()->GetPosition()));
    return out;
  }
  // Six numbers in millionths: x, y, z of the lesser end, then of the other. The segment from (1,
  // 0) to (0, 0) gives 0, 0, 0, 1000000, 0, 0, and so does its reverse, so the direction of an
  // edge does not matter.
  static std::vector<int64_t> Key(const CPoint3d& a, const CPoint3d& b) {
    auto round = [](const CPoint3d& p) {
      return std::vector<int64_t>{std::llround(p.x * 1e6), std::llround(p.y * 1e6), std::llround(p.z * 1e6)};
    };
    std::vector<int64_t> s = round(a), e = round(b);
    if (e < s) std::swap(s, e);
    s.insert(s.end(), e.begin(), e.end());
    return s;
  }
  // Null when no edge ends there, so callers assert on the answer before they use it. If two
  // vertices lay this close together, the one with the lower address would be answered.
  CVertex* VertexAt(double x, double y, double z = 0) {
    for (CVertex* v : Vertices())
      if (v->GetPosition().IsWithin(CPoint3d(x, y, z), 1e-9)) return v;
    return nullptr;
  }
  std::vector<CFace*> Faces() {
    std::vector<CFace*> faces;
    root->GetEntityList().ForEach([&](CDrawingElement* element) {
      if (element->GetType() == EntityType::kFace) faces.push_back(static_cast<CFace*>(element));
    });
    return faces;
  }
  // The edges listed between the two points.
  std::vector<CEdge*> EdgesBetween(const CPoint3d& a, const CPoint3d& b) {
    // Unlike Segments this lists twins one by one, in whichever direction they run, because Key
    // orders the ends.
    std::vector<CEdge*> found;
    for (CEdge* edge : Edges())
      if (Key(edge->GetStartVertex()->GetPosition(), edge->GetEndVertex()->GetPosition()) == Key(a, b))
        found.push_back(edge);
    return found;
  }
  // Named entities for a case's check; only those the merge keeps.
  std::map<std::string, CEntity*> marks;

  Undo mode;
};

using Segs = std::set<std::vector<int64_t>>;
// Gives an expected segment in the form of Scene::Segments, with both ends at height 0.
std::vector<int64_t> S(double x0, double y0, double x1, double y1) {
  return Scene::Key(CPoint3d(x0, y0, 0), CPoint3d(x1, y1, 0));
}

TEST(MergeControllerTest, CoincidentCrossingAndTouchingInputBecomesSharedTopology) {
  struct Case {
    const char* name;
    // Builds the geometry and answers the input set.
    std::function<CEntitySet(Scene&)> build;
    bool withinSet;  // MergeWithinSet rather than Merge with intersection
    bool result;
    Segs segments;
    // May be null where the segments and the result say enough; the loop tests it before the call.
    std::function<void(Scene&, CMergeController&)> check;
  };
  const Case cases[] = {
      {"an empty input set",
       [](Scene& s) {
         // The edge is in the root but not in the input, and with an empty input it may not even
         // become a candidate.
         s.Edge(0, 0, 1, 0);
         return CEntitySet();
       },
       false, false, {S(0, 0, 1, 0)},
       [](Scene&, CMergeController& m) { EXPECT_EQ(m.GetCandidates().Count(), 0u); }},
      {"a face alone brings the edges at its corners",
       [](Scene& s) {
         // Kept in a variable so that the face and the first edge share this vertex from the
         // start, which is the one link between the input and that edge.
         CVertex* corner = Scene::V(1, 1);
         CFace* face = AddFace(s.root, {Scene::V(0, 0), Scene::V(1, 0), corner, Scene::V(0, 1)});
         // Reaches far beyond the face from a corner; its far end meets the
         // next edge only once it takes part.
         s.Edge(corner, Scene::V(5, 5));
         // Starts 0.0005 from (5, 5), so it merges with the far end of the first edge, although
         // neither edge is in the input.
         s.Edge(5.0005, 5, 8, 5);
         CEntitySet input;
         input.Insert(face);
         return input;
       },
       false, true, {S(0, 0, 1, 0), S(1, 0, 1, 1), S(1, 1, 0, 1), S(0, 1, 0, 0), S(1, 1, 5, 5), S(5, 5, 8, 5)},
       [](Scene& s, CMergeController& m) {
         CEdge* spoke = s.VertexAt(1, 1)->FindEdgeTo(s.VertexAt(5, 5));
         ASSERT_NE(spoke, nullptr);
         // The edge was not put in the input by the case; the merge added it because it hangs on a
         // corner of the input face.
         EXPECT_TRUE(m.GetInputSet()->Contains(spoke));
         EXPECT_EQ(s.VertexAt(5, 5)->GetEdgeCount(), 2);
       }},
      {"ends 0.0005 apart merge into the one listed first",
       [](Scene& s) {
         // Listed first, so its end at (1, 0) keeps its place and the end of the input edge moves
         // there. Being in the input does not decide which vertex stays.
         s.Edge(0, 0, 1, 0);
         CEntitySet input;
         input.Insert(s.Edge(1.0005, 0, 1, 1));
         return input;
       },
       false, true, {S(0, 0, 1, 0), S(1, 0, 1, 1)},
       [](Scene& s, CMergeController& m) {
         CVertex* shared = s.VertexAt(1, 0);
         ASSERT_NE(shared, nullptr);
         EXPECT_EQ(shared->GetEdgeCount(), 2);
         EXPECT_EQ(m.GetMergedVertices(), std::set<CVertex*>{shared});
       }},
      {"ends 0.002 apart stay apart",
       [](Scene& s) {
         s.Edge(0, 0, 1, 0);
         CEntitySet input;
         // With the case before, this brackets the tolerance: 0.0005 merges and 0.002 does not.
         input.Insert(s.Edge(1.002, 0, 1, 1));
         return input;
       },
       false, false, {S(0, 0, 1, 0), S(1.002, 0, 1, 1)}, nullptr},
      {"a vertex 0.0005 off an edge splits it where it lies",
       [](Scene& s) {
         s.Edge(0, 0, 2, 0);
         CEntitySet input;
         // The vertex stays at y = 0.0005 and the edge is split through it, so the two halves have
         // a slight bend. The next case has the same drawing but brings the vertex down to y = 0,
         // which keeps the halves in line.
         input.Insert(s.Edge(1, 0.0005, 1, 1));
         return input;
       },
       false, true, {S(0, 0, 1, 0.0005), S(1, 0.0005, 2, 0), S(1, 0.0005, 1, 1)},
       [](Scene& s, CMergeController& m) {
         CVertex* bend = s.VertexAt(1, 0.0005);
         ASSERT_NE(bend, nullptr);
         EXPECT_EQ(bend->GetEdgeCount(), 3);
         EXPECT_TRUE(m.GetMergedVertices().count(bend));
       }},
      {"the same vertex is snapped onto the edge when merging within the set",
       [](Scene& s) {
         s.Edge(0, 0, 2, 0);
         CEntitySet input;
         input.Insert(s.Edge(1, 0.0005, 1, 1));
         return input;
       },
       true, true, {S(0, 0, 1, 0), S(1, 0, 2, 0), S(1, 0, 1, 1)}, nullptr},
      {"a vertex on the line 0.0005 inside an end merges with the end",
       [](Scene& s) {
         s.Edge(0, 0, 2, 0);
         CEntitySet input;
         // The start lies on the edge but 0.0005 from its end, so it moves to x = 2 instead of
         // cutting off a piece 0.0005 long. The upper end stays at 1.9995, which leaves the input
         // edge slightly slanted.
         input.Insert(s.Edge(1.9995, 0, 1.9995, 1));
         return input;
       },
       false, true, {S(0, 0, 2, 0), S(2, 0, 1.9995, 1)}, nullptr},
      {"a vertex on the line beyond the end is left alone",
       [](Scene& s) {
         s.Edge(0, 0, 2, 0);
         CEntitySet input;
         input.Insert(s.Edge(2.5, 0, 2.5, 1));
         return input;
       },
       false, false, {S(0, 0, 2, 0), S(2.5, 0, 2.5, 1)}, nullptr},
      {"an edge shorter than the tolerance collapses onto one vertex, which splits the edge it lies on",
       [](Scene& s) {
         s.Edge(0, 0.5, 2, 0.5);
         CEntitySet input;
         // The ends are 0.0005 apart, so they merge and the edge has no length left. The remaining
         // vertex lies in the middle of the long edge and still has to split it, although the edge
         // that brought it is gone.
         input.Insert(s.Edge(1, 0.5, 1.0005, 0.5));
         return input;
       },
       false, true, {S(0, 0.5, 1, 0.5), S(1, 0.5, 2, 0.5)},
       [](Scene& s, CMergeController& m) {
         // The collapsed edge went and left the input set.
         EXPECT_EQ(s.VertexAt(1, 0.5)->GetEdgeCount(), 2);
         EXPECT_TRUE(m.GetInputSet()->IsEmpty());
       }},
      {"an X of two input edges",
       [](Scene& s) {
         CEntitySet input;
         input.Insert(s.Edge(0, 0, 2, 2));
         input.Insert(s.Edge(0, 2, 2, 0));
         return input;
       },
       false, true, {S(0, 0, 1, 1), S(1, 1, 2, 2), S(0, 2, 1, 1), S(1, 1, 2, 0)},
       [](Scene& s, CMergeController& m) {
         CVertex* crossing = s.VertexAt(1, 1);
         ASSERT_NE(crossing, nullptr);
         EXPECT_EQ(crossing->GetEdgeCount(), 4);
         // Neither edge had an end at the crossing, so the vertex there is new, and new vertices
         // join the input. In the T below the split uses an end that exists, and no vertex is
         // added.
         EXPECT_TRUE(m.GetInputSet()->Contains(crossing));
         EXPECT_EQ(s.Vertices().size(), 5u);
       }},
      {"within the set an X is not intersected",
       [](Scene& s) {
         CEntitySet input;
         input.Insert(s.Edge(0, 0, 2, 2));
         input.Insert(s.Edge(0, 2, 2, 0));
         return input;
       },
       true, false, {S(0, 0, 2, 2), S(0, 2, 2, 0)}, nullptr},
      {"a T splits the crossed edge at the touching end only",
       [](Scene& s) {
         s.Edge(0, 0, 2, 0);
         CEntitySet input;
         input.Insert(s.Edge(1, 0, 1, 1));
         return input;
       },
       false, true, {S(0, 0, 1, 0), S(1, 0, 2, 0), S(1, 0, 1, 1)},
       [](Scene& s, CMergeController& m) {
         // The touching end itself splits the edge: the three other ends and this one make 4, with
         // no fifth vertex at the same point.
         EXPECT_EQ(s.Vertices().size(), 4u);
         for (CEntity* member : *m.GetInputSet()) EXPECT_NE(member->GetType(), EntityType::kVertex);
       }},
      {"an edge through three vertices is split at each",
       [](Scene& s) {
         // Listed in the order 3, 1, 2, so that the right pieces come out only if the splits do
         // not depend on the order in which the vertices are met.
         for (double x : {3.0, 1.0, 2.0}) s.Edge(x, 0, x, 1);
         CEntitySet input;
         input.Insert(s.Edge(0, 0, 4, 0));
         return input;
       },
       false, true,
       {S(0, 0, 1, 0), S(1, 0, 2, 0), S(2, 0, 3, 0), S(3, 0, 4, 0), S(1, 0, 1, 1), S(2, 0, 2, 1), S(3, 0, 3, 1)},
       [](Scene&, CMergeController& m) {
         // The input began with one edge; three splits make four pieces, and all of them must be
         // in the input.
         int inputEdges = 0;
         for (CEntity* member : *m.GetInputSet()) inputEdges += member->GetType() == EntityType::kEdge;
         EXPECT_EQ(inputEdges, 4);
       }},
      {"collinear overlapping edges are split at each other's ends",
       [](Scene& s) {
         CEntitySet input;
         // This edge and the next overlap from 1 to 2. Splitting gives 0-1, 1-2, 1-2 and 2-3; the
         // doubled piece is folded, which leaves three.
         input.Insert(s.Edge(0, 0, 2, 0));
         input.Insert(s.Edge(1, 0, 3, 0));
         return input;
       },
       false, true, {S(0, 0, 1, 0), S(1, 0, 2, 0), S(2, 0, 3, 0)},
       [](Scene& s, CMergeController& m) {
         // The doubled middle piece went while the merge ran; nothing of it
         // is left in the sets.
         EXPECT_EQ(s.Edges().size(), 3u);
         for (CEntity* member : *m.GetInputSet()) EXPECT_TRUE(member->GetType() != EntityType::kEdge || s.root->Contains(member));
       }},
  };
  for (Undo mode : kModes) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(Name(mode)) + ", " + c.name);
      Scene s(mode);
      CEntitySet input = c.build(s);
      CMergeController merger(s.root, &input);
      bool result = false;
      // The arguments of Merge, as the tests use them, are gluing, the face finder flag,
      // intersection and the instance kept out of gluing.
      s.Run([&] { result = c.withinSet ? merger.MergeWithinSet() : merger.Merge(false, false, true, nullptr); });
      EXPECT_EQ(result, c.result);
      EXPECT_EQ(s.Segments(), c.segments);
      // The counts tell how many walks over a list are still open; after a merge there may be
      // none.
      EXPECT_EQ(s.root->GetEntityList().GetIterationCount(), 0);
      EXPECT_EQ(merger.GetCandidates().GetIterationCount(), 0);
      if (c.check) c.check(s, merger);
    }
  }
}

TEST(MergeControllerTest, ErasuresLeaveEverySetWithUndoRecordedOrNot) {
  for (Undo mode : kModes) {
    SCOPED_TRACE(Name(mode));
    Scene s(mode);
    CEdge* kept = s.Edge(0, 0, 1, 0);
    CEdge* added = s.Edge(1.0005, 0, 1, 1);
    CEntitySet input;
    input.Insert(added);
    CMergeController merger(s.root, &input);
    // The controller registers as a listener in both modes that have a manager, whether or not
    // recording is on.
    if (CUndoManager* undo = s.model.GetUndoManager()) {
      EXPECT_TRUE(undo->HasListener(&merger));
    }
    s.Run([&] { EXPECT_TRUE(merger.Merge(false, false, false, nullptr)); });
    ASSERT_EQ(merger.GetMergedVertices().size(), 1u);
    // This edge was outside the input but took part in the merge, so it is a candidate and its
    // later erasure matters to the controller too.
    EXPECT_TRUE(merger.GetCandidates().Contains(kept));
    // The merged vertex goes with its last edge.
    s.Run([&] {
      // This is a second edit, after the merge has finished. The controller still exists and has
      // to follow erasures that it did not make itself.
      s.root->EraseEntity(added);
      s.root->EraseEntity(kept);
    });
    EXPECT_TRUE(merger.GetMergedVertices().empty());
    EXPECT_TRUE(input.IsEmpty());
    // The two pointers serve for look-up from here on; the test does not read through them, as the
    // edges may have been freed.
    EXPECT_FALSE(merger.GetCandidates().Contains(kept));
    EXPECT_FALSE(merger.GetCandidates().Contains(added));
  }
}

TEST(MergeControllerTest, WatchListsAndTheFinderQueueLoseErasedEntries) {
  Scene s(Undo::kSuspended);
  CFace* face = AddFace(s.root, {Scene::V(0, 0), Scene::V(1, 0), Scene::V(1, 1)});
  CEdge* edge = face->GetOuterLoop()->GetFirstEdgeUse()->GetEdge();
  CEntitySet input;
  CMergeController merger(s.root, &input);
  // The same loop stands in the list twice, and the edge twice in the queue around a null, to show
  // what one report does to duplicates.
  std::vector<CLoop*> loops{face->GetOuterLoop(), face->GetOuterLoop()};
  std::vector<CFace*> faces{face};
  merger.SetLoopWatchLists(&loops, &faces);
  merger.GetFinderQueue() = {edge, nullptr, edge};
  // Nothing is erased here. The reports are made by hand, so the loop, the face and the edge can
  // still be used in the comparisons.
  merger.OnEntityErased(face->GetOuterLoop());
  merger.OnEntityErased(face);
  merger.OnEntityErased(edge);
  EXPECT_EQ(loops, (std::vector<CLoop*>{face->GetOuterLoop(), nullptr}));
  // Entries are set to null and not taken out, so positions in the list stay valid. One report
  // clears one entry, the last match: the first copy of the loop and of the edge remain.
  EXPECT_EQ(faces, std::vector<CFace*>{nullptr});
  EXPECT_EQ(merger.GetFinderQueue(), (std::vector<CEdge*>{edge, nullptr, nullptr}));
}

// A definition with a unit square face at its origin, and instances of it.
struct Gluing : Scene {
  explicit Gluing(Undo mode) : Scene(mode) {
    floor = AddFace(root, {V(0, 0), V(10, 0), V(10, 10), V(0, 10)});
  }
  // Whether a definition glues is set through SetIs2d. Its square has one corner at the origin and
  // the given side length, so placing it at (4, 4) with size 1 covers (4, 4) to (5, 5).
  CComponentDefinition* Definition(const char16_t* name, bool glues, double size) {
    CComponentDefinition* definition = CComponentDefinition::CreateNamed(name, DefinitionKind::kComponent);
    root->GetDefinitionList()->Add(definition);
    definition->GetBehavior()->SetIs2d(glues);
    AddFace(definition, {V(0, 0), V(size, 0), V(size, size), V(0, size)});
    return definition;
  }
  CComponentInstance* Place(CComponentDefinition* definition, const CTransform& placement) {
    auto* instance = new CComponentInstance;
    root->AddEntity(instance);
    definition->AddInstance(instance);
    instance->SetTransform(placement);
    return instance;
  }
  // Pairs come in the order of the map, the host first and the glued instance second, which is how
  // the cases write their expected pairs.
  std::vector<std::pair<CEntity*, CEntity*>> Relationships() {
    std::vector<std::pair<CEntity*, CEntity*>> out;
    CRelationshipMap* map = root->GetRelationshipMap();
    for (int i = 0; i < map->Count(); ++i) {
      auto* relationship = static_cast<CRelationship*>(map->GetAt(i));
      out.emplace_back(relationship->GetFirst(), relationship->GetSecond());
    }
    return out;
  }
  CFace* floor;
};

TEST(MergeControllerTest, GluesInstancesToTheFaceTheySitOn) {
  using Pairs = std::vector<std::pair<CEntity*, CEntity*>>;
  struct Case {
    const char* name;
    // Builds the scene; answers the input set, the excluded instance and the
    // relationships expected afterwards.
    std::function<std::tuple<CEntitySet, CComponentInstance*, Pairs>(Gluing&)> build;
    bool result;
  };
  const Case cases[] = {
      {"on a face of the component",
       [](Gluing& g) {
         // Placed at height 0, where its square lies wholly inside the floor.
         CComponentInstance* chair = g.Place(g.Definition(u"Chair", true, 1), operationstest::Move(4, 4));
         CEntitySet input;
         input.Insert(chair);
         return std::make_tuple(input, nullptr, Pairs{{g.floor, chair}});
       },
       true},
      {"upside down on the face still matches its plane",
       [](Gluing& g) {
         // The rotation acts before the move, so the chair turns about its own origin and then
         // goes to (4, 4). Half a turn about x leaves it over y from 3 to 4, still on the floor,
         // with its face looking down; the side it shows does not matter.
         CComponentInstance* chair = g.Place(g.Definition(u"Chair", true, 1),
                                             operationstest::Move(4, 4) * CTransform::Rotation(CPoint3d(), CVector3d(1, 0, 0), M_PI));
         CEntitySet input;
         input.Insert(chair);
         return std::make_tuple(input, nullptr, Pairs{{g.floor, chair}});
       },
       true},
      {"standing on edge does not",
       [](Gluing& g) {
         // A quarter turn stands the square upright. It touches the floor along one side, but its
         // plane is not the floor's.
         CComponentInstance* chair = g.Place(g.Definition(u"Chair", true, 1),
                                             operationstest::Move(4, 4) * CTransform::Rotation(CPoint3d(), CVector3d(1, 0, 0), M_PI / 2));
         CEntitySet input;
         input.Insert(chair);
         return std::make_tuple(input, nullptr, Pairs{});
       },
       false},
      {"on a face inside another instance: the outermost instance hosts",
       [](Gluing& g) {
         // The deck's square covers (20, 0) to (25, 5) at height 3, away from the floor, and the
         // chair stands on it. The face belongs to the definition, which other instances could
         // share, so the relationship names the instance.
         CComponentInstance* deck = g.Place(g.Definition(u"Deck", false, 5), operationstest::Move(20, 0, 3));
         CComponentInstance* chair = g.Place(g.Definition(u"Chair", true, 1), operationstest::Move(21, 1, 3));
         CEntitySet input;
         input.Insert(chair);
         return std::make_tuple(input, nullptr, Pairs{{deck, chair}});
       },
       true},
      {"an instance glued already is skipped",
       [](Gluing& g) {
         CComponentInstance* chair = g.Place(g.Definition(u"Chair", true, 1), operationstest::Move(4, 4));
         // The relationship is there before the merge. The result is false and one pair is left,
         // so no second relationship was made.
         g.root->GetRelationshipMap()->AddRelationship(new CRelationship(g.floor, chair));
         CEntitySet input;
         input.Insert(chair);
         return std::make_tuple(input, nullptr, Pairs{{g.floor, chair}});
       },
       false},
      {"the exploded instance is never a target",
       [](Gluing& g) {
         CComponentInstance* deck = g.Place(g.Definition(u"Deck", false, 5), operationstest::Move(20, 0, 3));
         CComponentInstance* chair = g.Place(g.Definition(u"Chair", true, 1), operationstest::Move(21, 1, 3));
         CEntitySet input;
         input.Insert(chair);
         // The same scene as the deck case above, except that the deck is passed as the excluded
         // instance. That alone turns the result.
         return std::make_tuple(input, deck, Pairs{});
       },
       false},
      {"nor is anything of the input",
       [](Gluing& g) {
         CComponentInstance* chair = g.Place(g.Definition(u"Chair", true, 1), operationstest::Move(4, 4));
         CEntitySet input;
         input.Insert(chair);
         // With the floor in the input as well, the chair has nothing outside the input to sit on.
         input.Insert(g.floor);
         return std::make_tuple(input, nullptr, Pairs{});
       },
       false},
      {"a definition that does not glue is skipped",
       [](Gluing& g) {
         // Placed like the chair of the first case; the flag of its definition is the difference.
         CComponentInstance* crate = g.Place(g.Definition(u"Crate", false, 1), operationstest::Move(4, 4));
         CEntitySet input;
         input.Insert(crate);
         return std::make_tuple(input, nullptr, Pairs{});
       },
       false},
  };
  for (Undo mode : kModes) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(Name(mode)) + ", " + c.name);
      Gluing g(mode);
      auto [input, excluded, expected] = c.build(g);
      CMergeController merger(g.root, &input);
      bool result = false;
      g.Run([&] { result = merger.Merge(true, false, false, excluded); });
      EXPECT_EQ(result, c.result);
      EXPECT_EQ(g.Relationships(), expected);
    }
  }
  // Gluing is asked of Merge only.
  Gluing g(Undo::kNoManager);
  CEntitySet input;
  input.Insert(g.Place(g.Definition(u"Chair", true, 1), operationstest::Move(4, 4)));
  CMergeController merger(g.root, &input);
  EXPECT_FALSE(merger.MergeWithinSet());
  EXPECT_TRUE(g.Relationships().empty());
}

TEST(MergeControllerTest, TheGluePointIsTheDefinitionsCentreOnTheGroundPlaced) {
  Gluing g(Undo::kNoManager);
  // The square reaches from (0, 0) to (2, 2), so its centre is (1, 1), and the move by (3, 4, 5)
  // takes it to (4, 5, 5). The edge up to height 7 would bring the middle of the bounds to 3.5, so
  // the expected height shows that it is not used.
  CComponentDefinition* post = g.Definition(u"Post", true, 2);
  // Something high up widens the bounds but not the glue point's height.
  operationstest::AddEdge(post, Scene::V(0, 0, 0), Scene::V(0, 0, 7));
  CComponentInstance* instance = g.Place(post, operationstest::Move(3, 4, 5));
  EXPECT_TRUE(CMergeController::GetInstanceGluePoint(instance, true).IsWithin(CPoint3d(4, 5, 5), 1e-12));
  // With false the answer is where the definition's origin was placed.
  EXPECT_TRUE(CMergeController::GetInstanceGluePoint(instance, false).IsWithin(CPoint3d(3, 4, 5), 1e-12));
  // Its own face lies at its glue point: that is why Merge excludes the input.
  EXPECT_EQ(CMergeController::FindGlueFace(instance, g.root, nullptr, true), instance);
  CEntitySet itself;
  itself.Insert(instance);
  // With the instance itself ruled out, the floor at height 0 is all that is left, and it is five
  // below the glue point.
  EXPECT_EQ(CMergeController::FindGlueFace(instance, g.root, &itself, true), nullptr);
  EXPECT_EQ(CMergeController::FindGlueFace(nullptr, g.root, nullptr, true), nullptr);
}

// Cancels when asked for the nth time since its step size was set for the
// given time (the first by default).
struct Canceller : IMergeProgress {
  explicit Canceller(int at, size_t fromSize = 0) : at(at), fromSize(fromSize) {}
  // The first condition keeps questions from being counted until enough step sizes were set. With
  // at = 3 and fromSize = 0 the first two questions answer false and the third true, as do later
  // ones, since asked goes on rising.
  bool IsCancelled() override { return sizes.size() >= fromSize && ++asked >= at; }
  // The list serves the tests as a record of the sizes and IsCancelled as a count of the calls.
  void SetStepSize(double size) override { sizes.push_back(size); }
  void Step() override { ++steps; }
  int at;
  size_t fromSize;
  int asked = 0;
  int steps = 0;
  std::vector<double> sizes;
};

// The merge under the scene's mode; answers the int it threw (0 for none).
int MergeCatching(Scene& s, CMergeController& merger) {
  // The exception is caught within the edit, so Run still commits the operation and ends the
  // suspension as it would after a normal merge.
  int thrown = 0;
  s.Run([&] {
    try {
      merger.Merge(false, false, true, nullptr);
    } catch (int code) {
      thrown = code;
    }
  });
  return thrown;
}

TEST(MergeControllerTest, ACancelLeavesWithMinusOneAndEveryWalkClosed) {
  for (Undo mode : kModes) {
    SCOPED_TRACE(Name(mode));
    Scene s(mode);
    CEntitySet input;
    // Two sides listed first, walked in the first two steps; then an X, so
    // that a crossing vertex waits unused when the cancel comes.
    s.Edge(0, 0, 0, 2);
    s.Edge(2, 0, 2, 2);
    input.Insert(s.Edge(0, 0, 2, 2));
    input.Insert(s.Edge(0, 2, 2, 0));
    // The first two questions let two steps through; the third cancels before a third step is
    // made.
    Canceller progress(3);
    {
      CMergeController merger(s.root, &input);
      merger.SetProgress(&progress, 0.5);
      EXPECT_EQ(MergeCatching(s, merger), -1);
      EXPECT_EQ(progress.steps, 2);
      EXPECT_EQ(s.root->GetEntityList().GetIterationCount(), 0);
      EXPECT_EQ(merger.GetCandidates().GetIterationCount(), 0);
      ASSERT_EQ(progress.sizes.size(), 1u);
      // The first pass gets 70 hundredths of the controller's share of 0.5, spread over the four
      // edges of the root: 0.5 * 70 / 400 = 0.0875 per step.
      EXPECT_DOUBLE_EQ(progress.sizes[0], 0.5 * 70 / (4 * 100.0));
      // The corners merged already; the crossing split nothing yet.
      EXPECT_EQ(s.Edges().size(), 4u);
    }
    // The unused crossing vertex has gone with the controller (the sanitizer
    // run shows that nothing leaks).
    for (CEntity* member : input) EXPECT_TRUE(member->GetType() != EntityType::kVertex || static_cast<CVertex*>(member)->HasEdges());
  }
}

TEST(MergeControllerTest, ProgressSharesAndTheIntersectEdgesSwitch) {
  Scene s(Undo::kNoManager);
  CEntitySet input;
  CMergeController merger(s.root, &input);
  merger.ReportProgress(50, 10);
  merger.StepProgress();  // nothing attached: nothing happens
  Canceller progress(100);
  merger.SetProgress(&progress, 0.4);
  merger.ReportProgress(50, 10);
  merger.StepProgress();
  // One size is recorded, although ReportProgress was called twice, since the first call came
  // before a receiver was attached. It is 50 hundredths of the share of 0.4 over 10 steps, or
  // 0.02.
  EXPECT_EQ(progress.sizes, std::vector<double>{50 * 0.4 / 1000});
  EXPECT_EQ(progress.steps, 1);

  struct Stored : mirova::prefs::IPreferences {
    bool SectionExists(const mirova::utils::mirova_ustring&) const override { return true; }
    void ClearSection(const mirova::utils::mirova_ustring&) override {}
    void ClearSectionTree(const mirova::utils::mirova_ustring&) override {}
    int32_t GetInt(const mirova::utils::mirova_ustring&, const mirova::utils::mirova_ustring&, int32_t d) const override { return d; }
    void SetInt(const mirova::utils::mirova_ustring&, const mirova::utils::mirova_ustring&, int32_t) override {}
    double GetDouble(const mirova::utils::mirova_ustring&, const mirova::utils::mirova_ustring&, double d) const override { return d; }
    void SetDouble(const mirova::utils::mirova_ustring&, const mirova::utils::mirova_ustring&, double) override {}
    mirova::utils::mirova_ustring GetString(const mirova::utils::mirova_ustring&, const mirova::utils::mirova_ustring&,
                                            const mirova::utils::mirova_ustring& d) const override { return d; }
    void SetString(const mirova::utils::mirova_ustring&, const mirova::utils::mirova_ustring&,
                   const mirova::utils::mirova_ustring&) override {}
    bool GetBool(const mirova::utils::mirova_ustring& section, const mirova::utils::mirova_ustring& key, bool d) const override {
      // An empty value stands for nothing stored, and then the caller's default comes back. Other
      // keys get their default whatever value holds.
      return section == u"Preferences" && key == u"IntersectEdges" ? value.value_or(d) : d;
    }
    void SetBool(const mirova::utils::mirova_ustring&, const mirova::utils::mirova_ustring&, bool) override {}
    void Save() override {}
    std::optional<bool> value;
  };
  EXPECT_TRUE(GetIntersectEdgesPreference());
  Stored stored;
  stored.value = false;
  ReadIntersectEdgesPreference(stored);
  EXPECT_FALSE(GetIntersectEdgesPreference());
  // Reading again with nothing stored must bring the default back in place of the false read
  // before. It also leaves the setting, which outlives this test, as it was found.
  stored.value.reset();
  ReadIntersectEdgesPreference(stored);
  EXPECT_TRUE(GetIntersectEdgesPreference());
}

// Noded by shapely: each line of the answer is "x0 y0 x1 y1".
std::optional<std::string> ShapelyNoding(const std::vector<std::array<double, 4>>& segments) {
  std::ostringstream input;
  // Seventeen digits carry a double through text unchanged. The script prints as many, so that
  // differences in the result come from the noding and not from the transfer.
  input.precision(17);
  for (const auto& s : segments) input << s[0] << ' ' << s[1] << ' ' << s[2] << ' ' << s[3] << '\n';
  // The union cuts the lines at their crossings and keeps shared stretches once. It may answer a
  // single line without parts, which getattr covers, and a line with more than two points is
  // printed piece by piece.
  return mirova::testing::RunPython(R"(
import sys
from shapely.geometry import LineString
from shapely.ops import unary_union
lines = [LineString([(a, b), (c, d)]) for a, b, c, d in (map(float, l.split()) for l in sys.stdin if l.strip())]
merged = unary_union(lines)
for g in getattr(merged, 'geoms', [merged]):
    cs = list(g.coords)
    for p, q in zip(cs, cs[1:]):
        print('%.17g %.17g %.17g %.17g' % (p[0], p[1], q[0], q[1]))
)",
                                    input.str());
}

TEST(MergeControllerTest, RandomSegmentsAreNodedAsShapelyNodesThem) {
  // Fixed seeds make the drawings the same in every run, so a failure can be repeated from the
  // seed in the trace.
  for (uint32_t seed : {7u, 42u, 2026u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    // The generator gives 32 bits, so the quotient is at least 0 and below 1, and the coordinate
    // below 10. Dividing by hand avoids the standard distributions, whose results may differ
    // between libraries.
    auto coordinate = [&] { return static_cast<double>(random()) / 4294967296.0 * 10; };
    std::vector<std::array<double, 4>> segments;
    // A braced list is evaluated from left to right, so the four draws go to the coordinates in a
    // fixed order.
    for (int i = 0; i < 12; ++i) segments.push_back({coordinate(), coordinate(), coordinate(), coordinate()});
    const auto noded = ShapelyNoding(segments);
    // A missing answer fails the test at once. Carrying on would compare the merge with an empty
    // result.
    ASSERT_TRUE(noded.has_value()) << "python3 with shapely did not run";
    Segs expected;
    std::istringstream lines(*noded);
    double x0, y0, x1, y1;
    while (lines >> x0 >> y0 >> x1 >> y1) expected.insert(S(x0, y0, x1, y1));

    Scene s(Undo::kRecorded);
    CEntitySet input;
    for (const auto& g : segments) input.Insert(s.Edge(g[0], g[1], g[2], g[3]));
    CMergeController merger(s.root, &input);
    s.Run([&] { EXPECT_TRUE(merger.Merge(false, false, true, nullptr)); });
    // Rounding may differ in the last place kept: compare within 2e-6.
    const Segs got = s.Segments();
    // A plain crossing of two segments adds two pieces, so more than 12 + 10 pieces means at least
    // six crossings.
    EXPECT_GT(got.size(), segments.size() + 10) << "too few crossings to show anything";
    ASSERT_EQ(got.size(), expected.size());
    // The keys are in millionths, so 2 stands for 2e-6. Both keys put their lesser end first and
    // can be compared number by number.
    auto near = [](const std::vector<int64_t>& a, const std::vector<int64_t>& b) {
      for (size_t i = 0; i < a.size(); ++i)
        if (std::llabs(a[i] - b[i]) > 2) return false;
      return true;
    };
    for (const auto& segment : got)
      EXPECT_TRUE(std::any_of(expected.begin(), expected.end(), [&](const auto& e) { return near(segment, e); }));
    const std::vector<CEdge*> edges = s.Edges();
    for (size_t i = 0; i < edges.size(); ++i) {
      // Starting at i + 1 takes each pair once and does not compare an edge with itself.
      for (size_t j = i + 1; j < edges.size(); ++j) {
        CPoint3d at;
        const int code = mirova::geometry::IntersectSegments3d(
            at, edges[i]->GetStartVertex()->GetPosition(), edges[i]->GetEndVertex()->GetPosition(),
            edges[j]->GetStartVertex()->GetPosition(), edges[j]->GetEndVertex()->GetPosition());
        EXPECT_FALSE((code & 4) != 0 && (code & 32) != 0) << "edges " << i << " and " << j << " still cross";
      }
    }
  }
}

// --- the clean-up after the vertex merge and the face passes -----------------

// The component as text, one sorted line per edge and face: enough to tell
// whether an undo brought everything back. Entities come back as themselves,
// so their addresses are part of it.
std::string Describe(Scene& s) {
  // Rounded to millionths, so that noise in the last places of a coordinate does not show as a
  // difference.
  auto point = [](const CPoint3d& p) {
    std::ostringstream out;
    out << '(' << std::llround(p.x * 1e6) << ',' << std::llround(p.y * 1e6) << ',' << std::llround(p.z * 1e6) << ')';
    return out.str();
  };
  std::vector<std::string> lines;
  s.root->GetEntityList().ForEach([&](CDrawingElement* element) {
    std::ostringstream line;
    line << element << ' ' << element->GetDisplayFlags() << ' ';
    if (element->GetType() == EntityType::kEdge) {
      auto* edge = static_cast<CEdge*>(element);
      line << "edge " << edge->GetStartVertex() << point(edge->GetStartVertex()->GetPosition()) << ' '
           << edge->GetEndVertex() << point(edge->GetEndVertex()->GetPosition()) << " uses " << edge->GetUseCount();
      // The count and both end edges are written with the curve, so an arc that was split, or came
      // back with other ends, shows in the text.
      if (CCurve* curve = edge->GetCurve())
        line << " curve " << curve << ' ' << curve->GetEdgeCount() << ' ' << curve->GetFirstEdge() << ' '
             << curve->GetLastEdge();
    } else if (element->GetType() == EntityType::kFace) {
      auto* face = static_cast<CFace*>(element);
      const CPlane3d& plane = face->GetPlane();
      line << "face " << point(CPoint3d(plane.GetNormal().x, plane.GetNormal().y, plane.GetNormal().z));
      for (int index = 0; index < face->GetLoopCount(); ++index) {
        CLoop* loop = face->GetLoopAt(index);
        line << " loop " << loop;
        loop->ForEachEdgeUse([&](CEdgeUse* use) {
          // The sign gives the direction of the use, so a loop that came back turned round does
          // not compare as equal.
          line << ' ' << use->GetEdge() << (use->IsReversed() ? '-' : '+');
          return true;
        });
      }
    }
    lines.push_back(line.str());
  });
  // The place of an entity in the list is not part of what is compared.
  std::sort(lines.begin(), lines.end());
  std::string out;
  for (const std::string& line : lines) out += line + '\n';
  return out;
}

// Every loop of every face closes: each use ends where the next starts.
void ExpectClosedLoops(Scene& s) {
  for (CFace* face : s.Faces()) {
    for (int index = 0; index < face->GetLoopCount(); ++index) {
      CLoop* loop = face->GetLoopAt(index);
      // Two uses or fewer enclose no area. A triangle with one collapsed side would be left with
      // two, so such a loop must have gone by now.
      EXPECT_GE(loop->GetEdgeUseCount(), 3u);
      loop->ForEachEdgeUse([&](CEdgeUse* use) {
        // This compares the vertex itself and not its position: two vertices at one point would
        // look closed but leave the loop broken.
        EXPECT_EQ(use->GetEndVertex(), use->GetNext()->GetStartVertex());
        EXPECT_EQ(use->GetLoop(), loop);
        return true;
      });
    }
  }
}

// The class is kept within the display flags. The mask picks its bits and the shift by 7 turns
// them into the numbers of MergedFaceClass; a face that has no such bits set gives 0.
int FaceClass(const CFace* face) {
  return static_cast<int>((face->GetDisplayFlags() & DisplayFlag::kSolidOperation) >> 7);
}

// A hole of the face over the corners, its edges listed in the root.
CLoop* AddHole(Scene& s, CFace* face, const std::vector<CVertex*>& at) {
  auto* loop = new CLoop;
  CEdgeUse* last = nullptr;
  for (size_t i = 0; i < at.size(); ++i) {
    // The remainder leads from the last corner back to the first, which closes the loop.
    CEdge* edge = operationstest::AddEdge(s.root, at[i], at[(i + 1) % at.size()]);
    // The use is chained behind the one before it, the first behind null. It is reversed when its
    // edge does not start at the corner where the walk stands.
    last = new CEdgeUse(edge, edge->GetStartVertex() != at[i], last, loop);
  }
  face->AddInnerLoop(loop);
  return loop;
}

CPoint3d OnCircle(double degrees) {
  // At 90 degrees the cosine comes out near 6e-17 and not 0, so points made here are compared
  // through rounded keys or a tolerance.
  const double a = degrees * M_PI / 180;
  return CPoint3d(10 * std::cos(a), 10 * std::sin(a), 0);
}

// An arc curve of radius 10 about the origin over the edges, which run on
// from one to the next.
CArcCurve* MakeArc(const std::vector<CEdge*>& edges) {
  // The angles are fixed at 0 to a quarter turn, so the edges handed in have to cover just that
  // range, in order from 0 degrees on. The edges get their curve before its ends are worked out,
  // because that starts from one of them.
  auto* arc = new CArcCurve(CPoint3d(), CVector3d(10, 0, 0), mirova::geometry::CUnitVector3d(0, 0, 1), 0, M_PI / 2);
  for (CEdge* edge : edges) edge->SetCurve(arc);
  arc->RecomputeEnds(edges.front());
  return arc;
}

// The distinct curves of the edges.
std::set<CCurve*> CurvesOf(const std::vector<CEdge*>& edges) {
  // An edge without a curve adds null, which then counts as one of the distinct curves.
  std::set<CCurve*> curves;
  for (CEdge* edge : edges) curves.insert(edge->GetCurve());
  return curves;
}

// An edge from (0, 0) to (1, 0) and an input edge 0.0005 beside it that
// becomes its twin, each with the flags given.
std::function<CEntitySet(Scene&)> Twins(bool hiddenA, bool softA, bool hiddenB, bool softB) {
  // The flags are captured by copy, because the function returned here is called long after the
  // parameters are gone.
  return [=](Scene& s) {
    CEdge* a = s.Edge(0, 0, 1, 0);
    // Both ends are within the tolerance of a's ends, so they merge and the two edges then join
    // the same two vertices. As a is listed first, its vertices keep their places.
    CEdge* b = s.Edge(0, 0.0005, 1, 0.0005);
    a->SetHidden(hiddenA);
    // Soft stands for two bits here; ExpectTwinFolded reads them back as soft and smooth.
    a->SetFlagBits3And4(softA, softA);
    b->SetHidden(hiddenB);
    b->SetFlagBits3And4(softB, softB);
    CEntitySet input;
    input.Insert(b);
    return input;
  };
}

std::function<void(Scene&, CMergeController&)> ExpectTwinFolded(bool hidden, bool soft) {
  return [=](Scene& s, CMergeController& m) {
    ASSERT_EQ(s.Edges().size(), 1u);
    CEdge* survivor = s.Edges().front();
    EXPECT_EQ(survivor->IsHiddenFlagSet(), hidden);
    EXPECT_EQ(survivor->IsSoft(), soft);
    EXPECT_EQ(survivor->IsSmooth(), soft);
    // The check list holds the edge that remained and no pointer to the twin that went.
    EXPECT_EQ(m.GetEdgesToCheck(), std::set<CEdge*>{survivor});
  };
}

// The arc from 0 to 90 degrees in four edges; its middle vertex is marked.
std::vector<CEdge*> QuarterArc(Scene& s) {
  std::vector<CVertex*> at;
  for (double degrees : {0.0, 22.5, 45.0, 67.5, 90.0}) at.push_back(new CVertex(OnCircle(degrees)));
  std::vector<CEdge*> edges;
  for (size_t i = 0; i + 1 < at.size(); ++i) edges.push_back(s.Edge(at[i], at[i + 1]));
  MakeArc(edges);
  // At 45 degrees, with two of the four edges on either side, so a split there gives two arcs of
  // two edges.
  s.marks["middle"] = at[2];
  return edges;
}

std::function<void(Scene&, CMergeController&)> ExpectArcPieces(size_t pieces) {
  return [=](Scene& s, CMergeController&) {
    // Picks out edges on arcs, which leaves aside the spoke that a case adds and the plain curve
    // that one of them builds.
    std::vector<CEdge*> arcEdges;
    for (CEdge* edge : s.Edges())
      if (edge->GetCurve() != nullptr && edge->GetCurve()->IsArc()) arcEdges.push_back(edge);
    ASSERT_EQ(arcEdges.size(), 4u);
    const std::set<CCurve*> curves = CurvesOf(arcEdges);
    ASSERT_EQ(curves.size(), pieces);
    for (CCurve* curve : curves) {
      std::vector<CEdge*> chain;
      // With 1 or 2 pieces the division is exact: four edges or two each. The walk along the chain
      // and the stored count are tested apart, since a split has to set both right.
      EXPECT_EQ(curve->GetEdges(chain), static_cast<int>(4 / pieces));
      EXPECT_EQ(curve->GetEdgeCount(), static_cast<int>(4 / pieces));
    }
  };
}

TEST(MergeControllerTest, CleansUpEdgesLoopsCurvesAndFacesAfterTheVertexMerge) {
  struct Case {
    const char* name;
    std::function<CEntitySet(Scene&)> build;
    std::function<void(Scene&, CMergeController&)> check;
  };
  const Case cases[] = {
      {"twins, one hidden: the survivor shows", Twins(true, false, false, false), ExpectTwinFolded(false, false)},
      {"twins, the other hidden: the survivor shows", Twins(false, false, true, false), ExpectTwinFolded(false, false)},
      {"twins, both hidden: the survivor stays hidden", Twins(true, false, true, false), ExpectTwinFolded(true, false)},
      {"twins, one soft: the survivor is hard", Twins(false, true, false, false), ExpectTwinFolded(false, false)},
      {"twins, both soft: the survivor stays soft and smooth", Twins(false, true, false, true),
       ExpectTwinFolded(false, true)},
      {"twins of which the one met first is of an arc: the other takes the arc over",
       [](Scene& s) {
         CEdge* x = s.Edge(new CVertex(OnCircle(0)), new CVertex(OnCircle(30)));
         CEdge* y = s.Edge(new CVertex(OnCircle(0) + CVector3d(0.0005, 0, 0)),
                           new CVertex(OnCircle(30) + CVector3d(0.0005, 0, 0)));
         // The edges are looked at in address order: the lower one is merged
         // into its twin, so it is the one put on the arc.
         CEdge* onArc = std::less<CEdge*>()(x, y) ? x : y;
         CEdge* plain = onArc == x ? y : x;
         // The arc runs on from the end of whichever edge was chosen, so it is connected before
         // the merge, even if that is the edge lying 0.0005 aside.
         CEdge* second = s.Edge(onArc->GetEndVertex(), new CVertex(OnCircle(60)));
         CEdge* third = s.Edge(second->GetEndVertex(), new CVertex(OnCircle(90)));
         MakeArc({onArc, second, third});
         s.marks["plain"] = plain;
         CEntitySet input;
         input.Insert(plain);
         return input;
       },
       [](Scene& s, CMergeController&) {
         auto* plain = static_cast<CEdge*>(s.marks["plain"]);
         EXPECT_EQ(s.EdgesBetween(OnCircle(0), OnCircle(30)), std::vector<CEdge*>{plain});
         CCurve* arc = plain->GetCurve();
         ASSERT_NE(arc, nullptr);
         EXPECT_TRUE(arc->IsArc());
         // The edge that leaves was the first of the arc, so the curve must now begin with its
         // twin and still count three edges.
         EXPECT_EQ(arc->GetFirstEdge(), plain);
         std::vector<CEdge*> chain;
         EXPECT_EQ(arc->GetEdges(chain), 3);
         EXPECT_EQ(arc->GetEdgeCount(), 3);
         EXPECT_EQ(chain.front(), plain);
       }},
      {"a triangle whose one edge collapses goes, and its two other edges become one",
       [](Scene& s) {
         CEntitySet input;
         // The last two corners merge and the side between them goes. The two long sides then both
         // run from (0, 0) to (1, 0), enclose nothing, and fold into one edge without a face.
         input.Insert(AddFace(s.root, {Scene::V(0, 0), Scene::V(1, 0), Scene::V(1, 0.0005)}));
         return input;
       },
       [](Scene& s, CMergeController& m) {
         EXPECT_TRUE(s.Faces().empty());
         EXPECT_EQ(s.Segments(), Segs{S(0, 0, 1, 0)});
         EXPECT_EQ(s.Edges().front()->GetUseCount(), 0);
         // The input held the face alone. The face is gone, and the edge left of its outline
         // stands in the input.
         EXPECT_EQ(m.GetInputSet()->GetFirst(), s.Edges().front());
       }},
      {"a quad folded onto itself by a corner merge goes, and its edges pair up",
       [](Scene& s) {
         CEntitySet input;
         // The fourth corner is 0.0005 from the second, the root of 0.0004² + 0.0003², so they
         // merge. The outline then goes out to (2, 2) and back the same way, and each of its two
         // lines is doubled.
         input.Insert(AddFace(s.root, {Scene::V(0, 0), Scene::V(2, 0), Scene::V(2, 2), Scene::V(2.0004, 0.0003)}));
         return input;
       },
       [](Scene& s, CMergeController&) {
         EXPECT_TRUE(s.Faces().empty());
         EXPECT_EQ(s.Segments(), (Segs{S(0, 0, 2, 0), S(2, 0, 2, 2)}));
         for (CEdge* edge : s.Edges()) EXPECT_EQ(edge->GetUseCount(), 0);
       }},
      {"a hole folded onto itself by a corner merge goes; its face stays",
       [](Scene& s) {
         CFace* face = AddFace(s.root, {Scene::V(0, 0), Scene::V(10, 0), Scene::V(10, 10), Scene::V(0, 10)});
         // The fourth corner merges into (6, 4) as in the case above, but this time the folded
         // outline is a hole, so it is the loop that must go and not the face.
         AddHole(s, face, {Scene::V(4, 4), Scene::V(6, 4), Scene::V(6, 6), Scene::V(6.0004, 4.0003)});
         s.marks["face"] = face;
         CEntitySet input;
         input.Insert(face);
         return input;
       },
       [](Scene& s, CMergeController&) {
         ASSERT_EQ(s.Faces(), std::vector<CFace*>{static_cast<CFace*>(s.marks["face"])});
         EXPECT_EQ(s.Faces().front()->GetLoopCount(), 1);
         // Four sides of the square and the two folded lines of the former hole, which stay as
         // edges.
         EXPECT_EQ(s.Edges().size(), 6u);
       }},
      {"a hole whose one edge collapses goes; its face stays",
       [](Scene& s) {
         CFace* face = AddFace(s.root, {Scene::V(0, 0), Scene::V(10, 0), Scene::V(10, 10), Scene::V(0, 10)});
         // (6, 4) is met first and stays where it is.
         AddHole(s, face, {Scene::V(4, 4), Scene::V(6, 4), Scene::V(6, 4.0005)});
         s.marks["face"] = face;
         CEntitySet input;
         input.Insert(face);
         return input;
       },
       [](Scene& s, CMergeController&) {
         ASSERT_EQ(s.Faces(), std::vector<CFace*>{static_cast<CFace*>(s.marks["face"])});
         EXPECT_EQ(s.Faces().front()->GetLoopCount(), 1);
         EXPECT_EQ(s.Faces().front()->GetOuterLoop()->GetEdgeUseCount(), 4u);
         // The two long sides of the hole have become one edge that stays in the component.
         EXPECT_EQ(s.EdgesBetween(CPoint3d(4, 4, 0), CPoint3d(6, 4, 0)).size(), 1u);
       }},
      {"an arc whose middle vertex gains an ordinary edge is split there",
       [](Scene& s) {
         QuarterArc(s);
         CEntitySet input;
         input.Insert(s.Edge(static_cast<CVertex*>(s.marks["middle"]), Scene::V(0, 0)));
         return input;
       },
       ExpectArcPieces(2)},
      {"an arc whose middle vertex gains an ordinary edge through a vertex merge is split there",
       [](Scene& s) {
         QuarterArc(s);
         const CPoint3d middle = static_cast<CVertex*>(s.marks["middle"])->GetPosition();
         CEntitySet input;
         // The spoke starts 0.0004 beside the arc's vertex, so nothing links the two before the
         // merge. The search for arcs to split has to take in vertices that gained their edge
         // through it.
         input.Insert(s.Edge(new CVertex(middle + CVector3d(0.0004, 0, 0)), Scene::V(0, 0)));
         return input;
       },
       ExpectArcPieces(2)},
      {"a soft edge there leaves the arc whole",
       [](Scene& s) {
         QuarterArc(s);
         CEdge* spoke = s.Edge(static_cast<CVertex*>(s.marks["middle"]), Scene::V(0, 0));
         // Bit 3 alone is set, and that is enough for the edge not to split the arc.
         spoke->SetFlagBit3(true);
         CEntitySet input;
         input.Insert(spoke);
         return input;
       },
       ExpectArcPieces(1)},
      {"an edge that only leads on to another curve leaves both whole",
       [](Scene& s) {
         QuarterArc(s);
         CVertex* bend = Scene::V(0, 0);
         CEdge* one = s.Edge(Scene::V(-1, -1), bend);
         CEdge* two = s.Edge(bend, Scene::V(1, -1));
         auto* line = new CCurve;
         one->SetCurve(line);
         two->SetCurve(line);
         line->RecomputeEnds(one);
         s.marks["line"] = line;
         CEntitySet input;
         // In the cases above the spoke ended at a vertex of its own. Here it ends in the middle
         // of a second curve, and joining two curves this way breaks up neither.
         input.Insert(s.Edge(static_cast<CVertex*>(s.marks["middle"]), bend));
         return input;
       },
       [](Scene& s, CMergeController& m) {
         ExpectArcPieces(1)(s, m);
         EXPECT_EQ(static_cast<CCurve*>(s.marks["line"])->GetEdgeCount(), 2);
       }},
      {"a face whose corner moved is fitted to its outer loop again",
       [](Scene& s) {
         // Listed before the face, so that the face's corner merges into
         // this edge's end and moves up.
         CEdge* riser = s.Edge(Scene::V(1, 1, 0.0008), Scene::V(3, 3, 0.0008));
         // The corner at (1, 1) is 0.0008 below the start of the other edge and merges into it.
         // The face then has three corners at height 0 and one above, and its old plane no longer
         // fits.
         s.marks["face"] = AddFace(s.root, {Scene::V(0, 0), Scene::V(1, 0), Scene::V(1, 1), Scene::V(0, 1)});
         CEntitySet input;
         input.Insert(riser);
         return input;
       },
       [](Scene& s, CMergeController&) {
         auto* face = static_cast<CFace*>(s.marks["face"]);
         ASSERT_NE(s.VertexAt(1, 1, 0.0008), nullptr);
         EXPECT_TRUE(face->GetOuterLoop()->ContainsEdge(s.VertexAt(1, 1, 0.0008)->FindEdgeTo(s.VertexAt(1, 0))));
         CPlane3d fitted;
         face->RecomputePlane(&fitted, false);
         // The plane must equal a fresh fit, must have left z = 0, and must pass within half the
         // lift of the raised corner. A plane left as it was would miss that corner by the whole
         // 0.0008.
         EXPECT_TRUE(face->GetPlane().IsEqual(fitted, true, 1e-12));
         EXPECT_FALSE(face->GetPlane().IsEqual(CPlane3d(0, 0, 1, 0), true, 1e-6));
         EXPECT_LT(std::fabs(face->GetPlane().DistanceTo(CPoint3d(1, 1, 0.0008))), 0.0004);
       }},
      {"a stray hole outside its face goes",
       [](Scene& s) {
         CFace* face = AddFace(s.root, {Scene::V(0, 0), Scene::V(1, 0), Scene::V(1, 1), Scene::V(0, 1)});
         AddHole(s, face, {Scene::V(5, 5), Scene::V(5, 6), Scene::V(6, 6), Scene::V(6, 5)});
         s.marks["face"] = face;
         CEntitySet input;
         input.Insert(face);
         return input;
       },
       [](Scene& s, CMergeController&) {
         EXPECT_EQ(static_cast<CFace*>(s.marks["face"])->GetLoopCount(), 1);
         // The hole is taken off the face, but its four edges stay beside the four of the square.
         EXPECT_EQ(s.Edges().size(), 8u);
       }},
  };
  for (Undo mode : kModes) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(Name(mode)) + ", " + c.name);
      Scene s(mode);
      CEntitySet input = c.build(s);
      // Taken before the controller exists, so the comparison after the undo covers whatever the
      // merge did.
      const std::string before = Describe(s);
      {
        CMergeController merger(s.root, &input);
        // The search for faces is off so that the checks see the clean-up alone. With it on, free
        // edges that close, such as those of the stray hole, could be turned into new faces.
        merger.SetFindFaces(false);
        s.Run([&] { merger.Merge(false, false, true, nullptr); });
        EXPECT_EQ(s.root->GetEntityList().GetIterationCount(), 0);
        EXPECT_EQ(merger.GetCandidates().GetIterationCount(), 0);
        ExpectClosedLoops(s);
        c.check(s, merger);
      }
      if (mode == Undo::kRecorded) {
        // The merge ran as one operation, so a single undo has to bring back every edge, loop and
        // curve.
        s.model.GetUndoManager()->Undo();
        EXPECT_EQ(Describe(s), before);
      }
    }
  }
}

// Counts the hidden-face warnings and keeps their two bytes.
struct HiddenWarnings : mirova::IObserver {
  // Registered for as long as the object lives. The destructor must take it out again, or the
  // centre would go on calling an object that is gone.
  HiddenWarnings() { CNotificationCenter::GetInstance().AddObserver(kWarnHiddenMergedNotification, this); }
  ~HiddenWarnings() override { CNotificationCenter::GetInstance().RemoveObserver(this); }
  void OnNotification(const char*, void* data) override {
    // The data is two bytes, copied before the call returns. In the table below the first is set
    // for a hidden face and the second for a face on a hidden tag.
    const auto* bytes = static_cast<const uint8_t*>(data);
    payloads.push_back({bytes[0], bytes[1]});
  }
  std::vector<std::array<uint8_t, 2>> payloads;
};

// The order of the corners sets the side: counter-clockwise from above gives a normal of (0, 0,
// 1), the other order (0, 0, -1).
CFace* Square(Scene& s, double x0, double y0, double x1, double y1, bool up = true) {
  if (up) return AddFace(s.root, {Scene::V(x0, y0), Scene::V(x1, y0), Scene::V(x1, y1), Scene::V(x0, y1)});
  return AddFace(s.root, {Scene::V(x0, y0), Scene::V(x0, y1), Scene::V(x1, y1), Scene::V(x1, y0)});
}

// Overlapping faces are counted in full, so the sum also shows whether something is covered twice.
double Area(Scene& s) {
  double sum = 0;
  for (CFace* face : s.Faces()) sum += face->ComputeArea();
  return sum;
}

// The large square face (0, 0)-(10, 10) facing up with a small one on it,
// one side on the large one's lower edge; either is the input.
std::function<CEntitySet(Scene&)> NotchedSquare(bool smallUp, bool inputSmall) {
  return [=](Scene& s) {
    CFace* large = Square(s, 0, 0, 10, 10);
    // Its lower side lies on the lower edge of the large square from x = 4 to 6, so the merge
    // first has to split that edge at both points.
    CFace* small = Square(s, 4, 0, 6, 2, smallUp);
    s.marks["large"] = large;
    s.marks["small"] = small;
    CEntitySet input;
    input.Insert(inputSmall ? small : large);
    return input;
  };
}

std::function<void(Scene&, CMergeController&, HiddenWarnings&)> ExpectNotch(int faceClass) {
  return [=](Scene& s, CMergeController&, HiddenWarnings&) {
    auto* large = static_cast<CFace*>(s.marks["large"]);
    auto* small = static_cast<CFace*>(s.marks["small"]);
    EXPECT_EQ(s.Faces().size(), 2u);
    // The small square touches the rim, so it becomes a notch in the outline and not a hole. That
    // outline has three whole sides, two parts of the lower side and three sides of the notch, 8
    // in all, and covers 100 - 4 = 96.
    EXPECT_EQ(large->GetLoopCount(), 1);
    EXPECT_EQ(large->GetOuterLoop()->GetEdgeUseCount(), 8u);
    EXPECT_EQ(small->GetOuterLoop()->GetEdgeUseCount(), 4u);
    EXPECT_NEAR(large->ComputeArea(), 96, 1e-9);
    EXPECT_NEAR(small->ComputeArea(), 4, 1e-9);
    // Holds for a small square drawn facing down as well: it ends up on the large face's side, and
    // its class alone tells that it was turned.
    EXPECT_EQ(small->GetNormal(), large->GetNormal());
    EXPECT_EQ(small->GetNormal(), mirova::geometry::CUnitVector3d(0, 0, 1));
    EXPECT_EQ(FaceClass(small), faceClass);
    EXPECT_EQ(FaceClass(large), 0);
    // Each side of the small square but the lower one bounds both faces now.
    EXPECT_EQ(s.EdgesBetween(CPoint3d(4, 0, 0), CPoint3d(6, 0, 0)).front()->GetUseCount(), 1);
    EXPECT_EQ(s.EdgesBetween(CPoint3d(6, 0, 0), CPoint3d(6, 2, 0)).front()->GetUseCount(), 2);
  };
}

// A face (0, 0)-(10, 10) with the flags given and an input edge across it.
std::function<CEntitySet(Scene&)> CrossedFace(bool hidden, bool onHiddenTag) {
  return [=](Scene& s) {
    CFace* face = Square(s, 0, 0, 10, 10);
    face->SetHidden(hidden);
    if (onHiddenTag) {
      // The face's own flag is left as given, so the warning must tell a face on a hidden tag from
      // one that is hidden itself.
      CLayer* tag = s.Layers().CreateNamedLayer(u"Out of sight");
      tag->SetHiddenFlag(true);
      face->SetLayer(tag);
    }
    CEntitySet input;
    // Runs from rim to rim and so splits the face in two, which is the count of faces that
    // ExpectWarnings looks for.
    input.Insert(s.Edge(5, 0, 5, 10));
    return input;
  };
}

std::function<void(Scene&, CMergeController&, HiddenWarnings&)> ExpectWarnings(
    std::vector<std::array<uint8_t, 2>> expected) {
  return [=](Scene& s, CMergeController&, HiddenWarnings& warnings) {
    EXPECT_EQ(s.Faces().size(), 2u);
    // Compares the whole list, so a second warning for the two halves of one face would fail, and
    // an empty list asks for no warning at all.
    EXPECT_EQ(warnings.payloads, expected);
  };
}

TEST(MergeControllerTest, FoldsOverlappingCoplanarFacesAndFindsNewOnes) {
  struct Case {
    const char* name;
    std::function<CEntitySet(Scene&)> build;
    bool faceFinderFlag;
    bool result;
    std::function<void(Scene&, CMergeController&, HiddenWarnings&)> check;
  };
  const Case cases[] = {
      {"two equal squares facing the same way: the input one stays, class 3",
       [](Scene& s) {
         Square(s, 0, 0, 1, 1);
         // Lies 0.0005 beside the first square, so its corners merge with the other's, its sides
         // fold with them, and two faces are left over the same four edges.
         CFace* twin = Square(s, 0, 0.0005, 1, 1.0005);
         s.marks["twin"] = twin;
         CEntitySet input;
         input.Insert(twin);
         return input;
       },
       false, true,
       [](Scene& s, CMergeController&, HiddenWarnings&) {
         auto* twin = static_cast<CFace*>(s.marks["twin"]);
         ASSERT_EQ(s.Faces(), std::vector<CFace*>{twin});
         EXPECT_EQ(FaceClass(twin), MergedFaceClass::kSameFacing);
         EXPECT_EQ(twin->GetOuterLoop()->GetEdgeUseCount(), 4u);
         EXPECT_EQ(s.Edges().size(), 4u);
         // The face that went has given up its uses; 2 would mean that it still holds on to the
         // edges.
         for (CEdge* edge : s.Edges()) EXPECT_EQ(edge->GetUseCount(), 1);
       }},
      {"two equal squares facing opposite ways: class 6, the input one keeps its side",
       [](Scene& s) {
         Square(s, 0, 0, 1, 1);
         CFace* twin = Square(s, 0, 0.0005, 1, 1.0005, false);
         s.marks["twin"] = twin;
         CEntitySet input;
         input.Insert(twin);
         return input;
       },
       false, true,
       [](Scene& s, CMergeController&, HiddenWarnings&) {
         auto* twin = static_cast<CFace*>(s.marks["twin"]);
         ASSERT_EQ(s.Faces(), std::vector<CFace*>{twin});
         EXPECT_EQ(FaceClass(twin), MergedFaceClass::kOppositeFacing);
         // The square in the input faces down and stays that way, although the other one was
         // listed first and faced up.
         EXPECT_EQ(twin->GetNormal(), mirova::geometry::CUnitVector3d(0, 0, -1));
       }},
      {"a small square on a large face, one side on its edge: the large one runs around it",
       NotchedSquare(true, true), false, true, ExpectNotch(MergedFaceClass::kSameFacing)},
      {"the small square facing the other way takes the large face's side", NotchedSquare(false, true), false, true,
       ExpectNotch(MergedFaceClass::kOppositeFacing)},
      {"a large face drawn over a small square runs around it", NotchedSquare(true, false), false, true,
       ExpectNotch(MergedFaceClass::kSameFacing)},
      {"a large face drawn over a small square facing the other way turns it", NotchedSquare(false, false), false,
       true, ExpectNotch(MergedFaceClass::kOppositeFacing)},
      {"coplanar faces on either side of their edge stay",
       [](Scene& s) {
         Square(s, 0, 0, 1, 1);
         CEntitySet input;
         input.Insert(Square(s, 1.0005, 0, 2, 1));
         return input;
       },
       false, true,
       [](Scene& s, CMergeController&, HiddenWarnings&) {
         EXPECT_EQ(s.Faces().size(), 2u);
         // The gap from 1 to 1.0005 closes and both squares measure 1. Without the merge the sum
         // would be 1.9995.
         EXPECT_NEAR(Area(s), 2, 1e-6);
         for (CFace* face : s.Faces()) EXPECT_EQ(FaceClass(face), 0);
         // The edge between them has a face on either side. Sharing an edge and a plane is not
         // enough to fold faces; they must lie on the same side of it.
         EXPECT_EQ(s.EdgesBetween(CPoint3d(1, 0, 0), CPoint3d(1, 1, 0)).front()->GetUseCount(), 2);
       }},
      {"an edge across a face on a hidden tag: warned with byte 1", CrossedFace(false, true), false, true,
       ExpectWarnings({{0, 1}})},
      {"an edge across a hidden face: warned with byte 0", CrossedFace(true, false), false, true,
       ExpectWarnings({{1, 0}})},
      {"an edge across a face in sight: no warning", CrossedFace(false, false), false, true, ExpectWarnings({})},
      {"nothing merged: an input edge that bounds a face is not searched from",
       [](Scene& s) {
         CVertex* a = Scene::V(1, 0);
         CVertex* b = Scene::V(1, 1);
         AddFace(s.root, {Scene::V(0, 0), a, b, Scene::V(0, 1)});
         CVertex* c = Scene::V(2, 0);
         CVertex* d = Scene::V(2, 1);
         s.Edge(a, c);
         s.Edge(c, d);
         s.Edge(d, b);
         CEntitySet input;
         // The input edge is the right side of the face. The three loose edges would close a
         // second square with it, but as it has a face already and nothing merged, no search
         // starts there.
         input.Insert(a->FindEdgeTo(b));
         return input;
       },
       true, false,
       [](Scene& s, CMergeController& m, HiddenWarnings&) {
         EXPECT_EQ(s.Faces().size(), 1u);
         EXPECT_TRUE(m.GetFinderQueue().empty());
       }},
      {"nothing merged: an input edge without faces is searched from",
       [](Scene& s) {
         CVertex* a = Scene::V(1, 0);
         CVertex* b = Scene::V(1, 1);
         AddFace(s.root, {Scene::V(0, 0), a, b, Scene::V(0, 1)});
         CVertex* c = Scene::V(2, 0);
         CVertex* d = Scene::V(2, 1);
         s.Edge(a, c);
         CEntitySet input;
         // The same drawing, but now the input is an edge of the open square that has no face. The
         // search starts from it and closes the second square.
         input.Insert(s.Edge(c, d));
         s.Edge(d, b);
         return input;
       },
       true, true,
       [](Scene& s, CMergeController&, HiddenWarnings&) {
         EXPECT_EQ(s.Faces().size(), 2u);
         EXPECT_NEAR(Area(s), 2, 1e-9);
       }},
  };
  for (Undo mode : kModes) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(Name(mode)) + ", " + c.name);
      Scene s(mode);
      CEntitySet input = c.build(s);
      const std::string before = Describe(s);
      {
        // Declared inside the block so that it stops listening before the undo, and warnings from
        // the merge alone are counted.
        HiddenWarnings warnings;
        CMergeController merger(s.root, &input);
        bool result = false;
        s.Run([&] { result = merger.Merge(false, c.faceFinderFlag, true, nullptr); });
        EXPECT_EQ(result, c.result);
        ExpectClosedLoops(s);
        c.check(s, merger, warnings);
      }
      if (mode == Undo::kRecorded) {
        s.model.GetUndoManager()->Undo();
        EXPECT_EQ(Describe(s), before);
      }
    }
  }
}

TEST(MergeControllerTest, FaceMergesOnTheirOwnCountTheEdgesWhereFacesFolded) {
  for (Undo mode : kModes) {
    SCOPED_TRACE(Name(mode));
    Scene s(mode);
    Square(s, 0, 0, 1, 1);
    CFace* twin = Square(s, 0, 0.0005, 1, 1.0005);
    CEntitySet input;
    input.Insert(twin);
    CMergeController merger(s.root, &input);
    // No count can be -1, so the value would show that the edit did not run to its end.
    int folded = -1;
    s.Run([&] {
      // Merging within the set leaves the faces alone.
      EXPECT_TRUE(merger.MergeWithinSet());
      EXPECT_EQ(s.Faces().size(), 2u);
      // The four folded sides wait on the check list. The next call works from that list, so it
      // depends on the merge within the set having run first on the same controller.
      EXPECT_EQ(merger.GetEdgesToCheck().size(), 4u);
      folded = merger.MergeFacesAtCheckedEdges();
    });
    // The first edge folds the squares; the others have one face left.
    EXPECT_EQ(folded, 1);
    EXPECT_EQ(s.Faces(), std::vector<CFace*>{twin});
  }
}

TEST(MergeControllerTest, FoundFacesJoinTheInputWhenAskedAndFaceTheViewHint) {
  struct Case {
    const char* name;
    bool addFoundFaces;
    double lookingAlongX;
  };
  const Case cases[] = {
      {"looking along +x, kept apart", false, 1},
      {"looking along -x, added to the input", true, -1},
  };
  // The switch holds for more than this controller, so it is put back by Reset after the loops.
  FeatureSwitches::Enable({"SmartFaceDirections"}, {"SmartFaceDirections"});
  for (Undo mode : kModes) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(Name(mode)) + ", " + c.name);
      Scene s(mode);
      // A square standing in the plane x = 0, drawn edge by edge.
      CVertex* at[4] = {Scene::V(0, 0, 0), Scene::V(0, 1, 0), Scene::V(0, 1, 1), Scene::V(0, 0, 1)};
      CEntitySet input;
      // The corners are shared vertices, so there is nothing to merge. The second argument of
      // Merge is true below for that reason: the search has to start from input edges that did not
      // change.
      for (int i = 0; i < 4; ++i) input.Insert(s.Edge(at[i], at[(i + 1) % 4]));
      CMergeController merger(s.root, &input);
      merger.SetAddFoundFaces(c.addFoundFaces);
      merger.SetViewHint({false, CPoint3d(), CVector3d(c.lookingAlongX, 0, 0)});
      s.Run([&] { EXPECT_TRUE(merger.Merge(false, true, true, nullptr)); });
      ASSERT_EQ(s.Faces().size(), 1u);
      CFace* face = s.Faces().front();
      // The face turns its front to the viewer.
      EXPECT_EQ(face->GetNormal(), mirova::geometry::CUnitVector3d(-c.lookingAlongX, 0, 0));
      // One setting decides both sets: the new face joins the input and the candidates or neither.
      EXPECT_EQ(input.Contains(face), c.addFoundFaces);
      EXPECT_EQ(merger.GetCandidates().Contains(face), c.addFoundFaces);
    }
  }
  FeatureSwitches::Reset();
}

// A closed box (0, 0, 0)-(10, 10, 10), every face facing out.
void Box(Scene& s) {
  CVertex* v[8];
  // The bits of i choose the corner: bit 0 for x, bit 1 for y, bit 2 for z, so 5 is (10, 0, 10).
  // With eight vertices shared by all six faces the box is closed from the start.
  for (int i = 0; i < 8; ++i) v[i] = Scene::V(10.0 * (i & 1), 10.0 * ((i >> 1) & 1), 10.0 * ((i >> 2) & 1));
  // The order of the corners turns each face outwards. The top, 4, 5, 7, 6, runs counter-clockwise
  // from above; the bottom, 0, 2, 3, 1, runs the other way.
  for (const std::array<int, 4>& at : std::vector<std::array<int, 4>>{
           {0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}})
    AddFace(s.root, {v[at[0]], v[at[1]], v[at[2]], v[at[3]]});
}

// Four new edges of a rectangle across the box's top, from x = 0 to 10.
CEntitySet TopBand(Scene& s) {
  // The long sides cross the top at y = 3 and y = 7; the short ones lie on the box's own edges at
  // x = 0 and x = 10. The vertices are new at each call, so a second band is a full double of the
  // first.
  CVertex* at[4] = {Scene::V(0, 3, 10), Scene::V(10, 3, 10), Scene::V(10, 7, 10), Scene::V(0, 7, 10)};
  CEntitySet input;
  for (int i = 0; i < 4; ++i) input.Insert(s.Edge(at[i], at[(i + 1) % 4]));
  return input;
}

// Faces by the area they cover: the box's top split in three, five sides whole.
std::multiset<int64_t> Areas(Scene& s) {
  // A multiset keeps equal areas apart, so the number of faces is compared too.
  std::multiset<int64_t> areas;
  for (CFace* face : s.Faces()) areas.insert(std::llround(face->ComputeArea()));
  return areas;
}

TEST(MergeControllerTest, ARectangleAcrossABoxSplitsItsTopAndASecondOneChangesNothing) {
  // Five sides of 10 * 10 stay whole, and the top is cut into strips 3, 4 and 3 wide.
  const std::multiset<int64_t> split{100, 100, 100, 100, 100, 30, 40, 30};
  for (Undo mode : kModes) {
    SCOPED_TRACE(Name(mode));
    Scene s(mode);
    Box(s);
    CEntitySet input = TopBand(s);
    const std::string before = Describe(s);
    {
      CMergeController merger(s.root, &input);
      s.Run([&] { EXPECT_TRUE(merger.Merge(false, false, true, nullptr)); });
    }
    EXPECT_EQ(Areas(s), split);
    ExpectClosedLoops(s);
    // A closed solid again: every edge bounds two faces.
    for (CEdge* edge : s.Edges()) EXPECT_EQ(edge->GetUseCount(), 2);
    // Two edges of the top are cut at two points each, which adds 4, and the two lines across add
    // 2. The short sides of the band fold into the middle pieces and add nothing.
    EXPECT_EQ(s.Edges().size(), 12u + 6u);
    if (mode == Undo::kRecorded) {
      const std::string after = Describe(s);
      s.model.GetUndoManager()->Undo();
      EXPECT_EQ(Describe(s), before);
      // The redo has to bring back the same entities, since their addresses are part of the
      // description.
      s.model.GetUndoManager()->Redo();
      EXPECT_EQ(Describe(s), after);
    }
    const Segs once = s.Segments();
    const size_t faces = s.Faces().size();

    // The whole band again, now along edges that exist. Its corners must merge and its sides fold
    // without changing a face.
    CEntitySet again = TopBand(s);
    {
      CMergeController merger(s.root, &again);
      s.Run([&] { merger.Merge(false, false, true, nullptr); });
    }
    EXPECT_EQ(s.Segments(), once);
    // Segments shows doubled edges once, so this count proves that none of the second band is left
    // lying over the first.
    EXPECT_EQ(s.Edges().size(), once.size());
    EXPECT_EQ(s.Faces().size(), faces);
    EXPECT_EQ(Areas(s), split);
    for (CEdge* edge : s.Edges()) EXPECT_EQ(edge->GetUseCount(), 2);
    ExpectClosedLoops(s);
  }
}

TEST(MergeControllerTest, ACancelWhileFacesAreFoundLeavesWithMinusOneAndEveryWalkClosed) {
  for (Undo mode : kModes) {
    SCOPED_TRACE(Name(mode));
    Scene s(mode);
    Box(s);
    CEntitySet input = TopBand(s);
    // The face pass sets the second step size of a merge.
    Canceller progress(2, 2);
    CMergeController merger(s.root, &input);
    merger.SetProgress(&progress, 1);
    EXPECT_EQ(MergeCatching(s, merger), -1);
    EXPECT_EQ(progress.sizes.size(), 2u);
    // Counting began with the second step size; the first question after it let the pass go on and
    // the second cancelled. The controller may not ask again on its way out.
    EXPECT_EQ(progress.asked, 2);
    EXPECT_EQ(s.root->GetEntityList().GetIterationCount(), 0);
    EXPECT_EQ(merger.GetCandidates().GetIterationCount(), 0);
    // Edges that were still waiting must not stay in the queue when the merge is cancelled.
    EXPECT_TRUE(merger.GetFinderQueue().empty());
    // The cancel comes in the middle of the work on the faces, and the loops made or changed up to
    // then still have to be whole.
    ExpectClosedLoops(s);
  }
}

}  // namespace mergecontrollertest
