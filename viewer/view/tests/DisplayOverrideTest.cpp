/*
 * Runs a DisplayOverride over a small model for a range of flag words and checks what it hides,
 * what it leaves alone and that Restore puts everything back. The fixture gives most of the
 * affected settings a known starting value, and Read gathers rendering options, shadow info and
 * the edge's selection into one comparable Shown. The table test compares such snapshots before,
 * during and after the override, and also watches the notices sent and the undo state.
 */
#include "viewer/view/display_override.h"

#include <gtest/gtest.h>

#include "common/utils/color.h"
#include "model/core/selection_set.h"
#include "model/core/undo_manager.h"
#include "model/core/undo_recording.h"
#include "model/operations/tests/OperationsFixtures.h"
#include "model/scenes/rendering_options.h"
#include "model/scenes/shadow_info.h"
#include "model/topology/edge.h"
#include "model/topology/vertex.h"
#include "viewer/view/tests/support/NoticeLog.h"

using mirova::testing::NoticeLog;
using mirova::utils::CColor;

namespace {

// What the override touches, read off the model.
struct Shown {
  // Read fills this struct by position, and a swap among the bools would still compile, so the
  // order here and there must change together.
  bool axes, viewName, instanceAxes, context, selected, silhouettes, depthCue, jitter, watermarks, text, dims,
      shadows, north, hideBars;
  int32_t edgeType;
  CColor background, foreground;
  // The defaulted comparison covers every field, so a field added here is checked in all cases. A
  // mismatch does not say which field differs.
  bool operator==(const Shown&) const = default;
};

class DisplayOverrideTest : public ::testing::Test {
 protected:
  DisplayOverrideTest() : wall(true) {
    // The starting values differ from what the override sets: switches are on, the edge type is 1
    // rather than 0, and neither colour is white or black. A change therefore always shows up in
    // the snapshot.
    CRenderingOptions& o = options();
    o.SetDisplayDesignAxes(true);
    o.SetShowViewName(true);
    o.SetDisplayInstanceAxes(true);
    o.SetShowActiveComponentContext(true);
    o.SetDrawSilhouettes(true);
    o.SetDrawDepthQue(true);
    o.SetJitterEdges(true);
    o.SetEdgeType(1);
    o.SetDisplayWatermarks(true);
    o.SetBackgroundColor(CColor(10, 20, 30, 255));
    o.SetForegroundColor(CColor(200, 210, 220, 255));
    wall.model.GetShadowInfo()->SetDisplayShadowsQuiet(true);
    wall.model.GetShadowInfo()->SetDisplayNorthQuiet(true);
    // The pointer is kept so that Read can ask the edge itself whether it is selected.
    wall.root->AddEntity(edge = new CEdge(new CVertex(mirova::geometry::CPoint3d(0, 0, 1)),
                                          new CVertex(mirova::geometry::CPoint3d(1, 0, 1))));
    wall.model.GetSelectionSet()->Add(edge);
  }
  CRenderingOptions& options() { return *wall.model.GetRenderingOptions(); }
  Shown Read() {
    const CRenderingOptions& o = options();
    const CShadowInfo& s = *wall.model.GetShadowInfo();
    return {o.GetDisplayDesignAxes(), o.GetShowViewName(), o.GetDisplayInstanceAxes(),
            o.GetShowActiveComponentContext(), edge->IsSelected(), o.GetDrawSilhouettes(), o.GetDrawDepthQue(),
            o.GetJitterEdges(), o.GetDisplayWatermarks(), o.GetDisplayText(), o.GetDisplayDims(),
            s.GetDisplayShadows(), s.GetDisplayNorth(), o.GetHideCameraBounds(), o.GetEdgeType(),
            o.GetBackgroundColor(), o.GetForegroundColor()};
  }

