// Mouse cursors by id for tools and views, behind the desktop's cursor
// service: the built-in table of named cursors, the cursors made from files
// at run time, and the program-wide debug-mode flag.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/utils/ustring.h"
#include "ui/framework/window_types.h"

using mirova::mfc::HCURSOR;

// One cursor of the table or of the custom list.
struct CursorEntry {
  int32_t id = 0;
  // In a 32 by 32 design grid, scaled to the real cursor size when made.
  int32_t hotspotX = 0;
  int32_t hotspotY = 0;
  // Table: the SVG file's base name; custom: the file's path (UTF-8).
  std::string name;
  // Loaded on first request and kept for the program's life.
  HCURSOR handle = nullptr;
};

// A token; the application may fetch the one instance.
class CBaseCursors {
 public:
  virtual ~CBaseCursors() = default;

  static CBaseCursors& GetInstance();

  // The desktop's cursor service; every answer of the base class is false, null or 0.
  class IMPL {
   public:
    virtual ~IMPL() = default;
    // Makes the cursor current; whether it did.
    virtual bool SetCursor(HCURSOR /*cursor*/) { return false; }
    // A shared cursor of the system for a standard id (32512 and up), or null.
    virtual HCURSOR GetSystemCursor(int32_t /*id*/) { return nullptr; }
    virtual HCURSOR GetDefaultCursor() { return nullptr; }
    // The picture of a table entry, or null.
    virtual HCURSOR LoadTableCursor(const CursorEntry& /*entry*/) { return nullptr; }
    // A cursor made from an image or SVG file, added to the custom list; its id, 0 on failure.
    virtual int32_t RegisterCursorFile(const mirova::utils::mirova_ustring& /*path*/, int32_t /*hotspotX*/,
                                       int32_t /*hotspotY*/) {
      return 0;
    }
  };
};

// The service in use (borrowed; null until start-up installs one).
void SetCursorImpl(CBaseCursors::IMPL* impl);
CBaseCursors::IMPL* GetCursorImpl();

// The 104 built-in cursors, in table order.
std::vector<CursorEntry>& GetCursorTable();
// The cursors made from files, in the order they were made.
const std::vector<CursorEntry>& GetCustomCursors();
// Appends a custom cursor with the next id (the first is 50001) and answers the id.
int32_t AddCustomCursor(const mirova::utils::mirova_ustring& path, int32_t hotspotX, int32_t hotspotY,
                        HCURSOR handle);

// The cursor size and screen DPI recorded when the cursors were set up (32, 32 and 96 until then).
void SetCursorMetrics(int32_t width, int32_t height, int32_t dpi);
void GetCursorMetrics(int32_t& width, int32_t& height, int32_t& dpi);

// Null without a service. Id 0 is the default cursor; then a system
// cursor, the table entry (loaded once; a failed load is tried again next
// time), a loaded custom cursor, and else the default cursor.
HCURSOR GetViewerCursor(int32_t id);
// False without a service.
bool SetViewerCursor(HCURSOR cursor);
// The id of the custom cursor made from the path (case ignored), else the
// service's registration of the file; 0 without a service.
int32_t GetCursorIdForFile(const mirova::utils::mirova_ustring& path, int32_t hotspotX, int32_t hotspotY);

// Off at start; setting it posts "Debug Notification" with no payload.
bool IsDebugModeEnabled();
void SetDebugModeEnabled(bool enabled);
inline constexpr const char* kDebugNotification = "Debug Notification";
