#include "model/core/pid_manager.h"

#include <limits>
#include <set>

#include "common/utils/notification_center.h"
#include "model/core/entity.h"

using mirova::utils::mirova_ustring;

void CPIDManager::Reset() {
  nextId_ = 1;
  pendingPasses_ = 0;
  pendingNextId_ = 0;
}

void CPIDManager::RequestPass(uint8_t passes, uint64_t id) {
  pendingPasses_ |= passes;
  if (id != 0 && id > pendingNextId_) pendingNextId_ = id;
}

bool CPIDManager::AssignPersistentId(CEntity* entity) {
  if (entity == nullptr || !entity->TakesPersistentId() || entity->GetPersistentId() != 0) return false;
  entity->SetPersistentId(TakeNextId());
  return true;
}

bool CPIDManager::ReassignPersistentId(CEntity* entity) {
  if (entity == nullptr || !entity->TakesPersistentId()) return false;
  PersistentIdChange change{entity->GetPersistentId(), TakeNextId(), model_};
  entity->SetPersistentId(change.newId);
  CNotificationCenter::GetInstance().Post(kPersistentIdChangedNotification, &change);
  return true;
}

void CPIDManager::ForceAssignPersistentId(CEntity* entity) {
  if (entity != nullptr && entity->TakesPersistentId()) entity->SetPersistentId(TakeNextId());
}

uint64_t CPIDManager::TakeNextId() {
  if (nextId_ == std::numeric_limits<uint64_t>::max()) return 0;
  return nextId_++;
}

mirova_ustring CPIDManager::GetIdText(const CEntity* entity) {
  mirova_ustring text;
  if (entity != nullptr && entity->TakesPersistentId() && entity->GetPersistentId() != 0) {
    text.Format(u"%llu", static_cast<unsigned long long>(entity->GetPersistentId()));
  }
  return text;
}

bool CPIDManager::IsValidIdPath(const mirova_ustring& text) {
  if (text.empty()) return false;
  std::set<mirova_ustring> seen;
  size_t start = 0;
  while (true) {
    const size_t dot = text.find(u'.', start);
    const mirova_ustring segment = text.substr(start, dot == mirova_ustring::npos ? mirova_ustring::npos : dot - start);
    if (segment.empty()) return false;
    for (char16_t unit : segment)
      if (unit < u'0' || unit > u'9') return false;
    if (!seen.insert(segment).second) return false;
    if (dot == mirova_ustring::npos) return true;
    start = dot + 1;
  }
}
