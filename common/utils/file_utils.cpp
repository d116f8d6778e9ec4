/*
 * Carries out file and folder work through POSIX calls, turning each path into UTF-8 bytes for the
 * system and turning the names that come back into mirova_ustring. Listing, tree search and
 * recursive deletion share one folder reader, which gathers a folder's entries and closes it
 * before anything is done with them. Replacing a file's contents, and moving a file between file
 * systems, both build a hidden sibling of the target first and rename it into place. Failed system
 * calls show up in return values or outputs; IsDirectory is the one place that throws for them.
 * Nothing is remembered between calls except what lies on disk and the process's current
 * directory.
 */
#include "common/utils/file_utils.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <system_error>

#include "common/utils/path_utils.h"
#include "common/utils/string_table.h"
#include "platform/file_descriptor.h"
#include "platform/file_sharing.h"
#include "platform/system_text.h"
#include "platform/trash.h"
#include "platform/xdg_folders.h"

namespace mirova::utils {

namespace {

using platform::FileDescriptor;

std::string Native(const mirova_ustring& path) { return path.ToUtf8(); }

mirova_ustring FromNative(const std::string& path) {
  return mirova_ustring(path.data(), path.size());
}

int64_t Now() { return static_cast<int64_t>(time(nullptr)); }

// Follows links, so a link to a folder counts as a folder and a dangling link as missing. The
// empty path is refused before the system is asked.
bool StatNative(const std::string& path, struct stat& st) {
  return !path.empty() && stat(path.c_str(), &st) == 0;
}

// Every failure, a denied permission included, reads as "not a folder" here, where IsDirectory
// would throw for some of them.
bool IsDirectoryQuiet(const mirova_ustring& path) {
  struct stat st {};
  return StatNative(Native(path), st) && S_ISDIR(st.st_mode);
}

// An entry of a folder as the walk sees it; links are not followed, so a
// link to a folder is never descended into.
struct Entry {
  std::string name;
  bool isDirectory = false;
};

// Reads every entry but "." and ".."; false when the folder cannot be read.
bool ReadFolder(const std::string& folder, std::vector<Entry>& entries) {
  // An empty folder text means the current directory; opendir would fail on an empty string.
  DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
  if (dir == nullptr) return false;
  while (dirent* d = readdir(dir)) {
    if (strcmp(d->d_name, ".") == 0 || strcmp(d->d_name, "..") == 0) continue;
    Entry entry{d->d_name, false};
    if (d->d_type == DT_DIR) {
      entry.isDirectory = true;
    } else if (d->d_type == DT_UNKNOWN) {
      // Some file systems do not report the entry type, so it is asked for separately. Using lstat
      // rather than stat keeps a link to a folder from being taken for a folder.
      struct stat st {};
      entry.isDirectory = lstat((folder + "/" + entry.name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    }
    entries.push_back(std::move(entry));
  }
  closedir(dir);
  return true;
}

bool HasWildcards(const mirova_ustring& name) { return name.find_first_of(u"*?") != mirova_ustring::npos; }

// '*' and '?' matching of a whole name, as the folder search understands it.
bool MatchesWildcards(const char16_t* pattern, const char16_t* text) {
  if (*pattern == 0) return *text == 0;
  // A star tries each tail of the text in turn, the empty one last, so "*" also matches an empty
  // name. For "a*c" on "abc" the rest of the pattern, "c", fails on "bc" and then matches "c".
  if (*pattern == u'*') {
    for (const char16_t* t = text;; ++t) {
      if (MatchesWildcards(pattern + 1, t)) return true;
      if (*t == 0) return false;
    }
  }
  // The text has ended while the pattern still wants a character: "a?" does not match "a".
  if (*text == 0) return false;
  return (*pattern == u'?' || *pattern == *text) && MatchesWildcards(pattern + 1, text + 1);
}

// Does anything exist under the candidate path (wildcards in its last part)?
bool FindFirst(const mirova_ustring& candidate) {
  // A plain name needs one query and no folder read. It is lstat, so a dangling link still counts
  // as present.
  if (!HasWildcards(candidate)) {
    struct stat st {};
    const std::string native = Native(candidate);
    return !native.empty() && lstat(native.c_str(), &st) == 0;
  }
  const mirova_ustring folder = GetFolder(candidate);
  const mirova_ustring pattern = GetFileName(candidate, true);
  // Only the last part may hold wildcards; a pattern in the folder part finds nothing.
  if (HasWildcards(folder)) return false;
  std::vector<Entry> entries;
  // GetFolder gives an empty text both for "/a*" and for "a*". The leading slash tells them apart,
  // so the first searches the root and the second the current directory.
  if (!ReadFolder(folder.empty() && !candidate.empty() && candidate[0] == u'/' ? "/" : Native(folder),
                  entries))
    return false;
  for (const auto& e : entries)
    if (MatchesWildcards(pattern.c_str(), FromNative(e.name).c_str())) return true;
  return false;
}

// Six characters from a set of 36, one per random byte: byte 200 gives 200 % 36 = 20, which is
// 'k'. The suffix alone does not promise a free name, so callers must still create exclusively or
// probe, and try again on a clash.
std::string RandomSuffix() {
  unsigned char bytes[6];
  if (getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
    for (auto& b : bytes) b = static_cast<unsigned char>(rand());
  }
  static const char* digits = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::string out;
  for (unsigned char b : bytes) out += digits[b % 36];
  return out;
}

// "/x/a" gives "/x", "/a" gives "/" and "a" gives ".", so the result can always be followed by a
// slash and a name.
std::string NativeFolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Creates a new file beside `target` (same folder, so a rename replaces the
// target atomically); returns its descriptor (invalid on failure) and name.
FileDescriptor CreateSiblingTemp(const std::string& target, mode_t mode, std::string& tempPath) {
  const std::string folder = NativeFolderOf(target);
  const std::string base = target.substr(target.rfind('/') == std::string::npos ? 0 : target.rfind('/') + 1);
  for (int attempt = 0; attempt < 100; ++attempt) {
    // For "/d/a.txt" this gives a name such as "/d/.a.txt.k3x9q0.tmp"; the leading dot keeps it
    // out of ordinary listings while it exists.
    tempPath = folder + "/." + base + "." + RandomSuffix() + ".tmp";
    // O_EXCL makes the open fail when the name is already there, even as a link, so an existing
    // file is never written into.
    FileDescriptor fd(open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
    if (fd.IsValid()) return fd;
    // Only a taken name is worth another suffix. Any other error, such as a missing folder, would
    // come back on every attempt.
    if (errno != EEXIST) break;
  }
  tempPath.clear();
  return {};
}

// Copies every byte of an open file into another; false on any failure.
bool CopyBytes(int from, int to) {
  std::vector<char> buffer(1 << 16);
  for (;;) {
    size_t got = 0;
    if (platform::ReadFull(from, buffer.data(), buffer.size(), &got) != 0) return false;
    if (got > 0 && platform::WriteAll(to, buffer.data(), got) != 0) return false;
    // A buffer left partly empty marks the end of the file. A file of exactly 131072 bytes takes
    // three rounds: two full ones and a last one that gets nothing.
    if (got < buffer.size()) return true;
  }
}

}  // namespace

// --- Queries ---------------------------------------------------------------

bool GetFileStatus(const mirova_ustring& path, FileStatus& status) {
  if (path.empty()) return false;
  struct statx sx {};
  // statx is used because plain stat has no birth time. It follows links here, and on failure the
  // caller's record is left untouched.
  if (statx(AT_FDCWD, Native(path).c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0)
    return false;
  status.mode = sx.stx_mode;
  status.size = sx.stx_size;
  status.accessTime = sx.stx_atime.tv_sec;
  status.modificationTime = sx.stx_mtime.tv_sec;
  // Not every file system records a birth time; the last change stands in.
  status.creationTime = (sx.stx_mask & STATX_BTIME) ? sx.stx_btime.tv_sec : sx.stx_mtime.tv_sec;
  return true;
}

// True for folders, pipes and other kinds as well as files. A dangling link, or a path whose
// status cannot be read, counts as not existing.
bool FileExists(const mirova_ustring& path) {
  FileStatus st;
  return GetFileStatus(path, st);
}

bool IsDirectory(const mirova_ustring& path) {
  if (path.empty()) return false;
  const std::string native = Native(path);
  struct stat st {};
  if (stat(native.c_str(), &st) != 0) {
    // errno is saved at once, since building the exception below could change it. The four errors
    // listed mean that the path leads to nothing, which is an ordinary "no"; others, such as a
    // denied permission, leave the question open and are thrown.
    const int error = errno;
    if (error == ENOENT || error == ENOTDIR || error == ENAMETOOLONG || error == ELOOP) return false;
    throw std::filesystem::filesystem_error("status", std::filesystem::path(native),
                                            std::error_code(error, std::generic_category()));
  }
  return S_ISDIR(st.st_mode);
}

bool IsDirectoryNoThrow(const mirova_ustring& path) {
  try {
    return IsDirectory(path);
  } catch (const std::filesystem::filesystem_error&) {
    return false;
  }
}

bool IsRegularFile(const mirova_ustring& path) {
  FileStatus st;
  // The file type is a field here, not a bit: sockets share the 0x8000 bit.
  return GetFileStatus(path, st) && (st.mode & kModeTypeMask) == kModeRegularFile;
}

// Tests the owner's read bit in the mode, not the rights of this process; a folder with that bit
// qualifies too.
bool IsReadable(const mirova_ustring& path) {
  FileStatus st;
  return GetFileStatus(path, st) && (st.mode & kModeOwnerRead);
}

bool IsWritable(const mirova_ustring& path) {
  FileStatus st;
  return GetFileStatus(path, st) && (st.mode & kModeOwnerWrite);
}

FileHandle OpenFileForWriting(const mirova_ustring& path) {
  if (path.empty()) return kInvalidFileHandle;
  // Without O_CREAT and O_TRUNC a missing file is not created and existing contents stay as they
  // are.
  FileDescriptor fd(open(Native(path).c_str(), O_WRONLY | O_CLOEXEC));
  if (!fd.IsValid()) return kInvalidFileHandle;
  if (platform::ApplySharingLock(fd.Get(), platform::SharingLockFor(true, true, false)) != 0)
    return kInvalidFileHandle;
  // Release hands the descriptor to the caller, who now owns it together with its lock and must
  // end both with CloseFileHandle.
  return fd.Release();
}

// Probes by taking the write handle itself and giving it back at once, so the answer describes
// only that moment. A missing file is not locked.
bool IsFileLockedByOtherProcess(const mirova_ustring& path) {
  if (!FileExists(path)) return false;
  FileHandle handle = OpenFileForWriting(path);
  if (handle == kInvalidFileHandle) return true;
  CloseFileHandle(&handle);
  return false;
}

// A successful close resets the caller's handle to -1, so a second call returns false instead of
// closing a descriptor the system has since given to something else.
bool CloseFileHandle(FileHandle* handle) {
  if (handle == nullptr || *handle == kInvalidFileHandle) return false;
  if (close(*handle) != 0) return false;
  *handle = kInvalidFileHandle;
  return true;
}

int64_t GetFileCreationTime(const mirova_ustring& path) {
  FileStatus st;
  return GetFileStatus(path, st) ? st.creationTime : Now();
}

int64_t GetFileModifiedTime(const mirova_ustring& path) {
  FileStatus st;
  return GetFileStatus(path, st) ? st.modificationTime : Now();
}

int64_t GetFileTimestamp(const mirova_ustring& path) {
  FILE* file = OpenFile(path, u"r");
  if (file == nullptr) return 0;
  struct stat st {};
  int64_t result = fstat(fileno(file), &st) == 0 ? static_cast<int64_t>(st.st_mtime) : 0;
  fclose(file);
  return result;
}

// Zero stands both for an empty file and for a path without status; callers that need the
// difference must ask FileExists as well.
uint64_t GetFileSize(const mirova_ustring& path) {
  struct stat st {};
  return StatNative(Native(path), st) ? static_cast<uint64_t>(st.st_size) : 0;
}

// Both values come from one status query and so belong to the same moment; they stay zero when the
// query fails.
FileSizeAndTime GetFileSizeAndTime(const mirova_ustring& path) {
  FileSizeAndTime out;
  struct stat st {};
  if (StatNative(Native(path), st)) {
    out.size = static_cast<uint64_t>(st.st_size);
    out.lastWriteTime = st.st_mtime;
  }
  return out;
}

// Loads both files whole, so the size limit of ReadFileContents applies, and a file that cannot be
// read equals nothing, not even itself. Sizes are compared first, which keeps memcmp inside both
// buffers; two empty files are equal.
bool FilesHaveSameContents(const mirova_ustring& a, const mirova_ustring& b) {
  uint64_t sizeA = 0, sizeB = 0;
  std::unique_ptr<char, decltype(&free)> bytesA(ReadFileContents(a, &sizeA), &free);
  if (!bytesA) return false;
  std::unique_ptr<char, decltype(&free)> bytesB(ReadFileContents(b, &sizeB), &free);
  if (!bytesB) return false;
  return sizeA == sizeB && memcmp(bytesA.get(), bytesB.get(), sizeA) == 0;
}

// The folder is compared as text, so it has to be spelled the way GetFolder spells it for the
// path.
bool IsFileInFolder::operator()(const mirova_ustring& path) const {
  return IsRegularFile(path) && GetFolder(path).Compare(folder) == 0;
}

// --- Folders, listing and search --------------------------------------------

bool CreateDirectories(const mirova_ustring& path) {
  if (path.empty()) return false;
  if (IsDirectoryQuiet(path)) return true;
  const mirova_ustring canonical = NormalizePath(path);
  const mirova_ustring folder = GetFolder(canonical);
  // An empty folder is the root ("/a") or the current directory ("a"),
  // both of which exist.
  if (folder.empty() || IsDirectoryQuiet(folder)) return mkdir(Native(canonical).c_str(), 0777) == 0;
  // A path that is its own folder cannot be shortened further; without this check the recursion
  // below would not end.
  if (folder.Compare(canonical) == 0) return false;
  // Parents come first. With only "/a" present, "/a/b/c" recurses once to make "/a/b" and then
  // makes "c" inside it.
  return CreateDirectories(folder) && mkdir(Native(canonical).c_str(), 0777) == 0;
}

bool CreateTimestampFolder(const mirova_ustring& parent, mirova_ustring& name) {
  time_t now = time(nullptr);
  tm local{};
  localtime_r(&now, &local);
  // Fields without leading zeros: 2021-03-04 05:06:07 gives 202134567.
  std::string stamp;
  for (int field : {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                    local.tm_sec})
    stamp += std::to_string(field);
  mirova_ustring candidate = JoinPath(parent, name + stamp.c_str());
  // Each retry appends to the previous candidate: base, base0, base01, ...
  for (int counter = 0; IsDirectoryQuiet(candidate); ++counter)
    candidate = candidate + std::to_string(counter).c_str();
  // The result is not needed here because the check at the end decides. `name` goes in as a prefix
  // and comes out as the full path.
  CreateDirectories(candidate);
  name = candidate;
  return IsDirectoryQuiet(candidate);
}

bool CreatePrivateFolder(const mirova_ustring& parent, mirova_ustring& name) {
  if (parent.empty()) return false;
  std::string pattern = Native(JoinPath(parent, name + u"XXXXXX"));
  // mkdtemp overwrites the six X characters in place, which is why the pattern is a writable
  // string. It does not create the parent, which must already exist.
  if (mkdtemp(pattern.data()) == nullptr) return false;
  name = FromNative(pattern);
  return true;
}

void ListFolder(const mirova_ustring& folder, std::vector<mirova_ustring>& list, bool recursive) {
  std::vector<Entry> entries;
  // A folder that cannot be read adds nothing and is not reported, so to the caller it looks like
  // an empty one. Entries already in the list are kept.
  if (!ReadFolder(Native(folder), entries)) return;
  for (const auto& e : entries) {
    mirova_ustring path = JoinPath(folder, FromNative(e.name));
    // In a recursive listing a subfolder is replaced by its contents, so an empty subfolder leaves
    // no trace in the list.
    if (e.isDirectory && recursive)
      ListFolder(path, list, true);
    else
      list.push_back(std::move(path));
  }
}

bool FindFileInTree(const mirova_ustring& folder, const mirova_ustring& name, mirova_ustring& found) {
  // Joined by hand when the name holds wildcards: canonicalising would turn
  // them into '_'.
  mirova_ustring candidate = JoinPath(folder, name);
  if (HasWildcards(name)) {
    candidate = NormalizePath(folder);
    if (!candidate.empty() && candidate.back() != u'/') candidate += u'/';
    candidate += name;
  }
  if (FindFirst(candidate)) {
    found = candidate;
    return true;
  }
  std::vector<Entry> entries;
  if (!ReadFolder(Native(NormalizePath(folder)), entries)) return false;
  // The folder itself was tried above; now each subfolder is searched to the bottom before the
  // next, and the first hit ends the search. Links to folders are not entered, so a link back to a
  // parent cannot make this endless.
  for (const auto& e : entries) {
    if (e.isDirectory && FindFileInTree(JoinPath(folder, FromNative(e.name)), name, found)) return true;
  }
  return false;
}

mirova_ustring FindFileOnRemoteOrCdDrive(const mirova_ustring&) { return {}; }

// Adds to the list without clearing it. Subfolders are not searched, but one whose own name has
// the extension is listed like a file.
void ListFolderFilesWithExtension(const mirova_ustring& folder, const mirova_ustring& extension,
                                  std::vector<mirova_ustring>& list) {
  std::vector<mirova_ustring> all;
  ListFolder(folder, all, false);
  for (auto& path : all)
    if (GetExtension(path).CompareNoCase(extension) == 0) list.push_back(std::move(path));
}

std::vector<mirova_ustring> FindFilesWithExtensions(const mirova_ustring& folder,
                                                    const std::vector<mirova_ustring>& extensions,
                                                    bool recursive, bool caseSensitive) {
  std::vector<mirova_ustring> result;
  // No extensions means no results, not every file.
  if (extensions.empty()) return result;
  std::vector<mirova_ustring> all;
  ListFolder(folder, all, recursive);
  for (auto& path : all) {
    const mirova_ustring extension = GetExtension(path);
    for (const auto& wanted : extensions) {
      if ((caseSensitive ? extension.Compare(wanted) : extension.CompareNoCase(wanted)) == 0) {
        result.push_back(std::move(path));
        // The path has just been moved from, so a second match must not use it again. Stopping
        // also keeps a path from being listed twice when extensions repeat.
        break;
      }
    }
  }
  return result;
}

// Replaces the list, unlike ListFolderFilesWithExtension, which appends to it.
void FindFilesWithExtension(const mirova_ustring& folder, const mirova_ustring& extension,
                            std::vector<mirova_ustring>& list, bool recursive, bool caseSensitive) {
  list = FindFilesWithExtensions(folder, {extension}, recursive, caseSensitive);
}

// --- Copying, moving and deleting -------------------------------------------

bool CopyFileTo(const mirova_ustring& source, const mirova_ustring& destination, bool failIfExists) {
  if (source.empty() || destination.empty()) return false;
  const mirova_ustring folder = GetFolder(destination);
  // The result can be ignored: if the folder still does not exist, opening the destination below
  // fails.
  if (!folder.empty() && !IsDirectoryQuiet(folder)) CreateDirectories(folder);

  const std::string from = Native(source), to = Native(destination);
  const FileDescriptor in(open(from.c_str(), O_RDONLY | O_CLOEXEC));
  if (!in.IsValid()) return false;
  struct stat src {};
  // The check is made on the open descriptor, so it concerns the very file that will be read,
  // whatever happens to the name meanwhile.
  if (fstat(in.Get(), &src) != 0 || !S_ISREG(src.st_mode)) return false;
  struct stat dst {};
  if (stat(to.c_str(), &dst) == 0) {
    // Never onto itself (truncating would lose the source), never over a
    // read-only file, never when asked not to.
    const bool same = dst.st_dev == src.st_dev && dst.st_ino == src.st_ino;
    if (failIfExists || same || !(dst.st_mode & S_IWUSR) || S_ISDIR(dst.st_mode)) return false;
  }
  // With failIfExists, O_EXCL makes the system refuse a file that appeared after the check above.
  FileDescriptor out(
      open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | (failIfExists ? O_EXCL : 0), 0666));
  if (!out.IsValid()) return false;
  bool ok = CopyBytes(in.Get(), out.Get());
  if (ok) {
    // The copy takes the source's permissions and modification time.
    fchmod(out.Get(), src.st_mode & 07777);
    // Set after the last write, because writing would move the modification time on again.
    const timespec times[2] = {src.st_atim, src.st_mtim};
    futimens(out.Get(), times);
  }
  // Closing can report a write error that the writes themselves did not, so it counts towards
  // success. An incomplete copy is then removed rather than left looking whole.
  if (out.Close() != 0) ok = false;
  if (!ok) unlink(to.c_str());
  return ok;
}

bool CopyFolderContents(const mirova_ustring& source, const mirova_ustring& destination,
                        bool failIfExists, bool recursive) {
  // The listed paths are canonical, so the part to cut is the canonical
  // source, not the text the caller happened to pass.
  const mirova_ustring canonical = NormalizePath(source);
  std::vector<mirova_ustring> files;
  ListFolder(canonical, files, recursive);
  bool ok = true;
  for (const auto& path : files) {
    // Folders, pipes and links to folders are passed over without counting as failures. Target
    // folders are made by CopyFileTo when a file needs them, so empty source folders are not
    // reproduced.
    if (!IsRegularFile(path)) continue;
    if (path.compare(0, canonical.size(), canonical) != 0) {
      ok = false;
      continue;
    }
    // With source "/s", the file "/s/x/a.txt" leaves "/x/a.txt" to be placed under the
    // destination. One failed file does not stop the rest; it only turns the result to false.
    const mirova_ustring target = JoinPath(destination, path.substr(canonical.size()));
    if (!CopyFileTo(path, target, failIfExists)) ok = false;
  }
  return ok;
}

bool DeleteFileForced(const mirova_ustring& path) {
  const std::string native = Native(path);
  struct stat st {};
  if (native.empty() || stat(native.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  struct stat own {};
  // Only a regular file's own mode is changed. For a link, chmod would reach through to the
  // target, while unlink below removes just the link.
  if (lstat(native.c_str(), &own) == 0 && S_ISREG(own.st_mode) && !(own.st_mode & S_IWUSR))
    chmod(native.c_str(), (own.st_mode | S_IWUSR) & 07777);
  return unlink(native.c_str()) == 0;
}

bool DeleteFolder(const mirova_ustring& path, bool recursive) {
  if (!IsDirectoryNoThrow(path)) return false;
  const std::string native = Native(path);
  if (recursive) {
    std::vector<Entry> entries;
    ReadFolder(native, entries);
    for (const auto& e : entries) {
      const mirova_ustring child = JoinPath(path, FromNative(e.name));
      if (e.isDirectory) {
        DeleteFolder(child, true);
      } else if (!DeleteFileForced(child)) {
        // Links and special files go as themselves; a link to a folder is
        // removed without touching what it points to.
        unlink((native + "/" + e.name).c_str());
      }
    }
  }
  // rmdir removes only an empty folder, so a non-recursive call on a filled one changes nothing.
  // Whatever could not be deleted above also keeps the folder, and the final check then reports
  // false.
  rmdir(native.c_str());
  return !IsDirectoryQuiet(path);
}

int MoveToRecycleBin(const mirova_ustring& path) { return platform::MoveToTrash(Native(path)); }

// An existing destination folder is first renamed aside, for example "/d/new" to
// "/d/new.k3x9q0.old". The source then takes its name, and only after that is the old tree
// deleted.
bool MoveFolder(const mirova_ustring& source, const mirova_ustring& destination) {
  // The source is checked before anything at the destination is touched,
  // and an old destination tree is deleted only once the move has happened.
  if (!IsDirectoryQuiet(source) || destination.empty()) return false;
  const std::string from = Native(source), to = Native(destination);
  std::string aside;
  struct stat st {};
  // lstat sees a link at the destination as a link, so it is refused rather than followed to the
  // folder behind it.
  if (lstat(to.c_str(), &st) == 0) {
    if (!S_ISDIR(st.st_mode)) return false;
    for (int attempt = 0; attempt < 100 && aside.empty(); ++attempt) {
      std::string candidate = to + "." + RandomSuffix() + ".old";
      struct stat probe {};
      if (lstat(candidate.c_str(), &probe) != 0 && rename(to.c_str(), candidate.c_str()) == 0)
        aside = candidate;
    }
    if (aside.empty()) return false;
  }
  if (rename(from.c_str(), to.c_str()) != 0) {
    // The source could not be moved, for example because it lies on another file system, so the
    // old destination gets its name back.
    if (!aside.empty()) rename(aside.c_str(), to.c_str());
    return false;
  }
  if (!aside.empty()) DeleteFolder(FromNative(aside), true);
  return IsDirectoryQuiet(destination);
}

bool MoveFileTo(const mirova_ustring& source, const mirova_ustring& destination) {
  // Checked first: a missing source must not cost the destination.
  if (!IsRegularFile(source) || destination.empty()) return false;
  const std::string from = Native(source), to = Native(destination);
  struct stat st {};
  if (stat(to.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return false;
  // Within one file system the rename replaces an existing destination file in a single step, so
  // that name is never missing in between.
  if (rename(from.c_str(), to.c_str()) == 0) return true;
  if (errno != EXDEV) return false;
  // Another file system: copy beside the destination, then swap it in.
  std::string temp;
  // The descriptor is dropped at once; the empty file stays behind to reserve the name. That is
  // why CopyFileTo is then told that an existing file is acceptable.
  if (!CreateSiblingTemp(to, 0600, temp).IsValid()) return false;
  const mirova_ustring tempPath = FromNative(temp);
  if (!CopyFileTo(source, tempPath, false) || rename(temp.c_str(), to.c_str()) != 0) {
    unlink(temp.c_str());
    return false;
  }
  // The source goes only after the copy carries the destination's name.
  unlink(from.c_str());
  return true;
}

// Builds the new path from the folder and the name without its extension, then moves the file
// there. As with any MoveFileTo, a file already at the new name is replaced.
void ChangeExtension(const mirova_ustring& path, const mirova_ustring& extension) {
  const mirova_ustring target =
      AppendExtension(JoinPath(GetFolder(path), GetFileName(path, false)), extension);
  MoveFileTo(path, target);
}

bool SetReadOnly(const mirova_ustring& path) {
  struct stat st {};
  const std::string native = Native(path);
  if (!StatNative(native, st) || !S_ISREG(st.st_mode)) return false;
  // The mask 07777 drops the file type bits, which chmod does not take; mode 0664 becomes 0444.
  if (st.st_mode & S_IWUSR) chmod(native.c_str(), st.st_mode & 07777 & ~(S_IWUSR | S_IWGRP | S_IWOTH));
  return true;
}

bool ClearReadOnly(const mirova_ustring& path) {
  struct stat st {};
  const std::string native = Native(path);
  if (!StatNative(native, st) || !S_ISREG(st.st_mode)) return false;
  // Only the owner regains the write bit, so a file that went from 0664 to 0444 comes back as
  // 0644.
  if (!(st.st_mode & S_IWUSR)) chmod(native.c_str(), (st.st_mode | S_IWUSR) & 07777);
  return true;
}

// --- Reading and writing ----------------------------------------------------

FILE* OpenFile(const mirova_ustring& path, const mirova_ustring& mode) {
  if (path.empty() || mode.empty()) return nullptr;
  return fopen(Native(path).c_str(), Native(mode).c_str());
}

char* ReadFileContents(const mirova_ustring& path, uint64_t* size) {
  const std::string native = Native(path);
  if (native.empty()) return nullptr;
  const FileDescriptor fd(open(native.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.IsValid()) return nullptr;
  struct stat st {};
  // Whole-file buffers stay below 4 GiB: a larger file is refused rather
  // than handed back cut short.
  if (fstat(fd.Get(), &st) != 0 || S_ISDIR(st.st_mode) || st.st_size < 0 ||
      static_cast<uint64_t>(st.st_size) > 0xFFFFFFFFull)
    return nullptr;
  const size_t length = static_cast<size_t>(st.st_size);
  // The extra byte holds the closing zero. It also means an empty file still yields a real buffer,
  // which keeps it distinct from the null of a failure.
  std::unique_ptr<char, decltype(&free)> buffer(static_cast<char*>(malloc(length + 1)), &free);
  if (!buffer) return nullptr;
  // A file that shrank meanwhile gives what is there.
  size_t done = 0;
  if (platform::ReadFull(fd.Get(), buffer.get(), length, &done) != 0) return nullptr;
  buffer.get()[done] = 0;
  // Reports the bytes actually read, which may be fewer than the status query promised.
  if (size) *size = done;
  return buffer.release();
}

namespace {

// Written beside the target and renamed over it: the old file stays whole
// until the new one is complete on disk. The new file is made with `mode`
// (less the umask) from the start, so it is never readable more widely.
bool ReplaceFileContents(const void* buffer, int32_t count, const mirova_ustring& path, mode_t mode) {
  // A null buffer is accepted with a count of zero, which writes an empty file.
  if (count < 0 || (count > 0 && buffer == nullptr)) return false;
  const std::string target = Native(path);
  if (target.empty()) return false;
  std::string temp;
  FileDescriptor fd = CreateSiblingTemp(target, mode, temp);
  if (!fd.IsValid()) return false;
  // The data is forced to disk before the rename; otherwise a power failure could leave the new
  // name on a file whose contents never arrived.
  bool ok = platform::WriteAll(fd.Get(), buffer, static_cast<size_t>(count)) == 0 && fsync(fd.Get()) == 0;
  if (fd.Close() != 0) ok = false;
  // The rename replaces the directory entry, so the result has the new file's permissions rather
  // than the old one's, and a link at the path is itself replaced.
  if (ok && rename(temp.c_str(), target.c_str()) != 0) ok = false;
  if (!ok) unlink(temp.c_str());
  return ok;
}

}  // namespace

bool WriteFileContents(const void* buffer, int32_t count, const mirova_ustring& path) {
  return ReplaceFileContents(buffer, count, path, 0666);
}

bool WritePrivateFileContents(const void* buffer, int32_t count, const mirova_ustring& path) {
  return ReplaceFileContents(buffer, count, path, 0600);
}

bool ReadFileToString(const mirova_ustring& path, std::string& bytes) {
  bytes.clear();
  if (!FileExists(path)) return false;
  uint64_t size = 0;
  std::unique_ptr<char, decltype(&free)> data(ReadFileContents(path, &size), &free);
  if (data) bytes.assign(data.get(), static_cast<size_t>(size));
  return true;
}

bool ReadRegularFile(const mirova_ustring& path, uint64_t maxBytes, std::string& bytes) {
  // Cleared first and filled only by the swap at the end, so every failure leaves the caller with
  // an empty string.
  bytes.clear();
  const std::string native = Native(path);
  if (native.empty()) return false;
  // Non-blocking so that opening a pipe without a writer returns at once.
  const FileDescriptor fd(open(native.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!fd.IsValid()) return false;
  struct stat st {};
  if (fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0 ||
      static_cast<uint64_t>(st.st_size) > maxBytes)
    return false;
  // The buffer follows the file's size, not the limit: a limit of many
  // megabytes must not cost that much zeroed memory for every small file.
  // One byte more than the file tells a file that grew meanwhile; it may
  // still grow up to the limit.
  std::string buffer(static_cast<size_t>(std::min<uint64_t>(static_cast<uint64_t>(st.st_size), maxBytes)) + 1, '\0');
  size_t done = 0;
  for (;;) {
    size_t got = 0;
    if (platform::ReadFull(fd.Get(), buffer.data() + done, buffer.size() - done, &got) != 0) return false;
    done += got;
    // A 10-byte file gets an 11-byte buffer, fills 10 and stops. If it has grown to 30 with a
    // limit of 15, the full buffer is enlarged to 16 rather than 22, fills again, and 16 exceeds
    // the limit, so the file is refused.
    if (done < buffer.size() || done > maxBytes) break;
    // One byte past the limit is enough to prove a file too large. The largest possible limit is
    // left alone, because adding one would wrap it to zero.
    const uint64_t beyondLimit = maxBytes < UINT64_MAX ? maxBytes + 1 : maxBytes;
    buffer.resize(static_cast<size_t>(std::min<uint64_t>(uint64_t{buffer.size()} * 2, beyondLimit)), '\0');
  }
  if (done > maxBytes) return false;
  buffer.resize(done);
  buffer.shrink_to_fit();
  bytes.swap(buffer);
  return true;
}

// A missing, unreadable or empty file gives an empty text alike.
mirova_ustring ReadTextFile(const mirova_ustring& path) {
  uint64_t size = 0;
  std::unique_ptr<char, decltype(&free)> data(ReadFileContents(path, &size), &free);
  if (!data || size == 0) return {};
  return mirova_ustring(data.get(), static_cast<size_t>(size));
}

bool WriteTextFile(const mirova_ustring& text, const mirova_ustring& path) {
  const std::string bytes = text.ToUtf8();
  // WriteFileContents takes a signed 32-bit count, so a longer text is refused before the cast
  // could change its length.
  if (bytes.size() > static_cast<size_t>(INT32_MAX)) return false;
  return WriteFileContents(bytes.data(), static_cast<int32_t>(bytes.size()), path);
}

bool AppendTextFile(const mirova_ustring& text, const mirova_ustring& path) {
  std::FILE* file = OpenFile(path, u"a");
  if (file == nullptr) return false;
  const std::string bytes = text.ToUtf8();
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // Buffered bytes may reach the file only on closing, so a full disk can show up here first.
  if (std::fclose(file) != 0) ok = false;
  return ok;
}

// --- Temporary and unique names, shortcuts, current directory ---------------

void GetTempFolder(mirova_ustring& folder) { folder = NormalizePath(FromNative(platform::TempFolder())); }

void CreateTempFile(const mirova_ustring& folder, mirova_ustring& prefix) {
  // Taken before the clear, because `prefix` is both input and output and must be empty if no file
  // gets made.
  const mirova_ustring start = prefix.substr(0, 3);
  prefix.clear();
  unsigned short number = 0;
  getrandom(&number, sizeof number, 0);
  // The count starts at a random number and wraps after 65535, so 65536 attempts visit each value
  // once, with zero skipped. Prefix "abcdef" and number 6699 give "abc1A2B.tmp".
  for (int attempt = 0; attempt < 0x10000; ++attempt, ++number) {
    if (number == 0) continue;
    char hex[8];
    snprintf(hex, sizeof hex, "%X", static_cast<unsigned>(number));
    const mirova_ustring name = start + hex + u".tmp";
    const mirova_ustring candidate = JoinPath(folder, name);
    if (FileDescriptor(open(Native(candidate).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600))
            .IsValid()) {
      prefix = candidate;
      return;
    }
    if (errno != EEXIST) return;
  }
}

// Tries "report", then "report(2)", "report(3)" and so on, each built from the original name so
// the numbers do not pile up. It only finds a free name and creates nothing, so the name is not
// reserved.
mirova_ustring MakeUniqueFilePath(const mirova_ustring& folder, const mirova_ustring& name,
                                  const mirova_ustring& extension) {
  mirova_ustring candidate = AppendExtension(JoinPath(folder, name), extension);
  for (int n = 2; FileExists(candidate); ++n) {
    const mirova_ustring numbered = name + ("(" + std::to_string(n) + ")").c_str();
    candidate = AppendExtension(JoinPath(folder, numbered), extension);
  }
  return candidate;
}

mirova_ustring MakeUniqueTempFilePath(const mirova_ustring& name, const mirova_ustring& extension) {
  mirova_ustring folder;
  GetTempFolder(folder);
  return MakeUniqueFilePath(folder, name, extension);
}

// The returned file belongs to the caller, and nothing here deletes it later; an empty path means
// it could not be written.
mirova_ustring WriteUniqueTempFile(const void* buffer, int32_t count, const mirova_ustring& name,
                                   const mirova_ustring& extension) {
  mirova_ustring path = MakeUniqueTempFilePath(name, extension);
  return WriteFileContents(buffer, count, path) ? path : mirova_ustring();
}

mirova_ustring ResolveShortcut(const mirova_ustring&) { return {}; }

mirova_ustring GetCurrentDirectory() {
  // Given a null buffer, getcwd allocates one of the needed size with malloc, hence the free.
  std::unique_ptr<char, decltype(&free)> cwd(getcwd(nullptr, 0), &free);
  return cwd ? FromNative(cwd.get()) : mirova_ustring();
}

bool SetCurrentDirectory(const mirova_ustring& path) {
  // An empty path means "stay here" and counts as success. Otherwise the change affects the whole
  // process, including how relative paths passed to the functions above are resolved.
  if (path.empty()) return true;
  return chdir(Native(path).c_str()) == 0;
}

mirova_ustring DescribeFileError(int error) {
  switch (error) {
    case EACCES:
    case EPERM: return GetString("You do not have permission to open it.");
    case ENOENT:
    case ENOTDIR: return GetString("It does not exist.");
    case EISDIR: return GetString("It is a folder, not a file.");
    // The error a non-waiting lock attempt gives when another holder has the file.
    case EWOULDBLOCK: return GetString("Another program is writing it.");
    default: break;
  }
  // The system's own words, as a sentence.
  std::string text = platform::SystemErrorText(error);
  if (!text.empty() && text.back() != '.') text += '.';
  return mirova_ustring(text);
}

}  // namespace mirova::utils
