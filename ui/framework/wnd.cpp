/*
 * Gives the framework's window objects their behaviour by wrapping the installed window backend
 * and routing messages to handlers. Creation obtains a handle from the backend, enters it in a
 * process-wide handle map and then sends the first messages; destruction undoes this in a fixed
 * order. A message runs through WindowProc to OnWndMsg, which tries command and notification
 * routing, the message map and then the built-in handlers, and what stays unhandled falls to
 * DefWindowProc. Handlers may destroy windows, so code that goes on after sending a message looks
 * the handle up again. Without a backend or a handle, the wrappers around backend calls do nothing
 * or answer a neutral value.
 */
#include "ui/framework/wnd.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <map>
#include <vector>

#include "common/utils/mfc/exceptions.h"
#include "ui/framework/cmd_ui.h"
#include "ui/framework/controls.h"
#include "ui/framework/data_exchange.h"
#include "ui/framework/message_loop.h"
#include "ui/framework/messages.h"
#include "ui/framework/tool_tips.h"
#include "ui/framework/win_app.h"
#include "ui/framework/window_backend.h"

namespace mirova::mfc {

namespace {

// A plain pointer that owns nothing: whoever installs a backend keeps it alive for as long as
// windows use it.
IWindowBackend* g_windowBackend = nullptr;

// Built at its first use, so it does not depend on the initialisation order of other statics. The
// map does not own its windows: CreateWindowOfClass adds an entry and DestroyWindow removes it.
std::map<HWND, CWnd*>& HandleMap() {
  static std::map<HWND, CWnd*> map;
  return map;
}

}  // namespace

IWindowBackend* AfxSetWindowBackend(IWindowBackend* backend) {
  IWindowBackend* previous = g_windowBackend;
  g_windowBackend = backend;
  return previous;
}

IWindowBackend* AfxGetWindowBackend() { return g_windowBackend; }

// The map of the base class is empty; its built-in handling sits in the switch of OnWndMsg, and
// entries of derived maps are tried before that switch.
MIROVA_IMPLEMENT_DYNCREATE(CWnd, CCmdTarget)

MIROVA_BEGIN_MESSAGE_MAP(CWnd, CCmdTarget)
MIROVA_END_MESSAGE_MAP()

CWnd::~CWnd() {
  // The derived part of the object is already gone here, so handlers run in their CWnd form. A
  // class that needs its own OnDestroy or PostNcDestroy to run must have DestroyWindow called
  // before the destructor.
  if (m_hWnd != nullptr) DestroyWindow();
}

// Null also for a handle that has no framework object or whose window was destroyed, which is why
// callers use it to test whether a window survived a message.
CWnd* CWnd::FromHandle(HWND window) {
  if (window == nullptr) return nullptr;
  auto it = HandleMap().find(window);
  return it == HandleMap().end() ? nullptr : it->second;
}

// An override may change the structure, or answer false to stop the creation before the backend is
// asked for a handle.
bool CWnd::PreCreateWindow(CREATESTRUCT&) { return true; }

// The context travels as lpCreateParams, so OnCreate finds it in the CREATESTRUCT.
bool CWnd::Create(const utils::mirova_ustring& windowName, uint32_t style, const CRect& rect, CWnd* parent,
                  uint32_t id, CCreateContext* context) {
  return CreateEx(0, windowName, style, rect, parent, id, context);
}

bool CWnd::CreateEx(uint32_t exStyle, const utils::mirova_ustring& windowName, uint32_t style, const CRect& rect,
                    CWnd* parent, uint32_t id, void* createParams) {
  return CreateWindowOfClass(nullptr, exStyle, windowName, style, rect, parent, id, createParams);
}

// Takes the same path as a plain window, but with a class name for the backend and without
// creation parameters.
bool CWnd::CreateControl(const char* className, const utils::mirova_ustring& text, uint32_t style, const CRect& rect,
                         CWnd* parent, uint32_t id) {
  return CreateWindowOfClass(className, 0, text, style, rect, parent, id, nullptr);
}

// Creation in order: PreCreateWindow, the backend's handle, registration, WM_CREATE, a first
// WM_SIZE, and only then showing. Answers true only if the window still exists at the end.
bool CWnd::CreateWindowOfClass(const char* className, uint32_t exStyle, const utils::mirova_ustring& windowName,
                               uint32_t style, const CRect& rect, CWnd* parent, uint32_t id, void* createParams) {
  IWindowBackend* backend = AfxGetWindowBackend();
  // An object holds one window at a time. A second creation would overwrite m_hWnd and leave the
  // first handle mapped to this object with nothing to destroy it.
  if (backend == nullptr || m_hWnd != nullptr) return false;
  // Parent, id, rectangle and styles are read back from this structure after PreCreateWindow, so
  // changes made there take effect. The window text is taken from windowName instead. The
  // structure lives on the stack, so handlers must not keep its address.
  CREATESTRUCT cs;
  cs.hwndParent = parent != nullptr ? parent->m_hWnd : nullptr;
  cs.id = id;
  cs.rect = rect;
  cs.style = style;
  cs.exStyle = exStyle;
  cs.name = &windowName;
  cs.lpCreateParams = createParams;
  if (!PreCreateWindow(cs)) return false;

  WindowCreateParams params;
  params.window = this;
  params.parent = cs.hwndParent;
  params.text = windowName;
  // The backend makes the window hidden, so that it does not appear before WM_CREATE and the first
  // layout are done. The unmasked cs.style decides further down whether to show it.
  params.style = cs.style & ~WS_VISIBLE;
  params.exStyle = cs.exStyle;
  params.rect = cs.rect;
  params.id = cs.id;
  params.className = className;
  HWND handle = backend->CreateWindowHandle(params);
  if (handle == nullptr) return false;
  // The handle and the map entry must be in place before WM_CREATE: SendMessage does nothing while
  // m_hWnd is null, and children made in OnCreate find their parent through the map.
  m_hWnd = handle;
  parent_ = cs.hwndParent;
  id_ = cs.id;
  style_ = cs.style;
  // Remembered for DefWindowProc, which lets the pointer through such controls. The comparison is
  // exact, including case.
  staticClass_ = className != nullptr && std::strcmp(className, "STATIC") == 0;
  HandleMap()[handle] = this;
  // The list keeps creation order, on which GetDlgItem and OnToolHitTest rely. A window with a
  // parent is listed whether or not it has WS_CHILD, so owned pop-ups are destroyed with their
  // owner too.
  if (CWnd* parentWindow = FromHandle(parent_)) parentWindow->children_.push_back(handle);
  // Done before the client area is measured below, so the first WM_SIZE already leaves out the
  // strip that the bar takes.
  if ((cs.style & WS_VSCROLL) != 0) {
    // The bar a window is made with: range 0 … 100, shown.
    vScroll_ = ScrollBarState{0, 100, 0, 0, 0, true};
    backend->SetScrollBar(handle, vScroll_);
  }

  // A result of -1 from OnCreate cancels the creation. The teardown still sends WM_DESTROY and
  // WM_NCDESTROY, so a class that deletes itself in PostNcDestroy no longer exists when the caller
  // gets false.
  if (SendMessage(WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
    DestroyWindow();
    return false;
  }
  // Lets a layout written in OnSize run once without waiting for a real resize. A client area of
  // 200 by 100 is packed as 100 * 65536 + 200 = 6553800.
  const CRect client = backend->GetClientRect(handle);
  SendMessage(WM_SIZE, SIZE_RESTORED, MAKELPARAM(client.Width(), client.Height()));
  // m_hWnd is tested again because the WM_SIZE handler may have destroyed the window.
  if ((cs.style & WS_VISIBLE) != 0 && m_hWnd != nullptr) ShowWindow(SW_SHOW);
  return m_hWnd != nullptr;
}

void CWnd::DestroyChildren() {
  // Works on a copy because each child's DestroyWindow erases its handle from children_. The
  // lookup then skips children that an earlier one's handlers have already destroyed.
  const std::vector<HWND> children = children_;
  for (HWND child : children)
    if (CWnd* window = FromHandle(child)) window->DestroyWindow();
}

std::vector<CWnd*> CWnd::GetChildren() const {
  std::vector<CWnd*> children;
  for (HWND child : children_)
    if (CWnd* window = FromHandle(child)) children.push_back(window);
  return children;
}

// Destroys from the outside in: WM_DESTROY arrives while the window and its children still exist,
// then the children go, then timers, capture and the backend's handle, and WM_NCDESTROY comes
// last. Answers false when there is no window.
bool CWnd::DestroyWindow() {
  // A local copy, since the cleanup below needs the handle as its key for timers, backend, parent
  // and map.
  HWND handle = m_hWnd;
  if (handle == nullptr) return false;
  IWindowBackend* backend = AfxGetWindowBackend();
  SendMessage(WM_DESTROY);
  DestroyChildren();
  // Otherwise timers could still be due for a handle that no longer exists.
  TimerService::Current().KillWindowTimers(handle);
  if (backend != nullptr) {
    // Released while the handle is still valid, so that mouse input is not left bound to a
    // destroyed window.
    if (backend->GetCapture() == handle) backend->ReleaseCapture();
    backend->DestroyWindowHandle(handle);
  }
  // A parent that is itself being destroyed is still in the map at this point, so its list shrinks
  // as its children go. This has to precede WM_NCDESTROY because it reads parent_.
  if (CWnd* parentWindow = FromHandle(parent_)) std::erase(parentWindow->children_, handle);
  children_.clear();
  // WM_NCDESTROY may delete this object: nothing of it is touched after.
  HandleMap().erase(handle);
  // An override of the WM_NCDESTROY handling must still reach CWnd::OnNcDestroy, which clears
  // m_hWnd and calls PostNcDestroy. FromHandle no longer finds the window during this message.
  WindowProc(WM_NCDESTROY, 0, 0);
  return true;
}

// Answers whether the window was visible before, not whether the call succeeded.
bool CWnd::ShowWindow(int showCommand) {
  IWindowBackend* backend = AfxGetWindowBackend();
  if (backend == nullptr || m_hWnd == nullptr) return false;
  const bool wasVisible = backend->IsWindowVisible(m_hWnd);
  // Every command but SW_HIDE counts as showing, including the minimising ones.
  const bool show = showCommand != SW_HIDE;
  backend->ShowWindow(m_hWnd, showCommand);
  // Keeps the framework's copy of the style in step with the backend, because GetStyle does not
  // ask the backend.
  if (show) style_ |= WS_VISIBLE;
  else style_ &= ~WS_VISIBLE;
  // Sent on a change only: SW_SHOW on a window that is already visible produces no message.
  if (wasVisible != show) SendMessage(WM_SHOWWINDOW, show ? 1 : 0, 0);
  return wasVisible;
}

bool CWnd::IsWindowVisible() const {
  IWindowBackend* backend = AfxGetWindowBackend();
  return backend != nullptr && m_hWnd != nullptr && backend->IsWindowVisible(m_hWnd);
}

// Answers whether the window was disabled before the call, so false may also mean that there was
// no window to act on.
bool CWnd::EnableWindow(bool enable) {
  IWindowBackend* backend = AfxGetWindowBackend();
  if (backend == nullptr || m_hWnd == nullptr) return false;
  const bool wasDisabled = !backend->IsWindowEnabled(m_hWnd);
  backend->EnableWindow(m_hWnd, enable);
  return wasDisabled;
}

bool CWnd::IsWindowEnabled() const {
  IWindowBackend* backend = AfxGetWindowBackend();
  return backend != nullptr && m_hWnd != nullptr && backend->IsWindowEnabled(m_hWnd);
}

// Centres over the given window if it is shown, else in the work area, and keeps the result inside
// the work area. For a 200 by 100 window over one at 100, 100 to 500, 400, x is 100 + (400 - 200)
// / 2 = 200 and y is 100 + (300 - 100) / 2 = 200.
void CWnd::CenterWindow(const CWnd* over) {
  IWindowBackend* backend = AfxGetWindowBackend();
  if (backend == nullptr || m_hWnd == nullptr) return;
  const CRect rect = backend->GetWindowRect(m_hWnd);
  const bool overShown = over != nullptr && over->m_hWnd != nullptr && over->IsWindowVisible();
  const CRect overRect = overShown ? backend->GetWindowRect(over->m_hWnd) : CRect();
  // The centre point selects the monitor: that of the window to centre over, or else the one this
  // window is on now.
  const CRect area = backend->GetWorkArea(overShown ? overRect.CenterPoint() : rect.CenterPoint());
  const CRect target = overShown ? overRect : area;
  // Reached with an empty target when nothing is shown to centre over and the work area is
  // unknown; the window then stays where it is.
  if (target.IsRectEmpty()) return;
  int x = target.left + (target.Width() - rect.Width()) / 2;
  int y = target.top + (target.Height() - rect.Height()) / 2;
  if (!area.IsRectEmpty()) {
    // The lower bound is applied last, so a window too large for the area keeps its left and top
    // edges visible. With an area from 0 to 800 and a width of 1000, the inner step gives at most
    // -200 and the outer one returns 0.
    x = std::max(std::min(x, area.right - rect.Width()), area.left);
    y = std::max(std::min(y, area.bottom - rect.Height()), area.top);
  }
  if (x != rect.left || y != rect.top) MoveWindow(CRect(x, y, x + rect.Width(), y + rect.Height()), false);
}

// Takes the parent's client coordinates for a child and screen ones for a top-level window. Size
// and position are compared before and after the backend's move, so WM_SIZE and WM_MOVE tell what
// really changed rather than what was asked for.
void CWnd::MoveWindow(const CRect& rect, bool repaint) {
  IWindowBackend* backend = AfxGetWindowBackend();
  if (backend == nullptr || m_hWnd == nullptr) return;
  const CRect before = backend->GetClientRect(m_hWnd);
  const CPoint beforeAt = backend->GetWindowRect(m_hWnd).TopLeft();
  backend->MoveWindow(m_hWnd, rect);
  const CRect after = backend->GetClientRect(m_hWnd);
  if (before.Size() != after.Size())
    SendMessage(WM_SIZE, SIZE_RESTORED, MAKELPARAM(after.Width(), after.Height()));
  // The WM_SIZE handler may have destroyed the window.
  if (m_hWnd == nullptr) return;
  if (backend->GetWindowRect(m_hWnd).TopLeft() != beforeAt) {
    // WM_MOVE carries the client area's origin: on the screen, or in the parent's client area for a child.
    CPoint origin = backend->ClientToScreen(m_hWnd, {0, 0});
    if (CWnd* parent = GetParent(); parent != nullptr && (style_ & WS_CHILD) != 0) parent->ScreenToClient(&origin);
    // Each coordinate keeps 16 bits and is sign-extended by the receiver: -5 travels as 0xFFFB and
    // GET_X_LPARAM reads it as -5 again.
    SendMessage(WM_MOVE, 0, MAKELPARAM(origin.x, origin.y));
  }
  if (repaint) Invalidate();
}

// Markers for SetWindowPos, which compares only their addresses; they have no window of their own.
const CWnd CWnd::wndTop;
const CWnd CWnd::wndTopMost;
const CWnd CWnd::wndNoTopMost;

// Handles stacking, place and visibility as separate steps, each of which the flags can leave out.
bool CWnd::SetWindowPos(const CWnd* insertAfter, int x, int y, int cx, int cy, uint32_t flags) {
  IWindowBackend* backend = AfxGetWindowBackend();
  if (backend == nullptr || m_hWnd == nullptr) return false;
  // Records the wish in topmost_; the backend itself is only asked to raise the window, in the
  // next step.
  if ((flags & SWP_NOZORDER) == 0 && insertAfter == &wndTopMost) topmost_ = true;
  else if ((flags & SWP_NOZORDER) == 0 && insertAfter == &wndNoTopMost) topmost_ = false;
  // Children are not raised, and an insertAfter other than these two markers leaves the stacking
  // as it is.
  if ((flags & SWP_NOZORDER) == 0 && (insertAfter == &wndTop || insertAfter == &wndTopMost) &&
      (style_ & WS_CHILD) == 0)
    backend->RaiseWindow(m_hWnd);
  if ((flags & (SWP_NOMOVE | SWP_NOSIZE)) != (SWP_NOMOVE | SWP_NOSIZE)) {
    // Starts from the present rectangle so that a part excluded by the flags keeps its value. A
    // child's rectangle is converted because MoveWindow expects the parent's client coordinates.
    CRect place = backend->GetWindowRect(m_hWnd);
    if (CWnd* parent = GetParent(); parent != nullptr && (style_ & WS_CHILD) != 0) parent->ScreenToClient(&place);
    // Shifts the whole rectangle and so keeps its size: 10, 20 to 110, 70 moved to 30, 40 becomes
    // 30, 40 to 130, 90.
    if ((flags & SWP_NOMOVE) == 0) place.OffsetRect(x - place.left, y - place.top);
    if ((flags & SWP_NOSIZE) == 0) {
      // Measured from the left and top edges after the shift above, so the order of the two steps
      // matters.
      place.right = place.left + cx;
      place.bottom = place.top + cy;
    }
    MoveWindow(place, (flags & SWP_NOREDRAW) == 0);
    // The size and move handlers may have destroyed the window, and then there is nothing left to
    // show.
    if (m_hWnd == nullptr) return false;
  }
  // Showing wins when both flags are set.
  if ((flags & SWP_SHOWWINDOW) != 0) ShowWindow(SW_SHOW);
  else if ((flags & SWP_HIDEWINDOW) != 0) ShowWindow(SW_HIDE);
  return true;
}

// Writes an empty rectangle when there is no window, so the caller never reads a stale one.
void CWnd::GetWindowRect(CRect* rect) const {
  IWindowBackend* backend = AfxGetWindowBackend();
  if (rect == nullptr) return;
  *rect = backend != nullptr && m_hWnd != nullptr ? backend->GetWindowRect(m_hWnd) : CRect();
}

void CWnd::GetClientRect(CRect* rect) const {
  IWindowBackend* backend = AfxGetWindowBackend();
  if (rect == nullptr) return;
  *rect = backend != nullptr && m_hWnd != nullptr ? backend->GetClientRect(m_hWnd) : CRect();
}

// Leaves the point unchanged when there is no window or backend.
void CWnd::ClientToScreen(CPoint* point) const {
  IWindowBackend* backend = AfxGetWindowBackend();
  if (point != nullptr && backend != nullptr && m_hWnd != nullptr) *point = backend->ClientToScreen(m_hWnd, *point);
}

// Converts the top left corner and shifts the rectangle by the same amount, which keeps its size.
// With the client origin at 100, 50 on the screen, 10, 10 to 30, 20 becomes 110, 60 to 130, 70.
void CWnd::ClientToScreen(CRect* rect) const {
  if (rect == nullptr) return;
  CPoint topLeft(rect->left, rect->top);
  ClientToScreen(&topLeft);
  rect->OffsetRect(topLeft.x - rect->left, topLeft.y - rect->top);
}

void CWnd::ScreenToClient(CPoint* point) const {
  IWindowBackend* backend = AfxGetWindowBackend();
  if (point != nullptr && backend != nullptr && m_hWnd != nullptr) *point = backend->ScreenToClient(m_hWnd, *point);
}

void CWnd::ScreenToClient(CRect* rect) const {
  if (rect == nullptr) return;
  CPoint topLeft(rect->left, rect->top);
  ScreenToClient(&topLeft);
  rect->OffsetRect(topLeft.x - rect->left, topLeft.y - rect->top);
}

void CWnd::Invalidate(bool erase) { InvalidateRect(nullptr, erase); }

void CWnd::InvalidateRect(const CRect* rect, bool erase) {
  IWindowBackend* backend = AfxGetWindowBackend();
  if (backend != nullptr && m_hWnd != nullptr) backend->InvalidateRect(m_hWnd, rect, erase);
}

void CWnd::ValidateRect(const CRect* rect) {
  IWindowBackend* backend = AfxGetWindowBackend();
  if (backend != nullptr && m_hWnd != nullptr) backend->ValidateRect(m_hWnd, rect);
}

void CWnd::UpdateWindow() {
  IWindowBackend* backend = AfxGetWindowBackend();
  if (backend != nullptr && m_hWnd != nullptr) backend->UpdateWindow(m_hWnd);
}

// Null may mean that nothing had the capture, or that the previous holder is not a framework
// window.
CWnd* CWnd::SetCapture() {
  IWindowBackend* backend = AfxGetWindowBackend();
  if (backend == nullptr || m_hWnd == nullptr) return nullptr;
  return FromHandle(backend->SetCapture(m_hWnd));
}

CWnd* CWnd::GetCapture() {
  IWindowBackend* backend = AfxGetWindowBackend();
  return backend != nullptr ? FromHandle(backend->GetCapture()) : nullptr;
}

bool ReleaseCapture() {
  IWindowBackend* backend = AfxGetWindowBackend();
  return backend != nullptr && backend->GetCapture() != nullptr && backend->ReleaseCapture();
}

// Finds the window that should get a pointer message: it climbs from the window under the pointer
// as long as each child answers HTTRANSPARENT to WM_NCHITTEST. A press on a static text without
// SS_NOTIFY thus goes to its parent, which is asked in turn if it is a child itself.
HWND AfxPointerTarget(HWND window, CPoint screen) {
  CWnd* target = CWnd::FromHandle(window);
  // A handle the framework does not know cannot be asked, so it is given back unchanged.
  if (target == nullptr) return window;
  while (CWnd* parent = target->GetParent()) {
    if ((target->GetStyle() & WS_CHILD) == 0) break;  // an owned pop-up is not inside its owner
    if (target->SendMessage(WM_NCHITTEST, 0, MAKELPARAM(screen.x, screen.y)) != HTTRANSPARENT) break;
    target = parent;
  }
  return target->m_hWnd;
}

CWnd* CWnd::SetFocus() {
  IWindowBackend* backend = AfxGetWindowBackend();
  if (backend == nullptr || m_hWnd == nullptr) return nullptr;
  return FromHandle(backend->SetFocus(m_hWnd));
}

CWnd* CWnd::GetFocus() {
  IWindowBackend* backend = AfxGetWindowBackend();
  return backend != nullptr ? FromHandle(backend->GetFocus()) : nullptr;
}

void CWnd::SetWindowText(const utils::mirova_ustring& text) {
  IWindowBackend* backend = AfxGetWindowBackend();
  if (backend != nullptr && m_hWnd != nullptr) backend->SetWindowText(m_hWnd, text);
}

void CWnd::GetWindowText(utils::mirova_ustring& text) const { text = GetWindowText(); }

utils::mirova_ustring CWnd::GetWindowText() const {
  IWindowBackend* backend = AfxGetWindowBackend();
  return backend != nullptr && m_hWnd != nullptr ? backend->GetWindowText(m_hWnd) : utils::mirova_ustring();
}

// Fetches the whole text to count it, so the length is in the string's own units.
int CWnd::GetWindowTextLength() const { return static_cast<int>(GetWindowText().size()); }

// Owned pop-ups have a parent here as well; code that needs containment must also test WS_CHILD.
CWnd* CWnd::GetParent() const { return FromHandle(parent_); }

// Changes only the framework's copy of the style and does not tell the backend. Removal comes
// first, so a bit in both masks ends up set: 0110 with remove 0010 and add 0011 gives 0111. False
// means that nothing changed.
bool CWnd::ModifyStyle(uint32_t remove, uint32_t add) {
  const uint32_t style = (style_ & ~remove) | add;
  if (style == style_) return false;
  style_ = style;
  return true;
}

// Climbs through owners as well as containing windows, so for an owned pop-up it answers the
// owner's top window.
CWnd* CWnd::GetTopLevelParent() const {
  const CWnd* window = this;
  while (window->GetParent() != nullptr) window = window->GetParent();
  return const_cast<CWnd*>(window);
}

// Looks at direct children only; of several with the same id, the one made first is found.
CWnd* CWnd::GetDlgItem(uint32_t id) const {
  for (HWND child : children_)
    if (CWnd* window = FromHandle(child); window != nullptr && window->id_ == id) return window;
  return nullptr;
}

bool CWnd::SetMenu(CMenu* menu) {
  IWindowBackend* backend = AfxGetWindowBackend();
  if (backend == nullptr || m_hWnd == nullptr) return false;
  // DrawMenuBar relies on this pointer and does nothing while it is null.
  menu_ = menu;
  backend->SetMenu(m_hWnd, menu);
  return true;
}

void CWnd::DrawMenuBar() {
  IWindowBackend* backend = AfxGetWindowBackend();
  if (backend != nullptr && m_hWnd != nullptr && menu_ != nullptr) backend->DrawMenuBar(m_hWnd);
}

// Timers set for the window's handle need no KillTimer at the end, since DestroyWindow removes
// them.
UINT_PTR CWnd::SetTimer(UINT_PTR id, uint32_t elapseMs, TIMERPROC proc) {
  return TimerService::Current().SetTimer(m_hWnd, id, elapseMs, proc);
}

bool CWnd::KillTimer(UINT_PTR id) { return m_hWnd != nullptr && TimerService::Current().KillTimer(m_hWnd, id); }

// Runs the handlers at once on the caller's stack, without the queue. The window, and even this
// object, may be gone when it returns.
LRESULT CWnd::SendMessage(uint32_t message, WPARAM wParam, LPARAM lParam) {
  return m_hWnd != nullptr ? WindowProc(message, wParam, lParam) : 0;
}

void CWnd::SendMessageToDescendants(uint32_t message, WPARAM wParam, LPARAM lParam, bool deep) {
  // A copy, because handlers may add or destroy children while the list is being walked.
  const std::vector<HWND> children = children_;
  for (HWND child : children) {
    CWnd* window = FromHandle(child);
    if (window == nullptr) continue;
    window->SendMessage(message, wParam, lParam);
    // The child may have been destroyed and deleted by its handler. The pointer is used again only
    // if the handle still maps to the same object.
    if (deep && FromHandle(child) == window) window->SendMessageToDescendants(message, wParam, lParam, true);
  }
}

// DoDataExchange reports a failed transfer or check by throwing a CException, which becomes false
// here. Exceptions of other types pass through to the caller.
bool CWnd::UpdateData(bool saveAndValidate) {
  CDataExchange dx(this, saveAndValidate);
  try {
    DoDataExchange(&dx);
  } catch (CException* e) {
    ExceptionGuard guard(e);
    return false;
  }
  return true;
}

void CWnd::DoDataExchange(CDataExchange*) {}

// Queues the message instead of running it, so handlers see it later from the loop. The true or
// false concerns the queueing only, and the cursor position in the record stays 0, 0.
bool CWnd::PostMessage(uint32_t message, WPARAM wParam, LPARAM lParam) {
  IWindowBackend* backend = AfxGetWindowBackend();
  if (backend == nullptr || m_hWnd == nullptr) return false;
  MSG msg;
  msg.hwnd = m_hWnd;
  msg.message = message;
  msg.wParam = wParam;
  msg.lParam = lParam;
  msg.time = GetTickCount();
  return backend->PostMessage(msg);
}

// Offers the message to its target window first and then to each parent, up to and including stop.
// A true answer ends the walk and consumes the message; a handle without a framework object ends
// it unconsumed.
bool CWnd::WalkPreTranslateTree(HWND stop, MSG* msg) {
  if (msg == nullptr) return false;
  for (HWND handle = msg->hwnd; handle != nullptr;) {
    CWnd* window = FromHandle(handle);
    if (window == nullptr) break;
    if (window->PreTranslateMessage(msg)) return true;
    // Tested after the call above, so that the stop window gets its turn too.
    if (handle == stop) break;
    handle = window->parent_;
  }
  return false;
}

bool CWnd::PreTranslateMessage(MSG*) { return false; }

// DefWindowProc runs only for messages that OnWndMsg reports as unhandled. Those with a case in
// its switch count as handled even when the handler is empty.
LRESULT CWnd::WindowProc(uint32_t message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  if (!OnWndMsg(message, wParam, lParam, &result)) result = DefWindowProc(message, wParam, lParam);
  return result;
}

LRESULT CWnd::DefWindowProc(uint32_t message, WPARAM wParam, LPARAM lParam) {
  // WM_CLOSE normally ends in OnClose; this branch serves code that passes the message on to the
  // default handling itself. The object may be deleted afterwards, so it returns at once.
  if (message == WM_CLOSE && m_hWnd != nullptr) {
    DestroyWindow();
    return 0;
  }
  // A static text is see-through to the pointer unless it asked for clicks:
  // a press on a caption belongs to the window the caption sits on.
  if (message == WM_NCHITTEST && staticClass_ && (style_ & SS_NOTIFY) == 0) return HTTRANSPARENT;
  IWindowBackend* backend = AfxGetWindowBackend();
  return backend != nullptr && m_hWnd != nullptr ? backend->DefWindowProc(m_hWnd, message, wParam, lParam) : 0;
}

bool CWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
  // The low word of wParam holds the command or control id, the high word the notification code.
  const uint32_t id = LOWORD(wParam);
  const int code = HIWORD(wParam);
  if (code == CN_COMMAND && lParam == 0) {
    // Menu items and accelerators: a command its update handler disabled does not run.
    CCmdUI state(id);
    state.m_bEnableChanged = false;
    // Routed like the command itself, so the handler that would update the menu item also decides
    // whether the command may run.
    OnCmdMsg(id, CN_UPDATE_COMMAND_UI, &state, nullptr);
    // True marks the message as consumed; false would pass the disabled command on to
    // DefWindowProc.
    if (!state.IsEnabled()) return true;
  }
  return OnCmdMsg(id, code, nullptr, nullptr);
}

// Gives the control that sent a notification the first chance to handle it. Its own map is
// searched under the reflected message number with id 0, apart from entries for notifications that
// it receives as a parent.
bool CWnd::OnChildNotify(uint32_t message, WPARAM, LPARAM lParam, LRESULT* result) {
  if (message != WM_NOTIFY) return false;
  auto* header = reinterpret_cast<NMHDR*>(lParam);
  const MessageMapEntry* e = FindMessageEntry(WM_REFLECT_BASE + WM_NOTIFY, static_cast<int32_t>(header->code), 0);
  // The signature tells which member of the handler holds the function, so it must match before
  // the call.
  if (e == nullptr || e->sig != MessageSig::kNotify) return false;
  LRESULT ignored = 0;
  (this->*e->handler.notify)(header, result != nullptr ? result : &ignored);
  return true;
}

// Asks the sending control first and then this window's own map. False lets WindowProc go on to
// DefWindowProc.
bool CWnd::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
  auto* header = reinterpret_cast<NMHDR*>(lParam);
  if (header == nullptr) return false;
  // A notification from this window itself skips the reflection and is looked up directly.
  if (CWnd* sender = FromHandle(header->hwndFrom); sender != nullptr && sender != this) {
    if (sender->OnChildNotify(WM_NOTIFY, wParam, lParam, result)) return true;
  }
  uint32_t id = static_cast<uint32_t>(header->idFrom);
  // A window tool's text request names the window; maps name its control id.
  if (header->code == TTN_NEEDTEXTW && (reinterpret_cast<NMTTDISPINFO*>(header)->uFlags & TTF_IDISHWND) != 0) {
    // With TTF_IDISHWND, idFrom carries a window handle. For a tool with control id 1001 the map
    // is searched with 1001; a tool the framework does not know gives 0.
    const CWnd* tool = FromHandle(reinterpret_cast<HWND>(header->idFrom));
    id = tool != nullptr ? tool->GetDlgCtrlID() : 0;
  }
  const MessageMapEntry* e = FindMessageEntry(WM_NOTIFY, static_cast<int32_t>(header->code), id);
  if (e == nullptr) return false;
  LRESULT ignored = 0;
  LRESULT* out = result != nullptr ? result : &ignored;
  // Only the range form passes the id along, since one such handler serves several controls.
  if (e->sig == MessageSig::kNotify) (this->*e->handler.notify)(header, out);
  else if (e->sig == MessageSig::kNotifyRange) (this->*e->handler.notifyRange)(id, header, out);
  else return false;
  return true;
}

