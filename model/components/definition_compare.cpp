// Comparing two definitions element by element.
#include <memory>
#include <vector>

#include "common/geometry/plane3d.h"
#include "common/geometry/point3d.h"
#include "common/geometry/tolerance.h"
#include "common/geometry/transform.h"
#include "common/utils/ustring.h"
#include "model/components/component.h"
#include "model/components/component_definition.h"
#include "model/components/component_instance.h"
#include "model/components/layer.h"
#include "model/core/entity_iterator.h"
#include "model/core/entity_type.h"
#include "model/core/layer_manager.h"
#include "model/core/vellomar_model.h"
#include "model/topology/edge.h"
#include "model/topology/edge_use.h"
#include "model/topology/face.h"
#include "model/topology/loop.h"
#include "model/topology/octree.h"
#include "model/topology/topology_enumerators.h"
#include "model/topology/vertex.h"

namespace definition_compare_detail {

using mirova::utils::mirova_ustring;

// Entities of these three types are cast to CComponentInstance in CompareContents, so a type added
// here must derive from it.
bool IsInstanceType(int type) {
  return type == EntityType::kComponentInstance || type == EntityType::kGroup || type == EntityType::kImage;
}

// Collects the pointers before the caller starts its work, so marking elements does not happen
// under a running iterator. Erased entities are left out, a missing iterator gives an empty list,
// and the pointers are borrowed.
std::vector<CEntity*> LiveEntities(CComponent* component) {
  std::vector<CEntity*> entities;
  std::unique_ptr<IEntityIterator> it(component->NewIterator());
  CEntity* entity = nullptr;
  while (it && it->Next(entity)) {
    if (entity != nullptr && !entity->IsErased()) entities.push_back(entity);
  }
  return entities;
}

std::vector<CFace*> FacesOf(const CEdge* edge) {
  std::vector<CFace*> faces;
  std::unique_ptr<CEnumFace> it(edge->NewFaceEnumerator());
  CFace* face = nullptr;
  while (it && it->Next(face)) {
    if (face != nullptr) faces.push_back(face);
  }
  return faces;
}

// A missing vertex matches nothing, not even another missing one. Both sides of the comparison are
// squared, which spares the root.
bool SamePosition(const CVertex* a, const CVertex* b) {
  return a != nullptr && b != nullptr &&
         a->GetPosition().DistanceSquared(b->GetPosition()) <= mirova::geometry::kToleranceSquared;
}

// The two loops walked in step from the two uses meet equal end points all
// the way round and close together.
bool LoopsMatch(CEdgeUse* first, CEdgeUse* second, int bound) {
  CEdgeUse* a = first;
  CEdgeUse* b = second;
  // The bound ends a walk that does not come back to its start, and running out counts as a
  // mismatch. A face with 4 edges passes a bound of 5, which allows six steps.
  for (int step = 0; step <= bound; ++step) {
    if (a == nullptr || b == nullptr || !SamePosition(a->GetEndVertex(), b->GetEndVertex())) return false;
    a = a->GetNext();
    b = b->GetNext();
    const bool aBack = a == first;
    const bool bBack = b == second;
    // Both loops must close on the same step: a triangle is back after three steps while a square
    // is not, so that pair fails here.
    if (aBack || bBack) return aBack && bBack;
  }
  return false;
}

bool FacesMatch(CEdge* edge, CFace* face, CEdge* found, CFace* candidate) {
  // The plane and the counts are settled first, as they are cheaper than walking a loop.
  if (!face->GetPlane().IsEqual(candidate->GetPlane(), true, mirova::geometry::kTolerance)) return false;
  if (face->GetEdgeCount() != candidate->GetEdgeCount()) return false;
  if (face->GetLoopCount() != candidate->GetLoopCount()) return false;
  // Only the loop that runs through this edge is walked. The face's other loops, such as holes,
  // come up through their own edges.
  CEdgeUse* use = edge->FindUseOnFace(face);
  CEdgeUse* other = found->FindUseOnFace(candidate);
  if (use == nullptr || other == nullptr) return false;
  return LoopsMatch(use, other, face->GetEdgeCount() + 1);
}

// A tag named so, unless one of that name exists already (null: the default
// tag takes the elements then).
CLayer* MakeTag(CLayerManager* manager, const mirova_ustring& name) {
  if (manager == nullptr || manager->FindLayerByName(name) != nullptr) return nullptr;
  return manager->CreateNamedLayer(name);
}

// Tallies for the report. The vertices count failed lookups, so a missing vertex shared by two
// edges adds 2, and faceCounts counts edges, not faces.
struct Counters {
  int vertices = 0;
  int edges = 0;
  int faceCounts = 0;
  int faces = 0;
  int instances = 0;
};

}  // namespace definition_compare_detail

