// The framework's window backend on GTK 3 and X11: windows, the message loop, input, timers, menus, message boxes.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "ui/framework/dialog.h"
#include "ui/framework/file_dialog.h"
#include "ui/framework/message_box.h"
#include "ui/framework/ole_drag.h"
#include "ui/framework/window_backend.h"
#include "ui/framework/window_placement.h"
#include "ui/gtk/gtk_print_service.h"

namespace mirova::mfc {
class ControlState;
class IPaneHost;
}

typedef struct _GtkWidget GtkWidget;
typedef struct _GdkWindow GdkWindow;
typedef union _GdkEvent GdkEvent;
typedef struct _GdkEventKey GdkEventKey;

namespace mirova::gtk {

class GtkPaneHost;
class ToolBarWidget;
using mfc::HCURSOR;
using mfc::HWND;
using mfc::LPARAM;
using mfc::LRESULT;
using mfc::WPARAM;

// One per process. A framework window is a widget: a top-level GtkWindow
// (a popup one for WS_POPUP) whose client area is a GtkFixed with an X
// window of its own, or such a GtkFixed inside its parent's. The client area
// gets the input; the bars of a frame sit around it in the top-level.
// Object data on a widget of a control that handles Enter, Escape and the
// arrows itself (a picker's fields): no translation walk takes them first.
inline constexpr char kOwnKeysKey[] = "mirova-own-keys";

class GtkBackend final : public mfc::IWindowBackend,
                         public mfc::IMessageBoxService,
                         public mfc::IFileDialogService,
                         public mfc::IWindowPlacementBackend,
                         public mfc::IDialogBackend,
                         public mfc::IDragDropBackend {
 public:
  GtkBackend();
  ~GtkBackend() override;
  GtkBackend(const GtkBackend&) = delete;
  GtkBackend& operator=(const GtkBackend&) = delete;

  // Opens the X display (GDK_BACKEND=x11) through the platform layer, hands
  // it to the GLX layer and installs this object as the window and
  // message-box backend, with the current timer service woken by GLib.
  // False, changing nothing, without an X display.
  bool Initialize();
  bool IsInitialized() const { return initialized_; }
  // The initialised backend, or null.
  static GtkBackend* Instance();
  // The keys held are let go over the window's top-level (key-ups to its key
  // target): the keyboard went to a menu or another window, which will hear
  // their releases.
  void ReleaseHeldKeys(HWND window);
  // Hides the tool tip on show as the modal window opens, once more when it
  // is mapped (a tip whose delay ran out meanwhile), and every tip but the
  // modal window's own while it is up: the windows under a modal take no
  // pointer moves that would take a stale tip down.
  static void HideToolTipsFor(GtkWidget* modal);

  // The client-area widget of a window (a GtkFixed), or null.
  GtkWidget* GetClientWidget(HWND window) const;
  // A child of a client area that its owner sizes (in the client area's
  // "size-allocate"): the client area's own layout passes it by instead of
  // giving it its smallest size first. A toolbar given that for an instant
  // hides the buttons that no longer fit, ending the pointer grab of a
  // press on one, so that its release clicks nothing.
  static void SetSizedByOwner(GtkWidget* child);
  // Puts the widget at the top left of the window's client area and gives
  // it the client area's whole size (at least its own smallest) at each of
  // the client area's layouts, never first squeezed (see SetSizedByOwner):
  // a drawing area would flicker and a GL view be resized twice for each
  // layout. False without the window.
  bool FillClientArea(HWND window, GtkWidget* widget);
  // The top-level GtkWindow a window lies in, or null.
  GtkWidget* GetToplevelWidget(HWND window) const;
  // The window whose client area is the widget, or null.
  HWND FromClientWidget(GtkWidget* widget) const;
  // The window whose control or client area is the widget or holds it, or null.
  HWND FromFocusWidget(GtkWidget* widget) const;
  // Follows a top-level GtkWindow's focus widget (its "set-focus"): a
  // control that GTK gave the focus to by a click or a Tab becomes the
  // focus window, as the system's focus follows such a click.
  void FollowFocusOf(GtkWidget* toplevel);
  // The X window id of the client area, realising it first; 0 when it cannot be realised.
  unsigned long GetXWindow(HWND window);

  // A widget that covers the client area and is painted in its place:
  // invalidation queues its draw and its draw is the window's WM_PAINT.
  // Null puts the client area back.
  void SetPaintWidget(HWND window, GtkWidget* widget);
  // The window's picture stays on the screen until the window is invalidated
  // (by the program, or by the paint widget's host when the X server loses
  // it): GTK's own redraws of the paint widget then paint nothing. A new
  // paint widget drops it.
  void SetPictureKept(HWND window, bool kept);

  // A child window's client area out of its parent's, for a container of
  // the caller's to place and size (a toolbar item): unparented, its
  // current size as its request, with one reference the caller drops once
  // it has added it. Null for a window that is not a child in its parent's
  // client area.
  GtkWidget* TakeChildWidget(HWND window);
  // A client area taken so back into its parent's, at its last place;
  // nothing for one not taken.
  void ReturnChildWidget(HWND window);

  // A frame's bars: rows above the client area in order, one column to its
  // left, the status bar below. The backend owns nothing it is handed.
  void AddToolbarRow(HWND frame, GtkWidget* row);
  void SetLeftBar(HWND frame, GtkWidget* bar);
  void SetStatusBar(HWND frame, GtkWidget* bar);

  // The top-level's normal (not maximised) rectangle on the screen and its
  // maximised state.
  void SetWindowPlacement(HWND window, const mfc::CRect& normal, bool maximized);
  bool GetWindowPlacement(HWND window, mfc::CRect& normal, bool& maximized) const;
  // IWindowPlacementBackend: the show command from GdkWindowState (hidden,
  // minimised, maximised or normal); a minimised placement iconifies.
  bool GetWindowPlacement(HWND window, mfc::WINDOWPLACEMENT& placement) const override;
  bool SetWindowPlacement(HWND window, const mfc::WINDOWPLACEMENT& placement) override;

  // Work for the loop's first idle step after each message (the toolbars'
  // command states), beside the application's OnIdle; the key removes it.
  void AddIdleUpdater(const void* key, std::function<void()> update);
  void RemoveIdleUpdater(const void* key);
  // Runs them now.
  void RunIdleUpdaters();

  // The print service installed with the backend.
  GtkPrintService& Printing() { return *print_; }
  // The pane host installed with the backend: it shows the frames' side panes.
  GtkPaneHost& Panes() { return *panes_; }

  // A widget's place on the screen from its allocation; empty until realised.
  static mfc::CRect ScreenRectOf(GtkWidget* widget);

  // One iteration of the GLib loop; answers whether an event was handled.
  bool Iterate(bool block);

  // IWindowBackend
  HWND CreateWindowHandle(const mfc::WindowCreateParams& params) override;
  void DestroyWindowHandle(HWND window) override;
  void ShowWindow(HWND window, int showCommand) override;
  bool IsWindowVisible(HWND window) const override;
  void EnableWindow(HWND window, bool enable) override;
  bool IsWindowEnabled(HWND window) const override;
  void MoveWindow(HWND window, const mfc::CRect& rect) override;
  void RaiseWindow(HWND window) override;
  mfc::CRect GetWorkArea(mfc::CPoint near) const override;
  mfc::CRect GetWindowRect(HWND window) const override;
  mfc::CRect GetClientRect(HWND window) const override;
  mfc::CPoint ClientToScreen(HWND window, mfc::CPoint point) const override;
  mfc::CPoint ScreenToClient(HWND window, mfc::CPoint point) const override;
  void InvalidateRect(HWND window, const mfc::CRect* rect, bool erase) override;
  void ValidateRect(HWND window, const mfc::CRect* rect) override;
  void UpdateWindow(HWND window) override;
  HWND SetCapture(HWND window) override;
  bool ReleaseCapture() override;
  HWND GetCapture() const override { return capture_; }
  HCURSOR SetCursor(HCURSOR cursor) override;
  HCURSOR GetCursor() const override { return cursor_; }
  // Warps the pointer of the default seat.
  bool SetCursorPos(mfc::CPoint screen) override;
  HWND SetFocus(HWND window) override;
  HWND GetFocus() const override { return focus_; }
  void SetWindowText(HWND window, const utils::mirova_ustring& text) override;
  utils::mirova_ustring GetWindowText(HWND window) const override;
  bool PostMessage(const mfc::MSG& msg) override;
  // gtk_main_iteration_do(TRUE) until WM_QUIT; whenever no event is pending,
  // the application's OnIdle with 0, 1, 2 … until it answers false.
  int RunMessageLoop() override;
  void PostQuitMessage(int exitCode) override;
  // The keyboard and pointer as the X server has them now.
  int16_t GetAsyncKeyState(uint32_t virtualKey) const override;
  // Shift, Ctrl, Alt and the buttons from the event GTK is handling, when it
  // is handling one; otherwise, and for other keys, the state now.
  int16_t GetKeyState(uint32_t virtualKey) const override;
  bool TrackMouseEvent(HWND window) override;
  void SetMenu(HWND window, mfc::CMenu* menu) override;
  void DrawMenuBar(HWND window) override;
  uint32_t TrackPopupMenu(mfc::CMenu& menu, uint32_t flags, mfc::CPoint screen, HWND owner) override;
  // IDragDropBackend (gtk_drag.cpp): a GTK drag from the window under the
  // pointer (registered formats as same-application targets, Unicode text as
  // "text/plain;charset=utf-8"), with a nested loop until it ends.
  mfc::DROPEFFECT RunDrag(mfc::COleDataSource& source, mfc::DROPEFFECT allowed) override;

  // A text toolbar row over the preview's top-level window (gtk_printing.cpp).
  void ShowPreviewBar(HWND preview, bool show) override;
  bool SetPreviewBarText(HWND preview, uint32_t id, const utils::mirova_ustring& text) override;
  // The cairo context of the draw in progress.
  void* GetPaintContext(HWND window) override;
  // A GtkScrollbar with its own adjustment at the client area's right edge
  // (gtk_window_extras.cpp); its moves come back as WM_VSCROLL.
  void SetScrollBar(HWND window, const mfc::ScrollBarState& state) override;
  // "gtk-font-name", its height in pixels at the screen's resolution.
  bool GetMenuFont(mfc::LOGFONT* font) override;
  // The GtkScrollbar of a window while it has one, or null.
  GtkWidget* GetScrollBarWidget(HWND window) const;

  // IMessageBoxService: a GtkMessageDialog with the caption as its title.
  // Its close box answers Cancel where the box has one, else OK for an OK
  // box, No for Yes/No and Abort for Abort/Retry/Ignore.
  int ShowMessageBox(mfc::CWnd* owner, const utils::mirova_ustring& text, const utils::mirova_ustring& caption,
                     uint32_t type) override;
  // IFileDialogService: a GtkFileChooserDialog.
  int RunFileDialog(mfc::CFileDialog& dialog) override;

  // IDialogBackend (gtk_controls.cpp): a modal GtkWindow over its owner,
  // with a nested loop until EndDialog or the window goes; the template's
  // font measured with Pango ("MS Shell Dlg" is the UI font's family).
  intptr_t RunModal(mfc::CDialog& dialog, const mfc::DialogTemplate& dialogTemplate) override;
  void EndModal(mfc::CDialog& dialog, intptr_t result) override;
  mfc::CSize DialogBaseUnits(const mfc::DialogTemplate& dialogTemplate) override;
  // The base units of a font: the average width of the 52 Latin letters
  // (rounded as (width / 26 + 1) / 2) and the font's height, in pixels.
  static mfc::CSize MeasureBaseUnits(const std::string& family, int points);
  // The control messages on the GTK widget of a control window.
  LRESULT DefWindowProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) override;
  // The GTK control inside a control window ("BUTTON", "EDIT", …), or null.
  GtkWidget* GetControlWidget(HWND window) const;
  // The model of a control window's lists, runs and extras, or null.
  const mfc::ControlState* GetControlState(HWND window) const;

