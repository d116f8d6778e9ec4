// The shell's side of the shadow debug menu: its menus, views and refresh.
#pragma once

#include "viewer/view/vellomar_menu.h"

// Stores the menu helper (borrowed; start-up passes the application's
// ViewerMenuHelperUI) and installs the shell's machinery for the shadow
// debug menu: popups made by the helper, one command per item over the
// switch's function, the refresh of every view and the view that commands
// act on.
void SetMenuHelperUI(VellomarMenuHelper::UI* helper);
VellomarMenuHelper::UI* GetMenuHelperUI();
