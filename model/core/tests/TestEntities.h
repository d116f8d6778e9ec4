// Small entity and container classes for the model core's tests.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "common/utils/notification_center.h"
#include "model/core/db_listener.h"
#include "model/core/entity.h"
#include "model/core/entity_container.h"
#include "model/core/ordered_set.h"

namespace testentities {

// An entity with one value, recorded for undo as real entity classes are.
class ValueEntity : public CEntity {
  MIROVA_DECLARE_DYNAMIC(ValueEntity)

 public:
  explicit ValueEntity(int value = 0) : value_(value) {}
  ValueEntity(const ValueEntity& other) : CEntity(other), value_(other.value_) {}
  ~ValueEntity() override { ++destroyed; }

  int GetValue() const { return value_; }
  void SetValue(int value) {
    NotifyChanged(true);
    value_ = value;
  }

  CEntity* Clone() override { return new ValueEntity(*this); }
  void Swap(CEntity* other) override {
    std::swap(value_, static_cast<ValueEntity*>(other)->value_);
    CEntity::Swap(other);
  }

  // Destructions since the counter was last reset, snapshots included.
  static int destroyed;

 private:
  int value_;
};

// A value entity that takes persistent ids and may name its model.
class IdEntity : public ValueEntity {
  MIROVA_DECLARE_DYNAMIC(IdEntity)

 public:
  explicit IdEntity(int value = 0, CVellomarModel* model = nullptr) : ValueEntity(value), model_(model) {}
  IdEntity(const IdEntity& other) = default;
  CEntity* Clone() override { return new IdEntity(*this); }
  bool TakesPersistentId() const override { return true; }
  CVellomarModel* GetModel() const override { return model_ != nullptr ? model_ : ValueEntity::GetModel(); }

 private:
  CVellomarModel* model_;
};

// A container of any entities, in insertion order.
class TestContainer : public CEntity, public IEntityContainer {
  MIROVA_DECLARE_DYNAMIC(TestContainer)

 public:
  int Count() const override { return static_cast<int>(members_.Count()); }
  bool Contains(CEntity* entity) const override { return entity != nullptr && members_.Contains(entity); }
  void Add(CEntity* entity) override;
  bool Remove(CEntity* entity) override;
  void EraseAll() override;
  CEntity* GetAt(unsigned index) const override;
  IEntityIterator* NewIterator() override;

  // "id:value" of each member in insertion order.
  std::string Dump() const;

 private:
  OrderedSet<CEntity*> members_;
};

// A listener that writes what it hears, one word a call: "start(k,c)",
// "end(k,c,f)", "created(id)", "changed(id)", "erased(id)", "added(id)",
// "removed(id)", "edit(0|1)", "reset", "deleted".
class TraceListener : public CDBListener {
 public:
  void OnOperationStart(int32_t kind, int32_t code) override;
  void OnOperationEnd(int32_t kind, int32_t code, int32_t flags) override;
  void OnEntityCreated(CEntity* entity) override { Add("created", entity); }
  void OnEntityChanged(CEntity* entity) override { Add("changed", entity); }
  void OnEntityErased(CEntity* entity) override { Add("erased", entity); }
  void OnEntityAdded(CEntity* entity, IEntityContainer*) override { Add("added", entity); }
  void OnEntityRemoved(CEntity* entity, IEntityContainer*) override { Add("removed", entity); }
  void OnComponentEditChanged(CVellomarModel*, CComponentInstance*, bool opened) override;
  void OnModelReset(CVellomarModel*) override { trace.push_back("reset"); }
  void OnModelDeleted(CVellomarModel*) override { trace.push_back("deleted"); }

  // The words joined with blanks; the trace is emptied.
  std::string Take();

  std::vector<std::string> trace;

 private:
  void Add(const char* word, CEntity* entity);
};

// Observes named notifications while it lives: "<name>" for entity payloads
// (with the runtime id), "<name> <int>" for the undo and API notifications.
class NotificationTrace : public mirova::IObserver {
 public:
  explicit NotificationTrace(std::vector<const char*> names);
  ~NotificationTrace() override;
  void OnNotification(const char* name, void* data) override;
  std::string Take();

  std::vector<std::string> trace;

 private:
  std::vector<const char*> names_;
};

}  // namespace testentities
