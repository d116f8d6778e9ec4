/*
 * Keeps the bytes of one classification package in memory and moves them between disk files,
 * archives and other objects without interpreting them. The buffer and its size change together,
 * and an object without bytes has size 0 and no buffer. SetData and loading from an archive build
 * the new buffer aside and take it over only when it is complete, while LoadFromFile drops the old
 * bytes first. Folder and name are separate from the bytes and can outlive them.
 */
#include "model/classification/schema_zip_file.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <utility>

#include "common/serialization/archive.h"
#include "common/serialization/version_map.h"
#include "common/utils/file_utils.h"
#include "common/utils/mfc/exceptions.h"
#include "common/utils/path_utils.h"
#include "model/core/entity_type.h"

using mirova::mfc::CArchive;
using mirova::mfc::CArchiveException;
using mirova::mfc::CObject;
using mirova::mfc::CRuntimeClass;
using mirova::utils::mirova_ustring;

MIROVA_IMPLEMENT_SERIAL(CSchemaZipFile, CObject, CRuntimeClass::kVersionable | 1)

namespace {

const mirova_ustring kSchemaExtension(u"qdc");

// A buffer of `size` bytes and one spare; the first and the spare byte are
// zero, so the bytes also read as a terminated text.
std::unique_ptr<uint8_t[]> NewBuffer(int64_t size) {
  // A failed allocation gives null instead of an exception, so each caller picks its own answer:
  // the copy constructor stays without bytes, SetData returns false and Serialize throws. A size
  // of 3 allocates 4 bytes and zeroes those at 0 and 3.
  std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[static_cast<size_t>(size) + 1]);
  if (buffer) buffer[0] = buffer[size] = 0;
  return buffer;
}

}  // namespace

// A copy is a new entity with bytes of its own.
CSchemaZipFile::CSchemaZipFile(const CSchemaZipFile& other) : CEntity(), folder_(other.folder_), name_(other.name_) {
  if (other.data_ && other.size_ > 0) {
    data_ = NewBuffer(other.size_);
    // Without memory the copy still has the folder and name, but size 0.
    if (data_) {
      std::memcpy(data_.get(), other.data_.get(), static_cast<size_t>(other.size_));
      size_ = other.size_;
    }
  }
}

CSchemaZipFile::CSchemaZipFile(const mirova_ustring& path) {
  // A failed load leaves folder and name empty as well.
  if (LoadFromFile(path)) SetPath(path);
}

bool CSchemaZipFile::SetData(const uint8_t* bytes, int64_t size) {
  // Nothing to copy counts as success and empties the object.
  if (size <= 0 || bytes == nullptr) {
    Clear();
    return true;
  }
  std::unique_ptr<uint8_t[]> data = NewBuffer(size);
  if (!data) return false;
  // Copied before the old buffer is let go, so the source may even lie within this object's own
  // bytes.
  std::memcpy(data.get(), bytes, static_cast<size_t>(size));
  data_ = std::move(data);
  size_ = size;
  return true;
}

void CSchemaZipFile::Clear() {
  data_.reset();
  size_ = 0;
}

bool CSchemaZipFile::LoadFromFile(const mirova_ustring& path) {
  // The earlier bytes are gone from here on, even when the file cannot be opened.
  Clear();
  FILE* file = mirova::utils::OpenFile(path, u"rb");
  if (file == nullptr) return false;
  bool ok = std::fseek(file, 0, SEEK_END) == 0;
  // A failed seek or ftell gives -1, which the length test below turns down together with an empty
  // file.
  const long length = ok ? std::ftell(file) : -1;
  // The archive form stores the size in 32 bits: a larger file could be
  // held but never stored.
  ok = ok && length > 0 && length <= INT32_MAX && std::fseek(file, 0, SEEK_SET) == 0;
  if (ok) {
    data_ = NewBuffer(length);
    // A short read counts as failure; the size is set only after a full read, and Clear drops the
    // partly filled buffer.
    ok = data_ && std::fread(data_.get(), 1, static_cast<size_t>(length), file) == static_cast<size_t>(length);
    if (ok) size_ = length;
  }
  std::fclose(file);
  if (!ok) Clear();
  return ok;
}

