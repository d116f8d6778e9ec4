#include "common/serialization/zip/zip_entry_stream.h"

#include <minizip/unzip.h>
#include <sys/mman.h>

#include <algorithm>
#include <thread>
#include <utility>

#include "common/serialization/zip/zip_file_functions.h"
#include "common/utils/large_blocks.h"
#include "common/utils/parallel_parts.h"

// Older headers lack the flag the system has had since 5.7.
#ifndef MREMAP_DONTUNMAP
#define MREMAP_DONTUNMAP 4
#endif

namespace mirova::zip {

namespace {

// Entries are inflated this much at a time; the reader of a stream waits
// for no more than one such piece.
constexpr size_t kInflatePiece = size_t{1} << 18;
// The most that deflate makes of one byte: its longest match (258 bytes)
// coded in two bits, about 1032 to 1.
constexpr uint64_t kLargestInflateRatio = 1032;
// Memory passed by the reader goes back in whole huge pages, which are
// neither split nor half kept.
constexpr uint64_t kGiveBackUnit = uint64_t{2} << 20;

}  // namespace

template <class Bytes>
void SetAsideForEntry(Bytes& bytes, uint64_t expected, uint64_t compressed, uint64_t archiveLength) {
  // The directory's sizes may be forged: no entry's data is longer than the
  // archive (when its length is known), and it inflates to no more than the
  // largest ratio.
  const uint64_t source = archiveLength != 0 ? std::min(compressed, archiveLength) : compressed;
  uint64_t bound = 0;
  if (__builtin_mul_overflow(source, kLargestInflateRatio, &bound)) bound = expected;
  bytes.clear();
  bytes.reserve(static_cast<size_t>(std::min(expected, bound)) + 1);
  // A model's body of hundreds of megabytes would otherwise be faulted in a
  // small page at a time as the pieces arrive.
  utils::AdviseHugePages(bytes.data(), bytes.capacity());
}

template <class Bytes>
InflateEnd InflateOpenEntry(void* zip, Bytes& bytes, uint64_t expected,
                            const std::function<bool(uint64_t size)>& arrived) {
  const unzFile handle = static_cast<unzFile>(zip);
  // Never grown past what was set aside, so the data stays where a reader
  // on another thread looks for it.
  const size_t room = bytes.capacity();
  bool ok = true;
  bool stopped = false;
  while (ok) {
    const uint64_t left = expected - bytes.size();
    // One byte more than recorded is asked for at the end, to notice longer
    // data, outside the vector: it must not grow past the recorded size.
    if (left == 0) {
      uint8_t extra = 0;
      ok = unzReadCurrentFile(handle, &extra, 1) == 0;
      break;
    }
    const size_t at = bytes.size();
    // A plain vector zero-fills what each read may write just before it is
    // written over, while it is still in the cache; InflatedBytes leaves it
    // as it is. No room left: more than the compressed data can inflate to,
    // which only a damaged stream claims.
    const size_t want = static_cast<size_t>(std::min<uint64_t>({left, kInflatePiece, room - at}));
    if (want == 0) {
      ok = false;
      break;
    }
    bytes.resize(at + want);
    const int got = unzReadCurrentFile(handle, bytes.data() + at, static_cast<unsigned>(want));
    bytes.resize(at + static_cast<size_t>(std::max(got, 0)));
    if (got < 0 || static_cast<uint64_t>(got) > left) {
      ok = false;
      break;
    }
    if (got == 0) break;
    if (!arrived(bytes.size())) {
      stopped = true;
      break;
    }
  }
  // The library compares the CRC-32 only when the whole entry was read.
  const int closed = unzCloseCurrentFile(handle);
  if (stopped) return InflateEnd::kStopped;
  if (ok && bytes.size() == expected && closed == UNZ_CRCERROR) return InflateEnd::kFailedCrc;
  if (!ok || bytes.size() != expected || closed != UNZ_OK) return InflateEnd::kDamaged;
  return InflateEnd::kWhole;
}

template void SetAsideForEntry(std::vector<uint8_t>&, uint64_t, uint64_t, uint64_t);
template void SetAsideForEntry(InflatedBytes&, uint64_t, uint64_t, uint64_t);
template InflateEnd InflateOpenEntry(void*, std::vector<uint8_t>&, uint64_t,
                                     const std::function<bool(uint64_t size)>&);
template InflateEnd InflateOpenEntry(void*, InflatedBytes&, uint64_t, const std::function<bool(uint64_t size)>&);

ZipEntryStream::ZipEntryStream(std::unique_ptr<ZipFileFunctions> view, void* zip, uint64_t expected,
                               uint64_t compressed, uint64_t archiveLength)
    : view_(std::move(view)), zip_(zip), expected_(expected) {
  SetAsideForEntry(bytes_, expected, compressed, archiveLength);
  data_ = bytes_.data();
  // Only whole units inside the memory set aside go back: the first one
  // starts at the first boundary, past the allocator's own header.
  const auto address = reinterpret_cast<uintptr_t>(data_);
  givenBack_ = std::min<uint64_t>(((address + kGiveBackUnit - 1) & ~(kGiveBackUnit - 1)) - address, expected_);
  givenBackFrom_ = givenBack_;
  task_ = std::make_unique<utils::ParallelTask>([this, owner = std::this_thread::get_id()] {
    Inflate(std::this_thread::get_id() != owner);
  });
}

ZipEntryStream::~ZipEntryStream() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  moved_.notify_all();
  task_.reset();
  unzClose(static_cast<unzFile>(zip_));
}

