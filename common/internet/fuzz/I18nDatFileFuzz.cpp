// Arbitrary bytes as the localisation data file of a language of this
// process, asked for text, numbers and expanded links.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "common/internet/i18n_dat_file.h"
#include "common/utils/app_folders.h"
#include "common/utils/language_settings.h"
#include "testsupport/FuzzDriver.h"

using namespace mirova::internet;
using namespace std::string_literals;  // the seeds hold NULs

std::vector<std::string> MirovaFuzzSeeds() {
  return {"DEFAULT_CITY=\"Bern\";\nDEFAULT_LONGITUDE=7.44\nDEFAULT_TIMEZONE=1\nL={CULTURE}{KRV_CULTURE}{PLATFORM}\n",
          "\xFF\xFE" "A\0=\0" "{\0}\0\n\0"s, "\xFE\xFF\0B\0=\0" "9"s,
          "\xEF\xBB\xBF" "A=" + std::string(5000, '{') + "\r\n[x]\n//y=1\n"};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A resource folder of this run's own language beside the program; removed when the run ends.
  static const struct Folder {
    Folder()
        : language("zz-F" + std::to_string(getpid())),
          path(std::filesystem::path(mirova::utils::GetModuleFolder().ToUtf8()) / "Resources" / language) {
      std::filesystem::create_directories(path);
      mirova::utils::LanguageSettings::GetInstance().SetRequestedLanguage(mirova_ustring(language));
    }
    ~Folder() {
      std::error_code ignored;
      std::filesystem::remove_all(path, ignored);
      std::filesystem::remove(path.parent_path(), ignored);  // only when empty
    }
    std::string language;
    std::filesystem::path path;
  } scratch;
  static const std::string path = (scratch.path / "i18n.dat").string();
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr) return 0;
  std::fwrite(data, 1, size, out);
  std::fclose(out);

  DestroyI18nDatFile();
  I18nDatFile& file = *I18nDatFile::GetInstance();
  for (const char16_t* key : {u"DEFAULT_CITY", u"l", u"A", u"B", u""}) {
    // Expansion only fills the language and "win" in: a bounded growth.
    const mirova_ustring text = file.GetString(key, u"");
    if (text.size() > 16 * size + 16) std::abort();
    file.GetInt(key, 0);
    file.GetDouble(key, 0.0);
  }
  DestroyI18nDatFile();
  return 0;
}
