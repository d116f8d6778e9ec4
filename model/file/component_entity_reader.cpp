#include "model/file/component_entity_reader.h"

#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "common/utils/parallel_parts.h"
#include "model/core/attribute.h"
#include "model/core/attribute_container.h"
#include "model/file/future_drawing_element.h"
#include "model/file/qdx_tagged_archive_reader.h"
#include "model/core/entity_set.h"
#include "model/file/qdx_tags.h"
#include "model/file/record_links.h"
#include "model/styles/dimension.h"
#include "model/styles/text.h"
#include "model/topology/curve.h"
#include "model/topology/edge.h"
#include "model/topology/edge_use.h"
#include "model/topology/face.h"
#include "model/topology/loop.h"
#include "model/topology/vertex.h"

using componentkinds::EntityKind;
using componentkinds::Kind;

bool ComponentEntityReader::ReadTaggedEntities(QdxTaggedArchiveReader& reader, uint16_t tag) {
  if (tag == QdxTag::ComponentEndOfElementsSentinel) {
    sentinel_ = true;
    return true;
  }
  const Kind kind = componentkinds::FindKindOfBlock(tag);
  if (kind == componentkinds::kKindCount) {
    if (sentinel_) return false;
    return ReadUnknownKind(reader, tag);
  }
  const EntityKind& entry = componentkinds::GetKind(kind);
  mirova::utils::LargeVector<CEntity*>& list = lists_[kind];
  reader.BeginTag(tag);
  // The records of a mesh are read in parts on the threads there are while
  // they can be; a record a part could not read is read here, and the
  // parts go on after it.
  bool inParts = componentkinds::ReadsInParts(kind, reader);
  uint16_t child = 0;
  for (;;) {
    if (inParts) inParts = componentkinds::ReadRecordsInParts(reader, kind, list, inParts_);
    if (!reader.NextChild(tag, child)) break;
    if (child != entry.recordTag) continue;
    // Listed before it is read, so that one failing half-way goes too.
    CEntity* entity = entry.create();
    list.push_back(entity);
    entry.read(entity, reader);
  }
  reader.EndTag(tag);
  return true;
}

bool ComponentEntityReader::ReadUnknownKind(QdxTaggedArchiveReader& reader, uint16_t tag) {
  bool placeheld = false;
  reader.BeginTag(tag);
  uint16_t record = 0;
  while (reader.NextChild(tag, record)) {
    reader.BeginTag(record);
    uint16_t first = 0;
    if (reader.NextChild(record, first) && first == QdxTag::DrawingElement) {
      auto* placeholder = new FutureDrawingElement;
      try {
        // Its attributes would go with it and leave their ids naming freed
        // objects: they stay unread, and a reference to them is refused.
        placeholder->ReadTagged(reader, false);
      } catch (...) {
        placeholder->Erase();
        throw;
      }
      // Only an id the placeholder took is forgotten: one read first by
      // another entity of a damaged file stays that entity's.
      if (const uint64_t id = placeholder->GetPersistentId();
          id != 0 && reader.ResolveReference(id) == static_cast<CEntity*>(placeholder))
        reader.ForgetObjectID(id);
      placeholder->Erase();
      placeheld = true;
    }
    reader.SkipToEndOfTag(record);
  }
  reader.SkipToEndOfTag(tag);
  return placeheld;
}

void ComponentEntityReader::SettleCurves(QdxTaggedArchiveReader& reader) {
  CountCurveEdges(&reader);
  curvesSettled_ = true;
}

