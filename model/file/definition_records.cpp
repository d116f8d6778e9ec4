// Component definitions with their thumbnails, and the instance, group and
// image records that place them, in the model body.
#include <cstdint>
#include <utility>

#include "common/serialization/dib.h"
#include "common/utils/time.h"
#include "model/components/component_behavior.h"
#include "model/components/component_definition.h"
#include "model/components/component_instance.h"
#include "model/components/thumbnail.h"
#include "model/core/entity_type.h"
#include "model/file/dib_record.h"
#include "model/file/qdx_tagged_archive_reader.h"
#include "model/file/qdx_tagged_archive_writer.h"
#include "model/file/qdx_tags.h"

using mirova::utils::mirova_ustring;

namespace {

// Folder for the external parts that hold thumbnail bitmaps.
constexpr char16_t kThumbnailsFolder[] = u"thumbnails";

}  // namespace

// Begin and end tags must nest exactly as ReadTagged opens them. The reader picks fields by tag,
// so the order of the simple fields is free.
void CComponentDefinition::WriteTagged(QdxTaggedArchiveWriter& writer) {
  writer.WriteTagBegin(QdxTag::ComponentDefinition);
  Write(writer);
  writer.WriteTaggedGuid(QdxTag::ComponentDefinitionGuid, guid_);
  writer.WriteTaggedUString(QdxTag::ComponentDefinitionName, name_);
  writer.WriteTaggedUString(QdxTag::ComponentDefinitionDescription, description_);
  writer.WriteTaggedUString(QdxTag::ComponentDefinitionLoadedFrom, loadedFrom_);
  writer.WriteTaggedBool(QdxTag::ComponentDefinitionModified, modified_);
  writer.WriteTaggedInt32(QdxTag::ComponentDefinitionType, kind_);
  // Wrapped as a Time for the archive; ReadTagged turns it back with GetSeconds.
  writer.WriteTaggedTime(QdxTag::ComponentDefinitionLoadTime, mirova::utils::Time(loadTime_));
  if (behavior_ != nullptr) behavior_->WriteTagged(writer);
  // The wrapper is written even without a thumbnail. Reading the empty wrapper back gives a null
  // thumbnail, which also clears one the definition had before.
  writer.WriteTagBegin(QdxTag::ComponentDefinitionThumbnail);
  if (thumbnail_ != nullptr) thumbnail_->WriteTagged(writer, name_);
  writer.WriteTagEnd(QdxTag::ComponentDefinitionThumbnail);
  writer.WriteTagEnd(QdxTag::ComponentDefinition);
}

