// An entry of a zip archive inflated on a thread of its own while its reader
// takes the bytes as they come.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "common/serialization/arriving_input.h"
#include "common/utils/default_init_allocator.h"

namespace mirova::utils {
class ParallelTask;
}

namespace mirova::zip {

class ZipFileFunctions;

// An inflated entry's bytes, made without zeros first: each read writes
// every byte it counts, and those it leaves are dropped again.
using InflatedBytes = std::vector<uint8_t, utils::DefaultInitAllocator<uint8_t>>;

// Memory for the whole entry is set aside before the inflate starts and
// never moves, so the reader reads in place: no more than the recorded size,
// nor than the compressed data can inflate to (a size that lies costs no
// more). The thread stops at the first damage, or when the stream goes;
// data that ends early, runs past the recorded size or fails its CRC-32
// ends the stream unfinished.
//
// A reader that reads once, front to back, tells how far it has come
// (Pass): the inflate then stays no more than kWindow bytes ahead of it (or
// of the furthest byte it waits for) and gives back the memory of the whole
// huge pages it has passed, so that a body of hundreds of megabytes is never
// held whole beside the model it builds. Most of them it moves, as they
// are, into the room just ahead of what has come, so that the body is
// inflated into pages already made: each fresh page would be faulted in
// and cleared by the system first. An inflate on the caller's own
// thread (one thread allowed) cannot wait for its reader and runs whole.
class ZipEntryStream : public serialization::ArrivingInput {
 public:
  static constexpr uint64_t kWindow = uint64_t{8} << 20;

  ~ZipEntryStream() override;
  ZipEntryStream(const ZipEntryStream&) = delete;
  ZipEntryStream& operator=(const ZipEntryStream&) = delete;

  const uint8_t* Data() const override { return data_; }
  uint64_t Size() const override { return expected_; }
  uint64_t WaitFor(uint64_t end) override;
  void Pass(uint64_t position) override;

  // Waits for the inflate to end, which then no longer waits for the
  // reader; true when exactly the recorded size arrived and matched its
  // CRC-32.
  bool Finish();
  // After Finish: the data inflated whole but did not match its CRC-32.
  bool FailedCrc() const { return failedCrc_; }
  // After a successful Finish: the bytes, leaving the stream empty; none
  // once some were given back.
  InflatedBytes TakeBytes();
  // After Finish: the most bytes the stream held at once, from the first
  // not given back to the last that had arrived.
  uint64_t MostHeld() const { return mostHeld_; }
  // After Finish: the bytes of memory the reader had passed that the inflate
  // filled again in place of fresh pages.
  uint64_t MovedAhead() const { return movedBytes_; }

 private:
  friend class ZipReader;

  // Takes over an archive handle on the view with the entry opened; starts
  // the inflate (see utils::ParallelTask for where it runs).
  ZipEntryStream(std::unique_ptr<ZipFileFunctions> view, void* zip, uint64_t expected, uint64_t compressed,
                 uint64_t archiveLength);
  // `beside`: on a thread of its own, which may wait for the reader.
  void Inflate(bool beside);
  // On the inflate's thread, once `size` bytes have arrived: gives back what
  // the reader passed and, when it may, waits for the reader to come within
  // the window. False when the stream goes.
  bool Arrived(uint64_t size, bool mayWait);
  // Stops the inflate from waiting for the reader.
  void Unpace();
  // On the inflate's thread, once `size` bytes have arrived: moves the whole
  // unit the reader passed at the memory given back so far into the room
  // ahead of the inflate, whose next pieces are then written into pages
  // already made rather than faulted in and cleared by the system; false
  // when there is no room for it within the window.
  bool MovePassedUnitAhead(uint64_t size);

  std::unique_ptr<ZipFileFunctions> view_;
  void* zip_;
  uint64_t expected_;
  InflatedBytes bytes_;
  const uint8_t* data_ = nullptr;
  std::atomic<uint64_t> ready_{0};
  std::mutex mutex_;
  std::condition_variable arrived_;
  // The inflate waits on this for the reader to move on.
  std::condition_variable moved_;
  // Under the mutex.
  bool stop_ = false;
  bool unpaced_ = false;
  uint64_t passed_ = 0;
  uint64_t wanted_ = 0;
  // The inflate's own: the memory given back, as offsets from the start.
  uint64_t givenBackFrom_ = 0;
  uint64_t givenBack_ = 0;
  // The end of the units moved ahead, and their bytes.
  uint64_t movedAhead_ = 0;
  uint64_t movedBytes_ = 0;
  uint64_t mostHeld_ = 0;
  bool ended_ = false;
  bool whole_ = false;
  bool failedCrc_ = false;
  std::unique_ptr<utils::ParallelTask> task_;
};

// How an inflate into memory ended.
enum class InflateEnd { kWhole, kDamaged, kFailedCrc, kStopped };

// Sets memory aside for an entry that records `expected` bytes and holds
// `compressed` bytes of an archive of `archiveLength`: no more than both
// allow, with one byte more for a caller that ends text with a zero.
// Bytes is std::vector<uint8_t> or InflatedBytes.
template <class Bytes>
void SetAsideForEntry(Bytes& bytes, uint64_t expected, uint64_t compressed, uint64_t archiveLength);

// Inflates the entry that `zip` (an unzFile) has open into `bytes`, within
// the memory set aside, and closes it. `arrived` is told each time more is
// there and answers false to stop.
template <class Bytes>
InflateEnd InflateOpenEntry(void* zip, Bytes& bytes, uint64_t expected,
                            const std::function<bool(uint64_t size)>& arrived);

}  // namespace mirova::zip
