// The list work the managers of one kind of entity share: a vector of
// members in insertion order that names the manager as their parent.
#pragma once

#include <algorithm>
#include <utility>
#include <vector>

#include "model/core/entity.h"
#include "model/core/pid_manager.h"

namespace entity_list {

template <class T>
bool Contains(const std::vector<T*>& list, const CEntity* entity) {
  return entity != nullptr && std::find(list.begin(), list.end(), entity) != list.end();
}

// Takes the member out and clears its parent; false when it was none.
template <class T>
bool Remove(std::vector<T*>& list, CEntity* entity) {
  const auto found = std::find(list.begin(), list.end(), entity);
  if (entity == nullptr || found == list.end()) return false;
  list.erase(found);
  CEntity::SetParent(entity, nullptr);
  return true;
}

// Empties the list first, so that nothing walks it while members go.
template <class T>
void EraseAll(std::vector<T*>& list) {
  for (T* member : std::exchange(list, {}))
    if (member != nullptr) member->Erase();
}

template <class T>
void SetParentOfAll(const std::vector<T*>& list, CEntity* parent) {
  for (T* member : list)
    if (member != nullptr) CEntity::SetParent(member, parent);
}

template <class T>
void AssignIdsToAll(const std::vector<T*>& list, CPIDManager* manager) {
  if (manager == nullptr) return;
  for (T* member : list)
    if (member != nullptr) manager->AssignPersistentId(member);
}

}  // namespace entity_list
