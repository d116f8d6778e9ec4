// The entity and drawing-element blocks that open the records of the model body.
#include <cstdint>

#include "model/components/layer.h"
#include "model/components/material.h"
#include "model/core/attribute_container.h"
#include "model/core/drawing_element.h"
#include "model/core/entity.h"
#include "model/core/entity_type.h"
#include "model/core/pid_manager.h"
#include "model/file/entity_cast.h"
#include "model/file/qdx_tagged_archive_reader.h"
#include "model/file/qdx_tagged_archive_writer.h"
#include "model/file/qdx_tags.h"
#include "model/file/record_links.h"

void CEntity::ReadTaggedEntity(QdxTaggedArchiveReader& reader, bool attributes) {
  reader.BeginTag(QdxTag::Entity);
  uint16_t child = 0;
  while (reader.NextChild(QdxTag::Entity, child)) {
    if (child == QdxTag::EntityPID) {
      // One id per entity: an element dropped after reading (a placeholder)
      // gives up the one id it keeps, and a second one would still reach it.
      if (TakesPersistentId() && GetPersistentId() != 0)
        reader.Fail("AddObjectID attempting to map an object multiple times.");
      // A damaged file may give one id to two entities: references name the
      // first, and the load gives the later one an id of its own.
      const uint64_t id = reader.ReadTaggedId(QdxTag::EntityPID);
      if (id == 0) reader.Fail("Attempt to read object with unknown Id");
      if (RecordLinks* links = reader.GetRecordLinks()) {
        links->MapId(this, id, TakesPersistentId());
        SetPersistentId(id);
        continue;
      }
      if (!reader.IsMappedID(id)) reader.AddObjectID(id, static_cast<CEntity*>(this));
      SetPersistentId(id);
      if (TakesPersistentId()) PersistentIdsRead::Note(this, id, &reader);
    } else if (child == QdxTag::EntityAttributes && attributes) {
      // Attributes may name anything and reach the model's dictionaries:
      // the loading thread reads them.
      if (reader.GetRecordLinks() != nullptr) reader.FailInPart();
      reader.BeginTag(QdxTag::EntityAttributes);
      int containers = 0;
      uint16_t inner = 0;
      while (reader.NextChild(QdxTag::EntityAttributes, inner)) {
        if (inner != QdxTag::AttributeContainer) continue;
        if (++containers > 1) reader.Fail("Too many tags found inside a wrapper tag");
        // Attached before it is read, so that a failed read goes with the entity.
        CAttributeContainer* container = GetAttributeContainer();
        if (container == nullptr) {
          container = new CAttributeContainer;
          SetAttributeContainer(container);
          SetParent(container, this);
        }
        container->ReadTagged(reader);
      }
      reader.EndTag(QdxTag::EntityAttributes);
    }
  }
  reader.EndTag(QdxTag::Entity);
  if (reader.IsCollecting()) reader.GetCollectedEntities().push_back(this);
}

void CEntity::WriteTaggedEntity(QdxTaggedArchiveWriter& writer, bool attributes) {
  const uint64_t id = GetPersistentId();
  const bool hasAttributes = attributes && GetAttributeContainer() != nullptr;
  if (!writer.IsCollecting() && !hasAttributes && id == 0) return;
  writer.WriteTagBegin(QdxTag::Entity);
  if (id != 0) writer.WriteTaggedObjectID(QdxTag::EntityPID, id);
  if (hasAttributes) {
    writer.WriteTagBegin(QdxTag::EntityAttributes);
    GetAttributeContainer()->WriteTagged(writer);
    writer.WriteTagEnd(QdxTag::EntityAttributes);
  }
  writer.WriteTagEnd(QdxTag::Entity);
  if (writer.IsCollecting()) writer.GetCollectedEntities().push_back(this);
}

void CDrawingElement::ReadTagged(QdxTaggedArchiveReader& reader, bool attributes) {
  reader.BeginTag(QdxTag::DrawingElement);
  flags_ &= ~DisplayFlag::kPersistent;
  layer_ = nullptr;
  uint16_t child = 0;
  while (reader.NextChild(QdxTag::DrawingElement, child)) {
    switch (child) {
      case QdxTag::Entity:
        ReadTaggedEntity(reader, attributes);
        break;
      case QdxTag::DrawingElementMaterialPIDRef: {
        auto* material = CastByTypeCode<CMaterial>(reader.ReadTaggedEntityReference(child), EntityType::kMaterial);
        if (material == nullptr) reader.Fail("Cast attempt to wrong entity type");
        if (RecordLinks* links = reader.GetRecordLinks()) {
          links->AddMaterial(this, material);
        } else {
          AddReadMaterial(material);
        }
        break;
      }
      case QdxTag::DrawingElementLayerPIDRef: {
        auto* layer = CastByTypeCode<CLayer>(reader.ReadTaggedEntityReference(child), EntityType::kLayer);
        if (layer == nullptr) reader.Fail("Cast attempt to wrong entity type");
        layer_ = layer;
        break;
      }
      case QdxTag::DrawingElementFlags:
        flags_ = (flags_ & ~DisplayFlag::kPersistent) | (reader.ReadTaggedByte(child) & DisplayFlag::kPersistent);
        break;
      default:
        break;
    }
  }
  reader.EndTag(QdxTag::DrawingElement);
}

void CDrawingElement::AddReadMaterial(CMaterial* material) {
  // A second reference replaces the first, which must not keep the use.
  if (material_ != nullptr) material_->DropUse(false);
  material_ = material;
  material_->AddUse(false);
}

void CDrawingElement::WriteTagged(QdxTaggedArchiveWriter& writer) {
  writer.WriteTagBegin(QdxTag::DrawingElement);
  WriteTaggedEntity(writer, true);
  writer.WriteTaggedEntityReference(QdxTag::DrawingElementMaterialPIDRef, material_);
  writer.WriteTaggedEntityReference(QdxTag::DrawingElementLayerPIDRef, layer_);
  const uint8_t saved = static_cast<uint8_t>(flags_ & DisplayFlag::kPersistent);
  if (saved != 0) writer.WriteTaggedByte(QdxTag::DrawingElementFlags, saved);
  writer.WriteTagEnd(QdxTag::DrawingElement);
}
