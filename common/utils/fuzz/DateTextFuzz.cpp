// Time, colour and identifier texts from outside (XML attributes, web
// headers, preference values) through their parsers.
#include <cstdlib>
#include <string>
#include <vector>

#include "common/utils/color.h"
#include "common/utils/guid.h"
#include "common/utils/time.h"
#include "common/utils/ustring.h"
#include "testsupport/FuzzDriver.h"

using namespace mirova::utils;

// The compressed and Base85 seeds are written from one parsed identifier, so they have the exact
// shape the writers produce.
std::vector<std::string> MirovaFuzzSeeds() {
  Guid guid;
  Guid::ParseHyphenated("0a1b2c3d-0001-00ff-8899-aabbccddeeff", guid);
  return {"2020-01-02T03:04:05Z", "2021-03-28T02:30:00", "Tue, 15 Nov 1994 08:12:31 GMT",
          "##f80", "LightGrey", "#FF8000", "{" + guid.ToUtf8String() + "}", guid.ToCompressedString(),
          guid.ToBase85String()};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);

  // c_str() ends at the first NUL byte, so ISO parsing sees only what comes before it, while
  // `text` below is built from the whole string.
  const Time iso = ParseIsoTime(bytes.c_str());
  if (iso != kInvalidTime && (iso.GetSeconds() < 0 || iso.GetSeconds() > 32535215999)) std::abort();

  const mirova_ustring text(bytes);
  Time header;
  if (ParseDateText(text, header) && (header.GetSeconds() < 0 || header.GetSeconds() > 32535215999)) std::abort();

  // Alpha starts at 4, so a parser that reports success without setting it to 255 is caught; the
  // same holds for `named`.
  CColor color(1, 2, 3, 4);
  if (CColor::ParseHex(text, color) && color.GetAlpha() != 255) std::abort();
  CColor named(1, 2, 3, 4);
  if (CColor::FromString(text.c_str(), named) && named.GetAlpha() != 255) std::abort();

  // A parsed identifier writes itself in a form that reads back the same.
  Guid guid;
  if (Guid::ParseHyphenated(bytes, guid)) {
    Guid again;
    if (!Guid::ParseHyphenated(guid.ToUtf8String(), again) || !(again == guid)) std::abort();
  }
  if (Guid::ParseCompressed(bytes, guid)) {
    Guid again;
    if (!Guid::ParseCompressed(guid.ToCompressedString(), again) || !(again == guid)) std::abort();
  }
  // Whichever spelling was accepted, the value goes back through its Base85 text, so that form
  // must be readable here too.
  if (Guid::ParseOther(bytes, guid)) {
    Guid again;
    if (!Guid::ParseOther(guid.ToBase85String(), again) || !(again == guid)) std::abort();
  }
  // The answer is not checked: the call only has to return.
  Guid::IsGuidString(text);
  return 0;
}
