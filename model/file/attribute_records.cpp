// The attribute records of the model body (containers, dictionaries with their
// typed values, face texture coordinates) and the relationship records.
#include <cstdint>
#include <optional>
#include <vector>

#include "common/geometry/matrix3x3.h"
#include "common/utils/typed_value.h"
#include "model/core/attribute.h"
#include "model/core/attribute_container.h"
#include "model/core/attribute_named.h"
#include "model/core/entity_type.h"
#include "model/core/relationship.h"
#include "model/file/qdx_tagged_archive_reader.h"
#include "model/file/qdx_tagged_archive_writer.h"
#include "model/file/qdx_tags.h"
#include "model/topology/face_texture_coords.h"
#include "model/topology/face_texture_mapping.h"
#include "model/topology/texture_pin.h"

using mirova::geometry::CPoint3d;
using mirova::geometry::CTransform;
using mirova::geometry::CUnitVector3d;
using mirova::geometry::CVector3d;
using mirova::utils::CColor;
using mirova::utils::CTypedValue;
using mirova::utils::mirova_ustring;

// --- typed values ---------------------------------------------------------------------

void CTypedValue::ReadTagged(QdxTaggedArchiveReader& reader) {
  // An empty value is stored as a record without children, which assigns nothing in the loop
  // below. Dropping the old payload first keeps such a record from leaving the earlier value in
  // place.
  Release();
  reader.BeginTag(QdxTag::TypedValue);
  uint16_t child = 0;
  // With several children the last one read decides the value.
  while (reader.NextChild(QdxTag::TypedValue, child)) {
    // The child tag alone decides which kind is built, so these cases must stay in step with those
    // in WriteTagged. A tag without a case changes nothing, and the loop moves on to the next
    // child.
    switch (child) {
      case QdxTag::TypedValueI1: *this = CTypedValue(reader.ReadTaggedByte(child)); break;
      case QdxTag::TypedValueI2: *this = CTypedValue(reader.ReadTaggedInt16(child)); break;
      case QdxTag::TypedValueI4: *this = CTypedValue(reader.ReadTaggedInt32(child)); break;
      case QdxTag::TypedValueR4: *this = CTypedValue(reader.ReadTaggedFloat(child)); break;
      case QdxTag::TypedValueR8: *this = CTypedValue(reader.ReadTaggedDouble(child)); break;
      case QdxTag::TypedValueBool: *this = CTypedValue(reader.ReadTaggedBool(child)); break;
      case QdxTag::TypedValueColor: *this = CTypedValue(reader.ReadTaggedColor(child)); break;
      case QdxTag::TypedValueTime: *this = CTypedValue(reader.ReadTaggedTime(child)); break;
      case QdxTag::TypedValueString: *this = CTypedValue(reader.ReadTaggedUString(child)); break;
      // Length, area, weight, force and currency all travel as a plain double. The kind handed to
      // FromDouble is what sets them apart from a TypedValueR8 number, so a wrong constant here
      // would change the meaning but not the number.
      case QdxTag::TypedValueLength: *this = FromDouble(kLength, reader.ReadTaggedDouble(child)); break;
      case QdxTag::TypedValueArea: *this = FromDouble(kArea, reader.ReadTaggedDouble(child)); break;
      case QdxTag::TypedValueWeight: *this = FromDouble(kWeight, reader.ReadTaggedDouble(child)); break;
      case QdxTag::TypedValueForce: *this = FromDouble(kForce, reader.ReadTaggedDouble(child)); break;
      case QdxTag::TypedValueCurrency: *this = FromDouble(kCurrency, reader.ReadTaggedDouble(child)); break;
      case QdxTag::TypedValuePoint: *this = CTypedValue(reader.ReadTaggedPoint3d(child)); break;
      case QdxTag::TypedValueVector: *this = CTypedValue(reader.ReadTaggedVector3d(child)); break;
      case QdxTag::TypedValueUnitVector: {
        CUnitVector3d vector;
        reader.ReadTaggedUnitVector3d(child, vector);
        *this = CTypedValue(vector);
        break;
      }
      case QdxTag::TypedValueTransform: *this = CTypedValue(reader.ReadTaggedTransform(child)); break;
      case QdxTag::TypedValueArray: {
        // Nesting is bounded by the reader's limit on open tags.
        std::vector<CTypedValue> items;
        // Elements gather in a local vector and reach this value after the array tag has closed.
        // An array of the number 7 and an empty value arrives as two nested TypedValue records,
        // the second without children, and gives two items, so the empty one keeps its position.
        reader.BeginTag(child);
        uint16_t item = 0;
        while (reader.NextChild(QdxTag::TypedValueArray, item)) {
          if (item != QdxTag::TypedValue) continue;
          // The new element reads itself through the reference from emplace_back, calling this
          // method again. A nested array fills a vector of its own, so this one cannot grow and
          // move the element while it is being read.
          items.emplace_back().ReadTagged(reader);
        }
        reader.EndTag(QdxTag::TypedValueArray);
        *this = CTypedValue(items);
        break;
      }
      default: break;
    }
  }
  reader.EndTag(QdxTag::TypedValue);
}

