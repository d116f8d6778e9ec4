/*
 * Gives a tool dialog its remembered place and size, its roll-up to the caption strip and its part
 * in the sticky column. Settings are read in OnInitDialog and OnShowWindow and written back as the
 * state changes and on close or destruction. A press on the frame takes one of two paths: a sticky
 * dialog hands a caption drag to the shared manager, and other presses go through BeginFrameDrag
 * and FrameDragTo, which offer each new rectangle to the dialog's own handlers before applying it.
 * The flags shown_, positionKnown_ and rolledUp_ decide which moves and sizes are remembered, so
 * the order in which they change matters.
 */
#include "ui/controls/qd_dialog.h"

#include <cstdlib>

#include "common/prefs/preferences.h"
#include "common/utils/system_info.h"
#include "ui/controls/screen.h"
#include "ui/controls/tool_caption.h"
#include "ui/framework/messages.h"
#include "ui/controls/tool_tip_request.h"
#include "ui/framework/controls.h"
#include "ui/framework/dialog_template.h"
#include "ui/framework/frame_wnd.h"
#include "ui/framework/message_box.h"
#include "ui/framework/view.h"
#include "ui/framework/virtual_keys.h"
#include "ui/framework/win_app.h"
#include "ui/framework/window_backend.h"

namespace mirova::controls {

namespace {

using utils::mirova_ustring;

// The section of a dialog that does not override GetSettingsName. OnInitDialog compares against it
// and then leaves the expanded and rolled-up flags at their defaults.
constexpr char16_t kBaseName[] = u"CQdDialog";

CStickyDragManager& Manager() { return CStickyDragManager::Instance(); }

// Walks down through all descendants; the window passed in is itself left as it is.
void EnableTree(mfc::CWnd& window, bool enable) {
  for (mfc::CWnd* child : window.GetChildren()) {
    child->EnableWindow(enable);
    EnableTree(*child, enable);
  }
}

}  // namespace

CQdDialog::CQdDialog(uint32_t templateId, mfc::CWnd* parent) : mfc::CDialog(templateId, parent) {}

// The derived part is already gone here, so virtual calls made on the way, GetSettingsName among
// them, resolve to this class's versions.
CQdDialog::~CQdDialog() {
  Manager().RemoveDialog(this);
  if (m_hWnd != nullptr) DestroyWindow();
}

void CQdDialog::GetSettingsName(mirova_ustring& name) const { name = kBaseName; }

mirova_ustring CQdDialog::SettingsName() const {
  mirova_ustring name;
  GetSettingsName(name);
  return name;
}

int CQdDialog::GetWidth() const { return GetRect().Width(); }

mfc::CRect CQdDialog::GetRect() const {
  mfc::CRect rect;
  GetWindowRect(&rect);
  return rect;
}

// The argument is ignored: unless a derived dialog overrides this, the expanded and compact states
// share one height and SetExpanded changes no more than the stored flag once that height is in
// place.
int CQdDialog::GetExpandedHeight(bool) const { return fullHeight_; }

// Answering false lets PreTranslateMessage offer the key to the main view. Tab stays with the
// dialog for moving the focus, and an edit that can be typed into keeps its keys.
bool CQdDialog::IsKeyForControl(uint32_t id, uint32_t key) const {
  if (key == mfc::VK_TAB) return true;
  return IsEditableEdit(*this, id);
}

// An id of 0, which PreTranslateMessage passes when nothing has the focus, finds no control and
// gives false.
bool CQdDialog::IsEditableEdit(const mfc::CDialog& dialog, uint32_t id) {
  mfc::CWnd* control = id != 0 ? dialog.GetDlgItem(id) : nullptr;
  if (control == nullptr) return false;
  // Template controls are plain windows: an edit is one the template made
  // as an edit, or one a derived dialog keeps as a CEdit.
  bool edit = dynamic_cast<mfc::CEdit*>(control) != nullptr;
  if (const mfc::DialogTemplate* dialogTemplate = mfc::DialogTemplates::Find(dialog.m_lpszTemplateName);
      !edit && dialogTemplate)
    for (const mfc::DialogControl& c : dialogTemplate->controls)
      if (c.id == id && c.kind == mfc::ControlKind::kEdit) edit = true;
  if (!edit) return false;
  // Either sign is enough to count as read-only: the style bit or the control's own answer to the
  // message.
  const bool readOnly = (control->GetStyle() & mfc::ES_READONLY) != 0 || control->SendMessage(mfc::EM_GETREADONLY) != 0;
  return !readOnly;
}

void CQdDialog::GetTooltipText(mirova_ustring& text, uint32_t) const { text.clear(); }

void CQdDialog::DeactivateOnHide() {
  ClearActive();
  OnDeactivated();
}

void CQdDialog::ActivateOnShow() {
  SetActive();
  OnActivated();
}

void CQdDialog::DeactivateOnRollUp() {
  ClearActive();
  OnDeactivated();
}

void CQdDialog::ActivateOnRollDown() {
  SetActive();
  OnActivated();
}

// --- stored values ------------------------------------------------------------

void CQdDialog::SetSticky(bool sticky) { prefs::Get().SetBool(SettingsName(), u"sticky", sticky); }

bool CQdDialog::GetStoredSticky() const { return IsStickyStored(SettingsName()); }

bool CQdDialog::IsStickyStored(const mirova_ustring& settingsName) {
  return prefs::Get().GetBool(settingsName, u"sticky", false);
}

bool CQdDialog::WasShown(const mirova_ustring& settingsName) {
  return prefs::Get().GetBool(settingsName, u"show", false);
}

bool CQdDialog::WasShown() const { return WasShown(SettingsName()); }

// -1 marks a value that was not stored, here as in LoadSize and OnShowWindow.
bool CQdDialog::HasSavedPosition() const { return prefs::Get().GetInt(SettingsName(), u"x", -1) != -1; }

void CQdDialog::LoadCurrentPage(const mirova_ustring& settingsName) {
  currentPage_ = prefs::Get().GetInt(settingsName, u"curPage", -1);
}

void CQdDialog::SaveCurrentPage(const mirova_ustring& settingsName) {
  prefs::Get().SetInt(settingsName, u"curPage", currentPage_);
}

void CQdDialog::SavePosition() {
  // Until a place is known savedX_ and savedY_ may still hold -1, which must not replace stored
  // values.
  if (!positionKnown_) return;
  const mirova_ustring name = SettingsName();
  prefs::Get().SetInt(name, u"x", savedX_);
  prefs::Get().SetInt(name, u"y", savedY_);
}

// Leaves -1 where the window should keep the size it has. A stored height below the minimum counts
// as not stored: with a minimum of 100, a stored 60 becomes -1. A fixed dimension is not read at
// all.
void CQdDialog::LoadSize() {
  const mirova_ustring name = SettingsName();
  if (MayChangeWidth()) savedCx_ = prefs::Get().GetInt(name, u"cx", -1);
  if (MayChangeHeight()) {
    savedCy_ = prefs::Get().GetInt(name, u"cy", -1);
    if (savedCy_ < GetMinHeight()) savedCy_ = -1;
  }
}

void CQdDialog::SaveSize() {
  const mirova_ustring name = SettingsName();
  if (MayChangeWidth()) prefs::Get().SetInt(name, u"cx", savedCx_);
  if (MayChangeHeight()) prefs::Get().SetInt(name, u"cy", savedCy_);
}

// --- window placement -----------------------------------------------------------

void CQdDialog::SetWindowRectTo(const mfc::CRect& rect) {
  if (m_hWnd == nullptr) return;
  if (GetRect() == rect) return;
  SetWindowPos(nullptr, rect.left, rect.top, rect.Width(), rect.Height(),
               mfc::SWP_NOZORDER | mfc::SWP_NOACTIVATE | mfc::SWP_NOREDRAW);
}

// Shifts the whole rectangle, so the size stays the same.
void CQdDialog::MoveTo(mfc::CPoint topLeft) {
  mfc::CRect rect = GetRect();
  rect.OffsetRect(topLeft.x - rect.left, topLeft.y - rect.top);
  SetWindowRectTo(rect);
}

void CQdDialog::Resize(int width, int height) {
  const mfc::CRect rect = GetRect();
  SetWindowRectTo({rect.left, rect.top, rect.left + width, rect.top + height});
}

void CQdDialog::ReleaseMouse() {
  // The capture is released only when this window holds it; another window's capture is left
  // alone.
  if (mfc::IWindowBackend* backend = mfc::AfxGetWindowBackend(); backend != nullptr && backend->GetCapture() == m_hWnd)
    backend->ReleaseCapture();
}

// --- life -----------------------------------------------------------------------

int CQdDialog::OnCreate(mfc::CREATESTRUCT* cs) {
  shown_ = false;
  if (mfc::CDialog::OnCreate(cs) == -1) return -1;
  windowCreated_ = true;
  return 0;
}

bool CQdDialog::OnInitDialog() {
  const bool result = mfc::CDialog::OnInitDialog();
  // Tips of the controls are asked of the dialog (GetTooltipText).
  EnableToolTips(true);
  const mirova_ustring name = SettingsName();
  // Only the flags are read here. A stored roll-up takes effect in OnShowWindow, once the window
  // has been placed.
  if (name != mirova_ustring(kBaseName)) {
    expanded_ = prefs::Get().GetBool(name, u"Expand", true);
    rolledUp_ = prefs::Get().GetBool(name, u"Minimized", false);
  }
  // The caption is our own strip; no system border is added to it here.
  rolledUpHeight_ = ToolCaption::kHeight + 3;
  frameStyle_ = GetStyle() | mfc::WS_CAPTION | (IsResizable() ? mfc::WS_THICKFRAME : 0);
  if (utils::GetWindowsVersionCode() < 7 && !IsResizable()) ModifyFrameStyle(mfc::WS_THICKFRAME, mfc::WS_CAPTION);
  const mfc::CRect rect = GetRect();
  // Both heights start from the size the window was created with, so this has to run before
  // SetRolledUp or SetExpanded compares against them.
  currentHeight_ = fullHeight_ = rect.Height();
  // This width is also what GetMinWidth returns by default and the lower limit for sizing a dialog
  // that cannot stick.
  initialWidth_ = rect.Width();
  return result;
}

void CQdDialog::OnShowWindow(bool show, uint32_t status) {
  const mirova_ustring name = SettingsName();
  // A dialog with an empty settings name gets no placement, and shown_ stays unset, so OnMove does
  // not track it either.
  if (show && !name.empty()) {
    const mfc::CRect start = GetRect();
    const int w0 = start.Width(), h0 = start.Height();
    // The preferences are asked only while no place is known; a later show uses the place OnMove
    // has kept since.
    if (!positionKnown_) {
      savedX_ = prefs::Get().GetInt(name, u"x", -1);
      savedY_ = prefs::Get().GetInt(name, u"y", -1);
      positionKnown_ = savedX_ != -1 && savedY_ != -1;
    }
    LoadSize();
    int width = w0, height = h0;
    if (positionKnown_) {
      const IScreen& screen = GetScreen();
      const mfc::CRect virtualScreen = screen.GetVirtualScreenRect();
      int x = savedX_, y = savedY_;
      // With a single monitor the sign is dropped, so an x of -300 saved on a monitor to the left
      // becomes 300.
      if (screen.GetMonitorCount() == 1) {
        x = std::abs(x);
        y = std::abs(y);
      }
      // At least 40 pixels of height and 20 of width must fit on the screen. On a height of 1080 a
      // saved y of 1050 gives 1090, so a window 300 high goes to 780.
      if (y + 40 > virtualScreen.Height()) y = virtualScreen.Height() - h0;
      if (x + 20 > virtualScreen.Width()) x = virtualScreen.Width() - w0;
      const bool newWidth = MayChangeWidth() && savedCx_ != -1;
      const bool newHeight = MayChangeHeight() && savedCy_ != -1;
      if (newWidth) width = savedCx_;
      if (newHeight) height = savedCy_;
      SetWindowRectTo({x, y, x + width, y + height});
      if (rolledUp_) SetRolledUp(true);
    }
    // Shown on top of the other windows, moved or not.
    SetWindowPos(&wndTop, 0, 0, 0, 0, mfc::SWP_NOMOVE | mfc::SWP_NOSIZE | mfc::SWP_NOACTIVATE);
    shown_ = true;
    // These are the unrolled width and height, even if SetRolledUp has just shrunk the window, so
    // the strip's height is not stored as the dialog's size.
    savedCx_ = width;
    savedCy_ = height;
    SaveSize();
    // From the first show on, OnSize stores new sizes and SavePosition writes.
    positionKnown_ = true;
    if (MayChangeHeight()) fullHeight_ = height;
    // A dialog shown rolled up stays inactive until it is rolled down.
    if (!rolledUp_) ActivateOnShow();
  } else if (!show) {
    shown_ = false;
    if (CanStick()) Manager().RemoveDialog(this);
    DeactivateOnHide();
  }
  mfc::CDialog::OnShowWindow(show, status);
}

void CQdDialog::ShowDialog(bool show) {
  const mirova_ustring name = SettingsName();
  if (show) {
    ShowWindow(mfc::SW_SHOW);
    prefs::Get().SetBool(name, u"show", true);
    // Added after ShowWindow, when OnShowWindow has already put the dialog in its stored place.
    if (CanStick()) Manager().AddDialog(this);
    return;
  }
  // Must be asked before hiding: OnShowWindow takes the dialog out of the manager, and the answer
  // would then be lost and the gap in the column left open.
  const bool docked = Manager().IsDocked(this);
  ShowWindow(mfc::SW_HIDE);
  prefs::Get().SetBool(name, u"show", false);
  prefs::Get().SetBool(name, u"sticky", false);
  if (docked) {
    Manager().RepositionColumn();
    Manager().EqualiseWidths();
  }
}

void CQdDialog::OnCloseDialog() {
  SavePosition();
  // Stops OnMove from recording moves made while the dialog closes; the place was saved just
  // above.
  shown_ = false;
  if (IsResizable()) SaveSize();
  const mirova_ustring name = SettingsName();
  prefs::Get().SetBool(name, u"show", false);
  prefs::Get().SetBool(name, u"sticky", false);
  if (CanStick()) {
    // Read before RemoveDialog for the same reason as in ShowDialog.
    const bool docked = Manager().IsDocked(this);
    Manager().RemoveDialog(this);
    if (docked) Manager().RepositionColumn();
    if (MayChangeWidth()) Manager().EqualiseWidths();
  }
  // Hiding the window below reaches DeactivateOnHide again through OnShowWindow, so an
  // OnDeactivated override must bear being called twice for one close.
  DeactivateOnHide();
  // A dialog run modally is ended as its Cancel ends it; a modeless one is
  // hidden, to be shown again.
  if (IsRunningModal()) {
    SendMessage(mfc::WM_COMMAND, mfc::MAKEWPARAM(mfc::IDCANCEL, mfc::BN_CLICKED), 0);
    return;
  }
  ShowWindow(mfc::SW_HIDE);
}

void CQdDialog::OnDestroy() {
  // The place is taken from the window while it still exists, so even a dialog that was never
  // shown has its position saved; the base class comes last.
  const mfc::CRect rect = GetRect();
  savedX_ = rect.left;
  savedY_ = rect.top;
  positionKnown_ = true;
  SavePosition();
  if (IsResizable()) SaveSize();
  windowCreated_ = false;
  DeactivateOnHide();
  mfc::CDialog::OnDestroy();
}

// --- heights --------------------------------------------------------------------

void CQdDialog::SetRolledUp(bool rolledUp) {
  // Set before the resize, because OnSize takes a height as the full one only while this flag is
  // off. Set later, the strip's height would overwrite savedCy_ and fullHeight_ and rolling down
  // could not restore the dialog.
  rolledUp_ = rolledUp;
  const int target = rolledUp ? rolledUpHeight_ : GetExpandedHeight(expanded_);
  // On a version code below 7 a resizable dialog gives up its sizing frame while rolled up and
  // gets it back when rolled down.
  if (utils::GetWindowsVersionCode() < 7 && IsResizable()) {
    if (rolledUp) ModifyFrameStyle(mfc::WS_THICKFRAME, mfc::WS_CAPTION);
    else ModifyFrameStyle(mfc::WS_DLGFRAME, mfc::WS_CAPTION | mfc::WS_THICKFRAME);
  }
  if (target != currentHeight_) {
    Resize(GetWidth(), target);
    currentHeight_ = target;
  }
  prefs::Get().SetBool(SettingsName(), u"Minimized", rolledUp);
  if (rolledUp) DeactivateOnRollUp();
  else ActivateOnRollDown();
}

void CQdDialog::SetExpanded(bool expanded) {
  expanded_ = expanded;
  prefs::Get().SetBool(SettingsName(), u"Expand", expanded);
  const int height = GetExpandedHeight(expanded);
  if (height != currentHeight_) {
    Resize(GetWidth(), height);
    currentHeight_ = height;
  }
}

void CQdDialog::EnableChildren(bool enable) {
  // Compares with the last request, not with the controls, so repeating a state does not undo a
  // control that was switched by itself in between.
  if (enable == childrenEnabled_) return;
  childrenEnabled_ = enable;
  EnableTree(*this, enable);
}

void CQdDialog::OnSize(uint32_t type, int cx, int cy) {
  mfc::CDialog::OnSize(type, cx, cy);
  const mfc::CRect rect = GetRect();
  const int height = rect.Height();
  // A height of -1 means the dialog has not been measured yet, and the column is not restacked for
  // it.
  if (currentHeight_ != -1 && CanStick()) {
    Manager().SetDragged(this);
    Manager().RestackBelow(this, true);
  }
  currentHeight_ = height;
  // A minimise from outside is recorded as a roll-up, without going through SetRolledUp and its
  // hooks.
  if (!rolledUp_ && type == mfc::SIZE_MINIMIZED) {
    rolledUp_ = true;
    prefs::Get().SetBool(SettingsName(), u"Minimized", true);
  }
  // Sizes seen before the dialog has a place come from its creation and must not replace the
  // stored ones. While it is rolled up only the width is kept.
  if (IsResizable() && positionKnown_) {
    savedCx_ = rect.Width();
    if (!rolledUp_) {
      savedCy_ = height;
      fullHeight_ = height;
    }
    SaveSize();
  }
  if (sizing_ && Manager().IsDocked(this)) {
    // Setting the column's width may resize this dialog and bring it back here; with the flag off
    // that inner call does not set the width again.
    sizing_ = false;
    Manager().SetColumnWidth(rect.Width());
    sizing_ = true;
  }
}

// Corrects the proposed rectangle in place; FrameDragTo then applies what is left in it.
void CQdDialog::OnSizingDialog(uint32_t side, mfc::CRect* rect) {
  sizing_ = true;
  if (rect == nullptr) return;
  const bool topSide = side == mfc::WMSZ_TOP || side == mfc::WMSZ_TOPLEFT || side == mfc::WMSZ_TOPRIGHT;
  const bool leftSide = side == mfc::WMSZ_LEFT || side == mfc::WMSZ_TOPLEFT || side == mfc::WMSZ_BOTTOMLEFT;
  if (CanStick()) {
    const mfc::CRect now = GetRect();
    // A fixed dimension is pinned to the window's present edges, whichever edge is dragged.
    if (IsFixedWidth()) {
      rect->left = now.left;
      rect->right = now.right;
    }
    if (IsFixedHeight()) {
      rect->top = now.top;
      rect->bottom = now.bottom;
    }
    if (Manager().IsDocked(this)) {
      // A docked dialog keeps its place in the column: the edges that would
      // move it stay where the stored size puts them (none stored: where they are).
      if (side == mfc::WMSZ_LEFT || side == mfc::WMSZ_TOP || side == mfc::WMSZ_TOPLEFT) {
        // The right and bottom edges anchor the result: with a bottom of 500 and a stored height
        // of 200 the top goes to 300.
        LoadSize();
        if (savedCy_ != -1) rect->top = rect->bottom - savedCy_;
        if (savedCx_ != -1) rect->left = rect->right - savedCx_;
        return;
      }
      if (side == mfc::WMSZ_BOTTOMLEFT) {
        LoadSize();
        if (savedCx_ != -1) rect->left = rect->right - savedCx_;
        return;
      }
    }
    // Dragging the top edge moves the top, any other side the bottom. With a minimum of 100, a
    // rectangle from 100 to 150 becomes 50 to 150 or 100 to 200.
    if (rect->Height() < GetMinHeight()) {
      if (side == mfc::WMSZ_TOP) rect->top = rect->bottom - GetMinHeight();
      else rect->bottom = rect->top + GetMinHeight();
    }
    if (rect->Width() < GetMinWidth()) rect->right = rect->left + GetMinWidth();
    return;
  }
  // Without docking, the dragged edge gives way and the opposite one stays, corners included.
  if (MayChangeHeight() && rect->Height() < GetMinHeight()) {
    if (topSide) rect->top = rect->bottom - GetMinHeight();
    else rect->bottom = rect->top + GetMinHeight();
  }
  if (MayChangeWidth() && rect->Width() < initialWidth_) {
    if (leftSide) rect->left = rect->right - initialWidth_;
    else rect->right = rect->left + initialWidth_;
  }
}

// --- moving and the caption -------------------------------------------------------

void CQdDialog::OnMove() {
  const mfc::CRect rect = GetRect();
  // Moves made before the first show or after hiding are not places the user chose, so they are
  // not remembered.
  if (shown_) {
    savedX_ = rect.left;
    savedY_ = rect.top;
    positionKnown_ = true;
  }
}

void CQdDialog::OnMoving(mfc::CRect* rect) {
  if (!CanStick() || rect == nullptr) return;
  Manager().DragTo(GetScreen().GetCursorPos(), rect);
  // Tells OnLButtonUp that the press became a drag and not a click.
  moving_ = true;
}

void CQdDialog::OnNcLButtonDown(uint32_t hit, mfc::CPoint screen) {
  pressPoint_ = screen;
  if (CanStick() && hit == mfc::HTCAPTION) {
    // captured_ marks a caption press whose meaning is still open: OnLButtonUp treats it as a
    // click unless moving_ is set by then.
    if (!captured_) {
      SetCapture();
      captured_ = true;
    }
    // The grabbed point relative to the window: a press at (310, 205) on a window at (300, 200)
    // gives (10, 5).
    grabOffset_ = screen - GetRect().TopLeft();
    Manager().SetDragged(this);
    Manager().BeginDrag(screen, grabOffset_);
    return;
  }
  BeginFrameDrag(hit, screen);
}

void CQdDialog::OnNcLButtonDblClk() {
  // Dropped for the others: a double click never maximises a tool dialog.
  if (CanStick()) SetRolledUp(!rolledUp_);
}

void CQdDialog::OnMouseMove(uint32_t flags, mfc::CPoint point) {
  const bool leftDown = (flags & mfc::MK_LBUTTON) != 0;
  mfc::CPoint screen = point;
  ClientToScreen(&screen);
  // A shift of up to 2 pixels on both axes still counts as a click; 3 pixels on either one start
  // the drag.
  if (captured_ && !moving_ && leftDown &&
      (std::abs(screen.x - pressPoint_.x) > 2 || std::abs(screen.y - pressPoint_.y) > 2))
    moving_ = true;
  if (CanStick() && moving_ && leftDown && frameDrag_ == FrameDrag::kNone) {
    mfc::CRect rect = GetRect();
    Manager().DragTo(screen, &rect);
  }
  if (frameDrag_ != FrameDrag::kNone && leftDown) FrameDragTo(screen);
  mfc::CDialog::OnMouseMove(flags, point);
}

void CQdDialog::OnLButtonUp(uint32_t flags, mfc::CPoint point) {
  // Clearing captured_ in this branch keeps the click branch below from rolling the dialog up
  // after a drag.
  if (moving_) {
    moving_ = false;
    if (captured_) {
      ReleaseMouse();
      captured_ = false;
    }
    // Docked dialogs and those of variable width are evened out by the manager; a fixed-width one
    // that was dropped outside the column goes back to its own width.
    if (Manager().IsDocked(this) || MayChangeWidth()) {
      Manager().EqualiseWidths();
    } else if (GetWidth() != GetMinWidth()) {
      Resize(GetMinWidth(), rolledUp_ ? rolledUpHeight_ : GetExpandedHeight(expanded_));
    }
  }
  if (captured_) {
    // A press on the caption without a drag.
    SetRolledUp(!rolledUp_);
    ReleaseMouse();
    captured_ = false;
  }
  sizing_ = false;
  if (frameDrag_ != FrameDrag::kNone) {
    // The state is cleared before WM_CLOSE is sent, so the close handling finds no drag in
    // progress. The close box acts only if the button is released over it.
    const FrameDrag ended = frameDrag_;
    frameDrag_ = FrameDrag::kNone;
    ReleaseMouse();
    mfc::CPoint screen = point;
    ClientToScreen(&screen);
    const mfc::CRect rect = GetRect();
    if (ended == FrameDrag::kClose &&
        ToolCaption::HitTest(rect.Size(), screen - rect.TopLeft(), false, false) == mfc::HTCLOSE)
      SendMessage(mfc::WM_CLOSE);
  }
  mfc::CDialog::OnLButtonUp(flags, point);
}

// The frame's own handling of a press the dialog left to it: the caption
// moves the window, an edge sizes it, the close box closes it on release.
void CQdDialog::BeginFrameDrag(uint32_t hit, mfc::CPoint screen) {
  // Zero means the hit is not a sizing edge. A press that starts nothing returns before the mouse
  // is captured.
  const uint32_t side = mfc::SizingSideOfHit(hit);
  if (hit == mfc::HTCAPTION) frameDrag_ = FrameDrag::kMove;
  else if (hit == mfc::HTCLOSE) frameDrag_ = FrameDrag::kClose;
  else if (side != 0 && (frameStyle_ & mfc::WS_THICKFRAME) != 0) frameDrag_ = FrameDrag::kSize;
  else return;
  frameSide_ = side;
  framePress_ = screen;
  frameStart_ = GetRect();
  SetCapture();
}

void CQdDialog::FrameDragTo(mfc::CPoint screen) {
  const int dx = screen.x - framePress_.x, dy = screen.y - framePress_.y;
  // Every step starts from the rectangle at the press, so limits applied in one step do not add up
  // in the next. A press at x 100 with the mouse now at 130 shifts by 30, however many moves came
  // between.
  mfc::CRect rect = frameStart_;
  if (frameDrag_ == FrameDrag::kMove) {
    rect.OffsetRect(dx, dy);
    // Sent before the window moves, so a handler may still change the rectangle.
    SendMessage(mfc::WM_MOVING, 0, reinterpret_cast<mfc::LPARAM>(&rect));
    SetWindowRectTo(rect);
  } else if (frameDrag_ == FrameDrag::kSize) {
    const uint32_t s = frameSide_;
    // A corner appears in both a horizontal and a vertical test and so moves two edges.
    if (s == mfc::WMSZ_LEFT || s == mfc::WMSZ_TOPLEFT || s == mfc::WMSZ_BOTTOMLEFT) rect.left += dx;
    if (s == mfc::WMSZ_RIGHT || s == mfc::WMSZ_TOPRIGHT || s == mfc::WMSZ_BOTTOMRIGHT) rect.right += dx;
    if (s == mfc::WMSZ_TOP || s == mfc::WMSZ_TOPLEFT || s == mfc::WMSZ_TOPRIGHT) rect.top += dy;
    if (s == mfc::WMSZ_BOTTOM || s == mfc::WMSZ_BOTTOMLEFT || s == mfc::WMSZ_BOTTOMRIGHT) rect.bottom += dy;
    SendMessage(mfc::WM_SIZING, s, reinterpret_cast<mfc::LPARAM>(&rect));
    // A rectangle dragged past its opposite edge is dropped and the window keeps its last size.
    if (rect.Width() > 0 && rect.Height() > 0) SetWindowRectTo(rect);
  }
}

// --- messages ---------------------------------------------------------------------

bool CQdDialog::OnWndMsg(uint32_t message, mfc::WPARAM wParam, mfc::LPARAM lParam, mfc::LRESULT* result) {
  if (result != nullptr) *result = 0;
  switch (message) {
    case mfc::WM_CLOSE:
      // The base class does not see this message: OnCloseDialog decides between cancelling a modal
      // run and hiding the window.
      OnCloseDialog();
      return true;
    case mfc::WM_MOVE:
      OnMove();
      return true;
    case mfc::WM_MOVING:
      OnMoving(reinterpret_cast<mfc::CRect*>(lParam));
      if (result != nullptr) *result = 1;
      return true;
    case mfc::WM_SIZING:
      OnSizingDialog(static_cast<uint32_t>(wParam), reinterpret_cast<mfc::CRect*>(lParam));
      if (result != nullptr) *result = 1;
      return true;
    case mfc::WM_NCHITTEST: {
      // The sizing edges and the caption strip, in window coordinates.
      const mfc::CRect rect = GetRect();
      // An edge is offered for sizing only if the frame style has the sizing border and that
      // dimension may change.
      const bool sizable = (frameStyle_ & mfc::WS_THICKFRAME) != 0;
      // These macros keep the sign, which matters on monitors left of or above the primary one,
      // where screen coordinates are negative.
      const mfc::CPoint screen(mfc::GET_X_LPARAM(lParam), mfc::GET_Y_LPARAM(lParam));
      if (result != nullptr)
        *result = ToolCaption::HitTest(rect.Size(), screen - rect.TopLeft(), sizable && MayChangeWidth(),
                                       sizable && MayChangeHeight());
      return true;
    }
    case mfc::WM_NCLBUTTONDOWN:
      OnNcLButtonDown(static_cast<uint32_t>(wParam), {mfc::GET_X_LPARAM(lParam), mfc::GET_Y_LPARAM(lParam)});
      return true;
    case mfc::WM_NCLBUTTONDBLCLK:
      OnNcLButtonDblClk();
      return true;
    default:
      return mfc::CDialog::OnWndMsg(message, wParam, lParam, result);
  }
}

bool CQdDialog::OnNotify(mfc::WPARAM wParam, mfc::LPARAM lParam, mfc::LRESULT* result) {
  const auto text = [this](uint32_t id) {
    mirova_ustring tip;
    GetTooltipText(tip, id);
    return tip;
  };
  if (AnswerToolTipRequest(reinterpret_cast<mfc::NMHDR*>(lParam), result, text)) return true;
  return mfc::CDialog::OnNotify(wParam, lParam, result);
}

bool CQdDialog::PreTranslateMessage(mfc::MSG* msg) {
  if (msg != nullptr && (msg->message == mfc::WM_KEYDOWN || msg->message == mfc::WM_SYSKEYDOWN)) {
    const mfc::CWnd* focus = mfc::CWnd::GetFocus();
    const uint32_t id = focus != nullptr ? focus->GetDlgCtrlID() : 0;
    const auto key = static_cast<uint32_t>(msg->wParam);
    // Escape together with Alt arrives as WM_SYSKEYDOWN and does not hide the dialog.
    const bool escape = msg->message == mfc::WM_KEYDOWN && key == mfc::VK_ESCAPE;
    // Escape hides a modeless tool dialog; one run modally is cancelled, as
    // any dialog is: hidden, it would hold its loop and the program for good.
    if (escape && IsRunningModal()) return mfc::CDialog::PreTranslateMessage(msg);
    if (!IsKeyForControl(id, key)) {
      if (escape) {
        ShowDialog(false);
        return true;
      }
      auto* frame = dynamic_cast<mfc::CFrameWnd*>(mfc::AfxGetMainWnd());
      if (mfc::CView* view = frame != nullptr ? frame->GetActiveView() : nullptr) {
        // The view gets a copy, so if it changes the message and then declines it, the dialog
        // still handles the original.
        mfc::MSG offered = *msg;
        if (view->PreTranslateMessage(&offered)) return true;
      }
    }
  }
  return mfc::CDialog::PreTranslateMessage(msg);
}

}  // namespace mirova::controls
