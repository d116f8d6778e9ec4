/*
 * Checks how a request to a custom scheme becomes a JSON response. A stub handler is wrapped in a
 * factory, Create is called with a scheme, an address and the asking page's origin, and the
 * response is compared field by field. The cases cover the JSON text for different kinds of value,
 * the refusal of other schemes before the handler runs, and the cross-origin header that depends
 * on the trusted list.
 */
#include "frontkit/custom_scheme_handler.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>

namespace {

using mirova::utils::mirova_ustring;
using mirova::utils::Variant;
using mirova::webengine::CustomSchemeHandler;
using mirova::webengine::CustomSchemeHandlerFactory;
using mirova::webengine::TrustedOrigins;

// Answers a fixed value and remembers the address it was asked for.
class FixedHandler : public CustomSchemeHandler {
 public:
  explicit FixedHandler(Variant value) : value_(std::move(value)) { schemeName = u"client"; }
  Variant HandleRequest(const mirova_ustring& url) override {
    lastUrl = url.ToUtf8();
    return value_;
  }
  std::string lastUrl;

 private:
  Variant value_;
};

// The factory owns the stub, so a test that wants to read lastUrl builds its own factory and keeps
// a reference.
CustomSchemeHandlerFactory Factory(Variant value, const TrustedOrigins* trusted = nullptr) {
  return CustomSchemeHandlerFactory(std::make_unique<FixedHandler>(std::move(value)), trusted);
}

TEST(CustomSchemeHandlerTest, AnswersTheDataAsJson) {
  mirova::utils::VariantDictionary files;
  files[mirova_ustring(u"count")] = Variant(2);
  files[mirova_ustring(u"names")] = Variant(mirova::utils::VariantVector{Variant(u"a.skp"), Variant(u"b\u00E9.skp")});
  struct Case {
    Variant value;
    const char* body;
  };
  const Case cases[] = {
      {Variant(), "null"},
      {Variant(12345678901234LL), "null"},  // no 64-bit kind in the engine
      {Variant(true), "true"},
      {Variant(-7), "-7"},
      {Variant(0.5), "0.5"},
      {Variant(u"x\"y"), R"("x\"y")"},
      {Variant(files), R"({"count":2,"names":["a.skp","bé.skp"]})"},
  };
  for (const Case& c : cases) {
    const auto response = Factory(c.value).Create("client", "client://recentFiles", "");
    EXPECT_TRUE(response.handled) << c.body;
    EXPECT_EQ(response.mimeType, "application/json");
    EXPECT_EQ(response.body, c.body);
    EXPECT_TRUE(response.headers.empty());
  }
}

TEST(CustomSchemeHandlerTest, OtherSchemesAreNotHandled) {
  auto handler = std::make_unique<FixedHandler>(Variant(1));
  // Taken before the move: the object stays where it is when the factory takes ownership, so
  // lastUrl can still be read.
  FixedHandler& seen = *handler;
  CustomSchemeHandlerFactory factory(std::move(handler), nullptr);
  EXPECT_FALSE(factory.Create("https", "https://example.com/", "").handled);
  // The scheme argument decides, not the address, so an empty scheme is refused although the
  // address starts with client.
  EXPECT_FALSE(factory.Create("", "client://x", "").handled);
  EXPECT_EQ(seen.lastUrl, "") << "the handler is not asked";
  EXPECT_TRUE(factory.Create("client", "client://recentFiles?n=3", "").handled);
  EXPECT_EQ(seen.lastUrl, "client://recentFiles?n=3");
}

TEST(CustomSchemeHandlerTest, OnlyTrustedPagesMayReadTheAnswer) {
  TrustedOrigins trusted;
  trusted.AddScheme("client");
  trusted.AddOrigin("https://welcome.example.com");
  const CustomSchemeHandlerFactory factory = Factory(Variant(1), &trusted);
  struct Case {
    const char* origin;
    bool allowed;
  };
  // A trusted scheme covers the pages under it, while a trusted origin must match in its scheme
  // too, so the http form of the welcome page is refused.
  const Case cases[] = {
      {"https://welcome.example.com", true}, {"client://home", true},      {"https://evil.example.net", false},
      {"http://welcome.example.com", false}, {"null", false},              {"", false},
  };
  for (const Case& c : cases) {
    const auto response = factory.Create("client", "client://recentFiles", c.origin);
    // An untrusted page's request is still handled; the missing header is what makes the browser
    // withhold the answer.
    ASSERT_TRUE(response.handled);
    if (c.allowed) {
      EXPECT_EQ(response.headers,
                (std::vector<std::pair<std::string, std::string>>{{"Access-Control-Allow-Origin", c.origin}}));
    } else {
      EXPECT_TRUE(response.headers.empty()) << c.origin;
    }
  }
}

}  // namespace
