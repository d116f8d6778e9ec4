/*
 * Draws instances and components by recursive descent, culling early and keeping the traversal's
 * stacks balanced. An instance is checked for visibility, pushes its transform, is tested against
 * the frustum, a least pixel size and the section planes, and then hands its definition node to
 * the traversal. What those tests settle goes onto the instance path and the section state, so
 * that nested instances can skip tests already decided above them. A component may first be
 * dropped for fading or size, and its children are then walked inside its active section plane
 * when cuts are displayed. Each push has to be undone on each way out, early returns included, or
 * siblings would inherit the wrong state.
 */
#include "graphics/scene_graph/structural_drawers.h"

#include "common/geometry/bounding_box3d.h"
#include "common/geometry/matrix4x4.h"
#include "common/geometry/transform.h"
#include "common/utils/notification_center.h"
#include "graphics/scene_graph/base_traversal.h"
#include "graphics/scene_graph/component_instance_node.h"
#include "graphics/scene_graph/component_node.h"
#include "graphics/scene_graph/scene_graph.h"
#include "model/components/component_behavior.h"
#include "model/components/component_definition.h"
#include "model/components/component_instance.h"
#include "model/components/layer.h"
#include "model/core/entity_type.h"
#include "model/core/undo_recording.h"
#include "model/core/vellomar_model.h"
#include "model/scenes/camera.h"
#include "model/scenes/rendering_options.h"
#include "model/scenes/view_definition.h"
#include "model/styles/section_plane.h"

