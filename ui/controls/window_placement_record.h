// A top-level window's placement, kept in the application's profile or in an
// archive, and given back to the window when it still fits on the screen.
#pragma once

#include "common/utils/ustring.h"
#include "ui/framework/window_placement.h"

namespace mirova::mfc {
class CArchive;
class CWnd;
class ProfileStore;
}  // namespace mirova::mfc

namespace mirova::controls {

class WindowPlacementRecord {
 public:
  static constexpr uint32_t kArchiveBytes = 44;

  // Null: the application's profile.
  explicit WindowPlacementRecord(mfc::ProfileStore* profile = nullptr) : profile_(profile) {}

  // The ten "wp." values of the section; a missing one leaves its field.
  // False when the stored normal rectangle was refused (a side out of
  // range): the rectangle is left as it was.
  bool LoadFromProfile(const utils::mirova_ustring& section);
  void SaveToProfile(const utils::mirova_ustring& section);
  // False, changing nothing, when the stored normal rectangle misses the
  // virtual screen; a minimised window comes back normal.
  bool RestoreWindow(const utils::mirova_ustring& section, mfc::CWnd& window);
  void SaveWindow(const utils::mirova_ustring& section, const mfc::CWnd& window);

  // The 44-byte little-endian form. Reading from a storing archive throws
  // CArchiveException writeOnly, writing to a loading one readOnly, and a
  // short read endOfFile (the record unchanged).
  void Read(mfc::CArchive& archive);
  void Write(mfc::CArchive& archive) const;

  mfc::WINDOWPLACEMENT placement;

 private:
  mfc::ProfileStore* Profile() const;
  mfc::ProfileStore* profile_;
};

}  // namespace mirova::controls
