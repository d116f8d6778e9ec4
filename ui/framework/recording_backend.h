// A window backend without a display: windows are plain records, calls are logged, input is injected.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "ui/framework/clock.h"
#include "ui/framework/control_state.h"
#include "ui/framework/dialog.h"
#include "ui/framework/file_dialog.h"
#include "ui/framework/message_box.h"
#include "ui/framework/ole_drag.h"
#include "ui/framework/printing.h"
#include "ui/framework/timer_service.h"
#include "ui/framework/window_backend.h"

namespace mirova::mfc {

// While it lives it is the process's window, message-box and dialog backend
// and its timer service (on its own FakeClock) is the current one; the
// previous ones come back when it goes. Injected input takes the path of
// real input: the application's PreTranslateMessage, dispatch, then the
// idle loop. Message boxes are answered from a queue, modal dialogs from
// scripts.
class RecordingBackend : public IWindowBackend,
                         public IMessageBoxService,
                         public IDialogBackend,
                         public IFileDialogService,
                         public IDragDropBackend,
                         public IPrintService {
 public:
  struct Window {
    HWND parent = nullptr;
    uint32_t id = 0;
    uint32_t style = 0;
    utils::mirova_ustring text;
    CRect rect;  // in the parent's client coordinates
    bool visible = false;
    bool enabled = true;
    bool invalid = false;
    std::vector<CRect> invalidations;  // client rectangles, in order
    int paints = 0;
    std::string className;
    // Control state.
    int check = 0;
    std::vector<utils::mirova_ustring> items;
    int selection = -1;
    int textLimit = 0;
    ControlState control;  // list box, list view, rich edit and edit extras
    ScrollBarState vScroll;  // as last handed over
    std::optional<LOGFONT> font;  // as last set with WM_SETFONT
  };

  struct MessageBoxRecord {
    utils::mirova_ustring text;
    utils::mirova_ustring caption;
    uint32_t type = 0;
    int answer = 0;
  };

  // What a script does to a control before its button is pressed.
  struct ControlAction {
    enum Kind { kText, kCheck, kSelect, kKey, kClose } kind = kText;
    uint32_t id = 0;
    utils::mirova_ustring text;
    int value = 0;
    static ControlAction Text(uint32_t id, const utils::mirova_ustring& text) { return {kText, id, text, 0}; }
    // A radio button checked this way unchecks the others of its group, as a click would.
    static ControlAction Check(uint32_t id, int value = 1) { return {kCheck, id, {}, value}; }
    static ControlAction Select(uint32_t id, int index) { return {kSelect, id, {}, index}; }
    // The control takes the focus and the key is pressed and let go there.
    static ControlAction Key(uint32_t id, uint32_t virtualKey) { return {kKey, id, {}, static_cast<int>(virtualKey)}; }
    // The caption's close box (the window manager's close request).
    static ControlAction Close() { return {kClose, 0, {}, 0}; }
  };

  struct DialogRecord {
    uint32_t dialogId = 0;
    utils::mirova_ustring caption;
    // Each control's text and check state as the dialog showed them after OnInitDialog.
    std::map<uint32_t, utils::mirova_ustring> shownTexts;
    std::map<uint32_t, int> shownChecks;
    intptr_t result = 0;
    bool scripted = true;  // false: no script was left, so it was cancelled
  };

  RecordingBackend();
  ~RecordingBackend() override;
  RecordingBackend(const RecordingBackend&) = delete;
  RecordingBackend& operator=(const RecordingBackend&) = delete;

  FakeClock& Clock() { return clock_; }
  TimerService& Timers() { return timers_; }
  // Moves the clock forward, stopping at each due time to fire the timers due
  // then, so a repeating timer fires once per interval passed.
  void Advance(std::chrono::nanoseconds by);

  // The record of a live window; null for an unknown handle.
  const Window* Find(HWND window) const;
  // One line per call that changes what the user sees, e.g. "capture 3",
  // "release 3", "focus 3", "cursor 7", "text 3 Title", "invalidate 3
  // 0,0,100,50", "show 3 5", "destroy 3". Windows are numbered in creation order from 1.
  const std::vector<std::string>& Log() const { return log_; }
  void ClearLog() { log_.clear(); }
  // The width a visible vertical scroll bar takes from the client area (17 unless set).
  void SetScrollBarWidth(int width) { scrollBarWidth_ = width; }
  // The menu font GetMenuFont answers ("Sans", −12 unless set).
  void SetMenuFont(const LOGFONT& font) { menuFont_ = font; }
  // The number in the log for a handle.
  static uint64_t Number(HWND window) { return reinterpret_cast<uint64_t>(window); }

  // Mouse messages (WM_LBUTTONDOWN … WM_MOUSEMOVE) at a client point with
  // exact flags (MK_* with MK_ALT): Shift, Ctrl and Alt read as held while
  // it is delivered. A window holding the capture receives it instead, at
  // the same screen point; so does the parent of a window that lets the
  // pointer through (AfxPointerTarget). Presses and moves are preceded by
  // WM_SETCURSOR; when that is not handled the cursor becomes the default (null).
  // Answers whether the message was dispatched.
  bool InjectMouse(HWND window, uint32_t message, CPoint client, uint32_t flags);
  bool InjectWheel(HWND window, int16_t delta, CPoint client, uint32_t flags);
  bool InjectMouseLeave(HWND window);
  // One key message; `repeat` sets the already-down bit (30), `alt` makes it
  // a WM_SYSKEY… message with the Alt bit (29).
  bool InjectKeyDown(HWND window, uint32_t key, bool repeat = false, bool alt = false);
  bool InjectKeyUp(HWND window, uint32_t key, bool alt = false);
  bool InjectChar(HWND window, char16_t character, bool repeat = false);
  // Down, then the translated character when the key-down was dispatched and
  // `character` is not 0, then up.
  void InjectKeyPress(HWND window, uint32_t key, char16_t character = 0);
  // WM_COMMAND with the id, as from a menu item or accelerator.
  bool InjectCommand(HWND window, uint32_t id);
  // WM_PAINT to every visible window with an invalid area; answers how many.
  int PaintInvalid();
  void SetKeyState(uint32_t key, bool down);

  // The next message boxes' answers, in order; without one a box answers its default button.
  void QueueMessageBoxAnswer(int answer) { boxAnswers_.push_back(answer); }
  const std::vector<MessageBoxRecord>& MessageBoxes() const { return boxes_; }
  // The next file dialogs' answers, in order: a path to choose, or empty to
  // cancel; without one a file dialog is cancelled.
  void QueueFileDialogAnswer(const utils::mirova_ustring& path) { fileAnswers_.push_back(path); }
  struct FileDialogRecord {
    bool open = true;
    utils::mirova_ustring title;
    utils::mirova_ustring initialDir;
    std::vector<FileFilter> filters;
  };
  const std::vector<FileDialogRecord>& FileDialogs() const { return fileDialogs_; }
  // The next popup menus' choices, in order; without one a popup is dismissed (0).
  void QueuePopupAnswer(uint32_t id) { popupAnswers_.push_back(id); }
  // The frame menu of a window, as last set.
  CMenu* MenuOf(HWND window) const;
  // The next time dialog `dialogId` is shown: the actions, then a click on
  // button `press` (IDOK, IDCANCEL or any control; 0: none), each only while
  // the dialog is still running. While the dialog stays open the next script
  // for it runs; with none left it is cancelled (the record's `scripted`
  // false).
  void ScriptDialog(uint32_t dialogId, std::vector<ControlAction> actions, uint32_t press);
  const std::vector<DialogRecord>& Dialogs() const { return dialogs_; }
  // The state of a control, for acting as its user would (ClickLink,
  // ClickColumn, EndColumnTrack); null for an unknown handle.
  ControlState* Control(HWND window);
  // The dialog base units that templates are laid out with (6 × 13 unless set).
  void SetDialogBaseUnits(CSize units) { baseUnits_ = units; }
  // The work area every point is on (none until set).
  void SetWorkArea(const CRect& area) { workArea_ = area; }
  CSize DialogBaseUnits(const DialogTemplate&) override { return baseUnits_; }

  // The next drag (DoDragDrop) follows these screen points with their key
  // states, telling the registered windows under them, then drops where the
  // last point is (or is cancelled without `release`). Without a script a
  // drag is cancelled at once.
  struct DragPoint {
    CPoint screen;
    uint32_t keyState = 0;
  };
  void ScriptDrag(std::vector<DragPoint> path, bool release = true) { drags_.push_back({std::move(path), release}); }
  // The visible window deepest under the screen point (the later made of equals), or null.
  HWND WindowFromPoint(CPoint screen) const;
  // Files dropped from outside at a client point: WM_DROPFILES when the
  // window accepts files. Answers whether it was sent.
  bool InjectFileDrop(HWND window, CPoint client, const std::vector<utils::mirova_ustring>& files);

  // A printer without paper: the default printer (letter at 300 dpi unless
  // set), print dialogs answered from a queue (cancelled without an answer)
  // and jobs run page by page on a recording device.
  void SetPrinter(const PrinterInfo& printer) { printer_ = printer; }
  void QueuePrintDialogAnswer(bool print, uint32_t fromPage = 1, uint32_t toPage = 0xFFFF) {
    printAnswers_.push_back({print, fromPage, toPage});
  }
  // The next page set-up chooses this paper (as printed: across, down) and
  // orientation for the default printer; without an answer it is cancelled.
  void QueuePageSetupAnswer(int paperWidthMm, int paperHeightMm, bool landscape) {
    pageSetupAnswers_.push_back({paperWidthMm, paperHeightMm, landscape});
  }
  // The next job is refused before it begins, for this reason.
  void RefuseNextPrintJob(const utils::mirova_ustring& reason) { refusal_ = reason; }
  PrinterInfo DefaultPrinter() override { return printer_; }
  bool RunPrintDialog(CPrintDialog& dialog) override;
  // Logged as "pagesetup".
  bool RunPageSetupDialog(CPrintDialog& dialog) override;
  // Logged as "startdoc <name>", "page N" for each page asked for, "enddoc";
  // a refused job as "refused <name>".
  bool RunPrintJob(const PrinterInfo& printer, const utils::mirova_ustring& documentName, PrintJob& job) override;
  utils::mirova_ustring GetLastJobError() const override { return lastJobError_; }

  // IDragDropBackend
  DROPEFFECT RunDrag(COleDataSource& source, DROPEFFECT allowed) override;
  // IMessageBoxService
  int ShowMessageBox(CWnd* owner, const utils::mirova_ustring& text, const utils::mirova_ustring& caption,
                     uint32_t type) override;
  // IFileDialogService
  int RunFileDialog(CFileDialog& dialog) override;
  // IDialogBackend
  intptr_t RunModal(CDialog& dialog, const DialogTemplate& dialogTemplate) override;
  void EndModal(CDialog& dialog, intptr_t result) override;

  // IWindowBackend
  HWND CreateWindowHandle(const WindowCreateParams& params) override;
  void DestroyWindowHandle(HWND window) override;
  void ShowWindow(HWND window, int showCommand) override;
  bool IsWindowVisible(HWND window) const override;
  void EnableWindow(HWND window, bool enable) override;
  bool IsWindowEnabled(HWND window) const override;
  void MoveWindow(HWND window, const CRect& rect) override;
  void RaiseWindow(HWND window) override;
  CRect GetWorkArea(CPoint) const override { return workArea_; }
  CRect GetWindowRect(HWND window) const override;
  CRect GetClientRect(HWND window) const override;
  CPoint ClientToScreen(HWND window, CPoint point) const override;
  CPoint ScreenToClient(HWND window, CPoint point) const override;
  void InvalidateRect(HWND window, const CRect* rect, bool erase) override;
  void ValidateRect(HWND window, const CRect* rect) override;
  void UpdateWindow(HWND window) override;
  HWND SetCapture(HWND window) override;
  bool ReleaseCapture() override;
  HWND GetCapture() const override { return capture_; }
  HCURSOR SetCursor(HCURSOR cursor) override;
  HCURSOR GetCursor() const override { return cursor_; }
  // Logged as "pointer x,y".
  bool SetCursorPos(CPoint screen) override;
  HWND SetFocus(HWND window) override;
  HWND GetFocus() const override { return focus_; }
  void SetWindowText(HWND window, const utils::mirova_ustring& text) override;
  utils::mirova_ustring GetWindowText(HWND window) const override;
  bool PostMessage(const MSG& msg) override;
  // The posted messages not delivered yet, oldest first.
  const std::deque<MSG>& PostedMessages() const { return queue_; }
  // Delivers the queued messages until WM_QUIT or until none is left; a
  // loop that runs dry answers 0.
  int RunMessageLoop() override;
  void PostQuitMessage(int exitCode) override;
  int16_t GetAsyncKeyState(uint32_t virtualKey) const override;
  LRESULT DefWindowProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) override;
  // Logged as "track N"; the notice itself comes with InjectMouseLeave.
  bool TrackMouseEvent(HWND window) override;
  // Logged as "vscroll N pos min-max page" or "vscroll N hidden" when it changed.
  void SetScrollBar(HWND window, const ScrollBarState& state) override;
  bool GetMenuFont(LOGFONT* font) override;
  // Logged as "previewbar N on" or "previewbar N off".
  void ShowPreviewBar(HWND preview, bool show) override;
  // Logged as "previewbar N text ID TEXT"; the bar has the seven AFX_ID_PREVIEW_* buttons.
  bool SetPreviewBarText(HWND preview, uint32_t id, const utils::mirova_ustring& text) override;
  void SetMenu(HWND window, CMenu* menu) override;
  // WM_INITMENUPOPUP to the owner, then the next queued answer; logged as "popup x,y".
  uint32_t TrackPopupMenu(CMenu& menu, uint32_t flags, CPoint screen, HWND owner) override;

