// Tags, tag folders, dash patterns and fonts in the model body.
#include <cmath>
#include <cstdint>
#include <vector>

#include "common/utils/color.h"
#include "model/components/layer.h"
#include "model/components/layer_group.h"
#include "model/components/material.h"
#include "model/file/qdx_tagged_archive_reader.h"
#include "model/file/qdx_tagged_archive_writer.h"
#include "model/file/qdx_tags.h"
#include "model/styles/custom_line_style.h"
#include "model/styles/line_stipple.h"
#include "model/styles/qd_font.h"

// Stores layers, layer groups, custom line styles and fonts as nested tagged records and reads
// them back, with a ReadTagged and a WriteTagged for each type. A reader opens its record, takes
// one child tag at a time from NextChild, switches on it and closes the record with EndTag.
// Because the switch goes by tag, children may come in another order than the writer's, an
// unlisted tag changes nothing, and a field whose tag is absent keeps its value. Layer groups nest
// by recursion but name their layers by persistent id, so the reader must already know those
// layers.
void CLayer::ReadTagged(QdxTaggedArchiveReader& reader) {
  reader.BeginTag(QdxTag::Layer);
  uint16_t child = 0;
  while (reader.NextChild(QdxTag::Layer, child)) {
    switch (child) {
      case QdxTag::Entity:
        ReadTaggedEntity(reader, true);
        break;
      case QdxTag::LayerName:
        name_ = reader.ReadTaggedUString(child);
        break;
      case QdxTag::LayerHidden:
        hidden_ = reader.ReadTaggedBool(child);
        break;
      case QdxTag::LayerMaterial: {
        reader.BeginTag(child);
        bool read = false;
        uint16_t inner = 0;
        while (reader.NextChild(QdxTag::LayerMaterial, inner)) {
          if (inner != QdxTag::Material) continue;
          // Fail has to leave the function by throwing, because material_ is dereferenced just
          // below. The record is read into the material the layer already has; none is created
          // here.
          if (material_ == nullptr) reader.Fail("Null object pointer on read");
          if (read) reader.Fail("Too many tags found inside a wrapper tag");
          material_->ReadTagged(reader);
          // Set after the first Material record, so that a second one in the same wrapper fails
          // instead of silently overwriting the first.
          read = true;
        }
        reader.EndTag(QdxTag::LayerMaterial);
        break;
      }
      case QdxTag::LayerPageBehavior:
        // The signed behavior travels as an unsigned number and the two casts undo each other: -1
        // is written as 4294967295 and comes back as -1.
        behavior_ = static_cast<int32_t>(reader.ReadTaggedUInt32(child));
        break;
      case QdxTag::LayerLineStyle: {
        auto* style = dynamic_cast<CCustomLineStyle*>(reader.ReadTaggedEntityReference(child));
        // dynamic_cast gives null for an entity of another type and for a null reference alike, so
        // both end here, before lineStyle_ is touched.
        if (style == nullptr) reader.Fail("Cast attempt to wrong entity type");
        lineStyle_ = style;
        break;
      }
      default:
        break;
    }
  }
  reader.EndTag(QdxTag::Layer);
}

void CLayer::WriteTagged(QdxTaggedArchiveWriter& writer) {
  writer.WriteTagBegin(QdxTag::Layer);
  WriteTaggedEntity(writer, true);
  writer.WriteTaggedUString(QdxTag::LayerName, name_);
  writer.WriteTaggedBool(QdxTag::LayerHidden, hidden_);
  writer.WriteTagBegin(QdxTag::LayerMaterial);
  // A layer without a material still gets the wrapper, just empty. ReadTagged accepts that, since
  // its inner loop then finds no Material record and does not reach the null check.
  if (material_ != nullptr) material_->WriteTagged(writer);
  writer.WriteTagEnd(QdxTag::LayerMaterial);
  writer.WriteTaggedUInt32(QdxTag::LayerPageBehavior, static_cast<uint32_t>(behavior_));
  writer.WriteTaggedEntityReference(QdxTag::LayerLineStyle, lineStyle_);
  writer.WriteTagEnd(QdxTag::Layer);
}

