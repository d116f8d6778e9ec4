/*
 * Cuts a component tree with a section plane and keeps the result as point pairs, one pair per
 * segment, plus fill triangles. Build descends from the root through SliceComponent, which reuses
 * one slice per definition and local plane and cuts faces with SliceFace; Flatten then brings the
 * pieces into the root's coordinates. The clipper and the layer stack tags_ are shared by the
 * whole descent, and each push needs its matching pop. CreateGroup and FindCutEdges work from the
 * slices that Build leaves behind.
 */
#include "model/topology/section_plane_slice.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "common/geometry/bounding_box3d.h"
#include "common/geometry/line3d.h"
#include "common/geometry/tolerance.h"
#include "common/geometry/transform.h"
#include "common/geometry/unit_vector3d.h"
#include "model/components/component.h"
#include "model/components/component_behavior.h"
#include "model/components/component_definition.h"
#include "model/components/component_instance.h"
#include "model/components/definition_list.h"
#include "model/components/layer.h"
#include "model/core/active_model.h"
#include "model/core/entity_type.h"
#include "model/core/layer_manager.h"
#include "model/core/ordered_set_iterator.h"
#include "model/core/vellomar_model.h"
#include "model/operations/face_tesselator.h"
#include "model/operations/section_fill.h"
#include "model/scenes/rendering_options.h"
#include "model/styles/section_clipper.h"
#include "model/styles/section_plane.h"
#include "model/topology/edge.h"
#include "model/topology/edge_use.h"
#include "model/topology/face.h"
#include "model/topology/loop.h"
#include "model/topology/octree.h"
#include "model/topology/topology_enumerators.h"
#include "model/topology/triangle_lists.h"
#include "model/topology/vertex.h"

