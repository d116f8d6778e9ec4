// Browsers, channels and a user-interface task runner for tests of the
// engine-neutral layer: what is sent is recorded, what is posted waits
// until the test drains it.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "common/webengine/browser_host.h"
#include "common/webengine/process_channel.h"
#include "common/webengine/task_runner.h"

namespace mirova::webengine::testing {

// Variants compared in depth, with empty equal to empty (the variant's own
// comparison holds no two empties equal) and NaN equal to NaN.
inline bool SameValue(const mirova::utils::Variant& a, const mirova::utils::Variant& b) {
  using mirova::utils::Variant;
  if (a.GetType() != b.GetType()) return false;
  switch (a.GetType()) {
    case Variant::kEmpty:
      return true;
    case Variant::kDouble:
      return a.AsDouble() == b.AsDouble() || (a.AsDouble() != a.AsDouble() && b.AsDouble() != b.AsDouble());
    case Variant::kVector: {
      if (a.GetVector().size() != b.GetVector().size()) return false;
      for (size_t i = 0; i < a.GetVector().size(); ++i) {
        if (!SameValue(a.GetVector()[i], b.GetVector()[i])) return false;
      }
      return true;
    }
    case Variant::kDictionary: {
      const auto& x = a.GetDictionary();
      const auto& y = b.GetDictionary();
      if (x.size() != y.size()) return false;
      for (auto i = x.begin(), j = y.begin(); i != x.end(); ++i, ++j) {
        if (i->first != j->first || !SameValue(i->second, j->second)) return false;
      }
      return true;
    }
    default:
      return a == b;
  }
}

inline bool SameValues(const std::vector<mirova::utils::Variant>& a, const std::vector<mirova::utils::Variant>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (!SameValue(a[i], b[i])) return false;
  }
  return true;
}

struct SentMessage {
  // Empty for the main frame.
  std::optional<int64_t> frameId;
  ProcessId target;
  ProcessMessage message;
};

class RecordingChannel final : public IProcessChannel {
 public:
  bool SendProcessMessage(ProcessId target, const ProcessMessage& message) override {
    sent.push_back({std::nullopt, target, message});
    return true;
  }
  bool SendProcessMessageToFrame(int64_t frameId, ProcessId target, const ProcessMessage& message) override {
    sent.push_back({frameId, target, message});
    return true;
  }
  std::vector<SentMessage> sent;
};

class FakeBrowser final : public IBrowserHost {
 public:
  explicit FakeBrowser(int32_t id, bool popup = false) : id_(id), popup_(popup) {}
  int32_t GetIdentifier() const override { return id_; }
  IProcessChannel* GetProcessChannel() override { return gone_ ? nullptr : &channel; }
  bool IsPopup() const override { return popup_; }
  void SetFocus(bool focus) override { focusCalls.push_back(focus); }
  std::string GetUrl() const override { return url; }
  void LoadUrl(const std::string& address) override { loads.push_back(address); }
  void ExecuteJavaScript(const std::string& script) override { scripts.push_back(script); }
  void CloseBrowser(bool force) override { closeCalls.push_back(force); }
  void SetBounds(int x, int y, int width, int height) override { bounds.push_back({x, y, width, height}); }
  bool IsWindowRenderingDisabled() const override { return windowless; }
  void ShowDevTools(int x, int y) override { devTools.push_back({x, y}); }
  void CloseDevTools() override { devTools.push_back({-1, -1}); }
  void SetWindowTitle(const std::string& title, bool mainBrowser) override { titles.emplace_back(title, mainBrowser); }
  bool MoveToCloseHelper(std::function<bool()> onClose) override {
    helperClose = std::move(onClose);
    return true;
  }
  void PostCloseToHelper() override { ++helperClosePosts; }
  // The renderer process goes away: nothing more can be sent.
  void Disconnect() { gone_ = true; }

  RecordingChannel channel;
  std::vector<bool> focusCalls;
  // A page the web view trusts unless a test says otherwise.
  std::string url = "client://page/";
  bool windowless = false;
  std::vector<std::string> loads;
  std::vector<std::string> scripts;
  std::vector<bool> closeCalls;
  std::vector<std::vector<int>> bounds;
  std::vector<std::vector<int>> devTools;
  std::vector<std::pair<std::string, bool>> titles;
  // What the helper window asks when it is told to close; empty until the
  // view has been moved into one.
  std::function<bool()> helperClose;
  int helperClosePosts = 0;

 private:
  int32_t id_;
  bool popup_;
  bool gone_ = false;
};

// Tasks wait until Drain runs them on the thread that created the runner.
class ManualTaskRunner final : public ITaskRunner {
 public:
  void PostTask(std::function<void()> task) override {
    std::lock_guard<std::mutex> guard(mutex_);
    tasks_.push_back(std::move(task));
  }
  bool RunsTasksOnCurrentThread() const override { return std::this_thread::get_id() == thread_; }
  // Runs tasks, including those they post, until none is left; the count run.
  int Drain() {
    int count = 0;
    while (std::function<void()> task = Take()) {
      task();
      ++count;
    }
    return count;
  }
  size_t Pending() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return tasks_.size();
  }

 private:
  std::function<void()> Take() {
    std::lock_guard<std::mutex> guard(mutex_);
    if (tasks_.empty()) return {};
    std::function<void()> task = std::move(tasks_.front());
    tasks_.pop_front();
    return task;
  }

  mutable std::mutex mutex_;
  std::deque<std::function<void()>> tasks_;
  std::thread::id thread_ = std::this_thread::get_id();
};

}  // namespace mirova::webengine::testing
