/*
 * Keeps a file's contents in one heap block or in a buffer lent by the caller. Write, SetLength
 * and bufferWrite enlarge the block through GrowFile, then zero any gap between the old end of the
 * data and the new place. The file size stays within the buffer size, while the position may lie
 * beyond both after a Seek. Growing can move the block, so pointers from GetBufferPtr or GetBuffer
 * hold only until the next growth or release.
 */
#include "common/utils/mfc/mem_file.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace mirova::mfc {

MIROVA_IMPLEMENT_DYNAMIC(CMemFile, CFile)

CMemFile::CMemFile(size_t growBytes) : m_nGrowBytes(growBytes) {}

CMemFile::CMemFile(uint8_t* buffer, size_t size, size_t growBytes) { Attach(buffer, size, growBytes); }

CMemFile::~CMemFile() {
  if (m_lpBuffer != nullptr) Release();
}

void CMemFile::Attach(uint8_t* buffer, size_t size, size_t growBytes) {
  if (m_lpBuffer != nullptr) Release();
  m_nGrowBytes = growBytes;
  m_nPosition = 0;
  m_nBufferSize = size;
  // A 100-byte buffer with increment 0 is a file of 100 bytes; with increment 64 it is an empty
  // file with room for 100.
  m_nFileSize = growBytes == 0 ? size : 0;
  m_lpBuffer = buffer;
  m_bAutoDelete = false;
}

// The increment is kept, so a growable file can be written again and allocates a fresh block.
uint8_t* CMemFile::Detach() {
  uint8_t* buffer = m_lpBuffer;
  m_lpBuffer = nullptr;
  m_nPosition = m_nBufferSize = m_nFileSize = 0;
  m_bAutoDelete = true;
  return buffer;
}

void CMemFile::Release() {
  if (m_bAutoDelete && m_lpBuffer != nullptr) Free(m_lpBuffer);
  m_lpBuffer = nullptr;
  // The increment goes to 0 as well: after Close, a write of any bytes throws a memory exception
  // until Attach sets a new one.
  m_nGrowBytes = m_nPosition = m_nBufferSize = m_nFileSize = 0;
  m_bAutoDelete = true;
}

uint64_t CMemFile::Seek(int64_t offset, uint32_t from) {
  int64_t base;
  switch (from) {
    case begin: base = 0; break;
    case current: base = static_cast<int64_t>(m_nPosition); break;
    case end: base = static_cast<int64_t>(m_nFileSize); break;
    // An unknown origin returns all ones and leaves the position alone, without throwing.
    default: return ~uint64_t{0};
  }
  int64_t position;
  if (__builtin_add_overflow(base, offset, &position) || position < 0)
    AfxThrowFileException(CFileException::badSeek, -1, {});
  // A position past the end is accepted and allocates nothing; a later Write grows the buffer and
  // zeroes the gap.
  m_nPosition = static_cast<size_t>(position);
  return m_nPosition;
}

uint32_t CMemFile::Read(void* buffer, uint32_t count) {
  if (count == 0 || m_nPosition >= m_nFileSize) return 0;
  const size_t n = std::min<size_t>(count, m_nFileSize - m_nPosition);
  Memcpy(buffer, m_lpBuffer + m_nPosition, n);
  m_nPosition += n;
  return static_cast<uint32_t>(n);
}

void CMemFile::Write(const void* buffer, uint32_t count) {
  if (count == 0) return;
  size_t endPosition;
  // A wrapped end would look small enough to skip GrowFile and let the copy run outside the
  // buffer.
  if (__builtin_add_overflow(m_nPosition, static_cast<size_t>(count), &endPosition)) AfxThrowMemoryException();
  if (endPosition > m_nBufferSize) GrowFile(endPosition);
  ClearGap(m_nPosition);
  Memcpy(m_lpBuffer + m_nPosition, buffer, count);
  m_nPosition = endPosition;
  if (m_nPosition > m_nFileSize) m_nFileSize = m_nPosition;
}

// The buffer must already reach `to`, which is why callers grow first.
void CMemFile::ClearGap(size_t to) {
  if (to > m_nFileSize) std::memset(m_lpBuffer + m_nFileSize, 0, to - m_nFileSize);
}

