// The alerts on the desktop: undecorated popup windows at the bottom right
// of the owner's monitor, each showing one message, closing by itself after
// ten seconds when the message says so.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "frontkit/action_manager.h"
#include "frontkit/frontkit_export.h"
#include "ui/framework/window_types.h"

namespace mirova::mfc {
class CWnd;
}

namespace common::application {

// Runs `fire` once after the delay; destroying the handle before then cancels it.
using AlertTimerFactory = std::function<std::shared_ptr<void>(int32_t milliseconds, std::function<void()> fire)>;
// CTimerWin on the main loop unless replaced (the tests fire timers by hand).
void SetAlertTimerFactory(AlertTimerFactory factory);
std::shared_ptr<void> StartAlertTimer(int32_t milliseconds, std::function<void()> fire);

inline constexpr int32_t kAlertAutoCloseMilliseconds = 10000;

// One alert. Closing it (its close box, a button, its timer) posts
// "ActionNotification"; Destroy removes it silently.
class CVellomarAlertWindow {
 public:
  CVellomarAlertWindow(mirova::action_manager::IActionMD* message, void* ownerGtkWindow, void* icon);
  ~CVellomarAlertWindow();
  CVellomarAlertWindow(const CVellomarAlertWindow&) = delete;
  CVellomarAlertWindow& operator=(const CVellomarAlertWindow&) = delete;

  void Close();
  void PressAccept();
  void PressReject();
  // The GtkWindow.
  void* Widget() const { return window; }

 private:
  void Build(void* icon);

  mirova::action_manager::IActionMD* message;
  void* window = nullptr;
  std::shared_ptr<void> timer;
  bool closing = false;
};

class WinActionViewDelegate : public CBaseActionViewDelegate {
 public:
  // Owns the icon (a GdkPixbuf*, may be null).
  WinActionViewDelegate(mirova::mfc::CWnd* ownerWindow, void* icon);
  ~WinActionViewDelegate() override;

  void Show(mirova::action_manager::IActionMD* message) override;
  void Dismiss(mirova::action_manager::IActionMD* message) override;
  // The window of a closed alert is deleted here.
  void ReleaseWindow(CVellomarAlertWindow* window) override;

  CVellomarAlertWindow* WindowAt(int slot) const { return windows[static_cast<size_t>(slot)]; }

 private:
  mirova::mfc::CWnd* ownerWindow;
  void* icon;
};

}  // namespace common::application

namespace mirova::action_manager {

FRONTKIT_API void Initialize(mirova::mfc::CWnd* ownerWindow, void* icon);
// Queues a copy; the caller keeps its message. Nothing before Initialize, after Terminate or for null.
FRONTKIT_API void Post(IActionMD* message);
FRONTKIT_API void Terminate();

}  // namespace mirova::action_manager

namespace frontkit {
// The manager made by Initialize; null before.
common::application::CActionManager* GetActionManager();
}  // namespace frontkit
