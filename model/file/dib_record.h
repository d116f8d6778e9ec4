// The image record of the model body: a bitmap's encoded bytes, inline or
// as an external part of the container.
#pragma once

#include <cstdint>
#include <map>

#include "common/utils/ustring.h"

namespace mirova::imageutils {
class ImageBuffer;
}
class CDib;
class QdxTaggedArchiveReader;
class QdxTaggedArchiveWriter;

// One record for a buffer stored once: its format, then the path of the
// part `path` names when the container takes the bytes there, else the
// bytes inline; a JPEG keeps its quality beside them. True when the bytes
// went to the part.
bool WriteDibRecord(QdxTaggedArchiveWriter& writer, const mirova::imageutils::ImageBuffer& buffer,
                    const mirova::utils::mirova_ustring& path);

// Fills the bitmap from one record and gives the path of the part its bytes
// came from (empty for inline bytes). A part that is missing, unreadable or
// empty leaves the bitmap without a picture and raises nothing.
void ReadDibRecord(QdxTaggedArchiveReader& reader, CDib& dib, mirova::utils::mirova_ustring& path);

// --- bitmaps shared between records ---------------------------------------------
// The field `fieldTag` holding the bitmap, or nothing for null. A bitmap this
// writer stored before is named by its path; otherwise it is stored under a
// part in `folder` named after `nameSource`, or inline when there are no
// parts (then every field carries the bytes).
void WriteTaggedDib(QdxTaggedArchiveWriter& writer, CDib* dib, uint16_t fieldTag,
                    const mirova::utils::mirova_ustring& folder, const mirova::utils::mirova_ustring& nameSource);
// The bitmap of a field, new with no reference taken or one read earlier in
// this body; null for an empty field. The caller retains it.
CDib* ReadTaggedDib(QdxTaggedArchiveReader& reader, uint16_t fieldTag);

// The Dib maps, shared by the body and the XML parts. Registering keeps an
// entry already present; the reader's map holds a reference to each bitmap
// it names, released with the reader.
CDib* FindDibByPath(const std::map<mirova::utils::mirova_ustring, CDib*>& map,
                    const mirova::utils::mirova_ustring& path);
mirova::utils::mirova_ustring FindPathOfDib(const std::map<const CDib*, mirova::utils::mirova_ustring>& map,
                                            const CDib* dib);
void RegisterDibPath(std::map<const CDib*, mirova::utils::mirova_ustring>& map, const CDib* dib,
                     const mirova::utils::mirova_ustring& path);
void RegisterPathDib(std::map<mirova::utils::mirova_ustring, CDib*>& map, const mirova::utils::mirova_ustring& path,
                     CDib* dib);