  // A message as the loop handles one: the translation walk, then dispatch
  // when not consumed. Answers whether it was dispatched.
  static bool Deliver(const mfc::MSG& msg);

 private:
  friend struct GtkBackendSignals;
  friend struct GtkControlSignals;
  friend struct GtkExtrasSignals;
  friend struct GtkDragSignals;
  friend struct GtkPickerSignals;
  friend class GtkPaneHost;
  struct Window;
  struct DragSource;
  struct DropSite;
  // Every client area is a drop site for the framework's targets and files.
  void MakeDropSite(Window& window);
  DragSource* dragSource_ = nullptr;
  // By drag context; shared, as the record is complete only in gtk_drag.cpp.
  std::map<void*, std::shared_ptr<DropSite>> drops_;
  uint64_t dragSerial_ = 0;
  mfc::IDragDropBackend* previousDrags_ = nullptr;

  // Controls (gtk_controls.cpp): the widget of a control class inside the
  // client area, its text, its size.
  // Enter, Escape, Tab in a dialog (and the arrows in an entry) pressed in a
  // GTK control of the top-level take the translation walk first, as keys of
  // a window of ours do; a widget marked with kOwnKeysKey keeps them to
  // itself (a web page: its own links and fields take Tab and Enter).
  void WatchControlKeys(GtkWidget* toplevel);
  void MakeControl(Window& window, const mfc::WindowCreateParams& params);
  bool SetControlText(Window& window, const utils::mirova_ustring& text);
  bool GetControlText(const Window& window, utils::mirova_ustring& text) const;
  void SizeControl(Window& window);
  void SyncListBox(Window& window);
  // A date-and-time picker: spin fields for the clock, a button with a
  // calendar pop-over for the date (gtk_pickers.cpp).
  GtkWidget* MakePicker(Window& window);
  void SyncPicker(Window& window);
  void SyncListView(Window& window);
  void SyncRichText(Window& window);
  std::string dialogFont_;  // the CSS font of the dialog whose controls are being made

