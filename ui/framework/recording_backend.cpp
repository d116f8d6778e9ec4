/*
 * Plays the windowing system in memory, so that the framework can be run and checked without a
 * screen. The map from handle to record holds the state; the window calls change it, add a line to
 * the log and send the messages that follow from the change straight to the window. Injected input
 * takes the other way in: it is packed into an MSG and passed to AfxDeliverMessage. Answers and
 * scripts must be queued before the code that opens a box, dialog, popup, drag or print job,
 * because those calls take the next one and return without waiting.
 */
#include "ui/framework/recording_backend.h"

#include <algorithm>
#include <utility>

#include "ui/framework/controls.h"
#include "ui/framework/dialog_template.h"
#include "ui/framework/menu.h"
#include "ui/framework/message_loop.h"
#include "ui/framework/messages.h"
#include "ui/framework/virtual_keys.h"
#include "ui/framework/wnd.h"

namespace mirova::mfc {

namespace {

std::string Num(HWND window) { return std::to_string(RecordingBackend::Number(window)); }

// Left, top, right, bottom: a window at 10,20 that is 30 wide and 40 high reads "10,20,40,60".
std::string RectText(const CRect& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
         std::to_string(r.bottom);
}

// The class name "EDIT" must match exactly, while "RichEdit" is matched as a prefix, so a name
// such as "RichEdit20W" counts too. Such windows get the EN_CHANGE and EN_KILLFOCUS notices.
bool IsEditClass(const std::string& className) { return className == "EDIT" || className.rfind("RichEdit", 0) == 0; }

// Calls the window's handler directly, past the queue and PreTranslateMessage. A handle without a
// CWnd answers 0, the same as an unhandled message.
LRESULT SendTo(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
  CWnd* target = CWnd::FromHandle(window);
  return target != nullptr ? target->SendMessage(message, wParam, lParam) : 0;
}

}  // namespace

// Each setter installs this object and returns what was there before, which is kept for the
// destructor. Members are initialised in the order the header declares them, so clock_ must stay
// declared before timers_, and timers_ before previousTimers_.
RecordingBackend::RecordingBackend()
    : previousBackend_(AfxSetWindowBackend(this)),
      previousBoxes_(AfxSetMessageBoxService(this)),
      previousDialogs_(AfxSetDialogBackend(this)),
      timers_(clock_),
      previousTimers_(TimerService::SetCurrent(&timers_)),
      previousFiles_(AfxSetFileDialogService(this)),
      previousDrags_(AfxSetDragDropBackend(this)),
      previousPrint_(AfxSetPrintService(this)) {}

// Restores in the reverse order of the constructor. The body runs before the members are
// destroyed, so the timer service is no longer current when timers_ goes. Nested backends must be
// destroyed newest first, or an older one puts back the wrong predecessor.
RecordingBackend::~RecordingBackend() {
  AfxSetPrintService(previousPrint_);
  AfxSetDragDropBackend(previousDrags_);
  AfxSetFileDialogService(previousFiles_);
  TimerService::SetCurrent(previousTimers_);
  AfxSetDialogBackend(previousDialogs_);
  AfxSetMessageBoxService(previousBoxes_);
  AfxSetWindowBackend(previousBackend_);
}

void RecordingBackend::Advance(std::chrono::nanoseconds by) {
  const std::chrono::nanoseconds target = clock_.Now() + by;
  // NextDue is asked again after each round, so timers that a callback sets or stops are
  // respected. With a repeating 10 ms timer, advancing by 35 ms fires at 10, 20 and 30, and the
  // clock then ends on 35.
  for (auto due = timers_.NextDue(); due && *due <= target; due = timers_.NextDue()) {
    clock_.AdvanceTo(*due);
    timers_.RunDue();
  }
  clock_.AdvanceTo(target);
}

// The pointer leads into a std::map, so it survives the creation and removal of other windows, but
// not of this one. Look the window up again after sending a message that might destroy it.
const RecordingBackend::Window* RecordingBackend::Find(HWND window) const {
  auto it = windows_.find(window);
  return it == windows_.end() ? nullptr : &it->second;
}

RecordingBackend::Window* RecordingBackend::FindMutable(HWND window) {
  auto it = windows_.find(window);
  return it == windows_.end() ? nullptr : &it->second;
}

HWND RecordingBackend::CreateWindowHandle(const WindowCreateParams& params) {
  // A parent must already exist. The null handle tells the caller that creation failed, and
  // neither a number nor a log line is used up.
  if (params.parent != nullptr && Find(params.parent) == nullptr) return nullptr;
  // Handles come from a counter and are not used twice, so a handle kept after its window was
  // destroyed finds nothing instead of a newer window.
  HWND handle = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(nextHandle_++));
  Window& w = windows_[handle];
  w.parent = params.parent;
  w.id = params.id;
  w.style = params.style;
  w.text = params.text;
  w.rect = params.rect;
  // The enabled state is taken from the style, but visibility is not: a new record stays hidden
  // until ShowWindow is called.
  w.enabled = (params.style & WS_DISABLED) == 0;
  w.className = params.className != nullptr ? params.className : "";
  Note("create " + Num(handle));
  return handle;
}

