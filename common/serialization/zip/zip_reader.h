// A zip archive opened for reading, with an index of its entries by name.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "common/utils/ustring.h"

namespace mirova::mfc {
class CFile;
}

namespace mirova::zip {

using utils::mirova_ustring;

class SharedZipStream;
class ZipEntryStream;
class ZipFileFunctions;

// How much reading an archive may unpack, in proportion to the archive's own
// length (a real archive's data inflates a few times, a bomb's a thousand
// times) but never below a floor nor above a ceiling.
struct UnpackLimit {
  uint64_t floor = 0;
  uint64_t perArchiveByte = 0;
  uint64_t ceiling = 0;

  constexpr uint64_t For(uint64_t archiveLength) const {
    const uint64_t share = perArchiveByte != 0 && archiveLength > ceiling / perArchiveByte
                               ? ceiling
                               : archiveLength * perArchiveByte;
    return share < floor ? floor : share > ceiling ? ceiling : share;
  }
};

// Unless the caller says otherwise: one entry, and all entries read together.
inline constexpr UnpackLimit kDefaultEntryLimit{uint64_t{16} << 20, 64, uint64_t{1} << 30};
inline constexpr UnpackLimit kDefaultTotalLimit{uint64_t{64} << 20, 64, uint64_t{4} << 30};

// The most entries an archive may list unless its reader says otherwise: no
// package this program reads holds more (a classification package's files
// come to a few hundred; model files are bounded lower by their reader).
// Past this an archive is refused before its directory is read.
inline constexpr uint64_t kDefaultMaxEntries = 10000;

class ZipReader {
 public:
  // Reads through `stream`, which stays the caller's and must outlive the
  // reader. An archive that lists more than `maxEntries` entries, two entries
  // of one name, or a name that holds a NUL or is not UTF-8 is refused: the
  // reader is not open (and WasRefused).
  explicit ZipReader(ZipFileFunctions* stream, uint64_t maxEntries = kDefaultMaxEntries);
  // Opens the file read-only; `extractFolder` is where extraction writes.
  explicit ZipReader(const mirova_ustring& archivePath, const mirova_ustring& extractFolder = {},
                     uint64_t maxEntries = kDefaultMaxEntries);
  ~ZipReader();
  ZipReader(const ZipReader&) = delete;
  ZipReader& operator=(const ZipReader&) = delete;

  bool IsOpen() const { return zip_ != nullptr; }
  // The archive could be read but was refused for its directory (above).
  bool WasRefused() const { return refused_; }

  // The entry of exactly this name (its UTF-8 bytes), as every other reader finds it.
  bool LocateEntry(const mirova_ustring& name);
  // The whole entry; true only when exactly its recorded size was read and
  // its data matches the CRC-32 the archive records for it. An entry that
  // records more than `limit` bytes (by default kDefaultEntryLimit for this
  // archive), or more than is left of the archive's total, is refused before
  // anything is unpacked; data longer than recorded is refused as soon as
  // it shows. The vector never holds more than the recorded size.
  bool ReadEntry(const mirova_ustring& name, std::vector<uint8_t>& bytes);
  bool ReadEntry(const mirova_ustring& name, std::vector<uint8_t>& bytes, uint64_t limit);
  // The entry inflated beside the caller, as ReadEntry reads it: null when
  // it is missing or refused for its size (as ReadEntry refuses it) or
  // cannot be opened; damage shows as the stream ends. The stream reads
  // through a handle of its own, so this reader stays free for other
  // entries meanwhile; it must go before this reader.
  std::unique_ptr<ZipEntryStream> OpenEntryStream(const mirova_ustring& name, uint64_t limit);
  // Whether the last ReadEntry or OpenEntryStream was refused for its size: the archive is
  // hostile or damaged, not merely missing an entry.
  bool LastReadOverLimit() const { return lastReadOverLimit_; }
  // What all reads of this archive together may unpack (by default
  // kDefaultTotalLimit for this archive), and what they have so far.
  void SetTotalLimit(uint64_t bytes) { totalLimit_ = bytes; }
  uint64_t GetUnpackedTotal() const { return unpacked_; }
  // The length of the archive's stream, 0 when it could not be told.
  uint64_t GetArchiveLength() const { return archiveLength_; }
  // Whether the last ReadEntry failed only because the data did not match
  // its recorded CRC-32 (damaged data that still inflated).
  bool LastReadFailedCrc() const { return lastReadFailedCrc_; }
  std::vector<mirova_ustring> ListEntries() const;
  const std::vector<uint32_t>& GetEntryCrcs() const { return crcs_; }
  // What the directory claims, before anything is unpacked: the number of
  // entries and the sum of their unpacked sizes. Extraction never writes
  // more than an entry claims.
  uint64_t GetDeclaredEntryCount() const { return declaredEntries_; }
  uint64_t GetDeclaredTotalSize() const { return declaredBytes_; }
  // The unpacked size the directory records for the entry, 0 when there is
  // none: a claim, which the reads still hold the data to.
  uint64_t GetDeclaredEntrySize(const mirova_ustring& name);

