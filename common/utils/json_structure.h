// Walks a JSON text's brackets and separators outside its strings, for the
// checks that look at a document's shape before (or instead of) parsing it.
#pragma once

#include <cstddef>
#include <string_view>

namespace mirova::utils {

// Calls visit(c, i) for each character of text[0, end) outside a string
// (escapes inside strings honoured), until visit answers false.
template <typename Visit>
void WalkJsonStructure(std::string_view text, size_t end, Visit&& visit) {
  bool inString = false;
  for (size_t i = 0; i < text.size() && i < end; ++i) {
    const char c = text[i];
    if (inString) {
      if (c == '\\') ++i;
      else if (c == '"') inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (!visit(c, i)) {
      return;
    }
  }
}

}  // namespace mirova::utils
