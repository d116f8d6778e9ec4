#include "model/core/pid_manager.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "common/serialization/tagged_archive_reader.h"
#include "common/utils/large_blocks.h"
#include "common/utils/notification_center.h"
#include "common/utils/parallel_parts.h"
#include "model/components/background_image.h"
#include "model/components/component.h"
#include "model/components/component_definition.h"
#include "model/components/component_instance.h"
#include "model/components/definition_list.h"
#include "model/components/instance_path.h"
#include "model/components/layer.h"
#include "model/components/layer_group.h"
#include "model/components/material.h"
#include "model/components/material_manager.h"
#include "model/core/entity.h"
#include "model/core/entity_type.h"
#include "model/core/font_manager.h"
#include "model/core/layer_manager.h"
#include "model/core/line_style_manager.h"
#include "model/core/ordered_set.h"
#include "model/core/validity_check.h"
#include "model/core/vellomar_model.h"
#include "model/scenes/page_list.h"
#include "model/scenes/view_page.h"
#include "model/styles/style_manager.h"
#include "model/styles/watermark.h"
#include "model/styles/watermark_manager.h"
#include "model/topology/curve.h"
#include "model/topology/edge.h"
#include "model/topology/face.h"
#include "model/topology/vertex.h"

using mirova::utils::mirova_ustring;

namespace {
thread_local PersistentIdsRead* g_idsRead = nullptr;

// Room for that many entries at once, in huge pages: the tables of a
// million-entity load are written through once, and made a small page at a
// time they fault thousands of times on the loading thread.
template <class T>
void ReserveInHugePages(std::vector<T>& table, size_t count) {
  if (count <= table.capacity()) return;
  table.reserve(count);
  mirova::utils::AdviseHugePages(table.data(), table.capacity() * sizeof(T));
}

// A load's notes fill tens of megabytes in order: their pages are made
// ahead on another thread where a load has one for it.
template <class T>
void MakeNotePagesAhead(const std::vector<T>& notes) {
  mirova::utils::MakeTablePagesAhead(notes.data() + notes.size(), notes.data() + notes.capacity());
}
}  // namespace

struct PersistentIdsRead::Table {
  using Reader = mirova::tagged_archive::TaggedArchiveReader;
  // While the body is read; null once its table is kept.
  const Reader* reader = nullptr;
  // A bit for each id noted.
  std::vector<uint64_t> noted;
  bool any = false;
  Reader::FirstObjects objects;

  void Mark(uint64_t id) {
    const size_t word = static_cast<size_t>(id / 64);
    if (word >= noted.size()) noted.resize(std::max(word + 1, 2 * noted.size()), 0);
    noted[word] |= uint64_t{1} << (id % 64);
    any = true;
  }
  bool Holds(const CEntity* entity, uint64_t id) const {
    const uint64_t word = id / 64;
    return word < noted.size() && (noted[static_cast<size_t>(word)] >> (id % 64) & 1) != 0 &&
           objects.At(id) == static_cast<const void*>(entity);
  }
};

PersistentIdsRead::TableKept::TableKept(mirova::tagged_archive::TaggedArchiveReader& reader)
    : reader_(reader), read_(g_idsRead) {
  // One table a load: a second read would number its ids anew.
  if (read_ == nullptr || read_->table_ != nullptr) {
    read_ = nullptr;
    return;
  }
  read_->table_ = std::make_unique<Table>();
  read_->table_->reader = &reader;
}

PersistentIdsRead::TableKept::~TableKept() {
  if (read_ == nullptr || read_->table_ == nullptr || read_->table_->reader != &reader_) return;
  read_->table_->objects = reader_.TakeFirstObjects();
  read_->table_->reader = nullptr;
}

PersistentIdsRead::PersistentIdsRead() : outer_(std::exchange(g_idsRead, this)) {}

PersistentIdsRead::~PersistentIdsRead() { g_idsRead = outer_; }

void PersistentIdsRead::Note(const CEntity* entity, uint64_t id,
                             const mirova::tagged_archive::TaggedArchiveReader* mapper) {
  if (g_idsRead == nullptr || entity == nullptr || id == 0) return;
  Table* table = g_idsRead->table_.get();
  if (mapper != nullptr && table != nullptr && table->reader == mapper && mapper->HoldsFirst(id, entity)) {
    table->Mark(id);
    return;
  }
  std::vector<Noted>& notes = g_idsRead->notes_;
  notes.push_back(Noted{entity, id});
  if (notes.size() % kNotesMadeAhead == 0) MakeNotePagesAhead(notes);
}

