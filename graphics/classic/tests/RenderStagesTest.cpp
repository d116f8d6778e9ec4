// The stage tree: its fixed order, the run loop, every stage's condition,
// the model group's frame work and the matrix-state savers.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>
#include <typeinfo>
#include <vector>

#include "common/gl/vertex_attrib_helper.h"
#include "common/serialization/dib.h"
#include "graphics/classic/classic_renderer.h"
#include "graphics/classic/matrix_state_saver.h"
#include "graphics/classic/render_model.h"
#include "graphics/classic/renderer.h"
#include "graphics/classic/root_render_stages.h"
#include "graphics/classic/scene.h"
#include "graphics/classic/tests/ClassicTestSupport.h"
#include "graphics/scene_graph/render_packet.h"
#include "graphics/shadows/shadow_master.h"
#include "model/components/background_image.h"
#include "model/scenes/rendering_options.h"
#include "model/scenes/shadow_info.h"

namespace vellomar::graphics {
namespace {

using testing::HeldModel;
using testing::LogStage;
using testing::RecordingContext;

// A packet with an empty Draw. The tests only ask whether a queue holds something, so it never
// needs geometry or a real drawing helper.
class StageTestPacket : public RenderPacket {
 public:
  void Draw(mirova::gl::IDrawingHelper& /*helper*/) override {}
};

// Lists the dynamic type of each child in group order. typeid on the dereferenced pointer looks
// through the RenderStage base because the class is polymorphic, and type_info objects live until
// the program ends, so their addresses can be kept.
std::vector<const std::type_info*> StageTypesOf(const GroupRenderStage& group) {
  std::vector<const std::type_info*> types;
  for (RenderStage* child : group.GetChildren()) types.push_back(&typeid(*child));
  return types;
}

TEST(RootRenderStagesTest, TheRootAndModelChildrenStandInTheirFixedOrder) {
  std::vector<std::string> log;
  LogStage annotations("annotations", &log), activeTool("activeTool", &log), modelServices("modelServices", &log);
  ShadowMaster master;
  ItemBuffer itemBuffer;

  // With null for the three view stages only the built-in ones stand in the tree: 11 under the
  // root and 20 under the model group.
  RootRenderStages bare(&master, &itemBuffer, nullptr, nullptr, nullptr);
  // The condition tests further down address stages by their index in this list, so RenderModel is
  // Root(6) and ScreenEffect is Root(9). Moving a stage here means renumbering those calls as
  // well.
  const std::vector<const std::type_info*> rootTypes = {
      &typeid(FogStartRenderStage),        &typeid(DrawHorizonRenderStage),
      &typeid(WatermarkBackgroundRenderStage), &typeid(DrawGroundRenderStage),
      &typeid(MatchPhotoBackgroundRenderStage), &typeid(DesignAxisRenderStage),
      &typeid(RenderModel),                &typeid(MatchPhotoTextRenderStage),
      &typeid(FogStopRenderStage),         &typeid(ScreenEffectRenderStage),
      &typeid(WatermarkForegroundRenderStage)};
  EXPECT_EQ(StageTypesOf(bare.GetRoot()), rootTypes);
  // The ground plane type stands twice, at 12 and 14, on either side of the transparency stage at
  // 13. A type comparison can't tell the two apart, which is why they are also compared by address
  // below.
  std::vector<const std::type_info*> modelTypes = {
      &typeid(NorthDirectionRenderStage), &typeid(GroundShadowsRenderStage),
      &typeid(BuildDisplayListsRenderStage), &typeid(RenderOpaqueStage),
      &typeid(MatchPhotoForegroundStencilRenderStage), &typeid(MatchPhotoForegroundRenderStage),
      &typeid(EdgesRenderStage), &typeid(OtherStuffRenderStage),
      &typeid(SectionPlaneSymbolFillAndTextRenderStage), &typeid(SectionPlaneSymbolLinesRenderStage),
      &typeid(ActiveComponentPathRenderStage), &typeid(NonEdgeLinesRenderStage),
      &typeid(DrawGroundPlaneRenderStage), &typeid(TransparencyRenderStage),
      &typeid(DrawGroundPlaneRenderStage), &typeid(BackEdgesRenderStage),
      &typeid(NPREdgesRenderStage), &typeid(SelectionHighlightRenderStage),
      &typeid(CameraBoundsRenderStage), &typeid(ActiveComponentAxisRenderStage)};
  EXPECT_EQ(StageTypesOf(bare.GetRenderModel()), modelTypes);

  // The view's stages shift what follows them. Under the root, modelServices and activeTool take
  // 10 and 11 and push the foreground watermark from 10 to 12. Under the model, annotations takes
  // 12 and moves the ground planes from 12 and 14 to 13 and 15.
  RootRenderStages full(&master, &itemBuffer, &annotations, &activeTool, &modelServices);
  const std::vector<RenderStage*>& root = full.GetRoot().GetChildren();
  // An ASSERT, since the indexing below would read past the end of a shorter list.
  ASSERT_EQ(root.size(), 13u);
  EXPECT_EQ(root[10], &modelServices);
  EXPECT_EQ(root[11], &activeTool);
  EXPECT_EQ(typeid(*root[12]), typeid(WatermarkForegroundRenderStage));
  const std::vector<RenderStage*>& model = full.GetRenderModel().GetChildren();
  ASSERT_EQ(model.size(), 21u);
  EXPECT_EQ(model[12], &annotations);
  EXPECT_EQ(model[13], &full.GetRenderModel().GetFirstGroundPlane());
  EXPECT_EQ(model[15], &full.GetRenderModel().GetSecondGroundPlane());

  // The shadow master and the item buffer reach their stages.
  EXPECT_EQ(full.GetRenderModel().GetGroundShadows().GetShadowMaster(), &master);
  EXPECT_EQ(full.GetRenderModel().GetOpaque().GetFullShadows().GetShadowMaster(), &master);
  EXPECT_EQ(full.GetRenderModel().GetNPREdges().GetItemBuffer(), &itemBuffer);

  // Releasing reaches the view's stages through the groups.
  full.ReleaseResources();
  // Exactly one release each. The model group is itself a child of the root, so releasing it a
  // second time on its own would raise the count of annotations to 2.
  EXPECT_EQ(annotations.releases, 1);
  EXPECT_EQ(activeTool.releases, 1);
  EXPECT_EQ(modelServices.releases, 1);
}

// Only the first SetViewStages builds the tree. The second call offers a stage for all three
// slots, yet the root keeps its 11 children, with neither of its own slots filled, and the model
// group keeps the first annotation stage at index 12.
TEST(RootRenderStagesTest, ASecondSetViewStagesKeepsTheTree) {
  std::vector<std::string> log;
  LogStage first("first", &log), second("second", &log);
  ClassicRenderer renderer;
  renderer.SetViewStages(&first, nullptr, nullptr);
  RootRenderStages* root = renderer.GetRootStages();
  ASSERT_NE(root, nullptr);
  renderer.SetViewStages(&second, &second, &second);
  EXPECT_EQ(renderer.GetRootStages(), root);
  EXPECT_EQ(root->GetRoot().GetChildren().size(), 11u);
  EXPECT_EQ(root->GetRenderModel().GetChildren()[12], &first);
}

// SetScene hands the sink to the stages that record or replay packets. Under the model group that
// is every child, including the annotation stage which came from the view.
TEST(RootRenderStagesTest, AScenePointsTheRecordingStagesAtTheSink) {
  std::vector<std::string> log;
  LogStage annotations("annotations", &log);
  ShadowMaster master;
  ItemBuffer itemBuffer;
  RootRenderStages stages(&master, &itemBuffer, &annotations, nullptr, nullptr);
  HeldModel model;
  Scene scene(model.get());
  stages.SetScene(&scene);
  RenderPacketSink* sink = &stages.GetSink();
  for (RenderStage* child : stages.GetRenderModel().GetChildren()) EXPECT_EQ(child->GetSink(), sink);
  EXPECT_EQ(stages.GetRenderModel().GetBuildDisplayLists().GetScene(), &scene);
  EXPECT_EQ(stages.GetRenderModel().GetNPREdges().GetScene(), &scene);
  EXPECT_EQ(stages.GetDrawHorizon().GetSink(), sink);
  EXPECT_EQ(stages.GetDrawGround().GetSink(), sink);
  EXPECT_EQ(stages.GetDesignAxis().GetSink(), sink);
  const std::vector<RenderStage*>& root = stages.GetRoot().GetChildren();
  // The indices left out are 1, 3 and 5, the horizon, ground and design axes stages checked just
  // above. Index 6 is the model group: its children hold the sink while the group itself has none.
  for (size_t i : {0u, 2u, 4u, 6u, 7u, 8u, 9u, 10u}) EXPECT_EQ(root[i]->GetSink(), nullptr) << i;
}

// A group runs its children in push order, and a child whose ShouldRender refuses is passed over
// without stopping the ones after it. The list may grow while it is being run, so the run must
// neither trip over the new child nor reach it.
TEST(GroupRenderStageTest, RefusedChildrenAreSkippedAndOnePushedDuringARunWaits) {
  std::vector<std::string> log;
  LogStage a("a", &log), refused("refused", &log, false), b("b", &log), late("late", &log);
  GroupRenderStage group;
  group.Push(&a);
  // A null child is dropped on the way in, so four pushes leave three children and the run loop
  // needs no null check for this one. The refused stage counts, as refusal is decided per run and
  // not at the push.
  group.Push(nullptr);
  group.Push(&refused);
  group.Push(&b);
  EXPECT_EQ(group.GetChildren().size(), 3u);
  a.onRender = [&](const RenderContext&) {
    group.Push(&late);
    // Disarms itself so that the second run doesn't push late once more. It stands last because
    // the assignment replaces the function that is being run, along with its captures.
    a.onRender = nullptr;
  };
  HeldModel model;
  RenderContext context;
  context.model = model.get();
  // A refused child does not make the group's own result false.
  EXPECT_TRUE(RunRenderStage(group, context));
  EXPECT_EQ(log, (std::vector<std::string>{"a", "b"}));
  log.clear();
  // The same group again: the child appended during the first run is now part of the list, and it
  // comes last because Push appends.
  group.Render(context);
  EXPECT_EQ(log, (std::vector<std::string>{"a", "b", "late"}));
}

// Every stage's condition over the settings it reads and the sink's queues.
class StageConditionTest : public ::testing::Test {
 protected:
  StageConditionTest()
      : stages_(&master_, &itemBuffer_, nullptr, nullptr, nullptr), scene_(std::make_unique<Scene>(model_.get())) {
    // The scene lives as long as the stages that were given it.
    stages_.SetScene(scene_.get());
    context_.model = model_.get();
  }
  // A destructor's body runs before the members are destroyed, so the photo is taken off while the
  // model still exists.
  ~StageConditionTest() override { model_->SetBackgroundImage(nullptr); }

