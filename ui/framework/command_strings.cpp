/*
 * Holds one process-wide look-up function and cuts a command's text at its first line break.
 */
#include "ui/framework/command_strings.h"

namespace mirova::mfc {

namespace {
CommandStringLookup g_lookup = nullptr;
}  // namespace

void SetCommandStringLookup(CommandStringLookup lookup) { g_lookup = lookup; }

utils::mirova_ustring LoadCommandString(uint32_t id) {
  return g_lookup != nullptr ? g_lookup(id) : utils::mirova_ustring();
}

std::pair<utils::mirova_ustring, utils::mirova_ustring> SplitCommandString(const utils::mirova_ustring& text) {
  const size_t lineBreak = text.find(u'\n');
  if (lineBreak == std::u16string::npos) return {text, text};
  // "Open\nOpen a file" breaks at 4: "Open" is the prompt, "Open a file" the tooltip.
  return {utils::mirova_ustring(text.substr(0, lineBreak)), utils::mirova_ustring(text.substr(lineBreak + 1))};
}

}  // namespace mirova::mfc
