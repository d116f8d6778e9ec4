/*
 * Converts between a model's descriptive state and a tagged metadata stream of its own, nested in
 * the model body. Writing fills a separate archive writer, then stores the finished bytes either
 * as a container part named in the body or inline in the body. Reading fetches the bytes from
 * whichever place the body's tag points to, parses them into a plain record and leaves it to a
 * separate step to move that record into a model. A caller can therefore look at the metadata
 * without loading the model. Both directions share the body's link to the container, because
 * thumbnails are parts of their own there.
 */
#include "model/file/model_metadata.h"

#include <utility>

#include "common/serialization/version_info.h"
#include "common/utils/image/image_buffer.h"
#include "common/utils/path_utils.h"
#include "model/core/attribute_container.h"
#include "model/core/vellomar_model.h"
#include "model/file/dib_record.h"
#include "model/file/model_body.h"
#include "model/file/qdx_external_binary.h"
#include "model/file/qdx_tagged_archive_reader.h"
#include "model/file/qdx_tagged_archive_writer.h"
#include "model/file/qdx_tags.h"
#include "model/scenes/options_manager.h"

using mirova::utils::mirova_ustring;

namespace {

// The model library generation that writes the metadata; a validity-checked
// flag from any other generation is not trusted.
constexpr uint16_t kLibraryMajor = 21;
constexpr uint16_t kLibraryMinor = 1;
// A file written here carries format 1 and 11; ApplyModelMetadata puts the numbers it reads into
// the model's formatMajor and formatMinor.
constexpr uint16_t kFormatMajor = 1;
constexpr uint16_t kFormatMinor = 11;

// The tag pair is written even without an image or encoded data, so a missing thumbnail shows up
// as an empty wrapper.
void WriteThumbnail(QdxTaggedArchiveWriter& writer, uint16_t tag, CDib* dib, const char16_t* name) {
  writer.WriteTagBegin(tag);
  if (dib != nullptr) {
    // Must come before GetEncodedBuffer, whose result is checked for null and for data because
    // encoding may still yield nothing.
    dib->EnsureEncoded();
    if (const mirova::imageutils::ImageBuffer* buffer = dib->GetEncodedBuffer(); buffer != nullptr && buffer->HasData())
      WriteDibRecord(writer, *buffer, mirova::utils::JoinPath(kMetadataFolder, name));
  }
  writer.WriteTagEnd(tag);
}

// Takes the one save history inside the wrapper. An empty wrapper is accepted and leaves the
// history as it was.
void ReadSaveHistories(QdxTaggedArchiveReader& reader, SaveHistory& history) {
  reader.BeginTag(QdxTag::ModelMetadataSaveHistory);
  int histories = 0;
  uint16_t child = 0;
  while (reader.NextChild(QdxTag::ModelMetadataSaveHistory, child)) {
    if (child != QdxTag::ModelSaveHistory) continue;
    // The count is raised before the test: the first history gives 1 and is read, a second gives 2
    // and fails the whole metadata read.
    if (++histories > 1) reader.Fail("Too many tags found inside a wrapper tag");
    history.ReadTagged(reader);
  }
  reader.EndTag(QdxTag::ModelMetadataSaveHistory);
}

// Children may come in any order, since each is dispatched by its tag. A field whose tag is absent
// keeps the default from ModelMetadataRecord, and where a plain value occurs twice the later one
// wins.
void ReadRecord(QdxTaggedArchiveReader& reader, ModelMetadataRecord& record) {
  reader.BeginTag(QdxTag::ModelMetadata);
  // Clears whatever the caller's record held, so that values of an earlier read cannot pass for
  // those of this stream.
  record = ModelMetadataRecord();
  uint16_t child = 0;
  while (reader.NextChild(QdxTag::ModelMetadata, child)) {
    switch (child) {
      case QdxTag::ModelMetadataGuid: record.guid = reader.ReadTaggedGuid(child); break;
      case QdxTag::ModelMetadataThumbnail:
        record.thumbnail = ReadWrappedDib(reader, child, QdxTag::Dib);
        break;
      case QdxTag::ModelMetadataThumbnailPreview:
        record.previewThumbnail = ReadWrappedDib(reader, child, QdxTag::Dib);
        break;
      case QdxTag::ModelMetadataThumbnailRedefineOnSave:
        record.thumbnailRedefineOnSave = reader.ReadTaggedBool(child);
        break;
      case QdxTag::ModelMetadataCVPerformed: record.validityChecked = reader.ReadTaggedBool(child); break;
      case QdxTag::ModelMetadataIsDynamic: record.isDynamic = reader.ReadTaggedBool(child); break;
      case QdxTag::ModelMetadataIsClassified: record.isClassified = reader.ReadTaggedBool(child); break;
      case QdxTag::ModelMetadataIsLive: record.isLive = reader.ReadTaggedBool(child); break;
      case QdxTag::ModelMetadataName: record.name = reader.ReadTaggedUString(child); break;
      case QdxTag::ModelMetadataDescription: record.description = reader.ReadTaggedUString(child); break;
      case QdxTag::ModelMetadataTags: record.tags = reader.ReadTaggedUString(child); break;
      case QdxTag::ModelMetadataUnits: record.units = reader.ReadTaggedUString(child); break;
      case QdxTag::ModelMetadataAuthor: record.author = reader.ReadTaggedUString(child); break;
      case QdxTag::ModelMetadataFilePath: record.filePath = reader.ReadTaggedUString(child); break;
      case QdxTag::ModelMetadataClientVersion: record.clientVersion = reader.ReadTaggedUString(child); break;
      case QdxTag::ModelMetadataVFFMajorVersion: record.formatMajorVersion = reader.ReadTaggedUInt16(child); break;
      case QdxTag::ModelMetadataVFFMinorVersion: record.formatMinorVersion = reader.ReadTaggedUInt16(child); break;
      case QdxTag::ModelMetadataTavineMajorVersion:
        record.libraryMajorVersion = reader.ReadTaggedUInt16(child);
        break;
      case QdxTag::ModelMetadataTavineMinorVersion:
        record.libraryMinorVersion = reader.ReadTaggedUInt16(child);
        break;
      case QdxTag::ModelMetadataSaveHistory: ReadSaveHistories(reader, record.saveHistory); break;
      // Unknown tags are passed over rather than refused, so a stream with additional fields still
      // loads.
      default: break;
    }
  }
  reader.EndTag(QdxTag::ModelMetadata);
}

}  // namespace

