/*
 * Moves a set of entities in two stages that share affected_, carried_, followers_ and
 * annotations_. Collect fills these from the given set, and Run then moves what they hold:
 * instances, vertices and other geometry first, dimensions and texts last. Run collects by itself
 * while affected_ is empty, so a set changed after a run needs Reset, Assign or Collect before the
 * next one. SetMode has to come before collecting, because its carry flag decides whether carried_
 * and followers_ are filled.
 */
#include "model/topology/entity_set_transformer.h"

#include <algorithm>

#include "common/geometry/transform.h"
#include "common/geometry/vector3d.h"
#include "model/components/component.h"
#include "model/components/component_definition.h"
#include "model/components/component_instance.h"
#include "model/core/active_model.h"
#include "model/core/drawing_element.h"
#include "model/core/entity_type.h"
#include "model/core/relationship.h"
#include "model/core/vellomar_model.h"
#include "model/styles/dimension.h"
#include "model/styles/text.h"
#include "model/topology/curve.h"
#include "model/topology/edge.h"
#include "model/topology/vertex.h"

using mirova::geometry::CPoint3d;
using mirova::geometry::CTransform;
using mirova::geometry::CVector3d;

namespace {

CComponentInstance* AsInstance(CEntity* entity) {
  return entity != nullptr && entity->IsKindOf(&CComponentInstance::classCComponentInstance)
             ? static_cast<CComponentInstance*>(entity)
             : nullptr;
}

bool IsAnnotation(CEntity* entity) {
  return entity != nullptr &&
         (entity->IsKindOf(&CDimension::classCDimension) || entity->IsKindOf(&CText::classCText));
}

// The instance the entity hangs on: the first entity of the first
// relationship that names it second, when that is an instance.
CComponentInstance* HostInstanceOf(CEntity* entity, bool onlyWhenSingle) {
  std::vector<CRelationship*> relationships;
  entity->CollectRelationshipsTo(relationships);
  // With onlyWhenSingle, an entity named second by two relationships has no host, since neither
  // can be preferred.
  if (relationships.empty() || (onlyWhenSingle && relationships.size() != 1)) return nullptr;
  return relationships.front() != nullptr ? AsInstance(relationships.front()->GetFirst()) : nullptr;
}

}  // namespace

void EntitySetTransformer::Reset() {
  // The mode and the options stay as they were; ResetOptions puts those back.
  Clear();
  affected_.Clear();
  carried_.Clear();
  followers_.clear();
  annotations_.clear();
}

void EntitySetTransformer::Assign(const std::vector<CEntity*>& entities) {
  Reset();
  InsertVector(entities);
}

void EntitySetTransformer::Assign(const CEntitySet& entities) {
  Reset();
  InsertAll(entities);
}

void EntitySetTransformer::Assign(CEntity* entity) {
  Reset();
  Insert(entity);
}

bool EntitySetTransformer::SetMode(int mode) {
  mode_ = mode;
  // Worked out afresh for each mode, so going from 3 to 1 turns carrying off again.
  carryAttachedInstances_ = mode == 3 || mode == 4;
  return carryAttachedInstances_;
}

void EntitySetTransformer::ResetOptions() {
  mode_ = 0;
  carryAttachedInstances_ = false;
  skipLoadedInstances_ = true;
  reshapeCurves_ = true;
}

void EntitySetTransformer::Collect(bool carry) {
  affected_.Clear();
  carried_.Clear();
  followers_.clear();
  CEntitySet givenInstances;
  for (CEntity* entity : *this) {
    if (entity == nullptr) continue;
    // What would be erased with an entity is taken as what moves with it. A vertex shared by two
    // given edges enters the set once and so moves once.
    entity->CollectForErase(&affected_);
    if (AsInstance(entity) != nullptr) givenInstances.Insert(entity);
  }
  // Given annotations get their code before the attached ones, as the count test lets the first
  // code stand.
  for (CEntity* entity : *this)
    if (IsAnnotation(entity) && annotations_.count(entity) == 0)
      annotations_[entity] =
          affected_.Contains(entity) ? AnnotationMove::kGivenWithGeometry : AnnotationMove::kGivenAlone;
  for (CEntity* entity : affected_)
    if (IsAnnotation(entity) && annotations_.count(entity) == 0) annotations_[entity] = AnnotationMove::kAttached;
  if (!carry) return;

  // An instance that was pulled in without being given is a carried one. Given instances take the
  // whole transform, scaling included.
  for (CEntity* entity : affected_)
    if (AsInstance(entity) != nullptr && !givenInstances.Contains(entity)) carried_.Insert(entity);
  // With skipping off, a given instance whose definition names a source it was loaded from is
  // carried too, and so keeps its size.
  if (!skipLoadedInstances_)
    for (CEntity* entity : givenInstances) {
      CComponentDefinition* definition = AsInstance(entity)->GetDefinition();
      if (definition != nullptr && !definition->GetLoadedFrom().empty()) carried_.Insert(entity);
    }
  // Instances glued to a carried instance ride on it rather than on the
  // geometry.
  std::vector<CComponentInstance*> riders;
  // Riders are gathered first and removed afterwards: the loop walks carried_, and with C on B on
  // A the test for C must still find B there.
  for (CEntity* entity : carried_) {
    CComponentInstance* host = HostInstanceOf(entity, false);
    if (host != nullptr && carried_.Contains(host)) riders.push_back(AsInstance(entity));
  }
  for (CComponentInstance* rider : riders) {
    carried_.Remove(rider);
    // Left in affected_, a rider would be moved on its own and again with its host.
    affected_.Remove(rider);
  }
  for (CComponentInstance* rider : riders) {
    CEntitySet visited;
    CEntity* at = rider;
    // Climbs from host to host until one is still carried. With C on B on A, C passes B, itself a
    // rider, and both end up as followers of A. A second visit to the same entity ends the climb,
    // so a ring of hosts cannot loop forever.
    while (visited.Insert(at)) {
      CComponentInstance* host = HostInstanceOf(at, true);
      if (host == nullptr) break;
      if (carried_.Contains(host)) {
        followers_[host].push_back(rider);
        break;
      }
      at = host;
    }
  }
}

