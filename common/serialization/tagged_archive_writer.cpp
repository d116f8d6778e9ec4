/*
 * Builds the archive in one growing buffer, where a container's size field is first written as
 * zero and patched once its payload is complete. Grow may move the storage, first a heap block and
 * from kMappedFrom on a mapping, so a pointer into the buffer holds only until the next write.
 * Begins and ends must nest, as WriteTagEnd closes just the innermost tag on openTags_. An
 * object's id has to be registered before a reference to it is written.
 */
#include "common/serialization/tagged_archive_writer.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>

#include "common/utils/large_blocks.h"

namespace mirova::tagged_archive {

using utils::mirova_ustring;

namespace detail {

void RaiseError(mirova_ustring& log, const char* message, const mirova_ustring& dump) {
  mirova_ustring text;
  text.Format(u"%S: %s", message, dump);
  log += u"\n";
  log += text;
  throw TaggedArchiveException(message);
}

}  // namespace detail

namespace {

// From this size on the output has pages of its own; under the address
// sanitizer it stays on the heap, where overruns are seen.
#if defined(__SANITIZE_ADDRESS__)
constexpr size_t kMappedFrom = SIZE_MAX;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr size_t kMappedFrom = SIZE_MAX;
#else
constexpr size_t kMappedFrom = size_t{1} << 20;
#endif
#else
constexpr size_t kMappedFrom = size_t{1} << 20;
#endif

}  // namespace

TaggedArchiveWriter::~TaggedArchiveWriter() {
  if (mapped_) {
    munmap(buffer_, capacity_);
  } else {
    std::free(buffer_);
  }
}

mirova_ustring TaggedArchiveWriter::DescribeTag(uint16_t, uint64_t) const { return {}; }

mirova_ustring TaggedArchiveWriter::DumpTagStack() const {
  return detail::DumpTagStack(openTags_, [this](uint16_t tag, uint64_t position) {
    return DescribeTag(tag, position);
  });
}

void TaggedArchiveWriter::Fail(const char* message) { detail::RaiseError(log_, message, DumpTagStack()); }

// The bytes are copied out and the storage stays with the writer. Open tags, registered ids and
// the log are untouched; Reset clears those.
std::vector<uint8_t> TaggedArchiveWriter::TakeOutput() {
  std::vector<uint8_t> output(buffer_, buffer_ + written_);
  written_ = 0;
  return output;
}

void TaggedArchiveWriter::Reset() {
  written_ = 0;
  openTags_.clear();
  writtenIds_.Clear();
  log_.clear();
}

void TaggedArchiveWriter::Grow(size_t count) {
  try {
    size_t capacity = capacity_ < 4096 ? 4096 : capacity_;
    while (capacity - written_ < count) {
      // Refused before doubling could pass PTRDIFF_MAX. From an empty writer, a request for 5000
      // bytes goes from 4096 to 8192.
      if (capacity > static_cast<size_t>(PTRDIFF_MAX) / 2) throw std::length_error("tagged archive too large");
      capacity *= 2;
    }
    void* grown = nullptr;
    if (mapped_) {
      grown = mremap(buffer_, capacity_, capacity, MREMAP_MAYMOVE);
    } else if (capacity >= kMappedFrom) {
      grown = mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
      if (grown != MAP_FAILED) {
        // The old block is freed only once the mapping exists, so a failed mapping leaves the
        // bytes written intact.
        if (written_ != 0) std::memcpy(grown, buffer_, written_);
        std::free(buffer_);
        mapped_ = true;
      }
    } else {
      grown = std::realloc(buffer_, capacity);
      // realloc leaves the old block alone when it fails; its null becomes MAP_FAILED so that one
      // test covers the three branches.
      if (grown == nullptr) grown = MAP_FAILED;
    }
    if (grown == MAP_FAILED) throw std::bad_alloc();
    buffer_ = static_cast<uint8_t*>(grown);
    capacity_ = capacity;
    // Hundreds of megabytes of body are written once, front to back: in huge
    // pages, not faulted in a small page at a time.
    if (mapped_) utils::AdviseHugePages(buffer_, capacity_);
  } catch (const std::bad_alloc&) {
    mirova_ustring text;
    text.Format(u"Failed to allocate memory: %s", DumpTagStack());
    log_ += u"\n";
    log_ += text;
    throw;
  } catch (const std::exception& e) {
    mirova_ustring text;
    text.Format(u"%S: %s", e.what(), DumpTagStack());
    log_ += u"\n";
    log_ += text;
    throw;
  } catch (...) {
    mirova_ustring text;
    text.Format(u"Unknown Exception (when writing bytes): %s", DumpTagStack());
    log_ += u"\n";
    log_ += text;
    throw;
  }
}

void TaggedArchiveWriter::WriteBytesAt(uint64_t position, const void* data, size_t count) {
  // Compared by subtraction, which can't wrap once position is known to lie within the output:
  // position 10 and count 4 fail with 12 bytes written, as 4 exceeds 2.
  if (position > written_ || count > written_ - position) Fail("WriteBytesAt parameter error");
  if (count != 0) std::memcpy(buffer_ + position, data, count);
}

void TaggedArchiveWriter::WriteTagEnd(uint16_t tag) {
  if (openTags_.empty() || openTags_.back().tag != tag) Fail("Invalid tag nesting in WriteTagEnd.");
  const uint64_t position = openTags_.back().sizeFieldPosition;
  // A tag left open across TakeOutput can point past the output, and the subtraction below would
  // wrap.
  if (position > written_ || written_ - position < 4) Fail("WriteBytesAt parameter error");
  const uint64_t size = written_ - position - 4;
  // A size that does not fit its field would silently corrupt every record after it.
  if (size > UINT32_MAX) Fail("Tag size too large");
  // Popped after the checks, so that their failures still show this tag in the dump.
  openTags_.pop_back();
  WriteUInt32At(position, static_cast<uint32_t>(size));
}

void TaggedArchiveWriter::WriteTaggedIdList(uint16_t tag, const std::vector<uint64_t>& ids) {
  WriteUInt16(tag);
  const uint64_t sizePosition = written_;
  WriteUInt32(0);
  for (uint64_t id : ids) {
    const unsigned count = IdSize(id);
    // Asked for anew for each id, as growing may move the buffer. Id 0x1234 has 13 bits and is
    // kept as 02 34 12; id 0 is the single byte 00.
    uint8_t* out = Room(1 + 8);
    out[0] = static_cast<uint8_t>(count);
    std::memcpy(out + 1, &id, 8);
    written_ += 1 + count;
  }
  const uint64_t size = written_ - sizePosition - 4;
  if (size > UINT32_MAX) Fail("Tag size too large");
  WriteUInt32At(sizePosition, static_cast<uint32_t>(size));
}

namespace {

// The flat part of the written ids covers at least this many, and at most
// this many times as many as were written: ids far beyond that are hashed.
constexpr uint64_t kDenseIdFloor = uint64_t{1} << 20;
constexpr uint64_t kDenseIdsPerId = 16;

}  // namespace

// The bound rises with count_, so an id hashed early may later fall below it: 2,000,000 inserted
// first is hashed, though from 125,001 ids on the bound is above it. It is not moved, which is why
// Contains looks in both places.
bool TaggedArchiveWriter::WrittenIds::Insert(uint64_t id) {
  if (Contains(id)) return false;
  ++count_;
  if (id < std::max<uint64_t>(kDenseIdFloor, kDenseIdsPerId * count_)) {
    const size_t word = static_cast<size_t>(id / 64);
    if (word >= bits_.size()) bits_.resize(std::max(word + 1, 2 * bits_.size()));
    bits_[word] |= uint64_t{1} << (id % 64);
    return true;
  }
  return others_.Insert(id, 0);
}

void TaggedArchiveWriter::WrittenIds::Clear() {
  std::vector<uint64_t>().swap(bits_);
  others_.Clear();
  count_ = 0;
}

void TaggedArchiveWriter::RegisterObjectID(uint64_t id) {
  if (!writtenIds_.Insert(id)) Fail("Adding an id multiple times.");
}

void TaggedArchiveWriter::WriteTaggedObjectID(uint16_t tag, uint64_t id) {
  if (id == 0) Fail("WriteTaggedObjectID called with a zero id.");
  RegisterObjectID(id);
  WriteTaggedId(tag, id);
}

void TaggedArchiveWriter::WriteTaggedReferenceID(uint16_t tag, uint64_t id) {
  if (id == 0 || !writtenIds_.Contains(id)) Fail("WriteTaggedReferenceID called with zero or unknown id.");
  WriteTaggedId(tag, id);
}

void TaggedArchiveWriter::WriteTaggedReferenceIDVector(uint16_t tag, const std::vector<uint64_t>& ids) {
  // Checked in a pass of its own, so an unknown id fails before any part of the record is written.
  for (uint64_t id : ids) {
    if (id == 0 || !writtenIds_.Contains(id))
      Fail("WriteTaggedReferenceIDVector called with zero or unknown id.");
  }
  WriteTaggedIdList(tag, ids);
}

}  // namespace mirova::tagged_archive
