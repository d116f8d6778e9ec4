/*
 * Keeps a set of selected entities in step with the selected bit of drawing elements, with entity
 * change notices and with registered listeners. A single add, removal or toggle alters the base
 * set, then the bit, then posts the entity's change and goes through Tell, which reaches the
 * listeners or only leaves the change pending. Inverting a list or deselecting by tag switches
 * notices off first, so that one summary can stand for many steps. Changes of membership reset two
 * cached lock flags, which are computed again on demand. The other queries classify the members
 * without changing them.
 */
#include "model/core/selection_set.h"

#include <algorithm>
#include <string_view>

#include "model/components/component_definition.h"
#include "model/components/component_instance.h"
#include "model/components/layer.h"
#include "model/core/active_model.h"
#include "model/core/design_view.h"
#include "model/core/drawing_element.h"
#include "model/core/entity_type.h"
#include "model/core/vellomar_model.h"
#include "model/scenes/rendering_options.h"
#include "model/styles/text.h"
#include "model/topology/curve.h"
#include "model/topology/edge.h"
#include "model/topology/face.h"

namespace {

// Null and entities that are no drawing element both come out as null, so callers need one test
// before they use the result.
CDrawingElement* SelectionSetAsElement(CEntity* entity) {
  return entity != nullptr && entity->IsDrawingElement() ? static_cast<CDrawingElement*>(entity) : nullptr;
}

void SetBit(CEntity* entity, bool on) {
  if (CDrawingElement* element = SelectionSetAsElement(entity)) element->SetSelectedBit(on);
}

bool SelectionSetIsPlacement(int type) {
  return type == EntityType::kComponentInstance || type == EntityType::kGroup || type == EntityType::kImage;
}

// The curve of an edge that belongs to one, else null.
CCurve* CurveOf(CEntity* entity) {
  return entity != nullptr && entity->GetType() == EntityType::kEdge ? static_cast<CEdge*>(entity)->GetCurve()
                                                                      : nullptr;
}

// 1 for a circular arc curve, 9 for any other.
int CurveKind(const CCurve* curve) {
  return curve->IsCircularArc() ? 1 : 9;
}

bool IsDimensionType(int type) {
  return type == EntityType::kDimension || type == EntityType::kDimensionLinear || type == EntityType::kDimensionRadial;
}

// The class record decides whether the cast is allowed, not the type code. The entity itself must
// not be null.
CComponentDefinition* SelectionSetDefinitionOf(CEntity* entity) {
  return entity->IsKindOf(&CComponentInstance::classCComponentInstance)
             ? static_cast<CComponentInstance*>(entity)->GetDefinition()
             : nullptr;
}

bool SelectionSetIsLive(CEntity* entity) {
  const CComponentDefinition* definition = SelectionSetDefinitionOf(entity);
  return definition != nullptr && definition->IsConfigurableComponent();
}

bool IsSolidPlacement(CEntity* entity) {
  CComponentDefinition* definition = SelectionSetDefinitionOf(entity);
  return definition != nullptr && definition->IsSolid();
}

// Instances: 2006 solid, 2008 live, 2009 both; groups: 2007 solid.
int RefinePlacementKind(int type, bool solid, bool live) {
  if (type == EntityType::kComponentInstance) {
    // Live is looked at before solid, because an instance that is both has to give 2009 and not
    // 2006.
    if (live) return solid ? 2009 : 2008;
    return solid ? 2006 : type;
  }
  // Other types, and groups that are not solid, keep their own type code, so a single member of
  // any type can be passed through here.
  if (type == EntityType::kGroup && solid) return 2007;
  return type;
}

}  // namespace

CSelectionSet::CSelectionSet() {
  // The notification centre is given a plain pointer to this object, so the destructor has to take
  // the registration back.
  CNotificationCenter::GetInstance().AddObserver(kRenderingOptionsChangeNotification, this);
}

CSelectionSet::~CSelectionSet() { CNotificationCenter::GetInstance().RemoveObserver(this); }

// Null and a listener already in the list are ignored, so nobody is told twice of one change and
// one RemoveListener call is enough.
void CSelectionSet::AddListener(ISSListener* listener) {
  if (listener != nullptr && std::find(listeners_.begin(), listeners_.end(), listener) == listeners_.end())
    listeners_.push_back(listener);
}

