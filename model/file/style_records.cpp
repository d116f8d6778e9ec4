// Styles with their "style.xml" documents, watermarks, and the managers of
// both in the model body.
#include <algorithm>
#include <cstdint>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "common/serialization/dib.h"
#include "common/serialization/xml/npr_edge.h"
#include "common/utils/path_utils.h"
#include "common/utils/time.h"
#include "common/utils/xml/xml_namespace_uris.h"
#include "model/core/entity_type.h"
#include "model/file/dib_record.h"
#include "model/file/qdx_external_binary.h"
#include "model/file/qdx_tagged_archive_reader.h"
#include "model/file/qdx_tagged_archive_writer.h"
#include "model/file/qdx_tags.h"
#include "model/file/style_part.h"
#include "model/file/xml_helpers.h"
#include "model/styles/style.h"
#include "model/styles/style_manager.h"
#include "model/styles/watermark.h"
#include "model/styles/watermark_list.h"
#include "model/styles/watermark_manager.h"

using mirova::utils::mirova_ustring;

namespace {

// Names the folder both for the style documents and for the images they refer to. Reader and
// writer share the constant, so they look in the same place.
constexpr char16_t kStylesFolder[] = u"styles";
constexpr char16_t kWatermarksFolder[] = u"watermarks";
// The reader expects the root as the namespace, a colon and this name. The writer passes
// namespace, prefix and name separately, so the prefix below is used only for writing and is not
// part of what the reader asks for.
constexpr char16_t kStyleRoot[] = u"styleDocument";
constexpr char16_t kStylePrefix[] = u"sty";

mirova_ustring StyleUri() { return mirova_ustring(std::string(mirova::xmlns::View(mirova::xmlns::kStyleNamespace))); }

// Entities made while a record is read and not yet handed to their owner:
// a failing read erases them.
template <class T>
class PendingEntities {
 public:
  PendingEntities() = default;
  // Drops whatever Release() has not taken, on any way out of the scope. After Release() the
  // vector is empty and nothing happens.
  ~PendingEntities() {
    for (T* entity : entities_) Drop(entity);
  }
  // Two copies would hold the same pointers and drop each entity twice.
  PendingEntities(const PendingEntities&) = delete;
  PendingEntities& operator=(const PendingEntities&) = delete;

  // Returns its argument so that a call can go on with ReadTagged. The entity is already listed
  // when its reading starts, and a failure halfway through its record still finds it here.
  T* Add(T* entity) {
    entities_.push_back(entity);
    return entity;
  }
  // Only a look at the list: the entities stay pending and are still dropped at the end of the
  // scope.
  const std::vector<T*>& Get() const { return entities_; }
  // The owner has them now.
  std::vector<T*> Release() {
    // The swap hands over the pointers and empties the member in one step, so no entity has two
    // owners.
    std::vector<T*> out;
    out.swap(entities_);
    return out;
  }

 private:
  // The overload is chosen by the entity type. A style is erased outright, whereas a watermark
  // only loses one reference and lives on if its manager has taken another.
  static void Drop(CQdxStyle* style) { style->Erase(); }
  // Made with one reference of the reader's own.
  static void Drop(CWatermark* watermark) { watermark->Release(); }

