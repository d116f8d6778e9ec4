// Ends this process once the process that started the browser engine has
// gone, so that no page process outlives the viewer. The engine's own end
// takes its processes along as well; this is the second guard.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace mirova::webhelper {

class ParentWatchdog {
 public:
  static constexpr const char* kParentProcessVariable = "ZR_CEF_WEBHELPER_PARENT_PID";
  static constexpr std::chrono::milliseconds kPeriod{10000};

  // The process id in the variable's text (a decimal number, read as atol
  // reads it); 0 when there is none to watch.
  static long ReadParentPid(const char* text);

  ParentWatchdog() = default;
  // Stops watching; a check in progress finishes first.
  ~ParentWatchdog();
  ParentWatchdog(const ParentWatchdog&) = delete;
  ParentWatchdog& operator=(const ParentWatchdog&) = delete;

  // Watches `pid` from a thread of its own, first after one period and then
  // every period; once it has ended, the process ends with _exit(255), which
  // runs no destructors under the engine's running threads. False, starting
  // nothing, when the process cannot be opened (it does not exist, or the
  // system has no process descriptors).
  bool Start(long pid, std::chrono::milliseconds period = kPeriod);
  // Start with the variable's process, when it names one.
  bool StartFromEnvironment(std::chrono::milliseconds period = kPeriod);
  bool IsWatching() const { return thread_.joinable(); }

 private:
  void Run(std::chrono::milliseconds period);

  int pidfd_ = -1;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
};

}  // namespace mirova::webhelper
