// Guide lines and points, custom control points and 3D polylines in the
// kind blocks of a component record.
#include <cstdint>

#include "common/utils/gl/line_stipple_pattern.h"
#include "model/components/construction_line.h"
#include "model/components/construction_point.h"
#include "model/components/custom_control_point.h"
#include "model/components/polyline3d.h"
#include "model/core/construction_geometry.h"
#include "model/file/qdx_tagged_archive_reader.h"
#include "model/file/qdx_tagged_archive_writer.h"
#include "model/file/qdx_tags.h"
#include "model/topology/bounded_line3d.h"

// Reads the block shared by guide lines and guide points, which their own ReadTagged methods call
// when they meet the ConstructionGeometry child. The material check stands after the loop because
// the drawing element record is what may bring a material in.
void CConstructionGeometry::ReadTaggedBase(QdxTaggedArchiveReader& reader) {
  reader.BeginTag(QdxTag::ConstructionGeometry);
  uint16_t child = 0;
  while (reader.NextChild(QdxTag::ConstructionGeometry, child)) {
    // Other children are left unread and the loop moves on to the next one, so an unknown record
    // does not stop the load.
    if (child == QdxTag::DrawingElement) CDrawingElement::ReadTagged(reader);
  }
  reader.EndTag(QdxTag::ConstructionGeometry);
  // Guides take no material; one in the record would hold a use that
  // nothing gives back.
  if (GetMaterial() != nullptr) TakeReadMaterial(nullptr, false);
}

// Wraps the drawing element record in a tag of its own, the nesting that ReadTaggedBase expects.
void CConstructionGeometry::WriteTaggedBase(QdxTaggedArchiveWriter& writer) {
  writer.WriteTagBegin(QdxTag::ConstructionGeometry);
  CDrawingElement::WriteTagged(writer);
  writer.WriteTagEnd(QdxTag::ConstructionGeometry);
}

// Children are taken in whatever order they come, and a member whose record is absent keeps the
// value it had before the call. The other ReadTagged methods here follow the same pattern.
void CConstructionLine::ReadTagged(QdxTaggedArchiveReader& reader) {
  reader.BeginTag(QdxTag::ConstructionLine);
  uint16_t child = 0;
  while (reader.NextChild(QdxTag::ConstructionLine, child)) {
    switch (child) {
      case QdxTag::ConstructionGeometry:
        ReadTaggedBase(reader);
        break;
      case QdxTag::ConstructionLineGeomLine:
        // Fills line_ in place, where most other values are returned and assigned.
        reader.ReadTaggedBoundedLine(child, line_);
        break;
      case QdxTag::ConstructionLineStipple:
        // The record holds 16 bits and the pattern is rebuilt from them alone, matching what
        // WriteTagged stores.
        stipple_ = mirova::gl::LineStipplePattern(reader.ReadTaggedUInt16(child));
        break;
      default:
        break;
    }
  }
  reader.EndTag(QdxTag::ConstructionLine);
}

// The shared block goes first, then the line's own values, all between one begin and one end tag
// that must name the same tag.
void CConstructionLine::WriteTagged(QdxTaggedArchiveWriter& writer) {
  writer.WriteTagBegin(QdxTag::ConstructionLine);
  WriteTaggedBase(writer);
  writer.WriteTaggedBoundedLine(QdxTag::ConstructionLineGeomLine, line_);
  // Only the inline 16 steps travel: a longer pattern is cut to them.
  writer.WriteTaggedUInt16(QdxTag::ConstructionLineStipple, stipple_.GetBits16());
  writer.WriteTagEnd(QdxTag::ConstructionLine);
}

void CConstructionPoint::ReadTagged(QdxTaggedArchiveReader& reader) {
  reader.BeginTag(QdxTag::ConstructionPoint);
  uint16_t child = 0;
  while (reader.NextChild(QdxTag::ConstructionPoint, child)) {
    switch (child) {
      case QdxTag::ConstructionGeometry:
        ReadTaggedBase(reader);
        break;
      case QdxTag::ConstructionPointPosition:
        position_ = reader.ReadTaggedPoint3d(child);
        break;
      case QdxTag::ConstructionPointFromPosition:
        // Stored and read on its own, without regard to the display flag, so neither record
        // depends on coming before the other.
        fromPosition_ = reader.ReadTaggedPoint3d(child);
        break;
      case QdxTag::ConstructionPointDisplayLine:
        // This flag alone says whether fromPosition_ counts; the position is not inspected to find
        // out.
        hasFromPosition_ = reader.ReadTaggedBool(child);
        break;
      default:
        break;
    }
  }
  reader.EndTag(QdxTag::ConstructionPoint);
}