  CRenderingOptions& Options() { return *model_->GetRenderingOptions(); }
  CShadowInfo& Shadows() { return *model_->GetShadowInfo(); }
  // Root and Model index the tree built without view stages, so the numbers are those of the two
  // type lists in the first test, not of the tree with the view's stages pushed in.
  RenderStage& Root(size_t i) { return *stages_.GetRoot().GetChildren()[i]; }
  RenderStage& Model(size_t i) { return *stages_.GetRenderModel().GetChildren()[i]; }
  // Makes a photo with or without pixels. A photo that has no dib is the missing image case which
  // the text stage at Root(7) reports, and it is different from having no photo at all.
  void Photo(bool withImage) {
    auto* photo = new CBackgroundImage;
    if (withImage) {
      auto* dib = new CDib;
      // Two by two pixels at 32 bits take 2 * 2 * 4 = 16 bytes.
      const uint8_t pixels[16] = {};
      dib->CreateFromPixels(2, 2, 32, 0, pixels);
      photo->SetDib(dib);
    }
    model_->SetBackgroundImage(photo);
  }
  // One packet is enough to wake a stage that watches the queue. Reset clears all queues before
  // the next case, so packets do not pile up between cases.
  void Packet(int queue) { stages_.GetSink().Submit(queue, new StageTestPacket); }
  // Gives every case the same start, so a setup names only what differs from it. A setting that a
  // new case changes must be brought back here, or the cases after it depend on their order.
  void Reset() {
    Options().SetDefaults();
    // Set after SetDefaults, which would otherwise have the last word. The cases named none and
    // shadows off have empty setups and count on these switches being off.
    Options().SetShowActiveComponentContext(false);
    Shadows().SetDisplayShadowsQuiet(false);
    Shadows().SetDisplayOnGroundPlaneQuiet(false);
    Shadows().SetDisplayNorthQuiet(false);
    model_->SetBackgroundImage(nullptr);
    for (int i = 0; i < PacketQueue::kCount; ++i) stages_.GetSink().GetQueue(i).Clear();
    // A fresh FrameParams takes back the detail mask that the ground shadow cases set.
    context_.params = FrameParams{};
    context_.drawModel = true;
  }

