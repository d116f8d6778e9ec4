/*
 * Walks a component's drawing elements and tallies them by kind, going down through instances and
 * groups into their definitions and keeping what is placed directly apart from what is nested.
 * Collect starts from the stored component and can add model-wide totals; CollectSelection starts
 * from the definitions of selected entities. Both reset first. CountComponent, CountInstance and
 * CountDefinitionContents then call each other down the tree and share the counts, the definition
 * records sorted by name and a memo of what a fully walked definition adds. The getters read the
 * result of the last collection. The free functions count tag folders and turn contributor names
 * into text.
 */
#include "model/classification/entity_statistics.h"

#include <algorithm>
#include <set>

#include "common/utils/string_table.h"
#include "model/classification/applied_classification.h"
#include "model/components/component.h"
#include "model/components/component_definition.h"
#include "model/components/component_instance.h"
#include "model/components/definition_list.h"
#include "model/components/layer_group.h"
#include "model/components/material_manager.h"
#include "model/core/active_model.h"
#include "model/core/attribute_named.h"
#include "model/core/contributor_manager.h"
#include "model/core/drawing_element.h"
#include "model/core/entity_set.h"
#include "model/core/entity_type.h"
#include "model/core/layer_manager.h"
#include "model/core/vellomar_model.h"
#include "model/styles/style_manager.h"

using mirova::utils::mirova_ustring;
namespace Kind = StatisticsKind;

namespace {

// Indexed by the StatisticsKind numbers, so the order has to follow them: kGroups is 5, and entry
// 5 is "Groups".
constexpr const char* kKindKeys[Kind::kModelKindCount] = {
    "Edges",          "Faces",
    "Component Instances", "Guides",
    "Guide Points",   "Groups",
    "Images",         "3d Polylines",
    "Section Planes", "Dimensions",
    "Text",           "Classification Types",
    "Classified Entities", "Configurable Component Instances",
    "Component Definitions", "Tags",
    "Materials",      "Styles",
    "Configurable Component Definitions", "Tag Folders",
};

// The kind an element of this entity type counts as, or -1; instances and
// groups are handled apart.
int KindOfType(int type) {
  // Three dimension types fall into one kind. An image counts as a plain element here, so
  // CountComponent does not go into its definition, whereas CollectSelection does start inside a
  // selected image's definition.
  switch (type) {
    case EntityType::kConstructionLine: return Kind::kGuides;
    case EntityType::kConstructionPoint: return Kind::kGuidePoints;
    case EntityType::kDimension:
    case EntityType::kDimensionLinear:
    case EntityType::kDimensionRadial: return Kind::kDimensions;
    case EntityType::kEdge: return Kind::kEdges;
    case EntityType::kFace: return Kind::kFaces;
    case EntityType::kImage: return Kind::kImages;
    case EntityType::kPolyline3d: return Kind::kPolylines;
    case EntityType::kSectionPlane: return Kind::kSectionPlanes;
    case EntityType::kText: return Kind::kTexts;
    default: return -1;
  }
}

}  // namespace

CEntityStatistics::CEntityStatistics() = default;
CEntityStatistics::~CEntityStatistics() = default;

void CEntityStatistics::SetComponent(CComponent* component, bool modelTotals) {
  component_ = component;
  modelTotals_ = modelTotals ? 1 : 0;
  Collect();
}

void CEntityStatistics::Reset() {
  // records_ owns the Record objects that index_ and contributions_ point to, so the three are
  // emptied together; a map that kept its entries would point to freed records.
  counts_.fill(0);
  records_.clear();
  index_.clear();
  contributions_.clear();
  walking_.clear();
  cyclesCut_ = 0;
}

// A null component leaves everything at zero, so the getters show an empty result and not the
// previous one. The component's own elements count as top level, whatever lies inside its
// definitions as nested.
void CEntityStatistics::Collect() {
  Reset();
  if (component_ == nullptr) return;
  CountComponent(component_, true);
  if (modelTotals_ == 0) return;
  CountModelTotals();
  CountClassifications();
}

// The contents of each selected definition count as top level, so two selected instances of one
// definition count its edges twice. component_ and modelTotals_ keep their values: the range of
// kinds still follows the last SetComponent, and a later Collect goes back to that component.
void CEntityStatistics::CollectSelection(const CEntitySet& set) {
  Reset();
  for (CEntity* entity : set) {
    const auto* instance = dynamic_cast<const CComponentInstance*>(entity);
    if (instance == nullptr || instance->GetDefinition() == nullptr) continue;
    const int type = instance->GetType();
    if (type == EntityType::kComponentInstance || type == EntityType::kGroup || type == EntityType::kImage)
      CountComponent(instance->GetDefinition(), true);
  }
}