  Window* Find(HWND window) const;
  // Tool tips on a widget of the window: asked of the framework at the pointer.
  void WatchToolTips(Window& window, GtkWidget* widget);
  // A GDK window's place on the screen: a round trip to the X server, or
  // the place read earlier in the same tool tip query.
  mfc::CPoint ScreenOrigin(GdkWindow* window) const;
  // While a tool tip query runs, the origins it read. Its hit test asks for
  // the place of every child and of their parent, and each answer is a
  // round trip to the X server: hundreds of them for one query when the
  // pointer rests over a panel full of controls, and a query comes with each
  // crossing as the main window settles. A window made, moved or destroyed
  // meanwhile lets go of them.
  mutable std::map<GdkWindow*, mfc::CPoint>* heldOrigins_ = nullptr;
  // Lays the scroll bar over the client area's right strip.
  void PlaceScrollBar(Window& window, int width, int height);
  void ArmTimer();
  void OnTimerDue();
  void DrainPosted();

  // Input (gtk_input.cpp).
  bool OnButton(Window& window, GdkEvent* event);
  bool OnMotion(Window& window, GdkEvent* event);
  // WM_MOUSEMOVE at a root position, to the capture or the window.
  void PointerMoved(Window& window, double xRoot, double yRoot, unsigned state, uint32_t time);
  bool OnScroll(Window& window, GdkEvent* event);
  bool OnCrossing(Window& window, GdkEvent* event);
  bool OnKey(Window& window, GdkEvent* event);
  // Alt with a menu title's marked letter, or F10: GTK opens the menu bar and
  // the answer is true.
  bool OpensMenuBar(Window& window, const GdkEventKey& e);
  void SendSetCursor(HWND target, uint32_t message);
  // The top-level window over target and its WM_NCHITTEST answer at a screen point.
  LRESULT HitTestTopLevel(HWND target, mfc::CPoint screen, HWND* top);
  HWND KeyTarget(Window& toplevel) const;
  // The widget a window's keyboard focus lives in: its control's widget
  // that takes keys (an entry, a button, a list), else its client area.
  static GtkWidget* FocusWidget(const Window& window);
  void FocusMovedTo(GtkWidget* widget);

