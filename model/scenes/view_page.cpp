/*
 * Stores scenes of a model and puts the model back into the state a scene describes. The bits in
 * flags_ choose which settings a scene takes part in; UpdateFromModel and UpdateFromView capture
 * those settings, and Activate writes them back to the model, ending in the base scene's
 * notification. Rendering options, shadows and axes are the scene's own copies, while styles,
 * hidden elements, tags, folders and section planes are plain pointers to things that live
 * elsewhere. The listener callbacks take erased entities out of those lists, so SetModel, which
 * does the registering, has to run before the model changes; Activate too does nothing without a
 * model. CheckValidity walks the same stored state and can repair part of it.
 */
#include "model/scenes/view_page.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "common/geometry/point3d.h"
#include "common/utils/image/image_rep.h"
#include "common/utils/notification_center.h"
#include "model/components/background_image.h"
#include "model/components/component.h"
#include "model/components/component_definition.h"
#include "model/components/component_instance.h"
#include "model/components/definition_list.h"
#include "model/components/design_cs.h"
#include "model/components/layer.h"
#include "model/components/layer_group.h"
#include "model/core/active_model.h"
#include "model/core/design_view.h"
#include "model/core/drawing_element.h"
#include "model/core/entity_type.h"
#include "model/core/layer_manager.h"
#include "model/core/undo_manager.h"
#include "model/core/validity_check.h"
#include "model/core/vellomar_model.h"
#include "model/scenes/scene_options.h"
#include "model/scenes/page_list.h"
#include "model/scenes/page_transition.h"
#include "model/scenes/rendering_options.h"
#include "model/scenes/shadow_info.h"
#include "model/scenes/view_definition.h"
#include "model/styles/section_plane.h"
#include "model/styles/style_manager.h"
#include "model/styles/watermark.h"
#include "model/styles/watermark_list.h"
#include "model/styles/watermark_manager.h"

using mirova::utils::mirova_ustring;

MIROVA_IMPLEMENT_SERIAL(CVellomarPage, CEntity, mirova::mfc::CRuntimeClass::kVersionable | 1)
MIROVA_IMPLEMENT_SERIAL(CViewPage, CVellomarPage, mirova::mfc::CRuntimeClass::kVersionable | 15)

