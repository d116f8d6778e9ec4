// Text and dimension styles, texts and dimensions in the model body.
#include <cstdint>

#include "common/geometry/point3d.h"
#include "common/geometry/unit_vector3d.h"
#include "common/geometry/vector3d.h"
#include "common/utils/color.h"
#include "model/core/entity_type.h"
#include "model/file/qdx_tagged_archive_reader.h"
#include "model/file/qdx_tagged_archive_writer.h"
#include "model/file/qdx_tags.h"
#include "model/operations/anchor_point.h"
#include "model/styles/dimension.h"
#include "model/styles/dimension_linear.h"
#include "model/styles/dimension_radial.h"
#include "model/styles/qd_font.h"
#include "model/styles/text.h"
#include "model/topology/edge.h"

namespace {

// Fonts are written before every annotation, so a reference names one
// already read; a released id or any other entity is refused.
CQdFont* ReadFontReference(QdxTaggedArchiveReader& reader, uint16_t tag) {
  // The type code is compared before the cast, and a null entity or another kind both end as a
  // null font, so the single test below covers every refusal. A reference to an edge, for example,
  // gives a live entity but a null font, and fails just as a released id does.
  CEntity* entity = reader.ReadTaggedEntityReference(tag);
  auto* font = entity != nullptr && entity->GetType() == EntityType::kQdFont ? dynamic_cast<CQdFont*>(entity) : nullptr;
  if (font == nullptr) reader.Fail("Cast attempt to wrong entity type");
  return font;
}

// A wrapper holding at most one anchor record.
void ReadWrappedAnchor(QdxTaggedArchiveReader& reader, uint16_t wrapperTag, AnchorPoint& anchor) {
  reader.BeginTag(wrapperTag);
  bool read = false;
  uint16_t child = 0;
  // With no anchor record inside, the loop ends without touching the caller's anchor, so an empty
  // wrapper leaves it as it was. Children with other tags are left unread, and NextChild is relied
  // on to move past them.
  while (reader.NextChild(wrapperTag, child)) {
    if (child != QdxTag::PointRef) continue;
    if (read) reader.Fail("Too many tags found inside a wrapper tag");
    // The record is read into a new anchor because AnchorPoint::ReadTagged starts from the values
    // the object already holds and CInstancePath::ReadTagged appends to its path. Read straight
    // into an anchor whose path held two instances, a record naming one more would leave three.
    AnchorPoint fresh;
    fresh.ReadTagged(reader);
    anchor = fresh;
    read = true;
  }
  reader.EndTag(wrapperTag);
}

// The anchor is taken by non-const reference because AnchorPoint::WriteTagged may set
// writeAsPoint_ and clears it once the record is out. That is also why the text and dimension
// writers that call this cannot be const.
void WriteWrappedAnchor(QdxTaggedArchiveWriter& writer, uint16_t wrapperTag, AnchorPoint& anchor) {
  writer.WriteTagBegin(wrapperTag);
  anchor.WriteTagged(writer);
  writer.WriteTagEnd(wrapperTag);
}

}  // namespace

// --- styles ------------------------------------------------------------------------------

void CTextStyle::ReadTagged(QdxTaggedArchiveReader& reader) {
  reader.BeginTag(QdxTag::TextStyle);
  uint16_t child = 0;
  // Children are matched by tag, not by position, so their order in the record does not matter. A
  // field whose tag is absent keeps the value the style had before the read, and an unknown tag
  // falls to the default and changes nothing.
  while (reader.NextChild(QdxTag::TextStyle, child)) {
    switch (child) {
      case QdxTag::Entity: ReadTaggedEntity(reader, true); break;
      // Both fonts are passed through the setters, while the plain values below go straight into
      // fields_. The type check has run by then, so a wrong entity is reported before a setter is
      // reached.
      case QdxTag::TextStyleFontPIDRef: SetFont(ReadFontReference(reader, child), false); break;
      case QdxTag::TextStyleScreenFontPIDRef: SetScreenFont(ReadFontReference(reader, child), false); break;
      case QdxTag::TextStyleArrowType: fields_.arrowType = reader.ReadTaggedInt32(child); break;
      case QdxTag::TextStyleLineWeight: fields_.lineWeight = reader.ReadTaggedInt32(child); break;
      case QdxTag::TextStyleHideOutOfPlane: fields_.hideOutOfPlane = reader.ReadTaggedBool(child); break;
      case QdxTag::TextStyleLeaderType: fields_.leaderType = reader.ReadTaggedInt32(child); break;
      case QdxTag::TextStyleDisplayLeader: fields_.displayLeader = reader.ReadTaggedBool(child); break;
      case QdxTag::TextStyleColor: fields_.color = reader.ReadTaggedColor(child); break;
      case QdxTag::TextStyleScreenColor: fields_.screenColor = reader.ReadTaggedColor(child); break;
      default: break;
    }
  }
  reader.EndTag(QdxTag::TextStyle);
}

