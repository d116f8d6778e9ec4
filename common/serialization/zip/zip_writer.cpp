/*
 * Packs entries into a zip archive through minizip, from memory or from files and folders on disk.
 * Bytes pass from the library through a FailureWatch to the stream, which is the caller's own or
 * an adapter over a file that Open creates. An entry is opened, filled and closed within one call,
 * so none is left open between calls. Close writes the central directory, without which readers
 * cannot list the entries. The flag failed_ links these steps: a write that throws sets it, and
 * results stay false until Start clears it for a new archive.
 */
#include "common/serialization/zip/zip_writer.h"

#include <minizip/zip.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <limits>
#include <vector>

#include "common/serialization/zip/zip_file_functions.h"
#include "common/utils/file_utils.h"
#include "common/utils/mfc/exceptions.h"
#include "common/utils/mfc/file.h"
#include "common/utils/path_utils.h"

namespace mirova::zip {

namespace {

constexpr size_t kCopyChunk = 32768;
// General-purpose flag bit 11: the name is UTF-8. Other readers need it to
// decode names beyond ASCII; ours reads the bytes either way.
constexpr uLong kUtf8NameFlag = 0x800;

zipFile ZipWriterHandle(void* zip) { return static_cast<zipFile>(zip); }

// Gives the zlib level. Even kStore's entries are recorded as deflated, since OpenEntry passes
// that method for all modes; level 0 only makes zlib emit uncompressed blocks. kDefault and
// unknown numbers get zlib's default level.
int LevelOf(int mode) {
  switch (mode) {
    case ZipWriter::kStore:
      return 0;
    case ZipWriter::kFastest:
      return 1;
    case ZipWriter::kSmallest:
      return 9;
    default:
      return Z_DEFAULT_COMPRESSION;
  }
}

// Without file information an entry gets DOS date 0 and no attributes.
bool OpenEntry(zipFile zip, const std::string& name, const zip_fileinfo* info, int level) {
  const bool ascii = std::all_of(name.begin(), name.end(), [](char c) { return (c & 0x80) == 0; });
  // Negative window bits ask for raw deflate without the zlib header, the form zip entries hold.
  // The final 1 turns on zip64 size fields, because the size is not known here and AddFile may
  // copy more than 4 GiB.
  return zipOpenNewFileInZip4_64(zip, name.c_str(), info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, level, 0,
                                 -MAX_WBITS, 8, Z_DEFAULT_STRATEGY, nullptr, 0, 0, ascii ? 0 : kUtf8NameFlag,
                                 1) == ZIP_OK;
}

// The library takes a 32-bit count, so larger blocks go in slices of at most 1 GiB: 2.5 GiB is
// written as 1, 1 and 0.5. A count of 0 writes nothing and never touches the pointer.
bool WriteBytes(zipFile zip, const void* bytes, uint64_t count) {
  auto* p = static_cast<const char*>(bytes);
  while (count > 0) {
    const unsigned slice = static_cast<unsigned>(std::min<uint64_t>(count, 1u << 30));
    if (zipWriteInFileInZip(zip, p, slice) != ZIP_OK) return false;
    p += slice;
    count -= slice;
  }
  return true;
}

// Counts failed writes of the stream under the library, which takes a short
// write count as an error only in some places.
class FailureWatch : public ZipFileFunctions {
 public:
  FailureWatch(ZipFileFunctions* inner, bool* failed) : inner_(inner), failed_(failed) {}
  uint32_t Read(void* buffer, uint32_t count) override { return inner_->Read(buffer, count); }
  uint32_t Write(const void* buffer, uint32_t count) override {
    // The flag is set before the exception travels on, so the failure stays known even if a layer
    // above turns it into a short count.
    try {
      return inner_->Write(buffer, count);
    } catch (...) {
      *failed_ = true;
      throw;
    }
  }
  int64_t Tell() override { return inner_->Tell(); }
  long Seek(int64_t offset, int origin) override { return inner_->Seek(offset, origin); }

