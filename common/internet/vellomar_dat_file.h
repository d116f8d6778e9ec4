// The product data file "Vellomar.dat": server names and the link templates built from them.
#pragma once

#include "common/internet/dat_file_base.h"

namespace mirova::internet {

// Loaded on first look-up from Support/Vellomar.dat where the support files
// are searched; a file not found is looked for again on the next look-up.
// Text values come back with their placeholders expanded. User-interface
// thread only.
class VellomarDatFile : public DatFileBase {
 public:
  // Created on first use; DestroyVellomarDatFile ends it.
  static VellomarDatFile* GetInstance();

  // The value with its placeholders expanded; the default when the key is absent.
  mirova_ustring GetString(const mirova_ustring& key, const mirova_ustring& defaultValue);
  int GetInt(const mirova_ustring& key, int defaultValue);
  double GetDouble(const mirova_ustring& key, double defaultValue);
  // GetString of the process-wide file with an empty default: empty for a
  // missing key, so a caller with no address configured sends nothing.
  static mirova_ustring GetUrl(const mirova_ustring& key);

  // "{CULTURE}" and "{KRV_CULTURE}" from the current language, the server
  // names this file sets (one that is empty leaves its placeholder), then
  // "{PLATFORM}". Each is replaced left to right, once.
  mirova_ustring ExpandUrlPlaceholders(const mirova_ustring& text) const;

 private:
  static constexpr int kServerCount = 9;

  friend mirova_ustring ExpandUrlPlaceholders(const mirova_ustring& text);

  void EnsureLoaded();

  bool loaded_ = false;
  // In the order they are expanded.
  mirova_ustring servers_[kServerCount];
};


// ExpandUrlPlaceholders with the process-wide file's server names, the file
// read first when it has not been.
mirova_ustring ExpandUrlPlaceholders(const mirova_ustring& text);

void DestroyVellomarDatFile();

}  // namespace mirova::internet