// Each value must be written with the same type the matching case in ReadTagged reads it with.
// Changing lineWeight to a double, say, means changing the call on both sides under the same tag.
void CTextStyle::WriteTagged(QdxTaggedArchiveWriter& writer) {
  writer.WriteTagBegin(QdxTag::TextStyle);
  WriteTaggedEntity(writer, true);
  // The font is stored as a reference, not as a copy of its data, so it has to be in the file
  // ahead of this style for ReadFontReference to find it.
  writer.WriteTaggedEntityReference(QdxTag::TextStyleFontPIDRef, font_);
  writer.WriteTaggedEntityReference(QdxTag::TextStyleScreenFontPIDRef, screenFont_);
  writer.WriteTaggedInt32(QdxTag::TextStyleArrowType, fields_.arrowType);
  writer.WriteTaggedInt32(QdxTag::TextStyleLineWeight, fields_.lineWeight);
  writer.WriteTaggedBool(QdxTag::TextStyleHideOutOfPlane, fields_.hideOutOfPlane);
  writer.WriteTaggedInt32(QdxTag::TextStyleLeaderType, fields_.leaderType);
  writer.WriteTaggedBool(QdxTag::TextStyleDisplayLeader, fields_.displayLeader);
  writer.WriteTaggedColor(QdxTag::TextStyleColor, fields_.color);
  writer.WriteTaggedColor(QdxTag::TextStyleScreenColor, fields_.screenColor);
  writer.WriteTagEnd(QdxTag::TextStyle);
}

void CDimensionStyle::ReadTagged(QdxTaggedArchiveReader& reader) {
  reader.BeginTag(QdxTag::DimensionStyle);
  // This is a reference, not a copy, so each case changes the style itself as its child is read. A
  // read that stops halfway leaves the fields read so far already changed.
  Fields& f = fields_;
  uint16_t child = 0;
  while (reader.NextChild(QdxTag::DimensionStyle, child)) {
    switch (child) {
      case QdxTag::Entity: ReadTaggedEntity(reader, true); break;
      case QdxTag::DimensionStyleFontPIDRef: SetFont(ReadFontReference(reader, child), false); break;
      case QdxTag::DimensionStyleIs3dText: f.is3dText = reader.ReadTaggedBool(child); break;
      case QdxTag::DimensionStyleAlwaysReadable: f.alwaysReadable = reader.ReadTaggedBool(child); break;
      case QdxTag::DimensionStyleExtenOffset: f.extenOffset = reader.ReadTaggedInt32(child); break;
      case QdxTag::DimensionStyleExtenOvershoot: f.extenOvershoot = reader.ReadTaggedInt32(child); break;
      case QdxTag::DimensionStyleLineWeight: f.lineWeight = reader.ReadTaggedInt32(child); break;
      case QdxTag::DimensionStyleArrowType: f.arrowType = reader.ReadTaggedInt32(child); break;
      case QdxTag::DimensionStyleArrowSize: f.arrowSize = reader.ReadTaggedInt32(child); break;
      case QdxTag::DimensionStyleHighlightNonAssoc: f.highlightNonAssoc = reader.ReadTaggedBool(child); break;
      case QdxTag::DimensionStyleHighlightNonAssocColor:
        f.highlightNonAssocColor = reader.ReadTaggedColor(child);
        break;
      case QdxTag::DimensionStyleShowRadialDiamPrefix: f.showRadialDiamPrefix = reader.ReadTaggedBool(child); break;
      case QdxTag::DimensionStyleHideOutOfPlane: f.hideOutOfPlane = reader.ReadTaggedBool(child); break;
      case QdxTag::DimensionStyleHideOutOfPlaneValue: f.hideOutOfPlaneValue = reader.ReadTaggedDouble(child); break;
      case QdxTag::DimensionStyleHideSmall: f.hideSmall = reader.ReadTaggedBool(child); break;
      case QdxTag::DimensionStyleHideSmallValue: f.hideSmallValue = reader.ReadTaggedDouble(child); break;
      case QdxTag::DimensionStyleColor: f.color = reader.ReadTaggedColor(child); break;
      case QdxTag::DimensionStyleTextColor: f.textColor = reader.ReadTaggedColor(child); break;
      case QdxTag::DimensionStyleTextPosition: f.textPosition = reader.ReadTaggedInt32(child); break;
      default: break;
    }
  }
  reader.EndTag(QdxTag::DimensionStyle);
}