  bool initialized_ = false;
  mfc::IWindowBackend* previousBackend_ = nullptr;
  mfc::IMessageBoxService* previousBoxes_ = nullptr;
  mfc::IFileDialogService* previousFiles_ = nullptr;
  mfc::IDialogBackend* previousDialogs_ = nullptr;
  mfc::IPrintService* previousPrint_ = nullptr;
  std::unique_ptr<GtkPrintService> print_;
  std::unique_ptr<GtkPaneHost> panes_;
  mfc::IPaneHost* previousPanes_ = nullptr;
  std::map<HWND, std::unique_ptr<ToolBarWidget>> previewBars_;
  // The frame a preview bar went into and that frame's size before it, given back when the bar goes.
  struct PreviewFrame {
    HWND frame = nullptr;
    int width = 0;
    int height = 0;
  };
  std::map<HWND, PreviewFrame> previewFrames_;
  std::map<HWND, std::unique_ptr<Window>> windows_;
  HWND capture_ = nullptr;
  HWND focus_ = nullptr;
  HCURSOR cursor_ = nullptr;
  HWND pointerWindow_ = nullptr;  // the window under the pointer, which shows the cursor
  std::set<uint32_t> keysDown_;
  // Hardware codes of keys whose press opened the menu bar: their releases are dropped.
  std::set<uint16_t> menuKeys_;
  std::deque<mfc::MSG> posted_;
  unsigned postedSource_ = 0;
  unsigned timerSource_ = 0;
  std::vector<std::pair<const void*, std::function<void()>>> idleUpdaters_;
  bool quitPending_ = false;
  int exitCode_ = 0;
  // Double-click detection: the last press that may begin one.
  struct LastPress {
    HWND window = nullptr;
    unsigned button = 0;
    uint32_t time = 0;
    int x = 0, y = 0;
    bool armed = false;
  } lastPress_;
};

}  // namespace mirova::gtk