  operationstest::Wall wall;
  CEdge* edge = nullptr;
};

TEST_F(DisplayOverrideTest, EachFlagSwitchesOffItsShareAndRestoreBringsEverythingBack) {
  const CColor white(255, 255, 255, 255);
  const CColor black(0, 0, 0, 255);
  const Shown before = Read();
  ASSERT_NE(edge, nullptr);
  ASSERT_TRUE(before.selected);
  // What flags 0 leave: view state and axes off, the rest as before.
  Shown plain = before;
  // North goes off with the axes and view state, while shadows, text, silhouettes and colours stay
  // as they were.
  plain.axes = plain.viewName = plain.instanceAxes = plain.context = plain.selected = plain.north = false;
  struct Case {
    const char* label;
    int32_t flags;
    Shown expected;
  };
  // Starts from the flags 0 result, so each case lists only how its bit differs from that.
  auto with = [&](auto change) {
    Shown s = plain;
    change(s);
    return s;
  };
  const Case cases[] = {
      {"none", 0, plain},
      {"edge effects", 0x01, with([&](Shown& s) {
         s.silhouettes = s.depthCue = s.jitter = s.watermarks = false;
         s.edgeType = 0;
         s.background = white;
         s.foreground = black;
       })},
      {"shadows", 0x02, with([](Shown& s) { s.shadows = false; })},
      {"text", 0x04, with([](Shown& s) { s.text = s.dims = false; })},
      {"white background", 0x08, with([&](Shown& s) {
         s.background = white;
         s.foreground = black;
       })},
      {"watermarks", 0x10, with([](Shown& s) { s.watermarks = false; })},
      {"axes shown", 0x20, with([](Shown& s) { s.axes = true; })},
      {"axes kept", 0x40, with([](Shown& s) { s.axes = true; })},
      {"aspect bars", 0x80, with([](Shown& s) { s.hideBars = true; })},
      {"view state kept", 0x100, with([&](Shown& s) {
         // Axes and north are not named here, so they stay off even with this bit.
         s.viewName = s.instanceAxes = s.context = s.selected = true;
       })},
  };
  // The cases share one model, so each relies on the previous Restore having worked.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Created before the override so that notices sent while applying are caught too. The single
    // entry expected after Restore is the restore notice, so no options change may be logged at
    // all.
    NoticeLog log{kDisplayOverrideRestoreNotification, "Rendering Options Change"};
    DisplayOverride override(&wall.model, c.flags);
    EXPECT_TRUE(override.IsActive());
    EXPECT_TRUE(Read() == c.expected);
    EXPECT_EQ(log.notices.size(), 0u);
    EXPECT_FALSE(wall.model.GetUndoManager()->CanUndo()) << "nothing recorded";
    EXPECT_TRUE(IsUndoRecording()) << "recording back on after Apply";
    override.Restore();
    EXPECT_FALSE(override.IsActive());
    EXPECT_TRUE(Read() == before);
    // Stops here on a wrong count, because the next lines index the first notice.
    ASSERT_EQ(log.notices.size(), 1u);
    EXPECT_EQ(log.notices[0].name, kDisplayOverrideRestoreNotification);
    EXPECT_EQ(log.notices[0].payload, &wall.model);
    override.Restore();
    EXPECT_EQ(log.notices.size(), 1u) << "a second restore does nothing";
    EXPECT_FALSE(wall.model.GetUndoManager()->CanUndo());
  }
}

// With the background already white, bit 0x08 must not turn the foreground black, as it does in
// the table test; it stays at (200, 210, 220).
TEST_F(DisplayOverrideTest, WhiteBackgroundLeavesAWhiteModelAlone) {
  options().SetBackgroundColor(CColor(255, 255, 255, 255));
  const CColor foreground = options().GetForegroundColor();
  DisplayOverride override(&wall.model, 0x08 | 0x40 | 0x100);
  EXPECT_EQ(options().GetForegroundColor(), foreground);
  override.Restore();
}

TEST(DisplayOverrideNullTest, NoModelStaysInactive) {
  // 0x1ff sets all nine bits from 0x01 to 0x100, so no flag may lead to the null model being used.
  // Restore must also cope with an override that never became active.
  DisplayOverride override(nullptr, 0x1ff);
  EXPECT_FALSE(override.IsActive());
  override.Restore();
}

}  // namespace