// The record holds the whole of the style's shown state, defaults included, so reading it back
// does not depend on what a newly made style starts with. A new field needs a tag, a case in
// ReadTagged and a line here, or it is lost on saving.
void CDimensionStyle::WriteTagged(QdxTaggedArchiveWriter& writer) {
  const Fields& f = fields_;
  writer.WriteTagBegin(QdxTag::DimensionStyle);
  WriteTaggedEntity(writer, true);
  writer.WriteTaggedEntityReference(QdxTag::DimensionStyleFontPIDRef, font_);
  writer.WriteTaggedBool(QdxTag::DimensionStyleIs3dText, f.is3dText);
  writer.WriteTaggedBool(QdxTag::DimensionStyleAlwaysReadable, f.alwaysReadable);
  writer.WriteTaggedInt32(QdxTag::DimensionStyleExtenOffset, f.extenOffset);
  writer.WriteTaggedInt32(QdxTag::DimensionStyleExtenOvershoot, f.extenOvershoot);
  writer.WriteTaggedInt32(QdxTag::DimensionStyleLineWeight, f.lineWeight);
  writer.WriteTaggedInt32(QdxTag::DimensionStyleArrowType, f.arrowType);
  writer.WriteTaggedInt32(QdxTag::DimensionStyleArrowSize, f.arrowSize);
  writer.WriteTaggedBool(QdxTag::DimensionStyleHighlightNonAssoc, f.highlightNonAssoc);
  writer.WriteTaggedColor(QdxTag::DimensionStyleHighlightNonAssocColor, f.highlightNonAssocColor);
  writer.WriteTaggedBool(QdxTag::DimensionStyleShowRadialDiamPrefix, f.showRadialDiamPrefix);
  // The switch and its threshold are separate children, and the threshold is written even when the
  // switch is off. A style with hideSmall false and hideSmallValue 12.5 therefore reads back with
  // both, and turning the switch on again finds the old 12.5.
  writer.WriteTaggedBool(QdxTag::DimensionStyleHideOutOfPlane, f.hideOutOfPlane);
  writer.WriteTaggedDouble(QdxTag::DimensionStyleHideOutOfPlaneValue, f.hideOutOfPlaneValue);
  writer.WriteTaggedBool(QdxTag::DimensionStyleHideSmall, f.hideSmall);
  writer.WriteTaggedDouble(QdxTag::DimensionStyleHideSmallValue, f.hideSmallValue);
  writer.WriteTaggedColor(QdxTag::DimensionStyleColor, f.color);
  writer.WriteTaggedColor(QdxTag::DimensionStyleTextColor, f.textColor);
  writer.WriteTaggedInt32(QdxTag::DimensionStyleTextPosition, f.textPosition);
  writer.WriteTagEnd(QdxTag::DimensionStyle);
}

// --- texts -------------------------------------------------------------------------------

