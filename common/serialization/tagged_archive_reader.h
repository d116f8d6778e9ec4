// Reads a tagged binary archive held in memory: nested records, exact-size leaves, skipping and object ids.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "common/serialization/arriving_input.h"
#include "common/serialization/tagged_archive_exception.h"
#include "common/utils/ustring.h"
#include "common/utils/zeroed_allocator.h"

namespace mirova::tagged_archive {

static_assert(std::endian::native == std::endian::little,
              "the tagged archive stores its integers in host order");

// Every read is checked against the end of the input, and every container
// opened against the end of its parent, so a damaged or hostile archive ends
// in a TaggedArchiveException, never in a read outside the input. Sizes are
// unsigned 32-bit values throughout.
class TaggedArchiveReader {
 private:
  // The object read under an id. Writers number objects from 1 up, so ids
  // below a limit that the input's size bounds (an id record takes more than
  // 16 bytes with what it names) sit in a table indexed by id, grown as they
  // come; any other id goes to the map. A crafted id can make the table no
  // larger than the input.
  // One pointer a slot, for millions of ids: the object, a mark for an
  // object mapped as null, or null for an id not mapped.
  struct ObjectSlot {
    void* stored = nullptr;
    bool Mapped() const { return stored != nullptr; }
    void* Object() const { return stored == &mappedNull ? nullptr : stored; }
    static ObjectSlot Of(void* object) { return ObjectSlot{object != nullptr ? object : &mappedNull}; }
    static inline char mappedNull = 0;
  };

 public:
  // The objects a part resolves through while its whole reader goes on
  // mapping ids: those of the table of ids as it was when taken, each read
  // as a whole pointer, so that one mapped meanwhile reads as mapped or not.
  class ObjectsView {
    friend class TaggedArchiveReader;
    ObjectSlot* slots_ = nullptr;
    uint64_t count_ = 0;
  };
  ObjectsView ViewObjects() {
    ObjectsView view;
    view.slots_ = denseObjects_.data();
    view.count_ = denseObjects_.size();
    return view;
  }

  // The objects of the table of ids, each under the id that was first
  // mapped to it: what a reader mapped, kept past the reader for the
  // objects that are only ever compared with it after the read.
  class FirstObjects {
   public:
    // Null for an id the table never held.
    const void* At(uint64_t id) const {
      if (!forgotten_.empty()) {
        const auto found = forgotten_.find(id);
        if (found != forgotten_.end()) return found->second;
      }
      return id < slots_.size() ? slots_[id].Object() : nullptr;
    }

   private:
    friend class TaggedArchiveReader;
    std::vector<ObjectSlot, utils::ZeroedAllocator<ObjectSlot>> slots_;
    std::unordered_map<uint64_t, const void*> forgotten_;
  };
  // Takes the table of ids, whose ids the reader no longer maps: done once
  // the archive is read.
  FirstObjects TakeFirstObjects();

  // Real archives nest a few dozen tags at most.
  static constexpr size_t kMaxOpenTags = 256;

  // Takes over the caller's bytes, leaving its vector empty.
  explicit TaggedArchiveReader(std::vector<uint8_t>& input);
  explicit TaggedArchiveReader(std::vector<uint8_t>&& input);
  // Reads input that is still arriving, which must outlive the reader: a
  // read waits for its bytes, and fails when they never come. The reader
  // reads it once, front to back, and tells it now and then how far it has
  // come (ArrivingInput::Pass).
  explicit TaggedArchiveReader(serialization::ArrivingInput& input);
  // A part of another reader's input, for records read on another thread:
  // the same bytes up to `end`, which must have arrived, a tag stack and log
  // of its own, and references resolved through the view of the other
  // reader's objects alone (ids below a limit the input's size sets). What
  // such a reader cannot tell as the other would (an id it has not got,
  // mapping or forgetting ids) fails, for the record to be read again by the
  // other reader.
  TaggedArchiveReader(const TaggedArchiveReader& whole, const ObjectsView& objects, uint64_t end);
  virtual ~TaggedArchiveReader() = default;
  TaggedArchiveReader(const TaggedArchiveReader&) = delete;
  TaggedArchiveReader& operator=(const TaggedArchiveReader&) = delete;

