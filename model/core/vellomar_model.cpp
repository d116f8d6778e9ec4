/*
 * Builds, empties and tears down a model and hands out its parts, which it holds as plain pointers
 * and owns. Both constructors fill the fields through EnsureParts, DeleteContents resets the parts
 * in place for another file, and ReleaseParts destroys them for the destructor as well as for a
 * constructor that fails. Much of this runs inside an ActiveModelScope, so that entities made or
 * erased on the way are tied to this model and not to another one that was active. The edit path
 * decides the active component, and the queries and edits on active entities go through it.
 */
#include "model/core/vellomar_model.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "common/serialization/dib.h"
#include "common/serialization/version_info.h"
#include "common/serialization/version_map.h"
#include "common/utils/file_logger.h"
#include "common/utils/mfc/exceptions.h"
#include "common/utils/notification_center.h"
#include "model/classification/schema_manager.h"
#include "model/components/background_image.h"
#include "model/components/component.h"
#include "model/components/component_behavior.h"
#include "model/components/component_cs.h"
#include "model/components/component_definition.h"
#include "model/components/component_instance.h"
#include "model/components/design_cs.h"
#include "model/core/active_model.h"
#include "model/core/attribute_container.h"
#include "model/core/back_reference_map.h"
#include "model/core/contributor_manager.h"
#include "model/core/entity_type.h"
#include "model/core/font_manager.h"
#include "model/core/layer_manager.h"
#include "model/core/line_style_manager.h"
#include "model/core/pid_manager.h"
#include "model/core/screen_effect.h"
#include "model/core/selection_set.h"
#include "model/core/undo_manager.h"
#include "model/core/undo_recording.h"
#include "model/scenes/camera.h"
#include "model/scenes/options_manager.h"
#include "model/scenes/page_list.h"
#include "model/scenes/rendering_options.h"
#include "model/scenes/shadow_info.h"
#include "model/styles/dimension.h"
#include "model/styles/style_manager.h"
#include "model/styles/text.h"
#include "model/styles/watermark_manager.h"

using mirova::geometry::CPoint3d;
using mirova::geometry::CUnitVector3d;
using mirova::mfc::CRuntimeClass;
using mirova::utils::CFileLogger;
using mirova::utils::mirova_ustring;

namespace {

uint32_t g_undoDepth = 100;

// The field is null before Erase runs, so code that the erasure calls back into finds no
// half-erased part in the model. A second call does nothing, which lets the destructor repeat it
// for fields that ReleaseParts has handled.
template <class T>
void EraseAndClear(T*& part) {
  if (part != nullptr) std::exchange(part, nullptr)->Erase();
}

// The counterpart for parts that are deleted instead of erased. The field is again cleared first,
// and deleting null is harmless.
template <class T>
void DeleteAndClear(T*& part) {
  delete std::exchange(part, nullptr);
}

}  // namespace

uint32_t GetUndoDepth() { return g_undoDepth; }

void SetUndoDepth(uint32_t depth) { g_undoDepth = depth; }

MIROVA_IMPLEMENT_RUNTIMECLASS(CVellomarModel, CObject, CRuntimeClass::kVersionable | 29, &CVellomarModel::CreateObject)
static const mirova::mfc::ClassRegistration registrationCVellomarModel(&CVellomarModel::classCVellomarModel);

mirova::mfc::CObject* CVellomarModel::CreateObject() { return new CVellomarModel(true); }

