/*
 * Implements exceptions thrown by pointer, their message texts, the mapping of system error codes
 * to file causes, and a linked stack of guarded-block records. The throw helpers either allocate
 * an exception or hand out a shared static one; the auto-delete flag tells Delete which it has, so
 * handlers can treat both alike. A record is pushed empty, receives the caught exception, and on
 * its pop passes that to Delete and restores the previous record. Pushes and pops must nest
 * strictly, because both work on one global top pointer.
 */
#include "common/utils/mfc/exceptions.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>

namespace mirova::mfc {

MIROVA_IMPLEMENT_DYNAMIC(CException, CObject)
MIROVA_IMPLEMENT_DYNAMIC(CSimpleException, CException)
MIROVA_IMPLEMENT_DYNAMIC(CMemoryException, CSimpleException)
MIROVA_IMPLEMENT_DYNAMIC(CNotSupportedException, CSimpleException)
MIROVA_IMPLEMENT_DYNAMIC(CUserException, CSimpleException)
MIROVA_IMPLEMENT_DYNAMIC(CResourceException, CSimpleException)
MIROVA_IMPLEMENT_DYNAMIC(CArchiveException, CException)
MIROVA_IMPLEMENT_DYNAMIC(CFileException, CException)

namespace {

// The innermost record, or null outside every guarded block. Records are only linked here, not
// owned, so each must stay alive until it is popped.
ExceptionLink* g_topLink = nullptr;

// Copies the text, cut to fit with its NUL.
void CopyMessage(const mirova_ustring& text, char16_t* buffer, uint32_t capacity) {
  // The zero test must come first: capacity is unsigned, so capacity - 1 would wrap round to a
  // huge count.
  if (buffer == nullptr || capacity == 0) return;
  const size_t count = std::min<size_t>(text.size(), capacity - 1);
  text.copy(buffer, count);
  buffer[count] = u'\0';
}

mirova_ustring CauseMessage(const char* kind, int32_t cause, const mirova_ustring& fileName) {
  mirova_ustring text = (std::string(kind) + " " + std::to_string(cause) + " in ").c_str();
  text += fileName;
  return text;
}

}  // namespace

// The object may be gone on return, so callers must not touch it afterwards.
void CException::Delete() {
  if (m_bAutoDelete) delete this;
}

bool CException::GetErrorMessage(char16_t* buffer, uint32_t capacity, uint32_t* helpContext) const {
  if (helpContext != nullptr) *helpContext = 0;
  // The buffer is emptied even though the result is false, so a caller that ignores the result
  // still reads a valid string.
  if (buffer != nullptr && capacity != 0) buffer[0] = u'\0';
  return false;
}

int CException::ReportError(uint32_t, uint32_t) const {
  char16_t message[512];
  GetErrorMessage(message, 512, nullptr);
  return 0;
}

bool CSimpleException::GetErrorMessage(char16_t* buffer, uint32_t capacity, uint32_t* helpContext) const {
  if (helpContext != nullptr) *helpContext = 0;
  if (buffer != nullptr && capacity != 0) buffer[0] = u'\0';
  return m_bLoaded;
}

CMemoryException* CMemoryException::Shared() {
  // Built on the first call in static storage, so throwing it needs no heap allocation for the
  // object. The false flag keeps Delete from freeing static memory.
  static CMemoryException shared(false);
  return &shared;
}

CNotSupportedException* CNotSupportedException::Shared() {
  static CNotSupportedException shared(false);
  return &shared;
}

CUserException* CUserException::Shared() {
  static CUserException shared(false);
  return &shared;
}

CResourceException* CResourceException::Shared() {
  static CResourceException shared(false);
  return &shared;
}

bool CArchiveException::GetErrorMessage(char16_t* buffer, uint32_t capacity, uint32_t* helpContext) const {
  if (helpContext != nullptr) *helpContext = 0;
  CopyMessage(CauseMessage("CArchiveException", m_cause, m_strFileName), buffer, capacity);
  return true;
}

bool CFileException::GetErrorMessage(char16_t* buffer, uint32_t capacity, uint32_t* helpContext) const {
  if (helpContext != nullptr) *helpContext = 0;
  CopyMessage(CauseMessage("CFileException", m_cause, m_strFileName), buffer, capacity);
  return true;
}

// These numbers overlap with errno but mean other things, so the two mappings cannot be swapped: 5
// gives accessDenied here, while errno 5, EIO on Linux, gives hardIO below.
int32_t CFileException::OsErrorToException(int32_t osError) {
  switch (osError) {
    case 0:
      return none;
    case 2: case 6: case 18: case 107:
      return fileNotFound;
    case 3: case 15: case 17: case 34: case 52: case 53: case 55: case 67: case 70: case 85:
    case 111: case 123: case 124: case 125: case 144: case 154: case 161: case 206: case 208:
    case 267:
      return badPath;
    case 4: case 36: case 68: case 113:
      return tooManyOpenFiles;
    case 5: case 12: case 19: case 29: case 54: case 58: case 64: case 65: case 71: case 80:
    case 82: case 86: case 170: case 183: case 999:
      return accessDenied;
    case 11: case 26: case 60: case 66: case 114: case 182: case 191: case 193:
      return invalidFile;
    case 16: case 145:
      return removeCurrentDir;
    case 62:
      return directoryFull;
    case 24: case 25: case 27: case 30: case 131: case 132:
      return badSeek;
    case 20: case 21: case 22: case 23: case 57: case 59: case 88: case 117: case 995: case 996:
    case 997:
      return hardIO;
    case 32:
      return sharingViolation;
    case 33: case 108: case 167:
      return lockViolation;
    case 39: case 112:
      return diskFull;
    case 38:
      return endOfFile;
    default:
      // Unlisted codes, such as 1, still yield a cause other than none.
      return genericException;
  }
}

// Meant for use after a failed call: 0 has no case of its own and gives genericException, not
// none.
int32_t CFileException::ErrnoToException(int errnoValue) {
  switch (errnoValue) {
    case EPERM:
    case EACCES:
      return accessDenied;
    case ENOENT:
    case ENFILE:
      return fileNotFound;
    case EIO:
    case EINVAL:
      return hardIO;
    case EBADF:
      return invalidFile;
    case EMFILE:
      return tooManyOpenFiles;
    case ENOSPC:
      return diskFull;
    // On Linux EAGAIN has the same value, so it ends here too, and a separate case label for it
    // would not compile.
    case EWOULDBLOCK:  // a whole-file lock held by another open
      return sharingViolation;
    default:
      return genericException;
  }
}

void AfxThrowArchiveException(int32_t cause, const mirova_ustring& fileName) {
  fprintf(stderr, "throw CArchiveException: %d\n", cause);
  throw new CArchiveException(cause, fileName);
}

void AfxThrowFileException(int32_t cause, int32_t osError, const mirova_ustring& fileName) {
  throw new CFileException(cause, osError, fileName);
}

void AfxThrowMemoryException() { throw CMemoryException::Shared(); }
void AfxThrowNotSupportedException() { throw CNotSupportedException::Shared(); }
void AfxThrowUserException() { throw CUserException::Shared(); }
void AfxThrowResourceException() { throw CResourceException::Shared(); }

void ExceptionLink::Push(ExceptionLink* link) {
  // A reused record may still hold an old pointer, which Pop would otherwise pass to Delete.
  link->m_pException = nullptr;
  link->m_pLinkPrev = g_topLink;
  g_topLink = link;
}

void ExceptionLink::Pop() {
  ExceptionLink* top = g_topLink;
  // Popping an empty stack does nothing.
  if (top == nullptr) return;
  if (top->m_pException != nullptr) {
    top->m_pException->Delete();
    top->m_pException = nullptr;
  }
  // Reads the record once more, so its storage must still exist; a frame meets this because its
  // destructor body runs before its members are destroyed.
  g_topLink = top->m_pLinkPrev;
}

// Needed when the exception lives on beyond the block, for instance when it is thrown again: Pop
// would otherwise delete it. Whoever holds the pointer must then call Delete.
void ExceptionLink::ClearTop() {
  if (g_topLink != nullptr) g_topLink->m_pException = nullptr;
}

ExceptionLink* ExceptionLink::Top() { return g_topLink; }

}  // namespace mirova::mfc