void CText::ReadTagged(QdxTaggedArchiveReader& reader) {
  reader.BeginTag(QdxTag::Text);
  // No child handled below carries this flag and WriteTagged does not write it, so it is given a
  // fixed value here instead of keeping whatever the object held before the read.
  hideOutOfPlane_ = false;
  uint16_t child = 0;
  while (reader.NextChild(QdxTag::Text, child)) {
    switch (child) {
      // The class name must stay on this call. Without it the call would resolve to
      // CText::ReadTagged, which would try to open a second text record inside this one.
      case QdxTag::DrawingElement: CDrawingElement::ReadTagged(reader); break;
      case QdxTag::TextString: text_ = reader.ReadTaggedUString(child); break;
      case QdxTag::TextXOffset: xOffset_ = reader.ReadTaggedDouble(child); break;
      case QdxTag::TextYOffset: yOffset_ = reader.ReadTaggedDouble(child); break;
      // The anchor is replaced as a whole when a record is present, so nothing of an earlier
      // leader path survives. If this child is absent, anchor_ is left alone.
      case QdxTag::TextLeaderPointRef: ReadWrappedAnchor(reader, child, anchor_); break;
      case QdxTag::TextLeaderVec: leaderVec_ = reader.ReadTaggedVector3d(child); break;
      case QdxTag::TextFaceFront: faceFront_ = reader.ReadTaggedBool(child); break;
      case QdxTag::TextViewDirection: reader.ReadTaggedUnitVector3d(child, viewDirection_); break;
      case QdxTag::TextConvertToScreenOnExplode: convertToScreenOnExplode_ = reader.ReadTaggedBool(child); break;
      case QdxTag::TextFontPIDRef: SetFont(ReadFontReference(reader, child), false); break;
      case QdxTag::TextArrowType: arrowType_ = reader.ReadTaggedInt32(child); break;
      case QdxTag::TextLineWeight: lineWeight_ = reader.ReadTaggedInt32(child); break;
      case QdxTag::TextDisplayLeader: displayLeader_ = reader.ReadTaggedBool(child); break;
      case QdxTag::TextLeaderType: leaderType_ = reader.ReadTaggedInt32(child); break;
      case QdxTag::TextLeaderExtDirection: leaderExtDirection_ = reader.ReadTaggedInt32(child); break;
      default: break;
    }
  }
  // This waits until the loop is over because the font and the anchor may come in either order.
  // Called from inside a case, it could run while anchor_ still held its old value.
  AttachReferences();
  reader.EndTag(QdxTag::Text);
}

// The font, arrow, line weight and leader settings are written from the text's own members, and
// the record names no CTextStyle. A text therefore reads back with its own settings even if a
// style in the same file differs.
void CText::WriteTagged(QdxTaggedArchiveWriter& writer) {
  writer.WriteTagBegin(QdxTag::Text);
  CDrawingElement::WriteTagged(writer);
  writer.WriteTaggedUString(QdxTag::TextString, text_);
  writer.WriteTaggedDouble(QdxTag::TextXOffset, xOffset_);
  writer.WriteTaggedDouble(QdxTag::TextYOffset, yOffset_);
  // The wrapper is written even when the anchor cannot keep its paths. An anchor whose path names
  // an entity with id 0 goes out as kPoint at its cached position, with both path wrappers empty,
  // and reads back as a plain point.
  WriteWrappedAnchor(writer, QdxTag::TextLeaderPointRef, anchor_);
  writer.WriteTaggedVector3d(QdxTag::TextLeaderVec, leaderVec_);
  writer.WriteTaggedBool(QdxTag::TextFaceFront, faceFront_);
  writer.WriteTaggedUnitVector3d(QdxTag::TextViewDirection, viewDirection_);
  writer.WriteTaggedBool(QdxTag::TextConvertToScreenOnExplode, convertToScreenOnExplode_);
  writer.WriteTaggedEntityReference(QdxTag::TextFontPIDRef, font_);
  writer.WriteTaggedInt32(QdxTag::TextArrowType, arrowType_);
  writer.WriteTaggedInt32(QdxTag::TextLineWeight, lineWeight_);
  writer.WriteTaggedBool(QdxTag::TextDisplayLeader, displayLeader_);
  writer.WriteTaggedInt32(QdxTag::TextLeaderType, leaderType_);
  writer.WriteTaggedInt32(QdxTag::TextLeaderExtDirection, leaderExtDirection_);
  writer.WriteTagEnd(QdxTag::Text);
}

