/*
 * Checks the translation between bridge messages and their GVariant form, both as a live body and
 * as raw bytes. Messages are encoded, decoded again under the same name and compared value by
 * value, so the two directions have to agree. The refusal tests skip the encoder: they hand the
 * decoder bodies written in GVariant text, or bytes damaged on purpose, and expect an empty
 * optional. Text that GVariant cannot hold as it stands is covered last.
 */
#include "common/webengine/process_message_codec.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "common/webengine/bridge_messages.h"
#include "common/webengine/testing/fake_browser.h"

namespace mirova::webengine {
namespace {

using mirova::utils::Variant;
using mirova::utils::VariantDictionary;
using mirova::utils::VariantVector;

// The type of each entry of an "av" body, comma-separated.
std::string EntryTypes(GVariant* body) {
  std::string types;
  for (size_t i = 0; i < g_variant_n_children(body); ++i) {
    // Each entry of an "av" is a variant box around the real value. Both getters return a new
    // reference, so the box and its content are each released below.
    GVariant* boxed = g_variant_get_child_value(body, i);
    GVariant* inner = g_variant_get_variant(boxed);
    types += (i == 0 ? "" : ",") + std::string(g_variant_get_type_string(inner));
    g_variant_unref(inner);
    g_variant_unref(boxed);
  }
  return types;
}

// Builds a body from GVariant text notation. Text that does not parse as "av" fails the test here,
// so a refusal seen later comes from the decoder and not from a typing slip in a table.
GVariant* Parse(const char* text) {
  GError* error = nullptr;
  GVariant* value = g_variant_parse(G_VARIANT_TYPE("av"), text, nullptr, nullptr, &error);
  EXPECT_EQ(error, nullptr) << (error ? error->message : "");
  if (error) g_error_free(error);
  return g_variant_ref_sink(value);
}

TEST(ProcessMessageCodecTest, EveryMessageHasItsExactBody) {
  VariantDictionary dictionary;
  dictionary[u"a"] = 1;
  struct Case {
    ProcessMessage message;
    std::string types;
  };
  // The expected string shows the wire type picked for each kind of value. In the call message the
  // null goes as "mv", the list as "av" and the dictionary as "a{sv}", after four ints, a bool, a
  // string and a double.
  const Case cases[] = {
      {{kSetupActionsMessage, {}}, ""},
      {{kAddMessage, {u"echo", u"openExternalUrl"}}, "s,s"},
      {{kCallMessage, {7, -2, 3, 4, true, u"echo", 1.5, Variant(), VariantVector{1}, dictionary}},
       "i,i,i,i,b,s,d,mv,av,a{sv}"},
      {{kCancelMessage, {2}}, "i"},
      {{kCompletedMessage, {1, 2, u"[1,2]"}}, "i,i,s"},
      {{kProgressMessage, {1, 2, 50}}, "i,i,i"},
      {{kRequestDomParsingMessage, {u"id", u"value"}}, "s,s"},
      {{kReplyDomParsingMessage, {u"text"}}, "s"},
      {{kFocusedNodeChangedMessage, {false}}, "b"},
      {{kConsoleMessage, {u"x", u"client://page/", 3}}, "s,s,i"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message.name);
    GVariant* body = ProcessMessageCodec::EncodeBody(c.message);
    // The container is "av" even for a message without arguments, whose list of entry types is
    // then empty.
    EXPECT_STREQ(g_variant_get_type_string(body), "av");
    EXPECT_EQ(EntryTypes(body), c.types);
    const std::optional<ProcessMessage> decoded = ProcessMessageCodec::DecodeBody(c.message.name, body);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_TRUE(testing::SameValues(decoded->arguments, c.message.arguments));
    g_variant_unref(body);
  }
}

TEST(ProcessMessageCodecTest, RoundTripsEveryKindNested) {
  VariantDictionary inner;
  inner[u"n"] = Variant();
  // The list mixes the kinds that are easiest to lose: the smallest int, text beyond ASCII with a
  // character outside the 16-bit range, and an empty list, whose element type cannot be inferred
  // from its content.
  inner[u"list"] = VariantVector{true, -2147483647 - 1, 0.25, u"caf\u00e9 \U0001F600", VariantVector{}};
  VariantDictionary outer;
  outer[u""] = inner;
  outer[u"x"] = VariantVector{inner, VariantDictionary{}};
  const ProcessMessage message{kCallMessage, {0, 0, 1, 1, false, u"n", outer, VariantVector{outer}}};
  const std::vector<uint8_t> bytes = ProcessMessageCodec::Serialize(message);
  // The name is passed again because the decoder checks the bytes against the layout of that
  // message.
  const std::optional<ProcessMessage> decoded = ProcessMessageCodec::Deserialize(kCallMessage, bytes.data(), bytes.size());
  ASSERT_TRUE(decoded.has_value());
  EXPECT_TRUE(testing::SameValues(decoded->arguments, message.arguments));
}

TEST(ProcessMessageCodecTest, KindsTheBridgeDoesNotCarryGoAsNull) {
  // The 64-bit integer and the float have no wire form here. They arrive as nulls in their old
  // positions, so the list keeps its length and the string after them stays at index 2.
  const ProcessMessage message{kCompletedMessage, {1, 2, VariantVector{Variant(int64_t{5}), Variant(1.5f), u"s"}}};
  GVariant* body = ProcessMessageCodec::EncodeBody(message);
  const std::optional<ProcessMessage> decoded = ProcessMessageCodec::DecodeBody(kCompletedMessage, body);
  g_variant_unref(body);
  ASSERT_TRUE(decoded.has_value());
  EXPECT_TRUE(testing::SameValue(decoded->arguments[2], VariantVector{Variant(), Variant(), u"s"}));
}

TEST(ProcessMessageCodecTest, RefusesBodiesThatDoNotFitTheirMessage) {
  struct Case {
    const char* name;
    const char* body;
  };
  const Case cases[] = {
      {"ActionRouter.Unknown", "@av []"},
      {kCallMessage, "[<0>, <0>, <1>, <2>]"},                      // too few entries
      {kCallMessage, "[<0>, <0>, <1>, <2>, <3>]"},                 // progress flag not a bool
      {kCallMessage, "[<0>, <int64 0>, <1>, <2>, <true>]"},        // 64-bit frame half
      {kCallMessage, "[<0>, <0>, <1>, <2>, <true>, <5>]"},         // name not a string
      {kCallMessage, "[<0>, <0>, <1>, <2>, <true>, <'a'>, <uint32 1>]"},
      {kCallMessage, "[<0>, <0>, <1>, <2>, <true>, <'a'>, <@mv <1>>]"},  // only an empty maybe is null
      {kCallMessage, "[<0>, <0>, <1>, <2>, <true>, <'a'>, <@a{si} {'k': 1}>]"},
      {kCancelMessage, "@av []"},
      {kCancelMessage, "[<1>, <2>]"},                              // more than the layout
      {kAddMessage, "[<'a'>, <1>]"},
      {kSetupActionsMessage, "[<1>]"},
      {kCompletedMessage, "[<1>, <2>, <(1, 2)>]"},
      {kProgressMessage, "[<1>, <2>, <2.5>]"},
      {kRequestDomParsingMessage, "[<'id'>]"},
      {kReplyDomParsingMessage, "[<true>]"},
      {kFocusedNodeChangedMessage, "[<'yes'>]"},
      {kConsoleMessage, "[<'x'>, <'s'>]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.body);
    GVariant* body = Parse(c.body);
    EXPECT_FALSE(ProcessMessageCodec::DecodeBody(c.name, body).has_value());
    g_variant_unref(body);
  }
  // A new GVariant starts with a floating reference; sinking it makes the test the owner, so the
  // unref below frees it.
  GVariant* notAList = g_variant_ref_sink(g_variant_new_string("x"));
  EXPECT_FALSE(ProcessMessageCodec::DecodeBody(kReplyDomParsingMessage, notAList).has_value());
  g_variant_unref(notAList);
  EXPECT_FALSE(ProcessMessageCodec::DecodeBody(kReplyDomParsingMessage, nullptr).has_value());
}

TEST(ProcessMessageCodecTest, RefusesDamagedBytesAndDeepNesting) {
  const std::vector<uint8_t> bytes = ProcessMessageCodec::Serialize({kReplyDomParsingMessage, {u"text"}});
  // Cut short, the offsets point outside the body.
  EXPECT_FALSE(ProcessMessageCodec::Deserialize(kReplyDomParsingMessage, bytes.data(), bytes.size() - 2));
  std::vector<uint8_t> invalidUtf8 = bytes;
  // The byte 0xFF cannot occur in UTF-8, so one changed byte is enough to make the text invalid
  // while the length stays right.
  invalidUtf8[0] = 0xFF;
  EXPECT_FALSE(ProcessMessageCodec::Deserialize(kReplyDomParsingMessage, invalidUtf8.data(), invalidUtf8.size()));
  EXPECT_FALSE(ProcessMessageCodec::Deserialize(kReplyDomParsingMessage, nullptr, 0));

  // A list inside a list, `depth` values deep, as the completion's result.
  auto nested = [](int depth) {
    // The depth counts the innermost value too: 1 gives "<1>", 2 gives "<[<1>]>" and 3 gives
    // "<[<[<1>]>]>".
    std::string value = "<1>";
    for (int i = 1; i < depth; ++i) value = "<[" + value + "]>";
    return Parse(("[<1>, <2>, " + value + "]").c_str());
  };
  // The limit itself is still accepted and one level more is refused, which fixes the boundary on
  // both sides.
  GVariant* deepest = nested(ProcessMessageCodec::kMaxDepth);
  EXPECT_TRUE(ProcessMessageCodec::DecodeBody(kCompletedMessage, deepest).has_value());
  g_variant_unref(deepest);
  GVariant* tooDeep = nested(ProcessMessageCodec::kMaxDepth + 1);
  EXPECT_FALSE(ProcessMessageCodec::DecodeBody(kCompletedMessage, tooDeep).has_value());
  g_variant_unref(tooDeep);
}

TEST(ProcessMessageCodecTest, TextWithNulOrLoneSurrogatesStillEncodes) {
  const char16_t units[] = {u'a', 0xD800, u'b', 0, u'c'};
  // The explicit length keeps the NUL and the "c" after it in the text; without it the text could
  // end at the NUL.
  const mirova::utils::mirova_ustring text(units, 5);
  const std::vector<uint8_t> bytes = ProcessMessageCodec::Serialize({kReplyDomParsingMessage, {text}});
  const std::optional<ProcessMessage> decoded =
      ProcessMessageCodec::Deserialize(kReplyDomParsingMessage, bytes.data(), bytes.size());
  ASSERT_TRUE(decoded.has_value());
  // A GVariant string is valid UTF-8 and ends at its first NUL, so the "c" cannot arrive. What
  // becomes of the lone surrogate is left open; the test asks just for a decodable message that
  // starts with "a".
  const std::string utf8 = decoded->arguments[0].GetString().ToUtf8();
  EXPECT_EQ(utf8.front(), 'a');
  EXPECT_EQ(utf8.find('c'), std::string::npos);
}

}  // namespace
}  // namespace mirova::webengine