// The id manager is made before the other parts, and the initial ids are assigned only when the
// parts and the default line styles exist. The undo manager comes last, after the scope has ended,
// so building the model leaves nothing in its own history.
CVellomarModel::CVellomarModel(bool withUndo)
    : noUndo_(!withUndo),
      camera_(new CCamera),
      versionInfo_(new CVersionInfo),
      screenEffect_(new ScreenEffect),
      selection_(new CSelectionSet) {
  try {
    pidManager_ = new CPIDManager(this);
    {
      // The built-in patterns too are entities of this model: nothing of
      // them may reach another model's open operation.
      ActiveModelScope scope(this);
      EnsureParts();
      ResetCamera();
      lineStyleManager_ = new CLineStyleManager;
      lineStyleManager_->CreateDefaultLineStyles();
      pidManager_->AssignInitialIds();
    }
    if (withUndo) {
      // The limit is unsigned but the manager takes a signed number: a depth of 3000000000 is cut
      // to 2147483647 instead of turning negative.
      undoManager_ = new CUndoManager(this, static_cast<int32_t>(std::min<uint32_t>(g_undoDepth, INT32_MAX)));
      if (g_activeUndoManager == nullptr) g_activeUndoManager = undoManager_;
      if (CLayerManager* layers = rootComponent_->GetLayerManager()) layers->SetNoticesOn(true);
      selection_->EnableNotices(false);
      // The contributor manager exists by now because EnsureParts made it. ReleaseParts takes both
      // listeners off again.
      undoManager_->AddListener(contributorManager_);
      undoManager_->AddListener(this);
    }
  } catch (...) {
    // A constructor that throws gets no destructor call, so everything is released by hand here.
    // ReleaseParts must run before the undo manager is deleted, because it still removes listeners
    // from it; if the failure came earlier, undoManager_ is null and the delete does nothing.
    ReleaseParts();
    delete undoManager_;
    delete camera_;
    delete versionInfo_;
    delete screenEffect_;
    delete selection_;
    throw;
  }
}

CVellomarModel::CVellomarModel(CComponentDefinition* definition, uint64_t firstId)
    : noUndo_(true),
      camera_(new CCamera),
      versionInfo_(new CVersionInfo),
      screenEffect_(new ScreenEffect),
      selection_(new CSelectionSet) {
  try {
    pidManager_ = new CPIDManager(this);
    // Set before anything is built, so that no id is given from the default start.
    if (firstId != 0) pidManager_->SetNextId(firstId);
    // EnsureParts does not make a line style manager, so each constructor has to.
    lineStyleManager_ = new CLineStyleManager;
    ActiveModelScope scope(this);
    // Nothing of the new model belongs in an operation the model that was
    // active may have open.
    UndoRecordingSuspender off;
    // A copy, not the definition's own object: both models would erase a
    // shared one.
    if (definition != nullptr && definition->GetBehavior() != nullptr) {
      // Filled before EnsureParts, which then finds the field set and keeps this copy instead of
      // making an empty behaviour.
      behavior_ = new CComponentBehavior(nullptr);
      behavior_->CopyValues(*definition->GetBehavior());
    }
    // The copies are read with every part in place (texts find the font
    // manager, elements the tag manager).
    EnsureParts();
    if (definition != nullptr) {
      rootComponent_->CopyContentsOf(definition);
      guid_ = definition->GetGuid();
      SetName(definition->GetName());
      SetDescription(definition->GetDescription());
      rootComponent_->CopyAttributes(definition, true);
    }
    contributorManager_->PublishContributors();
    ResetCamera();
    // Comes after the copying, when the entities that need ids are in the model.
    pidManager_->AssignInitialIds();
  } catch (...) {
    ReleaseParts();
    delete camera_;
    delete versionInfo_;
    delete screenEffect_;
    delete selection_;
    throw;
  }
}

// The delete notice goes out first, while every part can still be read. The undo manager must
// outlive ReleaseParts, which unregisters the listeners, and is deleted only afterwards. The
// camera, selection, version info and screen effect go last, so they still exist when the switch
// notice is posted.
CVellomarModel::~CVellomarModel() {
  CNotificationCenter::GetInstance().Post(kDeleteModelNotification, this);
  if (undoManager_ != nullptr) undoManager_->NotifyModelDeleted(this);
  ReleaseParts();
  DeleteAndClear(thumbnail_);
  DeleteAndClear(secondThumbnail_);
  DeleteAndClear(undoManager_);  // no longer the active undo manager, if it was
  DeleteAndClear(backReferences_);
  EraseAndClear(backgroundImage_);
  EraseAndClear(schemaManager_);
  // The global is cleared before the notice, so an observer that asks for the active model gets
  // null and not the one being destroyed. The payload names this model as the previous one and
  // null as the new one.
  if (g_activeModel == this) {
    g_activeModel = nullptr;
    CVellomarModel* payload[2] = {this, nullptr};
    CNotificationCenter::GetInstance().Post(kModelSwitchedNotification, payload);
  }
  delete screenEffect_;
  delete selection_;
  delete versionInfo_;
  delete camera_;
}

int CVellomarModel::GetType() const { return EntityType::kVellomarModel; }

