// Tells the two forms of a model file apart and reads and writes the short
// record that puts a zip container behind the header of the zip-based form.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/utils/ustring.h"

namespace mirova::mfc {
class CFile;
}

// Kinds answered by the probe.
inline constexpr int kModelFileNone = 0;
inline constexpr int kModelFileClassic = 1;
inline constexpr int kModelFileVff = 2;

// The zip-based form's record after the version record: "VFF", the record
// size (16 bits, the bytes after it), the format major and minor (16 bits
// each) and the checksum of the zip entries (32 bits).
inline constexpr uint16_t kVffRecordSize = 8;
inline constexpr uint16_t kVffFormatMajor = 1;
inline constexpr uint16_t kVffFormatMinor = 11;
// Marker, size field and the record size written.
inline constexpr size_t kVffHeaderRecordLength = 13;

// Reads the header string and the version record at the file position and
// leaves the file just after the version record. Never throws; 0 for
// anything that is not a model file, 1 classic, 2 zip-based.
int ProbeModelFile(mirova::mfc::CFile& file);
// Opens the path for reading (others may read, not write) and probes it; 0
// when it cannot be opened.
int OpenAndProbeModelFile(const mirova::utils::mirova_ustring& path, mirova::mfc::CFile& file);

// Whether "VFF" follows at the file position; the position is unchanged.
bool HasVffMarker(mirova::mfc::CFile& file);
// False without the marker, with a record size below 8 or when the file ends
// inside the record; a longer record's further bytes are skipped.
bool ReadVffHeaderRecord(mirova::mfc::CFile& file, uint32_t& checksum);
// The same over memory: on success data moves past the record and size
// shrinks by its length; on failure both are unchanged.
bool ParseVffHeaderInMemory(const uint8_t*& data, size_t& size, uint32_t& checksum);
void WriteVffHeaderRecord(mirova::mfc::CFile& file, uint32_t checksum);
