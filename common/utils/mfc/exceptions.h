// The exception hierarchy of the object layer. Exceptions are thrown and
// caught as pointers: heap ones (archive and file exceptions) are freed with
// Delete, by an ExceptionGuard, or by the enclosing ExceptionLinkFrame; the
// memory, not-supported and user exceptions are shared instances that
// Delete leaves alone.
#pragma once

#include <cstdint>
#include <utility>

#include "common/utils/mfc/object.h"
#include "common/utils/ustring.h"

namespace mirova::mfc {

using mirova::utils::mirova_ustring;

class CException : public CObject {
  MIROVA_DECLARE_DYNAMIC(CException)
 public:
  CException() : m_bAutoDelete(true) {}
  explicit CException(bool autoDelete) : m_bAutoDelete(autoDelete) {}

  // Frees the exception when it is a heap one; shared ones stay.
  void Delete();

  // Writes the message (at most capacity units, NUL included) and says
  // whether there was one; the help context becomes 0.
  virtual bool GetErrorMessage(char16_t* buffer, uint32_t capacity, uint32_t* helpContext = nullptr) const;
  // Builds the message and shows nothing; returns 0.
  virtual int ReportError(uint32_t type = 0, uint32_t messageId = 0) const;

  bool m_bAutoDelete;
};

class CSimpleException : public CException {
  MIROVA_DECLARE_DYNAMIC(CSimpleException)
 public:
  CSimpleException() = default;
  explicit CSimpleException(bool autoDelete) : CException(autoDelete) {}
  bool GetErrorMessage(char16_t* buffer, uint32_t capacity, uint32_t* helpContext = nullptr) const override;

  bool m_bLoaded = false;
};

class CMemoryException : public CSimpleException {
  MIROVA_DECLARE_DYNAMIC(CMemoryException)
 public:
  explicit CMemoryException(bool autoDelete) : CSimpleException(autoDelete) {}
  static CMemoryException* Shared();
};

class CNotSupportedException : public CSimpleException {
  MIROVA_DECLARE_DYNAMIC(CNotSupportedException)
 public:
  explicit CNotSupportedException(bool autoDelete) : CSimpleException(autoDelete) {}
  static CNotSupportedException* Shared();
};

class CUserException : public CSimpleException {
  MIROVA_DECLARE_DYNAMIC(CUserException)
 public:
  explicit CUserException(bool autoDelete) : CSimpleException(autoDelete) {}
  static CUserException* Shared();
};

// A window resource (a window class, a font, a bitmap) could not be made.
class CResourceException : public CSimpleException {
  MIROVA_DECLARE_DYNAMIC(CResourceException)
 public:
  explicit CResourceException(bool autoDelete) : CSimpleException(autoDelete) {}
  static CResourceException* Shared();
};

class CArchiveException : public CException {
  MIROVA_DECLARE_DYNAMIC(CArchiveException)
 public:
  enum {
    none = 0,
    genericException = 1,  // malformed or unexpected data
    readOnly = 2,          // a write to an archive that is loading
    endOfFile = 3,         // the data ended inside a value
    writeOnly = 4,         // a read from an archive that is storing
    badIndex = 5,          // object or class reference out of range
    badClass = 6,          // unregistered class, or not of the expected one
    badSchema = 7,         // stored schema differs and the class is not versionable
  };

  explicit CArchiveException(int32_t cause = none, mirova_ustring fileName = {})
      : m_cause(cause), m_strFileName(std::move(fileName)) {}
  // "CArchiveException <cause> in <file name>"
  bool GetErrorMessage(char16_t* buffer, uint32_t capacity, uint32_t* helpContext = nullptr) const override;

  int32_t m_cause;
  mirova_ustring m_strFileName;
};

class CFileException : public CException {
  MIROVA_DECLARE_DYNAMIC(CFileException)
 public:
  enum {
    none = 0,
    genericException = 1,
    fileNotFound = 2,
    badPath = 3,
    tooManyOpenFiles = 4,
    accessDenied = 5,
    invalidFile = 6,
    removeCurrentDir = 7,
    directoryFull = 8,
    badSeek = 9,
    hardIO = 10,
    sharingViolation = 11,
    lockViolation = 12,
    diskFull = 13,  // also: fewer bytes written than asked
    endOfFile = 14,
  };