 private:
  ZipFileFunctions* inner_;
  // Points at the writer's failed_, so the watch must not outlive the writer.
  bool* failed_;
};

}  // namespace

ZipWriter::ZipWriter() = default;

ZipWriter::ZipWriter(ZipFileFunctions* stream) { Start(stream); }

// Open's result is dropped here; callers find out through IsOpen.
ZipWriter::ZipWriter(const mirova_ustring& path, const mirova_ustring& rootFolder) { Open(path, rootFolder); }

ZipWriter::ZipWriter(const mirova_ustring& path, const mirova_ustring& rootFolder, std::set<mirova_ustring> excluded)
    : excluded_(std::move(excluded)) {
  Open(path, rootFolder);
}

// A failure to finish the archive is lost here, so a caller that needs to know calls Close first.
ZipWriter::~ZipWriter() { Close(); }

void ZipWriter::Start(ZipFileFunctions* stream) {
  if (stream == nullptr) return;
  failed_ = false;
  // The watch has to stand before the library opens the archive and live until zipClose, because
  // the library reaches the stream through it. A null stream leaves zip_ null and the writer
  // closed.
  watch_ = std::make_unique<FailureWatch>(stream, &failed_);
  zlib_filefunc64_def functions{};
  watch_->FillFileFunctions(&functions);
  zip_ = zipOpen2_64("", APPEND_STATUS_CREATE, nullptr, &functions);
}

bool ZipWriter::Open(const mirova_ustring& path, const mirova_ustring& rootFolder) {
  Close();
  if (path.empty()) return false;
  rootFolder_ = utils::NormalizePath(rootFolder);
  // The closing slash makes the prefix match whole folder names: root "/a/b/" is cut from "/a/b/x"
  // but not from "/a/bc/x".
  if (!rootFolder_.empty() && rootFolder_.back() != u'/') rootFolder_ += u'/';
  archivePath_ = utils::NormalizePath(path);
  auto file = std::make_unique<mfc::CFile>();
  if (!file->Open(archivePath_, mfc::CFile::modeCreate | mfc::CFile::modeWrite)) return false;
  ownedFile_ = std::move(file);
  // The adapter works on the file that ownedFile_ keeps, so Close must destroy the adapter before
  // the file.
  ownedStream_.reset(CFileZipAdapter::Create(ownedFile_.get(), 0));
  Start(ownedStream_.get());
  return IsOpen();
}

bool ZipWriter::WriteEntry(const mirova_ustring& name, const void* bytes, uint64_t count, int mode) {
  // Refused before an entry is opened, so the archive stays as it was. A null pointer passes the
  // next check only with a count of 0, which makes an empty entry.
  if (zip_ == nullptr || count > std::numeric_limits<uint32_t>::max()) return false;
  if (bytes == nullptr && count != 0) return false;
  // Entries made in memory carry no date, so equal contents give equal archives.
  if (!OpenEntry(ZipWriterHandle(zip_), name.ToUtf8(), nullptr, LevelOf(mode))) return false;
  const bool written = WriteBytes(ZipWriterHandle(zip_), bytes, count);
  // The entry is closed even after a failed write, so the library is not left with one open. Since
  // failed_ is never cleared between entries, later entries report false too once a write has
  // thrown.
  const bool closed = zipCloseFileInZip(ZipWriterHandle(zip_)) == ZIP_OK;
  return written && closed && !failed_;
}

bool ZipWriter::IsExcluded(const mirova_ustring& path) const {
  for (const auto& excluded : excluded_)
    if (utils::ComparePathsNoCase(excluded, path) == 0) return true;
  return false;
}

bool ZipWriter::AddFile(const mirova_ustring& path, bool keepRelativePath) {
  // Leaving out an excluded file counts as success, even when no archive is open; AddPath
  // therefore does not fail because of exclusions.
  if (!excluded_.empty() && IsExcluded(path)) return true;
  if (zip_ == nullptr) return false;

  zip_fileinfo info{};
  utils::FileStatus status;
  // When the status or the local time cannot be had, the date fields stay zero and the file is
  // still added.
  if (utils::GetFileStatus(path, status)) {
    const time_t modified = static_cast<time_t>(status.modificationTime);
    struct tm local {};
    if (localtime_r(&modified, &local) != nullptr) {
      info.tmz_date.tm_sec = static_cast<uInt>(local.tm_sec);
      info.tmz_date.tm_min = static_cast<uInt>(local.tm_min);
      info.tmz_date.tm_hour = static_cast<uInt>(local.tm_hour);
      info.tmz_date.tm_mday = static_cast<uInt>(local.tm_mday);
      info.tmz_date.tm_mon = static_cast<uInt>(local.tm_mon);
      // The library wants the full year where struct tm counts from 1900: 121 becomes 2021. The
      // month stays counted from 0 in both.
      info.tmz_date.tm_year = static_cast<uInt>(local.tm_year + 1900);
    }
  }

  mirova_ustring remaining = utils::NormalizePath(path);
  // With root "/data/pkg/", the path "/data/pkg/sub/a.txt" leaves "sub/a.txt". Without
  // keepRelativePath only "a.txt" remains, so files of one name from different folders give
  // entries of one name, and ZipReader refuses such an archive.
  if (!rootFolder_.empty() && remaining.compare(0, rootFolder_.size(), rootFolder_) == 0)
    remaining.erase(0, rootFolder_.size());
  mirova_ustring name = utils::GetFileName(remaining, true);
  if (keepRelativePath) {
    const mirova_ustring folder = utils::GetFolder(remaining);
    if (!folder.empty()) name = folder + u"/" + name;
  }
  // A file outside the root folder keeps its path, but never as an absolute
  // entry name, which readers refuse.
  while (!name.empty() && name[0] == u'/') name.erase(0, 1);

  // Opened before the entry is, so that an unreadable file leaves no empty entry behind.
  FILE* source = utils::OpenFile(path, u"rb");
  if (source == nullptr) return false;
  if (!OpenEntry(ZipWriterHandle(zip_), name.ToUtf8(), &info, Z_DEFAULT_COMPRESSION)) {
    fclose(source);
    return false;
  }
  bool copied = true;
  std::vector<char> buffer(kCopyChunk);
  for (;;) {
    const size_t got = fread(buffer.data(), 1, buffer.size(), source);
    if (got > 0 && zipWriteInFileInZip(ZipWriterHandle(zip_), buffer.data(), static_cast<unsigned>(got)) != ZIP_OK) {
      copied = false;
      break;
    }
    // A short read means the end or an error, and only ferror tells which. A file of 65536 bytes
    // takes two full reads and a third that returns 0.
    if (got < buffer.size()) {
      if (ferror(source)) copied = false;
      break;
    }
  }
  fclose(source);
  const bool closed = zipCloseFileInZip(ZipWriterHandle(zip_)) == ZIP_OK;
  return copied && closed && !failed_;
}

bool ZipWriter::AddPath(const mirova_ustring& path, bool keepRelativePath) {
  if (utils::IsRegularFile(path)) return AddFile(path, keepRelativePath);
  if (!utils::IsDirectory(path)) return true;
  std::vector<mirova_ustring> files;
  utils::ListFolder(path, files, true);
  bool ok = true;
  // One failed file does not stop the others; the result only tells that at least one failed.
  for (const auto& file : files)
    if (!AddFile(file, keepRelativePath)) ok = false;
  return ok;
}

bool ZipWriter::Close() {
  bool ok = true;
  if (zip_ != nullptr) {
    // The directory goes out through the watch, the adapter and the file, so these are released
    // only afterwards, outermost first. The handle is gone after zipClose whatever it returns,
    // hence zip_ is cleared either way and a second Close does nothing.
    ok = zipClose(ZipWriterHandle(zip_), nullptr) == ZIP_OK && !failed_;
    zip_ = nullptr;
  }
  watch_.reset();
  ownedStream_.reset();
  if (ownedFile_ != nullptr) {
    // Closing the file can still fail, and that has to count in the result. The exception is held
    // here because Close also runs from the destructor, which it must not leave.
    try {
      ownedFile_->Close();
    } catch (mfc::CException* e) {
      mfc::ExceptionGuard guard(e);
      ok = false;
    }
    ownedFile_.reset();
  }
  return ok;
}

}  // namespace mirova::zip