// The last call made on the object during destruction. DestroyWindow touches no member after it,
// so an override may delete the object here.
void CWnd::PostNcDestroy() {}

// Tries the command and notification routes, then the message map, then the switch. True means
// handled and false asks for the default handling; the result is set to 0 first, so handlers
// without an answer report 0.
bool CWnd::OnWndMsg(uint32_t message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  LRESULT ignored = 0;
  LRESULT& out = result != nullptr ? *result : ignored;
  out = 0;
  if (message == WM_COMMAND) return OnCommand(wParam, lParam);
  if (message == WM_NOTIFY) return OnNotify(wParam, lParam, &out);
  // An entry in the map takes the message before the switch, so the matching virtual handler does
  // not run unless the mapped one calls it.
  if (const MessageMapEntry* e = FindMessageEntry(message, 0, 0); e != nullptr && e->sig == MessageSig::kMessage) {
    out = (this->*e->handler.message)(wParam, lParam);
    return true;
  }
  // Unpacked once for the cases below. It is mere bit work and harmless for messages whose lParam
  // means something else, as long as those cases do not use it.
  const CPoint point(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
  // For key messages the same value is the key or character code.
  const auto flags = static_cast<uint32_t>(wParam);
  const uint32_t repeat = LOWORD(static_cast<std::uintptr_t>(lParam));
  const uint32_t keyFlags = HIWORD(static_cast<std::uintptr_t>(lParam));
  switch (message) {
    case WM_CREATE:
      out = OnCreate(reinterpret_cast<CREATESTRUCT*>(lParam));
      return true;
    case WM_DESTROY:
      OnDestroy();
      return true;
    case WM_NCDESTROY:
      OnNcDestroy();
      return true;
    case WM_CLOSE:
      OnClose();
      return true;
    case WM_SIZE:
      OnSize(flags, LOWORD(static_cast<std::uintptr_t>(lParam)), HIWORD(static_cast<std::uintptr_t>(lParam)));
      return true;
    case WM_PAINT:
      OnPaint();
      return true;
    case WM_ERASEBKGND:
      // Handlers get a null device context here, so an override must not draw through the
      // argument.
      out = OnEraseBkgnd(nullptr) ? 1 : 0;
      return true;
    case WM_SHOWWINDOW:
      OnShowWindow(wParam != 0, static_cast<uint32_t>(lParam));
      return true;
    case WM_LBUTTONDOWN: OnLButtonDown(flags, point); return true;
    case WM_LBUTTONUP: OnLButtonUp(flags, point); return true;
    case WM_LBUTTONDBLCLK: OnLButtonDblClk(flags, point); return true;
    case WM_MBUTTONDOWN: OnMButtonDown(flags, point); return true;
    case WM_MBUTTONUP: OnMButtonUp(flags, point); return true;
    case WM_MBUTTONDBLCLK: OnMButtonDblClk(flags, point); return true;
    case WM_RBUTTONDOWN: OnRButtonDown(flags, point); return true;
    case WM_RBUTTONUP: OnRButtonUp(flags, point); return true;
    case WM_RBUTTONDBLCLK: OnRButtonDblClk(flags, point); return true;
    case WM_MOUSEMOVE: OnMouseMove(flags, point); return true;
    case WM_MOUSELEAVE: OnMouseLeave(); return true;
    case WM_MOUSEWHEEL:
      // The high word is signed: 0xFF88 gives a delta of -120.
      out = OnMouseWheel(GET_KEYSTATE_WPARAM(wParam), GET_WHEEL_DELTA_WPARAM(wParam), point) ? 1 : 0;
      return true;
    case WM_KEYDOWN: OnKeyDown(flags, repeat, keyFlags); return true;
    case WM_KEYUP: OnKeyUp(flags, repeat, keyFlags); return true;
    case WM_SYSKEYDOWN: OnSysKeyDown(flags, repeat, keyFlags); return true;
    case WM_SYSKEYUP: OnSysKeyUp(flags, repeat, keyFlags); return true;
    case WM_CHAR: OnChar(flags, repeat, keyFlags); return true;
    case WM_TIMER: OnTimer(wParam); return true;
    case WM_SETCURSOR:
      // The low word is the hit-test code and the high word the mouse message that caused the
      // request.
      out = OnSetCursor(FromHandle(reinterpret_cast<HWND>(wParam)), LOWORD(static_cast<std::uintptr_t>(lParam)),
                        HIWORD(static_cast<std::uintptr_t>(lParam)))
                ? 1
                : 0;
      return true;
    case WM_SETFOCUS: OnSetFocus(FromHandle(reinterpret_cast<HWND>(wParam))); return true;
    case WM_KILLFOCUS: OnKillFocus(FromHandle(reinterpret_cast<HWND>(wParam))); return true;
    // The other window comes in lParam here, unlike the focus messages, which carry it in wParam.
    case WM_CAPTURECHANGED: OnCaptureChanged(FromHandle(reinterpret_cast<HWND>(lParam))); return true;
    case WM_VSCROLL:
      OnVScroll(LOWORD(wParam), HIWORD(wParam), FromHandle(reinterpret_cast<HWND>(lParam)));
      return true;
    default:
      return false;
  }
}

// Zero lets the creation go on; -1 makes CreateWindowOfClass destroy the window again.
int CWnd::OnCreate(CREATESTRUCT*) { return 0; }
void CWnd::OnDestroy() {}
void CWnd::OnNcDestroy() {
  // The main window's end is the loop's end.
  if (CWinThread* thread = AfxGetThread(); thread != nullptr && thread->m_pMainWnd == this) {
    // Cleared so that the thread does not keep a pointer to an object that may be deleted below.
    thread->m_pMainWnd = nullptr;
    if (IWindowBackend* backend = AfxGetWindowBackend()) backend->PostQuitMessage(0);
  }
  // Must come before PostNcDestroy: if the object is deleted there, its destructor sees a null
  // handle and does not start a second DestroyWindow.
  m_hWnd = nullptr;
  PostNcDestroy();
}
// An override that does not call this keeps the window open, for example after the user cancels.
void CWnd::OnClose() { DestroyWindow(); }
void CWnd::OnSize(uint32_t, int, int) {}
// Draws nothing but marks the client area valid, so that it does not remain due for painting.
void CWnd::OnPaint() { ValidateRect(nullptr); }
bool CWnd::OnEraseBkgnd(CDC*) { return false; }
void CWnd::OnShowWindow(bool, uint32_t) {}
void CWnd::OnLButtonDown(uint32_t, CPoint) {}
void CWnd::OnLButtonUp(uint32_t, CPoint) {}
void CWnd::OnLButtonDblClk(uint32_t, CPoint) {}
void CWnd::OnMButtonDown(uint32_t, CPoint) {}
void CWnd::OnMButtonUp(uint32_t, CPoint) {}
void CWnd::OnMButtonDblClk(uint32_t, CPoint) {}
void CWnd::OnRButtonDown(uint32_t, CPoint) {}
void CWnd::OnRButtonUp(uint32_t, CPoint) {}
void CWnd::OnRButtonDblClk(uint32_t, CPoint) {}
void CWnd::OnMouseMove(uint32_t, CPoint) {}
void CWnd::OnMouseLeave() {}
bool CWnd::OnMouseWheel(uint32_t, int16_t, CPoint) { return false; }
void CWnd::OnKeyDown(uint32_t, uint32_t, uint32_t) {}
void CWnd::OnKeyUp(uint32_t, uint32_t, uint32_t) {}
void CWnd::OnSysKeyDown(uint32_t, uint32_t, uint32_t) {}
void CWnd::OnSysKeyUp(uint32_t, uint32_t, uint32_t) {}
void CWnd::OnChar(uint32_t, uint32_t, uint32_t) {}
void CWnd::OnTimer(UINT_PTR) {}
bool CWnd::OnSetCursor(CWnd*, uint32_t, uint32_t) { return false; }
void CWnd::OnSetFocus(CWnd*) {}
void CWnd::OnKillFocus(CWnd*) {}
void CWnd::OnCaptureChanged(CWnd*) {}
void CWnd::OnVScroll(uint32_t, uint32_t, CWnd*) {}

// --- scroll bar, tool tips -------------------------------------------------------

void CWnd::UpdateScrollBar() {
  // Showing or hiding the bar changes the client width without a MoveWindow, so WM_SIZE is sent
  // from here. If a bar takes 16 pixels, a client area of 300 by 200 is reported as 284 by 200.
  IWindowBackend* backend = AfxGetWindowBackend();
  if (backend == nullptr || m_hWnd == nullptr) return;
  const CRect before = backend->GetClientRect(m_hWnd);
  backend->SetScrollBar(m_hWnd, vScroll_);
  const CRect after = backend->GetClientRect(m_hWnd);
  if (before.Size() != after.Size()) SendMessage(WM_SIZE, SIZE_RESTORED, MAKELPARAM(after.Width(), after.Height()));
}

// Only the vertical bar is kept. Answers the position after the change, which Apply may have
// adjusted, and ignores the redraw argument.
int CWnd::SetScrollInfo(int bar, const SCROLLINFO& info, bool) {
  if (bar != SB_VERT) return 0;
  vScroll_.Apply(info);
  UpdateScrollBar();
  return vScroll_.pos;
}

// Writes only the fields that the mask names; the others keep what the caller had in them.
bool CWnd::GetScrollInfo(int bar, SCROLLINFO* info, uint32_t mask) const {
  if (bar != SB_VERT || info == nullptr) return false;
  info->fMask = mask;
  if ((mask & SIF_RANGE) != 0) {
    info->nMin = vScroll_.min;
    info->nMax = vScroll_.max;
  }
  if ((mask & SIF_PAGE) != 0) info->nPage = vScroll_.page;
  if ((mask & SIF_POS) != 0) info->nPos = vScroll_.pos;
  if ((mask & SIF_TRACKPOS) != 0) info->nTrackPos = vScroll_.trackPos;
  return true;
}

void CWnd::SetScrollRange(int bar, int minPos, int maxPos, bool redraw) {
  SCROLLINFO info;
  // The mask limits the update to the range, so the page and position fields of this structure are
  // not taken over.
  info.fMask = SIF_RANGE;
  info.nMin = minPos;
  info.nMax = maxPos;
  SetScrollInfo(bar, info, redraw);
}

void CWnd::GetScrollRange(int bar, int* minPos, int* maxPos) const {
  const bool vertical = bar == SB_VERT;
  if (minPos != nullptr) *minPos = vertical ? vScroll_.min : 0;
  if (maxPos != nullptr) *maxPos = vertical ? vScroll_.max : 0;
}

int CWnd::SetScrollPos(int bar, int pos, bool redraw) {
  if (bar != SB_VERT) return 0;
  // Read before the update because this call answers the old position, while SetScrollInfo answers
  // the new one.
  const int previous = vScroll_.pos;
  SCROLLINFO info;
  info.fMask = SIF_POS;
  info.nPos = pos;
  SetScrollInfo(bar, info, redraw);
  return previous;
}

int CWnd::GetScrollPos(int bar) const { return bar == SB_VERT ? vScroll_.pos : 0; }

void CWnd::ShowScrollBar(int bar, bool show) {
  // Without a change there is no backend call and no extra WM_SIZE.
  if (bar != SB_VERT || vScroll_.visible == show) return;
  vScroll_.visible = show;
  UpdateScrollBar();
}

// Turns a user's action on the bar into WM_VSCROLL. It does not move pos: the handler has to set
// the new position, or the bar stays where it was.
void CWnd::ScrollBarAction(uint32_t code, int position) {
  if (m_hWnd == nullptr) return;
  // Only the thumb codes carry a position. The message holds just its low 16 bits, so 70000
  // arrives as 4464; a handler for long ranges reads trackPos through GetScrollInfo instead.
  if (code == SB_THUMBTRACK || code == SB_THUMBPOSITION) vScroll_.trackPos = vScroll_.Clamp(position);
  else position = 0;
  SendMessage(WM_VSCROLL, MAKEWPARAM(code, static_cast<uint32_t>(position)), 0);
}

// Copies no pixels but has the affected area painted again. Given a rectangle, it only invalidates
// that part and leaves children in place; without one, it moves the children by dx, dy and
// repaints the whole client area.
void CWnd::ScrollWindow(int dx, int dy, const CRect* rect, const CRect* clip) {
  IWindowBackend* backend = AfxGetWindowBackend();
  if (backend == nullptr || m_hWnd == nullptr) return;
  if (rect != nullptr) {
    CRect area = *rect;
    if (clip != nullptr) {
      // The overlap of both rectangles: 0, 0 to 100, 100 clipped by 50, 20 to 200, 80 leaves 50,
      // 20 to 100, 80.
      area = CRect(std::max(area.left, clip->left), std::max(area.top, clip->top), std::min(area.right, clip->right),
                   std::min(area.bottom, clip->bottom));
      if (area.IsRectEmpty()) return;
    }
    InvalidateRect(&area);
    return;
  }
  // Iterates over a copy, so the loop stays valid if a move leads to changes in the list.
  for (HWND child : std::vector<HWND>(children_)) {
    if (FromHandle(child) == nullptr) continue;
    CRect place = backend->GetWindowRect(child);
    // The backend reports screen coordinates but moves a child in its parent's client coordinates,
    // hence the conversion.
    ScreenToClient(&place);
    place.OffsetRect(dx, dy);
    backend->MoveWindow(child, place);
  }
  Invalidate();
}

// Only stores the setting and answers the previous one, so that a caller can restore it.
bool CWnd::EnableToolTips(bool enable) {
  const bool was = toolTips_;
  toolTips_ = enable;
  return was;
}

intptr_t CWnd::OnToolHitTest(CPoint point, TOOLINFO* info) const {
  IWindowBackend* backend = AfxGetWindowBackend();
  // The point is in this window's client coordinates. The answer is the control id of the visible
  // child under it, or -1 for none.
  if (backend == nullptr || m_hWnd == nullptr) return -1;
  // The last made of overlapping children lies on top.
  for (auto it = children_.rbegin(); it != children_.rend(); ++it) {
    const CWnd* child = FromHandle(*it);
    if (child == nullptr || !child->IsWindowVisible()) continue;
    CRect place = backend->GetWindowRect(*it);
    ScreenToClient(&place);
    if (!place.PtInRect(point)) continue;
    // The caller may want only the id. The text is left to a callback, whose request names the
    // child by handle; OnNotify turns that back into a control id.
    if (info != nullptr) {
      info->uFlags = TTF_IDISHWND;
      info->hwnd = m_hWnd;
      info->uId = reinterpret_cast<UINT_PTR>(*it);
      info->lpszText = LPSTR_TEXTCALLBACKW;
    }
    return child->GetDlgCtrlID();
  }
  return -1;
}

LOGFONT AfxGetMenuFont() {
  LOGFONT font;
  if (IWindowBackend* backend = AfxGetWindowBackend(); backend != nullptr && backend->GetMenuFont(&font)) return font;
  // Starts afresh, since the backend may have written part of the structure before it answered
  // false.
  font = LOGFONT{};
  font.lfHeight = -12;
  const char16_t face[] = u"Sans";
  // Copies five units, the four letters and the terminating zero, which fit well within the 32 of
  // lfFaceName.
  std::copy(std::begin(face), std::end(face), font.lfFaceName);
  return font;
}

// A null answer may mean that there was no cursor before or that no backend is installed.
HCURSOR SetCursor(HCURSOR cursor) {
  IWindowBackend* backend = AfxGetWindowBackend();
  return backend != nullptr ? backend->SetCursor(cursor) : nullptr;
}

HCURSOR GetCursor() {
  IWindowBackend* backend = AfxGetWindowBackend();
  return backend != nullptr ? backend->GetCursor() : nullptr;
}

bool SetCursorPos(int x, int y) {
  IWindowBackend* backend = AfxGetWindowBackend();
  return backend != nullptr && backend->SetCursorPos({x, y});
}

// Without a backend every key reads as up.
int16_t GetAsyncKeyState(uint32_t virtualKey) {
  IWindowBackend* backend = AfxGetWindowBackend();
  return backend != nullptr ? backend->GetAsyncKeyState(virtualKey) : 0;
}

int16_t GetKeyState(uint32_t virtualKey) {
  IWindowBackend* backend = AfxGetWindowBackend();
  return backend != nullptr ? backend->GetKeyState(virtualKey) : 0;
}

bool TrackMouseEvent(HWND window) {
  IWindowBackend* backend = AfxGetWindowBackend();
  return backend != nullptr && window != nullptr && backend->TrackMouseEvent(window);
}

// HORZSIZE and VERTSIZE are in millimetres, HORZRES and VERTRES in pixels. An index that is not
// listed gives 0, which callers should rule out before dividing by the result.
int CDC::GetDeviceCaps(int index) const {
  switch (index) {
    case HORZSIZE: return caps_.widthMm;
    case VERTSIZE: return caps_.heightMm;
    case HORZRES: return caps_.width;
    case VERTRES: return caps_.height;
    case RASTERCAPS: return caps_.rasterCaps;
    case LOGPIXELSX: return caps_.dpiX;
    case LOGPIXELSY: return caps_.dpiY;
    default: return 0;
  }
}

}  // namespace mirova::mfc
