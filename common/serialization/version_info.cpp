/*
 * Holds a three-part program version, converts it to and from text and archives, and orders
 * versions by field or as a single number. Parse and the loading side of Serialize share
 * ScanVersion and change the record only after all three numbers are read. Free functions map a
 * major version to years and names, and one process-wide record keeps the version of the file
 * being read.
 */
#include "common/serialization/version_info.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <string>

#include "common/serialization/archive.h"
#include "common/serialization/file_generation.h"
#include "common/utils/mfc/exceptions.h"

using mirova::utils::mirova_ustring;

const char* const kFirstPublisherName = "Aldermoor Software";
const char* const kProfessionalEditionName = "Pro";
const char* const kStudioEditionName = "Studio";

namespace {

bool IsScanSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Reads up to three numbers in the form "%d.%d.%d" starting at `position`, as
// the C library's scanner would (white space before each number, a sign,
// digits; each dot must follow at once), and answers how many it read.
// Numbers beyond the int32 range are held at its ends.
int ScanVersion(const std::string& text, size_t position, int32_t (&numbers)[3]) {
  // Doubles as the index of the next number and as the test for a leading dot. Entries past the
  // returned count are left untouched, and text after the third number is not looked at, so
  // "1.2.3}" gives 3.
  int count = 0;
  while (count < 3) {
    if (count > 0) {
      if (position >= text.size() || text[position] != '.') {
        break;
      }
      ++position;
    }
    while (position < text.size() && IsScanSpace(text[position])) {
      ++position;
    }
    bool negative = false;
    if (position < text.size() && (text[position] == '+' || text[position] == '-')) {
      negative = text[position] == '-';
      ++position;
    }
    if (position >= text.size() || text[position] < '0' || text[position] > '9') {
      break;
    }
    int64_t value = 0;
    for (; position < text.size() && text[position] >= '0' && text[position] <= '9'; ++position) {
      // Capping at 2^32 on each digit keeps the next multiplication by ten well inside int64
      // however long the digit run is, while staying beyond the int32 range so that the clamp
      // below still pins it to an end.
      value = std::min<int64_t>(value * 10 + (text[position] - '0'), int64_t{1} << 32);
    }
    value = negative ? -value : value;
    numbers[count++] = static_cast<int32_t>(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                                                std::numeric_limits<int32_t>::max()));
  }
  return count;
}

// Three int32 values of up to 11 characters each, with dots and braces, fit easily in 64 bytes. A
// format with only two fields ignores the last argument, which ToShortString relies on.
std::string FormatVersion(const char* format, int32_t major, int32_t minor, int32_t build) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, format, major, minor, build);
  return buffer;
}

}  // namespace

using mirova::mfc::CObject;

MIROVA_IMPLEMENT_SERIAL(CVersionInfo, CObject, 0)

CVersionInfo::CVersionInfo() = default;

CVersionInfo::CVersionInfo(int32_t generationCode) {
  // When the test fails, the member initialisers stand and the record keeps the running version.
  if (IsFileGeneration(generationCode) && generationCode != kNewestFileGeneration) {
    major_ = generationCode / 1000;
    minor_ = 0;
    build_ = 1;
  }
}

uint32_t CVersionInfo::MakeVersionNumber(int32_t major, int32_t minor, int32_t build) {
  // Unsigned throughout, so that out-of-range fields wrap instead of overflowing.
  if (major > 15) {
    // 21.1.332 gives head 211 and the number 2110000332. The cap of 41 keeps the largest result,
    // 4199999999, within 32 bits. Minors above 9 share one value here, so 21.9 and 21.10 with
    // equal builds are told apart only by IsNewerThan.
    const uint32_t head = static_cast<uint32_t>(std::min(major, 41)) * 10u + static_cast<uint32_t>(std::min(minor, 9));
    return head * 10000000u + static_cast<uint32_t>(std::min(build, 9999999));
  }
  // 8.0.1 gives 8000001. The largest result for major 15 is 15999999, below the 1600000000 where
  // the wide form starts, so order holds across the two layouts.
  const uint32_t head = static_cast<uint32_t>(major) * 1000u + static_cast<uint32_t>(std::min(minor, 999));
  return head * 1000u + static_cast<uint32_t>(std::min(build, 999));
}