void PersistentIdsRead::ForgetAll() {
  if (g_idsRead != nullptr) g_idsRead->Release();
}

void PersistentIdsRead::Release() {
  order_.Clear();
  std::vector<uint32_t>().swap(noteById_);
  indexed_ = 0;
  std::vector<Noted>().swap(notes_);
  table_.reset();
}

void PersistentIdsRead::IndexNotes() const {
  if (indexed_ == notes_.size()) return;
  // Ids past this bound are not the dense ones a writer hands out: they go
  // by entity, as do all ids once one was read twice.
  const uint64_t bound = std::min<uint64_t>(4 * uint64_t{notes_.size()} + 1024, UINT32_MAX);
  bool byEntity = !order_.Empty();
  if (!byEntity) {
    uint64_t highest = 0;
    for (size_t index = indexed_; index < notes_.size() && !byEntity; ++index) {
      highest = std::max(highest, notes_[index].id);
      byEntity = highest >= bound;
    }
    if (!byEntity && highest >= noteById_.size()) {
      if (noteById_.empty()) ReserveInHugePages(noteById_, static_cast<size_t>(highest) + 1);
      noteById_.resize(static_cast<size_t>(highest) + 1, 0);
    }
    for (size_t index = indexed_; index < notes_.size() && !byEntity; ++index) {
      uint32_t& slot = noteById_[static_cast<size_t>(notes_[index].id)];
      if (slot != 0) byEntity = true;
      slot = static_cast<uint32_t>(index + 1);
    }
  }
  if (byEntity) {
    std::vector<uint32_t>().swap(noteById_);
    order_.Reserve(notes_.size());
    for (size_t index = 0; index < notes_.size(); ++index) order_.Set(notes_[index].entity, index);
  }
  indexed_ = notes_.size();
}

bool PersistentIdsRead::ReadEachIdOnce() const {
  IndexNotes();
  // Ids the table noted are each its first reader's: with no note beside
  // them, each was read once.
  if (table_ != nullptr && table_->any) return notes_.empty();
  return order_.Empty() && !noteById_.empty();
}

bool PersistentIdsRead::FindNote(const CEntity* entity, uint64_t id, size_t& noted) const {
  IndexNotes();
  if (order_.Empty()) {
    // Every id was read once: the note that read this one is the entity's
    // only note, or none of its own.
    if (id >= noteById_.size() || noteById_[static_cast<size_t>(id)] == 0) return false;
    noted = noteById_[static_cast<size_t>(id)] - 1;
    return notes_[noted].entity == entity;
  }
  return order_.Find(entity, noted) && notes_[noted].id == id;
}

bool PersistentIdsRead::Find(const CEntity* entity, uint64_t id, size_t& order) const {
  size_t noted = 0;
  if (FindNote(entity, id, noted)) {
    order = noted + 1;
    return true;
  }
  if (table_ != nullptr && table_->Holds(entity, id)) {
    order = 0;
    return true;
  }
  return false;
}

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

namespace {

CLayerManager* LayersOf(const CVellomarModel* model) {
  CComponent* root = model != nullptr ? model->GetRootComponent() : nullptr;
  return root != nullptr ? root->GetLayerManager() : nullptr;
}

void AssignMissingFolderIds(CPIDManager& manager, CLayerGroup* folder) {
  manager.AssignPersistentId(folder);
  for (int index = 0; index < folder->GetFolderCount(); ++index) AssignMissingFolderIds(manager, folder->GetFolder(index));
}

void ReassignFolderTree(CPIDManager& manager, CLayerGroup* folder) {
  manager.ReassignPersistentId(folder);
  for (int index = 0; index < folder->GetFolderCount(); ++index) ReassignFolderTree(manager, folder->GetFolder(index));
}

// The container's members, each given a new id without notice.
void ForceAll(CPIDManager& manager, IEntityContainer* container) {
  if (container == nullptr) return;
  for (unsigned index = 0; index < static_cast<unsigned>(container->Count()); ++index)
    manager.ForceAssignPersistentId(container->GetAt(index));
}

// The entity or, for an edge that is not it, the first of its ends and curve
// that is.
CEntity* MatchSegment(CEntity* entity, const mirova_ustring& segment) {
  if (CPIDManager::GetIdText(entity) == segment) return entity;
  if (entity->GetType() != EntityType::kEdge) return nullptr;
  const auto* edge = static_cast<const CEdge*>(entity);
  for (CEntity* part : {static_cast<CEntity*>(edge->GetStartVertex()), static_cast<CEntity*>(edge->GetEndVertex()),
                        static_cast<CEntity*>(edge->GetCurve())}) {
    if (part != nullptr && CPIDManager::GetIdText(part) == segment) return part;
  }
  return nullptr;
}

}  // namespace

