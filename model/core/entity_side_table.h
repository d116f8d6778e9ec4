// Fields that few of a model's millions of entities have, held beside them by entity.
#pragma once

#include <cstddef>
#include <mutex>
#include <unordered_map>

class CEntity;

// An entity without an entry has the value-initialized value; an entry that
// comes to hold it goes. Entities of one model may be read and checked on
// several threads, so every call locks. The entity marks in its own bits
// whether it has an entry, so that the many without one never ask.
template <class Value>
class EntitySideTable {
 public:
  Value Find(const CEntity* entity) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = byEntity_.find(entity);
    return found != byEntity_.end() ? found->second : Value{};
  }
  // Changes the entity's value through change(Value&); answers the new value.
  template <class Change>
  Value Update(const CEntity* entity, Change change) {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = byEntity_.find(entity);
    Value value = found != byEntity_.end() ? found->second : Value{};
    change(value);
    if (!(value == Value{})) {
      if (found != byEntity_.end()) {
        found->second = value;
      } else {
        byEntity_.emplace(entity, value);
      }
    } else if (found != byEntity_.end()) {
      byEntity_.erase(found);
    }
    return value;
  }
  void Store(const CEntity* entity, const Value& value) {
    Update(entity, [&value](Value& held) { held = value; });
  }
  void Erase(const CEntity* entity) {
    std::lock_guard<std::mutex> lock(mutex_);
    byEntity_.erase(entity);
  }
  // Entries held, for the memory figures and the tests.
  size_t Size() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return byEntity_.size();
  }

 private:
  mutable std::mutex mutex_;
  std::unordered_map<const CEntity*, Value> byEntity_;
};
