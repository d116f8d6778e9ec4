// A zip archive opened for writing: entries from memory or from files and
// folders on disk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>

#include "common/utils/ustring.h"

namespace mirova::mfc {
class CFile;
}

namespace mirova::zip {

using utils::mirova_ustring;

class ZipFileFunctions;

class ZipWriter {
 public:
  // Compression modes of WriteEntry.
  enum Mode : int { kStore = 0, kFastest = 1, kSmallest = 2, kDefault = 3 };

  ZipWriter();
  // Writes from the stream's current position; the stream stays the caller's.
  explicit ZipWriter(ZipFileFunctions* stream);
  ZipWriter(const mirova_ustring& path, const mirova_ustring& rootFolder);
  ZipWriter(const mirova_ustring& path, const mirova_ustring& rootFolder, std::set<mirova_ustring> excluded);
  ~ZipWriter();
  ZipWriter(const ZipWriter&) = delete;
  ZipWriter& operator=(const ZipWriter&) = delete;

  // Closes any open archive, then creates `path` (unless empty) and starts a
  // new archive in it. `rootFolder` is cut from the front of entry names.
  bool Open(const mirova_ustring& path, const mirova_ustring& rootFolder);

  bool IsOpen() const { return zip_ != nullptr; }

  bool WriteEntry(const mirova_ustring& name, const void* bytes, uint64_t count, int mode);
  bool AddFile(const mirova_ustring& path, bool keepRelativePath);
  // A file, or every file below a folder; true for a path that is neither.
  bool AddPath(const mirova_ustring& path, bool keepRelativePath);
  bool IsExcluded(const mirova_ustring& path) const;

  // Writes the central directory; true when that worked or nothing was open.
  bool Close();

  const mirova_ustring& GetArchivePath() const { return archivePath_; }
  const mirova_ustring& GetRootFolder() const { return rootFolder_; }

 private:
  void Start(ZipFileFunctions* stream);

  std::unique_ptr<mfc::CFile> ownedFile_;
  std::unique_ptr<ZipFileFunctions> ownedStream_;
  std::unique_ptr<ZipFileFunctions> watch_;
  mirova_ustring archivePath_;
  mirova_ustring rootFolder_;
  void* zip_ = nullptr;
  std::set<mirova_ustring> excluded_;
  // Set by any failed write to the stream, which the library may not notice.
  bool failed_ = false;
};

// The packing side of the document packages: Open, AddPath, Close.
using ZipFolderWriter = ZipWriter;

}  // namespace mirova::zip
