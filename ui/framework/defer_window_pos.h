// A batch of window moves made at its end, each window once with its last place.
#pragma once

#include <cstdint>

#include "ui/framework/window_types.h"

namespace mirova::mfc {

struct DeferredMoves;
using HDWP = DeferredMoves*;

// Null when the batch cannot be made.
HDWP BeginDeferWindowPos(int expected);
// Adds a move (SetWindowPos's arguments); a window already in the batch
// takes the new place and flags. Answers the batch, or null, freeing it,
// when the batch or the window is not valid.
HDWP DeferWindowPos(HDWP batch, HWND window, HWND insertAfter, int x, int y, int cx, int cy, uint32_t flags);
// Makes the moves in the order the windows joined and frees the batch.
bool EndDeferWindowPos(HDWP batch);

}  // namespace mirova::mfc
