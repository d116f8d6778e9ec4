// The operations that change or measure the geometry one component holds:
// moving it, building it from a polygon mesh, merging coplanar faces,
// orienting faces, the closed-solid test and the area sum.
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "common/geometry/plane3d.h"
#include "common/geometry/plane_fitting.h"
#include "common/geometry/point2d.h"
#include "common/geometry/tolerance.h"
#include "model/components/component.h"
#include "model/components/component_definition.h"
#include "model/components/component_instance.h"
#include "model/components/component_mesh.h"
#include "model/components/definition_list.h"
#include "model/components/layer.h"
#include "model/components/material.h"
#include "model/core/entity_set.h"
#include "model/core/entity_type.h"
#include "model/core/erasure_listener.h"
#include "model/core/layer_manager.h"
#include "model/core/ordered_set_iterator.h"
#include "model/core/vellomar_model.h"
#include "model/topology/curve_load_registry.h"
#include "model/topology/edge.h"
#include "model/topology/edge_use.h"
#include "model/topology/entity_set_transformer.h"
#include "model/topology/face.h"
#include "model/topology/face_texture_coords.h"
#include "model/topology/face_texture_projection.h"
#include "model/topology/loop.h"
#include "model/topology/octree.h"
#include "model/topology/topology_enumerators.h"
#include "model/topology/vertex.h"

namespace component_geometry_detail {

using mirova::geometry::CPlane3d;
using mirova::geometry::CPoint3d;
using mirova::geometry::CTransform;

// GetType reports the exact kind, so a group or an image does not answer as a component instance
// although its class derives from it. The three types have to be named one by one.
bool IsPlacement(int type) {
  return type == EntityType::kComponentInstance || type == EntityType::kGroup || type == EntityType::kImage;
}

// The tags live in the model's root; a definition has no manager of its own.
CLayerManager* LayerManagerOf(const CComponent* component) {
  // A component with its own manager answers for itself. Otherwise the search goes through the
  // model to its root, and the result is null when the component is in no model or the model has
  // no root.
  if (CLayerManager* own = component->GetLayerManager()) return own;
  CVellomarModel* model = component->GetModel();
  CComponent* root = model != nullptr ? model->GetRootComponent() : nullptr;
  return root != nullptr ? root->GetLayerManager() : nullptr;
}

// Layer pointers in mesh records come from the caller. One that the manager does not list counts
// as unknown, so BuildFromMesh leaves the face or edge on the layer it already has.
bool IsKnownLayer(const CComponent* component, CLayer* layer) {
  if (layer == nullptr) return false;
  CLayerManager* manager = LayerManagerOf(component);
  return manager != nullptr && manager->Contains(layer);
}

// The result is a snapshot of the face pointers, so a caller can work on the faces without holding
// a walk over the entity list open.
std::vector<CFace*> FacesOf(CComponent* component) {
  std::vector<CFace*> faces;
  component->GetEntityList().ForEach([&](CDrawingElement* element) {
    if (element != nullptr && element->GetType() == EntityType::kFace) faces.push_back(static_cast<CFace*>(element));
  });
  return faces;
}

// Step 5 of the merge and the orientation: the definitions below, once.
template <class Run>
void RunOnDefinitions(CComponent* component, bool allDefinitions, Run run) {
  // The targets are gathered before the first run, so the work done on one definition cannot
  // disturb the list or set they were read from.
  std::vector<CComponentDefinition*> targets;
  if (allDefinitions) {
    if (CDefinitionList* list = component->GetDefinitionList())
      for (int index = 0; index < list->Count(); ++index)
        if (CComponentDefinition* definition = list->GetDefinition(index)) targets.push_back(definition);
  } else {
    CEntitySet used;
    component->CollectUsedDefinitions(used, true);
    for (CEntity* entity : used) targets.push_back(static_cast<CComponentDefinition*>(entity));
  }
  // The callers have already handled the component itself before coming here, so it is left out
  // when it turns up among its own targets.
  for (CComponentDefinition* definition : targets)
    if (definition != component) run(definition);
}

void PaintSide(CFace* face, const MeshMaterialBinding* binding, bool front, const CPoint3d* points, int pointCount) {
  if (binding == nullptr || binding->material == nullptr) return;
  const int count = binding->texturePointCount;
  // The array below holds four positions, the largest number of pinned texture points accepted
  // here. A binding with five or more leaves the side untouched, without even the plain material.
  if (count > 4) return;
  // Pinning needs at least one texture point, a material with an image, and both arrays. If one of
  // these is missing, control falls through to the plain material assignment at the end.
  if (count >= 1 && binding->material->HasTextureImage() && binding->pointIndices != nullptr &&
      binding->textureCoordinates != nullptr) {
    CPoint3d at[4];
    bool inRange = true;
    for (int k = 0; k < count; ++k) {
      const int index = binding->pointIndices[k];
      // Once one index fails, inRange stays false and no further position is read, so points is
      // never indexed outside 0 to pointCount - 1.
      inRange = inRange && index >= 0 && index < pointCount;
      if (inRange) at[k] = points[index];
    }
    // An index outside the mesh leaves the side as it is.
    if (inRange) CFaceTextureCoords::PositionMaterial(face, binding->material, front, count, at,
                                                      binding->textureCoordinates, nullptr);
    // The return also covers the case of a bad index, so that side does not fall back to the plain
    // material below.
    return;
  }
  if (front) {
    face->SetMaterial(binding->material);
  } else {
    face->SetBackMaterial(binding->material);
  }
}

// The component hears of candidates erased while the merge runs, with undo
// recorded or not.
class MergeWatch : public CErasureListener {
 public:
  explicit MergeWatch(CComponent* component) : component_(component) {}
  void OnEntityErased(CEntity* entity) override { component_->OnEntityErased(entity); }

