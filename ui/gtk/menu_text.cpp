/*
 * Rewrites "&" mnemonics as GTK's underscores and splits off the key text: "&Save_As\tCtrl+S"
 * gives "_Save__As" and "Ctrl+S".
 */
#include "ui/gtk/menu_text.h"

namespace mirova::gtk {

MenuText SplitMenuText(const utils::mirova_ustring& text) {
  const size_t tab = text.find(u'\t');
  // Without a tab the position is npos, and substr takes the whole text.
  const std::u16string label = text.substr(0, tab);
  std::u16string converted;
  for (size_t i = 0; i < label.size(); ++i) {
    const char16_t c = label[i];
    if (c == u'&') {
      if (i + 1 < label.size() && label[i + 1] == u'&') {
        converted += u'&';
        // Steps over the second "&", which would otherwise mark the next character.
        ++i;
      } else if (i + 1 < label.size()) {
        converted += u'_';
      }
      // A trailing "&" marks nothing.
    } else if (c == u'_') {
      converted += u"__";
    } else {
      converted += c;
    }
  }
  MenuText result;
  result.label = utils::mirova_ustring(converted).ToUtf8();
  if (tab != std::u16string::npos) result.keyText = utils::mirova_ustring(text.substr(tab + 1)).ToUtf8();
  return result;
}

}  // namespace mirova::gtk
