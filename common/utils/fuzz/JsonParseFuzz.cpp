// JSON from outside (description files, session and cookie stores, service
// replies) through the document wrapper: parse, walk, convert and write back.
#include <cstdlib>
#include <string>
#include <vector>

#include "common/utils/json_document.h"
#include "common/utils/ustring.h"
#include "testsupport/FuzzDriver.h"

using namespace mirova::utils;

std::vector<std::string> MirovaFuzzSeeds() {
  return {R"({"a": 1, "b": [true, false, null, "x\u00e9\n"], "c": {"d": -2.5e-3, "e": 18446744073709551615}})",
          R"([[], {}, [{"k": "v", "k": "w"}], 3000000000, -9223372036854775809])",
          R"({"cookies": [{"name": "n", "value": "v", "expires": 1700000000}]})",
          // Longer than the text type converts in one pass: measured first, in blocks.
          "[\"" + std::string(300, 'a') + "\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80" + std::string(300, 'b') + "\", 1e300]"};
}

// Visits every member and element through the handles, as the readers do.
static void Walk(JsonValue& value, int depth) {
  if (depth > 64) return;
  value.GetString();
  value.GetDouble();
  value.GetInt64();
  for (uint32_t i = 0; i < value.MemberCount(); ++i) {
    value.GetMemberName(i);
    Walk(value.GetMemberValue(i), depth + 1);
  }
  for (uint32_t i = 0; i < value.Size(); ++i) Walk(value[i], depth + 1);
  value[u"missing"].GetString();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Bytes that are not UTF-8 still reach the parser, one unit per byte.
  mirova_ustring text(reinterpret_cast<const char*>(data), size);
  if (text.empty() && size > 0) {
    text.assign(reinterpret_cast<const char*>(data), reinterpret_cast<const char*>(data) + size);
  }
  JsonDocument::Ptr document(JsonDocument::Create());
  if (!document->Parse(text)) {
    if (document->MemberCount() != 0 || !document->GetRoot().IsNull()) std::abort();
    return 0;
  }
  Walk(document->GetRoot(), 0);
  const Variant variant = document->GetRoot().ToVariant();

  // What we write must parse again and write the same way.
  mirova_ustring compact, pretty, again;
  document->ToString(compact);
  document->ToPrettyString(pretty);
  JsonDocument::Ptr reread(JsonDocument::Create());
  if (!reread->Parse(compact) || !reread->Parse(pretty)) std::abort();
  reread->ToString(again);
  if (again.Compare(compact) != 0) std::abort();

  // And the variant form goes back into JSON.
  JsonValue value = reread->CreateValue();
  value.SetVariant(variant);
  return 0;
}