namespace section_slice_detail {

using mirova::geometry::CBoundingBox3d;
using mirova::geometry::CLine3d;
using mirova::geometry::CPlane3d;
using mirova::geometry::CPoint3d;
using mirova::geometry::CTransform;
using mirova::geometry::CUnitVector3d;
using mirova::geometry::CVector3d;
using mirova::geometry::kTolerance;

CSectionPlaneSlice* NewPlainSlice(CComponent* component) { return new CSectionPlaneSlice(component); }

// Create calls through this pointer. It stays non-null because SetFactory replaces a null argument
// with NewPlainSlice.
CSectionPlaneSlice::Factory g_factory = &NewPlainSlice;

// Nesting deeper than this is a damaged model (a definition placed in
// itself); the slice stops there rather than overflow the stack.
constexpr int kMaxNesting = 64;

bool IsPlacement(int type) {
  return type == EntityType::kComponentInstance || type == EntityType::kGroup || type == EntityType::kImage;
}

// Moved in by the tolerance along its normal, so that what lies on the
// plane counts as cut away.
CPlane3d Inset(CPlane3d plane) {
  plane.Offset(kTolerance);
  return plane;
}

CPoint3d Along(const CPoint3d& origin, const CVector3d& direction, double t) {
  return CPoint3d(origin.x + t * direction.x, origin.y + t * direction.y, origin.z + t * direction.z);
}

double Dot(const CVector3d& a, const CVector3d& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Ranges sorted by their lower ends; each that starts within 2e-10 of the
// last kept one widens it.
std::vector<std::pair<double, double>> MergeRanges(std::vector<std::pair<double, double>> ranges) {
  // Sorting by lower end means each range need only be compared with the last one kept. For
  // example (3,4), (0,1), (1,2) sorts to (0,1), (1,2), (3,4) and merges to (0,2), (3,4).
  std::sort(ranges.begin(), ranges.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::pair<double, double>> merged;
  for (const auto& range : ranges) {
    if (!merged.empty() && range.first <= merged.back().second + 2e-10) {
      merged.back().first = std::min(merged.back().first, range.first);
      // The maximum matters when one range lies inside another: (0,5) followed by (1,2) must stay
      // (0,5) and not shrink to (0,2).
      merged.back().second = std::max(merged.back().second, range.second);
    } else {
      merged.push_back(range);
    }
  }
  return merged;
}

// Creates a definition under a name made unique in the model's list and adds it there. The answer
// is null when the model has no root component or no list; CreateGroup gives up on that for the
// group itself, and BuildGeometry skips slices whose target is null.
CComponentDefinition* NewDefinition(CVellomarModel* model, const mirova::utils::mirova_ustring& name, int32_t kind) {
  CComponent* root = model->GetRootComponent();
  CDefinitionList* list = root != nullptr ? root->GetDefinitionList() : nullptr;
  if (list == nullptr) return nullptr;
  CComponentDefinition* definition = CComponentDefinition::CreateNamed(list->MakeUniqueName(name, false, nullptr), kind);
  list->Add(definition);
  return definition;
}

}  // namespace section_slice_detail

// --- element slices ------------------------------------------------------------

CFaceSlice::CFaceSlice(CFace* face, bool hidden) : CElementSlice(face), hidden(hidden) {}

CFace* CFaceSlice::GetFace() const { return static_cast<CFace*>(GetElement()); }

// The definition slice is borrowed, not owned: it lives in CSectionPlaneSlice's definitionSlices_,
// and several instance slices may point to the same one.
CInstanceSlice::CInstanceSlice(CComponentInstance* instance, CDefinitionSlice* definitionSlice)
    : CElementSlice(instance), definitionSlice_(definitionSlice) {}

// The type is checked before the static cast, so an element that is not a placement gives null.
// Flatten and BuildGeometry pass over such a slice.
CComponentInstance* CInstanceSlice::GetInstance() const {
  CDrawingElement* element = GetElement();
  return element != nullptr && section_slice_detail::IsPlacement(element->GetType())
             ? static_cast<CComponentInstance*>(element)
             : nullptr;
}

CComponentSlice::CComponentSlice(CComponent* component) : CElementSlice(component) {}

CComponentSlice::~CComponentSlice() = default;

CComponent* CComponentSlice::GetComponent() const { return static_cast<CComponent*>(GetElement()); }

CElementSlice* CComponentSlice::FindElementSlice(const CDrawingElement* element) const {
  for (const auto& slice : elementSlices)
    if (slice->GetElement() == element) return slice.get();
  return nullptr;
}

// Sorts the faces' segments into drawn and hidden ones. Instance slices are passed over, as their
// segments are in the definition's coordinates and stay with the definition slice. The lists are
// appended to, so a second call would double them.
void CComponentSlice::CollectSegments() {
  for (const auto& slice : elementSlices) {
    const auto* face = dynamic_cast<const CFaceSlice*>(slice.get());
    if (face == nullptr) continue;
    std::vector<mirova::geometry::CPoint3d>& into = face->hidden ? hiddenSegments : drawnSegments;
    into.insert(into.end(), face->segments.begin(), face->segments.end());
  }
}

// Needs CollectSegments to have run. Hidden segments are handed over separately from drawn ones,
// while segments from nested section fills count as ordinary outline. The loops step by pairs and
// test i + 1, so an empty list or an odd last point adds nothing. The plane is inset because the
// segments were cut on the inset plane.
void CComponentSlice::BuildFill(const mirova::geometry::CPlane3d& cutPlane) {
  SectionFillBuilder builder;
  for (size_t i = 0; i + 1 < drawnSegments.size(); i += 2) builder.AddSegment(drawnSegments[i], drawnSegments[i + 1]);
  for (size_t i = 0; i + 1 < hiddenSegments.size(); i += 2)
    builder.AddHiddenSegment(hiddenSegments[i], hiddenSegments[i + 1]);
  for (size_t i = 0; i + 1 < nestedCutSegments.size(); i += 2)
    builder.AddSegment(nestedCutSegments[i], nestedCutSegments[i + 1]);
  builder.BuildFill(section_slice_detail::Inset(cutPlane));
  fillTriangles = std::move(builder.triangles);
  fillPoints = std::move(builder.openEnds);
}

// --- cutting one face ------------------------------------------------------------

std::vector<mirova::geometry::CPoint3d> MergeCutAlongFace(CFace* face, const mirova::geometry::CPlane3d& cut,
                                                          std::vector<mirova::geometry::CPoint3d> points) {
  using namespace section_slice_detail;
  // One segment has nothing to merge with. Several are expressed as distances along the line where
  // the face's plane meets the cut, united there and turned back into points, so that the pieces
  // left by neighbouring triangles become one segment.
  if (points.size() <= 2 || face == nullptr) return points;
  for (CPoint3d& point : points) point = cut.ProjectPoint(point);
  CLine3d along;
  // Parallel planes share no line, so the points go back as they are, by now projected onto the
  // cut.
  if (!face->GetPlane().Intersect(cut, along)) return points;

  bool crossed = false;
  // The limits start crossed over, so the first crossing sets both ends. If it stays the only one,
  // highest equals lowest and the check after the loop returns the points unmerged.
  double lowest = 1e30;
  double highest = -1e30;
  CPoint3d a;
  CPoint3d b;
  if (CLoop* outer = face->GetOuterLoop()) {
    std::unique_ptr<CEnumEdgeUse> uses(outer->NewEdgeUseEnumerator());
    for (CEdgeUse* use = nullptr; uses->Next(use);) {
      CVertex* from = use->GetStartVertex();
      CVertex* to = use->GetEndVertex();
      if (from == nullptr || to == nullptr) continue;
      const CPoint3d p = from->GetPosition();
      const CPoint3d q = to->GetPosition();
      const CVector3d step = q - p;
      const double squared = Dot(step, step);
      // Edges no longer than 1e-10 count as having no length and are skipped, since dividing by it
      // would give no usable direction.
      const double length = squared > 1e-20 ? std::sqrt(squared) : 0.0;
      if (length == 0.0) continue;
      const CVector3d direction(step.x / length, step.y / length, step.z / length);
      double t = 0;
      if (!cut.IntersectSegmentParameter(CLine3d(p, CUnitVector3d(direction)), t)) continue;
      // The direction has unit length, so t is compared with the edge length as a distance from p.
      // The tolerance at both ends keeps a cut through a vertex from being missed by both edges
      // that meet there.
      if (t <= -kTolerance || t >= length + kTolerance) continue;
      const CPoint3d crossing = Along(p, direction, t);
      const double parameter = along.GetParameter(crossing);
      crossed = true;
      if (parameter < lowest) lowest = parameter, a = crossing;
      if (parameter > highest) highest = parameter, b = crossing;
    }
  }
  // Without a crossing there is no extent along the cut: the pieces stand
  // as they are rather than be stretched from the origin.
  if (!crossed || !(highest > lowest) || a.IsWithin(b, 1e-10)) return points;

  const CVector3d ab = b - a;
  const double l = std::sqrt(Dot(ab, ab));
  const CVector3d direction(ab.x / l, ab.y / l, ab.z / l);
  std::vector<std::pair<double, double>> ranges;
  for (size_t i = 0; i + 1 < points.size(); i += 2) {
    // Each end becomes a distance from a, held within 0 to l. With l = 10, a piece from 7 to 3 is
    // swapped to (3,7), and one from -0.1 to 2 becomes (0,2). Where a hole interrupts the face,
    // ranges such as (0,3) and (6,10) do not touch and stay two segments.
    double s = std::clamp(Dot(points[i] - a, direction), 0.0, l);
    double e = std::clamp(Dot(points[i + 1] - a, direction), 0.0, l);
    if (s > e) std::swap(s, e);
    ranges.emplace_back(s, e);
  }
  std::vector<CPoint3d> out;
  for (const auto& [lower, upper] : MergeRanges(std::move(ranges))) {
    out.push_back(Along(a, direction, lower));
    out.push_back(Along(a, direction, upper));
  }
  return out;
}

// Tessellates the face, clips the triangles by the active planes and collects the triangle edges
// that clipping has laid on the first plane. The result is a list of point pairs in the face's own
// coordinates, empty for a null face, a clipper without entries or a face that is clipped away.
std::vector<mirova::geometry::CPoint3d> CSectionPlaneSlice::SliceFace(CFace* face) const {
  using namespace section_slice_detail;
  std::vector<CPoint3d> points;
  if (face == nullptr || clipper_->GetEntryCount() == 0) return points;
  FaceToVertexArray tessellation(face);
  tessellation.TessellateFace(nullptr, true, false);
  // Each plane in force keeps what lies more than the tolerance in front of
  // it, so that the cut corners all lie on the inset plane tested below.
  std::vector<CPoint3d> kept = tessellation.GetPoints();
  std::vector<CPoint3d> next;
  // Each pass clips what the pass before left over, so the survivors lie in front of all active
  // planes. The loop ends early once nothing remains.
  for (int index = 0, n = clipper_->GetActiveCount(); index < n && !kept.empty(); ++index) {
    next.clear();
    ClipTrianglesToPlane(kept, Inset(clipper_->GetEntry(index).CurrentPlane()), next);
    kept.swap(next);
  }
  if (kept.size() < 3) return points;

  // Build pushes its own plane before any nested one, so entry 0 is the plane being sliced. The
  // others only trim the triangles; no segments are gathered along them.
  const CPlane3d s = Inset(clipper_->GetEntry(0).CurrentPlane());
  for (size_t i = 0; i + 2 < kept.size(); i += 3) {
    const CPoint3d* p = &kept[i];
    const double d[3] = {s.DistanceTo(p[0]), s.DistanceTo(p[1]), s.DistanceTo(p[2])};
    // No absolute value is needed, because the clipping above has already removed what lay behind
    // the plane.
    const bool on[3] = {d[0] < kTolerance, d[1] < kTolerance, d[2] < kTolerance};
    if (on[0] + on[1] + on[2] < 2) continue;
    // An edge with both ends on the cut scores the sum of their distances, any other edge 1.0, and
    // the smallest score wins. Distances 0, 0 and 5 give 0, 1 and 1, so edge 0-1 is taken. A
    // triangle lying wholly in the cut scores 0 three times, and that tie adds no segment.
    auto score = [&](int i0, int i1) { return on[i0] && on[i1] ? d[i0] + d[i1] : 1.0; };
    const double e01 = score(0, 1);
    const double e12 = score(1, 2);
    const double e20 = score(2, 0);
    // The edge lying best on the cut; a tie takes none.
    if (e12 > e01 && e20 > e01) {
      points.push_back(p[0]), points.push_back(p[1]);
    } else if (e12 < e01 && e12 < e20) {
      points.push_back(p[1]), points.push_back(p[2]);
    } else if (e20 < e01 && e12 > e20) {
      points.push_back(p[2]), points.push_back(p[0]);
    }
  }
  return MergeCutAlongFace(face, s, std::move(points));
}

// --- the section plane slice ---------------------------------------------------------

CSectionPlaneSlice::CSectionPlaneSlice(CComponent* component)
    : root_(std::make_unique<CComponentSlice>(component)), clipper_(std::make_unique<CSectionClipper>()) {}

// The root's instance slices hold plain pointers into definitionSlices_, so the root goes first.
CSectionPlaneSlice::~CSectionPlaneSlice() {
  root_.reset();
  definitionSlices_.clear();
}

CSectionPlaneSlice* CSectionPlaneSlice::Create(CComponent* component) {
  return section_slice_detail::g_factory(component);
}

// Returns the factory that was in force, so that a caller can put it back later. Null restores the
// plain one.
CSectionPlaneSlice::Factory CSectionPlaneSlice::SetFactory(Factory factory) {
  const Factory previous = section_slice_detail::g_factory;
  section_slice_detail::g_factory = factory != nullptr ? factory : &section_slice_detail::NewPlainSlice;
  return previous;
}

CComponent* CSectionPlaneSlice::GetComponent() const { return root_ != nullptr ? root_->GetComponent() : nullptr; }

bool CSectionPlaneSlice::IsEmpty() const { return root_ == nullptr || root_->elementSlices.empty(); }

void CSectionPlaneSlice::Build(CSectionPlane* sectionPlane) {
  using namespace section_slice_detail;
  // A slice that already holds elements is left alone, so a second Build does not add the same
  // segments again. Cutting anew takes a new object.
  if (root_ == nullptr || !root_->elementSlices.empty() || sectionPlane == nullptr) return;
  CComponent* component = root_->GetComponent();
  CVellomarModel* model = component != nullptr ? component->GetModel() : nullptr;
  // The component's model is preferred, then the section plane's, then the active one. With none
  // of them the three options below stay false: hidden things are left out and no fill is made.
  if (model == nullptr) model = sectionPlane->GetModel();
  if (model == nullptr) model = g_activeModel;
  const CRenderingOptions* options = model != nullptr ? model->GetRenderingOptions() : nullptr;
  const bool hiddenGeometry = options != nullptr && options->GetDrawHiddenGeometry();
  const bool hiddenObjects = options != nullptr && options->GetDrawHiddenObjects();
  const bool filled = options != nullptr && options->GetSectionCutFilled();

  root_->plane = sectionPlane->GetPlane();
  clipper_->PushSectionPlane(sectionPlane);
  CComponent* modelRoot = model != nullptr ? model->GetRootComponent() : nullptr;
  CLayerManager* layers = modelRoot != nullptr ? modelRoot->GetLayerManager() : nullptr;
  // The bottom of the stack is the default layer, which stands in for elements at the top level
  // that have no layer of their own. It may be null, and a null layer counts as visible.
  tags_.push_back(layers != nullptr ? layers->GetDefaultLayer() : nullptr);
  if (component != nullptr) SliceComponent(root_.get(), root_->plane, hiddenGeometry, hiddenObjects, filled, 0);
  tags_.pop_back();
  clipper_->PopSectionPlane();
  // Runs after the whole descent, as it reads the finished slices. The identity transform makes
  // the root component's coordinates those of the result.
  Flatten(root_.get(), CTransform(), 0);
  filled_ = filled;
}

// Two tests must pass. The hidden flag is overruled by hiddenObjects for placements and section
// planes, and by hiddenGeometry for other types. The layer test follows, and a hidden layer
// excludes the element whatever the options say. An element without a layer takes that of the
// enclosing instance from the top of tags_.
bool CSectionPlaneSlice::IsVisibleForSlicing(CDrawingElement* element, bool hiddenGeometry, bool hiddenObjects) const {
  const int type = element->GetType();
  if (element->IsHiddenFlagSet()) {
    const bool governedByObjects = section_slice_detail::IsPlacement(type) || type == EntityType::kSectionPlane;
    if (!(governedByObjects ? hiddenObjects : hiddenGeometry)) return false;
  }
  CLayer* tag = element->GetLayer();
  if (tag == nullptr && !tags_.empty()) tag = tags_.back();
  return tag == nullptr || !tag->IsHidden();
}

// Fills the slice of one component in that component's own coordinates, in which the plane must be
// given too. Depth is 0 for the root and grows by one per nested definition. The slice stays empty
// when the nesting is too deep, the element is neither a component nor a definition, or no plane
// crosses its bounds.
void CSectionPlaneSlice::SliceComponent(CComponentSlice* slice, const mirova::geometry::CPlane3d& plane,
                                        bool hiddenGeometry, bool hiddenObjects, bool filled, int depth) {
  using namespace section_slice_detail;
  CComponent* container = slice->GetComponent();
  if (container == nullptr || depth > kMaxNesting) return;
  const int containerType = container->GetType();
  if (containerType != EntityType::kComponent && containerType != EntityType::kComponentDefinition) return;
  if (!CrossesComponent(container)) return;

  // First pass: what the instances show of the cut.
  {
    OrderedSetGuard<CDrawingElement*> walk(&container->GetEntityList());
    CDrawingElement* element = nullptr;
    while (walk.Next(element)) {
      if (!IsPlacement(element->GetType()) || !IsVisibleForSlicing(element, hiddenGeometry, hiddenObjects)) continue;
      auto* instance = static_cast<CComponentInstance*>(element);
      CComponentDefinition* definition = instance->GetDefinition();
      if (definition == nullptr) continue;
      // Such a definition turns with the view, so a cut through it has no fixed place.
      if (definition->GetBehavior() != nullptr && definition->GetBehavior()->GetAlwaysFaceCamera()) continue;
      const CTransform& placement = instance->GetTransform();
      const CTransform inverse = placement.Inverse();
      // The cut is restated in the definition's coordinates. For an instance moved by (0,0,3), the
      // plane z = 5 becomes z = 2.
      const CPlane3d local = inverse.TransformPlane(plane);

      // Instances whose local planes agree share one slice: two copies side by side at the same
      // height are cut once and placed twice.
      CDefinitionSlice* shared = FindDefinitionSlice(definition, local);
      if (shared == nullptr) {
        definitionSlices_.push_back(std::make_unique<CDefinitionSlice>(definition));
        // The recursion below can add to definitionSlices_. This pointer survives the vector's
        // growth because the vector holds unique_ptrs and not the slices themselves.
        shared = definitionSlices_.back().get();
        shared->plane = local;
        // The transform goes on before the nested section plane, which is given in the
        // definition's coordinates, and the pops below run in reverse order. Without it the bounds
        // tests and SliceFace would compare the definition's geometry with planes in the
        // container's coordinates.
        clipper_->PushTransform(placement);
        CSectionPlane* nested = definition->GetActiveSectionPlane();
        if (nested != nullptr) {
          if (CSectionPlaneSlice* inner = nested->GetSlice(false)) {
            // The nested section closes its own cut with fill triangles that belong to no face.
            // Slicing them here gives the line where this cut passes through that fill, which
            // BuildFill needs to close the outline.
            SliceTrianglesByPlane(inner->GetFillTriangles(), Inset(local), shared->nestedCutSegments);
            MergeTouchingSegments(shared->nestedCutSegments, 1e-20);
          }
          clipper_->PushSectionPlane(nested);
        }
        // The container's nested segments are handed down in the definition's coordinates. As
        // every level does this, they reach deeper definitions too.
        for (const CPoint3d& point : slice->nestedCutSegments)
          shared->nestedCutSegments.push_back(inverse.TransformPoint(point));
        CLayer* tag = instance->GetLayer();
        if (tag == nullptr && !tags_.empty()) tag = tags_.back();
        // Pushed even when it repeats the layer below, so that the pop after the recursion always
        // has a match.
        tags_.push_back(tag);
        SliceComponent(shared, local, hiddenGeometry, hiddenObjects, filled, depth + 1);
        tags_.pop_back();
        if (nested != nullptr) clipper_->PopSectionPlane();
        clipper_->PopTransform();
      }
      // Each placement gets its own entry even when the definition slice is reused, because the
      // instance's transform is what puts the shared segments in place later.
      slice->elementSlices.push_back(std::make_unique<CInstanceSlice>(instance, shared));
    }
  }

  // Second pass: the faces.
  {
    OrderedSetGuard<CDrawingElement*> walk(&container->GetEntityList());
    CDrawingElement* element = nullptr;
    while (walk.Next(element)) {
      if (element->GetType() != EntityType::kFace) continue;
      CLayer* tag = element->GetLayer();
      if (tag == nullptr && !tags_.empty()) tag = tags_.back();
      // Only a hidden layer drops a face at this point. A face with its hidden flag set is still
      // cut, and its segments are kept apart so that they can serve the fill without being drawn.
      if (tag != nullptr && tag->IsHidden()) continue;
      if (!CrossesElement(element)) continue;
      auto* face = static_cast<CFace*>(element);
      std::vector<CPoint3d> points = SliceFace(face);
      if (points.empty()) continue;
      auto faceSlice = std::make_unique<CFaceSlice>(face, face->IsHiddenFlagSet() && !hiddenGeometry);
      faceSlice->segments = std::move(points);
      slice->elementSlices.push_back(std::move(faceSlice));
    }
  }

  // The segments have to be sorted first, since BuildFill reads the lists filled here.
  slice->CollectSegments();
  if (filled) slice->BuildFill(plane);
}

// Walks the slices once per placement, so a shared definition slice adds its points for each
// instance. The transforms multiply from the outside in: with shifts of (0,0,10) and then (0,0,3),
// the point (1,0,2) ends at (1,0,15). Hidden segments are not copied.
void CSectionPlaneSlice::Flatten(const CComponentSlice* slice, const mirova::geometry::CTransform& transform,
                                 int depth) {
  if (slice == nullptr || depth > section_slice_detail::kMaxNesting) return;
  for (const auto& point : slice->drawnSegments) segments_.push_back(transform.TransformPoint(point));
  for (const auto& point : slice->fillTriangles) fillTriangles_.push_back(transform.TransformPoint(point));
  for (const auto& point : slice->fillPoints) fillPoints_.push_back(transform.TransformPoint(point));
  for (const auto& element : slice->elementSlices) {
    const auto* instanceSlice = dynamic_cast<const CInstanceSlice*>(element.get());
    if (instanceSlice == nullptr || instanceSlice->GetInstance() == nullptr) continue;
    Flatten(instanceSlice->GetDefinitionSlice(), transform * instanceSlice->GetInstance()->GetTransform(), depth + 1);
  }
}

// Uses the same inset planes as SliceFace, so the quick box test and the real cut agree on where
// the plane lies. Without entries the answer is false.
bool CSectionPlaneSlice::AnyPlaneCrossesBox(const mirova::geometry::CBoundingBox3d& box) const {
  for (int index = 0; index < clipper_->GetEntryCount(); ++index)
    if (section_slice_detail::Inset(clipper_->GetEntry(index).CurrentPlane()).ClassifyBox(box) == 3) return true;
  return false;
}

bool CSectionPlaneSlice::CrossesComponent(CComponent* component) const {
  return component != nullptr && AnyPlaneCrossesBox(component->GetBounds());
}

bool CSectionPlaneSlice::CrossesElement(CDrawingElement* element) const {
  return element != nullptr && AnyPlaneCrossesBox(element->GetBounds());
}

// The definition alone is not enough as a key: placed at two different heights, it meets the cut
// at two local planes and needs a slice for each.
CDefinitionSlice* CSectionPlaneSlice::FindDefinitionSlice(const CComponentDefinition* definition,
                                                          const mirova::geometry::CPlane3d& plane) const {
  for (const auto& slice : definitionSlices_)
    if (slice->GetElement() == definition && slice->plane.IsEqual(plane, false, mirova::geometry::kTolerance))
      return slice.get();
  return nullptr;
}

// Finds the segment of the face's slice that holds the point, then one edge at its start and a
// different one at its end. Only faces directly in the root component are looked up, so the point
// is in root coordinates. Both edges are null whenever the answer is false.
bool CSectionPlaneSlice::FindCutEdges(CFace* face, const mirova::geometry::CPoint3d& point, CEdge*& first,
                                      CEdge*& second) const {
  using namespace section_slice_detail;
  first = nullptr;
  second = nullptr;
  if (root_ == nullptr || face == nullptr) return false;
  const auto* slice = dynamic_cast<const CFaceSlice*>(root_->FindElementSlice(face));
  if (slice == nullptr) return false;
  for (size_t i = 0; i + 1 < slice->segments.size(); i += 2) {
    const CPoint3d& start = slice->segments[i];
    const CPoint3d& end = slice->segments[i + 1];
    if (!CPoint3d::IsOnSegment(start, end, point, kTolerance)) continue;
    // An earlier segment may also have held the point but found only one of its edges, and that
    // edge must not be paired with one from this segment.
    first = nullptr;
    second = nullptr;
    std::unique_ptr<CEnumEdge> edges(face->NewEdgeEnumerator());
    for (CEdge* edge = nullptr; edges->Next(edge);) {
      if (edge == nullptr || edge->GetStartVertex() == nullptr || edge->GetEndVertex() == nullptr) continue;
      const CPoint3d p = edge->GetStartVertex()->GetPosition();
      const CPoint3d q = edge->GetEndVertex()->GetPosition();
      if (first == nullptr && CPoint3d::IsOnSegment(p, q, start, kTolerance)) {
        first = edge;
      } else if (second == nullptr && edge != first && CPoint3d::IsOnSegment(q, p, end, kTolerance)) {
        second = edge;
      }
      if (first != nullptr && second != nullptr) return true;
    }
  }
  first = nullptr;
  second = nullptr;
  return false;
}

// --- turning the slice into geometry -----------------------------------------------

void CSectionPlaneSlice::BuildGeometry(CComponentSlice* slice) {
  using namespace section_slice_detail;
  CComponentDefinition* target = slice->target;
  if (target == nullptr) return;
  // One octree serves the whole slice, so segments that meet at a point share a vertex and the new
  // edges join up.
  COctree octree;
  for (const auto& element : slice->elementSlices) {
    if (const auto* face = dynamic_cast<const CFaceSlice*>(element.get())) {
      if (face->hidden) continue;
      for (size_t i = 0; i + 1 < face->segments.size(); i += 2) {
        CVertex* from = octree.FindOrCreateVertex(face->segments[i]);
        CVertex* to = octree.FindOrCreateVertex(face->segments[i + 1]);
        // Drops segments whose ends fall on one vertex, and repeats such as the common line of two
        // faces, which would otherwise get a second edge.
        if (from == to || from->FindEdgeTo(to) != nullptr) continue;
        target->AddEntity(new CEdge(from, to));
      }
    } else if (const auto* placed = dynamic_cast<const CInstanceSlice*>(element.get())) {
      CDefinitionSlice* inner = placed->GetDefinitionSlice();
      CComponentInstance* instance = placed->GetInstance();
      // Definition slices without content were given no target, so their placements are left out.
      if (inner == nullptr || inner->target == nullptr || instance == nullptr) continue;
      auto* copy = new CComponentInstance;
      target->AddEntity(copy);
      inner->target->AddInstance(copy);
      // The original transform fits because the targets are still in their definitions'
      // coordinates; CreateGroup changes their axes only after every slice is built.
      copy->SetTransform(instance->GetTransform());
    }
  }
  octree.Clear(false);
}

// Turns a finished slice into a group in the active component, or in the root when none is active.
// The work goes in strict stages: create the target definitions, fill them, shift their axes onto
// the cut, then forget the targets. Null comes back for an empty slice, a missing model or a
// missing holder.
CComponentInstance* CSectionPlaneSlice::CreateGroup(CVellomarModel* model, CMaterial* material,
                                                    const mirova::utils::mirova_ustring& name,
                                                    const mirova::utils::mirova_ustring& suffix) {
  using namespace section_slice_detail;
  if (IsEmpty() || model == nullptr) return nullptr;
  CComponent* holder = model->GetActiveComponent();
  if (holder == nullptr) holder = model->GetRootComponent();
  if (holder == nullptr) return nullptr;
  CComponentDefinition* group = NewDefinition(model, name, DefinitionKind::kGroup);
  if (group == nullptr) return nullptr;
  root_->target = group;
  // All targets exist before any geometry is built, because a slice may place a definition that
  // stands anywhere in the list.
  for (const auto& slice : definitionSlices_) {
    if (slice->elementSlices.empty()) continue;
    const auto* sliced = static_cast<CComponentDefinition*>(slice->GetComponent());
    // The name \"Door\" with the suffix \"Cut\" gives \"Door-Cut\", which NewDefinition then makes
    // unique.
    slice->target = NewDefinition(model, sliced->GetName() + u"-" + suffix, DefinitionKind::kComponent);
  }
  auto* instance = new CGroup;
  holder->AddEntity(instance);
  group->AddInstance(instance);
  instance->SetMaterial(material);

  std::vector<CComponentSlice*> slices{root_.get()};
  for (const auto& slice : definitionSlices_) slices.push_back(slice.get());
  for (CComponentSlice* slice : slices) BuildGeometry(slice);
  for (CComponentSlice* slice : slices) {
    if (slice->target == nullptr) continue;
    CUnitVector3d normal = slice->plane.GetNormal();
    // A normal that points down is turned over, (0,0,-1) to (0,0,1), so that the new definition's
    // z axis does not point downwards.
    if (normal.z <= -kTolerance) normal = CUnitVector3d(CVector3d(-normal.x, -normal.y, -normal.z));
    // The frame sits at the point of the cut plane nearest the origin, with its axis along the
    // normal. Applying its inverse lays the cut flat: for the plane z = 5, points at height 5 end
    // at z = 0.
    const CTransform frame(slice->plane.ProjectPoint(CPoint3d()), normal);
    slice->target->Transform(frame.Inverse());
    slice->target->ResetInsertionPoint();
  }
  // Targets are meaningful only during this call. Cleared, they cannot lead a later call to
  // definitions of an earlier group.
  for (CComponentSlice* slice : slices) slice->target = nullptr;
  return instance;
}
