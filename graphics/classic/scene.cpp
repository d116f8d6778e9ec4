/*
 * Ties a scene graph to its model and keeps the two in step. The constructor registers the scene
 * with the model's undo manager and the notification center; from then on, undo callbacks and
 * notices arrive here and are passed to the graph as invalidations. Notices are global, so several
 * handlers first check that the payload belongs to this model. Frame, traversal and statistics
 * calls are forwarded to the graph or its registry, with BeginFrame and EndFrame used as a pair.
 */
#include "graphics/classic/scene.h"

#include <cstring>

#include "common/utils/gl/texture_size.h"
#include "graphics/scene_graph/base_traversal.h"
#include "graphics/scene_graph/scene_graph.h"
#include "graphics/scene_graph/stats_traversal.h"
#include "model/components/component_definition.h"
#include "model/components/layer.h"
#include "model/components/material.h"
#include "model/components/texture.h"
#include "model/core/layer_manager.h"
#include "model/core/undo_manager.h"
#include "model/core/vellomar_model.h"
#include "model/scenes/rendering_options.h"
#include "model/scenes/view_page.h"

namespace vellomar::graphics {

namespace {

// In registration order.
const char* const kSceneNotices[] = {kComponentNotification,
                                     kEntityChangedNotification,
                                     kRenderingOptionsChangeNotification,
                                     kMaterialNotification,
                                     kLayerChangedNotification,
                                     kModelMipmapChangedNotification,
                                     mirova::gl::kMaxTextureSizeChangedNotification,
                                     kActivatePageNotification,
                                     kAxisColorsChangedNotification};

// Compares the text, not the pointer, so a notice matches even when its name is held at another
// address.
bool SceneNameIs(const char* name, const char* notice) { return std::strcmp(name, notice) == 0; }

}  // namespace

// The model may be null or lack an undo manager; the scene then hears notices only. Each name
// registered here has a branch in OnNotification, and a new notice needs both.
Scene::Scene(CVellomarModel* model, const MaterialAttrCache::Options* cacheOptions)
    : sceneGraph_(new SceneGraph(cacheOptions)) {
  sceneGraph_->SetModel(model);
  if (model != nullptr && model->GetUndoManager() != nullptr) model->GetUndoManager()->AddListener(this);
  CNotificationCenter& center = CNotificationCenter::GetInstance();
  for (const char* name : kSceneNotices) center.AddObserver(name, this);
}

// The graph is deleted last because it is what knows the model. Both registrations are removed
// first, so neither sender keeps a pointer to a destroyed scene.
Scene::~Scene() {
  CVellomarModel* model = sceneGraph_->GetModel();
  if (model != nullptr && model->GetUndoManager() != nullptr) model->GetUndoManager()->RemoveListener(this);
  CNotificationCenter::GetInstance().RemoveObserver(this);
  delete sceneGraph_;
}

CVellomarModel* Scene::GetModel() const { return sceneGraph_->GetModel(); }

void Scene::BeginFrame(mirova::gl::IDrawingHelper* helper, const CViewDefinition* view) {
  sceneGraph_->BeginFrame(helper, view);
}

void Scene::BeginFrame(mirova::gl::IDrawingHelper* helper, const CViewDefinition* view, const FrameParams& params) {
  sceneGraph_->BeginFrame(helper, view, params);
}

// Pops one fade mode from the instance path, so it must run once for each BeginFrame.
void Scene::EndFrame() { sceneGraph_->GetInstancePath().PopFadeMode(); }

bool Scene::Update() { return sceneGraph_->GetRegistry().Update(); }

void Scene::StartTraversal(BaseTraversal& traversal, RenderPacketSink* sink) { traversal.Start(sceneGraph_, sink); }

bool Scene::Traverse(BaseTraversal& traversal) { return sceneGraph_->Traverse(traversal); }

bool Scene::SetIsolatedRoot(CComponent* component) { return sceneGraph_->GetRegistry().SetIsolatedRoot(component); }

bool Scene::ClearIsolatedRoot(int flag) { return sceneGraph_->GetRegistry().ClearIsolatedRoot(flag); }

bool Scene::SetIsolationActive(bool on) { return sceneGraph_->SetIsolationActive(on); }

std::string Scene::GetStatisticsText() {
  StatsTraversal stats(false);
  sceneGraph_->GetRegistry().VisitAllNodes(stats);
  std::string text = "Scene graph contains: \n" + stats.GetReport();
  // The same object counts twice: first over all nodes of the registry, then from the root with
  // instances followed. Without the reset the first totals would leak into the second report.
  stats.Reset();
  stats.SetFollowInstances(true);
  sceneGraph_->GetRegistry().AcceptRoot(stats);
  text += "\n";
  text += "Traversal contains: \n" + stats.GetReport();
  return text;
}

void Scene::GetStatistics(int out[11]) {
  StatsTraversal stats(true);
  sceneGraph_->GetRegistry().AcceptRoot(stats);
  // The position in this array is the only thing that tells the caller which number is which, so
  // the order must stay as the header gives it. The caller's array needs room for 11 values.
  const int values[11] = {stats.nodes,      stats.components, stats.faces,      stats.triangles,
                          stats.faceArrays, stats.faceMin,    stats.faceMax,    stats.edges,
                          stats.edgeArrays, stats.edgeMin,    stats.edgeMax};
  for (int i = 0; i < 11; ++i) out[i] = values[i];
}

void Scene::OnOperationEnd(int32_t, int32_t, int32_t) { sceneGraph_->GetRegistry().MarkActiveAndSectionedDirty(); }

void Scene::OnModelReset(CVellomarModel* model) { sceneGraph_->OnModelReset(model); }

bool Scene::IsOwnMaterial(const CEntity* material) const {
  CVellomarModel* model = GetModel();
  if (material == nullptr || model == nullptr) return false;
  // A material that knows its model is settled by that alone. One without a model can still belong
  // here as a layer's material, so the layers of the root component are searched for the same
  // pointer.
  if (material->GetModel() != nullptr) return material->GetModel() == model;
  const CComponent* root = model->GetRootComponent();
  const CLayerManager* layers = root != nullptr ? root->GetLayerManager() : nullptr;
  if (layers == nullptr) return false;
  for (int i = 0; i < layers->Count(); ++i) {
    const auto* layer = dynamic_cast<const CLayer*>(layers->GetAt(static_cast<unsigned>(i)));
    if (layer != nullptr && static_cast<const CEntity*>(layer->GetMaterial()) == material) return true;
  }
  return false;
}

// The type of data depends on the notice name, so each branch casts only after its name has
// matched. Unknown names fall through without effect.
void Scene::OnNotification(const char* name, void* data) {
  if (name == nullptr) return;
  CVellomarModel* model = GetModel();
  SceneGraph& graph = *sceneGraph_;
  if (SceneNameIs(name, kEntityChangedNotification)) {
    graph.OnEntityChanged(static_cast<CEntity*>(data));
  } else if (SceneNameIs(name, kRenderingOptionsChangeNotification)) {
    const auto* change = static_cast<const RenderingOptionsChange*>(data);
    // Options are compared by address: a change to another model's options object is ignored.
    if (change != nullptr && model != nullptr && change->options == model->GetRenderingOptions())
      graph.OnRenderingOptionsChanged(*change);
  } else if (SceneNameIs(name, kComponentNotification)) {
    const auto* payload = static_cast<const ComponentNotificationPayload*>(data);
    if (payload != nullptr && payload->definition != nullptr && model != nullptr &&
        payload->definition->GetModel() == model)
      graph.OnComponentNotification(*payload);
  } else if (SceneNameIs(name, kMaterialNotification)) {
    const auto* payload = static_cast<const MaterialNotificationPayload*>(data);
    if (payload != nullptr && IsOwnMaterial(payload->material)) graph.OnMaterialChanged(*payload);
  } else if (SceneNameIs(name, kLayerChangedNotification)) {
    const auto* payload = static_cast<const LayerChangedPayload*>(data);
    if (payload != nullptr && model != nullptr && payload->model == model) graph.OnLayerChanged(*payload);
  } else if (SceneNameIs(name, kModelMipmapChangedNotification) ||
             SceneNameIs(name, mirova::gl::kMaxTextureSizeChangedNotification)) {
    // Both notices affect textures in general, so the material attributes are released without
    // looking at the payload.
    graph.ReleaseMaterialAttrs();
  } else if (SceneNameIs(name, kActivatePageNotification)) {
    const auto* page = static_cast<const CVellomarPage*>(data);
    // A null page passes without a model check; a page that is given must belong to this model.
    if (page == nullptr || (model != nullptr && page->GetModel() == model)) graph.OnPageActivated();
  } else if (SceneNameIs(name, kAxisColorsChangedNotification)) {
    graph.MarkColorByAxisCacheDirty();
  }
}

}  // namespace vellomar::graphics
