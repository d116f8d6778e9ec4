/*
 * Keeps copies of posted messages in a queue and lets at most three out to the view at a time.
 * ShowNext moves the front one to the shown list, and from then on its address identifies it: in
 * the delegate's slot, and as payload of the closing notification. On that notification the
 * delegate frees the slot and its window, while the manager runs the dismissal callback and shows
 * the next message.
 */
#include "frontkit/action_manager.h"

#include <algorithm>
#include <cstring>

namespace mirova::action_manager {

CChoiceActionMD::CChoiceActionMD(const CChoiceActionMD& other)
    : IActionMD(other),
      acceptText(other.acceptText),
      rejectText(other.rejectText),
      onAccept(other.onAccept),
      onReject(other.onReject),
      dismissesItself(other.dismissesItself) {
  // The callback moves with its text, so a lone accept button is answered through onReject.
  // Copying such a copy changes nothing more.
  if (!acceptText.empty() && rejectText.empty()) {
    rejectText = acceptText;
    onReject = onAccept;
    acceptText.clear();
    onAccept = nullptr;
  }
}

}  // namespace mirova::action_manager

namespace common::application {

using mirova::action_manager::IActionMD;

namespace {

// Receivers compare the name's first 18 characters, the whole of the name.
bool IsActionNotification(const char* name) {
  return name != nullptr && std::strncmp(name, kActionNotification, 18) == 0;
}

}  // namespace

CBaseActionViewDelegate::CBaseActionViewDelegate() {
  CNotificationCenter::GetInstance().AddObserver(kActionNotification, this);
}

CBaseActionViewDelegate::~CBaseActionViewDelegate() { CNotificationCenter::GetInstance().RemoveObserver(this); }

int CBaseActionViewDelegate::TakeSlot(IActionMD* message) {
  for (int slot = 0; slot < kSlotCount; ++slot) {
    if (messages[static_cast<size_t>(slot)] == nullptr) {
      messages[static_cast<size_t>(slot)] = message;
      return slot;
    }
  }
  return -1;
}

// The answer can be null although the slot was taken, when no window was set yet; found tells the
// two cases apart.
CVellomarAlertWindow* CBaseActionViewDelegate::FreeSlot(IActionMD* message, bool* found) {
  if (found != nullptr) *found = false;
  for (size_t slot = 0; slot < messages.size(); ++slot) {
    if (message != nullptr && messages[slot] == message) {
      messages[slot] = nullptr;
      if (found != nullptr) *found = true;
      return std::exchange(windows[slot], nullptr);
    }
  }
  return nullptr;
}

void CBaseActionViewDelegate::OnNotification(const char* name, void* payload) {
  if (!IsActionNotification(name)) return;
  // ReleaseWindow gets null when no slot holds the payload, so an override must accept it.
  ReleaseWindow(FreeSlot(static_cast<IActionMD*>(payload)));
}

void AlertPosition(const AlertArea& workArea, int slot, int width, int height, int* x, int* y) {
  // With a bottom of 1000 and a height of 100, the tops of slots 0, 1 and 2 are 900, 790 and 685.
  const int gap = slot == 0 ? 0 : 5;
  *x = workArea.right - width - 25;
  *y = workArea.bottom - (slot + 1) * (height + gap);
}

CActionManager::CActionManager(std::unique_ptr<IActionViewDelegate> delegate) : viewDelegate(std::move(delegate)) {
  if (viewDelegate) viewDelegate->onNoFreeSlot = [this](IActionMD* message) { Requeue(message); };
}

CActionManager::~CActionManager() { CNotificationCenter::GetInstance().RemoveObserver(this); }

void CActionManager::Post(const IActionMD& message) {
  if (!accepting) return;
  {
    std::lock_guard<std::mutex> guard(mutex);
    queue.emplace_back(message.Clone());
  }
  ShowNext();
}

void CActionManager::ShowNext() {
  IActionMD* next = nullptr;
  {
    std::lock_guard<std::mutex> guard(mutex);
    if (queue.empty() || shownCount.load() >= 3 || !viewDelegate) return;
    ++shownCount;
    shown.push_back(std::move(queue.front()));
    queue.pop_front();
    next = shown.back().get();
  }
  // Called without the lock: when no slot is free, Show comes back through Requeue, which takes
  // the same mutex.
  viewDelegate->Show(next);
}

// Does not call ShowNext, as a retry would meet the same full slots; the message waits for the
// next post or closing.
void CActionManager::Requeue(IActionMD* message) {
  std::lock_guard<std::mutex> guard(mutex);
  const auto found = std::find_if(shown.begin(), shown.end(), [&](const auto& item) { return item.get() == message; });
  if (found == shown.end()) return;
  queue.push_front(std::move(*found));
  shown.erase(found);
  --shownCount;
}

void CActionManager::OnNotification(const char* name, void* payload) {
  if (!IsActionNotification(name)) return;
  auto* message = static_cast<IActionMD*>(payload);
  std::unique_ptr<IActionMD> closed;
  {
    std::lock_guard<std::mutex> guard(mutex);
    const auto found =
        std::find_if(shown.begin(), shown.end(), [&](const auto& item) { return item.get() == message; });
    // A message that is not ours (a stale or foreign payload) is left alone.
    if (found == shown.end()) return;
    closed = std::move(*found);
    shown.erase(found);
  }
  // Runs without the lock, so the callback may post. The closed alert still counts here: with
  // three up, such a post stays queued until ShowNext below.
  closed->InvokeOnDismissed();
  --shownCount;
  ShowNext();
}

void CActionManager::Terminate() {
  {
    std::lock_guard<std::mutex> guard(mutex);
    accepting = false;
    queue.clear();
    // The windows go first, as they point to the messages cleared below.
    for (const auto& message : shown)
      if (viewDelegate) viewDelegate->Dismiss(message.get());
    shown.clear();
    shownCount = 0;
  }
  viewDelegate.reset();
}

size_t CActionManager::QueuedCount() const {
  std::lock_guard<std::mutex> guard(mutex);
  return queue.size();
}

}  // namespace common::application
