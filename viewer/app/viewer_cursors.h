// The desktop's cursor service: the theme's cursors for the system ids, and
// cursors made from the shipped SVG pictures and from files.
#pragma once

#include "viewer/app/base_cursors.h"

namespace mirova::utils {
class IResourceModule;
}

class ViewerCursorsWin : public CBaseCursors::IMPL {
 public:
  // False for a null cursor.
  bool SetCursor(HCURSOR cursor) override;
  // The theme's cursor for 32512, 32514 to 32516, 32640 to 32646, 32648,
  // 32650 and 32651; null for every other id (32513 and 32649 included).
  HCURSOR GetSystemCursor(int32_t id) override;
  // The arrow.
  HCURSOR GetDefaultCursor() override;
  // The resource module's cursor of the id when it has one, else
  // "<name>.svg" of the image folder at the recorded size and DPI with the
  // entry's hotspot scaled to that size.
  HCURSOR LoadTableCursor(const CursorEntry& entry) override;
  // An SVG file rendered at the recorded size and DPI, any other file
  // through the image library; the custom cursor's id, or 0.
  int32_t RegisterCursorFile(const mirova::utils::mirova_ustring& path, int32_t hotspotX, int32_t hotspotY) override;

  // Where table cursors are looked for first (borrowed; null: none).
  static void SetResourceModule(const mirova::utils::IResourceModule* module);
};

// The theme's cursor name for a system id; null when the id is not served.
const char* SystemCursorName(int32_t id);

// Installs the one ViewerCursorsWin and records the display's cursor size and the screen DPI.
void InitViewerCursors();