// Wraps one child, chosen by kind_, in a TypedValue tag. Array elements go through this same
// method, so a nested value has the same form as a top-level one.
void CTypedValue::WriteTagged(QdxTaggedArchiveWriter& writer) const {
  writer.WriteTagBegin(QdxTag::TypedValue);
  switch (kind_) {
    // The bare outer tag is the whole record of an empty value. It still has to be written,
    // because in a dictionary or an array it holds the place of the value.
    case kEmpty: break;
    case kByte: writer.WriteTaggedByte(QdxTag::TypedValueI1, payload_.byte); break;
    case kInt16: writer.WriteTaggedInt16(QdxTag::TypedValueI2, payload_.int16); break;
    case kInt32: writer.WriteTaggedInt32(QdxTag::TypedValueI4, payload_.int32); break;
    case kFloat: writer.WriteTaggedFloat(QdxTag::TypedValueR4, payload_.real32); break;
    case kDouble: writer.WriteTaggedDouble(QdxTag::TypedValueR8, payload_.real64); break;
    case kBool: writer.WriteTaggedBool(QdxTag::TypedValueBool, payload_.boolean); break;
    case kColor: writer.WriteTaggedColor(QdxTag::TypedValueColor, CColor(payload_.color)); break;
    case kTime: writer.WriteTaggedTime(QdxTag::TypedValueTime, mirova::utils::Time(payload_.time)); break;
    case kString: {
      mirova_ustring text;
      // The kind has already selected this case, so the accessor is used just to copy the payload
      // out in the type the writer takes. Points, vectors and transforms below are handled the
      // same way.
      TryGetString(text);
      writer.WriteTaggedUString(QdxTag::TypedValueString, text);
      break;
    }
    case kArray:
      writer.WriteTagBegin(QdxTag::TypedValueArray);
      // A null array pointer yields an array tag with nothing inside. That differs from kEmpty,
      // which has no child at all: the reader goes through its array case with zero items.
      if (payload_.array != nullptr)
        for (const CTypedValue& item : payload_.array->GetData()) item.WriteTagged(writer);
      writer.WriteTagEnd(QdxTag::TypedValueArray);
      break;
    case kLength: writer.WriteTaggedDouble(QdxTag::TypedValueLength, payload_.real64); break;
    case kArea: writer.WriteTaggedDouble(QdxTag::TypedValueArea, payload_.real64); break;
    case kWeight: writer.WriteTaggedDouble(QdxTag::TypedValueWeight, payload_.real64); break;
    case kForce: writer.WriteTaggedDouble(QdxTag::TypedValueForce, payload_.real64); break;
    case kCurrency: writer.WriteTaggedDouble(QdxTag::TypedValueCurrency, payload_.real64); break;
    case kPoint: {
      CPoint3d point;
      TryGetPoint(point);
      writer.WriteTaggedPoint3d(QdxTag::TypedValuePoint, point);
      break;
    }
    case kVector: {
      CVector3d vector;
      TryGetVector(vector);
      writer.WriteTaggedVector3d(QdxTag::TypedValueVector, vector);
      break;
    }
    case kUnitVector: {
      CUnitVector3d vector;
      TryGetUnitVector(vector);
      writer.WriteTaggedUnitVector3d(QdxTag::TypedValueUnitVector, vector);
      break;
    }
    case kTransform: {
      CTransform transform;
      TryGetTransform(transform);
      writer.WriteTaggedTransform(QdxTag::TypedValueTransform, transform);
      break;
    }
    // A kind without a case is reported instead of being stored as if it were empty. A new kind
    // therefore needs a tag, a case here and a matching case in ReadTagged.
    default: writer.Fail("Unknown CTypedValue type");
  }
  writer.WriteTagEnd(QdxTag::TypedValue);
}