// Capture and focus are dropped without WM_CAPTURECHANGED or WM_KILLFOCUS, as the record is
// already erased. A second call for the same handle does nothing and logs nothing.
void RecordingBackend::DestroyWindowHandle(HWND window) {
  if (windows_.erase(window) == 0) return;
  menus_.erase(window);
  if (capture_ == window) capture_ = nullptr;
  if (focus_ == window) focus_ = nullptr;
  Note("destroy " + Num(window));
}

void RecordingBackend::ShowWindow(HWND window, int showCommand) {
  if (Window* w = FindMutable(window)) {
    w->visible = showCommand != SW_HIDE;
    Note("show " + Num(window) + " " + std::to_string(showCommand));
  }
}

// A window counts as visible only if its ancestors are visible too. For an unknown handle the loop
// does not run, so the final lookup is what makes the answer false.
bool RecordingBackend::IsWindowVisible(HWND window) const {
  for (const Window* w = Find(window); w != nullptr; w = Find(w->parent))
    if (!w->visible) return false;
  return Find(window) != nullptr;
}

void RecordingBackend::EnableWindow(HWND window, bool enable) {
  if (Window* w = FindMutable(window)) {
    w->enabled = enable;
    Note(std::string(enable ? "enable " : "disable ") + Num(window));
  }
}

bool RecordingBackend::IsWindowEnabled(HWND window) const {
  const Window* w = Find(window);
  return w != nullptr && w->enabled;
}

void RecordingBackend::MoveWindow(HWND window, const CRect& rect) {
  if (Window* w = FindMutable(window)) {
    w->rect = rect;
    Note("move " + Num(window) + " " + RectText(rect));
  }
}

void RecordingBackend::RaiseWindow(HWND window) {
  if (FindMutable(window) != nullptr) Note("raise " + Num(window));
}

// Adds up the top left corners along the parent chain, because each rectangle is relative to its
// parent. A child at 10,20 in a top-level window at 100,50 has its origin at 110,70. There is no
// frame or caption, so the client area starts at the window's own corner.
CPoint RecordingBackend::Origin(HWND window) const {
  CPoint origin;
  for (const Window* w = Find(window); w != nullptr; w = Find(w->parent)) origin = origin + w->rect.TopLeft();
  return origin;
}

CRect RecordingBackend::GetWindowRect(HWND window) const {
  const Window* w = Find(window);
  if (w == nullptr) return {};
  const CPoint o = Origin(window);
  return {o.x, o.y, o.x + w->rect.Width(), o.y + w->rect.Height()};
}

CRect RecordingBackend::GetClientRect(HWND window) const {
  const Window* w = Find(window);
  if (w == nullptr) return {};
  // Only a visible vertical bar takes room: a window 100 wide has 83 left with the default bar of
  // 17. The clamp below keeps a window narrower than the bar from getting a negative width.
  const int bar = w->vScroll.visible ? scrollBarWidth_ : 0;
  return CRect(0, 0, std::max(w->rect.Width() - bar, 0), w->rect.Height());
}

// The state is stored on every call, but a line is logged only when something visible changed: the
// bar appeared, disappeared, or has a new position, range or page. Changes made to a hidden bar
// stay out of the log.
void RecordingBackend::SetScrollBar(HWND window, const ScrollBarState& state) {
  Window* w = FindMutable(window);
  if (w == nullptr) return;
  const ScrollBarState before = w->vScroll;
  w->vScroll = state;
  if (!state.visible) {
    if (before.visible) Note("vscroll " + Num(window) + " hidden");
    return;
  }
  if (before.visible && before.pos == state.pos && before.min == state.min && before.max == state.max &&
      before.page == state.page)
    return;
  Note("vscroll " + Num(window) + " " + std::to_string(state.pos) + " " + std::to_string(state.min) + "-" +
       std::to_string(state.max) + " " + std::to_string(state.page));
}

bool RecordingBackend::GetMenuFont(LOGFONT* font) {
  if (font != nullptr) *font = menuFont_;
  return font != nullptr;
}

CPoint RecordingBackend::ClientToScreen(HWND window, CPoint point) const { return point + Origin(window); }

CPoint RecordingBackend::ScreenToClient(HWND window, CPoint point) const { return point - Origin(window); }