  // The text the log shows for an open tag; empty here, formats say more.
  virtual utils::mirova_ustring DescribeTag(uint16_t tag, uint64_t sizeFieldPosition) const;

  uint64_t GetPosition() const { return position_; }
  uint64_t GetSize() const { return size_; }
  // Reads from the start again; not for an input still arriving.
  void Reset();
  // A part's next record starts there, with no tag open.
  void MoveTo(uint64_t position);
  bool IsPart() const { return whole_ != nullptr; }
  // Inside the innermost open tag: the children before `position` were
  // read elsewhere (by parts), and the next one is announced from there.
  void ContinueChildrenAt(uint16_t parentTag, uint64_t position);
  // The children of the innermost open tag from `from` (a child's start at
  // or after the position) on that lie whole within the next `count` bytes,
  // waited for: the start of each whose tag is `childTag`, appended to
  // `starts`. Answers where the last of them ends (`from` when none does);
  // the position stays, and the input keeps what lies after it.
  uint64_t ListChildrenAhead(uint16_t parentTag, uint16_t childTag, uint64_t from, uint64_t count,
                             std::vector<uint64_t>& starts);
  uint64_t GetTagEnd(uint16_t parentTag) { return InnermostTag(parentTag).End(); }
  const utils::mirova_ustring& GetLog() const { return log_; }

  // --- containers ---------------------------------------------------------------
  void BeginTag(uint16_t tag) {
    // Readers recurse per open tag; a crafted file must not run them out of stack.
    if (openTags_.size() >= kMaxOpenTags) Fail("Tags nested too deeply");
    const uint32_t size = ExpectTag(tag);
    const uint64_t sizeFieldPosition = position_ - 4;
    const uint64_t limit = openTags_.empty() ? size_ : std::min(size_, openTags_.back().End());
    if (sizeFieldPosition + 4 + size > limit) Fail("Nested tag size too large");
    openTags_.push_back({tag, sizeFieldPosition, size, kNone});
  }
  // The position must be exactly at the tag's end.
  void EndTag(uint16_t tag);
  void SkipToEndOfTag(uint16_t tag);
  // Announces the next child of the innermost open tag without consuming it;
  // a child announced before and left unread is skipped first.
  bool NextChild(uint16_t parentTag, uint16_t& childTag) {
    OpenTag& parent = InnermostTag(parentTag);
    return NextChildWithin(parent.lastChild, parent.End(), childTag, nullptr);
  }
  bool NextChild(uint16_t parentTag, uint16_t& childTag, uint32_t& childSize) {
    OpenTag& parent = InnermostTag(parentTag);
    return NextChildWithin(parent.lastChild, parent.End(), childTag, &childSize);
  }
  bool NextTopLevelChild(uint16_t& childTag);
  bool NextTopLevelChild(uint16_t& childTag, uint32_t& childSize);

  // --- record headers -------------------------------------------------------------
  // Reads the header of a record with this tag; the position is left at the payload.
  uint32_t ExpectTag(uint16_t tag) {
    // A body's records are millions of small ones: one check for the header
    // where it has arrived whole.
    if (Ready(6)) {
      uint16_t read = 0;
      uint32_t size = 0;
      std::memcpy(&read, data_ + position_, 2);
      position_ += 2;
      if (read != tag) Fail("Unexpected tag");
      std::memcpy(&size, data_ + position_, 4);
      position_ += 4;
      return size;
    }
    if (ReadUInt16() != tag) Fail("Unexpected tag");
    return ReadUInt32();
  }
  void ExpectTagAndSize(uint16_t tag, uint32_t size) {
    if (ExpectTag(tag) != size) Fail("Invalid size encountered");
  }
  void SkipTag(uint16_t tag) { Skip(ExpectTag(tag)); }

