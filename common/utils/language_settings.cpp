/*
 * Keeps the process's one language object, built on first use, and settles which language its
 * resources come from. Reinitialize takes the user's language if an i18n.dat is found for it and
 * en-US otherwise; a requested language set later overrides that choice in the getters without
 * changing it. Resource paths are looked up on each call, first in the current language and then
 * in the default one.
 */
#include "common/utils/language_settings.h"

#include <memory>

#include "common/utils/app_folders.h"
#include "common/utils/file_utils.h"
#include "common/utils/language_folders.h"
#include "common/utils/path_utils.h"
#include "common/utils/support_files.h"
#include "common/utils/system_info.h"

namespace mirova::utils {

namespace {

constexpr const char16_t* kDefaultLanguage = u"en-US";
constexpr const char16_t* kResourcesFolder = u"Resources/";

std::unique_ptr<LanguageSettings>& Instance() {
  static std::unique_ptr<LanguageSettings> instance;
  return instance;
}

}  // namespace

LanguageSettings& LanguageSettings::GetInstance() {
  std::unique_ptr<LanguageSettings>& instance = Instance();
  if (!instance) {
    instance.reset(new LanguageSettings());
    instance->Reinitialize();
  }
  return *instance;
}

void LanguageSettings::DestroyInstance() { Instance().reset(); }

void LanguageSettings::Reinitialize() {
  default_ = kDefaultLanguage;
  requested_.clear();
  user_ = GetUserLanguageTag();
  if (user_.empty()) user_ = default_;
  // The presence of i18n.dat alone decides whether a language counts as installed; other files may
  // still be missing and fall back one by one in GetResourcePath.
  const bool localized = !FindSupportFile(u"i18n.dat", kResourcesFolder + user_).empty();
  resource_ = localized ? user_ : default_;
  // Derived from resource_, so it has to be set after it.
  web_ = GetLanguageFolderTag(resource_);
}

mirova_ustring LanguageSettings::GetLanguage() const { return requested_.empty() ? resource_ : requested_; }

mirova_ustring LanguageSettings::GetWebLanguage() const {
  return requested_.empty() ? web_ : GetLanguageFolderTag(requested_);
}

mirova_ustring LanguageSettings::GetResourcePath(const mirova_ustring& file) const {
  const mirova_ustring folder = GetModuleFolder();
  for (const mirova_ustring& language : {GetLanguage(), default_}) {
    const mirova_ustring path = JoinPath(folder, kResourcesFolder + language + u"/" + file);
    if (FileExists(path)) return path;
  }
  return {};
}

mirova_ustring GetResourceLibraryPath(const mirova_ustring& baseName) {
  return LanguageSettings::GetInstance().GetResourcePath(baseName + u"Rc");
}

}  // namespace mirova::utils
