/*
 * Keeps bitmaps out of the XML: an image element carries just an id and a file name, while the
 * pixels go to a file. The body methods attach this object to the XML writer or reader, and the
 * static image helpers then reach WriteBinary and ReadBinary through that stream. The image tables
 * of the base class link ids, bitmaps and names for both directions.
 */
#include "common/serialization/xml/dib_document_persister.h"

#include "common/serialization/dib.h"
#include "common/utils/path_utils.h"

namespace mirova {

using utils::mirova_ustring;

bool CBaseDibDocumentPersister::WriteDocumentBody(IXMLOutput& output) {
  // The store has to be attached before any content is handled, and is detached even when the
  // content fails, so the stream does not keep pointing at this object.
  if (!output.SetBinaryWriter(this)) return false;
  const bool ok = WriteDocumentContent(output);
  output.SetBinaryWriter(nullptr);
  return ok;
}

bool CBaseDibDocumentPersister::ReadDocumentBody(IXMLInput& input) {
  if (!input.SetBinaryReader(this)) return false;
  const bool ok = ReadDocumentContent(input);
  input.SetBinaryReader(nullptr);
  return ok;
}

// The default finds no match, so each newly loaded file keeps its own bitmap.
CDib* CBaseDibDocumentPersister::FindEquivalentImage(CDib*) { return nullptr; }

bool CBaseDibDocumentPersister::WriteBinary(const mirova_ustring& nameHint, CDib* image, uint32_t& id,
                                            mirova_ustring& path) {
  // Cleared first, so a failed call leaves id 0 and an empty path.
  id = 0;
  path.clear();
  if (image == nullptr) return false;
  bool isNew = false;
  const uint32_t imageId = RegisterImage(image, isNew, nameHint);
  const mirova_ustring name = GetImageName(imageId);
  // An image without a file name cannot be stored.
  const mirova_ustring file = JoinInsideFolder(GetRefFolder(), name, false);
  if (file.empty()) return false;
  // Only the first use of a bitmap writes a file; later uses just return the same id and name.
  if (isNew && !image->SaveToFile(file)) return false;
  id = imageId;
  path = name;
  return true;
}

CDib* CBaseDibDocumentPersister::ReadBinary(uint32_t id, const mirova_ustring& path) {
  // An id already loaded wins, and its path is not looked at.
  if (CDib* known = GetImage(id)) return known;
  // The path comes from the document: only a plain file name in "ref".
  const mirova_ustring file = JoinInsideFolder(GetRefFolder(), path, false);
  if (file.empty()) return nullptr;
  auto* image = new CDib;
  if (!image->LoadFromFile(file)) {
    delete image;
    return nullptr;
  }
  // The swap comes before SetImage, so the id is tied to the shared bitmap and not to the deleted
  // copy.
  if (CDib* shared = FindEquivalentImage(image)) {
    delete image;
    image = shared;
  }
  SetImage(id, image);
  return image;
}

void CBaseDibDocumentPersister::WriteImageElement(IXMLOutput& output, const mirova_ustring& name, CDib* image,
                                                  const mirova_ustring& nameHint) {
  uint32_t id = 0;
  mirova_ustring path;
  // The file is written before the element because the id and path come from it; on failure no
  // element appears.
  if (!output.WriteBinary(nameHint, image, id, path)) return;
  if (output.BeginElement(name)) {
    output.WriteAttribute(u"id", static_cast<unsigned int>(id));
    output.WriteAttribute(u"path", path);
    output.EndElement(name);
  }
}

void CBaseDibDocumentPersister::WriteImages(IXMLOutput& output, const std::string& namespaceUri, CDib* image,
                                            const mirova_ustring& nameHint) {
  const mirova_ustring images = mirova_ustring(namespaceUri) + u":images";
  if (output.BeginElement(images)) WriteImageElement(output, mirova_ustring(namespaceUri) + u":image", image, nameHint);
  output.EndElement(images);
}

CDib* CBaseDibDocumentPersister::ReadImageAttributes(IXMLInput& input) {
  unsigned int id = 0;
  // The id is required. A missing path is passed on empty, which is enough for an id that is
  // already loaded.
  if (!input.ReadAttribute(u"id", id)) return nullptr;
  mirova_ustring path;
  input.ReadAttribute(u"path", path);
  return input.ReadBinary(id, path);
}

CDib* CBaseDibDocumentPersister::ReadImageElement(IXMLInput& input, const mirova_ustring& name) {
  if (!input.BeginElement(name)) return nullptr;
  CDib* image = ReadImageAttributes(input);
  input.EndElement(name);
  return image;
}

CDib* CBaseDibDocumentPersister::ReadImages(IXMLInput& input, const std::string& namespaceUri, bool& found) {
  found = false;
  const mirova_ustring images = mirova_ustring(namespaceUri) + u":images";
  if (!input.BeginElement(images)) return nullptr;
  CDib* image = ReadImageElement(input, mirova_ustring(namespaceUri) + u":image");
  input.EndElement(images);
  // Reports that the "images" element was there; the returned bitmap can still be null.
  found = true;
  return image;
}

}  // namespace mirova
