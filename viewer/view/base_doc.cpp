/*
 * Keeps the tools, the selection and cached geometry in step with one model. The undo manager
 * reports the start and end of an operation: the start holds the selection's notices, the end
 * collects the touched components, refreshes what depends on them and releases the notices.
 * Process-wide notifications come in separately through OnNotification. The listeners hang on the
 * current model, so a change of model has to pass through StopListeningToModel and ListenToModel.
 * The model pointer is used without a check throughout and must never be null.
 */
#include "viewer/view/base_doc.h"

#include <cstring>
#include <utility>
#include <vector>

#include "model/components/component.h"
#include "model/components/component_definition.h"
#include "model/components/definition_list.h"
#include "model/components/material_manager.h"
#include "model/core/entity_set.h"
#include "model/core/selection_set.h"
#include "model/core/undo_manager.h"
#include "model/core/undo_operation.h"
#include "model/operations/smooth_normal_table.h"
#include "model/scenes/rendering_options.h"
#include "model/styles/section_plane.h"
#include "viewer/view/viewer_hooks.h"

namespace {

bool KeepsNormalTable(int32_t operationId) {
  return operationId == CBaseDoc::kKeepsNormalTableOperation1 || operationId == CBaseDoc::kKeepsNormalTableOperation2;
}

// The normal table is rebuilt on next use: emptied, not built, and (at an
// operation's start) rebuilt on every use while the operation runs.
void ResetNormalTable(CComponent* component, bool rebuildAlways) {
  if (component == nullptr) return;
  if (SmoothNormalTable* table = component->GetExtraRecord()) {
    table->normals.clear();
    table->built = false;
    // OnOperationStart sets this and OnOperationEnd takes it back, so that normals are not reused
    // while the geometry is still changing.
    table->rebuildAlways = rebuildAlways;
  }
}

}  // namespace

CBaseDoc::CBaseDoc() {
  // The model already exists here, because its member initializer runs before this body.
  ListenToModel();
  CNotificationCenter& center = CNotificationCenter::GetInstance();
  center.AddObserver(kRenderingOptionsChangeNotification, this);
  center.AddObserver(kModelMipmapChangedNotification, this);
  center.AddObserver(kModelSwitchedNotification, this);
}

CBaseDoc::~CBaseDoc() {
  // Notifications are cut off first, so that none arrives while the document is being taken apart.
  // The model is still alive for the two steps that follow, as members are destroyed only after
  // this body.
  CNotificationCenter::GetInstance().RemoveObserver(this);
  StopListeningToModel();
  toolManager_.Clear();
  // The members go in reverse order: the registry, the manager, the model.
}

void CBaseDoc::ListenToModel() {
  // The manager learns of the model before it is registered as a listener, so no event of the new
  // model finds it still set to the old one.
  toolManager_.SetModel(model_.get());
  if (CUndoManager* undo = model_->GetUndoManager()) {
    undo->AddListener(&toolManager_);
    undo->AddListener(this);
  }
  if (CSelectionSet* selection = model_->GetSelectionSet()) selection->AddListener(&toolManager_);
}

void CBaseDoc::StopListeningToModel() {
  if (CUndoManager* undo = model_->GetUndoManager()) {
    undo->RemoveListener(this);
    undo->RemoveListener(&toolManager_);
  }
  if (CSelectionSet* selection = model_->GetSelectionSet()) selection->RemoveListener(&toolManager_);
}

void CBaseDoc::ReplaceModel(std::unique_ptr<CVellomarModel> model) {
  // Refusing null keeps the rule that a document always has a model.
  if (model == nullptr || model.get() == model_.get()) return;
  // The tools work on the model that goes; none may outlive it.
  toolManager_.RemoveAllTools(true, nullptr);
  // This must run before the exchange, since it finds the undo manager and the selection through
  // the current model.
  StopListeningToModel();
  // The old model stays alive in this local until the tool manager points at the new one, so the
  // manager never holds a deleted model in between.
  std::unique_ptr<CVellomarModel> previous = std::exchange(model_, std::move(model));
  ListenToModel();
  previous.reset();
}

// --- the undo manager's events ------------------------------------------------------

void CBaseDoc::OnOperationStart(int32_t /*kind*/, int32_t operationId) {
  if (!KeepsNormalTable(operationId)) ResetNormalTable(model_->GetActiveComponent(), true);
  // The counterpart is the last line of OnOperationEnd; until then the changes made to the
  // selection stay unannounced.
  if (CSelectionSet* selection = model_->GetSelectionSet()) selection->HoldNotices();
}