// A null rectangle means the whole client area. Calls are recorded one by one, not merged, and
// nothing is painted until UpdateWindow or PaintInvalid.
void RecordingBackend::InvalidateRect(HWND window, const CRect* rect, bool) {
  Window* w = FindMutable(window);
  if (w == nullptr) return;
  const CRect r = rect != nullptr ? *rect : GetClientRect(window);
  w->invalidations.push_back(r);
  w->invalid = true;
  Note("invalidate " + Num(window) + " " + RectText(r));
}

void RecordingBackend::ValidateRect(HWND window, const CRect*) {
  // Paint areas are not tracked piecewise: any validation clears the window.
  if (Window* w = FindMutable(window)) w->invalid = false;
}

void RecordingBackend::UpdateWindow(HWND window) {
  Window* w = FindMutable(window);
  if (w == nullptr || !w->invalid) return;
  ++w->paints;
  // Cleared before WM_PAINT is sent, so that an invalidation made by the paint handler stays
  // pending for the next round.
  w->invalid = false;
  SendTo(window, WM_PAINT, 0, 0);
}

int RecordingBackend::PaintInvalid() {
  // The handles are collected first because a paint handler may create or destroy windows, which
  // would upset a walk over the map. UpdateWindow skips a handle that has gone or was validated
  // meanwhile, yet the returned count still includes it.
  std::vector<HWND> due;
  for (const auto& [handle, w] : windows_)
    if (w.invalid && IsWindowVisible(handle)) due.push_back(handle);
  for (HWND handle : due) UpdateWindow(handle);
  return static_cast<int>(due.size());
}

HWND RecordingBackend::SetCapture(HWND window) {
  HWND previous = capture_;
  if (Find(window) == nullptr) return previous;
  // Changed before the old holder is told, so its WM_CAPTURECHANGED handler already sees the new
  // holder in GetCapture. Taking the capture again for the same window is logged but sends no
  // message.
  capture_ = window;
  Note("capture " + Num(window));
  if (previous != nullptr && previous != window) SendTo(previous, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(window));
  return previous;
}

bool RecordingBackend::ReleaseCapture() {
  HWND previous = capture_;
  if (previous == nullptr) return true;
  // Cleared before the message goes out: a handler that calls ReleaseCapture again then returns at
  // once instead of recursing.
  capture_ = nullptr;
  Note("release " + Num(previous));
  SendTo(previous, WM_CAPTURECHANGED, 0, 0);
  return true;
}

HCURSOR RecordingBackend::SetCursor(HCURSOR cursor) {
  HCURSOR previous = cursor_;
  cursor_ = cursor;
  if (previous != cursor) Note("cursor " + std::to_string(reinterpret_cast<std::uintptr_t>(cursor)));
  return previous;
}

// Only logs the request. No mouse message follows from it, and later injected input uses its own
// coordinates.
bool RecordingBackend::SetCursorPos(CPoint screen) {
  Note("pointer " + std::to_string(screen.x) + "," + std::to_string(screen.y));
  return true;
}

// Null takes the focus away from every window, while an unknown handle changes nothing. The order
// is fixed: focus_ changes, the old window gets WM_KILLFOCUS, an edit's parent gets EN_KILLFOCUS,
// then the new window gets WM_SETFOCUS.
HWND RecordingBackend::SetFocus(HWND window) {
  HWND previous = focus_;
  if (window != nullptr && Find(window) == nullptr) return previous;
  if (previous == window) return previous;
  focus_ = window;
  Note("focus " + Num(window));
  if (previous != nullptr) {
    SendTo(previous, WM_KILLFOCUS, reinterpret_cast<WPARAM>(window), 0);
    // Looked up again because the WM_KILLFOCUS handler may have destroyed the old window.
    if (const Window* old = Find(previous); old != nullptr && IsEditClass(old->className))
      NotifyParentCommand(previous, EN_KILLFOCUS);
  }
  // The handlers above may have moved the focus elsewhere; then this window no longer has it and
  // must not be told that it does.
  if (window != nullptr && focus_ == window) SendTo(window, WM_SETFOCUS, reinterpret_cast<WPARAM>(previous), 0);
  return previous;
}

// The record and the control state are updated before the parent is notified, so an EN_CHANGE
// handler that reads the text back gets the new one.
void RecordingBackend::SetWindowText(HWND window, const utils::mirova_ustring& text) {
  if (Window* w = FindMutable(window)) {
    w->text = text;
    w->control.TextReplaced(text);
    Note("text " + Num(window) + " " + text.ToUtf8());
    // Edits tell their parent of every change, the program's own included.
    if (IsEditClass(w->className)) NotifyParentCommand(window, EN_CHANGE);
  }
}

utils::mirova_ustring RecordingBackend::GetWindowText(HWND window) const {
  const Window* w = Find(window);
  return w != nullptr ? w->text : utils::mirova_ustring();
}

