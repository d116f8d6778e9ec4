// The base of the node builders, which sort a component's entities into
// keyed groups while the registry builds the component's node.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "common/utils/large_blocks.h"
#include "graphics/scene_graph/group_properties.h"

class CComponent;
class CDrawingElement;

namespace vellomar::graphics {

class NodeRegistry;

// Keys compare field by field, the first difference deciding: materials and
// tags by their runtime numbers (null as 0), flags as unsigned bytes, all
// ascending except a guide line's dash pattern and a guide point's second
// point, which sort descending.
struct PropertyLess {
  bool operator()(const ComponentInstanceProperty& a, const ComponentInstanceProperty& b) const;
  bool operator()(const FaceProperty& a, const FaceProperty& b) const;
  bool operator()(const EdgeProperty& a, const EdgeProperty& b) const;
  bool operator()(const PolylineProperty& a, const PolylineProperty& b) const;
  bool operator()(const ConstructionLineProperty& a, const ConstructionLineProperty& b) const;
  bool operator()(const ConstructionPointProperty& a, const ConstructionPointProperty& b) const;
  bool operator()(const SectionPlaneProperty& a, const SectionPlaneProperty& b) const;
};

// The four fields every key starts with, from the element itself.
BaseProperty MakeBaseProperty(const CDrawingElement* element);

class NodeBuilder {
 public:
  NodeBuilder(NodeRegistry* registry, CComponent* component) : component_(component), registry_(registry) {}
  NodeBuilder(const NodeBuilder&) = delete;
  NodeBuilder& operator=(const NodeBuilder&) = delete;
  virtual ~NodeBuilder() = default;

  // The entities accepted so far.
  int64_t GetCount() const { return count_; }
  CComponent* GetComponent() const { return component_; }
  NodeRegistry* GetRegistry() const { return registry_; }

 protected:
  int64_t count_ = 0;
  CComponent* component_;
  NodeRegistry* registry_;
};

// A builder that files what it accepts under a key; each key's list keeps
// the order of acceptance.
template <class Key, class Item>
class KeyedBuilder : public NodeBuilder {
 public:
  using NodeBuilder::NodeBuilder;
  using Groups = std::map<Key, std::vector<Item>, PropertyLess>;

  const Groups& GetGroups() const { return groups_; }

  // What one stretch of a walk files, noted apart from the other stretches
  // (each on a core of its own): the keys met, with how many items each,
  // and for each of the stretch's records the mark of its item's key (0 for
  // a record filed elsewhere). Filing then writes every key's list once, at
  // its length: lists grown by doubling in each stretch and then joined
  // would copy a large model's items twice over.
  class Stretch {
   public:
    explicit Stretch(size_t records) : marks_(records, 0) {}
    // Moved, never copied: a copy's last entry would be the original's.
    Stretch(Stretch&&) = default;
    Stretch& operator=(Stretch&&) = default;

    // Most records of a stretch share their key with the one before.
    void Note(size_t record, const Key& key) {
      if (last_ == nullptr || PropertyLess()(key, last_->first) || PropertyLess()(last_->first, key)) {
        const uint8_t next = keys_.size() < kMarks ? static_cast<uint8_t>(keys_.size() + 1) : kOverflow;
        last_ = &*keys_.try_emplace(key, Met{next}).first;
      }
      ++last_->second.count;
      marks_[record] = last_->second.mark;
    }

   private:
    friend class KeyedBuilder;
    // Marks past the last one the bytes hold: such a record's key is worked
    // out again when it is filed.
    static constexpr uint8_t kOverflow = 255;
    static constexpr size_t kMarks = kOverflow - 1;
    struct Met {
      uint8_t mark;
      size_t count = 0;
    };
    std::map<Key, Met, PropertyLess> keys_;
    // The entry of the key noted last; the map's nodes stay where they are.
    std::pair<const Key, Met>* last_ = nullptr;
    std::vector<uint8_t> marks_;
  };

  // Files what the stretches of one walk noted, given in the walk's order:
  // each key's list then holds what Add over the whole walk would have
  // filed, in its order, and its room is taken once. itemAt(stretch,
  // record) is the record's item, keyOf(item) its key (asked only for keys
  // past a stretch's marks).
  template <class ItemAt, class KeyOf>
  void FileStretches(const std::vector<Stretch>& stretches, ItemAt&& itemAt, KeyOf&& keyOf) {
    std::map<Key, size_t, PropertyLess> added;
    for (const Stretch& stretch : stretches)
      for (const auto& [key, met] : stretch.keys_) added[key] += met.count;
    for (const auto& [key, count] : added) {
      std::vector<Item>& items = groups_[key];
      items.reserve(items.size() + count);
      mirova::utils::MakePagesInParts(items.data() + items.size(), count * sizeof(Item));
      count_ += static_cast<int64_t>(count);
    }
    std::vector<std::vector<Item>*> lists;
    for (size_t at = 0; at < stretches.size(); ++at) {
      const Stretch& stretch = stretches[at];
      lists.assign(Stretch::kOverflow, nullptr);
      for (const auto& [key, met] : stretch.keys_)
        if (met.mark != Stretch::kOverflow) lists[met.mark] = &groups_[key];
      for (size_t record = 0; record < stretch.marks_.size(); ++record) {
        const uint8_t mark = stretch.marks_[record];
        if (mark == 0) continue;
        Item item = itemAt(at, record);
        std::vector<Item>& items = mark != Stretch::kOverflow ? *lists[mark] : groups_[keyOf(item)];
        items.push_back(std::move(item));
      }
    }
  }

 protected:
  void File(const Key& key, Item item) {
    groups_[key].push_back(std::move(item));
    ++count_;
  }
  // A key's list for its group, its room cut to its length: the list grew by
  // doubling, which would leave up to half of a large model's list unused
  // for as long as the group lives.
  static std::vector<Item> Fitted(std::vector<Item>& items) {
    items.shrink_to_fit();
    return std::move(items);
  }

  Groups groups_;
};

}  // namespace vellomar::graphics
