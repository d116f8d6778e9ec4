// The scene graph built from a kernel model and kept up to date from its
// notices: groups in key order, linked instances, bounds, section planes,
// the rebuilds each change calls for, isolation, and removed definitions.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "common/gl/vertex_cache.h"
#include "common/utils/parallel_parts.h"
#include "graphics/scene_graph/component_node.h"
#include "graphics/scene_graph/edge_builder.h"
#include "graphics/scene_graph/group_node.h"
#include "graphics/scene_graph/recursive_traversal.h"
#include "graphics/scene_graph/scene_graph.h"
#include "graphics/scene_graph/section_cut.h"
#include "graphics/scene_graph/section_plane_display_data.h"
#include "graphics/scene_graph/tests/SceneTestModel.h"
#include "common/serialization/dib.h"
#include "model/components/material.h"
#include "model/components/material_manager.h"
#include "model/components/texture.h"
#include "model/core/entity_type.h"
#include "model/core/undo_manager.h"
#include "model/scenes/rendering_options.h"
#include "model/scenes/view_definition.h"

namespace vellomar::graphics {
namespace {

using mirova::geometry::CPoint3d;
using testing::RecordingChangeHandler;
using testing::SceneTestModel;

// Hands the model's entity notices to the graph, as the Scene does.
struct EntityForwarder : mirova::IObserver {
  explicit EntityForwarder(SceneGraph& g) : graph(g) {
    CNotificationCenter::GetInstance().AddObserver(kEntityChangedNotification, this);
  }
  ~EntityForwarder() override { CNotificationCenter::GetInstance().RemoveObserver(this); }
  void OnNotification(const char*, void* data) override { graph.OnEntityChanged(static_cast<CEntity*>(data)); }
  SceneGraph& graph;
};

struct Built {
  explicit Built(bool withUndo = true) : m(withUndo) {
    graph.SetModel(&m.model);
    graph.GetRegistry().SetChangeHandler(&handler);
    graph.GetRegistry().Update();
    handler.Clear();
  }
  ComponentNode* Node(CComponent* component) { return graph.GetRegistry().FindNode(component); }
  const std::vector<BaseNode*>& Groups(CComponent* component, int container) {
    return Node(component)->GetContainer(container)->GetChildren();
  }

  SceneTestModel m;
  // Outlives the graph, which announces its nodes as it goes.
  RecordingChangeHandler handler;
  SceneGraph graph;
};

template <class Group>
std::vector<std::vector<const void*>> ItemsOf(const std::vector<BaseNode*>& groups) {
  std::vector<std::vector<const void*>> items;
  for (BaseNode* node : groups) {
    std::vector<const void*> list;
    for (const auto& item : static_cast<Group*>(node)->GetItems()) list.push_back(item);
    items.push_back(list);
  }
  return items;
}

TEST(SceneGraphBuild, GroupsFollowKeyOrderAndItemsWalkOrder) {
  Built b;
  SceneTestModel& m = b.m;
  ComponentNode* root = b.graph.GetRegistry().GetRootNode();
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root, b.Node(m.root));
  EXPECT_EQ(root->GetType(), NodeKind::kComponentNode);

  // Faces: no material and no tag, then the tag, then the red material.
  using Items = std::vector<std::vector<const void*>>;
  EXPECT_EQ(ItemsOf<FaceGroup>(b.Groups(m.root, ContainerIndex::kFaces)),
            (Items{{m.face, m.cube[0], m.cube[1], m.cube[4], m.cube[5]}, {m.cube[3]}, {m.cube[2]}}));
  // Guide lines: the larger dash pattern first; guide points: with a second
  // point first; two texts in two groups; the dimension nowhere.
  EXPECT_EQ(ItemsOf<ConstructionLineGroup>(b.Groups(m.root, ContainerIndex::kConstructionLines)),
            (Items{{m.solid}, {m.dashed}}));
  EXPECT_EQ(ItemsOf<ConstructionPointGroup>(b.Groups(m.root, ContainerIndex::kConstructionPoints)),
            (Items{{m.measured}, {m.single}}));
  EXPECT_EQ(ItemsOf<TextGroup>(b.Groups(m.root, ContainerIndex::kTexts)), (Items{{m.texts[0]}, {m.texts[1]}}));
  EXPECT_EQ(ItemsOf<PolylineGroup>(b.Groups(m.root, ContainerIndex::kPolylines)), (Items{{m.polyline}}));
  EXPECT_EQ(b.Groups(m.root, ContainerIndex::kEdges).size(), 1u);

  // Instances: plain (with the image), mirrored, hidden; each linked to its
  // definition's node.
  const auto& placed = b.Groups(m.root, ContainerIndex::kInstances);
  ASSERT_EQ(placed.size(), 3u);
  std::vector<std::vector<const CComponentInstance*>> instances;
  for (BaseNode* group : placed) {
    instances.emplace_back();
    for (const ComponentInstanceNode& node : static_cast<ComponentInstanceGroup*>(group)->GetItems()) {
      instances.back().push_back(node.GetInstance());
      EXPECT_EQ(node.GetDefinitionNode(), b.Node(node.GetInstance()->GetDefinition()));
      EXPECT_NE(node.GetDefinitionNode(), nullptr);
    }
  }
  EXPECT_EQ(instances, (std::vector<std::vector<const CComponentInstance*>>{
                           {m.plain, m.image}, {m.mirrored}, {m.hidden}}));
  EXPECT_TRUE(static_cast<ComponentInstanceGroup*>(placed[1])->GetProperty().mirrored);
  EXPECT_TRUE(static_cast<ComponentInstanceGroup*>(placed[2])->GetProperty().hidden);