// --- attributes ---------------------------------------------------------------------------

void CAttribute::ReadTaggedBase(QdxTaggedArchiveReader& reader) {
  // Reads the part shared by named attributes and face texture coordinates. Their own readers call
  // this on meeting an Attribute child, so it must consume exactly that nested record, from its
  // opening to its closing tag.
  reader.BeginTag(QdxTag::Attribute);
  uint16_t child = 0;
  while (reader.NextChild(QdxTag::Attribute, child))
    if (child == QdxTag::Entity) ReadTaggedEntity(reader, true);
  reader.EndTag(QdxTag::Attribute);
}

// Writes the nested record that ReadTaggedBase expects. The derived writers call it after opening
// their own tag, so the shared entity data ends up inside the derived record.
void CAttribute::WriteTaggedBase(QdxTaggedArchiveWriter& writer) {
  writer.WriteTagBegin(QdxTag::Attribute);
  WriteTaggedEntity(writer, true);
  writer.WriteTagEnd(QdxTag::Attribute);
}

// Children are dispatched by tag and may come in any order. A field whose child is absent keeps
// the value it had, and pairs are added to what values_ already holds, so the method suits a newly
// made attribute such as the container passes in.
void CAttributeNamed::ReadTagged(QdxTaggedArchiveReader& reader) {
  reader.BeginTag(QdxTag::AttributeNamed);
  uint16_t child = 0;
  while (reader.NextChild(QdxTag::AttributeNamed, child)) {
    switch (child) {
      case QdxTag::Attribute: ReadTaggedBase(reader); break;
      case QdxTag::AttributeNamedName: name_ = reader.ReadTaggedUString(child); break;
      // The flag word is unsigned in memory but travels as a signed 32-bit number. The casts here
      // and in WriteTagged cancel out: 0xFFFFFFFF is written as -1 and comes back as 0xFFFFFFFF.
      case QdxTag::AttributeNamedTags: systemFlag_ = static_cast<uint32_t>(reader.ReadTaggedInt32(child)); break;
      case QdxTag::AttributeNamedValues: {
        // A key takes the first value after it; a key without one is dropped,
        // and a key met twice keeps its first value.
        reader.BeginTag(child);
        std::optional<mirova_ustring> key;
        uint16_t item = 0;
        while (reader.NextChild(QdxTag::AttributeNamedValues, item)) {
          if (item == QdxTag::AttributeNamedKey) {
            // While one key waits for its value, a further key is not taken. For the items A, B,
            // 1, 2 the result is A=1: B is passed over, and 2 finds no key waiting.
            if (!key) key = reader.ReadTaggedUString(item);
          } else if (item == QdxTag::TypedValue && key) {
            CTypedValue value;
            value.ReadTagged(reader);
            values_.emplace(*key, std::move(value));
            // The key is cleared even when emplace kept an earlier entry for it. Otherwise the
            // next key would be ignored and its value offered to this one.
            key.reset();
          }
        }
        reader.EndTag(QdxTag::AttributeNamedValues);
        break;
      }
      default: break;
    }
  }
  reader.EndTag(QdxTag::AttributeNamed);
}