 private:
  // Borrowed, not owned. The watch is a local of the component's own MergeCoplanarFaces call, so
  // the component outlives it.
  CComponent* component_;
};

// Compares two projections by where they send the same positions, not by their stored numbers, so
// two differently stored mappings still match when they agree at those positions.
bool SideMatches(CFace* first, CFace* second, bool front, const std::vector<CPoint3d>& positions) {
  FaceTextureProjection a;
  FaceTextureProjection b;
  first->GetTextureProjection(front, a);
  second->GetTextureProjection(front, b);
  for (const CPoint3d& position : positions) {
    CPoint3d ua;
    CPoint3d ub;
    a.MapPoint(position, ua);
    b.MapPoint(position, ub);
    // Mapped points are homogeneous, so x and y count only after division by z: x 4 with z 2 and x
    // 2 with z 1 both mean 2. A gap of 0.01 or more in either coordinate at one position is enough
    // to reject the side.
    if (std::abs(ua.x / ua.z - ub.x / ub.z) >= 0.01 || std::abs(ua.y / ua.z - ub.y / ub.z) >= 0.01) return false;
  }
  return true;
}

// Appends without clearing, so MergeCoplanarFaces can pile the vertices of two faces into one
// vector. Vertices the faces share are then listed twice.
void CollectFacePositions(const CFace* face, std::vector<CPoint3d>& out) {
  std::unique_ptr<CEnumVertex> vertices(face->NewVertexEnumerator());
  for (CVertex* vertex = nullptr; vertices->Next(vertex);)
    if (vertex != nullptr) out.push_back(vertex->GetPosition());
}

}  // namespace component_geometry_detail

// --- edge descriptors --------------------------------------------------------

EdgeDescriptorVector::EdgeDescriptorVector(int count) : records_(static_cast<size_t>(std::max(count, 0))) {}

EdgeDescriptorVector::EdgeDescriptorVector(const EdgeDescriptorVector& source) : EdgeDescriptors(), records_(source.records_) {}

// Relies on the assignment from the interface below. records_ is already an empty vector when the
// body runs, so the assignment has a valid target.
EdgeDescriptorVector::EdgeDescriptorVector(const EdgeDescriptors& source) { *this = source; }

EdgeDescriptorVector& EdgeDescriptorVector::operator=(const EdgeDescriptorVector& source) {
  records_ = source.records_;
  return *this;
}

