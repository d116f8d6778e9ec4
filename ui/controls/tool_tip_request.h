// Answers a window's tooltip text requests from its own per-control texts.
#pragma once

#include <functional>

#include "common/utils/ustring.h"
#include "ui/framework/window_types.h"

namespace mirova::controls {

// For a TTN_NEEDTEXTW or TTN_NEEDTEXTA request: the control's identifier
// (the tool window's control id under TTF_IDISHWND), its text from
// `getText`, copied into the request's 80-unit buffer (cut to 79 plus the
// terminator, never inside a character) with result 0. False (unhandled)
// for other codes and for an empty text.
bool AnswerToolTipRequest(mfc::NMHDR* header, mfc::LRESULT* result,
                          const std::function<utils::mirova_ustring(uint32_t id)>& getText);

}  // namespace mirova::controls
