// A window: a handle over the window backend, with the message map and the virtual message handlers.
#pragma once

#include <cstdint>
#include <vector>

#include "common/utils/ustring.h"
#include "ui/framework/cmd_target.h"
#include "ui/framework/scroll_bar.h"
#include "ui/framework/timer_service.h"
#include "ui/framework/window_types.h"

namespace mirova::mfc {

class CDC;
class CMenu;
class CDataExchange;
struct CCreateContext;
struct WINDOWPLACEMENT;
struct TOOLINFO;

struct CREATESTRUCT {
  HWND hwndParent = nullptr;
  uint32_t id = 0;
  CRect rect;
  uint32_t style = 0;
  uint32_t exStyle = 0;
  const utils::mirova_ustring* name = nullptr;
  void* lpCreateParams = nullptr;  // a view's CCreateContext
};

class CWnd : public CCmdTarget {
  MIROVA_DECLARE_DYNCREATE(CWnd)
  MIROVA_DECLARE_MESSAGE_MAP()
 public:
  CWnd() = default;
  // Destroys the window when it still exists.
  ~CWnd() override;
  CWnd(const CWnd&) = delete;
  CWnd& operator=(const CWnd&) = delete;

  // The framework object of a handle; null for an unknown handle.
  static CWnd* FromHandle(HWND window);
  HWND GetSafeHwnd() const { return m_hWnd; }

  // Makes the handle (through the installed backend), then sends WM_CREATE
  // (OnCreate answering -1 destroys it again and fails) and WM_SIZE; shows
  // the window when the style has WS_VISIBLE.
  virtual bool Create(const utils::mirova_ustring& windowName, uint32_t style, const CRect& rect, CWnd* parent,
                      uint32_t id, CCreateContext* context = nullptr);
  virtual bool CreateEx(uint32_t exStyle, const utils::mirova_ustring& windowName, uint32_t style,
                        const CRect& rect, CWnd* parent, uint32_t id, void* createParams = nullptr);
  // A window of a backend class ("BUTTON", "EDIT", … see WindowCreateParams).
  bool CreateControl(const char* className, const utils::mirova_ustring& text, uint32_t style, const CRect& rect,
                     CWnd* parent, uint32_t id);
  // WM_DESTROY to this window and then to its children, their timers and
  // capture dropped, the handles freed, then WM_NCDESTROY (PostNcDestroy).
  virtual bool DestroyWindow();
  virtual bool PreCreateWindow(CREATESTRUCT& cs);

  bool ShowWindow(int showCommand);
  bool IsWindowVisible() const;
  bool EnableWindow(bool enable = true);
  bool IsWindowEnabled() const;
  // WM_SIZE follows when the client area's size changes, then WM_MOVE when the window's place does.
  void MoveWindow(const CRect& rect, bool repaint = true);
  // A top-level window's default place: centred over `over` when that is
  // shown (else over the monitor's work area), then moved as little as
  // keeps it wholly inside the work area, its top-left corner first.
  void CenterWindow(const CWnd* over = nullptr);
  void GetWindowRect(CRect* rect) const;
  // Moves, sizes, shows or hides by the SWP_* flags; the place is in the
  // parent's client coordinates. &wndTop and &wndTopMost raise a top-level
  // window above the others; &wndTopMost and &wndNoTopMost set or clear
  // IsTopmost; other places in the z-order are not kept.
  bool SetWindowPos(const CWnd* insertAfter, int x, int y, int cx, int cy, uint32_t flags);
  // Stays above other top-level windows.
  bool IsTopmost() const { return topmost_; }
  // Places in the stacking order for SetWindowPos's insertAfter.
  static const CWnd wndTop;
  static const CWnd wndTopMost;
  static const CWnd wndNoTopMost;
  // The top-level window's show state and normal rectangle (window_placement.h).
  bool GetWindowPlacement(WINDOWPLACEMENT* placement) const;
  bool SetWindowPlacement(const WINDOWPLACEMENT* placement);
  void GetClientRect(CRect* rect) const;
  void ClientToScreen(CPoint* point) const;
  void ClientToScreen(CRect* rect) const;
  void ScreenToClient(CPoint* point) const;
  void ScreenToClient(CRect* rect) const;

