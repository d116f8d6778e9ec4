// The host's main window as the toolkit knows it: frontkit's own windows
// cannot be owned through the host's window handles, which only the host's
// copy of the window code understands, so they are kept above it by GTK.
#pragma once

#include "ui/framework/win_types.h"

namespace frontkit {

// Makes the dialog's window stay above the host's main window, when the
// host handed one over and the dialog is a window of frontkit's GTK backend.
void MakeTransientForHost(mirova::mfc::HWND dialog);

}  // namespace frontkit