  // The image definition's groups are image groups; Box's are plain ones.
  EXPECT_EQ(b.Groups(m.photo, ContainerIndex::kFaces).at(0)->GetType(), NodeKind::kImageFaceGroup);
  EXPECT_EQ(b.Groups(m.photo, ContainerIndex::kEdges).at(0)->GetType(), NodeKind::kImageEdgeGroup);
  EXPECT_EQ(b.Groups(m.box, ContainerIndex::kFaces).at(0)->GetType(), NodeKind::kFaceGroup);
  EXPECT_EQ(b.Groups(m.box, ContainerIndex::kEdges).at(0)->GetType(), NodeKind::kEdgeGroup);
  EXPECT_EQ(b.graph.GetRegistry().GetNodes().size(), 3u);
}

TEST(SceneGraphBuild, EdgesWorkOutTheirProfilesAgainAfterABuild) {
  SceneTestModel m;
  std::vector<CEdge*> edges;
  m.root->GetEntityList().ForEach([&](CDrawingElement* element) {
    if (element->GetType() == EntityType::kEdge) edges.push_back(static_cast<CEdge*>(element));
  });
  ASSERT_EQ(edges.size(), 20u);
  for (CEdge* edge : edges) edge->ComputeProfileNormals();
  ASSERT_NE(edges[10]->GetProfileState(), CEdge::kProfileStateStale);
  SceneGraph graph;
  graph.SetModel(&m.model);
  graph.GetRegistry().Update();
  for (CEdge* edge : edges) EXPECT_EQ(edge->GetProfileState(), CEdge::kProfileStateStale);
}

// With silhouettes drawn and a second core to use, a build works out the
// edges' profile normals while the other core cuts the faces into triangles:
// the profile answers are what the test would have worked out itself when
// first asked, and the face groups hold what a build on one thread gives
// them. A folded strip of a few thousand faces, half its edges on a tag,
// makes the work large enough to be shared.
TEST(SceneGraphBuild, ProfilesWorkedOutBesideTheFacesAnswerAsTheTestItselfWould) {
  struct Case {
    bool silhouettes;
    size_t threads;
    bool workedOut;
  };
  const Case cases[] = {{true, 2, true}, {false, 2, false}, {true, 1, false}};
  const mirova::utils::ParallelSettings before = mirova::utils::GetParallelSettings();
  const mirova::geometry::CVector3d views[] = {{0, 0, -1}, {1, 0, 0}, {0.6, -0.8, 0}, {0.3, 0.4, -0.866}};
  std::vector<std::vector<std::vector<float>>> faceRecords;
  std::vector<std::vector<TriangleFacing>> facings;
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.silhouettes << " " << c.threads);
    mirova::utils::SetParallelSettings({c.threads, 1});
    SceneTestModel m;
    m.model.GetRenderingOptions()->SetDrawSilhouettes(c.silhouettes);
    constexpr int kStripFaces = 3000;
    std::vector<CVertex*> near, far;
    for (int i = 0; i <= kStripFaces; ++i) {
      near.push_back(new CVertex(CPoint3d(50 + i, 0, i % 2)));
      far.push_back(new CVertex(CPoint3d(50 + i, 1, i % 2)));
    }
    for (int i = 0; i < kStripFaces; ++i) operationstest::AddFace(m.root, {near[i], near[i + 1], far[i + 1], far[i]});
    for (int i = 0; i < kStripFaces / 2; ++i) near[i]->FindEdgeTo(near[i + 1])->SetLayer(m.tag);
    std::vector<CEdge*> edges;
    m.root->GetEntityList().ForEach([&](CDrawingElement* element) {
      if (element->GetType() == EntityType::kEdge) edges.push_back(static_cast<CEdge*>(element));
    });
    SceneGraph graph;
    graph.SetModel(&m.model);
    graph.GetRegistry().Update();
    faceRecords.emplace_back();
    facings.emplace_back();
    for (BaseNode* node : graph.GetRegistry().GetRootNode()->GetContainer(ContainerIndex::kFaces)->GetChildren()) {
      auto* group = static_cast<FaceGroup*>(node);
      facings.back().push_back(group->GetFacing());
      const mirova::gl::VertexCache& front = group->GetFrontFaces();
      faceRecords.back().emplace_back(front.GetData().begin(),
                                      front.GetData().begin() + front.GetVertexCount() * front.GetStride());
      faceRecords.back().push_back(group->GetBackFaces().GetData());
    }
    EXPECT_EQ(faceRecords.back(), faceRecords.front());
    // The facing is bounded on the core that cuts when there is one.
    EXPECT_TRUE(facings.back() == facings.front());
    EXPECT_TRUE(std::any_of(facings.back().begin(), facings.back().end(),
                            [](const TriangleFacing& facing) { return facing.IsKnown(); }));
    std::vector<bool> answers;
    for (CEdge* edge : edges) EXPECT_EQ(edge->GetProfileState() != CEdge::kProfileStateStale, c.workedOut);
    for (CEdge* edge : edges)
      for (const auto& view : views) answers.push_back(edge->IsProfile(view));
    std::vector<bool> afresh;
    for (CEdge* edge : edges) {
      edge->ResetProfileState();
      for (const auto& view : views) afresh.push_back(edge->IsProfile(view));
    }
    EXPECT_EQ(answers, afresh);
    // The cube's faces meet at right angles: some edges are profiles from
    // some of the views, some not, so the answers show the normals.
    EXPECT_NE(std::count(answers.begin(), answers.end(), true), 0);
    EXPECT_NE(std::count(answers.begin(), answers.end(), false), 0);
  }
  mirova::utils::SetParallelSettings(before);
}