void CAttributeNamed::WriteTagged(QdxTaggedArchiveWriter& writer) {
  writer.WriteTagBegin(QdxTag::AttributeNamed);
  WriteTaggedBase(writer);
  writer.WriteTaggedUString(QdxTag::AttributeNamedName, name_);
  writer.WriteTagBegin(QdxTag::AttributeNamedValues);
  for (const auto& [key, value] : values_) {
    // Key and value must stay next to each other, since the reader pairs them by order alone. An
    // empty value also writes its TypedValue tag, so it cannot leave its key to claim the value of
    // the next entry.
    writer.WriteTaggedUString(QdxTag::AttributeNamedKey, key);
    value.WriteTagged(writer);
  }
  writer.WriteTagEnd(QdxTag::AttributeNamedValues);
  writer.WriteTaggedInt32(QdxTag::AttributeNamedTags, static_cast<int32_t>(systemFlag_));
  writer.WriteTagEnd(QdxTag::AttributeNamed);
}

// Builds the attributes from their tags and makes this container their parent. Entity data and the
// attribute list are separate children, and either may be missing.
void CAttributeContainer::ReadTagged(QdxTaggedArchiveReader& reader) {
  reader.BeginTag(QdxTag::AttributeContainer);
  uint16_t child = 0;
  while (reader.NextChild(QdxTag::AttributeContainer, child)) {
    if (child == QdxTag::Entity) {
      ReadTaggedEntity(reader, true);
      continue;
    }
    if (child != QdxTag::AttributeContainerAttributes) continue;
    // The current attributes go when a list record is met, not at the start of the read. A second
    // list in the same record would therefore replace the first instead of adding to it.
    ReleaseAll();
    reader.BeginTag(child);
    uint16_t item = 0;
    while (reader.NextChild(QdxTag::AttributeContainerAttributes, item)) {
      CAttribute* attribute = nullptr;
      // The tag picks the class to create, and the same test picks the cast for the read further
      // down. The two must agree, because static_cast does not check the real type. A further
      // attribute record needs a branch in both places and in WriteTagged.
      if (item == QdxTag::AttributeNamed) attribute = new CAttributeNamed;
      else if (item == QdxTag::FaceTextureCoords) attribute = new CFaceTextureCoords;
      else continue;
      if (!Append(attribute)) {
        // An attribute that Append turned down is not in the list, so nothing else would dispose
        // of it. The lines after the failure still use the pointer, so this step relies on Fail
        // not returning.
        attribute->Erase();
        reader.Fail("Too many attributes in a container");
      }
      // Listed before it is read, so that a failed read takes it along.
      attribute->AddRef();
      // The parent is set before the contents are read, so the attribute is already attached to
      // its container while its own record is being processed.
      SetParent(attribute, this);
      if (item == QdxTag::AttributeNamed) static_cast<CAttributeNamed*>(attribute)->ReadTagged(reader);
      else static_cast<CFaceTextureCoords*>(attribute)->ReadTagged(reader);
    }
    reader.EndTag(QdxTag::AttributeContainerAttributes);
  }
  reader.EndTag(QdxTag::AttributeContainer);
}

