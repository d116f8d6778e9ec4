// The schema records of an older model arrangement: read whole and thrown
// away, never written.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "common/utils/mfc/object.h"
#include "common/utils/ustring.h"

class CSchemaFilterFile : public mirova::mfc::CObject {
  MIROVA_DECLARE_DYNCREATE(CSchemaFilterFile)

 public:
  CSchemaFilterFile() = default;
  ~CSchemaFilterFile() override = default;

  // Loads only; storing writes nothing.
  void Serialize(mirova::mfc::CArchive& archive) override;
  virtual int GetType() const;

  const mirova::utils::mirova_ustring& GetText() const { return text_; }
  const std::vector<uint8_t>& GetBytes() const { return bytes_; }

 private:
  mirova::utils::mirova_ustring text_;
  std::vector<uint8_t> bytes_;
};

class CSchemaFile : public mirova::mfc::CObject {
  MIROVA_DECLARE_DYNCREATE(CSchemaFile)

 public:
  CSchemaFile() = default;
  // The two texts and the bytes; not the nested or filter records.
  CSchemaFile(const CSchemaFile& other);
  CSchemaFile& operator=(const CSchemaFile&) = delete;
  ~CSchemaFile() override = default;

  // Loads only; storing writes nothing.
  void Serialize(mirova::mfc::CArchive& archive) override;
  virtual int GetType() const;

  const mirova::utils::mirova_ustring& GetFirstText() const { return first_; }
  const mirova::utils::mirova_ustring& GetSecondText() const { return second_; }
  const std::vector<uint8_t>& GetBytes() const { return bytes_; }
  size_t GetNestedCount() const { return firstNested_.size() + secondNested_.size(); }
  const CSchemaFilterFile* GetFilter() const { return filter_.get(); }

 private:
  mirova::utils::mirova_ustring first_;
  mirova::utils::mirova_ustring second_;
  std::vector<uint8_t> bytes_;
  std::vector<std::unique_ptr<CSchemaFile>> firstNested_;
  std::vector<std::unique_ptr<CSchemaFile>> secondNested_;
  std::unique_ptr<CSchemaFilterFile> filter_;
};

mirova::mfc::CArchive& operator>>(mirova::mfc::CArchive& archive, CSchemaFile*& file);
mirova::mfc::CArchive& operator>>(mirova::mfc::CArchive& archive, CSchemaFilterFile*& file);