void CConstructionPoint::WriteTagged(QdxTaggedArchiveWriter& writer) {
  writer.WriteTagBegin(QdxTag::ConstructionPoint);
  WriteTaggedBase(writer);
  writer.WriteTaggedPoint3d(QdxTag::ConstructionPointPosition, position_);
  // Written even when hasFromPosition_ is false, so the point comes back unchanged and the record
  // always has the same children.
  writer.WriteTaggedPoint3d(QdxTag::ConstructionPointFromPosition, fromPosition_);
  writer.WriteTaggedBool(QdxTag::ConstructionPointDisplayLine, hasFromPosition_);
  writer.WriteTagEnd(QdxTag::ConstructionPoint);
}

// Reads the drawing element record directly instead of through ReadTaggedBase, so a material in
// the record is kept here, unlike for guides.
void CCustomControlPoint::ReadTagged(QdxTaggedArchiveReader& reader) {
  reader.BeginTag(QdxTag::CustomControlPoint);
  uint16_t child = 0;
  while (reader.NextChild(QdxTag::CustomControlPoint, child)) {
    switch (child) {
      case QdxTag::DrawingElement:
        CDrawingElement::ReadTagged(reader);
        break;
      case QdxTag::CustomControlPointPosition:
        position_ = reader.ReadTaggedPoint3d(child);
        break;
      // Each axis as stored: the frame is not made orthogonal.
      case QdxTag::CustomControlPointXaxis:
        reader.ReadTaggedUnitVector3d(child, x_);
        break;
      case QdxTag::CustomControlPointYaxis:
        reader.ReadTaggedUnitVector3d(child, y_);
        break;
      case QdxTag::CustomControlPointZaxis:
        reader.ReadTaggedUnitVector3d(child, z_);
        break;
      case QdxTag::CustomControlPointType:
        // Kept as the plain number from the record, and WriteTagged puts the same number back.
        kind_ = reader.ReadTaggedInt32(child);
        break;
      default:
        break;
    }
  }
  reader.EndTag(QdxTag::CustomControlPoint);
}

void CCustomControlPoint::WriteTagged(QdxTaggedArchiveWriter& writer) {
  writer.WriteTagBegin(QdxTag::CustomControlPoint);
  CDrawingElement::WriteTagged(writer);
  writer.WriteTaggedPoint3d(QdxTag::CustomControlPointPosition, position_);
  // The three axes travel as separate records, and none is derived from the other two on reading.
  // Leaving one out would keep that axis at its earlier value in the loaded point.
  writer.WriteTaggedUnitVector3d(QdxTag::CustomControlPointXaxis, x_);
  writer.WriteTaggedUnitVector3d(QdxTag::CustomControlPointYaxis, y_);
  writer.WriteTaggedUnitVector3d(QdxTag::CustomControlPointZaxis, z_);
  writer.WriteTaggedInt32(QdxTag::CustomControlPointType, kind_);
  writer.WriteTagEnd(QdxTag::CustomControlPoint);
}

// Like the custom control point, it takes the drawing element record directly, with no
// ConstructionGeometry block around it.
void CPolyline3d::ReadTagged(QdxTaggedArchiveReader& reader) {
  reader.BeginTag(QdxTag::Polyline3d);
  uint16_t child = 0;
  while (reader.NextChild(QdxTag::Polyline3d, child)) {
    switch (child) {
      case QdxTag::DrawingElement:
        CDrawingElement::ReadTagged(reader);
        break;
      case QdxTag::Polyline3dPoints:
        // The array replaces all earlier points at once, so reading into a polyline that already
        // has points does not append to them.
        points_ = reader.ReadTaggedPointArray(child);
        break;
      default:
        break;
    }
  }
  reader.EndTag(QdxTag::Polyline3d);
}

void CPolyline3d::WriteTagged(QdxTaggedArchiveWriter& writer) {
  writer.WriteTagBegin(QdxTag::Polyline3d);
  CDrawingElement::WriteTagged(writer);
  // All points go into a single array record in their order, which is the order in which the
  // polyline is rebuilt.
  writer.WriteTaggedPointArray(QdxTag::Polyline3dPoints, points_);
  writer.WriteTagEnd(QdxTag::Polyline3d);
}