// The kinds filled only by CountModelTotals have the highest numbers, 14 to 19, so shortening the
// range is enough to hide them.
int CEntityStatistics::KindCount() const {
  return modelTotals_ != 0 ? Kind::kModelKindCount : Kind::kComponentKindCount;
}

std::vector<int> CEntityStatistics::GetKinds() const {
  std::vector<int> kinds;
  for (int kind = 0; kind < KindCount(); ++kind) kinds.push_back(kind);
  return kinds;
}

mirova_ustring CEntityStatistics::GetKindName(int kind) const {
  if (kind < 0 || kind >= KindCount()) return {};
  return mirova::utils::GetString(kKindKeys[kind]);
}

int CEntityStatistics::GetKindCount(int kind, bool includeNested) const {
  // The kind indexes the top-level half of counts_, and kind + kModelKindCount the nested half.
  // For kFaces, which is 1, these are entries 1 and 21, with or without model totals.
  if (kind < 0 || kind >= KindCount()) return 0;
  return counts_[static_cast<size_t>(kind)] +
         (includeNested ? counts_[static_cast<size_t>(kind + Kind::kModelKindCount)] : 0);
}

void CEntityStatistics::AddToKindCount(int kind, bool topLevel) {
  // The bound is the full range of kinds and not KindCount(), because it protects the array and
  // does not depend on which kinds are shown.
  if (kind < 0 || kind >= Kind::kModelKindCount) return;
  ++counts_[static_cast<size_t>(topLevel ? kind : kind + Kind::kModelKindCount)];
}

mirova_ustring CEntityStatistics::GetDefinitionName(int index) const {
  return index >= 0 && index < GetDefinitionRecordCount() ? records_[static_cast<size_t>(index)]->name
                                                          : mirova_ustring();
}

int CEntityStatistics::GetDefinitionInstanceCount(int index, bool includeNested) const {
  if (index < 0 || index >= GetDefinitionRecordCount()) return 0;
  const Record& record = *records_[static_cast<size_t>(index)];
  return record.topLevel + (includeNested ? record.nested : 0);
}

// Handles one level of elements; the depth comes from CountInstance and CountDefinitionContents,
// which lead back here with topLevel false. An instance without a definition is not counted, while
// a group is counted before its definition is asked for. A group gets no definition record.
void CEntityStatistics::CountComponent(CComponent* component, bool topLevel) {
  std::vector<CDrawingElement*> elements;
  component->GetEntityList().CopyToVector(elements);
  for (CDrawingElement* element : elements) {
    if (element == nullptr) continue;
    const int type = element->GetType();
    if (type == EntityType::kComponentInstance) {
      if (CComponentDefinition* definition = static_cast<CComponentInstance*>(element)->GetDefinition())
        CountInstance(definition, topLevel);
    } else if (type == EntityType::kGroup) {
      AddToKindCount(Kind::kGroups, topLevel);
      if (CComponentDefinition* definition = static_cast<CComponentInstance*>(element)->GetDefinition())
        CountDefinitionContents(definition);
    } else if (const int kind = KindOfType(type); kind >= 0) {
      AddToKindCount(kind, topLevel);
    }
  }
}

void CEntityStatistics::CountInstance(CComponentDefinition* definition, bool topLevel) {
  // Configurable components are counted apart, so kComponentInstances does not include them.
  AddToKindCount(definition->IsConfigurableComponent() ? Kind::kConfigurableInstances : Kind::kComponentInstances,
                 topLevel);
  const auto found = index_.find(definition);
  if (found != index_.end()) {
    ++(topLevel ? found->second->topLevel : found->second->nested);
  } else {
    const mirova_ustring& name = definition->GetName();
    // The records stay sorted by name: the scan stops at the first greater name, and a new record
    // goes in front of it. With "Door" and "Window" present, "Roof" stops at "Window" and lands
    // between them. An equal name sets taken; the definition then gets no record or index_ entry,
    // but its instance is in the kind counts and its contents are still walked.
    auto at = records_.begin();
    bool taken = false;
    for (; at != records_.end(); ++at) {
      const int order = (*at)->name.Compare(name);
      if (order == 0) taken = true;
      if (order > 0) break;
    }
    // Another definition of the same name has the record already.
    if (!taken) {
      auto record = std::make_unique<Record>();
      record->name = name;
      ++(topLevel ? record->topLevel : record->nested);
      // A plain pointer stays valid here because later insertions move the unique_ptr and not the
      // Record itself. It must be taken before the next line moves the record away.
      index_[definition] = record.get();
      records_.insert(at, std::move(record));
    }
  }
  // Done for each placement, also when the record existed already: three instances of a definition
  // with five edges add fifteen nested edges.
  CountDefinitionContents(definition);
}

