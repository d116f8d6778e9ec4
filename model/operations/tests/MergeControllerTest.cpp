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
#include "common/prefs/preferences.h"
#include "model/components/component_behavior.h"
#include "model/components/component_definition.h"
#include "model/components/component_instance.h"
#include "model/components/definition_list.h"
#include "model/core/entity_set.h"
#include "model/core/entity_type.h"
#include "model/core/relationship.h"
#include "model/core/undo_manager.h"
#include "model/core/undo_recording.h"
#include "model/operations/tests/OperationsFixtures.h"
#include "testsupport/TestSupport.h"

// Named rather than anonymous: several test files may be built as one.
namespace mergecontrollertest {

using mirova::geometry::CPoint3d;
using mirova::geometry::CTransform;
using mirova::geometry::CVector3d;
using operationstest::AddFace;

// How erasures reach the controller: through the open undo operation, or by
// "EntityDeleted" when the entities go at once.
enum class Undo { kRecorded, kSuspended, kNoManager };
constexpr Undo kModes[] = {Undo::kRecorded, Undo::kSuspended, Undo::kNoManager};
const char* Name(Undo mode) {
  return mode == Undo::kRecorded ? "undo recorded" : mode == Undo::kSuspended ? "recording off" : "no undo manager";
}

// Geometry in the root of a model; Run wraps an edit in what the mode needs.
struct Scene : testentities::TestModel {
  explicit Scene(Undo mode) : TestModel(mode != Undo::kNoManager), mode(mode) {}
  static CVertex* V(double x, double y, double z = 0) { return new CVertex(CPoint3d(x, y, z)); }
  CEdge* Edge(CVertex* a, CVertex* b) {
    auto* edge = new CEdge(a, b);
    root->AddEntity(edge);
    return edge;
  }
  CEdge* Edge(double x0, double y0, double x1, double y1) { return Edge(V(x0, y0), V(x1, y1)); }
  void Run(const std::function<void()>& edit) {
    CUndoManager* undo = model.GetUndoManager();
    if (mode == Undo::kRecorded) undo->StartOperation(1, u"Merge");
    {
      UndoRecordingSuspender quiet(mode == Undo::kSuspended);
      edit();
    }
    if (mode == Undo::kRecorded) undo->CommitOperation();
  }
  std::vector<CEdge*> Edges() {
    std::vector<CEdge*> edges;
    root->GetEntityList().ForEach([&](CDrawingElement* element) {
      if (element->GetType() == EntityType::kEdge) edges.push_back(static_cast<CEdge*>(element));
    });
    return edges;
  }
  std::set<CVertex*> Vertices() {
    std::set<CVertex*> vertices;
    for (CEdge* edge : Edges()) vertices.insert({edge->GetStartVertex(), edge->GetEndVertex()});
    return vertices;
  }
  // The listed edges as segments, rounded to 1e-6 and each ordered.
  std::set<std::vector<int64_t>> Segments() {
    std::set<std::vector<int64_t>> out;
    for (CEdge* edge : Edges()) out.insert(Key(edge->GetStartVertex()->GetPosition(), edge->GetEndVertex()->GetPosition()));
    return out;
  }
  static std::vector<int64_t> Key(const CPoint3d& a, const CPoint3d& b) {
    auto round = [](const CPoint3d& p) {
      return std::vector<int64_t>{std::llround(p.x * 1e6), std::llround(p.y * 1e6), std::llround(p.z * 1e6)};
    };
    std::vector<int64_t> s = round(a), e = round(b);
    if (e < s) std::swap(s, e);
    s.insert(s.end(), e.begin(), e.end());
    return s;
  }
  CVertex* VertexAt(double x, double y) {
    for (CVertex* v : Vertices())
      if (v->GetPosition().IsWithin(CPoint3d(x, y, 0), 1e-9)) return v;
    return nullptr;
  }