  void Invalidate(bool erase = true);
  void InvalidateRect(const CRect* rect, bool erase = true);
  void ValidateRect(const CRect* rect);
  void UpdateWindow();

  CWnd* SetCapture();
  static CWnd* GetCapture();
  CWnd* SetFocus();
  static CWnd* GetFocus();

  void SetWindowText(const utils::mirova_ustring& text);
  void GetWindowText(utils::mirova_ustring& text) const;
  utils::mirova_ustring GetWindowText() const;
  int GetWindowTextLength() const;

  CWnd* GetParent() const;
  // The child windows, in creation order.
  std::vector<CWnd*> GetChildren() const;
  CWnd* GetTopLevelParent() const;
  uint32_t GetDlgCtrlID() const { return id_; }
  // The child with that control id, or null.
  CWnd* GetDlgItem(uint32_t id) const;
  uint32_t GetStyle() const { return style_; }
  // The style the framework reads (the backend keeps the one the window was
  // made with); true when it changed.
  bool ModifyStyle(uint32_t remove, uint32_t add);

  // The menu bar (not owned; it must outlive the window or be removed first).
  bool SetMenu(CMenu* menu);
  CMenu* GetMenu() const { return menu_; }
  void DrawMenuBar();

  // The vertical scroll bar (SB_VERT; the horizontal one is not kept: it
  // answers 0 and false). The position stays within min … max − page + 1;
  // the bar shows while the range is larger than a page. A bar that comes
  // or goes changes the client area, which the window hears as WM_SIZE.
  int SetScrollInfo(int bar, const SCROLLINFO& info, bool redraw = true);  // answers the position
  bool GetScrollInfo(int bar, SCROLLINFO* info, uint32_t mask = SIF_ALL) const;
  void SetScrollRange(int bar, int minPos, int maxPos, bool redraw = true);
  void GetScrollRange(int bar, int* minPos, int* maxPos) const;
  int SetScrollPos(int bar, int pos, bool redraw = true);  // answers the previous position
  int GetScrollPos(int bar) const;
  void ShowScrollBar(int bar, bool show = true);
  // The user worked the bar: the thumb's place is kept as the track
  // position, then WM_VSCROLL with the code (and the place for the thumb codes).
  void ScrollBarAction(uint32_t code, int position = 0);
  // Shifts the client area's contents: without a rectangle the child windows
  // move by (dx, dy) and the whole client area is repainted; with one only
  // that rectangle (cut by the clip) is repainted.
  void ScrollWindow(int dx, int dy, const CRect* rect = nullptr, const CRect* clip = nullptr);

  // Tool tips for this window's child controls, their texts asked for with
  // TTN_NEEDTEXTW (tool_tips.h); the hit test is OnToolHitTest.
  bool EnableToolTips(bool enable = true);
  bool ToolTipsEnabled() const { return toolTips_; }
  // The tool under a client point: fills `info` and answers its id, or −1.
  // By default the visible child under the point, as a window tool whose
  // text is asked for.
  virtual intptr_t OnToolHitTest(CPoint point, TOOLINFO* info) const;

  // Window timers on the current timer service; delivered as OnTimer.
  UINT_PTR SetTimer(UINT_PTR id, uint32_t elapseMs, TIMERPROC proc = nullptr);
  bool KillTimer(UINT_PTR id);

  // Straight to WindowProc.
  LRESULT SendMessage(uint32_t message, WPARAM wParam = 0, LPARAM lParam = 0);
  // To every child, and with `deep` to their children too, in creation order.
  void SendMessageToDescendants(uint32_t message, WPARAM wParam = 0, LPARAM lParam = 0, bool deep = true);
  // Through the backend's queue.
  bool PostMessage(uint32_t message, WPARAM wParam = 0, LPARAM lParam = 0);

