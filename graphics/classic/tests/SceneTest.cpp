// The scene over a kernel model: the notices it turns into invalidations
// (only for its own model), the undo steps that re-queue the active
// component, the statistics, and the display-list walk's matrices.
#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "common/geometry/matrix4x4.h"
#include "common/utils/gl/texture_size.h"
#include "graphics/classic/recursive_traversal_display_lists.h"
#include "graphics/classic/scene.h"
#include "graphics/scene_graph/component_node.h"
#include "graphics/scene_graph/group_node.h"
#include "graphics/scene_graph/render_packet.h"
#include "graphics/scene_graph/scene_graph.h"
#include "graphics/scene_graph/tests/SceneTestModel.h"
#include "model/components/texture.h"
#include "model/core/undo_manager.h"
#include "model/scenes/rendering_options.h"
#include "model/scenes/view_definition.h"
#include "model/scenes/view_page.h"
#include "testsupport/NullDrawingHelper.h"

namespace vellomar::graphics {
namespace {

using mirova::geometry::CUnitVector3d;
using mirova::geometry::CPlane3d;
using mirova::geometry::CPoint3d;
using mirova::geometry::CTransform;
using testing::SceneTestModel;

// The checks read the graph straight after a Post, so they rely on a notice having been handled by
// the time this returns.
void Post(const char* name, void* payload) { CNotificationCenter::GetInstance().Post(name, payload); }

// The camera stands 300 above the point (15, 25, 0) and looks straight down with y up. The plane z
// = 0 thus lies at distance 300, well between near 1 and far 1000.
CViewDefinition WideView() {
  CViewDefinition view;
  view.SetViewportSize(800, 600);
  view.SetCameraLookAt(CPoint3d(15, 25, 300), CPoint3d(15, 25, 0), CUnitVector3d(0, 1, 0));
  view.SetNearFar(1, 1000, true);
  return view;
}

TEST(Scene, NoticesReachTheGraphOnlyForItsOwnModel) {
  SceneTestModel other;
  SceneTestModel m;
  m.model.GetRenderingOptions()->SetSilhouetteWidth(1);
  other.model.GetRenderingOptions()->SetSilhouetteWidth(1);
  {
    // The inner block ends the scene's life before the two models', and leaves room after it to
    // post notices with no scene listening.
    Scene scene(&m.model);
    SceneGraph& graph = scene.GetSceneGraph();
    NodeRegistry& registry = graph.GetRegistry();
    EXPECT_EQ(scene.GetModel(), &m.model);
    // The first update does the full build, so whatever is pending later comes from the notices.
    EXPECT_TRUE(scene.Update());

    // Another model's notices change nothing.
    RenderingOptionsChange foreignOptions{RenderingChange::kEdgeColorMode, other.model.GetRenderingOptions()};
    Post(kRenderingOptionsChangeNotification, &foreignOptions);
    ComponentNotificationPayload foreignErase{ComponentNotice::kDefinitionRemoved, other.box, nullptr};
    Post(kComponentNotification, &foreignErase);
    Post(kEntityChangedNotification, other.boxFace);
    LayerChangedPayload foreignLayer{1, other.tag, &other.model};
    // Get makes the record if there is none. It has to exist before the foreign layer notice, or
    // that notice would have nothing to release wrongly.
    MaterialAttr* record = graph.GetMaterials().Get(m.tag->GetMaterial());
    ASSERT_NE(record, nullptr);
    Post(kLayerChangedNotification, &foreignLayer);
    MaterialNotificationPayload foreignMaterial{1, other.red, {}};
    // Puts the other model's material into this graph's table on purpose: the record can then show
    // that a foreign material notice leaves it alone.
    graph.GetMaterials().Get(other.red);
    Post(kMaterialNotification, &foreignMaterial);
    EXPECT_FALSE(graph.IsColorByAxisCacheDirty());
    EXPECT_EQ(registry.GetPending(), NodeRegistry::kNothingPending);
    EXPECT_TRUE(graph.GetMaterials().HasRecord(m.tag->GetMaterial()));
    EXPECT_TRUE(graph.GetMaterials().HasRecord(other.red));

    // Its own do.
    RenderingOptionsChange ownOptions{RenderingChange::kEdgeColorMode, m.model.GetRenderingOptions()};
    Post(kRenderingOptionsChangeNotification, &ownOptions);
    EXPECT_TRUE(graph.IsColorByAxisCacheDirty());
    // The two notices end in different sets: a removed definition is queued as erased, while a
    // changed face queues the component that holds it, here the root.
    ComponentNotificationPayload ownErase{ComponentNotice::kDefinitionRemoved, m.box, nullptr};
    Post(kComponentNotification, &ownErase);
    Post(kEntityChangedNotification, m.cube[0]);
    EXPECT_EQ(registry.GetErased(), (std::set<CComponent*>{m.box}));
    EXPECT_EQ(registry.GetChanged(), (std::set<CComponent*>{m.root}));
    // A tag's colour material releases its record.
    MaterialNotificationPayload tagMaterial{1, m.tag->GetMaterial(), {}};
    Post(kMaterialNotification, &tagMaterial);
    EXPECT_FALSE(graph.GetMaterials().HasRecord(m.tag->GetMaterial()));
    graph.GetMaterials().Get(m.red);
    Post(kModelMipmapChangedNotification, &m.model);
    EXPECT_EQ(graph.GetMaterials().GetRecordCount(), 0u);
    // Filled again, so that the zero below is the work of the texture size notice and not left
    // over from the mipmap one.
    graph.GetMaterials().Get(m.red);
    Post(mirova::gl::kMaxTextureSizeChangedNotification, nullptr);
    EXPECT_EQ(graph.GetMaterials().GetRecordCount(), 0u);

    // A page without payload counts; the axis colours wait for the frame.
    EXPECT_TRUE(scene.Update());
    // The update above has emptied the pending sets, so the root found in them afterwards was
    // queued by this page notice.
    Post(kActivatePageNotification, nullptr);
    EXPECT_EQ(registry.GetPending(), NodeRegistry::kPartialUpdate);
    EXPECT_TRUE(registry.GetChanged().count(m.root) != 0);
    // The edge colour notice left the cache marked dirty. Without this the next check would hold
    // whatever the axis notice did.
    graph.ClearColorByAxisCacheIfDirty();
    Post(kAxisColorsChangedNotification, nullptr);
    EXPECT_TRUE(graph.IsColorByAxisCacheDirty());
    const CViewDefinition view = WideView();
    mirova::testing::NullDrawingHelper helper;
    // The notice only marks the axis colours; the cache is cleared when a frame is drawn, which
    // the last check in this block shows.
    scene.BeginFrame(&helper, &view);
    scene.EndFrame();
    EXPECT_FALSE(graph.IsColorByAxisCacheDirty());
  }
  // Gone from the centre and the undo manager.
  Post(kEntityChangedNotification, m.cube[0]);
  // The scene is destroyed, so neither the notice nor this undo step may still call into it. There
  // is no expectation to check: a registration left behind would reach a dead object.
  m.model.GetUndoManager()->StartOperation(1, u"After");
  m.cube[0]->SetHidden(true);
  m.model.GetUndoManager()->CommitOperation();
}

// Committing, undoing and redoing each queue the active component again, without the scene being
// told what the step changed.
TEST(Scene, EveryDoUndoAndRedoRequeuesTheActiveComponent) {
  SceneTestModel m;
  Scene scene(&m.model);
  scene.Update();
  NodeRegistry& registry = scene.GetSceneGraph().GetRegistry();
  CUndoManager& undo = *m.model.GetUndoManager();
  undo.StartOperation(1, u"Hide");
  m.texts[0]->SetHidden(true);
  undo.CommitOperation();
  // Both sectioned components come along with the root.
  EXPECT_EQ(registry.GetChanged(), (std::set<CComponent*>{m.root, m.box}));
  // Each Update empties the changed set, so the next check sees the effect of its own step only.
  scene.Update();
  undo.Undo();
  EXPECT_TRUE(registry.GetChanged().count(m.root) != 0);
  scene.Update();
  undo.Redo();
  EXPECT_TRUE(registry.GetChanged().count(m.root) != 0);
  // The redo has left work, so the first call reports true; the second finds nothing pending and
  // reports false.
  EXPECT_TRUE(scene.Update());
  EXPECT_FALSE(scene.Update());
}

// The tag of every edge and face group, by the group's kind name.
struct GroupTags : Visitor {
  // The node's type decides the cast, and other kinds of node are ignored. The set folds many
  // groups with the same kind and tag into one entry.
  void Visit(BaseNode* node) override {
    if (node->GetType() == NodeKind::kEdgeGroup)
      tags.emplace(node->GetTypeName(), static_cast<EdgeGroup*>(node)->GetProperty().layer);
    else if (node->GetType() == NodeKind::kFaceGroup)
      tags.emplace(node->GetTypeName(), static_cast<FaceGroup*>(node)->GetProperty().layer);
  }
  std::set<std::pair<std::string, const CLayer*>> tags;
};

std::set<std::pair<std::string, const CLayer*>> TagsOfGroups(NodeRegistry& registry) {
  GroupTags visitor;
  registry.VisitAllNodes(visitor);
  return visitor.tags;
}

// An edge from (0, y, 0) to (1, y, 0) on two vertices of its own. It borders no face, so it adds
// an edge group under its tag and no face group.
CEdge* AddLooseEdge(CComponent* holder, double y, CLayer* tag) {
  auto* edge = new CEdge(new CVertex(CPoint3d(0, y, 0)), new CVertex(CPoint3d(1, y, 0)));
  holder->AddEntity(edge);
  edge->SetLayer(tag);
  return edge;
}

// Opening another model into the same document erases the old contents
// under the scene: no node may outlive the tags and geometry it names, and
// the next update draws what was loaded instead.
TEST(Scene, AModelResetDropsTheNodesBeforeTheContentsGoAndRebuildsFromTheNewOnes) {
  SceneTestModel m;
  // Gives the root an edge on the tag, so that the old graph is sure to hold an edge group naming
  // an entity that the reset will free.
  AddLooseEdge(m.root, 50, m.tag);
  Scene scene(&m.model);
  NodeRegistry& registry = scene.GetSceneGraph().GetRegistry();
  InstancePathState& path = scene.GetSceneGraph().GetInstancePath();
  scene.Update();
  EXPECT_EQ(path.GetLayer(), m.Layers().GetDefaultLayer());
  const std::set<std::pair<std::string, const CLayer*>> before = TagsOfGroups(registry);
  EXPECT_TRUE(before.count({"kEdgeGroup", m.tag}) != 0);
  EXPECT_TRUE(before.count({"kFaceGroup", m.tag}) != 0);
  // An isolated root is a further pointer into the old contents, set here so that the reset has
  // one to drop.
  ASSERT_TRUE(scene.SetIsolatedRoot(m.box));

  m.model.DeleteContents();
  // Checked before any walk: the old nodes would name freed entities.
  ASSERT_TRUE(registry.GetNodes().empty());
  EXPECT_EQ(registry.GetIsolatedRoot(), nullptr);
  EXPECT_EQ(registry.GetPending(), NodeRegistry::kFullRebuild);
  // Edges of the root on no tag of their own take the root's default tag,
  // which went with the contents.
  EXPECT_EQ(path.GetLayer(), nullptr);

  CLayer* roof = m.Layers().CreateNamedLayer(u"Roof");
  AddLooseEdge(m.root, 60, roof);
  mirova::testing::NullDrawingHelper helper;
  const CViewDefinition view = WideView();
  // No Update is called after the reset: the frame itself has to carry out the pending rebuild.
  scene.BeginFrame(&helper, &view);
  scene.EndFrame();
  EXPECT_EQ(path.GetLayer(), m.Layers().GetDefaultLayer());
  // Needed beside the line above, which would also hold if both sides were null.
  EXPECT_NE(path.GetLayer(), nullptr);
  // The whole set is compared, so a group left from the old tag or from the old faces would fail
  // as well as a missing new one.
  EXPECT_EQ(TagsOfGroups(registry), (std::set<std::pair<std::string, const CLayer*>>{{"kEdgeGroup", roof}}));
  EXPECT_NE(registry.GetRootNode(), nullptr);
}

// The averages in both texts are whole divisions with the rest cut off: 44 triangles in 8 arrays
// give 5, and 52 in 12 give 4.
TEST(Scene, StatisticsOfTheModelAndOfAnEmptyGraph) {
  SceneTestModel m;
  Scene scene(&m.model);
  scene.Update();
  // Image groups are counted as nodes only.
  EXPECT_EQ(scene.GetStatisticsText(),
            "Scene graph contains: \n"
            "   24 edges in 2 vas min 4 max 20 avg 12\n"
            "   8 faces 44 triangles in 8 vas min 2 max 16 avg 5\n"
            "   3 components 4 instances 2 leaf nodes 55 total nodes\n"
            "\n"
            "Traversal contains: \n"
            "   32 edges in 4 vas min 4 max 20 avg 8\n"
            "   10 faces 52 triangles in 12 vas min 2 max 16 avg 4\n"
            "   5 components 4 instances 4 leaf nodes 83 total nodes\n");
  int numbers[11] = {};
  // The eleven numbers are those of the traversal section, in another order: total nodes,
  // components, faces, triangles, face arrays with their least and greatest size, then edges, edge
  // arrays and their least and greatest. Averages, instances and leaf nodes are left out.
  scene.GetStatistics(numbers);
  EXPECT_EQ(std::vector<int>(numbers, numbers + 11), (std::vector<int>{83, 5, 10, 52, 12, 2, 16, 32, 4, 4, 20}));

  // A scene may have no model. Its texts and numbers are then all zero, so the averages must cope
  // with dividing by no arrays.
  Scene empty(nullptr);
  EXPECT_EQ(empty.GetModel(), nullptr);
  // The first update is the full build, even of nothing.
  EXPECT_TRUE(empty.Update());
  EXPECT_FALSE(empty.Update());
  EXPECT_EQ(empty.GetStatisticsText(),
            "Scene graph contains: \n"
            "   0 edges in 0 vas min 0 max 0 avg 0\n"
            "   0 faces 0 triangles in 0 vas min 0 max 0 avg 0\n"
            "   0 components 0 instances 0 leaf nodes 0 total nodes\n"
            "\n"
            "Traversal contains: \n"
            "   0 edges in 0 vas min 0 max 0 avg 0\n"
            "   0 faces 0 triangles in 0 vas min 0 max 0 avg 0\n"
            "   0 components 0 instances 0 leaf nodes 0 total nodes\n");
  // The array still holds the first model's figures, so the zeros prove that all eleven entries
  // are written.
  empty.GetStatistics(numbers);
  EXPECT_EQ(std::vector<int>(numbers, numbers + 11), std::vector<int>(11, 0));
}

// Keeps every model-view matrix loaded.
struct MatrixRecorder : mirova::testing::NullDrawingHelper {
  void LoadMatrix(uint32_t mode, const double m[16]) override {
    // 5888 is OpenGL's GL_MODELVIEW; other matrix modes are passed over. The sixteen values are
    // copied, so the caller's array need not outlive the call.
    if (mode == 5888) matrices.emplace_back(m, m + 16);
  }
  std::vector<std::vector<double>> matrices;
};

TEST(RecursiveTraversalDisplayLists, MatricesThroughAnImmediateSinkMatchEigen) {
  SceneTestModel m;
  Scene scene(&m.model);
  const CViewDefinition view = WideView();
  MatrixRecorder recorder;
  scene.Update();
  scene.BeginFrame(&recorder, &view);
  using Matrix = Eigen::Matrix4d;
  // Read after BeginFrame has set the view and before the walk, and copied into a matrix of its
  // own, so later changes to the matrix state don't reach it. Eigen stores by column unless told
  // otherwise, which fits the column-major arrays mapped here.
  const Matrix viewMatrix = Eigen::Map<const Matrix>(scene.GetSceneGraph().GetMatrixState().GetModelView().a);
  auto placed = [&](const CComponentInstance* instance) {
    double a[16];
    instance->GetTransform().GetColumnMajor(a);
    // The product is turned into a Matrix before returning. A bare Eigen expression would still
    // refer to the local array a.
    return Matrix(viewMatrix * Eigen::Map<const Matrix>(a));
  };
  RenderPacketSink sink;
  // With an immediate helper the sink passes packets on as they are submitted, so the recorder
  // receives the matrices in the order of the walk.
  sink.SetImmediateHelper(&recorder);
  RecursiveTraversalDisplayLists walk;
  scene.StartTraversal(walk, &sink);
  EXPECT_TRUE(scene.Traverse(walk));
  scene.EndFrame();
  // Each placed instance is followed by the view matrix again, as the walk returns to the root's
  // space before it goes on to the next.
  const std::vector<Matrix> expected = {placed(m.plain), viewMatrix, placed(m.image),
                                        viewMatrix,      placed(m.mirrored), viewMatrix};
  ASSERT_EQ(recorder.matrices.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    const Matrix got = Eigen::Map<const Matrix>(recorder.matrices[i].data());
    // The allowance grows with the matrix: if the largest expected entry is 300, it is 1e-9 * 301,
    // or 3.01e-7. The 1 keeps it above zero for a matrix of tiny entries.
    EXPECT_LE((got - expected[i]).cwiseAbs().maxCoeff(), 1e-9 * (1 + expected[i].cwiseAbs().maxCoeff())) << i;
  }
  // Recorded instead, the matrices collapse and Box's empty clip brackets
  // vanish: the root's plane around the view matrix is left.
  RenderPacketSink queued;
  scene.BeginFrame(&recorder, &view);
  // The same walk object serves again; StartTraversal points it at the new sink, which has no
  // immediate helper and therefore queues.
  scene.StartTraversal(walk, &queued);
  scene.Traverse(walk);
  scene.EndFrame();
  for (int q = 0; q < PacketQueue::kCount; ++q) {
    RenderPacketQueue& queue = queued.GetQueue(q);
    // Each queue gets its own copy of the bracket, so that a stage can replay its queue alone. The
    // order matters: the clip plane is pushed before the matrix and popped last.
    ASSERT_EQ(queue.GetCount(), 3u) << q;
    EXPECT_EQ(queue.GetAt(0)->GetKind(), PacketKind::kPushClipPlane);
    EXPECT_EQ(queue.GetAt(1)->GetKind(), PacketKind::kModelViewMatrix);
    EXPECT_EQ(queue.GetAt(2)->GetKind(), PacketKind::kPopClipPlane);
    // Clip planes and matrices are state, so a queue with three packets still counts as having no
    // geometry.
    EXPECT_FALSE(queue.HasGeometry()) << q;
  }
}

}  // namespace
}  // namespace vellomar::graphics