void CSelectionSet::RemoveListener(ISSListener* listener) {
  const auto found = std::find(listeners_.begin(), listeners_.end(), listener);
  if (found != listeners_.end()) listeners_.erase(found);
}

// Code 0 is an entity added, 1 one removed, 2 a cleared selection and 3 a summary; the last two
// come with a null entity.
void CSelectionSet::Tell(int code, CEntity* entity) {
  // Either switch alone silences the change. Its code and entity are not kept, which is why only a
  // summary can follow later.
  if (!noticesEnabled_ || held_) {
    pending_ = true;
    return;
  }
  // A listener may unregister while it is told.
  const std::vector<ISSListener*> listeners = listeners_;
  for (ISSListener* listener : listeners) listener->OnSelectionChanged(this, code, entity);
}

void CSelectionSet::Summarise() {
  const std::vector<ISSListener*> listeners = listeners_;
  for (ISSListener* listener : listeners) listener->OnSelectionChanged(this, 3, nullptr);
}

void CSelectionSet::EnableNotices(bool flush) {
  // Notices are on before the summary goes out, so a change that a listener makes while it is told
  // is passed on live, unless notices are held.
  noticesEnabled_ = true;
  if (flush && pending_ && !held_) Summarise();
  pending_ = false;
}

void CSelectionSet::ReleaseHeldNotices() {
  held_ = false;
  if (pending_ && noticesEnabled_) {
    Summarise();
    pending_ = false;
  }
  ResetLockedCache();
}

void CSelectionSet::NoteAdded(CEntity* entity) {
  lastAdded_ = entity;
  if (firstAdded_ == nullptr) firstAdded_ = entity;
}

// Both pointers are forgotten even when the entity that left was neither of them; the next
// addition is then first and last at once.
void CSelectionSet::NoteRemoved() { lastAdded_ = firstAdded_ = nullptr; }

bool CSelectionSet::Add(CEntity* entity, bool markSelected) {
  if (entity == nullptr) return false;
  const bool added = Insert(entity);
  // The bit is set outside the test of added, so adding a member again can repair its bit without
  // posting or telling anything.
  if (markSelected) SetBit(entity, true);
  if (added) {
    PostEntityChanged(entity);
    // Listeners are told before the note is taken: during the call GetLastAdded still answers what
    // was added before this entity.
    Tell(0, entity);
    NoteAdded(entity);
  }
  ResetLockedCache();
  return added;
}

bool CSelectionSet::Remove(CEntity* entity, bool clearSelected) {
  if (entity == nullptr) return false;
  const bool removed = CEntitySet::Remove(entity);
  if (clearSelected) SetBit(entity, false);
  if (removed) {
    PostEntityChanged(entity);
    Tell(1, entity);
    NoteRemoved();
  }
  ResetLockedCache();
  return removed;
}

bool CSelectionSet::Toggle(CEntity* entity, bool updateBit) {
  if (entity == nullptr) return false;
  // Membership alone decides the direction, whatever the selected bit says; the bit then follows
  // the new membership if asked.
  const bool selected = !Contains(entity);
  if (selected) {
    Insert(entity);
  } else {
    CEntitySet::Remove(entity);
  }
  if (updateBit) SetBit(entity, selected);
  PostEntityChanged(entity);
  Tell(selected ? 0 : 1, entity);
  if (selected)
    NoteAdded(entity);
  else
    NoteRemoved();
  ResetLockedCache();
  return selected;
}

// In all three modes a false bit leaves the selected bit as it is; it does not ask for the bit to
// be cleared.
bool CSelectionSet::Change(CEntity* entity, int mode, bool bit) {
  switch (mode) {
    case -1:
      return Remove(entity, bit);
    case 1:
      return Add(entity, bit);
    case 0:
      return Toggle(entity, bit);
    default:
      return false;
  }
}

void CSelectionSet::Clear(bool clearBits) {
  if (IsEmpty()) return;
  // The bits are cleared first, because the members can no longer be reached once the base set is
  // empty.
  if (clearBits) {
    for (CEntity* member : *this) {
      SetBit(member, false);
      PostEntityChanged(member);
    }
  }
  CEntitySet::Clear();
  Tell(2, nullptr);
  NoteRemoved();
  ResetLockedCache();
}

