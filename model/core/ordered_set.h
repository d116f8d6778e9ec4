// The insertion-ordered set whose members can be removed while walks over it are open.
#pragma once

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <type_traits>
#include <utility>
#include <vector>

#include "common/utils/flat_key_index.h"
#include "common/utils/large_vector.h"
#include "model/core/ordered_set_index.h"

template <class Key, class Compare = std::less<Key>>
class OrderedSetGuard;

// The ordered map behind sets of other keys, with the flat index's calls.
// Its calls take the records' keys as the record index's do, and need them
// only to renumber.
template <class Key, class Compare>
class MapKeyIndex {
 public:
  template <class KeyAt>
  bool Insert(const Key& key, size_t value, KeyAt&&) {
    return map_.emplace(key, value).second;
  }
  template <class KeyAt>
  bool Contains(const Key& key, KeyAt&&) const {
    return map_.count(key) != 0;
  }
  template <class KeyAt>
  bool Erase(const Key& key, size_t& value, KeyAt&&) {
    const auto found = map_.find(key);
    if (found == map_.end()) return false;
    value = found->second;
    map_.erase(found);
    return true;
  }
  template <class KeyAt>
  void Renumber(size_t count, KeyAt&& keyAt) {
    for (size_t number = 0; number < count; ++number) map_[keyAt(number)] = number;
  }
  size_t Size() const { return map_.size(); }
  bool Empty() const { return map_.empty(); }
  void Clear() { map_.clear(); }
  void Reserve(size_t) {}
  void Swap(MapKeyIndex& other) { map_.swap(other.map_); }

 private:
  std::map<Key, size_t, Compare> map_;
};

// The index is only ever searched, never walked: plain keys in the default
// order go to the flat index of record numbers (models list millions of
// elements, and the undo log every entity an operation makes), others to an
// ordered map. Keys with bits of their own (FlatKeyBits) go to the flat
// index whatever their order, which the index never uses.
template <class Key, class Compare>
using OrderedSetIndex = std::conditional_t<(std::is_same_v<Compare, std::less<Key>> &&
                                            (std::is_pointer_v<Key> || std::is_integral_v<Key>)) ||
                                               HasFlatKeyBits<Key>::value,
                                           RecordNumberIndex<Key>, MapKeyIndex<Key, Compare>>;

// How a record is kept: a pointer to a class object (an entity, at least
// word-aligned) carries the removal mark in its low bit, so that a record is
// one word, which for a model's millions of elements is 8 bytes each; other
// keys beside a flag.
template <class Key, class = void>
struct OrderedSetStored {
  Key key;
  bool removed;
  static OrderedSetStored Live(const Key& live) { return OrderedSetStored{live, false}; }
  Key GetKey() const { return key; }
  bool IsRemoved() const { return removed; }
  void MarkRemoved() { removed = true; }
};
template <class Key>
struct OrderedSetStored<Key, std::enable_if_t<std::is_pointer_v<Key> && std::is_class_v<std::remove_pointer_t<Key>>>> {
  uintptr_t bits;
  static OrderedSetStored Live(Key live) {
    const auto bits = reinterpret_cast<uintptr_t>(live);
    assert((bits & 1) == 0);
    return OrderedSetStored{bits};
  }
  Key GetKey() const { return reinterpret_cast<Key>(bits & ~uintptr_t{1}); }
  bool IsRemoved() const { return (bits & 1) != 0; }
  void MarkRemoved() { bits |= 1; }
};

// Keys live in a vector of records in insertion order, found through an index
// from key to record index. Removing a record that is not the last only marks
// it, so open walks keep their positions; the marked records are squeezed out
// (compaction) once they outnumber the live ones in a big set, and never
// while a walk is open: the last walk to end does it then.
template <class Key, class Compare = std::less<Key>>
class OrderedSet {
 public:
  // A record as walks see it.
  struct Record {
    Key key;
    bool removed;
  };