// Besides the tags and the dash patterns, the other parts a new model makes
// that take ids (the tag folders, the root component, the styles): without
// them a new model would fail its own validity check.
void CPIDManager::AssignInitialIds() {
  if (model_ == nullptr) return;
  if (CLayerManager* layers = LayersOf(model_)) {
    // Through the tag itself: its colour material takes an id with it.
    for (unsigned index = 0; index < static_cast<unsigned>(layers->Count()); ++index)
      layers->GetAt(index)->AssignPersistentId(this);
    if (CLayerGroup* folder = layers->GetRootFolder()) AssignMissingFolderIds(*this, folder);
  }
  AssignPersistentId(model_->GetRootComponent());
  if (CQdxStyleManager* styles = model_->GetStyleManager()) {
    for (CQdxStyle* style : styles->GetStyles()) AssignPersistentId(style);
  }
  if (CLineStyleManager* styles = model_->GetLineStyleManager()) styles->AssignIdsToAll(this);
}

void CPIDManager::AssignMissingIds() {
  AssignInitialIds();
  CPageList* pages = model_ != nullptr ? model_->GetPageList() : nullptr;
  if (pages == nullptr) return;
  for (int index = 0; index < pages->Count(); ++index) AssignPersistentId(pages->GetPage(index)->GetBackgroundImage());
}

void CPIDManager::FinishLoad() {
  if (pendingPasses_ == 0) return;
  if (pendingNextId_ != 0) nextId_ = pendingNextId_;
  if (pendingPasses_ & kReassignAll) {
    PersistentIdsRead::ForgetAll();
    AssignAllIds();
  } else {
    if (pendingPasses_ & kLineStyles) ForceAll(*this, model_ != nullptr ? model_->GetLineStyleManager() : nullptr);
    if (pendingPasses_ & kFillIn) AssignMissingIds();
  }
  pendingPasses_ = 0;
  pendingNextId_ = 0;
}

void CPIDManager::AssignAllIds() {
  if (model_ == nullptr) return;
  CComponent* root = model_->GetRootComponent();
  std::set<CComponentDefinition*> visited;
  if (root != nullptr) {
    if (CDefinitionList* definitions = root->GetDefinitionList()) {
      for (int index = 0; index < definitions->Count(); ++index) {
        CComponentDefinition* definition = definitions->GetDefinition(index);
        if (definition->GetInstanceCount() != 0 || !visited.insert(definition).second) continue;
        ForceAssignPersistentId(definition);
        AssignComponentEntityIds(definition, this, 0, visited);
      }
    }
    AssignComponentEntityIds(root, this, 0, visited);
  }
  ForceAll(*this, model_->GetLineStyleManager());
  if (CLayerManager* layers = LayersOf(model_)) {
    for (unsigned index = 0; index < static_cast<unsigned>(layers->Count()); ++index) {
      auto* layer = static_cast<CLayer*>(layers->GetAt(index));
      ForceAssignPersistentId(layer);
      ForceAssignPersistentId(layer->GetMaterial());
    }
    if (CLayerGroup* folder = layers->GetRootFolder()) {
      for (int index = 0; index < folder->GetFolderCount(); ++index) ReassignFolderTree(*this, folder->GetFolder(index));
    }
  }
  if (root != nullptr) ForceAll(*this, root->GetMaterialManager());
  if (CQdxStyleManager* styles = model_->GetStyleManager())
    for (CQdxStyle* style : styles->GetStyles()) ForceAssignPersistentId(style);
  ForceAll(*this, model_->GetPageList());
  ForceAll(*this, model_->GetFontManager());
  if (CWatermarkManager* watermarks = model_->GetWatermarkManager()) {
    for (int index = 0; index < watermarks->GetCount(); ++index)
      ForceAssignPersistentId(watermarks->GetAt(index));
  }
  ForceAssignPersistentId(model_->GetBackgroundImage());
}