// Asks whether each live edge and instance here, and the faces on those edges, has a counterpart
// in the other definition. The question is one-sided, so exchanging the two definitions can change
// the answer. Without marking, the walk ends at the first difference; with marking it goes on to
// the end so that everything gets its tag.
bool CComponentDefinition::CompareContents(CComponentDefinition* other, bool mark,
                                           mirova::utils::mirova_ustring* report) {
  using namespace definition_compare_detail;
  if (other == nullptr) return false;
  mirova_ustring header;
  CLayer* sameTag = nullptr;
  CLayer* diffTag = nullptr;
  CVellomarModel* model = GetModel();
  // Header and tags are prepared for marking alone; otherwise the tags stay null and are not used.
  if (mark && model != nullptr) {
    const mirova_ustring format =
        u"The following elements in component '%s' have no\n corresponding element in component '%s'\n";
    header.Format(format, GetName(), other->GetName());
    CComponent* root = model->GetRootComponent();
    CLayerManager* manager = root != nullptr ? root->GetLayerManager() : nullptr;
    sameTag = MakeTag(manager, GetName() + mirova_ustring(u"_same"));
    diffTag = MakeTag(manager, GetName() + mirova_ustring(u"_diff"));
  }

  // The other side's vertices by position, and its instances.
  COctree octree;
  std::vector<CComponentInstance*> otherInstances;
  // The vertices are gathered from edge ends, so a vertex shared by several edges is offered to
  // the tree more than once.
  for (CEntity* entity : LiveEntities(other)) {
    const int type = entity->GetType();
    if (type == EntityType::kEdge) {
      auto* edge = static_cast<CEdge*>(entity);
      if (edge->GetStartVertex() != nullptr) octree.Insert(edge->GetStartVertex());
      if (edge->GetEndVertex() != nullptr) octree.Insert(edge->GetEndVertex());
    } else if (IsInstanceType(type)) {
      otherInstances.push_back(static_cast<CComponentInstance*>(entity));
    }
  }

  Counters counters;
  bool equal = true;
  auto markSame = [&](CDrawingElement* element) {
    // The nested comparisons pass mark as false and so leave the elements of inner definitions
    // unchanged.
    if (!mark) return;
    element->SetHidden(false);
    element->SetLayer(sameTag);
  };
  // False when the walk ends here.
  auto markDiff = [&](CDrawingElement* element) {
    equal = false;
    if (!mark) return false;
    element->MarkDifferent(diffTag, report, header);
    return true;
  };
  // Leads from a vertex here to the other side's vertex at that position, or to null when there is
  // none.
  auto findVertex = [&](const CVertex* vertex) -> CVertex* {
    if (vertex == nullptr) return nullptr;
    COctree::Node* node = octree.Find(vertex->GetPosition());
    return node != nullptr ? node->vertex : nullptr;
  };

  for (CEntity* entity : LiveEntities(this)) {
    const int type = entity->GetType();
    if (IsInstanceType(type)) {
      auto* instance = static_cast<CComponentInstance*>(entity);
      bool matched = false;
      for (CComponentInstance* candidate : otherInstances) {
        // The placement is compared before the contents, which keeps the recursion to candidates
        // in the same place.
        if (!candidate->GetTransform().IsEqual(instance->GetTransform(), mirova::geometry::kTolerance)) continue;
        CComponentDefinition* mine = instance->GetDefinition();
        CComponentDefinition* theirs = candidate->GetDefinition();
        if (mine == nullptr || theirs == nullptr) {
          // Two instances that both lack a definition match; if just one lacks it, the candidate
          // is passed over.
          if (mine != theirs) continue;
        } else if (!mine->CompareContents(theirs, false, nullptr)) {
          continue;
        }
        matched = true;
        break;
      }
      if (matched) {
        markSame(instance);
      } else {
        ++counters.instances;
        if (!markDiff(instance)) return false;
      }
      continue;
    }
    // Faces are not taken from this list; they are reached through their edges below.
    if (type != EntityType::kEdge) continue;

    auto* edge = static_cast<CEdge*>(entity);
    CVertex* start = findVertex(edge->GetStartVertex());
    CVertex* end = findVertex(edge->GetEndVertex());
    if (start == nullptr || end == nullptr) {
      // One edge can add 2 here, when neither end has a counterpart.
      counters.vertices += (start == nullptr ? 1 : 0) + (end == nullptr ? 1 : 0);
      if (!markDiff(edge)) return false;
      continue;
    }
    // Both vertices belong to the other side by now, so the edge found between them does too.
    CEdge* found = start->FindEdgeTo(end);
    if (found == nullptr) {
      ++counters.edges;
      if (!markDiff(edge)) return false;
      continue;
    }
    // An edge that bounds one face here and two there ends here, before its faces are compared.
    if (found->GetUseCount() != edge->GetUseCount()) {
      ++counters.faceCounts;
      if (!markDiff(edge)) return false;
      continue;
    }
    // The edge counts as the same from here on, even if one of its faces turns out to differ.
    markSame(edge);
    const std::vector<CFace*> candidates = FacesOf(found);
    // A face comes up once for each edge that gets this far, so a single unmatched square can add
    // 4 to the count.
    for (CFace* face : FacesOf(edge)) {
      bool matched = false;
      for (CFace* candidate : candidates) {
        if (FacesMatch(edge, face, found, candidate)) {
          matched = true;
          break;
        }
      }
      if (matched) {
        markSame(face);
      } else {
        ++counters.faces;
        if (!markDiff(face)) return false;
      }
    }
  }

  // Without marking, this point is reached when nothing differed, so the counts are all zero and
  // no line is added.
  if (report != nullptr) {
    auto line = [&](int count, const char16_t* format) {
      if (count == 0) return;
      mirova_ustring text;
      text.Format(mirova_ustring(format), count);
      *report += text;
    };
    line(counters.vertices, u"%5d non-matching vertices\n");
    line(counters.edges, u"%5d non-matching edges\n");
    line(counters.faceCounts, u"%5d edges that bound a different number of faces\n");
    line(counters.faces, u"%5d non-matching faces (edges or loops)\n");
    line(counters.instances, u"%5d non-matching instances/groups\n");
    // The closing blank line also follows text that the report already held on entry.
    if (!report->empty()) *report += u"\n";
  }
  // The tree holds the other side's vertices; it owns none of them.
  octree.Clear(true);
  return equal;
}
