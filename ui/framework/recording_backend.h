// A window backend without a display: windows are plain records, calls are logged, input is injected.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "ui/framework/clock.h"
#include "ui/framework/timer_service.h"
#include "ui/framework/window_backend.h"

namespace mirova::mfc {

// While it lives it is the process's window backend and its timer service
// (on its own FakeClock) is the current one; the previous ones come back
// when it goes. Injected input takes the path of real input: the
// application's PreTranslateMessage, dispatch, then the idle loop.
class RecordingBackend : public IWindowBackend {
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
  // The number in the log for a handle.
  static uint64_t Number(HWND window) { return reinterpret_cast<uint64_t>(window); }

  // Mouse messages (WM_LBUTTONDOWN … WM_MOUSEMOVE) at a client point with
  // exact flags (MK_* with MK_ALT): Shift, Ctrl and Alt read as held while
  // it is delivered. A window holding the capture receives it instead, at
  // the same screen point. Presses and moves are preceded by WM_SETCURSOR;
  // when that is not handled the cursor becomes the default (null).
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

  // IWindowBackend
  HWND CreateWindowHandle(const WindowCreateParams& params) override;
  void DestroyWindowHandle(HWND window) override;
  void ShowWindow(HWND window, int showCommand) override;
  bool IsWindowVisible(HWND window) const override;
  void EnableWindow(HWND window, bool enable) override;
  bool IsWindowEnabled(HWND window) const override;
  void MoveWindow(HWND window, const CRect& rect) override;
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
  HWND SetFocus(HWND window) override;
  HWND GetFocus() const override { return focus_; }
  void SetWindowText(HWND window, const utils::mirova_ustring& text) override;
  utils::mirova_ustring GetWindowText(HWND window) const override;
  bool PostMessage(const MSG& msg) override;
  // Delivers the queued messages until WM_QUIT or until none is left; a
  // loop that runs dry answers 0.
  int RunMessageLoop() override;
  void PostQuitMessage(int exitCode) override;
  int16_t GetAsyncKeyState(uint32_t virtualKey) const override;

 private:
  Window* FindMutable(HWND window);
  CPoint Origin(HWND window) const;  // client origin in screen coordinates
  bool Deliver(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam, CPoint screen);
  void Note(const std::string& line) { log_.push_back(line); }

  IWindowBackend* previousBackend_;
  FakeClock clock_;
  TimerService timers_;
  TimerService* previousTimers_;
  std::map<HWND, Window> windows_;
  uint64_t nextHandle_ = 1;
  HWND capture_ = nullptr;
  HWND focus_ = nullptr;
  HCURSOR cursor_ = nullptr;
  std::set<uint32_t> keysDown_;
  std::deque<MSG> queue_;
  bool quit_ = false;
  int exitCode_ = 0;
  std::vector<std::string> log_;
};

}  // namespace mirova::mfc
