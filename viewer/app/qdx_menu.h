// A menu that gives its dynamic commands back when it is destroyed.
#pragma once

#include "ui/framework/menu.h"

// Every item with an id of the command range (50000 to 53000), in sub-menus
// too, has its command's release posted for the next idle time.
class CQdxMenu : public mirova::mfc::CMenu {
 public:
  ~CQdxMenu() override;
};
