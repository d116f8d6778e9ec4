/*
 * Moves a window placement between a live window, a profile section and a fixed-size archive
 * record. The public placement member is the shared state: saving a window fills it and then
 * writes it to the profile, while restoring reads the profile into a copy, checks that against the
 * screen and only then adopts and applies it. The archive pair works on the member directly and
 * does no screen check.
 */
#include "ui/controls/window_placement_record.h"

#include <algorithm>
#include <climits>
#include <iterator>

#include "common/serialization/archive.h"
#include "common/utils/mfc/exceptions.h"
#include "ui/controls/screen.h"
#include "ui/framework/messages.h"
#include "ui/framework/profile_store.h"
#include "ui/framework/win_app.h"
#include "ui/framework/wnd.h"

namespace mirova::controls {

namespace {

// The profile's fields, in the order of kPlacementKeys.
int32_t& Field(mfc::WINDOWPLACEMENT& p, size_t index) {
  // The case numbers must follow kPlacementKeys, where right (7) comes before top (8). The casts
  // let the profile's signed integers reach the unsigned fields with their bits unchanged.
  switch (index) {
    case 0: return reinterpret_cast<int32_t&>(p.showCmd);
    case 1: return reinterpret_cast<int32_t&>(p.flags);
    case 2: return p.ptMinPosition.x;
    case 3: return p.ptMinPosition.y;
    case 4: return p.ptMaxPosition.x;
    case 5: return p.ptMaxPosition.y;
    case 6: return p.rcNormalPosition.left;
    case 7: return p.rcNormalPosition.right;
    case 8: return p.rcNormalPosition.top;
    default: return p.rcNormalPosition.bottom;
  }
}

// The profile keys in the order they are read and written.
constexpr const char16_t* kPlacementKeys[] = {u"wp.showCmd",         u"wp.flags",           u"wp.ptMinPosition.x",
                                              u"wp.ptMinPosition.y", u"wp.ptMaxPosition.x", u"wp.ptMaxPosition.y",
                                              u"wp.left",            u"wp.right",           u"wp.top",
                                              u"wp.bottom"};

void Put32(uint8_t* out, uint32_t value) {
  // Lowest byte first: 0x01020304 is stored as 04 03 02 01.
  for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(value >> (8 * i));
}

uint32_t Get32(const uint8_t* in) {
  // Each byte is widened to unsigned before shifting, so a top byte of 0x80 or more doesn't shift
  // into the sign bit of an int.
  return uint32_t{in[0]} | uint32_t{in[1]} << 8 | uint32_t{in[2]} << 16 | uint32_t{in[3]} << 24;
}

}  // namespace

// A store given to the constructor wins over the application's. Null means there is neither, and
// the callers then leave the profile out.
mfc::ProfileStore* WindowPlacementRecord::Profile() const {
  if (profile_ != nullptr) return profile_;
  mfc::CWinApp* app = mfc::AfxGetApp();
  return app != nullptr ? &app->Profile() : nullptr;
}

bool WindowPlacementRecord::LoadFromProfile(const utils::mirova_ustring& section) {
  mfc::ProfileStore* profile = Profile();
  // Having no store counts as success with the fields as they are, so RestoreWindow goes on with
  // the record's current placement.
  if (profile == nullptr) return true;
  // The normal rectangle is read whole (its keys are the last four).
  constexpr size_t kRectangleKeys = 6;
  // Each field's current value is passed as the default for a missing key.
  for (size_t i = 0; i < kRectangleKeys; ++i) {
    int32_t& field = Field(placement, i);
    field = profile->GetInt(section, utils::mirova_ustring(kPlacementKeys[i]), field);
  }
  // These six fields are already overwritten when the rectangle is refused, which is why
  // RestoreWindow loads into a copy.
  return profile->GetRect(section, {u"wp.left", u"wp.top", u"wp.right", u"wp.bottom"}, placement.rcNormalPosition);
}

// The rectangle goes out as four separate integers, under the same key names that LoadFromProfile
// hands to GetRect.
void WindowPlacementRecord::SaveToProfile(const utils::mirova_ustring& section) {
  mfc::ProfileStore* profile = Profile();
  if (profile == nullptr) return;
  for (size_t i = 0; i < std::size(kPlacementKeys); ++i)
    profile->WriteInt(section, utils::mirova_ustring(kPlacementKeys[i]), Field(placement, i));
}

bool WindowPlacementRecord::RestoreWindow(const utils::mirova_ustring& section, mfc::CWnd& window) {
  // The copy keeps the same profile pointer, and a failed restore drops it without touching this
  // record.
  WindowPlacementRecord stored(*this);
  // A stored rectangle that is no window's (refused whole) is no place.
  if (!stored.LoadFromProfile(section)) return false;
  const mfc::CRect screen = GetScreen().GetVirtualScreenRect();
  const mfc::CRect& normal = stored.placement.rcNormalPosition;
  // Stored values are anybody's: a rectangle whose width or height does not
  // fit an int is no window's, and the comparisons must not overflow.
  const auto fits = [](int64_t low, int64_t high) { return high - low <= INT32_MAX; };
  // An overlap of one pixel is enough, but touching edges are not. On a screen from 0 to 1920, a
  // left of 1919 passes and 1920 fails, since 1920 < 1920 is false. A left of -2000000000 with a
  // right of 2000000000 is refused, as the width exceeds INT32_MAX.
  const bool meets = !normal.IsRectEmpty() && !screen.IsRectEmpty() && fits(normal.left, normal.right) &&
                     fits(normal.top, normal.bottom) &&
                     std::max<int64_t>(normal.left, screen.left) < std::min<int64_t>(normal.right, screen.right) &&
                     std::max<int64_t>(normal.top, screen.top) < std::min<int64_t>(normal.bottom, screen.bottom);
  if (!meets) return false;
  *this = stored;
  // Any state other than maximised, hidden included, becomes normal. This has to happen before the
  // placement is handed to the window.
  if (placement.showCmd != static_cast<uint32_t>(mfc::SW_SHOWMAXIMIZED)) placement.showCmd = mfc::SW_SHOWNORMAL;
  window.SetWindowPlacement(&placement);
  return true;
}

void WindowPlacementRecord::SaveWindow(const utils::mirova_ustring& section, const mfc::CWnd& window) {
  // The window's placement replaces the record's own; if the query fails, the profile keeps its
  // earlier values.
  if (!window.GetWindowPlacement(&placement)) return;
  SaveToProfile(section);
}

void WindowPlacementRecord::Read(mfc::CArchive& archive) {
  if (archive.IsStoring()) mfc::AfxThrowArchiveException(mfc::CArchiveException::writeOnly);
  uint8_t bytes[kArchiveBytes];
  // The whole record is read into a buffer first, so a short read throws before any field is
  // assigned.
  if (archive.Read(bytes, kArchiveBytes) != kArchiveBytes) mfc::AfxThrowArchiveException(mfc::CArchiveException::endOfFile);
  placement.length = Get32(bytes);
  placement.flags = Get32(bytes + 4);
  placement.showCmd = Get32(bytes + 8);
  // The archive order differs from the profile's: flags come before showCmd, and the rectangle
  // runs left, top, right, bottom. Write must list the same order.
  int32_t* points[] = {&placement.ptMinPosition.x,         &placement.ptMinPosition.y,
                       &placement.ptMaxPosition.x,         &placement.ptMaxPosition.y,
                       &placement.rcNormalPosition.left,   &placement.rcNormalPosition.top,
                       &placement.rcNormalPosition.right,  &placement.rcNormalPosition.bottom};
  // The eight coordinates follow three 4-byte values: the first is at offset 12, the last at 40,
  // ending at byte 44.
  for (size_t i = 0; i < std::size(points); ++i) *points[i] = static_cast<int32_t>(Get32(bytes + 12 + 4 * i));
}

void WindowPlacementRecord::Write(mfc::CArchive& archive) const {
  if (archive.IsLoading()) mfc::AfxThrowArchiveException(mfc::CArchiveException::readOnly);
  uint8_t bytes[kArchiveBytes];
  const int32_t values[] = {placement.ptMinPosition.x,        placement.ptMinPosition.y,
                            placement.ptMaxPosition.x,        placement.ptMaxPosition.y,
                            placement.rcNormalPosition.left,  placement.rcNormalPosition.top,
                            placement.rcNormalPosition.right, placement.rcNormalPosition.bottom};
  Put32(bytes, placement.length);
  Put32(bytes + 4, placement.flags);
  Put32(bytes + 8, placement.showCmd);
  // Negative coordinates, as on a monitor left of the main one, survive the unsigned cast because
  // Read casts them back.
  for (size_t i = 0; i < std::size(values); ++i) Put32(bytes + 12 + 4 * i, static_cast<uint32_t>(values[i]));
  archive.Write(bytes, kArchiveBytes);
}

}  // namespace mirova::controls
