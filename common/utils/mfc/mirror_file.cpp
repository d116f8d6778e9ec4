#include "common/utils/mfc/mirror_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "common/utils/file_utils.h"
#include "common/utils/mfc/file_open_failure.h"
#include "common/utils/path_utils.h"
#include "platform/file_descriptor.h"

namespace mirova::mfc {

MIROVA_IMPLEMENT_DYNAMIC(CMirrorFile, CFile)

namespace {

using platform::FileDescriptor;

constexpr char kMark[] = ".saving-";
constexpr size_t kSuffixDigits = 8;
// "." + this + the mark + the digits stays within a file name's 255 bytes.
constexpr size_t kMaxStemBytes = 200;

// What the temporary files of a target's saves start with.
std::string MirrorPrefix(const std::string& targetName) {
  size_t end = targetName.size();
  if (end > kMaxStemBytes) {
    end = kMaxStemBytes;
    while (end > 0 && (static_cast<unsigned char>(targetName[end]) & 0xC0) == 0x80) --end;  // whole characters
  }
  return "." + targetName.substr(0, end) + kMark;
}

bool HasMirrorName(const std::string& name, const std::string& prefix) {
  if (name.size() != prefix.size() + kSuffixDigits || name.compare(0, prefix.size(), prefix) != 0) return false;
  for (size_t i = prefix.size(); i < name.size(); ++i) {
    const char c = name[i];
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
  }
  return true;
}

std::string FolderOf(const mirova_ustring& path) {
  const std::string folder = utils::GetFolder(path).ToUtf8();
  return folder.empty() ? std::string(".") : folder;
}

// Removes what saves of the target that were killed left behind: files of
// the mark's name, ours, and locked by no live save (a save holds its lock
// until its rename; the system drops the lock of a killed one).
void RemoveStaleMirrors(int folder, const std::string& prefix) {
  const int listed = dup(folder);
  if (listed < 0) return;
  DIR* entries = fdopendir(listed);
  if (entries == nullptr) {
    close(listed);
    return;
  }
  while (const dirent* entry = readdir(entries)) {
    if (!HasMirrorName(entry->d_name, prefix)) continue;
    struct stat named {};
    if (fstatat(folder, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(named.st_mode) ||
        named.st_uid != geteuid())
      continue;
    FileDescriptor stale(openat(folder, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat opened {};
    if (!stale.IsValid() || flock(stale.Get(), LOCK_EX | LOCK_NB) != 0 || fstat(stale.Get(), &opened) != 0 ||
        opened.st_ino != named.st_ino || opened.st_dev != named.st_dev)
      continue;
    unlinkat(folder, entry->d_name, 0);
  }
  closedir(entries);
}

// A new temporary file in the folder, locked; its name in `name`.
FileDescriptor CreateMirror(int folder, const std::string& prefix, std::string& name) {
  for (int attempt = 0; attempt < 64; ++attempt) {
    uint32_t number = 0;
    if (getrandom(&number, sizeof number, 0) != static_cast<ssize_t>(sizeof number))
      number = static_cast<uint32_t>(getpid()) * 2654435761u + static_cast<uint32_t>(attempt);
    char digits[kSuffixDigits + 1];
    snprintf(digits, sizeof digits, "%08X", number);
    name = prefix + digits;
    FileDescriptor fd(openat(folder, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (fd.IsValid()) {
      flock(fd.Get(), LOCK_EX | LOCK_NB);  // a new file: nobody else holds it
      return fd;
    }
    if (errno != EEXIST) break;
  }
  return FileDescriptor();
}

}  // namespace

CMirrorFile::~CMirrorFile() {
  // An unfinished save leaves neither the target changed nor its temporary file.
  if (!m_strMirrorName.empty()) Abort();
}

bool CMirrorFile::IsMirrorNameOf(const mirova_ustring& name, const mirova_ustring& targetName) {
  return HasMirrorName(name.ToUtf8(), MirrorPrefix(targetName.ToUtf8()));
}

bool CMirrorFile::IsMarkedReadOnly(const mirova_ustring& path) {
  const std::string native = path.ToUtf8();
  struct stat target {};
  if (stat(native.c_str(), &target) != 0 || S_ISDIR(target.st_mode)) return false;
  // No write bit counts even where we could replace it (the superuser can).
  return (target.st_mode & 0222) == 0 || access(native.c_str(), W_OK) != 0;
}

bool CMirrorFile::Open(const mirova_ustring& path, uint32_t flags, CFileException* exception) {
  if (!m_strMirrorName.empty()) Abort();
  if (!(flags & modeCreate)) return CFile::Open(path, flags, exception);
  if (IsOpen() && m_bCloseOnDelete) close(m_hFile);
  m_hFile = hFileNull;
  m_bCloseOnDelete = false;
  const auto fail = [&](int error) {
    errno = error;
    return ReportOpenFailure(exception, error, path);
  };

  const std::string native = path.ToUtf8();
  if (native.empty()) return fail(ENOENT);
  struct stat target {};
  const bool existed = stat(native.c_str(), &target) == 0;
  if (existed) {
    if (S_ISDIR(target.st_mode)) return fail(EISDIR);
    if (IsMarkedReadOnly(path)) return fail(EACCES);
  }
  FileDescriptor folder(open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder.IsValid()) return fail(errno);
  const std::string prefix = MirrorPrefix(utils::GetFileName(path, true).ToUtf8());
  RemoveStaleMirrors(folder.Get(), prefix);
  std::string name;
  FileDescriptor fd = CreateMirror(folder.Get(), prefix, name);
  if (!fd.IsValid()) return fail(errno);
  // The replacement keeps the target's permissions.
  if (existed) fchmod(fd.Get(), target.st_mode & 07777);
  m_strMirrorName = utils::JoinPath(utils::GetFolder(path), mirova_ustring(name));
  m_strFileName = path;
  m_hFile = fd.Release();
  m_bCloseOnDelete = true;
  m_dwAccess = kGenericRead | kGenericWrite;
  return true;
}

void CMirrorFile::Close() {
  const mirova_ustring target = m_strFileName;
  if (m_strMirrorName.empty()) {
    CFile::Close();
    return;
  }
  const mirova_ustring mirror = m_strMirrorName;
  m_strMirrorName.clear();
  const std::string mirrorNative = mirror.ToUtf8();
  const auto dropMirror = [&] {
    CFile::Abort();
    unlink(mirrorNative.c_str());
  };
  // On the disk before it takes the target's name: a crash after the rename
  // must not leave the name over a file whose data never arrived.
  try {
    Flush();
  } catch (CException*) {
    dropMirror();
    throw;
  }
  // Renamed while still open and locked, so that no other save takes it
  // for a killed save's leftover meanwhile.
  if (rename(mirrorNative.c_str(), target.ToUtf8().c_str()) != 0) {
    const int error = errno;
    dropMirror();
    ThrowErrno(error, target);
  }
  FileDescriptor folder(open(FolderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.IsValid()) fsync(folder.Get());
  m_strFileName = target;
  CFile::Close();
}

bool CMirrorFile::Abort() {
  CFile::Abort();
  if (m_strMirrorName.empty()) return true;
  const bool deleted = utils::DeleteFileForced(m_strMirrorName);
  m_strMirrorName.clear();
  return deleted;
}

}  // namespace mirova::mfc