// The runs of edges whose profiles the drawing thread and the cutting core
// share: threads that take them at once leave every edge of every group
// worked out as its own test would work it out, whatever the groups' sizes
// against a run's.
TEST(SceneGraphBuild, ProfileRunsTakenByThreadsAtOnceWorkOutEveryEdge) {
  SceneTestModel m;
  constexpr int kStripFaces = 5000;
  std::vector<CVertex*> near, far;
  for (int i = 0; i <= kStripFaces; ++i) {
    near.push_back(new CVertex(CPoint3d(i, 0, i % 2)));
    far.push_back(new CVertex(CPoint3d(i, 1, i % 2)));
  }
  for (int i = 0; i < kStripFaces; ++i) operationstest::AddFace(m.root, {near[i], near[i + 1], far[i + 1], far[i]});
  std::vector<CEdge*> edges;
  m.root->GetEntityList().ForEach([&](CDrawingElement* element) {
    if (element->GetType() == EntityType::kEdge) edges.push_back(static_cast<CEdge*>(element));
  });
  ASSERT_GT(edges.size(), 10000u);
  // A group of a few runs and the start of another, an empty one, and the
  // rest.
  const size_t ends[] = {9000, 9000, edges.size()};
  std::vector<std::unique_ptr<EdgeGroup>> groups;
  size_t from = 0;
  for (size_t end : ends) {
    groups.push_back(std::make_unique<EdgeGroup>());
    groups.back()->GetItems().assign(edges.begin() + static_cast<std::ptrdiff_t>(from),
                                     edges.begin() + static_cast<std::ptrdiff_t>(end));
    from = end;
  }
  for (CEdge* edge : edges) edge->ResetProfileState();
  EdgeBuilder::ProfileRuns runs(groups);
  std::vector<std::thread> helpers;
  for (int i = 0; i < 3; ++i) helpers.emplace_back([&runs] { runs.WorkOut(); });
  runs.WorkOut();
  for (std::thread& helper : helpers) helper.join();
  std::vector<int32_t> states;
  for (CEdge* edge : edges) states.push_back(edge->GetProfileState());
  std::vector<int32_t> afresh;
  for (CEdge* edge : edges) {
    edge->ResetProfileState();
    afresh.push_back(edge->ComputeProfileNormals());
  }
  EXPECT_EQ(states, afresh);
  // The folds between the faces have pairs; the strip's sides one face each.
  EXPECT_EQ(std::count(states.begin(), states.end(), CEdge::kProfileStateStale), 0);
  EXPECT_NE(std::count(states.begin(), states.end(), CEdge::kProfileStateNew), 0);
  EXPECT_NE(std::count(states.begin(), states.end(), CEdge::kProfileStateSingle), 0);
}

// A group's list of its entities lives as long as the group: at a million
// faces, room left over from growing it would be megabytes held for nothing.
TEST(SceneGraphBuild, AGroupsItemListHoldsNoRoomBeyondItsItems) {
  SceneTestModel m;
  constexpr int kStripFaces = 3000;
  std::vector<CVertex*> near, far;
  for (int i = 0; i <= kStripFaces; ++i) {
    near.push_back(new CVertex(CPoint3d(50 + i, 0, 0)));
    far.push_back(new CVertex(CPoint3d(50 + i, 1, 0)));
  }
  for (int i = 0; i < kStripFaces; ++i) operationstest::AddFace(m.root, {near[i], near[i + 1], far[i + 1], far[i]});
  SceneGraph graph;
  graph.SetModel(&m.model);
  graph.GetRegistry().Update();
  ComponentNode* root = graph.GetRegistry().GetRootNode();
  size_t faces = 0, edges = 0;
  for (BaseNode* node : root->GetContainer(ContainerIndex::kFaces)->GetChildren()) {
    const auto& items = static_cast<FaceGroup*>(node)->GetItems();
    EXPECT_EQ(items.capacity(), items.size());
    faces += items.size();
  }
  for (BaseNode* node : root->GetContainer(ContainerIndex::kEdges)->GetChildren()) {
    const auto& items = static_cast<EdgeGroup*>(node)->GetItems();
    EXPECT_EQ(items.capacity(), items.size());
    edges += items.size();
  }
  EXPECT_GE(faces, size_t{kStripFaces});
  EXPECT_GE(edges, size_t{3 * kStripFaces});
}

