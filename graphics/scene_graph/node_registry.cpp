/*
 * Keeps a map from model components to the nodes that draw them and brings it in step with the
 * model. Notices end in Queue or erased_ and raise pending_; Update reads pending_, then either
 * patches the named nodes or deletes all of them and builds down from the root. Both ways go
 * through BuildDefinition, which fills a node, descends into the definitions its instances place
 * and links each instance node to its definition's node. A first build may run on another thread
 * over the same members, so calls that change state start with FinishBuildAhead, and only then
 * touch them.
 */
#include "graphics/scene_graph/node_registry.h"

#include <utility>
#include <vector>

#include "common/utils/parallel_parts.h"
#include "graphics/scene_graph/component_builder.h"
#include "graphics/scene_graph/component_node.h"
#include "graphics/scene_graph/group_node.h"
#include "graphics/scene_graph/scene_graph_change_handler.h"
#include "graphics/scene_graph/visitor.h"
#include "model/components/component_definition.h"
#include "model/components/component_instance.h"
#include "model/components/definition_list.h"
#include "model/components/layer.h"
#include "model/components/material.h"
#include "model/components/material_manager.h"
#include "model/core/entity_set.h"
#include "model/core/entity_type.h"
#include "model/core/layer_manager.h"
#include "model/core/vellomar_model.h"
#include "model/operations/smooth_normal_table.h"
#include "model/scenes/rendering_options.h"
#include "model/styles/section_plane.h"