bool RecordingBackend::PostMessage(const MSG& msg) {
  queue_.push_back(msg);
  return true;
}

int RecordingBackend::RunMessageLoop() {
  quit_ = false;
  exitCode_ = 0;
  while (!quit_ && !queue_.empty()) {
    // Copied and removed before delivery, so the handler may post further messages or run a loop
    // of its own on the same queue. Messages behind a WM_QUIT stay queued for the next loop.
    const MSG msg = queue_.front();
    queue_.pop_front();
    if (msg.message == WM_QUIT) {
      quit_ = true;
      exitCode_ = static_cast<int>(msg.wParam);
      break;
    }
    AfxDeliverMessage(msg);
  }
  return exitCode_;
}

// The quit request takes its place at the end of the queue, so messages posted earlier are still
// delivered first.
void RecordingBackend::PostQuitMessage(int exitCode) {
  MSG msg;
  msg.message = WM_QUIT;
  msg.wParam = static_cast<WPARAM>(exitCode);
  queue_.push_back(msg);
}

int16_t RecordingBackend::GetAsyncKeyState(uint32_t virtualKey) const {
  return keysDown_.count(virtualKey) != 0 ? kKeyDownState : 0;
}

void RecordingBackend::SetKeyState(uint32_t key, bool down) {
  if (down) keysDown_.insert(key);
  else keysDown_.erase(key);
}

bool RecordingBackend::Deliver(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam, CPoint screen) {
  MSG msg;
  msg.hwnd = window;
  msg.message = message;
  msg.wParam = wParam;
  msg.lParam = lParam;
  msg.time = GetTickCount();
  msg.pt = screen;
  return AfxDeliverMessage(msg);
}

// The client point is turned into a screen point first, then into the coordinates of the window
// that really receives the message. A point 5,5 in a window at 100,50 is 105,55 on the screen; if
// a window at 90,40 holds the capture, it gets 15,15.
bool RecordingBackend::InjectMouse(HWND window, uint32_t message, CPoint client, uint32_t flags) {
  if (Find(window) == nullptr) return false;
  const CPoint screen = ClientToScreen(window, client);
  HWND target = capture_ != nullptr ? capture_ : AfxPointerTarget(window, screen);
  const CPoint point = ScreenToClient(target, screen);

  // The keys and buttons in the flags are put in place for the delivery only. Restoring the whole
  // set afterwards also discards key changes that a handler made in the meantime.
  const std::set<uint32_t> saved = keysDown_;
  SetKeyState(VK_SHIFT, (flags & MK_SHIFT) != 0);
  SetKeyState(VK_CONTROL, (flags & MK_CONTROL) != 0);
  SetKeyState(VK_MENU, (flags & MK_ALT) != 0);
  SetKeyState(VK_LBUTTON, (flags & MK_LBUTTON) != 0);
  SetKeyState(VK_RBUTTON, (flags & MK_RBUTTON) != 0);
  SetKeyState(VK_MBUTTON, (flags & MK_MBUTTON) != 0);

  const bool press = message == WM_LBUTTONDOWN || message == WM_MBUTTONDOWN || message == WM_RBUTTONDOWN ||
                     message == WM_LBUTTONDBLCLK || message == WM_MBUTTONDBLCLK || message == WM_RBUTTONDBLCLK;
  // While the mouse is captured no WM_SETCURSOR is sent, so the cursor stays as the capturing
  // window set it.
  if ((press || message == WM_MOUSEMOVE) && capture_ == nullptr) {
    if (SendTo(target, WM_SETCURSOR, reinterpret_cast<WPARAM>(target), MAKELPARAM(HTCLIENT, message)) == 0)
      SetCursor(nullptr);
  }
  const bool dispatched = Deliver(target, message, flags, MAKELPARAM(point.x, point.y), screen);
  keysDown_ = saved;
  return dispatched;
}

// The wheel goes to the window with the focus, not to the one under the pointer or holding the
// capture; the given window is used only when nothing has the focus. Unlike the other mouse
// messages, it carries screen coordinates.
bool RecordingBackend::InjectWheel(HWND window, int16_t delta, CPoint client, uint32_t flags) {
  if (Find(window) == nullptr) return false;
  const CPoint screen = ClientToScreen(window, client);
  HWND target = focus_ != nullptr ? focus_ : window;
  const std::set<uint32_t> saved = keysDown_;
  SetKeyState(VK_SHIFT, (flags & MK_SHIFT) != 0);
  SetKeyState(VK_CONTROL, (flags & MK_CONTROL) != 0);
  SetKeyState(VK_MENU, (flags & MK_ALT) != 0);
  // The cast keeps the sign bits within 16 bits: a delta of -120 becomes 0xFF88 in the high word,
  // and the receiver has to read it back as a signed 16-bit value.
  const WPARAM wParam = MAKEWPARAM(flags, static_cast<uint16_t>(delta));
  const bool dispatched = Deliver(target, WM_MOUSEWHEEL, wParam, MAKELPARAM(screen.x, screen.y), screen);
  keysDown_ = saved;
  return dispatched;
}

