// Where the main view hands the focus window when the pointer comes back over
// it: the frame's tray manager, which lives above this layer and slides a
// shown auto-hidden tray back in. Start-up installs the hand-over.
#pragma once

#include <functional>

namespace mirova::mfc {
class CWnd;
}

namespace mirova::viewer {

using SlidingTraysCloser = std::function<void(mfc::CWnd* focus)>;
// Answers the one installed before; empty: the view hands nothing over.
SlidingTraysCloser SetSlidingTraysCloser(SlidingTraysCloser closer);
// The installed hand-over with the focus window; nothing when none is installed.
void CloseSlidingTraysFor(mfc::CWnd* focus);

}  // namespace mirova::viewer