int32_t CPIDManager::FindByIdPath(const mirova_ustring& text, CInstancePath* path) const {
  if (text.empty()) return -3;
  if (!IsValidIdPath(text)) return -4;
  std::vector<mirova_ustring> segments;
  for (size_t start = 0;;) {
    const size_t dot = text.find(u'.', start);
    segments.push_back(text.substr(start, dot == mirova_ustring::npos ? mirova_ustring::npos : dot - start));
    if (dot == mirova_ustring::npos) break;
    start = dot + 1;
  }
  if (segments.empty()) return -3;
  if (model_ == nullptr || model_->GetRootComponent() == nullptr) return -4;
  CComponent* level = model_->GetRootComponent();
  for (size_t index = 0; index < segments.size(); ++index) {
    CEntity* match = nullptr;
    level->GetEntityList().ForEach([&](CDrawingElement* element) {
      if (match == nullptr && element != nullptr) match = MatchSegment(element, segments[index]);
    });
    if (match == nullptr) return index == 0 ? -3 : -1;
    const int type = match->GetType();
    if (type == EntityType::kComponentInstance || type == EntityType::kGroup) {
      auto* instance = static_cast<CComponentInstance*>(match);
      if (path != nullptr) path->PushInstance(instance);
      if (instance->GetDefinition() != nullptr) level = instance->GetDefinition();
    } else if (path != nullptr) {
      path->Push(match);
    }
  }
  return 0;
}

mirova_ustring CPIDManager::GetIdPathText(const CInstancePath* path) {
  mirova_ustring text;
  if (path == nullptr) return text;
  const int count = path->GetInstanceCount();
  if (count + (path->GetLeaf() != nullptr ? 1 : 0) == 1) return GetIdText(path->GetEntryAt(count == 1 ? 0 : count));
  for (int index = 0; index < count; ++index) {
    if (!text.empty()) text += u".";
    text += GetIdText(path->GetEntityAt(index));
  }
  if (path->GetLeaf() != nullptr) {
    text += u".";
    text += GetIdText(path->GetLeaf());
  }
  return text;
}

int32_t CPIDManager::GetCheckedIdPathText(const CInstancePath* path, mirova_ustring& text) {
  if (path == nullptr || (path->GetInstanceCount() == 0 && path->GetLeaf() == nullptr) || !path->IsValidPath())
    return -4;
  mirova_ustring built = GetIdPathText(path);
  if (built.empty()) return -2;
  text = built;
  return 0;
}

