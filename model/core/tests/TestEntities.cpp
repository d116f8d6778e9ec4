/*
 * Gives tests a container that keeps entities in insertion order, and two recorders that turn the
 * calls they receive into words. The container keeps its set and the parent of its members in
 * step: SetParent follows each successful insert or removal. Both recorders append to a public
 * trace, and Take joins the words and empties it, so a check sees only what came after the
 * previous Take. NotificationTrace observes from its constructor to its destructor.
 */
#include "model/core/tests/TestEntities.h"

#include <cstring>
#include <utility>
#include <vector>

#include "model/core/ordered_set_iterator.h"

namespace testentities {

MIROVA_IMPLEMENT_DYNAMIC(ValueEntity, CEntity)
MIROVA_IMPLEMENT_DYNAMIC(IdEntity, ValueEntity)
MIROVA_IMPLEMENT_DYNAMIC(TestContainer, CEntity)

int ValueEntity::destroyed = 0;

void TestContainer::Add(CEntity* entity) {
  // When the set refuses the entity, its parent stays as it was.
  if (entity == nullptr || !members_.Insert(entity)) return;
  SetParent(entity, this);
}

bool TestContainer::Remove(CEntity* entity) {
  if (!members_.Remove(entity)) return false;
  SetParent(entity, nullptr);
  return true;
}

void TestContainer::EraseAll() {
  std::vector<CEntity*> all;
  // The members are copied out because the set is emptied before the first Erase; each entity then
  // has neither parent nor container when it is erased.
  members_.ForEach([&](CEntity* entity) { all.push_back(entity); });
  members_.Clear();
  for (CEntity* entity : all) {
    SetParent(entity, nullptr);
    entity->Erase();
  }
}

CEntity* TestContainer::GetAt(unsigned index) const {
  for (size_t i = 0, live = 0; i < members_.RecordCount(); ++i) {
    // Removed records keep their place in the storage, so they must not count: with A, a removed B
    // and C, index 1 gives C.
    if (members_.RecordAt(i).removed) continue;
    if (live++ == index) return members_.RecordAt(i).key;
  }
  return nullptr;
}

IEntityIterator* TestContainer::NewIterator() { return new OrderedSetIterator<CEntity*>(&members_); }

std::string TestContainer::Dump() const {
  std::string text;
  for (size_t i = 0; i < members_.RecordCount(); ++i) {
    const auto& record = members_.RecordAt(i);
    if (record.removed) continue;
    const auto* entity = dynamic_cast<const ValueEntity*>(record.key);
    text += std::to_string(record.key->GetRuntimeId()) + ":" + (entity ? std::to_string(entity->GetValue()) : "?") + " ";
  }
  return text;
}

void TraceListener::OnOperationStart(int32_t kind, int32_t code) {
  trace.push_back("start(" + std::to_string(kind) + "," + std::to_string(code) + ")");
}

void TraceListener::OnOperationEnd(int32_t kind, int32_t code, int32_t flags) {
  trace.push_back("end(" + std::to_string(kind) + "," + std::to_string(code) + "," + std::to_string(flags) + ")");
}

void TraceListener::OnComponentEditChanged(CVellomarModel*, CComponentInstance*, bool opened) {
  trace.push_back(opened ? "edit(1)" : "edit(0)");
}

void TraceListener::Add(const char* word, CEntity* entity) {
  trace.push_back(std::string(word) + "(" + (entity ? std::to_string(entity->GetRuntimeId()) : "null") + ")");
}

namespace {

std::string Join(std::vector<std::string>& words) {
  std::string text;
  for (const std::string& word : words) text += (text.empty() ? "" : " ") + word;
  words.clear();
  return text;
}

}  // namespace

std::string TraceListener::Take() { return Join(trace); }

NotificationTrace::NotificationTrace(std::vector<const char*> names) : names_(std::move(names)) {
  for (const char* name : names_) CNotificationCenter::GetInstance().AddObserver(name, this);
}

NotificationTrace::~NotificationTrace() { CNotificationCenter::GetInstance().RemoveObserver(this); }

void NotificationTrace::OnNotification(const char* name, void* data) {
  // Only these two names have their data read as an int32_t; for other names the pointer is not
  // touched.
  if (std::strcmp(name, "Undo Notification") == 0 || std::strcmp(name, "API Notification") == 0) {
    trace.push_back(std::string(name) + " " + std::to_string(*static_cast<int32_t*>(data)));
  } else {
    trace.push_back(name);
  }
}

std::string NotificationTrace::Take() { return Join(trace); }

}  // namespace testentities
