/*
 * Answers what a picker or a ray meets in a tree of components, and draws the annotations of such
 * a tree. The work alternates between two levels: a component walks its elements, and an instance
 * among them carries the query into its definition, whose component code then runs the same way
 * one level down. Picks hand back a small code that the level above tallies, while ray queries
 * hand back a point in the caller's space and the path that leads to it. Picker and model view
 * hold stacks shared by all levels, so a push left without its pop would affect whatever is
 * visited next.
 */
#include "model/components/component.h"

#include <limits>

#include "common/geometry/bounding_box3d.h"
#include "common/geometry/tolerance.h"
#include "model/components/component_definition.h"
#include "model/components/component_instance.h"
#include "model/components/definition_list.h"
#include "model/components/instance_path.h"
#include "model/core/design_view.h"
#include "model/core/entity_type.h"
#include "model/scenes/rendering_options.h"
#include "model/styles/geom_filter.h"
#include "model/styles/section_plane.h"
#include "model/topology/bounded_line3d.h"

using mirova::geometry::CBoundedLine3d;
using mirova::geometry::CBoundingBox3d;
using mirova::geometry::CPoint3d;
using mirova::geometry::CUnitVector3d;
using mirova::geometry::IGeomFilter;

namespace {

bool IsGuideType(int type) {
  return type == EntityType::kConstructionLine || type == EntityType::kConstructionPoint ||
         type == EntityType::kDimension || type == EntityType::kDimensionLinear ||
         type == EntityType::kDimensionRadial;
}

bool IsNestedPickType(int type) {
  return type == EntityType::kComponentInstance || type == EntityType::kGroup || type == EntityType::kImage;
}

// Hits must lie this far (in model lengths) ahead of a bounded start, so that
// a line starting on an element does not stop there.
constexpr double kMinimumHitParameter = 0.001;

// The view's own options win over those of its model view; null when neither has options, which
// callers have to expect.
const CRenderingOptions* OptionsOfView(IDesignView* view) {
  if (view == nullptr) return nullptr;
  if (const CRenderingOptions* options = view->GetRenderingOptions()) return options;
  IModelView* modelView = view->GetModelView();
  return modelView != nullptr ? modelView->GetRenderingOptions() : nullptr;
}

}  // namespace

// Bit 1 of a result means hit. Bit 2 means nothing here to judge, and 0 counts as lying outside.
// The mode argument is ignored: the picker's own kind is used and handed down to the elements.
int CComponent::Pick(IPickHelper* picker, int /*mode*/) {
  if (picker == nullptr) return 0;
  const int mode = picker->GetPickKind();
  CSectionPlane* clipping = GetActiveSectionPlane(OptionsOfView(picker->GetView()));
  if (clipping != nullptr) picker->PushSectionPlane(clipping);
  IGeomFilter* filter = picker->GetGeomFilter();
  const bool area = picker->IsAreaPick();
  const bool definition = GetType() == EntityType::kComponentDefinition;
  bool outside = false;
  bool hit = false;
  CDrawingElement* remembered = nullptr;
  {
    OrderedSetGuard<CDrawingElement*> walk(&entities_);
    CDrawingElement* element = nullptr;
    while (walk.Next(element)) {
      if (element == nullptr) continue;
      const int type = element->GetType();
      // Section planes wait for the loop over sectionPlanes_ below. Elements skipped here do not
      // count as outside, so an invisible one cannot spoil a mode 2 pick.
      if (type == EntityType::kSectionPlane || !picker->IsVisibleForPick(element)) continue;
      // Mode 4 goes past the filter. In other modes an element that fails it is not picked at all
      // but still marks the component as not wholly covered.
      if (mode != 4 && !element->PassesGeomFilter(filter)) {
        outside = true;
        continue;
      }
      const int result = element->Pick(picker, mode);
      if ((result & 1) == 0) {
        if ((result & 2) == 0) outside = true;
        continue;
      }
      hit = true;
      // A nested pick has reported its own hits.
      if (IsNestedPickType(type)) continue;
      const bool guide = IsGuideType(type);
      // Only an area pick inside a definition gets past this branch; elsewhere each hit element is
      // reported by itself. In a definition one element stands for the whole: mode 3 reports the
      // first hit and stops, mode 2 has to see every element first.
      if (!definition || !area) {
        picker->AddHit(element, guide, false);
        continue;
      }
      if (mode == 3) {
        picker->AddHit(element, guide, false);
        break;
      }
      if (mode == 2) remembered = element;
    }
  }
  // Reported only now because a later element could still have turned out to lie outside. The
  // element is the last one hit in walk order.
  if (area && mode == 2 && remembered != nullptr && !outside) picker->AddHit(remembered, false, false);
  // Popped before the section planes are picked, so the active plane does not clip them.
  if (clipping != nullptr) picker->PopSectionPlane();
  for (CSectionPlane* plane : sectionPlanes_) {
    if (plane == nullptr) continue;
    if (!plane->PassesGeomFilter(filter)) {
      outside = true;
      continue;
    }
    const int result = plane->Pick(picker, mode);
    if ((result & 1) != 0) {
      picker->AddHit(plane, false, true);
      hit = true;
    } else if ((result & 2) == 0) {
      outside = true;
    }
  }
  // Mode 2 is all or nothing: with five elements hit and one outside the answer is 0. An empty
  // component gives 2, which the level above counts neither as a hit nor as outside. Other modes
  // need just one hit.
  if (mode == 2) return outside ? 0 : (hit ? 1 : 2);
  return hit ? 1 : 0;
}

