/*
 * Owns the caching policy of the shadow builders and drawers for one model. Undo callbacks and
 * notifications mark geometry as stale, either entirely or only the part that depends on the sun;
 * nothing is rebuilt until a draw call asks. A draw call prepares, builds through one guarded path
 * and then hands the result to its drawer. A build that throws releases everything and blocks
 * further builds until the failure has been reported. Attach must be called for the callbacks to
 * arrive, and an open operation makes each draw start from nothing.
 */
#include "graphics/shadows/shadow_master.h"

#include <cstring>
#include <functional>

#include "common/utils/debug_trace.h"
#include "common/utils/string_table.h"
#include "graphics/shadows/shadow_debug_menu.h"
#include "graphics/scene_graph/render_timer.h"
#include "model/components/component.h"
#include "model/components/component_definition.h"
#include "model/components/component_instance.h"
#include "model/components/construction_line.h"
#include "model/components/construction_point.h"
#include "model/components/polyline3d.h"
#include "model/core/attribute.h"
#include "model/core/attribute_container.h"
#include "model/core/attribute_named.h"
#include "model/core/construction_geometry.h"
#include "model/core/ordered_set_iterator.h"
#include "model/core/undo_manager.h"
#include "model/core/vellomar_model.h"
#include "model/scenes/rendering_options.h"
#include "model/scenes/shadow_info.h"
#include "model/scenes/view_page.h"
#include "model/styles/dimension.h"
#include "model/styles/qd_font.h"
#include "model/styles/section_plane.h"
#include "model/styles/text.h"
#include "model/topology/edge.h"
#include "model/topology/face_texture_coords.h"

