#include "model/file/dib_record.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/serialization/dib.h"
#include "common/utils/image/image_buffer.h"
#include "common/utils/image/image_format.h"
#include "model/file/qdx_external_binary.h"
#include "model/file/qdx_tagged_archive_reader.h"
#include "model/file/qdx_tagged_archive_writer.h"
#include "model/file/qdx_tags.h"

using mirova::utils::mirova_ustring;

void WriteDibRecord(QdxTaggedArchiveWriter& writer, const mirova::imageutils::ImageBuffer& buffer,
                    const mirova_ustring& path) {
  writer.WriteTagBegin(QdxTag::Dib);
  writer.WriteTaggedInt32(QdxTag::DibFormat, buffer.GetKind());
  if (!path.empty() && writer.AddExternalBuffer(path, buffer.GetData(), buffer.GetLength(), 0))
    writer.WriteTaggedUString(QdxTag::DibExternalBuffer, path);
  else
    writer.WriteTaggedBytes(QdxTag::DibBuffer, buffer.GetLength(), buffer.GetData());
  if (buffer.GetKind() == mirova::imageutils::kFormatJpeg)
    writer.WriteTaggedInt32(QdxTag::DibJpgQuality, buffer.GetQuality());
  writer.WriteTagEnd(QdxTag::Dib);
}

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
        if (!part.empty() && external != nullptr && external->ReadBinary(part, read) && !read.empty()) {
          bytes = std::move(read);
          path = part;
        } else {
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
  if (bytes.empty() || bytes.size() > UINT32_MAX) return;
  auto* owned = static_cast<uint8_t*>(std::malloc(bytes.size()));
  if (owned == nullptr) return;
  std::memcpy(owned, bytes.data(), bytes.size());
  mirova::imageutils::ImageBuffer buffer;
  if (buffer.Assign(static_cast<uint32_t>(bytes.size()), owned, true, quality)) dib.LoadFromBuffer(&buffer);
}
