/*
 * Keeps a component definition in step with the instances that place it, and answers questions
 * about how definitions nest. The instance list is the shared state: adding or removing an
 * instance updates the list and the instance's back pointer, then posts a notice. Nesting queries
 * climb from listed instances to their parents, going further when a parent is itself a
 * definition, and they remember visited definitions so that circular nesting ends. Recorded edits
 * call NotifyChanged before the write, so undo can keep the old state, which Swap exchanges back.
 * CheckValidity tests these rules and repairs or marks what breaks them.
 */
#include "model/components/component_definition.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <set>
#include <utility>

#include "common/utils/notification_center.h"
#include "common/utils/string_table.h"
#include "model/components/component_behavior.h"
#include "model/components/component_instance.h"
#include "model/components/definition_list.h"
#include "model/components/layer.h"
#include "model/components/thumbnail.h"
#include "model/core/attribute_named.h"
#include "model/core/default_dictionaries.h"
#include "model/core/entity_set.h"
#include "model/core/undo_recording.h"
#include "model/core/entity_type.h"
#include "model/core/layer_manager.h"
#include "model/core/validity_check.h"
#include "model/core/vellomar_model.h"
#include "model/topology/perimeter_finder.h"

using mirova::utils::mirova_ustring;

MIROVA_IMPLEMENT_SERIAL(CComponentDefinition, CComponent, mirova::mfc::CRuntimeClass::kVersionable | 11)

void PostComponentNotification(int32_t code, CComponentDefinition* definition, CComponentInstance* instance) {
  ComponentNotificationPayload payload{code, definition, instance};
  CNotificationCenter::GetInstance().Post(kComponentNotification, &payload);
}

namespace {

int64_t Now() { return static_cast<int64_t>(std::time(nullptr)); }

// Null both for a null instance and for one whose parent is missing or is not a component, so
// callers can pass list entries unchecked.
CComponent* ParentComponentOf(const CComponentInstance* instance) {
  return instance != nullptr ? dynamic_cast<CComponent*>(instance->GetParent()) : nullptr;
}

// Null does not mean that the instance is unplaced: it may lie in a plain component such as the
// model's root. Callers that must tell the two apart test GetParent themselves, as
// CountPlacementsOf does.
CComponentDefinition* ParentDefinitionOf(const CComponentInstance* instance) {
  return instance != nullptr ? dynamic_cast<CComponentDefinition*>(instance->GetParent()) : nullptr;
}

// The static_cast relies on the lookup being limited to kAttributeNamed; asking for another type
// here would make the cast invalid.
CAttributeNamed* FindDictionaryOf(const CEntity* entity, const char16_t* name) {
  return static_cast<CAttributeNamed*>(entity->FindAttribute(EntityType::kAttributeNamed, name));
}

// Adds the registry's dictionaries of the type; with onlyMissing, those the
// entity lacks, the rest released.
void AddDefaultDictionaries(CEntity* entity, int type, bool onlyMissing) {
  std::unique_ptr<std::vector<CAttributeNamed*>> dictionaries =
      CreateDefaultDictionaries(GetDefaultDictionaryRegistry(), type, mirova_ustring());
  if (dictionaries == nullptr) return;
  for (CAttributeNamed* dictionary : *dictionaries) {
    // The vector holds plain pointers, so each dictionary must be either attached or released in
    // this loop; skipping one without Release would leave it without an owner.
    if (onlyMissing && FindDictionaryOf(entity, dictionary->GetName().c_str()) != nullptr) {
      dictionary->Release();
      continue;
    }
    entity->AddAttribute(dictionary);
  }
}

constexpr char16_t kParametersKey[] = u"Parameters";

// RepairOrMark without lowering a worse result found before.
template <class Repair>
void RepairOrCombine(int mode, int& result, Repair&& repair) {
  int own = ValidityResult::kValid;
  ValidityCheck::RepairOrMark(mode, own, std::forward<Repair>(repair));
  result = CombineValidityResults(result, own);
}

}  // namespace

// --- construction ---------------------------------------------------------

CComponentDefinition::CComponentDefinition() : CComponent(NoManagers{}) { InitFields(); }

// InitFields runs after the base has taken over the source's parts, so a tag that came along is
// cleared again. The dictionaries are copied after that, and FinishAttributeTransfer closes the
// transfer on the source.
CComponentDefinition::CComponentDefinition(CComponent& source) : CComponent(source, true) {
  InitFields();
  CopyAttributes(&source, true);
  FinishAttributeTransfer(&source);
}

