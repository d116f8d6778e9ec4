/*
 * Reads a zip archive through minizip, over either a caller's stream or a file it opens itself.
 * Opening walks the directory once, refuses archives that readers could take in different ways,
 * and builds an index from stored name to directory position. Each read by name then jumps through
 * that index and moves the one handle's current entry, which the calls that follow work on.
 * Entries go into memory under size limits, into a stream with a handle of its own, or out to a
 * folder or ostream. Reads into memory and entry streams draw on one running total, unpacked_.
 */
#include "common/serialization/zip/zip_reader.h"

#include <minizip/unzip.h>
#include <sys/stat.h>
#include <sys/time.h>

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "common/serialization/zip/zip_entry_stream.h"
#include "common/serialization/zip/zip_file_functions.h"
#include "common/utils/file_utils.h"
#include "common/utils/mfc/file.h"
#include "common/utils/path_utils.h"
#include "common/utils/unicode_conversion.h"

namespace mirova::zip {

namespace {

constexpr size_t kExtractChunk = 8192;

unzFile Handle(void* zip) { return static_cast<unzFile>(zip); }

// The current entry's directory record and its whole name as stored (the
// format allows up to 65,535 bytes): a cut name could stand for another entry.
bool CurrentEntryInfo(unzFile zip, unz_file_info64& info, std::string& name) {
  // The first call passes no buffers and fetches only the record, whose size_filename then sizes
  // the buffer for the second. The library adds a closing zero only where there is room to spare,
  // so a buffer of exactly that length gets the name's bytes and nothing else.
  if (unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) return false;
  name.assign(info.size_filename, '\0');
  if (name.empty()) return true;
  return unzGetCurrentFileInfo64(zip, &info, name.data(), static_cast<uLong>(name.size()), nullptr, 0, nullptr, 0) ==
         UNZ_OK;
}

// Every name is taken as UTF-8, flagged or not: this format's writers store
// UTF-8 without the flag, and an ASCII name reads the same in the format's
// older code page. Bytes that are not UTF-8 (such as code-page text) or a NUL,
// which other readers cut the name at, make the package one that different
// readers would read differently.
bool IsPlainEntryName(const std::string& name) {
  if (name.find('\0') != std::string::npos) return false;
  return utils::Utf8ToUtf16Length(name.data(), name.data() + name.size(), utils::kStrictConversion) >= 0;
}

// Both slashes separate on every platform, so a name written with backslashes is split the same
// way as one with forward slashes.
bool IsSeparator(char16_t c) { return c == u'/' || c == u'\\'; }

}  // namespace

// Checks the name part by part: "a/../b" splits into "a", ".." and "b" and is refused at the
// second, while "a..b" is one part and passes. The loop runs while start <= size, so a trailing
// separator just yields one last empty part. Names that are empty are refused, which lets
// ExtractCurrentEntry call back() on what passes.
bool IsSafeEntryName(const mirova_ustring& name) {
  if (name.empty() || IsSeparator(name[0])) return false;
  if (name.size() >= 2 && name[1] == u':') return false;  // a drive
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = start;
    while (end < name.size() && !IsSeparator(name[end])) ++end;
    if (end - start == 2 && name[start] == u'.' && name[start + 1] == u'.') return false;
    start = end + 1;
  }
  return true;
}

ZipReader::ZipReader(ZipFileFunctions* stream, uint64_t maxEntries) : maxEntries_(maxEntries) { Open(stream); }

ZipReader::ZipReader(const mirova_ustring& archivePath, const mirova_ustring& extractFolder, uint64_t maxEntries)
    : archivePath_(utils::NormalizePath(archivePath)),
      extractFolder_(utils::NormalizePath(extractFolder)),
      maxEntries_(maxEntries) {
  auto file = std::make_unique<mfc::CFile>();
  if (!file->Open(archivePath_, mfc::CFile::modeRead | mfc::CFile::shareDenyNone | mfc::CFile::modeNoInherit))
    return;
  // The adapter holds only a bare pointer to the file, so the reader keeps both, and the file must
  // live longer.
  ownedFile_ = std::move(file);
  ownedStream_.reset(CFileZipAdapter::Create(ownedFile_.get(), 0));
  Open(ownedStream_.get());
}

