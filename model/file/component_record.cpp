// The component record of the model body: the component's element block,
// the records of its elements by kind, and its elements in order.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "model/components/component.h"
#include "model/components/component_instance.h"
#include "model/core/entity_type.h"
#include "model/core/ordered_set.h"
#include "model/core/relationship.h"
#include "model/file/component_entity_reader.h"
#include "model/file/component_entity_writer.h"
#include "model/file/qdx_tagged_archive_reader.h"
#include "model/file/qdx_tagged_archive_writer.h"
#include "model/file/qdx_tags.h"
#include "model/styles/section_plane.h"
#include "model/topology/curve.h"

void CComponent::Write(QdxTaggedArchiveWriter& writer) {
  ComponentEntityWriter collector;
  {
    OrderedSetGuard<CDrawingElement*> walk(&entities_);
    CDrawingElement* element = nullptr;
    while (walk.Next(element))
      if (!collector.Add(element)) writer.Fail("Unknown element type in CComponent::Write");
  }
  writer.WriteTagBegin(QdxTag::Component);
  CDrawingElement::WriteTagged(writer);
  collector.WriteTaggedEntities(writer);
  if (!entities_.IsEmpty()) writer.WriteTaggedReferenceSet(QdxTag::ComponentElementPIDRefs, entities_, true);
  writer.WriteTaggedEntityReference(QdxTag::ComponentActiveSectionPlane, GetActiveSectionPlane());
  writer.WriteTagBegin(QdxTag::ComponentRelationshipMap);
  if (CRelationshipMap* map = GetRelationshipMap()) map->WriteTagged(writer);
  writer.WriteTagEnd(QdxTag::ComponentRelationshipMap);
  writer.WriteTagEnd(QdxTag::Component);
}

bool CComponent::ReadRootEntitiesTagged(QdxTaggedArchiveReader& reader) {
  reader.BeginTag(QdxTag::Component);
  ComponentEntityReader entities;
  reader.ClearLazyReferences();
  try {
    uint16_t child = 0;
    while (reader.NextChild(QdxTag::Component, child)) {
      switch (child) {
        case QdxTag::DrawingElement:
          CDrawingElement::ReadTagged(reader);
          break;
        case QdxTag::ComponentElementPIDRefs: {
          bool added = false;
          const auto room = [&](size_t count) {
            // The key index is made only if something looks an element up.
            entities_.DeferIndex();
            // Room for them all at once: a model lists millions, and growing
            // the set step by step moves it each time.
            entities_.Reserve(entities_.Count() + count);
          };
          reader.ReadTaggedReferences(child, room, [&](void* object) {
            auto* entity = static_cast<CEntity*>(object);
            if (entity == nullptr) return;
            // As the kernel finds its elements: a model lists millions, and
            // a search of the class tree for each shows in a load.
            auto* element = entity->IsDrawingElement() ? static_cast<CDrawingElement*>(entity) : nullptr;
            if (element == nullptr) reader.Fail("Non-drawing element entity found in component");
            const int type = element->GetType();
            // Components are never elements: one named here would end up
            // owned twice, or inside itself.
            if (element->CEntity::GetParent() != nullptr || EntityType::IsComponent(type)) return;
            // A definition placing itself would contain itself without end.
            const bool placing = type == EntityType::kComponentInstance || type == EntityType::kGroup ||
                                 type == EntityType::kImage;
            if (auto* instance = placing ? dynamic_cast<CComponentInstance*>(element) : nullptr;
                instance != nullptr && instance->GetDefinition() != nullptr &&
                !CanContainInstanceOf(instance->GetDefinition()))
              return;
            // Every element listed here has its owner set just below, so one
            // without an owner is not listed yet.
            entities_.InsertAbsent(element);
            SetParent(element, this);
            if (IsAnnotationType(type)) annotations_.Insert(element);
            if (type == EntityType::kSectionPlane) {
              if (auto* plane = dynamic_cast<CSectionPlane*>(element);
                  plane != nullptr && std::find(sectionPlanes_.begin(), sectionPlanes_.end(), plane) == sectionPlanes_.end())
                sectionPlanes_.push_back(plane);
            }
            added = true;
          });
          if (added) InvalidateBounds();
          break;
        }
        case QdxTag::ComponentActiveSectionPlane: {
          CEntity* entity = reader.ReadTaggedEntityReference(child);
          auto* plane = entity != nullptr && entity->GetType() == EntityType::kSectionPlane
                            ? dynamic_cast<CSectionPlane*>(entity)
                            : nullptr;
          if (plane == nullptr) reader.Fail("Cast attempt to wrong entity type");
          SetActiveSectionPlane(plane);
          break;
        }
        case QdxTag::ComponentRelationshipMap: {
          reader.BeginTag(QdxTag::ComponentRelationshipMap);
          int maps = 0;
          uint16_t inner = 0;
          while (reader.NextChild(QdxTag::ComponentRelationshipMap, inner)) {
            if (inner != QdxTag::RelationshipMap) continue;
            if (GetRelationshipMap() == nullptr) reader.Fail("Null object pointer on read");
            if (++maps > 1) reader.Fail("Too many tags found inside a wrapper tag");
            GetRelationshipMap()->ReadTagged(reader);
          }
          reader.EndTag(QdxTag::ComponentRelationshipMap);
          break;
        }
        default:
          entities.ReadTaggedEntities(reader, child);
          break;
      }
    }
    reader.ResolveLazyReferences();
    entities.SettleCurves(reader);
    reader.EndTag(QdxTag::Component);
  } catch (...) {
    // The waiting fields may lie in objects that go now.
    reader.ClearLazyReferences();
    entities.DiscardUnclaimed(reader);
    throw;
  }
  // A curve belongs where its edges do.
  bool arcFollowed = false;
  for (componentkinds::Kind kind : {componentkinds::kCurves, componentkinds::kArcCurves}) {
    for (CEntity* curve : entities.GetEntities(kind)) {
      if (static_cast<CCurve*>(curve)->GetEdgeCount() == 0) continue;
      SetParent(curve, this);
      arcFollowed = arcFollowed || kind == componentkinds::kArcCurves;
    }
  }
  entities.DiscardUnclaimed(reader);
  return arcFollowed;
}