void CLayerGroup::ReadTagged(QdxTaggedArchiveReader& reader) {
  reader.BeginTag(QdxTag::LayerGroup);
  uint16_t child = 0;
  while (reader.NextChild(QdxTag::LayerGroup, child)) {
    switch (child) {
      case QdxTag::Entity:
        ReadTaggedEntity(reader, true);
        break;
      case QdxTag::LayerGroupName:
        name_ = reader.ReadTaggedUString(child);
        break;
      case QdxTag::LayerGroupHidden:
        hidden_ = reader.ReadTaggedBool(child);
        break;
      case QdxTag::LayerGroupHiddenOnNewPages:
        newSceneHidden_ = reader.ReadTaggedBool(child);
        break;
      case QdxTag::LayerGroupChildGroups: {
        reader.BeginTag(child);
        uint16_t inner = 0;
        while (reader.NextChild(QdxTag::LayerGroupChildGroups, inner)) {
          if (inner != QdxTag::LayerGroup) continue;
          // The new folder belongs to this block until it is in folders_. If reading it fails, at
          // whatever depth, the catch below erases it and passes the error on.
          auto* folder = new CLayerGroup;
          try {
            folder->ReadTagged(reader);
          } catch (...) {
            folder->Erase();
            throw;
          }
          folders_.push_back(folder);
          folder->SetParentFolder(this);
        }
        reader.EndTag(QdxTag::LayerGroupChildGroups);
        break;
      }
      case QdxTag::LayerGroupChildLayerPIDRefs: {
        std::vector<void*> listed;
        reader.ReadTaggedReferenceVector(child, listed);
        for (void* object : listed) {
          // The list holds untyped pointers, which go back through CEntity so that dynamic_cast
          // can check the real type. A null entry stays null through both casts and fails like a
          // wrong type.
          auto* layer = dynamic_cast<CLayer*>(static_cast<CEntity*>(object));
          if (layer == nullptr) reader.Fail("Incorrect element type in pid array.");
          // Taking the tag out of the folder that listed it before keeps one
          // folder per tag even when two folders name it.
          AddLayer(layer);
        }
        break;
      }
      default:
        break;
    }
  }
  reader.EndTag(QdxTag::LayerGroup);
}

void CLayerGroup::WriteTagged(QdxTaggedArchiveWriter& writer) {
  writer.WriteTagBegin(QdxTag::LayerGroup);
  WriteTaggedEntity(writer, true);
  writer.WriteTaggedUString(QdxTag::LayerGroupName, name_);
  writer.WriteTagBegin(QdxTag::LayerGroupChildGroups);
  // Child folders are written in full, each as a LayerGroup record inside this one, so the
  // recursion follows the folder tree. The layers below go out as ids alone.
  for (CLayerGroup* folder : folders_) folder->WriteTagged(writer);
  writer.WriteTagEnd(QdxTag::LayerGroupChildGroups);
  std::vector<uint64_t> ids;
  for (CLayer* layer : layers_) {
    // An id of 0 counts as unassigned. A reference to it could not be matched with a layer on
    // reading, so writing stops instead.
    if (layer->GetPersistentId() == 0) writer.Fail("Unassigned PID when writing entity.");
    ids.push_back(layer->GetPersistentId());
  }
  writer.WriteTaggedReferenceIDVector(QdxTag::LayerGroupChildLayerPIDRefs, ids);
  writer.WriteTaggedBool(QdxTag::LayerGroupHidden, hidden_);
  writer.WriteTaggedBool(QdxTag::LayerGroupHiddenOnNewPages, newSceneHidden_);
  writer.WriteTagEnd(QdxTag::LayerGroup);
}