// Each layer points at the one below: the handle calls into view_, the view into shared_, that
// into the stream, and the stream into the file. They are therefore taken down from the top, the
// handle first.
ZipReader::~ZipReader() {
  if (zip_ != nullptr) unzClose(Handle(zip_));
  zip_ = nullptr;
  view_.reset();
  shared_.reset();
  ownedStream_.reset();
  ownedFile_.reset();
}

void ZipReader::Open(ZipFileFunctions* stream) {
  if (stream == nullptr) return;
  shared_ = std::make_unique<SharedZipStream>(stream);
  view_ = shared_->NewView();
  zlib_filefunc64_def functions{};
  view_->FillFileFunctions(&functions);
  // No entry's compressed data is longer than the archive. The library seeks
  // before every read, so where this leaves the stream does not matter.
  archiveLength_ = 0;
  if (functions.zseek64_file(functions.opaque, nullptr, 0, ZLIB_FILEFUNC_SEEK_END) == 0) {
    const ZPOS64_T end = functions.ztell64_file(functions.opaque, nullptr);
    if (end != static_cast<ZPOS64_T>(-1)) archiveLength_ = end;
  }
  totalLimit_ = kDefaultTotalLimit.For(archiveLength_);
  // The name is ignored, as OpenStream hands back the view itself. The library copies the table,
  // so it may be a local, but it keeps the pointer to view_, which must outlive the handle.
  zip_ = unzOpen2_64("", &functions);
  // A refused archive is closed and its handle set to null, so that every later lookup fails at
  // once; refused_ tells this apart from a stream that did not open as a zip.
  if (zip_ != nullptr && !BuildIndex()) {
    unzClose(Handle(zip_));
    zip_ = nullptr;
    index_.clear();
    crcs_.clear();
    refused_ = true;
  }
}

// False means the archive is to be refused: too many entries, a name that is not plain, or a name
// that comes twice. A directory that cannot be read to its end is no such case: the walk stops and
// the entries indexed so far stay usable.
bool ZipReader::BuildIndex() {
  unzFile zip = Handle(zip_);
  unz_global_info64 global{};
  if (unzGetGlobalInfo64(zip, &global) != UNZ_OK) return true;
  crcs_.clear();
  index_.clear();
  declaredEntries_ = global.number_entry;
  declaredBytes_ = 0;
  // Checked on the declared count before any record is read, so an oversized directory costs no
  // walk and no memory.
  if (global.number_entry > maxEntries_) return false;
  int status = unzGoToFirstFile(zip);
  for (uint64_t n = 0; status == UNZ_OK && n < global.number_entry; ++n) {
    unz_file_info64 info{};
    std::string name;
    if (!CurrentEntryInfo(zip, info, name)) break;
    if (!IsPlainEntryName(name)) return false;
    crcs_.push_back(static_cast<uint32_t>(info.crc));
    // The sum stops at UINT64_MAX instead of wrapping: with 10 left below the maximum, an entry
    // recording 20 sets it to the maximum, not to 9.
    declaredBytes_ = info.uncompressed_size > UINT64_MAX - declaredBytes_ ? UINT64_MAX
                                                                         : declaredBytes_ + info.uncompressed_size;
    unz64_file_pos position{};
    if (unzGetFilePos64(zip, &position) != UNZ_OK) break;
    // Readers differ on which of two entries of one name counts.
    if (!index_.emplace(std::move(name), EntryPosition{position.pos_in_zip_directory, position.num_of_file}).second)
      return false;
    status = unzGoToNextFile(zip);
  }
  unzGoToFirstFile(zip);
  return true;
}

