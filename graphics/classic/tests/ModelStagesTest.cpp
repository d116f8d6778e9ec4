// The display-list stage's queue switches and counts, and when a frame wants
// face shadows, without GL: the scene is walked over a null drawing helper.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "common/serialization/dib.h"
#include "graphics/classic/item_buffer.h"
#include "graphics/classic/render_model.h"
#include "graphics/classic/renderer.h"
#include "graphics/classic/root_render_stages.h"
#include "graphics/classic/scene.h"
#include "graphics/classic/tests/ClassicTestSupport.h"
#include "graphics/scene_graph/render_packet.h"
#include "graphics/shadows/shadow_master.h"
#include "model/components/background_image.h"
#include "model/core/selection_set.h"
#include "model/operations/tests/OperationsFixtures.h"
#include "model/scenes/rendering_options.h"
#include "model/scenes/shadow_info.h"
#include "model/scenes/view_definition.h"
#include "model/topology/vertex.h"
#include "testsupport/NullDrawingHelper.h"

namespace vellomar::graphics {
namespace {

using mirova::geometry::CPoint3d;
using mirova::geometry::CUnitVector3d;

// The loop first sets up a model for which the answer is true; a row then makes its change and
// states the answer. A mask of -1 has all detail bits set, while 0x3F leaves just the low six,
// which the second row expects to be too few.
TEST(RenderContextFaceShadows, AllConditionsMustHold) {
  struct Case {
    const char* name;
    std::function<void(CVellomarModel&)> setUp;
    int32_t detailMask;
    bool expected;
  };
  const Case cases[] = {
      {"shadows on all faces", [](CVellomarModel&) {}, -1, true},
      {"detail without face shadows", [](CVellomarModel&) {}, 0x3F, false},
      {"wireframe", [](CVellomarModel& m) { m.GetRenderingOptions()->SetRenderMode(0); }, -1, false},
      {"x-ray", [](CVellomarModel& m) { m.GetRenderingOptions()->SetModelTransparency(true); }, -1, false},
      {"matched photo", [](CVellomarModel& m) { m.SetBackgroundImage(new CBackgroundImage); }, -1, false},
      {"matched photo switched off",
       [](CVellomarModel& m) {
         // The picture alone stops face shadows, as the row above expects; with photo matching
         // switched off the same picture no longer does.
         m.SetBackgroundImage(new CBackgroundImage);
         m.GetRenderingOptions()->SetMatchPhotoEnabled(false);
       },
       -1, true},
      {"not on all faces", [](CVellomarModel& m) { m.GetShadowInfo()->SetDisplayOnAllFacesQuiet(false); }, -1, false},
      {"shadows off", [](CVellomarModel& m) { m.GetShadowInfo()->SetDisplayShadowsQuiet(false); }, -1, false},
  };
  for (const Case& c : cases) {
    testing::HeldModel model;
    // Set before the row's own change, so that the last two rows can turn one of them off again.
    model->GetShadowInfo()->SetDisplayShadowsQuiet(true);
    model->GetShadowInfo()->SetDisplayOnAllFacesQuiet(true);
    c.setUp(*model.get());
    RenderContext context;
    context.model = model.get();
    context.params.detailMask = c.detailMask;
    EXPECT_EQ(context.WantsFaceShadows(), c.expected) << c.name;
    EXPECT_EQ(context.GetRenderingOptions(), model->GetRenderingOptions());
    model->SetBackgroundImage(nullptr);
  }
}

// A cube in the root and one placed in a definition, so that every queue
// gets matrix packets.
struct ModelStagesWorld : operationstest::Wall {
  ModelStagesWorld() : Wall(false), stages(&master, &itemBuffer, nullptr, nullptr, nullptr) {
    model.AddRef();
    CComponentDefinition* box = CComponentDefinition::CreateNamed(u"Box", DefinitionKind::kComponent);
    root->GetDefinitionList()->Add(box);
    CVertex* b[4] = {new CVertex(CPoint3d(0, 0, 0)), new CVertex(CPoint3d(1, 0, 0)), new CVertex(CPoint3d(1, 1, 0)),
                     new CVertex(CPoint3d(0, 1, 0))};
    operationstest::AddFace(box, {b[0], b[1], b[2], b[3]});
    Place(box, root, operationstest::Move(3, 3, 1));
    scene = std::make_unique<Scene>(&model);
    stages.SetScene(scene.get());
    view.SetViewportSize(800, 600);
    view.SetCameraLookAt(CPoint3d(5, -20, 15), CPoint3d(5, 5, 0), CUnitVector3d(0, 0, 1));
    view.SetNearFar(1, 1000, true);
  }
  // Runs before the members are destroyed, so the picture is taken off while the scene and the
  // model still exist.
  ~ModelStagesWorld() { model.SetBackgroundImage(nullptr); }