bool CSchemaZipFile::SaveToFile(const mirova_ustring& path, bool rememberPath) {
  mirova_ustring target = mirova::utils::NormalizePath(path);
  // The extension is settled first, so the file written and the path remembered are the same.
  EnsureSchemaFileExtension(target);
  const mirova_ustring folder = mirova::utils::GetFolder(target);
  // An empty folder means a bare file name, with no directory to create.
  if (!folder.empty() && !mirova::utils::IsDirectory(folder) && !mirova::utils::CreateDirectories(folder))
    return false;
  if (!mirova::utils::WriteFileContents(data_.get(), static_cast<int32_t>(size_), target)) return false;
  // The object takes the new path only once the write has succeeded.
  if (rememberPath) SetPath(target);
  return true;
}

void CSchemaZipFile::SetPath(const mirova_ustring& path) {
  name_ = mirova::utils::GetFileName(path, false);
  folder_ = mirova::utils::GetFolder(path);
}

mirova_ustring CSchemaZipFile::GetFilePath() const {
  return mirova::utils::AppendExtension(mirova::utils::JoinPath(folder_, name_), u".qdc");
}

void CSchemaZipFile::Serialize(CArchive& archive) {
  if (archive.IsStoring()) {
    // Loading reads these fields in the same order, so a change here must be made on both sides.
    archive << folder_ << name_ << static_cast<int32_t>(size_);
    if (size_ > 0) archive.Write(data_.get(), static_cast<uint32_t>(size_));
    return;
  }
  GetClassVersion(&classCSchemaZipFile);
  // Everything is read into locals first: an exception on the way leaves the object with its
  // former path and bytes.
  mirova_ustring folder;
  mirova_ustring name;
  int32_t size = 0;
  archive >> folder >> name >> size;
  // The size comes from the file: nothing is allocated for more bytes
  // than the stream still holds.
  archive.CheckAvailable(size < 0 ? UINT64_MAX : static_cast<uint64_t>(size), 1);
  std::unique_ptr<uint8_t[]> data;
  if (size > 0) {
    data = NewBuffer(size);
    if (!data) mirova::mfc::AfxThrowMemoryException();
    if (archive.Read(data.get(), static_cast<uint32_t>(size)) != static_cast<uint32_t>(size))
      archive.ThrowException(CArchiveException::endOfFile);
  }
  folder_ = std::move(folder);
  name_ = std::move(name);
  data_ = std::move(data);
  size_ = size;
}

void CSchemaZipFile::Erase() {
  Clear();
  CEntity::Erase();
}

CEntity* CSchemaZipFile::Clone() { return new CSchemaZipFile(*this); }

void CSchemaZipFile::Swap(CEntity* other) {
  auto* package = dynamic_cast<CSchemaZipFile*>(other);
  if (package == nullptr || package == this) return;
  std::swap(folder_, package->folder_);
  std::swap(name_, package->name_);
  std::swap(size_, package->size_);
  std::swap(data_, package->data_);
}

int CSchemaZipFile::GetType() const { return EntityType::kSchemaZipFile; }

void EnsureSchemaFileExtension(mirova_ustring& path) {
  // The comparison ignores case, so "plan.QDC" stays as it is while "plan" becomes "plan.qdc".
  if (mirova::utils::GetExtension(path).CompareNoCase(kSchemaExtension) != 0)
    path = mirova::utils::AppendExtension(path, u".qdc");
}

CArchive& operator>>(CArchive& archive, CSchemaZipFile*& file) {
  // The static_cast relies on the class handed to ReadObject.
  file = static_cast<CSchemaZipFile*>(archive.ReadObject(&CSchemaZipFile::classCSchemaZipFile));
  return archive;
}