namespace {

// The parts outside the components that take ids, in a fixed order: the
// layers with their materials and folders, the materials, line styles,
// fonts and styles (the working style when it has an id), the watermarks,
// the pages with their background images, the model's background image.
template <class Meet>
void MeetManagedIdCarriers(CVellomarModel& model, Meet&& meet) {
  const auto meetAll = [&](IEntityContainer* container) {
    if (container == nullptr) return;
    for (unsigned index = 0; index < static_cast<unsigned>(container->Count()); ++index) meet(container->GetAt(index));
  };
  const auto meetFolders = [&](const auto& self, CLayerGroup* folder) -> void {
    if (folder == nullptr) return;
    meet(folder);
    for (int index = 0; index < folder->GetFolderCount(); ++index) self(self, folder->GetFolder(index));
  };
  CComponent* root = model.GetRootComponent();
  if (CLayerManager* layers = LayersOf(&model)) {
    for (unsigned index = 0; index < static_cast<unsigned>(layers->Count()); ++index) {
      auto* layer = static_cast<CLayer*>(layers->GetAt(index));
      meet(layer);
      if (layer != nullptr) meet(layer->GetMaterial());
    }
    meetFolders(meetFolders, layers->GetRootFolder());
  }
  if (root != nullptr) meetAll(root->GetMaterialManager());
  meetAll(model.GetLineStyleManager());
  meetAll(model.GetFontManager());
  if (CQdxStyleManager* styles = model.GetStyleManager()) {
    for (CQdxStyle* style : styles->GetStyles()) meet(style);
    // Written with its id when it has one, but it needs none.
    if (CQdxStyle* working = styles->GetWorkingStyle(); working != nullptr && working->GetPersistentId() != 0)
      meet(working);
  }
  if (CWatermarkManager* watermarks = model.GetWatermarkManager())
    for (int index = 0; index < watermarks->GetCount(); ++index) meet(watermarks->GetAt(index));
  if (CPageList* pages = model.GetPageList()) {
    for (int index = 0; index < pages->Count(); ++index) {
      CViewPage* page = pages->GetPage(index);
      meet(page);
      if (page != nullptr) meet(page->GetBackgroundImage());
    }
  }
  meet(model.GetBackgroundImage());
}

// What an element uses that takes ids: its materials, which millions of
// elements may share (met through `meetMaterial`), an edge's ends and
// curve. Answers the definition a placement places.
template <class Meet, class MeetMaterial>
CComponentDefinition* MeetUsedIdCarriers(CDrawingElement* element, Meet&& meet, MeetMaterial&& meetMaterial) {
  meetMaterial(element->GetMaterial());
  const int type = element->GetType();
  if (type == EntityType::kEdge) {
    const auto* edge = static_cast<const CEdge*>(element);
    meet(edge->GetStartVertex());
    meet(edge->GetEndVertex());
    meet(edge->GetCurve());
  } else if (type == EntityType::kFace) {
    meetMaterial(static_cast<const CFace*>(element)->GetBackMaterial());
  } else if (type == EntityType::kComponentInstance || type == EntityType::kGroup || type == EntityType::kImage) {
    return static_cast<CComponentInstance*>(element)->GetDefinition();
  }
  return nullptr;
}

// After the managed parts, the components: the definitions in their list,
// each followed by the definitions its elements place, then the root's
// elements. `Walk` answers AddElements(component), which meets the
// component's elements with what they use and places definitions through
// AddDefinition, once each.
template <class Walk>
void WalkComponents(CVellomarModel& model, Walk& walk) {
  CComponent* root = model.GetRootComponent();
  if (root == nullptr) return;
  if (CDefinitionList* definitions = root->GetDefinitionList())
    for (int index = 0; index < definitions->Count(); ++index) walk.AddDefinition(definitions->GetDefinition(index));
  walk.AddElements(root);
}

// Collects the model's id-carrying parts once each, in the walk's order.
class IdCarrierWalk {
 public:
  void Add(CEntity* entity) {
    if (entity == nullptr || !seen_.Insert(entity, 0)) return;
    if (entity->TakesPersistentId()) carriers_.push_back(entity);
  }
  void AddElements(CComponent* component) {
    if (component == nullptr) return;
    std::vector<CComponentDefinition*> placed;
    component->GetEntityList().ForEach([&](CDrawingElement* element) {
      if (element == nullptr) return;
      AddListed(component, element);
      const auto add = [this](CEntity* used) { Add(used); };
      if (CComponentDefinition* definition = MeetUsedIdCarriers(element, add, add)) placed.push_back(definition);
    });
    for (CComponentDefinition* definition : placed) AddDefinition(definition);
  }
  void AddDefinition(CComponentDefinition* definition) {
    if (definition == nullptr || !definitions_.Insert(definition, 0)) return;
    Add(definition);
    AddElements(definition);
  }
  // Room for about that many parts at once, in place of doubling through
  // millions; of them, about `shared` met through others (a mesh's vertices).
  void Reserve(size_t parts, size_t shared) {
    seen_.Reserve(shared);
    ReserveInHugePages(carriers_, parts);
  }
  std::vector<CEntity*> Take() { return std::move(carriers_); }

 private:
  // An element a component owns is in that component's list once and in no
  // other list, and no other part is an element, so it is met only here:
  // millions of them need no index of their own, which would be the largest
  // table of the load.
  void AddListed(const CComponent* component, CDrawingElement* element) {
    if (element->CEntity::GetParent() != component) {
      Add(element);
      return;
    }
    if (element->TakesPersistentId()) carriers_.push_back(element);
  }

  FlatKeyIndex<const CEntity*> seen_;
  FlatKeyIndex<const CComponentDefinition*> definitions_;
  std::vector<CEntity*> carriers_;
};

// The bounds of the ids over the parts that take them, when every id was
// read once: those that still hold the id they read cannot share it then,
// so no part needs to be told from another that was met before; only the
// few that hold an id of the model's own are. A component's elements are
// met in shares at once, a mesh's vertices from each of their edges.
class IdBoundsWalk {
 public:
  // A model with more parts of its own than this (a file that gave few ids)
  // is left to the ordered pass, which tells them apart by index.
  static constexpr size_t kMostOwn = 4096;

  struct Bounds {
    uint64_t highest = 0;
    uint64_t highestRead = 0;
    uint64_t lowestOwn = std::numeric_limits<uint64_t>::max();
    // Parts met, each as often as it was.
    size_t met = 0;
    std::vector<CEntity*> own;
    bool tooManyOwn = false;
    const CEntity* lastMaterials[2] = {nullptr, nullptr};

