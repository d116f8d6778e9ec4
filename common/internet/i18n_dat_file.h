// The localisation data file "i18n.dat" of the current language: settings that differ between languages.
#pragma once

#include "common/internet/dat_file_base.h"

namespace mirova::internet {

// Loaded on first look-up from the current language's resource folder (the
// default language's when that has none); a file not found is looked for
// again on the next look-up. Text values come back with the product data
// file's placeholders expanded. User-interface thread only.
class I18nDatFile : public DatFileBase {
 public:
  // Created on first use; DestroyI18nDatFile ends it.
  static I18nDatFile* GetInstance();

  // The value with its placeholders expanded; the default when the key is absent.
  mirova_ustring GetString(const mirova_ustring& key, const mirova_ustring& defaultValue);
  // The leading digits of the value; the default when the key is absent or empty.
  int GetInt(const mirova_ustring& key, int defaultValue);
  double GetDouble(const mirova_ustring& key, double defaultValue);

 private:
  void EnsureLoaded();

  bool loaded_ = false;
};

void DestroyI18nDatFile();

}  // namespace mirova::internet