// Fields may come in any order. An absent field keeps the member's present value, and an unknown
// tag is passed over.
void CComponentDefinition::ReadTagged(QdxTaggedArchiveReader& reader) {
  reader.BeginTag(QdxTag::ComponentDefinition);
  uint16_t child = 0;
  while (reader.NextChild(QdxTag::ComponentDefinition, child)) {
    switch (child) {
      case QdxTag::Component: ReadRootEntitiesTagged(reader); break;
      case QdxTag::ComponentDefinitionGuid: guid_ = reader.ReadTaggedGuid(child); break;
      case QdxTag::ComponentDefinitionName: name_ = reader.ReadTaggedUString(child); break;
      case QdxTag::ComponentDefinitionDescription: description_ = reader.ReadTaggedUString(child); break;
      case QdxTag::ComponentDefinitionLoadedFrom: loadedFrom_ = reader.ReadTaggedUString(child); break;
      case QdxTag::ComponentDefinitionModified: modified_ = reader.ReadTaggedBool(child); break;
      // Kept as read: the validity check answers for a kind outside 0 to 2.
      case QdxTag::ComponentDefinitionType: kind_ = reader.ReadTaggedInt32(child); break;
      case QdxTag::ComponentDefinitionLoadTime: loadTime_ = reader.ReadTaggedTime(child).GetSeconds(); break;
      case QdxTag::ComponentBehavior:
        // The behavior object is filled in place, not created here, so it must exist before
        // reading. Fail has to leave the function, as the next line dereferences the pointer.
        if (behavior_ == nullptr) reader.Fail("Null object pointer on read");
        behavior_->ReadTagged(reader);
        break;
      case QdxTag::ComponentDefinitionThumbnail: {
        // The new thumbnail stays in this local until its wrapper has been read to the end. An
        // error therefore leaves the definition's present thumbnail in place.
        CThumbnail* read = nullptr;
        reader.BeginTag(child);
        try {
          uint16_t inner = 0;
          while (reader.NextChild(QdxTag::ComponentDefinitionThumbnail, inner)) {
            if (inner != QdxTag::Thumbnail) continue;
            // The first thumbnail is still held in read at this point, so the catch block below
            // erases it.
            if (read != nullptr) reader.Fail("Too many tags found inside a wrapper tag");
            // Assigned before ReadTagged is called, so a throw from inside that read still finds
            // the object to erase.
            read = new CThumbnail;
            read->ReadTagged(reader);
          }
          reader.EndTag(QdxTag::ComponentDefinitionThumbnail);
        } catch (...) {
          if (read != nullptr) read->Erase();
          throw;
        }
        // The member is switched to the new thumbnail before the old one is erased, so it does not
        // point at an erased object in between.
        if (CThumbnail* old = std::exchange(thumbnail_, read)) old->Erase();
        if (thumbnail_ != nullptr) SetParent(thumbnail_, this);
        break;
      }
      default: break;
    }
  }
  reader.EndTag(QdxTag::ComponentDefinition);
}

// The definition's name is passed in because it names the external part the bitmap is stored
// under.
void CThumbnail::WriteTagged(QdxTaggedArchiveWriter& writer, const mirova_ustring& definitionName) {
  writer.WriteTagBegin(QdxTag::Thumbnail);
  // In collecting mode this also logs the thumbnail, so it takes its place in the copier's written
  // and read lists.
  WriteTaggedEntity(writer, true);
  writer.WriteTagBegin(QdxTag::ThumbnailCamera);
  camera_.WriteTagged(writer);
  writer.WriteTagEnd(QdxTag::ThumbnailCamera);
  // A bitmap that holds no picture would read back as an empty one.
  if (dib_ != nullptr && dib_->IsValid())
    WriteTaggedDib(writer, dib_, QdxTag::ThumbnailDib, kThumbnailsFolder, definitionName);
  writer.WriteTagEnd(QdxTag::Thumbnail);
}

void CThumbnail::ReadTagged(QdxTaggedArchiveReader& reader) {
  reader.BeginTag(QdxTag::Thumbnail);
  uint16_t child = 0;
  while (reader.NextChild(QdxTag::Thumbnail, child)) {
    switch (child) {
      case QdxTag::Entity: ReadTaggedEntity(reader, true); break;
      case QdxTag::ThumbnailCamera: {
        reader.BeginTag(child);
        // Allows one camera in the wrapper: a second Camera tag fails the read, while other tags
        // are skipped. An empty wrapper leaves camera_ as it was.
        bool read = false;
        uint16_t inner = 0;
        while (reader.NextChild(QdxTag::ThumbnailCamera, inner)) {
          if (inner != QdxTag::Camera) continue;
          if (read) reader.Fail("Too many tags found inside a wrapper tag");
          camera_.ReadTagged(reader);
          read = true;
        }
        reader.EndTag(QdxTag::ThumbnailCamera);
        break;
      }
      // A repeated field replaces the bitmap set by the earlier one, and the null that an empty
      // field gives is passed on as well.
      case QdxTag::ThumbnailDib: CDib::Replace(dib_, ReadTaggedDib(reader, child)); break;
      default: break;
    }
  }
  reader.EndTag(QdxTag::Thumbnail);
}

