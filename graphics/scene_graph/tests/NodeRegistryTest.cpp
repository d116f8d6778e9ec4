// The first build made ahead on another thread: what the next Update takes
// must be what that Update would have built, a notice heard meanwhile drops
// it, and what refuses a build ahead still builds as before.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/gl/vertex_cache.h"
#include "common/utils/parallel_parts.h"
#include "graphics/scene_graph/component_node.h"
#include "graphics/scene_graph/group_node.h"
#include "graphics/scene_graph/scene_graph.h"
#include "graphics/scene_graph/tests/SceneTestModel.h"
#include "model/components/material.h"

namespace vellomar::graphics {
namespace {

using mirova::geometry::CPoint3d;
using testing::RecordingChangeHandler;
using testing::SceneTestModel;

// Everything a frame draws from the nodes, by component: each container's
// groups in order with their kinds, their items and their filled caches,
// and the definition this node's instances are linked to.
std::vector<std::string> Describe(NodeRegistry& registry) {
  std::vector<std::string> lines;
  const auto numbers = [](const std::vector<float>& data) {
    std::string text;
    for (float value : data) text += std::to_string(value) + ",";
    return text;
  };
  for (const auto& [component, node] : registry.GetNodes()) {
    lines.push_back("node " + std::string(node->GetTypeName()) + (node->NeedsBuild() ? " unbuilt" : ""));
    if (node->GetType() == NodeKind::kComponentDefinitionNode)
      lines.push_back("bounds " + numbers(static_cast<ComponentDefinitionNode*>(node)->GetBounds().GetData()));
    for (int index = 0; index < ContainerIndex::kCount; ++index) {
      for (BaseNode* child : node->GetContainer(index)->GetChildren()) {
        std::string line = std::to_string(index) + " " + child->GetTypeName();
        if (auto* faces = dynamic_cast<FaceGroup*>(child)) {
          line += " " + std::to_string(faces->GetItems().size()) + " " + numbers(faces->GetFrontFaces().GetData()) +
                  " " + numbers(faces->GetBackFacesAsFilled().GetData());
        } else if (auto* edges = dynamic_cast<EdgeGroup*>(child)) {
          line += " " + std::to_string(edges->GetItems().size()) + " " + numbers(edges->GetLines().GetData());
        } else if (auto* instances = dynamic_cast<ComponentInstanceGroup*>(child)) {
          for (const ComponentInstanceNode& instance : instances->GetItems())
            line += instance.GetDefinitionNode() != nullptr && instance.GetDefinitionNode()->GetComponent() ==
                                                                   instance.GetInstance()->GetDefinition()
                        ? " linked"
                        : " unlinked";
        }
        lines.push_back(line);
      }
    }
  }
  return lines;
}

// The test model with a strip of faces long enough to be cut in parts.
struct StripModel : SceneTestModel {
  StripModel() {
    constexpr int kFaces = 300;
    std::vector<CVertex*> near, far;
    for (int i = 0; i <= kFaces; ++i) {
      near.push_back(new CVertex(CPoint3d(50 + 3 * i, 0, i % 2)));
      far.push_back(new CVertex(CPoint3d(50 + 3 * i, 2, i % 2)));
    }
    for (int i = 0; i < kFaces; ++i) {
      CFace* face = operationstest::AddFace(root, {near[i], near[i + 1], far[i + 1], far[i]});
      if (i % 3 == 0) face->SetMaterial(red);
    }
  }
};

// Threads for the build and its parts for a test's length.
struct ParallelScope {
  explicit ParallelScope(size_t threads) : before(mirova::utils::GetParallelSettings()) {
    mirova::utils::SetParallelSettings({threads, 1});
  }
  ~ParallelScope() { mirova::utils::SetParallelSettings(before); }
  mirova::utils::ParallelSettings before;
};

std::vector<std::string> BuiltAtUpdate(CVellomarModel& model) {
  SceneGraph graph;
  graph.SetModel(&model);
  graph.GetRegistry().Update();
  return Describe(graph.GetRegistry());
}

TEST(NodeRegistryBuildAhead, TheUpdateTakesWhatItWouldHaveBuilt) {
  for (const size_t threads : {1u, 2u}) {
    SCOPED_TRACE(threads);
    ParallelScope parallel(threads);
    StripModel m;
    m.model.GetRenderingOptions()->SetDrawSilhouettes(true);
    const std::vector<std::string> expected = BuiltAtUpdate(m.model);
    ASSERT_GT(expected.size(), 10u);

    SceneGraph graph;
    graph.SetModel(&m.model);
    NodeRegistry& registry = graph.GetRegistry();
    registry.StartFirstBuildAhead();
    EXPECT_TRUE(registry.FinishBuildAhead());
    EXPECT_FALSE(registry.FinishBuildAhead());
    const std::map<CComponent*, ComponentNode*> made = registry.GetNodes();
    // The Update that takes the build tells of it, the next one of nothing;
    // neither builds again.
    EXPECT_TRUE(registry.Update());
    EXPECT_EQ(registry.GetNodes(), made);
    EXPECT_EQ(Describe(registry), expected);
    EXPECT_EQ(registry.GetPending(), NodeRegistry::kNothingPending);
    EXPECT_FALSE(registry.Update());

    // Taken by the Update alone, without a wait asked first.
    SceneGraph unwaited;
    unwaited.SetModel(&m.model);
    unwaited.GetRegistry().StartFirstBuildAhead();
    EXPECT_TRUE(unwaited.GetRegistry().Update());
    EXPECT_EQ(Describe(unwaited.GetRegistry()), expected);
  }
}

TEST(NodeRegistryBuildAhead, ANoticeMeanwhileDropsTheBuildAndTheUpdateBuildsTheModelAsItIsThen) {
  struct Case {
    const char* name;
    // Whether the model changes before the notice: only where the build is
    // made before the start returns (one thread), since a program must not
    // change the model while the build may read it.
    bool changes;
    void (*tell)(SceneGraph& graph, SceneTestModel& m);
  };
  const Case cases[] = {
      {"a face's material", true,
       [](SceneGraph& graph, SceneTestModel& m) {
         m.face->SetMaterial(m.red);
         graph.OnEntityChanged(m.face);
       }},
      {"a definition's face", true,
       [](SceneGraph& graph, SceneTestModel& m) {
         m.boxFace->SetMaterial(m.red);
         graph.OnEntityChanged(m.boxFace);
       }},
      {"a removed definition", false,
       [](SceneGraph& graph, SceneTestModel& m) {
         graph.OnComponentNotification(
             ComponentNotificationPayload{ComponentNotice::kDefinitionRemoved, m.box, nullptr});
       }},
      {"a page shown", false, [](SceneGraph& graph, SceneTestModel&) { graph.OnPageActivated(); }},
      {"a reset", false, [](SceneGraph& graph, SceneTestModel& m) { graph.OnModelReset(&m.model); }},
  };
  for (const size_t threads : {1u, 2u}) {
    for (const Case& c : cases) {
      if (c.changes && threads != 1) continue;
      SCOPED_TRACE(::testing::Message() << c.name << ", threads " << threads);
      ParallelScope parallel(threads);
      StripModel m;
      SceneGraph graph;
      graph.SetModel(&m.model);
      NodeRegistry& registry = graph.GetRegistry();
      registry.StartFirstBuildAhead();
      c.tell(graph, m);
      EXPECT_TRUE(registry.GetNodes().empty());
      EXPECT_EQ(registry.GetPending(), NodeRegistry::kFullRebuild);
      EXPECT_TRUE(registry.Update());
      EXPECT_EQ(Describe(registry), BuiltAtUpdate(m.model));
      EXPECT_FALSE(registry.Update());
    }
  }
}

TEST(NodeRegistryBuildAhead, WhatRefusesItBuildsAtTheUpdateAsBefore) {
  ParallelScope parallel(2);
  StripModel m;
  const std::vector<std::string> expected = BuiltAtUpdate(m.model);

  // No model: nothing to build.
  NodeRegistry unbound;
  unbound.StartFirstBuildAhead();
  EXPECT_FALSE(unbound.FinishBuildAhead());
  unbound.Update();
  EXPECT_TRUE(unbound.GetNodes().empty());

  // A change handler hears every node from the Update itself.
  RecordingChangeHandler handler;
  SceneGraph heard;
  heard.SetModel(&m.model);
  heard.GetRegistry().SetChangeHandler(&handler);
  heard.GetRegistry().StartFirstBuildAhead();
  EXPECT_FALSE(heard.GetRegistry().FinishBuildAhead());
  EXPECT_TRUE(handler.events.empty());
  EXPECT_TRUE(heard.GetRegistry().Update());
  EXPECT_EQ(handler.events.front(), "update");
  EXPECT_EQ(Describe(heard.GetRegistry()), expected);

  // Built already: a later change is a partial update, not a first build.
  SceneGraph built;
  built.SetModel(&m.model);
  built.GetRegistry().Update();
  m.face->SetMaterial(m.red);
  built.OnEntityChanged(m.face);
  built.GetRegistry().StartFirstBuildAhead();
  EXPECT_FALSE(built.GetRegistry().FinishBuildAhead());
  EXPECT_EQ(built.GetRegistry().GetPending(), NodeRegistry::kPartialUpdate);
  EXPECT_TRUE(built.GetRegistry().Update());
  EXPECT_EQ(Describe(built.GetRegistry()), BuiltAtUpdate(m.model));
}

TEST(NodeRegistryBuildAhead, AGraphGoneBeforeItsFirstUpdateWaitsForTheBuild) {
  // As a window closed before its first paint: the build must not outlive
  // the registry it fills.
  ParallelScope parallel(2);
  StripModel m;
  for (int run = 0; run < 3; ++run) {
    auto graph = std::make_unique<SceneGraph>();
    graph->SetModel(&m.model);
    graph->GetRegistry().StartFirstBuildAhead();
    graph.reset();
  }
  SUCCEED();
}

}  // namespace
}  // namespace vellomar::graphics