// Reads the source through its virtual interface into a separate vector and swaps that in at the
// end, so the old records stay whole until every descriptor has been read. A negative count gives
// an empty vector.
EdgeDescriptorVector& EdgeDescriptorVector::operator=(const EdgeDescriptors& source) {
  if (&source == this) return *this;
  std::vector<EdgeDescriptor> copy(static_cast<size_t>(std::max(source.Count(), 0)));
  for (size_t index = 0; index < copy.size(); ++index) copy[index] = source.GetAt(static_cast<int>(index));
  records_ = std::move(copy);
  return *this;
}

// An index out of range yields a default descriptor instead of failing, so a caller that must tell
// the two apart has to check Count first.
EdgeDescriptor EdgeDescriptorVector::GetAt(int index) const {
  if (index < 0 || index >= Count()) return EdgeDescriptor{};
  return records_[static_cast<size_t>(index)];
}

// An index out of range is ignored without a sign to the caller. The vector does not grow to take
// it.
void EdgeDescriptorVector::SetAt(int index, const EdgeDescriptor& descriptor) {
  if (index >= 0 && index < Count()) records_[static_cast<size_t>(index)] = descriptor;
}

// --- moving ------------------------------------------------------------------

void CComponent::Transform(const mirova::geometry::CTransform& transform) {
  if (transform.IsIdentity()) return;
  // The transformer takes the entities as one vector, so they are collected first and moved
  // together in a single Apply, not one at a time during the walk.
  std::vector<CEntity*> live;
  entities_.ForEach([&](CDrawingElement* element) {
    if (element != nullptr) live.push_back(element);
  });
  EntitySetTransformer transformer(live);
  transformer.Apply(transform);
  // The cached bounds describe the old positions, so they are dropped once the entities have
  // moved.
  InvalidateBounds();
}

void CComponent::TransformEntities() {
  if (!pendingTransform_.IsIdentity()) {
    // Only the contents move: for a definition the stored transform is the
    // frame its old archive kept them in, and the instances already place
    // the definition's own frame.
    CComponent::Transform(pendingTransform_);
    // Clearing the pending transform after use makes the method safe to repeat: a second call
    // finds the identity and does not move the contents again.
    pendingTransform_.SetIdentity();
  }
  // Only a component that owns a definition list goes further. Each listed definition applies its
  // own pending transform first and resets its insertion point after that.
  if (definitions_ == nullptr) return;
  for (int index = 0; index < definitions_->Count(); ++index) {
    CComponentDefinition* definition = definitions_->GetDefinition(index);
    if (definition == nullptr || definition == this) continue;
    definition->TransformEntities();
    definition->ResetInsertionPoint();
  }
}

// --- building from a mesh ----------------------------------------------------