// --- dimensions ----------------------------------------------------------------------------

void CDimension::ReadTaggedBase(QdxTaggedArchiveReader& reader) {
  // This reads the part shared by linear and radial dimensions, as a record nested inside theirs.
  // It does not attach references, because the derived class may not have read its anchors or arc
  // edge yet; the derived ReadTagged does that at its end.
  reader.BeginTag(QdxTag::Dimension);
  uint16_t child = 0;
  while (reader.NextChild(QdxTag::Dimension, child)) {
    switch (child) {
      case QdxTag::DrawingElement: CDrawingElement::ReadTagged(reader); break;
      case QdxTag::DimensionText: text_ = reader.ReadTaggedUString(child); break;
      case QdxTag::DimensionFontPIDRef: SetFont(ReadFontReference(reader, child), false); break;
      case QdxTag::DimensionIs3dText: is3dText_ = reader.ReadTaggedBool(child); break;
      case QdxTag::DimensionArrow: arrow_ = reader.ReadTaggedInt32(child); break;
      default: break;
    }
  }
  reader.EndTag(QdxTag::Dimension);
}

// The nesting is the derived record, then Dimension, then the drawing element. The derived writers
// call this right after opening their own tag, and their readers expect the Dimension tag as a
// direct child.
void CDimension::WriteTaggedBase(QdxTaggedArchiveWriter& writer) {
  writer.WriteTagBegin(QdxTag::Dimension);
  CDrawingElement::WriteTagged(writer);
  writer.WriteTaggedUString(QdxTag::DimensionText, text_);
  writer.WriteTaggedEntityReference(QdxTag::DimensionFontPIDRef, font_);
  writer.WriteTaggedBool(QdxTag::DimensionIs3dText, is3dText_);
  writer.WriteTaggedInt32(QdxTag::DimensionArrow, arrow_);
  writer.WriteTagEnd(QdxTag::Dimension);
}

void CDimensionLinear::ReadTagged(QdxTaggedArchiveReader& reader) {
  reader.BeginTag(QdxTag::DimensionLinear);
  uint16_t child = 0;
  while (reader.NextChild(QdxTag::DimensionLinear, child)) {
    switch (child) {
      case QdxTag::Dimension: ReadTaggedBase(reader); break;
      // The two ends have separate tags and separate wrappers, so the limit of one anchor applies
      // to each end on its own. One end may be tied to an entity while the other is a plain point.
      case QdxTag::DimensionPtRef1: ReadWrappedAnchor(reader, child, startRef_); break;
      case QdxTag::DimensionPtRef2: ReadWrappedAnchor(reader, child, endRef_); break;
      case QdxTag::DimensionNormal: reader.ReadTaggedUnitVector3d(child, normal_); break;
      case QdxTag::DimensionXAxis: reader.ReadTaggedUnitVector3d(child, xAxis_); break;
      case QdxTag::DimensionType: type_ = reader.ReadTaggedInt32(child); break;
      case QdxTag::DimensionXPos: xPos_ = reader.ReadTaggedDouble(child); break;
      case QdxTag::DimensionYPos: yPos_ = reader.ReadTaggedDouble(child); break;
      case QdxTag::DimensionTextPos: textPos_ = reader.ReadTaggedInt32(child); break;
      default: break;
    }
  }
  reader.EndTag(QdxTag::DimensionLinear);
  // Both ends and the shared part are complete here, whatever order the children came in.
  // Attaching from ReadTaggedBase instead would be too early, since the writer puts that record
  // ahead of the two anchors.
  AttachReferences();
}