// Filed in stretches of the walk on several cores at once, the faces and
// edges land in the groups one walk would fill, in its order, in lists of
// their length: also where a stretch meets more keys than it can mark, and
// with the component's other entities between them.
TEST(SceneGraphBuild, ItemsFiledInStretchesFollowOneWalk) {
  SceneTestModel m;
  constexpr int kFaces = 1200;
  constexpr int kMaterials = 400;
  std::vector<CMaterial*> materials;
  for (int i = 0; i < kMaterials; ++i) {
    materials.push_back(new CMaterial);
    m.root->GetMaterialManager()->AddMaterial(materials.back());
  }
  std::vector<CVertex*> near, far;
  for (int i = 0; i <= kFaces; ++i) {
    near.push_back(new CVertex(CPoint3d(50 + i, 0, 0)));
    far.push_back(new CVertex(CPoint3d(50 + i, 1, 0)));
  }
  for (int i = 0; i < kFaces; ++i) {
    CFace* face = operationstest::AddFace(m.root, {near[i], near[i + 1], far[i + 1], far[i]});
    // Keys scattered over the walk: every stretch meets hundreds of them.
    face->SetMaterial(materials[(7 * i) % kMaterials]);
    if (i % 3 == 0) near[i]->FindEdgeTo(near[i + 1])->SetMaterial(materials[i % kMaterials]);
    if (i % 5 == 0) far[i]->FindEdgeTo(far[i + 1])->SetHidden(true);
  }
  using Items = std::vector<std::vector<const void*>>;
  std::vector<Items> faces, edges;
  const mirova::utils::ParallelSettings before = mirova::utils::GetParallelSettings();
  for (const size_t threads : {1u, 2u, 3u, 4u}) {
    SCOPED_TRACE(::testing::Message() << "threads " << threads);
    mirova::utils::SetParallelSettings({threads, 1});
    SceneGraph graph;
    graph.SetModel(&m.model);
    graph.GetRegistry().Update();
    ComponentNode* root = graph.GetRegistry().GetRootNode();
    const std::vector<BaseNode*>& faceGroups = root->GetContainer(ContainerIndex::kFaces)->GetChildren();
    const std::vector<BaseNode*>& edgeGroups = root->GetContainer(ContainerIndex::kEdges)->GetChildren();
    for (BaseNode* node : faceGroups) {
      const auto& items = static_cast<FaceGroup*>(node)->GetItems();
      EXPECT_EQ(items.capacity(), items.size());
    }
    for (BaseNode* node : edgeGroups) {
      const auto& items = static_cast<EdgeGroup*>(node)->GetItems();
      EXPECT_EQ(items.capacity(), items.size());
    }
    faces.push_back(ItemsOf<FaceGroup>(faceGroups));
    edges.push_back(ItemsOf<EdgeGroup>(edgeGroups));
    EXPECT_EQ(faces.back(), faces.front());
    EXPECT_EQ(edges.back(), edges.front());
  }
  mirova::utils::SetParallelSettings(before);
  EXPECT_GT(faces.front().size(), size_t{kMaterials});
  EXPECT_GT(edges.front().size(), size_t{kMaterials / 3});
}

// With a second core, the faces are cut into triangles by both cores at
// once, each face by one of them, and the caches come out as one core would
// fill them: the same records in the same order, counts, bounds, room,
// texture-coordinate kind and facing, for every group, with texture
// coordinates or without, with the profile work first on one core or not;
// the edge groups made meanwhile hold the same lines, and every group is
// announced in the same order.
// Thousands of faces in four groups (runs of them go to each core), some
// concave (cut by the general tessellator) and some of more corners.
TEST(SceneGraphBuild, FacesCutOnTwoCoresFillTheCachesAsOneCoreWould) {
  struct Filled {
    std::vector<float> front, back;
    std::vector<size_t> counts;
    mirova::geometry::CBoundingBox3d frontBounds, backBounds;
    int32_t kinds[2];
    TriangleFacing facing;
    bool operator==(const Filled& other) const {
      const auto same = [](const mirova::geometry::CBoundingBox3d& a, const mirova::geometry::CBoundingBox3d& b) {
        return a.xmin == b.xmin && a.ymin == b.ymin && a.zmin == b.zmin && a.xmax == b.xmax && a.ymax == b.ymax &&
               a.zmax == b.zmax;
      };
      return front == other.front && back == other.back && counts == other.counts &&
             same(frontBounds, other.frontBounds) && same(backBounds, other.backBounds) &&
             kinds[0] == other.kinds[0] && kinds[1] == other.kinds[1] && facing == other.facing;
    }
  };
  const auto counts = [](const mirova::gl::VertexCache& cache) {
    return std::vector<size_t>{cache.GetVertexCount(), cache.GetPositionCount(), cache.GetNormalCount(),
                               cache.GetTextureCoordinateCount(), cache.GetCapacity()};
  };
  const mirova::utils::ParallelSettings before = mirova::utils::GetParallelSettings();
  for (const bool textured : {false, true}) {
    for (const bool silhouettes : {false, true}) {
      std::vector<std::vector<Filled>> runs;
      std::vector<std::string> events;
      std::vector<std::vector<float>> edgeLines;
      for (const size_t threads : {1u, 2u, 2u, 2u}) {
        SCOPED_TRACE(::testing::Message() << "textured " << textured << " silhouettes " << silhouettes
                                          << " threads " << threads << " run " << runs.size());
        mirova::utils::SetParallelSettings({threads, 1});
        SceneTestModel m;
        m.model.GetRenderingOptions()->SetDrawSilhouettes(silhouettes);
        CMaterial* tiles = nullptr;
        if (textured) {
          std::vector<uint8_t> pixels(2 * 2 * 4, 255);
          auto* dib = new CDib;
          dib->CreateFromPixels(2, 2, 32, 0, pixels.data());
          tiles = new CMaterial;
          tiles->SetTexture(new CTexture(u"tiles.png", dib, 1.0, 1.0));
          tiles->SetType(CMaterial::kTextured);
          m.root->GetMaterialManager()->AddMaterial(tiles);
        }
        constexpr int kFaces = 5000;
        std::vector<CVertex*> near, far;
        for (int i = 0; i <= kFaces; ++i) {
          near.push_back(new CVertex(CPoint3d(50 + 3 * i, 0, i % 2)));
          far.push_back(new CVertex(CPoint3d(50 + 3 * i, 2, i % 2)));
        }
        for (int i = 0; i < kFaces; ++i) {
          std::vector<CVertex*> corners = {near[i], near[i + 1], far[i + 1], far[i]};
          const CPoint3d a = near[i]->GetPosition(), b = near[i + 1]->GetPosition();
          if (i % 5 == 1) {
            // A notch out of the far side: concave.
            corners = {near[i], near[i + 1], far[i + 1],
                       new CVertex(CPoint3d(b.x - 1, 2, b.z)), new CVertex(CPoint3d(b.x - 1, 1, (a.z + b.z) / 2)),
                       new CVertex(CPoint3d(a.x + 1, 1, (a.z + b.z) / 2)), new CVertex(CPoint3d(a.x + 1, 2, a.z)),
                       far[i]};
          } else if (i % 5 == 3) {
            // A corner more on the far side, still convex.
            corners = {near[i], near[i + 1], far[i + 1], new CVertex(CPoint3d((a.x + b.x) / 2, 3, (a.z + b.z) / 2)),
                       far[i]};
          }
          CFace* face = operationstest::AddFace(m.root, corners);
          face->RefreshConvexFlags();
          // Most in the last group, which both cores then cut runs of.
          if (i % 7 != 0) face->SetMaterial(m.red);
          if (i % 11 == 0) face->SetLayer(m.tag);
          if (tiles != nullptr && i % 13 == 0) face->SetMaterial(tiles);
        }
        RecordingChangeHandler handler;
        SceneGraph graph;
        graph.SetModel(&m.model);
        graph.GetRegistry().SetChangeHandler(&handler);
        graph.GetRegistry().Update();
        // The groups are announced in the same order, and the edges' lines,
        // made beside the cutting, are the same.
        if (events.empty()) events = handler.events;
        EXPECT_EQ(handler.events, events);
        std::vector<std::vector<float>> lines;
        for (BaseNode* node : graph.GetRegistry().GetRootNode()->GetContainer(ContainerIndex::kEdges)->GetChildren())
          lines.push_back(static_cast<EdgeGroup*>(node)->GetLines().GetData());
        if (edgeLines.empty()) edgeLines = lines;
        EXPECT_EQ(lines, edgeLines);
        runs.emplace_back();
        for (BaseNode* node : graph.GetRegistry().GetRootNode()->GetContainer(ContainerIndex::kFaces)->GetChildren()) {
          auto* group = static_cast<FaceGroup*>(node);
          const mirova::gl::VertexCache& front = group->GetFrontFaces();
          const mirova::gl::VertexCache& back = group->GetBackFacesAsFilled();
          EXPECT_EQ(front.GetTextureCoordinateOffset() >= 0, textured);
          Filled filled{front.GetData(), back.GetData(), counts(front), front.GetBounds(), back.GetBounds(),
                        {front.GetTextureCoordinateKind(), back.GetTextureCoordinateKind()}, group->GetFacing()};
          const std::vector<size_t> backCounts = counts(back);
          filled.counts.insert(filled.counts.end(), backCounts.begin(), backCounts.end());
          runs.back().push_back(std::move(filled));
        }
        ASSERT_GE(runs.back().size(), 3u);
        size_t triangles = 0;
        for (const Filled& filled : runs.back()) triangles += filled.counts[0] / 3;
        // Two for each quad, three for each pentagon, six for each notched
        // face, besides the test model's own.
        EXPECT_GE(triangles, 2u * kFaces + (kFaces / 5) + 4u * (kFaces / 5));
        EXPECT_TRUE(runs.back() == runs.front());
      }
    }
  }
  mirova::utils::SetParallelSettings(before);
}