bool CComponent::BuildFromMesh(const mirova::geometry::CPoint3d* points, int pointCount, const MeshFace* faces,
                               int faceCount, bool mergeVertices) {
  using namespace component_geometry_detail;
  // Building needs an empty component. This and the two argument checks below come before anything
  // is created, so a false result leaves the component unchanged.
  if (!IsEmpty()) return false;
  if (pointCount < 0 || (pointCount > 0 && points == nullptr)) return false;
  if (faceCount < 0 || (faceCount > 0 && faces == nullptr)) return false;

  COctree octree;
  // The vector runs parallel to points, so a polygon index addresses both. With merging, several
  // slots may hold the same vertex; without it, each slot has its own.
  std::vector<CVertex*> vertices(static_cast<size_t>(pointCount));
  for (int index = 0; index < pointCount; ++index)
    vertices[index] = mergeVertices ? octree.FindOrCreateVertex(points[index]) : new CVertex(points[index]);

  for (int f = 0; f < faceCount; ++f) {
    const MeshFace& record = faces[f];
    const MeshPolygon* polygon = record.polygon;
    // A bad polygon is skipped and not reported. The method still returns true, so a true result
    // does not mean that every record became a face.
    if (polygon == nullptr || polygon->vertexCount <= 0 || polygon->indices == nullptr) continue;
    const int n = polygon->vertexCount;
    // A polygon naming a point the mesh does not have is not built.
    bool inRange = true;
    for (int k = 0; k < n; ++k) inRange = inRange && polygon->indices[k] >= 0 && polygon->indices[k] < pointCount;
    if (!inRange) continue;
    const int descriptorCount = polygon->edgeDescriptors != nullptr ? polygon->edgeDescriptors->Count() : 0;

    std::vector<CPoint3d> corners;
    std::vector<CEdge*> edges;
    for (int k = 0; k < n; ++k) {
      CVertex* from = vertices[polygon->indices[k]];
      // The modulo closes the ring: in a polygon of 4 corners the side k = 3 runs from corner 3
      // back to corner (3 + 1) % 4 = 0.
      CVertex* to = vertices[polygon->indices[(k + 1) % n]];
      // Two neighbouring corners can land on one vertex, through a repeated index or through
      // merging. Such a side has no length and yields neither a corner nor an edge.
      if (from == to) continue;
      corners.push_back(from->GetPosition());
      CEdge* edge = from->FindEdgeTo(to);
      // Reusing an edge that already joins the two vertices is what lets neighbouring polygons
      // share it. An edge held by another parent does not count, since this component needs its
      // own.
      if (edge == nullptr || edge->GetParent() != this) {
        edge = new CEdge(from, to);
        AddEntity(edge);
      }
      const int j = static_cast<int>(edges.size());
      edges.push_back(edge);
      // Sides beyond the end of the descriptor list keep the flags and layer the edge already has.
      // On a shared edge, the polygon handled last decides.
      if (j < descriptorCount) {
        const EdgeDescriptor descriptor = polygon->edgeDescriptors->GetAt(j);
        edge->SetFlagBit3(descriptor.soft != 0);
        edge->SetHidden(descriptor.hidden != 0);
        edge->SetSmooth(descriptor.smooth != 0);
        if (IsKnownLayer(this, descriptor.layer)) edge->SetLayer(descriptor.layer);
      }
    }

    CPlane3d plane;
    // When no plane fits the corners, the face is left out, but the edges added above remain in
    // the component.
    if (!mirova::geometry::FitPlaneToPoints(plane, static_cast<int>(corners.size()), corners.data())) continue;
    auto* face = new CFace(static_cast<int>(edges.size()), edges.data(), plane);
    AddEntity(face);
    // The face is turned before it is painted, so record.front and record.back refer to the sides
    // as they lie after the reversal.
    if (record.reverse != 0) face->Reverse();
    if (IsKnownLayer(this, record.layer)) face->SetLayer(record.layer);
    PaintSide(face, record.front, true, points, pointCount);
    PaintSide(face, record.back, false, points, pointCount);
  }

  octree.Clear(false);
  // Without merging the vertices were made one a point; those no edge took
  // would otherwise never be freed.
  if (!mergeVertices)
    for (CVertex* vertex : vertices)
      if (vertex != nullptr && !vertex->HasEdges()) vertex->Erase();
  return true;
}

// --- merging coplanar faces --------------------------------------------------

bool CComponent::FacesShareTextureMapping(CFace* first, CFace* second) {
  using namespace component_geometry_detail;
  const CFaceTextureCoords* a = CFaceTextureCoords::FromEntity(first);
  const CFaceTextureCoords* b = CFaceTextureCoords::FromEntity(second);
  // A face without texture coordinates matches only another one without them. If just one of the
  // two has them, the mappings differ.
  if (a == nullptr || b == nullptr) return a == nullptr && b == nullptr;
  std::vector<CPoint3d> positions;
  // The outer corners of the first face serve as test points for both faces. The second face's
  // projection is evaluated there too, even beyond its own outline.
  if (CLoop* outer = first->GetOuterLoop()) {
    std::unique_ptr<CEnumVertex> vertices(outer->NewVertexEnumerator());
    for (CVertex* vertex = nullptr; vertices->Next(vertex);)
      if (vertex != nullptr) positions.push_back(vertex->GetPosition());
  }
  return SideMatches(first, second, true, positions) && SideMatches(first, second, false, positions);
}

