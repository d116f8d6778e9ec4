/*
 * Reframes the typed text with a single pair of brackets.
 */
#include "viewer/view/bracketed_value.h"

#include <string>

namespace {

void EraseAll(mirova::utils::mirova_ustring& text, const mirova::utils::mirova_ustring& part) {
  // An empty part would be found at every position and the loop would never end.
  if (part.empty()) return;
  for (size_t at = text.find(part); at != std::u16string::npos; at = text.find(part, at)) text.erase(at, part.size());
}

}  // namespace

bool NormalizeBracketedValue(const mirova::utils::mirova_ustring& open, const mirova::utils::mirova_ustring& close,
                             int key, mirova::utils::mirova_ustring& text) {
  constexpr int kBackspace = 8;
  if (text.empty() || open.empty() || text[0] != open[0]) return false;
  EraseAll(text, open);
  EraseAll(text, close);
  text.insert(text.begin(), open[0]);
  // With square brackets, backspacing "[5]" to "[5" ends as "[]": the digit goes, not the bracket.
  if (key == kBackspace) text.pop_back();
  if (!text.empty() && !close.empty()) text += close[0];
  return true;
}