  std::vector<T*> entities_;
};

// 27504: the selected style's list entries become the model's watermarks the
// references name, in order. Checked whole before anything is replaced.
void ReadStyleWatermarks(QdxTaggedArchiveReader& reader, mirova::Style& style) {
  std::vector<void*> listed;
  // The references arrive as plain void pointers, so their type has to be proved below before they
  // are used as watermarks.
  reader.ReadTaggedReferenceVector(QdxTag::QdxStyleWatermarkPIDRefs, listed);
  // A style without a list has no entries: any reference is one too many.
  CWatermarkList* list = style.GetWatermarkList();
  // A copy of the list without its null entries. The positions then match those of the references,
  // and the replacing below does not walk the list while changing it.
  std::vector<CWatermark*> entries;
  if (list != nullptr) {
    for (CWatermark* entry : list->GetEntries())
      if (entry != nullptr) entries.push_back(entry);
  }
  std::vector<CWatermark*> named;
  for (size_t index = 0; index < entries.size(); ++index) {
    // With two entries and one reference, index 1 fails here. With two entries and three
    // references the loop passes, and the check after it catches the extra one.
    if (index >= listed.size()) reader.Fail("Watermark counts out of sync.");
    auto* entity = static_cast<CEntity*>(listed[index]);
    // The null test comes first, then the entity's own type, then the cast. A null reference and
    // an entity of another kind both end up as null and fail the same way.
    auto* watermark = entity != nullptr && entity->GetType() == EntityType::kWatermark
                          ? dynamic_cast<CWatermark*>(entity)
                          : nullptr;
    if (watermark == nullptr) reader.Fail("Found illegal watermark.");
    named.push_back(watermark);
  }
  if (listed.size() != entries.size()) reader.Fail("Watermark counts out of sync.");
  // Reached only when both lists have the same length and each reference is a watermark. If the
  // style has no list, entries is empty, so the null pointer is not used.
  for (size_t index = 0; index < entries.size(); ++index) list->Replace(entries[index], named[index]);
}

// Accepts null, so callers need not test for an earlier working style. The edge is reached through
// the style, so its textures must be released before Erase().
void EraseWorkingStyle(CQdxStyle* working) {
  if (working == nullptr) return;
  if (mirova::NPREdge* edge = working->GetStyle().GetNPREdge()) edge->ReleaseTextures(nullptr);
  working->Erase();
}

}  // namespace

// --- the document part ---------------------------------------------------------------

void ReadStyleXmlPart(mirova::Style& style, QdxTaggedArchiveReader& reader, const mirova_ustring& folder) {
  QdxExternalBinaryReader* external = reader.GetExternalReader();
  std::vector<uint8_t> bytes;
  // The null test guards the call after it. Having no external reader fails in the same way as a
  // part that can't be read, so a caller for whom that is normal must test for it first, as
  // CQdxStyle::ReadTagged does.
  if (external == nullptr || !external->ReadBinary(StyleXmlPartPath(folder), bytes, QdxPartKind::kDocument)) reader.Fail("Error reading style");
  XMLHelpers::ReadCDibXMLAdapter adapter(reader, kStylesFolder, folder);
  if (!XMLHelpers::ReadXmlDocumentFromText(style, &adapter, nullptr, StyleUri() + u":" + kStyleRoot, bytes))
    reader.Fail("Error reading style");
}

void WriteStyleXmlPart(mirova::Style& style, QdxTaggedArchiveWriter& writer, const mirova_ustring& folder) {
  // The document's own path is taken before its images are stored, so an
  // image named like the document gets a name of its own.
  const mirova_ustring part = StyleXmlPartPath(folder);
  writer.ReserveExternalPath(part);
  XMLHelpers::WriteCDibXMLAdapter adapter(writer, kStylesFolder, folder);
  std::string text;
  // The whole document is made in memory first, and the part is added only once that has worked.
  // Images go out through the adapter along the way, so they are stored before the document that
  // names them.
  if (!XMLHelpers::WriteXmlDocumentToText(style, &adapter, nullptr, StyleUri(), kStylePrefix, kStyleRoot, text))
    writer.Fail("Error writing style");
  if (!writer.AddExternalBuffer(part, text.data(), text.size(), 1)) writer.Fail("Error writing style");
}

// --- the style record --------------------------------------------------------------------

