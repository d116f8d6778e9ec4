// The section plane record in the kind blocks of a component record.
#include <cstdint>

#include "model/file/qdx_tagged_archive_reader.h"
#include "model/file/qdx_tagged_archive_writer.h"
#include "model/file/qdx_tags.h"
#include "model/styles/section_plane.h"

void CSectionPlane::ReadTagged(QdxTaggedArchiveReader& reader) {
  reader.BeginTag(QdxTag::SectionPlane);
  uint16_t child = 0;
  while (reader.NextChild(QdxTag::SectionPlane, child)) {
    switch (child) {
      case QdxTag::DrawingElement:
        CDrawingElement::ReadTagged(reader);
        break;
      case QdxTag::SectionPlaneGeomPlane:
        plane_ = reader.ReadTaggedPlane(child);
        break;
      case QdxTag::SectionPlaneName:
        name_ = reader.ReadTaggedUString(child);
        break;
      case QdxTag::SectionPlaneSymbol:
        symbol_ = reader.ReadTaggedUString(child);
        break;
      default:
        break;
    }
  }
  reader.EndTag(QdxTag::SectionPlane);
  // A section plane takes no material; one in the record would hold a use
  // that nothing gives back.
  if (GetMaterial() != nullptr) TakeReadMaterial(nullptr, false);
}

void CSectionPlane::WriteTagged(QdxTaggedArchiveWriter& writer) {
  writer.WriteTagBegin(QdxTag::SectionPlane);
  CDrawingElement::WriteTagged(writer);
  writer.WriteTaggedPlane(QdxTag::SectionPlaneGeomPlane, plane_);
  writer.WriteTaggedUString(QdxTag::SectionPlaneName, name_);
  writer.WriteTaggedUString(QdxTag::SectionPlaneSymbol, symbol_);
  writer.WriteTagEnd(QdxTag::SectionPlane);
}
