// Control objects of our own in the place of a dialog template's controls, so that their messages reach them.
#pragma once

#include <cstdint>

#include "ui/framework/dialog.h"

namespace mirova::viewer {

// The template control `id` of `dialog` gives way to `control`, made with
// the same class, text, style, place and enabled state (its place in the
// creation order becomes the last). False when the dialog has no such
// control (nothing changes) or `control` cannot be made (the place stays empty).
bool ReplaceDlgItem(mfc::CDialog& dialog, uint32_t id, mfc::CWnd& control);

// The same for a control that draws itself (the framework's owner-drawn
// buttons): it is made as a plain window, not of the template's class.
bool ReplaceDlgItemWithWindow(mfc::CDialog& dialog, uint32_t id, mfc::CWnd& control);

}  // namespace mirova::viewer