 private:
  struct DialogScript {
    uint32_t dialogId;
    std::vector<ControlAction> actions;
    uint32_t press;
  };
  void Apply(CDialog& dialog, const ControlAction& action);

  Window* FindMutable(HWND window);
  CPoint Origin(HWND window) const;  // client origin in screen coordinates
  bool Deliver(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam, CPoint screen);
  void Note(const std::string& line) { log_.push_back(line); }

  IWindowBackend* previousBackend_;
  IMessageBoxService* previousBoxes_;
  IDialogBackend* previousDialogs_;
  FakeClock clock_;
  TimerService timers_;
  TimerService* previousTimers_;
  std::map<HWND, Window> windows_;
  uint64_t nextHandle_ = 1;
  HWND capture_ = nullptr;
  HWND focus_ = nullptr;
  CRect workArea_;
  HCURSOR cursor_ = nullptr;
  std::set<uint32_t> keysDown_;
  std::deque<MSG> queue_;
  bool quit_ = false;
  int exitCode_ = 0;
  std::vector<std::string> log_;
  std::deque<int> boxAnswers_;
  std::deque<uint32_t> popupAnswers_;
  std::deque<utils::mirova_ustring> fileAnswers_;
  std::vector<FileDialogRecord> fileDialogs_;
  IFileDialogService* previousFiles_ = nullptr;
  std::map<HWND, CMenu*> menus_;
  std::vector<MessageBoxRecord> boxes_;
  std::deque<DialogScript> scripts_;
  std::vector<DialogRecord> dialogs_;
  CSize baseUnits_{6, 13};
  int scrollBarWidth_ = 17;
  LOGFONT menuFont_ = [] {
    LOGFONT font;
    font.lfHeight = -12;
    const char16_t face[] = u"Sans";
    for (size_t i = 0; i < sizeof face / sizeof face[0]; ++i) font.lfFaceName[i] = face[i];
    return font;
  }();
  struct DragScript {
    std::vector<DragPoint> path;
    bool release;
  };
  std::deque<DragScript> drags_;
  IDragDropBackend* previousDrags_ = nullptr;
  IPrintService* previousPrint_ = nullptr;
  std::set<HWND> previewBars_;
  PrinterInfo printer_{u"Recording Printer"};
  struct PrintAnswer {
    bool print;
    uint32_t fromPage, toPage;
  };
  std::deque<PrintAnswer> printAnswers_;
  struct PageSetupAnswer {
    int widthMm, heightMm;
    bool landscape;
  };
  std::deque<PageSetupAnswer> pageSetupAnswers_;
  std::optional<utils::mirova_ustring> refusal_;
  utils::mirova_ustring lastJobError_;
};

}  // namespace mirova::mfc
