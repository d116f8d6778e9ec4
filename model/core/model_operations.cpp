// Whole-model operations beyond the root's own: definitions, tags, purge
// and annotation checks, id paths and small helpers.
#include <algorithm>
#include <vector>

#include "common/utils/image/image_rep.h"
#include "model/components/component.h"
#include "model/components/component_definition.h"
#include "model/components/definition_list.h"
#include "model/components/design_cs.h"
#include "model/components/layer.h"
#include "model/components/material.h"
#include "model/components/material_manager.h"
#include "model/core/back_reference_map.h"
#include "model/core/entity_type.h"
#include "model/core/font_manager.h"
#include "model/core/layer_manager.h"
#include "model/core/pid_manager.h"
#include "model/core/undo_recording.h"
#include "model/core/validity_check.h"
#include "model/core/vellomar_model.h"
#include "model/scenes/page_list.h"
#include "model/scenes/view_page.h"
#include "model/styles/dimension.h"
#include "model/styles/style.h"
#include "model/styles/style_manager.h"
#include "model/styles/text.h"
#include "model/topology/edge.h"
#include "model/topology/face.h"

using mirova::utils::mirova_ustring;

namespace {

// A copy of the component's elements, so that the walk survives changes.
std::vector<CDrawingElement*> ModelOperationsElementsOf(CComponent* component) {
  std::vector<CDrawingElement*> elements;
  if (component == nullptr) return elements;
  component->GetEntityList().ForEach([&](CDrawingElement* element) { elements.push_back(element); });
  return elements;
}

bool ModelOperationsIsAnnotation(const CEntity* entity) {
  const int type = entity->GetType();
  // The range test needs the dimension types to stay adjacent in EntityType; a type placed between
  // them would count as an annotation.
  return type == EntityType::kText || (type >= EntityType::kDimension && type <= EntityType::kDimensionRadial);
}

// Leaves a tag the manager already contains. Otherwise a tag of the same name in the manager takes
// its place on the element, and only if there is none does the foreign tag itself join the
// manager.
void RehomeOne(CDrawingElement* element, CLayerManager* manager) {
  CLayer* tag = element->GetLayer();
  if (tag == nullptr || manager->Contains(tag)) return;
  if (CLayer* same = manager->FindLayerByName(tag->GetName())) {
    element->SetLayer(same);
  } else {
    manager->Add(tag);
  }
}

}  // namespace

CComponentDefinition* CVellomarModel::CreateDefinition(const mirova_ustring& name, int32_t kind) {
  CDefinitionList* list = rootComponent_ != nullptr ? rootComponent_->GetDefinitionList() : nullptr;
  if (list == nullptr) return nullptr;
  // The name is made unique before the definition exists, so the result may be named differently
  // from what was asked. It is null when the model has no root or no definition list.
  CComponentDefinition* definition = CComponentDefinition::CreateNamed(list->MakeUniqueName(name, false, nullptr), kind);
  list->Add(definition);
  return definition;
}

// Walks elements, nested components and definitions recursively, handing the same manager down. A
// null component means the whole model, and only then are the root's own tag and that of the
// design axes handled; a null manager means the root's.
void CVellomarModel::RehomeTags(CComponent* component, CLayerManager* manager) {
  if (manager == nullptr && rootComponent_ != nullptr) manager = rootComponent_->GetLayerManager();
  if (manager == nullptr) return;
  if (component == nullptr) {
    component = rootComponent_;
    if (component == nullptr) return;
    RehomeOne(component, manager);
    if (designAxes_ != nullptr) RehomeOne(designAxes_, manager);
  }
  for (CDrawingElement* element : ModelOperationsElementsOf(component)) {
    CLayer* tag = element->GetLayer();
    if (tag != nullptr && !manager->IsDefaultOrNone(tag)) RehomeOne(element, manager);
    if (auto* nested = mirova::mfc::DynamicDowncast<CComponent>(element)) RehomeTags(nested, manager);
  }
  if (CDefinitionList* list = component->GetDefinitionList()) {
    for (int index = 0; index < list->Count(); ++index) {
      CComponentDefinition* definition = list->GetDefinition(index);
      // The definition's tag is rehomed before it is cleared below, so a tag that only the
      // definition used still reaches the manager, although definitions end up with no tag.
      RehomeOne(definition, manager);
      RehomeTags(definition, manager);
      if (definition->GetLayer() != nullptr) definition->SetLayer(nullptr);
    }
  }
}

void CVellomarModel::EnsureTextStyleFont() {
  if (textStyle_ == nullptr) return;
  UndoRecordingSuspender quiet;
  // The result is dropped because the call is made for its effect on the style, and the suspender
  // keeps that effect out of the undo record.
  textStyle_->GetFont();
}

