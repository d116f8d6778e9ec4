// The owner of the scene graph's component nodes: one for the model's root
// component and one for each definition reached from it. Notifications only
// queue what must change; Update applies the queue.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <vector>

class CComponent;
class CEntity;
class CRenderingOptions;
class CVellomarModel;
struct ComponentNotificationPayload;

namespace mirova::utils {
class ParallelTask;
}

namespace vellomar::graphics {

class BaseNode;
class ComponentNode;
class SceneGraphChangeHandler;
class Visitor;

class NodeRegistry {
 public:
  // What Update has to do.
  static constexpr int32_t kNothingPending = 0;
  static constexpr int32_t kPartialUpdate = 1;
  static constexpr int32_t kFullRebuild = 2;

  NodeRegistry();
  NodeRegistry(const NodeRegistry&) = delete;
  NodeRegistry& operator=(const NodeRegistry&) = delete;
  // Every node announced on its way out and deleted.
  ~NodeRegistry();

  // Once: false for a null model or when one is bound.
  bool SetModel(CVellomarModel* model);
  CVellomarModel* GetModel() const { return model_; }

  // The isolated root while isolation is on, else the root component's
  // node; null when either is missing.
  ComponentNode* GetRootNode() const;
  // The component's node, made and built as needed, with the definitions
  // its instances place.
  ComponentNode* BuildDefinition(CComponent* component);
  // Instance nodes that named the node lose it; their components are added
  // to owners when given.
  bool RemoveNode(CComponent* component, std::vector<CComponent*>* owners = nullptr);
  void DeleteAllNodes();
  void VisitAllNodes(Visitor& visitor);
  void AcceptRoot(Visitor& visitor);
  ComponentNode* FindNode(CComponent* component) const;
  bool RebuildComponent(CComponent* component);
  void RebuildAll();

  bool SetIsolatedRoot(CComponent* definition);
  // Mode 1 also queues the active and sectioned components.
  bool ClearIsolatedRoot(int mode);
  bool SetUseIsolatedRoot(bool use);
  CComponent* GetIsolatedRoot() const { return isolatedRoot_; }
  bool IsIsolatedRootUsed() const { return useIsolatedRoot_ != 0; }

  // Applies what is pending; true when something was. The first texture
  // image that any material of the model holds also builds every node
  // again, so that faces carry texture coordinates from then on.
  bool Update();
  // Whether face groups are filled with texture coordinates: only once some
  // material of the model (its own or a tag's) could texture a face, since
  // the coordinates cost a third of each corner and nothing reads them
  // untextured.
  bool FacesMayBeTextured() const { return facesMayBeTextured_; }
  void OnEntityChanged(CEntity* entity);
  void OnComponentNotification(const ComponentNotificationPayload& payload);
  // The model is about to erase all it holds: every node goes now, while
  // what it names still exists, and the next Update builds afresh.
  void OnModelReset(CVellomarModel* model);
  void MarkActiveAndSectionedDirty();

  // The first build, begun on another thread so that it runs while the
  // caller goes on with work that leaves the model alone (a window's
  // graphics set-up); nothing when nodes exist already, something other
  // than a first build is pending, or a change handler listens. The next
  // Update takes what was built. Any other call meanwhile waits for the
  // build first (the node readers FindNode, GetRootNode and GetNodes, which
  // the build itself calls, do not: they are for after an Update), and a
  // notice among them drops it, as does a build that failed: the next
  // Update then builds as it would have.
  void StartFirstBuildAhead();
  // Waits for a build begun ahead; true while its nodes are kept.
  bool FinishBuildAhead();

  int32_t GetPending() const { return pending_; }
  const std::set<CComponent*>& GetChanged() const { return changed_; }
  const std::set<CComponent*>& GetErased() const { return erased_; }
  const std::map<CComponent*, ComponentNode*>& GetNodes() const { return nodes_; }

  // Not owned; null unless a renderer attaches one for its frame.
  SceneGraphChangeHandler* GetChangeHandler() const { return changeHandler_; }
  void SetChangeHandler(SceneGraphChangeHandler* handler);

  // Forwarded to the handler when one is attached.
  void NotifyNodeAdded(BaseNode* node);
  void NotifyNodeRemoved(BaseNode* node);

 private:
  void ApplyPartialUpdate();
  // The nodes built ahead go: a notice may tell of a change the build read
  // half-way.
  void DropBuildAhead();
  void Queue(CComponent* component, bool checkModel);
  // Instance nodes anywhere that still name the node lose it.
  void UnlinkInstanceNodes(const ComponentNode* removed, std::vector<CComponent*>* owners);

  CVellomarModel* model_ = nullptr;
  CRenderingOptions* options_ = nullptr;
  CComponent* isolatedRoot_ = nullptr;
  uint8_t useIsolatedRoot_ = 0;
  uint8_t isolatedRootCreated_ = 0;
  bool facesMayBeTextured_ = false;
  std::map<CComponent*, ComponentNode*> nodes_;
  int32_t pending_ = kFullRebuild;
  std::set<CComponent*> changed_;
  std::set<CComponent*> erased_;
  SceneGraphChangeHandler* changeHandler_ = nullptr;
  // The components whose build is under way.
  std::set<CComponent*> building_;
  std::unique_ptr<mirova::utils::ParallelTask> ahead_;
  // Set by a build ahead that threw; read once it has ended.
  bool aheadFailed_ = false;
  // A build ahead was taken: the Update that takes it tells so.
  bool aheadTaken_ = false;
};

}  // namespace vellomar::graphics
