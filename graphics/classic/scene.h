// A renderer's handle on one model's drawable state: it owns the model's
// scene graph, turns the model's undo steps and notices into the matching
// invalidations, and offers the frame, walk and statistics operations.
#pragma once

#include <string>

#include "common/utils/notification_center.h"
#include "graphics/scene_graph/material_attr_cache.h"
#include "model/core/db_listener.h"

namespace mirova::gl {
class IDrawingHelper;
}
class CComponent;
class CViewDefinition;
namespace mirova::geometry {
class CBoundingBox3d;
}
class CVellomarModel;

namespace vellomar::graphics {

class BaseTraversal;
class RenderPacketSink;
class SceneGraph;
struct FrameParams;

// Posted when the axis accent colours change; no payload.
inline constexpr const char* kAxisColorsChangedNotification = "Axis Colors Changed";

class Scene : public CDBListener, public mirova::IObserver {
 public:
  // The cache options go to the scene graph's material cache (none: the
  // defaults).
  explicit Scene(CVellomarModel* model, const MaterialAttrCache::Options* cacheOptions = nullptr);
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;
  ~Scene() override;

  CVellomarModel* GetModel() const;
  SceneGraph& GetSceneGraph() { return *sceneGraph_; }

  void BeginFrame(mirova::gl::IDrawingHelper* helper, const CViewDefinition* view);
  void BeginFrame(mirova::gl::IDrawingHelper* helper, const CViewDefinition* view, const FrameParams& params);
  // Closes the fade mode BeginFrame opened.
  void EndFrame();
  bool Update();
  void StartTraversal(BaseTraversal& traversal, RenderPacketSink* sink);
  bool Traverse(BaseTraversal& traversal);

  // With "UseAccurateNearFarPlanes" on: near and far of the view fitted to
  // what the frame would draw and the two boxes (empty ones are skipped);
  // the view keeps its distances when nothing measurable was found.
  void EstimateNearFarPlanes(CViewDefinition& view, const mirova::geometry::CBoundingBox3d& box1,
                             const mirova::geometry::CBoundingBox3d& box2);

  bool SetIsolatedRoot(CComponent* component);
  bool ClearIsolatedRoot(int flag);
  bool SetIsolationActive(bool on);

  // What the graph holds, then what a walk from the root meets.
  std::string GetStatisticsText();
  // Nodes, components, faces, triangles, face arrays, smallest and largest
  // face array, edges, edge arrays, smallest and largest edge array.
  void GetStatistics(int out[11]);

  void OnOperationEnd(int32_t kind, int32_t code, int32_t flags) override;
  // Heard before the model erases its contents.
  void OnModelReset(CVellomarModel* model) override;
  void OnNotification(const char* name, void* data) override;

 private:
  // A material of this model, or a colour material of one of its tags.
  bool IsOwnMaterial(const CEntity* material) const;

  SceneGraph* sceneGraph_;
};

}  // namespace vellomar::graphics
