/*
 * Carries bitmaps and XML documents between objects and the parts of a model file. The two
 * adapters write and read images as separate parts, naming those in the document's own folder by a
 * short "./" path, and share maps of paths and bitmaps with the archive so that one image is
 * stored and loaded once. The document functions turn an object into XML text and back, with an
 * adapter attached for its images.
 */
#include "model/file/xml_helpers.h"

#include <sstream>
#include <vector>

#include "common/serialization/dib.h"
#include "common/serialization/xml/tinyxml_input.h"
#include "common/serialization/xml/tinyxml_output.h"
#include "common/utils/image/image_buffer.h"
#include "common/utils/path_utils.h"
#include "model/file/dib_record.h"
#include "model/file/qdx_external_binary.h"
#include "model/file/qdx_tagged_archive_reader.h"
#include "model/file/qdx_tagged_archive_writer.h"

using mirova::utils::JoinPath;
using mirova::utils::mirova_ustring;

namespace XMLHelpers {

namespace {

constexpr char16_t kHere[] = u"./";

}  // namespace

bool WriteCDibXMLAdapter::WriteBinary(const mirova_ustring& nameHint, CDib* image, uint32_t& id, mirova_ustring& path) {
  if (image == nullptr) return false;
  // Counted up for every non-null image, even one that then fails to be written.
  id = static_cast<uint32_t>(++count_);
  const mirova_ustring folder = JoinPath(baseFolder_, subFolder_);
  const mirova_ustring known = FindPathOfDib(writer_.GetDibPaths(), image);
  if (!known.empty()) {
    const mirova_ustring inside = folder + u"/";
    // The slash added to the folder keeps "materials/oak2/a.png" from counting as inside
    // "materials/oak". A part inside becomes "./a.png"; one elsewhere keeps its full path.
    path = known.starts_with(inside) ? mirova_ustring(kHere) + FileNameOfPath(known) : known;
    return true;
  }
  image->EnsureEncoded();
  const mirova::imageutils::ImageBuffer* buffer = image->GetEncodedBuffer();
  if (buffer == nullptr || buffer->GetLength() == 0) return false;
  const mirova_ustring part = writer_.MakeExternalPath(folder, FileNameOfPath(nameHint));
  if (part.empty() || !writer_.AddExternalBuffer(part, buffer->GetData(), buffer->GetLength(), 0)) return false;
  // Registered after the part was added, so a failed image is not found as known later.
  RegisterDibPath(writer_.GetDibPaths(), image, part);
  path = mirova_ustring(kHere) + FileNameOfPath(part);
  return true;
}

CDib* ReadCDibXMLAdapter::ReadBinary(uint32_t /*id*/, const mirova_ustring& path) {
  // Undoes the short form: the 2 is the length of "./". The full path is also the key for the
  // lookup below.
  const mirova_ustring part =
      path.starts_with(kHere) ? JoinPath(JoinPath(baseFolder_, subFolder_), mirova_ustring(path.substr(2))) : path;
  if (CDib* known = FindDibByPath(reader_.GetDibPlaceholders(), part)) return known;
  QdxExternalBinaryReader* external = reader_.GetExternalReader();
  std::vector<uint8_t> bytes;
  if (external == nullptr || !external->ReadBinary(part, bytes, QdxPartKind::kImage) || bytes.empty() || bytes.size() > UINT32_MAX)
    return nullptr;
  auto* dib = new CDib;
  // The size check above keeps this cast from cutting off the length.
  if (!dib->LoadFromBytes(static_cast<uint32_t>(bytes.size()), bytes.data(), false)) {
    delete dib;
    return nullptr;
  }
  // The map holds the bitmap from here on; the document's object takes its own reference.
  RegisterPathDib(reader_.GetDibPlaceholders(), part, dib);
  return dib;
}

bool WriteXmlDocumentToText(mirova::IXMLSerializableObject& object, mirova::IXMLOutputBinaryWriter* adapter,
                            void* context, const mirova_ustring& uri, const mirova_ustring& prefix,
                            const mirova_ustring& rootName, std::string& text) {
  text.clear();
  std::ostringstream stream;
  mirova::IXMLOutput* output = mirova::CreateXmlOutputToStream(&stream, rootName, uri, prefix);
  if (output == nullptr) return false;
  output->SetFormatting(u"  ", u"\n");
  output->DeclareNamespace(uri, prefix);
  output->SetBinaryWriter(adapter);
  output->SetContext(context);
  const bool written = output->WriteObject(&object);
  output->SetBinaryWriter(nullptr);
  const bool committed = mirova::ReleaseXmlOutput(output);
  // Taken after the release, so it includes whatever that still writes. The text is filled even
  // when the result is false.
  text = stream.str();
  return written && committed;
}

bool ReadXmlDocumentFromText(mirova::IXMLSerializableObject& object, mirova::IXMLInputBinaryReader* adapter,
                             void* context, const mirova_ustring& rootName, std::vector<uint8_t>& text) {
  // The parser gets a bare pointer without a length, so the text needs a closing zero. The
  // caller's vector comes back one byte longer.
  text.push_back(0);
  mirova::tinyxml_input* input = mirova::CreateXmlInputFromText(reinterpret_cast<const char*>(text.data()));
  if (input == nullptr) return false;
  if (input->HasError()) {
    mirova::ReleaseRefCounted(input);
    return false;
  }
  input->SetBinaryReader(adapter);
  input->SetContext(context);
  bool ok = input->BeginElement(rootName);
  if (ok) {
    ok = input->ReadObject(&object);
    // The element is closed even when the object failed to read, but not when it was never
    // entered.
    input->EndElement(rootName);
  }
  input->SetBinaryReader(nullptr);
  mirova::ReleaseRefCounted(input);
  return ok;
}

// Accepts both kinds of slash: "a\b/c.png" gives "c.png". A path without a slash is returned
// whole, and one ending in a slash gives an empty name.
mirova_ustring FileNameOfPath(const mirova_ustring& path) {
  mirova_ustring normal = path;
  normal.Replace(u"\\", u"/");
  const size_t slash = normal.rfind(u'/');
  return slash == mirova_ustring::npos ? normal : mirova_ustring(normal.substr(slash + 1));
}

}  // namespace XMLHelpers

mirova_ustring MaterialXmlPartPath(const mirova_ustring& folder) {
  return JoinPath(JoinPath(u"materials", folder), u"material.xml");
}

mirova_ustring StyleXmlPartPath(const mirova_ustring& folder) { return JoinPath(JoinPath(u"styles", folder), u"style.xml"); }
