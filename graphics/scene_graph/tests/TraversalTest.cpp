// Walks of the scene graph: the recursive descent's order and culling, the
// face-camera turn, clip planes on the drawing helper against Eigen, the
// section-clip state's limits, and the render packets' queues.
#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <string>
#include <vector>

#include "common/geometry/matrix4x4.h"
#include "graphics/scene_graph/component_instance_node.h"
#include "graphics/scene_graph/component_node.h"
#include "graphics/scene_graph/recursive_traversal.h"
#include "graphics/scene_graph/render_packet.h"
#include "graphics/scene_graph/scene_graph.h"
#include "graphics/scene_graph/tests/SceneTestModel.h"
#include "model/components/component_behavior.h"
#include "model/core/undo_manager.h"
#include "model/core/undo_recording.h"
#include "model/scenes/rendering_options.h"
#include "model/scenes/view_definition.h"
#include "testsupport/NullDrawingHelper.h"

namespace vellomar::graphics {
namespace {

using mirova::geometry::CMatrix4x4;
using mirova::geometry::CPlane3d;
using mirova::geometry::CPoint3d;
using mirova::geometry::CTransform;
using mirova::geometry::CUnitVector3d;
using testing::SceneTestModel;
using TraversalMatrix = Eigen::Matrix4d;

// Eigen's Matrix4d stores its values by column, so the 16 doubles are taken in column-major order.
// Returning by value copies them, so the source array may go away afterwards.
TraversalMatrix TraversalToEigen(const double* a) { return Eigen::Map<const TraversalMatrix>(a); }
TraversalMatrix TraversalToEigen(const CTransform& t) {
  CMatrix4x4 m;
  t.GetColumnMajor(m.a);
  return TraversalToEigen(m.a);
}

// Looking down on the whole model.
CViewDefinition WideView() {
  CViewDefinition view;
  view.SetViewportSize(800, 600);
  // The eye stands 300 above the point it looks at, with +y up in the picture.
  view.SetCameraLookAt(CPoint3d(15, 25, 300), CPoint3d(15, 25, 0), CUnitVector3d(0, 1, 0));
  view.SetNearFar(1, 1000, true);
  return view;
}

// Records the kinds visited, and for each definition reached whether its
// subtree is still frustum-tested.
struct RecordingWalk : RecursiveTraversalImmediate {
  // The entry is recorded before the base class does its work, which gives the list
  // parent-before-child order. The descent happens in the base call, so leaving it out would end
  // the walk at the first node.
  void Visit(BaseNode* node) override {
    std::string entry = node->GetTypeName();
    if (node->GetType() == NodeKind::kComponentDefinitionNode)
      entry += GetSceneGraph()->GetInstancePath().NeedsFrustumTest() ? "(test)" : "(inside)";
    if (node->GetType() == NodeKind::kComponentInstanceNode)
      instances.push_back(static_cast<ComponentInstanceNode*>(node)->GetInstance());
    visits.push_back(entry);
    RecursiveTraversalImmediate::Visit(node);
  }
  std::vector<std::string> visits;
  std::vector<const CComponentInstance*> instances;
  std::vector<const CComponentInstance*> drawn;
};

struct Walked {
  Walked() {
    // The model is set and the registry updated before any walk, so every test starts from a graph
    // that knows its model.
    graph.SetModel(&m.model);
    graph.GetRegistry().Update();
  }
  // One whole frame: BeginFrame sets up the helper, view and limits, Start ties the walk to the
  // graph, and only then does Traverse run.
  void Walk(RecursiveTraversalBase& walk, const CViewDefinition& view, const FrameParams& params = FrameParams()) {
    graph.BeginFrame(&helper, &view, params);
    walk.Start(&graph, nullptr);
    graph.Traverse(walk);
    graph.GetInstancePath().PopFadeMode();
  }
  SceneTestModel m;
  // Declared after the model it points to, so it is destroyed first.
  SceneGraph graph;
  mirova::testing::NullDrawingHelper helper;
};

TEST(RecursiveTraversal, VisitsTheComponentStructureInOrder) {
  Walked w;
  RecordingWalk walk;
  w.Walk(walk, WideView());
  const std::vector<std::string> expected = {
      "kComponentNode", "kComponentInstanceGroups",
      // Plain and image share a group; the hidden instance goes no further.
      "kComponentInstanceGroup", "kComponentInstanceNode", "kComponentDefinitionNode(inside)",
      "kComponentInstanceGroups", "kComponentInstanceNode", "kComponentDefinitionNode(inside)",
      "kComponentInstanceGroups", "kComponentInstanceGroup", "kComponentInstanceNode",
      "kComponentDefinitionNode(inside)", "kComponentInstanceGroups", "kComponentInstanceGroup",
      "kComponentInstanceNode"};
  EXPECT_EQ(walk.visits, expected);
  // Four instances are visited but only three definitions follow above, because the hidden
  // instance stops at its own node. The definitions are all marked inside, since this view takes
  // in the whole model.
  EXPECT_EQ(walk.instances, (std::vector<const CComponentInstance*>{w.m.plain, w.m.image, w.m.mirrored, w.m.hidden}));
  // Every stack is back where it was.
  EXPECT_EQ(w.graph.GetMatrixState().GetTransformDepth(), 1u);
  // A push without its pop during the walk would show here or in the checks beside it.
  EXPECT_TRUE(w.graph.GetInstancePath().IsAtRoot());
  EXPECT_TRUE(w.graph.GetSectionClip().IsEmpty());
}

TEST(RecursiveTraversal, CullsByFrustumAndPixelSize) {
  Walked w;
  // A narrow parallel view on the plain instance alone.
  CViewDefinition narrow;
  // With a square viewport, a height of 3 around (5.5, 20.5) spans x from 4 to 7 and y from 19 to
  // 22.
  narrow.SetViewportSize(100, 100);
  narrow.SetCameraLookAt(CPoint3d(5.5, 20.5, 10), CPoint3d(5.5, 20.5, 0), CUnitVector3d(0, 1, 0));
  narrow.SetNearFar(1, 100, true);
  narrow.SetPerspective(false);
  narrow.SetHeight(3);
  RecordingWalk walk;
  w.Walk(walk, narrow);
  // The one definition reached lies wholly inside the view, so it counts as inside and none is
  // left that still needs testing.
  const auto definitions = std::count(walk.visits.begin(), walk.visits.end(), "kComponentDefinitionNode(inside)");
  EXPECT_EQ(definitions, 1);
  EXPECT_EQ(std::count(walk.visits.begin(), walk.visits.end(), "kComponentDefinitionNode(test)"), 0);

  // Pixel culling: a unit box is about 13 pixels wide in the wide view.
  struct Case {
    int32_t minGroupPixels;
    long reached;
  };
  // At about 13 pixels a box passes limits of 0 and 5 and fails 40, where no definition is
  // reached. Each limit gets a new walk, because the recorded visits add up.
  for (const Case c : {Case{0, 3}, Case{5, 3}, Case{40, 0}}) {
    RecordingWalk sized;
    FrameParams params;
    params.minGroupPixels = c.minGroupPixels;
    w.Walk(sized, WideView(), params);
    EXPECT_EQ(std::count(sized.visits.begin(), sized.visits.end(), "kComponentDefinitionNode(inside)"), c.reached)
        << c.minGroupPixels;
  }
}

TEST(RecursiveTraversal, HiddenInstancesAreWalkedOnlyOnTheEditPath) {
  Walked w;
  w.m.model.GetEditPath().PushInstance(w.m.hidden);
  RecordingWalk walk;
  w.Walk(walk, WideView());
  // One more than the three of an ordinary walk: being on the edit path lets the hidden instance
  // lead on to its definition.
  EXPECT_EQ(std::count(walk.visits.begin(), walk.visits.end(), "kComponentDefinitionNode(inside)"), 4);
}

// Counts the entity notices heard.
struct NoticeCounter : mirova::IObserver {
  // The notification centre is shared by the whole process, so the destructor has to remove the
  // observer; otherwise the centre would be left pointing at a dead object.
  NoticeCounter() { CNotificationCenter::GetInstance().AddObserver(kEntityChangedNotification, this); }
  ~NoticeCounter() override { CNotificationCenter::GetInstance().RemoveObserver(this); }
  void OnNotification(const char*, void*) override { ++count; }
  int count = 0;
};

TEST(RecursiveTraversal, FaceCameraInstancesTurnWithoutUndoOrNotice) {
  Walked w;
  w.m.box->GetBehavior()->SetAlwaysFaceCamera(true);
  CViewDefinition side;
  side.SetViewportSize(400, 400);
  side.SetCameraLookAt(CPoint3d(-20, -10, 0.5), CPoint3d(10, 20, 0.5), CUnitVector3d(0, 0, 1));
  side.SetNearFar(1, 500, true);
  // Taken by value, since the walk changes the instance's own transform in place.
  const CTransform before = w.m.plain->GetTransform();
  CUndoManager& undo = *w.m.model.GetUndoManager();
  const bool couldUndo = undo.CanUndo();
  // The counter starts only after the behaviour has been set, so it hears the walk and not the
  // setup.
  NoticeCounter notices;
  RecordingWalk walk;
  w.Walk(walk, side);
  EXPECT_FALSE(w.m.plain->GetTransform().IsEqual(before));
  // The instance turns about its own origin: the transform must differ while the origin stays
  // within 1e-9.
  EXPECT_TRUE(w.m.plain->GetTransform().GetOrigin().IsEqual(before.GetOrigin(), 1e-9));
  EXPECT_EQ(undo.CanUndo(), couldUndo);
  EXPECT_EQ(notices.count, 0);
  // Undo recording must be on when the walk is over, so that later edits are recorded.
  EXPECT_TRUE(IsUndoRecording());
}

// Keeps the clip-plane and matrix calls.
struct ClipRecorder : mirova::testing::NullDrawingHelper {
  void SetClipPlane(int index, const double plane[4]) override {
    planes.push_back({double(index), plane[0], plane[1], plane[2], plane[3]});
  }
  // Switching on records the index and switching off records -1 - index, so that plane 0 has two
  // distinct entries, 0 and -1. Plane 5 switched off is -6.
  void SetClipPlaneEnabled(int index, bool on) override { enables.push_back(on ? index : -1 - index); }
  // The array parameter is really a pointer, so the 16 values are copied out during the call.
  void LoadMatrix(uint32_t, const double m[16]) override { matrices.emplace_back(m, m + 16); }
  std::vector<std::vector<double>> planes;
  std::vector<int> enables;
  std::vector<std::vector<double>> matrices;
};

// The plane moved by -0.001 in eye space and carried back, by Eigen.
Eigen::RowVector4d ExpectedClip(const CPlane3d& plane, const TraversalMatrix& modelView) {
  // A plane is a row vector and goes to eye space through the inverse matrix, because its product
  // with a point must stay the same. The way back uses the matrix itself. Where the matrix's last
  // row is 0, 0, 0, 1, the round trip comes to d - 0.001 with the normal unchanged.
  Eigen::RowVector4d eye = Eigen::RowVector4d(plane.a, plane.b, plane.c, plane.d) * modelView.inverse();
  eye(3) -= 0.001;
  return eye * modelView;
}

TEST(RecursiveTraversal, ClipPlanesAreMovedInEyeSpace) {
  Walked w;
  ClipRecorder recorder;
  const CViewDefinition view = WideView();
  w.graph.BeginFrame(&recorder, &view);
  // Read after BeginFrame and before the walk, while the model-view matrix holds only the view and
  // no instance's transform.
  const TraversalMatrix viewMatrix = TraversalToEigen(w.graph.GetMatrixState().GetModelView().a);
  RecursiveTraversalImmediate walk;
  walk.Start(&w.graph, nullptr);
  w.graph.Traverse(walk);
  // The root's plane, then Box's under each drawn instance.
  const std::vector<std::pair<CPlane3d, TraversalMatrix>> expected = {
      {w.m.rootPlane->GetPlane(), viewMatrix},
      {w.m.boxPlane->GetPlane(), viewMatrix * TraversalToEigen(w.m.plain->GetTransform())},
      {w.m.boxPlane->GetPlane(), viewMatrix * TraversalToEigen(w.m.mirrored->GetTransform())}};
  ASSERT_EQ(recorder.planes.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    const Eigen::RowVector4d want = ExpectedClip(expected[i].first, expected[i].second);
    const std::vector<double>& got = recorder.planes[i];
    // Box's plane takes index 1 both times, as the first instance gives it back before the second
    // is entered.
    EXPECT_EQ(got[0], i == 0 ? 0 : 1) << i;
    // The slack grows with the expected value, since the offsets can be much larger than the
    // normal's components.
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(got[1 + k], want(k), 1e-9 * (1 + std::abs(want(k)))) << i << " " << k;
  }
  // The root's plane is the first switched on and the last switched off, so it stays in force
  // around all the others.
  EXPECT_EQ(recorder.enables.front(), 0);
  EXPECT_EQ(recorder.enables.back(), -1);
  EXPECT_TRUE(w.graph.GetSectionClip().IsEmpty());

  // No cuts shown: no clip plane.
  w.m.model.GetRenderingOptions()->SetSectionDisplayMode(kSectionDisplayPlanes);
  // A new recorder is used because the first already holds calls, and emptiness is what is tested
  // here.
  ClipRecorder none;
  w.graph.BeginFrame(&none, &view);
  walk.Start(&w.graph, nullptr);
  w.graph.Traverse(walk);
  EXPECT_TRUE(none.planes.empty());
  EXPECT_TRUE(none.enables.empty());
}

TEST(RecursiveTraversal, SixOfSevenNestedPlanesAreApplied) {
  testentities::TestModel m;
  CComponent* holder = m.root;
  // Each pass makes a definition with a triangle and an active section plane, puts an instance of
  // it in the previous one, and then becomes the holder itself. Seven passes therefore nest seven
  // planes.
  for (int i = 0; i < 7; ++i) {
    CComponentDefinition* level = CComponentDefinition::CreateNamed(u"Level", DefinitionKind::kComponent);
    m.root->GetDefinitionList()->Add(level);
    operationstest::AddFace(level, {new CVertex(CPoint3d(0, 0, 0)), new CVertex(CPoint3d(1, 0, 0)),
                                    new CVertex(CPoint3d(0, 1, 0))});
    auto* plane = new CSectionPlane;
    // This plane keeps z >= -10, so the triangles at z = 0 are on the side that is kept.
    plane->SetPlane(CPlane3d(0, 0, 1, 10));
    level->AddEntity(plane);
    level->SetActiveSectionPlane(plane);
    auto* instance = new CComponentInstance;
    holder->AddEntity(instance);
    level->AddInstance(instance);
    holder = level;
  }
  SceneGraph graph;
  graph.SetModel(&m.model);
  ClipRecorder recorder;
  const CViewDefinition view = WideView();
  graph.BeginFrame(&recorder, &view);
  RecursiveTraversalImmediate walk;
  walk.Start(&graph, nullptr);
  graph.Traverse(walk);
  std::vector<double> indices;
  for (const auto& call : recorder.planes) indices.push_back(call[0]);
  // The seventh plane causes no call at all: it neither replaces an earlier one nor gets an index
  // of its own.
  EXPECT_EQ(indices, (std::vector<double>{0, 1, 2, 3, 4, 5}));
  // Each index is switched off again, innermost first.
  EXPECT_EQ(recorder.enables, (std::vector<int>{0, 1, 2, 3, 4, 5, -6, -5, -4, -3, -2, -1}));
  EXPECT_TRUE(graph.GetSectionClip().IsEmpty());
}

TEST(SectionClipState, ClassifiesBoxesAndRefusesWhenDisabled) {
  MatrixState matrices;
  SectionClipState state;
  state.SetMatrixState(&matrices);
  CSectionPlane plane;
  plane.SetPlane(CPlane3d(0, 0, 1, -1));  // keeps z >= 1
  const mirova::geometry::CBoundingBox3d unit(0, 1, 0, 1, 0, 1);
  // With no plane pushed nothing can be cut away, so any box counts as kept.
  EXPECT_EQ(state.ClassifyBounds(unit), 1);
  // The plane is pushed under a move of 5 in z, so its local z = 1 becomes z = 6 in model space.
  // It has to stay there after the transform is popped.
  matrices.PushTransform(operationstest::Move(0, 0, 5));
  CPlane3d local;
  int index = -1;
  ASSERT_TRUE(state.PushSectionPlane(&plane, local, index));
  EXPECT_EQ(index, 0);
  EXPECT_TRUE(state.NeedsSectionTest());
  matrices.PopTransform();
  // In model space the plane is z = 6.
  struct Case {
    double z;
    int expected;
  };
  // The boxes reach 0.25 either side of z. The first spans 6.25 to 6.75 and is kept, the second
  // 5.75 to 6.25 and is crossed by the plane, and the third 1.75 to 2.25 and is cut away.
  for (const Case c : {Case{6.5, 1}, Case{6.0, 0}, Case{2, -1}}) {
    const mirova::geometry::CBoundingBox3d box(0, 1, 0, 1, c.z - 0.25, c.z + 0.25);
    EXPECT_EQ(state.ClassifyBounds(box), c.expected) << c.z;
  }
  EXPECT_EQ(state.GetLastIndex(), 0);
  EXPECT_TRUE(state.PopSectionPlane(index));
  // The second pop of the same index finds nothing and reports it with false.
  EXPECT_FALSE(state.PopSectionPlane(index));
  state.SetEnabled(false);
  // A disabled state refuses the plane and stays empty, so no index is handed out that would need
  // a pop.
  EXPECT_FALSE(state.PushSectionPlane(&plane, local, index));
  EXPECT_EQ(state.GetLastIndex(), -1);
  EXPECT_TRUE(state.IsEmpty());
}

// Counts its draws and its deletion.
struct CountedPacket : RenderPacket {
  explicit CountedPacket(int* deleted) : deleted_(deleted) {}
  ~CountedPacket() override { ++*deleted_; }
  void Draw(mirova::gl::IDrawingHelper&) override { ++draws; }
  int draws = 0;
  // Points to a counter in the test, which must outlive the packet because the destructor writes
  // to it.
  int* deleted_;
};

TEST(RenderPackets, StatePacketsCollapseInEveryEnabledQueue) {
  const double identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  const double plane[4] = {0, 0, 1, 0};
  RenderPacketSink sink;
  // The queue is switched off before any packet arrives, so it should stay empty throughout.
  sink.SetQueueEnabled(PacketQueue::kEdges, false);
  RenderPacketQueue& faces = sink.GetQueue(PacketQueue::kOpaqueFaces);

  sink.AddStatePacket(new MVMatrixRenderPacket(identity));
  auto* second = new MVMatrixRenderPacket(identity);
  sink.AddStatePacket(second);
  // Two matrices with nothing drawn between them leave only the later one, as the first would have
  // no effect.
  ASSERT_EQ(faces.GetCount(), 1u);
  EXPECT_EQ(faces.Last(), second);
  // The queues share one packet rather than copies, with one reference for each queue that is
  // enabled.
  EXPECT_EQ(second->GetRefCount(), PacketQueue::kCount - 1);
  EXPECT_EQ(sink.GetQueue(PacketQueue::kEdges).GetCount(), 0u);

  // An empty clip bracket vanishes with the matrix before it.
  sink.AddStatePacket(new PushClipPlanePacket(0, plane));
  EXPECT_TRUE(faces.HasOpenClipPlanes());
  sink.AddStatePacket(new PopClipPlanePacket(0));
  // The push and pop enclose nothing and cancel out. The matrix then has nothing left to act on
  // and goes too, which empties the queue.
  EXPECT_EQ(faces.GetCount(), 0u);
  EXPECT_FALSE(faces.HasOpenClipPlanes());

  // With something drawn under it, the bracket stays.
  int deleted = 0;
  sink.AddStatePacket(new PushClipPlanePacket(1, plane));
  sink.Submit(PacketQueue::kOpaqueFaces, new CountedPacket(&deleted));
  sink.AddStatePacket(new PopClipPlanePacket(1));
  // The three are the push, the drawn packet and the pop, in that order.
  EXPECT_EQ(faces.GetCount(), 3u);
  EXPECT_TRUE(faces.HasGeometry());
  // State packets alone do not count as geometry: this queue received the bracket but no drawing.
  EXPECT_FALSE(sink.GetQueue(PacketQueue::kLines).HasGeometry());
  sink.ClearAll();
  // The sink takes over a submitted packet, and clearing it destroys the packet once.
  EXPECT_EQ(deleted, 1);
  // Removing from an empty queue must do no harm and leave it without a last packet.
  faces.RemoveLast();
  EXPECT_EQ(faces.Last(), nullptr);

  // An immediate sink draws and drops at once.
  ClipRecorder recorder;
  sink.SetImmediateHelper(&recorder);
  auto* packet = new CountedPacket(&deleted);
  sink.Submit(PacketQueue::kOpaqueFaces, packet);
  // The count rises from 1 to 2 within Submit, so the packet is already gone and its pointer must
  // not be used again.
  EXPECT_EQ(deleted, 2);
  sink.AddStatePacket(new PushClipPlanePacket(2, plane));
  sink.AddStatePacket(new MVMatrixRenderPacket(identity));
  // State packets also bypass the queues now: the plane and the matrix reach the recorder once
  // each, and nothing is stored.
  EXPECT_EQ(faces.GetCount(), 0u);
  EXPECT_EQ(recorder.planes.size(), 1u);
  EXPECT_EQ(recorder.matrices.size(), 1u);
}

}  // namespace
}  // namespace vellomar::graphics
