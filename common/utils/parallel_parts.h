// Work split into parts that run at once on the machine's cores, for the
// passes over a large model that look at each entity on its own.
#pragma once

#include <cstddef>
#include <exception>
#include <functional>
#include <thread>

namespace mirova::utils {

// How many threads a job may use (0: one per core the process may run on)
// and how few items make it worth more than the caller's own thread. A
// process setting, so that tests can compare one thread with many.
struct ParallelSettings {
  size_t threads = 0;
  size_t minimumItems = 16384;
};
ParallelSettings GetParallelSettings();
void SetParallelSettings(const ParallelSettings& settings);

// The threads a job may use, at least 1.
size_t GetParallelThreadCount();

// The parts to cut `items` into: 1 below the minimum or with one thread.
size_t ParallelPartsFor(size_t items);

// Runs work(part) for every part in [0, parts), on the caller's thread and
// up to the setting's threads less one more; returns when all have ended.
// An exception of a part is rethrown then (the first one, when several
// parts throw).
void RunParallelParts(size_t parts, const std::function<void(size_t part)>& work);

// Work that runs beside the caller's, such as a producer whose data the
// caller takes as it comes: on a thread of its own while the setting allows
// more than one thread (and one can be had), and otherwise at once on the
// caller's thread, before the constructor returns. Wait returns when the
// work has ended and rethrows its exception; the destructor waits too, so
// the work must end by itself (or through a flag its owner sets first).
class ParallelTask {
 public:
  explicit ParallelTask(std::function<void()> work);
  ~ParallelTask();
  ParallelTask(const ParallelTask&) = delete;
  ParallelTask& operator=(const ParallelTask&) = delete;

  // Whether the work runs on a thread of its own.
  bool RunsBeside() const { return beside_; }
  void Wait();

 private:
  void Run() noexcept;

  std::function<void()> work_;
  std::thread thread_;
  std::exception_ptr failure_;
  bool beside_ = false;
};

}  // namespace mirova::utils
