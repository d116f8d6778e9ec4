// Preference files as they may be found on disk (hand-edited, cut short,
// overwritten with anything): read, queried, changed and written back.
#include <cstdlib>
#include <string>
#include <vector>

#include "common/prefs/preference_file.h"
#include "testsupport/FuzzDriver.h"

using mirova::prefs::PreferenceFile;

std::vector<std::string> MirovaFuzzSeeds() {
  return {R"({"Common": {"AcceptedEULA": true, "CID": "x"}, "Preferences\\Graphics": {"a": 1, "b": 2.5}})",
          "\xEF\xBB\xBF{\"a\": {\"\": null, \"b\": [1, {}]}, \"a\": 3}",
          R"({"a": 5, "b": {"b": 3000000000, "s": "\u00e9"}})",
          // cut short, and spoilt part way
          R"({"a": {"a": 1}, "b": {"b": [1, 2]}, "Preferences\\Graphics": {"a": tr)",
          "{\"a\": {\"s\": \"x\"}, \"b\": {\"b\": 1e400}, \"c\": {}}"};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  PreferenceFile file(u"", u"");
  // A damaged file says why, and keeps only whole sections of what it held.
  if (!file.LoadBytes(std::string(reinterpret_cast<const char*>(data), size)) && file.Damage().empty()) std::abort();
  for (const char16_t* section : {u"a", u"b", u"Preferences\\Graphics"}) {
    file.SectionExists(section);
    for (const char16_t* key : {u"", u"a", u"b", u"s"}) {
      file.GetInt(section, key, 0);
      file.GetDouble(section, key, 0.0);
      file.GetString(section, key, u"");
      file.GetBool(section, key, false);
    }
  }
  // What is written must read back as the same file.
  const std::string text = file.Text();
  PreferenceFile reread(u"", u"");
  if (!reread.LoadBytes(text) || reread.Text() != text) std::abort();

  // Writes into whatever the sections hold must land and read back.
  file.SetInt(u"a", u"b", 7);
  file.SetString(u"b", u"s", u"t");
  file.ClearSection(u"Preferences\\Graphics");
  if (file.GetInt(u"a", u"b", 0) != 7 || file.GetString(u"b", u"s", u"").ToUtf8() != "t" ||
      file.SectionExists(u"Preferences\\Graphics")) {
    std::abort();
  }
  return 0;
}