bool RecordingBackend::InjectMouseLeave(HWND window) {
  if (Find(window) == nullptr) return false;
  return Deliver(window, WM_MOUSELEAVE, 0, 0, {});
}

// The key stays held after this returns, until InjectKeyUp or SetKeyState lets it go. The alt
// argument shapes only the message; for GetAsyncKeyState to report Alt as well, VK_MENU must be
// set separately.
bool RecordingBackend::InjectKeyDown(HWND window, uint32_t key, bool repeat, bool alt) {
  if (Find(window) == nullptr) return false;
  SetKeyState(key, true);
  const uint32_t keyFlags = (repeat ? KF_REPEAT : 0) | (alt ? KF_ALTDOWN : 0);
  const LPARAM lParam = MAKELPARAM(1, keyFlags);
  return Deliver(window, alt ? WM_SYSKEYDOWN : WM_KEYDOWN, key, lParam, {});
}

bool RecordingBackend::InjectKeyUp(HWND window, uint32_t key, bool alt) {
  if (Find(window) == nullptr) return false;
  SetKeyState(key, false);
  // A key that is let go was down before, so the previous-state bit is set on each key-up, not
  // only after a repeat.
  const uint32_t keyFlags = KF_REPEAT | KF_UP | (alt ? KF_ALTDOWN : 0);
  return Deliver(window, alt ? WM_SYSKEYUP : WM_KEYUP, key, MAKELPARAM(1, keyFlags), {});
}

bool RecordingBackend::InjectChar(HWND window, char16_t character, bool repeat) {
  if (Find(window) == nullptr) return false;
  return Deliver(window, WM_CHAR, character, MAKELPARAM(1, repeat ? KF_REPEAT : 0), {});
}

// When the key-down is not dispatched, for instance because PreTranslateMessage consumed it, no
// character follows. The key-up is sent in either case, so that the key does not stay held.
void RecordingBackend::InjectKeyPress(HWND window, uint32_t key, char16_t character) {
  const bool dispatched = InjectKeyDown(window, key);
  if (dispatched && character != 0) InjectChar(window, character);
  InjectKeyUp(window, key);
}

bool RecordingBackend::InjectCommand(HWND window, uint32_t id) {
  if (Find(window) == nullptr) return false;
  return Deliver(window, WM_COMMAND, MAKEWPARAM(id, 0), 0, {});
}

// Keeps the state of the built-in controls. Setting a check or a selection here does not notify
// the parent; code that acts as the user, such as Apply, has to send the notice itself.
LRESULT RecordingBackend::DefWindowProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
  Window* w = FindMutable(window);
  if (w == nullptr) return 0;
  switch (message) {
    case BM_GETCHECK:
      return w->check;
    case BM_SETCHECK:
      w->check = static_cast<int>(wParam);
      return 0;
    case EM_LIMITTEXT:
      w->textLimit = static_cast<int>(wParam);
      return 0;
    case CB_ADDSTRING:
      w->items.emplace_back(reinterpret_cast<const char16_t*>(lParam));
      // The answer is the index of the new item: the third string added answers 2.
      return static_cast<LRESULT>(w->items.size()) - 1;
    case CB_GETCOUNT:
      return static_cast<LRESULT>(w->items.size());
    case CB_GETCURSEL:
      return w->selection;
    case CB_SETCURSEL: {
      // Read as signed, so that the usual -1 clears the selection; it answers CB_ERR, as does an
      // index past the end.
      const auto index = static_cast<intptr_t>(wParam);
      if (index < 0 || index >= static_cast<intptr_t>(w->items.size())) {
        w->selection = -1;
        return CB_ERR;
      }
      w->selection = static_cast<int>(index);
      return w->selection;
    }
    case CB_RESETCONTENT:
      w->items.clear();
      w->selection = -1;
      return 0;
    case WM_SETFONT:
      // In this backend wParam points to a LOGFONT, which is copied; it is not a font handle. A
      // null leaves the font as it was. WM_GETFONT correspondingly copies into the LOGFONT that
      // lParam points to.
      if (wParam != 0) w->font = *reinterpret_cast<const LOGFONT*>(wParam);
      return 0;
    case WM_GETFONT:
      if (!w->font || lParam == 0) return 0;
      *reinterpret_cast<LOGFONT*>(lParam) = *w->font;
      return 1;
    case CB_GETLBTEXT: {
      const auto index = static_cast<intptr_t>(wParam);
      // lParam points to a string object, not to a character buffer, so the caller need not ask
      // for the length first.
      auto* out = reinterpret_cast<utils::mirova_ustring*>(lParam);
      if (out == nullptr || index < 0 || index >= static_cast<intptr_t>(w->items.size())) return CB_ERR;
      *out = w->items[index];
      return static_cast<LRESULT>(out->size());
    }
    default: {
      LRESULT result = 0;
      // Decided before Handle runs, so the record is not read again after the control has
      // processed the message.
      const bool wasEdit = message == EM_REPLACESEL && IsEditClass(w->className);
      if (!w->control.Handle(window, w->className, w->style, w->text, message, wParam, lParam, &result)) return 0;
      if (wasEdit) NotifyParentCommand(window, EN_CHANGE);
      return result;
    }
  }
}