void CVellomarModel::DropStaleStyleDrawingObjects() {
  if (styleManager_ == nullptr) return;
  auto dropStale = [](CQdxStyle* style) {
    if (style == nullptr) return;
    mirova::Style& settings = style->GetStyle();
    const mirova::imageutils::ImageRep* preview = settings.GetThumbnail(false);
    if (preview != nullptr && !preview->IsValid()) settings.DropThumbnail();
  };
  for (CQdxStyle* style : styleManager_->GetStyles()) dropStale(style);
  // The active style is handled apart from the list, since it need not be one of the listed
  // styles; null is accepted.
  dropStale(styleManager_->GetActiveStyle());
}

void CVellomarModel::CollectSceneHiddenObjects() {
  if (pageList_ == nullptr) return;
  for (int index = 0; index < pageList_->Count(); ++index)
    if (CViewPage* scene = pageList_->GetPage(index)) scene->AddHiddenObjectsFromDefinitions();
}

// Stops at the first unused item found. Materials, definitions and styles are looked at, tags are
// not.
bool CVellomarModel::HasPurgeableItems() const {
  if (rootComponent_ == nullptr) return false;
  if (const CMaterialManager* materials = rootComponent_->GetMaterialManager()) {
    for (int index = 0; index < materials->Count(); ++index) {
      const CMaterial* material = materials->GetAt(index);
      // The first material is the default one, never purged.
      if (index != 0 && material != nullptr && material->GetUseCount() == 0) return true;
    }
  }
  if (const CDefinitionList* list = rootComponent_->GetDefinitionList()) {
    for (int index = 0; index < list->Count(); ++index) {
      if (list->GetDefinition(index)->GetInstanceCount() == 0) return true;
    }
  }
  return styleManager_ != nullptr && styleManager_->HasUnusedStyles();
}

// The check runs in repair mode, so it may change the elements, which is why it walks a copy. It
// goes on after a failure so that the remaining annotations are repaired too.
bool CVellomarModel::AnnotationsValid(CComponent* component) {
  bool valid = true;
  for (CDrawingElement* element : ModelOperationsElementsOf(component)) {
    if (ModelOperationsIsAnnotation(element) && element->CheckValidity(ValidityMode::kRepair, nullptr) != 0) valid = false;
  }
  return valid;
}

bool CVellomarModel::AnnotationsAndBackReferencesValid() {
  bool valid = AnnotationsValid(rootComponent_);
  if (CDefinitionList* list = rootComponent_ != nullptr ? rootComponent_->GetDefinitionList() : nullptr) {
    // The call stands to the left of the operator; the other way round, the first failure would
    // short-circuit the later definitions out of their repair.
    for (int index = 0; index < list->Count(); ++index) valid = AnnotationsValid(list->GetDefinition(index)) && valid;
  }
  // Here too the attachment check comes first, so it runs whatever the annotations gave.
  return GetBackReferenceMap()->CheckAttachments() && valid;
}

// Without an id manager the result is -4; otherwise it is whatever the manager's search returns.
int32_t CVellomarModel::ResolvePersistentIdPath(const mirova_ustring& text, CInstancePath* path) const {
  return pidManager_ != nullptr ? pidManager_->FindByIdPath(text, path) : -4;
}

int32_t CVellomarModel::BuildPersistentIdPath(const CInstancePath* path, mirova_ustring& text) const {
  // The call is static, so the manager is only tested for being there and takes no part in
  // building the text.
  return pidManager_ != nullptr ? CPIDManager::GetCheckedIdPathText(path, text) : -4;
}

// The handler is set on the CheckValidity class and not kept in this model.
void CVellomarModel::SetValidityFailureHandler(void (*handler)()) { CheckValidity::SetFatalHandler(handler); }

void CVellomarModel::EraseFromParentComponent(CDrawingElement* element) {
  if (element == nullptr) return;
  // An element whose parent is not a component, or that has no parent, is left as it is.
  if (auto* parent = mirova::mfc::DynamicDowncast<CComponent>(element->GetParent())) element->EraseFromComponent(parent);
}

void CVellomarModel::EraseEdgeBetweenCoplanarFaces(CEntity* entity) {
  auto* edge = mirova::mfc::DynamicDowncast<CEdge>(entity);
  // An edge used any other number of times than twice cannot lie between exactly two faces and is
  // kept.
  if (edge == nullptr || edge->GetUseCount() != 2) return;
  CFace* first = nullptr;
  CFace* second = nullptr;
  // The two faces are only output arguments here; the return value alone decides.
  if (!edge->GetCoplanarFacePair(first, second, true)) return;
  if (auto* parent = mirova::mfc::DynamicDowncast<CComponent>(edge->GetParent())) edge->EraseFromComponent(parent);
}