  // Runs the display-list stage once, as one frame. All queues are emptied and switched on first,
  // so a queue found off afterwards was switched off by the stage, and packets of an earlier build
  // are not counted.
  void Build(FrameStatistics* statistics = nullptr) {
    RenderPacketSink& sink = stages.GetSink();
    for (int i = 0; i < PacketQueue::kCount; ++i) {
      sink.GetQueue(i).Clear();
      sink.SetQueueEnabled(i, true);
    }
    RenderContext context;
    context.model = &model;
    context.drawingHelper = &helper;
    context.viewDefinition = &view;
    context.statistics = statistics;
    // The scene is updated after the case's edits to the model and before the frame begins.
    // BeginFrame gets the same helper, view and params as the context, and the stage runs before
    // EndFrame.
    scene->Update();
    scene->BeginFrame(&helper, &view, context.params);
    stages.GetRenderModel().GetBuildDisplayLists().Render(context);
    scene->EndFrame();
  }
  std::vector<bool> Enabled() {
    std::vector<bool> enabled;
    for (int i = 0; i < PacketQueue::kCount; ++i) enabled.push_back(stages.GetSink().IsQueueEnabled(i));
    return enabled;
  }

  // The order of these members matters. The constructor hands stages the addresses of master and
  // itemBuffer, so both must be built before it and outlive it. The scene comes later, so it is
  // destroyed first, while the inherited model is still there.
  ShadowMaster master;
  ItemBuffer itemBuffer;
  RootRenderStages stages;
  std::unique_ptr<Scene> scene;
  CViewDefinition view;
  mirova::testing::NullDrawingHelper helper;
};

TEST(BuildDisplayListsStage, QueuesAreSwitchedByTheFrameAndEmptyOnesDropped) {
  struct Case {
    const char* name;
    std::function<void(ModelStagesWorld&)> setUp;
    std::vector<bool> enabled;  // queues 0 to 10
    std::vector<int> kept;      // the queues left with packets
  };
  // Silhouettes are switched off along with the edges; with both gone the rows expect queue 3 to
  // be off, unless something is selected.
  auto hideEdges = [](ModelStagesWorld& w) {
    w.model.GetRenderingOptions()->SetEdgeDisplayMode(0);
    w.model.GetRenderingOptions()->SetDrawSilhouettes(false);
  };
  // Queues 1, 2, 7 and 8 are off by default. Rows below switch them on one at a time: 1 by face
  // shadows, 2 by back edges, 7 by the photo overlay and 8 by a selection.
  const std::vector<bool> usual = {true, false, false, true, true, true, true, false, false, true, true};
  const Case cases[] = {
      {"defaults", [](ModelStagesWorld&) {}, usual, {0, 3}},
      {"edges hidden, nothing selected", hideEdges,
       {true, false, false, false, true, true, true, false, false, true, true}, {0}},
      {"edges hidden, something selected",
       [&](ModelStagesWorld& w) {
         // With a selection queue 3 is on although edges are hidden, but nothing is drawn from it:
         // it is among the enabled queues and not among the kept ones, 0 and 8.
         hideEdges(w);
         w.model.GetSelectionSet()->Add(w.face);
       },
       {true, false, false, true, true, true, true, false, true, true, true}, {0, 8}},
      {"back edges", [](ModelStagesWorld& w) { w.model.GetRenderingOptions()->SetDrawBackEdges(true); },
       {true, false, true, true, true, true, true, false, false, true, true}, {0, 2, 3}},
      {"face shadows",
       [](ModelStagesWorld& w) {
         w.model.GetShadowInfo()->SetDisplayShadowsQuiet(true);
         w.model.GetShadowInfo()->SetDisplayOnAllFacesQuiet(true);
       },
       {true, true, false, true, true, true, true, false, false, true, true}, {0, 1, 3}},
      {"photo overlay",
       [](ModelStagesWorld& w) {
         w.model.SetBackgroundImage(new CBackgroundImage);
         w.model.GetRenderingOptions()->SetPhotomatchDrawOverlay(true);
       },
       {true, false, false, true, true, true, true, true, false, true, true}, {0, 3, 7}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new world for each case, so one row's settings cannot reach the next.
    ModelStagesWorld world;
    c.setUp(world);
    FrameStatistics statistics;
    world.Build(&statistics);
    // Whole lists are compared, so a new queue means one more entry in every row.
    EXPECT_EQ(world.Enabled(), c.enabled);
    RenderPacketSink& sink = world.stages.GetSink();
    // Only queues with something to draw keep their packets.
    std::vector<int> kept;
    // Enabled does not mean kept: queues 4, 5, 6, 9 and 10 are expected on in all the rows, yet
    // none of the rows keeps them.
    for (int i = 0; i < PacketQueue::kCount; ++i)
      if (sink.GetQueue(i).GetCount() > 0) kept.push_back(i);
    EXPECT_EQ(kept, c.kept);
    // The counts are taken before the state-only queues go: the lines queue
    // held the instance's matrices only.
    EXPECT_EQ(statistics.queuePacketCounts[PacketQueue::kOpaqueFaces],
              static_cast<int32_t>(sink.GetQueue(PacketQueue::kOpaqueFaces).GetCount()));
    EXPECT_GT(statistics.queuePacketCounts[PacketQueue::kLines], 0);
    EXPECT_EQ(sink.GetQueue(PacketQueue::kLines).GetCount(), 0u);
  }
}

}  // namespace
}  // namespace vellomar::graphics