TEST(SceneGraphBuild, BoundsRunInCornerOrder) {
  Built b;
  auto* node = static_cast<ComponentDefinitionNode*>(b.Node(b.m.box));
  const mirova::gl::VertexCache& bounds = node->GetBounds();
  ASSERT_EQ(bounds.GetVertexCount(), 24u);
  EXPECT_EQ(bounds.GetMode(), 1u);
  const int order[24] = {0, 1, 2, 3, 4, 5, 6, 7, 0, 2, 1, 3, 4, 6, 5, 7, 0, 4, 1, 5, 2, 6, 3, 7};
  const mirova::geometry::CBoundingBox3d box = b.m.box->GetBounds();
  for (int i = 0; i < 24; ++i) {
    const float* p = &bounds.GetData()[static_cast<size_t>(i) * bounds.GetStride() + bounds.GetPositionOffset()];
    const CPoint3d corner = box.GetCorner(order[i]);
    EXPECT_EQ(p[0], static_cast<float>(corner.x)) << i;
    EXPECT_EQ(p[1], static_cast<float>(corner.y)) << i;
    EXPECT_EQ(p[2], static_cast<float>(corner.z)) << i;
  }
}

// Checks, as each section-plane group is announced, that its display data is
// there.
struct DisplayDataCheck : RecordingChangeHandler {
  void NodeAdded(BaseNode* node) override {
    if (node->GetType() == NodeKind::kSectionPlaneGroup) {
      ++groups;
      for (const SectionPlaneNode& plane : static_cast<SectionPlaneGroup*>(node)->GetItems())
        if (plane.GetDisplayData() == nullptr) ++missing;
    }
    RecordingChangeHandler::NodeAdded(node);
  }
  int groups = 0;
  int missing = 0;
};