// On success the entry is the handle's current one, which the unz calls after it rely on; any
// other lookup on this handle moves it away.
bool ZipReader::LocateEntry(const mirova_ustring& name) {
  if (zip_ == nullptr) return false;
  const std::string bytes = name.ToUtf8();
  auto found = index_.find(bytes);
  if (found == index_.end()) return false;
  unz64_file_pos position{found->second.directoryOffset, found->second.entryNumber};
  return unzGoToFilePos64(Handle(zip_), &position) == UNZ_OK;
}

// Zero stands both for an entry that is empty and for one that cannot be found or read.
uint64_t ZipReader::GetDeclaredEntrySize(const mirova_ustring& name) {
  unz_file_info64 info{};
  if (!LocateEntry(name) ||
      unzGetCurrentFileInfo64(Handle(zip_), &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
    return 0;
  return info.uncompressed_size;
}

bool ZipReader::ReadEntry(const mirova_ustring& name, std::vector<uint8_t>& bytes) {
  return ReadEntry(name, bytes, kDefaultEntryLimit.For(archiveLength_));
}

// Clears both failure flags first, so they tell of the latest read only, then leaves the handle at
// the entry.
bool ZipReader::LocateWithin(const mirova_ustring& name, uint64_t limit, EntryRecord& record) {
  lastReadFailedCrc_ = false;
  lastReadOverLimit_ = false;
  if (!LocateEntry(name)) return false;
  unz_file_info64 info{};
  if (unzGetCurrentFileInfo64(Handle(zip_), &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) return false;
  record.expected = info.uncompressed_size;
  record.compressed = info.compressed_size;
  // The recorded size bounds what is unpacked (longer data fails), so
  // checking it here bounds the memory the read can take.
  const uint64_t left = totalLimit_ > unpacked_ ? totalLimit_ - unpacked_ : 0;
  // Both bounds must hold: with a total of 100, 70 already unpacked and a limit of 50, an entry of
  // 40 is refused because only 30 are left.
  if (record.expected > limit || record.expected > left) {
    lastReadOverLimit_ = true;
    return false;
  }
  return true;
}

bool ZipReader::ReadEntry(const mirova_ustring& name, std::vector<uint8_t>& bytes, uint64_t limit) {
  // Any earlier content is released first, so the old and the new buffer are not held together and
  // a failed read leaves the vector empty.
  bytes.clear();
  bytes.shrink_to_fit();
  EntryRecord record;
  if (!LocateWithin(name, limit, record)) return false;
  unzFile zip = Handle(zip_);
  if (unzOpenCurrentFile(zip) != UNZ_OK) return false;
  SetAsideForEntry(bytes, record.expected, record.compressed, archiveLength_);
  const InflateEnd end = InflateOpenEntry(zip, bytes, record.expected, [](uint64_t) { return true; });
  if (end != InflateEnd::kWhole) {
    lastReadFailedCrc_ = end == InflateEnd::kFailedCrc;
    bytes.clear();
    bytes.shrink_to_fit();
    return false;
  }
  // Counted only once the entry is whole, so a failed read uses up none of the total.
  unpacked_ += record.expected;
  return true;
}

// Opens a second handle on the same bytes, since a handle has one current entry and one open at a
// time; this reader can go on with other entries meanwhile. The new handle reads through shared_,
// so the stream must be gone before the reader is.
std::unique_ptr<ZipEntryStream> ZipReader::OpenEntryStream(const mirova_ustring& name, uint64_t limit) {
  EntryRecord record;
  unz64_file_pos position{};
  if (!LocateWithin(name, limit, record) || unzGetFilePos64(Handle(zip_), &position) != UNZ_OK) return nullptr;
  std::unique_ptr<ZipFileFunctions> view = shared_->NewView();
  zlib_filefunc64_def functions{};
  view->FillFileFunctions(&functions);
  unzFile own = unzOpen2_64("", &functions);
  if (own == nullptr) return nullptr;
  // The position came from the first handle but fits this one too, as both read the same
  // directory.
  if (unzGoToFilePos64(own, &position) != UNZ_OK || unzOpenCurrentFile(own) != UNZ_OK) {
    unzClose(own);
    return nullptr;
  }
  // Counted now: the reads of other entries meanwhile share what is left.
  unpacked_ += record.expected;
  return std::unique_ptr<ZipEntryStream>(
      new ZipEntryStream(std::move(view), own, record.expected, record.compressed, archiveLength_));
}

// Sorting by entry number gives the order of the directory rather than that of the index. The
// numbers differ for each entry, so the pointers beside them never decide; they only spare copies
// of the names.
std::vector<mirova_ustring> ZipReader::ListEntries() const {
  std::vector<std::pair<uint64_t, const std::string*>> order;
  order.reserve(index_.size());
  for (const auto& [name, position] : index_) order.emplace_back(position.entryNumber, &name);
  std::sort(order.begin(), order.end());
  std::vector<mirova_ustring> names;
  names.reserve(order.size());
  for (const auto& entry : order) names.emplace_back(*entry.second);
  return names;
}

bool ZipReader::ExtractEntry(const mirova_ustring& name) {
  return LocateEntry(name) && ExtractCurrentEntry() == 0;
}

bool ZipReader::ExtractEntryToStream(const mirova_ustring& name, std::ostream& stream) {
  if (!LocateEntry(name)) return false;
  // While output_ is set, ExtractCurrentEntry writes there and opens no file; the name checks and
  // the making of folders still apply. It is reset so that the next extraction goes to disk again.
  output_ = &stream;
  const int result = ExtractCurrentEntry();
  output_ = nullptr;
  return result == 0;
}

// Answers the number of entries, folders included, or 0 as soon as one fails; what was extracted
// before that stays on disk.
int ZipReader::ExtractAll() {
  if (zip_ == nullptr) return 0;
  if (!extractFolder_.empty() && !utils::IsDirectory(extractFolder_) && !utils::CreateDirectories(extractFolder_))
    return 0;
  if (!utils::IsRegularFile(archivePath_)) return 0;
  unzFile zip = Handle(zip_);
  unz_global_info64 global{};
  if (unzGetGlobalInfo64(zip, &global) != UNZ_OK) return 0;
  if (unzGoToFirstFile(zip) != UNZ_OK) return 0;
  int count = 0;
  for (uint64_t n = 0; n < global.number_entry; ++n) {
    if (ExtractCurrentEntry() != 0) return 0;
    ++count;
    // Steps on only while an entry remains: of three entries, after the first and second. A step
    // past the last reports the end of the list, which would count as a failure here.
    if (n + 1 < global.number_entry && unzGoToNextFile(zip) != UNZ_OK) return 0;
  }
  return count;
}

// Extracts the handle's current entry; 0 on success, anything else is a failure.
int ZipReader::ExtractCurrentEntry() {
  unzFile zip = Handle(zip_);
  unz_file_info64 info{};
  std::string stored;
  if (!CurrentEntryInfo(zip, info, stored)) return -1;
  const mirova_ustring name(stored);
  // The name comes from outside: it must not lead out of the folder.
  if (!IsSafeEntryName(name)) return -1;
  const bool isFolder = name.back() == u'/' || name.back() == u'\\';
  const mirova_ustring entryFolder = isFolder ? utils::NormalizePath(name) : utils::GetFolder(name);
  const mirova_ustring fileName = isFolder ? mirova_ustring() : utils::GetFileName(name, true);
  const mirova_ustring relative = fileName.empty() ? entryFolder : utils::JoinPath(entryFolder, fileName);
  const mirova_ustring target = extractFolder_.empty() ? utils::NormalizePath(relative)
                                                       : utils::JoinPath(extractFolder_, relative);
  if (!extractFolder_.empty()) {
    // The name was checked as text; this checks the joined path that will really be used. A target
    // that is the folder itself is refused as well.
    if (!utils::IsPathPrefixOf(extractFolder_, target) || target.Compare(extractFolder_) == 0) return -1;
    // An archive need not list a folder before the files in it, so parents are made on demand.
    if (!entryFolder.empty()) {
      const mirova_ustring folder = utils::JoinPath(extractFolder_, entryFolder);
      if (!utils::IsDirectory(folder) && !utils::CreateDirectories(folder)) return -1;
    }
  }
  if (isFolder) return utils::IsDirectory(target) || utils::CreateDirectories(target) ? 0 : -1;

  if (unzOpenCurrentFile(zip) != UNZ_OK) return -1;
  FILE* file = nullptr;
  if (output_ == nullptr && !target.empty()) {
    file = utils::OpenFile(target, u"wb");
    if (file == nullptr) {
      unzCloseCurrentFile(zip);
      return -1;
    }
  }
  int result = 0;
  uint64_t total = 0;
  char buffer[kExtractChunk];
  for (;;) {
    const int got = unzReadCurrentFile(zip, buffer, sizeof buffer);
    if (got < 0) {
      result = got;
      break;
    }
    if (got == 0) break;
    total += static_cast<uint64_t>(got);
    if (file != nullptr && fwrite(buffer, 1, static_cast<size_t>(got), file) != static_cast<size_t>(got)) {
      result = -1;
      break;
    }
    if (output_ != nullptr) {
      output_->write(buffer, got);
      if (!output_->good()) {
        result = -1;
        break;
      }
    }
  }
  // Damaged data shows as a wrong CRC at the close, or as a stream that
  // ends before the recorded size (the library then checks no CRC).
  const int closed = unzCloseCurrentFile(zip);
  if (result == 0 && closed != UNZ_OK) result = closed;
  // An entry recording 10,000 bytes arrives as 8192, then 1808, then 0. Had its data ended after
  // 9000, the close would report no error and only this count would show it.
  if (result == 0 && total != info.uncompressed_size) result = -1;
  if (file != nullptr) {
    // The close writes out what is still buffered, so a full disk may show only here.
    if (fclose(file) != 0 && result == 0) result = -1;
    if (result == 0) {
      struct stat status {};
      if (stat(target.ToUtf8().c_str(), &status) == 0) {
        // Bit 0 is the DOS read-only attribute: it turns 0644 into 0444. Without it the owner is
        // given read and write, so 0444 becomes 0644.
        const mode_t mode = (info.external_fa & 1) != 0 ? (status.st_mode & ~mode_t{0222})
                                                         : (status.st_mode | S_IRUSR | S_IWUSR);
        chmod(target.ToUtf8().c_str(), mode);
      }
      struct tm date {};
      date.tm_sec = static_cast<int>(info.tmu_date.tm_sec);
      date.tm_min = static_cast<int>(info.tmu_date.tm_min);
      date.tm_hour = static_cast<int>(info.tmu_date.tm_hour);
      date.tm_mday = static_cast<int>(info.tmu_date.tm_mday);
      date.tm_mon = static_cast<int>(info.tmu_date.tm_mon);
      const int year = static_cast<int>(info.tmu_date.tm_year);
      // The library gives the full year where struct tm counts from 1900: 2024 becomes 124. Months
      // count from 0 in both.
      date.tm_year = year >= 1901 ? year - 1900 : year;
      // Zip dates are local time with no zone, so mktime is left to work out whether summer time
      // applied.
      date.tm_isdst = -1;
      const time_t when = mktime(&date);
      if (when != static_cast<time_t>(-1)) {
        struct timeval times[2] = {{when, 0}, {when, 0}};
        // Set after the file is closed, since a later write would put the current time back.
        utimes(target.ToUtf8().c_str(), times);
      }
      if (recordExtracted_) extractedPaths_.push_back(target);
    }
  }
  return result;
}

int UnzipToFolder(const mirova_ustring& archivePath, const mirova_ustring& folder) {
  ZipReader reader(archivePath, folder);
  return reader.ExtractAll();
}

}  // namespace mirova::zip
