#include "graphics/classic/scene.h"

#include "graphics/classic/renderer.h"

namespace vellomar::graphics {

// The scene graph itself comes with its owner; until then a scene holds only
// its model and its frames draw no model geometry.
Scene::Scene(CVellomarModel* model) : model_(model) {}

Scene::~Scene() = default;

void Scene::Update() {}

void Scene::BeginFrame(mirova::gl::IDrawingHelper* /*helper*/, const CViewDefinition& /*view*/,
                       const FrameParams& /*params*/) {}

void Scene::EndFrame() {}

void Scene::StartTraversal(BaseTraversal* /*traversal*/, RenderPacketSink* /*sink*/) {}

void Scene::GetStatistics(SceneStatistics& out) const { out = SceneStatistics{}; }

}  // namespace vellomar::graphics
