// Window classes by name, registered once per process: the styles, cursor and background their windows start with.
#pragma once

#include <cstdint>

#include "common/utils/ustring.h"
#include "ui/controls/draw/sys_colors.h"
#include "ui/controls/system_cursors.h"

namespace mirova::controls {

inline constexpr uint32_t CS_DBLCLKS = 0x0008;
inline constexpr uint32_t CS_SAVEBITS = 0x0800;

struct WindowClassInfo {
  utils::mirova_ustring name;
  uint32_t style = 0;
  SystemCursor cursor = SystemCursor::kArrow;
  COLORREF background = 0;
};

// False for an empty name or one already registered (the first stays).
bool RegisterWindowClass(const WindowClassInfo& info);
// Null for a name never registered.
const WindowClassInfo* FindWindowClass(const utils::mirova_ustring& name);

}  // namespace mirova::controls
