/*
 * Moves one material between memory and the two places a file keeps it: a tagged record in the
 * model body and an XML document stored as a separate part. On writing, CMaterial::WriteTagged
 * settles a folder name, puts it in the record and has WriteMaterialXmlPart store the document
 * under it. On reading, CMaterial::ReadTagged takes the name from the record, and
 * ReadMaterialXmlPart finds the part through the same MaterialXmlPartPath. The JPEG quality stays
 * in the record and has to follow the folder name, because it is set on an image that the document
 * brings in.
 */
#include <cstdint>
#include <string>
#include <vector>

#include "common/serialization/dib.h"
#include "common/utils/path_utils.h"
#include "common/utils/xml/xml_namespace_uris.h"
#include "model/components/material.h"
#include "model/components/texture.h"
#include "model/file/material_part.h"
#include "model/file/qdx_external_binary.h"
#include "model/file/qdx_tagged_archive_reader.h"
#include "model/file/qdx_tagged_archive_writer.h"
#include "model/file/qdx_tags.h"
#include "model/file/xml_helpers.h"

using mirova::utils::mirova_ustring;

namespace {

constexpr char16_t kMaterialsFolder[] = u"materials";
constexpr char16_t kMaterialRoot[] = u"materialDocument";
constexpr char16_t kMaterialPrefix[] = u"mat";
// The XML layer's context for material documents.
void* const kMaterialContext = reinterpret_cast<void*>(intptr_t{1});

mirova_ustring MaterialUri() { return mirova_ustring(std::string(mirova::xmlns::View(mirova::xmlns::kMaterialNamespace))); }

// The texture image whose JPEG quality travels in the record, or null.
CDib* TextureImage(const CMaterial& material) {
  CTexture* texture = material.GetTexture();
  if (texture == nullptr) return nullptr;
  CDib* dib = texture->GetDib();
  // A texture whose image has no encoded form counts as no image, so WriteTagged leaves the
  // quality out and ReadTagged drops one it finds.
  return dib != nullptr && dib->HasEncodedImage() ? dib : nullptr;
}

}  // namespace

mirova_ustring MaterialFolderName(const mirova_ustring& name) {
  // The replacement works on the normalized path, where it looks for "/" alone: "Wood/Oak" becomes
  // "Wood_Oak", one folder component instead of two.
  mirova_ustring folder = mirova::utils::NormalizePath(name);
  folder.Replace(u"/", u"_");
  return folder;
}

void ReadMaterialXmlPart(CMaterial& material, QdxTaggedArchiveReader& reader, const mirova_ustring& folder) {
  QdxExternalBinaryReader* external = reader.GetExternalReader();
  std::vector<uint8_t> bytes;
  // A null external reader takes the same way out as a part that cannot be read. The parsing below
  // relies on Fail not returning, as it would otherwise run on empty bytes.
  if (external == nullptr || !external->ReadBinary(MaterialXmlPartPath(folder), bytes, QdxPartKind::kDocument))
    reader.Fail("Error reading material");
  XMLHelpers::ReadCDibXMLAdapter adapter(reader, kMaterialsFolder, folder);
  // The expected root element is given as namespace URI, ":" and local name. The prefix "mat" used
  // on writing plays no part in it.
  if (!XMLHelpers::ReadXmlDocumentFromText(material, &adapter, kMaterialContext, MaterialUri() + u":" + kMaterialRoot,
                                           bytes))
    reader.Fail("Error reading material");
}

void WriteMaterialXmlPart(CMaterial& material, QdxTaggedArchiveWriter& writer, const mirova_ustring& folder) {
  // The document's own path is taken before its images are stored, so an
  // image named like the document gets a name of its own.
  const mirova_ustring part = MaterialXmlPartPath(folder);
  writer.ReserveExternalPath(part);
  XMLHelpers::WriteCDibXMLAdapter adapter(writer, kMaterialsFolder, folder);
  std::string text;
  if (!XMLHelpers::WriteXmlDocumentToText(material, &adapter, kMaterialContext, MaterialUri(), kMaterialPrefix,
                                          kMaterialRoot, text))
    writer.Fail("Error writing material");
  if (!writer.AddExternalBuffer(part, text.data(), text.size(), 1)) writer.Fail("Error writing material");
}

void CMaterial::ReadTagged(QdxTaggedArchiveReader& reader) {
  reader.BeginTag(QdxTag::Material);
  uint16_t child = 0;
  while (reader.NextChild(QdxTag::Material, child)) {
    switch (child) {
      case QdxTag::Entity:
        ReadTaggedEntity(reader, false);
        break;
      case QdxTag::MaterialHidden:
        SetHidden(reader.ReadTaggedBool(child));
        break;
      case QdxTag::MaterialLoadedFrom:
        SetLoadedFrom(reader.ReadTaggedUString(child));
        break;
      case QdxTag::MaterialXMLPath:
        ReadMaterialXmlPart(*this, reader, reader.ReadTaggedUString(child));
        break;
      case QdxTag::MaterialTextureJpgQuality: {
        // Before the document there is no texture yet, and the value is lost.
        const int32_t quality = reader.ReadTaggedInt32(child);
        if (CDib* dib = TextureImage(*this)) dib->SetJpegQuality(quality);
        break;
      }
      default:
        break;
    }
  }
  reader.EndTag(QdxTag::Material);
}

void CMaterial::WriteTagged(QdxTaggedArchiveWriter& writer) {
  writer.WriteTagBegin(QdxTag::Material);
  WriteTaggedEntity(writer, false);
  // The folder is cut from the path the writer returns, not taken straight from
  // MaterialFolderName, so the record and the part agree on whatever name the writer settled on.
  const mirova_ustring path = writer.MakeExternalPath(kMaterialsFolder, MaterialFolderName(GetName()));
  const mirova_ustring folder = mirova::utils::GetFileName(path, true);
  writer.WriteTaggedUString(QdxTag::MaterialXMLPath, folder);
  WriteMaterialXmlPart(*this, writer, folder);
  writer.WriteTaggedBool(QdxTag::MaterialHidden, IsHidden());
  writer.WriteTaggedUString(QdxTag::MaterialLoadedFrom, GetLoadedFrom());
  // Written after the folder name, since ReadTagged applies the quality to the texture image as
  // soon as it meets this tag.
  if (CDib* dib = TextureImage(*this)) writer.WriteTaggedInt32(QdxTag::MaterialTextureJpgQuality, dib->GetJpegQuality());
  writer.WriteTagEnd(QdxTag::Material);
}