void CQdxStyle::ReadTagged(QdxTaggedArchiveReader& reader) {
  // Opens the tag that the caller's NextChild has just returned. The manager therefore calls this
  // without opening the style's tag itself.
  reader.BeginTag(QdxTag::QdxStyle);
  uint16_t child = 0;
  while (reader.NextChild(QdxTag::QdxStyle, child)) {
    switch (child) {
      case QdxTag::Entity:
        ReadTaggedEntity(reader, true);
        break;
      case QdxTag::QdxStyleGuid:
        guid_ = reader.ReadTaggedGuid(child);
        break;
      case QdxTag::QdxStyleLoadedFrom:
        loadedFrom_ = reader.ReadTaggedUString(child);
        break;
      case QdxTag::QdxStyleExtBufferPath: {
        const mirova_ustring folder = reader.ReadTaggedUString(child);
        // In-memory copies carry no parts: the folder names nothing there.
        if (reader.GetExternalReader() == nullptr) break;
        // ReadStyleXmlPart fills the document as it stands, so without this, settings missing from
        // the file would keep their former values.
        style_.ClearGroup(0);
        ReadStyleXmlPart(style_, reader, folder);
        break;
      }
      // Here the order of children matters. The references are matched against the watermark list
      // of the document, so the folder leaf, which loads that document, has to come first.
      // WriteTagged keeps to this.
      case QdxTag::QdxStyleWatermarkPIDRefs:
        ReadStyleWatermarks(reader, style_);
        break;
      default:
        break;
    }
  }
  reader.EndTag(QdxTag::QdxStyle);
}

void CQdxStyle::WriteTagged(QdxTaggedArchiveWriter& writer, bool selected) {
  writer.WriteTagBegin(QdxTag::QdxStyle);
  WriteTaggedEntity(writer, true);
  writer.WriteTaggedGuid(QdxTag::QdxStyleGuid, guid_);
  writer.WriteTaggedUString(QdxTag::QdxStyleLoadedFrom, loadedFrom_);
  // Only the last part of the made path is stored as the folder. Reader and writer both turn it
  // back into the document's path with StyleXmlPartPath, so they must be given the same string.
  const mirova_ustring folder = mirova::utils::GetFileName(writer.MakeExternalPath(kStylesFolder, GetName()), true);
  writer.WriteTaggedUString(QdxTag::QdxStyleExtBufferPath, folder);
  if (writer.GetExternalWriter() != nullptr) WriteStyleXmlPart(style_, writer, folder);
  const CWatermarkList* list = style_.GetWatermarkList();
  // Only the selected style names the model's watermarks. The others, and the working style, rely
  // on what their own documents hold.
  if (selected && list != nullptr) {
    std::vector<uint64_t> ids;
    for (const CWatermark* watermark : list->GetEntries()) {
      // Null entries are left out just as ReadStyleWatermarks leaves them out. If only one side
      // did so, the counts would differ and the read would fail.
      if (watermark == nullptr) continue;
      if (watermark->GetPersistentId() == 0) writer.Fail("Active style watermark doesn't have a PID.");
      ids.push_back(watermark->GetPersistentId());
    }
    writer.WriteTaggedReferenceIDVector(QdxTag::QdxStyleWatermarkPIDRefs, ids);
  }
  writer.WriteTagEnd(QdxTag::QdxStyle);
}

// --- the style manager ---------------------------------------------------------------------