CDrawingElement* CSelectionSet::PopFirst() {
  CEntity* first = GetFirst();
  if (first == nullptr) return nullptr;
  CEntitySet::Remove(first);
  PostEntityChanged(first);
  CDrawingElement* element = SelectionSetAsElement(first);
  if (element != nullptr) {
    element->SetSelectedBit(false);
    Tell(1, first);
    NoteRemoved();
  }
  ResetLockedCache();
  return element;
}

void CSelectionSet::SetSelectedBits(bool on) {
  for (CEntity* member : *this) {
    SetBit(member, on);
    PostEntityChanged(member);
  }
  ResetLockedCache();
}

void CSelectionSet::ReplaceWithInstancesOf(const CEntitySet& filter, CComponentDefinition* definition) {
  if (definition == nullptr) return;
  // The base Clear sends no code 2. Each matching instance then arrives through Add as an addition
  // of its own, with its bit left alone.
  CEntitySet::Clear();
  NoteRemoved();
  for (int index = 0; index < definition->GetInstanceCount(); ++index) {
    CComponentInstance* instance = definition->GetInstance(index);
    if (instance != nullptr && filter.Contains(instance)) Add(instance, false);
  }
  ResetLockedCache();
}

void CSelectionSet::UpdateLockedCache() {
  // Both flags false means not computed since the last reset; either one true means the answer is
  // ready. An empty selection leaves both false, so it is neither all locked nor holding anything
  // locked.
  if (IsEmpty() || containsLocked_ || containsUnlocked_) return;
  for (CEntity* member : *this) {
    // A member that is no drawing element counts as unlocked, so IsAllLocked answers false as soon
    // as one is in the set.
    const CDrawingElement* element = SelectionSetAsElement(member);
    if (element != nullptr && element->IsLocked())
      containsLocked_ = true;
    else
      containsUnlocked_ = true;
    if (containsLocked_ && containsUnlocked_) break;
  }
}

bool CSelectionSet::IsAllLocked() {
  UpdateLockedCache();
  return containsLocked_ && !containsUnlocked_;
}

bool CSelectionSet::HasLocked() {
  UpdateLockedCache();
  return containsLocked_;
}

CEntitySet CSelectionSet::GetLockedMembers() const {
  CEntitySet locked;
  for (CEntity* member : *this)
    if (const CDrawingElement* element = SelectionSetAsElement(member); element != nullptr && element->IsLocked())
      locked.Insert(member);
  return locked;
}

// The condition is the exact opposite of the one in GetLockedMembers, so each member lands in one
// of the two results and in no more than one.
CEntitySet CSelectionSet::GetUnlockedMembers() const {
  CEntitySet unlocked;
  for (CEntity* member : *this)
    if (const CDrawingElement* element = SelectionSetAsElement(member); element == nullptr || !element->IsLocked())
      unlocked.Insert(member);
  return unlocked;
}

void CSelectionSet::SplitInstancesByLive(std::vector<CEntity*>& live, std::vector<CEntity*>& other) const {
  live.clear();
  other.clear();
  for (CEntity* member : *this) {
    // The type code narrows the members and the class record guards the cast; a member that fails
    // either test goes into neither list.
    if (!SelectionSetIsPlacement(member->GetType()) || !member->IsKindOf(&CComponentInstance::classCComponentInstance)) continue;
    const CComponentDefinition* definition = static_cast<CComponentInstance*>(member)->GetDefinition();
    (definition != nullptr && definition->IsConfigurableComponent() ? live : other).push_back(member);
  }
}

// A definition without instances answers true, since none is missing; a null definition answers
// false.
bool CSelectionSet::ContainsAllInstancesOf(const CComponentDefinition* definition) const {
  if (definition == nullptr) return false;
  for (int index = 0; index < definition->GetInstanceCount(); ++index)
    if (!Contains(definition->GetInstance(index))) return false;
  return true;
}

bool CSelectionSet::IsTextBoundToLayer(CEntity* entity, const CLayer* layer) {
  if (entity == nullptr || entity->GetType() != EntityType::kText) return false;
  CEntitySet anchored;
  static_cast<CText*>(entity)->GetAnchor().CollectReferenced(anchored, true);
  for (CEntity* target : anchored) {
    const CDrawingElement* element = SelectionSetAsElement(target);
    const CLayer* tag = element != nullptr ? element->GetLayer() : nullptr;
    // With a null layer the second comparison cannot match, as tag is not null here.
    // InvertSelection relies on this to find only texts anchored to something on a hidden tag.
    if (tag != nullptr && (tag->GetHiddenFlag() || tag == layer)) return true;
  }
  return false;
}