// InitFields is not run, so the load time is the other's and behavior_ stays null. The perimeter
// finder and the pending flag also start empty. The instances are listed here, but their
// definition pointers still lead to the original.
CComponentDefinition::CComponentDefinition(const CComponentDefinition& other)
    : CComponent(other),
      guid_(other.guid_),
      name_(other.name_),
      description_(other.description_),
      loadedFrom_(other.loadedFrom_),
      loadTime_(other.loadTime_),
      modified_(other.modified_),
      insertionPoint_(other.insertionPoint_),
      instances_(other.instances_),
      kind_(other.kind_),
      thumbnail_(other.thumbnail_) {}

// Writes the fields directly, without NotifyChanged, because an object under construction has no
// earlier state to record.
void CComponentDefinition::InitFields() {
  loadTime_ = Now();
  behavior_ = new CComponentBehavior(this);
  // Definitions carry no tag; their instances do.
  SetLayerField(nullptr);
}

// Each field is written after its own NotifyChanged. The rename notice goes out before the kind
// and the GUID are set, so an observer of it still sees kComponent and a zero GUID. The instance
// list is empty on return.
CComponentDefinition* CComponentDefinition::CreateNamed(const mirova_ustring& name, int32_t kind) {
  auto* definition = new CComponentDefinition;
  if (!name.empty()) {
    definition->NotifyChanged(true);
    definition->name_ = name;
    PostComponentNotification(ComponentNotice::kDefinitionRenamed, definition);
  }
  if (kind != DefinitionKind::kComponent) {
    definition->NotifyChanged(true);
    definition->kind_ = kind;
  }
  definition->NewGuid();
  definition->StampLoadTime();
  definition->SetThumbnail(new CThumbnail);
  return definition;
}

CEntity* CComponentDefinition::Clone() { return new CComponentDefinition(*this); }

int CComponentDefinition::GetType() const { return EntityType::kComponentDefinition; }

CComponentDefinition::~CComponentDefinition() = default;

// The result is cached and nothing here notices later changes to the contents or to the axes
// transform, so code that changes either must call ClearPerimeterFinder to get a fresh outline.
// The suspender lives to the end of the block and keeps the computation out of the undo record.
CPerimeterFinder* CComponentDefinition::GetPerimeterFinder() {
  if (perimeterFinder_ == nullptr) {
    UndoRecordingSuspender suspender;
    perimeterFinder_ = std::make_unique<CPerimeterFinder>();
    perimeterFinder_->Compute(this, GetAxesTransform());
  }
  return perimeterFinder_.get();
}

void CComponentDefinition::ClearPerimeterFinder() {
  perimeterFinder_.reset();
  ReleaseRelatedDrawingCaches();
}

void CComponentDefinition::Erase() {
  // Recording and the notice come first, while the behaviour, the thumbnail and the contents are
  // still in place for the undo snapshot and for observers to read.
  NotifyChanged(true);
  PostComponentNotification(ComponentNotice::kDefinitionRemoved, this);
  // Kept by the definition: an undone erase finds them again.
  if (behavior_ != nullptr) behavior_->Erase();
  if (thumbnail_ != nullptr) thumbnail_->Erase();
  CComponent::Erase();
}

// If the other entity is not a definition, the base part is still swapped, but the fields below
// and the notice are skipped. The perimeter finder is not exchanged, so a cached outline stays
// with its object.
void CComponentDefinition::Swap(CEntity* other) {
  auto* that = dynamic_cast<CComponentDefinition*>(other);
  CComponent::Swap(other);
  if (that == nullptr) return;
  const bool sameKind = kind_ == that->kind_;
  std::swap(guid_, that->guid_);
  std::swap(loadedFrom_, that->loadedFrom_);
  std::swap(loadTime_, that->loadTime_);
  std::swap(modified_, that->modified_);
  std::swap(instances_, that->instances_);
  std::swap(name_, that->name_);
  std::swap(description_, that->description_);
  std::swap(insertionPoint_, that->insertionPoint_);
  std::swap(kind_, that->kind_);
  std::swap(thumbnail_, that->thumbnail_);
  if (!sameKind) {
    PostComponentNotification(ComponentNotice::kKindChanged, this);
  } else if (!guid_.IsNull()) {
    // The GUID tested is the one just received. Taking back a state from before the GUID was set
    // therefore posts nothing, while a swap between two kinds has already posted kKindChanged in
    // the other branch whatever the GUID.
    PostComponentNotification(ComponentNotice::kDefinitionRenamed, this);
  }
}