TEST(SceneGraphBuild, SectionPlanesHaveDisplayDataWhenHeardAndOneCutEach) {
  SceneTestModel m;
  DisplayDataCheck check;
  SceneGraph graph;
  graph.SetModel(&m.model);
  graph.GetRegistry().SetChangeHandler(&check);
  graph.GetRegistry().Update();
  EXPECT_EQ(check.groups, 2);
  EXPECT_EQ(check.missing, 0);
  for (auto [component, plane] : {std::pair<CComponent*, CSectionPlane*>{m.root, m.rootPlane}, {m.box, m.boxPlane}}) {
    auto* planes = static_cast<SectionPlaneGroups*>(
        graph.GetRegistry().FindNode(component)->GetContainer(ContainerIndex::kSectionPlanes));
    ASSERT_NE(planes->GetCut(), nullptr);
    EXPECT_EQ(planes->GetCut()->GetPlane(), plane);
    EXPECT_FALSE(planes->GetCut()->IsBuilt());
    // The cut is never announced.
    EXPECT_EQ(std::count(check.added.begin(), check.added.end(), planes->GetCut()), 0);
  }
  // Instance nodes are announced while they are made, before their groups.
  EXPECT_EQ(std::count(check.events.begin(), check.events.end(), "+kComponentInstanceNode"), 4);
}

TEST(SceneGraphUpdate, AFaceOfADefinitionRebuildsOnlyItsNode) {
  Built b;
  SceneTestModel& m = b.m;
  EntityForwarder forward(b.graph);
  ComponentNode* boxNode = b.Node(m.box);
  const std::vector<BaseNode*> rootFaces = b.Groups(m.root, ContainerIndex::kFaces);
  const BaseNode* oldBoxFaces = b.Groups(m.box, ContainerIndex::kFaces).at(0);

  CUndoManager& undo = *m.model.GetUndoManager();
  undo.StartOperation(1, u"Move");
  m.boxFace->GetOuterLoop()->GetFirstEdgeUse()->GetStartVertex()->SetPosition(CPoint3d(-1, -1, 0));
  undo.CommitOperation();
  EXPECT_EQ(b.graph.GetRegistry().GetChanged(), (std::set<CComponent*>{m.box}));
  EXPECT_TRUE(b.graph.GetRegistry().Update());

  EXPECT_EQ(b.Node(m.box), boxNode);
  // The old group was announced on its way out, the new one on its way in
  // (the allocator may well hand the new one the old one's place).
  EXPECT_EQ(std::count(b.handler.removed.begin(), b.handler.removed.end(), oldBoxFaces), 1);
  EXPECT_EQ(std::count(b.handler.added.begin(), b.handler.added.end(), b.Groups(m.box, ContainerIndex::kFaces).at(0)), 1);
  EXPECT_EQ(b.Groups(m.root, ContainerIndex::kFaces), rootFaces);
  for (BaseNode* group : b.Groups(m.root, ContainerIndex::kInstances))
    for (const ComponentInstanceNode& node : static_cast<ComponentInstanceGroup*>(group)->GetItems())
      if (node.GetInstance()->GetDefinition() == m.box) {
        EXPECT_EQ(node.GetDefinitionNode(), boxNode);
      }
  // Every removal is heard before the first addition.
  const auto& e = b.handler.events;
  ASSERT_FALSE(e.empty());
  EXPECT_EQ(e.front(), "update");
  const auto firstAdd = std::find_if(e.begin(), e.end(), [](const std::string& s) { return s[0] == '+'; });
  const auto lastRemove = std::find_if(e.rbegin(), e.rend(), [](const std::string& s) { return s[0] == '-'; });
  ASSERT_NE(firstAdd, e.end());
  ASSERT_NE(lastRemove, e.rend());
  EXPECT_LT(lastRemove.base() - e.begin(), firstAdd - e.begin() + 1);
  EXPECT_EQ(std::count(e.begin(), e.end(), "-kFaceGroup"), 1);
  EXPECT_EQ(std::count(e.begin(), e.end(), "+kFaceGroup"), 1);
}

TEST(SceneGraphUpdate, FacesGainTextureCoordinatesWithTheModelsFirstTexture) {
  Built b;
  SceneTestModel& m = b.m;
  NodeRegistry& registry = b.graph.GetRegistry();
  const auto coordinates = [&](CComponent* component) {
    const auto* group = static_cast<FaceGroup*>(b.Groups(component, ContainerIndex::kFaces).at(0));
    return const_cast<FaceGroup*>(group)->GetFrontFaces().GetTextureCoordinateOffset() >= 0;
  };
  EXPECT_FALSE(registry.FacesMayBeTextured());
  EXPECT_FALSE(coordinates(m.root));
  EXPECT_FALSE(coordinates(m.box));
  // An image's faces show its picture whatever the model holds.
  EXPECT_TRUE(coordinates(m.photo));

  // A texture on no face yet: every group is built again, since an
  // instance's or a tag's material may bring it to any face.
  std::vector<uint8_t> pixels(2 * 2 * 4, 255);
  auto* dib = new CDib;
  dib->CreateFromPixels(2, 2, 32, 0, pixels.data());
  auto* tiles = new CMaterial;
  tiles->SetTexture(new CTexture(u"tiles.png", dib, 1.0, 1.0));
  tiles->SetType(CMaterial::kTextured);
  m.root->GetMaterialManager()->AddMaterial(tiles);
  EXPECT_TRUE(registry.Update());
  EXPECT_TRUE(registry.FacesMayBeTextured());
  EXPECT_TRUE(coordinates(m.root));
  EXPECT_TRUE(coordinates(m.box));
  EXPECT_EQ(std::count(b.handler.events.begin(), b.handler.events.end(), "+kFaceGroup"),
            std::count(b.handler.events.begin(), b.handler.events.end(), "-kFaceGroup"));
  EXPECT_FALSE(registry.Update());
}

