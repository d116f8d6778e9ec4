/*
 * Checks the order in which cursor sources are asked, the ids given to cursor files, the built-in
 * cursor table and the debug-mode notification. The fixture installs a scripted service whose
 * handle values tell which source answered: 1 is the system cursor, 2 the default, 100 plus the id
 * a table cursor, and 9000 upwards a file. The installed service and the list of custom cursors
 * outlive a single test, so the fixture removes its service again and the file test counts from
 * the list's current size.
 */
#include "viewer/app/base_cursors.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/utils/notification_center.h"

namespace {

// The handles are plain numbers turned into pointers; they are only compared, never dereferenced.
HCURSOR Handle(uintptr_t value) { return reinterpret_cast<HCURSOR>(value); }

// A cursor service that answers from its fields and counts what it is asked.
class ScriptedCursors : public CBaseCursors::IMPL {
 public:
  bool SetCursor(HCURSOR cursor) override {
    current = cursor;
    return cursor != nullptr;
  }
  // Knows a single system cursor, so any other id has to show what the lookup does when this
  // source has no answer.
  HCURSOR GetSystemCursor(int32_t id) override { return id == 32512 ? Handle(1) : nullptr; }
  HCURSOR GetDefaultCursor() override { return Handle(2); }
  HCURSOR LoadTableCursor(const CursorEntry& entry) override {
    // Recorded before the outcome is decided, so failed loads count too and the tests can tell a
    // retry from a cached answer.
    loads.push_back(entry.id);
    return pictureReady ? Handle(100 + static_cast<uintptr_t>(entry.id)) : nullptr;
  }
  int32_t RegisterCursorFile(const mirova::utils::mirova_ustring& path, int32_t x, int32_t y) override {
    // The size is read before the entry is added: on an empty list the first file gets handle
    // 9000, the next 9001.
    return AddCustomCursor(path, x, y, Handle(9000 + GetCustomCursors().size()));
  }

  HCURSOR current = nullptr;
  // Starts false so that table cursors fail to load until a test turns it on.
  bool pictureReady = false;
  std::vector<int32_t> loads;
};

class CursorsTest : public ::testing::Test {
 protected:
  void SetUp() override { SetCursorImpl(&cursors_); }
  // The service is a member of the fixture, so the process-wide pointer must be cleared before the
  // fixture is destroyed.
  void TearDown() override { SetCursorImpl(nullptr); }

