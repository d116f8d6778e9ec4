/*
 * Decides from the first bytes of a file which form of model it holds, and handles the record that
 * separates the two. The probe reads the header string and version through a buffered archive,
 * then looks for the marker on the file itself, so the archive must first give back what it read
 * too far. The record can then be read from a file or from memory; both readers apply the same
 * size rules and do not compare the format numbers.
 */
#include "common/serialization/model_file_probe.h"

#include <cstring>

#include "common/serialization/archive.h"
#include "common/serialization/model_header.h"
#include "common/serialization/version_info.h"
#include "common/utils/mfc/exceptions.h"
#include "common/utils/mfc/file.h"

using mirova::mfc::CArchive;
using mirova::mfc::CFile;

namespace {

constexpr char kVffMarker[3] = {'V', 'F', 'F'};

uint16_t ReadLe16(const uint8_t* bytes) { return static_cast<uint16_t>(bytes[0] | (bytes[1] << 8)); }
uint32_t ReadLe32(const uint8_t* bytes) {
  return static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
         (static_cast<uint32_t>(bytes[2]) << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
}

// Everything of the record but the marker: size, major, minor, checksum.
constexpr size_t kRecordFields = kVffHeaderRecordLength - sizeof kVffMarker;

}  // namespace

int ProbeModelFile(CFile& file) {
  try {
    CArchive archive(&file, CArchive::load | CArchive::bNoFlushOnDelete, 4096);
    try {
      mirova::utils::mirova_ustring header;
      archive >> header;
      if (!IsModelHeader(header)) {
        // There is no Flush on this path, so after an answer of 0 the caller cannot count on the
        // file position.
        archive.Abort();
        return kModelFileNone;
      }
      CVersionInfo version;
      version.Serialize(archive);
      // Hands back what the buffer read beyond the version record.
      archive.Flush();
      // Flush must come first: without it the marker would be looked for up to a buffer's length,
      // 4096 bytes, too far on.
      archive.Abort();
    } catch (...) {
      archive.Abort();
      throw;
    }
    return HasVffMarker(file) ? kModelFileVff : kModelFileClassic;
  } catch (mirova::mfc::CException* e) {
    mirova::mfc::ExceptionGuard guard(e);
  } catch (...) {
  }
  return kModelFileNone;
}

int OpenAndProbeModelFile(const mirova::utils::mirova_ustring& path, CFile& file) {
  // An opened file stays open after the probe, even when the answer is 0.
  if (!file.Open(path, CFile::modeRead | CFile::shareDenyWrite)) return kModelFileNone;
  return ProbeModelFile(file);
}

bool HasVffMarker(CFile& file) {
  char bytes[sizeof kVffMarker] = {};
  const uint32_t got = file.Read(bytes, sizeof bytes);
  // The count is made signed before it is negated; as an unsigned number it would wrap to a large
  // forward step. With two bytes left, the file goes back by two and the answer is false.
  if (got != 0) file.Seek(-static_cast<int64_t>(got), CFile::current);
  return got == sizeof bytes && std::memcmp(bytes, kVffMarker, sizeof bytes) == 0;
}

bool ReadVffHeaderRecord(CFile& file, uint32_t& checksum) {
  char marker[sizeof kVffMarker] = {};
  if (file.Read(marker, sizeof marker) != sizeof marker || std::memcmp(marker, kVffMarker, sizeof marker) != 0)
    return false;
  uint8_t fields[kRecordFields] = {};
  if (file.Read(fields, 2) != 2) return false;
  const uint16_t recordSize = ReadLe16(fields);
  if (recordSize < kVffRecordSize) return false;
  if (file.Read(fields + 2, kVffRecordSize) != kVffRecordSize) return false;
  // The size fills bytes 0 and 1, the major 2 and 3, the minor 4 and 5, so the checksum starts at
  // 6.
  checksum = ReadLe32(fields + 6);
  if (recordSize > kVffRecordSize) {
    // The zip data follows the whole record; a file that ends inside it has none.
    const uint64_t skip = recordSize - kVffRecordSize;
    // Checked beforehand because a seek may pass the end without failing. A record size of 12
    // leaves 4 bytes to skip.
    if (file.GetLength() - file.GetPosition() < skip) return false;
    file.Seek(static_cast<int64_t>(skip), CFile::current);
  }
  return true;
}

bool ParseVffHeaderInMemory(const uint8_t*& data, size_t& size, uint32_t& checksum) {
  if (data == nullptr || size < kVffHeaderRecordLength || std::memcmp(data, kVffMarker, sizeof kVffMarker) != 0)
    return false;
  const uint16_t recordSize = ReadLe16(data + 3);
  if (recordSize < kVffRecordSize) return false;
  // A record size of 8 gives 13 bytes, one of 12 gives 17. The outputs are set only after this
  // length is known to fit.
  const size_t length = sizeof kVffMarker + 2 + static_cast<size_t>(recordSize);
  if (size < length) return false;
  checksum = ReadLe32(data + 9);
  data += length;
  size -= length;
  return true;
}

void WriteVffHeaderRecord(CFile& file, uint32_t checksum) {
  // Shifts put the low byte first on any machine, as ReadLe16 and ReadLe32 expect: 0x11223344 is
  // written as 44 33 22 11.
  const uint8_t record[kVffHeaderRecordLength] = {
      'V', 'F', 'F',
      static_cast<uint8_t>(kVffRecordSize), static_cast<uint8_t>(kVffRecordSize >> 8),
      static_cast<uint8_t>(kVffFormatMajor), static_cast<uint8_t>(kVffFormatMajor >> 8),
      static_cast<uint8_t>(kVffFormatMinor), static_cast<uint8_t>(kVffFormatMinor >> 8),
      static_cast<uint8_t>(checksum), static_cast<uint8_t>(checksum >> 8),
      static_cast<uint8_t>(checksum >> 16), static_cast<uint8_t>(checksum >> 24)};
  file.Write(record, sizeof record);
}
