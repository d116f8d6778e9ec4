/*
 * Sorts registered tool dialogs into one docked column, ordered top to bottom, and a floating
 * list, and works out where a drag puts them. SetDragged and BeginDrag come before DragTo, which
 * queues the cursor's place, lets the snapping steps replace it or add moves for neighbours, and
 * then applies the queue. Until ApplyMoves runs, GetRect still gives old places, so placement goes
 * through PlannedBottomLeft, which looks in the queue first. The lists hold plain pointers and own
 * nothing, so a dialog must leave through RemoveDialog before it is destroyed.
 */
#include "ui/controls/sticky_drag_manager.h"

#include <algorithm>
#include <cstdlib>

#include "ui/controls/screen.h"
#include "ui/framework/defer_window_pos.h"
#include "ui/framework/messages.h"
#include "ui/framework/win_app.h"
#include "ui/framework/wnd.h"

namespace mirova::controls {
namespace {

void Erase(std::vector<IStickyDialog*>& list, const IStickyDialog* dialog) {
  auto found = std::find(list.begin(), list.end(), dialog);
  if (found != list.end()) list.erase(found);
}

bool Contains(const std::vector<IStickyDialog*>& list, const IStickyDialog* dialog) {
  return std::find(list.begin(), list.end(), dialog) != list.end();
}

bool Intersect(const mfc::CRect& a, const mfc::CRect& b) {
  return std::max(a.left, b.left) < std::min(a.right, b.right) && std::max(a.top, b.top) < std::min(a.bottom, b.bottom);
}

}  // namespace

CStickyDragManager& CStickyDragManager::Instance() {
  static CStickyDragManager manager;
  return manager;
}

// The batch runner and the main window source stay installed, and no dialog has its stored sticky
// value changed.
void CStickyDragManager::Reset() {
  dragged_ = nullptr;
  grabOffset_ = pressPoint_ = cursor_ = {};
  registered_.clear();
  column_.clear();
  floating_.clear();
  queue_.clear();
  arranging_ = false;
}

mfc::CRect CStickyDragManager::MainWindowRect() const {
  if (mainWindowRect_) return mainWindowRect_();
  mfc::CRect rect;
  if (mfc::CWnd* main = mfc::AfxGetMainWnd()) main->GetWindowRect(&rect);
  return rect;
}

int CStickyDragManager::IndexInColumn(const IStickyDialog* dialog) const {
  auto found = std::find(column_.begin(), column_.end(), dialog);
  return found != column_.end() ? static_cast<int>(found - column_.begin()) : -1;
}

bool CStickyDragManager::IsDocked(const IStickyDialog* dialog) const { return IndexInColumn(dialog) >= 0; }

// Keeps at most one move per dialog: a later one replaces the earlier and goes to the end, so the
// last step to queue a place decides it.
void CStickyDragManager::QueueMove(IStickyDialog* dialog, int x, int y) {
  queue_.erase(std::remove_if(queue_.begin(), queue_.end(), [dialog](const Move& m) { return m.dialog == dialog; }),
               queue_.end());
  queue_.push_back({dialog, {x, y}});
}

void CStickyDragManager::ApplyMoves() {
  if (queue_.empty()) return;
  // The queue is emptied before anything moves, so a move queued from inside a callback waits for
  // the next ApplyMoves instead of changing the batch being walked.
  const std::vector<Move> batch = std::move(queue_);
  queue_.clear();
  if (runner_) {
    runner_(batch);
    return;
  }
  mfc::HDWP deferred = mfc::BeginDeferWindowPos(static_cast<int>(batch.size()));
  std::vector<const Move*> windowless;
  for (const Move& move : batch) {
    const mfc::HWND window = move.dialog->GetStickyWindow();
    if (window == nullptr || deferred == nullptr) {
      windowless.push_back(&move);
      continue;
    }
    deferred = mfc::DeferWindowPos(deferred, window, nullptr, move.topLeft.x, move.topLeft.y, 0, 0,
                                   mfc::SWP_NOSIZE | mfc::SWP_NOZORDER | mfc::SWP_NOACTIVATE);
  }
  mfc::EndDeferWindowPos(deferred);
  for (const Move* move : windowless) move->dialog->MoveTo(move->topLeft);
}

// Where the dialog's bottom left corner will be once the queue is applied. A dialog 100 high
// queued to (50, 200) gives (50, 300).
mfc::CPoint CStickyDragManager::PlannedBottomLeft(const IStickyDialog* dialog) const {
  const mfc::CRect rect = dialog->GetRect();
  for (const Move& move : queue_)
    if (move.dialog == dialog) return {move.topLeft.x, move.topLeft.y + rect.Height()};
  return {rect.left, rect.bottom};
}

// Finds a slot from current rectangles, not queued ones; -1 means no match. Outside arranging,
// with one docked dialog from 100 to 200 and lefts that agree, a top of 90 gives 0, a top of 110
// or 215 gives 1, and a bottom of 95 gives 0.
int CStickyDragManager::FindDockIndex(const IStickyDialog* dialog) const {
  if (column_.empty()) return 0;
  const mfc::CRect rect = dialog->GetRect();
  if (!Near(rect.left, column_.front()->GetRect().left)) return -1;
  const int last = static_cast<int>(column_.size()) - 1;
  for (int i = 0; i <= last; ++i) {
    if (column_[static_cast<size_t>(i)] == dialog) continue;
    const mfc::CRect docked = column_[static_cast<size_t>(i)]->GetRect();
    if (arranging_ || Near(rect.top, docked.top)) return rect.top < docked.top ? i : i + 1;
    if (i == 0 && Near(rect.bottom, docked.top)) return 0;
    if (i == last && Near(rect.top, docked.bottom)) return last + 1;
  }
  return -1;
}

// Queues the move that puts the dialog in its slot and says whether it queued one. Neighbours are
// read as planned, so callers place from the top down.
bool CStickyDragManager::PlaceAt(IStickyDialog* dialog, int index) {
  if (index < 0) return false;
  const int height = dialog->GetRect().Height();
  const mfc::CPoint planned = PlannedBottomLeft(dialog);
  const int plannedLeft = planned.x;
  const int plannedTop = planned.y - height;
  int left = plannedLeft;
  int top = plannedTop;
  if (index == 0) {
    const int screenHeight = GetScreen().GetVirtualScreenRect().Height();
    if (plannedTop + 40 > screenHeight) {
      top = screenHeight - height;
    } else {
      if (column_.size() < 2) return false;
      // Directly above the second docked dialog.
      const IStickyDialog* second = column_[1];
      // A second dialog 100 high with its bottom at 300 has its top at 200, so a dialog 80 high
      // goes to 120.
      const mfc::CPoint below = PlannedBottomLeft(second);
      left = below.x;
      top = below.y - second->GetRect().Height() - height;
    }
  } else {
    if (static_cast<size_t>(index) > column_.size()) return false;
    const mfc::CPoint above = PlannedBottomLeft(column_[static_cast<size_t>(index - 1)]);
    left = above.x;
    top = above.y;
  }
  if (std::abs(left - plannedLeft) < 2) left = plannedLeft;
  if (std::abs(top - plannedTop) < 2) top = plannedTop;
  const bool fixed = dialog->IsFixedWidth() || dialog->GetWidth() == dialog->GetMinWidth();
  if (fixed && left == plannedLeft && top == plannedTop) return false;
  QueueMove(dialog, left, top);
  return true;
}

void CStickyDragManager::RemoveAt(int index) {
  if (index < 0 || static_cast<size_t>(index) >= column_.size()) return;
  IStickyDialog* dialog = column_[static_cast<size_t>(index)];
  column_.erase(column_.begin() + index);
  if (!Contains(floating_, dialog)) floating_.push_back(dialog);
  dialog->SetSticky(false);
}

// Docks the dialog or moves it within the column; a negative index, as FindDockIndex gives for no
// match, does nothing. The first dialog of an empty column stays where it is, whatever the index.
void CStickyDragManager::InsertAt(IStickyDialog* dialog, int index) {
  if (index < 0) return;
  if (column_.empty()) {
    column_.push_back(dialog);
    Erase(floating_, dialog);
    dialog->SetSticky(true);
    return;
  }
  const int old = IndexInColumn(dialog);
  if (old == index) {
    // The top dialog anchors the column, so the others are placed against it rather than it
    // against them.
    if (index == 0) {
      for (size_t i = 1; i < column_.size(); ++i) PlaceAt(column_[i], static_cast<int>(i));
    } else {
      PlaceAt(dialog, index);
    }
    return;
  }
  if (old >= 0) {
    RemoveAt(old);
    // Close the gap the dialog left, up to its new slot, before it goes back in.
    const int end = std::min(index, static_cast<int>(column_.size()));
    for (int i = old; i < end; ++i) PlaceAt(column_[static_cast<size_t>(i)], i);
  }
  Erase(floating_, dialog);
  dialog->SetSticky(true);
  if (static_cast<size_t>(index) < column_.size()) {
    column_.insert(column_.begin() + index, dialog);
    for (size_t i = static_cast<size_t>(index); i < column_.size(); ++i) PlaceAt(column_[i], static_cast<int>(i));
  } else {
    column_.push_back(dialog);
    PlaceAt(dialog, static_cast<int>(column_.size()) - 1);
  }
}

// While arranging, or with an empty column, the dialog is just registered; DockStoredDialogs later
// sorts it into the column or the floating list. Otherwise a match at any slot docks it at the
// end.
void CStickyDragManager::AddDialog(IStickyDialog* dialog) {
  if (dialog == nullptr || Contains(registered_, dialog)) return;
  if (!arranging_ && !column_.empty()) {
    const int index = FindDockIndex(dialog);
    if (index < 0) {
      floating_.push_back(dialog);
    } else {
      InsertAt(dialog, static_cast<int>(column_.size()));
      ApplyMoves();
      EqualiseWidths();
    }
  }
  registered_.push_back(dialog);
}

// Pending moves go too, or ApplyMoves would call a dialog that may be gone. The remaining dialogs
// stay where they are.
void CStickyDragManager::RemoveDialog(IStickyDialog* dialog) {
  Erase(registered_, dialog);
  Erase(column_, dialog);
  Erase(floating_, dialog);
  if (dragged_ == dialog) dragged_ = nullptr;
  queue_.erase(std::remove_if(queue_.begin(), queue_.end(), [dialog](const Move& m) { return m.dialog == dialog; }),
               queue_.end());
}

void CStickyDragManager::BeginDrag(mfc::CPoint press, mfc::CPoint grabOffset) {
  pressPoint_ = press;
  grabOffset_ = grabOffset;
  cursor_ = press;
  // The lone dialog goes back to floating, so DragTo takes its empty-column path and looks for a
  // chain again.
  if (column_.size() == 1) {
    IStickyDialog* single = column_.front();
    column_.clear();
    floating_.push_back(single);
    single->SetSticky(false);
  }
}

// Tries below the last dialog, then above the first, then keeps a docked dialog's slot, then looks
// for a gap between two. With docked tops at 100 and 200, a wanted top of 150 goes to index 1.
void CStickyDragManager::SnapIntoColumn() {
  if (dragged_ == nullptr || column_.empty()) return;
  const mfc::CPoint would = WouldBe();
  const int height = dragged_->GetRect().Height();
  if (!Near(would.x, column_.front()->GetRect().left)) return;
  const int size = static_cast<int>(column_.size());
  if (column_.back() != dragged_ && Near(would.y, column_.back()->GetRect().bottom)) {
    InsertAt(dragged_, size);
    return;
  }
  if (column_.front() != dragged_ && Near(would.y + height, column_.front()->GetRect().top)) {
    InsertAt(dragged_, 0);
    return;
  }
  if (const int index = IndexInColumn(dragged_); index >= 0) {
    PlaceAt(dragged_, index);
    return;
  }
  for (int i = 1; i < size; ++i) {
    if (column_[static_cast<size_t>(i - 1)]->GetRect().top < would.y &&
        !(column_[static_cast<size_t>(i)]->GetRect().top < would.y)) {
      InsertAt(dragged_, i);
      return;
    }
  }
}

// Starts from the cursor's place, not from the queue, so a snap replaces what ClampToDesktop
// queued. With the main window's left at 500, a dialog 200 wide wanted at 310 would end at 510 and
// is moved to 300.
bool CStickyDragManager::SnapToMainWindow() {
  if (dragged_ == nullptr) return false;
  const mfc::CRect main = MainWindowRect();
  const mfc::CPoint would = WouldBe();
  const int width = dragged_->GetWidth();
  int x = would.x;
  if (Near(would.x + width, main.left)) x = main.left - width;
  else if (Near(would.x, main.right)) x = main.right;
  const int y = Near(would.y, main.bottom) ? main.bottom : would.y;
  if (x == would.x && y == would.y) return false;
  QueueMove(dragged_, x, y);
  return true;
}

bool CStickyDragManager::ClampToDesktop() {
  if (dragged_ == nullptr) return false;
  const IScreen& screen = GetScreen();
  const mfc::CRect desk = screen.GetVirtualScreenRect();
  const mfc::CPoint would = WouldBe();
  const mfc::CRect rect = dragged_->GetRect();
  const int width = rect.Width();
  const int height = rect.Height();
  int x = would.x;
  int y = would.y;
  if (Near(would.x + width, desk.right)) x = desk.right - width;
  else if (Near(would.x, desk.left)) x = desk.left;
  if (Near(would.y, desk.top)) y = desk.top;
  // With several monitors the x range is left open. The outer max makes the left and top edges win
  // when the dialog is larger than the desktop.
  if (screen.GetMonitorCount() == 1) x = std::max(std::min(x, desk.right - width), desk.left);
  y = std::max(std::min(y, desk.bottom - height), desk.top);
  if (x == would.x && y == would.y) return false;
  QueueMove(dragged_, x, y);
  return true;
}

// Flood fill over the registered dialogs: each one found is grown by kNear and searched around in
// turn. Lefts are compared with the start's own, so the chain cannot drift sideways; from 100,
// lefts 81 to 119 qualify.
std::vector<IStickyDialog*> CStickyDragManager::ChainOf(IStickyDialog* start) const {
  std::vector<IStickyDialog*> chain;
  if (start == nullptr) return chain;
  const int startLeft = start->GetRect().left;
  std::vector<bool> visited(registered_.size(), false);
  std::vector<IStickyDialog*> pending{start};
  for (size_t i = 0; i < registered_.size(); ++i)
    if (registered_[i] == start) visited[i] = true;
  while (!pending.empty()) {
    IStickyDialog* member = pending.back();
    pending.pop_back();
    mfc::CRect grown = member->GetRect();
    grown = {grown.left - kNear, grown.top - kNear, grown.right + kNear, grown.bottom + kNear};
    for (size_t i = 0; i < registered_.size(); ++i) {
      if (visited[i]) continue;
      const mfc::CRect rect = registered_[i]->GetRect();
      if (!Intersect(rect, grown) || !Near(rect.left, startLeft)) continue;
      visited[i] = true;
      chain.push_back(registered_[i]);
      pending.push_back(registered_[i]);
    }
  }
  return chain;
}

void CStickyDragManager::DragTo(mfc::CPoint cursor, mfc::CRect* rect) {
  if (dragged_ == nullptr) return;
  cursor_ = cursor;
  queue_.clear();
  const mfc::CPoint would = WouldBe();
  QueueMove(dragged_, would.x, would.y);
  if (!column_.empty()) {
    const int index = IndexInColumn(dragged_);
    if (index > 0) {
      if (Near(would.x, column_.front()->GetRect().left)) {
        SnapIntoColumn();
      } else {
        // Dragged sideways out of the column: those below it close the gap.
        RemoveAt(index);
        for (size_t i = static_cast<size_t>(index); i < column_.size(); ++i) PlaceAt(column_[i], static_cast<int>(i));
      }
    } else if (index == 0) {
      // The top dialog takes the column with it; RestackBelow must follow both snaps because it
      // reads the place they queued.
      ClampToDesktop();
      SnapToMainWindow();
      RestackBelow(dragged_, false);
    } else {
      SnapIntoColumn();
      // Having become the top, the dialog has its place above the second one, which a clamp or
      // snap would replace.
      if (column_.empty() || column_.front() != dragged_) {
        ClampToDesktop();
        SnapToMainWindow();
      }
    }
  } else {
    const std::vector<IStickyDialog*> chain = ChainOf(dragged_);
    if (!chain.empty()) {
      // The first member founds the column, since FindDockIndex gives 0 for an empty one; the
      // dragged dialog joins last.
      for (IStickyDialog* member : chain) InsertAt(member, FindDockIndex(member));
      InsertAt(dragged_, FindDockIndex(dragged_));
    }
    ClampToDesktop();
    SnapToMainWindow();
  }
  ApplyMoves();
  if (rect != nullptr) *rect = dragged_->GetRect();
}

// Works downwards because each place comes from the one queued just before: a top dialog at 50,
// 100 high, puts the next at 150.
void CStickyDragManager::RestackBelow(IStickyDialog* dialog, bool apply) {
  if (arranging_) return;
  const int index = IndexInColumn(dialog);
  if (index < 0) return;
  for (size_t j = static_cast<size_t>(index) + 1; j < column_.size(); ++j) {
    const mfc::CPoint below = PlannedBottomLeft(column_[j - 1]);
    QueueMove(column_[j], below.x, below.y);
  }
  if (apply) ApplyMoves();
}

void CStickyDragManager::SetColumnWidth(int width) {
  for (IStickyDialog* dialog : column_)
    if (dialog->GetWidth() != width) dialog->Resize(width, dialog->GetRect().Height());
}

void CStickyDragManager::RepositionColumn() {
  for (size_t i = 0; i < column_.size(); ++i) PlaceAt(column_[i], static_cast<int>(i));
  ApplyMoves();
}

void CStickyDragManager::EqualiseWidths() {
  if (column_.empty()) return;
  int width = 0;
  bool allFixed = true;
  for (const IStickyDialog* dialog : column_) {
    width = std::max(width, dialog->GetWidth());
    allFixed = allFixed && dialog->IsFixedWidth();
  }
  const int minimum = column_.front()->GetMinWidth();
  // Widths 200 and 250 become 250; but if every dialog is fixed and the front one's minimum is
  // 180, they become 180.
  if (allFixed && width != minimum) {
    width = minimum;
  } else if (std::all_of(column_.begin(), column_.end(),
                         [width](const IStickyDialog* d) { return d->GetWidth() == width; })) {
    return;
  }
  SetColumnWidth(width);
}

void CStickyDragManager::DockStoredDialogs() {
  arranging_ = false;
  std::vector<IStickyDialog*> sticky;
  for (IStickyDialog* dialog : registered_) {
    if (IsDocked(dialog) || Contains(floating_, dialog)) continue;
    if (!dialog->GetStoredSticky()) {
      floating_.push_back(dialog);
      continue;
    }
    const int top = dialog->GetRect().top;
    // Insertion sort by top; equal tops keep their order of registration.
    auto lower = std::find_if(sticky.begin(), sticky.end(), [top](const IStickyDialog* d) { return d->GetRect().top > top; });
    sticky.insert(lower, dialog);
  }
  for (IStickyDialog* dialog : sticky) {
    column_.push_back(dialog);
    dialog->SetSticky(true);
  }
  // The top dialog stays where it is, so placing starts at the second.
  for (size_t i = 1; i < column_.size(); ++i) PlaceAt(column_[i], static_cast<int>(i));
  ApplyMoves();
  EqualiseWidths();
}

void CStickyDragManager::UndockAll() {
  column_.clear();
  floating_ = registered_;
  for (IStickyDialog* dialog : registered_) dialog->SetSticky(false);
}

}  // namespace mirova::controls
