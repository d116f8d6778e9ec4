/*
 * Carries file operations over to POSIX calls on one descriptor and turns their errno values into
 * CFileException causes. Open settles access, sharing lock and truncation on a local descriptor
 * and hands it to the object only when all of that succeeded; the other operations then work on
 * m_hFile and its single kernel position. Failures are thrown with the stored path, except that
 * Open reports through its result and Abort ignores them. Close and Abort both return the object
 * to the unopened state, ready for another Open.
 */
#include "common/utils/mfc/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "common/utils/mfc/file_open_failure.h"
#include "common/utils/path_utils.h"
#include "platform/file_descriptor.h"
#include "platform/file_sharing.h"

namespace mirova::mfc {

MIROVA_IMPLEMENT_DYNAMIC(CFile, CObject)

bool ReportOpenFailure(CFileException* exception, int error, const mirova_ustring& path) {
  if (exception != nullptr) {
    exception->m_lOsError = error;
    exception->m_cause = CFileException::ErrnoToException(error);
    exception->m_strFileName = path;
  }
  return false;
}

// Closes only a descriptor that Open obtained: one stored in the public m_hFile from outside
// leaves m_bCloseOnDelete false and stays open here, though Close and Abort would close it.
CFile::~CFile() {
  if (IsOpen() && m_bCloseOnDelete) close(m_hFile);
}

uint64_t CFile::GetPosition() const {
  const off_t position = lseek(m_hFile, 0, SEEK_CUR);
  if (position < 0) ThrowErrno(errno, m_strFileName);
  return static_cast<uint64_t>(position);
}

mirova_ustring CFile::GetFileName() const { return utils::GetFileName(m_strFileName, true); }
mirova_ustring CFile::GetFileTitle() const { return utils::GetFileName(m_strFileName, false); }
mirova_ustring CFile::GetFilePath() const { return m_strFileName; }
// Changes only the remembered path used for names and error reports; the open descriptor is
// unaffected.
void CFile::SetFilePath(const mirova_ustring& path) { m_strFileName = path; }

bool CFile::Open(const mirova_ustring& path, uint32_t flags, CFileException* exception) {
  if (IsOpen() && m_bCloseOnDelete) close(m_hFile);  // reopening must not leak the old descriptor
  // The state is reset before anything can fail, so after a failed open IsOpen is false while the
  // path is already the new one.
  m_hFile = hFileNull;
  m_strFileName = path;
  m_bCloseOnDelete = false;

  const auto fail = [&](int error) { return ReportOpenFailure(exception, error, path); };

  int mode = 0;
  uint32_t access = 0;
  switch (flags & 3) {
    case modeRead: mode = O_RDONLY; access = kGenericRead; break;
    case modeWrite: mode = O_WRONLY; access = kGenericWrite; break;
    case modeReadWrite: mode = O_RDWR; access = kGenericRead | kGenericWrite; break;
    default: mode = O_RDONLY; access = 0; break;  // no rights asked for
  }
  // Sharing values 0x00, 0x10 and 0x50 to 0x70 let nobody else in.
  const uint32_t share = flags & 0x70;
  // For example, shareDenyWrite (0x20) gives othersRead true and othersWrite false, and
  // shareDenyNone (0x40) makes both true.
  const bool othersRead = share == shareDenyWrite || share == shareDenyNone;
  const bool othersWrite = share == shareDenyRead || share == shareDenyNone;
  int osFlags = mode;
  if (flags & modeNoInherit) osFlags |= O_CLOEXEC;
  if (flags & modeCreate) osFlags |= O_CREAT;
  // Truncation is kept out of the open flags because O_TRUNC would empty the file before the lock
  // is checked. modeNoTruncate has no effect without modeCreate.
  const bool truncate = (flags & modeCreate) && !(flags & modeNoTruncate);

  const std::string native = path.ToUtf8();
  if (native.empty()) return fail(ENOENT);
  platform::FileDescriptor fd(open(native.c_str(), osFlags, 0666));
  if (!fd.IsValid()) return fail(errno);
  struct stat st {};
  // A directory can be opened read-only, so it has to be refused here. The zeroed st makes S_ISDIR
  // false when fstat itself fails, and errno is then reported.
  if (fstat(fd.Get(), &st) != 0 || S_ISDIR(st.st_mode)) return fail(S_ISDIR(st.st_mode) ? EISDIR : errno);
  // The lock is taken before truncating, so a file in use elsewhere is left
  // as it is.
  const int lockError = platform::ApplySharingLock(
      fd.Get(), platform::SharingLockFor((access & kGenericWrite) != 0, othersRead, othersWrite));
  if (lockError != 0) return fail(lockError);
  if (truncate && ftruncate(fd.Get(), 0) != 0) return fail(errno);
  // From here the object owns the descriptor, and the destructor will close it.
  m_hFile = fd.Release();
  m_bCloseOnDelete = true;
  m_dwAccess = access;
  return true;
}

uint64_t CFile::Seek(int64_t offset, uint32_t from) {
  // An unknown origin becomes -1 and is treated as EINVAL without calling lseek. Seek(-5, begin)
  // on an open disk file gets the same EINVAL from lseek, and both end as badSeek.
  const int whence = from == begin ? SEEK_SET : from == current ? SEEK_CUR : from == end ? SEEK_END : -1;
  const off_t position = whence < 0 ? static_cast<off_t>(-1) : lseek(m_hFile, offset, whence);
  if (position < 0) {
    const int error = whence < 0 ? EINVAL : errno;
    // Before the start of the file is a seek error, not a device one.
    if (error == EINVAL && IsOpen()) AfxThrowFileException(CFileException::badSeek, error, m_strFileName);
    ThrowErrno(error, m_strFileName);
  }
  return static_cast<uint64_t>(position);
}

// Measures by moving to the end and back, so the position changes for a moment and the descriptor
// must be seekable. With position 10 in a 100-byte file, Seek returns 100 and the second Seek
// restores 10. Both calls are virtual, which lets CMemFile use this unchanged.
uint64_t CFile::GetLength() const {
  CFile* self = const_cast<CFile*>(this);
  const uint64_t saved = GetPosition();
  const uint64_t length = self->Seek(0, end);
  self->Seek(static_cast<int64_t>(saved), begin);
  return length;
}

uint32_t CFile::Read(void* buffer, uint32_t count) {
  if (count == 0) return 0;
  // Fewer bytes than asked for mean the end of the file; an error after
  // some bytes shows on the next call.
  size_t done = 0;
  const int error = platform::ReadFull(m_hFile, buffer, count, &done);
  if (error != 0 && done == 0) ThrowErrno(error, m_strFileName);
  return static_cast<uint32_t>(done);
}

void CFile::Write(const void* buffer, uint32_t count) {
  if (count == 0) return;
  size_t written = 0;
  const int error = platform::WriteAll(m_hFile, buffer, count, &written);
  // With nothing written the real errno is thrown. If 40 of 100 bytes went out, the check below
  // throws diskFull with -1 instead, and those 40 bytes remain in the file.
  if (error != 0 && written == 0) ThrowErrno(error, m_strFileName);
  // Cut off part way (a full disk, a size limit): the file holds a part.
  if (written != count) AfxThrowFileException(CFileException::diskFull, -1, m_strFileName);
}

bool CFile::Abort() {
  if (IsOpen()) close(m_hFile);
  m_hFile = hFileNull;
  m_bCloseOnDelete = false;
  m_strFileName.clear();
  return true;
}

void CFile::Flush() {
  if (!IsOpen() || !(m_dwAccess & kGenericWrite)) return;
  if (fsync(m_hFile) != 0) ThrowErrno(errno, m_strFileName);
}

void CFile::Close() {
  int error = 0;
  // The name is copied because the member is cleared before the throw. Resetting everything first
  // also keeps the destructor from closing the same descriptor number again after a failure.
  const mirova_ustring name = m_strFileName;
  if (IsOpen() && close(m_hFile) != 0) error = errno;
  m_hFile = hFileNull;
  m_bCloseOnDelete = false;
  m_strFileName.clear();
  if (error != 0) ThrowErrno(error, name);
}

uint32_t CFile::GetBufferPtr(uint32_t, uint32_t, void**, void**) { return 0; }

void CFile::ThrowOsError(int32_t osError, const mirova_ustring& fileName) {
  if (osError == 0) return;
  AfxThrowFileException(CFileException::OsErrorToException(osError), osError, fileName);
}

void CFile::ThrowErrno(int errnoValue, const mirova_ustring& fileName) {
  if (errnoValue == 0) return;
  AfxThrowFileException(CFileException::ErrnoToException(errnoValue), errnoValue, fileName);
}

bool IsFileLocked(const mirova_ustring& path, CFileException* exception) {
  // Open existing only: asking must not create an empty file.
  CFile file;
  // Stands in when the caller passes no exception, since the answer is read from the cause. A
  // failure for another reason also answers false, with its cause left in the caller's exception.
  CFileException local;
  CFileException* target = exception != nullptr ? exception : &local;
  if (file.Open(path, CFile::modeRead | CFile::shareExclusive, target)) {
    file.Abort();
    return false;
  }
  return target->m_cause == CFileException::sharingViolation;
}

}  // namespace mirova::mfc