// Sets the slot to null instead of removing it, because MergeCoplanarFaces walks the vector by
// index while edges disappear. Removing a slot would shift the later ones and make the walk skip a
// candidate.
void CComponent::OnEntityErased(CEntity* entity) {
  if (entity == nullptr) return;
  auto found = std::find(mergeCandidates_.begin(), mergeCandidates_.end(), entity);
  if (found != mergeCandidates_.end()) *found = nullptr;
}

void CComponent::MergeCoplanarFaces(bool allDefinitions, bool recursive) {
  using namespace component_geometry_detail;
  mergeCandidates_.clear();
  entities_.ForEach([&](CDrawingElement* element) {
    if (element == nullptr || element->GetType() != EntityType::kEdge) return;
    auto* edge = static_cast<CEdge*>(element);
    // An edge with one use borders a single face, and one with three or more has no single pair to
    // join, so two uses are required.
    if (edge->GetUseCount() != 2) return;
    CFace* first = nullptr;
    CFace* second = nullptr;
    if (!edge->GetCoplanarFacePair(first, second, true) || first == nullptr || second == nullptr) return;
    // Materials must agree on both sides, front with front and back with back, since the merged
    // face can keep just one of each.
    if (first->GetMaterial() == second->GetMaterial() && first->GetBackMaterial() == second->GetBackMaterial())
      mergeCandidates_.push_back(edge);
  });

  {
    // The watch lives in its own block, so it is gone before the candidate list is cleared below.
    // It must exist during the loop, because erasing one edge can take other candidates with it.
    MergeWatch watch(this);
    for (size_t index = 0; index < mergeCandidates_.size(); ++index) {
      CEdge* edge = mergeCandidates_[index];
      if (edge == nullptr) continue;
      // The count was 2 when the edge was collected, but earlier erasures in this loop may have
      // changed it. Such an edge is erased without the texture, layer and plane tests.
      if (edge->GetUseCount() != 2) {
        edge->EraseFromComponent(this);
        continue;
      }
      CEdgeUse* use = edge->GetFirstUse();
      CEdgeUse* partner = use != nullptr ? use->GetPartner() : nullptr;
      CFace* face1 = use != nullptr ? use->GetFace() : nullptr;
      CFace* face2 = partner != nullptr ? partner->GetFace() : nullptr;
      if (face1 == nullptr || face2 == nullptr || !FacesShareTextureMapping(face1, face2)) continue;
      CLayer* tag1 = face1->GetLayer();
      CLayer* tag2 = face2->GetLayer();
      // One face on a hidden layer is enough to keep the edge, so visible and hidden geometry are
      // not joined. A face without a layer passes this test.
      if ((tag1 != nullptr && tag1->IsHidden()) || (tag2 != nullptr && tag2->IsHidden())) continue;
      std::vector<CPoint3d> positions;
      CollectFacePositions(face1, positions);
      CollectFacePositions(face2, positions);
      CPlane3d plane;
      // The pair test at collection looked at the faces as they were then. Earlier merges may have
      // enlarged them, so the vertices of both are fitted to one plane again before the edge goes.
      if (mirova::geometry::FitPlaneToPoints(plane, static_cast<int>(positions.size()), positions.data()))
        edge->EraseFromComponent(this);
    }
  }
  mergeCandidates_.clear();

  if (recursive)
    RunOnDefinitions(this, allDefinitions, [](CComponentDefinition* definition) {
      // Both arguments are false because the target list already holds the definitions to handle.
      // Recursing again would repeat the work for nested ones.
      definition->MergeCoplanarFaces(false, false);
    });
}

// --- orientation and marks ---------------------------------------------------

void CComponent::ClearFaceMarks() {
  entities_.ForEach([](CDrawingElement* element) {
    if (element != nullptr && element->GetType() == EntityType::kFace) element->SetVisitMark(0);
  });
}

