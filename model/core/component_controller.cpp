/*
 * Splits one instance off from a shared definition by copying that definition and moving the
 * instance to the copy. MakeUnique drives the work: it copies through copier_, adds the copy to
 * the model's definition list, moves the instance, then has ReattachAnnotations redirect texts and
 * dimensions. The copier's map from source to copy, read by FindCopy, links the two halves, so
 * annotations can be redirected only once the copy is made.
 */
#include "model/core/component_controller.h"

#include <memory>
#include <set>
#include <vector>

#include "model/components/component.h"
#include "model/components/component_definition.h"
#include "model/components/component_instance.h"
#include "model/components/definition_list.h"
#include "model/components/instance_path.h"
#include "model/core/entity.h"
#include "model/core/entity_iterator.h"
#include "model/core/entity_set.h"
#include "model/core/entity_type.h"
#include "model/core/vellomar_model.h"
#include "model/scenes/geo_location.h"
#include "model/styles/dimension.h"
#include "model/styles/text.h"

CComponentController::CComponentController(CVellomarModel* model, CComponentInstance* instance)
    : model_(model), instance_(instance), copier_(CreateCopier(model, 0)) {}

// The source-to-copy map goes with the copier, so FindCopy must be asked while the controller
// lives. The header deletes copying, as two controllers would free the same copier.
CComponentController::~CComponentController() { DeleteCopier(copier_); }

CEntity* CComponentController::FindCopy(CEntity* source) const {
  const auto& map = GetCopyMap(copier_);
  const auto found = map.find(source);
  return found == map.end() ? nullptr : found->second;
}

bool CComponentController::MakeUnique(bool force) {
  if (instance_ == nullptr) return false;
  if (!force && instance_->IsOnlyInstance()) return false;
  if (model_ == nullptr) return false;
  CComponentDefinition* oldDefinition = instance_->GetDefinition();
  CComponent* root = model_->GetRootComponent();
  CDefinitionList* list = root != nullptr ? root->GetDefinitionList() : nullptr;
  // The refusals up to here come before CopyEntity, so they leave the model as it was and post
  // nothing; a failed copy does post.
  if (oldDefinition == nullptr || list == nullptr) return false;

  CEntity* copied = CopyEntity(copier_, oldDefinition);
  if (copied == nullptr || copied->GetType() != EntityType::kComponentDefinition) {
    mirova::geoutils::PostInternalFailureNotification(model_, 1);
    return false;
  }
  auto* copy = static_cast<CComponentDefinition*>(copied);

  // Sharing the original's name, GUID or persistent id would leave two definitions in one list
  // that can't be told apart, so the copy gives them up before it is added.
  copy->SetPersistentId(0);
  copy->SetName(list->MakeUniqueName(oldDefinition->GetName(), true, nullptr));
  copy->NewGuid();
  copy->RemoveModelId();
  copy->SetLoadedFrom(mirova::utils::mirova_ustring());
  copy->StampLoadTime();

  list->Add(copy, false);
  std::set<CComponentDefinition*> visited;
  AssignComponentEntityIds(copy, model_->GetPIDManager(), 1, visited);

  oldDefinition->RemoveInstance(instance_);
  copy->AddInstance(instance_);

  ReattachAnnotations();
  return true;
}

// Searches the root component and the definitions along the edit path, nothing else. MakeUnique
// has already returned if the model or its root is null, so model_ is used unchecked.
void CComponentController::ReattachAnnotations() {
  std::vector<CComponent*> places{model_->GetRootComponent()};
  for (CDrawingElement* element : model_->GetEditPath().GetInstances()) {
    const int type = element != nullptr ? element->GetType() : 0;
    if (type == EntityType::kComponentInstance || type == EntityType::kGroup || type == EntityType::kImage) {
      if (CComponentDefinition* definition = static_cast<CComponentInstance*>(element)->GetDefinition()) {
        places.push_back(definition);
      }
    }
  }

  std::vector<CEntity*> annotations;
  for (CComponent* place : places) {
    if (place == nullptr) continue;
    std::unique_ptr<IEntityIterator> it(place->NewIterator());
    CEntity* entity = nullptr;
    while (it && it->Next(entity)) {
      if (entity == nullptr) continue;
      const int type = entity->GetType();
      if (type == EntityType::kText) {
        if (static_cast<CText*>(entity)->ReferencesEntity(instance_)) annotations.push_back(entity);
      } else if (type == EntityType::kDimension || type == EntityType::kDimensionLinear ||
                 type == EntityType::kDimensionRadial) {
        if (static_cast<CDimension*>(entity)->ReferencesEntity(instance_)) annotations.push_back(entity);
      }
    }
  }

  // Runs after the search is complete, so no annotation changes while a component's iterator is
  // open.
  for (CEntity* annotation : annotations) {
    const bool isText = annotation->GetType() == EntityType::kText;
    CEntitySet attached;
    if (isText) {
      static_cast<CText*>(annotation)->CollectReferencedEntities(&attached, true);
    } else {
      static_cast<CDimension*>(annotation)->CollectReferencedEntities(&attached, true);
    }
    // A dimension between two copied edges goes through erase, replace and restore twice, once for
    // each edge. An attached entity without a copy keeps its attachment.
    for (CEntity* source : attached) {
      CEntity* copy = FindCopy(source);
      if (copy == nullptr) continue;
      annotation->OnErase();
      annotation->NotifyChanged(true);
      if (isText) {
        static_cast<CText*>(annotation)->ReplaceReferencedEntity(source, copy);
      } else {
        static_cast<CDimension*>(annotation)->ReplaceReferencedEntity(source, copy);
      }
      annotation->OnRestore();
    }
  }
}

bool CComponentController::MakeInstanceUnique(CVellomarModel* model, CComponentInstance* instance) {
  CComponentController controller(model, instance);
  return controller.MakeUnique(true);
}

bool CComponentController::MakeImageUnique(CVellomarModel* model, CComponentInstance* image) {
  CComponentController controller(model, image);
  // Unforced: an image that is its definition's only instance keeps it, and the answer is false.
  return controller.MakeUnique(false);
}