void CMemFile::GrowFile(size_t length) {
  if (length <= m_nBufferSize) return;
  if (m_nGrowBytes == 0) AfxThrowMemoryException();
  // The buffer grows by whole increments, and by at least half its size, so
  // that a file written a window at a time is moved a handful of times, not
  // once per window. When that much memory is not to be had, the least that
  // holds `length` is tried.
  const size_t exact = WholeIncrementsFor(length);
  size_t generous = exact;
  size_t half;
  if (!__builtin_add_overflow(m_nBufferSize, m_nBufferSize / 2, &half) && half > length) {
    // With a 4096-byte buffer, increment 1024 and length 4097, exact is 5120 but half again is
    // 6144, so 6144 is tried first.
    generous = std::max(exact, WholeIncrementsFor(half));
  }
  uint8_t* grown = GrowBuffer(generous);
  size_t newSize = generous;
  // A failed realloc leaves the old block valid, so a smaller size can still be tried. The members
  // change only after success, and a failed growth keeps the file intact.
  if (grown == nullptr && generous != exact) {
    grown = GrowBuffer(exact);
    newSize = exact;
  }
  if (grown == nullptr) AfxThrowMemoryException();
  m_lpBuffer = grown;
  m_nBufferSize = newSize;
  m_bAutoDelete = true;
}

size_t CMemFile::WholeIncrementsFor(size_t length) const {
  // Rounds up to whole increments: from 100 bytes with increment 64, length 170 needs 2 steps and
  // gives 228.
  const size_t steps = (length - m_nBufferSize + m_nGrowBytes - 1) / m_nGrowBytes;
  size_t size;
  if (__builtin_mul_overflow(steps, m_nGrowBytes, &size) || __builtin_add_overflow(size, m_nBufferSize, &size))
    AfxThrowMemoryException();
  return size;
}

uint8_t* CMemFile::GrowBuffer(size_t size) {
  if (m_lpBuffer == nullptr) return Alloc(size);
  if (m_bAutoDelete) return Realloc(m_lpBuffer, size);
  // The caller's buffer is not ours to reallocate: move the data to a block
  // of our own and leave theirs as it is.
  uint8_t* grown = Alloc(size);
  if (grown != nullptr) Memcpy(grown, m_lpBuffer, m_nFileSize);
  return grown;
}

void CMemFile::SetLength(size_t length) {
  if (length > m_nBufferSize) GrowFile(length);
  ClearGap(length);
  m_nFileSize = length;
  // Shortening keeps the buffer and pulls the position back to the new end.
  if (m_nPosition > length) m_nPosition = length;
}

uint32_t CMemFile::GetBufferPtr(uint32_t command, uint32_t count, void** start, void** end) {
  switch (command) {
    case bufferCheck:
      return bufferDirect;
    case bufferCommit:
      // Completes a bufferWrite, which leaves the position where it was: at position 10, bytes 10
      // to 14 are filled in place, and committing 5 moves to 15 and extends the file size if
      // needed.
      m_nPosition += count;
      if (m_nPosition > m_nFileSize) m_nFileSize = std::min(m_nPosition, m_nBufferSize);
      return 0;
    case bufferWrite: {
      if (m_nPosition + count > m_nBufferSize) GrowFile(m_nPosition + count);
      ClearGap(m_nPosition);
      uint8_t* first = m_lpBuffer + m_nPosition;
      uint8_t* last = m_lpBuffer + std::min(m_nPosition + count, m_nBufferSize);
      if (start) *start = first;
      if (end) *end = last;
      return static_cast<uint32_t>(last - first);
    }
    default: {
      size_t wanted = count;
      // This count asks for everything up to the end of the buffer, which is then cut to the data
      // present. Unlike bufferWrite, a read advances the position at once and needs no commit.
      if (count == 0xFFFFFFFFu) wanted = m_nBufferSize > m_nPosition ? m_nBufferSize - m_nPosition : 0;
      // Nothing to read at or beyond the end of the data.
      const size_t available = m_nFileSize > m_nPosition ? m_nFileSize - m_nPosition : 0;
      const size_t n = std::min(wanted, available);
      uint8_t* first = m_lpBuffer == nullptr ? nullptr : m_lpBuffer + std::min(m_nPosition, m_nFileSize);
      if (start) *start = first;
      if (end) *end = first == nullptr ? nullptr : first + n;
      m_nPosition += n;
      return static_cast<uint32_t>(n);
    }
  }
}

bool CMemFile::Abort() {
  Close();
  return true;
}

void CMemFile::Close() { Release(); }

uint8_t* CMemFile::Alloc(size_t size) { return static_cast<uint8_t*>(std::malloc(size)); }

uint8_t* CMemFile::Realloc(uint8_t* buffer, size_t size) {
  return static_cast<uint8_t*>(std::realloc(buffer, size));
}

void* CMemFile::Memcpy(void* target, const void* source, size_t count) {
  // memcpy may not be given null pointers even for zero bytes, so an empty copy skips it.
  return count ? std::memcpy(target, source, count) : target;
}

// Receives blocks made by Alloc and Realloc, so an override of one of the three has to match the
// others.
void CMemFile::Free(uint8_t* buffer) { std::free(buffer); }

}  // namespace mirova::mfc
