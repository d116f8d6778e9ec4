// The base of the node builders, which sort a component's entities into
// keyed groups while the registry builds the component's node.
#pragma once

#include <cstdint>
#include <iterator>
#include <map>
#include <memory>
#include <utility>
#include <vector>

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

  // Takes in what builders of the same component filed from consecutive
  // stretches of one walk, given in the walk's order: each key's list then
  // holds what one builder over the whole walk would have filed, in its
  // order, and its room is taken once. The parts are left empty.
  template <class Part>
  void JoinParts(const std::vector<std::unique_ptr<Part>>& parts) {
    std::map<Key, size_t, PropertyLess> added;
    for (const std::unique_ptr<Part>& part : parts)
      for (const auto& [key, items] : part->groups_) added[key] += items.size();
    for (const auto& [key, count] : added) {
      std::vector<Item>& items = groups_[key];
      items.reserve(items.size() + count);
    }
    for (const std::unique_ptr<Part>& part : parts) {
      for (auto& [key, items] : part->groups_) {
        std::vector<Item>& joined = groups_[key];
        joined.insert(joined.end(), std::make_move_iterator(items.begin()), std::make_move_iterator(items.end()));
      }
      count_ += std::exchange(part->count_, 0);
      part->groups_.clear();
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
