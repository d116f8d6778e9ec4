/*
 * Stores bitmaps as Dib records and reads them back, with the encoded bytes inline or in an
 * external part. A bitmap that went to a part is registered under its path, and later fields write
 * just that path. The reader builds the reverse map as it meets the records, so fields must be
 * read in an order that puts a stored part before the references to it. The maps belong to the
 * writer and the reader, and the reader's entries each hold a reference on their bitmap.
 */
#include "model/file/dib_record.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "common/serialization/dib.h"
#include "common/utils/image/image_buffer.h"
#include "common/utils/image/image_format.h"
#include "common/utils/path_utils.h"
#include "model/file/qdx_external_binary.h"
#include "model/file/qdx_tagged_archive_reader.h"
#include "model/file/qdx_tagged_archive_writer.h"
#include "model/file/qdx_tags.h"

using mirova::utils::mirova_ustring;

bool WriteDibRecord(QdxTaggedArchiveWriter& writer, const mirova::imageutils::ImageBuffer& buffer,
                    const mirova_ustring& path) {
  writer.WriteTagBegin(QdxTag::Dib);
  writer.WriteTaggedInt32(QdxTag::DibFormat, buffer.GetKind());
  // An empty path skips the attempt, and a refused buffer falls back to inline bytes. The result
  // decides whether the caller may register the path.
  const bool external = !path.empty() && writer.AddExternalBuffer(path, buffer.GetData(), buffer.GetLength(), 0);
  if (external)
    writer.WriteTaggedUString(QdxTag::DibExternalBuffer, path);
  else
    writer.WriteTaggedBytes(QdxTag::DibBuffer, buffer.GetLength(), buffer.GetData());
  if (buffer.GetKind() == mirova::imageutils::kFormatJpeg)
    writer.WriteTaggedInt32(QdxTag::DibJpgQuality, buffer.GetQuality());
  writer.WriteTagEnd(QdxTag::Dib);
  return external;
}

// The last buffer field in the record wins, whichever kind it is, and path always matches the
// bytes kept.
void ReadDibRecord(QdxTaggedArchiveReader& reader, CDib& dib, mirova_ustring& path) {
  path.clear();
  std::vector<uint8_t> bytes;
  int32_t quality = 0;
  reader.BeginTag(QdxTag::Dib);
  uint16_t child = 0;
  while (reader.NextChild(QdxTag::Dib, child)) {
    switch (child) {
      case QdxTag::DibExternalBuffer: {
        // The format is told by the bytes themselves, so 9001 is passed over.
        const mirova_ustring part = reader.ReadTaggedUString(child);
        QdxExternalBinaryReader* external = reader.GetExternalReader();
        std::vector<uint8_t> read;
        if (!part.empty() && external != nullptr && external->ReadBinary(part, read, QdxPartKind::kImage) && !read.empty()) {
          bytes = std::move(read);
          path = part;
        } else {
          // Also drops bytes from an earlier field of this record, so a failed part does not leave
          // them under the wrong source.
          bytes.clear();
          path.clear();
        }
        break;
      }
      case QdxTag::DibBuffer:
        reader.ReadTaggedByteVector(child, bytes);
        path.clear();
        break;
      case QdxTag::DibJpgQuality:
        quality = reader.ReadTaggedInt32(child);
        break;
      default:
        break;
    }
  }
  reader.EndTag(QdxTag::Dib);
  // The bitmap takes a 32-bit length: 4294967295 bytes still fit, one more does not. Without
  // usable bytes it is left unfilled.
  if (bytes.empty() || bytes.size() > UINT32_MAX) return;
  // The bitmap keeps bytes from malloc: one copy, handed over.
  auto* owned = static_cast<uint8_t*>(std::malloc(bytes.size()));
  if (owned == nullptr) return;
  std::memcpy(owned, bytes.data(), bytes.size());
  const uint32_t length = static_cast<uint32_t>(bytes.size());
  // Swapping with an empty vector frees the storage at once, where clear could keep it, so the
  // bytes are not held twice while the bitmap loads.
  std::vector<uint8_t>().swap(bytes);
  dib.LoadFromBytes(length, owned, true, quality);
}

namespace {

// The bitmap's own format names the extension; a format without one takes
// the name source's, and "png" is the last resort.
mirova_ustring DibPartName(const CDib& dib, const mirova_ustring& nameSource) {
  // A base of brick with the format extension jpg gives brick.jpg. With an empty name and no
  // extension from either source the result is unnamed.png.
  const mirova_ustring normalised = mirova::utils::NormalizePath(nameSource);
  mirova_ustring base = normalised.empty() ? mirova_ustring(u"unnamed") : mirova::utils::GetFileName(normalised, false);
  if (base.empty()) base = u"unnamed";
  mirova_ustring extension = mirova::imageutils::GetFormatExtension(dib.GetEncodedKind());
  if (extension.empty()) extension = mirova::utils::GetExtension(normalised);
  if (extension.empty()) extension = u"png";
  return base + u"." + extension;
}

}  // namespace

