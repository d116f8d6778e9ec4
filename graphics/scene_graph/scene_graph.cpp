/*
 * Ties the node registry, material attributes, matrix state and instance path to one model and
 * keeps them in step with it. SetModel comes first; each frame then starts with BeginFrame, which
 * brings these parts up to date before Traverse walks from the root node. Change notifications are
 * passed to the part concerned. Axis colours are merely marked dirty and emptied at the next
 * frame, while section cuts are reset at once.
 */
#include "graphics/scene_graph/scene_graph.h"

#include "graphics/scene_graph/base_traversal.h"
#include "graphics/scene_graph/component_node.h"
#include "graphics/scene_graph/group_node.h"
#include "graphics/scene_graph/section_cut.h"
#include "model/components/design_cs.h"
#include "model/core/entity_type.h"
#include "model/core/vellomar_model.h"
#include "model/scenes/rendering_options.h"

namespace vellomar::graphics {

namespace {

// Empties the colour-by-axis cache of plain edge groups; image edge groups
// keep theirs.
class VisitEdgeGroups : public Visitor {
 public:
  void Visit(BaseNode* node) override {
    if (node->GetType() == NodeKind::kEdgeGroup) static_cast<EdgeGroup*>(node)->ClearAxisColorCache();
  }
};

// Has every section cut made again from its plane's slice when next drawn.
class VisitSectionCuts : public Visitor {
 public:
  void Visit(BaseNode* node) override {
    if (node->GetType() == NodeKind::kSectionCutNode) static_cast<SectionCut*>(node)->SetBuilt(false);
  }
};

}  // namespace

SceneGraph::SceneGraph(const MaterialAttrCache::Options* cacheOptions) : materials_(cacheOptions) {}

SceneGraph::~SceneGraph() = default;

// A null model is refused before anything is touched, so the previous model stays attached.
bool SceneGraph::SetModel(CVellomarModel* model) {
  if (model == nullptr) return false;
  notifiedModel_ = model;
  registry_.SetModel(model);
  model_ = model;
  materials_.AttachModel(model);
  instancePath_.Reset(model);
  sectionClip_.SetMatrixState(&matrixState_);
  return true;
}

void SceneGraph::BeginFrame(mirova::gl::IDrawingHelper* helper, const CViewDefinition* view) {
  // Resets to the defaults, so parameters given for an earlier frame do not carry over.
  frameParams_ = FrameParams();
  BeginFrameSteps(helper, view);
}

void SceneGraph::BeginFrame(mirova::gl::IDrawingHelper* helper, const CViewDefinition* view, const FrameParams& params) {
  frameParams_ = params;
  BeginFrameSteps(helper, view);
}

// Expects frameParams_ to be set already, since the pixel scale is read from it. The registry is
// updated before a traversal can ask it for the root node.
void SceneGraph::BeginFrameSteps(mirova::gl::IDrawingHelper* helper, const CViewDefinition* view) {
  drawingHelper_ = helper;
  view_ = view;
  materials_.SetDrawingHelper(helper);
  // Without a view the matrix state is not initialised again and keeps what it held.
  if (view != nullptr) matrixState_.InitFromViewDefinition(*view);
  matrixState_.SetPixelScale(frameParams_.pixelScale);
  instancePath_.RefreshRootLayer();
  instancePath_.BeginFrameFade();
  ClearColorByAxisCacheIfDirty();
  registry_.Update();
  materials_.FlushPending();
}

bool SceneGraph::Traverse(BaseTraversal& traversal) {
  // BeginWalk and EndWalk run as a pair even when there is no root node, and the result is
  // whatever EndWalk reports.
  traversal.BeginWalk();
  if (ComponentNode* root = registry_.GetRootNode()) root->Accept(traversal);
  return traversal.EndWalk();
}

void SceneGraph::UpdateAndVisitAllNodes(Visitor& visitor) {
  registry_.Update();
  registry_.VisitAllNodes(visitor);
}

void SceneGraph::UpdateAndAcceptRoot(Visitor& visitor) {
  registry_.Update();
  registry_.AcceptRoot(visitor);
}

// Changes the fade mode and the root together, so each call with true should be matched by one
// with false. The result comes from the registry alone.
bool SceneGraph::SetIsolationActive(bool on) {
  if (on)
    instancePath_.PushFadeMode(InstancePathState::kActiveContext);
  else
    instancePath_.DropFadeMode();
  return registry_.SetUseIsolatedRoot(on);
}

// However many changes marked the cache since the last frame, the nodes are walked once. The flag
// is cleared after the walk, so an exception during it leaves the cache dirty.
void SceneGraph::ClearColorByAxisCacheIfDirty() {
  if (colorByAxisDirty_ == 0) return;
  VisitEdgeGroups visitor;
  registry_.VisitAllNodes(visitor);
  colorByAxisDirty_ = 0;
}

void SceneGraph::ClearSectionCuts() {
  VisitSectionCuts visitor;
  registry_.VisitAllNodes(visitor);
}

void SceneGraph::OnEntityChanged(CEntity* entity) {
  if (entity == nullptr) return;
  registry_.OnEntityChanged(entity);
  // Axis colours depend on the drawing axes, so only a design coordinate system belonging to the
  // watched model marks them dirty; the registry hears of every non-null entity.
  if (entity->GetType() == EntityType::kDesignCS && notifiedModel_ != nullptr && entity->GetModel() == notifiedModel_)
    MarkColorByAxisCacheDirty();
}

// The change code and the current options are judged separately, and either can mark the axis
// colours dirty. With edge effects on, even a change whose code is not listed does so.
void SceneGraph::OnRenderingOptionsChanged(const RenderingOptionsChange& change) {
  materials_.OnRenderingOptionsChange(change);
  bool axisColors = false;
  switch (change.code) {
    case RenderingChange::kEdgeDisplayMode:
    case RenderingChange::kEdgeColorMode:
    case RenderingChange::kBackgroundColor:
    case RenderingChange::kForegroundColor:
    case RenderingChange::kFade:
    case RenderingChange::kDrawBackEdges:
      axisColors = true;
      break;
    default:
      break;
  }
  if (const CRenderingOptions* options = change.options) {
    // Bits 1 to 5. Bit 0 is left out because silhouettes are judged by width below: a width of 1
    // does not count, a width of 3 does.
    constexpr int32_t kEffectsButSilhouettes = 0x3E;
    if (options->HasEdgeEffects(kEffectsButSilhouettes) ||
        (options->GetDrawSilhouettes() && options->GetSilhouetteWidth() != 1) || options->GetEdgeDisplayMode() == 0)
      axisColors = true;
  }
  if (axisColors) MarkColorByAxisCacheDirty();
  // Independent of the axis colours: these codes alter what a section cut shows, so the cuts must
  // be built again.
  switch (change.code) {
    case RenderingChange::kDrawHidden:
    case RenderingChange::kDrawHiddenGeometry:
    case RenderingChange::kDrawHiddenObjects:
    case RenderingChange::kSectionCutFilled:
      ClearSectionCuts();
      break;
    default:
      break;
  }
}

void SceneGraph::OnComponentNotification(const ComponentNotificationPayload& payload) {
  registry_.OnComponentNotification(payload);
}

void SceneGraph::OnMaterialChanged(const MaterialNotificationPayload& payload) { materials_.OnMaterialChange(payload); }

void SceneGraph::OnLayerChanged(const LayerChangedPayload& payload) { materials_.OnLayerChange(payload); }

void SceneGraph::OnModelReset(CVellomarModel* model) {
  // A reset of some other model is ignored, so it cannot disturb the nodes of the attached one.
  if (model == nullptr || model != model_) return;
  registry_.OnModelReset(model);
  instancePath_.DropRootLayer();
}

void SceneGraph::ReleaseMaterialAttrs() { materials_.ReleaseAll(); }

void SceneGraph::OnPageActivated() { registry_.MarkActiveAndSectionedDirty(); }

}  // namespace vellomar::graphics