  Undo mode;
};

using Segs = std::set<std::vector<int64_t>>;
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
    std::function<void(Scene&, CMergeController&)> check;
  };
  const Case cases[] = {
      {"an empty input set",
       [](Scene& s) {
         s.Edge(0, 0, 1, 0);
         return CEntitySet();
       },
       false, false, {S(0, 0, 1, 0)},
       [](Scene&, CMergeController& m) { EXPECT_EQ(m.GetCandidates().Count(), 0u); }},
      {"a face alone brings the edges at its corners",
       [](Scene& s) {
         CVertex* corner = Scene::V(1, 1);
         CFace* face = AddFace(s.root, {Scene::V(0, 0), Scene::V(1, 0), corner, Scene::V(0, 1)});
         // Reaches far beyond the face from a corner; its far end meets the
         // next edge only once it takes part.
         s.Edge(corner, Scene::V(5, 5));
         s.Edge(5.0005, 5, 8, 5);
         CEntitySet input;
         input.Insert(face);
         return input;
       },
       false, true, {S(0, 0, 1, 0), S(1, 0, 1, 1), S(1, 1, 0, 1), S(0, 1, 0, 0), S(1, 1, 5, 5), S(5, 5, 8, 5)},
       [](Scene& s, CMergeController& m) {
         CEdge* spoke = s.VertexAt(1, 1)->FindEdgeTo(s.VertexAt(5, 5));
         ASSERT_NE(spoke, nullptr);
         EXPECT_TRUE(m.GetInputSet()->Contains(spoke));
         EXPECT_EQ(s.VertexAt(5, 5)->GetEdgeCount(), 2);
       }},
      {"ends 0.0005 apart merge into the one listed first",
       [](Scene& s) {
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
         input.Insert(s.Edge(1.002, 0, 1, 1));
         return input;
       },
       false, false, {S(0, 0, 1, 0), S(1.002, 0, 1, 1)}, nullptr},
      {"a vertex 0.0005 off an edge splits it where it lies",
       [](Scene& s) {
         s.Edge(0, 0, 2, 0);
         CEntitySet input;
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
         input.Insert(s.Edge(1, 0.5, 1.0005, 0.5));
         return input;
       },
       false, true, {S(0, 0.5, 1, 0.5), S(1, 0.5, 2, 0.5), S(1, 0.5, 1, 0.5)}, nullptr},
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
         EXPECT_EQ(s.Vertices().size(), 4u);
         for (CEntity* member : *m.GetInputSet()) EXPECT_NE(member->GetType(), EntityType::kVertex);
       }},
      {"an edge through three vertices is split at each",
       [](Scene& s) {
         for (double x : {3.0, 1.0, 2.0}) s.Edge(x, 0, x, 1);
         CEntitySet input;
         input.Insert(s.Edge(0, 0, 4, 0));
         return input;
       },
       false, true,
       {S(0, 0, 1, 0), S(1, 0, 2, 0), S(2, 0, 3, 0), S(3, 0, 4, 0), S(1, 0, 1, 1), S(2, 0, 2, 1), S(3, 0, 3, 1)},
       [](Scene&, CMergeController& m) {
         int inputEdges = 0;
         for (CEntity* member : *m.GetInputSet()) inputEdges += member->GetType() == EntityType::kEdge;
         EXPECT_EQ(inputEdges, 4);
       }},
      {"collinear overlapping edges are split at each other's ends",
       [](Scene& s) {
         CEntitySet input;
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
      s.Run([&] { result = c.withinSet ? merger.MergeWithinSet() : merger.Merge(false, false, true, nullptr); });
      EXPECT_EQ(result, c.result);
      EXPECT_EQ(s.Segments(), c.segments);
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
    if (CUndoManager* undo = s.model.GetUndoManager()) {
      EXPECT_TRUE(undo->HasListener(&merger));
    }
    s.Run([&] { EXPECT_TRUE(merger.Merge(false, false, false, nullptr)); });
    ASSERT_EQ(merger.GetMergedVertices().size(), 1u);
    EXPECT_TRUE(merger.GetCandidates().Contains(kept));
    // The merged vertex goes with its last edge.
    s.Run([&] {
      s.root->EraseEntity(added);
      s.root->EraseEntity(kept);
    });
    EXPECT_TRUE(merger.GetMergedVertices().empty());
    EXPECT_TRUE(input.IsEmpty());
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
  std::vector<CLoop*> loops{face->GetOuterLoop(), face->GetOuterLoop()};
  std::vector<CFace*> faces{face};
  merger.SetLoopWatchLists(&loops, &faces);
  merger.GetFinderQueue() = {edge, nullptr, edge};
  merger.OnEntityErased(face->GetOuterLoop());
  merger.OnEntityErased(face);
  merger.OnEntityErased(edge);
  EXPECT_EQ(loops, (std::vector<CLoop*>{face->GetOuterLoop(), nullptr}));
  EXPECT_EQ(faces, std::vector<CFace*>{nullptr});
  EXPECT_EQ(merger.GetFinderQueue(), (std::vector<CEdge*>{edge, nullptr, nullptr}));
}

// A definition with a unit square face at its origin, and instances of it.
struct Gluing : Scene {
  explicit Gluing(Undo mode) : Scene(mode) {
    floor = AddFace(root, {V(0, 0), V(10, 0), V(10, 10), V(0, 10)});
  }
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
         CComponentInstance* chair = g.Place(g.Definition(u"Chair", true, 1), operationstest::Move(4, 4));
         CEntitySet input;
         input.Insert(chair);
         return std::make_tuple(input, nullptr, Pairs{{g.floor, chair}});
       },
       true},
      {"upside down on the face still matches its plane",
       [](Gluing& g) {
         CComponentInstance* chair = g.Place(g.Definition(u"Chair", true, 1),
                                             operationstest::Move(4, 4) * CTransform::Rotation(CPoint3d(), CVector3d(1, 0, 0), M_PI));
         CEntitySet input;
         input.Insert(chair);
         return std::make_tuple(input, nullptr, Pairs{{g.floor, chair}});
       },
       true},
      {"standing on edge does not",
       [](Gluing& g) {
         CComponentInstance* chair = g.Place(g.Definition(u"Chair", true, 1),
                                             operationstest::Move(4, 4) * CTransform::Rotation(CPoint3d(), CVector3d(1, 0, 0), M_PI / 2));
         CEntitySet input;
         input.Insert(chair);
         return std::make_tuple(input, nullptr, Pairs{});
       },
       false},
      {"on a face inside another instance: the outermost instance hosts",
       [](Gluing& g) {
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
         return std::make_tuple(input, deck, Pairs{});
       },
       false},
      {"nor is anything of the input",
       [](Gluing& g) {
         CComponentInstance* chair = g.Place(g.Definition(u"Chair", true, 1), operationstest::Move(4, 4));
         CEntitySet input;
         input.Insert(chair);
         input.Insert(g.floor);
         return std::make_tuple(input, nullptr, Pairs{});
       },
       false},
      {"a definition that does not glue is skipped",
       [](Gluing& g) {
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
  CComponentDefinition* post = g.Definition(u"Post", true, 2);
  // Something high up widens the bounds but not the glue point's height.
  operationstest::AddEdge(post, Scene::V(0, 0, 0), Scene::V(0, 0, 7));
  CComponentInstance* instance = g.Place(post, operationstest::Move(3, 4, 5));
  EXPECT_TRUE(CMergeController::GetInstanceGluePoint(instance, true).IsWithin(CPoint3d(4, 5, 5), 1e-12));
  EXPECT_TRUE(CMergeController::GetInstanceGluePoint(instance, false).IsWithin(CPoint3d(3, 4, 5), 1e-12));
  // Its own face lies at its glue point: that is why Merge excludes the input.
  EXPECT_EQ(CMergeController::FindGlueFace(instance, g.root, nullptr, true), instance);
  CEntitySet itself;
  itself.Insert(instance);
  EXPECT_EQ(CMergeController::FindGlueFace(instance, g.root, &itself, true), nullptr);
  EXPECT_EQ(CMergeController::FindGlueFace(nullptr, g.root, nullptr, true), nullptr);
}

// Cancels when asked for the nth time.
struct Canceller : IMergeProgress {
  explicit Canceller(int at) : at(at) {}
  bool IsCancelled() override { return ++asked >= at; }
  void SetStepSize(double size) override { sizes.push_back(size); }
  void Step() override { ++steps; }
  int at;
  int asked = 0;
  int steps = 0;
  std::vector<double> sizes;
};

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
    Canceller progress(3);
    {
      CMergeController merger(s.root, &input);
      merger.SetProgress(&progress, 0.5);
      int thrown = 0;
      s.Run([&] {
        try {
          merger.Merge(false, false, true, nullptr);
        } catch (int code) {
          thrown = code;
        }
      });
      EXPECT_EQ(thrown, -1);
      EXPECT_EQ(progress.steps, 2);
      EXPECT_EQ(s.root->GetEntityList().GetIterationCount(), 0);
      EXPECT_EQ(merger.GetCandidates().GetIterationCount(), 0);
      ASSERT_EQ(progress.sizes.size(), 1u);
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
  EXPECT_EQ(progress.sizes, std::vector<double>{50 * 0.4 / 1000});
  EXPECT_EQ(progress.steps, 1);

  struct Stored : mirova::prefs::IPreferences {
    bool SectionExists(const mirova::utils::mirova_ustring&) const override { return true; }
    void ClearSection(const mirova::utils::mirova_ustring&) override {}
    int32_t GetInt(const mirova::utils::mirova_ustring&, const mirova::utils::mirova_ustring&, int32_t d) const override { return d; }
    void SetInt(const mirova::utils::mirova_ustring&, const mirova::utils::mirova_ustring&, int32_t) override {}
    double GetDouble(const mirova::utils::mirova_ustring&, const mirova::utils::mirova_ustring&, double d) const override { return d; }
    void SetDouble(const mirova::utils::mirova_ustring&, const mirova::utils::mirova_ustring&, double) override {}
    mirova::utils::mirova_ustring GetString(const mirova::utils::mirova_ustring&, const mirova::utils::mirova_ustring&,
                                            const mirova::utils::mirova_ustring& d) const override { return d; }
    void SetString(const mirova::utils::mirova_ustring&, const mirova::utils::mirova_ustring&,
                   const mirova::utils::mirova_ustring&) override {}
    bool GetBool(const mirova::utils::mirova_ustring& section, const mirova::utils::mirova_ustring& key, bool d) const override {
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
  stored.value.reset();
  ReadIntersectEdgesPreference(stored);
  EXPECT_TRUE(GetIntersectEdgesPreference());
}

// Noded by shapely: each line of the answer is "x0 y0 x1 y1".
std::optional<std::string> ShapelyNoding(const std::vector<std::array<double, 4>>& segments) {
  std::ostringstream input;
  input.precision(17);
  for (const auto& s : segments) input << s[0] << ' ' << s[1] << ' ' << s[2] << ' ' << s[3] << '\n';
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
  for (uint32_t seed : {7u, 42u, 2026u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    auto coordinate = [&] { return static_cast<double>(random()) / 4294967296.0 * 10; };
    std::vector<std::array<double, 4>> segments;
    for (int i = 0; i < 12; ++i) segments.push_back({coordinate(), coordinate(), coordinate(), coordinate()});
    const auto noded = ShapelyNoding(segments);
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
    EXPECT_GT(got.size(), segments.size() + 10) << "too few crossings to show anything";
    ASSERT_EQ(got.size(), expected.size());
    auto near = [](const std::vector<int64_t>& a, const std::vector<int64_t>& b) {
      for (size_t i = 0; i < a.size(); ++i)
        if (std::llabs(a[i] - b[i]) > 2) return false;
      return true;
    };
    for (const auto& segment : got)
      EXPECT_TRUE(std::any_of(expected.begin(), expected.end(), [&](const auto& e) { return near(segment, e); }));
    const std::vector<CEdge*> edges = s.Edges();
    for (size_t i = 0; i < edges.size(); ++i) {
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

}  // namespace mergecontrollertest