bool CVersionInfo::IsNewerThan(const CVersionInfo& other) const {
  if (major_ != other.major_) {
    return major_ > other.major_;
  }
  if (minor_ != other.minor_) {
    return minor_ > other.minor_;
  }
  return build_ > other.build_;
}

// Equal versions count as not older, since neither is newer than the other.
bool CVersionInfo::IsNotOlderThan(const CVersionInfo& other) const { return !other.IsNewerThan(*this); }

mirova_ustring CVersionInfo::ToString() const { return FormatVersion("%d.%d.%d", major_, minor_, build_); }

mirova_ustring CVersionInfo::ToShortString() const { return FormatVersion("%d.%d", major_, minor_, 0); }

bool CVersionInfo::Parse(const mirova_ustring& text) {
  int32_t numbers[3] = {};
  if (ScanVersion(text.ToUtf8(), 0, numbers) != 3) {
    return false;
  }
  major_ = numbers[0];
  minor_ = numbers[1];
  build_ = numbers[2];
  return true;
}

void CVersionInfo::Serialize(mirova::mfc::CArchive& archive) {
  if (archive.IsStoring()) {
    archive << mirova_ustring(FormatVersion("{%d.%d.%d}", major_, minor_, build_));
    return;
  }
  mirova_ustring stored;
  archive >> stored;
  const std::string text = stored.ToUtf8();
  int32_t numbers[3] = {};
  // Scanning starts at 1 to step over the opening brace. The numbers go to a local array, so a
  // string that fails here has not touched the members.
  if (text.empty() || text[0] != '{' || ScanVersion(text, 1, numbers) != 3) {
    archive.ThrowException(mirova::mfc::CArchiveException::genericException);
  }
  major_ = numbers[0];
  minor_ = numbers[1];
  build_ = numbers[2];
}

int32_t ProductYearFromMajorVersion(int32_t major) {
  if (major > 12) {
    // A major read from a damaged file must not overflow.
    return static_cast<int32_t>(std::min<int64_t>(int64_t{2000} + major, std::numeric_limits<int32_t>::max()));
  }
  // Majors 9 to 12 all give 8, matching PreviousMajorVersion, which steps from 13 straight to 8.
  return major < 9 ? major : 8;
}

int32_t PreviousMajorVersion(int32_t major) {
  if (major == 13) {
    return 8;
  }
  // The lowest int32 is returned as it is, because subtracting one from it would overflow.
  return major == std::numeric_limits<int32_t>::min() ? major : major - 1;
}

mirova_ustring GetProductDisplayName(int32_t major) {
  std::string name = "Vellomar";
  if (major > 4) {
    // Major 7 appends "7" with no space, 21 appends " 2021", and 4 or below appends nothing.
    name += (major < 13 ? "" : " ") + std::to_string(ProductYearFromMajorVersion(major));
  }
  return name;
}

mirova_ustring GetPublisherName(int32_t major) {
  if (major >= 13) {
    return "Vellomar";
  }
  return major >= 6 ? "Pelmar" : kFirstPublisherName;
}

mirova_ustring GetProductEditionName(int32_t major, bool hasEdition, bool professional) {
  std::string name = "Vellomar";
  // The professional flag counts only when there is an edition. Unlike the display name, the year
  // follows for every major, always after a space.
  if (hasEdition) {
    name += std::string(" ") + (professional ? kProfessionalEditionName : kStudioEditionName);
  }
  return name + " " + std::to_string(ProductYearFromMajorVersion(major));
}

namespace {
// Being a function-local static, the record is built on first use, so it is ready even for callers
// that run during static initialisation. It starts as the running version.
CVersionInfo& FileVersionInfo() {
  static CVersionInfo info;
  return info;
}
}  // namespace

const CVersionInfo& GetFileVersionInfo() { return FileVersionInfo(); }

// Copies into the shared record, so references from GetFileVersionInfo see the new value at once.
// Nothing here resets it after a read; the caller does that by passing a default-constructed
// record.
void SetFileVersionInfo(const CVersionInfo& info) { FileVersionInfo() = info; }