  explicit CFileException(int32_t cause = none, int32_t osError = -1, mirova_ustring fileName = {})
      : m_cause(cause), m_lOsError(osError), m_strFileName(std::move(fileName)) {}
  // "CFileException <cause> in <file name>"
  bool GetErrorMessage(char16_t* buffer, uint32_t capacity, uint32_t* helpContext = nullptr) const override;

  // Windows system error codes, as stored by files written elsewhere.
  static int32_t OsErrorToException(int32_t osError);
  // errno values of this system.
  static int32_t ErrnoToException(int errnoValue);

  int32_t m_cause;
  int32_t m_lOsError;  // -1 when there is none
  mirova_ustring m_strFileName;
};

[[noreturn]] void AfxThrowArchiveException(int32_t cause, const mirova_ustring& fileName = {});
[[noreturn]] void AfxThrowFileException(int32_t cause, int32_t osError = -1, const mirova_ustring& fileName = {});
[[noreturn]] void AfxThrowMemoryException();
[[noreturn]] void AfxThrowNotSupportedException();
[[noreturn]] void AfxThrowUserException();
[[noreturn]] void AfxThrowResourceException();

// Owns a caught exception pointer and calls Delete on it when it goes out
// of scope, so that a handler cannot leak it on any path:
//   catch (CException* e) { ExceptionGuard guard(e); ... }
class ExceptionGuard {
 public:
  explicit ExceptionGuard(CException* exception = nullptr) : exception_(exception) {}
  ~ExceptionGuard() { reset(); }
  ExceptionGuard(ExceptionGuard&& other) noexcept : exception_(other.release()) {}
  ExceptionGuard& operator=(ExceptionGuard&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  ExceptionGuard(const ExceptionGuard&) = delete;
  ExceptionGuard& operator=(const ExceptionGuard&) = delete;

  CException* get() const { return exception_; }
  CException* operator->() const { return exception_; }
  explicit operator bool() const { return exception_ != nullptr; }
  // Gives up ownership, e.g. to throw the exception on.
  CException* release() {
    CException* e = exception_;
    exception_ = nullptr;
    return e;
  }
  void reset(CException* exception = nullptr) {
    if (exception_ != nullptr && exception_ != exception) exception_->Delete();
    exception_ = exception;
  }

 private:
  CException* exception_;
};

// The process-wide stack of guarded-block records. Every Push is matched by
// exactly one Pop, which frees the exception recorded in the top record.
struct ExceptionLink {
  ExceptionLink* m_pLinkPrev = nullptr;
  CException* m_pException = nullptr;

  static void Push(ExceptionLink* link);
  static void Pop();
  // Forgets the top record's exception without freeing it.
  static void ClearTop();
  static ExceptionLink* Top();
};

// A guarded block as a scope: pushes on construction, pops (freeing what
// was caught) on every exit, unwinding included.
//   ExceptionLinkFrame frame;
//   try { ... } catch (CException* e) { frame.Catch(e); }
class ExceptionLinkFrame {
 public:
  ExceptionLinkFrame() { ExceptionLink::Push(&link_); }
  ~ExceptionLinkFrame() { ExceptionLink::Pop(); }
  ExceptionLinkFrame(const ExceptionLinkFrame&) = delete;
  ExceptionLinkFrame& operator=(const ExceptionLinkFrame&) = delete;

  // Records a caught exception; one caught earlier in the frame is freed.
  void Catch(CException* exception) {
    if (link_.m_pException != nullptr && link_.m_pException != exception) link_.m_pException->Delete();
    link_.m_pException = exception;
  }
  CException* Caught() const { return link_.m_pException; }

 private:
  ExceptionLink link_;
};

}  // namespace mirova::mfc