void CQdxStyleManager::ReadTagged(QdxTaggedArchiveReader& reader) {
  reader.BeginTag(QdxTag::QdxStyleManager);
  {
    // A record read before (a second manager record) must not be reached
    // by its id once it is gone.
    std::unordered_set<const void*> going;
    // The pointers are gathered while the styles still exist, and are turned into CEntity pointers
    // first because a void pointer keeps just the address it was given. They must be forgotten
    // before Clear() runs.
    for (CQdxStyle* style : styles_) going.insert(static_cast<CEntity*>(style));
    if (working_ != nullptr) going.insert(static_cast<CEntity*>(working_));
    reader.ForgetObjects(going);
    // The model is being loaded: clearing it is no change to tell.
    const bool quiet = SuppressStyleNotifications(true);
    Clear();
    // Puts back the earlier setting and not simply false, so a caller that had already silenced
    // the notices keeps them silenced.
    SuppressStyleNotifications(quiet);
  }
  uint16_t child = 0;
  while (reader.NextChild(QdxTag::QdxStyleManager, child)) {
    switch (child) {
      case QdxTag::Entity:
        ReadTaggedEntity(reader, true);
        break;
      case QdxTag::QdxStyleManagerStyles: {
        PendingEntities<CQdxStyle> read;
        reader.BeginTag(child);
        uint16_t inner = 0;
        while (reader.NextChild(QdxTag::QdxStyleManagerStyles, inner)) {
          // The new style is pending before its record is read, so a failure in the third style
          // also drops the two before it.
          if (inner == QdxTag::QdxStyle) read.Add(new CQdxStyle)->ReadTagged(reader);
        }
        reader.EndTag(QdxTag::QdxStyleManagerStyles);
        // Names as stored, two alike included: only a style without one is named here.
        for (CQdxStyle* style : read.Release()) {
          if (style->GetName().empty()) {
            AddStyle(style);
          } else {
            // A style with a name skips AddStyle and keeps that name even if another has it.
            // Registering its persistent id is then a separate step.
            AddRecorded(style);
            style->RegisterPersistentId();
          }
        }
        break;
      }
      case QdxTag::QdxStyleManagerSelectedStylePIDRef: {
        // The reference must lead to a style, so the writer puts the list of styles ahead of this
        // leaf. Null and any other kind of entity fail the read.
        CEntity* entity = reader.ReadTaggedEntityReference(child);
        auto* style = entity != nullptr && entity->GetType() == EntityType::kQdxStyle ? dynamic_cast<CQdxStyle*>(entity)
                                                                                     : nullptr;
        // The working style is the manager's own copy, never the selection.
        if (style == nullptr || style == working_) reader.Fail("Cast attempt to wrong entity type");
        selected_ = style;
        break;
      }
      case QdxTag::QdxStyleManagerWorkingStyle: {
        PendingEntities<CQdxStyle> read;
        reader.BeginTag(child);
        uint16_t inner = 0;
        while (reader.NextChild(QdxTag::QdxStyleManagerWorkingStyle, inner)) {
          if (inner != QdxTag::QdxStyle) continue;
          // Tested before the next style is made, so the wrapper holds one style at most. An empty
          // wrapper is allowed and leaves no working style.
          if (!read.Get().empty()) reader.Fail("Too many tags found inside a wrapper tag");
          read.Add(new CQdxStyle)->ReadTagged(reader);
        }
        reader.EndTag(QdxTag::QdxStyleManagerWorkingStyle);
        const std::vector<CQdxStyle*> working = read.Release();
        if (working_ != nullptr) reader.ForgetObjects({static_cast<CEntity*>(working_)});
        // The exchange puts the new style, or null, in place before the old one is erased, so
        // working_ does not point to an erased style at any time. The old one's id was forgotten
        // just above, while the pointer was still good.
        EraseWorkingStyle(std::exchange(working_, working.empty() ? nullptr : working.front()));
        if (working_ != nullptr) SetParent(working_, this);
        break;
      }
      case QdxTag::QdxStyleManagerActiveChanged:
        activeChanged_ = reader.ReadTaggedBool(child);
        break;
      default:
        break;
    }
  }
  reader.EndTag(QdxTag::QdxStyleManager);
}

void CQdxStyleManager::WriteTagged(QdxTaggedArchiveWriter& writer) {
  writer.WriteTagBegin(QdxTag::QdxStyleManager);
  WriteTaggedEntity(writer, true);
  // Sorting works on a copy, so saving does not change the order of styles_. Styles with equal ids
  // keep their order: ids 7, 3, 7 are written as 3 and then the two sevens as they stood.
  std::vector<CQdxStyle*> order(styles_.begin(), styles_.end());
  std::stable_sort(order.begin(), order.end(), [](const CQdxStyle* a, const CQdxStyle* b) {
    return a->GetPersistentId() < b->GetPersistentId();
  });
  writer.WriteTagBegin(QdxTag::QdxStyleManagerStyles);
  for (CQdxStyle* style : order) style->WriteTagged(writer, style == selected_);
  writer.WriteTagEnd(QdxTag::QdxStyleManagerStyles);
  writer.WriteTaggedEntityReference(QdxTag::QdxStyleManagerSelectedStylePIDRef, selected_);
  if (working_ != nullptr) {
    writer.WriteTagBegin(QdxTag::QdxStyleManagerWorkingStyle);
    // Passes false, so the working style never writes watermark references, even if it looks just
    // like the selected one.
    working_->WriteTagged(writer, false);
    writer.WriteTagEnd(QdxTag::QdxStyleManagerWorkingStyle);
  }
  writer.WriteTaggedBool(QdxTag::QdxStyleManagerActiveChanged, activeChanged_);
  writer.WriteTagEnd(QdxTag::QdxStyleManager);
}

