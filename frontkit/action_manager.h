// Short messages for the user, shown as alerts at the bottom right of the
// screen: at most three at once, the rest queued in posting order. This part
// is toolkit-free: the messages, the manager's queue and the view delegate's
// slots; the windows come from a delegate derived from CBaseActionViewDelegate.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "common/utils/notification_center.h"
#include "common/utils/ustring.h"
#include "frontkit/frontkit_export.h"

namespace mirova::action_manager {

class FRONTKIT_API IActionMD {
 public:
  virtual ~IActionMD() = default;
  virtual bool IsKind(int kind) const = 0;
  virtual IActionMD* Clone() const = 0;
  virtual bool DismissesItself() const = 0;
  virtual void SetOnDismissed(std::function<void()> callback) = 0;
  virtual void InvokeOnDismissed() = 0;

  mirova::utils::mirova_ustring boldMessage;
  mirova::utils::mirova_ustring mainMessage;
  mirova::utils::mirova_ustring imagePath;
  mirova::utils::mirova_ustring tooltip;
  bool useApplicationIcon = false;
  std::function<void()> onDismissed;
};

// A plain message: it always closes by itself.
class FRONTKIT_API CMessageActionMD : public IActionMD {
 public:
  bool IsKind(int kind) const override { return kind == 1; }
  IActionMD* Clone() const override { return new CMessageActionMD(*this); }
  bool DismissesItself() const override { return true; }
  void SetOnDismissed(std::function<void()> callback) override { onDismissed = std::move(callback); }
  void InvokeOnDismissed() override {
    if (onDismissed) onDismissed();
  }
};

// A message with up to two buttons. A copy with only an accept text has it
// as its reject text instead, so that one button always stands at the
// right-hand (Cancel) place.
class FRONTKIT_API CChoiceActionMD : public IActionMD {
 public:
  CChoiceActionMD() = default;
  CChoiceActionMD(const CChoiceActionMD& other);
  CChoiceActionMD& operator=(const CChoiceActionMD& other) = default;

  bool IsKind(int kind) const override { return kind == 2; }
  IActionMD* Clone() const override { return new CChoiceActionMD(*this); }
  bool DismissesItself() const override { return dismissesItself; }
  void SetOnDismissed(std::function<void()> callback) override { onDismissed = std::move(callback); }
  void InvokeOnDismissed() override {
    if (onDismissed) onDismissed();
  }

  mirova::utils::mirova_ustring acceptText;
  mirova::utils::mirova_ustring rejectText;
  std::function<void()> onAccept;
  std::function<void()> onReject;
  bool dismissesItself = false;
};

}  // namespace mirova::action_manager

namespace common::application {

// Posted on the library's centre with the message whose alert closed.
inline constexpr char kActionNotification[] = "ActionNotification";

class CVellomarAlertWindow;

class IActionViewDelegate {
 public:
  virtual ~IActionViewDelegate() = default;
  virtual void Show(mirova::action_manager::IActionMD* message) = 0;
  virtual void Dismiss(mirova::action_manager::IActionMD* message) = 0;

  // Told when Show found no free slot: the message goes back to the front
  // of the queue. Set by the manager.
  std::function<void(mirova::action_manager::IActionMD*)> onNoFreeSlot;
};

// The three alert places, bottom up, and what each shows.
class CBaseActionViewDelegate : public IActionViewDelegate, public mirova::IObserver {
 public:
  static constexpr int kSlotCount = 3;
  CBaseActionViewDelegate();
  ~CBaseActionViewDelegate() override;

  void OnNotification(const char* name, void* payload) override;
  virtual void ReleaseWindow(CVellomarAlertWindow* window) = 0;

  // The first free slot, now holding the message; -1 (and nothing stored)
  // when all three are taken.
  int TakeSlot(mirova::action_manager::IActionMD* message);
  // Frees the slot holding the message; answers its window (null if none).
  CVellomarAlertWindow* FreeSlot(mirova::action_manager::IActionMD* message, bool* found = nullptr);
  void SetWindow(int slot, CVellomarAlertWindow* window) { windows[static_cast<size_t>(slot)] = window; }

 protected:
  std::array<CVellomarAlertWindow*, kSlotCount> windows{};
  std::array<mirova::action_manager::IActionMD*, kSlotCount> messages{};
};

// Where the alert of a slot stands: its right edge 25 pixels inside the work
// area, stacked upwards with gaps of 5 above the first.
struct AlertArea {
  int left = 0, top = 0, right = 0, bottom = 0;
};
void AlertPosition(const AlertArea& workArea, int slot, int width, int height, int* x, int* y);

class CActionManager : public mirova::IObserver {
 public:
  explicit CActionManager(std::unique_ptr<IActionViewDelegate> delegate);
  ~CActionManager() override;

  // Queues a copy; the caller keeps its message.
  void Post(const mirova::action_manager::IActionMD& message);
  void ShowNext();
  void OnNotification(const char* name, void* payload) override;
  // Drops the queue and removes the alerts without their callbacks; later posts do nothing.
  void Terminate();

  bool IsAccepting() const { return accepting; }
  int ShownCount() const { return shownCount.load(); }
  size_t QueuedCount() const;

 private:
  void Requeue(mirova::action_manager::IActionMD* message);

  std::unique_ptr<IActionViewDelegate> viewDelegate;
  std::deque<std::unique_ptr<mirova::action_manager::IActionMD>> queue;
  std::vector<std::unique_ptr<mirova::action_manager::IActionMD>> shown;
  mutable std::mutex mutex;
  std::atomic<int32_t> shownCount{0};
  bool accepting = true;
};

}  // namespace common::application
