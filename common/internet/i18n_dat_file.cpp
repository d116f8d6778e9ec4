/*
 * Serves language-dependent settings from one lazily created, process-wide object. Each typed
 * getter first makes sure the file has been read, then leaves the look-up to DatFileBase.
 */
#include "common/internet/i18n_dat_file.h"

#include <memory>

#include "common/internet/vellomar_dat_file.h"
#include "common/utils/language_settings.h"

namespace mirova::internet {
namespace {

std::unique_ptr<I18nDatFile>& I18nInstance() {
  static std::unique_ptr<I18nDatFile> instance;
  return instance;
}

}  // namespace

I18nDatFile* I18nDatFile::GetInstance() {
  auto& instance = I18nInstance();
  if (!instance) instance = std::make_unique<I18nDatFile>();
  return instance.get();
}

// Pointers obtained from GetInstance dangle after this; a later GetInstance builds a new object
// that reads the file again.
void DestroyI18nDatFile() { I18nInstance().reset(); }

void I18nDatFile::EnsureLoaded() {
  if (loaded_) return;
  const mirova_ustring path = utils::LanguageSettings::GetInstance().GetResourcePath(u"i18n.dat");
  loaded_ = !path.empty() && Read(path);
}

mirova_ustring I18nDatFile::GetString(const mirova_ustring& key, const mirova_ustring& defaultValue) {
  EnsureLoaded();
  // Expansion runs on whatever the look-up returns, so placeholders in a caller's default are
  // expanded too.
  return ExpandUrlPlaceholders(DatFileBase::GetString(key, defaultValue));
}

int I18nDatFile::GetInt(const mirova_ustring& key, int defaultValue) {
  EnsureLoaded();
  return DatFileBase::GetInt(key, defaultValue);
}

double I18nDatFile::GetDouble(const mirova_ustring& key, double defaultValue) {
  EnsureLoaded();
  return DatFileBase::GetDouble(key, defaultValue);
}

}  // namespace mirova::internet
