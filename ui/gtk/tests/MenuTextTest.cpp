/*
 * Checks how menu text in the "&Label\tKey" form splits into a GTK label and its key text.
 */
#include "ui/gtk/menu_text.h"

#include <gtest/gtest.h>

namespace mirova::gtk {
namespace {

TEST(MenuTextTest, MnemonicsLiteralsAndKeyText) {
  struct Case {
    const char16_t* text;
    const char* label;
    const char* keyText;
  };
  // A single & becomes _, && a plain &, and a literal _ is doubled. Only the first tab splits.
  const Case cases[] = {
      {u"&Open...\tCtrl+O", "_Open...", "Ctrl+O"},
      {u"Save && &Close", "Save & _Close", ""},
      {u"Ne&xt Scene\t[Page Down]", "Ne_xt Scene", "[Page Down]"},
      {u"snake_case", "snake__case", ""},
      {u"Trailing&", "Trailing", ""},
      {u"Tabs\tA\tB", "Tabs", "A\tB"},
      {u"", "", ""},
  };
  for (const Case& c : cases) {
    const MenuText text = SplitMenuText(c.text);
    EXPECT_EQ(text.label, c.label);
    EXPECT_EQ(text.keyText, c.keyText);
  }
}

}  // namespace
}  // namespace mirova::gtk
