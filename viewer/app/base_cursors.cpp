/*
 * Resolves cursor ids to handles by trying several sources in turn, with the installed service
 * doing the actual loading and setting. The service pointer, metrics, debug flag, built-in table
 * and custom list are process-wide state held here. Lookups write loaded handles back into the
 * built-in table, so a picture is loaded once, while custom entries arrive through AddCustomCursor
 * with the handle they are given. A service must be installed with SetCursorImpl before lookups,
 * setting or file registration can give anything but null, false or 0, though files already in the
 * custom list are still found without one.
 */
#include "viewer/app/base_cursors.h"

#include "common/utils/notification_center.h"

namespace {

CBaseCursors::IMPL* g_cursorImpl = nullptr;
int32_t g_cursorWidth = 32;
int32_t g_cursorHeight = 32;
int32_t g_cursorDpi = 96;
bool g_debugMode = false;

// Ids are the lookup key and GetViewerCursor stops at the first match, so a second row with the
// same id would never be reached. Names may repeat: 658 and 736 both use "cursor_scale", and each
// gets its own entry and its own handle.
std::vector<CursorEntry> MakeCursorTable() {
  struct Row {
    int32_t id;
    int32_t x;
    int32_t y;
    const char* name;
  };
  static constexpr Row kRows[] = {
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
  std::vector<CursorEntry> table;
  table.reserve(std::size(kRows));
  // Handles start null, which marks the entry as not loaded yet; nothing is read from disk while
  // the table is built.
  for (const Row& row : kRows) table.push_back({row.id, row.x, row.y, row.name, nullptr});
  return table;
}

struct CustomCursors {
  std::vector<CursorEntry> entries;
  // Holds the last id given out, not the next one: AddCustomCursor increments first, so 50000 here
  // makes the first id 50001. The range must stay clear of the table's ids, because the table is
  // searched first.
  int32_t lastId = 50000;
};

CustomCursors& Custom() {
  static CustomCursors custom;
  return custom;
}

}  // namespace

CBaseCursors& CBaseCursors::GetInstance() {
  static CBaseCursors instance;
  return instance;
}

void SetCursorImpl(CBaseCursors::IMPL* impl) { g_cursorImpl = impl; }
CBaseCursors::IMPL* GetCursorImpl() { return g_cursorImpl; }

// The reference is mutable because GetViewerCursor stores loaded handles in the entries. The
// static is filled on the first call and shared from then on.
std::vector<CursorEntry>& GetCursorTable() {
  static std::vector<CursorEntry> table = MakeCursorTable();
  return table;
}

const std::vector<CursorEntry>& GetCustomCursors() { return Custom().entries; }

// The path is not checked for duplicates here; GetCursorIdForFile does that before it registers a
// file. Appending may move the vector's storage, so references to earlier entries must not be kept
// across this call.
int32_t AddCustomCursor(const mirova::utils::mirova_ustring& path, int32_t hotspotX, int32_t hotspotY,
                        HCURSOR handle) {
  CustomCursors& custom = Custom();
  const int32_t id = ++custom.lastId;
  custom.entries.push_back({id, hotspotX, hotspotY, path.ToUtf8(), handle});
  return id;
}

void SetCursorMetrics(int32_t width, int32_t height, int32_t dpi) {
  g_cursorWidth = width;
  g_cursorHeight = height;
  g_cursorDpi = dpi;
}

void GetCursorMetrics(int32_t& width, int32_t& height, int32_t& dpi) {
  width = g_cursorWidth;
  height = g_cursorHeight;
  dpi = g_cursorDpi;
}

HCURSOR GetViewerCursor(int32_t id) {
  CBaseCursors::IMPL* impl = g_cursorImpl;
  if (impl == nullptr) return nullptr;
  if (id == 0) return impl->GetDefaultCursor();
  // The system's cursors come before the table, so an id the service answers here never reaches a
  // table row or custom entry of the same number.
  if (HCURSOR system = impl->GetSystemCursor(id)) return system;
  for (CursorEntry& entry : GetCursorTable()) {
    if (entry.id != id) continue;
    // The loop variable is a reference, so the handle lands in the shared table. A null result is
    // stored too, and null is what makes the next request load again.
    if (entry.handle == nullptr) entry.handle = impl->LoadTableCursor(entry);
    if (entry.handle != nullptr) return entry.handle;
    // A row whose picture failed to load ends the table search, and the request falls through to
    // the custom list and then the default cursor.
    break;
  }
  for (const CursorEntry& entry : GetCustomCursors()) {
    if (entry.id == id && entry.handle != nullptr) return entry.handle;
  }
  return impl->GetDefaultCursor();
}

bool SetViewerCursor(HCURSOR cursor) { return g_cursorImpl != nullptr && g_cursorImpl->SetCursor(cursor); }

int32_t GetCursorIdForFile(const mirova::utils::mirova_ustring& path, int32_t hotspotX, int32_t hotspotY) {
  for (const CursorEntry& entry : GetCustomCursors()) {
    // Entry names are UTF-8, so each is converted back before the comparison. On a match the
    // existing id is returned and the hotspot passed in is ignored: the cursor keeps the one it
    // was added with.
    if (mirova::utils::mirova_ustring(entry.name).CompareNoCase(path) == 0) return entry.id;
  }
  return g_cursorImpl != nullptr ? g_cursorImpl->RegisterCursorFile(path, hotspotX, hotspotY) : 0;
}

bool IsDebugModeEnabled() { return g_debugMode; }

void SetDebugModeEnabled(bool enabled) {
  // The flag changes before the post, so an observer that calls IsDebugModeEnabled reads the new
  // value. The post is made even when the value stays the same.
  g_debugMode = enabled;
  CNotificationCenter::GetInstance().Post(kDebugNotification, nullptr);
}
