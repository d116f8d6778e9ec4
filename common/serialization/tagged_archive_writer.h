// Builds a tagged binary archive in memory: nested records of tag, size and payload, with object ids.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "common/serialization/tagged_archive_exception.h"
#include "common/utils/flat_key_index.h"
#include "common/utils/ustring.h"

namespace mirova::tagged_archive {

static_assert(std::endian::native == std::endian::little,
              "the tagged archive stores its integers in host order");

// Record layout: u16 tag, u32 payload size, payload. Containers are written
// in place and their sizes patched when they close, so nothing is buffered
// twice. Leaf writers are inline: an archive of millions of small leaves
// costs a bounds check and a few stores per leaf.
class TaggedArchiveWriter {
 public:
  TaggedArchiveWriter() = default;
  virtual ~TaggedArchiveWriter();
  TaggedArchiveWriter(const TaggedArchiveWriter&) = delete;
  TaggedArchiveWriter& operator=(const TaggedArchiveWriter&) = delete;

  // The text the log shows for an open tag; empty here, formats say more.
  virtual utils::mirova_ustring DescribeTag(uint16_t tag, uint64_t sizeFieldPosition) const;

  // --- the output -------------------------------------------------------------
  uint64_t GetBytesWritten() const { return written_; }
  // The bytes written, valid until the next write.
  const uint8_t* GetData() const { return buffer_; }
  // Hands over the bytes written; the writer's output is empty afterwards.
  std::vector<uint8_t> TakeOutput();
  // Back to an empty archive; the storage is kept for the next one.
  void Reset();
  const utils::mirova_ustring& GetLog() const { return log_; }

  // --- raw writers ------------------------------------------------------------
  void WriteBytes(const void* data, size_t count) {
    if (count == 0) return;
    std::memcpy(Room(count), data, count);
    written_ += count;
  }
  // Overwrites bytes already written.
  void WriteBytesAt(uint64_t position, const void* data, size_t count);
  void WriteByte(uint8_t value) { WriteValue(value); }
  void WriteUInt16(uint16_t value) { WriteValue(value); }
  void WriteUInt32(uint32_t value) { WriteValue(value); }
  void WriteUInt64(uint64_t value) { WriteValue(value); }
  void WriteFloat(float value) { WriteValue(value); }
  void WriteDouble(double value) { WriteValue(value); }
  // The `count` (at most 8) low bytes of the value, least significant first.
  void WriteLowBytes(uint64_t value, unsigned count) {
    if (count > 8) count = 8;
    WriteBytes(&value, count);
  }
  void WriteStringBytes(std::string_view text) { WriteBytes(text.data(), text.size()); }
  // Returns the position after the value.
  uint64_t WriteUInt32At(uint64_t position, uint32_t value) {
    WriteBytesAt(position, &value, 4);
    return position + 4;
  }

  // --- records ----------------------------------------------------------------
  void WriteTagHeader(uint16_t tag, uint64_t size) {
    if (size > UINT32_MAX) Fail("Tag size too large");
    uint8_t* out = Room(6);
    const uint32_t size32 = static_cast<uint32_t>(size);
    std::memcpy(out, &tag, 2);
    std::memcpy(out + 2, &size32, 4);
    written_ += 6;
  }
  void WriteEmptyTag(uint16_t tag) { WriteTagHeader(tag, 0); }
  void WriteTagBegin(uint16_t tag) {
    WriteUInt16(tag);
    openTags_.push_back({tag, written_});
    WriteUInt32(0);
  }
  void WriteTagEnd(uint16_t tag);

  // --- leaves -----------------------------------------------------------------
  void WriteTaggedBytes(uint16_t tag, size_t count, const void* bytes) {
    WriteTagHeader(tag, count);
    WriteBytes(bytes, count);
  }
  void WriteTaggedByteRange(uint16_t tag, const std::vector<uint8_t>& bytes) {
    WriteTaggedBytes(tag, bytes.size(), bytes.data());
  }
  void WriteTaggedString(uint16_t tag, std::string_view text) {
    WriteTaggedBytes(tag, text.size(), text.data());
  }
  void WriteTaggedBool(uint16_t tag, bool value) { WriteTaggedValue<uint8_t>(tag, value ? 1 : 0); }
  void WriteTaggedByte(uint16_t tag, uint8_t value) { WriteTaggedValue(tag, value); }
  void WriteTaggedInt16(uint16_t tag, int16_t value) { WriteTaggedValue(tag, value); }
  void WriteTaggedUInt16(uint16_t tag, uint16_t value) { WriteTaggedValue(tag, value); }
  void WriteTaggedInt32(uint16_t tag, int32_t value) { WriteTaggedValue(tag, value); }
  void WriteTaggedUInt32(uint16_t tag, uint32_t value) { WriteTaggedValue(tag, value); }
  void WriteTaggedFloat(uint16_t tag, float value) { WriteTaggedValue(tag, value); }
  void WriteTaggedDouble(uint16_t tag, double value) { WriteTaggedValue(tag, value); }