void CCustomLineStyle::ReadTagged(QdxTaggedArchiveReader& reader) {
  reader.BeginTag(QdxTag::CustomLineStyle);
  uint16_t child = 0;
  while (reader.NextChild(QdxTag::CustomLineStyle, child)) {
    switch (child) {
      case QdxTag::Entity:
        ReadTaggedEntity(reader, true);
        break;
      case QdxTag::CustomLineStyleName:
        name_ = reader.ReadTaggedUString(child);
        break;
      case QdxTag::CustomLineStyleStipple: {
        const CLineStipple stipple(reader.ReadTaggedUString(child));
        // A text whose dashes and gaps add up to nothing gives no pattern,
        // and no texts either. Gaps may be written as negative lengths, so
        // "6.0, -6.0" is a pattern of its own.
        double total = 0.0;
        // Lengths are added without their signs. For "6.0, -6.0" that gives 6 + 6 = 12 and the
        // pattern stays, where a plain sum would give 0 and drop it. Lengths of 0 and 0 still add
        // up to nothing.
        for (float length : stipple.GetDashLengths()) total += std::fabs(length);
        stipple_ = stipple.HasPattern() && total > 0.0 ? stipple : CLineStipple();
        break;
      }
      case QdxTag::CustomLineStyleStippleScale:
        stippleScale_ = reader.ReadTaggedDouble(child);
        break;
      case QdxTag::CustomLineStyleWidth:
        width_ = CLineWidth(reader.ReadTaggedDouble(child));
        break;
      case QdxTag::CustomLineStyleColor:
        color_ = reader.ReadTaggedColor(child);
        break;
      case QdxTag::CustomLineStyleMutability:
        mutability_ = reader.ReadTaggedByte(child);
        break;
      default:
        break;
    }
  }
  reader.EndTag(QdxTag::CustomLineStyle);
}

void CCustomLineStyle::WriteTagged(QdxTaggedArchiveWriter& writer) {
  writer.WriteTagBegin(QdxTag::CustomLineStyle);
  WriteTaggedEntity(writer, true);
  writer.WriteTaggedUString(QdxTag::CustomLineStyleName, name_);
  // The pattern is stored as its source text, which ReadTagged parses again. A text that was
  // dropped on reading is not written back, because stipple_ was replaced by a default one then.
  writer.WriteTaggedUString(QdxTag::CustomLineStyleStipple, stipple_.GetSourceText());
  writer.WriteTaggedDouble(QdxTag::CustomLineStyleWidth, width_.GetWidth());
  writer.WriteTaggedDouble(QdxTag::CustomLineStyleStippleScale, stippleScale_);
  writer.WriteTaggedColor(QdxTag::CustomLineStyleColor, color_);
  writer.WriteTaggedByte(QdxTag::CustomLineStyleMutability, mutability_);
  writer.WriteTagEnd(QdxTag::CustomLineStyle);
}

void CQdFont::ReadTagged(QdxTaggedArchiveReader& reader) {
  reader.BeginTag(QdxTag::Font);
  uint16_t child = 0;
  while (reader.NextChild(QdxTag::Font, child)) {
    switch (child) {
      case QdxTag::Entity:
        ReadTaggedEntity(reader, true);
        break;
      case QdxTag::FontFace:
        face_ = reader.ReadTaggedUString(child);
        break;
      case QdxTag::FontIsBold:
        bold_ = reader.ReadTaggedBool(child);
        break;
      case QdxTag::FontIsItalic:
        italic_ = reader.ReadTaggedBool(child);
        break;
      case QdxTag::FontPointSize:
        pointSize_ = reader.ReadTaggedInt32(child);
        break;
      case QdxTag::FontUseWorldSize:
        useWorldSize_ = reader.ReadTaggedBool(child);
        break;
      case QdxTag::FontWorldSize:
        worldSize_ = reader.ReadTaggedDouble(child);
        break;
      default:
        break;
    }
  }
  reader.EndTag(QdxTag::Font);
}

void CQdFont::WriteTagged(QdxTaggedArchiveWriter& writer) {
  writer.WriteTagBegin(QdxTag::Font);
  WriteTaggedEntity(writer, true);
  writer.WriteTaggedUString(QdxTag::FontFace, face_);
  writer.WriteTaggedBool(QdxTag::FontIsBold, bold_);
  writer.WriteTaggedBool(QdxTag::FontIsItalic, italic_);
  // Point size and world size are both written whatever useWorldSize_ says, so the size not in use
  // survives a round trip too.
  writer.WriteTaggedInt32(QdxTag::FontPointSize, pointSize_);
  writer.WriteTaggedBool(QdxTag::FontUseWorldSize, useWorldSize_);
  writer.WriteTaggedDouble(QdxTag::FontWorldSize, worldSize_);
  writer.WriteTagEnd(QdxTag::Font);
}
