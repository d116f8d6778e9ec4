// Work split into parts that run at once on the machine's cores, for the
// passes over a large model that look at each entity on its own.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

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
// The same for a pass whose parts are not as costly as they are long (an
// edge reaches its vertices, a face little): several parts a thread, handed
// out as threads come free (by RunParallelParts, or as RunPortionsInParts
// does), so that the thread done first is not left waiting long for
// another; 1 where ParallelPartsFor is 1.
size_t ParallelPortionsFor(size_t items);

// Runs work(part) for every part in [0, parts), on the caller's thread and
// up to the setting's threads less one more; returns when all have ended.
// An exception of a part is rethrown then (the first one, when several
// parts throw).
void RunParallelParts(size_t parts, const std::function<void(size_t part)>& work);
// Runs work(part, portion) for every portion in [0, portions), each in one of
// `parts` parts that run as RunParallelParts runs them, for a pass that keeps
// state of its own in each part (such as a table by item) and whose portions
// differ in cost. The portions are cut into one run for each part, in order:
// a part takes its own run's portions from the front, in order, then what
// is left of the other runs from their back, so that the part done first
// helps with the rest and each part's state still covers one stretch of the
// items and a few portions beside it. A part ends early when work answers
// false; the others go on. Fewer than 2^32 portions.
void RunPortionsInParts(size_t parts, size_t portions,
                        const std::function<bool(size_t part, size_t portion)>& work);

// What pick(index) answers for each index in [0, items), left out where it
// answers null, in the order of the indices: the indices are cut into
// parts that run at once, as a pass that looks for the few among millions.
template <class T, class Pick>
std::vector<T*> PickInParts(size_t items, Pick&& pick) {
  const size_t parts = ParallelPartsFor(items);
  std::vector<std::vector<T*>> picked(parts);
  RunParallelParts(parts, [&](size_t part) {
    const size_t end = items * (part + 1) / parts;
    for (size_t index = items * part / parts; index < end; ++index)
      if (T* item = pick(index)) picked[part].push_back(item);
  });
  if (parts == 1) return std::move(picked.front());
  size_t count = 0;
  for (const std::vector<T*>& part : picked) count += part.size();
  std::vector<T*> joined;
  joined.reserve(count);
  for (const std::vector<T*>& part : picked) joined.insert(joined.end(), part.begin(), part.end());
  return joined;
}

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
  struct Ending;
  void Run() noexcept;
  void WaitForEnd();

  std::function<void()> work_;
  // Set while the work runs on a pooled thread: what tells that it ended.
  std::shared_ptr<Ending> running_;
  std::exception_ptr failure_;
  bool beside_ = false;
};

// The pieces of a job made ahead of the thread that takes them in order,
// such as vertices made for a driver that takes one piece while the next is
// made: a ParallelTask makes piece after piece into a ring of slots, a
// slot at a time, as far ahead as the ring allows; the taker makes itself
// each piece the task has not started by the time it wants it, and while
// it waits for one the task is making, the next one a free slot allows, so
// that neither waits on the other for longer than one piece. With one
// thread to be had, the taker makes every piece.
class PiecesAhead {
 public:
  // make(piece, slot) makes `piece` into `slot`, piece % slots, on either
  // thread. A piece whose making throws on the task's thread is made again
  // by the taker, which sees its exception, if any.
  PiecesAhead(size_t pieces, size_t slots, std::function<void(size_t piece, size_t slot)> make);
  // Stops the task after the piece it is making.
  ~PiecesAhead();
  PiecesAhead(const PiecesAhead&) = delete;
  PiecesAhead& operator=(const PiecesAhead&) = delete;

  // The slot that holds `piece`, made. Pieces are taken in order from 0;
  // taking one hands the slot of every piece before it back to the task.
  size_t Take(size_t piece);

 private:
  static constexpr size_t kNone = static_cast<size_t>(-1);

  void Make();
  // Makes the next piece no thread has started, `lock` let go meanwhile; a
  // piece whose making throws is written to `failed` and stops the task.
  void MakeNext(std::unique_lock<std::mutex>& lock, size_t& failed);

  const size_t pieces_;
  const size_t slots_;
  std::function<void(size_t piece, size_t slot)> make_;
  std::mutex mutex_;
  std::condition_variable changed_;
  // The next piece no thread has started; the piece the taker wants; what
  // each slot holds made; the piece the task failed to make.
  size_t started_ = 0;
  size_t wanted_ = 0;
  std::vector<size_t> made_;
  size_t failed_ = kNone;
  // The piece the taker failed to make ahead of the one it wanted.
  size_t takerFailed_ = kNone;
  bool stop_ = false;
  std::thread::id taker_;
  std::optional<ParallelTask> task_;
};

}  // namespace mirova::utils
