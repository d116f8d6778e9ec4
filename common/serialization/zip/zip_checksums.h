// CRC-32 of zip entries and the fold of a container's entry CRCs into the
// one checksum that a model file carries in its header record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace mirova::zip {

// The format's fixed constant of the second pass of CombineEntryChecksums.
// Writers and readers must agree on it: changing it invalidates every file.
constexpr uint32_t kEntryChecksumConstant = 0x6C4F1E2Bu;

// The zlib CRC-32 continued from `crc`.
uint32_t UpdateCrc32(uint32_t crc, const void* bytes, size_t count);
// The CRC-32 of the bytes as zip directories record it.
uint32_t ComputeCrc32(const void* bytes, size_t count);

// Even positions go in first, complemented; odd positions follow, reduced by
// kEntryChecksumConstant when above it. Each value is fed as 4 bytes, little
// endian, to a CRC-32 that starts at 0. An empty list gives 0.
uint32_t CombineEntryChecksums(const std::vector<uint32_t>& crcList);

}  // namespace mirova::zip