void ComponentEntityReader::CountCurveEdges(QdxTaggedArchiveReader* refuse) {
  std::unordered_map<CCurve*, int32_t> named;
  for (Kind kind : {componentkinds::kCurves, componentkinds::kArcCurves})
    for (CEntity* entity : lists_[kind]) named.emplace(static_cast<CCurve*>(entity), 0);
  // A mesh's millions of edges name no curve: those that do are found in
  // parts on the threads there are, in order.
  const mirova::utils::LargeVector<CEntity*>& edges = lists_[componentkinds::kEdges];
  const std::vector<CEdge*> curved = mirova::utils::PickInParts<CEdge>(edges.size(), [&](size_t index) {
    auto* edge = static_cast<CEdge*>(edges[index]);
    return edge->GetCurve() != nullptr ? edge : nullptr;
  });
  for (CEdge* edge : curved) {
    CCurve* curve = edge->GetCurve();
    if (const auto found = named.find(curve); found != named.end()) {
      ++found->second;
      continue;
    }
    if (refuse != nullptr) refuse->Fail("Cast attempt to wrong entity type");
    edge->DetachCurve(curve);
  }
  for (const auto& [curve, count] : named) curve->SetEdgeCount(count);
  if (refuse == nullptr) return;
  for (const auto& [curve, count] : named) {
    if (count == 0) continue;
    const CEdge* first = curve->GetFirstEdge();
    const CEdge* last = curve->GetLastEdge();
    if (first == nullptr || last == nullptr || first->GetCurve() != curve || last->GetCurve() != curve)
      refuse->Fail("Cast attempt to wrong entity type");
  }
}

namespace {

// The entities of a list that pass the test, in the list's order: a mesh's
// lists hold millions, each looked at once in parts on the threads there are.
template <class Test>
std::vector<CEntity*> EntitiesThat(const mirova::utils::LargeVector<CEntity*>& list, Test test) {
  return mirova::utils::PickInParts<CEntity>(list.size(),
                                             [&](size_t index) { return test(list[index]) ? list[index] : nullptr; });
}

void AddRing(CLoop* loop, std::unordered_set<const void*>& out) {
  out.insert(static_cast<CEntity*>(loop));
  loop->ForEachEdgeUse([&](CEdgeUse* use) {
    out.insert(static_cast<CEntity*>(use));
    return true;
  });
}

// The entity's attribute container and the attributes in it, with theirs:
// they go with the entity, and their ids must not name them after.
void AddAttributes(const CEntity* entity, std::unordered_set<const void*>& out) {
  CAttributeContainer* container = entity->GetAttributeContainer();
  if (container == nullptr || !out.insert(static_cast<CEntity*>(container)).second) return;
  for (int index = 0; index < container->GetCount(); ++index) {
    if (CAttribute* attribute = container->GetAt(index);
        attribute != nullptr && out.insert(static_cast<CEntity*>(attribute)).second)
      AddAttributes(attribute, out);
  }
}

// Everything that goes with the entities: they and their attributes.
std::unordered_set<const void*> WithAttributes(const std::unordered_set<const void*>& entities) {
  std::unordered_set<const void*> all(entities);
  for (const void* entity : entities) AddAttributes(static_cast<const CEntity*>(entity), all);
  return all;
}

}  // namespace