void CBaseDoc::OnOperationEnd(int32_t kind, int32_t operationId, int32_t flags) {
  // Without an open operation both sets stay empty and the whole refresh block is skipped, while
  // the steps after it still run.
  CEntitySet touched;
  CUndoManager* undo = model_->GetUndoManager();
  if (CUndoOperation* operation = undo != nullptr ? undo->GetOpenOperation() : nullptr)
    operation->CollectTouchedComponents(&touched);
  // The parents are gathered into a second set, so that the loop over the touched entities does
  // not change the set it walks.
  CEntitySet affected = touched;
  for (CEntity* entity : touched)
    if (auto* definition = dynamic_cast<CComponentDefinition*>(entity)) definition->CollectParentComponents(affected, true);

  if (!affected.IsEmpty()) {
    // Copied first: refreshing and invalidating may change what the sets hold.
    const std::vector<CEntity*> affectedList(affected.begin(), affected.end());
    const std::vector<CEntity*> touchedList(touched.begin(), touched.end());
    if ((flags & kRefreshThumbnails) != 0)
      for (CEntity* entity : affectedList)
        if (auto* definition = dynamic_cast<CComponentDefinition*>(entity)) definition->RefreshThumbnail();
    // Only the touched components lose their normals here, not the parents; the rebuildAlways mark
    // is left for the reset further down.
    for (CEntity* entity : touchedList)
      if (auto* component = dynamic_cast<CComponent*>(entity)) {
        if (SmoothNormalTable* table = component->GetExtraRecord()) {
          table->normals.clear();
          table->built = false;
        }
      }
    for (CEntity* entity : affectedList)
      if (auto* definition = dynamic_cast<CComponentDefinition*>(entity)) definition->ClearPerimeterFinder();
    // A commit drops the cached bounds only when asked by flag; with every other kind they go
    // regardless.
    if ((flags & kUpdateBounds) != 0 || kind != kOperationCommit)
      for (CEntity* entity : affectedList)
        if (auto* component = dynamic_cast<CComponent*>(entity)) component->InvalidateBounds();

    // The flags tested in here switch work off. Flags 0 tidies, purges and marks the definitions,
    // 0x18 skips the tidying and purging but still marks them, and 0x04 leaves out only the
    // marking.
    if (kind == kOperationCommit) {
      CComponent* root = model_->GetRootComponent();
      CDefinitionList* definitions = root != nullptr ? root->GetDefinitionList() : nullptr;
      if ((flags & kSkipTidyDefinitions) == 0 && definitions != nullptr)
        definitions->EraseEmptyDefinitions(model_->GetEditPath());
      if ((flags & kSkipPurge) == 0) {
        if (definitions != nullptr) definitions->PurgeUnused(true);
        if (CMaterialManager* materials = root != nullptr ? root->GetMaterialManager() : nullptr)
          materials->PurgeUnused();
      }
      if ((flags & kKeepDefinitions) == 0)
        for (CEntity* entity : affectedList)
          if (auto* definition = dynamic_cast<CComponentDefinition*>(entity)) {
            definition->SetModified(true);
            definition->NewGuid();
          }
    }
  }

  // From here on the steps run for every ended operation, even one that touched nothing.
  ClearSectionSlices();
  if (!KeepsNormalTable(operationId)) ResetNormalTable(model_->GetActiveComponent(), false);
  CSelectionSet* selection = model_->GetSelectionSet();
  if (kind == kOperationAbort && selection != nullptr) selection->SetSelectedBits(true);
  if ((flags & kUpdateViews) != 0) UpdateViews();
  CNotificationCenter& center = CNotificationCenter::GetInstance();
  if ((flags & kAlwaysPostLoadedComponents) != 0) center.Post(kLoadedComponentsChangedNotification, model_.get());
  if (kind != kOperationAbort && kind != kOperationDiscarded)
    center.Post(kLoadedComponentsChangedNotification, model_.get());
  // This comes last, so that whoever reacts to the selection's notices finds the caches already
  // reset and the purge done.
  if (selection != nullptr) selection->ReleaseHeldNotices();
}

void CBaseDoc::OnEntityErased(CEntity* entity) {
  CSelectionSet* selection = model_->GetSelectionSet();
  if (entity != nullptr && selection != nullptr && entity->IsDrawingElement()) selection->Remove(entity, true);
}