    void Meet(CEntity* entity, const PersistentIdsRead& read) {
      if (entity == nullptr || !entity->TakesPersistentId()) return;
      ++met;
      const uint64_t id = entity->GetPersistentId();
      highest = std::max(highest, id);
      size_t order = 0;
      if (id != 0 && read.Find(entity, id, order)) {
        highestRead = std::max(highestRead, id);
        return;
      }
      lowestOwn = std::min(lowestOwn, id);
      if (own.size() < kMostOwn) {
        own.push_back(entity);
      } else {
        tooManyOwn = true;
      }
    }
    // The elements of a run mostly share their materials, which keep their
    // ids beside themselves, behind a lock: one met just before is passed.
    void MeetMaterial(CEntity* material, const PersistentIdsRead& read) {
      if (material == nullptr || material == lastMaterials[0] || material == lastMaterials[1]) return;
      lastMaterials[1] = lastMaterials[0];
      lastMaterials[0] = material;
      Meet(material, read);
    }
    void Join(const Bounds& other) {
      highest = std::max(highest, other.highest);
      highestRead = std::max(highestRead, other.highestRead);
      lowestOwn = std::min(lowestOwn, other.lowestOwn);
      met += other.met;
      own.insert(own.end(), other.own.begin(), other.own.end());
      tooManyOwn = tooManyOwn || other.tooManyOwn || own.size() > kMostOwn;
    }
  };

  explicit IdBoundsWalk(const PersistentIdsRead& read) : read_(read) {}

  void Meet(CEntity* entity) { bounds_.Meet(entity, read_); }
  void AddElements(CComponent* component) {
    if (component == nullptr) return;
    OrderedSet<CDrawingElement*>& elements = component->GetEntityList();
    // The open walk keeps the records in place meanwhile.
    OrderedSetGuard<CDrawingElement*> held(&elements);
    const size_t records = elements.RecordCount();
    // An edge meets its vertices too, a face little.
    const size_t parts = mirova::utils::ParallelPortionsFor(records);
    std::vector<Bounds> shares(parts);
    std::vector<std::vector<CComponentDefinition*>> placed(parts);
    mirova::utils::RunParallelParts(parts, [&](size_t part) {
      Bounds& share = shares[part];
      const size_t end = records * (part + 1) / parts;
      for (size_t index = records * part / parts; index < end; ++index) {
        const OrderedSet<CDrawingElement*>::Record record = elements.RecordAt(index);
        if (record.removed || record.key == nullptr) continue;
        share.Meet(record.key, read_);
        if (CComponentDefinition* definition =
                MeetUsedIdCarriers(record.key, [&](CEntity* used) { share.Meet(used, read_); },
                                   [&](CEntity* material) { share.MeetMaterial(material, read_); }))
          placed[part].push_back(definition);
      }
    });
    for (const Bounds& share : shares) bounds_.Join(share);
    for (const std::vector<CComponentDefinition*>& part : placed)
      for (CComponentDefinition* definition : part) AddDefinition(definition);
  }
  void AddDefinition(CComponentDefinition* definition) {
    if (definition == nullptr || !definitions_.Insert(definition, 0)) return;
    Meet(definition);
    AddElements(definition);
  }

  // True with the highest id when every id is held once and the model's own
  // parts hold ids above all those read from the file, with room for as many
  // again: the ids stand as they are.
  bool FindStanding(uint64_t& highest) {
    if (bounds_.tooManyOwn || bounds_.lowestOwn <= bounds_.highestRead ||
        std::numeric_limits<uint64_t>::max() - bounds_.highest <= bounds_.met + 1)
      return false;
    std::vector<CEntity*>& own = bounds_.own;
    std::sort(own.begin(), own.end());
    own.erase(std::unique(own.begin(), own.end()), own.end());
    std::vector<uint64_t> ids;
    ids.reserve(own.size());
    for (const CEntity* entity : own) ids.push_back(entity->GetPersistentId());
    std::sort(ids.begin(), ids.end());
    if (std::adjacent_find(ids.begin(), ids.end()) != ids.end()) return false;
    highest = bounds_.highest;
    return true;
  }

 private:
  const PersistentIdsRead& read_;
  Bounds bounds_;
  FlatKeyIndex<const CComponentDefinition*> definitions_;
};

}  // namespace

