#include "common/utils/parallel_parts.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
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

// Threads that finished a job wait a while for the next one: a load reads
// hundreds of runs in parts and a frame hands its pieces to a task, and
// making and ending a thread for each costs a stack mapped, guarded and
// given back, under the lock that the load's own mappings need too.
class ThreadPool {
 public:
  // Runs `work` on a waiting thread, or on a new one when none waits, then
  // `ended`, once the thread counts as waiting again (so that work handed
  // over just after takes it); throws when no thread can be had.
  void Run(std::function<void()> work, std::function<void()> ended) {
    std::unique_lock lock(mutex_);
    if (waiting_ > jobs_.size()) {
      jobs_.push_back({std::move(work), std::move(ended)});
      lock.unlock();
      work_.notify_one();
      return;
    }
    lock.unlock();
    std::thread([this, job = Job{std::move(work), std::move(ended)}]() mutable { Serve(std::move(job)); })
        .detach();
  }

  // After a fork the child has none of the parent's threads, so it starts
  // a pool of its own; the old one, whose lock a thread gone may hold, is
  // left as it is.
  static ThreadPool*& Current() {
    static ThreadPool* pool = [] {
      pthread_atfork(nullptr, nullptr, [] { Current() = new ThreadPool; });
      return new ThreadPool;
    }();
    return pool;
  }

 private:
  struct Job {
    std::function<void()> work;
    std::function<void()> ended;
  };
  // How long a thread waits for another job before it ends.
  static constexpr std::chrono::seconds kIdle{10};

  void Serve(Job job) {
    for (;;) {
      job.work();
      std::unique_lock lock(mutex_);
      ++waiting_;
      lock.unlock();
      std::exchange(job, {}).ended();
      lock.lock();
      const bool given = work_.wait_for(lock, kIdle, [&] { return !jobs_.empty(); });
      --waiting_;
      if (!given) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
  }

  std::mutex mutex_;
  std::condition_variable work_;
  std::deque<Job> jobs_;
  size_t waiting_ = 0;
};

// Whether a job has ended, shared with the pool's thread so that it may
// outlive the one who waits.
struct JobsLeft {
  std::mutex mutex;
  std::condition_variable ended;
  size_t left = 0;

  void End() {
    std::lock_guard lock(mutex);
    if (--left == 0) ended.notify_all();
  }
  void Wait() {
    std::unique_lock lock(mutex);
    ended.wait(lock, [&] { return left == 0; });
  }
};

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

size_t ParallelPortionsFor(size_t items) {
  // Short enough that the last one to end ends soon after the others, few
  // enough that taking one costs nothing beside its work.
  constexpr size_t kPortionsPerThread = 32;
  const size_t parts = ParallelPartsFor(items);
  return parts <= 1 ? parts : std::min(items, parts * kPortionsPerThread);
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
  const auto helpers = std::make_shared<JobsLeft>();
  try {
    for (size_t index = 1; index < threads; ++index) {
      {
        std::lock_guard lock(helpers->mutex);
        ++helpers->left;
      }
      try {
        ThreadPool::Current()->Run(run, [helpers] { helpers->End(); });
      } catch (...) {
        helpers->End();
        throw;
      }
    }
  } catch (...) {
    // No thread to be had: the parts left run here.
  }
  run();
  helpers->Wait();
  if (failure) std::rethrow_exception(failure);
}

void RunPortionsInParts(size_t parts, size_t portions,
                        const std::function<bool(size_t part, size_t portion)>& work) {
  if (parts == 0) return;
  // Each run's front and back, the front in the low half: one exchange
  // takes a portion from either end, and the two ends never pass.
  std::vector<std::atomic<uint64_t>> runs(parts);
  for (size_t part = 0; part < parts; ++part) {
    const uint64_t front = portions * part / parts;
    const uint64_t back = portions * (part + 1) / parts;
    runs[part].store(front | back << 32, std::memory_order_relaxed);
  }
  const auto take = [&](size_t run, bool fromFront, size_t& portion) {
    uint64_t held = runs[run].load(std::memory_order_relaxed);
    for (;;) {
      const uint64_t front = held & 0xffffffffu;
      const uint64_t back = held >> 32;
      if (front >= back) return false;
      const uint64_t taken = fromFront ? held + 1 : held - (uint64_t{1} << 32);
      if (runs[run].compare_exchange_weak(held, taken, std::memory_order_relaxed)) {
        portion = static_cast<size_t>(fromFront ? front : back - 1);
        return true;
      }
    }
  };
  RunParallelParts(parts, [&](size_t part) {
    size_t portion = 0;
    while (take(part, true, portion))
      if (!work(part, portion)) return;
    for (size_t step = 1; step < parts; ++step)
      while (take((part + step) % parts, false, portion))
        if (!work(part, portion)) return;
  });
}

struct ParallelTask::Ending : JobsLeft {};

ParallelTask::ParallelTask(std::function<void()> work) : work_(std::move(work)) {
  if (GetParallelThreadCount() > 1) {
    auto running = std::make_shared<Ending>();
    running->left = 1;
    try {
      ThreadPool::Current()->Run([this] { Run(); }, [running] { running->End(); });
      running_ = std::move(running);
      beside_ = true;
      return;
    } catch (...) {
      // No thread to be had: the work runs here.
    }
  }
  Run();
}

ParallelTask::~ParallelTask() { WaitForEnd(); }

void ParallelTask::WaitForEnd() {
  if (running_ == nullptr) return;
  running_->Wait();
  running_.reset();
}

void ParallelTask::Run() noexcept {
  try {
    work_();
  } catch (...) {
    failure_ = std::current_exception();
  }
}

void ParallelTask::Wait() {
  WaitForEnd();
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