// Only null fields are filled, so the call can be repeated and keeps parts that were set before,
// such as the copied behaviour. The root component must come before the font manager, which is
// built on it. The line style and id managers are not made here.
void CVellomarModel::EnsureParts() {
  ActiveModelScope scope(this);
  if (rootComponent_ == nullptr) rootComponent_ = new CComponent;
  if (behavior_ == nullptr) behavior_ = new CComponentBehavior(nullptr);
  if (designAxes_ == nullptr) designAxes_ = new CDesignCS;
  if (componentAxes_ == nullptr) componentAxes_ = new CComponentCS(0, false, true, false, CComponentCS::kDefaultValue);
  if (renderingOptions_ == nullptr) renderingOptions_ = new CRenderingOptions;
  // Settings post their change notices only once they know their model.
  renderingOptions_->SetModel(this);
  if (shadowInfo_ == nullptr) shadowInfo_ = new CShadowInfo;
  if (optionsManager_ == nullptr) optionsManager_ = COptionsManager::Create();
  if (pageList_ == nullptr) pageList_ = new CPageList(this);
  if (watermarkManager_ == nullptr) watermarkManager_ = new CWatermarkManager(this);
  if (styleManager_ == nullptr) styleManager_ = new CQdxStyleManager(this);
  if (schemaManager_ == nullptr) schemaManager_ = new CSchemaManager(this);
  if (fontManager_ == nullptr) fontManager_ = new CFontManager(rootComponent_);
  if (dimensionStyle_ == nullptr) dimensionStyle_ = new CDimensionStyle(this);
  if (textStyle_ == nullptr) textStyle_ = new CTextStyle(this);
  if (contributorManager_ == nullptr) contributorManager_ = new CContributorManager(this);
  // These links are set on every call, also for parts that were already there.
  rootComponent_->SetModel(this);
  shadowInfo_->SetOwningModel(this);
  designAxes_->SetOwningModel(this);
}

// Writes into the existing camera instead of replacing it, so a reference taken from GetCamera
// stays valid.
void CVellomarModel::ResetCamera() {
  camera_->Set(CPoint3d(0, 0, 500), CPoint3d(0, 0, 0), CUnitVector3d(0, 1, 0), 1.0, 1000.0, true, 30.0, 133.0);
  camera_->SetImagePanZoom(false, 1.0, 0.0, 0.0);
  camera_->AspectRatio = 0.0;
}

void CVellomarModel::Activate(CVellomarModel* model) {
  SetActiveModel(model);
  if (model == nullptr) return;
  if (!model->title.empty()) {
    // The title is not a format: a percent sign in it is written as it is.
    mirova_ustring title = model->title;
    // Each percent sign is doubled and the search resumes behind the pair. In "50% a" the sign at
    // index 2 becomes two, at 2 and 3, and the next search starts at 4; starting at 3 would find
    // the same sign again and never end.
    for (size_t at = title.find(u'%'); at != mirova_ustring::npos; at = title.find(u'%', at + 2))
      title.insert(at, 1, u'%');
    CFileLogger::LogF(mirova_ustring(u"Activate document: ") + title + u"\n");
  }
  if (model->optionsManager_ != nullptr) model->optionsManager_->ActivateProviders();
}

// A new model starts with a count of 1, so its creator's own Release balances the construction. A
// call at 0 is reported and changes nothing, because the unsigned count would otherwise wrap
// around.
uint32_t CVellomarModel::Release() {
  if (refCount_ == 0) {
    std::fputs("CVellomarModel::Release called with reference count == 0\n", stdout);
    return 0;
  }
  // The count is copied because the member is gone once the object has deleted itself, and the
  // return below still needs the value.
  const uint32_t count = --refCount_;
  if (count == 0) {
    // Lives until after the delete, so the whole destructor runs under it.
    UndoRecordingSuspender suspend;
    delete this;
  }
  return count;
}

void CVellomarModel::ReleaseModelStatics() { ReleaseVersionMaps(); }

