#include "common/utils/parallel_parts.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace mirova::utils {

namespace {

std::mutex g_settingsMutex;
ParallelSettings g_settings;

size_t MachineThreads() {
  // The cores this process may run on, which a pinned process has fewer of
  // than the machine.
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  return std::max(1u, std::thread::hardware_concurrency());
}

size_t ThreadLimit(const ParallelSettings& settings) {
  return settings.threads != 0 ? settings.threads : MachineThreads();
}

}  // namespace

ParallelSettings GetParallelSettings() {
  std::lock_guard lock(g_settingsMutex);
  return g_settings;
}

void SetParallelSettings(const ParallelSettings& settings) {
  std::lock_guard lock(g_settingsMutex);
  g_settings = settings;
}

size_t GetParallelThreadCount() { return ThreadLimit(GetParallelSettings()); }

size_t ParallelPartsFor(size_t items) {
  const ParallelSettings settings = GetParallelSettings();
  const size_t threads = ThreadLimit(settings);
  if (threads <= 1 || items < std::max<size_t>(settings.minimumItems, 2)) return 1;
  return std::min(threads, items);
}

void RunParallelParts(size_t parts, const std::function<void(size_t part)>& work) {
  if (parts == 0) return;
  const size_t threads = std::min(parts, ThreadLimit(GetParallelSettings()));
  std::atomic<size_t> next{0};
  std::mutex failureMutex;
  std::exception_ptr failure;
  auto run = [&] {
    for (size_t part = next.fetch_add(1); part < parts; part = next.fetch_add(1)) {
      try {
        work(part);
      } catch (...) {
        std::lock_guard lock(failureMutex);
        if (!failure) failure = std::current_exception();
      }
    }
  };
  std::vector<std::thread> helpers;
  helpers.reserve(threads > 0 ? threads - 1 : 0);
  try {
    for (size_t index = 1; index < threads; ++index) helpers.emplace_back(run);
  } catch (...) {
    // No thread to be had: the parts left run here.
  }
  run();
  for (std::thread& helper : helpers) helper.join();
  if (failure) std::rethrow_exception(failure);
}

ParallelTask::ParallelTask(std::function<void()> work) : work_(std::move(work)) {
  if (GetParallelThreadCount() > 1) {
    try {
      thread_ = std::thread([this] { Run(); });
      beside_ = true;
      return;
    } catch (...) {
      // No thread to be had: the work runs here.
    }
  }
  Run();
}

ParallelTask::~ParallelTask() {
  if (thread_.joinable()) thread_.join();
}

void ParallelTask::Run() noexcept {
  try {
    work_();
  } catch (...) {
    failure_ = std::current_exception();
  }
}

void ParallelTask::Wait() {
  if (thread_.joinable()) thread_.join();
  if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
}

PiecesAhead::PiecesAhead(size_t pieces, size_t slots, std::function<void(size_t piece, size_t slot)> make)
    : pieces_(pieces),
      slots_(std::max<size_t>(slots, 1)),
      make_(std::move(make)),
      made_(slots_, kNone),
      taker_(std::this_thread::get_id()) {
  // With one slot the task could only make the piece the taker wants next.
  if (pieces_ > 1 && slots_ > 1) task_.emplace([this] { Make(); });
}

PiecesAhead::~PiecesAhead() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  changed_.notify_all();
  task_.reset();
}

void PiecesAhead::Make() {
  // A task that runs at once on the taker's own thread would wait for
  // slots that only the taker gives back.
  if (std::this_thread::get_id() == taker_) return;
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [&] { return stop_ || started_ >= pieces_ || started_ < wanted_ + slots_; });
    if (stop_ || started_ >= pieces_) return;
    MakeNext(lock, failed_);
  }
}

void PiecesAhead::MakeNext(std::unique_lock<std::mutex>& lock, size_t& failed) {
  const size_t piece = started_++;
  lock.unlock();
  bool made = true;
  try {
    make_(piece, piece % slots_);
  } catch (...) {
    made = false;
  }
  lock.lock();
  if (made) {
    made_[piece % slots_] = piece;
  } else {
    failed = piece;
    stop_ = true;
  }
  changed_.notify_all();
}

size_t PiecesAhead::Take(size_t piece) {
  const size_t slot = piece % slots_;
  std::unique_lock lock(mutex_);
  wanted_ = piece;
  changed_.notify_all();
  if (started_ <= piece) {
    started_ = piece + 1;
    lock.unlock();
    make_(piece, slot);
    return slot;
  }
  // While the task makes the wanted piece, the taker makes one further on
  // that has a slot free, rather than leave its core idle: where making a
  // piece takes longer than sending one, the two threads make in turn.
  while (made_[slot] != piece && failed_ != piece && takerFailed_ != piece) {
    if (stop_ || started_ >= pieces_ || started_ >= wanted_ + slots_) {
      changed_.wait(lock);
      continue;
    }
    // A piece that fails here is made again, its exception seen, when it
    // is wanted.
    MakeNext(lock, takerFailed_);
  }
  if (made_[slot] != piece) {
    lock.unlock();
    make_(piece, slot);
  }
  return slot;
}

}  // namespace mirova::utils