// The nearest accepted hit wins, and of two equally near ones the first in walk order. When false
// is returned, hit and path are left as they were.
bool CComponent::IntersectRay(const CBoundedLine3d& line, double scale, CPoint3d& hit, CInstancePath& path,
                              uint8_t flag) {
  CBoundingBox3d box = GetFreshBounds();
  box.Grow(mirova::geometry::kTolerance);
  if (!line.IntersectsBox(box)) return false;
  const mirova::geometry::CLine3d carrier(line.origin, line.direction);
  // Without a bounded start, hits behind the origin count too, and the smallest parameter wins
  // even when negative.
  const bool openBackwards = !line.IsStartBounded();
  double best = std::numeric_limits<double>::infinity();
  bool found = false;
  CInstancePath bestPath;
  {
    OrderedSetGuard<CDrawingElement*> walk(&entities_);
    CDrawingElement* element = nullptr;
    while (walk.Next(element)) {
      if (element == nullptr) continue;
      CPoint3d candidate;
      CInstancePath candidatePath;
      if (!element->IntersectRay(line, scale, candidate, candidatePath, flag)) continue;
      // Scale turns a parameter in this component's space into model lengths, so the minimum
      // distance means the same at any nesting depth.
      const double distance = carrier.GetParameter(candidate) * scale;
      // Written with negated comparisons so that a distance that is not a number is rejected as
      // well.
      if (!(openBackwards || distance >= kMinimumHitParameter) || !(distance < best)) continue;
      hit = candidate;
      // An element that leaves its path empty becomes the path itself; an instance has already put
      // itself at the head of one.
      if (candidatePath.IsEmpty()) {
        bestPath.Reset(element);
      } else {
        bestPath = candidatePath;
      }
      best = distance;
      found = true;
    }
  }
  if (found) path = bestPath;
  return found;
}

bool CComponent::IntersectRay(const CPoint3d& origin, const CUnitVector3d& direction, double scale, CPoint3d& hit,
                              CInstancePath& path, uint8_t flag) {
  return IntersectRay(CBoundedLine3d::FromOriginDirection(origin, direction, false, true), scale, hit, path, flag);
}

// Returns 0 for nothing to draw, 1 for draw with the filter still in force, and -1 for wholly
// inside. On -1 a null filter has been pushed, and the caller must pop it once its drawing is
// done. Unbounded content skips the box test.
int CComponent::FrustumTest(IDesignView* view) {
  IModelView* modelView = view != nullptr ? view->GetModelView() : nullptr;
  IGeomFilter* filter = modelView != nullptr ? modelView->GetFilter() : nullptr;
  if (filter == nullptr || HasUnboundedContent()) return 1;
  bool inside = false;
  if (!filter->TestBox(GetFreshBounds(), inside)) return 0;
  if (!inside) return 1;
  // Nothing nested can be filtered out any more.
  modelView->PushFilter(nullptr);
  return -1;
}