// The managers and settings objects stay allocated and only lose their contents, so pointers to
// them remain valid; the thumbnails, the background image and the back references are really
// destroyed. The file path, title and load status are not touched.
void CVellomarModel::DeleteContents() {
  if (undoManager_ != nullptr) {
    // Listeners hear of the reset while the old contents still exist, and the history is emptied
    // before any entity is erased.
    undoManager_->NotifyEntityEvent(kModelReset, this, nullptr);
    undoManager_->ClearHistory();
  }
  // Contributor tracking is off while the contents are erased, so that the clearing is not taken
  // for a user's edits. The earlier state is kept and put back near the end.
  const bool contributorsWereEnabled =
      contributorManager_ != nullptr ? contributorManager_->SetEnabled(false) : false;
  // The path holds pointers to entities that are erased below, so it must be emptied first.
  PopEditPathToRoot();
  if (!noUndo_) ResetEntityNumbering();
  {
    ActiveModelScope scope(this);
    if (pageList_ != nullptr) pageList_->RemoveAll();
    if (styleManager_ != nullptr) styleManager_->Clear();
    if (watermarkManager_ != nullptr) watermarkManager_->Clear();
    if (lineStyleManager_ != nullptr) {
      lineStyleManager_->EraseAll();
      lineStyleManager_->CreateDefaultLineStyles();
    }
    if (shadowInfo_ != nullptr) shadowInfo_->ResetToDefaults();
    if (renderingOptions_ != nullptr) renderingOptions_->SetDefaults();
    if (componentAxes_ != nullptr) componentAxes_->Reset();
    if (designAxes_ != nullptr) designAxes_->Reset();
    if (behavior_ != nullptr) behavior_->Reset();
    // Called only after the rendering options, axes and behaviour are back at their defaults;
    // earlier it would find the old file's settings in the model.
    if (styleManager_ != nullptr) styleManager_->InitFromModel();
    if (rootComponent_ != nullptr) rootComponent_->EraseContents();
    // The ids start over only when the entities that carried the old ones are erased.
    if (pidManager_ != nullptr) pidManager_->Reset();
    guid_ = mirova::utils::Guid();
    if (attributes_ != nullptr) attributes_->ReleaseAll();
    DeleteAndClear(thumbnail_);
    DeleteAndClear(secondThumbnail_);
    DeleteAndClear(backReferences_);
    EraseAndClear(backgroundImage_);
    ResetCamera();
    if (contributorManager_ != nullptr) {
      // Pending entries are dropped before tracking is switched back on, so nothing from the old
      // contents carries over.
      contributorManager_->ResetPending();
      contributorManager_->SetEnabled(contributorsWereEnabled);
    }
    if (schemaManager_ != nullptr) schemaManager_->EraseAll();
  }
  saveHistory_ = SaveHistory();
}

// Any field may be null here, since a constructor can fail half way. The order matters: what uses
// a part goes before the part, so scenes and styles precede the root component, and the font
// manager follows the texts that use its fonts. The undo manager is left for the caller to delete.
void CVellomarModel::ReleaseParts() {
  ActiveModelScope scope(this);
  EraseAndClear(attributes_);
  if (pageList_ != nullptr) {
    // A model without undo is read and released without scene notices.
    const bool wasSuppressed = noUndo_ ? SuppressPageNotifications(true) : false;
    EraseAndClear(pageList_);
    if (noUndo_) SuppressPageNotifications(wasSuppressed);
  }
  EraseAndClear(styleManager_);
  EraseAndClear(watermarkManager_);
  EraseAndClear(shadowInfo_);
  DeleteAndClear(renderingOptions_);
  DeleteAndClear(optionsManager_);
  DeleteAndClear(componentAxes_);
  EraseAndClear(designAxes_);
  EraseAndClear(behavior_);
  if (dimensionStyle_ != nullptr) {
    // The style lets go of its font while the font manager, erased further down, still exists.
    dimensionStyle_->SetFont(nullptr);
    EraseAndClear(dimensionStyle_);
  }
  if (textStyle_ != nullptr) {
    textStyle_->SetFont(nullptr);
    textStyle_->SetScreenFont(nullptr);
    EraseAndClear(textStyle_);
  }
  EraseAndClear(rootComponent_);
  EraseAndClear(fontManager_);
  EraseAndClear(backgroundImage_);
  EraseAndClear(schemaManager_);
  EraseAndClear(lineStyleManager_);
  if (contributorManager_ != nullptr) {
    // The undo manager outlives this method, so it must not keep a pointer to the deleted
    // contributor manager.
    if (undoManager_ != nullptr) undoManager_->RemoveListener(contributorManager_);
    DeleteAndClear(contributorManager_);
  }
  if (undoManager_ != nullptr) undoManager_->RemoveListener(this);
  // Goes last, so that it is still there while the entities are being erased.
  DeleteAndClear(pidManager_);
}

