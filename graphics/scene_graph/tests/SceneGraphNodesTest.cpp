// The scene graph's node kinds, walks and announcements on hand-built nodes.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "graphics/scene_graph/component_node.h"
#include "graphics/scene_graph/group_node.h"
#include "graphics/scene_graph/node_registry.h"
#include "graphics/scene_graph/scene_graph_change_handler.h"
#include "graphics/scene_graph/section_cut.h"
#include "graphics/scene_graph/section_plane_display_data.h"
#include "graphics/scene_graph/visitor.h"

namespace vellomar::graphics {
namespace {

// Records the walk as kind names; refusals are configurable.
struct RecordingVisitor : Visitor {
  // Keeps raw pointers, so a test can check which node was reached as well as its kind. The nodes
  // must outlive the visitor, because Names() dereferences them later.
  void Visit(BaseNode* node) override { visited.push_back(node); }
  bool ShouldTraverseChildren(BaseNode* node) override { return traverse(node); }
  bool ShouldVisit(BaseNode* node) override {
    // Recorded before the answer is worked out, so a refused node still appears in offered but not
    // in visited.
    offered.push_back(node);
    return visit(node);
  }
  // Both defaults accept everything. A test replaces just the one it wants to restrict, and the
  // other keeps the walk open.
  std::function<bool(BaseNode*)> traverse = [](BaseNode*) { return true; };
  std::function<bool(BaseNode*)> visit = [](BaseNode*) { return true; };
  std::vector<BaseNode*> visited;
  std::vector<BaseNode*> offered;
};

// Turns each announcement into a sign and a kind name, in arrival order. The name is copied into a
// string during the call, so the log stays valid after the node is deleted.
struct RecordingHandler : SceneGraphChangeHandler {
  void OnUpdate() override {}
  void NodeRemoved(BaseNode* node) override { events.push_back("-" + std::string(node->GetTypeName())); }
  void NodeAdded(BaseNode* node) override { events.push_back("+" + std::string(node->GetTypeName())); }
  std::vector<std::string> events;
};

// Comparing by name suits walks where each kind occurs once. Tests with several nodes of one kind
// compare the pointers instead, since the names could not tell them apart.
std::vector<std::string> Names(const std::vector<BaseNode*>& nodes) {
  std::vector<std::string> names;
  for (const BaseNode* node : nodes) names.emplace_back(node->GetTypeName());
  return names;
}

// nodes and cases run in parallel: entry i of one describes entry i of the other, so a new kind
// must be added at the same position in both.
TEST(SceneGraphNodes, KindsAndIsAFollowTheClassTable) {
  std::vector<std::unique_ptr<BaseNode>> nodes;
  nodes.push_back(std::make_unique<BaseNode>());
  nodes.push_back(std::make_unique<GroupNode<BaseProperty, std::vector<int>>>());
  nodes.push_back(std::make_unique<GroupsNode>());
  nodes.push_back(std::make_unique<EdgeGroup>());
  nodes.push_back(std::make_unique<EdgeGroups>());
  nodes.push_back(std::make_unique<FaceGroup>());
  nodes.push_back(std::make_unique<FaceGroups>());
  nodes.push_back(std::make_unique<PolylineGroup>());
  nodes.push_back(std::make_unique<PolylineGroups>());
  nodes.push_back(std::make_unique<ConstructionPointGroup>());
  nodes.push_back(std::make_unique<ConstructionPointGroups>());
  nodes.push_back(std::make_unique<ConstructionLineGroup>());
  nodes.push_back(std::make_unique<ConstructionLineGroups>());
  nodes.push_back(std::make_unique<ComponentNode>(nullptr, nullptr));
  nodes.push_back(std::make_unique<ComponentDefinitionNode>(nullptr, nullptr));
  nodes.push_back(std::make_unique<ComponentInstanceNode>(nullptr, nullptr, ComponentInstanceProperty{}));
  nodes.push_back(std::make_unique<ComponentInstanceGroup>());
  nodes.push_back(std::make_unique<ComponentInstanceGroups>());
  nodes.push_back(std::make_unique<ImageEdgeGroup>());
  nodes.push_back(std::make_unique<ImageFaceGroup>());
  nodes.push_back(std::make_unique<SectionPlaneNode>(nullptr, nullptr, SectionPlaneProperty{}));
  nodes.push_back(std::make_unique<SectionPlaneGroup>());
  nodes.push_back(std::make_unique<SectionPlaneGroups>());
  nodes.push_back(std::make_unique<SectionCut>(nullptr, nullptr));
  nodes.push_back(std::make_unique<TextGroup>());
  nodes.push_back(std::make_unique<TextGroups>());

  struct Case {
    uint32_t type;
    const char* name;
    std::vector<uint32_t> isA;
  };
  // Each isA list holds the kind's own bit plus those of its ancestors. For example,
  // kImageEdgeGroup lists 0x2, 0x4, 0x10 and 0x80000, so it also counts as a kEdgeGroup, a
  // kGroupNode and a kBaseNode.
  const Case cases[] = {
      {0x2, "kBaseNode", {0x2}},
      {0x4, "kGroupNode", {0x2, 0x4}},
      {0x8, "kGroupsNode", {0x2, 0x8}},
      {0x10, "kEdgeGroup", {0x2, 0x4, 0x10}},
      {0x20, "kEdgeGroups", {0x2, 0x8, 0x20}},
      {0x40, "kFaceGroup", {0x2, 0x4, 0x40}},
      {0x80, "kFaceGroups", {0x2, 0x8, 0x80}},
      {0x100, "kPolylineGroup", {0x2, 0x4, 0x100}},
      {0x200, "kPolylineGroups", {0x2, 0x8, 0x200}},
      {0x400, "kConstructionPointGroup", {0x2, 0x4, 0x400}},
      {0x800, "kConstructionPointGroups", {0x2, 0x8, 0x800}},
      {0x1000, "kConstructionLineGroup", {0x2, 0x4, 0x1000}},
      {0x2000, "kConstructionLineGroups", {0x2, 0x8, 0x2000}},
      {0x4000, "kComponentNode", {0x2, 0x8, 0x4000}},
      {0x8000, "kComponentDefinitionNode", {0x2, 0x8, 0x4000, 0x8000}},
      {0x10000, "kComponentInstanceNode", {0x2, 0x10000}},
      {0x20000, "kComponentInstanceGroup", {0x2, 0x4, 0x20000}},
      {0x40000, "kComponentInstanceGroups", {0x2, 0x8, 0x40000}},
      {0x80000, "kImageEdgeGroup", {0x2, 0x4, 0x10, 0x80000}},
      {0x100000, "kImageFaceGroup", {0x2, 0x4, 0x40, 0x100000}},
      {0x200000, "kSectionPlaneNode", {0x2, 0x200000}},
      {0x400000, "kSectionPlaneGroup", {0x2, 0x4, 0x400000}},
      {0x800000, "kSectionPlaneGroups", {0x2, 0x8, 0x800000}},
      {0x1000000, "kSectionCutNode", {0x2, 0x1000000}},
      {0x2000000, "kTextGroup", {0x2, 0x4, 0x2000000}},
      {0x4000000, "kTextGroups", {0x2, 0x8, 0x4000000}},
  };
  // This has to be an ASSERT: the loop below indexes cases with positions from nodes and would
  // read past the array if nodes were longer.
  ASSERT_EQ(nodes.size(), std::size(cases));
  // Two values that are no single kind. 0x6 combines 0x2 and 0x4, and IsA must refuse it even for
  // group nodes that have both bits, so a plain mask test would fail here.
  std::vector<uint32_t> probes = {1, 0x6};
  for (uint32_t bit = 0x2; bit <= 0x4000000; bit <<= 1) probes.push_back(bit);
  for (size_t i = 0; i < nodes.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    EXPECT_EQ(nodes[i]->GetType(), c.type);
    EXPECT_STREQ(nodes[i]->GetTypeName(), c.name);
    // Compares the two pointers, not the text: repeated calls must return the same string address.
    EXPECT_EQ(nodes[i]->GetTypeName(), nodes[i]->GetTypeName());
    for (uint32_t probe : probes) {
      // The whole list is checked both ways, so an ancestor too many fails just as one missing
      // does.
      const bool expected = std::find(c.isA.begin(), c.isA.end(), probe) != c.isA.end();
      EXPECT_EQ(nodes[i]->IsA(probe), expected) << std::hex << probe;
    }
  }
}

TEST(SceneGraphNodes, ComponentNodeWalksItsContainersInOrderAndTheCutLast) {
  ComponentNode component(nullptr, nullptr);
  // GetContainer returns a more general type, and SetCut needs the concrete one. The cast is
  // unchecked and relies on the kSectionPlanes slot holding a SectionPlaneGroups.
  auto* planes = static_cast<SectionPlaneGroups*>(component.GetContainer(ContainerIndex::kSectionPlanes));
  planes->SetCut(std::make_unique<SectionCut>(nullptr, nullptr));
  auto* faces = component.GetContainer(ContainerIndex::kFaces);
  faces->AddChild(new FaceGroup);
  faces->AddChild(new ImageFaceGroup);

  RecordingVisitor all;
  component.Accept(all);
  // Parents come before children, and a container's groups come before the next container. The
  // order is not that of the kind bits: construction lines precede construction points although
  // their bit is higher. The cut follows its own container, ahead of the instances and texts.
  EXPECT_EQ(Names(all.visited),
            (std::vector<std::string>{"kComponentNode", "kEdgeGroups", "kFaceGroups", "kFaceGroup", "kImageFaceGroup",
                                      "kPolylineGroups", "kConstructionLineGroups", "kConstructionPointGroups",
                                      "kSectionPlaneGroups", "kSectionCutNode", "kComponentInstanceGroups",
                                      "kTextGroups"}));
  // The cut is never offered to ShouldVisit.
  for (BaseNode* node : all.offered) EXPECT_NE(node->GetType(), NodeKind::kSectionCutNode);

  // Accept is called on the container directly here, so refusing every node in ShouldVisit
  // suppresses neither the container itself nor its cut.
  RecordingVisitor refusing;
  refusing.visit = [](BaseNode*) { return false; };
  planes->Accept(refusing);
  EXPECT_EQ(Names(refusing.visited), (std::vector<std::string>{"kSectionPlaneGroups", "kSectionCutNode"}));

  // Refusing traversal at the component still visits the component, but none of its containers.
  RecordingVisitor shallow;
  shallow.traverse = [](BaseNode*) { return false; };
  component.Accept(shallow);
  EXPECT_EQ(Names(shallow.visited), (std::vector<std::string>{"kComponentNode"}));
}

TEST(SceneGraphNodes, GroupsWalkTheirOwnNodes) {
  ComponentInstanceGroup instances;
  for (int i = 0; i < 3; ++i) instances.GetItems().emplace_back(nullptr, nullptr, ComponentInstanceProperty{});
  RecordingVisitor noChildren;
  // An instance group visits its items even though traversal is refused; ShouldVisit alone filters
  // them. Item 1 is turned down by address, which leaves the group and items 0 and 2.
  noChildren.traverse = [](BaseNode*) { return false; };
  noChildren.visit = [&](BaseNode* node) { return node != &instances.GetItems()[1]; };
  instances.Accept(noChildren);
  EXPECT_EQ(noChildren.visited, (std::vector<BaseNode*>{&instances, &instances.GetItems()[0], &instances.GetItems()[2]}));

  SectionPlaneGroup planes;
  planes.GetItems().emplace_back(nullptr, nullptr, SectionPlaneProperty{});
  planes.GetItems().emplace_back(nullptr, nullptr, SectionPlaneProperty{});
  RecordingVisitor all;
  planes.Accept(all);
  EXPECT_EQ(all.visited, (std::vector<BaseNode*>{&planes, &planes.GetItems()[0], &planes.GetItems()[1]}));
  // Unlike the instance group above, a section plane group honours the traversal answer and skips
  // its items when it is false.
  RecordingVisitor shallow;
  shallow.traverse = [](BaseNode*) { return false; };
  planes.Accept(shallow);
  EXPECT_EQ(shallow.visited, (std::vector<BaseNode*>{&planes}));
}

TEST(SceneGraphNodes, RebuildAnnouncesOldNodesThenTheNewContainers) {
  // The registry and handler are declared before the node, so they are destroyed after it and its
  // pointer to the registry stays valid throughout.
  NodeRegistry registry;
  RecordingHandler handler;
  registry.SetChangeHandler(&handler);
  ComponentDefinitionNode node(&registry, nullptr);
  // The handler must be set before the node is constructed, because construction already
  // announces. Eight events match the eight containers.
  EXPECT_EQ(handler.events.size(), 8u);
  node.GetContainer(ContainerIndex::kEdges)->AddChild(new EdgeGroup(&registry));
  node.GetContainer(ContainerIndex::kTexts)->AddChild(new TextGroup(&registry));
  static_cast<SectionPlaneGroups*>(node.GetContainer(ContainerIndex::kSectionPlanes))
      ->SetCut(std::make_unique<SectionCut>(&registry, nullptr));
  // Gives the bounds a vertex and clears the build flag, so that the checks after Rebuild can see
  // both change.
  node.GetBounds().Init(0, 1, false);
  node.GetBounds().AddPosition(1, 2, 3);
  node.SetNeedsBuild(false);
  // Drops the events from construction and setup, leaving just what Rebuild announces.
  handler.events.clear();

  // Each container is announced, then deleted, which announces its groups;
  // the cut goes unannounced.
  node.Rebuild();
  // Eight containers and two groups give ten removals, all of them before the first of the eight
  // additions. A container's removal precedes that of its groups, as with kEdgeGroups and then
  // kEdgeGroup.
  EXPECT_EQ(handler.events,
            (std::vector<std::string>{"-kEdgeGroups", "-kEdgeGroup", "-kFaceGroups", "-kPolylineGroups",
                                      "-kConstructionLineGroups", "-kConstructionPointGroups",
                                      "-kSectionPlaneGroups", "-kComponentInstanceGroups", "-kTextGroups",
                                      "-kTextGroup", "+kEdgeGroups", "+kFaceGroups", "+kPolylineGroups",
                                      "+kConstructionLineGroups", "+kConstructionPointGroups",
                                      "+kSectionPlaneGroups", "+kComponentInstanceGroups", "+kTextGroups"}));
  // The eight children are new objects, so container pointers fetched before Rebuild are dangling
  // by now.
  EXPECT_EQ(node.GetChildren().size(), 8u);
  EXPECT_TRUE(node.NeedsBuild());
  // Rebuild empties the bounds but keeps their configuration: the vertex added above is gone,
  // while IsConfigured stays true.
  EXPECT_EQ(node.GetBounds().GetVertexCount(), 0u);
  EXPECT_TRUE(node.GetBounds().IsConfigured());
}

TEST(SceneGraphNodes, InstanceGroupAnnouncesItsNodesBeforeItself) {
  NodeRegistry registry;
  RecordingHandler handler;
  registry.SetChangeHandler(&handler);
  ComponentInstanceGroup group(&registry);
  for (int i = 0; i < 3; ++i) group.GetItems().emplace_back(&registry, nullptr, ComponentInstanceProperty{});
  group.OnRemoved();
  // The items come first and the group last, the reverse of Rebuild, where a container is
  // announced ahead of its groups.
  EXPECT_EQ(handler.events, (std::vector<std::string>{"-kComponentInstanceNode", "-kComponentInstanceNode",
                                                      "-kComponentInstanceNode", "-kComponentInstanceGroup"}));
  EXPECT_TRUE(group.WasRemoved());

  // Without an owner the bytes are still set and nobody hears.
  handler.events.clear();
  TextGroups orphan;
  orphan.OnAdded();
  orphan.OnRemoved();
  EXPECT_TRUE(orphan.WasAdded());
  EXPECT_TRUE(orphan.WasRemoved());
  // Without a handler the owner tells nobody either.
  registry.SetChangeHandler(nullptr);
  EdgeGroup quiet(&registry);
  quiet.OnAdded();
  EXPECT_TRUE(quiet.WasAdded());
  // Covers both quiet cases at once, since events was last cleared before the orphan was created.
  EXPECT_TRUE(handler.events.empty());
}

TEST(SceneGraphNodes, SectionPlaneNodesMoveTheirDisplayData) {
  SectionPlaneGroup group;
  auto& nodes = group.GetItems();
  nodes.emplace_back(nullptr, nullptr, SectionPlaneProperty{});
  nodes.back().SetDisplayData(std::make_unique<SectionPlaneDisplayData>());
  // A plain pointer kept for comparing identity; the node still owns the data.
  SectionPlaneDisplayData* data = nodes.back().GetDisplayData();
  // Growing the vector moves the built node: the data follows it, once.
  for (int i = 0; i < 8; ++i) nodes.emplace_back(nullptr, nullptr, SectionPlaneProperty{});
  // The node is fetched again through front(), because growth may have moved the elements and left
  // earlier references invalid.
  EXPECT_EQ(nodes.front().GetDisplayData(), data);
  // This is move construction. Ownership passes to the new node and the source is left with null,
  // so the data has one owner when both are destroyed.
  SectionPlaneNode moved = std::move(nodes.front());
  EXPECT_EQ(moved.GetDisplayData(), data);
  EXPECT_EQ(nodes.front().GetDisplayData(), nullptr);
}

TEST(SceneGraphNodes, AxisColorCacheKeysAndEmptying) {
  AxisColorKey zero;
  AxisColorKey negativeZero;
  negativeZero.rotation[4] = -0.0;
  AxisColorKey fadeNegativeZero;
  fadeNegativeZero.fade = -0.0f;

  EdgeGroup edges;
  ImageEdgeGroup image;
  auto& cache = edges.GetAxisColorCache();
  // A lower bound, because the library may round a requested bucket count up.
  EXPECT_GE(cache.bucket_count(), 8u);
  EXPECT_EQ(cache.max_load_factor(), 1.0f);
  cache.emplace(zero, std::make_unique<mirova::gl::VertexCache>());
  cache.emplace(negativeZero, std::make_unique<mirova::gl::VertexCache>());
  cache.emplace(fadeNegativeZero, std::make_unique<mirova::gl::VertexCache>());
  // Three emplaces leave two entries. A negative zero in rotation makes a separate key, while one
  // in fade equals the plain key, so the third emplace inserts nothing.
  EXPECT_EQ(cache.size(), 2u);
  // Equal keys must hash alike or lookups would miss. The bits of 0.0f and -0.0f differ in the
  // sign, so hashing the raw bits of fade would break this.
  EXPECT_EQ(AxisColorKeyHash{}(zero), AxisColorKeyHash{}(fadeNegativeZero));

  image.GetAxisColorCache().emplace(zero, std::make_unique<mirova::gl::VertexCache>());
  // Emptying goes by exact kind: image edge groups keep theirs.
  for (EdgeGroup* group : {&edges, static_cast<EdgeGroup*>(&image)})
    if (group->GetType() == NodeKind::kEdgeGroup) group->ClearAxisColorCache();
  // Testing with IsA would have emptied both caches, since an image edge group also counts as a
  // kEdgeGroup. Comparing GetType leaves its one entry in place.
  EXPECT_TRUE(cache.empty());
  EXPECT_EQ(image.GetAxisColorCache().size(), 1u);
}

}  // namespace
}  // namespace vellomar::graphics