  // Sets of this size or less are never compacted by a removal.
  static constexpr size_t kCompactionFloor = 100;

  OrderedSet() = default;
  // A fresh set with the other's live keys in order; open walks and a
  // pending compaction of the other stay with it.
  OrderedSet(const OrderedSet& other) {
    DeferIndex();
    for (const Stored& record : other.records_)
      if (!record.IsRemoved()) InsertAbsent(record.GetKey());
  }
  OrderedSet& operator=(const OrderedSet&) = delete;

  // False when the key is present already.
  bool Insert(const Key& key) {
    EnsureIndex();
    if (!index_.Insert(key, records_.size(), KeyAt())) return false;
    records_.push_back(Stored::Live(key));
    return true;
  }

  // False when the key is absent. Popping trailing marks and the
  // compaction test are one rule for both paths: the test also runs after
  // a pop, which changes only when compaction happens, never what a walk
  // sees.
  bool Remove(const Key& key) {
    EnsureIndex();
    size_t at = 0;
    if (!index_.Erase(key, at, KeyAt())) return false;
    if (at + 1 == records_.size()) {
      records_.pop_back();
      while (!records_.empty() && records_.back().IsRemoved()) records_.pop_back();
    } else {
      records_[at].MarkRemoved();
    }
    if (index_.Size() > kCompactionFloor && 2 * index_.Size() < records_.size()) {
      if (iterationCount_ > 0) {
        compactionPending_ = true;
      } else {
        Compact();
      }
    }
    return true;
  }

  // Room for that many records.
  void Reserve(size_t records) {
    records_.reserve(records);
    if (IndexBuilt()) index_.Reserve(records);
  }

  // Appends a key the caller knows is not here (an entity just read, whose
  // owner was unset). Without an index yet, or after DeferIndex, the key
  // index is left unmade until a key is looked up: a model read from a file
  // lists millions of elements that nothing may ever search.
  void InsertAbsent(const Key& key) {
    if (IndexBuilt()) {
      const bool added = Insert(key);
      assert(added);
      (void)added;
      return;
    }
    records_.push_back(Stored::Live(key));
  }
  // Keys the caller knows are absent, set by threads at once without an
  // index: PlaceAbsent puts one at a record index from the count on, within
  // the room Reserve made, and AppendPlaced appends `count` placed from
  // `from` on (at or after the count), in their order.
  void PlaceAbsent(size_t at, const Key& key) { records_.data()[at] = Stored::Live(key); }
  // Asks for the pages of all the room ahead, where threads are to place
  // keys all over it at once: they would each fault their own pages in.
  void MakeRoomAhead() const {
    constexpr size_t kStretch = mirova::utils::kTablePagesAhead / sizeof(Stored);
    const Stored* end = records_.data() + records_.capacity();
    for (const Stored* at = records_.data() + records_.size(); at < end; at += std::min<size_t>(kStretch, end - at))
      mirova::utils::MakeTablePagesAhead(at, end);
  }
  Key PlacedAt(size_t at) const { return records_.data()[at].GetKey(); }
  void AppendPlaced(size_t from, size_t count) {
    assert(!IndexBuilt() && from >= records_.size() && from + count <= records_.capacity());
    for (size_t at = from; at != from + count; ++at) records_.push_back(records_.data()[at]);
  }
  // Lets go of the key index until a key is looked up, so that a run of
  // InsertAbsent calls does not keep it; a set with removed records waiting
  // for compaction keeps it, as only the index tells the live count then.
  void DeferIndex() {
    if (!IndexBuilt() || records_.size() != index_.Size()) return;
    index_.Clear();
    indexBuilt_.store(false, std::memory_order_relaxed);
  }
  bool IndexBuilt() const { return indexBuilt_.load(std::memory_order_acquire); }

  bool Contains(const Key& key) const {
    EnsureIndex();
    return index_.Contains(key, KeyAt());
  }
  // Without an index every record is live: removing one builds it first.
  size_t Count() const { return IndexBuilt() ? index_.Size() : records_.size(); }
  bool IsEmpty() const { return Count() == 0; }