namespace vellomar::graphics {

namespace {

using mirova::geometry::CBoundingBox3d;
using mirova::geometry::CMatrix4x4;
using mirova::geometry::CPlane3d;
using mirova::geometry::CTransform;

// The plane as a row vector times m.
void StructuralPlaneTimes(const double p[4], const CMatrix4x4& m, double out[4]) {
  // Entry c is p dotted with the four values from a[4 * c], so out must not be the same array as
  // p. With a translation whose last four are (5, 0, 0, 1), the plane (1, 0, 0, -7) gets out[3] =
  // 5 - 7 = -2.
  for (int c = 0; c < 4; ++c) out[c] = p[0] * m.a[4 * c] + p[1] * m.a[4 * c + 1] + p[2] * m.a[4 * c + 2] + p[3] * m.a[4 * c + 3];
}

// Left squared to spare a root; callers square their pixel size instead. An empty box, told by its
// x limits alone, counts as 0.
double StructuralDiagonalSquared(const CBoundingBox3d& box) {
  if (box.xmin > box.xmax) return 0.0;
  const double dx = box.xmax - box.xmin, dy = box.ymax - box.ymin, dz = box.zmax - box.zmin;
  return dx * dx + dy * dy + dz * dz;
}

mirova::geometry::CPoint3d StructuralCenter(const CBoundingBox3d& box) {
  return mirova::geometry::CPoint3d((box.xmin + box.xmax) / 2, (box.ymin + box.ymax) / 2, (box.zmin + box.zmax) / 2);
}

// Hidden by the instance's own tag, else by the tag the path passes on.
bool StructuralHiddenByTag(const ComponentInstanceNode& node, const InstancePathState& path) {
  // The instance's own tag decides even when it is visible: a hidden tag from the path counts only
  // for an instance that has none.
  const CLayer* tag = node.GetProperty().layer;
  if (tag == nullptr) tag = path.GetLayer();
  return tag != nullptr && tag->IsHidden();
}

// Face-camera definitions turn each instance toward the camera as it is
// drawn, unless an instance of the definition is open for editing. The turn
// is no edit: neither undo nor the notification centre hears of it.
void StructuralFaceCamera(CComponentInstance* instance, const CInstancePath& editPath, SceneGraph& graph) {
  // The definition must not be null here; Draw has checked it.
  const CComponentDefinition* definition = instance->GetDefinition();
  const CComponentBehavior* behavior = definition->GetBehavior();
  if (behavior == nullptr || !behavior->GetAlwaysFaceCamera()) return;
  // Definitions are compared, not instances, so opening one instance holds all the others of that
  // definition still as well.
  for (int i = 0; i < editPath.GetInstanceCount(); ++i) {
    const CComponentInstance* open = editPath.GetInstance(i);
    if (open != nullptr && open->GetDefinition() == definition) return;
  }
  const mirova::geometry::CUnitVector3d direction = graph.GetViewDefinition() != nullptr
                                                        ? graph.GetViewDefinition()->GetCamera().GetDirection()
                                                        : mirova::geometry::CUnitVector3d(0, 0, 1);
  // The matrix state must still hold the parent's transform, so this runs before the instance's
  // own is pushed.
  const CTransform parent(graph.GetMatrixState().GetTransform().a);
  const CTransform turned = instance->GetFacingTransform(direction, parent);
  // Both guards act until the function returns and so have to stand before SetTransform.
  UndoRecordingSuspender suspend;
  CNotificationCenter::ScopedDisable quiet;
  instance->SetTransform(turned);
}

}  // namespace

void ComponentInstanceBasicDrawer::Draw(ComponentInstanceNode* node) {
  SceneGraph* graph = traversal_ != nullptr ? traversal_->GetSceneGraph() : nullptr;
  if (graph == nullptr || graph->GetModel() == nullptr || node == nullptr || node->GetInstance() == nullptr ||
      node->GetDefinitionNode() == nullptr)
    return;
  CVellomarModel* model = graph->GetModel();
  // The node gives a const instance, but turning it toward the camera writes its transform.
  auto* instance = const_cast<CComponentInstance*>(node->GetInstance());
  CComponentDefinition* definition = instance->GetDefinition();
  if (definition == nullptr) return;
  InstancePathState& path = graph->GetInstancePath();
  const CRenderingOptions* options = model->GetRenderingOptions();

  const CInstancePath editPath = model->GetEditPath();
  const bool onEditPath = editPath.Contains(instance);
  // Below a hidden ancestor on the edit path, only instances that are on the path themselves are
  // followed.
  if (!onEditPath && path.HasHiddenEditAncestor()) return;

  const ComponentInstanceProperty& property = node->GetProperty();
  bool hidden;
  // An image follows the hidden geometry option and the path's fade, and being selected does not
  // save it. Any other selected instance is shown whatever its hidden flag or tag says.
  if (instance->GetType() == EntityType::kImage) {
    hidden = path.IsHiddenByFade() || (property.hidden && (options == nullptr || !options->GetDrawHiddenGeometry())) ||
             StructuralHiddenByTag(*node, path);
  } else if (property.selected) {
    hidden = false;
  } else {
    hidden = (property.hidden && (options == nullptr || !options->GetDrawHiddenObjects())) ||
             StructuralHiddenByTag(*node, path);
  }
  // A hidden instance on the edit path is still walked, since the one open for editing may lie
  // inside it; the flag pushed below keeps its other nested instances out.
  if (hidden && !onEditPath) return;

  const bool isActive = editPath.GetLeafOrLastInstance() == instance;
  const bool e0 = isActive ? false : path.HasHiddenEditAncestor();

  // Has to come before the push below, which reads the transform this may change.
  StructuralFaceCamera(instance, editPath, *graph);

  traversal_->PushTransform(instance->GetTransform());
  MatrixState& matrices = graph->GetMatrixState();
  // Off for the edit path, and off where an ancestor was already found wholly inside the frustum.
  bool test = onEditPath ? false : path.NeedsFrustumTest();
  const CBoundingBox3d bounds = definition->GetBounds();
  // Unbounded content reaches past the definition's box, so the box can't rule the instance out
  // unless construction geometry is hidden.
  const bool unbounded = definition->HasUnboundedContent() && (options == nullptr || !options->GetHideConstructionGeometry());

  if (traversal_->ShouldTestBounds()) {
    if (test && !unbounded) {
      // 1 spares everything below the frustum test, -1 drops the instance, and any other result
      // leaves the test on for nested instances.
      const int inside = matrices.GetFrustum().ClassifyBox(bounds);
      if (inside == 1) {
        test = false;
      } else if (inside == -1) {
        traversal_->PopTransform();
        return;
      }
    }
    const int32_t minPixels = graph->GetFrameParams().minGroupPixels;
    const GroupsNode* points = node->GetDefinitionNode()->GetContainer(ContainerIndex::kConstructionPoints);
    // Construction points directly in the definition exempt it from the size test.
    if (minPixels > 0 && (points == nullptr || points->GetChildren().empty())) {
      const double d2 = StructuralDiagonalSquared(bounds);
      const double size = matrices.PixelsToModelSize(minPixels, StructuralCenter(bounds));
      // If minPixels measures 2 model units at the centre, a 1 by 1 by 1 box has d2 = 3 < 4 and is
      // skipped. A box with no extent, d2 = 0, is kept.
      if (d2 > 0 && d2 < size * size) {
        traversal_->PopTransform();
        return;
      }
    }
  }

  SectionClipState& sections = graph->GetSectionClip();
  bool sectionTest = sections.NeedsSectionTest();
  if (sectionTest && !unbounded) {
    const int inside = sections.ClassifyBounds(bounds);
    if (inside == 1) {
      sectionTest = false;
    } else if (inside == -1) {
      traversal_->PopTransform();
      return;
    }
  }

  // Say hidden A is on the edit path and holds the active B. A pushes true, so its other nested
  // instances stop at the early check; B passes as it is on the path, and pushes false, so its own
  // content is drawn.
  const bool e = hidden ? (isActive ? e0 : true) : e0;
  path.PushInstance(instance, test, e);
  sections.PushNeedsTest(sectionTest);
  node->GetDefinitionNode()->Accept(*traversal_);
  sections.PopNeedsTest();
  path.Pop();
  traversal_->PopTransform();
}

void RootComponentDrawer::DrawComponent(ComponentNode* node) {
  SceneGraph* graph = traversal_ != nullptr ? traversal_->GetSceneGraph() : nullptr;
  if (graph == nullptr || node == nullptr) return;
  const CComponent* component = node->GetComponent();
  const CSectionPlane* section = component != nullptr ? component->GetActiveSectionPlane() : nullptr;
  const CRenderingOptions* options = graph->GetModel() != nullptr ? graph->GetModel()->GetRenderingOptions() : nullptr;
  const bool cutting = options != nullptr && options->GetDisplaySectionCuts();
  CPlane3d local;
  int index = -1;
  // On success this fills local and index; otherwise the children are drawn without a plane of
  // this component.
  if (cutting && section != nullptr && graph->GetSectionClip().PushSectionPlane(section, local, index)) {
    // Moved a hair toward the kept side in eye space, so that faces lying
    // in the plane are not clipped away.
    const CMatrix4x4& modelView = graph->GetMatrixState().GetModelView();
    CMatrix4x4 inverse;
    // A plane goes to eye space by the inverse and back by the matrix itself. With a modelView
    // that moves z by -10, the plane (0, 0, 1, -3) has eye[3] = 10 - 3 = 7, then 6.999, and comes
    // back with -10 + 6.999 = -3.001.
    modelView.Invert(inverse);
    const double p[4] = {local.a, local.b, local.c, local.d};
    double eye[4];
    StructuralPlaneTimes(p, inverse, eye);
    eye[3] -= 0.001;
    double plane[4];
    StructuralPlaneTimes(eye, modelView, plane);
    traversal_->PushClipPlane(index, plane);
    node->TraverseChildren(*traversal_);
    // Popped through a copy, so that index still names the plane for PopClipPlane.
    int popped = index;
    graph->GetSectionClip().PopSectionPlane(popped);
    traversal_->PopClipPlane(index);
    return;
  }
  node->TraverseChildren(*traversal_);
}

void ComponentDefinitionBasicDrawer::Draw(ComponentNode* node) {
  SceneGraph* graph = traversal_ != nullptr ? traversal_->GetSceneGraph() : nullptr;
  if (graph == nullptr || node == nullptr || node->GetComponent() == nullptr) return;
  CComponent* definition = node->GetComponent();
  const CVellomarModel* model = graph->GetModel();
  const CRenderingOptions* options = model != nullptr ? model->GetRenderingOptions() : nullptr;
  // With instances hidden by the options, a definition met in this fade mode draws nothing,
  // children included.
  if (graph->GetInstancePath().GetFadeMode() == InstancePathState::kOtherInstance && options != nullptr &&
      options->GetInstanceHidden())
    return;
  const float minPixels = graph->GetFrameParams().minComponentPixels;
  // The active component is exempt, so what is being edited stays drawn however small it gets.
  if (minPixels > 0.001f && (model == nullptr || definition != model->GetActiveComponent())) {
    const CBoundingBox3d bounds = definition->GetBounds();
    // Rounded to whole pixels: 1.5 asks for 2, and 0.3 for 0.
    const double size = graph->GetMatrixState().PixelsToModelSize(static_cast<int32_t>(minPixels + 0.5f), StructuralCenter(bounds));
    // An empty box has a diagonal of 0 here, so any size other than 0 skips it, unlike in the
    // instance drawer.
    if (size * size > StructuralDiagonalSquared(bounds)) return;
  }
  DrawComponent(node);
}

}  // namespace vellomar::graphics
