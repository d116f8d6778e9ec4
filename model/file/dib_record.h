// The image record of the model body: a bitmap's encoded bytes, inline or
// as an external part of the container.
#pragma once

#include "common/utils/ustring.h"

namespace mirova::imageutils {
class ImageBuffer;
}
class CDib;
class QdxTaggedArchiveReader;
class QdxTaggedArchiveWriter;

// One record for a buffer stored once: its format, then the path of the
// part `path` names when the container takes the bytes there, else the
// bytes inline; a JPEG keeps its quality beside them.
void WriteDibRecord(QdxTaggedArchiveWriter& writer, const mirova::imageutils::ImageBuffer& buffer,
                    const mirova::utils::mirova_ustring& path);

// Fills the bitmap from one record and gives the path of the part its bytes
// came from (empty for inline bytes). A part that is missing, unreadable or
// empty leaves the bitmap without a picture and raises nothing.
void ReadDibRecord(QdxTaggedArchiveReader& reader, CDib& dib, mirova::utils::mirova_ustring& path);
