#include "common/serialization/tagged_archive_reader.h"

#include <algorithm>
#include <atomic>
#include <cstdint>

#include "common/utils/large_blocks.h"
#include "common/utils/parallel_parts.h"

namespace mirova::tagged_archive {

using utils::mirova_ustring;

TaggedArchiveReader::TaggedArchiveReader(std::vector<uint8_t>& input) {
  input_.swap(input);
  data_ = input_.data();
  size_ = input_.size();
  ready_ = size_;
}

TaggedArchiveReader::TaggedArchiveReader(serialization::ArrivingInput& input)
    : data_(input.Data()), size_(input.Size()), arriving_(&input) {}

namespace {
// An arriving input hears where the reader is at least this often, so that
// it can give back what was read and stay a bounded stretch ahead.
constexpr uint64_t kPassStride = uint64_t{1} << 20;
// A child's header is read again after it was announced (NextChild): the
// most the position goes back.
constexpr uint64_t kLookBack = 6;
}  // namespace

void TaggedArchiveReader::Await(size_t count) {
  if (count > size_ - position_) Fail("Read past EOF");
  if (arriving_ != nullptr) {
    arriving_->Pass(position_ - std::min(position_, kLookBack));
    // Back here once the stride is read, even when more has arrived.
    ready_ = std::min(arriving_->WaitFor(position_ + count), position_ + std::max<uint64_t>(count, kPassStride));
  }
  if (count > ready_ || position_ > ready_ - count) Fail("The data ends early or is damaged");
}

TaggedArchiveReader::TaggedArchiveReader(std::vector<uint8_t>&& input) : TaggedArchiveReader(input) {}

TaggedArchiveReader::TaggedArchiveReader(const TaggedArchiveReader& whole, const ObjectsView& objects, uint64_t end)
    : data_(whole.data_), size_(std::min(end, whole.size_)), whole_(&whole), wholeObjects_(objects) {
  ready_ = size_;
}

void TaggedArchiveReader::MoveTo(uint64_t position) {
  openTags_.clear();
  position_ = std::min(position, size_);
}


void TaggedArchiveReader::ContinueChildrenAt(uint16_t parentTag, uint64_t position) {
  OpenTag& parent = InnermostTag(parentTag);
  if (position < position_ || position > parent.End()) Fail("Read past end of tag");
  position_ = position;
  parent.lastChild = kNone;
}

uint64_t TaggedArchiveReader::ListChildrenAhead(uint16_t parentTag, uint16_t childTag, uint64_t from, uint64_t count,
                                               std::vector<uint64_t>& starts) {
  const uint64_t parentEnd = InnermostTag(parentTag).End();
  from = std::max(from, position_);
  if (from >= parentEnd) return from;
  const uint64_t want = from + std::min(count, parentEnd - from);
  HoldAhead(want);
  const uint64_t end = std::min(want, ready_);
  uint64_t at = from;
  // A child that does not fit is left for the reading that refuses it.
  while (end - at >= 6) {
    uint16_t tag = 0;
    uint32_t size = 0;
    std::memcpy(&tag, data_ + at, 2);
    std::memcpy(&size, data_ + at + 2, 4);
    if (size > end - at - 6) break;
    if (tag == childTag) starts.push_back(at);
    at += 6 + uint64_t{size};
  }
  return at;
}

void TaggedArchiveReader::HoldAhead(uint64_t end) {
  if (arriving_ == nullptr) return;
  // Only what lies before the position may go: the input may go on
  // inflating as far as the position lets it.
  arriving_->Pass(position_ - std::min(position_, kLookBack));
  if (end > ready_) ready_ = std::max(ready_, std::min(arriving_->WaitFor(end), end));
}

void TaggedArchiveReader::FailInPart() { throw TaggedArchiveException("Left to the whole reader"); }

mirova_ustring TaggedArchiveReader::DescribeTag(uint16_t, uint64_t) const { return {}; }

mirova_ustring TaggedArchiveReader::DumpTagStack() const {
  return detail::DumpTagStack(openTags_, [this](uint16_t tag, uint64_t position) {
    return DescribeTag(tag, position);
  });
}

void TaggedArchiveReader::Fail(const char* message) {
  // A part's failure is read again by its whole reader, which tells it.
  if (whole_ != nullptr) throw TaggedArchiveException(message);
  detail::RaiseError(log_, message, DumpTagStack());
}

void TaggedArchiveReader::Reset() {
  // What an arriving input has passed may be gone.
  if (arriving_ != nullptr) Fail("An input still arriving is read once");
  position_ = 0;
  openTags_.clear();
  lastTopLevelChild_ = kNone;
  log_.clear();
}

void TaggedArchiveReader::EndTag(uint16_t tag) {
  if (openTags_.empty() || openTags_.back().tag != tag) Fail("Unexpected tag nesting");
  if (position_ != openTags_.back().End()) Fail("Read past end of tag");
  openTags_.pop_back();
}

void TaggedArchiveReader::SkipToEndOfTag(uint16_t tag) {
  if (openTags_.empty() || openTags_.back().tag != tag) Fail("Unexpected tag nesting");
  const uint64_t end = openTags_.back().End();
  if (position_ > end) Fail("Read position already past the end of tag");
  position_ = end;
  openTags_.pop_back();
}

void TaggedArchiveReader::SkipUnreadChild(uint64_t end) {
  ReadUInt16();
  const uint32_t size = ReadUInt32();
  // The skipped child must lie inside its parent: an unchecked size could
  // carry the position outside the parent, or (read as signed) backwards
  // into a loop without end.
  if (position_ > end || size > end - position_) Fail("Nested tag size too large");
  position_ += size;
}

bool TaggedArchiveReader::NextTopLevelChild(uint16_t& childTag) {
  return NextChildWithin(lastTopLevelChild_, size_, childTag, nullptr);
}

bool TaggedArchiveReader::NextTopLevelChild(uint16_t& childTag, uint32_t& childSize) {
  return NextChildWithin(lastTopLevelChild_, size_, childTag, &childSize);
}

void TaggedArchiveReader::ReadTaggedBytes(uint16_t tag, size_t count, void* buffer) {
  if (count > 0 && buffer == nullptr) Fail("Null byte buffer");
  if (ExpectTag(tag) != count) Fail("Invalid size encountered");
  ReadBytes(buffer, count);
}

void TaggedArchiveReader::ReadTaggedByteVector(uint16_t tag, std::vector<uint8_t>& bytes) {
  const uint32_t size = ExpectTag(tag);
  Need(size);
  bytes.assign(data_ + position_, data_ + position_ + size);
  position_ += size;
}

void TaggedArchiveReader::ReadTaggedString(uint16_t tag, std::string& text) {
  ReadStringBytes(ExpectTag(tag), text);
}

void TaggedArchiveReader::ReadStringBytes(size_t count, std::string& text) {
  Need(count);
  text.assign(reinterpret_cast<const char*>(data_ + position_), count);
  position_ += count;
}

void TaggedArchiveReader::ReadTaggedIdVector(uint16_t tag, std::vector<uint64_t>& ids) {
  ids.clear();
  size_t hint = 0;
  ForEachTaggedId(tag, hint, [&](uint64_t id) {
    if (ids.empty()) ids.reserve(hint);
    ids.push_back(id);
  });
}

uint64_t TaggedArchiveReader::ReadTaggedObjectID(uint16_t tag, void* object) {
  const uint64_t id = ReadTaggedId(tag);
  if (id == 0) Fail("Attempt to read object with unknown Id");
  AddObjectID(id, object);
  return id;
}

namespace {
// Each id record (tag, size and at least one byte) comes with the record of
// what it names: more than 16 bytes of input per object.
constexpr uint64_t kInputBytesPerDenseId = 16;

// The tables of ids and objects of a large body fill tens of megabytes in
// order: in huge pages, made ahead on another thread where a load has one
// for it, a stretch each time the table has filled the last one.
constexpr size_t kEntriesMadeAhead = utils::kTablePagesAhead / 2 / sizeof(void*);

template <class Table>
void ReserveTable(Table& table, size_t count) {
  table.reserve(count);
  utils::AdviseHugePages(table.data(), table.capacity() * sizeof(table[0]));
  utils::MakeTablePagesAhead(table.data() + table.size(), table.data() + table.capacity());
}

// After the table grew from `before` entries.
template <class Table>
void MakeTablePagesAhead(const Table& table, size_t before) {
  if (before / kEntriesMadeAhead != table.size() / kEntriesMadeAhead)
    utils::MakeTablePagesAhead(table.data() + table.size(), table.data() + table.capacity());
}
}  // namespace

TaggedArchiveReader::ObjectSlot* TaggedArchiveReader::FindSlot(uint64_t id) {
  return id < denseObjects_.size() ? &denseObjects_[id] : nullptr;
}

void TaggedArchiveReader::AddObjectID(uint64_t id, void* object) {
  if (whole_ != nullptr) FailInPart();
  const uint64_t limit = size_ / kInputBytesPerDenseId;
  if (id < limit) {
    if (id >= denseObjects_.size()) {
      // Room for the limit at once: pages are made only as ids reach them,
      // where growing by doubling would copy the table and write it twice.
      // The slots, zero already, are counted in a stretch at a time, not one
      // call for each id.
      if (denseObjects_.capacity() < limit) ReserveTable(denseObjects_, limit);
      constexpr uint64_t kSlotsClearedAtOnce = 4096;
      const size_t before = denseObjects_.size();
      denseObjects_.resize(std::min(limit, std::max(id + 1, denseObjects_.size() + kSlotsClearedAtOnce)));
      MakeTablePagesAhead(denseObjects_, before);
    }
    ObjectSlot& slot = denseObjects_[id];
    if (slot.Mapped()) Fail("AddObjectID attempting to map an object multiple times.");
    // Parts reading ahead may look at the slot meanwhile.
    std::atomic_ref<void*>(slot.stored).store(ObjectSlot::Of(object).stored, std::memory_order_release);
    return;
  }
  if (!objects_.try_emplace(id, object).second)
    Fail("AddObjectID attempting to map an object multiple times.");
}

void* TaggedArchiveReader::ResolveReference(uint64_t id) {
  // An object the whole reader had mapped when the view was taken is the
  // one it resolves the id to; one it maps later, the records before the
  // part's mapped (found here or not as it happens), and any other id it
  // decides itself.
  if (whole_ != nullptr) {
    if (id >= wholeObjects_.count_) FailInPart();
    void* stored = std::atomic_ref<void*>(wholeObjects_.slots_[id].stored).load(std::memory_order_acquire);
    if (stored == nullptr) FailInPart();
    return stored == &ObjectSlot::mappedNull ? nullptr : stored;
  }
  if (const ObjectSlot* slot = FindSlot(id); slot != nullptr && slot->Mapped()) return slot->Object();
  const auto found = objects_.find(id);
  if (found != objects_.end()) return found->second;
  if (forgottenIds_.contains(id)) return nullptr;
  Fail("Found a referenced object which wasn't already read");
}

void TaggedArchiveReader::ReadTaggedReferenceVector(uint16_t tag, std::vector<void*>& objects) {
  // Resolved as they are read, without a list of the ids beside the list of
  // the objects.
  objects.clear();
  size_t hint = 0;
  ForEachTaggedId(tag, hint, [&](uint64_t id) {
    if (objects.empty()) ReserveTable(objects, hint);
    objects.push_back(ResolveReference(id));
    MakeTablePagesAhead(objects, objects.size() - 1);
  });
}

size_t TaggedArchiveReader::ResolveTaggedReferences(uint16_t tag, IdMarks* marks) {
  // The whole record, where it lies in the input, is held until it is read
  // again: an arriving input would give its bytes back as the first read
  // passes them. One that does not come whole fails the first read.
  if (size_ - position_ >= 6) {
    HoldAhead(position_ + 6);
    uint32_t size = 0;
    if (Ready(6)) std::memcpy(&size, data_ + position_ + 2, 4);
    if (size <= size_ - position_ - 6) HoldAhead(position_ + 6 + size);
  }
  size_t hint = 0;
  size_t count = 0;
  uint64_t at = position_ + 6;
  ForEachTaggedId(tag, hint, [&](uint64_t id) {
    ResolveReference(id);
    if (marks != nullptr) marks->Note(count, at);
    at = position_;
    ++count;
  });
  return count;
}

void TaggedArchiveReader::IdMarks::Note(size_t ordinal, uint64_t position) {
  // The stride is a power of two: no division for each of millions of ids.
  if ((ordinal & (stride - 1)) != 0) return;
  if (positions.size() == kMost) {
    for (size_t mark = 0; mark < kMost / 2; ++mark) positions[mark] = positions[2 * mark];
    positions.resize(kMost / 2);
    stride *= 2;
    if ((ordinal & (stride - 1)) != 0) return;
  }
  positions.push_back(position);
}

void TaggedArchiveReader::MarkReferenceParts(size_t count, const IdMarks& marks, ReferenceParts& parts) const {
  const size_t cuts = std::min(utils::ParallelPartsFor(count), marks.positions.size());
  if (cuts < 2) return;
  parts.reader_ = this;
  for (size_t cut = 0; cut < cuts; ++cut) {
    const size_t mark = marks.positions.size() * cut / cuts;
    parts.starts_.push_back({marks.positions[mark], mark * marks.stride});
  }
  parts.starts_.push_back({position_, count});
}

void* TaggedArchiveReader::ResolveRead(uint64_t id) const {
  if (whole_ != nullptr) {
    const void* stored =
        std::atomic_ref<void*>(wholeObjects_.slots_[id].stored).load(std::memory_order_acquire);
    return stored == &ObjectSlot::mappedNull ? nullptr : const_cast<void*>(stored);
  }
  if (id < denseObjects_.size() && denseObjects_[id].Mapped()) return denseObjects_[id].Object();
  const auto found = objects_.find(id);
  return found != objects_.end() ? found->second : nullptr;
}

bool TaggedArchiveReader::IsMappedID(uint64_t id) const {
  if (whole_ != nullptr) FailInPart();
  if (id < denseObjects_.size()) return denseObjects_[id].Mapped();
  return objects_.contains(id);
}

void TaggedArchiveReader::ForgetObjectID(uint64_t id) {
  if (whole_ != nullptr) FailInPart();
  ObjectSlot* slot = FindSlot(id);
  forgottenIds_.try_emplace(id, slot != nullptr ? slot->Object() : nullptr);
  if (slot != nullptr) *slot = ObjectSlot{};
  objects_.erase(id);
}

TaggedArchiveReader::FirstObjects TaggedArchiveReader::TakeFirstObjects() {
  FirstObjects first;
  first.slots_ = std::move(denseObjects_);
  denseObjects_.clear();
  first.forgotten_ = std::move(forgottenIds_);
  forgottenIds_.clear();
  return first;
}

void TaggedArchiveReader::ForgetObjects(const std::unordered_set<const void*>& objects) {
  if (whole_ != nullptr) FailInPart();
  if (objects.empty()) return;
  // A few objects are looked for among the millions of a model read so far:
  // one outside the span of their addresses needs no look-up.
  uintptr_t lowest = UINTPTR_MAX;
  uintptr_t highest = 0;
  for (const void* object : objects) {
    lowest = std::min(lowest, reinterpret_cast<uintptr_t>(object));
    highest = std::max(highest, reinterpret_cast<uintptr_t>(object));
  }
  auto listed = [&](const void* object) {
    const auto address = reinterpret_cast<uintptr_t>(object);
    return address >= lowest && address <= highest && objects.contains(object);
  };
  for (uint64_t id = 0; id < denseObjects_.size(); ++id) {
    ObjectSlot& slot = denseObjects_[id];
    if (slot.Mapped() && listed(slot.Object())) {
      forgottenIds_.try_emplace(id, slot.Object());
      slot = ObjectSlot{};
    }
  }
  for (auto at = objects_.begin(); at != objects_.end();) {
    if (listed(at->second)) {
      forgottenIds_.try_emplace(at->first, nullptr);
      at = objects_.erase(at);
    } else {
      ++at;
    }
  }
}

}  // namespace mirova::tagged_archive