ControlState* RecordingBackend::Control(HWND window) {
  Window* w = FindMutable(window);
  return w != nullptr ? &w->control : nullptr;
}

// Answers at once and keeps a record. A queued answer is returned as given, without a check that
// the box type offers such a button.
int RecordingBackend::ShowMessageBox(CWnd*, const utils::mirova_ustring& text, const utils::mirova_ustring& caption,
                                     uint32_t type) {
  int answer = MessageBoxDefaultButton(type);
  if (!boxAnswers_.empty()) {
    answer = boxAnswers_.front();
    boxAnswers_.pop_front();
  }
  boxes_.push_back({text, caption, type, answer});
  Note("messagebox " + text.ToUtf8());
  return answer;
}

void RecordingBackend::ScriptDialog(uint32_t dialogId, std::vector<ControlAction> actions, uint32_t press) {
  scripts_.push_back({dialogId, std::move(actions), press});
}

// Performs one scripted step as the user would, including the notice to the parent. The close
// request comes first because it has no control to look up; a step for a control that the dialog
// lacks is skipped.
void RecordingBackend::Apply(CDialog& dialog, const ControlAction& action) {
  if (action.kind == ControlAction::kClose) {
    dialog.SendMessage(WM_CLOSE);
    return;
  }
  CWnd* control = dialog.GetDlgItem(action.id);
  if (control == nullptr) return;
  switch (action.kind) {
    case ControlAction::kClose:
      break;
    case ControlAction::kKey:
      control->SetFocus();
      InjectKeyPress(control->m_hWnd, static_cast<uint32_t>(action.value));
      break;
    case ControlAction::kText:
      control->SetWindowText(action.text);
      break;
    case ControlAction::kSelect: {
      const bool listBox = Find(control->m_hWnd)->className == "LISTBOX";
      // The double cast keeps the sign, so an index of -1 arrives as -1 and clears the selection
      // instead of becoming a large positive number.
      control->SendMessage(listBox ? LB_SETCURSEL : CB_SETCURSEL,
                           static_cast<WPARAM>(static_cast<intptr_t>(action.value)));
      NotifyParentCommand(control->m_hWnd, listBox ? LBN_SELCHANGE : CBN_SELCHANGE);
      break;
    }
    case ControlAction::kCheck: {
      const uint32_t kind = control->GetStyle() & BS_TYPEMASK;
      if (kind == BS_AUTORADIOBUTTON && action.value != 0) {
        // The other radio buttons of the group, between WS_GROUP controls.
        const std::vector<CWnd*> children = dialog.GetChildren();
        // The group runs from the nearest WS_GROUP control at or before this one up to the next
        // WS_GROUP control. With a label, radio A (WS_GROUP), B, C and OK (WS_GROUP), checking C
        // gives begin 1 and end 4, so A, B and C are cleared and C is then set.
        size_t begin = 0, end = children.size();
        for (size_t i = 0; i < children.size(); ++i) {
          if (children[i] == control) {
            begin = i;
            while (begin > 0 && (children[begin]->GetStyle() & WS_GROUP) == 0) --begin;
            end = i + 1;
            while (end < children.size() && (children[end]->GetStyle() & WS_GROUP) == 0) ++end;
            break;
          }
        }
        for (size_t i = begin; i < end; ++i)
          if ((children[i]->GetStyle() & BS_TYPEMASK) == BS_AUTORADIOBUTTON) children[i]->SendMessage(BM_SETCHECK, 0);
      }
      // Set before BN_CLICKED is sent, so the handler reads the new state. The value is stored as
      // given, not toggled.
      control->SendMessage(BM_SETCHECK, static_cast<WPARAM>(action.value));
      NotifyParentCommand(control->m_hWnd, BN_CLICKED);
      break;
    }
  }
}