void CAttributeContainer::WriteTagged(QdxTaggedArchiveWriter& writer) {
  writer.WriteTagBegin(QdxTag::AttributeContainer);
  WriteTaggedEntity(writer, true);
  // An empty container leaves out the list tag altogether. The test looks at count_, so a
  // container whose slots are all null, or hold attributes without records, still writes an empty
  // list.
  if (count_ != 0) {
    writer.WriteTagBegin(QdxTag::AttributeContainerAttributes);
    for (int index = 0; index < count_; ++index) {
      CAttribute* attribute = items_[index];
      // Empty slots leave no trace in the record. Slots holding a dictionary, null and texture
      // coordinates are stored as two records, so slot numbers are not preserved and must not be
      // relied on after loading.
      if (attribute == nullptr) continue;
      // Only dictionaries and texture coordinates have records.
      if (attribute->GetType() == EntityType::kAttributeNamed)
        static_cast<CAttributeNamed*>(attribute)->WriteTagged(writer);
      else if (attribute->GetType() == EntityType::kFaceTextureCoords)
        static_cast<CFaceTextureCoords*>(attribute)->WriteTagged(writer);
    }
    writer.WriteTagEnd(QdxTag::AttributeContainerAttributes);
  }
  writer.WriteTagEnd(QdxTag::AttributeContainer);
}

// --- face texture coordinates ------------------------------------------------------------

void mirova::TexturePin::ReadTagged(QdxTaggedArchiveReader& reader) {
  // The two points are matched by tag, so their order does not matter. One that is missing keeps
  // the value the pin had before.
  reader.BeginTag(QdxTag::PushPin);
  uint16_t child = 0;
  while (reader.NextChild(QdxTag::PushPin, child)) {
    if (child == QdxTag::PushPinUVPoint) texturePoint = reader.ReadTaggedPoint2d(child);
    else if (child == QdxTag::PushPinAAPoint) modelPoint = reader.ReadTaggedPoint2d(child);
  }
  reader.EndTag(QdxTag::PushPin);
}

void mirova::TexturePin::WriteTagged(QdxTaggedArchiveWriter& writer) const {
  writer.WriteTagBegin(QdxTag::PushPin);
  writer.WriteTaggedPoint2d(QdxTag::PushPinUVPoint, texturePoint);
  writer.WriteTaggedPoint2d(QdxTag::PushPinAAPoint, modelPoint);
  writer.WriteTagEnd(QdxTag::PushPin);
}

// Restores one side of a face. Unlike most records here this one depends on child order, because
// the transform case uses flags_ as it stands at that moment.
void FaceTextureMapping::ReadTagged(QdxTaggedArchiveReader& reader) {
  reader.BeginTag(QdxTag::FaceSideTextureInfo);
  uint16_t child = 0;
  while (reader.NextChild(QdxTag::FaceSideTextureInfo, child)) {
    switch (child) {
      case QdxTag::FaceSideTextureInfoFlags: flags_ = reader.ReadTaggedUInt32(child); break;
      case QdxTag::FaceSideTextureInfoTransform:
        // The inverse follows (the identity for a singular matrix); the flags stay as read.
        SetMatrix(reader.ReadTaggedMatrix3x3(child), (flags_ & kMatrixSet) != 0);
        break;
      case QdxTag::FaceSideTextureInfoProjVec:
        // An unset projection is the zero vector: it is kept as stored, not renormalised.
        projection_ = reader.ReadTaggedVector3d(child);
        break;
      case QdxTag::FaceSideTextureInfoPushPins: {
        reader.BeginTag(child);
        uint16_t item = 0;
        // Pins are appended in record order, after those the mapping already holds. Other children
        // of the list are skipped and create no pin.
        while (reader.NextChild(QdxTag::FaceSideTextureInfoPushPins, item))
          if (item == QdxTag::PushPin) pins_.emplace_back().ReadTagged(reader);
        reader.EndTag(QdxTag::FaceSideTextureInfoPushPins);
        break;
      }
      default: break;
    }
  }
  reader.EndTag(QdxTag::FaceSideTextureInfo);
}

