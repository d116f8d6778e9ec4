// The base of every traversal of the scene graph: the visitor with the scene
// graph and packet sink it was started with, and the hooks through which a
// walk moves the drawing transform and clip planes.
#pragma once

#include "graphics/scene_graph/visitor.h"

namespace mirova::geometry {
class CTransform;
}
namespace mirova::gl {
class IDrawingHelper;
}

namespace vellomar::graphics {

class RenderPacketSink;
class SceneGraph;

class BaseTraversal : public Visitor {
 public:
  // Called by Start.
  virtual void Begin() {}
  // Binds the walk to the graph and sink (the sink may be null), then Begin.
  virtual void Start(SceneGraph* sceneGraph, RenderPacketSink* sink);
  // Right before and right after the root node accepts the traversal.
  virtual void BeginWalk() {}
  virtual bool EndWalk() { return true; }
  // Whether instances are culled by the frustum and by their size in pixels.
  virtual bool ShouldTestBounds() { return true; }
  virtual mirova::gl::IDrawingHelper* GetDrawingHelper();
  virtual RenderPacketSink* GetPacketSink() { return sink_; }
  virtual void PushTransform(const mirova::geometry::CTransform& transform);
  virtual void PopTransform();
  // The plane a x + b y + c z + d in the current local coordinates.
  virtual void PushClipPlane(int index, const double plane[4]);
  virtual void PopClipPlane(int index);

  SceneGraph* GetSceneGraph() const { return sceneGraph_; }

 private:
  SceneGraph* sceneGraph_ = nullptr;
  RenderPacketSink* sink_ = nullptr;
};

}  // namespace vellomar::graphics