// --- instances ------------------------------------------------------------

void CComponentDefinition::AddInstance(CComponentInstance* instance) {
  // Duplicates are not looked for: an instance added twice is listed twice, and RemoveInstance
  // takes out one entry per call. Use RejoinInstance where the instance may be listed already. The
  // notice comes last, when the list and the back pointer agree.
  if (instance == nullptr) return;
  NotifyChanged(true);
  instances_.push_back(instance);
  instance->SetDefinition(this);
  PostComponentNotification(ComponentNotice::kInstanceAdded, this, instance);
}

// The change is recorded before the search, so a call for an instance that is not listed also
// leaves a record. The back pointer is cleared before the notice, so observers must take the
// definition from the payload and not from the instance.
bool CComponentDefinition::RemoveInstance(CComponentInstance* instance) {
  NotifyChanged(true);
  const auto found = std::find(instances_.begin(), instances_.end(), instance);
  if (found == instances_.end()) return false;
  instances_.erase(found);
  instance->SetDefinition(nullptr);
  PostComponentNotification(ComponentNotice::kInstanceRemoved, this, instance);
  return true;
}

void CComponentDefinition::ClearInstances() {
  NotifyChanged(true);
  for (CComponentInstance* instance : instances_)
    if (instance != nullptr) instance->SetDefinition(nullptr);
  instances_.clear();
}

// With a and b here and c in the other definition, the other ends as c, a, b and this list ends
// empty; null entries are dropped. Until the final clear a moved instance is in both lists, and
// observers of the added notices run in that state. No removal notice is posted for this side.
// Moving onto itself is refused, as the loop would append to the list it is walking.
void CComponentDefinition::MoveInstancesTo(CComponentDefinition* other) {
  if (other == nullptr || other == this) return;
  NotifyChanged(true);
  for (CComponentInstance* instance : instances_) {
    if (instance == nullptr) continue;
    instance->SetDefinition(nullptr);
    other->AddInstance(instance);
  }
  instances_.clear();
  other->ReleaseRelatedDrawingCaches();
}

void CComponentDefinition::ForgetInstance(CComponentInstance* instance) {
  // Takes out every entry for the instance, where RemoveInstance takes out the first one.
  instances_.erase(std::remove(instances_.begin(), instances_.end(), instance), instances_.end());
}

void CComponentDefinition::RejoinInstance(CComponentInstance* instance) {
  // The membership test makes a repeated call harmless, so an undo hook can run on an instance
  // that is still listed.
  if (instance != nullptr && !HasInstance(instance)) instances_.push_back(instance);
}

CComponentInstance* CComponentDefinition::GetInstance(int index) const {
  return index >= 0 && index < GetInstanceCount() ? instances_[static_cast<size_t>(index)] : nullptr;
}

bool CComponentDefinition::HasInstance(const CComponentInstance* instance) const {
  return std::find(instances_.begin(), instances_.end(), instance) != instances_.end();
}

int CComponentDefinition::CountInstancesIn(const CComponent* component) const {
  return static_cast<int>(std::count_if(instances_.begin(), instances_.end(), [component](const CComponentInstance* i) {
    return i != nullptr && i->GetParentComponent() == component;
  }));
}

CComponentInstance* CComponentDefinition::CreateInstance() {
  CComponentInstance* instance = nullptr;
  switch (kind_) {
    case DefinitionKind::kComponent:
      instance = new CComponentInstance;
      // The instance gets its dictionaries before AddInstance posts the added notice, so observers
      // find them in place. Groups and images get none.
      AddDefaultDictionaries(instance, EntityType::kComponentInstance, false);
      break;
    case DefinitionKind::kGroup:
      instance = new CGroup;
      break;
    case DefinitionKind::kImage:
      instance = new CImage;
      break;
    default:
      // The check repairs the kind; until then nothing can be placed.
      return nullptr;
  }
  AddInstance(instance);
  // This runs again for each further instance, so it adds just the dictionaries the definition
  // lacks and leaves edited ones as they are.
  if (kind_ == DefinitionKind::kComponent) AddDefaultDictionaries(this, EntityType::kComponentDefinition, true);
  return instance;
}