void WriteModelMetadata(QdxTaggedArchiveWriter& body, CVellomarModel& model) {
  // This writer collects its own bytes but shares the body's external writer. The thumbnails thus
  // reach the container directly, while the metadata tags stay out of the body until the stream is
  // complete.
  QdxTaggedArchiveWriter writer(body.GetExternalWriter());
  writer.WriteTagBegin(QdxTag::ModelMetadata);
  writer.WriteTaggedUString(QdxTag::ModelMetadataClientVersion, CVersionInfo().ToString());
  writer.WriteTaggedUInt16(QdxTag::ModelMetadataTavineMajorVersion, kLibraryMajor);
  writer.WriteTaggedUInt16(QdxTag::ModelMetadataTavineMinorVersion, kLibraryMinor);
  writer.WriteTaggedUInt16(QdxTag::ModelMetadataVFFMajorVersion, kFormatMajor);
  writer.WriteTaggedUInt16(QdxTag::ModelMetadataVFFMinorVersion, kFormatMinor);
  writer.WriteTaggedGuid(QdxTag::ModelMetadataGuid, model.GetGuid());
  WriteThumbnail(writer, QdxTag::ModelMetadataThumbnail, model.GetThumbnail(), kThumbnailEntryName);
  WriteThumbnail(writer, QdxTag::ModelMetadataThumbnailPreview, model.GetSecondThumbnail(),
                 kPreviewThumbnailEntryName);
  writer.WriteTaggedBool(QdxTag::ModelMetadataThumbnailRedefineOnSave, model.GetThumbnailFlag());

  // Without an attribute container these defaults are written: the tags are still there, with
  // empty texts and false flags.
  mirova_ustring name, description, tags, contributors;
  bool isDynamic = false, isLive = false, isClassified = false;
  if (const CAttributeContainer* attributes = model.GetAttributeContainer())
    attributes->GetModelProperties(name, description, tags, isDynamic, isLive, isClassified, contributors);
  writer.WriteTaggedUString(QdxTag::ModelMetadataName, name);
  writer.WriteTaggedUString(QdxTag::ModelMetadataDescription, description);
  writer.WriteTaggedUString(QdxTag::ModelMetadataTags, tags);
  // The author field holds the contributors text from the model properties; there is no separate
  // author value.
  writer.WriteTaggedUString(QdxTag::ModelMetadataAuthor, contributors);
  writer.WriteTaggedBool(QdxTag::ModelMetadataIsDynamic, isDynamic);
  writer.WriteTaggedBool(QdxTag::ModelMetadataIsLive, isLive);
  writer.WriteTaggedBool(QdxTag::ModelMetadataIsClassified, isClassified);

  writer.WriteTaggedUString(QdxTag::ModelMetadataUnits, GetLengthUnitName(model.GetUnitsOptions()));
  // Stored as it stands; the library version written above lets a reader judge whether the flag
  // still counts.
  writer.WriteTaggedBool(QdxTag::ModelMetadataCVPerformed, model.validated);
  writer.WriteTaggedUString(QdxTag::ModelMetadataFilePath, model.filePath);
  writer.WriteTagBegin(QdxTag::ModelMetadataSaveHistory);
  model.GetSaveHistory().WriteTagged(writer);
  writer.WriteTagEnd(QdxTag::ModelMetadataSaveHistory);
  writer.WriteTagEnd(QdxTag::ModelMetadata);
  // The output is taken only after the outer tag is closed, since the bytes are parsed later as a
  // complete stream.
  WriteMetadataBuffer(body, writer.TakeOutput());
}

