/*
 * Collects window moves in a heap-allocated batch and applies them in one pass at the end. Callers
 * must carry on with the handle DeferWindowPos returns, as it is null once the batch has been
 * freed, and EndDeferWindowPos frees any batch it is given.
 */
#include "ui/framework/defer_window_pos.h"

#include <algorithm>
#include <vector>

#include "ui/framework/wnd.h"

namespace mirova::mfc {

struct DeferredMoves {
  struct Move {
    HWND window;
    HWND insertAfter;
    int x, y, cx, cy;
    uint32_t flags;
  };
  std::vector<Move> moves;
};

HDWP BeginDeferWindowPos(int expected) {
  if (expected < 0) return nullptr;
  auto* batch = new DeferredMoves;
  // Only a size hint, capped at 256; the vector grows past it when needed.
  batch->moves.reserve(static_cast<size_t>(std::min(expected, 256)));
  return batch;
}

HDWP DeferWindowPos(HDWP batch, HWND window, HWND insertAfter, int x, int y, int cx, int cy, uint32_t flags) {
  if (batch == nullptr) return nullptr;
  if (CWnd::FromHandle(window) == nullptr) {
    delete batch;
    return nullptr;
  }
  const DeferredMoves::Move move{window, insertAfter, x, y, cx, cy, flags};
  auto it = std::find_if(batch->moves.begin(), batch->moves.end(),
                         [window](const DeferredMoves::Move& m) { return m.window == window; });
  // Overwriting in place keeps the window's original turn in the order.
  if (it != batch->moves.end()) *it = move;
  else batch->moves.push_back(move);
  return batch;
}

bool EndDeferWindowPos(HDWP batch) {
  if (batch == nullptr) return false;
  const std::vector<DeferredMoves::Move> moves = std::move(batch->moves);
  delete batch;
  bool all = true;
  // A move's handlers may destroy windows later in the batch.
  for (const DeferredMoves::Move& m : moves) {
    CWnd* window = CWnd::FromHandle(m.window);
    if (window == nullptr) {
      all = false;
      continue;
    }
    // SetWindowPos stands left of && so that it still runs after an earlier move has failed.
    all = window->SetWindowPos(CWnd::FromHandle(m.insertAfter), m.x, m.y, m.cx, m.cy, m.flags) && all;
  }
  return all;
}

}  // namespace mirova::mfc