// Nested definitions would be walked once per placement, which grows with
// the product of the instance counts; what a definition adds is learnt on
// its first walk and added again after that.
void CEntityStatistics::CountDefinitionContents(CComponentDefinition* definition) {
  // A damaged model may place a definition inside itself.
  if (std::find(walking_.begin(), walking_.end(), definition) != walking_.end()) {
    // Tells the walks still open above this one that their tallies are incomplete.
    ++cyclesCut_;
    return;
  }
  const auto known = contributions_.find(definition);
  // A known contribution goes to the nested half only, since the walk it was learnt from ran with
  // topLevel false and wrote nothing to the other half.
  if (known != contributions_.end()) {
    for (int kind = 0; kind < Kind::kModelKindCount; ++kind)
      counts_[static_cast<size_t>(kind + Kind::kModelKindCount)] += known->second.kinds[static_cast<size_t>(kind)];
    for (const auto& [record, added] : known->second.records) record->nested += added;
    return;
  }
  // The contribution is the difference between the tallies before and after the walk. With 10
  // nested edges before and 17 after, the definition adds 7, whichever deeper definitions they
  // came from.
  const auto before = counts_;
  std::map<const Record*, int> nestedBefore;
  // A record first made during the walk is missing from this map and is measured from 0 below.
  for (const auto& record : records_) nestedBefore[record.get()] = record->nested;
  const int cutBefore = cyclesCut_;
  // The definition is on the stack only while its contents are walked, so placing it twice side by
  // side is not taken for a cycle.
  walking_.push_back(definition);
  CountComponent(definition, false);
  walking_.pop_back();
  Contribution contribution;
  for (int kind = 0; kind < Kind::kModelKindCount; ++kind) {
    const size_t at = static_cast<size_t>(kind + Kind::kModelKindCount);
    contribution.kinds[static_cast<size_t>(kind)] = counts_[at] - before[at];
  }
  for (const auto& record : records_) {
    const auto was = nestedBefore.find(record.get());
    const int added = record->nested - (was != nestedBefore.end() ? was->second : 0);
    if (added != 0) contribution.records.emplace_back(record.get(), added);
  }
  // A walk cut short by a cycle is not a definition's whole contribution.
  if (cyclesCut_ == cutBefore) contributions_[definition] = std::move(contribution);
}

// The totals go to the top-level half, and the walk adds nothing nested for these kinds.
// Definitions of another kind than kComponent are left out.
void CEntityStatistics::CountModelTotals() {
  if (const CDefinitionList* definitions = component_->GetDefinitionListConst()) {
    for (int index = 0; index < definitions->Count(); ++index) {
      const CComponentDefinition* definition = definitions->GetDefinition(index);
      if (definition == nullptr || definition->GetKind() != DefinitionKind::kComponent) continue;
      AddToKindCount(definition->IsConfigurableComponent() ? Kind::kConfigurableDefinitions
                                                           : Kind::kComponentDefinitions,
                     true);
    }
  }
  if (const CMaterialManager* materials = component_->GetMaterialManager())
    counts_[Kind::kMaterials] = materials->Count();
  if (const CLayerManager* tags = component_->GetLayerManager()) {
    counts_[Kind::kTags] = tags->Count();
    // Starts from the folders directly under the layer manager, to which each folder adds what
    // lies below it. Two folders, the first with three childless folders inside, give 2 + 3 + 0 =
    // 5.
    int folders = tags->GetFolderCount();
    for (int index = 0; index < tags->GetFolderCount(); ++index) CountNestedTagFolders(tags->GetFolder(index), folders);
    counts_[Kind::kTagFolders] = folders;
  }
  if (g_activeModel != nullptr && g_activeModel->GetStyleManager() != nullptr)
    counts_[Kind::kStyles] = g_activeModel->GetStyleManager()->Count();
}

