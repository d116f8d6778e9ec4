/*
 * Wraps zlib's CRC-32 for buffers of any size and folds a list of CRCs into one. The fold feeds
 * each value through UpdateCrc32, so order matters.
 */
#include "common/serialization/zip/zip_checksums.h"

#include <zlib.h>

#include <algorithm>
#include <limits>

namespace mirova::zip {

uint32_t UpdateCrc32(uint32_t crc, const void* bytes, size_t count) {
  // zlib's crc32 returns its start value for a null buffer, which would lose the running CRC.
  if (bytes == nullptr || count == 0) return crc;
  uLong running = crc;
  auto* p = static_cast<const Bytef*>(bytes);
  // zlib takes 32-bit lengths; feed larger buffers in slices.
  while (count > 0) {
    const uInt slice = static_cast<uInt>(std::min<size_t>(count, std::numeric_limits<uInt>::max()));
    running = crc32(running, p, slice);
    p += slice;
    count -= slice;
  }
  return static_cast<uint32_t>(running);
}

uint32_t ComputeCrc32(const void* bytes, size_t count) {
  return UpdateCrc32(static_cast<uint32_t>(crc32(0L, Z_NULL, 0)), bytes, count);
}

namespace {

uint32_t FeedLittleEndian(uint32_t crc, uint32_t value) {
  // Shifts fix the byte order on any processor: 0x01020304 is fed as 04 03 02 01.
  const unsigned char bytes[4] = {static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8),
                                  static_cast<unsigned char>(value >> 16),
                                  static_cast<unsigned char>(value >> 24)};
  return UpdateCrc32(crc, bytes, sizeof bytes);
}

}  // namespace

uint32_t CombineEntryChecksums(const std::vector<uint32_t>& crcList) {
  uint32_t crc = 0;
  for (size_t i = 0; i < crcList.size(); i += 2) crc = FeedLittleEndian(crc, ~crcList[i]);
  for (size_t i = 1; i < crcList.size(); i += 2) {
    const uint32_t value = crcList[i];
    // A value equal to the constant is fed unchanged; one above it by 1 is fed as 1.
    crc = FeedLittleEndian(crc, value > kEntryChecksumConstant ? value - kEntryChecksumConstant : value);
  }
  return crc;
}

}  // namespace mirova::zip