  // The i-th live key in insertion order, or a null key when i is not below
  // Count. With no walk open the set is compacted first so that i is the
  // record index; an open walk holds record indices, so then the live
  // records are counted instead and nothing moves.
  Key GetAt(size_t i) {
    if (i >= Count()) return Key{};
    if (iterationCount_ == 0) {
      Compact();
      return records_[i].GetKey();
    }
    for (const Stored& record : records_) {
      if (record.IsRemoved()) continue;
      if (i == 0) return record.GetKey();
      --i;
    }
    return Key{};
  }

  // Inserts each live key of the other set, in its order, that is not here
  // yet; the other set counts one open walk meanwhile.
  void InsertAll(OrderedSet& other);

  // Appends the live keys in order; answers the vector's size.
  int CopyToVector(std::vector<Key>& out) const {
    out.reserve(out.size() + Count());
    for (const Stored& record : records_)
      if (!record.IsRemoved()) out.push_back(record.GetKey());
    return static_cast<int>(out.size());
  }

  // Appends the live keys from the begin position up to (not including) the
  // end position, and releases both positions. Positions of two different
  // sets copy nothing.
  static void CopyRange(OrderedSetGuard<Key, Compare> begin, OrderedSetGuard<Key, Compare> end,
                        std::vector<Key>& out);

  // Open walks are not affected in their count; they find no more records.
  void Clear() {
    index_.Clear();
    records_.clear();
    compactionPending_ = false;
    indexBuilt_.store(true, std::memory_order_relaxed);
  }

  // Exchanges the whole contents, open-walk counts included.
  void Swap(OrderedSet& other) {
    std::swap(iterationCount_, other.iterationCount_);
    std::swap(compactionPending_, other.compactionPending_);
    index_.Swap(other.index_);
    records_.swap(other.records_);
    const bool built = IndexBuilt();
    indexBuilt_.store(other.IndexBuilt(), std::memory_order_release);
    other.indexBuilt_.store(built, std::memory_order_release);
  }

  // Moves the live records to the front in order and drops the marked ones.
  void Compact() {
    compactionPending_ = false;
    if (records_.size() == Count()) return;
    size_t write = 0;
    for (size_t read = 0; read < records_.size(); ++read) {
      if (records_[read].IsRemoved()) continue;
      if (read != write) records_[write] = records_[read];
      ++write;
    }
    records_.resize(write);
    index_.Renumber(write, KeyAt());
  }

  // The record level, for walks: indices stay valid while a walk is open.
  size_t RecordCount() const { return records_.size(); }
  Record RecordAt(size_t index) const {
    const Stored& record = records_[index];
    return Record{record.GetKey(), record.IsRemoved()};
  }
  size_t FirstLiveIndex() const {
    size_t index = 0;
    while (index < records_.size() && records_[index].IsRemoved()) ++index;
    return index;
  }

  int32_t GetIterationCount() const { return iterationCount_; }
  bool IsCompactionPending() const { return compactionPending_; }

  // Calls fn(key) for each live key in insertion order, inside one walk, so
  // fn may insert and remove keys (keys inserted meanwhile are visited too).
  template <class Fn>
  void ForEach(Fn&& fn);

 private:
  friend class OrderedSetGuard<Key, Compare>;

  void BeginIteration() { ++iterationCount_; }
  void EndIteration() {
    if (iterationCount_ > 0) --iterationCount_;
    if (compactionPending_ && iterationCount_ == 0) Compact();
  }

  // Builds the deferred index from the records, which are all live and
  // distinct then. Lookups of a shared set may come from several threads
  // (the validity pass), so the first one builds it under a lock; the lock
  // is one for the process, as a build happens once a set.
  void EnsureIndex() const {
    if (IndexBuilt()) return;
    static std::mutex building;
    std::lock_guard<std::mutex> lock(building);
    if (indexBuilt_.load(std::memory_order_relaxed)) return;
    index_.Reserve(records_.size());
    index_.Renumber(records_.size(), KeyAt());
    indexBuilt_.store(true, std::memory_order_release);
  }