// --- watermarks ---------------------------------------------------------------------------------

void CWatermark::ReadTagged(QdxTaggedArchiveReader& reader) {
  reader.BeginTag(QdxTag::Watermark);
  uint16_t child = 0;
  while (reader.NextChild(QdxTag::Watermark, child)) {
    switch (child) {
      case QdxTag::Entity: ReadTaggedEntity(reader, true); break;
      case QdxTag::WatermarkFileName: fileName_ = reader.ReadTaggedUString(child); break;
      // The flag is held as an integer, so the bool becomes exactly 1 or 0. The writer takes any
      // value other than 0 as true, and the other flags of this record work the same way.
      case QdxTag::WatermarkFileIsFound: fileFound_ = reader.ReadTaggedBool(child) ? 1 : 0; break;
      case QdxTag::WatermarkFileModifiedTime: fileModifiedTime_ = reader.ReadTaggedTime(child).GetSeconds(); break;
      case QdxTag::WatermarkName: name_ = reader.ReadTaggedUString(child); break;
      case QdxTag::WatermarkPosition: position_ = reader.ReadTaggedInt32(child); break;
      case QdxTag::WatermarkDib: {
        CDib* image = ReadTaggedDib(reader, child);
        // No image, or the one already held, changes nothing. Going on with the same image would
        // only take and give back a reference and empty the cache for no gain.
        if (image == nullptr || image == image_) break;
        // The new image is retained before the old one is released, and the cache is emptied last
        // because it belongs to the image just replaced.
        image->Retain();
        if (image_ != nullptr) image_->Release();
        image_ = image;
        InvalidateImageCache();
        break;
      }
      case QdxTag::WatermarkIsTiled: tiled_ = reader.ReadTaggedBool(child) ? 1 : 0; break;
      case QdxTag::WatermarkStretchToFit: stretchToFit_ = reader.ReadTaggedBool(child) ? 1 : 0; break;
      case QdxTag::WatermarkMaintainAspect: maintainAspect_ = reader.ReadTaggedBool(child) ? 1 : 0; break;
      case QdxTag::WatermarkIsForBackground: forBackground_ = reader.ReadTaggedBool(child) ? 1 : 0; break;
      case QdxTag::WatermarkScale: scale_ = reader.ReadTaggedDouble(child); break;
      case QdxTag::WatermarkIntensityForAlpha: intensityForAlpha_ = reader.ReadTaggedBool(child) ? 1 : 0; break;
      case QdxTag::WatermarkAlphaScale: alphaScale_ = reader.ReadTaggedDouble(child); break;
      default: break;
    }
  }
  reader.EndTag(QdxTag::Watermark);
}

void CWatermark::WriteTagged(QdxTaggedArchiveWriter& writer) {
  writer.WriteTagBegin(QdxTag::Watermark);
  WriteTaggedEntity(writer, true);
  writer.WriteTaggedUString(QdxTag::WatermarkFileName, fileName_);
  writer.WriteTaggedBool(QdxTag::WatermarkFileIsFound, fileFound_ != 0);
  writer.WriteTaggedTime(QdxTag::WatermarkFileModifiedTime, mirova::utils::Time(fileModifiedTime_));
  writer.WriteTaggedUString(QdxTag::WatermarkName, name_);
  writer.WriteTaggedInt32(QdxTag::WatermarkPosition, position_);
  // The image is stored under the watermarks folder with the watermark's name as the wish for its
  // file name.
  WriteTaggedDib(writer, image_, QdxTag::WatermarkDib, kWatermarksFolder, name_);
  writer.WriteTaggedBool(QdxTag::WatermarkIsTiled, tiled_ != 0);
  writer.WriteTaggedBool(QdxTag::WatermarkStretchToFit, stretchToFit_ != 0);
  writer.WriteTaggedBool(QdxTag::WatermarkMaintainAspect, maintainAspect_ != 0);
  writer.WriteTaggedBool(QdxTag::WatermarkIsForBackground, forBackground_ != 0);
  writer.WriteTaggedDouble(QdxTag::WatermarkScale, scale_);
  writer.WriteTaggedBool(QdxTag::WatermarkIntensityForAlpha, intensityForAlpha_ != 0);
  writer.WriteTaggedDouble(QdxTag::WatermarkAlphaScale, alphaScale_);
  writer.WriteTagEnd(QdxTag::Watermark);
}

