// The document half of a style's record: "styles/<folder>/style.xml".
#pragma once

#include "common/utils/ustring.h"

class QdxTaggedArchiveReader;
class QdxTaggedArchiveWriter;
namespace mirova {
class Style;
}

// Both fail the archive ("Error reading style", "Error writing style") when
// the part is missing, unreadable or not a style document, or cannot be
// made or stored. Reading fills the document as it stands: the caller
// clears it first.
void ReadStyleXmlPart(mirova::Style& style, QdxTaggedArchiveReader& reader,
                      const mirova::utils::mirova_ustring& folder);
void WriteStyleXmlPart(mirova::Style& style, QdxTaggedArchiveWriter& writer,
                       const mirova::utils::mirova_ustring& folder);