  using Stored = OrderedSetStored<Key>;
  // The index's view of the records.
  struct KeyAtRecord {
    const OrderedSet* set;
    Key operator()(size_t number) const { return set->records_[number].GetKey(); }
  };
  KeyAtRecord KeyAt() const { return KeyAtRecord{this}; }

  int32_t iterationCount_ = 0;
  bool compactionPending_ = false;
  // False while the index is deferred (DeferIndex).
  mutable std::atomic<bool> indexBuilt_{true};
  mutable OrderedSetIndex<Key, Compare> index_;
  // Grows without copying: the element lists of large models hold millions.
  mirova::utils::LargeVector<Stored> records_;
};

// One open walk over a set: it holds a unit of the set's iteration count
// while it lives and steps over the live records in order.
template <class Key, class Compare>
class OrderedSetGuard {
 public:
  using Set = OrderedSet<Key, Compare>;

  // At the first live record.
  explicit OrderedSetGuard(Set* set) : set_(set) {
    if (set_ == nullptr) return;
    set_->BeginIteration();
    next_ = set_->FirstLiveIndex();
  }
  // At a given record index, such as the record count for the end.
  OrderedSetGuard(Set* set, size_t index) : set_(set), next_(index) {
    if (set_ != nullptr) set_->BeginIteration();
  }
  ~OrderedSetGuard() { Release(); }
  OrderedSetGuard(const OrderedSetGuard&) = delete;
  OrderedSetGuard& operator=(const OrderedSetGuard&) = delete;
  // The unit of the walk count passes to the new guard.
  OrderedSetGuard(OrderedSetGuard&& other) noexcept : set_(other.set_), next_(other.next_) { other.set_ = nullptr; }
  OrderedSetGuard& operator=(OrderedSetGuard&&) = delete;

  // Two positions are equal when they name the same set and record index.
  bool operator==(const OrderedSetGuard& other) const { return set_ == other.set_ && next_ == other.next_; }

  // Ends the walk early; the guard then names no set.
  void Release() {
    if (set_ != nullptr) std::exchange(set_, nullptr)->EndIteration();
  }

  void Reset() { next_ = set_ == nullptr ? 0 : set_->FirstLiveIndex(); }

  // The next live key, or false at the end.
  bool Next(Key& out) {
    if (set_ == nullptr) return false;
    while (next_ < set_->RecordCount()) {
      const auto record = set_->RecordAt(next_++);
      if (!record.removed) {
        out = record.key;
        return true;
      }
    }
    return false;
  }

  Set* GetSet() const { return set_; }
  size_t GetIndex() const { return next_; }

 private:
  Set* set_;
  size_t next_ = 0;
};

template <class Key, class Compare>
template <class Fn>
void OrderedSet<Key, Compare>::ForEach(Fn&& fn) {
  OrderedSetGuard<Key, Compare> walk(this);
  Key key{};
  while (walk.Next(key)) fn(key);
}

template <class Key, class Compare>
void OrderedSet<Key, Compare>::InsertAll(OrderedSet& other) {
  OrderedSetGuard<Key, Compare> walk(&other);
  Key key{};
  while (walk.Next(key)) Insert(key);
}

template <class Key, class Compare>
void OrderedSet<Key, Compare>::CopyRange(OrderedSetGuard<Key, Compare> begin, OrderedSetGuard<Key, Compare> end,
                                         std::vector<Key>& out) {
  OrderedSet* set = begin.GetSet();
  if (set == nullptr || set != end.GetSet()) return;
  // Records popped since the end position was taken are gone.
  const size_t stop = std::min(end.GetIndex(), set->RecordCount());
  for (size_t at = begin.GetIndex(); at < stop; ++at)
    if (!set->RecordAt(at).removed) out.push_back(set->RecordAt(at).key);
}
