// A growable file in memory: the archives work directly in its buffer.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/utils/mfc/file.h"

namespace mirova::mfc {

class CMemFile : public CFile {
  MIROVA_DECLARE_DYNAMIC(CMemFile)
 public:
  // Empty, owning its buffer; grows by whole increments, at least half its
  // size at a time (0: never grows).
  explicit CMemFile(size_t growBytes = 1024);
  // Over a caller's buffer, which stays the caller's: with increment 0 the
  // bytes are the file's data; otherwise the file starts empty and fills
  // it. Growing beyond it moves the data to a block of the file's own.
  CMemFile(uint8_t* buffer, size_t size, size_t growBytes = 0);
  ~CMemFile() override;

  void Attach(uint8_t* buffer, size_t size, size_t growBytes = 0);
  // Hands the buffer to the caller; the file is left empty.
  uint8_t* Detach();

  uint64_t GetPosition() const override { return m_nPosition; }
  uint64_t Seek(int64_t offset, uint32_t from) override;
  uint32_t Read(void* buffer, uint32_t count) override;
  void Write(const void* buffer, uint32_t count) override;
  bool Abort() override;
  void Flush() override {}
  void Close() override;
  uint32_t GetBufferPtr(uint32_t command, uint32_t count = 0, void** start = nullptr,
                        void** end = nullptr) override;

  // The memory primitives: the C heap and a byte copy.
  virtual uint8_t* Alloc(size_t size);
  virtual uint8_t* Realloc(uint8_t* buffer, size_t size);
  virtual void* Memcpy(void* target, const void* source, size_t count);
  virtual void Free(uint8_t* buffer);
  virtual void GrowFile(size_t length);
  virtual void SetLength(size_t length);

  size_t GetBufferSize() const { return m_nBufferSize; }
  const uint8_t* GetBuffer() const { return m_lpBuffer; }

 protected:
  size_t m_nGrowBytes = 0;
  size_t m_nPosition = 0;
  size_t m_nBufferSize = 0;
  size_t m_nFileSize = 0;
  uint8_t* m_lpBuffer = nullptr;
  bool m_bAutoDelete = true;  // the file allocated the buffer and frees it

 private:
  void Release();
  // The buffer size, in whole increments beyond the present one, that holds
  // `length` bytes (more than the present size).
  size_t WholeIncrementsFor(size_t length) const;
  // A block of `size` bytes holding the data; null when there is no memory.
  uint8_t* GrowBuffer(size_t size);
  // Makes the bytes from the file size up to `to` zero, so that a write
  // after a seek beyond the end never exposes stale memory.
  void ClearGap(size_t to);
};

}  // namespace mirova::mfc
