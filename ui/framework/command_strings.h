// Each command's "prompt\ntooltip" text, which the platform kept as string resources under the command's id: the program names its look-up once; status prompts and toolbar tooltips read it.
#pragma once

#include <cstdint>
#include <utility>

#include "common/utils/ustring.h"

namespace mirova::mfc {

// Answers the command's whole text, empty for an unknown id.
using CommandStringLookup = utils::mirova_ustring (*)(uint32_t id);

// Null removes it.
void SetCommandStringLookup(CommandStringLookup lookup);
// The command's text; empty without a look-up.
utils::mirova_ustring LoadCommandString(uint32_t id);
// The prompt (before the first line break) and the tooltip (after it); a
// text without a line break is both.
std::pair<utils::mirova_ustring, utils::mirova_ustring> SplitCommandString(const utils::mirova_ustring& text);

}  // namespace mirova::mfc