std::vector<CEntity*> CPIDManager::CollectIdCarriers() const {
  IdCarrierWalk walk;
  if (model_ == nullptr) return walk.Take();
  // The root's elements, and the vertices of a mesh's edges: about a
  // quarter as many again.
  if (CComponent* root = model_->GetRootComponent()) {
    const size_t elements = root->GetEntityList().Count();
    walk.Reserve(elements + elements / 4, elements / 4);
  }
  MeetManagedIdCarriers(*model_, [&](CEntity* entity) { walk.Add(entity); });
  WalkComponents(*model_, walk);
  return walk.Take();
}

namespace {

// Bits by id for the ids below a bound. Ids count up from one, so when they
// are dense, bits by id answer where a hash set of millions would miss the
// cache at every id.
class IdBits {
 public:
  IdBits() = default;
  explicit IdBits(uint64_t bound)
      : words_(static_cast<size_t>(bound / 64) + 1),
        bits_(static_cast<uint64_t*>(std::calloc(words_, sizeof(uint64_t)))) {
    if (bits_ == nullptr) throw std::bad_alloc();
  }
  bool Holds(uint64_t id) const { return id / 64 < words_; }
  // False when the id was marked already.
  bool Mark(uint64_t id) {
    uint64_t& word = bits_.get()[id / 64];
    const uint64_t bit = uint64_t{1} << (id % 64);
    const bool fresh = (word & bit) == 0;
    word |= bit;
    return fresh;
  }
  // Takes in the other's ids up to `highest`; false when one is marked in both.
  bool Join(const IdBits& other, uint64_t highest) {
    for (size_t at = 0; at <= highest / 64; ++at) {
      if ((bits_.get()[at] & other.bits_.get()[at]) != 0) return false;
      bits_.get()[at] |= other.bits_.get()[at];
    }
    return true;
  }

 private:
  struct Free {
    void operator()(uint64_t* bits) const { std::free(bits); }
  };
  size_t words_ = 0;
  std::unique_ptr<uint64_t, Free> bits_;
};

// True when no two of the ids repeat, for ids beyond the bound of IdBits.
bool AreDistinctHashed(const std::vector<CEntity*>& carriers) {
  FlatKeyIndex<uint64_t> seen;
  seen.Reserve(carriers.size());
  for (const CEntity* entity : carriers)
    if (!seen.Insert(entity->GetPersistentId(), 0)) return false;
  return true;
}

}  // namespace