void CComponent::DrawAnnotations(IDesignView* view) {
  IModelView* modelView = view != nullptr ? view->GetModelView() : nullptr;
  if (modelView == nullptr || annotations_.Count() == 0) return;
  const CRenderingOptions* options = OptionsOfView(view);
  if (options == nullptr || !(options->GetDisplayText() || options->GetDisplayDims())) return;
  if ((modelView->GetPassMask(this) & IModelView::kAnnotationPass) == 0) return;
  // Comes after the cheaper exits, since from here on a result of -1 obliges this method to pop
  // the filter at its end.
  const int frustum = FrustumTest(view);
  if (frustum == 0) return;
  CSectionPlane* clipping = GetActiveSectionPlane(options);
  if (clipping != nullptr) modelView->PushSectionPlane(clipping);
  {
    OrderedSetGuard<CDrawingElement*> walk(&annotations_);
    CDrawingElement* element = nullptr;
    while (walk.Next(element)) {
      if (element == nullptr) continue;
      const int type = element->GetType();
      if (type == EntityType::kComponentInstance || type == EntityType::kGroup) {
        auto* instance = static_cast<CComponentInstance*>(element);
        CComponentDefinition* definition = instance->GetDefinition();
        // A definition that holds an instance of itself directly would recurse without end, hence
        // the comparison with this.
        if (definition == nullptr || definition == this || definition->GetAnnotationList().Count() == 0) continue;
        // The filter is asked for again each time because FrustumTest may have replaced it with
        // null.
        if (element->PassesGeomFilter(modelView->GetFilter())) instance->DrawAnnotations(view);
      } else if (type == EntityType::kDimensionLinear || type == EntityType::kDimensionRadial ||
                 type == EntityType::kText) {
        if (element->PassesGeomFilter(modelView->GetFilter())) element->DrawAnnotation(view);
      }
    }
  }
  if (clipping != nullptr) modelView->PopSectionPlane();
  if (frustum == -1) modelView->PopFilter();
}

// The instance is pushed before anything is tested and popped on the single way out; the early
// return comes before the push.
int CComponentInstance::Pick(IPickHelper* picker, int mode) {
  if (picker == nullptr || picker->ExcludesInstance(this)) return 0;
  picker->PushInstance(this, HasNoLayer() ? nullptr : GetLayer(), GetEffectiveTransform(picker->GetView()));
  // Stands when the picker descends but does not admit this instance: it then counts as hit
  // without its definition being asked.
  int result = 1;
  CComponentDefinition* definition = GetDefinition();
  if (picker->DescendIntoInstances()) {
    if (picker->AdmitsInstance(this)) {
      picker->EnterInstance(this);
      result = definition != nullptr ? definition->Pick(picker, mode) : 0;
      picker->LeaveInstance();
    }
  } else {
    const CBoundingBox3d box = definition != nullptr ? definition->GetFreshBounds() : CBoundingBox3d();
    bool anyInside = false;
    // A box whose xmin exceeds its xmax is empty and offers no corners, which ends in result 2.
    if (box.xmin <= box.xmax) {
      for (int corner = 0; corner < 8; ++corner) {
        const CPoint3d point = box.GetCorner(corner);
        if ((picker->TestPoint(point) & 1) == 0) continue;
        anyInside = true;
        const int answer = picker->OfferPoint(this, point);
        // An odd answer leaves the result at 1; an even one replaces it, and later odd answers do
        // not bring the 1 back.
        if (answer % 2 == 0) result = answer;
      }
    }
    if (!anyInside) result = 2;
  }
  picker->PopInstance();
  return result;
}

// Works with the stored placement, as there is no view to turn a face-camera component toward.
bool CComponentInstance::IntersectRay(const CBoundedLine3d& line, double scale, CPoint3d& hit, CInstancePath& path,
                                      uint8_t flag) {
  CComponentDefinition* definition = GetDefinition();
  if (definition == nullptr) return false;
  if (flag != 0 && IsHidden(nullptr)) return false;
  const mirova::geometry::CTransform inverse = GetTransform().Inverse();
  mirova::geometry::CLine3d carrier(line.origin, line.direction);
  const double stretch = inverse.TransformLineInPlace(carrier);
  // Also stops a stretch that is not a number, and keeps the division of the scale below from
  // dividing by zero.
  if (!(stretch > 0.0)) return false;
  CBoundedLine3d inside = line;
  inside.origin = carrier.origin;
  inside.direction = carrier.direction;
  // Bounds are lengths along the line, so they shrink or grow with it. In an instance placed at
  // twice the size stretch is 0.5: an end at 10 becomes 5, and a scale of 1 becomes 2, so an inner
  // hit at 5 still measures 10.
  if (line.IsStartBounded()) inside.start = line.start * stretch;
  if (line.IsEndBounded()) inside.end = line.end * stretch;
  // Lengths inside are stretch times those outside.
  CPoint3d innerHit;
  CInstancePath innerPath;
  if (!definition->IntersectRay(inside, scale / stretch, innerHit, innerPath, flag)) return false;
  hit = GetTransform().TransformPoint(innerHit);
  // Pushed before the inner path is appended, which keeps the order from outermost instance to
  // innermost element.
  path.Push(this);
  path.Append(innerPath);
  return true;
}