// Creates the dialog, notes what it shows at first, then runs scripts until it ends. Answers -1
// without a record when creation fails. A dialog opened by a handler runs through here in full, so
// its record comes before that of the outer one.
intptr_t RecordingBackend::RunModal(CDialog& dialog, const DialogTemplate& dialogTemplate) {
  if (!dialog.CreateFromTemplate(dialogTemplate)) return -1;
  DialogRecord record;
  record.dialogId = dialogTemplate.id;
  record.caption = dialog.GetWindowText();
  for (CWnd* control : dialog.GetChildren()) {
    // Keyed by control id: where several controls share an id, the last one's text is kept.
    record.shownTexts[control->GetDlgCtrlID()] = control->GetWindowText();
    if (const Window* w = Find(control->m_hWnd); w != nullptr && w->className == "BUTTON")
      record.shownChecks[control->GetDlgCtrlID()] = w->check;
  }
  Note("dialog " + std::to_string(dialogTemplate.id));
  while (!dialog.IsModalEnded() && dialog.m_hWnd != nullptr) {
    // The search starts over on each pass, since the handlers may have added or used up scripts.
    // Scripts for other dialogs stay in place.
    auto it = scripts_.begin();
    while (it != scripts_.end() && it->dialogId != dialogTemplate.id) ++it;
    if (it == scripts_.end()) {
      record.scripted = false;
      dialog.SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
      // The dialog may refuse IDCANCEL in its handler; ending it here keeps a dialog without a
      // script from looping forever.
      if (!dialog.IsModalEnded()) dialog.EndDialog(IDCANCEL);
      break;
    }
    // Copied and erased before any action runs: a handler may open another dialog, which changes
    // scripts_ and would invalidate the iterator.
    const DialogScript script = *it;
    scripts_.erase(it);
    for (const ControlAction& action : script.actions)
      if (!dialog.IsModalEnded() && dialog.m_hWnd != nullptr) Apply(dialog, action);
    if (script.press == 0 || dialog.IsModalEnded() || dialog.m_hWnd == nullptr) continue;
    CWnd* button = dialog.GetDlgItem(script.press);
    dialog.SendMessage(WM_COMMAND, MAKEWPARAM(script.press, BN_CLICKED),
                       reinterpret_cast<LPARAM>(button != nullptr ? button->m_hWnd : dialog.m_hWnd));
  }
  record.result = dialog.GetModalResult();
  if (dialog.m_hWnd != nullptr) dialog.DestroyWindow();
  dialogs_.push_back(record);
  return record.result;
}

// Only logs. RunModal notices the end by itself through IsModalEnded.
void RecordingBackend::EndModal(CDialog&, intptr_t result) { Note("enddialog " + std::to_string(result)); }

bool RecordingBackend::TrackMouseEvent(HWND window) {
  if (Find(window) == nullptr) return false;
  Note("track " + Num(window));
  return true;
}

// Only the pointer is kept, so the menu must live until it is replaced, removed with null, or its
// window is destroyed.
void RecordingBackend::SetMenu(HWND window, CMenu* menu) {
  if (Find(window) == nullptr) return;
  if (menu != nullptr) menus_[window] = menu;
  else menus_.erase(window);
  Note("menu " + Num(window));
}

CMenu* RecordingBackend::MenuOf(HWND window) const {
  auto it = menus_.find(window);
  return it == menus_.end() ? nullptr : it->second;
}

uint32_t RecordingBackend::TrackPopupMenu(CMenu& menu, uint32_t, CPoint screen, HWND owner) {
  Note("popup " + std::to_string(screen.x) + "," + std::to_string(screen.y));
  // Sent before the choice is taken, so the owner can update the entries first. The chosen id is
  // only returned; no WM_COMMAND is sent from here.
  SendTo(owner, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(&menu), 0);
  if (popupAnswers_.empty()) return 0;
  const uint32_t id = popupAnswers_.front();
  popupAnswers_.pop_front();
  return id;
}

// The request is recorded even when it is cancelled. An empty path uses up its place in the queue,
// so it cancels this dialog only.
int RecordingBackend::RunFileDialog(CFileDialog& dialog) {
  fileDialogs_.push_back({dialog.IsOpenDialog(), dialog.m_title, dialog.m_initialDir, dialog.GetFilters()});
  if (fileAnswers_.empty()) return IDCANCEL;
  const utils::mirova_ustring path = fileAnswers_.front();
  fileAnswers_.pop_front();
  if (path.empty()) return IDCANCEL;
  dialog.SetPathName(path);
  return IDOK;
}