  struct Case {
    const char* name;
    std::function<void()> setup;
    bool expected;
  };
  // Runs each case as reset, setup, question. Only ShouldRender is called, so no case draws
  // anything or needs a drawing helper in the context.
  void Check(RenderStage& stage, const std::vector<Case>& cases) {
    for (const Case& c : cases) {
      Reset();
      c.setup();
      EXPECT_EQ(stage.ShouldRender(context_), c.expected) << typeid(stage).name() << ": " << c.name;
    }
  }

  HeldModel model_;
  ShadowMaster master_;
  ItemBuffer itemBuffer_;
  RootRenderStages stages_;
  std::unique_ptr<Scene> scene_;
  RenderContext context_;
};

TEST_F(StageConditionTest, RootStages) {
  auto fog = [&] { Options().SetDisplayFog(true); };
  // Fog start and fog stop read the same switch. They must agree, or fog begun at index 0 would
  // not be ended at index 8.
  Check(Root(0), {{"fog off", [] {}, false}, {"fog on", fog, true}});  // FogStart
  Check(Root(8), {{"fog off", [] {}, false}, {"fog on", fog, true}});  // FogStop
  Check(Root(1), {{"no horizon", [&] { Options().SetDrawHorizon(false); }, false},
                  {"horizon", [&] { Options().SetDrawHorizon(true); }, true}});
  // Fog holds back the background watermark but not the foreground one at index 10, so the same
  // two settings give false here and true there.
  Check(Root(2), {{"watermarks", [&] { Options().SetDisplayWatermarks(true); }, true},
                  {"watermarks in fog", [&] { Options().SetDisplayWatermarks(true), fog(); }, false},
                  {"no watermarks", [&] { Options().SetDisplayWatermarks(false); }, false}});
  Check(Root(10), {{"watermarks in fog", [&] { Options().SetDisplayWatermarks(true), fog(); }, true},
                   {"no watermarks", [&] { Options().SetDisplayWatermarks(false); }, false}});
  Check(Root(3), {{"ground", [&] { Options().SetDrawGround(true); }, true},
                  {"no ground", [&] { Options().SetDrawGround(false); }, false}});
  Check(Root(5), {{"axes", [&] { Options().SetDisplayDesignAxes(true); }, true},
                  {"no axes", [&] { Options().SetDisplayDesignAxes(false); }, false}});
  // Three things are needed at once: a photo, the background switch and no fog. Each refusing case
  // fails just one of them; the first, for instance, has the switch on and lacks only the photo.
  Check(Root(4), {{"no photo", [&] { Options().SetPhotomatchDrawBackground(true); }, false},
                  {"photo behind", [&] { Photo(true), Options().SetPhotomatchDrawBackground(true); }, true},
                  {"photo in fog", [&] { Photo(true), Options().SetPhotomatchDrawBackground(true), fog(); }, false},
                  {"photo not behind", [&] { Photo(true), Options().SetPhotomatchDrawBackground(false); }, false}});
  // The text replaces a picture that can't be shown, so it runs for a photo without an image and
  // rests both when the image is there and when there is no photo.
  Check(Root(7), {{"missing image", [&] { Photo(false); }, true},
                  {"image", [&] { Photo(true); }, false},
                  {"missing image in fog", [&] { Photo(false), fog(); }, false},
                  {"no photo", [] {}, false}});
  Check(Root(6), {{"draw model", [] {}, true}, {"not", [&] { context_.drawModel = false; }, false}});
  // A new screen-effect stage runs once to load the effect; with none it then rests.
  Check(Root(9), {{"reload pending", [] {}, true}});
  mirova::utils::mirova_ustring error;
  // Loading settles the pending reload. Reset does not touch that state, so the check for a
  // pending reload has to come before this call and the one without an effect after it.
  ASSERT_TRUE(stages_.GetScreenEffect().LoadEffect(model_.get(), error));
  Check(Root(9), {{"no effect", [] {}, false}});
}

TEST_F(StageConditionTest, ModelStagesOverSettings) {
  Check(Model(0), {{"north", [&] { Shadows().SetDisplayNorthQuiet(true); }, true}, {"none", [] {}, false}});
  // Builds a setup from four values. The returned lambda copies them because it runs later, inside
  // Check, when these parameters are gone.
  auto shadows = [&](bool ground, bool xray, int mode, int mask) {
    return [=, this] {
      Shadows().SetDisplayShadowsQuiet(true);
      Shadows().SetDisplayOnGroundPlaneQuiet(ground);
      Options().SetModelTransparency(xray);
      Options().SetRenderMode(mode);
      context_.params.detailMask = mask;
    };
  };
  // Shadows need the shadow switch, a render mode other than 0, detail bit 0x20, and either the
  // ground switch or x-ray. The mask 0x1DF is 0x1FF less 0x20: the other eight of the nine low
  // bits are set, so only the missing bit can cause the refusal.
  Check(Model(1), {{"on the ground", shadows(true, false, 2, 0x20), true},
                   {"x-ray only", shadows(false, true, 2, 0x20), true},
                   {"neither", shadows(false, false, 2, 0x20), false},
                   {"render mode 0", shadows(true, false, 0, 0x20), false},
                   {"without the detail bit", shadows(true, false, 2, 0x1DF), false},
                   {"shadows off", [] {}, false}});
  // As with the photo behind the model, fog wins over the overlay switch.
  Check(Model(5), {{"photo over", [&] { Photo(true), Options().SetPhotomatchDrawOverlay(true); }, true},
                   {"in fog", [&] { Photo(true), Options().SetPhotomatchDrawOverlay(true), Options().SetDisplayFog(true); },
                    false},
                   {"not over", [&] { Photo(true), Options().SetPhotomatchDrawOverlay(false); }, false}});
  auto context = [&] { Options().SetShowActiveComponentContext(true); };
  // The path stage at 10 and the axis stage at 19 follow one and the same switch.
  Check(Model(10), {{"context", context, true}, {"none", [] {}, false}});
  Check(Model(19), {{"context", context, true}, {"none", [] {}, false}});
  Check(Model(12), {{"ground", [&] { Options().SetDrawGround(true); }, true},
                    {"no ground", [&] { Options().SetDrawGround(false); }, false}});
  // The second ground plane stage answers to the same setting as the first one at 12. What each of
  // them draws is divided by their masks, not by this condition.
  Check(Model(14), {{"ground", [&] { Options().SetDrawGround(true); }, true}});
  // Back edges are a kind of edge display, so edge display mode 0 turns them off even when their
  // own switch is on.
  Check(Model(15), {{"back edges", [&] { Options().SetDrawBackEdges(true); }, true},
                    {"back edges, no edge display",
                     [&] { Options().SetDrawBackEdges(true), Options().SetEdgeDisplayMode(0); }, false},
                    {"none", [] {}, false}});
  // The scene graph's frame is at full detail until a frame says otherwise.
  Check(Model(16), {{"sketchy edges", [&] { Options().SetEdgeType(1); }, true}, {"plain edges", [] {}, false}});
  // Building display lists, the opaque stage and the camera bounds run with everything at its
  // reset state; no setting here is needed to wake them.
  for (size_t always : {2u, 3u, 18u}) Check(Model(always), {{"always", [] {}, true}});
}

TEST_F(StageConditionTest, QueueStagesRunOnlyForPacketsInTheirQueues) {
  struct Row {
    size_t child;
    std::vector<int> queues;
  };
  // Each row is a child index and the queues of which any one lets it run. The transparency stage
  // at 13 answers to three, sharing queue 3 with the edges stage at 6 and queue 6 with the
  // non-edge lines at 11.
  const Row rows[] = {{4, {7}}, {6, {3}}, {7, {5}}, {8, {9}}, {9, {10}}, {11, {6}}, {13, {4, 3, 6}}, {17, {8}}};
  for (const Row& row : rows) {
    RenderStage& stage = Model(row.child);
    std::vector<Case> cases = {{"empty", [] {}, false}};
    // Goes through all queues and not just the stage's own, so a stage that wakes for a foreign
    // packet fails too.
    for (int queue = 0; queue < PacketQueue::kCount; ++queue) {
      const bool own = std::find(row.queues.begin(), row.queues.end(), queue) != row.queues.end();
      // The queue number is captured by value, as the lambda runs in Check after this loop has
      // ended.
      cases.push_back({"a packet", [this, queue] { Packet(queue); }, own});
    }
    Check(stage, cases);
    // Without a sink nothing is queued.
    Reset();
    // A packet waits in one of the stage's own queues, so the refusal below can only come from the
    // missing sink.
    Packet(row.queues.front());
    stage.SetContext(nullptr);
    EXPECT_FALSE(stage.ShouldRender(context_)) << typeid(stage).name();
    stage.SetContext(&stages_.GetSink());
  }
}

// The group sets both masks anew each time it renders. One group serves all three rows, so masks
// left over from sort 2 would show up in the rows after it.
TEST(RenderModelTest, GroundPlaneMasksFollowTheTransparencySort) {
  HeldModel model;
  ShadowMaster master;
  RenderModel group(&master, nullptr, nullptr);
  RenderContext context;
  context.model = model.get();
  // Each row is the sort, the first mask and the second mask. Sort 2 splits the work into 6 and 1,
  // the others into 7 and 0. The two masks share no bit and add up to 7, so each of the three bits
  // falls to exactly one of the ground planes.
  for (auto [sort, first, second] : {std::tuple{2, 6, 1}, std::tuple{1, 7, 0}, std::tuple{0, 7, 0}}) {
    model->GetRenderingOptions()->SetTransparencySort(sort);
    group.Render(context);
    EXPECT_EQ(group.GetFirstGroundPlane().GetGroundPlaneMask(), first);
    EXPECT_EQ(group.GetSecondGroundPlane().GetGroundPlaneMask(), second);
  }
}

// The vertex-array switches follow the context's driver while the model's
// stages run: display lists where it supports them, faces drawn from their
// own records where the renderer runs on the processor; both are off again
// after the group, also when a stage throws.
TEST(RenderModelTest, ArraySwitchesAreOnOnlyWhileTheChildrenRunAndTheTimeIsKeptOnAThrow) {
  struct Case {
    bool displayLists;
    const char16_t* renderer;
    bool facesFromClientMemory;
  };
  // The second row has no display lists and yet no faces from memory, which shows that the one
  // switch doesn't follow from the other. llvmpipe, in the third, is Mesa's rasteriser on the
  // processor.
  const Case cases[] = {
      {true, u"NVIDIA GeForce RTX 3060/PCIe/SSE2", false},
      {false, u"AMD Radeon Graphics (radeonsi, renoir)", false},
      {false, u"llvmpipe (LLVM 15.0.6, 256 bits)", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "display lists " << c.displayLists << " faces from memory "
                                      << c.facesFromClientMemory);
    HeldModel model;
    RecordingContext::Counts counts;
    RecordingContext glContext(&counts, 8, c.displayLists, c.renderer);
    std::vector<std::string> log;
    LogStage annotations("annotations", &log);
    std::vector<std::pair<bool, bool>> during;
    // The annotation stage serves as a probe: it runs as a child of the group and notes both
    // switches as they stand at that moment.
    annotations.onRender = [&](const RenderContext&) {
      during.emplace_back(mirova::gl::AreDisplayListsEnabled(), mirova::gl::AreFacesFromClientMemory());
    };
    ShadowMaster master;
    RenderModel group(&master, nullptr, &annotations);
    FrameStatistics statistics;
    // No measured time can be -1, so a value of zero or more afterwards proves that the timer
    // wrote its entry.
    statistics.stageSeconds[StageEntry::kRenderModel] = -1;
    RenderContext context;
    context.model = model.get();
    context.drawingHelper = &glContext.Helper();
    context.statistics = &statistics;

    EXPECT_TRUE(RunRenderStage(group, context));
    // One pair exactly, so the probe ran once and the values were read inside the group.
    EXPECT_EQ(during, (std::vector<std::pair<bool, bool>>{{c.displayLists, c.facesFromClientMemory}}));
    EXPECT_FALSE(mirova::gl::AreDisplayListsEnabled());
    EXPECT_FALSE(mirova::gl::AreFacesFromClientMemory());
    EXPECT_GE(statistics.stageSeconds[StageEntry::kRenderModel], 0.0);

    // Set back to -1 because the run above has already left a valid time, which would hide a
    // missing one here.
    statistics.stageSeconds[StageEntry::kRenderModel] = -1;
    annotations.onRender = [](const RenderContext&) { throw std::runtime_error("annotation failed"); };
    // The exception must reach the caller. The switches go off and the time is written while the
    // stack unwinds, so that work can't stand as plain statements after the child loop.
    EXPECT_THROW(group.Render(context), std::runtime_error);
    EXPECT_FALSE(mirova::gl::AreDisplayListsEnabled());
    EXPECT_FALSE(mirova::gl::AreFacesFromClientMemory());
    EXPECT_GE(statistics.stageSeconds[StageEntry::kRenderModel], 0.0);
  }
}

TEST(RootRenderStagesTest, AFrameEmptiesAndEnablesEveryQueueBeforeTheStagesRun) {
  HeldModel model;
  RecordingContext::Counts counts;
  RecordingContext glContext(&counts, 8);
  std::vector<std::string> log;
  LogStage services("services", &log);
  ShadowMaster master;
  ItemBuffer itemBuffer;
  RootRenderStages stages(&master, &itemBuffer, nullptr, nullptr, &services);
  RenderPacketSink& sink = stages.GetSink();
  // Leaves two traces of an earlier frame, a packet in queue 3 and a disabled queue 2. RunFrame
  // has to undo both.
  sink.Submit(3, new StageTestPacket);
  sink.SetQueueEnabled(2, false);
  bool clean = false;
  // The services stage stands behind the model group in the root, so it sees the queues after the
  // model's stages have had their turn. Starting from false, the flag also fails the test if this
  // is never called.
  services.onRender = [&](const RenderContext&) {
    clean = true;
    for (int i = 0; i < PacketQueue::kCount; ++i)
      clean = clean && sink.GetQueue(i).GetCount() == 0 && sink.IsQueueEnabled(i);
  };
  const CViewDefinition view;
  RenderContext context;
  context.model = model.get();
  context.drawingHelper = &glContext.Helper();
  context.viewDefinition = &view;
  stages.RunFrame(nullptr, context);
  EXPECT_EQ(log, std::vector<std::string>{"services"});
  EXPECT_TRUE(clean);
}

TEST(StageTimerTest, AStageThatRunsRecordsItsEntryAndOneThatDoesNotKeepsTheOldValue) {
  HeldModel model;
  FrameStatistics statistics;
  RenderContext context;
  context.model = model.get();
  context.statistics = &statistics;
  ShadowMaster master;
  ItemBuffer itemBuffer;
  RootRenderStages stages(&master, &itemBuffer, nullptr, nullptr, nullptr);
  // Marks all entries as not written, so a stage that did not run can be told from one that took
  // no measurable time.
  std::fill(std::begin(statistics.stageSeconds), std::end(statistics.stageSeconds), -1.0);
  model->GetRenderingOptions()->SetDisplayFog(false);
  model->GetRenderingOptions()->SetDisplayDesignAxes(true);
  RunRenderStage(stages.GetRoot(), context);
  EXPECT_GE(statistics.stageSeconds[StageEntry::kDesignAxis], 0.0);
  // The camera bounds stage sits inside the model group, so its entry shows that nested stages are
  // timed on their own as well as the root's direct children.
  EXPECT_GE(statistics.stageSeconds[StageEntry::kCameraBounds], 0.0);
  EXPECT_EQ(statistics.stageSeconds[StageEntry::kFogStart], -1.0);
  EXPECT_EQ(statistics.stageSeconds[StageEntry::kEdges], -1.0);  // an empty queue 3
}

// A saver pops as many times as it has counted pushes, whichever way the scope is left. The test
// leaves by an exception, the case in which matching pops written by hand would be skipped.
TEST(MatrixStateSaverTest, EveryCountedPushIsPoppedOnTheWayOut) {
  RecordingContext::Counts counts;
  RecordingContext glContext(&counts, 8);
  auto& helper = glContext.Helper();
  struct Case {
    uint32_t mode;
    std::function<std::unique_ptr<MatrixStateSaver>()> make;
  };
  // The numbers are OpenGL's GL_MODELVIEW, GL_PROJECTION and GL_TEXTURE, each beside the saver
  // class that has to use it.
  const Case cases[] = {
      {5888, [&] { return std::make_unique<ModelViewMatrixStateSaver>(&helper); }},
      {5889, [&] { return std::make_unique<ProjectionMatrixStateSaver>(&helper); }},
      {5890, [&] { return std::make_unique<TextureMatrixStateSaver>(&helper); }},
  };
  for (const Case& c : cases) {
    // All cases share one helper, so the calls logged for the last one are dropped first.
    helper.Clear();
    try {
      std::unique_ptr<MatrixStateSaver> saver = c.make();
      // Push makes the call and counts it. RecordPush only counts a push that was made directly on
      // the helper, so the count is 2 while the log holds two PushMatrix calls and not three.
      saver->Push();
      helper.PushMatrix(c.mode);
      saver->RecordPush();
      EXPECT_EQ(saver->GetPushCount(), 2);
      // Unwinding destroys the saver, and its destructor makes the two pops before the handler is
      // entered.
      throw std::runtime_error("leave");
    } catch (const std::runtime_error&) {
    }
    const std::vector<double> mode{double(c.mode)};
    ASSERT_EQ(helper.Names(), (std::vector<std::string>{"PushMatrix", "PushMatrix", "PopMatrix", "PopMatrix"}));
    // Pushes and pops alike must name the saver's own matrix mode, or they would unbalance another
    // stack.
    for (const auto& call : helper.calls) EXPECT_EQ(call.args, mode);
  }
}

}  // namespace
}  // namespace vellomar::graphics
