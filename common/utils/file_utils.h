// File and folder operations on paths: queries, listing and search, copying,
// moving and deleting, whole-file reading and writing, temporary names.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "common/utils/ustring.h"

namespace mirova::utils {

// The status record of a path; times are seconds since 1970-01-01 UTC.
struct FileStatus {
  uint32_t mode = 0;
  uint64_t size = 0;
  int64_t creationTime = 0;
  int64_t accessTime = 0;
  int64_t modificationTime = 0;
};

// Mode bits of the status record.
constexpr uint32_t kModeTypeMask = 0xF000;
constexpr uint32_t kModeRegularFile = 0x8000;
constexpr uint32_t kModeOwnerRead = 0x0100;
constexpr uint32_t kModeOwnerWrite = 0x0080;

struct FileSizeAndTime {
  uint64_t size = 0;
  int64_t lastWriteTime = 0;
};

// An operating-system file handle (a descriptor); -1 when invalid.
using FileHandle = int;
constexpr FileHandle kInvalidFileHandle = -1;

// --- Queries ---------------------------------------------------------------

bool GetFileStatus(const mirova_ustring& path, FileStatus& status);
bool FileExists(const mirova_ustring& path);
// Follows links. Throws std::filesystem::filesystem_error when the status
// query fails for a reason other than the path not being there.
bool IsDirectory(const mirova_ustring& path);
// IsDirectory for callers that must not fail: a path whose status cannot be
// had at all is not a directory.
bool IsDirectoryNoThrow(const mirova_ustring& path);
bool IsRegularFile(const mirova_ustring& path);
bool IsReadable(const mirova_ustring& path);
bool IsWritable(const mirova_ustring& path);
// True when the file exists but another holder keeps it from being opened
// for writing with others allowed to read.
// Why a file could not be opened, for the user (one sentence, translated):
// for the errno value of the failure.
mirova_ustring DescribeFileError(int error);

bool IsFileLockedByOtherProcess(const mirova_ustring& path);
// Opens an existing file for writing while others may still read it; the
// handle holds the matching lock until it is closed.
FileHandle OpenFileForWriting(const mirova_ustring& path);
bool CloseFileHandle(FileHandle* handle);
// The current time when the path is empty or has no status.
int64_t GetFileCreationTime(const mirova_ustring& path);
int64_t GetFileModifiedTime(const mirova_ustring& path);
// 0 when the file cannot be opened for reading.
int64_t GetFileTimestamp(const mirova_ustring& path);
uint64_t GetFileSize(const mirova_ustring& path);
FileSizeAndTime GetFileSizeAndTime(const mirova_ustring& path);
bool FilesHaveSameContents(const mirova_ustring& a, const mirova_ustring& b);

// Predicate: is a path a regular file directly inside the folder?
struct IsFileInFolder {
  explicit IsFileInFolder(mirova_ustring folderPath) : folder(std::move(folderPath)) {}
  bool operator()(const mirova_ustring& path) const;
  mirova_ustring folder;
};

// --- Folders, listing and search --------------------------------------------

bool CreateDirectories(const mirova_ustring& path);
// Creates parent/<name><local time digits>, with a counter appended while the
// name is taken; `name` receives the folder created.
bool CreateTimestampFolder(const mirova_ustring& parent, mirova_ustring& name);
// Creates parent/<name><six random characters> that only this user may
// enter (mode 0700). The name cannot be foreseen, and the folder is made, not
// found: nobody else can have put a folder or a link there first. `name`
// receives the folder created; false (and `name` untouched) on failure.
bool CreatePrivateFolder(const mirova_ustring& parent, mirova_ustring& name);
// Appends entries in enumeration order; recursive listing adds the files of
// subfolders instead of the subfolders.
void ListFolder(const mirova_ustring& folder, std::vector<mirova_ustring>& list, bool recursive);
// Depth-first search for a name ('*' and '?' allowed).
bool FindFileInTree(const mirova_ustring& folder, const mirova_ustring& name, mirova_ustring& found);
// There are no drive letters here: always empty.
mirova_ustring FindFileOnRemoteOrCdDrive(const mirova_ustring& relativePath);
void ListFolderFilesWithExtension(const mirova_ustring& folder, const mirova_ustring& extension,
                                  std::vector<mirova_ustring>& list);
std::vector<mirova_ustring> FindFilesWithExtensions(const mirova_ustring& folder,
                                                    const std::vector<mirova_ustring>& extensions,
                                                    bool recursive, bool caseSensitive);
void FindFilesWithExtension(const mirova_ustring& folder, const mirova_ustring& extension,
                            std::vector<mirova_ustring>& list, bool recursive, bool caseSensitive);

// --- Copying, moving and deleting -------------------------------------------

bool CopyFileTo(const mirova_ustring& source, const mirova_ustring& destination, bool failIfExists);
bool CopyFolderContents(const mirova_ustring& source, const mirova_ustring& destination,
                        bool failIfExists, bool recursive);
bool DeleteFileForced(const mirova_ustring& path);
bool DeleteFolder(const mirova_ustring& path, bool recursive);
// Moves the path to the user's trash; 0 on success, an error number otherwise.
int MoveToRecycleBin(const mirova_ustring& path);
bool MoveFolder(const mirova_ustring& source, const mirova_ustring& destination);
bool MoveFileTo(const mirova_ustring& source, const mirova_ustring& destination);
void ChangeExtension(const mirova_ustring& path, const mirova_ustring& extension);
// Read-only means: no write permission bits.
bool SetReadOnly(const mirova_ustring& path);
bool ClearReadOnly(const mirova_ustring& path);

// --- Reading and writing ----------------------------------------------------

// A C stdio stream the caller closes; null when either string is empty or
// the open fails.
FILE* OpenFile(const mirova_ustring& path, const mirova_ustring& mode);
// The whole file plus a zero byte, from malloc (the caller frees it); null
// on any failure, never a truncated file.
char* ReadFileContents(const mirova_ustring& path, uint64_t* size = nullptr);
// Replaces the file as a whole: on failure the old file stays as it was.
bool WriteFileContents(const void* buffer, int32_t count, const mirova_ustring& path);
// The same for a file only its owner may read or write (mode 0600), such as
// one holding sign-in data; the file is never readable by others, not even
// while it is being written.
bool WritePrivateFileContents(const void* buffer, int32_t count, const mirova_ustring& path);
bool ReadFileToString(const mirova_ustring& path, std::string& bytes);
// The whole file only when it is a regular file of at most maxBytes; a
// pipe, device or folder is refused without waiting on it.
bool ReadRegularFile(const mirova_ustring& path, uint64_t maxBytes, std::string& bytes);
mirova_ustring ReadTextFile(const mirova_ustring& path);
bool WriteTextFile(const mirova_ustring& text, const mirova_ustring& path);
// Adds the text as UTF-8 at the end of the file, creating it when missing;
// opened and closed for this one write, so nothing waits in a buffer if the
// program ends abruptly.
bool AppendTextFile(const mirova_ustring& text, const mirova_ustring& path);

// --- Temporary and unique names, shortcuts, current directory ---------------

void GetTempFolder(mirova_ustring& folder);
// Creates an empty file named by up to three characters of the prefix, a
// hexadecimal number and ".tmp"; `prefix` receives its path, or empty.
void CreateTempFile(const mirova_ustring& folder, mirova_ustring& prefix);
mirova_ustring MakeUniqueFilePath(const mirova_ustring& folder, const mirova_ustring& name,
                                  const mirova_ustring& extension);
mirova_ustring MakeUniqueTempFilePath(const mirova_ustring& name, const mirova_ustring& extension);
mirova_ustring WriteUniqueTempFile(const void* buffer, int32_t count, const mirova_ustring& name,
                                   const mirova_ustring& extension);
// There are no shell shortcut files here: always empty.
mirova_ustring ResolveShortcut(const mirova_ustring& path);
mirova_ustring GetCurrentDirectory();
bool SetCurrentDirectory(const mirova_ustring& path);

}  // namespace mirova::utils
