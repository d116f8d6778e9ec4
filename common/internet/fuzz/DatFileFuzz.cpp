// Arbitrary bytes as a data file: read twice into one table and asked for keys,
// then as the product data file, whose server names fill its links.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "common/internet/dat_file_base.h"
#include "common/internet/vellomar_dat_file.h"
#include "common/utils/support_files.h"
#include "testsupport/FuzzDriver.h"

using namespace mirova::internet;

std::vector<std::string> MirovaFuzzSeeds() {
  return {"{ZR_SERVER}=https://z/{ZR_SERVER}{PLATFORM}\nA={ZR_SERVER}{CULTURE}{KRV_CULTURE}{VERSION}{\n",
          "  server_url = \"a;b\";\n// c\n[s]\nKey=a=b\nEmpty=\n#x=1\nQ=\"q\" ;\n",
          std::string("\xFF\xFE" "A\0=\0" "1\0\n\0", 10), std::string("\xFE\xFF\0B\0=\0" "2", 8),
          "\xEF\xBB\xBF" "A=" + std::string(5000, 'v') + "\r\nB=2"};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The support folder of the product data file; removed when the run ends.
  static const struct Folder {
    Folder() : path(std::filesystem::temp_directory_path() / ("mirova-datfile-fuzz-" + std::to_string(getpid()))) {
      std::filesystem::create_directories(path / "Support");
      mirova::utils::SetSupportFolder(mirova_ustring(path.string()));
    }
    ~Folder() {
      std::error_code ignored;
      std::filesystem::remove_all(path, ignored);
    }
    std::filesystem::path path;
  } scratch;
  static const std::string path = (scratch.path / "Support" / "Vellomar.dat").string();
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr) return 0;
  std::fwrite(data, 1, size, out);
  std::fclose(out);

  DatFileBase file;
  const bool read = file.Read(mirova_ustring(path));
  if (file.HasKey(u"")) std::abort();  // the empty key is never stored
  for (const char16_t* key : {u"A", u"b", u"KEY", u"SERVER_URL", u"#X", u""}) {
    // A key is absent exactly when both defaults come back.
    const bool absent = file.GetString(key, u"a") == u"a" && file.GetString(key, u"b") == u"b";
    if (file.HasKey(key) == absent) std::abort();
    file.GetInt(key, 0);
    file.GetDouble(key, 0.0);
  }
  // Reading the same file again changes no value.
  if (read) {
    const mirova_ustring before = file.GetString(u"A", u"");
    if (!file.Read(mirova_ustring(path)) || file.GetString(u"A", u"") != before) std::abort();
  }
  // Expansion replaces each placeholder once: a name that holds itself
  // cannot make a link grow without bound.
  DestroyVellomarDatFile();
  VellomarDatFile* product = VellomarDatFile::GetInstance();
  for (const char16_t* key : {u"A", u"{ZR_SERVER}", u"KEY"}) {
    const mirova_ustring raw = file.GetString(key, u"");
    const mirova_ustring link = product->GetString(key, u"");
    if (read && link.size() > raw.size() * (10 * size + 16) + 16) std::abort();
    product->GetInt(key, 0);
  }
  DestroyVellomarDatFile();
  std::remove(path.c_str());
  return 0;
}
