// The drawing state of one model: the node registry that mirrors it, the
// render state that walks read and change, the material attributes and the
// frame's view, helper and request. Notifications arrive through the Scene;
// the nodes change only in the registry's Update.
#pragma once

#include <cstdint>

#include "graphics/scene_graph/frame_params.h"
#include "graphics/scene_graph/instance_path_state.h"
#include "graphics/scene_graph/material_attr_cache.h"
#include "graphics/scene_graph/matrix_state.h"
#include "graphics/scene_graph/node_registry.h"
#include "graphics/scene_graph/section_clip_state.h"

namespace mirova::gl {
class IDrawingHelper;
}
class CEntity;
class CLayer;
class CViewDefinition;
class CVellomarModel;
struct ComponentNotificationPayload;

namespace vellomar::graphics {

class BaseTraversal;
class Visitor;

class SceneGraph {
 public:
  explicit SceneGraph(const MaterialAttrCache::Options* cacheOptions = nullptr);
  SceneGraph(const SceneGraph&) = delete;
  SceneGraph& operator=(const SceneGraph&) = delete;
  ~SceneGraph();

  bool SetModel(CVellomarModel* model);
  void BeginFrame(mirova::gl::IDrawingHelper* helper, const CViewDefinition* view);
  void BeginFrame(mirova::gl::IDrawingHelper* helper, const CViewDefinition* view, const FrameParams& params);
  // BeginWalk, the root node, EndWalk; EndWalk's answer.
  bool Traverse(BaseTraversal& traversal);
  void UpdateAndVisitAllNodes(Visitor& visitor);
  void UpdateAndAcceptRoot(Visitor& visitor);
  bool SetIsolationActive(bool on);
  void ClearColorByAxisCacheIfDirty();
  void ClearSectionCuts();
  void MarkColorByAxisCacheDirty() { colorByAxisDirty_ = 1; }
  bool IsColorByAxisCacheDirty() const { return colorByAxisDirty_ != 0; }

  // The notices, as the Scene hands them on.
  void OnEntityChanged(CEntity* entity);
  void OnRenderingOptionsChanged(const RenderingOptionsChange& change);
  void OnComponentNotification(const ComponentNotificationPayload& payload);
  void OnMaterialChanged(const MaterialNotificationPayload& payload);
  void OnLayerChanged(const LayerChangedPayload& payload);
  void OnModelReset(CVellomarModel* model);
  void ReleaseMaterialAttrs();
  void OnPageActivated();

  CVellomarModel* GetModel() const { return model_; }
  const CViewDefinition* GetViewDefinition() const { return view_; }
  mirova::gl::IDrawingHelper* GetDrawingHelper() const { return drawingHelper_; }
  MaterialAttrCache& GetMaterials() { return materials_; }
  SectionClipState& GetSectionClip() { return sectionClip_; }
  MatrixState& GetMatrixState() { return matrixState_; }
  InstancePathState& GetInstancePath() { return instancePath_; }
  const FrameParams& GetFrameParams() const { return frameParams_; }
  NodeRegistry& GetRegistry() { return registry_; }

 private:
  void BeginFrameSteps(mirova::gl::IDrawingHelper* helper, const CViewDefinition* view);

  CVellomarModel* model_ = nullptr;
  const CViewDefinition* view_ = nullptr;
  mirova::gl::IDrawingHelper* drawingHelper_ = nullptr;
  MaterialAttrCache materials_;
  SectionClipState sectionClip_;
  MatrixState matrixState_;
  InstancePathState instancePath_;
  FrameParams frameParams_;
  CVellomarModel* notifiedModel_ = nullptr;
  NodeRegistry registry_;
  uint8_t colorByAxisDirty_ = 0;
};

}  // namespace vellomar::graphics
