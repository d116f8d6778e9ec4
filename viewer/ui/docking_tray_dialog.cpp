/*
 * Stacks a tray's panels from top to bottom, scrolls them when they are taller than the window,
 * and turns points into panels for drags and the wheel. The panels form a singly linked list
 * threaded through their own next pointers; the dialog links and detaches them but does not delete
 * them. List changes go through UnlinkPanel and LinkAfter, after which ArrangePanels moves the
 * windows and stores each panel's rectangles. Those rectangles are in unscrolled coordinates, so
 * code comparing them with a client point has to account for the scroll position, and they are as
 * fresh as the last arrange.
 */
#include "viewer/ui/docking_tray_dialog.h"

#include <algorithm>
#include <vector>

#include "ui/controls/draw/sys_colors.h"
#include "ui/framework/defer_window_pos.h"
#include "ui/framework/dialog_template.h"
#include "ui/framework/messages.h"
#include "viewer/ui/panel_content.h"

namespace mirova::viewer {

namespace {

// Each panel counts this much gap in the total height (only 1 pixel is placed).
constexpr int kCountedGap = 3;
// The width a vertical scroll bar takes from the client area.
constexpr int kScrollBarWidth = 17;

// Constructed during static initialization, so the template is registered under its id before a
// tray dialog is created from it.
const mfc::DialogTemplateRegistration trayDialogTemplate(mfc::DialogTemplate{
    CDockingTrayDialog::kTemplateId,
    u"",
    u"MS Shell Dlg",
    8,
    {311, 180},
    {{CDockingTrayDialog::kEmptyTextId, mfc::ControlKind::kStatic, u"Add dialogs from the Window menu", 0,
      {7, 7, 180, 17}}},
    mfc::WS_CHILD});

}  // namespace

CDockingTrayDialog::CDockingTrayDialog() : mfc::CDialog(kTemplateId, nullptr) {}

// Detaching here keeps the panels, which outlive the dialog, from staying attached to a window
// that is gone.
CDockingTrayDialog::~CDockingTrayDialog() { RemoveAllPanels(); }

bool CDockingTrayDialog::OnInitDialog() {
  mfc::CDialog::OnInitDialog();
  // Panels added before the window existed were linked but not placed, because ArrangePanels
  // returns without a window; this pass places them.
  ArrangePanels();
  return true;
}

void CDockingTrayDialog::OnSize(uint32_t type, int cx, int cy) {
  mfc::CDialog::OnSize(type, cx, cy);
  ArrangePanels();
  Invalidate(true);
  UpdateWindow();
}

bool CDockingTrayDialog::PreTranslateMessage(mfc::MSG* msg) {
  // The active view gets key presses first. Once it takes one, the dialog's own keyboard handling
  // does not see it.
  if (msg != nullptr && (msg->message == mfc::WM_KEYDOWN || msg->message == mfc::WM_SYSKEYDOWN) &&
      OfferKeyToActiveView(msg)) {
    return true;
  }
  return mfc::CDialog::PreTranslateMessage(msg);
}

CDockingPanel* CDockingTrayDialog::FindPanelByHeaderId(int headerId) const {
  for (CDockingPanel* entry = first_; entry != nullptr; entry = entry->next) {
    if (entry->HasHeaderId(headerId)) return entry;
  }
  return nullptr;
}

CDockingPanel* CDockingTrayDialog::FindPanelById(int panelId) const {
  for (CDockingPanel* entry = first_; entry != nullptr; entry = entry->next) {
    if (entry->GetPanelId() == panelId) return entry;
  }
  return nullptr;
}

CDockingPanel* CDockingTrayDialog::GetLastPanel() const {
  CDockingPanel* entry = first_;
  while (entry != nullptr && entry->next != nullptr) entry = entry->next;
  return entry;
}

CDockingPanel* CDockingTrayDialog::GetPreviousPanel(const CDockingPanel* entry) const {
  // Null means either that the entry is the head or that it is not in this list. UnlinkPanel tests
  // the head first to tell the two apart.
  for (CDockingPanel* e = first_; e != nullptr; e = e->next) {
    if (e->next == entry) return e;
  }
  return nullptr;
}

bool CDockingTrayDialog::UnlinkPanel(CDockingPanel* entry) {
  if (entry == nullptr) return false;
  if (first_ == entry) {
    first_ = entry->next;
  } else {
    CDockingPanel* previous = GetPreviousPanel(entry);
    // A panel that is not in this list is refused, so RemovePanel does not detach a panel
    // belonging to another tray.
    if (previous == nullptr) return false;
    previous->next = entry->next;
  }
  entry->next = nullptr;
  return true;
}

// The entry must be out of every list before this call: its next pointer is overwritten, which
// would cut off whatever followed it there.
void CDockingTrayDialog::LinkAfter(CDockingPanel* entry, CDockingPanel* previous) {
  if (previous == nullptr) {
    entry->next = first_;
    first_ = entry;
  } else {
    entry->next = previous->next;
    previous->next = entry;
  }
}

bool CDockingTrayDialog::AddPanel(CDockingPanel* entry) {
  if (entry == nullptr) return false;
  entry->Attach(this, this);
  LinkAfter(entry, GetLastPanel());
  ArrangePanels();
  return true;
}

bool CDockingTrayDialog::RemovePanel(CDockingPanel* entry) {
  if (!UnlinkPanel(entry)) return false;
  entry->Detach();
  ArrangePanels();
  return true;
}

bool CDockingTrayDialog::RemovePanelById(int headerId) { return RemovePanel(FindPanelByHeaderId(headerId)); }

void CDockingTrayDialog::RemoveAllPanels() {
  // Each round unlinks the head, so the loop ends with an empty list. Nothing is arranged, which
  // lets the destructor use this too.
  while (first_ != nullptr) {
    CDockingPanel* entry = first_;
    UnlinkPanel(entry);
    entry->Detach();
  }
}

void CDockingTrayDialog::ArrangePanels() {
  // Showing the scroll bar or telling the observer can resize the dialog and come back here
  // through OnSize; the arranging_ flag makes that inner call return at once.
  if (updateOpen_ || arranging_ || GetSafeHwnd() == nullptr) return;
  arranging_ = true;
  if (mfc::CWnd* text = GetDlgItem(kEmptyTextId)) text->ShowWindow(first_ == nullptr ? mfc::SW_SHOW : mfc::SW_HIDE);

  int total = 0;
  // Two panels of heights 100 and 150 count as 103 + 153 = 256.
  for (CDockingPanel* entry = first_; entry != nullptr; entry = entry->next) total += entry->GetHeight() + kCountedGap;
  mfc::CRect client;
  GetClientRect(&client);
  const bool need = total > client.Height();
  const bool changed = need != scrollShown_;
  if (changed) ShowScrollBar(mfc::SB_VERT, need);
  int offset = 0;
  if (need) {
    // With a total of 256 and a client height of 200 the range is 1 to 56. The client area is read
    // again afterwards because a bar that has just appeared makes it narrower, and the position is
    // read last because a smaller range may have pulled it in.
    SetScrollRange(mfc::SB_VERT, 1, total - client.Height(), true);
    GetClientRect(&client);
    offset = GetScrollPos(mfc::SB_VERT);
  } else {
    SetScrollPos(mfc::SB_VERT, 0);
  }

  // Only the windows whose place changed move, all in one batch.
  struct Move {
    mfc::CWnd* window;
    CPanelContent* content;
    mfc::CRect rect;
  };
  std::vector<Move> moves;
  // Gives a window's present place in unscrolled coordinates, the same as the wanted rectangles.
  // If the scroll position changed without the window moving, the two differ and the window is
  // moved.
  auto placedAt = [&](const mfc::CWnd* window) {
    mfc::CRect rect;
    window->GetWindowRect(&rect);
    ScreenToClient(&rect);
    return mfc::CRect(rect.left, rect.top + offset, rect.right, rect.bottom + offset);
  };
  int y = client.top;
  for (CDockingPanel* entry = first_; entry != nullptr; entry = entry->next) {
    CPanelHeader* header = entry->GetHeader();
    if (header != nullptr && header->GetSafeHwnd() != nullptr) {
      mfc::CRect now = placedAt(header);
      const mfc::CRect wanted(client.left, y, client.right, y + now.Height());
      // Stored even when the window stays put, since PanelFromPoint, Middle and ShowPanel work
      // from these rectangles. The height is the window's own; the layout sets just the position
      // and the width.
      entry->headerRect = wanted;
      if (now != wanted) moves.push_back({header, nullptr, wanted});
      y += wanted.Height();
    }
    CPanelContent* content = entry->GetContent();
    if (entry->ShowsContent() && content->GetSafeHwnd() != nullptr) {
      mfc::CRect now = placedAt(content);
      const mfc::CRect wanted(client.left, y, client.right, y + now.Height());
      entry->contentRect = wanted;
      if (now != wanted) moves.push_back({content, content, wanted});
      y += wanted.Height();
    }
    y += 1;
  }
  if (!moves.empty()) {
    mfc::HDWP batch = mfc::BeginDeferWindowPos(static_cast<int>(moves.size()));
    for (const Move& move : moves) {
      if (move.content != nullptr) {
        move.content->InvalidatePanel();
      } else {
        move.window->Invalidate(true);
      }
      // DeferWindowPos returns null when it fails, and the batch is then lost: no further window
      // may be added to it and it must not be ended.
      if (batch != nullptr) {
        batch = mfc::DeferWindowPos(batch, move.window->GetSafeHwnd(), nullptr, move.rect.left,
                                    move.rect.top - offset, move.rect.Width(), move.rect.Height(),
                                    mfc::SWP_NOACTIVATE | mfc::SWP_NOZORDER);
      }
    }
    if (batch != nullptr) mfc::EndDeferWindowPos(batch);
  }
  if (changed) {
    // The new state is stored before the observer hears of it, so IsScrollBarShown already answers
    // correctly during the call.
    scrollShown_ = need;
    if (trayObserver_ != nullptr) trayObserver_->OnTrayDialogChanged();
  }
  arranging_ = false;
}

void CDockingTrayDialog::ScrollTo(int position) {
  const int old = GetScrollPos(mfc::SB_VERT);
  if (position == old) return;
  SetScrollPos(mfc::SB_VERT, position, true);
  // The position is read back so that the windows shift by what the bar really accepted. Going
  // from 20 to 35 scrolls by 20 - 35 = -15, which moves the panels up.
  ScrollWindow(0, old - GetScrollPos(mfc::SB_VERT));
}

void CDockingTrayDialog::OnVScroll(uint32_t code, uint32_t position, mfc::CWnd* scrollBar) {
  // The window's own scroll bar arrives as null; a message from a scroll bar control goes to the
  // base class.
  if (scrollBar != nullptr) {
    mfc::CDialog::OnVScroll(code, position, scrollBar);
    return;
  }
  int low = 0, high = 0;
  GetScrollRange(mfc::SB_VERT, &low, &high);
  const int old = GetScrollPos(mfc::SB_VERT);
  int wanted = old;
  switch (code) {
    case mfc::SB_LINEUP: wanted = old - 5; break;
    case mfc::SB_LINEDOWN: wanted = old + 5; break;
    case mfc::SB_PAGEUP: wanted = old - 10; break;
    case mfc::SB_PAGEDOWN: wanted = old + 10; break;
    case mfc::SB_THUMBPOSITION:
    case mfc::SB_THUMBTRACK: wanted = static_cast<int>(position); break;
    case mfc::SB_TOP: wanted = low; break;
    case mfc::SB_BOTTOM: wanted = high; break;
    case mfc::SB_ENDSCROLL: UpdateWindow(); return;
    default: return;
  }
  // A line up from 3 asks for -2 and gets the low end, 1 while the bar is in use. The inner max
  // keeps the bounds in order, which clamp requires.
  wanted = std::clamp(wanted, low, std::max(low, high));
  if (wanted != old) {
    ScrollTo(wanted);
    UpdateWindow();
  }
}

// Takes a client point and adds the scroll position to match the stored rectangles. The one-pixel
// gaps and the space below the last panel belong to no panel and give null.
CDockingPanel* CDockingTrayDialog::PanelFromPoint(mfc::CPoint point) const {
  point.y += GetScrollPos(mfc::SB_VERT);
  for (CDockingPanel* entry = first_; entry != nullptr; entry = entry->next) {
    if (entry->headerRect.PtInRect(point)) return entry;
    if (entry->ShowsContent() && entry->contentRect.PtInRect(point)) return entry;
  }
  return nullptr;
}

int CDockingTrayDialog::Middle(const CDockingPanel* entry) {
  const mfc::CRect& rect = entry->ShowsContent() ? entry->contentRect : entry->headerRect;
  return rect.top + rect.Height() / 2;
}

bool CDockingTrayDialog::InsertPanelAt(CDockingPanel* entry, mfc::CPoint point) {
  if (entry == nullptr) return false;
  CDockingPanel* target = PanelFromPoint(point);
  if (target == nullptr) {
    LinkAfter(entry, GetLastPanel());
  } else if (point.y + GetScrollPos(mfc::SB_VERT) < Middle(target)) {
    LinkAfter(entry, GetPreviousPanel(target));
  } else {
    LinkAfter(entry, target);
  }
  entry->Attach(this, this);
  ArrangePanels();
  return true;
}

bool CDockingTrayDialog::MovePanel(int headerId, mfc::CPoint point) {
  CDockingPanel* entry = FindPanelByHeaderId(headerId);
  mfc::CRect client;
  GetClientRect(&client);
  if (entry == nullptr || !client.PtInRect(point)) return false;
  CDockingPanel* target = PanelFromPoint(point);
  // From here on true means the point was handled, whether or not the order changes.
  if (target == entry) return true;
  const int scroll = GetScrollPos(mfc::SB_VERT);
  const int y = point.y;
  CDockingPanel* after = nullptr;  // the entry goes after this one (null: at the head)
  bool move = false;
  if (y < entry->headerRect.top - scroll) {
    // Moving up waits until the pointer passes the target's middle, which keeps two panels from
    // swapping back and forth. When the target directly follows the entry, the entry is already in
    // front of it.
    if (target != nullptr && y < Middle(target) - scroll && entry->next != target) {
      after = GetPreviousPanel(target);
      move = true;
    }
  } else if (entry->next != nullptr) {
    if (target != nullptr) {
      if (y > Middle(target) - scroll) {
        after = target;
        move = true;
      }
    } else if (y > Middle(GetLastPanel()) - scroll) {
      after = GetLastPanel();
      move = true;
    }
  }
  if (move) {
    // The entry to go after is never the entry itself: each branch above rules that out. Otherwise
    // LinkAfter would make the panel point to itself and every walk of the list would loop
    // forever.
    UnlinkPanel(entry);
    LinkAfter(entry, after);
    ArrangePanels();
  }
  return true;
}

void CDockingTrayDialog::ShowPanel(int panelId) {
  CDockingPanel* entry = FindPanelById(panelId);
  if (entry == nullptr) return;
  // Expanding comes first because it changes the heights, and with them the need for a scroll bar
  // and the rectangles used below.
  if (entry->IsCollapsed()) {
    entry->SetCollapsed(false);
    ArrangePanels();
  }
  if (!scrollShown_) return;
  const int scroll = GetScrollPos(mfc::SB_VERT);
  mfc::CRect client;
  GetClientRect(&client);
  const int top = entry->headerRect.top - scroll;
  const int bottom = (entry->ShowsContent() ? entry->contentRect.bottom : entry->headerRect.bottom) - scroll;
  int change = 0;
  // A header above the top edge wins over a bottom that sticks out. At scroll 40 a header at 10
  // shows at -30, so the position becomes 10; a bottom at 500 shows at 460, and in a client 400
  // high the position becomes 100.
  if (top <= client.top) {
    change = top - client.top;
  } else if (bottom > client.bottom) {
    change = bottom - client.bottom;
  }
  if (change != 0) {
    ScrollTo(scroll + change);
    ArrangePanels();
  }
}

mfc::CSize CDockingTrayDialog::GetMinSize() const {
  // The scroll bar's width is included whether or not the bar is shown, so the minimum is 217 even
  // for an empty tray.
  int width = 200;
  for (CDockingPanel* entry = first_; entry != nullptr; entry = entry->next) width = std::max(width, entry->GetMinWidth());
  return {width + kScrollBarWidth, GetPanelHeaderHeight()};
}

mfc::CSize CDockingTrayDialog::GetTotalSize() const {
  int width = 0;
  int height = 0;
  for (CDockingPanel* entry = first_; entry != nullptr; entry = entry->next) {
    width = std::max(width, entry->GetMinWidth());
    height += entry->GetHeight() + kCountedGap;
  }
  return {width + kScrollBarWidth, height};
}

mfc::CWnd* CDockingTrayDialog::GetWheelTarget(mfc::CPoint screenPoint, bool forward) const {
  mfc::CPoint client = screenPoint;
  ScreenToClient(&client);
  CDockingPanel* entry = PanelFromPoint(client);
  // A header or a collapsed panel has nothing to scroll. The content gets the original screen
  // point, not the converted one.
  if (entry == nullptr || !entry->ShowsContent()) return nullptr;
  return entry->GetContent()->GetWheelTarget(screenPoint, forward);
}

void CDockingTrayDialog::ShowContents(bool show) {
  for (CDockingPanel* entry = first_; entry != nullptr; entry = entry->next) {
    if (entry->ShowsContent() && entry->GetContent()->GetSafeHwnd() != nullptr) {
      entry->GetContent()->ShowWindow(show ? mfc::SW_SHOW : mfc::SW_HIDE);
    }
  }
}

void CDockingTrayDialog::OnHidePanel(int headerId) {
  CDockingPanel* entry = FindPanelByHeaderId(headerId);
  if (entry == nullptr || !UnlinkPanel(entry)) return;
  entry->Detach();
  ArrangePanels();
  // The first pass reads the client width before it hides a scroll bar that is no longer needed;
  // this second one lays the panels out at the width regained.
  ArrangePanels();
  if (trayObserver_ != nullptr) trayObserver_->OnTrayDialogChanged();
}

void CDockingTrayDialog::OnToggleCollapsed(int headerId) {
  CDockingPanel* entry = FindPanelByHeaderId(headerId);
  if (entry == nullptr) return;
  entry->SetCollapsed(!entry->IsCollapsed());
  ArrangePanels();
}

}  // namespace mirova::viewer
