// The classification schema packages of the model body: one record per
// active schema, its package bytes a part of their own under "classifications".
#include <cstdint>
#include <unordered_set>
#include <vector>

#include "model/classification/schema.h"
#include "model/classification/schema_manager.h"
#include "model/classification/schema_zip_file.h"
#include "model/core/vellomar_model.h"
#include "model/file/model_body.h"
#include "model/file/qdx_external_binary.h"
#include "model/file/qdx_tagged_archive_reader.h"
#include "model/file/qdx_tagged_archive_writer.h"
#include "model/file/qdx_tags.h"

using mirova::utils::mirova_ustring;

namespace {

// Keeps the packages of the active classification schemas in one block of the model body and
// rebuilds the schemas from it. A package's bytes go into a separate part when the writer can
// store one, and inline in the record otherwise; reading accepts both forms. On loading, a package
// is read in full, withdrawn from the reader's ids, turned into a schema and added to the model's
// schema manager.
constexpr char16_t kClassificationsFolder[] = u"classifications";

}  // namespace

// The bytes come from whichever buffer child the record has. With neither, the package is read
// without data and nothing fails here.
void CSchemaZipFile::ReadTagged(QdxTaggedArchiveReader& reader) {
  reader.BeginTag(QdxTag::SchemaZipFile);
  uint16_t child = 0;
  while (reader.NextChild(QdxTag::SchemaZipFile, child)) {
    switch (child) {
      case QdxTag::Entity:
        ReadTaggedEntity(reader, true);
        break;
      case QdxTag::SchemaZipFilePath:
        folder_ = reader.ReadTaggedUString(child);
        break;
      case QdxTag::SchemaZipFileName:
        name_ = reader.ReadTaggedUString(child);
        break;
      case QdxTag::SchemaZipFileExtBufferPath: {
        const mirova_ustring path = reader.ReadTaggedUString(child);
        QdxExternalBinaryReader* external = reader.GetExternalReader();
        std::vector<uint8_t> bytes;
        // The order matters: the external reader is tested before it is used, and the bytes are
        // filled before SetData takes them.
        if (path.empty() || external == nullptr || !external->ReadBinary(path, bytes, QdxPartKind::kSchema) ||
            !SetData(bytes.data(), static_cast<int64_t>(bytes.size())))
          reader.Fail("Failed to read schema buffer");
        break;
      }
      case QdxTag::SchemaZipFileInlineBuffer: {
        std::vector<uint8_t> bytes;
        reader.ReadTaggedByteVector(child, bytes);
        // An empty inline buffer is accepted and leaves the data unset, whereas an empty external
        // path is a failure.
        if (!bytes.empty() && !SetData(bytes.data(), static_cast<int64_t>(bytes.size())))
          reader.Fail("Failed to read schema buffer");
        break;
      }
      default:
        break;
    }
  }
  reader.EndTag(QdxTag::SchemaZipFile);
}

void CSchemaZipFile::WriteTagged(QdxTaggedArchiveWriter& writer) {
  writer.WriteTagBegin(QdxTag::SchemaZipFile);
  WriteTaggedEntity(writer, true);
  writer.WriteTaggedUString(QdxTag::SchemaZipFilePath, folder_);
  writer.WriteTaggedUString(QdxTag::SchemaZipFileName, name_);
  const size_t count = static_cast<size_t>(size_);
  bool stored = false;
  if (writer.GetExternalWriter() != nullptr) {
    // The extension is added to a copy, so the part's name can differ from the stored name, which
    // stays as it is.
    mirova_ustring name = name_;
    EnsureSchemaFileExtension(name);
    const mirova_ustring path = writer.MakeExternalPath(kClassificationsFolder, name);
    stored = writer.AddExternalBuffer(path, data_.get(), count, 0);
    // The path is written only once the buffer has been accepted, since a path that cannot be read
    // fails the load.
    if (stored) writer.WriteTaggedUString(QdxTag::SchemaZipFileExtBufferPath, path);
  }
  // Reached without an external writer or when it did not take the buffer, so a record carries
  // exactly one of the two forms.
  if (!stored) writer.WriteTaggedBytes(QdxTag::SchemaZipFileInlineBuffer, count, data_.get());
  writer.WriteTagEnd(QdxTag::SchemaZipFile);
}

// The block is written even without a schema manager or active schemas, and a schema that has no
// package is passed over.
void WriteModelSchemas(CVellomarModel& model, QdxTaggedArchiveWriter& writer) {
  writer.WriteTagBegin(QdxTag::VellomarModelClassificationSchemas);
  if (const CSchemaManager* schemas = model.GetSchemaManager()) {
    std::vector<CSchema*> active;
    schemas->CollectActiveSchemas(active);
    for (CSchema* schema : active)
      if (CSchemaZipFile* package = schema->GetZipFile()) package->WriteTagged(writer);
  }
  writer.WriteTagEnd(QdxTag::VellomarModelClassificationSchemas);
}

void ReadModelSchemas(CVellomarModel& model, QdxTaggedArchiveReader& reader) {
  reader.BeginTag(QdxTag::VellomarModelClassificationSchemas);
  uint16_t child = 0;
  while (reader.NextChild(QdxTag::VellomarModelClassificationSchemas, child)) {
    if (child != QdxTag::SchemaZipFile) continue;
    auto* package = new CSchemaZipFile;
    // Nothing else owns the package yet, so a failed read must erase it before the error goes on.
    try {
      package->ReadTagged(reader);
    } catch (...) {
      package->Erase();
      throw;
    }
    // The schema made from it owns the package from here, or erases it:
    // no later record may reach it by an id of its own.
    reader.ForgetObjects(std::unordered_set<const void*>{static_cast<CEntity*>(package)});
    CSchemaManager* schemas = model.GetSchemaManager();
    // Without a manager the remaining records are still read and their packages erased, which
    // brings the reader to the end of the block.
    if (schemas == nullptr) {
      package->Erase();
      continue;
    }
    // The package must not be touched after this call, as it may already be erased; a null schema
    // is simply not added.
    if (CSchema* schema = CSchema::CreateFromZipFile(package)) schemas->AddSchema(schema);
  }
  reader.EndTag(QdxTag::VellomarModelClassificationSchemas);
}