// The new root is linked to this model before it is installed. The old one comes back with its own
// link unchanged.
CComponent* CVellomarModel::SetRootComponent(CComponent* root) {
  if (root != nullptr) root->SetModel(this);
  return std::exchange(rootComponent_, root);
}

CLineStyleManager* CVellomarModel::SetLineStyleManager(CLineStyleManager* manager) {
  return std::exchange(lineStyleManager_, manager);
}

CAttributeContainer* CVellomarModel::SetAttributeContainer(CAttributeContainer* container) {
  return std::exchange(attributes_, container);
}

CFontManager* CVellomarModel::SetFontManager(CFontManager* manager) { return std::exchange(fontManager_, manager); }

CTextStyle* CVellomarModel::SetTextStyle(CTextStyle* style) { return std::exchange(textStyle_, style); }

CDimensionStyle* CVellomarModel::SetDimensionStyle(CDimensionStyle* style) {
  return std::exchange(dimensionStyle_, style);
}

// The options are not told their model here; the next EnsureParts call does that.
CRenderingOptions* CVellomarModel::SetRenderingOptions(CRenderingOptions* options) {
  return std::exchange(renderingOptions_, options);
}

CShadowInfo* CVellomarModel::SetShadowInfo(CShadowInfo* info) {
  if (info != nullptr) info->SetOwningModel(this);
  return std::exchange(shadowInfo_, info);
}

CDesignCS* CVellomarModel::SetDesignAxes(CDesignCS* axes) {
  if (axes != nullptr) axes->SetOwningModel(this);
  return std::exchange(designAxes_, axes);
}

CWatermarkManager* CVellomarModel::SetWatermarkManager(CWatermarkManager* manager) {
  return std::exchange(watermarkManager_, manager);
}

// The pointer is good only until DeleteContents or the destructor deletes the map; the next call
// then makes an empty one.
CBackReferenceMap* CVellomarModel::GetBackReferenceMap() {
  if (backReferences_ == nullptr) backReferences_ = new CBackReferenceMap;
  return backReferences_;
}

CUnitsOptions* CVellomarModel::GetUnitsOptions() const {
  return optionsManager_ != nullptr ? dynamic_cast<CUnitsOptions*>(optionsManager_->GetProvider(u"UnitsOptions"))
                                    : nullptr;
}

COptionsProvider* CVellomarModel::GetNamedOptions() const {
  return optionsManager_ != nullptr ? optionsManager_->GetProvider(u"NamedOptions") : nullptr;
}

// The index equal to the instance count is tried first, then the last instance: with two instances
// that is index 2, then 1. An empty path asks for 0 and then -1, so GetEntityAt has to answer null
// outside its range. A last element of another type gives null, without falling back to the
// instance that holds it.
CEntity* CVellomarModel::GetActiveInstance() const {
  CEntity* last = editPath_.GetEntityAt(editPath_.GetInstanceCount());
  if (last == nullptr) last = editPath_.GetEntityAt(editPath_.GetInstanceCount() - 1);
  if (last == nullptr) return nullptr;
  const int type = last->GetType();
  const bool placed = type == EntityType::kComponentInstance || type == EntityType::kGroup || type == EntityType::kImage;
  return placed ? last : nullptr;
}

CComponent* CVellomarModel::GetActiveComponent() const {
  // The cast relies on GetActiveInstance letting through only instances, groups and images, which
  // are all handled as component instances here.
  auto* instance = static_cast<CComponentInstance*>(GetActiveInstance());
  if (instance != nullptr && instance->GetDefinition() != nullptr) return instance->GetDefinition();
  return rootComponent_;
}

// The result points into the component, so it must not be kept beyond the component's life.
const mirova::geometry::CTransform* CVellomarModel::GetActiveEditTransform() const {
  CComponent* component = GetActiveComponent();
  return component != nullptr ? &component->GetAxesTransform() : nullptr;
}

OrderedSet<CDrawingElement*>* CVellomarModel::GetActiveEntities() const {
  CComponent* component = GetActiveComponent();
  return component != nullptr ? &component->GetEntityList() : nullptr;
}

// Searches from the innermost instance outwards and compares definitions, so any placement of the
// component on the path counts. The path's leaf is not looked at.
bool CVellomarModel::IsOnEditPath(const CComponent* component) const {
  for (int index = editPath_.GetInstanceCount() - 1; index >= 0; --index) {
    const CComponentInstance* instance = editPath_.GetInstance(index);
    if (instance != nullptr && instance->GetDefinition() == component) return true;
  }
  return false;
}

