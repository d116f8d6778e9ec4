// The overlay stages as recorded: the drawing axes and north line as
// infinite lines, the non-edge lines left to the peel, the active editing
// context, the fog bracket, the camera's bands and the tools' window drawing.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <stdexcept>
#include <memory>
#include <string>
#include <vector>

#include "common/geometry/line3d.h"
#include "common/gl/saaw_shader_program.h"
#include "common/gl/vertex_cache.h"
#include "graphics/classic/active_component_drawing.h"
#include "graphics/classic/camera_bounds_drawing.h"
#include "graphics/classic/infinite_line_render_packet.h"
#include "graphics/classic/render_stages.h"
#include "graphics/classic/tests/ClassicTestSupport.h"
#include "graphics/classic/tests/StatefulDrawingHelper.h"
#include "graphics/classic/tool_drawing.h"
#include "graphics/scene_graph/render_packet.h"
#include "model/components/background_image.h"
#include "model/components/component_cs.h"
#include "model/components/component_definition.h"
#include "model/components/design_cs.h"
#include "model/operations/tests/OperationsFixtures.h"
#include "model/scenes/rendering_options.h"
#include "model/scenes/shadow_info.h"
#include "model/scenes/view_definition.h"
#include "model/styles/section_clipper.h"
#include "model/styles/section_plane.h"
#include "model/styles/tests/watermark_test_support.h"
#include "model/styles/watermark.h"
#include "model/styles/watermark_manager.h"
#include "graphics/classic/watermark_drawing.h"

namespace vellomar::graphics {
namespace {

using mirova::geometry::CPoint3d;
using mirova::geometry::CTransform;
using mirova::geometry::CUnitVector3d;
using mirova::geometry::CVector3d;
using mirova::utils::CColor;

// Records what the overlays draw besides the frame helper's calls, and keeps
// the state they save and restore.
class OverlayRecordingHelper : public testing::FrameRecordingHelper {
 public:
  using testing::FrameRecordingHelper::FrameRecordingHelper;
  using testing::FrameRecordingHelper::Vertex;

  // Both two-coordinate overloads are logged under the one name "Vertex2", so a test does not
  // depend on which of them the drawing code picks, while "Vertex" stays the name of the inherited
  // calls with a z. The using declarations are needed because overriding one overload hides the
  // inherited others.
  void Vertex(int x, int y) override { calls.push_back({"Vertex2", {double(x), double(y)}}); }
  void Vertex(double x, double y) override { calls.push_back({"Vertex2", {x, y}}); }
  // The flag is stored as well as logged, because IsFogEnabled has to answer with the last value
  // set. Code that reads a state, changes it and puts it back would otherwise restore a wrong
  // value.
  void SetFogEnabled(bool on) override { fog = on, calls.push_back({"SetFogEnabled", {double(on)}}); }
  bool IsFogEnabled() const override { return fog; }
  void SetFogColor(CColor c) override { calls.push_back({"SetFogColor", {double(c.GetPacked())}}); }
  void SetFogRange(double n, double f) override { calls.push_back({"SetFogRange", {n, f}}); }
  void SetDrawBuffer(uint32_t b) override { calls.push_back({"SetDrawBuffer", {double(b)}}); }
  void SetXORMode(bool on) override { calls.push_back({"SetXORMode", {double(on)}}); }
  bool IsMultisampleEnabled() const override { return multisample; }
  void SetMultisampleEnabled(bool on) override { multisample = on, calls.push_back({"SetMultisample", {double(on)}}); }
  // The matrix mode goes first in the record, so args[1] to args[6] are left, right, bottom, top,
  // near and far. The tests compare the whole list in this order.
  void SetOrtho(uint32_t mode, double l, double r, double b, double t, double n, double f) override {
    calls.push_back({"SetOrtho", {double(mode), l, r, b, t, n, f}});
  }
  void SetLightingEnabled(bool on) override { calls.push_back({"SetLightingEnabled", {double(on)}}); }
  CColor GetColor() const override { return color; }
  void Color(CColor c) override { color = c, calls.push_back({"Color", {double(c.GetPacked())}}); }
  // The vertex count and the positions' x range.
  void DrawVertexCache(mirova::gl::VertexCache* cache) override {
    // The numbers are copied out during the call, so the record stays usable when the drawing code
    // has dropped its cache. A cache of two positions at x = -0.8 and 0.8 gives the arguments {2,
    // -0.8, 0.8}.
    const auto& bounds = cache->GetBounds();
    calls.push_back({"DrawVertexCache", {double(cache->GetVertexCount()), bounds.xmin, bounds.xmax}});
  }
  void SetPolygonOffset(float factor, float units) override { calls.push_back({"SetPolygonOffset", {factor, units}}); }

  bool fog = false;
  // Starts switched on, so that a drawing that turns multisampling off has something to restore; a
  // start at false could not show the return to the earlier value.
  bool multisample = true;
  // An unusual start value that serves as a marker: a test that finds it again after drawing knows
  // the colour was put back, since Color overwrites it.
  CColor color{0x12345678u};
};

// A model, a recording context and a view 1000 pixels square.
class OverlayTest : public ::testing::Test {
 protected:
  // The context keeps the address of counts_ and the helper that of the context, so the members
  // must stay declared in this order: counts, context, helper. Destruction then runs the other way
  // and nothing outlives what it points to.
  OverlayTest() : context_(&counts_, 8) {
    helper_ = std::make_unique<OverlayRecordingHelper>(&context_);
    // The eye is on the negative y axis looking along +y with z up, so x runs across the view and
    // z runs up it.
    view_.SetCameraLookAt(CPoint3d(0, -10, 0), CPoint3d(0, 0, 0), CUnitVector3d(0, 0, 1));
    view_.SetViewportSize(1000, 1000);
    // The frame gets plain pointers to fixture members and owns none of them. A test may point it
    // at another model or helper, provided that object lives until the last Render call.
    frame_.model = model_.get();
    frame_.drawingHelper = helper_.get();
    frame_.viewDefinition = &view_;
  }
  CRenderingOptions& Options() { return *model_->GetRenderingOptions(); }
  int Count(const std::string& name) const { return static_cast<int>(helper_->Named(name).size()); }