void CEntityStatistics::CountClassifications() {
  const CDefinitionList* definitions = component_->GetDefinitionListConst();
  if (definitions == nullptr) return;
  // Being a set, it counts a type once however many definitions carry it, while
  // kClassifiedEntities sums placements. Two definitions placed 3 and 2 times with the same key
  // and value give 5 classified entities and 1 type.
  std::set<mirova_ustring> types;
  for (int index = 0; index < definitions->Count(); ++index) {
    const CComponentDefinition* definition = definitions->GetDefinition(index);
    const CAttributeNamed* applied = GetAppliedSchemaTypes(definition);
    if (applied == nullptr || applied->GetValues().empty()) continue;
    counts_[Kind::kClassifiedEntities] += definition->CountPlacements();
    for (const auto& [key, value] : applied->GetValues()) {
      mirova_ustring text;
      // A value without a text form names no type.
      if (value.TryGetString(text)) types.insert(key + text);
    }
  }
  counts_[Kind::kClassificationTypes] = static_cast<int32_t>(types.size());
}

void CountNestedTagFolders(const CLayerGroup* folder, int& counter) {
  if (folder == nullptr) return;
  // Adds the children but not the folder itself, which was counted one level up.
  counter += folder->GetFolderCount();
  for (int index = 0; index < folder->GetFolderCount(); ++index) CountNestedTagFolders(folder->GetFolder(index), counter);
}

mirova_ustring FormatNameList(const std::vector<mirova_ustring>& names) {
  if (names.empty()) return mirova::utils::GetString("Unknown");
  const mirova_ustring separator = mirova::utils::GetString(", ");
  mirova_ustring text;
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0) text += separator;
    text += names[i];
  }
  return text;
}

mirova_ustring FormatNameListLimited(const std::vector<mirova_ustring>& names, int budget) {
  const mirova_ustring separator = mirova::utils::GetString(", ");
  const mirova_ustring more = mirova::utils::GetString(" + %d more.");
  mirova_ustring text;
  for (size_t i = 0; i < names.size(); ++i) {
    mirova_ustring suffix;
    // The number covers name i and all after it, that is, the names missing if the list stops
    // here.
    suffix.Format(more, static_cast<int>(names.size() - i));
    // Testing the text and not i keeps a separator from following empty names at the front. The
    // name taken here is not measured against the budget.
    if (text.empty()) {
      text = names[i];
      continue;
    }
    const mirova_ustring piece = separator + names[i];
    // Room for the suffix is reserved at each step, in signed arithmetic so that a budget below
    // the suffix length gives a negative limit and does not wrap. With English texts, budget 20
    // and the names "one", "two", "seventeenth", the limit is 10: 3 + 5 fits, 8 + 13 does not, and
    // the result is "one, two + 1 more.", 18 units long.
    if (static_cast<int64_t>(text.size() + piece.size()) > int64_t{budget} - static_cast<int64_t>(suffix.size())) {
      text += suffix;
      break;
    }
    text += piece;
  }
  return text.empty() ? mirova::utils::GetString("Unknown") : text;
}

namespace {

// False means there is no contributor record to ask, and the callers then return an empty text. A
// record without names returns true and ends as "Unknown".
bool ModelNames(const CVellomarModel* model, bool ofDefinitions, std::vector<mirova_ustring>& names) {
  const CContributorManager* contributors = model != nullptr ? model->GetContributorManager() : nullptr;
  if (contributors == nullptr) return false;
  if (ofDefinitions)
    contributors->GetDefinitionNicknames(&names);
  else
    contributors->GetModelNicknames(&names);
  return true;
}

}  // namespace

mirova_ustring GetModelAuthorsText(const CVellomarModel* model) {
  std::vector<mirova_ustring> names;
  return ModelNames(model, false, names) ? FormatNameList(names) : mirova_ustring();
}

mirova_ustring GetModelAuthorsTextLimited(const CVellomarModel* model, int budget) {
  std::vector<mirova_ustring> names;
  return ModelNames(model, false, names) ? FormatNameListLimited(names, budget) : mirova_ustring();
}

mirova_ustring GetDefinitionAuthorsText(const CVellomarModel* model) {
  std::vector<mirova_ustring> names;
  return ModelNames(model, true, names) ? FormatNameList(names) : mirova_ustring();
}

mirova_ustring GetDefinitionAuthorsTextLimited(const CVellomarModel* model, int budget) {
  std::vector<mirova_ustring> names;
  return ModelNames(model, true, names) ? FormatNameListLimited(names, budget) : mirova_ustring();
}