bool CComponentInstance::IsSegmentBlocked(const CPoint3d& from, const CPoint3d& to) {
  // Coinciding points give no direction to build the line from, so this has to come first.
  if (from.IsEqual(to, mirova::geometry::kTolerance)) return false;
  const CBoundedLine3d line =
      CBoundedLine3d::FromOriginDirection(from, CUnitVector3d(from, to), false, true);
  CPoint3d hit;
  CInstancePath path;
  if (!IntersectRay(line, 1.0, hit, path, 1)) return false;
  if (hit.IsEqual(to, mirova::geometry::kTolerance)) return false;
  // Only the nearest hit matters. With to 10 away, a hit at 4 blocks and one at 12 does not.
  return from.Distance(to) > from.Distance(hit);
}

CBoundingBox3d CComponentInstance::GetPickBounds(IDesignView* view) {
  CComponentDefinition* definition = GetDefinition();
  if (definition == nullptr) return CBoundingBox3d();
  CBoundingBox3d box = definition->GetAxesFrameBounds();
  // An empty box goes back as it is: it has no meaningful centre, and growing it could make it
  // look filled.
  if (box.xmin > box.xmax) return box;
  IModelView* modelView = view != nullptr ? view->GetModelView() : nullptr;
  if (modelView != nullptr) box.GrowByVector(modelView->PixelsToModelVector(30.0, box.GetCenter()));
  return box;
}

bool CComponentInstance::HitsPickBox(IDesignView* view) {
  CComponentDefinition* definition = GetDefinition();
  IModelView* modelView = view != nullptr ? view->GetModelView() : nullptr;
  if (definition == nullptr || modelView == nullptr) return false;
  const CBoundingBox3d box = GetPickBounds(view);
  if (box.xmin > box.xmax) return false;
  mirova::geometry::CLine3d ray;
  if (!modelView->GetPickRay(ray)) return false;
  // The pick bounds are in the axes frame, so the ray must be brought there before the two are
  // compared.
  definition->GetAxesTransform().Inverse().TransformLineInPlace(ray);
  CPoint3d entry;
  int face = 0;
  return ray.IntersectBox(box, entry, face);
}

void CComponentInstance::PushMaterial(IDesignView* view) {
  IModelView* modelView = view != nullptr ? view->GetModelView() : nullptr;
  if (modelView != nullptr && GetMaterial() != nullptr) modelView->PushMaterial(GetMaterial());
}

// Repeats the test made by PushMaterial, so the instance's material must not be set or cleared
// between the two calls, or the stack loses its balance. PushLayer and PopLayer depend on the
// layer in the same way.
void CComponentInstance::PopMaterial(IDesignView* view) {
  IModelView* modelView = view != nullptr ? view->GetModelView() : nullptr;
  if (modelView != nullptr && GetMaterial() != nullptr) modelView->PopMaterial();
}

void CComponentInstance::PushLayer(IDesignView* view) {
  IModelView* modelView = view != nullptr ? view->GetModelView() : nullptr;
  if (modelView != nullptr && !HasNoLayer()) modelView->PushLayer(GetLayer());
}

void CComponentInstance::PopLayer(IDesignView* view) {
  IModelView* modelView = view != nullptr ? view->GetModelView() : nullptr;
  if (modelView != nullptr && !HasNoLayer()) modelView->PopLayer();
}

// Pops run in the reverse order of the pushes, and PopTransform gets the same apply value as its
// push. Without a model view nothing is pushed, yet the drawer is still called.
void CComponentInstance::Draw(Drawer& drawer, IDesignView* view, bool apply) {
  if (!IsVisible(view)) return;
  IModelView* modelView = view != nullptr ? view->GetModelView() : nullptr;
  IDrawingBase* base = modelView;
  PushMaterial(view);
  PushLayer(view);
  if (base != nullptr) base->PushTransform(GetEffectiveTransform(view), apply);
  drawer.DrawInstance(this, view);
  if (base != nullptr) base->PopTransform(apply);
  PopLayer(view);
  PopMaterial(view);
}

namespace {

// Closes the recursion: the definition draws its annotations under the placement Draw has pushed,
// and may reach further instances from there.
class AnnotationsDrawer : public CComponentInstance::Drawer {
 public:
  void DrawInstance(CComponentInstance* instance, IDesignView* view) override {
    if (CComponentDefinition* definition = instance->GetDefinition()) definition->DrawAnnotations(view);
  }
};

}  // namespace

void CComponentInstance::DrawAnnotations(IDesignView* view) {
  AnnotationsDrawer drawer;
  Draw(drawer, view, true);
}