  bool ExtractEntry(const mirova_ustring& name);
  bool ExtractEntryToStream(const mirova_ustring& name, std::ostream& stream);
  // Number of entries extracted; 0 when anything fails. Entries whose names
  // would land outside the extraction folder fail.
  int ExtractAll();

  void SetRecordExtractedPaths(bool record) { recordExtracted_ = record; }
  const std::vector<mirova_ustring>& GetExtractedPaths() const { return extractedPaths_; }

  const mirova_ustring& GetArchivePath() const { return archivePath_; }
  const mirova_ustring& GetExtractFolder() const { return extractFolder_; }

  // The library's position record of an entry in the directory.
  struct EntryPosition {
    uint64_t directoryOffset = 0;
    uint64_t entryNumber = 0;
  };

 private:
  void Open(ZipFileFunctions* stream);
  // False when the directory makes the archive one to refuse.
  bool BuildIndex();
  // What the directory records of an entry that is to be inflated.
  struct EntryRecord {
    uint64_t expected = 0;
    uint64_t compressed = 0;
  };
  // Makes the entry the current one; false when it is missing or cannot be
  // read, or is refused for its size (then LastReadOverLimit).
  bool LocateWithin(const mirova_ustring& name, uint64_t limit, EntryRecord& record);
  // 0 on success, a negative code otherwise.
  int ExtractCurrentEntry();

  std::unique_ptr<mfc::CFile> ownedFile_;
  std::unique_ptr<ZipFileFunctions> ownedStream_;
  // Every archive handle reads through a view of its own.
  std::unique_ptr<SharedZipStream> shared_;
  std::unique_ptr<ZipFileFunctions> view_;
  void* zip_ = nullptr;
  mirova_ustring archivePath_;
  mirova_ustring extractFolder_;
  std::ostream* output_ = nullptr;
  bool recordExtracted_ = false;
  std::vector<mirova_ustring> extractedPaths_;
  std::map<std::string, EntryPosition> index_;
  std::vector<uint32_t> crcs_;
  uint64_t archiveLength_ = 0;
  uint64_t declaredEntries_ = 0;
  uint64_t declaredBytes_ = 0;
  bool lastReadFailedCrc_ = false;
  bool lastReadOverLimit_ = false;
  bool refused_ = false;
  uint64_t maxEntries_ = kDefaultMaxEntries;
  uint64_t totalLimit_ = 0;
  uint64_t unpacked_ = 0;
};

// Extracts every entry of the archive below `folder` (created when missing).
// Returns the number of entries; 0 when the archive cannot be read, when an
// entry cannot be extracted or names a place outside the folder, and for an
// empty archive.
int UnzipToFolder(const mirova_ustring& archivePath, const mirova_ustring& folder);

// True when an entry name stays below the folder it is extracted to: not
// empty, not absolute (no leading separator, no drive) and without ".."
// segments, whichever separator it uses.
bool IsSafeEntryName(const mirova_ustring& name);

}  // namespace mirova::zip
