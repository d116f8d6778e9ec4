// The "prompt\ntooltip" text of each of the program's commands (English
// keys, localised on look-up): the status bar's prompt while a menu item is
// highlighted or a toolbar button is under the pointer, and the button's tooltip.
#pragma once

#include <cstdint>

#include "common/utils/ustring.h"

namespace mirova::viewer {

// The localised text of the command; empty for an id without one. Tray
// commands answer for every tray of their range.
utils::mirova_ustring GetCommandString(uint32_t id);
// The English key behind it; null for an id without one.
const char* GetCommandStringKey(uint32_t id);

}  // namespace mirova::viewer