// The presence of the one named dictionary stands for the whole set: if it is there nothing is
// added, even when others are missing. CreateInstance tests them one by one instead.
void CComponentDefinition::ApplyDefaultAttributes() {
  if (kind_ != DefinitionKind::kComponent || FindDictionaryOf(this, kDefinitionDictionaryName) != nullptr) return;
  AddDefaultDictionaries(this, EntityType::kComponentDefinition, false);
}

// --- properties -----------------------------------------------------------

void CComponentDefinition::SetName(const mirova_ustring& name) {
  if (name_ == name) return;
  NotifyChanged(true);
  name_ = name;
  PostComponentNotification(ComponentNotice::kDefinitionRenamed, this);
}

void CComponentDefinition::SetDescription(const mirova_ustring& description) { Store(description_, description); }

void CComponentDefinition::SetLoadedFrom(const mirova_ustring& path) {
  // A path that differs only in case counts as the same, so the spelling already stored is kept
  // and nothing is recorded.
  if (loadedFrom_.CompareNoCase(path) == 0) return;
  NotifyChanged(true);
  loadedFrom_ = path;
}

void CComponentDefinition::SetModified(bool modified) { Store(modified_, modified); }

// Posts no notice. In this class kKindChanged comes from Swap alone, so a caller whose observers
// depend on the kind has to tell them itself.
void CComponentDefinition::SetKind(int32_t kind) { Store(kind_, kind); }

void CComponentDefinition::SetLoadTime(int64_t time) {
  NotifyChanged(true);
  loadTime_ = time;
}

void CComponentDefinition::StampLoadTime() { SetLoadTime(Now()); }

void CComponentDefinition::SetGuid(const mirova::utils::Guid& guid) {
  NotifyChanged(true);
  guid_ = guid;
}

void CComponentDefinition::NewGuid() {
  mirova::utils::Guid guid;
  guid.Create();
  SetGuid(guid);
}

void CComponentDefinition::SetThumbnail(CThumbnail* thumbnail) {
  // Setting the current thumbnail again must end here, because the next steps would erase the very
  // object that is to be kept.
  if (thumbnail == thumbnail_) return;
  NotifyChanged(true);
  // The old thumbnail is erased, not deleted: copies made for undo share the pointer and must
  // still find the object.
  if (thumbnail_ != nullptr) thumbnail_->Erase();
  thumbnail_ = thumbnail;
  if (thumbnail_ != nullptr) SetParent(thumbnail_, this);
}

void CComponentDefinition::RefreshThumbnail() {
  if (thumbnail_ == nullptr) return;
  // The camera is copied first, so the setter does not receive a reference into the thumbnail it
  // is changing.
  thumbnail_->SetCamera(CCamera(thumbnail_->GetCamera()));
  thumbnail_->SetDib(nullptr);
}

void CComponentDefinition::SetInsertionPoint(const mirova::geometry::CPoint3d& point, bool respectIs2d) {
  mirova::geometry::CPoint3d stored = point;
  // Flattening comes before the comparison. For a 2D behaviour, (1, 2, 5) becomes (1, 2, 0), and
  // if that is already stored nothing is recorded. A definition without a behaviour keeps its z.
  if (respectIs2d && behavior_ != nullptr && behavior_->GetIs2d()) stored.z = 0.0;
  if (stored == insertionPoint_) return;
  NotifyChanged(true);
  insertionPoint_ = stored;
}

void CComponentDefinition::ResetInsertionPoint() {
  if (insertionPoint_ == mirova::geometry::CPoint3d()) return;
  NotifyChanged(true);
  insertionPoint_ = mirova::geometry::CPoint3d();
}

CDefinitionList* CComponentDefinition::GetDefinitionList() const {
  if (auto* list = dynamic_cast<CDefinitionList*>(GetParent())) return list;
  CVellomarModel* model = GetModel();
  CComponent* root = model != nullptr ? model->GetRootComponent() : nullptr;
  // The qualified call names the base version outright, so it cannot dispatch back into this
  // method.
  return root != nullptr ? root->CComponent::GetDefinitionList() : nullptr;
}

// --- attribute queries ----------------------------------------------------

mirova_ustring CComponentDefinition::GetParameters() const {
  mirova_ustring parameters;
  if (const CAttributeNamed* dictionary = GetConfigurableComponentDictionary())
    dictionary->GetValue(kParametersKey).TryGetString(parameters);
  return parameters;
}