void ComponentEntityReader::DiscardUnclaimed(QdxTaggedArchiveReader& reader) {
  // Settled curves keep their counts: nothing reads or links an edge after.
  if (!curvesSettled_) CountCurveEdges(nullptr);
  if (reader.IsCollecting()) return;
  std::vector<CCurve*> curves;
  for (Kind kind : {componentkinds::kCurves, componentkinds::kArcCurves}) {
    for (CEntity* entity : lists_[kind]) {
      auto* curve = static_cast<CCurve*>(entity);
      if (curve->GetEdgeCount() == 0) curves.push_back(curve);
    }
  }
  auto unowned = [](const CEntity* entity) { return entity->CEntity::GetParent() == nullptr; };
  std::vector<CFace*> faces;
  for (CEntity* entity : EntitiesThat(lists_[componentkinds::kFaces], unowned)) faces.push_back(static_cast<CFace*>(entity));
  std::vector<CLoop*> loops;
  for (CEntity* entity : lists_[componentkinds::kLoops]) loops.push_back(static_cast<CLoop*>(entity));
  std::vector<CVertex*> bare;
  for (CEntity* entity : EntitiesThat(lists_[componentkinds::kVertices],
                                      [](const CEntity* vertex) { return !static_cast<const CVertex*>(vertex)->HasEdges(); }))
    bare.push_back(static_cast<CVertex*>(entity));
  std::vector<CEdge*> edges;
  std::unordered_set<const CEdge*> edgeSet;
  for (CEntity* entity : EntitiesThat(lists_[componentkinds::kEdges], unowned)) {
    edges.push_back(static_cast<CEdge*>(entity));
    edgeSet.insert(static_cast<CEdge*>(entity));
  }
  // Elements without topology go alone when no component took them;
  // instances leave their definitions as they go.
  std::vector<CEntity*> loose;
  for (Kind kind : {componentkinds::kInstances, componentkinds::kGroups, componentkinds::kImages,
                    componentkinds::kConstructionLines, componentkinds::kConstructionPoints,
                    componentkinds::kCustomControlPoints, componentkinds::kPolylines, componentkinds::kSectionPlanes})
    for (CEntity* entity : lists_[kind])
      if (entity->CEntity::GetParent() == nullptr) loose.push_back(entity);
  // Annotations that no component took go first, taking their registrations
  // with what they name before any of it goes.
  std::vector<CEntity*> annotations;
  std::vector<CEntity*> kept;
  for (Kind kind : {componentkinds::kTexts, componentkinds::kDimensionsLinear, componentkinds::kDimensionsRadial})
    for (CEntity* entity : lists_[kind])
      (entity->CEntity::GetParent() == nullptr ? annotations : kept).push_back(entity);
  for (auto& list : lists_) list.clear();
  if (!annotations.empty()) {
    reader.ForgetObjects(WithAttributes(std::unordered_set<const void*>(annotations.begin(), annotations.end())));
    for (CEntity* annotation : annotations) annotation->Erase();
  }
  if (curves.empty() && faces.empty() && loops.empty() && bare.empty() && edges.empty() && loose.empty()) return;

  // Everything that goes, found before anything goes.
  std::unordered_set<const void*> going;
  for (CCurve* curve : curves) going.insert(static_cast<CEntity*>(curve));
  for (CFace* face : faces) {
    going.insert(static_cast<CEntity*>(face));
    for (int index = 0; index < face->GetLoopCount(); ++index) AddRing(face->GetLoopAt(index), going);
  }
  for (CLoop* loop : loops) AddRing(loop, going);
  for (CVertex* vertex : bare) going.insert(static_cast<CEntity*>(vertex));
  for (CEntity* entity : loose) going.insert(entity);
  for (CEdge* edge : edges) {
    going.insert(static_cast<CEntity*>(edge));
    // A curve may go with the edge, or lose it and stay: either way later
    // records must not reach it.
    if (CCurve* curve = edge->GetCurve()) going.insert(static_cast<CEntity*>(curve));
    CEdgeUse* first = edge->GetFirstUse();
    CEdgeUse* use = first;
    for (int walked = 0; use != nullptr && walked < kMaxRingWalk; ++walked) {
      going.insert(static_cast<CEntity*>(use));
      use = use->GetPartner();
      if (use == first) break;
    }
    // A vertex goes with its last edge.
    for (CVertex* vertex : {edge->GetStartVertex(), edge->GetEndVertex()}) {
      if (vertex == nullptr) continue;
      bool allGoing = true;
      for (int index = 0; allGoing && index < vertex->GetEdgeCount(); ++index)
        allGoing = edgeSet.contains(vertex->GetEdgeAt(index));
      if (allGoing) going.insert(static_cast<CEntity*>(vertex));
    }
  }
  reader.ForgetObjects(WithAttributes(going));

  // The annotations that stay let go of what goes: without a model's
  // back-reference map nothing would tell them.
  if (!kept.empty()) {
    CEntitySet goingSet;
    for (const void* entity : going) goingSet.Insert(static_cast<CEntity*>(const_cast<void*>(entity)));
    for (CEntity* annotation : kept) {
      if (auto* text = dynamic_cast<CText*>(annotation)) text->DetachErasedReferences(&goingSet, {});
      if (auto* dimension = dynamic_cast<CDimension*>(annotation)) dimension->DetachErasedReferences(&goingSet, {});
    }
  }

  // Curves that no edge names go first; faces take their loops and uses out of the edges' rings; bare vertices
  // are erased before edges leave others bare, so that none goes twice.
  for (CCurve* curve : curves) curve->Erase();
  for (CFace* face : faces) face->Erase();
  for (CLoop* loop : loops) loop->Erase();
  for (CVertex* vertex : bare) vertex->Erase();
  for (CEdge* edge : edges) edge->Erase();
  for (CEntity* entity : loose) entity->Erase();
}