  // Asks this window, then its parents up to the top-level one, to
  // translate the message; true consumes it.
  static bool WalkPreTranslateTree(HWND stop, MSG* msg);
  virtual bool PreTranslateMessage(MSG* msg);

  // The message map first, then the handler of the message.
  virtual LRESULT WindowProc(uint32_t message, WPARAM wParam, LPARAM lParam);
  virtual bool OnWndMsg(uint32_t message, WPARAM wParam, LPARAM lParam, LRESULT* result);
  virtual LRESULT DefWindowProc(uint32_t message, WPARAM wParam, LPARAM lParam);
  // A menu or accelerator command runs only when its update handler leaves
  // it enabled; control notifications go straight to OnCmdMsg.
  virtual bool OnCommand(WPARAM wParam, LPARAM lParam);
  // A notification goes first to the control that sent it (its
  // MIROVA_ON_NOTIFY_REFLECT entries); only when none takes it, to this map.
  virtual bool OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result);
  // The control's own handling of a notification it sent; true takes it.
  virtual bool OnChildNotify(uint32_t message, WPARAM wParam, LPARAM lParam, LRESULT* result);
  // The controls' values into the members (save) or back, through
  // DoDataExchange. False, after the user was told, when a value is not
  // valid; members before the failing control are already set.
  bool UpdateData(bool saveAndValidate = true);
  virtual void DoDataExchange(CDataExchange* dx);

  // Called after WM_NCDESTROY; frames and views delete themselves here.
  virtual void PostNcDestroy();

  HWND m_hWnd = nullptr;

 protected:
  virtual int OnCreate(CREATESTRUCT* cs);
  virtual void OnDestroy();
  virtual void OnNcDestroy();
  virtual void OnClose();
  virtual void OnSize(uint32_t type, int cx, int cy);
  virtual void OnPaint();
  virtual bool OnEraseBkgnd(CDC* dc);
  virtual void OnShowWindow(bool show, uint32_t status);
  virtual void OnLButtonDown(uint32_t flags, CPoint point);
  virtual void OnLButtonUp(uint32_t flags, CPoint point);
  virtual void OnLButtonDblClk(uint32_t flags, CPoint point);
  virtual void OnMButtonDown(uint32_t flags, CPoint point);
  virtual void OnMButtonUp(uint32_t flags, CPoint point);
  virtual void OnMButtonDblClk(uint32_t flags, CPoint point);
  virtual void OnRButtonDown(uint32_t flags, CPoint point);
  virtual void OnRButtonUp(uint32_t flags, CPoint point);
  virtual void OnRButtonDblClk(uint32_t flags, CPoint point);
  virtual void OnMouseMove(uint32_t flags, CPoint point);
  virtual void OnMouseLeave();
  // The point is in screen coordinates; true when handled.
  virtual bool OnMouseWheel(uint32_t flags, int16_t delta, CPoint point);
  virtual void OnKeyDown(uint32_t key, uint32_t repeatCount, uint32_t flags);
  virtual void OnKeyUp(uint32_t key, uint32_t repeatCount, uint32_t flags);
  virtual void OnSysKeyDown(uint32_t key, uint32_t repeatCount, uint32_t flags);
  virtual void OnSysKeyUp(uint32_t key, uint32_t repeatCount, uint32_t flags);
  virtual void OnChar(uint32_t character, uint32_t repeatCount, uint32_t flags);
  virtual void OnTimer(UINT_PTR id);
  // True when the handler set the cursor; otherwise the backend's default.
  virtual bool OnSetCursor(CWnd* window, uint32_t hitTest, uint32_t message);
  virtual void OnSetFocus(CWnd* oldWindow);
  virtual void OnKillFocus(CWnd* newWindow);
  virtual void OnCaptureChanged(CWnd* window);
  // WM_VSCROLL: an SB_* code, the thumb's place for the thumb codes, and the
  // scroll bar control (null for the window's own bar).
  virtual void OnVScroll(uint32_t code, uint32_t position, CWnd* scrollBar);

