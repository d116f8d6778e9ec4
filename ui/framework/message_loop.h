// How a message reaches its window: dispatch alone, or the loop's whole path with translation and idle work.
#pragma once

#include "ui/framework/window_types.h"

namespace mirova::mfc {

// The window's WindowProc, or a thread timer's procedure for a WM_TIMER
// whose lParam carries one. Unknown windows get 0.
LRESULT DispatchMessage(const MSG& msg);

// What the loop does with one message: the application's
// PreTranslateMessage (without an application, the window's translation
// walk), DispatchMessage when not consumed, then the idle loop; answers
// whether it was dispatched (not consumed by translation). Backends
// deliver input and timers through here.
bool AfxDeliverMessage(const MSG& msg);

}  // namespace mirova::mfc