// Works in two passes. The first reads the old membership and collects what may join; the second
// empties the set and inserts what was collected. The set must not change during the first pass,
// because Contains decides which way each entity goes.
void CSelectionSet::InvertSelection(OrderedSet<CDrawingElement*>& list) {
  CVellomarModel* model = g_activeModel;
  const CRenderingOptions* options = model != nullptr ? model->GetRenderingOptions() : nullptr;
  const bool drawHiddenGeometry = options != nullptr && options->GetDrawHiddenGeometry();
  const bool showSectionPlanes =
      options != nullptr && options->GetDisplaySectionPlanes() && options->GetDisplaySectionCuts();
  const bool hideGuides = options != nullptr && options->GetHideConstructionGeometry();
  const bool hideControlPoints = options != nullptr && options->GetHideCustomControlPoints();
  // Inside an edited instance, its tag decides for everything in it.
  CLayer* pathLayer = nullptr;
  bool onPath = false;
  if (model != nullptr && model->GetEditPath().GetInstanceCount() > 0) {
    if (const CComponentInstance* outer = model->GetEditPath().GetInstance(0)) {
      onPath = true;
      pathLayer = outer->GetLayer();
    }
  }
  // The earlier state is kept, so a caller that had notices off finds them still off afterwards,
  // with the change pending.
  const bool wereEnabled = noticesEnabled_;
  noticesEnabled_ = false;

  std::vector<CEntity*> joining;
  list.ForEach([&](CDrawingElement* element) {
    if (element == nullptr) return;
    if (Contains(element)) {
      element->SetSelectedBit(false);
      PostEntityChanged(element);
      Tell(1, element);
      NoteRemoved();
      return;
    }
    CLayer* layer = element->GetLayer();
    if (layer != nullptr && onPath) layer = pathLayer;
    // An element without a tag does not join, and when the outer instance has no tag, nothing in
    // the list does.
    if (layer == nullptr || layer->GetHiddenFlag()) return;
    if (element->IsHiddenFlagSet() && !element->ShowsHidden(options)) return;
    bool allowed = true;
    switch (element->GetType()) {
      case EntityType::kSectionPlane:
        allowed = showSectionPlanes;
        break;
      case EntityType::kConstructionLine:
        allowed = !hideGuides;
        break;
      case EntityType::kCustomControlPoint:
        allowed = !hideControlPoints;
        break;
      default:
        allowed = !IsTextBoundToLayer(element, nullptr) &&
                  (element->GetType() != EntityType::kEdge || !element->IsSoft() || drawHiddenGeometry);
    }
    // An element listed twice is collected once, so it is also posted and told once.
    if (allowed && std::find(joining.begin(), joining.end(), element) == joining.end()) joining.push_back(element);
  });

  CEntitySet::Clear();
  for (CEntity* entity : joining) {
    Insert(entity);
    SetBit(entity, true);
    PostEntityChanged(entity);
    Tell(0, entity);
    NoteAdded(entity);
  }
  if (wereEnabled) EnableNotices(true);
  ResetLockedCache();
}

void CSelectionSet::DeselectOnLayer(CLayer* layer) {
  if (IsEmpty()) return;
  noticesEnabled_ = false;
  // The leaving members are gathered first, because Remove changes the set that the loop walks.
  std::vector<CEntity*> leaving;
  for (CEntity* member : *this) {
    const CDrawingElement* element = SelectionSetAsElement(member);
    if ((element != nullptr && element->GetLayer() == layer) || IsTextBoundToLayer(member, layer))
      leaving.push_back(member);
  }
  for (CEntity* member : leaving) Remove(member, true);
  EnableNotices(true);
}

void CSelectionSet::OnNotification(const char* name, void* data) {
  if (name == nullptr || data == nullptr || std::string_view(name) != kRenderingOptionsChangeNotification) return;
  if (static_cast<const RenderingOptionsChange*>(data)->code != kSectionPlanesHiddenCode) return;
  std::vector<CEntity*> planes;
  for (CEntity* member : *this)
    if (member->GetType() == EntityType::kSectionPlane) planes.push_back(member);
  // Nothing leaves: nothing to announce, and a change still pending waits for
  // whoever holds it.
  if (planes.empty()) return;
  noticesEnabled_ = false;
  for (CEntity* plane : planes) Remove(plane, true);
  EnableNotices(true);
}