void CComponentDefinition::SetParameters(const mirova_ustring& parameters) {
  CAttributeNamed* dictionary = GetConfigurableComponentDictionary();
  // The dictionary is made on the first write, and its system flag is set before it is attached.
  // The parameters are then written to it in either case.
  if (dictionary == nullptr) {
    dictionary = new CAttributeNamed(kConfigurableComponentDictionary);
    dictionary->SetSystemFlag(1);
    AddAttribute(dictionary);
  }
  dictionary->SetValue(kParametersKey, mirova::utils::CTypedValue(parameters));
}

void CComponentDefinition::ClearParameters() {
  // Removes the whole dictionary, so other values stored beside the parameters go with it.
  if (CAttributeNamed* dictionary = GetConfigurableComponentDictionary()) RemoveAttribute(dictionary);
}

bool CComponentDefinition::IsHiddenInBrowser() const {
  const CAttributeNamed* dictionary = FindDictionaryOf(this, u"parametric_attributes");
  if (dictionary == nullptr) return false;
  const mirova::utils::CTypedValue value = dictionary->GetValue(u"_hideinbrowser");
  bool hidden = false;
  // The value may be stored as a boolean or as a number, and the boolean is tried first. A stored
  // 1 hides the definition, a 0 does not, and a value of another type counts as not hidden.
  if (value.TryGetBool(hidden)) return hidden;
  int32_t number = 0;
  return value.TryGetInt(number) && number != 0;
}

CAttributeNamed* CComponentDefinition::GetGeoReference() const { return FindDictionaryOf(this, u"GeoReference"); }

bool CComponentDefinition::UsesGeoReferencing() const {
  const CAttributeNamed* dictionary = GetGeoReference();
  bool uses = false;
  return dictionary != nullptr && dictionary->GetValue(u"UsesGeoReferencing").TryGetBool(uses) && uses;
}

// --- structure queries ----------------------------------------------------

void CComponentDefinition::CollectParentComponents(CEntitySet& set, bool recursive) const {
  // With this definition placed in B and B placed in the root, a plain call collects B and a
  // recursive one B and the root. The set doubles as the visited mark, so the climb also stops at
  // components it held on entry; pass an empty set to get all the holders.
  for (const CComponentInstance* instance : instances_) {
    CComponent* parent = ParentComponentOf(instance);
    if (parent == nullptr) continue;
    // A component met again was followed up already; damaged models may
    // place definitions inside each other.
    if (!set.Insert(parent)) continue;
    if (auto* outer = recursive ? dynamic_cast<CComponentDefinition*>(parent) : nullptr)
      outer->CollectParentComponents(set, true);
  }
}

bool CComponentDefinition::IsContainedIn(const CComponent* component, bool collect) const {
  std::set<const CComponentDefinition*> visited{this};
  std::vector<const CComponentDefinition*> pending{this};
  // Breadth-first climb over a vector that grows as it is walked. An index is used because
  // push_back may move the elements; the inner loop is unaffected, as it walks the definition's
  // own list. Without collect the loop ends after the first round, so only direct parents are
  // compared. Erased instances are not filtered out here, unlike in IsInstancedIn.
  for (size_t next = 0; next < pending.size(); ++next) {
    for (const CComponentInstance* instance : pending[next]->instances_) {
      CComponent* parent = ParentComponentOf(instance);
      if (parent == nullptr) continue;
      if (parent == component) return true;
      auto* outer = dynamic_cast<const CComponentDefinition*>(parent);
      if (collect && outer != nullptr && visited.insert(outer).second) pending.push_back(outer);
    }
    if (!collect) break;
  }
  return false;
}