 private:
  void DestroyChildren();
  // Hands the bar to the backend; a client area that changed with it gets WM_SIZE.
  void UpdateScrollBar();

  bool CreateWindowOfClass(const char* className, uint32_t exStyle, const utils::mirova_ustring& windowName,
                           uint32_t style, const CRect& rect, CWnd* parent, uint32_t id, void* createParams);

  HWND parent_ = nullptr;
  std::vector<HWND> children_;
  uint32_t id_ = 0;
  uint32_t style_ = 0;
  bool staticClass_ = false;  // made as a "STATIC" control
  bool topmost_ = false;
  CMenu* menu_ = nullptr;
  ScrollBarState vScroll_;
  bool toolTips_ = false;
};

// GetDeviceCaps indices and raster capability bits.
inline constexpr int HORZSIZE = 4;     // millimetres
inline constexpr int VERTSIZE = 6;
inline constexpr int HORZRES = 8;      // pixels
inline constexpr int VERTRES = 10;
inline constexpr int RASTERCAPS = 38;
inline constexpr int LOGPIXELSX = 88;  // pixels per inch
inline constexpr int LOGPIXELSY = 90;
inline constexpr int RC_BITBLT = 0x0001;
inline constexpr int RC_STRETCHBLT = 0x0800;
inline constexpr int RC_STRETCHDIB = 0x2000;

// What a drawing device is: its size in millimetres and pixels, resolution and raster capabilities.
struct DeviceCaps {
  int widthMm = 0;
  int heightMm = 0;
  int width = 0;
  int height = 0;
  int dpiX = 96;
  int dpiY = 96;
  int rasterCaps = RC_BITBLT | RC_STRETCHBLT | RC_STRETCHDIB;
};

// The drawing context handed to OnDraw and OnPrint: the window, the area to
// paint, the device's capabilities and, where pixels go to cairo, its context
// (a cairo_t*, null for a recording device).
class CDC {
 public:
  CDC() = default;
  CDC(CWnd* window, const CRect& clip) : window_(window), clip_(clip) {}
  CWnd* GetWindow() const { return window_; }
  void GetClipBox(CRect* rect) const {
    if (rect != nullptr) *rect = clip_;
  }
  bool IsPrinting() const { return printing_; }
  void SetPrinting(bool printing) { printing_ = printing; }
  // 0 for an index it does not know.
  int GetDeviceCaps(int index) const;
  const DeviceCaps& GetCaps() const { return caps_; }
  void SetCaps(const DeviceCaps& caps) { caps_ = caps; }
  void* GetCairoContext() const { return cairo_; }
  void SetCairoContext(void* cairo) { cairo_ = cairo; }

 private:
  CWnd* window_ = nullptr;
  CRect clip_;
  bool printing_ = false;
  DeviceCaps caps_;
  void* cairo_ = nullptr;
};

HCURSOR SetCursor(HCURSOR cursor);
HCURSOR GetCursor();
// Moves the pointer to a screen point; false without a backend that can.
bool SetCursorPos(int x, int y);
int16_t GetAsyncKeyState(uint32_t virtualKey);
int16_t GetKeyState(uint32_t virtualKey);
// One WM_MOUSELEAVE to the window when the pointer next leaves it.
bool TrackMouseEvent(HWND window);
// Ends the mouse capture, whichever window holds it; false without a capture.
bool ReleaseCapture();
// The window that takes a pointer event the backend found over `window` at
// a screen point: a child whose WM_NCHITTEST answers HTTRANSPARENT (a static
// control without SS_NOTIFY) hands it on to its parent, and so on up.
HWND AfxPointerTarget(HWND window, CPoint screen);

}  // namespace mirova::mfc
