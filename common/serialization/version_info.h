// The program version record (major, minor, build) that a model stores in its
// header, and the product names the user interface derives from a major version.
#pragma once

#include <cstdint>

#include "common/utils/mfc/object.h"
#include "common/utils/ustring.h"

namespace mirova::mfc {
class CArchive;
}  // namespace mirova::mfc

class CVersionInfo : public mirova::mfc::CObject {
  MIROVA_DECLARE_DYNCREATE(CVersionInfo)
 public:
  static constexpr int32_t kRunningMajor = 21;
  static constexpr int32_t kRunningMinor = 1;
  static constexpr int32_t kRunningBuild = 332;

  // The running version.
  CVersionInfo();
  CVersionInfo(int32_t major, int32_t minor, int32_t build) : major_(major), minor_(minor), build_(build) {}
  // The version that wrote a file-format generation: code/1000.0.1 for the
  // generations before the newest, the running version for 21000 and for any
  // code that names no generation.
  explicit CVersionInfo(int32_t generationCode);
  CVersionInfo(const CVersionInfo&) = default;
  CVersionInfo& operator=(const CVersionInfo&) = default;

  // One archive string "{major.minor.build}"; a string without three numbers
  // raises the archive exception with cause 1 and leaves the record as it was.
  void Serialize(mirova::mfc::CArchive& archive) override;

  int32_t GetMajor() const { return major_; }
  int32_t GetMinor() const { return minor_; }
  int32_t GetBuild() const { return build_; }

  // A number that orders versions: wide fields for majors above 15, three
  // decimal digits each for older ones.
  uint32_t GetVersionNumber() const { return MakeVersionNumber(major_, minor_, build_); }
  static uint32_t MakeVersionNumber(int32_t major, int32_t minor, int32_t build);

  // Field by field: major, then minor, then build.
  bool IsNewerThan(const CVersionInfo& other) const;
  bool IsNotOlderThan(const CVersionInfo& other) const;

  mirova::utils::mirova_ustring ToString() const;       // "21.1.332"
  mirova::utils::mirova_ustring ToShortString() const;  // "21.1"
  // Takes "major.minor.build"; false, with the record unchanged, unless all
  // three numbers are there.
  bool Parse(const mirova::utils::mirova_ustring& text);

 private:
  int32_t major_ = kRunningMajor;
  int32_t minor_ = kRunningMinor;
  int32_t build_ = kRunningBuild;
};

// The display year of a major version: 2000 + major from 13 on, the major
// itself below 9, and 8 for the majors in between.
int32_t ProductYearFromMajorVersion(int32_t major);
// The major that came before; 13 followed 8.
int32_t PreviousMajorVersion(int32_t major);
// "Vellomar", "Vellomar7", "Vellomar 2021".
mirova::utils::mirova_ustring GetProductDisplayName(int32_t major);
// The publisher of a major version.
mirova::utils::mirova_ustring GetPublisherName(int32_t major);
// "Vellomar 2021", or with an edition "Vellomar Pro 2021" / "Vellomar Studio 2021".
mirova::utils::mirova_ustring GetProductEditionName(int32_t major, bool hasEdition, bool professional);

// The publisher before version 6 and the two edition words.
extern const char* const kFirstPublisherName;
extern const char* const kProfessionalEditionName;
extern const char* const kStudioEditionName;

// The version record of the model file being read, which entity readers
// consult; the running version outside a read.
const CVersionInfo& GetFileVersionInfo();
void SetFileVersionInfo(const CVersionInfo& info);