  testing::HeldModel model_;
  testing::RecordingContext::Counts counts_;
  testing::RecordingContext context_;
  std::unique_ptr<OverlayRecordingHelper> helper_;
  CViewDefinition view_;
  RenderContext frame_;
};

// The axes are moved to (1, 2, 3) and turned a quarter about z, so stages that drew the world axes
// or ignored the origin would not pass. The first half checks the queued packets, the second half
// the immediate drawing.
TEST_F(OverlayTest, TheAxesAreSixHalfLinesAndNorthOneOrangeLineQueuedOrDrawnAtOnce) {
  model_->GetDesignAxes()->Set(CPoint3d(1, 2, 3), CUnitVector3d(0, 1, 0), CUnitVector3d(-1, 0, 0),
                               CUnitVector3d(0, 0, 1));
  model_->GetShadowInfo()->SetNorthAngle(30);
  RenderPacketSink sink;
  DesignAxisRenderStage axes;
  NorthDirectionRenderStage north;
  axes.SetContext(&sink);
  north.SetContext(&sink);
  axes.Render(frame_);
  north.Render(frame_);
  RenderPacketQueue& lines = sink.GetQueue(PacketQueue::kLines);
  // Each stage adds one packet, in the order they were rendered. The casts below are unchecked and
  // rely on index 0 being the axes and index 1 the north line, hence the assertion first.
  ASSERT_EQ(lines.GetCount(), 2u);
  const auto& six = static_cast<InfiniteLineRenderPacket*>(lines.GetAt(0))->GetLines();
  ASSERT_EQ(six.size(), 6u);
  const double b = CColor::GetAccentBrightness();
  const CColor colors[3] = {CColor::GetAccentRed(b), CColor::GetAccentGreen(b), CColor::GetAccentBlue(b)};
  const CVector3d directions[3] = {{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}};
  for (size_t i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    const auto& item = six[i];
    // The halves come in pairs: even indices are the positive, solid halves and odd ones the
    // negative, dashed halves, with i / 2 choosing the axis. For i = 3 that is the second axis
    // with sign -1, so (-1, 0, 0) becomes the direction (1, 0, 0).
    const double sign = i % 2 == 0 ? 1.0 : -1.0;
    const CVector3d& d = directions[i / 2];
    EXPECT_EQ(item.stipple.GetBits16(), i % 2 == 0 ? 0xFFFFu : 0x8888u);
    EXPECT_EQ(item.color.GetPacked(), colors[i / 2].GetPacked());
    EXPECT_EQ(item.widthScale, 1.0f);
    // Starting at parameter 0 with no bounded end is what makes each item a half line, beginning
    // at the origin of the axes.
    EXPECT_EQ(item.line.start, 0.0);
    EXPECT_FALSE(item.line.IsEndBounded());
    EXPECT_NEAR(item.line.origin.x, 1, 1e-12);
    EXPECT_NEAR(item.line.origin.y, 2, 1e-12);
    EXPECT_NEAR(item.line.origin.z, 3, 1e-12);
    const CUnitVector3d along = item.line.direction;
    EXPECT_NEAR(along.x, sign * d.x, 1e-12);
    EXPECT_NEAR(along.y, sign * d.y, 1e-12);
    EXPECT_NEAR(along.z, sign * d.z, 1e-12);
  }
  const auto& northLines = static_cast<InfiniteLineRenderPacket*>(lines.GetAt(1))->GetLines();
  ASSERT_EQ(northLines.size(), 1u);
  EXPECT_EQ(northLines[0].color.GetPacked(), CColor(255, 127, 0, 255).GetPacked());
  EXPECT_EQ(northLines[0].widthScale, 3.0f);
  EXPECT_EQ(northLines[0].stipple.GetBits16(), 0xFFFFu);
  // The angle is in degrees and counts from +y towards +x, hence sine for x and cosine for y: 30
  // gives about (0.5, 0.866, 0).
  const double a = 30 * M_PI / 180;
  EXPECT_NEAR(northLines[0].line.direction.x, std::sin(a), 1e-9);
  EXPECT_NEAR(northLines[0].line.direction.y, std::cos(a), 1e-9);
  EXPECT_NEAR(northLines[0].line.direction.z, 0, 1e-12);

  // With an immediate helper the lines draw in their own stages (here with
  // the helper's identity matrices, so the origin must lie in the unit cube).
  model_->GetDesignAxes()->Reset();
  // The two packets from the first half must go, or the zero counts below would say nothing about
  // the immediate path.
  lines.Clear();
  sink.SetImmediateHelper(helper_.get());
  helper_->Clear();
  axes.Render(frame_);
  EXPECT_EQ(lines.GetCount(), 0u);
  // The z halves run along the line of sight and leave no strip.
  EXPECT_EQ(Count("DrawVertexCache"), 4);
  north.Render(frame_);
  EXPECT_EQ(lines.GetCount(), 0u);
  // The calls were not cleared after the axes, so this is the four axis strips plus one for north.
  EXPECT_EQ(Count("DrawVertexCache"), 5);
}

TEST_F(OverlayTest, UnderDepthPeelingOnASingleSampledOnScreenContextTheNonEdgeLinesStayQueued) {
  // The sort value decides who draws the lines: 2 turns depth peeling on for this frame, and 1,
  // set at the end, turns it off.
  Options().SetTransparencySort(2);
  RenderPacketSink sink;
  NonEdgeLinesRenderStage stage;
  stage.SetContext(&sink);
  // The packet is built with placement new in the sink's pool and so is not deleted here. The sink
  // must outlive each use of the pointer.
  auto* packet = new (sink.GetPool(), LinesRenderPacket::kPoolIndex) LinesRenderPacket();
  sink.Submit(PacketQueue::kLines, packet);
  EXPECT_TRUE(FrameUsesDepthPeeling(frame_));
  ASSERT_TRUE(stage.ShouldRender(frame_));
  stage.Render(frame_);
  ASSERT_EQ(sink.GetQueue(PacketQueue::kLines).GetCount(), 1u);
  // Comparing the pointer as well as the count shows that the very same packet was left in place,
  // not taken out and replaced.
  EXPECT_EQ(sink.GetQueue(PacketQueue::kLines).GetAt(0), packet);
  // The program still being unlinked shows that Render returned before preparing its shader, not
  // merely that nothing reached the screen.
  EXPECT_FALSE(stage.GetProgram().IsLinked());
  // Other sorts leave the lines to the stage.
  Options().SetTransparencySort(1);
  EXPECT_FALSE(FrameUsesDepthPeeling(frame_));
}

TEST_F(OverlayTest, FogStartsOnlyOverAValidRangeInTheEffectiveColourAndAlwaysStops) {
  FogStartRenderStage start;
  FogStopRenderStage stop;
  struct Case {
    const char* name;
    double near, far;
    bool useBackground;
    bool fogged;
  };
  // A range counts as valid when the start is not negative and lies strictly before the end. So 10
  // to 10 is refused, while the start at 0 in the last case is accepted.
  const Case cases[] = {{"valid", 10, 50, false, true},
                        {"start at the end", 10, 10, false, false},
                        {"start beyond the end", 20, 10, false, false},
                        {"negative start", -1, 10, false, false},
                        {"background colour", 0, 5, true, true}};
  const CColor fogColor(10, 20, 30, 255), background(200, 100, 50, 255);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Options().SetFogStartDist(c.near);
    Options().SetFogEndDist(c.far);
    Options().SetFogColor(fogColor);
    Options().SetBackgroundColor(background);
    Options().SetFogUseBkColor(c.useBackground);
    helper_->Clear();
    // Written straight to the field so that no call is logged; the check on the counts below must
    // see only what the start stage did.
    helper_->fog = false;
    start.Render(frame_);
    EXPECT_EQ(helper_->fog, c.fogged);
    if (c.fogged) {
      ASSERT_EQ(Count("SetFogColor"), 1);
      EXPECT_EQ(helper_->Named("SetFogColor")[0].args[0],
                double((c.useBackground ? background : fogColor).GetPacked()));
      EXPECT_EQ(helper_->Named("SetFogRange")[0].args, (std::vector<double>{c.near, c.far}));
    } else {
      // An invalid range must leave the fog state entirely alone: the start stage does not even
      // switch fog off. The sum is zero only if none of the three calls was made.
      EXPECT_EQ(Count("SetFogEnabled") + Count("SetFogColor") + Count("SetFogRange"), 0);
    }
    // Fog is forced on here even for the cases that never started it, so the stop stage has to
    // switch it off by itself, whatever the start stage decided.
    helper_->fog = true;
    stop.Render(frame_);
    EXPECT_FALSE(helper_->fog);
  }
}

TEST_F(OverlayTest, CameraBandsCoverWhatLiesOutsideTheCameraAspect) {
  struct Case {
    const char* name;
    double aspect;
    bool region;
    std::vector<std::vector<double>> bands;  // x0, y0, x1, y1 each
  };
  // At aspect 1.5 the picture in a 1000 pixel square is 1000 / 1.5 = 666.67 high. The remaining
  // 333.33 is split evenly, which leaves a band of 166.67 at the top and another at the bottom.
  const double v = (1000 - 1000 / 1.5) / 2;
  const Case cases[] = {
      {"wider", 1.5, false, {{0, 1000 - v, 1000, 1000}, {0, 0, 1000, v}}},
      {"narrower", 0.5, false, {{0, 0, 250, 1000}, {750, 0, 1000, 1000}}},
      {"within the tolerance", 1.0005, false, {}},
      {"below 0.1", 0.05, false, {}},
      {"a region of an image twice as wide", 1.0, true, {{0, 0, 500, 1000}, {1500, 0, 2000, 1000}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CCamera camera = view_.GetCamera();
    camera.AspectRatio = c.aspect;
    view_.SetCamera(camera);
    FrameParams params;
    // The bands belong to the whole image, not to the region. For 2000 x 1000 at aspect 1 the
    // picture is 1000 wide, leaving 500 on each side. The offset of 1000 only moves the
    // projection, which then shows x from 1000 to 2000.
    if (c.region) {
      params.hasRegion = true;
      params.viewportWidth = 2000;
      params.viewportHeight = 1000;
      params.regionOffset[0] = 1000;
    }
    helper_->Clear();
    DrawCameraBounds(*model_.get(), Options(), view_, params, *helper_);
    const auto vertices = helper_->Named("Vertex");
    // Each band is a quad of four vertices. Index i * 4 is its lower left corner and i * 4 + 2 the
    // opposite one, so two vertices fix the rectangle. The assertion protects this indexing and
    // covers the cases without bands.
    ASSERT_EQ(vertices.size(), c.bands.size() * 4);
    for (size_t i = 0; i < c.bands.size(); ++i) {
      const auto& band = c.bands[i];
      EXPECT_NEAR(vertices[i * 4].args[0], band[0], 1e-9);
      EXPECT_NEAR(vertices[i * 4].args[1], band[1], 1e-9);
      EXPECT_NEAR(vertices[i * 4 + 2].args[0], band[2], 1e-9);
      EXPECT_NEAR(vertices[i * 4 + 2].args[1], band[3], 1e-9);
      // The projection runs from near 0 to far 1 and looks down the negative z axis, so a small
      // negative z is needed to stay inside it.
      EXPECT_EQ(vertices[i * 4].args[2], -0.1);
    }
    if (!c.bands.empty()) {
      const auto ortho = helper_->Named("SetOrtho");
      ASSERT_EQ(ortho.size(), 1u);
      const std::vector<double> expected = c.region ? std::vector<double>{5889, 1000, 2000, 0, 1000, 0, 1}
                                                    : std::vector<double>{5889, 0, 1000, 0, 1000, 0, 1};
      EXPECT_EQ(ortho[0].args, expected);
      EXPECT_EQ(helper_->Named("Color")[0].args[0], double(Options().GetBandColor().GetPacked()));
      // The first Color call sets the band colour and the last must bring the earlier one back.
      // The next case relies on this, since the colour is not reset between cases.
      EXPECT_EQ(helper_->color.GetPacked(), 0x12345678u);
    }
  }
  // The veto and a matched photo draw nothing.
  CCamera camera = view_.GetCamera();
  // This aspect produced two bands in the first case above, so their absence now can only come
  // from the option or the photo.
  camera.AspectRatio = 1.5;
  view_.SetCamera(camera);
  Options().SetHideCameraBounds(true);
  helper_->Clear();
  DrawCameraBounds(*model_.get(), Options(), view_, FrameParams{}, *helper_);
  EXPECT_EQ(Count("Begin"), 0);
  // The veto has to be lifted before the photo is set, or it would go on hiding the bands and the
  // second check would prove nothing about the photo.
  Options().SetHideCameraBounds(false);
  model_->SetBackgroundImage(new CBackgroundImage);
  DrawCameraBounds(*model_.get(), Options(), view_, FrameParams{}, *helper_);
  EXPECT_EQ(Count("Begin"), 0);
  model_->SetBackgroundImage(nullptr);
}

TEST_F(OverlayTest, WatermarksDrawTheirSideOfTheSeparatorOrTheTransitionListsOldBothNew) {
  CWatermarkManager& manager = *model_->GetWatermarkManager();
  CWatermark* back1 = watermarktest::Make("b1", true);
  CWatermark* back2 = watermarktest::Make("b2", true);
  CWatermark* front = watermarktest::Make("f", false);
  // The null entry between the marks checks that an empty slot is skipped and does not end the
  // walk, because the front mark comes after it.
  manager.SetWatermarks({back1, back2, nullptr, front});
  // The textures each draw binds, in order.
  auto drawn = [&](bool background) {
    // Each call starts from an empty log, so the returned list holds the binds of one side only.
    // Binds of 0 are left out, as they unbind a texture and stand for no watermark.
    helper_->Clear();
    DrawWatermarks(*model_.get(), Options(), view_, *helper_, 1.0, FrameParams{}, background);
    std::vector<int> bound;
    for (const auto& call : helper_->Named("BindTexture"))
      if (call.args[0] != 0) bound.push_back(static_cast<int>(call.args[0]));
    return bound;
  };
  // The draw is a statement of its own, so it has finished before the comparison reads the texture
  // names. Folding the two together would leave their order to the compiler.
  const std::vector<int> backSide = drawn(true);
  EXPECT_EQ(backSide, (std::vector<int>{back1->GetTextureName(), back2->GetTextureName()}));
  const std::vector<int> frontSide = drawn(false);
  EXPECT_EQ(frontSide, (std::vector<int>{front->GetTextureName()}));

  auto* lists = new WatermarkTransitionLists;
  CWatermark* made[6];
  for (int i = 0; i < 6; ++i) {
    // The first three marks are made as background marks and the other three as foreground ones,
    // and mark i goes into list i. The list constants can therefore be used to index made as well.
    made[i] = watermarktest::Make("t", i < 3);
    made[i]->Retain();
    lists->lists[i].push_back(made[i]);
  }
  // The manager still holds b1, b2 and f. The expected names contain only marks from the
  // transition lists, so while a transition is set it replaces the plain list and is not added to
  // it.
  manager.SetTransitionState(lists);
  using Lists = WatermarkTransitionLists;
  auto names = [&](std::initializer_list<int> order) {
    std::vector<int> out;
    for (const int list : order) out.push_back(made[list]->GetTextureName());
    return out;
  };
  const std::vector<int> background = drawn(true);
  EXPECT_EQ(background, names({Lists::kBackgroundOut, Lists::kBackgroundKept, Lists::kBackgroundIn}));
  const std::vector<int> foreground = drawn(false);
  EXPECT_EQ(foreground, names({Lists::kForegroundOut, Lists::kForegroundKept, Lists::kForegroundIn}));
  // The transition state is dropped before the manager is cleared, so no transition stays behind
  // in the model.
  manager.SetTransitionState(nullptr);
  manager.Clear();
}

// The state the overlay drawing saves and restores, besides what the packet
// helper keeps.
class StateKeepingHelper : public classictest::StatefulDrawingHelper {
 public:
  // The comparison is defaulted and covers each member, so a state added here is checked by the
  // test below without further work. The setters and getters must then use the new member too.
  struct More {
    bool depthTest = true;
    uint32_t depthFunc = 513;
    bool blend = false;
    uint32_t source = 1, destination = 0;
    bool replace = true;
    bool operator==(const More&) const = default;
  };
  More more;
  bool IsDepthTestEnabled() const override { return more.depthTest; }
  void SetDepthTestEnabled(bool on) override { more.depthTest = on; }
  uint32_t GetDepthFunc() const override { return more.depthFunc; }
  void SetDepthFunc(uint32_t f) override { more.depthFunc = f; }
  bool IsBlendEnabled() const override { return more.blend; }
  void SetBlendEnabled(bool on) override { more.blend = on; }
  void GetBlendFunc(uint32_t* s, uint32_t* d) const override { *s = more.source, *d = more.destination; }
  void SetBlendFunc(uint32_t s, uint32_t d) override { more.source = s, more.destination = d; }
  bool IsTextureReplaceMode() const override { return more.replace; }
  void SetTextureReplaceMode(bool on) override { more.replace = on; }
  // Returns a fixed nonzero name and ignores the image, so that texture drawing can run without
  // uploading anything.
  int CreateTexture(const mirova::imageutils::ImageRep* /*image*/, bool, bool, bool) override { return 5; }
};

// Each drawing runs on a new helper whose state is compared before and after. The cases that draw
// vertex caches run again with a draw that throws, which shows that the state also comes back
// while the stack unwinds.
TEST_F(OverlayTest, OverlayDrawingLeavesTheHelperAsItFoundItAlsoWhenDrawingThrows) {
  CWatermark watermark;
  watermark.SetImage(watermarktest::Picture(10));
  watermark.SetPositioned(true);
  CComponentCS axes(100, true, false, true, CComponentCS::kDefaultValue);
  axes.last = true;
  axes.box.Add(CPoint3d(1, 1, 0));
  CCamera camera = view_.GetCamera();
  // The view is square, so an aspect of 2 makes the camera bands appear. Without them the bands
  // case would change no state and pass for nothing.
  camera.AspectRatio = 2;
  view_.SetCamera(camera);
  // The packets below are handed this geometry as a raw pointer, so it has to stay alive until the
  // last case has run.
  auto segment = std::make_unique<mirova::gl::VertexCache>();
  segment->Init(0, mirova::gl::kLines, false);
  segment->AddPosition(0, 0, 0);
  segment->AddPosition(1, 0, 0);
  struct Case {
    const char* name;
    std::function<void(StateKeepingHelper&)> draw;
    // Says whether the drawing goes through a vertex cache. Only those cases are expected to hit
    // the throwing draw.
    bool drawsCaches;
  };
  const Case cases[] = {
      {"watermark", [&](StateKeepingHelper& h) {
         DrawWatermark(watermark, Options(), view_, h, 1.0, FrameParams{});
       }, false},
      {"camera bands", [&](StateKeepingHelper& h) { DrawCameraBounds(*model_.get(), Options(), view_, FrameParams{}, h); },
       false},
      {"component axes", [&](StateKeepingHelper& h) { DrawComponentCS(axes, view_, h, CColor(255, 255, 255, 255), 0.5); },
       true},
      {"other stuff", [&](StateKeepingHelper& h) {
         RenderPacketSink sink;
         OtherStuffRenderStage stage;
         stage.SetContext(&sink);
         auto* packet = new (sink.GetPool(), LinesRenderPacket::kPoolIndex) LinesRenderPacket();
         packet->SetSharedGeometry(segment.get());
         sink.Submit(PacketQueue::kOther, packet);
         // A copy of the frame gets the state-keeping helper, and the fixture's own frame keeps
         // its recording one.
         RenderContext frame = frame_;
         frame.drawingHelper = &h;
         stage.Render(frame);
       }, true},
      {"a placed lines packet", [&](StateKeepingHelper& h) {
         ActiveComponentLinesRenderPacket packet(CTransform::Translation(CVector3d(1, 2, 3)), CColor(1, 2, 3, 255), 2,
                                                 0.5f, mirova::gl::LineStipplePattern(0x3333));
         packet.SetSharedGeometry(segment.get());
         packet.Draw(h);
       }, true},
  };
  for (const Case& c : cases) {
    for (const bool throws : {false, true}) {
      // The throwing run is skipped for the watermark and the bands: they draw no vertex cache, so
      // nothing would throw and the EXPECT_THROW would fail.
      if (throws && !c.drawsCaches) continue;
      SCOPED_TRACE(std::string(c.name) + (throws ? ", throwing" : ""));
      StateKeepingHelper helper;
      // The run starts with no texture bound, so the comparison at the end also demands that none
      // is left bound. It must be set before the snapshot is taken.
      helper.state.texture = 0;
      helper.throwOnDraw = throws;
      const classictest::StatefulDrawingHelper::State before = helper.state;
      const StateKeepingHelper::More moreBefore = helper.more;
      if (throws)
        EXPECT_THROW(c.draw(helper), std::runtime_error);
      else
        c.draw(helper);
      EXPECT_TRUE(helper.state == before);
      EXPECT_TRUE(helper.more == moreBefore);
    }
  }
}

// --- active editing context -------------------------------------------------------------

struct EditedModel : operationstest::Wall {
  // A 2 x 1 x 1 box definition with its corner at (1, 1, 1).
  CComponentDefinition* Definition(int kind) {
    CComponentDefinition* definition = CComponentDefinition::CreateNamed(u"Part", kind);
    root->GetDefinitionList()->Add(definition);
    // The content is a single slanted face, but its bounds reach from (1, 1, 1) to (3, 2, 2), with
    // the centre at (2, 1.5, 1.5). The box tests below depend on these numbers.
    CVertex* v[4] = {new CVertex(CPoint3d(1, 1, 1)), new CVertex(CPoint3d(3, 1, 1)), new CVertex(CPoint3d(3, 2, 2)),
                     new CVertex(CPoint3d(1, 2, 2))};
    operationstest::AddFace(definition, {v[0], v[1], v[2], v[3]});
    return definition;
  }
};

class ActiveContextTest : public OverlayTest {
 protected:
  // The non-edge lines packets: (colour, width, stipple, vertex count).
  struct Lines {
    CColor color;
    double width;
    uint16_t stipple;
    size_t vertices;
    CTransform transform;
  };
  // Copies the values out of the packets, so the result does not depend on the queue afterwards.
  // Packets of another type are passed over, which means the result can be shorter than the queue.
  std::vector<Lines> Queued(RenderPacketSink& sink) {
    std::vector<Lines> out;
    RenderPacketQueue& queue = sink.GetQueue(PacketQueue::kLines);
    for (size_t i = 0; i < queue.GetCount(); ++i) {
      auto* packet = dynamic_cast<ActiveComponentLinesRenderPacket*>(queue.GetAt(i));
      if (packet == nullptr) continue;
      out.push_back({packet->color, packet->width, static_cast<uint16_t>(packet->stipple.GetBits16()),
                     packet->geometry->GetVertexCount(), packet->transform});
    }
    return out;
  }
};

TEST_F(ActiveContextTest, OpenInstancesGetAxesAndBoxesFadedOutwardOrOnlyTheInnermost) {
  EditedModel m;
  CComponentDefinition* outer = m.Definition(DefinitionKind::kComponent);
  CComponentDefinition* inner = m.Definition(DefinitionKind::kComponent);
  CComponentInstance* outerInstance = m.Place(outer, m.root, operationstest::Move(10, 0));
  CComponentInstance* innerInstance = m.Place(inner, outer, operationstest::Move(0, 5));
  // The edit transforms are absolute: the inner instance is placed at (0, 5) inside an outer one
  // at (10, 0), which makes (10, 5) in the model.
  outer->SetEditTransform(operationstest::Move(10, 0));
  inner->SetEditTransform(operationstest::Move(10, 5));
  // The path is built from the outside inwards, so the instance pushed last is the one being
  // edited and is drawn without fading.
  m.model.GetEditPath().PushInstance(outerInstance);
  m.model.GetEditPath().PushInstance(innerInstance);
  // With a black background and a fade of 0.5 a faded colour is half the original: the box grey of
  // 64 becomes about 32.
  m.model.GetRenderingOptions()->SetBackgroundColor(CColor(0, 0, 0, 255));
  m.model.GetRenderingOptions()->SetInactiveFade(0.5);
  frame_.model = &m.model;
  const double b = CColor::GetAccentBrightness();
  const CColor red = CColor::GetAccentRed(b);
  for (const bool hidden : {false, true}) {
    SCOPED_TRACE(hidden);
    m.model.GetRenderingOptions()->SetInactiveHidden(hidden);
    RenderPacketSink sink;
    ActiveComponentPathRenderStage stage;
    stage.SetContext(&sink);
    stage.Render(frame_);
    const std::vector<Lines> lines = Queued(sink);
    // Three axes and two box halves per instance drawn.
    ASSERT_EQ(lines.size(), hidden ? 5u : 10u);
    // The packets of one instance stand together, axes at 0 to 2 and box halves at 3 and 4,
    // outermost instance first. Index 5 is thus the first axis of the inner instance, and with the
    // others hidden index 0 belongs to the inner one.
    const Lines& firstAxis = lines[0];
    EXPECT_EQ(firstAxis.width, 3);
    EXPECT_EQ(firstAxis.stipple, 0xFFFF);
    EXPECT_EQ(firstAxis.vertices, 2u);
    if (hidden) {
      EXPECT_EQ(firstAxis.color.GetPacked(), red.GetPacked());
      EXPECT_TRUE(firstAxis.transform.IsEqual(inner->GetEditTransform()));
    } else {
      EXPECT_EQ(firstAxis.color.GetPacked(), CColor::Lerp(red, CColor(0, 0, 0, 255), 0.5).GetPacked());
      EXPECT_TRUE(firstAxis.transform.IsEqual(outer->GetEditTransform()));
      EXPECT_EQ(lines[5].color.GetPacked(), red.GetPacked());
    }
    const Lines& facing = lines[3];
    EXPECT_EQ(facing.width, 2);
    EXPECT_EQ(facing.stipple, 0x3333);
    EXPECT_EQ(facing.color.GetPacked(), hidden ? CColor(64, 64, 64, 255).GetPacked()
                                               : CColor::Lerp(CColor(64, 64, 64, 255), CColor(0, 0, 0, 255), 0.5)
                                                     .GetPacked());
    // A box has 12 edges with two ends each, so 24 vertices. How they divide between the two
    // halves depends on the view, so only the sum is checked.
    EXPECT_EQ(facing.vertices + lines[4].vertices, 24u);
  }
}

TEST_F(ActiveContextTest, AGroupGetsOnlyABoxAndARelationshipTurnsTheZAxisIntoAQuarterCross) {
  EditedModel m;
  CComponentDefinition* group = m.Definition(DefinitionKind::kGroup);
  CComponentDefinition* glued = m.Definition(DefinitionKind::kComponent);
  CComponentInstance* groupInstance = m.Place(group, m.root, CTransform());
  CComponentInstance* gluedInstance = m.Glue(glued, CTransform());
  const CColor tint(255, 255, 255, 255);

  RenderPacketSink sink;
  DrawActivePathInstanceAxes(sink, *groupInstance, view_, tint, 1.0);
  EXPECT_EQ(sink.GetQueue(PacketQueue::kLines).GetCount(), 0u);
  DrawActivePathInstanceBox(sink, *groupInstance, view_, tint, 1.0);
  std::vector<Lines> box = Queued(sink);
  ASSERT_EQ(box.size(), 2u);
  // The group's box leaves the origin out: its corner stays near (1, 1, 1).
  mirova::geometry::CBoundingBox3d bounds;
  for (size_t i = 0; i < 2; ++i) {
    auto* packet = static_cast<ActiveComponentLinesRenderPacket*>(sink.GetQueue(PacketQueue::kLines).GetAt(i));
    bounds.Add(packet->geometry->GetBounds());
  }
  // The box is widened by 30 pixels, converted to model length at its centre. Had the origin been
  // included, xmin would lie near 0 - grow and not at 1 - grow.
  const double grow = view_.PixelsToModelLength(30, CPoint3d(2, 1.5, 1.5));
  EXPECT_NEAR(bounds.xmin, 1 - grow, 1e-6);
  EXPECT_NEAR(bounds.ymax, 2 + grow, 1e-6);
  // The box packets must be removed, because the glued instance's packets are found by index from
  // the start of the queue.
  sink.GetQueue(PacketQueue::kLines).Clear();

  DrawActivePathInstanceAxes(sink, *gluedInstance, view_, tint, 1.0);
  RenderPacketQueue& queue = sink.GetQueue(PacketQueue::kLines);
  ASSERT_EQ(queue.GetCount(), 4u);
  const double length = view_.PixelsToModelLength(100, CPoint3d(0, 0, 0));
  // Axes are 100 pixels long, measured at the origin, and each arm of the cross reaches a quarter
  // of that in x and in y. Two crossing lines take the place of the z axis, which makes four
  // packets: x, y and the two diagonals.
  const double q = length / 4;
  const CPoint3d expected[2][2] = {{{q, q, 0}, {-q, -q, 0}}, {{-q, q, 0}, {q, -q, 0}}};
  for (int i = 0; i < 2; ++i) {
    auto* packet = static_cast<ActiveComponentLinesRenderPacket*>(queue.GetAt(2 + static_cast<size_t>(i)));
    const mirova::geometry::CBoundingBox3d ends = packet->geometry->GetBounds();
    EXPECT_NEAR(ends.xmin, std::min(expected[i][0].x, expected[i][1].x), 1e-6);
    EXPECT_NEAR(ends.ymax, std::max(expected[i][0].y, expected[i][1].y), 1e-6);
    EXPECT_NEAR(ends.zmax, 0, 1e-9);
  }
}

TEST_F(ActiveContextTest, TheActiveComponentAxesDrawNothingAtLengthZeroAndAPlaneRectangleForABox) {
  CComponentCS axes(0, true, true, false, CComponentCS::kDefaultValue);
  DrawComponentCS(axes, view_, *helper_, CColor(255, 255, 255, 255), 1.0);
  // With no length the function returns before touching the helper, so not even a state change is
  // logged.
  EXPECT_TRUE(helper_->calls.empty());

  axes.axisLength = 100;
  axes.last = true;
  // The two points span a flat box from (1, 1) to (2, 3) at z = 0, which is drawn as a rectangle
  // in the plane of the axes.
  axes.box.Add(CPoint3d(1, 1, 0));
  axes.box.Add(CPoint3d(2, 3, 0));
  DrawComponentCS(axes, view_, *helper_, CColor(255, 255, 255, 255), 1.0);
  // x, y and the two halves of the cross, then the rectangle.
  EXPECT_EQ(Count("DrawVertexCache"), 5);
  const auto offsets = helper_->Named("SetPolygonOffset");
  ASSERT_FALSE(offsets.empty());
  // A negative offset pulls the depth towards the eye, so that what is drawn lies in front of
  // faces in the same plane.
  EXPECT_FLOAT_EQ(static_cast<float>(offsets[0].args[1]), -2.5f);
  EXPECT_EQ(helper_->color.GetPacked(), 0x12345678u);
}

// --- the tools' drawing -----------------------------------------------------------------

struct ToolView : testentities::TestView {
  mirova::gl::IDrawingHelper* GetDrawingHelper() override { return helper; }
  const CViewDefinition* GetViewDefinitionConst() const override { return view; }
  CSectionClipper* GetSectionClipper() override { return clipper; }
  mirova::gl::IDrawingHelper* helper = nullptr;
  const CViewDefinition* view = nullptr;
  // Stays null until a test sets it. The rectangle test and the DrawLineOnView calls run without a
  // clipper.
  CSectionClipper* clipper = nullptr;
};

TEST_F(OverlayTest, TheXorRectangleBracketsEveryDrawAndStipplesOnlyLeftwardDrags) {
  view_.SetViewportSize(200, 100);
  ToolView tool;
  tool.helper = helper_.get();
  tool.view = &view_;
  // The constructor already draws, which is why the log is compared right after it with no further
  // call.
  XorRectangle rectangle(tool, {50, 10}, {50, 10}, mirova::gl::LineStipplePattern(0x0F0F));
  // Equal corners: the whole bracket, no outline.
  const std::vector<std::string> bracket = {
      "SetLightingEnabled", "SetDrawBuffer", "Color",        "SetXORMode",   "SetDepthTestEnabled", "SetDepthMask",
      "SetLineWidthScale",  "PushMatrix",    "PushMatrix",   "LoadIdentity", "LoadIdentity",        "SetOrtho",
      "PopMatrix",          "PopMatrix",     "SetDepthMask", "SetDepthTestEnabled", "SetXORMode",  "SetDrawBuffer"};
  // The full order is compared, not just the set of calls: the matrices are popped first, then the
  // depth mask, depth test, XOR mode and draw buffer are put back in the reverse of the order they
  // were set.
  EXPECT_EQ(helper_->Names(), bracket);
  EXPECT_EQ(helper_->Named("SetOrtho")[0].args, (std::vector<double>{5889, 0, 200, 0, 100, -1, 1}));
  EXPECT_EQ(helper_->Named("SetDrawBuffer")[1].args[0], 1029);
  EXPECT_EQ(helper_->Named("SetDepthMask")[1].args[0], 1);
  EXPECT_EQ(helper_->Named("SetDepthTestEnabled")[1].args[0], 1);

  // To the right: solid, the first corner's y counted from the top.
  helper_->Clear();
  // The first rectangle had no outline, so there is nothing to erase and only one outline is
  // drawn: four edges of two vertices make 8. With a height of 100, y = 10 from the top becomes 90
  // and y = 40 becomes 60.
  rectangle.SetSecondCorner({80, 40});
  EXPECT_EQ(Count("SetLineStipple"), 0);
  auto vertices = helper_->Named("Vertex2");
  ASSERT_EQ(vertices.size(), 8u);
  EXPECT_EQ(vertices[0].args, (std::vector<double>{50, 90}));
  EXPECT_EQ(vertices[3].args, (std::vector<double>{80, 60}));
  EXPECT_TRUE(helper_->multisample);
  const auto multisample = helper_->Named("SetMultisample");
  ASSERT_EQ(multisample.size(), 2u);
  EXPECT_EQ(multisample[0].args[0], 0);
  EXPECT_EQ(multisample[1].args[0], 1);

  // To the left: erased solid, drawn stippled, then solid again.
  helper_->Clear();
  // Drawing the same outline twice in XOR mode restores the pixels, so the old one is repeated
  // exactly as it was, solid, before the new one appears. That makes 8 + 8 = 16 vertices, and the
  // pattern is set only for the second outline.
  rectangle.SetSecondCorner({20, 40});
  const auto stipples = helper_->Named("SetLineStipple");
  ASSERT_EQ(stipples.size(), 2u);
  EXPECT_EQ(stipples[0].args[0], 0x0F0F);
  EXPECT_EQ(stipples[1].args[0], 0xFFFF);
  EXPECT_EQ(helper_->Named("Vertex2").size(), 16u);
}

TEST_F(OverlayTest, LinesOnTheViewRunOneOrBothWaysAndSegmentsAreTrimmedByTheSectionPlanes) {
  ToolView tool;
  tool.helper = helper_.get();
  tool.view = &view_;
  const mirova::geometry::CLine3d line(CPoint3d(0, 0, 0), CUnitVector3d(1, 0, 0));
  // This call draws a single run and leaves the current colour alone, while the next one draws two
  // runs and sets the given colour. In both the pattern is passed in as 0x00FF, and here the last
  // stipple set must be solid again.
  DrawLineOnView(tool, line, mirova::gl::LineStipplePattern(0x00FF), false, CColor(), 2.0);
  EXPECT_EQ(Count("DrawVertexCache"), 1);
  EXPECT_EQ(Count("Color"), 0);
  EXPECT_EQ(helper_->Named("SetLineWidthScale")[0].args[0], 2.0);
  EXPECT_EQ(helper_->Named("SetLineStipple").back().args[0], 0xFFFF);
  helper_->Clear();
  DrawLineOnView(tool, line, mirova::gl::LineStipplePattern(0x00FF), true, CColor(1, 2, 3, 255), 1.0);
  EXPECT_EQ(Count("DrawVertexCache"), 2);
  EXPECT_EQ(helper_->color.GetPacked(), CColor(1, 2, 3, 255).GetPacked());

  // Segments with the helper's identity matrices: x is window x.
  CSectionClipper clipper;
  tool.clipper = &clipper;
  CSectionPlane keepsLeft, keepsNothing;
  // A plane keeps the side where its equation is not negative: -x + 0.5 >= 0 holds up to x = 0.5,
  // so the segment from -0.8 to 0.8 is cut there. The other plane needs x >= 5, which no point of
  // the segment reaches.
  keepsLeft.SetPlane(mirova::geometry::CPlane3d(-1, 0, 0, 0.5));
  keepsNothing.SetPlane(mirova::geometry::CPlane3d(1, 0, 0, -5));
  struct Case {
    const char* name;
    CSectionPlane* plane;
    CPoint3d end;
    int draws;
    double xmax;
  };
  const Case cases[] = {{"no plane", nullptr, {0.8, 0, 0}, 1, 0.8},
                        {"a plane keeping x up to 0.5", &keepsLeft, {0.8, 0, 0}, 1, 0.5},
                        {"a plane removing it all", &keepsNothing, {0.8, 0, 0}, 0, 0},
                        {"ends 0.0005 apart", nullptr, {-0.8 + 0.0005, 0, 0}, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each plane is pushed for its own case and popped at the end of the loop body, so that it
    // does not trim the cases that follow.
    if (c.plane != nullptr) clipper.PushSectionPlane(c.plane);
    helper_->Clear();
    DrawSegmentClipped(tool, CPoint3d(-0.8, 0, 0), c.end);
    const auto draws = helper_->Named("DrawVertexCache");
    ASSERT_EQ(static_cast<int>(draws.size()), c.draws);
    if (c.draws > 0) {
      // The recorded arguments 1 and 2 are the smallest and largest x of the cache drawn. The left
      // end must stay put, and only the right end moves to the plane.
      EXPECT_NEAR(draws[0].args[1], -0.8, 1e-6);
      EXPECT_NEAR(draws[0].args[2], c.xmax, 1e-6);
    }
    if (c.plane != nullptr) clipper.PopSectionPlane();
  }
}

}  // namespace
}  // namespace vellomar::graphics