  // --- leaves -----------------------------------------------------------------------
  bool ReadTaggedBool(uint16_t tag) { return ReadTaggedValue<uint8_t>(tag) != 0; }
  uint8_t ReadTaggedByte(uint16_t tag) { return ReadTaggedValue<uint8_t>(tag); }
  int16_t ReadTaggedInt16(uint16_t tag) { return ReadTaggedValue<int16_t>(tag); }
  uint16_t ReadTaggedUInt16(uint16_t tag) { return ReadTaggedValue<uint16_t>(tag); }
  int32_t ReadTaggedInt32(uint16_t tag) { return ReadTaggedValue<int32_t>(tag); }
  uint32_t ReadTaggedUInt32(uint16_t tag) { return ReadTaggedValue<uint32_t>(tag); }
  float ReadTaggedFloat(uint16_t tag) { return ReadTaggedValue<float>(tag); }
  double ReadTaggedDouble(uint16_t tag) { return ReadTaggedValue<double>(tag); }
  // Exactly `count` bytes.
  void ReadTaggedBytes(uint16_t tag, size_t count, void* buffer);
  // Leaves of any size; the output's storage is reused.
  void ReadTaggedByteVector(uint16_t tag, std::vector<uint8_t>& bytes);
  void ReadTaggedString(uint16_t tag, std::string& text);

  // --- ids --------------------------------------------------------------------------
  uint64_t ReadTaggedId(uint16_t tag) { return ReadUInt64Bytes(ExpectTag(tag)); }
  void ReadTaggedIdVector(uint16_t tag, std::vector<uint64_t>& ids);
  // Reads an object's own id and maps it to the object.
  uint64_t ReadTaggedObjectID(uint16_t tag, void* object);
  void AddObjectID(uint64_t id, void* object);
  // The object read under the id; null for a forgotten id.
  void* ResolveReference(uint64_t id);
  void* ReadTaggedReference(uint16_t tag) { return ResolveReference(ReadTaggedId(tag)); }
  void ReadTaggedReferenceVector(uint16_t tag, std::vector<void*>& objects);
  // The objects under the ids of a list record, in order, each given to
  // `take` once `room(count)` has been told how many there are. Every id is
  // resolved before the first is taken, so a record that fails fails as
  // ReadTaggedReferenceVector would, with nothing taken; the ids are then
  // read again where they lie, in place of a list of millions of objects.
  // `take` may neither map nor forget ids.
  template <class Room, class Take>
  void ReadTaggedReferences(uint16_t tag, Room&& room, Take&& take) {
    const uint64_t start = position_;
    room(ResolveTaggedReferences(tag, nullptr));
    position_ = start;
    size_t hint = 0;
    ForEachTaggedId(tag, hint, [&](uint64_t id) { take(ResolveReference(id)); });
  }
  // The objects of a list record that ReadTaggedReferencesInParts has read
  // through once, cut into parts that threads may take at once, each in
  // the list's order.
  class ReferenceParts {
   public:
    size_t Count() const { return starts_.size() - 1; }
    // The list's position of the part's first object, and the end's for
    // the part after the last.
    size_t First(size_t part) const { return starts_[part].ordinal; }
    // Calls take(object) for each object of the part, which it may do while
    // another thread does the same for another part.
    template <class Take>
    void ForEach(size_t part, Take&& take) const {
      for (uint64_t at = starts_[part].position; at != starts_[part + 1].position;)
        take(reader_->ResolveRead(reader_->IdAt(at)));
    }