void WriteMetadataBuffer(QdxTaggedArchiveWriter& body, const std::vector<uint8_t>& bytes) {
  const mirova_ustring path = mirova::utils::JoinPath(kMetadataFolder, kMetadataEntryName);
  // The path is written only once the part has been stored, so the body never names a part the
  // container refused. Exactly one of the two tags is written per call.
  if (body.AddExternalBuffer(path, bytes.data(), bytes.size(), 1))
    body.WriteTaggedUString(QdxTag::VellomarModelMetadataPath, path);
  else
    body.WriteTaggedByteRange(QdxTag::VellomarModelMetadataBuffer, bytes);
}

// Any tag other than the inline buffer is read as a path, so callers must pass one of the two
// metadata tags, with the body reader placed on that child.
ModelMetadataRecord ReadModelMetadata(QdxTaggedArchiveReader& body, uint16_t tag) {
  std::vector<uint8_t> bytes;
  if (tag == QdxTag::VellomarModelMetadataBuffer) {
    // The bytes are taken once they are known to be there: a damaged size
    // would otherwise have room of up to 4 GB made before the read fails.
    body.ReadTaggedByteVector(tag, bytes);
  } else {
    const mirova_ustring path = body.ReadTaggedUString(tag);
    QdxExternalBinaryReader* external = body.GetExternalReader();
    // A path is useless without a container to look it up in, so a missing external reader fails
    // just like an unreadable or oversized part.
    if (external == nullptr || !external->ReadBinary(path, bytes, QdxPartKind::kMetadata)) body.Fail("Could not read metadata");
  }
  // The nested reader takes over the bytes and gets the body's external reader too, which it needs
  // for thumbnails stored as separate parts.
  QdxTaggedArchiveReader reader(std::move(bytes), body.GetExternalReader());
  ModelMetadataRecord record;
  ReadRecord(reader, record);
  return record;
}

// Uses the record up: afterwards its thumbnails are null and its save history is moved from, so it
// should not be applied to a second model.
void ApplyModelMetadata(ModelMetadataRecord& record, CVellomarModel& model) {
  model.SetGuid(record.guid);
  // release() hands over the raw pointer and ends the record's ownership; it passes null when the
  // stream had no thumbnail.
  model.SetThumbnail(record.thumbnail.release());
  model.SetSecondThumbnail(record.previewThumbnail.release());
  model.SetThumbnailFlag(record.thumbnailRedefineOnSave);
  model.filePath = record.filePath;
  model.validated = record.validityChecked;
  model.formatMajor = record.formatMajorVersion;
  model.formatMinor = record.formatMinorVersion;
  CVersionInfo saved;
  // An empty or malformed version text falls back to a default-constructed version, the same one
  // WriteModelMetadata stamps on new files. The fresh object also discards anything a failed Parse
  // left behind.
  if (!saved.Parse(record.clientVersion)) saved = CVersionInfo();
  model.GetVersionInfo() = saved;
  model.GetSaveHistory() = std::move(record.saveHistory);
}

// Stops at the first metadata child and returns without closing the model tag, so the reader is
// left inside the body and is not fit for reading the rest from there. When there is no metadata,
// the record is left untouched.
bool ReadMetadataFromBody(QdxTaggedArchiveReader& reader, ModelMetadataRecord& record) {
  reader.BeginTag(QdxTag::VellomarModel);
  uint16_t child = 0;
  while (reader.NextChild(QdxTag::VellomarModel, child)) {
    if (child != QdxTag::VellomarModelMetadataPath && child != QdxTag::VellomarModelMetadataBuffer) continue;
    record = ReadModelMetadata(reader, child);
    return true;
  }
  return false;
}
