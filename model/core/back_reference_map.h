// The model's record of which entities depend on which, so that dependents hear of their targets' events.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "model/core/entity_iterator.h"

class CEntity;

// Tests an entity for a match iterator.
class IEntityFilter {
 public:
  virtual bool Accept(CEntity* entity) = 0;
  virtual ~IEntityFilter() = default;
};

class CBackReferenceIterator;
class CBackReferenceMatchIterator;

// Targets map to their referrers in registration order (a referrer may be
// listed more than once). While a target's referrers are being called, its
// list neither grows nor shrinks: removals leave null positions that are
// swept when the calls end, and additions are dropped.
class CBackReferenceMap {
 public:
  struct Entry {
    uint32_t notifyingKind = 0;
    // Set while the referrers are called. Kept apart from the kind, so that
    // a notification of kind 0 protects the list as well.
    bool notifying = false;
    std::vector<CEntity*> referrers;
  };

  CBackReferenceMap() = default;
  CBackReferenceMap(const CBackReferenceMap&) = delete;
  CBackReferenceMap& operator=(const CBackReferenceMap&) = delete;

  void AddBackReference(CEntity* target, CEntity* referrer);
  // Removes the first registration of the referrer.
  void RemoveBackReference(CEntity* target, CEntity* referrer);
  void RemoveAllBackReferences(CEntity* target);
  bool HasReferences(CEntity* target, CEntity* asker) const;
  // Calls OnReferenceEvent of every referrer; never re-entrant for one target.
  void NotifyReferrers(CEntity* target, int32_t kind, void* data);
  // Null when nobody refers to the target; the caller deletes it.
  CBackReferenceIterator* NewIterator(CEntity* target);
  // Over every target (those the filter accepts); the caller deletes it.
  CBackReferenceMatchIterator* NewMatchIterator(IEntityFilter* filter);

  // While disabled, additions and removals are ignored.
  bool IsEnabled() const { return enabled_; }
  void SetEnabled(bool enabled) { enabled_ = enabled; }

  const Entry* FindEntry(CEntity* target) const;

  // True when every text and dimension among the referrers accepts its
  // target; every entry is visited whatever the answer so far.
  bool CheckAttachments() const;

 private:
  friend class CBackReferenceMatchIterator;
  std::map<CEntity*, Entry> entries_;
  bool enabled_ = true;
};

// May deliver null positions while the target is being notified.
class CBackReferenceIterator : public IEntityIterator {
 public:
  explicit CBackReferenceIterator(const std::vector<CEntity*>* referrers) : referrers_(referrers) {}
  void Reset() override { index_ = 0; }
  bool Next(CEntity*& out) override;

 private:
  const std::vector<CEntity*>* referrers_;
  uint64_t index_ = 0;
};

class CBackReferenceMatchIterator : public IEntityIterator {
 public:
  CBackReferenceMatchIterator(CBackReferenceMap* map, IEntityFilter* filter);
  void Reset() override;
  bool Next(CEntity*& out) override;

 private:
  CBackReferenceMap* map_;
  std::map<CEntity*, CBackReferenceMap::Entry>::iterator position_;
  IEntityFilter* filter_;
};
