// The unchanged bytes of a classification package file (".qdc") that a
// model carries, with the folder and name of the file they came from.
#pragma once

#include <cstdint>
#include <memory>

#include "common/utils/ustring.h"
#include "model/core/entity.h"

namespace mirova::mfc {
class CArchive;
}
class QdxTaggedArchiveReader;
class QdxTaggedArchiveWriter;

class CSchemaZipFile : public CEntity {
  MIROVA_DECLARE_DYNCREATE(CSchemaZipFile)

 public:
  CSchemaZipFile() = default;
  CSchemaZipFile(const CSchemaZipFile& other);
  CSchemaZipFile& operator=(const CSchemaZipFile&) = delete;
  // Reads the whole file; empty when that fails.
  explicit CSchemaZipFile(const mirova::utils::mirova_ustring& path);
  ~CSchemaZipFile() override = default;

  // Replaces the bytes by the file's; folder and name stay. False for a
  // missing, empty or unreadable file, and for one too large for the
  // archive form's 32-bit size.
  bool LoadFromFile(const mirova::utils::mirova_ustring& path);
  // Writes the bytes to the path, with ".qdc" appended unless it has that
  // extension; with `rememberPath` the object takes the written path.
  bool SaveToFile(const mirova::utils::mirova_ustring& path, bool rememberPath);

  void SetPath(const mirova::utils::mirova_ustring& path);
  mirova::utils::mirova_ustring GetFilePath() const;

  const uint8_t* GetData() const { return data_.get(); }
  // Replaces the bytes by a copy of `size` bytes (none for 0); false, the
  // bytes left as they were, when no buffer can be had.
  bool SetData(const uint8_t* bytes, int64_t size);
  int64_t GetSize() const { return size_; }
  const mirova::utils::mirova_ustring& GetName() const { return name_; }
  const mirova::utils::mirova_ustring& GetFolder() const { return folder_; }

  // Folder, name, a signed 32-bit size and the bytes; no entity data.
  void Serialize(mirova::mfc::CArchive& archive) override;
  // The package record of the model file: the bytes as a part of their own
  // when the container takes them, inline otherwise. Defined with the file
  // format.
  void ReadTagged(QdxTaggedArchiveReader& reader);
  void WriteTagged(QdxTaggedArchiveWriter& writer);
  // Frees the bytes, then erases the entity.
  void Erase() override;
  CEntity* Clone() override;
  // Exchanges texts and bytes (without copying them) with another package;
  // the entity bases stay and nothing is posted.
  void Swap(CEntity* other) override;
  int GetType() const override;

 private:
  void Clear();

  mirova::utils::mirova_ustring folder_;
  mirova::utils::mirova_ustring name_;
  std::unique_ptr<uint8_t[]> data_;
  int64_t size_ = 0;
};

// Appends ".qdc" unless the extension already is "qdc" in any case.
void EnsureSchemaFileExtension(mirova::utils::mirova_ustring& path);

mirova::mfc::CArchive& operator>>(mirova::mfc::CArchive& archive, CSchemaZipFile*& file);