  ScriptedCursors cursors_;
};

// The process-wide lists only grow, so each check starts from what is there.
TEST_F(CursorsTest, LookUpFollowsTheOrderOfSources) {
  EXPECT_EQ(GetViewerCursor(0), Handle(2));
  EXPECT_EQ(GetViewerCursor(32512), Handle(1));
  // 32513 and 32649 are no system cursors here: the default stands in.
  EXPECT_EQ(GetViewerCursor(32513), Handle(2));
  EXPECT_EQ(GetViewerCursor(32649), Handle(2));

  // A table cursor whose picture is missing is the default, and tried again.
  EXPECT_EQ(GetViewerCursor(419), Handle(2));
  EXPECT_EQ(GetViewerCursor(419), Handle(2));
  // Two lookups, two loads: a failed load is not remembered. This needs cursor 419 to have no
  // cached picture when the test starts.
  EXPECT_EQ(cursors_.loads, (std::vector<int32_t>{419, 419}));
  cursors_.pictureReady = true;
  // 519 is 100 + 419, the scripted handle for this table entry.
  EXPECT_EQ(GetViewerCursor(419), Handle(519));
  EXPECT_EQ(GetViewerCursor(419), Handle(519));  // cached: no further load
  // The two failed loads and the one that succeeded; the last lookup added none.
  EXPECT_EQ(cursors_.loads.size(), 3u);
  EXPECT_EQ(GetViewerCursor(0), Handle(2));

  EXPECT_TRUE(SetViewerCursor(Handle(519)));
  EXPECT_EQ(cursors_.current, Handle(519));
  // Without a service even the default cursor is gone: lookups give null, setting fails and a file
  // gets id 0, which means none was assigned.
  SetCursorImpl(nullptr);
  EXPECT_EQ(GetViewerCursor(0), nullptr);
  EXPECT_FALSE(SetViewerCursor(Handle(519)));
  EXPECT_EQ(GetCursorIdForFile(u"/tmp/a.svg", 1, 2), 0);
}

TEST_F(CursorsTest, FilesGetIdsFrom50001AndAreFoundAgainWhateverTheCase) {
  // Entries from earlier tests stay in the list, so what follows is measured against this size.
  const size_t before = GetCustomCursors().size();
  const int32_t first = GetCursorIdForFile(u"/images/Hand.svg", 3, 4);
  const int32_t second = GetCursorIdForFile(u"/images/other.png", 5, 6);
  // The absolute first id can be checked only when nothing was registered before; otherwise just
  // the step of one between the two ids is.
  if (before == 0) {
    EXPECT_EQ(first, 50001);
  }
  EXPECT_EQ(second, first + 1);
  // Differs from the first path only in case and passes another hotspot, yet gets the first id:
  // the path alone identifies a file.
  EXPECT_EQ(GetCursorIdForFile(u"/IMAGES/hand.SVG", 0, 0), first);
  // Three calls but two new entries, so the repeated file was not added again.
  EXPECT_EQ(GetCustomCursors().size(), before + 2);
  // The entry at the old size is the first file of this test.
  EXPECT_EQ(GetViewerCursor(first), GetCustomCursors()[before].handle);
  // Id 0 stays the default even when a custom cursor has that id's place.
  EXPECT_EQ(GetViewerCursor(0), Handle(2));
}

TEST(CursorTableTest, HoldsEveryCursorWithItsHotspot) {
  struct Row {
    int32_t id;
    int32_t x;
    int32_t y;
    const char* name;
  };
  // Compared with the table index by index, so the order matters: a cursor added to the table
  // needs its row at the same place here. Ids are not sorted, and a name may serve several ids, as
  // cursor_scale does for 658 and 736.
  const Row expected[] = {
    {633, 5, 9, "cursor_select"},
    {634, 5, 9, "cursor_selectadd"},
    {636, 5, 9, "cursor_selectsubtract"},
    {635, 5, 9, "cursor_selectinvert"},
    {923, 5, 9, "cursor_solidselect"},
    {924, 5, 9, "cursor_solid1select"},
    {925, 5, 9, "cursor_solid2select"},
    {926, 5, 9, "cursor_solidnoselect"},
    {658, 5, 9, "cursor_scale"},
    {736, 5, 9, "cursor_scale"},
    {730, 5, 9, "cursor_scaleno"},
    {891, 5, 9, "cursor_offsetoverlap"},
    {646, 5, 9, "cursor_offset"},
    {679, 5, 9, "cursor_offsetno"},
    {640, 5, 9, "cursor_sweep_1"},
    {678, 5, 9, "cursor_sweepno"},
    {632, 3, 28, "cursor_line"},
    {655, 3, 28, "cursor_freehand"},
    {637, 3, 28, "cursor_rectangle"},
    {1455, 3, 28, "cursor_polygon"},
    {1457, 3, 28, "cursor_circle"},
    {717, 3, 28, "cursor_rectangle3point1"},
    {732, 3, 28, "cursor_rectangle3point2"},
    {733, 3, 28, "cursor_rectangle3point3"},
    {629, 3, 28, "cursor_arc1"},
    {630, 3, 28, "cursor_arc2"},
    {631, 3, 28, "cursor_arc3"},
    {1401, 3, 28, "cursor_arc3point1"},
    {1402, 3, 28, "cursor_arc3point2"},
    {1403, 3, 28, "cursor_arc3point3"},
    {1404, 3, 28, "cursor_arc3pointpie1"},
    {1405, 3, 28, "cursor_arc3pointpie2"},
    {1406, 3, 28, "cursor_arc3pointpie3"},
    {1425, 3, 28, "cursor_arc3pointfit1"},
    {1426, 3, 28, "cursor_arc3pointfit2"},
    {1428, 3, 28, "cursor_arc3pointfit3"},
    {641, 16, 16, "cursor_move"},
    {673, 16, 16, "cursor_no_move"},
    {642, 16, 16, "cursor_movecopy"},
    {672, 16, 16, "cursor_movefold"},
    {1539, 16, 16, "cursor_movestamp"},
    {643, 16, 16, "cursor_rotate"},
    {644, 16, 16, "cursor_rotateadd"},
    {713, 16, 16, "cursor_rotateno"},
    {419, 16, 16, "cursor_orbit"},
    {900, 16, 16, "cursor_orbit3d"},
    {1003, 16, 16, "cursor_dolly"},
    {901, 16, 16, "cursor_dolly_soi"},
    {418, 16, 16, "cursor_turn"},
    {903, 16, 16, "cursor_turn_soi"},
    {420, 16, 16, "cursor_walk"},
    {904, 16, 16, "cursor_walk_soi"},
    {466, 16, 16, "cursor_walkno"},
    {659, 16, 16, "cursor_ns"},
    {660, 16, 16, "cursor_ew"},
    {661, 16, 16, "cursor_nesw"},
    {662, 16, 16, "cursor_nwse"},
    {667, 16, 16, "cursor_ene"},
    {666, 16, 16, "cursor_nne"},
    {664, 16, 16, "cursor_wnw"},
    {665, 16, 16, "cursor_nnw"},
    {663, 16, 16, "cursor_Nodrop"},
    {918, 16, 16, "Cursor_No_Select_SOI2"},
    {927, 16, 16, "cursor_add_camera_guide"},
    {653, 16, 25, "cursor_positioncamera"},
    {902, 16, 25, "cursor_positioncamera_soi"},
    {639, 15, 5, "cursor_extrude"},
    {755, 15, 5, "cursor_extrudeadd"},
    {1472, 15, 5, "cursor_extrudestretch"},
    {707, 15, 5, "cursor_extrudeno"},
    {645, 8, 22, "cursor_eraser"},
    {1468, 8, 22, "cursor_eraser_hide"},
    {1470, 8, 22, "cursor_eraser_smooth"},
    {1471, 8, 22, "cursor_eraser_unhide"},
    {656, 5, 28, "cursor_label"},
    {638, 6, 27, "cursor_measure"},
    {731, 6, 27, "cursor_measureadd"},
    {668, 11, 10, "cursor_ClosedHand"},
    {671, 11, 10, "cursor_OpenHand"},
    {670, 7, 9, "cursor_PointHand"},
    {421, 20, 12, "cursor_zoom"},
    {422, 20, 12, "cursor_zoomwindow"},
    {905, 20, 12, "cursor_zoomfov_soi"},
    {907, 20, 12, "cursor_zoom_soi"},
    {906, 20, 12, "cursor_zoomwindow_soi"},
    {651, 6, 26, "cursor_eyedropper"},
    {1413, 6, 26, "cursor_eyedropperable"},
    {1414, 6, 26, "cursor_eyedropperableno"},
    {845, 9, 23, "cursor_Match"},
    {647, 6, 26, "cursor_paint"},
    {680, 6, 26, "cursor_paintno"},
    {681, 6, 26, "cursor_paint5"},
    {648, 6, 26, "cursor_paint2"},
    {649, 6, 26, "cursor_paint3"},
    {650, 6, 26, "cursor_paint4"},
    {1407, 4, 28, "cursor_classifier"},
    {1408, 4, 28, "cursor_classifiable"},
    {1409, 4, 28, "cursor_classifiableno"},
    {1410, 4, 28, "cursor_classifier_all"},
    {1411, 4, 28, "cursor_classifiable_all"},
    {1412, 4, 28, "cursor_classifiable_allno"},
    {1429, 4, 28, "cursor_classifiable_remove"},
    {1430, 4, 28, "cursor_classifiable_removeno"},
    {1431, 4, 28, "cursor_classifiable_remove_all"},
  };
  const std::vector<CursorEntry>& table = GetCursorTable();
  // Asserted rather than expected, because the loop runs over the table's size and would read past
  // the end of the rows if the table were longer.
  ASSERT_EQ(table.size(), std::size(expected));
  for (size_t i = 0; i < table.size(); ++i) {
    // Adds the cursor's name to a failure message, which would otherwise show mostly bare numbers.
    SCOPED_TRACE(expected[i].name);
    EXPECT_EQ(table[i].id, expected[i].id);
    EXPECT_EQ(table[i].hotspotX, expected[i].x);
    EXPECT_EQ(table[i].hotspotY, expected[i].y);
    EXPECT_EQ(table[i].name, expected[i].name);
  }
}

TEST(DebugModeTest, SettingItTellsTheObservers) {
  struct Observer : mirova::IObserver {
    void OnNotification(const char*, void* data) override {
      ++calls;
      payload = data;
    }
    int calls = 0;
    // Starts as a non-null value, so finding null at the end proves that a notification delivered
    // it.
    void* payload = this;
  } observer;
  CNotificationCenter::GetInstance().AddObserver(kDebugNotification, &observer);
  EXPECT_FALSE(IsDebugModeEnabled());
  SetDebugModeEnabled(true);
  EXPECT_TRUE(IsDebugModeEnabled());
  SetDebugModeEnabled(false);
  // The observer is a local, so it must be unregistered before it goes out of scope. The checks
  // above are non-fatal, so this line is reached even when one of them fails.
  CNotificationCenter::GetInstance().RemoveObserver(&observer);
  EXPECT_FALSE(IsDebugModeEnabled());
  // One call for switching on and one for switching off; registering and unregistering cause none.
  EXPECT_EQ(observer.calls, 2);
  EXPECT_EQ(observer.payload, nullptr);
}

}  // namespace