void WriteTaggedDib(QdxTaggedArchiveWriter& writer, CDib* dib, uint16_t fieldTag, const mirova_ustring& folder,
                    const mirova_ustring& nameSource) {
  if (dib == nullptr) return;
  // Must come before the encoded kind and the encoded buffer are asked for below.
  dib->EnsureEncoded();
  writer.WriteTagBegin(fieldTag);
  // Without parts (an in-memory copy) nothing is shared: each field stands alone.
  const bool shared = writer.GetExternalWriter() != nullptr;
  // Bitmaps are matched by address, not by content. If one bitmap sits in two fields, the first
  // writes the record and registers its path, and the second writes a DibPathReference.
  const mirova_ustring known = shared ? FindPathOfDib(writer.GetDibPaths(), dib) : mirova_ustring();
  if (!known.empty()) {
    writer.WriteTaggedUString(QdxTag::DibPathReference, known);
  } else {
    const mirova_ustring path = shared ? writer.MakeExternalPath(folder, DibPartName(*dib, nameSource)) : mirova_ustring();
    const mirova::imageutils::ImageBuffer* buffer = dib->GetEncodedBuffer();
    bool external = false;
    if (buffer != nullptr) {
      external = WriteDibRecord(writer, *buffer, path);
    } else {
      // A bitmap without a picture still gives a record, so the field reads back.
      writer.WriteTagBegin(QdxTag::Dib);
      writer.WriteTaggedInt32(QdxTag::DibFormat, 0);
      writer.WriteTaggedBytes(QdxTag::DibBuffer, 0, nullptr);
      writer.WriteTagEnd(QdxTag::Dib);
    }
    // The reader learns a path only from a stored part, so a bitmap that
    // stayed inline cannot be named by a placeholder later.
    if (external) RegisterDibPath(writer.GetDibPaths(), dib, path);
  }
  writer.WriteTagEnd(fieldTag);
}

// An unregistered result is guarded by unnamed until the end tag is read, so a failure on the way
// frees it. A registered one is kept alive by the map's reference.
CDib* ReadTaggedDib(QdxTaggedArchiveReader& reader, uint16_t fieldTag) {
  CDib* result = nullptr;
  std::unique_ptr<CDib> unnamed;
  reader.BeginTag(fieldTag);
  uint16_t child = 0;
  while (reader.NextChild(fieldTag, child)) {
    if (child == QdxTag::Dib) {
      auto dib = std::make_unique<CDib>();
      mirova_ustring path;
      ReadDibRecord(reader, *dib, path);
      if (!path.empty()) RegisterPathDib(reader.GetDibPlaceholders(), path, dib.get());
      // A bitmap the map did not take and the field no longer gives is dropped.
      unnamed.reset();
      result = dib.get();
      // The map may already hold another bitmap for this path and keeps that one. The new bitmap
      // then stays owned by unnamed and is still the field's result.
      if (FindDibByPath(reader.GetDibPlaceholders(), path) == result)
        dib.release();
      else
        unnamed = std::move(dib);
    } else if (child == QdxTag::DibPathReference) {
      const mirova_ustring path = reader.ReadTaggedUString(child);
      CDib* known = FindDibByPath(reader.GetDibPlaceholders(), path);
      if (known == nullptr) reader.Fail("Could not find CDib from placeholder.");
      // A reference after an inline record in the same field takes over, so the earlier bitmap is
      // freed.
      unnamed.reset();
      result = known;
    }
  }
  reader.EndTag(fieldTag);
  // Lets go without deleting: the caller receives the bitmap and has to retain it.
  unnamed.release();
  return result;
}

CDib* FindDibByPath(const std::map<mirova_ustring, CDib*>& map, const mirova_ustring& path) {
  const auto found = map.find(path);
  return found == map.end() ? nullptr : found->second;
}

// Empty means not registered. That is unambiguous for WriteTaggedDib, which registers a path only
// after a part was stored, and that needs a non-empty one.
mirova_ustring FindPathOfDib(const std::map<const CDib*, mirova_ustring>& map, const CDib* dib) {
  const auto found = map.find(dib);
  return found == map.end() ? mirova_ustring() : found->second;
}

void RegisterDibPath(std::map<const CDib*, mirova_ustring>& map, const CDib* dib, const mirova_ustring& path) {
  map.emplace(dib, path);
}

// Retains only when the entry was really inserted, so a repeated path adds no reference and the
// count matches the map's entries.
void RegisterPathDib(std::map<mirova_ustring, CDib*>& map, const mirova_ustring& path, CDib* dib) {
  if (dib != nullptr && map.emplace(path, dib).second) dib->Retain();
}