void CComponent::OrientFaces(bool allDefinitions, bool recursive) {
  using namespace component_geometry_detail;
  const std::vector<CFace*> faces = FacesOf(this);
  for (CFace* face : faces) face->SetVisitMark(0);
  // 0x400 in the mark bits: reached by the flood fill already.
  constexpr int kOriented = 1;
  std::vector<CFace*> stack;
  // Each unmarked face starts a new fill, so faces that are not connected to the first one get
  // their turn as separate groups.
  for (CFace* face : faces) {
    if (face->GetVisitMark() == kOriented) continue;
    stack.push_back(face);
    while (!stack.empty()) {
      CFace* next = stack.back();
      stack.pop_back();
      // Nothing in this loop sets the mark, so the fill relies on OrientNeighbours to mark the
      // faces it reaches and to push those still to be visited. The explicit stack keeps large
      // surfaces from deepening the call stack.
      next->OrientNeighbours(stack);
    }
  }
  if (recursive)
    RunOnDefinitions(this, allDefinitions, [](CComponentDefinition* definition) {
      definition->OrientFaces(false, false);
    });
}

// --- measuring -----------------------------------------------------------------

double CComponent::ComputeArea(IAreaFilter* filter, const mirova::geometry::CTransform* transform) {
  using namespace component_geometry_detail;
  double sum = 0.0;
  OrderedSetGuard<CDrawingElement*> walk(&entities_);
  CDrawingElement* element = nullptr;
  while (walk.Next(element)) {
    const int type = element->GetType();
    // Image placements match neither branch, so they add nothing to the sum.
    if (type == EntityType::kComponentInstance || type == EntityType::kGroup) {
      auto* instance = static_cast<CComponentInstance*>(element);
      CComponentDefinition* definition = instance->GetDefinition();
      // A definition placed inside itself would never end the sum.
      CComponent* inner = definition;
      if (definition == nullptr || inner == this || inner->collecting_) continue;
      // The outer transform stands on the left: a point of the definition goes first through the
      // instance's own placement and then through those around it.
      const CTransform placed = transform != nullptr ? *transform * instance->GetTransform() : instance->GetTransform();
      if (filter != nullptr) {
        // The filter sees the definition and then the instance while the contents are summed. The
        // two are popped in reverse order, so its stack is balanced again when the walk goes on.
        filter->Push(definition);
        filter->Push(instance);
      }
      // The flag marks definitions on the current path and is cleared on the way back. A second
      // placement of the same definition beside the first therefore still adds its area.
      inner->collecting_ = true;
      sum += inner->ComputeArea(filter, &placed);
      inner->collecting_ = false;
      if (filter != nullptr) {
        filter->Pop(instance);
        filter->Pop(definition);
      }
    } else if (type == EntityType::kFace) {
      auto* face = static_cast<CFace*>(element);
      // The filter judges single faces; its Push and Pop calls tell it which placements the face
      // is reached through.
      if (filter != nullptr && !filter->Accept(face)) continue;
      sum += face->ComputeArea(transform);
    }
  }
  return sum;
}

// --- curves ------------------------------------------------------------------

void CComponent::DissolveAllCurves() {
  auto dissolveIn = [](CComponent* component) {
    component->entities_.ForEach([](CDrawingElement* element) {
      if (element == nullptr || element->GetType() != EntityType::kEdge) return;
      auto* edge = static_cast<CEdge*>(element);
      // Curves are reached through the vertices at both ends of an edge, so a vertex shared by
      // several edges is asked more than once.
      if (CVertex* start = edge->GetStartVertex()) start->DissolveCurves();
      if (CVertex* end = edge->GetEndVertex()) end->DissolveCurves();
    });
  };
  dissolveIn(this);
  if (definitions_ != nullptr) {
    // A copy: dissolving may touch the list's members.
    std::vector<CComponentDefinition*> definitions;
    for (int index = 0; index < definitions_->Count(); ++index)
      if (CComponentDefinition* definition = definitions_->GetDefinition(index)) definitions.push_back(definition);
    for (CComponentDefinition* definition : definitions)
      if (definition != this) dissolveIn(definition);
  }
  // The load records are emptied once, after the component and its definitions have been handled.
  CurveLoadRegistry::GetRecords().DeleteAll();
}