namespace {

// The definitions on the way down are remembered, so that a definition
// placed inside itself counts nothing more.
int CountPlacementsOf(const CComponentDefinition* definition, std::set<const CComponentDefinition*>& onPath) {
  if (!onPath.insert(definition).second) return 0;
  int count = 0;
  for (int index = 0; index < definition->GetInstanceCount(); ++index) {
    const CComponentInstance* instance = definition->GetInstance(index);
    // An instance without a parent is left out here; further down it would look like one placed in
    // a plain component and count as 1.
    if (instance == nullptr || instance->GetParent() == nullptr) continue;
    const CComponentDefinition* outer = ParentDefinitionOf(instance);
    count += outer != nullptr ? CountPlacementsOf(outer, onPath) : 1;
  }
  // Leaving the path lets the same outer definition count again for the next instance. Placed
  // twice in B, with B three times in the root, this gives 3 + 3 = 6; if B stayed in the set, the
  // second instance would add 0 and the answer would be 3.
  onPath.erase(definition);
  return count;
}

// True if every instance lies in a definition that has a load path or that passes this same test
// in turn. One instance placed straight in a plain component makes the answer false, and so do an
// empty list and a nesting that leads back to itself.
bool OnlyLoadedNesting(const CComponentDefinition* definition, std::set<const CComponentDefinition*>& onPath) {
  if (definition->GetInstanceCount() == 0 || !onPath.insert(definition).second) return false;
  bool only = true;
  for (int index = 0; only && index < definition->GetInstanceCount(); ++index) {
    const CComponentDefinition* outer = ParentDefinitionOf(definition->GetInstance(index));
    only = outer != nullptr && (!outer->GetLoadedFrom().empty() || OnlyLoadedNesting(outer, onPath));
  }
  onPath.erase(definition);
  return only;
}

// The climb goes on through groups alone: a definition of another kind that is not configurable
// ends it with false. For a group it is enough that one of its instances lies inside a
// configurable component.
bool InsideConfigurable(const CComponentInstance* instance, std::set<const CComponentDefinition*>& onPath) {
  const CComponentDefinition* outer = ParentDefinitionOf(instance);
  if (outer == nullptr) return false;
  if (outer->IsConfigurableComponent()) return true;
  if (outer->GetKind() != DefinitionKind::kGroup || !onPath.insert(outer).second) return false;
  bool inside = false;
  for (int index = 0; !inside && index < outer->GetInstanceCount(); ++index)
    inside = InsideConfigurable(outer->GetInstance(index), onPath);
  onPath.erase(outer);
  return inside;
}

}  // namespace

int CComponentDefinition::CountPlacements() const {
  std::set<const CComponentDefinition*> onPath;
  return CountPlacementsOf(this, onPath);
}

bool CComponentDefinition::IsOnlyLoadedNesting() const {
  std::set<const CComponentDefinition*> onPath;
  return OnlyLoadedNesting(this, onPath);
}

bool CComponentDefinition::IsInsideConfigurableComponent(const CComponentInstance* instance) {
  std::set<const CComponentDefinition*> onPath;
  return InsideConfigurable(instance, onPath);
}

bool CComponentDefinition::IsGroupInsideConfigurableComponent() const {
  if (kind_ != DefinitionKind::kGroup) return false;
  return std::any_of(instances_.begin(), instances_.end(),
                     [](const CComponentInstance* instance) { return IsInsideConfigurableComponent(instance); });
}

bool CComponentDefinition::IsInstancedIn(const CComponent* component, bool recursive) const {
  // Each definition is asked once: a damaged model may place definitions
  // inside each other.
  std::set<const CComponentDefinition*> visited{this};
  // Walks the holders with a stack and skips erased instances, so a placement that was erased but
  // is still listed does not count.
  std::vector<const CComponentDefinition*> pending{this};
  while (!pending.empty()) {
    const CComponentDefinition* definition = pending.back();
    pending.pop_back();
    for (const CComponentInstance* instance : definition->instances_) {
      if (instance == nullptr || instance->IsErased()) continue;
      CEntity* parent = instance->GetParent();
      if (parent == component) return true;
      auto* outer = dynamic_cast<CComponentDefinition*>(parent);
      if (recursive && outer != nullptr && visited.insert(outer).second) pending.push_back(outer);
    }
  }
  return false;
}

// Guards against circular nesting by intersecting two sets: the definition with all it uses, and
// everything that holds this one. If a table holds a leg, the leg asked about the table finds the
// table in both sets and refuses. The table asked about the leg finds nothing in common and
// accepts.
bool CComponentDefinition::CanContainInstanceOf(CComponentDefinition* definition) {
  if (definition == nullptr || definition == this) return false;
  CEntitySet inside;
  inside.Insert(definition);
  definition->CollectUsedDefinitions(inside, true);
  CEntitySet holders;
  CollectParentComponents(holders, true);
  for (CEntity* entity : inside)
    if (holders.Contains(entity)) return false;
  return true;
}

bool CComponentDefinition::CanBePlacedIn(CComponent* component) {
  return component != nullptr && component->CanContainInstanceOf(this);
}

