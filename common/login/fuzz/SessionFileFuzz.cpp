// Arbitrary bytes as a session file: unscrambled and read, and a session read
// from them written and read again to the same values.
#include <cstdlib>
#include <string>
#include <vector>

#include "common/login/obfuscated_file_persister.h"
#include "testsupport/FuzzDriver.h"

using namespace mirova::login;

std::vector<std::string> MirovaFuzzSeeds() {
  const char* texts[] = {
      "{\"uid\":\"u1\",\"email\":\"a@b.example\",\"cookies\":\"{\\\"cookies\\\":[]}\"}",
      "{\"uid\":\"first\",\"uid\":\"second\",\"n\":1,\"o\":{\"uid\":\"x\"},\"\\u00e9\":\"\\ud83d\\ude00\"}",
      "[\"uid\"]",
      "{\"a\":\"\\u0000b\"}",
  };
  std::vector<std::string> seeds;
  for (const char* text : texts) seeds.push_back(ObfuscatedFilePersister::ScrambleSessionText(text));
  seeds.push_back("\xFF\xFE not scrambled");
  return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const mirova_ustring text = ObfuscatedFilePersister::UnscrambleSessionBytes(bytes);
  bool read = false;
  const SessionModel::Values values = SessionModel::FromJson(text, read);
  if (!read) {
    if (!values.empty()) std::abort();
    return 0;
  }
  // A session without a persister writes nothing and captures no cookies.
  SessionModel model(nullptr);
  for (const auto& [key, value] : values) model.Set(key, value);
  bool again = false;
  if (SessionModel::FromJson(model.ToJson(), again) != values || !again) std::abort();
  // Scrambling gives the bytes back.
  if (ObfuscatedFilePersister::UnscrambleSessionBytes(ObfuscatedFilePersister::ScrambleSessionText(text)) != text) {
    std::abort();
  }
  return 0;
}