bool CVellomarModel::IsModifiedSinceSave() const { return undoManager_ != nullptr && undoManager_->IsModified(); }

CDib* CVellomarModel::TakeThumbnail() { return std::exchange(thumbnail_, nullptr); }

CDib* CVellomarModel::TakeSecondThumbnail() { return std::exchange(secondThumbnail_, nullptr); }

void CVellomarModel::SetCamera(const CCamera& camera) { *camera_ = camera; }

void CVellomarModel::SetThumbnail(CDib* dib) {
  // The model owns the bitmap and deletes the one it replaces. Setting the bitmap it already holds
  // must not delete it, or the field would point to freed memory.
  if (dib != thumbnail_) delete thumbnail_;
  thumbnail_ = dib;
}

void CVellomarModel::SetSecondThumbnail(CDib* dib) {
  // The same ownership rule as for the first thumbnail.
  if (dib != secondThumbnail_) delete secondThumbnail_;
  secondThumbnail_ = dib;
}

void CVellomarModel::SetMipmapping(bool on) {
  if (on == mipmapping_) return;
  // Stored before the notice, so observers read the new value.
  mipmapping_ = on;
  CNotificationCenter::GetInstance().Post(kModelMipmapChangedNotification, this);
}

void CVellomarModel::CopyRenderingOptionsFrom(const CRenderingOptions& options) {
  if (renderingOptions_ != nullptr) renderingOptions_->CopyFrom(options);
}

void CVellomarModel::CopyShadowInfoFrom(const CShadowInfo& info) {
  if (shadowInfo_ == nullptr) return;
  shadowInfo_->Assign(info);
  // The payload lives on the stack of this call, so an observer must not keep its address.
  ShadowNotificationPayload payload{ShadowChange::kTakenFromScene, shadowInfo_};
  CNotificationCenter::GetInstance().Post(kShadowNotification, &payload);
}

void CVellomarModel::TakeShadowTimeAndDisplay(const CShadowInfo& info) {
  if (shadowInfo_ == nullptr) return;
  shadowInfo_->AssignTimeAndDisplay(info);
  ShadowNotificationPayload payload{ShadowChange::kTakenFromScene, shadowInfo_};
  CNotificationCenter::GetInstance().Post(kShadowNotification, &payload);
}

void CVellomarModel::CopyDesignAxesFrom(const CDesignCS& axes) {
  if (designAxes_ != nullptr) designAxes_->CopyFrom(axes);
}

// A leaf counts as well: a path without instances can still hold one, and it takes a Pop of its
// own.
void CVellomarModel::PopEditPathToRoot() {
  while (editPath_.GetInstanceCount() > 0 || editPath_.GetLeaf() != nullptr) editPath_.Pop();
}

void CVellomarModel::AddEntityToActiveComponent(CDrawingElement* element) {
  // Without an active component the element is not added, and the caller is not told.
  if (CComponent* component = GetActiveComponent()) component->AddEntity(element);
}

bool CVellomarModel::RemoveEntityFromActiveComponent(CDrawingElement* element) {
  CComponent* component = GetActiveComponent();
  return component != nullptr && component->RemoveEntity(element);
}

bool CVellomarModel::AddModelContributor(const mirova_ustring& userId, const mirova_ustring& nickname) {
  return contributorManager_ != nullptr && contributorManager_->AddModelContributor(userId, nickname);
}

bool CVellomarModel::AddEntityContributor(const mirova_ustring& userId, const mirova_ustring& nickname,
                                          CEntity* entity) {
  // The null test has to come before the entity is asked for its model.
  if (contributorManager_ == nullptr || entity == nullptr || entity->GetModel() != this) return false;
  return contributorManager_->AddEntityContributor(userId, nickname, entity);
}

void CVellomarModel::SetLastModifiedByIfPending(const mirova_ustring& user) {
  if (contributorManager_ != nullptr) contributorManager_->SetLastModifiedByIfPending(user);
}

void CVellomarModel::UpdateContributors() {
  if (contributorManager_ != nullptr) contributorManager_->AfterLoad();
}

// Clears the recorded contributors and also what is still pending, which could otherwise be added
// later.
void CVellomarModel::ResetContributors() {
  if (contributorManager_ == nullptr) return;
  contributorManager_->ClearContributors();
  contributorManager_->ResetPending();
}
