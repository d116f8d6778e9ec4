/*
 * Loads old schema records from an archive, field by field in stored order. A schema record holds
 * two texts, a byte block, two lists of records of its own kind and, unless its version is 0, an
 * optional filter record. Records inside a record come through ReadObject, and TakeNew decides
 * whether the reader becomes their owner. When storing, both Serialize methods return without
 * touching the archive.
 */
#include "model/classification/schema_file.h"

#include "common/serialization/archive.h"
#include "common/serialization/version_map.h"
#include "common/utils/mfc/exceptions.h"
#include "model/core/entity_type.h"

using mirova::mfc::CArchive;
using mirova::mfc::CObject;
using mirova::mfc::CRuntimeClass;

MIROVA_IMPLEMENT_SERIAL(CSchemaFile, CObject, CRuntimeClass::kVersionable | 1)
MIROVA_IMPLEMENT_SERIAL(CSchemaFilterFile, CObject, CRuntimeClass::kVersionable | 0)

namespace {

// A signed 32-bit count and that many bytes; the count is checked against
// the stream before anything is allocated for it.
void ReadBytes(CArchive& archive, std::vector<uint8_t>& bytes) {
  int32_t count = 0;
  archive >> count;
  bytes.clear();
  // This has to precede the casts: a count of -1 would turn into a huge unsigned size.
  if (count <= 0) return;
  archive.CheckAvailable(static_cast<uint64_t>(count), 1);
  bytes.resize(static_cast<size_t>(count));
  // A short read throws, so a block never passes for complete with a zero-filled tail.
  if (archive.Read(bytes.data(), static_cast<uint32_t>(count)) != static_cast<uint32_t>(count))
    archive.ThrowException(mirova::mfc::CArchiveException::endOfFile);
}

// A record read as a new object is ours; one met again by reference
// belongs to whoever read it first.
template <class T>
std::unique_ptr<T> TakeNew(CArchive& archive, T* object) {
  // Without the reference test two unique_ptrs could own one object and delete it twice.
  if (object == nullptr || archive.LastReadWasReference()) return nullptr;
  return std::unique_ptr<T>(object);
}

void ReadNested(CArchive& archive, std::vector<std::unique_ptr<CSchemaFile>>& list) {
  uint32_t count = 0;
  archive >> count;
  // Every reference takes at least two bytes.
  archive.CheckAvailable(count, 2);
  for (uint32_t i = 0; i < count; ++i) {
    CSchemaFile* nested = nullptr;
    archive >> nested;
    // A null or repeated reference is consumed from the stream but not kept: a count of 3 with one
    // repeat gives two entries.
    if (auto owned = TakeNew(archive, nested)) list.push_back(std::move(owned));
  }
}

}  // namespace

CSchemaFile::CSchemaFile(const CSchemaFile& other)
    : CObject(), first_(other.first_), second_(other.second_), bytes_(other.bytes_) {}

void CSchemaFile::Serialize(CArchive& archive) {
  if (archive.IsStoring()) return;
  const uint32_t version = GetClassVersion(&classCSchemaFile);
  archive >> first_ >> second_;
  ReadBytes(archive, bytes_);
  ReadNested(archive, firstNested_);
  ReadNested(archive, secondNested_);
  // A version 0 record ends after the nested lists; reading the flag byte there would eat into
  // whatever follows it.
  if (version != 0) {
    uint8_t hasFilter = 0;
    archive >> hasFilter;
    if (hasFilter != 0) {
      CSchemaFilterFile* filter = nullptr;
      archive >> filter;
      filter_ = TakeNew(archive, filter);
    }
  }
}

int CSchemaFile::GetType() const { return EntityType::kSchemaFile; }

void CSchemaFilterFile::Serialize(CArchive& archive) {
  if (archive.IsStoring()) return;
  archive >> text_;
  ReadBytes(archive, bytes_);
}

int CSchemaFilterFile::GetType() const { return EntityType::kSchemaFilterFile; }

CArchive& operator>>(CArchive& archive, CSchemaFile*& file) {
  file = static_cast<CSchemaFile*>(archive.ReadObject(&CSchemaFile::classCSchemaFile));
  return archive;
}

CArchive& operator>>(CArchive& archive, CSchemaFilterFile*& file) {
  file = static_cast<CSchemaFilterFile*>(archive.ReadObject(&CSchemaFilterFile::classCSchemaFilterFile));
  return archive;
}