size_t CPIDManager::ReconcileIds(PersistentIdsRead* read) {
  // A model of millions holds its notes in tens of megabytes, which would
  // otherwise stay beside the load's later passes.
  struct Spend {
    PersistentIdsRead* read;
    ~Spend() {
      if (read != nullptr) read->Release();
    }
  } spend{read};
  // What a model just read nearly always is: every id read once and held
  // once, and the model's own parts above the file's. Nothing changes then,
  // which needs no list of the parts in order to tell.
  if (read != nullptr && model_ != nullptr && read->ReadEachIdOnce()) {
    IdBoundsWalk walk(*read);
    MeetManagedIdCarriers(*model_, [&](CEntity* entity) { walk.Meet(entity); });
    WalkComponents(*model_, walk);
    uint64_t highest = 0;
    if (walk.FindStanding(highest)) {
      if (nextId_ <= highest || nextId_ == std::numeric_limits<uint64_t>::max()) nextId_ = highest + 1;
      return 0;
    }
  }
  // The notes are indexed beside the walk of the model: neither needs the
  // other, and each is a stretch of the load on one thread.
  std::optional<mirova::utils::ParallelTask> indexing;
  if (read != nullptr) indexing.emplace([read] { read->IndexNotes(); });
  const std::vector<CEntity*> carriers = CollectIdCarriers();
  if (indexing.has_value()) indexing->Wait();
  // The highest id, the highest the file gave, and the lowest of a part
  // that did not read its id (0 when a part has none), over shares of the
  // carriers at once: a model of millions holds as many ids.
  // Each share also marks its ids in bits of its own, laid over one another
  // after, unless an id is too large for them.
  struct Bounds {
    uint64_t highest = 0;
    uint64_t highestRead = 0;
    uint64_t lowestOwn = std::numeric_limits<uint64_t>::max();
    IdBits bits;
    bool repeated = false;
    bool sparse = false;
  };
  // Dense ids: up to 64 for each carrier, and those of a sound model below
  // the next id; any other is hashed.
  const uint64_t bitsBound = std::min<uint64_t>(64 * (uint64_t{carriers.size()} + 1) - 1, nextId_);
  const size_t parts = mirova::utils::ParallelPartsFor(carriers.size());
  std::vector<Bounds> shares(parts);
  mirova::utils::RunParallelParts(parts, [&](size_t part) {
    Bounds& bounds = shares[part];
    bounds.bits = IdBits(bitsBound);
    const size_t end = carriers.size() * (part + 1) / parts;
    for (size_t index = carriers.size() * part / parts; index < end; ++index) {
      CEntity* entity = carriers[index];
      const uint64_t id = entity->GetPersistentId();
      size_t order = 0;
      const bool fromFile = read != nullptr && id != 0 && read->Find(entity, id, order);
      bounds.highest = std::max(bounds.highest, id);
      if (fromFile) {
        bounds.highestRead = std::max(bounds.highestRead, id);
      } else {
        bounds.lowestOwn = std::min(bounds.lowestOwn, id);
      }
      if (!bounds.bits.Holds(id)) {
        bounds.sparse = true;
      } else if (!bounds.bits.Mark(id)) {
        bounds.repeated = true;
      }
    }
  });
  uint64_t highest = 0;
  uint64_t highestRead = 0;
  uint64_t lowestOwn = std::numeric_limits<uint64_t>::max();
  bool repeated = false;
  bool sparse = false;
  for (const Bounds& bounds : shares) {
    highest = std::max(highest, bounds.highest);
    highestRead = std::max(highestRead, bounds.highestRead);
    lowestOwn = std::min(lowestOwn, bounds.lowestOwn);
    repeated = repeated || bounds.repeated;
    sparse = sparse || bounds.sparse;
  }
  const auto distinct = [&] {
    if (sparse) return AreDistinctHashed(carriers);
    if (repeated) return false;
    for (size_t part = 1; part < shares.size(); ++part)
      if (!shares[0].bits.Join(shares[part].bits, highest)) return false;
    return true;
  };
  const uint64_t room = std::numeric_limits<uint64_t>::max() - highest;
  // What a model just read or about to be saved nearly always is: every id
  // held once, and the model's own parts above the file's. Nothing changes
  // then, and the claims below need not be ordered.
  if (room > carriers.size() + 1 && lowestOwn > highestRead && distinct()) {
    if (nextId_ <= highest || nextId_ == std::numeric_limits<uint64_t>::max()) nextId_ = highest + 1;
    return 0;
  }

  // The file's own ids first, in reading order; then the model's parts.
  struct Claim {
    CEntity* entity;
    bool fromFile;
    size_t order;
  };
  std::vector<Claim> claims;
  claims.reserve(carriers.size());
  for (size_t index = 0; index < carriers.size(); ++index) {
    CEntity* entity = carriers[index];
    const uint64_t id = entity->GetPersistentId();
    size_t order = 0;
    const bool fromFile = read != nullptr && id != 0 && read->Find(entity, id, order);
    claims.push_back(Claim{entity, fromFile, fromFile ? order : index});
  }
  std::stable_sort(claims.begin(), claims.end(), [](const Claim& a, const Claim& b) {
    if (a.fromFile != b.fromFile) return a.fromFile;
    return a.fromFile && a.order < b.order;
  });

  // Ids run out only in a damaged file; the whole model is then numbered
  // again from 1, which always has room.
  if (room <= carriers.size() + 1) {
    nextId_ = 1;
    for (const Claim& claim : claims) claim.entity->SetPersistentId(TakeNextId());
    return claims.size();
  }
  if (nextId_ <= highest || nextId_ == std::numeric_limits<uint64_t>::max()) nextId_ = highest + 1;

  FlatKeyIndex<uint64_t> taken;
  taken.Reserve(claims.size());
  size_t changed = 0;
  for (const Claim& claim : claims) {
    const uint64_t id = claim.entity->GetPersistentId();
    const bool clash = id != 0 && taken.Contains(id);
    if (id != 0 && !clash && (claim.fromFile || id > highestRead)) {
      taken.Insert(id, 0);
      continue;
    }
    if (clash && claim.fromFile) {
      ValidityLog::AppendMessage("Entity %s has a duplicated persistent id", claim.entity->GetDisplayName());
      ValidityCheck::ReportFixed(ValidityMode::kRepair);
    }
    claim.entity->SetPersistentId(TakeNextId());
    taken.Insert(claim.entity->GetPersistentId(), 0);
    ++changed;
  }
  return changed;
}