// A content point p becomes T*p and a placement P becomes P * inverse(T), so the product is
// unchanged. With a shift of 5 along x, a point at 2 moves to 7 and an instance at 10 moves to 5:
// it is shown at 12 before and after. The order of the product matters once rotations are
// involved.
void CComponentDefinition::Transform(const mirova::geometry::CTransform& transform) {
  if (transform.IsIdentity()) return;
  NotifyChanged(true);
  CComponent::Transform(transform);
  SetInsertionPoint(transform.TransformPoint(insertionPoint_), true);
  const mirova::geometry::CTransform inverse = transform.Inverse();
  // A copy: setting a placement lets observers run.
  const std::vector<CComponentInstance*> instances = instances_;
  for (CComponentInstance* instance : instances)
    if (instance != nullptr) instance->SetTransform(instance->GetTransform() * inverse);
}

// Unlike Transform, this leaves the insertion point and the instances alone, so what the instances
// show does move.
void CComponentDefinition::TransformContents(const mirova::geometry::CTransform& transform) {
  GetEntityList().ForEach([&](CDrawingElement* element) {
    if (element != nullptr) element->Transform(transform);
  });
}

// --- bounds and drawing ---------------------------------------------------

void CComponentDefinition::ReleaseRelatedDrawingCaches() {
  // A copy: a redrawn face does not touch the list, but an observer might.
  const std::vector<CComponentInstance*> instances = instances_;
  for (CComponentInstance* instance : instances)
    if (instance != nullptr) instance->ReleaseRelatedDrawingCaches();
}

void CComponentDefinition::InvalidateBounds() {
  if (!AreBoundsValid()) return;
  // Its own bounds go stale before the climb, so a climb that comes back here through nested
  // definitions ends at the check above.
  CComponent::InvalidateBounds();
  for (CComponentInstance* instance : instances_)
    if (CComponent* parent = ParentComponentOf(instance)) parent->InvalidateBounds();
}

void CComponentDefinition::ExtendBoundsBy(CDrawingElement* entity) {
  CComponent::ExtendBoundsBy(entity);
  // The axes-frame bounds are kept in the coordinates of the axes, so the element is measured
  // through the inverse of the axes transform. The parents below are marked stale instead of
  // extended, as their bounds depend on where each instance is placed.
  if (entity != nullptr) entity->ExtendBounds(GetAxesTransform().Inverse(), AxesFrameBoundsField());
  for (CComponentInstance* instance : instances_)
    if (CComponent* parent = ParentComponentOf(instance)) parent->InvalidateBounds();
}

// --- validity -------------------------------------------------------------

