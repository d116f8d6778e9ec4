/*
 * Tracks the state of a scene graph walk in two stacks beside the instance path: entries, which
 * merge an element's own settings with those of its parent, and fade modes. Reset binds a model
 * and lays down the root entry; from then on a Push needs a matching Pop, and the inherited-state
 * getters read the top entry. The fade queries turn the top mode into a factor, a hidden answer or
 * a blended colour, reading the bound model's options afresh at each call. ResolveFaceMaterial
 * combines the inherited material and tag with a face group's key and takes the result from the
 * attribute cache.
 */
#include "graphics/scene_graph/instance_path_state.h"

#include "graphics/scene_graph/group_properties.h"
#include "graphics/scene_graph/material_attr_cache.h"
#include "model/components/component.h"
#include "model/components/component_behavior.h"
#include "model/components/component_definition.h"
#include "model/components/component_instance.h"
#include "model/components/layer.h"
#include "model/core/drawing_element.h"
#include "model/core/entity_type.h"
#include "model/core/layer_manager.h"
#include "model/core/vellomar_model.h"
#include "model/scenes/rendering_options.h"

namespace vellomar::graphics {

using mirova::utils::CColor;

namespace {

// AsInstance casts to CComponentInstance on the strength of this test, so a type may be listed
// here only if its class derives from CComponentInstance.
bool IsPlaced(const CEntity* entity) {
  const int type = entity->GetType();
  return type == EntityType::kComponentInstance || type == EntityType::kGroup || type == EntityType::kImage;
}

const CComponentInstance* AsInstance(const CDrawingElement* entity) {
  return entity != nullptr && IsPlaced(entity) ? static_cast<const CComponentInstance*>(entity) : nullptr;
}

CComponentDefinition* DefinitionOf(const CDrawingElement* entity) {
  const CComponentInstance* instance = AsInstance(entity);
  return instance != nullptr ? instance->GetDefinition() : nullptr;
}

CLayer* DefaultLayerOf(const CVellomarModel* model) {
  const CComponent* root = model != nullptr ? model->GetRootComponent() : nullptr;
  const CLayerManager* layers = root != nullptr ? root->GetLayerManager() : nullptr;
  return layers != nullptr ? layers->GetDefaultLayer() : nullptr;
}

}  // namespace

FaceColorMode FaceColorMode::FromOptions(const CRenderingOptions& options) {
  return {options.GetRenderMode(), options.GetDisplayColorByLayer()};
}

// Before the first Reset there is no entry, and the getters then read default values, such as no
// material and a counterclockwise front. The fallback is static because a reference to it is
// returned.
const InstancePathState::Entry& InstancePathState::Top() const {
  static const Entry kUnbound;
  return entries_.empty() ? kUnbound : entries_.back();
}

const CRenderingOptions* InstancePathState::GetOptions() const {
  return model_ != nullptr ? model_->GetRenderingOptions() : nullptr;
}

bool InstancePathState::IsFadeTracked() const {
  const CRenderingOptions* options = GetOptions();
  return options != nullptr && options->GetShowActiveComponentContext();
}

void InstancePathState::Reset(CVellomarModel* model) {
  if (model == nullptr) return;
  model_ = model;
  entries_.clear();
  path_ = CInstancePath();
  fadeModes_.clear();
  Entry root;
  root.layer = DefaultLayerOf(model);
  entries_.push_back(root);
}

// Only the bottom entry changes. Levels already pushed keep the tag they copied from it, so this
// belongs between walks, not inside one.
void InstancePathState::RefreshRootLayer() {
  if (!entries_.empty()) entries_.front().layer = DefaultLayerOf(model_);
}

void InstancePathState::DropRootLayer() {
  if (!entries_.empty()) entries_.front().layer = nullptr;
}

// Lays down the mode that top-level elements inherit. While another component than the root is
// being edited, everything starts as outside the context until Push meets the active definition.
void InstancePathState::BeginFrameFade() {
  if (!IsFadeTracked()) return;
  fadeModes_.push_back(model_->GetActiveComponent() == model_->GetRootComponent() ? kNoFade : kOutsideContext);
}

void InstancePathState::PopFadeMode() {
  // An unmatched pop (an isolation switched off twice) finds nothing to take.
  if (IsFadeTracked() && !fadeModes_.empty()) fadeModes_.pop_back();
}

// Pushes even when fades are untracked, so DropFadeMode is its counterpart: PopFadeMode would
// leave the mode behind in that case.
void InstancePathState::PushFadeMode(int32_t mode) { fadeModes_.push_back(mode); }

void InstancePathState::Push(CDrawingElement* entity, bool needsFrustumTest, bool toggleWinding,
                             bool hiddenEditAncestor) {
  // The path must grow first, because the IsActivePath test below has to see this entity at its
  // end.
  path_.Push(entity);
  CComponentDefinition* definition = DefinitionOf(entity);

  if (IsFadeTracked()) {
    // A level starts with the mode of the level around it. With a base of 3, the active instance
    // pushes 1 and its contents inherit 1, while another instance of the same definition pushes 2
    // for its own contents.
    int32_t mode = GetFadeMode();
    // An image drops the inherited fade unless inactive parts are hidden altogether. The
    // definition test that follows can still override this.
    if (entity != nullptr && entity->GetType() == EntityType::kImage && !GetOptions()->GetInactiveHidden())
      mode = kNoFade;
    if (definition != nullptr && definition == model_->GetActiveComponent())
      mode = model_->IsActivePath(path_) ? kActiveContext : kOtherInstance;
    fadeModes_.push_back(mode);
  }

  const Entry parent = Top();
  Entry entry;
  entry.entity = entity;
  entry.material = parent.material;
  entry.layer = parent.layer;
  entry.lineStyle = parent.lineStyle;
  entry.frontCounterClockwise = parent.frontCounterClockwise;
  entry.selected = parent.selected;
  entry.locked = parent.locked;
  entry.hidden = parent.hidden;
  // These two values come from the caller for this level alone; unlike the fields around them,
  // they are not inherited from the parent.
  entry.needsFrustumTest = needsFrustumTest;
  entry.hiddenEditAncestor = hiddenEditAncestor;
  entry.receivesShadows = parent.receivesShadows;
  entry.faceCamera = parent.faceCamera;

  uint32_t flags = 0;
  if (entity != nullptr) {
    flags = entity->GetDisplayFlags();
    if (CMaterial* own = entity->GetMaterial()) entry.material = own;
    // An element without a tag keeps the parent's tag here, yet takes its dash pattern from the
    // default tag below. A tag without a line style leaves the inherited one in place.
    if (!entity->HasNoLayer()) entry.layer = entity->GetLayer();
    // The tag's dash pattern: the entity's own tag, or the default tag.
    const CLayer* tag = entity->HasNoLayer() ? DefaultLayerOf(model_) : entity->GetLayer();
    if (tag != nullptr && tag->GetLineStyle() != nullptr) entry.lineStyle = tag->GetLineStyle();
    // Each mirrored level flips the winding, so two nested mirrors cancel out: true becomes false,
    // then true again.
    if (const CComponentInstance* instance = AsInstance(entity); instance != nullptr && instance->GetTransform().IsMirrored())
      entry.frontCounterClockwise = !entry.frontCounterClockwise;
    // These three flags are only ever switched on, so whatever lies inside a selected, locked or
    // hidden element counts as such too.
    if ((flags & DisplayFlag::kSelected) != 0) entry.selected = true;
    if ((flags & DisplayFlag::kLocked) != 0) entry.locked = true;
    if ((flags & DisplayFlag::kHidden) != 0) entry.hidden = true;
  }
  // This flip is independent of the mirror test: a mirrored instance pushed with toggleWinding
  // ends up with its parent's winding.
  if (toggleWinding) entry.frontCounterClockwise = !entry.frontCounterClockwise;

  const CComponentBehavior* behavior = definition != nullptr ? definition->GetBehavior() : nullptr;
  const bool facesCamera = behavior != nullptr && behavior->GetAlwaysFaceCamera();
  // Shadows can only be lost on the way down: once a level clears the flag, deeper ones copy
  // false. A null entity has no flags and so ends up here as well.
  if ((flags & DisplayFlag::kReceivesShadows) == 0 || facesCamera) {
    entry.receivesShadows = false;
    entry.faceCamera = facesCamera || parent.faceCamera;
  }
  entries_.push_back(entry);
}

void InstancePathState::Pop() {
  path_.Pop();
  // Push adds a mode only while fades are tracked, so the option must not change between a Push
  // and its Pop, or the two stacks drift apart.
  if (IsFadeTracked() && !fadeModes_.empty()) fadeModes_.pop_back();
  if (entries_.size() > 1) entries_.pop_back();
}

CEntity* InstancePathState::GetLeaf() const {
  // If the path has no separate leaf, the last instance on it stands in.
  if (CEntity* leaf = path_.GetLeaf()) return leaf;
  return path_.GetEntityAt(path_.GetInstanceCount() - 1);
}

CInstancePath InstancePathState::CopyPath() const {
  CInstancePath copy;
  // The bound is inclusive, so with two instances the indices 0, 1 and 2 are asked for; a null
  // answer is skipped.
  for (int index = 0; index <= path_.GetInstanceCount(); ++index)
    if (CEntity* entity = path_.GetEntityAt(index)) copy.Push(entity);
  return copy;
}

int32_t InstancePathState::GetFadeMode() const { return fadeModes_.empty() ? kNoFade : fadeModes_.back(); }

// Relies on the numeric order of the modes: 0 and 1 are drawn normally, 2 and 3 are faded.
bool InstancePathState::IsFaded() const { return !fadeModes_.empty() && fadeModes_.back() >= kOtherInstance; }

double InstancePathState::GetFadeFactor() const {
  const CRenderingOptions* options = GetOptions();
  if (options == nullptr) return 1.0;
  switch (GetFadeMode()) {
    case kOutsideContext:
      return options->GetInactiveFade();
    case kOtherInstance:
      return options->GetInstanceFade();
    default:
      return 1.0;
  }
}

bool InstancePathState::IsHiddenByFade() const {
  const CRenderingOptions* options = GetOptions();
  if (fadeModes_.empty() || options == nullptr) return false;
  switch (fadeModes_.back()) {
    case kOutsideContext:
      // A hidden ancestor matters only outside the context; the other modes ignore that flag.
      return options->GetInactiveHidden() || Top().hiddenEditAncestor;
    case kOtherInstance:
      return options->GetInstanceHidden();
    default:
      return false;
  }
}

void InstancePathState::ApplyFade(CColor& color) const {
  const CRenderingOptions* options = GetOptions();
  const int32_t mode = GetFadeMode();
  if (options == nullptr || (mode != kOtherInstance && mode != kOutsideContext)) return;
  CColor background = options->GetBackgroundColor();
  // The background borrows the colour's alpha first, so that blending cannot shift the
  // transparency.
  background.SetAlpha(color.GetAlpha());
  color.Blend(background, GetFadeFactor());
}

MaterialAttr* InstancePathState::ResolveFaceMaterial(MaterialAttrCache& cache, const FaceColorMode* property,
                                                     const FaceProperty* record, int side) const {
  if (property == nullptr) return nullptr;
  // The front side's default is the front-face record (index 1), the back's index 0.
  const int defaultIndex = side == 0 ? 1 : 0;
  if (property->colorMode == 5) return cache.GetDefault(defaultIndex);
  // Colour mode 0 and values above 5 yield null rather than a default record, so callers must be
  // ready for null.
  if (property->colorMode < 1 || property->colorMode > 5) return nullptr;

  CMaterial* material = nullptr;
  if (property->colorByLayer) {
    // The face's own tag wins over the inherited one. A tag without a material falls through to
    // the side's material, then to the inherited one.
    const CLayer* tag = record != nullptr && record->layer != nullptr ? record->layer : GetLayer();
    material = tag != nullptr ? tag->GetMaterial() : nullptr;
  }
  if (material == nullptr && record != nullptr)
    material = const_cast<CMaterial*>(side == 0 ? record->frontMaterial : record->backMaterial);
  if (material == nullptr) material = GetMaterial();
  if (material == nullptr) return cache.GetDefault(defaultIndex);
  MaterialAttr* attribute = cache.Get(material);
  return attribute != nullptr ? attribute : cache.GetDefault(defaultIndex);
}

}  // namespace vellomar::graphics