void FaceTextureMapping::WriteTagged(QdxTaggedArchiveWriter& writer) const {
  writer.WriteTagBegin(QdxTag::FaceSideTextureInfo);
  // The flags must go out ahead of the matrix: the reader passes their kMatrixSet bit to SetMatrix
  // on reaching the transform. In the opposite order it would pass the bit from before the read.
  writer.WriteTaggedUInt32(QdxTag::FaceSideTextureInfoFlags, flags_);
  // The inverse is not stored, since SetMatrix derives it again on reading. This keeps the two
  // from disagreeing in a file.
  writer.WriteTaggedMatrix3x3(QdxTag::FaceSideTextureInfoTransform, matrix_);
  writer.WriteTaggedVector3d(QdxTag::FaceSideTextureInfoProjVec, projection_);
  writer.WriteTagBegin(QdxTag::FaceSideTextureInfoPushPins);
  for (const mirova::TexturePin& pin : pins_) pin.WriteTagged(writer);
  writer.WriteTagEnd(QdxTag::FaceSideTextureInfoPushPins);
  writer.WriteTagEnd(QdxTag::FaceSideTextureInfo);
}

namespace {

// A side wrapper holds at most one side record.
void ReadSide(QdxTaggedArchiveReader& reader, uint16_t wrapperTag, FaceTextureMapping& side) {
  // Serves both sides of a face: the caller supplies the wrapper tag and the mapping to fill. A
  // wrapper without a side record leaves the mapping as it was.
  reader.BeginTag(wrapperTag);
  int records = 0;
  uint16_t child = 0;
  while (reader.NextChild(wrapperTag, child)) {
    if (child != QdxTag::FaceSideTextureInfo) continue;
    // Counting comes before reading, so the first record gives 1 and passes, while a second gives
    // 2 and fails before it is read into the side. Without this its pins would be added to those
    // of the first.
    if (++records > 1) reader.Fail("Too many tags found inside a wrapper tag");
    side.ReadTagged(reader);
  }
  reader.EndTag(wrapperTag);
}

}  // namespace

void CFaceTextureCoords::ReadTagged(QdxTaggedArchiveReader& reader) {
  reader.BeginTag(QdxTag::FaceTextureCoords);
  uint16_t child = 0;
  while (reader.NextChild(QdxTag::FaceTextureCoords, child)) {
    if (child == QdxTag::Attribute) ReadTaggedBase(reader);
    else if (child == QdxTag::FaceTextureCoordsFront) ReadSide(reader, child, front_);
    else if (child == QdxTag::FaceTextureCoordsBack) ReadSide(reader, child, back_);
  }
  reader.EndTag(QdxTag::FaceTextureCoords);
}

// Both sides are written even when they carry no texture data, each as one record in its own
// wrapper, which satisfies the limit in ReadSide.
void CFaceTextureCoords::WriteTagged(QdxTaggedArchiveWriter& writer) {
  writer.WriteTagBegin(QdxTag::FaceTextureCoords);
  WriteTaggedBase(writer);
  writer.WriteTagBegin(QdxTag::FaceTextureCoordsFront);
  front_.WriteTagged(writer);
  writer.WriteTagEnd(QdxTag::FaceTextureCoordsFront);
  writer.WriteTagBegin(QdxTag::FaceTextureCoordsBack);
  back_.WriteTagged(writer);
  writer.WriteTagEnd(QdxTag::FaceTextureCoordsBack);
  writer.WriteTagEnd(QdxTag::FaceTextureCoords);
}

// --- relationships -------------------------------------------------------------------------

void CRelationship::ReadTagged(QdxTaggedArchiveReader& reader) {
  reader.BeginTag(QdxTag::Relationship);
  uint16_t child = 0;
  while (reader.NextChild(QdxTag::Relationship, child)) {
    switch (child) {
      case QdxTag::Entity: ReadTaggedEntity(reader, true); break;
      // The driving tag belongs to first_ and the driven tag to second_, here and in WriteTagged.
      // Exchanging them in one place alone would reverse the direction of stored relationships.
      case QdxTag::RelationshipDriving: first_ = reader.ReadTaggedEntityReference(child); break;
      case QdxTag::RelationshipDriven: second_ = reader.ReadTaggedEntityReference(child); break;
      default: break;
    }
  }
  reader.EndTag(QdxTag::Relationship);
}

