// The user-interface language of the process: requested, default, user, resource and web language, and the paths of the language's resources.
#pragma once

#include "common/utils/ustring.h"

namespace mirova::utils {

class LanguageSettings {
 public:
  // Created and initialised on the first call; one per process.
  static LanguageSettings& GetInstance();
  // Destroys the instance; the next GetInstance builds a new one.
  static void DestroyInstance();

  // Sets every field afresh from the user's language and the installed
  // resources; the requested language is cleared.
  void Reinitialize();

  // The language asked for on the command line ("lang"); empty for none.
  const mirova_ustring& GetRequestedLanguage() const { return requested_; }
  void SetRequestedLanguage(const mirova_ustring& tag) { requested_ = tag; }
  const mirova_ustring& GetDefaultLanguage() const { return default_; }
  const mirova_ustring& GetUserLanguage() const { return user_; }
  const mirova_ustring& GetResourceLanguage() const { return resource_; }

  // The requested language when set, else the resource language.
  mirova_ustring GetLanguage() const;
  // The short tag for web content ("en" for the English variants).
  mirova_ustring GetWebLanguage() const;
  // programFolder/Resources/<language>/<file>, else the same for "en-US";
  // empty when neither exists.
  mirova_ustring GetResourcePath(const mirova_ustring& file) const;

 private:
  LanguageSettings() = default;

  mirova_ustring requested_;
  mirova_ustring default_;
  mirova_ustring user_;
  mirova_ustring resource_;
  mirova_ustring web_;
};

// The per-language resource folder of a component: GetResourcePath of
// baseName + "Rc". Resources are data folders here, not libraries of code.
mirova_ustring GetResourceLibraryPath(const mirova_ustring& baseName);

}  // namespace mirova::utils