void CBaseDoc::OnEntityRemoved(CEntity* entity, IEntityContainer* container) {
  CSelectionSet* selection = model_->GetSelectionSet();
  if (entity == nullptr || selection == nullptr || !entity->IsDrawingElement()) return;
  // A null container fails the cast too, so the selection is then left alone.
  if (dynamic_cast<CComponent*>(container) == nullptr) return;
  selection->Remove(entity, true);
}

void CBaseDoc::OnComponentEditChanged(CVellomarModel* /*model*/, CComponentInstance* /*instance*/, bool /*opened*/) {
  if (CSelectionSet* selection = model_->GetSelectionSet()) selection->Clear(true);
  UpdateViews();
}

// --- the document ---------------------------------------------------------------------

void CBaseDoc::OnModelActivated() {
  // This has to come before the switch below, after which the global accessor would answer this
  // document's own manager.
  if (CToolManager* current = ::GetToolManager()) current->EmptyGraveyard();
  CVellomarModel::Activate(model_.get());
  SetCurrentToolManager(&toolManager_);
  ModelServicesRegistry::SetCurrent(&services_);
  // Posted last, so that observers already find the new model, tool manager and registry in place.
  CNotificationCenter::GetInstance().Post(kModelActivatedNotification, model_.get());
}

void CBaseDoc::DeleteContents() {
  toolManager_.RemoveAllTools(true, nullptr);
  if (CSelectionSet* selection = model_->GetSelectionSet()) selection->Clear(false);
  if (IDesignView* view = ViewerHooks::GetActiveView()) view->ResetGraphics();
  // The contents go last, once the tools, the selection and the view's graphics no longer need
  // them.
  model_->DeleteContents();
}

void CBaseDoc::ClearSectionSlices() {
  for (CSectionPlane* plane : model_->CollectActiveSectionPlanes())
    if (plane != nullptr) plane->ClearSlice();
}

void CBaseDoc::ToggleSectionPlanes() {
  if (CRenderingOptions* options = model_->GetRenderingOptions())
    options->ToggleSectionDisplay(kSectionDisplayPlanes);
  UpdateViews();
}

void CBaseDoc::ToggleSectionCuts() {
  if (CRenderingOptions* options = model_->GetRenderingOptions()) {
    options->ToggleSectionDisplay(kSectionDisplayCuts);
    // Read after the toggle, so true means that the cuts have just been switched on; switching
    // them off leaves the slices alone.
    if (options->GetDisplaySectionCuts()) ClearSectionSlices();
  }
  UpdateViews();
}

void CBaseDoc::ToggleSectionFill() {
  if (CRenderingOptions* options = model_->GetRenderingOptions())
    options->SetSectionCutFilled(!options->GetSectionCutFilled());
  UpdateViews();
}

void CBaseDoc::OnNotification(const char* name, void* payload) {
  if (name == nullptr) return;
  // Names are compared by their characters, so the poster need not use the same pointer. The type
  // behind the payload depends on the name, which is why each branch does its own cast and null
  // check.
  if (std::strcmp(name, kRenderingOptionsChangeNotification) == 0) {
    if (payload == nullptr) return;
    const int32_t code = static_cast<const RenderingOptionsChange*>(payload)->code;
    if (code == RenderingChange::kRenderMode || code == RenderingChange::kEdgeDisplayMode) {
      ClearSectionSlices();
    } else if (code == RenderingChange::kDisplayColorByLayer) {
      CRenderingOptions* options = model_->GetRenderingOptions();
      CToolManager* current = ::GetToolManager();
      // The code only tells that the option changed, not which way, so its present value is read:
      // the tool goes when colouring by layer is on, not when it is turned off.
      if (options != nullptr && options->GetDisplayColorByLayer() && current != nullptr &&
          current->GetActiveToolId() == kColorByLayerToolId)
        toolManager_.PopTool();
    }
  } else if (std::strcmp(name, kModelMipmapChangedNotification) == 0) {
    if (IDesignView* view = ViewerHooks::GetActiveView()) view->ResetGraphics();
    ViewerHooks::RefreshAllViews();
  } else if (std::strcmp(name, kModelSwitchedNotification) == 0) {
    if (payload == nullptr) return;
    // The payload is an array of model pointers, and its second element is the model that became
    // active.
    CVellomarModel* activated = static_cast<CVellomarModel**>(payload)[1];
    // Only the tool manager is switched here; the services registry is set by OnModelActivated.
    if (activated == model_.get() && ::GetToolManager() != &toolManager_) SetCurrentToolManager(&toolManager_);
  }
}