TEST(SceneGraphUpdate, WhatIsQueuedAndWhatIsDropped) {
  Built b;
  SceneTestModel& m = b.m;
  NodeRegistry& registry = b.graph.GetRegistry();

  // A text queues nothing.
  b.graph.OnEntityChanged(m.texts[0]);
  b.graph.OnEntityChanged(m.dimension);
  EXPECT_FALSE(registry.Update());
  EXPECT_EQ(b.handler.events, std::vector<std::string>{"update"});

  // Changed, then erased: removed and not built again.
  b.handler.Clear();
  ComponentNode* boxNode = b.Node(m.box);
  b.graph.OnEntityChanged(m.boxFace);
  b.graph.OnComponentNotification(ComponentNotificationPayload{ComponentNotice::kDefinitionRemoved, m.box, nullptr});
  EXPECT_TRUE(registry.Update());
  EXPECT_EQ(b.Node(m.box), nullptr);
  EXPECT_EQ(std::count(b.handler.removed.begin(), b.handler.removed.end(), boxNode), 1);
  EXPECT_TRUE(std::none_of(b.handler.events.begin(), b.handler.events.end(),
                           [](const std::string& s) { return s[0] == '+'; }));

  // A definition nobody places has no node: its changes are dropped.
  CComponentDefinition* spare = CComponentDefinition::CreateNamed(u"Spare", DefinitionKind::kComponent);
  m.root->GetDefinitionList()->Add(spare);
  b.graph.OnEntityChanged(spare);
  EXPECT_TRUE(registry.Update());
  EXPECT_EQ(b.Node(spare), nullptr);
}

TEST(SceneGraphUpdate, ChangesBeforeTheFirstUpdateAreCoveredByTheFullBuild) {
  SceneTestModel m;
  SceneGraph graph;
  graph.SetModel(&m.model);
  graph.OnEntityChanged(m.boxFace);
  graph.OnComponentNotification(ComponentNotificationPayload{ComponentNotice::kDefinitionRemoved, m.box, nullptr});
  graph.GetRegistry().MarkActiveAndSectionedDirty();
  EXPECT_EQ(graph.GetRegistry().GetPending(), NodeRegistry::kFullRebuild);
  EXPECT_TRUE(graph.GetRegistry().GetChanged().empty());
  EXPECT_TRUE(graph.GetRegistry().GetErased().empty());
  EXPECT_TRUE(graph.GetRegistry().Update());
  EXPECT_NE(graph.GetRegistry().FindNode(m.box), nullptr);
  EXPECT_FALSE(graph.GetRegistry().Update());
  // A second model is refused.
  SceneTestModel other;
  EXPECT_FALSE(graph.GetRegistry().SetModel(&other.model));
}

TEST(SceneGraphUpdate, ADefinitionsPlaneDropsTheSliceOfThePlanesAbove) {
  Built b;
  b.m.rootPlane->GetSlice(true);
  ASSERT_TRUE(b.m.rootPlane->HasSlice());
  b.graph.OnEntityChanged(b.m.boxPlane);
  EXPECT_FALSE(b.m.rootPlane->HasSlice());
  EXPECT_EQ(b.graph.GetRegistry().GetChanged(), (std::set<CComponent*>{b.m.box}));
}

TEST(SceneGraphUpdate, OptionCodesDirtyColourCachesOrClearCuts) {
  Built b;
  CRenderingOptions& options = *b.m.model.GetRenderingOptions();
  // No edge effect that would dirty the caches on any change.
  options.SetSilhouetteWidth(1);
  auto* cut = static_cast<SectionPlaneGroups*>(b.Node(b.m.root)->GetContainer(ContainerIndex::kSectionPlanes))->GetCut();
  struct Case {
    int32_t code;
    bool dirty;
    bool clearsCuts;
  };
  const Case cases[] = {{4, true, false},   {5, true, false},   {12, true, false}, {13, true, false},
                        {31, true, false},  {62, true, false},  {28, false, true}, {29, false, true},
                        {30, false, true},  {49, false, true},  {20, false, false}, {26, false, false}};
  for (const Case& c : cases) {
    b.graph.ClearColorByAxisCacheIfDirty();
    cut->SetBuilt(true);
    b.graph.OnRenderingOptionsChanged(RenderingOptionsChange{c.code, &options});
    EXPECT_EQ(b.graph.IsColorByAxisCacheDirty(), c.dirty) << c.code;
    EXPECT_EQ(cut->IsBuilt(), !c.clearsCuts) << c.code;
  }
  // Wide silhouettes dirty the caches whatever the code.
  options.SetSilhouetteWidth(3);
  b.graph.ClearColorByAxisCacheIfDirty();
  b.graph.OnRenderingOptionsChanged(RenderingOptionsChange{20, &options});
  EXPECT_TRUE(b.graph.IsColorByAxisCacheDirty());
  // The caches are emptied at the next frame start.
  auto* edges = static_cast<EdgeGroup*>(b.Groups(b.m.root, ContainerIndex::kEdges).at(0));
  edges->GetAxisColorCache()[AxisColorKey{}] = std::make_unique<mirova::gl::VertexCache>();
  b.graph.BeginFrame(nullptr, nullptr);
  EXPECT_TRUE(edges->GetAxisColorCache().empty());
  EXPECT_FALSE(b.graph.IsColorByAxisCacheDirty());
}

