/*
 * Runs a table of texts as they stand after a key press through NormalizeBracketedValue and checks
 * both the rewritten text and the returned flag.
 */
#include "viewer/view/bracketed_value.h"

#include <gtest/gtest.h>

namespace {

TEST(NormalizeBracketedValue, KeepsOneBracketPairRoundTheTypedValue) {
  struct Case {
    const char16_t* open;
    const char16_t* close;
    int key;
    const char16_t* text;
    bool changed;
    const char16_t* result;
  };
  // Key 8 is backspace, which turns [12] into [1] and a lone bracket into nothing. Other brackets
  // than the given pair leave the text alone.
  const Case cases[] = {
      {u"[", u"]", '2', u"[12", true, u"[12]"},
      {u"[", u"]", '3', u"[12]3", true, u"[123]"},
      {u"[", u"]", 8, u"[12]", true, u"[1]"},
      {u"[", u"]", 8, u"[", true, u""},
      {u"[", u"]", '2', u"12", false, u"12"},
      {u"[", u"]", '5', u"<5", false, u"<5"},
      {u"<", u">", '5', u"<5", true, u"<5>"},
      {u"[", u"]", '1', u"", false, u""},
      {u"[", u"]", '4', u"[[1]]4]", true, u"[14]"},
  };
  for (const Case& c : cases) {
    mirova::utils::mirova_ustring text(c.text);
    SCOPED_TRACE(text.ToUtf8());
    EXPECT_EQ(NormalizeBracketedValue(c.open, c.close, c.key, text), c.changed);
    EXPECT_EQ(text, c.result);
  }
}

}  // namespace