namespace vellomar::graphics {

namespace {

ComponentInstanceGroups* RegistryInstanceContainer(const ComponentNode* node) {
  return static_cast<ComponentInstanceGroups*>(node->GetContainer(ContainerIndex::kInstances));
}

// Calls f on the instance nodes directly in this one node, without descending into their
// definitions. The kind is tested before the cast because the container may hold other children; a
// node with no instance container yields nothing.
template <class F>
void RegistryForEachInstanceNode(const ComponentNode* node, F&& f) {
  const GroupsNode* container = RegistryInstanceContainer(node);
  if (container == nullptr) return;
  for (BaseNode* child : container->GetChildren()) {
    if (child->GetType() != NodeKind::kComponentInstanceGroup) continue;
    for (ComponentInstanceNode& instance : static_cast<ComponentInstanceGroup*>(child)->GetItems()) f(instance);
  }
}

// Asks only whether a texture image exists among the model's materials and its tags' materials,
// not whether a face uses it. The walk stops at the first hit, and a model without a root
// component answers false.
bool RegistryHasTexturedMaterial(const CVellomarModel& model) {
  const CComponent* root = model.GetRootComponent();
  if (root == nullptr) return false;
  if (const CMaterialManager* materials = root->GetMaterialManager()) {
    for (int i = 0; i < materials->Count(); ++i)
      if (const CMaterial* material = materials->GetAt(i); material != nullptr && material->HasTextureImage()) return true;
  }
  if (const CLayerManager* layers = root->GetLayerManager()) {
    for (int i = 0; i < layers->Count(); ++i) {
      const auto* layer = dynamic_cast<const CLayer*>(layers->GetAt(static_cast<unsigned>(i)));
      const CMaterial* material = layer != nullptr ? layer->GetMaterial() : nullptr;
      if (material != nullptr && material->HasTextureImage()) return true;
    }
  }
  return false;
}

// Set on the thread of a build ahead while it runs: its own calls back into
// the registry must not wait for it.
thread_local bool tBuildingAhead = false;

}  // namespace

NodeRegistry::NodeRegistry() = default;

// The wait comes first because the task's lambda works on this object's members; they must outlive
// it.
NodeRegistry::~NodeRegistry() {
  FinishBuildAhead();
  DeleteAllNodes();
  changed_.clear();
  erased_.clear();
}

void NodeRegistry::StartFirstBuildAhead() {
  FinishBuildAhead();
  // With no handler attached and no nodes built, the other thread has nobody to notify and nothing
  // to replace. A pending partial update is refused as well, since the task stands in for a full
  // rebuild only.
  if (model_ == nullptr || !nodes_.empty() || pending_ != kFullRebuild || changeHandler_ != nullptr) return;
  aheadFailed_ = false;
  ahead_ = std::make_unique<mirova::utils::ParallelTask>([this] {
    tBuildingAhead = true;
    try {
      // Runs the ordinary Update: it finds kFullRebuild, builds from the root and leaves pending_
      // at kNothingPending. Whatever it throws is held back as aheadFailed_, which
      // FinishBuildAhead turns into a drop.
      Update();
    } catch (...) {
      aheadFailed_ = true;
    }
    tBuildingAhead = false;
  });
}

// True only for the one call that takes the build in; later calls find ahead_ null and return
// false, though the nodes are still kept.
bool NodeRegistry::FinishBuildAhead() {
  // The thread's flag is tested before ahead_, so the build's own thread never reads a pointer
  // that the starting thread may still be assigning, and never waits for itself.
  if (tBuildingAhead || ahead_ == nullptr) return false;
  ahead_->Wait();
  // Reset before any drop: DropBuildAhead calls DeleteAllNodes, which comes back here and must
  // find nothing left to wait for.
  ahead_.reset();
  if (aheadFailed_) {
    DropBuildAhead();
    return false;
  }
  aheadTaken_ = true;
  return true;
}

void NodeRegistry::DropBuildAhead() {
  DeleteAllNodes();
  building_.clear();
  changed_.clear();
  erased_.clear();
  pending_ = kFullRebuild;
  aheadTaken_ = false;
}

void NodeRegistry::SetChangeHandler(SceneGraphChangeHandler* handler) {
  FinishBuildAhead();
  changeHandler_ = handler;
}

// The binding lasts as long as the registry: no call replaces or unbinds the model, and
// OnModelReset keeps it too.
bool NodeRegistry::SetModel(CVellomarModel* model) {
  FinishBuildAhead();
  if (model == nullptr || model_ != nullptr) return false;
  model_ = model;
  options_ = model->GetRenderingOptions();
  return true;
}

ComponentNode* NodeRegistry::GetRootNode() const {
  if (model_ == nullptr) return nullptr;
  // Isolation needs both a root and the switch. If the isolated root has no node the answer is
  // null, with no falling back to the model's root.
  if (isolatedRoot_ != nullptr && useIsolatedRoot_ != 0) return FindNode(isolatedRoot_);
  return FindNode(model_->GetRootComponent());
}

ComponentNode* NodeRegistry::FindNode(CComponent* component) const {
  const auto found = nodes_.find(component);
  return found != nodes_.end() ? found->second : nullptr;
}

ComponentNode* NodeRegistry::BuildDefinition(CComponent* component) {
  FinishBuildAhead();
  if (component == nullptr) return nullptr;
  ComponentNode* node = FindNode(component);
  if (node == nullptr) {
    std::unique_ptr<ComponentNode> made;
    if (component->GetType() == EntityType::kComponentDefinition)
      made = std::make_unique<ComponentDefinitionNode>(this, component);
    else
      made = std::make_unique<ComponentNode>(this, component);
    // Announced while made still owns the node, so a throw here deletes it and leaves nodes_
    // untouched.
    made->OnAdded();
    node = made.get();
    // From here the map's plain pointer is the owner; RemoveNode and DeleteAllNodes wrap it again
    // to delete it. The entry must exist before the descent below, so that a definition met again
    // inside itself can be linked.
    nodes_.emplace(component, made.release());
  }
  // A definition placed inside itself (a damaged model) is met again while
  // it builds: the walk ends there instead of descending for ever.
  if (!node->NeedsBuild() || building_.count(component) != 0) return node;
  building_.insert(component);
  // Takes the component out of building_ on every way out, a throw included. Left in, it would
  // count as under way and later calls would return its node unbuilt.
  struct Done {
    std::set<CComponent*>& building;
    CComponent* component;
    ~Done() { building.erase(component); }
  } done{building_, component};

  // What a build that failed part-way left behind goes first, or its
  // groups would be there twice.
  for (int index = 0; index < ContainerIndex::kCount; ++index) {
    const GroupsNode* container = node->GetContainer(index);
    if (container != nullptr && !container->GetChildren().empty()) {
      node->Rebuild();
      break;
    }
  }
  component->GetExtraRecord()->Build(component);
  ComponentBuilder builder(this);
  builder.Build(*node);
  if (node->GetType() == NodeKind::kComponentDefinitionNode)
    ComponentBuilder::BuildBounds(*static_cast<ComponentDefinitionNode*>(node));
  // Definitions come before links, since the walk below only looks nodes up. If A places B and B
  // places A, building A builds B, whose call for A returns at once; B then links to A's node,
  // already in nodes_ though not finished.
  for (CComponentInstance* instance : builder.GetInstances()) BuildDefinition(instance->GetDefinition());
  RegistryForEachInstanceNode(node, [this](ComponentInstanceNode& instance) {
    const CComponentInstance* placed = instance.GetInstance();
    instance.SetDefinitionNode(placed != nullptr ? FindNode(placed->GetDefinition()) : nullptr);
  });
  // Cleared last: after a throw the node still asks to be built, and the next call starts it over.
  node->SetNeedsBuild(false);
  return node;
}

void NodeRegistry::UnlinkInstanceNodes(const ComponentNode* removed, std::vector<CComponent*>* owners) {
  for (const auto& [component, node] : nodes_) {
    // One entry for each owner: a component with three instances of the removed definition is
    // added once, not three times.
    bool linked = false;
    RegistryForEachInstanceNode(node, [&](ComponentInstanceNode& instance) {
      if (instance.GetDefinitionNode() != removed) return;
      instance.SetDefinitionNode(nullptr);
      linked = true;
    });
    if (linked && owners != nullptr) owners->push_back(component);
  }
}

// Uses the component only as a map key. The node leaves nodes_ first, so the unlinking walk skips
// it, and it is deleted on return, after OnRemoved has run on a whole object.
bool NodeRegistry::RemoveNode(CComponent* component, std::vector<CComponent*>* owners) {
  FinishBuildAhead();
  const auto found = nodes_.find(component);
  if (found == nodes_.end()) return false;
  ComponentNode* node = found->second;
  nodes_.erase(found);
  // No walk may reach the node through an instance once it is gone.
  UnlinkInstanceNodes(node, owners);
  std::unique_ptr<ComponentNode> owned(node);
  node->OnRemoved();
  return true;
}

// The map is emptied by the swap before the first OnRemoved, so a lookup made from there finds
// null instead of a node already deleted. pending_ is left alone: callers that want nodes again
// build them or set it themselves.
void NodeRegistry::DeleteAllNodes() {
  FinishBuildAhead();
  std::map<CComponent*, ComponentNode*> nodes;
  nodes.swap(nodes_);
  for (auto& [component, node] : nodes) {
    std::unique_ptr<ComponentNode> owned(node);
    node->OnRemoved();
  }
}

// Goes by component address, not by the model's order. The visitor must not remove nodes, as that
// would break the walk over nodes_.
void NodeRegistry::VisitAllNodes(Visitor& visitor) {
  FinishBuildAhead();
  for (auto& [component, node] : nodes_) node->Accept(visitor);
}

void NodeRegistry::AcceptRoot(Visitor& visitor) {
  FinishBuildAhead();
  if (ComponentNode* root = GetRootNode()) root->Accept(visitor);
}

bool NodeRegistry::RebuildComponent(CComponent* component) {
  FinishBuildAhead();
  ComponentNode* node = FindNode(component);
  if (node == nullptr) return false;
  // Must precede BuildDefinition, which hands back a node that needs no build as it is.
  node->Rebuild();
  return BuildDefinition(component) != nullptr;
}

void NodeRegistry::RebuildAll() {
  FinishBuildAhead();
  DeleteAllNodes();
  if (model_ != nullptr) BuildDefinition(model_->GetRootComponent());
}

bool NodeRegistry::SetIsolatedRoot(CComponent* definition) {
  FinishBuildAhead();
  if (isolatedRoot_ != nullptr || definition == nullptr) return false;
  // Asked before the build, after which the node would be found in any case. 1 means isolation
  // made the node, so ClearIsolatedRoot removes it; 0 means the graph already had it and it stays.
  isolatedRootCreated_ = FindNode(definition) == nullptr ? 1 : 0;
  if (BuildDefinition(definition) == nullptr) return false;
  isolatedRoot_ = definition;
  // Setting the root does not show it: GetRootNode changes only after SetUseIsolatedRoot(true).
  useIsolatedRoot_ = 0;
  return true;
}

bool NodeRegistry::ClearIsolatedRoot(int mode) {
  FinishBuildAhead();
  if (isolatedRoot_ == nullptr) return false;
  if (isolatedRootCreated_ != 0) {
    std::vector<CComponent*> owners;
    if (!RemoveNode(isolatedRoot_, &owners)) return false;
    // Components built meanwhile had linked their instances to the node:
    // they are built again, and link to a new one.
    for (CComponent* owner : owners) Queue(owner, false);
  }
  isolatedRoot_ = nullptr;
  useIsolatedRoot_ = 0;
  isolatedRootCreated_ = 0;
  if (mode == 1) MarkActiveAndSectionedDirty();
  return true;
}

bool NodeRegistry::SetUseIsolatedRoot(bool use) {
  FinishBuildAhead();
  if (isolatedRoot_ == nullptr) return false;
  useIsolatedRoot_ = use ? 1 : 0;
  return true;
}

bool NodeRegistry::Update() {
  FinishBuildAhead();
  // Called before pending_ is read, so anything the handler queues here is applied by this same
  // Update.
  if (changeHandler_ != nullptr) changeHandler_->OnUpdate();
  // The build ahead was this Update's full rebuild.
  const bool tookAhead = std::exchange(aheadTaken_, false);
  int32_t pending = pending_;
  // The flag is never lowered, so the materials are searched only until the first hit. It is
  // raised before building because builds read it. With nodes present and nothing pending, a first
  // texture lifts pending from 0 to 2, and Update returns true.
  if (!facesMayBeTextured_ && model_ != nullptr && RegistryHasTexturedMaterial(*model_)) {
    facesMayBeTextured_ = true;
    if (!nodes_.empty()) pending = kFullRebuild;
  }
  if (pending == kPartialUpdate) {
    ApplyPartialUpdate();
  } else if (pending == kFullRebuild) {
    DeleteAllNodes();
    if (model_ != nullptr) BuildDefinition(model_->GetRootComponent());
    // Built separately, since the root's descent need not reach it; if it did, this returns the
    // finished node at once.
    if (isolatedRoot_ != nullptr) BuildDefinition(isolatedRoot_);
  }
  // A build that throws does not get here, so what was queued stays for the next Update.
  pending_ = kNothingPending;
  changed_.clear();
  erased_.clear();
  // After a build ahead pending is already 0, so tookAhead is what tells the caller that the nodes
  // are new.
  return tookAhead || pending != kNothingPending;
}

void NodeRegistry::ApplyPartialUpdate() {
  // Copies: a notice heard while building must not move the walk's ground.
  const std::set<CComponent*> erased = erased_;
  const std::set<CComponent*> changed = changed_;
  for (CComponent* component : erased) RemoveNode(component);
  for (CComponent* component : changed) {
    // An erased component wins over a changed one, and its pointer is only compared, never
    // followed: the calls below would read the component.
    if (erased.count(component) != 0) continue;
    ComponentNode* node = FindNode(component);
    if (node == nullptr) continue;
    auto* definition = component->GetType() == EntityType::kComponentDefinition
                           ? static_cast<CComponentDefinition*>(component)
                           : nullptr;
    // A definition that nothing places any more loses its node instead of being filled again.
    if (definition != nullptr && definition->GetInstanceCount() == 0) {
      RemoveNode(component);
      continue;
    }
    // The same node object is refilled, so instance nodes in other components that link to it stay
    // valid.
    node->Rebuild();
    BuildDefinition(component);
  }
}

void NodeRegistry::Queue(CComponent* component, bool checkModel) {
  if (component == nullptr) return;
  if (checkModel && component->GetModel() != model_) return;
  // Lowers a pending kFullRebuild to a partial update, which is why OnEntityChanged and
  // MarkActiveAndSectionedDirty return before queueing while one is pending.
  pending_ = kPartialUpdate;
  changed_.insert(component);
}

// Turns a changed entity into the component whose node shows it. changed_ is a set, so a hundred
// edges edited in one component cost one rebuild. Types not listed are ignored.
void NodeRegistry::OnEntityChanged(CEntity* entity) {
  if (FinishBuildAhead()) DropBuildAhead();
  if (entity == nullptr || pending_ == kFullRebuild) return;
  switch (entity->GetType()) {
    case EntityType::kComponent:
    case EntityType::kComponentDefinition:
      Queue(static_cast<CComponent*>(entity), true);
      break;
    case EntityType::kComponentInstance:
    case EntityType::kConstructionLine:
    case EntityType::kConstructionPoint:
    case EntityType::kEdge:
    case EntityType::kFace:
    case EntityType::kGroup:
    case EntityType::kImage:
    case EntityType::kPolyline3d:
    case EntityType::kVertex:
    case EntityType::kFaceTextureCoords:
      // A parent that is missing or is no component casts to null, which Queue ignores.
      Queue(dynamic_cast<CComponent*>(entity->GetParent()), true);
      break;
    case EntityType::kSectionPlane: {
      CEntity* parent = entity->GetParent();
      Queue(dynamic_cast<CComponent*>(parent), true);
      // Whatever places the plane's definition keeps a slice that cut it.
      if (parent != nullptr && parent->GetType() == EntityType::kComponentDefinition) {
        CEntitySet holders;
        static_cast<CComponentDefinition*>(parent)->CollectParentComponents(holders, true);
        for (CEntity* holder : holders) {
          auto* component = dynamic_cast<CComponent*>(holder);
          CSectionPlane* active = component != nullptr ? component->GetActiveSectionPlane() : nullptr;
          if (active != nullptr) active->ClearSlice();
        }
      }
      break;
    }
    default:
      break;
  }
}

void NodeRegistry::OnComponentNotification(const ComponentNotificationPayload& payload) {
  if (FinishBuildAhead()) DropBuildAhead();
  if (pending_ == kFullRebuild || payload.definition == nullptr) return;
  // Other notices about definitions are ignored here; only a removal takes a node away.
  if (payload.definition->GetModel() != model_ || payload.code != ComponentNotice::kDefinitionRemoved) return;
  pending_ = kPartialUpdate;
  erased_.insert(payload.definition);
}

void NodeRegistry::OnModelReset(CVellomarModel* model) {
  if (FinishBuildAhead()) DropBuildAhead();
  if (model == nullptr || model != model_) return;
  // The nodes keep plain pointers to the model's edges, faces, tags and
  // definitions; a walk after the erase would read them freed.
  DeleteAllNodes();
  // Forgotten with the nodes: the next full rebuild would otherwise call BuildDefinition on a
  // definition that is gone.
  isolatedRoot_ = nullptr;
  useIsolatedRoot_ = 0;
  isolatedRootCreated_ = 0;
  changed_.clear();
  erased_.clear();
  pending_ = kFullRebuild;
}

void NodeRegistry::MarkActiveAndSectionedDirty() {
  if (FinishBuildAhead()) DropBuildAhead();
  if (pending_ == kFullRebuild || model_ == nullptr) return;
  Queue(model_->GetActiveComponent(), false);
  if (options_ != nullptr && options_->GetDisplaySectionCuts()) {
    CComponent* root = model_->GetRootComponent();
    if (root != nullptr && root->GetActiveSectionPlane() != nullptr) Queue(root, false);
    if (const CDefinitionList* definitions = root != nullptr ? root->GetDefinitionList() : nullptr) {
      for (int i = 0; i < definitions->Count(); ++i) {
        auto* definition = dynamic_cast<CComponent*>(definitions->GetAt(static_cast<unsigned>(i)));
        if (definition != nullptr && definition->GetActiveSectionPlane() != nullptr) Queue(definition, false);
      }
    }
  }
  // Set even if nothing was queued, so the next Update still reports true.
  pending_ = kPartialUpdate;
}

// Never reaches a handler from the build ahead's thread: StartFirstBuildAhead refuses while one is
// attached, and SetChangeHandler waits for the build before attaching one.
void NodeRegistry::NotifyNodeAdded(BaseNode* node) {
  if (changeHandler_ != nullptr) changeHandler_->NodeAdded(node);
}

void NodeRegistry::NotifyNodeRemoved(BaseNode* node) {
  if (changeHandler_ != nullptr) changeHandler_->NodeRemoved(node);
}

}  // namespace vellomar::graphics