namespace vellomar::graphics {

namespace {

// In registration order.
const char* const kShadowMasterNotices[] = {kRenderingOptionsChangeNotification,
                                            kSectionTransitionNotification,
                                            kShadowNotification,
                                            kOnFileNewNotification,
                                            kOnFileOpenNotification,
                                            kActivatePageNotification,
                                            kSectionPlaneActivatedNotification};

// Compares the text, so a sender need not pass the same pointer as the constant.
bool ShadowMasterNameIs(const char* name, const char* notice) { return std::strcmp(name, notice) == 0; }

ShadowMasterUtils::UI gShadowMasterDefaultUI;
ShadowMasterUtils::UI* gShadowMasterUI = &gShadowMasterDefaultUI;

}  // namespace

namespace ShadowMasterUtils {

void UI::Report(const mirova::utils::mirova_ustring& text) {
  mirova::utils::mirova_ustring line = text;
  line += u"\n";
  mirova::utils::DebugTraceText(line);
}

// Null brings back the default, so the pointer is never null and callers of GetUI need no test.
// The caller keeps ownership and must reset it before destroying its object.
void SetUI(UI* ui) { gShadowMasterUI = ui != nullptr ? ui : &gShadowMasterDefaultUI; }
UI* GetUI() { return gShadowMasterUI; }

}  // namespace ShadowMasterUtils

// The three builders share one cache, so a face tessellated for one can be reused by the others.
// The ground builder takes its geometry from the Z-pass+ builder, which ties its passes to that
// builder's.
ShadowMaster::ShadowMaster(CVellomarModel* model) : model_(model) {
  groundBuilder_.SetInstanceCache(&instanceCache_);
  zppBuilder_.SetInstanceCache(&instanceCache_);
  groundBuilder_.source = &zppBuilder_;
  groundDrawer_.SetBuilder(&groundBuilder_);
  volumesBuilder_.SetInstanceCache(&instanceCache_);
  zppDrawer_.SetBuilder(&zppBuilder_);
  zppDrawer_.SetVolumesBuilder(&volumesBuilder_);
}

// Detaching comes first so that no callback reaches the object while its resources go. If the
// model was deleted earlier, registered_ is already false and Detach does nothing.
ShadowMaster::~ShadowMaster() {
  Detach();
  zppDrawer_.ReleaseResources();
  volumesDrawer_.ReleaseResources();
  groundDrawer_.ReleaseResources();
  ClearInstanceCache();
}

// The flag makes repeated calls harmless; without it the observers would be added again. A model
// without an undo manager still gets the notifications.
void ShadowMaster::Attach() {
  if (registered_) return;
  if (model_ != nullptr && model_->GetUndoManager() != nullptr) model_->GetUndoManager()->AddListener(this);
  CNotificationCenter& center = CNotificationCenter::GetInstance();
  for (const char* name : kShadowMasterNotices) center.AddObserver(name, this);
  registered_ = true;
}

void ShadowMaster::Detach() {
  if (!registered_) return;
  if (model_ != nullptr && model_->GetUndoManager() != nullptr) model_->GetUndoManager()->RemoveListener(this);
  CNotificationCenter::GetInstance().RemoveObserver(this);
  registered_ = false;
}

// The model goes first: both hooks are let go now, so that a later Detach
// or the destructor never reaches into it.
void ShadowMaster::OnModelDeleted(CVellomarModel* model) {
  if (model != nullptr && model->GetUndoManager() != nullptr) model->GetUndoManager()->RemoveListener(this);
  if (model != model_) return;
  if (registered_) CNotificationCenter::GetInstance().RemoveObserver(this);
  registered_ = false;
  model_ = nullptr;
  // The cache is keyed by faces of the model that is going away, so its entries must not outlive
  // it.
  InvalidateAll();
}

// The map holds raw pointers owned here, so the arrays are deleted before the entries are dropped.
// Pointers obtained from the cache are invalid afterwards.
void ShadowMaster::ClearInstanceCache() {
  for (auto& [face, array] : instanceCache_) delete array;
  instanceCache_.clear();
}

// The passes are only flagged, and their arrays stay until rebuilt or released. The cache must be
// emptied at once: it is looked up by face address, so an edited face, or a new one at a reused
// address, would get old triangles.
void ShadowMaster::InvalidateAll() {
  groundBuilder_.Invalidate();
  volumesBuilder_.Invalidate();
  zppBuilder_.Invalidate();
  ClearInstanceCache();
}

// Pass 1 and the cached triangles do not depend on the sun, so they are kept and only passes 2 and
// 3 are rebuilt.
void ShadowMaster::InvalidateSunDependent() {
  groundBuilder_.InvalidateSunDependent();
  volumesBuilder_.InvalidateSunDependent();
  zppBuilder_.InvalidateSunDependent();
}

// An operation whose code is in the ignored set does not open the flag, so its end returns early
// and discards nothing. The changed mark is cleared in either case, so that it describes the
// current operation alone.
void ShadowMaster::OnOperationStart(int32_t /*kind*/, int32_t code) {
  changed_ = false;
  if (ignoredOperations_.count(static_cast<uint32_t>(code)) == 0) operationOpen_ = true;
}

void ShadowMaster::OnOperationEnd(int32_t /*kind*/, int32_t /*code*/, int32_t /*flags*/) {
  if (!operationOpen_) return;
  operationOpen_ = false;
  // An operation that touched only irrelevant entities ends here without costing a rebuild.
  if (changed_) {
    InvalidateAll();
    changed_ = false;
  }
}

void ShadowMaster::MarkChangedIfRelevant(CEntity* entity) {
  // One relevant change is enough, so the chain of casts is skipped for the remaining entities of
  // a large operation.
  if (changed_ || entity == nullptr) return;
  // The listed kinds, and classes derived from them, leave the mark alone. Everything else sets
  // it, so a kind missing from this list costs a needless rebuild rather than a stale shadow.
  if (dynamic_cast<CAttribute*>(entity) != nullptr || dynamic_cast<CAttributeNamed*>(entity) != nullptr ||
      dynamic_cast<CAttributeContainer*>(entity) != nullptr || dynamic_cast<CFaceTextureCoords*>(entity) != nullptr ||
      dynamic_cast<CConstructionGeometry*>(entity) != nullptr || dynamic_cast<CConstructionLine*>(entity) != nullptr ||
      dynamic_cast<CConstructionPoint*>(entity) != nullptr || dynamic_cast<CQdFont*>(entity) != nullptr ||
      dynamic_cast<CPolyline3d*>(entity) != nullptr || dynamic_cast<CDimension*>(entity) != nullptr ||
      dynamic_cast<CText*>(entity) != nullptr)
    return;
  changed_ = true;
}

bool ShadowMaster::BelongsToModel(const CEntity* entity) const {
  return entity != nullptr && model_ != nullptr && entity->GetModel() == model_;
}

// The payload has no type of its own: the name decides which cast is valid, so each branch must
// match what the sender of that notice passes.
void ShadowMaster::OnNotification(const char* name, void* payload) {
  if (name == nullptr) return;
  if (ShadowMasterNameIs(name, kRenderingOptionsChangeNotification)) {
    const auto* change = static_cast<const RenderingOptionsChange*>(payload);
    if (change == nullptr || !BelongsToModel(change->options)) return;
    switch (change->code) {
      case 4: case 5: case 26: case 31: case 42: case 43:
        InvalidateAll();
        break;
      default:
        break;
    }
  } else if (ShadowMasterNameIs(name, kSectionTransitionNotification) ||
             ShadowMasterNameIs(name, kSectionPlaneActivatedNotification)) {
    if (BelongsToModel(static_cast<const CEntity*>(payload))) InvalidateAll();
  } else if (ShadowMasterNameIs(name, kShadowNotification)) {
    const auto* change = static_cast<const ShadowNotificationPayload*>(payload);
    if (change == nullptr) return;
    // A payload without settings is accepted as concerning this model; only settings that belong
    // to another model are turned away.
    if (change->settings != nullptr && !BelongsToModel(change->settings)) return;
    switch (change->code) {
      case ShadowChange::kTime: case ShadowChange::kLocation: case ShadowChange::kNorth:
      case ShadowChange::kTakenFromScene:
        InvalidateSunDependent();
        break;
      default:
        break;
    }
  } else if (ShadowMasterNameIs(name, kOnFileOpenNotification) || ShadowMasterNameIs(name, kOnFileNewNotification)) {
    // Here the payload is the model itself, so its address is compared directly. The first-build
    // report is armed again for the new contents.
    if (payload != nullptr && payload == model_) {
      InvalidateAll();
      firstBuild_ = true;
    }
  } else if (ShadowMasterNameIs(name, kActivatePageNotification)) {
    // A void pointer cannot be cast dynamically, so it first becomes the page base class; the
    // dynamic cast then lets other kinds of page through as null.
    const auto* page = dynamic_cast<const CViewPage*>(static_cast<const CVellomarPage*>(payload));
    // Only a page that applies hidden or layer state can change which entities are visible, and so
    // which ones cast.
    if (page != nullptr && BelongsToModel(page) && (page->GetFlags() & (PAGE_USE_HIDDEN | PAGE_USE_LAYER_VISIBILITY)) != 0) InvalidateAll();
  }
}

void ShadowMaster::Prepare() {
  // The model may change between two draws of an open operation, and the changed mark is only
  // acted on at its end, so nothing from the previous draw can be reused.
  if (operationOpen_) InvalidateAll();
}

// Catches whatever the update throws, drops all shadow resources and returns false. Later builds
// are refused before touching a builder until ReportFailure sets healthy_ again. The drawers run
// outside this guard, so their exceptions reach the caller.
bool ShadowMaster::BuildWith(ShadowBaseBuilder& builder, const ShadowRenderParams& params) {
  ReportFirstBuild();
  if (!healthy_) return false;
  try {
    builder.Update(params, operationOpen_);
  } catch (...) {
    ReleaseResources();
    healthy_ = false;
  }
  return healthy_;
}

bool ShadowMaster::BuildGroundShadows(const ShadowRenderParams& params) { return BuildWith(groundBuilder_, params); }

bool ShadowMaster::BuildZpassPlus(const ShadowRenderParams& params) { return BuildWith(zppBuilder_, params); }

bool ShadowMaster::BuildShadowVolumes(const ShadowRenderParams& params) { return BuildWith(volumesBuilder_, params); }

void ShadowMaster::DrawShadowVolumes(mirova::gl::IDrawingHelper* helper, const ShadowRenderParams& params) {
  Prepare();
  // The build comes before the helper test, so a call with a null helper still brings the passes
  // up to date.
  if (!BuildShadowVolumes(params) || helper == nullptr) return;
  if (volumeDrawingMethod_ == 0) volumeDrawingMethod_ = 1;
  volumesDrawer_.Draw(*helper, params, volumeDrawingMethod_);
}

void ShadowMaster::DrawZpassPlus(mirova::gl::IDrawingHelper* helper, const ShadowRenderParams& params) {
  Prepare();
  if (BuildZpassPlus(params) && helper != nullptr) zppDrawer_.Draw(*helper, params);
}

// Builds nothing: it shows what the last builds left, so it belongs after the normal draw calls.
void ShadowMaster::DrawDebugVolumes(mirova::gl::IDrawingHelper* helper, const ShadowRenderParams& params) {
  if (debugVolumeFlags == 0 || helper == nullptr) return;
  // Bit 8 is always added and bit 16 only when edges cast: switches of 3 become 27 with edges and
  // 11 without.
  const int flags = debugVolumeFlags | (params.edgesCastShadows ? 24 : 8);
  volumesDrawer_.DrawDebug(*helper, flags);
  zppDrawer_.DrawDebug(*helper, flags);
}

void ShadowMaster::DrawGroundShadows(mirova::gl::IDrawingHelper* helper, const ShadowRenderParams& params) {
  Prepare();
  if (BuildGroundShadows(params) && helper != nullptr) groundDrawer_.Draw(*helper, params);
}

void ShadowMaster::ReleaseResources() {
  groundBuilder_.ReleaseAll();
  // Invalidating goes with releasing, because a pass still marked valid would be drawn from
  // emptied arrays instead of being rebuilt.
  groundBuilder_.Invalidate();
  groundDrawer_.ReleaseResources();
  volumesBuilder_.ReleaseAll();
  volumesBuilder_.Invalidate();
  volumesDrawer_.ReleaseResources();
  zppBuilder_.ReleaseAll();
  zppBuilder_.Invalidate();
  zppDrawer_.ReleaseResources();
  ClearInstanceCache();
}

// Delivery is switched on only when it was off, so that the centre keeps
// its muted and allowed observers in the usual case.
void ShadowMaster::ReportFailure() {
  if (healthy_) return;
  ShadowMasterUtils::GetUI()->Report(mirova::utils::GetString("Shadow Drawing Failed"));
  CShadowInfo* shadows = model_ != nullptr ? model_->GetShadowInfo() : nullptr;
  if (shadows != nullptr) {
    CNotificationCenter& center = CNotificationCenter::GetInstance();
    const bool wasEnabled = center.IsEnabled();
    if (!wasEnabled) center.EnableAll();
    shadows->SetDisplayShadows(false);
    if (!wasEnabled) center.DisableAll();
  }
  // Allows building again, so shadows are tried afresh when the user turns them back on.
  healthy_ = true;
}

// Counts over the expanded tree: a definition placed twice is walked twice, and its edges count
// both times.
void ShadowMaster::CountSidesAndInstances(CVellomarModel* model, int& sides, int& instances) {
  sides = 0;
  instances = 0;
  CComponent* root = model != nullptr ? model->GetRootComponent() : nullptr;
  std::function<void(CComponent*, int)> walk = [&](CComponent* component, int depth) {
    // Bounds the recursion; deeper nesting is left out of the count.
    if (component == nullptr || depth > 256) return;
    OrderedSetIterator<CDrawingElement*> entities(&component->GetEntityList());
    CEntity* entity = nullptr;
    while (entities.Next(entity)) {
      if (auto* edge = dynamic_cast<CEdge*>(entity)) {
        if (edge->GetFlagBit3()) continue;
        const int uses = edge->GetUseCount();
        // Uses of 0, 1, 2, 3 and 4 add 0, 1, 1, 1 and 0: an odd count adds one side, and of the
        // even counts only two does.
        sides += uses % 2 + (uses == 2 ? 1 : 0);
      } else if (auto* instance = dynamic_cast<CComponentInstance*>(entity)) {
        ++instances;
        walk(instance->GetDefinition(), depth + 1);
      }
    }
  };
  walk(root, 0);
}

// The walk visits the whole model, so the flag limits it to one run until a file is opened or
// created.
void ShadowMaster::ReportFirstBuild() {
  if (!firstBuild_) return;
  RenderTimer timer;
  int sides = 0, instances = 0;
  CountSidesAndInstances(model_, sides, instances);
  const double seconds = timer.Elapsed();
  mirova::utils::DebugTrace(u"First time sides=%d inst=%d took %lf\n", sides, instances, seconds);
  firstBuild_ = false;
}

}  // namespace vellomar::graphics
