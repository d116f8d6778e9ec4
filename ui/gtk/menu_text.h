// A menu item's text as GTK shows it: the label with its mnemonic, and the key text after the tab.
#pragma once

#include <string>

#include "common/utils/ustring.h"

namespace mirova::gtk {

struct MenuText {
  std::string label;    // UTF-8, "_" before the mnemonic, "__" for a literal underscore
  std::string keyText;  // UTF-8, what followed the first tab; empty without one
};

// "&" marks the next character as the mnemonic, "&&" is a literal "&", and
// the first "\t" ends the label.
MenuText SplitMenuText(const utils::mirova_ustring& text);

}  // namespace mirova::gtk
