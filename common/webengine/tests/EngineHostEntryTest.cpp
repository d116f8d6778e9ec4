/*
 * Checks RelaySchemeRequest, which hands a page's scheme request to a library's handler and
 * collects the reply in a SchemeResponse. LibraryHandler plays the library: its address travels as
 * the untyped data pointer, and the static Request function notes the question and answers through
 * the reply callback before it returns. The tests look at both sides, what the library was asked
 * and what the page would get.
 */
#include "common/webengine/engine_host_entry.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace mirova::webengine {
namespace {

// A library's handler: answers with the header it is given, or refuses.
struct LibraryHandler {
  bool answers = true;
  const char* allowOrigin = nullptr;
  std::vector<std::pair<std::string, std::string>> asked;  // url, origin

  // A static function fits the plain callback type, so data must point to a live LibraryHandler.
  static bool Request(void* data, const char* url, const char* origin, VellomarSchemeReply reply, void* replyData) {
    auto& self = *static_cast<LibraryHandler*>(data);
    self.asked.emplace_back(url, origin);
    // The question is noted before the refusal, and reply is never called in that case.
    if (!self.answers) return false;
    const std::string body = "{\"count\":3}";
    // The body is a local string passed as pointer and length, so the receiver has to copy the
    // bytes before reply returns.
    reply(replyData, "application/json", body.data(), body.size(), self.allowOrigin);
    return true;
  }
};

using Headers = std::vector<std::pair<std::string, std::string>>;

TEST(EngineHostEntryTest, OnlyTheProgramsPagesReachTheLibrarysHandler) {
  struct Case {
    const char* origin;
    const char* allowOrigin;  // what the library answers with
    bool asked;
    Headers headers;
  };
  // The header appears only when the origin and the library's answer are the same client origin. A
  // "*" is dropped, not narrowed to the origin.
  const Case cases[] = {
      // The page's own requests carry no origin.
      {"", nullptr, true, {}},
      {"", "*", true, {}},
      {"client://welcome", "client://welcome", true, {{"Access-Control-Allow-Origin", "client://welcome"}}},
      // The library may not open the answer to anyone else.
      {"client://welcome", "*", true, {}},
      {"client://welcome", "http://127.0.0.1:8000", true, {}},
      {"client://welcome", nullptr, true, {}},
      // Pages elsewhere, and opaque ones, are never answered.
      {"http://127.0.0.1:8000", "http://127.0.0.1:8000", false, {}},
      {"https://example.com", "*", false, {}},
      {"null", "null", false, {}},
      {"file://", nullptr, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.origin);
    LibraryHandler library;
    library.allowOrigin = c.allowOrigin;
    const SchemeResponse response =
        RelaySchemeRequest(LibraryHandler::Request, &library, "client://welcome/recentFiles", c.origin);
    EXPECT_EQ(response.handled, c.asked);
    EXPECT_EQ(library.asked.size(), c.asked ? 1u : 0u);
    if (!c.asked) continue;
    // The origin reaches the library unchanged, and so does an empty one.
    EXPECT_EQ(library.asked[0], (std::pair<std::string, std::string>{"client://welcome/recentFiles", c.origin}));
    EXPECT_EQ(response.mimeType, "application/json");
    EXPECT_EQ(response.body, "{\"count\":3}");
    EXPECT_EQ(response.headers, c.headers);
  }
}

TEST(EngineHostEntryTest, ARefusingOrMissingHandlerFailsTheRequest) {
  LibraryHandler library;
  library.answers = false;
  EXPECT_FALSE(RelaySchemeRequest(LibraryHandler::Request, &library, "client://welcome/x", "").handled);
  EXPECT_EQ(library.asked.size(), 1u);
  // Without a handler the request fails in the same way as a refusal, and the null data pointer is
  // never used.
  EXPECT_FALSE(RelaySchemeRequest(nullptr, nullptr, "client://welcome/x", "").handled);
}

TEST(EngineHostEntryTest, NoTableWithoutTheProgramsWebKitEngine) {
  // Null is how a caller learns that there is no table, so the result has to be checked before
  // use.
  EXPECT_EQ(GetProgramWebEngineHost(), nullptr);
}

}  // namespace
}  // namespace mirova::webengine
