// What a window system does for the framework's windows: the interface every backend implements.
#pragma once

#include <cstdint>

#include "common/utils/ustring.h"
#include "ui/framework/scroll_bar.h"
#include "ui/framework/window_types.h"

namespace mirova::mfc {

class CMenu;
class CWnd;

struct WindowCreateParams {
  CWnd* window = nullptr;  // the framework object that will own the handle
  HWND parent = nullptr;
  utils::mirova_ustring text;
  uint32_t style = 0;
  uint32_t exStyle = 0;
  CRect rect;  // in the parent's client coordinates (screen ones for top-level windows)
  uint32_t id = 0;
  // The kind of window: null for a plain one, else a control class such as
  // "BUTTON", "EDIT", "STATIC", "COMBOBOX", "LISTBOX", "msctls_trackbar32",
  // or "#32770" for a dialog.
  const char* className = nullptr;
};

// A font as the window system describes it: height in pixels (negative: the
// character height without the internal leading), weight 400 normal, 700 bold.
struct LOGFONT {
  int32_t lfHeight = 0;
  int32_t lfWeight = 400;
  uint8_t lfItalic = 0;
  char16_t lfFaceName[32] = {};
  uint8_t lfUnderline = 0;
};
inline constexpr int32_t FW_NORMAL = 400;
inline constexpr int32_t FW_BOLD = 700;

// Calls go from the framework to the backend only; the backend reports what
// happens (input, focus, paint, close) as messages through
// AfxDeliverMessage or CWnd::SendMessage.
class IWindowBackend {
 public:
  virtual ~IWindowBackend() = default;

  // Null when the window cannot be made.
  virtual HWND CreateWindowHandle(const WindowCreateParams& params) = 0;
  virtual void DestroyWindowHandle(HWND window) = 0;

  virtual void ShowWindow(HWND window, int showCommand) = 0;
  virtual bool IsWindowVisible(HWND window) const = 0;
  virtual void EnableWindow(HWND window, bool enable) = 0;
  virtual bool IsWindowEnabled(HWND window) const = 0;
  // The rectangle in the parent's client coordinates.
  virtual void MoveWindow(HWND window, const CRect& rect) = 0;
  virtual CRect GetWindowRect(HWND window) const = 0;  // screen coordinates
  virtual CRect GetClientRect(HWND window) const = 0;  // origin 0, 0
  virtual CPoint ClientToScreen(HWND window, CPoint point) const = 0;
  virtual CPoint ScreenToClient(HWND window, CPoint point) const = 0;
  // Puts a top-level window above the other top-level windows.
  virtual void RaiseWindow(HWND window) { (void)window; }
  // The part of the monitor nearest the point that windows may take (its
  // panels left out), in screen coordinates; empty when not known.
  virtual CRect GetWorkArea(CPoint near) const {
    (void)near;
    return {};
  }

  // Null rectangle: the whole client area.
  virtual void InvalidateRect(HWND window, const CRect* rect, bool erase) = 0;
  virtual void ValidateRect(HWND window, const CRect* rect) = 0;
  // Paints now (a WM_PAINT) when part of the window is invalid.
  virtual void UpdateWindow(HWND window) = 0;

  // Both answer the previous capture window.
  virtual HWND SetCapture(HWND window) = 0;
  virtual bool ReleaseCapture() = 0;
  virtual HWND GetCapture() const = 0;

  virtual HCURSOR SetCursor(HCURSOR cursor) = 0;  // answers the previous one
  virtual HCURSOR GetCursor() const = 0;
  // Moves the pointer to a screen point; false where the backend cannot.
  virtual bool SetCursorPos(CPoint screen) {
    (void)screen;
    return false;
  }

  // Answers the window that had the focus.
  virtual HWND SetFocus(HWND window) = 0;
  virtual HWND GetFocus() const = 0;

  virtual void SetWindowText(HWND window, const utils::mirova_ustring& text) = 0;
  virtual utils::mirova_ustring GetWindowText(HWND window) const = 0;

  // Queues a message for the loop.
  virtual bool PostMessage(const MSG& msg) = 0;
  // Runs the loop until WM_QUIT; answers its exit code.
  virtual int RunMessageLoop() = 0;
  virtual void PostQuitMessage(int exitCode) = 0;

  // The high bit (kKeyDownState) while the key is down.
  virtual int16_t GetAsyncKeyState(uint32_t virtualKey) const = 0;
  // The same as of the input message being handled now, which a key tapped
  // quickly has long left behind; a backend without that record answers
  // the state now.
  virtual int16_t GetKeyState(uint32_t virtualKey) const { return GetAsyncKeyState(virtualKey); }

  // One WM_MOUSELEAVE when the pointer next leaves the window; answers
  // whether the notice is armed.
  virtual bool TrackMouseEvent(HWND window) {
    (void)window;
    return false;
  }

  // The frame's menu bar shows the menu (null removes it); DrawMenuBar
  // shows the menu's items again after they changed.
  virtual void SetMenu(HWND window, CMenu* menu) { (void)window, (void)menu; }
  virtual void DrawMenuBar(HWND window) { (void)window; }
  // Shows the popup at the screen point and waits until an item is chosen
  // (its id) or the menu is dismissed (0). The owner gets WM_INITMENUPOPUP
  // as each menu opens.
  virtual uint32_t TrackPopupMenu(CMenu& menu, uint32_t flags, CPoint screen, HWND owner) {
    (void)menu, (void)flags, (void)screen, (void)owner;
    return 0;
  }

  // While the window paints: the cairo context (a cairo_t*) its WM_PAINT
  // draws on, or null where pixels do not go through cairo.
  virtual void* GetPaintContext(HWND window) {
    (void)window;
    return nullptr;
  }

  // The print preview's toolbar (Print, Next Page, Prev Page, Two Page, Zoom
  // In, Zoom Out, Close) shown over the preview's frame while it lives; its
  // buttons send the AFX_ID_PREVIEW_* commands.
  virtual void ShowPreviewBar(HWND preview, bool show) { (void)preview, (void)show; }
  // A button of the preview's bar gets a text ("&" before its mnemonic);
  // false when the preview has no bar or its bar no such button.
  virtual bool SetPreviewBarText(HWND preview, uint32_t id, const utils::mirova_ustring& text) {
    (void)preview, (void)id, (void)text;
    return false;
  }

  // The window's vertical scroll bar as the framework keeps it; while it is
  // visible it takes a strip of the client area at the right.
  virtual void SetScrollBar(HWND window, const ScrollBarState& state) { (void)window, (void)state; }

  // The font of menus (and of the panels that look like them); false when
  // the backend does not know one.
  virtual bool GetMenuFont(LOGFONT* font) {
    (void)font;
    return false;
  }

  // What the window's class does with a message the framework leaves
  // unhandled: the controls' own state (check marks, list selections, text
  // limits). Plain windows answer 0.
  virtual LRESULT DefWindowProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
    (void)window, (void)message, (void)wParam, (void)lParam;
    return 0;
  }
};

// The process-wide backend (null until one is installed); answers the previous.
IWindowBackend* AfxSetWindowBackend(IWindowBackend* backend);
IWindowBackend* AfxGetWindowBackend();

// The menu font of the installed backend; without one, or when it knows
// none, "Sans" of height −12.
LOGFONT AfxGetMenuFont();

}  // namespace mirova::mfc
