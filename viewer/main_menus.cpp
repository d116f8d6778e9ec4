/*
 * Builds the menu bar and the tray menu from tables of command ids and English text keys. The
 * builders first attach an empty sub-menu to its parent, then fill the one AppendSubMenu hands
 * back, so the order of the calls and of the table rows is the order on screen. Titles and item
 * texts alike pass through the string table as they are added.
 */
#include "viewer/main_menus.h"

#include <initializer_list>

#include "common/utils/string_table.h"
#include "ui/framework/menu.h"

namespace mirova::viewer {

namespace {

struct Entry {
  uint32_t id;         // 0: a separator
  const char* text;    // English key of the localised text
};

// The id is tested before the text is used, so the nullptr of a separator row never reaches
// GetString. Rows go in after whatever the menu already holds, which lets a menu take a sub-menu
// first and its own items later.
void Append(mfc::CMenu& menu, std::initializer_list<Entry> entries) {
  for (const Entry& entry : entries) {
    if (entry.id == 0) menu.AppendMenu(mfc::MF_SEPARATOR);
    else menu.AppendMenu(mfc::MF_STRING, entry.id, utils::GetString(entry.text));
  }
}

}  // namespace

void BuildMainMenu(mfc::CMenu& menu) {
  // The & mark and the shortcut after \t are part of the key that is looked up, so changing either
  // here also means changing the key in the string table.
  Append(*menu.AppendSubMenu(utils::GetString("&File")),
         {{57601, "&Open...\tCtrl+O"},
          {0, nullptr},
          {57607, "&Print...\tCtrl+P"},
          {57609, "Print Pre&view"},
          {57606, "P&rint Setup..."},
          {0, nullptr},
          {57616, "Recent File"},
          {0, nullptr},
          {57665, "E&xit"}});

  // The pointer is kept because View is filled in two steps: the Toolbars sub-menu goes in first
  // and so stands at the top, then View's own items follow.
  mfc::CMenu* view = menu.AppendSubMenu(utils::GetString("&View"));
  Append(*view->AppendSubMenu(utils::GetString("&Toolbars")),
         {{10531, "&Standard"},
          {10532, "&Camera"},
          {10576, "St&yles"},
          {10537, "&Views"},
          {10546, "S&hadows"},
          {0, nullptr},
          {10551, "Large &Buttons"},
          {21982, "Customize..."}});
  Append(*view, {{10534, "Scene &Tabs"},
                 {0, nullptr},
                 {10513, "X-ray"},
                 {10619, "Back Edges"},
                 {0, nullptr},
                 {10510, "Wireframe"},
                 {10511, "Hidden Line"},
                 {10512, "Shaded"},
                 {10539, "Shaded With Textures"},
                 {10593, "Monochrome"},
                 {0, nullptr},
                 {10603, "Profile Edges"},
                 {10604, "Extended Edges"},
                 {10605, "Jitter Edges"},
                 {59394, "Transparent Materials"},
                 {10545, "Shadows"},
                 {0, nullptr},
                 {10522, "&Axes"},
                 {21980, "Guides"},
                 {21155, "&Hidden Geometry"},
                 {21153, "Hidden &Objects"},
                 {0, nullptr},
                 {21347, "Section Planes"},
                 {21348, "Section Cuts"},
                 {21349, "Section Fill"},
                 {0, nullptr},
                 {10536, "P&revious Scene\t[Page Up]"},
                 {10535, "Ne&xt Scene\t[Page Down]"},
                 {10552, "&Play"},
                 {0, nullptr},
                 {10579, "Model Info"}});

  Append(*menu.AppendSubMenu(utils::GetString("&Camera")),
         {{10529, "Previous"},
          {10629, "Next"},
          {0, nullptr},
          {10501, "&Top"},
          {10506, "B&ottom"},
          {10502, "&Front"},
          {10505, "&Back"},
          {10504, "&Left"},
          {10503, "&Right"},
          {10507, "&Iso"},
          {0, nullptr},
          {10630, "P&arallel Projection"},
          {10519, "P&erspective"},
          {0, nullptr},
          {10508, "&Orbit"},
          {10523, "&Pan"},
          {10509, "&Zoom"},
          {21494, "Field Of View"},
          {10526, "Zoom &Window"},
          {10527, "Zoom &Extents"},
          {10625, "Zoom to P&hoto"},
          {0, nullptr},
          {10520, "&Walk"},
          {10525, "&Look Around"}});

  // The placeholder marks the place, between two separators, where the frame puts the tray
  // sub-menus as the menu opens. Its id must stay kTrayPlaceholderCommand.
  Append(*menu.AppendSubMenu(utils::GetString("&Window")),
         {{10634, "New Tray"},
          {0, nullptr},
          {kTrayPlaceholderCommand, "Tray Placeholder"},
          {0, nullptr},
          {10521, "P&references..."}});

  Append(*menu.AppendSubMenu(utils::GetString("&Help")), {{57664, "&About Viewer..."}});
}

// The ids are the first of the frame's tray command ranges, where a tray's index is the id less
// the range's first: for the tray at index 3, Hide is 10643 and Delete 10653. The ranges start ten
// apart, so index 9 gives 10649, the last id before the Delete range; more than ten trays would
// run one command into the next.
void BuildTrayMenuTemplate(mfc::CMenu& menu) {
  Append(*menu.AppendSubMenu(utils::GetString("Default Tray")),
         {{10640, "Hide Tray"},
          {10680, "Rename Tray"},
          {10650, "Delete Tray"},
          {0, nullptr},
          {10660, "Display Settings"},
          {10670, "Shadow Settings"}});
}

}  // namespace mirova::viewer
