// A file over an operating-system descriptor: the byte stream under the
// archives and the model readers and writers. Every failure but Open's
// throws a CFileException pointer.
#pragma once

#include <cstdint>

#include "common/utils/mfc/exceptions.h"
#include "common/utils/mfc/object.h"
#include "common/utils/ustring.h"

namespace mirova::mfc {

class CFile : public CObject {
  MIROVA_DECLARE_DYNAMIC(CFile)
 public:
  enum OpenFlags : uint32_t {
    modeRead = 0x0000,
    modeWrite = 0x0001,
    modeReadWrite = 0x0002,
    shareCompat = 0x0000,
    shareExclusive = 0x0010,
    shareDenyWrite = 0x0020,
    shareDenyRead = 0x0030,
    shareDenyNone = 0x0040,
    modeNoInherit = 0x0080,
    modeCreate = 0x1000,
    modeNoTruncate = 0x2000,
  };
  enum SeekPosition : uint32_t { begin = 0, current = 1, end = 2 };
  enum BufferCommand : uint32_t { bufferRead = 0, bufferWrite = 1, bufferCommit = 2, bufferCheck = 3 };
  enum : uint32_t { bufferDirect = 1 };

  // Access rights remembered from Open.
  static constexpr uint32_t kGenericRead = 0x80000000u;
  static constexpr uint32_t kGenericWrite = 0x40000000u;

  static constexpr int hFileNull = -1;

  CFile() = default;
  ~CFile() override;
  CFile(const CFile&) = delete;
  CFile& operator=(const CFile&) = delete;

  virtual uint64_t GetPosition() const;
  virtual mirova_ustring GetFileName() const;   // name with extension
  virtual mirova_ustring GetFileTitle() const;  // name without extension
  virtual mirova_ustring GetFilePath() const;
  virtual void SetFilePath(const mirova_ustring& path);
  // Never throws: failure is the result, with the cause in `exception`.
  virtual bool Open(const mirova_ustring& path, uint32_t flags, CFileException* exception = nullptr);
  virtual uint64_t Seek(int64_t offset, uint32_t from);
  virtual uint64_t GetLength() const;
  // Bytes delivered: fewer than asked at the end of the data, 0 at the end.
  virtual uint32_t Read(void* buffer, uint32_t count);
  // Writes every byte or throws (diskFull when fewer were written).
  virtual void Write(const void* buffer, uint32_t count);
  // Closes ignoring failure; never throws. True when nothing was left over.
  virtual bool Abort();
  virtual void Flush();
  virtual void Close();
  // A disk file offers no buffer of its own: 0 to every command.
  virtual uint32_t GetBufferPtr(uint32_t command, uint32_t count = 0, void** start = nullptr,
                                void** end = nullptr);

  bool IsOpen() const { return m_hFile != hFileNull; }

  // Throw the matching CFileException; nothing for 0.
  static void ThrowOsError(int32_t osError, const mirova_ustring& fileName = {});
  static void ThrowErrno(int errnoValue, const mirova_ustring& fileName = {});

  int m_hFile = hFileNull;

 protected:
  bool m_bCloseOnDelete = false;
  mirova_ustring m_strFileName;
  uint32_t m_dwAccess = 0;
};

// True when another open keeps the file from being opened exclusively for
// reading. Only an existing file is opened; a missing file is not locked.
bool IsFileLocked(const mirova_ustring& path, CFileException* exception = nullptr);

}  // namespace mirova::mfc