void ZipEntryStream::Inflate(bool beside) {
  const InflateEnd end =
      InflateOpenEntry(zip_, bytes_, expected_, [this, beside](uint64_t size) { return Arrived(size, beside); });
  {
    std::lock_guard lock(mutex_);
    whole_ = end == InflateEnd::kWhole;
    failedCrc_ = end == InflateEnd::kFailedCrc;
    // Bytes of a damaged stream are not to be read, even those that came.
    if (!whole_) ready_.store(0, std::memory_order_release);
    ended_ = true;
  }
  arrived_.notify_all();
}

bool ZipEntryStream::Arrived(uint64_t size, bool mayWait) {
  uint64_t passed = 0;
  bool stop = false;
  {
    std::unique_lock lock(mutex_);
    ready_.store(size, std::memory_order_release);
    arrived_.notify_all();
    // The reader tells where it is well before it reaches the window's end,
    // and it is never kept from a byte it waits for.
    if (mayWait) {
      moved_.wait(lock, [&] {
        return stop_ || unpaced_ || size >= expected_ || size < std::max(passed_ + kWindow, wanted_);
      });
    }
    // A reader may skip past what has come; only what has come is ours.
    passed = std::min(passed_, size);
    stop = stop_;
  }
  // Only this thread gives back, and the reader never looks there again.
  const uint64_t upTo = std::max(givenBack_, (passed - std::min(passed, givenBackFrom_)) / kGiveBackUnit *
                                                 kGiveBackUnit + givenBackFrom_);
  for (; givenBack_ < upTo; givenBack_ += kGiveBackUnit) {
    if (!MovePassedUnitAhead(size)) madvise(const_cast<uint8_t*>(data_) + givenBack_, kGiveBackUnit, MADV_DONTNEED);
  }
  mostHeld_ = std::max(mostHeld_, size - (givenBack_ - givenBackFrom_));
  return !stop;
}

bool ZipEntryStream::MovePassedUnitAhead(uint64_t size) {
  // Past what the last piece may have cleared, and not far past what has
  // come: a unit parked there is held until the inflate reaches it.
  const uint64_t from = (size + kInflatePiece - givenBackFrom_ + kGiveBackUnit - 1) / kGiveBackUnit * kGiveBackUnit +
                        givenBackFrom_;
  const uint64_t target = std::max(movedAhead_, from);
  const uint64_t room = (bytes_.capacity() - givenBackFrom_) / kGiveBackUnit * kGiveBackUnit + givenBackFrom_;
  if (target + kGiveBackUnit > std::min<uint64_t>(room, size + kWindow)) return false;
  auto* base = const_cast<uint8_t*>(data_);
  // The unit's pages, as they are, take the place of the untouched room
  // ahead in one step; where they were stays mapped and reads as zeros, as
  // pages given back do. Never a moment without a mapping there, which
  // another thread's new mapping could take. A system without the move
  // keeping its source gives the pages back.
  if (mremap(base + givenBack_, kGiveBackUnit, kGiveBackUnit, MREMAP_MAYMOVE | MREMAP_FIXED | MREMAP_DONTUNMAP,
             base + target) == MAP_FAILED)
    return false;
  movedAhead_ = target + kGiveBackUnit;
  movedBytes_ += kGiveBackUnit;
  return true;
}

void ZipEntryStream::Pass(uint64_t position) {
  {
    std::lock_guard lock(mutex_);
    if (position <= passed_) return;
    passed_ = std::min(position, expected_);
  }
  moved_.notify_all();
}

uint64_t ZipEntryStream::WaitFor(uint64_t end) {
  const uint64_t ready = ready_.load(std::memory_order_acquire);
  if (ready >= end) return ready;
  std::unique_lock lock(mutex_);
  if (end > wanted_) {
    wanted_ = end;
    moved_.notify_all();
  }
  arrived_.wait(lock, [&] { return ended_ || ready_.load(std::memory_order_relaxed) >= end; });
  return ready_.load(std::memory_order_acquire);
}

void ZipEntryStream::Unpace() {
  {
    std::lock_guard lock(mutex_);
    unpaced_ = true;
  }
  moved_.notify_all();
}

bool ZipEntryStream::Finish() {
  Unpace();
  task_->Wait();
  return whole_;
}

InflatedBytes ZipEntryStream::TakeBytes() {
  Unpace();
  task_->Wait();
  if (!whole_ || givenBack_ != givenBackFrom_) return {};
  ready_.store(0, std::memory_order_relaxed);
  data_ = nullptr;
  return std::move(bytes_);
}

}  // namespace mirova::zip