TEST(SceneGraphIsolation, RootSwitchesAndRefusals) {
  Built b;
  NodeRegistry& registry = b.graph.GetRegistry();
  EXPECT_FALSE(registry.SetUseIsolatedRoot(true));
  EXPECT_FALSE(registry.ClearIsolatedRoot(0));
  EXPECT_TRUE(registry.SetIsolatedRoot(b.m.box));
  EXPECT_FALSE(registry.SetIsolatedRoot(b.m.photo));
  EXPECT_EQ(registry.GetRootNode(), b.Node(b.m.root));
  EXPECT_TRUE(b.graph.SetIsolationActive(true));
  EXPECT_EQ(registry.GetRootNode(), b.Node(b.m.box));
  EXPECT_EQ(b.graph.GetInstancePath().GetFadeMode(), InstancePathState::kActiveContext);
  EXPECT_TRUE(b.graph.SetIsolationActive(false));
  EXPECT_EQ(registry.GetRootNode(), b.Node(b.m.root));
  // The node existed before: it stays.
  EXPECT_TRUE(registry.ClearIsolatedRoot(1));
  EXPECT_NE(b.Node(b.m.box), nullptr);
  EXPECT_EQ(registry.GetPending(), NodeRegistry::kPartialUpdate);
}

// Walks every instance node of the graph and counts those naming a node the
// registry no longer has.
int DanglingInstanceNodes(NodeRegistry& registry) {
  int dangling = 0;
  for (const auto& [component, node] : registry.GetNodes()) {
    for (BaseNode* group : node->GetContainer(ContainerIndex::kInstances)->GetChildren()) {
      for (const ComponentInstanceNode& placed : static_cast<ComponentInstanceGroup*>(group)->GetItems()) {
        ComponentNode* target = placed.GetDefinitionNode();
        if (target == nullptr) continue;
        const bool known = std::any_of(registry.GetNodes().begin(), registry.GetNodes().end(),
                                       [&](const auto& entry) { return entry.second == target; });
        if (!known) ++dangling;
      }
    }
  }
  return dangling;
}

TEST(SceneGraphIsolation, RemovedNodesAreNamedByNoInstance) {
  Built b;
  SceneTestModel& m = b.m;
  NodeRegistry& registry = b.graph.GetRegistry();
  EntityForwarder forward(b.graph);

  // Isolating a definition without a node makes one; the root is rebuilt
  // meanwhile with an instance of it, then isolation ends.
  CComponentDefinition* shed = CComponentDefinition::CreateNamed(u"Shed", DefinitionKind::kComponent);
  m.root->GetDefinitionList()->Add(shed);
  operationstest::AddFace(shed, {new CVertex(CPoint3d(0, 0, 0)), new CVertex(CPoint3d(1, 0, 0)),
                                 new CVertex(CPoint3d(0, 1, 0))});
  ASSERT_TRUE(registry.SetIsolatedRoot(shed));
  CComponentInstance* placed = m.Place(shed, m.root, operationstest::Move(0, 50));
  b.graph.OnEntityChanged(placed);
  registry.Update();
  ASSERT_NE(b.Node(shed), nullptr);
  EXPECT_TRUE(registry.ClearIsolatedRoot(0));
  EXPECT_EQ(b.Node(shed), nullptr);
  EXPECT_EQ(DanglingInstanceNodes(registry), 0);
  // The root is built again and places a fresh node.
  registry.Update();
  EXPECT_NE(b.Node(shed), nullptr);
  EXPECT_EQ(DanglingInstanceNodes(registry), 0);

  // A definition erased while the component placing it is not rebuilt.
  b.graph.OnComponentNotification(ComponentNotificationPayload{ComponentNotice::kDefinitionRemoved, m.box, nullptr});
  registry.Update();
  EXPECT_EQ(b.Node(m.box), nullptr);
  EXPECT_EQ(DanglingInstanceNodes(registry), 0);
  // A walk through the root skips the unlinked instances.
  CViewDefinition view;
  view.SetViewportSize(100, 100);
  b.graph.BeginFrame(nullptr, &view);
  RecursiveTraversalBase walk;
  walk.Start(&b.graph, nullptr);
  EXPECT_TRUE(b.graph.Traverse(walk));
}

// Fails the build as the first face group is heard.
struct FailingHandler : RecordingChangeHandler {
  void NodeAdded(BaseNode* node) override {
    RecordingChangeHandler::NodeAdded(node);
    if (node->GetType() == NodeKind::kFaceGroup && !failed) {
      failed = true;
      throw std::runtime_error("no room");
    }
  }
  bool failed = false;
};

TEST(SceneGraphIsolation, ABuildThatFailedIsDoneAgainFromScratch) {
  Built b;
  CComponentDefinition* shed = CComponentDefinition::CreateNamed(u"Shed", DefinitionKind::kComponent);
  b.m.root->GetDefinitionList()->Add(shed);
  operationstest::AddFace(shed, {new CVertex(CPoint3d(0, 0, 0)), new CVertex(CPoint3d(1, 0, 0)),
                                 new CVertex(CPoint3d(0, 1, 0))});
  FailingHandler failing;
  NodeRegistry& registry = b.graph.GetRegistry();
  registry.SetChangeHandler(&failing);
  EXPECT_THROW(registry.SetIsolatedRoot(shed), std::runtime_error);
  ASSERT_NE(b.Node(shed), nullptr);
  EXPECT_TRUE(b.Node(shed)->NeedsBuild());
  registry.SetChangeHandler(&b.handler);
  EXPECT_TRUE(registry.SetIsolatedRoot(shed));
  EXPECT_FALSE(b.Node(shed)->NeedsBuild());
  EXPECT_EQ(b.Groups(shed, ContainerIndex::kFaces).size(), 1u);
  EXPECT_EQ(b.Groups(shed, ContainerIndex::kEdges).size(), 1u);
}

}  // namespace
}  // namespace vellomar::graphics