void CRelationship::WriteTagged(QdxTaggedArchiveWriter& writer) {
  // Relationships take no persistent ids: refusing them all for lacking one
  // would make every model with relationships unsaveable.
  if (TakesPersistentId() && GetPersistentId() == 0) writer.Fail("Unassigned PID when writing entity.");
  // The id test comes before the first tag, so a refused relationship has not yet put anything
  // into the archive.
  writer.WriteTagBegin(QdxTag::Relationship);
  WriteTaggedEntity(writer, true);
  writer.WriteTaggedEntityReference(QdxTag::RelationshipDriving, first_);
  writer.WriteTaggedEntityReference(QdxTag::RelationshipDriven, second_);
  writer.WriteTagEnd(QdxTag::Relationship);
}

void CRelationshipMap::ReadTagged(QdxTaggedArchiveReader& reader) {
  reader.BeginTag(QdxTag::RelationshipMap);
  // Holds the new relationships until the whole map has been read. Nothing enters relationships_
  // before that, so a failed read cannot leave part of the list there.
  std::vector<CRelationship*> read;
  try {
    uint16_t child = 0;
    while (reader.NextChild(QdxTag::RelationshipMap, child)) {
      if (child == QdxTag::Entity) {
        ReadTaggedEntity(reader, true);
      } else if (child == QdxTag::RelationshipMapItems) {
        reader.BeginTag(child);
        uint16_t item = 0;
        while (reader.NextChild(QdxTag::RelationshipMapItems, item)) {
          if (item != QdxTag::Relationship) continue;
          // The pointer is stored before its record is read. If that read throws, the handler
          // below still finds the unfinished relationship and passes it to dropped_.
          read.push_back(new CRelationship);
          read.back()->ReadTagged(reader);
        }
        reader.EndTag(QdxTag::RelationshipMapItems);
      }
    }
    reader.EndTag(QdxTag::RelationshipMap);
  } catch (...) {
    // The archive may still name what was read: it lives as long as the map.
    dropped_.insert(dropped_.end(), read.begin(), read.end());
    // The handler just settles ownership; the failure itself still has to reach the caller.
    throw;
  }
  // Room for the whole batch is made once, before the pointers are shared out. With 5 held and 3
  // read there is space for 8, so the push_back calls on this list need no further allocation,
  // even if some of the 3 are dropped.
  relationships_.reserve(relationships_.size() + read.size());
  for (CRelationship* relationship : read) {
    // Sorts what was read by its two ends. Given A to B and C to C, the first joins relationships_
    // with this map as parent, and the second goes to dropped_ without one.
    if (relationship->GetFirst() != relationship->GetSecond()) {
      relationships_.push_back(relationship);
      SetParent(relationship, this);
    } else {
      // A relationship of an entity with itself means nothing; the archive
      // may still name it, so it goes with the map.
      dropped_.push_back(relationship);
    }
  }
}

// Writes the kept relationships in list order. Those in dropped_ are left out, so a
// self-relationship found on loading disappears at the next save. The items tag is written even
// for an empty list.
void CRelationshipMap::WriteTagged(QdxTaggedArchiveWriter& writer) {
  writer.WriteTagBegin(QdxTag::RelationshipMap);
  WriteTaggedEntity(writer, true);
  writer.WriteTagBegin(QdxTag::RelationshipMapItems);
  for (CRelationship* relationship : relationships_) relationship->WriteTagged(writer);
  writer.WriteTagEnd(QdxTag::RelationshipMapItems);
  writer.WriteTagEnd(QdxTag::RelationshipMap);
}