void CDimensionLinear::WriteTagged(QdxTaggedArchiveWriter& writer) {
  writer.WriteTagBegin(QdxTag::DimensionLinear);
  WriteTaggedBase(writer);
  WriteWrappedAnchor(writer, QdxTag::DimensionPtRef1, startRef_);
  WriteWrappedAnchor(writer, QdxTag::DimensionPtRef2, endRef_);
  writer.WriteTaggedUnitVector3d(QdxTag::DimensionNormal, normal_);
  writer.WriteTaggedUnitVector3d(QdxTag::DimensionXAxis, xAxis_);
  writer.WriteTaggedInt32(QdxTag::DimensionType, type_);
  writer.WriteTaggedDouble(QdxTag::DimensionXPos, xPos_);
  writer.WriteTaggedDouble(QdxTag::DimensionYPos, yPos_);
  writer.WriteTaggedInt32(QdxTag::DimensionTextPos, textPos_);
  writer.WriteTagEnd(QdxTag::DimensionLinear);
}

void CDimensionRadial::ReadTagged(QdxTaggedArchiveReader& reader) {
  reader.BeginTag(QdxTag::DimensionRadial);
  uint16_t child = 0;
  while (reader.NextChild(QdxTag::DimensionRadial, child)) {
    switch (child) {
      case QdxTag::Dimension: ReadTaggedBase(reader); break;
      // The braces are needed because this case declares initialized variables, and C++ does not
      // allow the later case labels to jump past them.
      case QdxTag::DimensionRadialArcEdgePIDRef: {
        CEntity* entity = reader.ReadTaggedEntityReference(child);
        // Unlike the leaf of an instance path, which may read as none, a null edge is refused
        // here. A dimension without an edge is expected to carry an arc instead of an empty edge
        // reference.
        auto* edge = entity != nullptr && entity->GetType() == EntityType::kEdge ? dynamic_cast<CEdge*>(entity) : nullptr;
        if (edge == nullptr) reader.Fail("Cast attempt to wrong entity type");
        arcEdge_ = edge;
        break;
      }
      // WriteTagged emits either this arc or the edge reference, not both, so a record it wrote
      // reaches just one of these two cases.
      case QdxTag::DimensionRadialArc: reader.ReadTaggedArc3d(child, arc_); break;
      case QdxTag::DimensionRadialLeaderPosParam: leaderPosParam_ = reader.ReadTaggedDouble(child); break;
      case QdxTag::DimensionRadialLeaderPosRatio: leaderPosRatio_ = reader.ReadTaggedDouble(child); break;
      case QdxTag::DimensionRadialIsDiameter: isDiameter_ = reader.ReadTaggedBool(child); break;
      default: break;
    }
  }
  reader.EndTag(QdxTag::DimensionRadial);
  // The result is dropped, so the call matters only for what it does to the dimension. It stands
  // after the loop because arcEdge_ and arc_ then hold what the record gave.
  GetArc();
  AttachReferences();
}

void CDimensionRadial::WriteTagged(QdxTaggedArchiveWriter& writer) {
  writer.WriteTagBegin(QdxTag::DimensionRadial);
  WriteTaggedBase(writer);
  // The flag is tested before the edge because it has to win over it. With detachOnWrite_ true and
  // arcEdge_ set, the arc from GetArc is written and the edge is not named, so the dimension reads
  // back standing on its own arc.
  if (detachOnWrite_) {
    writer.WriteTaggedArc3d(QdxTag::DimensionRadialArc, GetArc());
  } else if (arcEdge_ != nullptr) {
    writer.WriteTaggedEntityReference(QdxTag::DimensionRadialArcEdgePIDRef, arcEdge_);
  } else {
    writer.WriteTaggedArc3d(QdxTag::DimensionRadialArc, arc_);
  }
  writer.WriteTaggedDouble(QdxTag::DimensionRadialLeaderPosParam, leaderPosParam_);
  writer.WriteTaggedDouble(QdxTag::DimensionRadialLeaderPosRatio, leaderPosRatio_);
  writer.WriteTaggedBool(QdxTag::DimensionRadialIsDiameter, isDiameter_);
  writer.WriteTagEnd(QdxTag::DimensionRadial);
}