  // --- ids ----------------------------------------------------------------------
  // Bytes an id needs: 0 for 0, else its significant low bytes.
  static unsigned IdSize(uint64_t id) { return (static_cast<unsigned>(std::bit_width(id)) + 7) / 8; }
  void WriteTaggedId(uint16_t tag, uint64_t id) {
    const unsigned count = IdSize(id);
    uint8_t* out = Room(6 + 8);
    const uint32_t size = count;
    std::memcpy(out, &tag, 2);
    std::memcpy(out + 2, &size, 4);
    std::memcpy(out + 6, &id, 8);  // room for all 8; only `count` are kept
    written_ += 6 + count;
  }
  void WriteTaggedIdList(uint16_t tag, const std::vector<uint64_t>& ids);

  void RegisterObjectID(uint64_t id);
  // An object's own id: non-zero and written only once.
  void WriteTaggedObjectID(uint16_t tag, uint64_t id);
  // A reference to an object whose id was written before.
  void WriteTaggedReferenceID(uint16_t tag, uint64_t id);
  void WriteTaggedReferenceIDVector(uint16_t tag, const std::vector<uint64_t>& ids);

 protected:
  // Logs the message with the open tags and throws it.
  [[noreturn]] void Fail(const char* message);
  // Adds a line to the log without throwing, for failures raised elsewhere.
  void AppendToLog(const utils::mirova_ustring& line) {
    log_ += u"\n";
    log_ += line;
  }

 private:
  struct OpenTag {
    uint16_t tag;
    uint64_t sizeFieldPosition;
  };

  // Space for `count` more bytes at the end of the output.
  uint8_t* Room(size_t count) {
    if (capacity_ - written_ < count) Grow(count);
    return buffer_ + written_;
  }
  void Grow(size_t count);
  utils::mirova_ustring DumpTagStack() const;

  template <class T>
  void WriteValue(T value) {
    std::memcpy(Room(sizeof(T)), &value, sizeof(T));
    written_ += sizeof(T);
  }
  template <class T>
  void WriteTaggedValue(uint16_t tag, T value) {
    uint8_t* out = Room(6 + sizeof(T));
    const uint32_t size = sizeof(T);
    std::memcpy(out, &tag, 2);
    std::memcpy(out + 2, &size, 4);
    std::memcpy(out + 6, &value, sizeof(T));
    written_ += 6 + sizeof(T);
  }

  // Grown ahead of the bytes written, which are the first `written_` bytes;
  // never cleared. Small, it is the heap's; large, pages mapped for it
  // alone, which grow by remapping them: a model's body of hundreds of
  // megabytes is never copied as it grows.
  uint8_t* buffer_ = nullptr;
  bool mapped_ = false;
  size_t capacity_ = 0;
  uint64_t written_ = 0;
  // The ids written as objects' own. A model counts its ids up from one, so
  // those below a bound that grows with their number are bits in a flat
  // array, one load to look up where a hash would miss the cache; any
  // others are hashed.
  class WrittenIds {
   public:
    // False when the id is there already.
    bool Insert(uint64_t id);
    bool Contains(uint64_t id) const {
      if (id < bits_.size() * 64 && (bits_[id / 64] >> (id % 64) & 1) != 0) return true;
      return !others_.Empty() && others_.Contains(id);
    }
    void Clear();

   private:
    std::vector<uint64_t> bits_;
    FlatKeyIndex<uint64_t> others_;
    size_t count_ = 0;
  };

  std::vector<OpenTag> openTags_;
  WrittenIds writtenIds_;
  utils::mirova_ustring log_;
};

}  // namespace mirova::tagged_archive