int CComponentDefinition::CheckValidity(int mode, ValidityContext* context) {
  // The base check runs first, and any result from it other than kValid ends the check. After that
  // each finding is combined into the running result, so a later mild one does not hide an earlier
  // bad one. The quick mode used after loading skips the name, insertion point and kind tests.
  int result = ValidityResult::kValid;
  try {
    if (ValidityCheck::IsSettled(this, &classCComponentDefinition, context, result)) return result;
    result = CComponent::CheckValidity(mode, context);
    if (result != ValidityResult::kValid) return ValidityNumbering::Report(this, result, context);
    const bool quick = mode == ValidityMode::kAfterLoad;
    if (!quick && name_.empty()) {
      ValidityLog::AppendMessage("The name for %s is not valid", GetDisplayName());
      RepairOrCombine(mode, result, [this] {
        NotifyChanged(true);
        const mirova_ustring base = mirova::utils::GetString("Component");
        CDefinitionList* list = GetDefinitionList();
        // Without a list there is nothing to be unique against, so the base name simply gets #1.
        name_ = list != nullptr ? list->MakeUniqueName(base, true, this) : base + u"#1";
      });
    }
    if (!quick && (!std::isfinite(insertionPoint_.x) || !std::isfinite(insertionPoint_.y) ||
                   !std::isfinite(insertionPoint_.z))) {
      ValidityLog::AppendMessage("The insertion point for %s is not valid\n", GetDisplayName());
      // Marked without a repair: no sensible point can be derived from an infinite or NaN
      // coordinate.
      result = CombineValidityResults(result, ValidityResult::kUnusable);
    }
    // Runs from the end because the repair erases instances: should an entry drop out of the list
    // at index 1, index 0 still names the same instance.
    for (int index = GetInstanceCount() - 1; index >= 0; --index) {
      CComponentInstance* instance = instances_[static_cast<size_t>(index)];
      if (instance == nullptr || !instance->IsKindOf(&CComponentInstance::classCComponentInstance)) {
        ValidityLog::AppendMessage("Instance %d of %s is not valid\n", index, GetDisplayName());
        if (instance != nullptr) ValidityNumbering::Report(instance, ValidityResult::kFatal, context);
        result = CombineValidityResults(result, ValidityResult::kFatal);
        continue;
      }
      CEntity* parent = instance->GetParent();
      auto* outer = dynamic_cast<CComponentDefinition*>(parent);
      // An instance is also dangling when the definition holding it has no parent itself, since
      // nothing then links that holder to the model.
      if (parent == nullptr || (outer != nullptr && outer->GetParent() == nullptr)) {
        ValidityLog::AppendMessage("Found dangling %s", instance->GetDisplayName());
        int fixed = result;
        ValidityCheck::RepairOrMark(mode, fixed, [this, instance] {
          NotifyChanged(true);
          instance->Erase();
        });
        result = CombineValidityResults(result, fixed);
      }
    }
    if (behavior_ == nullptr || !behavior_->IsKindOf(&CComponentBehavior::classCComponentBehavior)) {
      ValidityLog::AppendMessage("The behavior for %s is not a CComponentBehavior\n", GetDisplayName());
      result = CombineValidityResults(result, ValidityResult::kFatal);
    } else if (context != nullptr) {
      const int own = behavior_->CheckValidity(mode, context);
      // The results are ordered by severity. From kUnusable upward the remaining tests are
      // skipped, while milder results are combined and the check goes on.
      if (own >= ValidityResult::kUnusable) return ValidityNumbering::Report(this, own, context);
      result = CombineValidityResults(result, own);
    }
    // The unsigned cast covers both ends with one comparison: -1 turns into 4294967295 and fails
    // just as 3 does.
    if (!quick && static_cast<uint32_t>(kind_) > 2) {
      ValidityLog::AppendMessage("The type for %s is not valid", GetDisplayName());
      RepairOrCombine(mode, result, [this] {
        NotifyChanged(true);
        kind_ = DefinitionKind::kComponent;
      });
    }
    if (thumbnail_ != nullptr) {
      if (!thumbnail_->IsKindOf(&CThumbnail::classCThumbnail)) {
        ValidityLog::AppendMessage("The thumbnail for %s is not valid\n", GetDisplayName());
        result = CombineValidityResults(result, ValidityResult::kFatal);
      } else if (context != nullptr) {
        const int own = thumbnail_->CheckValidity(mode, context);
        if (own >= ValidityResult::kUnusable) return ValidityNumbering::Report(this, own, context);
        result = CombineValidityResults(result, own);
      }
    }
    if (CMaterial* material = GetMaterial()) {
      ValidityLog::AppendMessage("Non-default material found for %s", GetDisplayName());
      RepairOrCombine(mode, result, [this, material] {
        // The material is handed to the instances before it is cleared here, so that it is not
        // lost from what they show.
        for (CComponentInstance* instance : instances_)
          if (instance != nullptr) instance->SetMaterial(material);
        SetMaterial(nullptr);
      });
    }
    if (!HasNoLayer()) {
      ValidityLog::AppendMessage("Non-default tag found for %s", GetDisplayName());
      RepairOrCombine(mode, result, [this] {
        // The tag must be read before SetLayer(nullptr) at the end, or the instances would be
        // given null.
        CLayer* layer = GetLayer();
        for (CComponentInstance* instance : instances_)
          if (instance != nullptr) instance->SetLayer(layer);
        SetLayer(nullptr);
      });
    }
    if (CLayerManager* layers = GetLayerManager()) {
      for (int index = 0; index < layers->Count(); ++index) {
        auto* layer = dynamic_cast<CLayer*>(layers->GetAt(static_cast<unsigned>(index)));
        if (layer == nullptr || layer->GetLineStyle() == nullptr) continue;
        ValidityLog::AppendMessage("Illegal line style found for tag %s", layer->GetDisplayName());
        RepairOrCombine(mode, result, [layer] { layer->SetLineStyle(nullptr); });
      }
    }
  } catch (...) {
    // Replaces whatever was gathered before the throw with kFatal, which still goes through the
    // common report below.
    ValidityLog::AppendMessage("Unknown Error while validating %s\n", GetDisplayName());
    result = ValidityResult::kFatal;
  }
  return ValidityNumbering::Report(this, result, context);
}
