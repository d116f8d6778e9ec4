// The model's selection: membership mirrored in the selected bit of its
// drawing elements, and told to listeners live, held back or summarised.
#pragma once

#include <vector>

#include "common/utils/notification_center.h"
#include "model/core/entity_set.h"
#include "model/core/ordered_set.h"

class CComponentDefinition;
class CDrawingElement;
class CLayer;
class ISSListener;

// Notices have three states: off (from construction, and while a bulk change
// runs), held (a caller batches changes) and live. Off or held, a change only
// leaves the selection pending, and one summary (code 3) follows later.
class CSelectionSet : public CEntitySet, public mirova::IObserver {
 public:
  CSelectionSet();
  ~CSelectionSet() override;
  CSelectionSet(const CSelectionSet&) = delete;
  CSelectionSet& operator=(const CSelectionSet&) = delete;

  void AddListener(ISSListener* listener);
  void RemoveListener(ISSListener* listener);
  void RemoveAllListeners() { listeners_.clear(); }

  void DisableNotices() { noticesEnabled_ = false; }
  bool AreNoticesDisabled() const { return !noticesEnabled_; }
  // With flush, a pending change is summarised unless notices are held; the
  // pending state ends either way.
  void EnableNotices(bool flush);
  void HoldNotices() { held_ = true; }
  // A pending change waits on while notices are off.
  void ReleaseHeldNotices();
  bool IsPending() const { return pending_; }

  // Each answers whether membership changed; a drawing element's selected
  // bit follows when asked, also for an entity that was already in place.
  bool Add(CEntity* entity, bool markSelected = true);
  bool Remove(CEntity* entity, bool clearSelected = true);
  // Answers whether the entity is now selected.
  bool Toggle(CEntity* entity, bool updateBit = true);
  // Mode -1 removes, 1 adds, 0 toggles; other modes do nothing.
  bool Change(CEntity* entity, int mode, bool bit);
  void Clear(bool clearBits = true);
  // The first member in set order, removed; null for a member that is no
  // drawing element.
  CDrawingElement* PopFirst();
  // Bits and change notices only.
  void SetSelectedBits(bool on);
  // The definition's instances that the filter holds, and nothing else.
  void ReplaceWithInstancesOf(const CEntitySet& filter, CComponentDefinition* definition);

  // The instance that the solid count lets through although it is locked
  // (when its caller honours it); not owned, null by default.
  CEntity* GetDesignatedInstance() const { return designated_; }
  void SetDesignatedInstance(CEntity* instance) { designated_ = instance; }

  CEntity* GetLastAdded() const { return lastAdded_; }
  CEntity* GetFirstAdded() const { return firstAdded_; }

  bool IsAllLocked();
  bool HasLocked();
  CEntitySet GetLockedMembers() const;
  CEntitySet GetUnlockedMembers() const;
  // Instances, groups and images: of configurable components into live.
  void SplitInstancesByLive(std::vector<CEntity*>& live, std::vector<CEntity*>& other) const;
  bool ContainsAllInstancesOf(const CComponentDefinition* definition) const;

  // Several members that are one whole curve (kind 1) or one whole surface
  // (kind 2), beside any vertices; a single member answers true (kind 1 for
  // an edge on a curve, else 0).
  bool IsWholeCurveOrFace(int* kind) const;
  // The kind of the selection as an entity type code, with 1 a circular arc
  // curve, 9 any other curve, 12 dimensions of both kinds, 51 a surface,
  // 2005 instances and groups mixed, 2006 solid instances, 2007 solid
  // groups, 2008 live instances, 2009 solid live instances. False (kind -1
  // when empty) for a selection without one kind.
  bool GetSelectionKind(int& kind) const;

  // Over one component's list: its selected entities leave, its other
  // entities join when they are visible.
  void InvertSelection(OrderedSet<CDrawingElement*>& list);
  // Members on the tag, and texts bound to it, leave with one summary.
  void DeselectOnLayer(CLayer* layer);
  // A text whose anchor is on an element whose tag is hidden or is the tag.
  static bool IsTextBoundToLayer(CEntity* entity, const CLayer* layer);

  void OnNotification(const char* name, void* data) override;

 private:
  // Tells the listeners, or leaves the change pending.
  void Tell(int code, CEntity* entity);
  void Summarise();
  void NoteAdded(CEntity* entity);
  void NoteRemoved();
  void ResetLockedCache() { containsLocked_ = containsUnlocked_ = false; }
  void UpdateLockedCache();

  std::vector<ISSListener*> listeners_;
  CEntity* lastAdded_ = nullptr;
  CEntity* firstAdded_ = nullptr;
  CEntity* designated_ = nullptr;
  bool noticesEnabled_ = false;
  bool pending_ = false;
  bool held_ = false;
  bool containsLocked_ = false;
  bool containsUnlocked_ = false;
};