   private:
    friend class TaggedArchiveReader;
    struct Start {
      uint64_t position;
      size_t ordinal;
    };
    const TaggedArchiveReader* reader_ = nullptr;
    std::vector<Start> starts_;
  };
  // As ReadTaggedReferences, for lists of millions: once room(count) has been
  // told how many there are, takeParts(parts) is given them in parts (where
  // the list is long enough to be worth more than one thread). When it
  // answers false, having taken nothing, or is not asked, take(object) is
  // given each in turn as ReadTaggedReferences would. The ids are resolved
  // first either way; neither may map nor forget ids.
  template <class Room, class TakeParts, class Take>
  void ReadTaggedReferencesInParts(uint16_t tag, Room&& room, TakeParts&& takeParts, Take&& take) {
    const uint64_t start = position_;
    ReferenceParts parts;
    IdMarks marks;
    const size_t count = ResolveTaggedReferences(tag, &marks);
    room(count);
    MarkReferenceParts(count, marks, parts);
    if (!parts.starts_.empty() && takeParts(static_cast<const ReferenceParts&>(parts))) return;
    const uint64_t end = position_;
    position_ = start;
    size_t hint = 0;
    ForEachTaggedId(tag, hint, [&](uint64_t id) { take(ResolveReference(id)); });
    position_ = end;
  }
  void ForgetObjectID(uint64_t id);
  // Forgets every id mapped to one of the objects, for objects that go away
  // while the archive is still read.
  void ForgetObjects(const std::unordered_set<const void*>& objects);
  bool IsForgottenID(uint64_t id) const {
    if (whole_ != nullptr) FailInPart();
    return forgottenIds_.contains(id);
  }
  // Whether an object is read under the id now.
  bool IsMappedID(uint64_t id) const;
  // Whether the table of ids holds the object under the id as the first
  // the id was mapped to, which TakeFirstObjects will tell.
  bool HoldsFirst(uint64_t id, const void* object) const {
    return id < denseObjects_.size() && object != nullptr && denseObjects_[id].stored == object &&
           !IsForgottenID(id);
  }

  // --- raw readers --------------------------------------------------------------------
  uint8_t ReadByte() { return ReadValue<uint8_t>(); }
  uint16_t ReadUInt16() { return ReadValue<uint16_t>(); }
  uint32_t ReadUInt32() { return ReadValue<uint32_t>(); }
  uint64_t ReadUInt64() { return ReadValue<uint64_t>(); }
  float ReadFloat() { return ReadValue<float>(); }
  double ReadDouble() { return ReadValue<double>(); }
  void ReadBytes(void* buffer, size_t count) {
    Need(count);
    if (count != 0) std::memcpy(buffer, data_ + position_, count);
    position_ += count;
  }
  // `count` bytes, least significant first; more than 8 cannot be a 64-bit value.
  uint64_t ReadUInt64Bytes(size_t count) {
    if (count > 8) Fail("Invalid size encountered");
    uint64_t value = 0;
    // Eight bytes read at once and the ones past the value masked off, where
    // they have arrived: no copy of a length known only now.
    if (Ready(8)) {
      std::memcpy(&value, data_ + position_, 8);
      position_ += count;
      return count == 8 ? value : value & ((uint64_t{1} << (8 * count)) - 1);
    }
    ReadBytes(&value, count);
    return value;
  }
  void ReadStringBytes(size_t count, std::string& text);

 protected:
  // Logs the message with the open tags and throws it.
  [[noreturn]] void Fail(const char* message);
  // What a part cannot answer as its whole reader would.
  [[noreturn]] static void FailInPart();

 private:
  static constexpr uint64_t kNone = UINT64_MAX;

  // Calls f with each id of a list record; hint is set, before the first
  // call, to the room worth reserving for them.
  template <class F>
  void ForEachTaggedId(uint16_t tag, size_t& hint, F&& f) {
    uint64_t remaining = ExpectTag(tag);
    // A component lists millions, and a list grown by doubling would copy and
    // fault them in again at each step. A written id takes its length byte and at
    // least one more; room reserved beyond the list's end is never touched.
    // The input still to come bounds the hint, so a record's size cannot ask
    // for more.
    hint = static_cast<size_t>(std::min(remaining, size_ - std::min(size_, position_)) / 2);
    while (remaining != 0) {
      const uint8_t count = ReadByte();
      f(ReadUInt64Bytes(count));
      if (remaining < count + 1u) Fail("Size mismatch when reading id vector");
      remaining -= count + 1u;
    }
  }
  // Waits for the input up to `end` to arrive, without failing when it
  // does not: what has come reads without a further wait.
  void HoldAhead(uint64_t end);
  // Where every stride-th id of a list record lies: a few hundred marks
  // however long the list, the stride doubling as they fill.
  struct IdMarks {
    static constexpr size_t kMost = 512;
    std::vector<uint64_t> positions;
    size_t stride = 1;
    void Note(size_t ordinal, uint64_t position);
  };
  // Reads the ids of the list record at the position through, resolving
  // each, so that a record that fails does so before anything is taken, and
  // holds it in the input to be read again. Answers how many there are,
  // leaving the position at the record's end, with their marks where asked.
  size_t ResolveTaggedReferences(uint16_t tag, IdMarks* marks);
  // The parts of a list record of `count` ids, cut at marks; none where one
  // thread would take them all.
  void MarkReferenceParts(size_t count, const IdMarks& marks, ReferenceParts& parts) const;
  // The id written at `at` in a record read through before, moving past it.
  uint64_t IdAt(uint64_t& at) const {
    const uint8_t length = data_[at];
    uint64_t id = 0;
    std::memcpy(&id, data_ + at + 1, length);
    at += 1u + length;
    return id;
  }
  // The object of an id that resolved before, from any thread.
  void* ResolveRead(uint64_t id) const;