bool CSelectionSet::IsWholeCurveOrFace(int* kind) const {
  if (IsEmpty()) return false;
  if (Size() == 1) {
    if (kind != nullptr) *kind = CurveOf(GetFirst()) != nullptr ? 1 : 0;
    return true;
  }
  // Set order is address order: a surface's soft edges may come before its
  // faces, so an edge off any curve decides only when nothing else can.
  size_t vertices = 0;
  CEntity* decider = nullptr;
  CEntity* looseEdge = nullptr;
  for (CEntity* member : *this) {
    if (member->GetType() == EntityType::kVertex)
      ++vertices;
    else if (member->GetType() == EntityType::kEdge && CurveOf(member) == nullptr)
      looseEdge = looseEdge != nullptr ? looseEdge : member;
    else if (decider == nullptr)
      decider = member;
  }
  if (decider == nullptr) decider = looseEdge;
  if (decider == nullptr) return false;
  if (const CCurve* curve = CurveOf(decider)) {
    std::vector<CEdge*> edges;
    curve->GetEdges(edges);
    // Equal size together with the presence of each edge rules out foreign members: a curve of 12
    // edges beside 2 selected vertices needs a size of exactly 14.
    if (Size() != vertices + edges.size()) return false;
    for (CEdge* edge : edges)
      if (!Contains(edge)) return false;
    if (kind != nullptr) *kind = 1;
    return true;
  }
  if (decider->GetType() == EntityType::kFace) {
    CEntitySet surface;
    static_cast<CFace*>(decider)->CollectSurface(surface);
    if (Size() != vertices + surface.Size()) return false;
    for (CEntity* entity : surface)
      if (!Contains(entity)) return false;
    if (kind != nullptr) *kind = 2;
    return true;
  }
  return false;
}

bool CSelectionSet::GetSelectionKind(int& kind) const {
  if (IsEmpty()) {
    kind = -1;
    return false;
  }
  if (Size() == 1) {
    CEntity* member = GetFirst();
    kind = member->GetType();
    if (const CCurve* curve = CurveOf(member))
      kind = CurveKind(curve);
    else
      kind = RefinePlacementKind(kind, IsSolidPlacement(member), SelectionSetIsLive(member));
    return true;
  }
  int whole = 0;
  // Whole shapes are tried before types are compared; otherwise the edges of a complete curve
  // would be reported as plain edges.
  if (IsWholeCurveOrFace(&whole)) {
    if (whole == 2) {
      kind = 51;
      return true;
    }
    const CCurve* curve = nullptr;
    for (CEntity* member : *this)
      if (member->GetType() != EntityType::kVertex) {
        curve = CurveOf(member);
        break;
      }
    if (curve == nullptr) return false;
    kind = CurveKind(curve);
    return true;
  }

  const int firstType = GetFirst()->GetType();
  bool sameType = true;
  bool allDimensions = true;
  bool allPlacements = true;
  bool allSolid = true;
  const bool firstLive = SelectionSetIsLive(GetFirst());
  bool sameLiveness = true;
  for (CEntity* member : *this) {
    const int type = member->GetType();
    sameType = sameType && type == firstType;
    allDimensions = allDimensions && IsDimensionType(type);
    const bool placement = type == EntityType::kComponentInstance || type == EntityType::kGroup;
    allPlacements = allPlacements && placement;
    if (placement) {
      sameLiveness = sameLiveness && SelectionSetIsLive(member) == firstLive;
      allSolid = allSolid && IsSolidPlacement(member);
    }
  }
  // Live and other placements together have no common kind, so even two instances of the same type
  // answer false here, and kind keeps the caller's value.
  if (allPlacements && !sameLiveness) return false;
  if (!sameType) {
    if (allDimensions) {
      kind = EntityType::kDimension;
      return true;
    }
    if (allPlacements) {
      kind = 2005;
      return true;
    }
    return false;
  }
  // One member that is not solid takes the solid kind from all: three groups of which two are
  // solid give kGroup, not 2007.
  kind = allPlacements ? RefinePlacementKind(firstType, allSolid, firstLive) : firstType;
  return true;
}