void EntitySetTransformer::Apply(const CTransform& transform) { Run(transform, CTransform(), nullptr); }

void EntitySetTransformer::ApplyWithView(const CTransform& transform, IDesignView* view) {
  Run(transform, CTransform(), view);
}

// A carried instance keeps its size and square axes whatever the transform
// does to the geometry it sits on.
void EntitySetTransformer::MoveInstance(CComponentInstance* instance, const CTransform& transform) {
  // The scale has to be read before the transform changes it, to be put back afterwards.
  const CVector3d scale = instance->GetTransform().GetScaleFactors();
  instance->Transform(transform);
  instance->SetScaleFactors(scale.x, scale.y, scale.z);
  instance->MakeOrthogonal();
}

void EntitySetTransformer::MoveVertex(CVertex* vertex, const CTransform& transform) {
  const CPoint3d old = vertex->GetPosition();
  const CPoint3d now = transform.TransformPoint(old);
  std::vector<CEdge*> edges;
  // The edges are copied out first, so the walk does not depend on the vertex's own list while
  // curves are reshaped.
  for (int i = 0; i < vertex->GetEdgeCount(); ++i) edges.push_back(vertex->GetEdgeAt(i));
  std::vector<CCurve*> handled;
  for (CEdge* edge : edges) {
    // An affected edge moves as a whole and needs no reshaping. A curve shared by several edges is
    // told of the move once.
    if (edge == nullptr || affected_.Contains(edge)) continue;
    CCurve* curve = edge->GetCurve();
    if (curve == nullptr || std::find(handled.begin(), handled.end(), curve) != handled.end()) continue;
    // The curve puts its vertices, this one included, where they belong.
    curve->EndMoved(vertex, old, now);
    handled.push_back(curve);
  }
  // When a curve was reshaped it has already placed the vertex, and transforming it here would
  // move it twice.
  if (handled.empty()) vertex->Transform(transform);
}

void EntitySetTransformer::Run(const CTransform& transform, const CTransform& screenTransform, IDesignView* view) {
  if (affected_.IsEmpty()) Collect(carryAttachedInstances_);
  std::vector<CEntity*> entities;
  affected_.ToVector(entities);
  for (CEntity* entity : entities) {
    if (entity == nullptr || annotations_.count(entity) != 0) continue;
    if (CComponentInstance* instance = AsInstance(entity)) {
      if (!carryAttachedInstances_ || !carried_.Contains(instance)) {
        instance->Transform(transform);
      } else {
        const CTransform old = instance->GetTransform();
        MoveInstance(instance, transform);
        const auto found = followers_.find(instance);
        if (found != followers_.end()) {
          // The step is what the host really did once its scale was restored. When a scaling by 2
          // about the origin takes a host from x=10 to x=20, the step is a shift by 10, and a
          // follower at x=12 lands at 22, not 24.
          const CTransform step = instance->GetTransform() * old.Inverse();
          for (CComponentInstance* follower : found->second) {
            MoveInstance(follower, step);
            follower->ReleaseRelatedDrawingCaches();
          }
        }
      }
    } else if (reshapeCurves_ && entity->GetType() == EntityType::kVertex) {
      MoveVertex(static_cast<CVertex*>(entity), transform);
    } else {
      entity->Transform(transform);
    }
    // Openings and glued geometry follow what moved.
    if (entity->IsDrawingElement()) static_cast<CDrawingElement*>(entity)->ReleaseRelatedDrawingCaches();
  }
  for (const auto& [entity, code] : annotations_) {
    if (entity->IsKindOf(&CDimension::classCDimension))
      static_cast<CDimension*>(entity)->TransformWithMode(transform, mode_, code);
    else if (entity->IsKindOf(&CText::classCText)) {
      auto* text = static_cast<CText*>(entity);
      text->TransformWithMode(text->HasLeader() ? transform : screenTransform, code, view);
    }
  }
  CVellomarModel* model = g_activeModel;
  CComponent* active = model != nullptr ? model->GetActiveComponent() : nullptr;
  if (active != nullptr && active->IsKindOf(&CComponentDefinition::classCComponentDefinition))
    active->ReleaseRelatedDrawingCaches();
}
