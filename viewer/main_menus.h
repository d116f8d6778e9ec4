// The main window's menus as compiled-in tables: the main menu bar and the
// tray menu whose "Default Tray" sub-menu is copied once per tray.
#pragma once

#include <cstdint>

namespace mirova::mfc {
class CMenu;
}

namespace mirova::viewer {

inline constexpr uint32_t kMainMenuId = 303;
inline constexpr uint32_t kTrayMenuId = 586;
// The Window menu's stand-in item, replaced by one sub-menu per tray as the menu opens.
inline constexpr uint32_t kTrayPlaceholderCommand = 10635;

// Fills an empty menu with the main menu bar's items (texts localised).
void BuildMainMenu(mfc::CMenu& menu);
// Fills an empty menu with the tray menu: one sub-menu, "Default Tray".
void BuildTrayMenuTemplate(mfc::CMenu& menu);

}  // namespace mirova::viewer