void CWatermarkManager::ReadTagged(QdxTaggedArchiveReader& reader) {
  reader.BeginTag(QdxTag::WatermarkManager);
  PendingEntities<CWatermark> read;
  // Stays 0 if the record has no count, which makes all watermarks foreground ones.
  uint32_t background = 0;
  uint16_t child = 0;
  while (reader.NextChild(QdxTag::WatermarkManager, child)) {
    switch (child) {
      case QdxTag::Entity:
        ReadTaggedEntity(reader, true);
        break;
      case QdxTag::WatermarkManagerWatermarks: {
        reader.BeginTag(child);
        uint16_t inner = 0;
        while (reader.NextChild(QdxTag::WatermarkManagerWatermarks, inner)) {
          if (inner != QdxTag::Watermark) continue;
          auto* watermark = new CWatermark;
          // This is the reference that PendingEntities gives back. The list is never released in
          // this method, so that happens both on failure and after a good read.
          watermark->Retain();
          read.Add(watermark)->ReadTagged(reader);
        }
        reader.EndTag(QdxTag::WatermarkManagerWatermarks);
        break;
      }
      case QdxTag::WatermarkManagerBackgroundWMCount:
        // Only noted here and checked after the loop, so the count may come before or after the
        // watermarks.
        background = reader.ReadTaggedUInt32(child);
        break;
      default:
        break;
    }
  }
  const std::vector<CWatermark*>& watermarks = read.Get();
  if (watermarks.size() < background) reader.Fail("Found invalid watermark count.");
  // The separator goes before the first foreground watermark; none at all
  // leaves the arrangement empty.
  WatermarkEntries entries;
  for (size_t index = 0; index < watermarks.size(); ++index) {
    // With watermarks A, B, C and a count of 1 the entries become A, null, B, C. With a count of 3
    // the loop never reaches index 3, and the line after it adds the null at the end.
    if (index == background) entries.push_back(nullptr);
    entries.push_back(watermarks[index]);
  }
  if (!watermarks.empty() && background == watermarks.size()) entries.push_back(nullptr);
  // The manager takes its own reference; the reader's goes with `read`.
  // Watermarks it lets go of may go, and are not reached by id any more.
  std::unordered_set<const void*> going;
  for (CWatermark* old : watermarks_)
    if (old != nullptr) going.insert(static_cast<CEntity*>(old));
  reader.ForgetObjects(going);
  // Runs while the pending list still holds its references, so the watermarks can't go away before
  // the manager has them.
  SetWatermarks(entries);
  reader.EndTag(QdxTag::WatermarkManager);
}

void CWatermarkManager::WriteTagged(QdxTaggedArchiveWriter& writer) {
  writer.WriteTagBegin(QdxTag::WatermarkManager);
  WriteTaggedEntity(writer, true);
  writer.WriteTagBegin(QdxTag::WatermarkManagerWatermarks);
  uint32_t background = 0;
  bool beforeSeparator = true;
  for (CWatermark* watermark : watermarks_) {
    if (watermark == nullptr) {
      beforeSeparator = false;
      continue;
    }
    watermark->WriteTagged(writer);
    // Counts the watermarks ahead of the null separator, which itself is not written. A, null, B,
    // C gives three records and a count of 1, from which ReadTagged puts the separator back in the
    // same place.
    if (beforeSeparator) ++background;
  }
  writer.WriteTagEnd(QdxTag::WatermarkManagerWatermarks);
  writer.WriteTaggedUInt32(QdxTag::WatermarkManagerBackgroundWMCount, background);
  writer.WriteTagEnd(QdxTag::WatermarkManager);
}