  struct OpenTag {
    uint16_t tag;
    uint64_t sizeFieldPosition;
    uint32_t size;
    uint64_t lastChild;
    uint64_t End() const { return sizeFieldPosition + 4 + size; }
  };

  // Whether `count` bytes from the position have arrived.
  bool Ready(size_t count) const { return count <= ready_ && position_ <= ready_ - count; }
  void Need(size_t count) {
    if (!Ready(count)) Await(count);
  }
  // Past what has arrived: the end of the input, or bytes still to come.
  void Await(size_t count);
  void Skip(size_t count) {
    Need(count);
    position_ += count;
  }
  template <class T>
  T ReadValue() {
    Need(sizeof(T));
    T value;
    std::memcpy(&value, data_ + position_, sizeof(T));
    position_ += sizeof(T);
    return value;
  }
  template <class T>
  T ReadTaggedValue(uint16_t tag) {
    ExpectTagAndSize(tag, sizeof(T));
    return ReadValue<T>();
  }
  OpenTag& InnermostTag(uint16_t tag) {
    if (openTags_.empty() || openTags_.back().tag != tag) Fail("Unexpected tag nesting");
    return openTags_.back();
  }
  // Announces the child at the position, after skipping one left unread;
  // `end` bounds the children (the parent's end or the input's).
  bool NextChildWithin(uint64_t& lastChild, uint64_t end, uint16_t& childTag, uint32_t* childSize) {
    if (position_ == lastChild) SkipUnreadChild(end);
    lastChild = position_;
    // A child's whole header must fit in the parent; fewer bytes are stray and
    // are left for EndTag to refuse.
    if (position_ > end || end - position_ < 6) return false;
    // The header lies inside the input, so waiting for all of it fails no
    // input that reading its tag alone would have passed.
    Need(6);
    std::memcpy(&childTag, data_ + position_, 2);
    if (childSize != nullptr) std::memcpy(childSize, data_ + position_ + 2, 4);
    return true;
  }
  // Past the child at the position, which must lie inside its parent.
  void SkipUnreadChild(uint64_t end);
  utils::mirova_ustring DumpTagStack() const;

  std::vector<uint8_t> input_;
  const uint8_t* data_ = nullptr;
  // The position never passes the size.
  uint64_t size_ = 0;
  uint64_t position_ = 0;
  // The bytes that have arrived, all of them unless the input is arriving.
  uint64_t ready_ = 0;
  serialization::ArrivingInput* arriving_ = nullptr;
  uint64_t lastTopLevelChild_ = kNone;
  ObjectSlot* FindSlot(uint64_t id);
  std::vector<OpenTag> openTags_;
  // Slots no id reached read as unmapped, zero, without being written.
  std::vector<ObjectSlot, utils::ZeroedAllocator<ObjectSlot>> denseObjects_;
  std::unordered_map<uint64_t, void*> objects_;
  // With the object the id first held in the table, if any.
  std::unordered_map<uint64_t, const void*> forgottenIds_;
  utils::mirova_ustring log_;
  // For a part, the reader it reads for and the objects it resolves through.
  const TaggedArchiveReader* whole_ = nullptr;
  ObjectsView wholeObjects_;
};

}  // namespace mirova::tagged_archive
