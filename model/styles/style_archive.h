// The binary archive forms of a style, its stroke settings, its plain values
// and of an image, as model files hold them.
#pragma once

namespace mirova::mfc {
class CArchive;
}
namespace mirova::imageutils {
class ImageRep;
}

namespace mirova {

class NPREdge;
class Style;
class XmlVariant;

// Each reads or writes by the archive's direction. Writing gives no bytes
// for file generations before 6; reading raises the archive's exception on
// short or malformed data.
void SerializeStyle(mfc::CArchive& archive, Style& style);
void SerializeNPREdge(mfc::CArchive& archive, NPREdge& edge);
// Text and object values carry no payload and read back empty.
void SerializeXmlVariant(mfc::CArchive& archive, XmlVariant& value);
// A present byte, then the image as PNG. `image` may be null when writing
// (nothing follows); reading decodes into it and answers whether one came.
bool SerializeImage(mfc::CArchive& archive, imageutils::ImageRep* image);

}  // namespace mirova