namespace {

// Shared by all scenes; GetTabTooltip reads it when it builds a text.
bool g_showPids = false;

// Compares addresses only and never looks inside the item, so it can be called with an entity of
// any kind, even one that is being erased. It removes the first match and stops, which is why
// SetLayerVisible, SetLayerGroupVisible and InsertHidden refuse duplicates. The result tells
// whether something was removed.
template <class T>
bool ViewPageEraseFrom(std::vector<T*>& list, const void* item) {
  const auto found = std::find(list.begin(), list.end(), item);
  if (found == list.end()) return false;
  list.erase(found);
  return true;
}

// A scene's own copy of a model setting: a copy constructor leaves the
// runtime id 0, which the validity check takes for a destroyed entity.
template <class T>
T* ViewPageCopy(const T& source) {
  // Renumbering happens only while entity numbering is on; otherwise the copy keeps the id its
  // copy constructor gave it.
  T* copy = new T(source);
  if (IsEntityNumberingOn()) copy->Renumber();
  return copy;
}

template <class T>
bool ListContains(const std::vector<T*>& list, const void* item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

// The drawing elements directly in the component, as a snapshot.
std::vector<CDrawingElement*> ElementsOf(CComponent* component) {
  // Callers hide, show or check elements while looping; working on a separate vector keeps their
  // loops valid if the component's own list changes meanwhile. A null component gives an empty
  // vector.
  std::vector<CDrawingElement*> elements;
  if (component == nullptr) return elements;
  component->GetEntityList().ForEach([&](CDrawingElement* element) {
    if (element != nullptr) elements.push_back(element);
  });
  return elements;
}

// Direct definitions only: callers that need nested ones recurse. A null component or a component
// without a list gives an empty vector, and null entries are skipped.
std::vector<CComponentDefinition*> DefinitionsOf(const CComponent* component) {
  std::vector<CComponentDefinition*> definitions;
  const CDefinitionList* list = component != nullptr ? component->GetDefinitionListConst() : nullptr;
  for (int index = 0; list != nullptr && index < list->Count(); ++index)
    if (CComponentDefinition* definition = list->GetDefinition(index)) definitions.push_back(definition);
  return definitions;
}

// Clears the hidden flag of objects at each level of nested definitions, leaving loose geometry
// inside them alone because scenes record only objects there. The component's own elements are not
// touched; Activate handles those of the root itself before calling this.
void UnhideObjectsInDefinitions(CComponent* component) {
  for (CComponentDefinition* definition : DefinitionsOf(component)) {
    for (CDrawingElement* element : ElementsOf(definition))
      if (CViewPage::IsObjectElement(element)) element->SetHidden(false);
    const CDefinitionList* inner = definition->GetDefinitionListConst();
    if (inner != nullptr && inner->Count() > 0) UnhideObjectsInDefinitions(definition);
  }
}

CLayerManager* ViewPageLayerManagerOf(const CVellomarModel* model) {
  CComponent* root = model != nullptr ? model->GetRootComponent() : nullptr;
  return root != nullptr ? root->GetLayerManager() : nullptr;
}

std::vector<CLayer*> TagsOf(const CLayerManager* manager) {
  std::vector<CLayer*> tags;
  for (int index = 0; manager != nullptr && index < manager->Count(); ++index)
    if (auto* tag = static_cast<CLayer*>(manager->GetAt(static_cast<unsigned>(index)))) tags.push_back(tag);
  return tags;
}

// The folders under the root folder, each before its sub-folders.
void CollectFolders(const CLayerGroup* folder, std::vector<CLayerGroup*>& out) {
  for (int index = 0; folder != nullptr && index < folder->GetFolderCount(); ++index)
    if (CLayerGroup* child = folder->GetFolder(index)) {
      out.push_back(child);
      CollectFolders(child, out);
    }
}

// The root folder itself is not in the result, only what lies below it.
std::vector<CLayerGroup*> FoldersOf(const CLayerManager* manager) {
  std::vector<CLayerGroup*> folders;
  if (manager != nullptr) CollectFolders(manager->GetRootFolder(), folders);
  return folders;
}

// The baseline that layers_ is measured against: a scene lists a tag only when its state differs
// from this. A tag with kFollowsHidden is hidden by default, so finding it in layers_ means it is
// visible in that scene; for a tag without the bit, being listed means hidden.
bool SceneDefaultHidden(const CLayer* tag) { return (tag->GetBehavior() & LayerBehavior::kFollowsHidden) != 0; }

// With overrides on, the tag's rule for new scenes beats its present state, and "shown" wins if
// both bits are set because it is tested first. With neither bit, or without overrides, the
// model's current flag decides.
bool TagHidden(const CLayer* tag, bool useOverrides) {
  if (useOverrides) {
    if ((tag->GetBehavior() & LayerBehavior::kShownInNewScenes) != 0) return false;
    if ((tag->GetBehavior() & LayerBehavior::kHiddenInNewScenes) != 0) return true;
  }
  return tag->GetHiddenFlag();
}

// Unlike a tag's rule, the override can only add hiding: a folder hidden now stays hidden whatever
// its new-scene setting says.
bool FolderHidden(const CLayerGroup* folder, bool useOverrides) {
  return folder->GetHiddenFlag() || (useOverrides && folder->GetNewSceneHidden());
}

}  // namespace

// Returns the former setting, so a caller can put it back.
bool SetShowPidsInTooltips(bool on) { return std::exchange(g_showPids, on); }

// --- the base scene --------------------------------------------------------------------

CVellomarPage::~CVellomarPage() { StopListening(); }

// Does nothing when not registered, so repeated calls are harmless. It unregisters through model_,
// which must therefore still be the model the scene registered with.
void CVellomarPage::StopListening() {
  if (!isListening_) return;
  isListening_ = false;
  if (model_ != nullptr && model_->GetUndoManager() != nullptr) model_->GetUndoManager()->RemoveListener(this);
}

CEntity* CVellomarPage::Clone() { return new CVellomarPage(*this); }

// The other entity must be a CVellomarPage, as the cast is unchecked. isListening_ is not
// exchanged here, since the undo manager knows the object by its address and not by its contents.
void CVellomarPage::Swap(CEntity* other) {
  auto* page = static_cast<CVellomarPage*>(other);
  CEntity::Swap(other);
  std::swap(name_, page->name_);
  std::swap(description_, page->description_);
}

int CVellomarPage::GetType() const { return EntityType::kVellomarPage; }

int CVellomarPage::CheckValidity(int mode, ValidityContext* context) {
  int result = 0;
  if (ValidityCheck::IsSettled(this, GetThisClass(), context, result)) return result;
  result = CEntity::CheckValidity(mode, context);
  return ValidityNumbering::Report(this, result, context);
}

// CViewPage::Activate calls this last, so observers of the notification find the model already in
// the scene's state.
void CVellomarPage::Activate(IDesignView* /*view*/) {
  if (ArePageNotificationsSuppressed()) return;
  CNotificationCenter::GetInstance().Post(kActivatePageNotification, this);
}

IAnimation* CVellomarPage::CreateTransition(IDesignView* /*view*/, CVellomarPage* /*from*/) { return nullptr; }

mirova_ustring CVellomarPage::GetTabTooltip() {
  mirova_ustring text = description_.empty() ? name_ : description_;
  if (g_showPids) {
    mirova_ustring shown;
    // Formats into a second string because text is itself an argument. A scene named Front with no
    // description and persistent id 12 gives "Front pid=12".
    shown.Format(u"%s pid=%s", text, mirova_ustring(std::to_string(GetPersistentId())));
    text = shown;
  }
  return text;
}

void CVellomarPage::SetName(const mirova_ustring& name) {
  if (name_.Compare(name) == 0) return;
  // Runs before the assignment, so whatever it records can still see the old name. The other
  // setters that call it keep the same order, and they return early on an unchanged value so that
  // no change is announced.
  NotifyChanged();
  name_ = name;
}

void CVellomarPage::SetDescription(const mirova_ustring& description) {
  if (description_.Compare(description) == 0) return;
  NotifyChanged();
  description_ = description;
}

void CVellomarPage::SetModel(CVellomarModel* model) {
  // Has to come before model_ is replaced, because StopListening reaches the old undo manager
  // through it.
  if (model != model_) StopListening();
  model_ = model;
  // Registers at most once. Calling again with the same model adds no second registration, but
  // does register a scene that could not before, for instance because the model had no undo
  // manager yet.
  if (isListening_ || !WantsModelEvents() || model == nullptr || model->GetUndoManager() == nullptr) return;
  model->GetUndoManager()->AddListener(this);
  isListening_ = true;
}

// Returns -1 when there is no model, no page list, or the scene is not in the list.
int CVellomarPage::GetIndex() const {
  const CPageList* list = model_ != nullptr ? model_->GetPageList() : nullptr;
  for (int index = 0; list != nullptr && index < list->Count(); ++index)
    if (list->GetPage(index) == this) return index;
  return -1;
}

// The parent is tried first, so a scene held by a list finds that list even without a model; the
// model's list is the fallback.
CPageList* CVellomarPage::GetPageList() const {
  if (auto* list = mirova::mfc::DynamicDowncast<CPageList>(GetParent())) return list;
  return model_ != nullptr ? model_->GetPageList() : nullptr;
}

// Only a CViewPage can be selected; on a plain base scene this does nothing.
void CVellomarPage::Select() {
  auto* self = mirova::mfc::DynamicDowncast<CViewPage>(this);
  if (CPageList* list = GetPageList(); list != nullptr && self != nullptr) list->SetSelectedPage(self);
}

// --- the scene: lifetime ---------------------------------------------------------------------

CViewPage::CViewPage(const mirova_ustring& name, const mirova_ustring& description, int32_t flags)
    : CVellomarPage(name, description), flags_(flags) {
  // The caller's flags may disagree about the hidden bits, so the combined one is derived again.
  SyncHiddenFlag();
}

CViewPage::CViewPage(const CViewPage& other)
    : CVellomarPage(other),
      flags_(other.flags_),
      camera_(other.camera_),
      hiddenElements_(other.hiddenElements_),
      style_(other.style_),
      layers_(other.layers_),
      layerGroups_(other.layerGroups_),
      sectionPlanes_(other.sectionPlanes_),
      showInSlideshow_(other.showInSlideshow_),
      tabText_(other.tabText_),
      transitionTime_(other.transitionTime_),
      delayTime_(other.delayTime_),
      useSceneThumbnail_(other.useSceneThumbnail_),
      listensToModel_(false),
      watermarkTransitionOff_(false) {
  // The settings this scene owns are duplicated, because each scene erases its own in
  // ReleaseProperties; style_ and the lists copied above go on pointing at the same entities. The
  // background image and the scene thumbnail are not carried over, and the copy starts without
  // listening to the model.
  if (other.renderingOptions_ != nullptr) renderingOptions_ = ViewPageCopy(*other.renderingOptions_);
  if (other.shadowInfo_ != nullptr) {
    shadowInfo_ = new CShadowInfo;
    shadowInfo_->Assign(*other.shadowInfo_);
  }
  if (other.designCS_ != nullptr) {
    designCS_ = ViewPageCopy(*other.designCS_);
    SetParent(designCS_, this);
  }
}

CViewPage::~CViewPage() {
  // Holds the scene's mutex while the stored settings go away, so code that takes the same mutex
  // cannot see them half released.
  mutex_.Lock();
  ReleaseProperties();
  mutex_.Unlock();
}

// Each owner's way of letting go differs: entities are erased, the shared image loses one
// reference, the thumbnail is deleted, and the style is merely forgotten because the scene does
// not own it. Fields are cleared before their objects are released, so the second call, from the
// destructor after Erase, finds nothing left to do.
void CViewPage::ReleaseProperties() {
  if (CRenderingOptions* options = std::exchange(renderingOptions_, nullptr)) options->Erase();
  if (CShadowInfo* shadows = std::exchange(shadowInfo_, nullptr)) shadows->Erase();
  if (CDesignCS* axes = std::exchange(designCS_, nullptr)) axes->Erase();
  style_ = nullptr;
  if (CBackgroundImage* image = std::exchange(backgroundImage_, nullptr)) image->DropReference();
  delete std::exchange(sceneThumbnail_, nullptr);
}

void CViewPage::Erase() {
  // Announced first, while the settings about to be released are still in place.
  NotifyChanged();
  ReleaseProperties();
  CEntity::Erase();
}

CEntity* CViewPage::Clone() { return new CViewPage(*this); }

void CViewPage::Swap(CEntity* other) {
  auto* page = static_cast<CViewPage*>(other);
  CVellomarPage::Swap(other);
  std::swap(flags_, page->flags_);
  std::swap(camera_, page->camera_);
  std::swap(hiddenElements_, page->hiddenElements_);
  std::swap(style_, page->style_);
  std::swap(renderingOptions_, page->renderingOptions_);
  std::swap(shadowInfo_, page->shadowInfo_);
  std::swap(designCS_, page->designCS_);
  // The axes objects have changed owners with the exchange, so each parent link is pointed at the
  // scene that now holds it. Either side may have none.
  if (designCS_ != nullptr) SetParent(designCS_, this);
  if (page->designCS_ != nullptr) SetParent(page->designCS_, page);
  std::swap(layers_, page->layers_);
  std::swap(layerGroups_, page->layerGroups_);
  std::swap(sectionPlanes_, page->sectionPlanes_);
  std::swap(showInSlideshow_, page->showInSlideshow_);
  std::swap(transitionTime_, page->transitionTime_);
  std::swap(delayTime_, page->delayTime_);
  std::swap(useSceneThumbnail_, page->useSceneThumbnail_);
}

int CViewPage::GetType() const { return EntityType::kViewPage; }

void CViewPage::Transform(const mirova::geometry::CTransform& transform) {
  // A scene that does not use its camera keeps the stored one unmoved.
  if (Uses(PAGE_USE_CAMERA)) camera_.Transform(transform);
}

mirova_ustring CViewPage::GetTabText() {
  // Parentheses mark a scene left out of the slideshow: Front is shown as "(Front)".
  tabText_.Format(IsShownInSlideshow() ? u"%s" : u"(%s)", name_);
  return tabText_;
}

// --- flags -----------------------------------------------------------------------------------

void CViewPage::SyncHiddenFlag() {
  // PAGE_USE_HIDDEN is derived: it is on exactly when the geometry bit or the object bit is on.
  // Code that changes either bit calls this afterwards, because Activate tests the combined bit
  // before it looks at the other two.
  if ((flags_ & (PAGE_USE_HIDDEN_GEOMETRY | PAGE_USE_HIDDEN_OBJECTS)) != 0)
    flags_ |= PAGE_USE_HIDDEN;
  else
    flags_ &= ~PAGE_USE_HIDDEN;
}

void CViewPage::SetUseCamera(bool on) {
  // The camera cannot be switched off while the scene has a background image; the request is
  // silently ignored.
  if (Uses(PAGE_USE_CAMERA) == on || (!on && backgroundImage_ != nullptr)) return;
  NotifyChanged();
  flags_ = on ? flags_ | PAGE_USE_CAMERA : flags_ & ~PAGE_USE_CAMERA;
}

// Switching off clears only the flag and keeps the stored options and style. Switching on again
// therefore brings back the old settings, and the model's are copied only where nothing is stored.
// Without a model the flag is set with no options behind it, a case Activate skips.
void CViewPage::SetUseRenderingOptions(bool on) {
  if (Uses(PAGE_USE_RENDERING_OPTIONS) == on) return;
  NotifyChanged();
  if (!on) {
    flags_ &= ~PAGE_USE_RENDERING_OPTIONS;
    return;
  }
  flags_ |= PAGE_USE_RENDERING_OPTIONS;
  if (model_ == nullptr) return;
  if (renderingOptions_ == nullptr && model_->GetRenderingOptions() != nullptr)
    renderingOptions_ = ViewPageCopy(*model_->GetRenderingOptions());
  if (style_ == nullptr && model_->GetStyleManager() != nullptr) style_ = model_->GetStyleManager()->GetSelectedStyle();
}

void CViewPage::SetUseShadowInfo(bool on) {
  if (Uses(PAGE_USE_SHADOWINFO) == on) return;
  NotifyChanged();
  if (!on) {
    flags_ &= ~PAGE_USE_SHADOWINFO;
    return;
  }
  flags_ |= PAGE_USE_SHADOWINFO;
  if (shadowInfo_ == nullptr) shadowInfo_ = new CShadowInfo;
  // Unlike the rendering options, stored shadows are overwritten from the model each time the
  // setting is switched on.
  if (model_ != nullptr && model_->GetShadowInfo() != nullptr) shadowInfo_->Assign(*model_->GetShadowInfo());
}

void CViewPage::SetUseDrawingAxes(bool on) {
  // Any background image keeps the axes switched on here; ChangeFlags refuses only when the image
  // has grip points.
  if (Uses(PAGE_USE_DESIGNCS) == on || (!on && backgroundImage_ != nullptr)) return;
  NotifyChanged();
  if (!on) {
    flags_ &= ~PAGE_USE_DESIGNCS;
    return;
  }
  flags_ |= PAGE_USE_DESIGNCS;
  // Axes kept from an earlier use are taken up again; the model's are copied only when there are
  // none.
  if (designCS_ == nullptr && model_ != nullptr && model_->GetDesignAxes() != nullptr) {
    designCS_ = ViewPageCopy(*model_->GetDesignAxes());
    SetParent(designCS_, this);
  }
}

void CViewPage::SetUseHidden(bool on) {
  const int32_t all = PAGE_USE_HIDDEN | PAGE_USE_HIDDEN_GEOMETRY | PAGE_USE_HIDDEN_OBJECTS;
  // Switching on is skipped only if all three bits are set already. With the geometry bit alone,
  // for example, a call with true goes on and adds the object bit.
  if (on ? (flags_ & all) == all : (flags_ & all) == 0) return;
  NotifyChanged();
  if (on) {
    flags_ |= all;
  } else {
    flags_ &= ~all;
    // Switching on does not fill the list; UpdateFromModel and SetElementHidden do.
    hiddenElements_.clear();
  }
}

void CViewPage::SetUseHiddenGeometry(bool on) {
  if (Uses(PAGE_USE_HIDDEN_GEOMETRY) == on) return;
  NotifyChanged();
  if (on) {
    flags_ |= PAGE_USE_HIDDEN_GEOMETRY;
  } else {
    flags_ &= ~PAGE_USE_HIDDEN_GEOMETRY;
    // Takes out only the geometry, so hidden objects stay recorded if the scene still uses them.
    RemoveHiddenGeometry();
  }
  SyncHiddenFlag();
}

void CViewPage::SetUseHiddenObjects(bool on) {
  if (Uses(PAGE_USE_HIDDEN_OBJECTS) == on) return;
  NotifyChanged();
  if (on) {
    flags_ |= PAGE_USE_HIDDEN_OBJECTS;
  } else {
    flags_ &= ~PAGE_USE_HIDDEN_OBJECTS;
    RemoveHiddenObjects();
  }
  SyncHiddenFlag();
}

// Switching on leaves both lists empty until something fills them, and an empty list means
// defaults: activating such a scene puts each tag in its default state and shows the folders.
void CViewPage::SetUseLayerVisibility(bool on) {
  if (Uses(PAGE_USE_LAYER_VISIBILITY) == on) return;
  NotifyChanged();
  if (on) {
    flags_ |= PAGE_USE_LAYER_VISIBILITY;
  } else {
    flags_ &= ~PAGE_USE_LAYER_VISIBILITY;
    layers_.clear();
    layerGroups_.clear();
  }
}

void CViewPage::SetUseSectionPlanes(bool on) {
  if (Uses(PAGE_USE_SECTION_PLANES) == on) return;
  NotifyChanged();
  if (on) {
    flags_ |= PAGE_USE_SECTION_PLANES;
  } else {
    flags_ &= ~PAGE_USE_SECTION_PLANES;
    sectionPlanes_.clear();
  }
}

void CViewPage::ChangeFlags(int32_t mask, bool set) {
  // A refusal drops the whole request, not just the protected bit. With a background image,
  // clearing the camera and shadow bits together leaves the shadow bit on as well.
  if (!set && backgroundImage_ != nullptr &&
      ((mask & PAGE_USE_CAMERA) != 0 ||
       ((mask & PAGE_USE_DESIGNCS) != 0 && !backgroundImage_->GetGripPoints().empty())))
    return;
  NotifyChanged();
  if (!set) {
    // Tested against the old flags, so this has to run before flags_ changes. The tag, folder and
    // section plane lists are not emptied here.
    if ((flags_ & mask & PAGE_USE_HIDDEN_GEOMETRY) != 0) RemoveHiddenGeometry();
    if ((flags_ & mask & PAGE_USE_HIDDEN_OBJECTS) != 0) RemoveHiddenObjects();
  }
  flags_ = set ? flags_ | mask : flags_ & ~mask;
  // Overrides a direct change of PAGE_USE_HIDDEN: setting that bit alone, with neither the
  // geometry nor the object bit on, has no lasting effect.
  SyncHiddenFlag();
}

void CViewPage::SetFlags(int32_t flags) {
  NotifyChanged();
  // Compares the old flags with the new, so elements are dropped only for a kind that is being
  // switched off. There is no check for a background image here.
  if (Uses(PAGE_USE_HIDDEN_GEOMETRY) && (flags & PAGE_USE_HIDDEN_GEOMETRY) == 0) RemoveHiddenGeometry();
  if (Uses(PAGE_USE_HIDDEN_OBJECTS) && (flags & PAGE_USE_HIDDEN_OBJECTS) == 0) RemoveHiddenObjects();
  flags_ = flags;
  SyncHiddenFlag();
}

// --- stored properties ---------------------------------------------------------------------

void CViewPage::SetBackgroundImage(CBackgroundImage* image) {
  if (image == backgroundImage_) return;
  // The new image gains its reference before the old one loses its own. Null simply lets go of the
  // current image.
  if (image != nullptr) image->AddReference();
  if (CBackgroundImage* old = std::exchange(backgroundImage_, image)) old->DropReference();
}

// Takes ownership of the image and deletes the one held before. The test for the same pointer
// keeps the scene from deleting the image it is about to store.
void CViewPage::SetSceneThumbnail(mirova::imageutils::ImageRep* image) {
  if (image == sceneThumbnail_) return;
  delete sceneThumbnail_;
  sceneThumbnail_ = image;
}

void CViewPage::GetCameraForView(CCamera& out, IDesignView* view) const {
  out = camera_;
  // The stored camera is returned unchanged unless there is an image and a view to fit it to. A
  // camera that already has its own pan and zoom keeps it.
  if (backgroundImage_ == nullptr || view == nullptr || !out.HasIdentityImageTransform()) return;
  const mirova::geometry::CVector3d& offset = backgroundImage_->GetPrincipalPointDelta();
  if (offset.x == 0 && offset.y == 0 && offset.z == 0) return;
  const CViewDefinition* definition = view->GetViewDefinition();
  if (definition == nullptr) return;
  double scale = 1.0;
  double x = 0.0;
  double y = 0.0;
  // The extents depend on the aspect of the view, so the same scene can give a different scale and
  // offset in another window. The result goes into the returned copy; camera_ stays as stored.
  backgroundImage_->GetViewExtents(definition->GetAspect(), scale, x, y);
  out.SetImagePanZoom(true, scale, x, y);
}

// A negative time means the application's setting: -1 gives the common transition time, while 0 is
// a real value and stays 0.
double CViewPage::GetTransitionTime() const {
  return transitionTime_ >= 0 ? transitionTime_ : CPageOptions::GetTransitionTime();
}

double CViewPage::GetDelayTime() const {
  return delayTime_ >= 0 ? delayTime_ : CSlideshowOptions::GetSlideTime();
}

// Looks at the stored time, not the resolved one. A stored 0 or 0.0005 means no transition, while
// -1 passes the test and takes the common time later. At least one bit of the mask must also be in
// use.
bool CViewPage::WantsTransition() const {
  return CPageOptions::GetShowTransition() && (flags_ & 0x47) != 0 &&
         !(std::fabs(transitionTime_) < 0.001);
}

IAnimation* CViewPage::CreateTransition(IDesignView* view, CVellomarPage* from) {
  if (!WantsTransition()) return nullptr;
  // The cast gives null when there is no former scene or it is not a CViewPage.
  return new CPageTransition(view, dynamic_cast<CViewPage*>(from), this, GetTransitionTime());
}

void CViewPage::SetWatermarkTransitionOff(bool off) {
  if (!Uses(PAGE_USE_RENDERING_OPTIONS)) return;
  watermarkTransitionOff_ = off;
}

bool CViewPage::HasModifiedStyle() const {
  if (!Uses(PAGE_USE_RENDERING_OPTIONS)) return false;
  CQdxStyleManager* manager = CQdxStyleManager::GetCurrentStyleManager();
  return manager != nullptr && manager->IsActiveChanged();
}

// --- hidden elements, tags, folders --------------------------------------------------------

bool CViewPage::IsObjectElement(const CEntity* element) {
  // Divides elements into the two kinds that are switched separately: these four types are
  // objects, anything else counts as geometry.
  if (element == nullptr) return false;
  const int type = element->GetType();
  return type == EntityType::kComponentInstance || type == EntityType::kGroup || type == EntityType::kImage ||
         type == EntityType::kSectionPlane;
}

// Geometry is recorded only directly under the root component. An edge inside a group's definition
// is neither top-level geometry nor an object, so SetElementHidden refuses it.
bool CViewPage::IsTopLevelGeometry(const CEntity* element) {
  if (element == nullptr || IsObjectElement(element)) return false;
  const CVellomarModel* model = element->GetModel();
  return model != nullptr && model->GetRootComponent() != nullptr && element->GetParent() == model->GetRootComponent();
}

void CViewPage::InsertHidden(CDrawingElement* element) {
  if (!ListContains(hiddenElements_, element)) hiddenElements_.push_back(element);
}

void CViewPage::EraseHidden(const CEntity* element) { ViewPageEraseFrom(hiddenElements_, element); }

bool CViewPage::SetElementHidden(CDrawingElement* element, bool hidden) {
  // False means the element is of a kind scenes do not record. Showing an element that was not
  // listed still returns true.
  if (!IsTopLevelGeometry(element) && !IsObjectElement(element)) return false;
  if (hidden)
    InsertHidden(element);
  else
    EraseHidden(element);
  return true;
}

bool CViewPage::IsElementHidden(const CDrawingElement* element) const { return ListContains(hiddenElements_, element); }

void CViewPage::RemoveHiddenGeometry() {
  std::erase_if(hiddenElements_, [](const CDrawingElement* element) { return IsTopLevelGeometry(element); });
}

void CViewPage::RemoveHiddenObjects() {
  // Takes the exact complement of RemoveHiddenGeometry, not just what IsObjectElement accepts, so
  // the two together empty the list.
  std::erase_if(hiddenElements_, [](const CDrawingElement* element) { return !IsTopLevelGeometry(element); });
}

bool CViewPage::SetLayerVisible(CLayer* layer, bool visible) {
  if (!Uses(PAGE_USE_LAYER_VISIBILITY) || layer == nullptr) return false;
  // True when the wanted state differs from the default, and only then is the tag listed. Default
  // hidden and visible wanted: listed. Default shown and hidden wanted: listed. The other two
  // cases match the default, so an existing entry is removed.
  if (visible == SceneDefaultHidden(layer)) {
    if (!ListContains(layers_, layer)) layers_.push_back(layer);
  } else {
    ViewPageEraseFrom(layers_, layer);
  }
  return true;
}

bool CViewPage::SetLayerGroupVisible(CLayerGroup* folder, bool visible) {
  if (!Uses(PAGE_USE_LAYER_VISIBILITY) || folder == nullptr) return false;
  // Folders have no default to compare with: listed means hidden.
  if (!visible) {
    if (!ListContains(layerGroups_, folder)) layerGroups_.push_back(folder);
  } else {
    ViewPageEraseFrom(layerGroups_, folder);
  }
  return true;
}

void CViewPage::OnEntityErased(CEntity* entity) {
  if (entity == nullptr ||
      (hiddenElements_.empty() && layers_.empty() && layerGroups_.empty() && sectionPlanes_.empty()))
    return;
  // The entity's kind is not known here, so its address is looked for in each list. Without this a
  // list would keep a pointer to an erased entity, which Activate would later use.
  EraseHidden(entity);
  ViewPageEraseFrom(layers_, entity);
  ViewPageEraseFrom(layerGroups_, entity);
  ViewPageEraseFrom(sectionPlanes_, entity);
}

// A definition that arrives with an active section plane brings that plane into the scene's list.
// The list fills whether or not the scene uses section planes; Activate checks the flag before
// using it.
void CViewPage::OnEntityAdded(CEntity* entity, IEntityContainer* /*container*/) {
  if (entity == nullptr || entity->GetType() != EntityType::kComponentDefinition) return;
  CSectionPlane* plane = static_cast<CComponent*>(entity)->GetActiveSectionPlane();
  if (plane != nullptr && !ListContains(sectionPlanes_, plane)) sectionPlanes_.push_back(plane);
}

void CViewPage::OnModelReset(CVellomarModel* /*model*/) {
  // These lists point at entities of the model that is being reset. The scene's own copies of
  // settings do not, and stay.
  hiddenElements_.clear();
  layers_.clear();
  layerGroups_.clear();
  sectionPlanes_.clear();
}

void CViewPage::CollectHidden(CComponent* component, bool objectsOnly, bool geometryOnly) {
  for (CDrawingElement* element : ElementsOf(component)) {
    if (!element->IsHiddenFlagSet()) continue;
    const bool object = IsObjectElement(element);
    // With neither switch on, both kinds are taken; objectsOnly drops geometry and geometryOnly
    // drops objects.
    if ((!objectsOnly || object) && (!geometryOnly || !object)) InsertHidden(element);
  }
  // Geometry counts only in the component first passed in, so a geometry-only search ends here;
  // below that level, only objects are collected.
  if (geometryOnly) return;
  for (CComponentDefinition* definition : DefinitionsOf(component)) CollectHidden(definition, true, false);
}

// Also follows instances to the definitions they place. A definition placed twice is visited
// twice, and InsertHidden discards the repeats.
void CViewPage::CollectHiddenBelow(CComponent* component) {
  CollectHidden(component, true, false);
  for (CDrawingElement* element : ElementsOf(component))
    if (element->GetType() == EntityType::kComponentInstance)
      if (CComponentDefinition* definition = static_cast<CComponentInstance*>(element)->GetDefinition())
        CollectHiddenBelow(definition);
}

// Adds to the list without clearing it, and passes over the elements directly in the root
// component.
void CViewPage::AddHiddenObjectsFromDefinitions() {
  CComponent* root = model_ != nullptr ? model_->GetRootComponent() : nullptr;
  for (CComponentDefinition* definition : DefinitionsOf(root)) {
    for (CDrawingElement* element : ElementsOf(definition))
      if (element->IsHiddenFlagSet() && IsObjectElement(element)) InsertHidden(element);
    for (CComponentDefinition* inner : DefinitionsOf(definition)) CollectHidden(inner, true, false);
  }
}

// --- capture -----------------------------------------------------------------------------------

void CViewPage::UpdateFromModel(CVellomarModel* model, const CCamera* camera, const CRenderingOptions* options,
                                int32_t mask, bool useOverrides) {
  if (model == nullptr) return;
  // Limits the capture to settings that the scene uses and the caller asks for. A scene using
  // camera and shadows, called with only the camera bit in the mask, updates its camera and leaves
  // its shadows as they were.
  const int32_t f = flags_ & mask & 0xFFFF;
  if (options == nullptr) options = model->GetRenderingOptions();
  if ((f & PAGE_USE_CAMERA) != 0) {
    // A view passes its own camera; without one the model's camera is stored.
    camera_ = camera != nullptr ? *camera : model->GetCamera();
    SetBackgroundImage(model->GetBackgroundImage());
  }
  if ((f & PAGE_USE_RENDERING_OPTIONS) != 0 && options != nullptr) {
    // Existing options are overwritten in place, so the object keeps its identity; a new one is
    // made only the first time.
    if (renderingOptions_ == nullptr) renderingOptions_ = ViewPageCopy(*options);
    else renderingOptions_->CopyFrom(*options);
    style_ = model->GetStyleManager() != nullptr ? model->GetStyleManager()->GetSelectedStyle() : nullptr;
  }
  if ((f & PAGE_USE_SHADOWINFO) != 0 && model->GetShadowInfo() != nullptr) {
    if (shadowInfo_ == nullptr) shadowInfo_ = new CShadowInfo;
    shadowInfo_->Assign(*model->GetShadowInfo());
  }
  if ((f & PAGE_USE_DESIGNCS) != 0 && model->GetDesignAxes() != nullptr) {
    if (designCS_ == nullptr) designCS_ = ViewPageCopy(*model->GetDesignAxes());
    else designCS_->CopyFrom(*model->GetDesignAxes());
    SetParent(designCS_, this);
  }
  if ((f & PAGE_USE_SECTION_PLANES) != 0) sectionPlanes_ = model->CollectActiveSectionPlanes();
  CComponent* root = model->GetRootComponent();
  const bool geometry = (f & PAGE_USE_HIDDEN_GEOMETRY) != 0;
  const bool objects = (f & PAGE_USE_HIDDEN_OBJECTS) != 0;
  // When the scene uses both kinds, the list can be rebuilt in one pass. With only one in play,
  // just that kind is removed and collected again, so recorded elements of the other kind survive.
  if (geometry && objects) {
    hiddenElements_.clear();
    CollectHidden(root, false, false);
  } else if (geometry) {
    RemoveHiddenGeometry();
    CollectHidden(root, false, true);
  } else if (objects) {
    RemoveHiddenObjects();
    CollectHidden(root, true, false);
  }
  if ((f & PAGE_USE_LAYER_VISIBILITY) != 0) {
    const CLayerManager* manager = ViewPageLayerManagerOf(model);
    layers_.clear();
    // Records only departures from the default. A hidden tag whose default is hidden is left out;
    // the same tag, when visible, is stored. ApplyLayerVisibility depends on this encoding to
    // rebuild the full state.
    for (CLayer* tag : TagsOf(manager))
      if (TagHidden(tag, useOverrides) != SceneDefaultHidden(tag)) layers_.push_back(tag);
    layerGroups_.clear();
    for (CLayerGroup* folder : FoldersOf(manager))
      if (FolderHidden(folder, useOverrides)) layerGroups_.push_back(folder);
  }
}

void CViewPage::UpdateFromView(IDesignView* view, int32_t mask, bool useOverrides) {
  if (view == nullptr) return;
  const CViewDefinition* definition = view->GetViewDefinition();
  CCamera camera;
  // Without a view definition the camera argument below is null, and UpdateFromModel falls back to
  // the model's camera.
  if (definition != nullptr) camera = definition->GetCamera();
  UpdateFromModel(view->GetModel(), definition != nullptr ? &camera : nullptr, view->GetRenderingOptions(), mask,
                  useOverrides);
}

void CViewPage::CopyPropertiesFrom(const CViewPage& other) {
  // A setting is copied only if both scenes use it, so this never changes which settings a scene
  // has switched on.
  const int32_t both = flags_ & other.flags_;
  if ((both & PAGE_USE_CAMERA) != 0) {
    camera_ = other.camera_;
    SetBackgroundImage(other.backgroundImage_);
  }
  if ((both & PAGE_USE_RENDERING_OPTIONS) != 0) {
    style_ = other.style_;
    if (other.renderingOptions_ != nullptr) {
      if (renderingOptions_ == nullptr) renderingOptions_ = ViewPageCopy(*other.renderingOptions_);
      else renderingOptions_->CopyFrom(*other.renderingOptions_);
    }
  }
  if ((both & PAGE_USE_SHADOWINFO) != 0 && other.shadowInfo_ != nullptr) {
    if (shadowInfo_ == nullptr) shadowInfo_ = new CShadowInfo;
    shadowInfo_->AssignTimeAndDisplay(*other.shadowInfo_);
  }
  if ((both & PAGE_USE_DESIGNCS) != 0 && other.designCS_ != nullptr) {
    if (designCS_ == nullptr) designCS_ = ViewPageCopy(*other.designCS_);
    else designCS_->CopyFrom(*other.designCS_);
    SetParent(designCS_, this);
  }
  if ((both & PAGE_USE_SECTION_PLANES) != 0) sectionPlanes_ = other.sectionPlanes_;
  if (&other == this) return;
  if ((both & PAGE_USE_HIDDEN) != 0) hiddenElements_ = other.hiddenElements_;
  if ((both & PAGE_USE_LAYER_VISIBILITY) != 0) {
    layers_ = other.layers_;
    layerGroups_ = other.layerGroups_;
  }
}

// --- apply -------------------------------------------------------------------------------------

void CViewPage::ApplyWatermarks() {
  CWatermarkManager* watermarks = model_ != nullptr ? model_->GetWatermarkManager() : nullptr;
  if (watermarks == nullptr) return;
  // Also called when the scene's style has no watermarks: the manager then receives an empty set,
  // which replaces those of the scene shown before.
  watermarks->SetWatermarks(GetStyleWatermarks());
}

std::vector<CWatermark*> CViewPage::GetStyleWatermarks() const {
  const CWatermarkList* list = style_ != nullptr ? style_->GetStyle().GetWatermarkList() : nullptr;
  return list != nullptr ? list->GetEntries() : WatermarkEntries();
}

void CViewPage::RefreshStyleSettings() {
  CQdxStyleManager* manager = CQdxStyleManager::GetCurrentStyleManager();
  if (manager == nullptr || style_ == nullptr || renderingOptions_ == nullptr || !Uses(PAGE_USE_RENDERING_OPTIONS))
    return;
  // Keeps notifications off until the function returns, whichever way it leaves.
  CNotificationCenter::ScopedDisable quiet;
  const CQdxStyle* used = style_;
  // If the scene's style is the selected one and has been changed, the settings are taken from the
  // working style instead of the selected one. style_ is read again because the call to
  // SetActiveStyle comes in between.
  if (style_ == manager->GetSelectedStyle() && manager->IsActiveChanged()) {
    manager->SetActiveStyle(manager->GetSelectedStyle(), false);
    style_ = manager->GetSelectedStyle();
    used = manager->GetWorkingStyle();
  }
  manager->ApplyStyleToScene(used, this, false, false);
}

bool CViewPage::ApplyLayerVisibility() {
  CLayerManager* manager = ViewPageLayerManagerOf(model_);
  if (!Uses(PAGE_USE_LAYER_VISIBILITY) || model_ == nullptr || model_->GetRootComponent() == nullptr ||
      manager == nullptr)
    return false;
  // Works in two passes. Tags and folders first go back to their defaults, then the scene's lists
  // are applied on top; without the first pass, a tag hidden by the previous scene would stay
  // hidden. The first pass touches only those that differ.
  bool changed = false;
  for (CLayer* tag : TagsOf(manager))
    if (tag->GetHiddenFlag() != SceneDefaultHidden(tag)) {
      manager->SetLayerHidden(tag, SceneDefaultHidden(tag));
      changed = true;
    }
  for (CLayerGroup* folder : FoldersOf(manager))
    if (folder->GetHiddenFlag()) {
      manager->SetFolderHidden(folder, false, true);
      changed = true;
    }
  // A listed tag gets the opposite of its default: default hidden becomes shown, default shown
  // becomes hidden. The loops run over copies, so a change to the lists during these calls cannot
  // upset them.
  for (CLayer* tag : std::vector<CLayer*>(layers_)) manager->SetLayerHidden(tag, !SceneDefaultHidden(tag));
  for (CLayerGroup* folder : std::vector<CLayerGroup*>(layerGroups_)) manager->SetFolderHidden(folder, true, true);
  // Listed entries count as a change even when they end up in the state they had before the call.
  return changed || !layers_.empty() || !layerGroups_.empty();
}

void CViewPage::Activate(IDesignView* view) {
  CVellomarModel* model = model_;
  if (model == nullptr) return;

  if (Uses(PAGE_USE_CAMERA)) {
    CCamera camera;
    // Not camera_ directly, because a background image may need a pan and zoom that fits this
    // view's aspect.
    GetCameraForView(camera, view);
    model->SetCamera(camera);
    model->SetBackgroundImage(backgroundImage_);
  }

  // A scene built with flags but never given its stored settings has nothing
  // to apply for them.
  CQdxStyleManager* styles = model->GetStyleManager();
  if (Uses(PAGE_USE_RENDERING_OPTIONS) && renderingOptions_ != nullptr && styles != nullptr) {
    if (style_ == nullptr) style_ = styles->GetSelectedStyle();
    // Observers receive the address of this local variable, 0 before the options are copied and 1
    // after. They must read it during the call and not keep the pointer.
    int32_t phase = 0;
    CNotificationCenter& centre = CNotificationCenter::GetInstance();
    centre.Post(kPageActivationNotification, &phase);
    model->CopyRenderingOptionsFrom(*renderingOptions_);
    phase = 1;
    centre.Post(kPageActivationNotification, &phase);
    // If the scene's style is already selected, the working style is applied to the model;
    // otherwise the manager switches to the scene's style.
    if (style_ == styles->GetSelectedStyle())
      styles->ApplyStyleToModel(styles->GetWorkingStyle(), model);
    else
      styles->SetActiveStyle(style_, true);
    ApplyWatermarks();
  }

  if (Uses(PAGE_USE_SHADOWINFO) && shadowInfo_ != nullptr) model->TakeShadowTimeAndDisplay(*shadowInfo_);

  if (Uses(PAGE_USE_DESIGNCS) && designCS_ != nullptr) model->CopyDesignAxesFrom(*designCS_);

  // An empty list is passed on as well: it is a recorded state, unlike the null settings skipped
  // above.
  if (Uses(PAGE_USE_SECTION_PLANES)) model->RestoreActiveSectionPlanes(sectionPlanes_);

  if (Uses(PAGE_USE_HIDDEN)) {
    CComponent* root = model->GetRootComponent();
    const bool geometry = Uses(PAGE_USE_HIDDEN_GEOMETRY);
    const bool objects = Uses(PAGE_USE_HIDDEN_OBJECTS);
    // Shows the kinds of element the scene controls before hiding those it lists, so nothing stays
    // hidden from the scene before. Kinds it does not control keep their state: with only the
    // geometry bit, a hidden group stays hidden.
    for (CDrawingElement* element : ElementsOf(root)) {
      const bool object = IsObjectElement(element);
      if ((geometry && objects) || (geometry && !object) || (objects && object)) element->SetHidden(false);
    }
    if (objects) UnhideObjectsInDefinitions(root);
    // Runs over a copy, and after the unhiding, which would otherwise undo it.
    for (CDrawingElement* element : std::vector<CDrawingElement*>(hiddenElements_)) element->SetHidden(true);
  }

  // Tests its own flag, so it can be called unconditionally.
  ApplyLayerVisibility();
  CVellomarPage::Activate(view);
}

// --- validity --------------------------------------------------------------------------------

int CViewPage::CheckValidity(int mode, ValidityContext* context) {
  int result = 0;
  if (ValidityCheck::IsSettled(this, GetThisClass(), context, result)) return result;
  const mirova_ustring shown = CEntity::GetDisplayName();
  try {
    // Goes straight to CEntity, because the base scene's version would do its own settled check
    // and report for this same object.
    result = CEntity::CheckValidity(mode, context);
    if (result != 0) return ValidityNumbering::Report(this, result, context);

    // Returns 0 or a serious result of 2 or 3 that ends the whole check; a minor 1 is noted in
    // result and the check goes on. A part that is not there counts as valid. Without a context
    // only the part's class is tested.
    const auto checkPart = [&](CEntity* part, const mirova::mfc::CRuntimeClass* expected, const char* message) {
      if (part == nullptr) return 0;
      if (!part->IsKindOf(expected)) {
        ValidityLog::AppendMessage(message, shown);
        return 3;
      }
      if (context == nullptr) return 0;
      const int answer = part->CheckValidity(mode, context);
      if (answer >= 2) return answer;
      if (answer == 1) result = 1;
      return 0;
    };
    int serious = checkPart(renderingOptions_, CRenderingOptions::GetThisClass(), "The rendering options for %s are not valid\n");
    if (serious == 0) serious = checkPart(shadowInfo_, CShadowInfo::GetThisClass(), "The shadow info for %s is not valid\n");
    if (serious == 0) serious = checkPart(designCS_, CDesignCS::GetThisClass(), "The DesignCS info for %s is not valid\n");
    if (serious == 0 && backgroundImage_ != nullptr && !backgroundImage_->IsKindOf(CBackgroundImage::GetThisClass())) {
      ValidityLog::AppendMessage("The background image for %s is not valid\n", shown);
      serious = 3;
    }
    if (serious != 0) return ValidityNumbering::Report(this, serious, context);

    // The copy lets the repair below take elements out of hiddenElements_ during the loop.
    for (CDrawingElement* element : std::vector<CDrawingElement*>(hiddenElements_)) {
      if (element == nullptr || !element->IsDrawingElement()) {
        ValidityLog::AppendMessage("Found an invalid hidden drawing element in scene %s\n", name_);
        return ValidityNumbering::Report(this, 3, context);
      }
      if (context == nullptr) continue;
      const int answer = element->CheckValidity(mode, nullptr);
      if (answer == 3) return ValidityNumbering::Report(this, 3, context);
      // In repair mode the scene just forgets the element and the result is not raised; in other
      // modes this counts as a minor 1.
      if (answer == 2) {
        ValidityLog::AppendMessage("Found an invalid hidden drawing element in scene %s\n", name_);
        if (mode == ValidityMode::kRepair)
          EraseHidden(element);
        else
          result = 1;
      }
    }

    // Goes backwards because a repair can remove the current entry. Removing index 2 of 5 shifts
    // only entries 3 and 4, which have been checked already.
    for (int index = static_cast<int>(layers_.size()) - 1; index >= 0; --index) {
      CLayer* tag = layers_[static_cast<size_t>(index)];
      if (tag == nullptr || !tag->IsKindOf(CLayer::GetThisClass())) {
        ValidityLog::AppendMessage("Layer %d for %s is not valid\n", index, shown);
        return ValidityNumbering::Report(this, 3, context);
      }
      // A tag without a parent belongs to no manager. Repair takes it off the list before erasing
      // it, so the list never holds an erased tag.
      if (tag->GetParent() == nullptr) {
        ValidityLog::AppendMessage("Layer %d for %s is not valid\n", index, shown);
        if (mode == ValidityMode::kRepair) {
          ViewPageEraseFrom(layers_, tag);
          tag->Erase();
        } else {
          result = 1;
        }
        continue;
      }
      if (context != nullptr) {
        const int answer = tag->CheckValidity(mode, context);
        if (answer >= 2) return ValidityNumbering::Report(this, answer, context);
        if (answer == 1) result = 1;
      }
    }
    for (int index = static_cast<int>(layerGroups_.size()) - 1; index >= 0; --index) {
      const CLayerGroup* folder = layerGroups_[static_cast<size_t>(index)];
      if (folder == nullptr || !folder->IsKindOf(CLayerGroup::GetThisClass())) {
        ValidityLog::AppendMessage("LayerGroup %d for %s is not valid\n", index, shown);
        return ValidityNumbering::Report(this, 3, context);
      }
    }
    for (int index = static_cast<int>(sectionPlanes_.size()) - 1; index >= 0; --index) {
      const CSectionPlane* plane = sectionPlanes_[static_cast<size_t>(index)];
      if (plane == nullptr || !plane->IsKindOf(CSectionPlane::GetThisClass())) {
        ValidityLog::AppendMessage("Section plane %d for %s is not valid\n", index, shown);
        return ValidityNumbering::Report(this, 3, context);
      }
    }

    // Right after loading, the camera and the times are not judged.
    if (mode != ValidityMode::kAfterLoad) {
      if (!camera_.IsValid()) {
        ValidityLog::AppendMessage("The camera for %s is not valid\n", shown);
        result = 2;
      }
      const auto badTime = [](double seconds) {
        // Accepts times from about zero upward and the marker -1, each with a tolerance of 0.001.
        // So -0.0005 and -1.0005 pass, while -0.5, -2, infinity and NaN do not.
        return !std::isfinite(seconds) || (seconds < -0.001 && std::fabs(seconds + 1.0) > 0.001);
      };
      const auto checkTime = [&](double& seconds, const char* message) {
        if (!badTime(seconds)) return;
        ValidityLog::AppendMessage(message, shown);
        if (ValidityCheck::ReportFixed(mode)) {
          NotifyChanged();
          // Back to the marker for the application's common time.
          seconds = -1.0;
        } else if (result == 0) {
          result = 1;
        }
      };
      checkTime(transitionTime_, "The transition time for %s is not valid");
      checkTime(delayTime_, "The delay time for %s is not valid");
    }
  } catch (...) {
    // An exception from any of the checks counts as the worst result, so validating a damaged
    // scene does not throw from here.
    ValidityLog::AppendMessage("Unknown Error while validating %s\n", shown);
    result = 3;
  }
  return ValidityNumbering::Report(this, result, context);
}