HWND RecordingBackend::WindowFromPoint(CPoint screen) const {
  HWND best = nullptr;
  int bestDepth = -1;
  for (const auto& [handle, w] : windows_) {
    int depth = 0;
    bool shown = true;
    // Walks up to the top-level window, counting levels and checking that each one is visible: a
    // top-level window has depth 1, its child 2.
    for (const Window* a = &w; a != nullptr; a = Find(a->parent), ++depth) shown = shown && a->visible;
    if (!shown || !GetWindowRect(handle).PtInRect(screen)) continue;
    // The map runs in handle order, which is creation order, so accepting an equal depth lets the
    // later window win.
    if (depth >= bestDepth) {
      best = handle;
      bestDepth = depth;
    }
  }
  return best;
}

bool RecordingBackend::InjectFileDrop(HWND window, CPoint client, const std::vector<utils::mirova_ustring>& files) {
  if (!AcceptsDroppedFiles(window)) return false;
  // Lives only during the call, so the handler must copy the file names if it needs them later.
  DropFiles drop{files, client};
  SendTo(window, WM_DROPFILES, reinterpret_cast<WPARAM>(&drop), 0);
  return true;
}

DROPEFFECT RecordingBackend::RunDrag(COleDataSource& source, DROPEFFECT allowed) {
  Note("drag");
  if (drags_.empty()) return DROPEFFECT_NONE;
  // Taken off the queue before the tracker calls any window, so a drag started from a handler uses
  // the next script.
  const DragScript script = std::move(drags_.front());
  drags_.pop_front();
  DragTracker tracker(COleDataObject(source.Formats()), allowed);
  for (const DragPoint& point : script.path) {
    const HWND window = WindowFromPoint(point.screen);
    // Over no window the point stays in screen coordinates; otherwise it is given relative to that
    // window's client area.
    tracker.Move(window, window != nullptr ? ScreenToClient(window, point.screen) : point.screen, point.keyState);
  }
  if (!script.release) {
    tracker.Cancel();
    return DROPEFFECT_NONE;
  }
  return tracker.Drop();
}

void RecordingBackend::ShowPreviewBar(HWND preview, bool show) {
  Note("previewbar " + std::to_string(Number(preview)) + (show ? " on" : " off"));
  if (show)
    previewBars_.insert(preview);
  else
    previewBars_.erase(preview);
}

bool RecordingBackend::SetPreviewBarText(HWND preview, uint32_t id, const utils::mirova_ustring& text) {
  // The text is accepted only while the bar is shown and for ids within the range of its buttons.
  if (previewBars_.count(preview) == 0 || id < AFX_ID_PREVIEW_CLOSE || id > AFX_ID_PREVIEW_ZOOMOUT) return false;
  Note("previewbar " + std::to_string(Number(preview)) + " text " + std::to_string(id) + " " + text.ToUtf8());
  return true;
}

bool RecordingBackend::RunPrintDialog(CPrintDialog& dialog) {
  Note("printdialog");
  if (printAnswers_.empty()) return false;
  const PrintAnswer answer = printAnswers_.front();
  printAnswers_.pop_front();
  if (!answer.print) return false;
  dialog.m_pd.nFromPage = answer.fromPage;
  dialog.m_pd.nToPage = answer.toPage;
  return true;
}

bool RecordingBackend::RunPageSetupDialog(CPrintDialog&) {
  Note("pagesetup");
  if (pageSetupAnswers_.empty()) return false;
  const PageSetupAnswer answer = pageSetupAnswers_.front();
  pageSetupAnswers_.pop_front();
  // Changes the default printer itself, so later DefaultPrinter calls answer with the new paper;
  // its other settings stay.
  printer_.paperWidthMm = answer.widthMm;
  printer_.paperHeightMm = answer.heightMm;
  printer_.landscape = answer.landscape;
  return true;
}

bool RecordingBackend::RunPrintJob(const PrinterInfo& printer, const utils::mirova_ustring& documentName,
                                   PrintJob& job) {
  // Cleared at the start, so the error of an earlier job is not reported for this one.
  lastJobError_.clear();
  if (refusal_.has_value()) {
    Note("refused " + documentName.ToUtf8());
    // The exchange empties the refusal as it is read, so only one job is refused and the next runs
    // normally.
    lastJobError_ = *std::exchange(refusal_, std::nullopt);
    return false;
  }
  CDC dc(nullptr, CRect(0, 0, printer.Caps().width, printer.Caps().height));
  dc.SetCaps(printer.Caps());
  dc.SetPrinting(true);
  Note("startdoc " + documentName.ToUtf8());
  job.Begin(dc);
  // The page range is read after Begin, and the last page again on each pass, so the job may set
  // them while it runs. When PrintPage answers false the loop stops, but End is still called and
  // the job counts as done. The page that stopped it is already in the log.
  for (uint32_t page = job.firstPage; page <= job.lastPage; ++page) {
    Note("page " + std::to_string(page));
    if (!job.PrintPage(dc, page)) break;
  }
  job.End(dc);
  Note("enddoc");
  return true;
}

}  // namespace mirova::mfc