// The definition is stored as a reference by id, not as content, so the reader must be able to
// resolve that id. The copier arranges this by registering shared definitions on both sides.
void CComponentInstance::WriteTagged(QdxTaggedArchiveWriter& writer) {
  writer.WriteTagBegin(QdxTag::ComponentInstance);
  CDrawingElement::WriteTagged(writer);
  writer.WriteTaggedUString(QdxTag::ComponentInstanceName, name_);
  writer.WriteTaggedTransform(QdxTag::ComponentInstanceTransform, transform_);
  writer.WriteTaggedEntityReference(QdxTag::ComponentInstanceDefPIDRef, definition_);
  writer.WriteTaggedGuid(QdxTag::ComponentInstanceGuid, guid_);
  writer.WriteTagEnd(QdxTag::ComponentInstance);
}

void CComponentInstance::ReadTagged(QdxTaggedArchiveReader& reader) {
  reader.BeginTag(QdxTag::ComponentInstance);
  uint16_t child = 0;
  while (reader.NextChild(QdxTag::ComponentInstance, child)) {
    switch (child) {
      case QdxTag::DrawingElement: CDrawingElement::ReadTagged(reader); break;
      case QdxTag::ComponentInstanceName: name_ = reader.ReadTaggedUString(child); break;
      // As stored: the placement is the file's, not one made orthonormal.
      case QdxTag::ComponentInstanceTransform: transform_ = reader.ReadTaggedTransform(child); break;
      case QdxTag::ComponentInstanceGuid: guid_ = reader.ReadTaggedGuid(child); break;
      case QdxTag::ComponentInstanceDefPIDRef: {
        CEntity* entity = reader.ReadTaggedEntityReference(child);
        // Both tests must pass: the exact type code and the cast. A null reference or an entity of
        // another type ends in the failure below.
        auto* definition = entity != nullptr && entity->GetType() == EntityType::kComponentDefinition
                               ? dynamic_cast<CComponentDefinition*>(entity)
                               : nullptr;
        if (definition == nullptr) reader.Fail("Cast attempt to wrong entity type");
        // A second reference must not leave the instance listed by two definitions.
        if (definition_ != nullptr) definition_->ForgetInstance(this);
        // The link is made through the definition, so its instance list takes part; this method
        // does not assign definition_ itself. If a record names the same definition twice, the
        // instance is first forgotten and then added, and so is listed once.
        definition->AddInstance(this);
        break;
      }
      default: break;
    }
  }
  reader.EndTag(QdxTag::ComponentInstance);
}

namespace {

// The group and image records: one instance record inside, no fields of their own.
void ReadWrappedInstance(CComponentInstance& instance, QdxTaggedArchiveReader& reader, uint16_t tag) {
  // The call below is qualified with CComponentInstance so that it reaches the base reader. A
  // virtual call would come back to the group's or image's own ReadTagged, which calls this
  // function again.
  reader.BeginTag(tag);
  uint16_t child = 0;
  while (reader.NextChild(tag, child))
    if (child == QdxTag::ComponentInstance) instance.CComponentInstance::ReadTagged(reader);
  reader.EndTag(tag);
}

// Gives the nesting the reader expects, for example Group around ComponentInstance around the
// instance's fields. The qualified call avoids the same recursion as in ReadWrappedInstance.
void WriteWrappedInstance(CComponentInstance& instance, QdxTaggedArchiveWriter& writer, uint16_t tag) {
  writer.WriteTagBegin(tag);
  instance.CComponentInstance::WriteTagged(writer);
  writer.WriteTagEnd(tag);
}

}  // namespace

void CGroup::ReadTagged(QdxTaggedArchiveReader& reader) { ReadWrappedInstance(*this, reader, QdxTag::Group); }
void CGroup::WriteTagged(QdxTaggedArchiveWriter& writer) { WriteWrappedInstance(*this, writer, QdxTag::Group); }
// The fix-ups run after the whole wrapped record is read, so they see the final name, transform
// and definition.
void CImage::ReadTagged(QdxTaggedArchiveReader& reader) {
  ReadWrappedInstance(*this, reader, QdxTag::Image);
  ApplyLoadFixUps();
}
void CImage::WriteTagged(QdxTaggedArchiveWriter& writer) { WriteWrappedInstance(*this, writer, QdxTag::Image); }
