/*
 * Watches another process through a process descriptor, polled by a thread that sleeps on a
 * condition variable between checks. The descriptor stays bound to the process it was opened for,
 * so a reused id cannot mislead the check. The destructor sets stop_ under the mutex and notifies,
 * which ends the sleep early.
 */
#include "vellomar_webhelper/parent_watchdog.h"

#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>

namespace mirova::webhelper {

long ParentWatchdog::ReadParentPid(const char* text) { return text != nullptr ? std::atol(text) : 0; }

ParentWatchdog::~ParentWatchdog() {
  if (thread_.joinable()) {
    {
      std::lock_guard<std::mutex> guard(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }
  // Closed only after the join, since the thread polls it.
  if (pidfd_ >= 0) close(pidfd_);
}

bool ParentWatchdog::Start(long pid, std::chrono::milliseconds period) {
  if (pid <= 0 || thread_.joinable()) return false;
  const long fd = syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0);
  if (fd < 0) return false;
  pidfd_ = static_cast<int>(fd);
  thread_ = std::thread([this, period] { Run(period); });
  return true;
}

bool ParentWatchdog::StartFromEnvironment(std::chrono::milliseconds period) {
  return Start(ReadParentPid(std::getenv(kParentProcessVariable)), period);
}

void ParentWatchdog::Run(std::chrono::milliseconds period) {
  std::unique_lock<std::mutex> lock(mutex_);
  // wait_for yields false when the period runs out, which leads to a check, and true once stop_ is
  // set.
  while (!wake_.wait_for(lock, period, [this] { return stop_; })) {
    pollfd parent{pidfd_, POLLIN, 0};
    // A process descriptor becomes readable when its process has ended.
    if (poll(&parent, 1, 0) > 0 && (parent.revents & POLLIN) != 0) _exit(255);
  }
}

}  // namespace mirova::webhelper
