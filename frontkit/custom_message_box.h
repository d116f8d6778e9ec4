// frontkit's modal message box with one, two or three buttons of the caller's choosing.
#pragma once

#include "common/utils/ustring.h"
#include "frontkit/frontkit_export.h"

namespace mirova::ui {

// Buttons from left to right with text1, text2, text3 (an empty text hides
// its button); answers 1, 2 or 3 for the button pressed.
FRONTKIT_API int CustomMessageBox(const utils::mirova_ustring& caption, const utils::mirova_ustring& message,
                                  const utils::mirova_ustring& text1, const utils::mirova_ustring& text2,
                                  const utils::mirova_ustring& text3);
// Two buttons at the middle and right places; answers 1 or 2.
FRONTKIT_API int CustomMessageBox(const utils::mirova_ustring& caption, const utils::mirova_ustring& message,
                                  const utils::mirova_ustring& text1, const utils::mirova_ustring& text2);
// One button at the right place; answers 1.
// Every overload answers -1 when the box ended without a button (Escape, the
// close box) or could not be shown.
FRONTKIT_API int CustomMessageBox(const utils::mirova_ustring& caption, const utils::mirova_ustring& message,
                                  const utils::mirova_ustring& text1);

}  // namespace mirova::ui
