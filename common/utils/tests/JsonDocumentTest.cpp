/*
 * Exercises a JSON document and the value handles that point into it: parsing, lookups, changes,
 * writing, and conversion to and from variants. Most tests parse a short text, read through
 * handles and compare the compact output with an expected string. Lookups that find nothing give a
 * shared null value, so chains of them need no checks in between. Adding a value moves it into its
 * parent, so nested content is built from the inside out. For numbers and for whole documents,
 * Python serves as the independent reference.
 */
#include "common/utils/json_document.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <sstream>
#include <string>

#include "testsupport/TestSupport.h"

namespace mirova::utils {
namespace {

// Returns the document even when parsing fails; its root is then null. Tests that care about the
// outcome pass ok, the others rely on their later checks.
JsonDocument::Ptr Parsed(const char* utf8, bool* ok = nullptr) {
  JsonDocument::Ptr document(JsonDocument::Create());
  const bool parsed = document->Parse(mirova_ustring(utf8));
  if (ok != nullptr) *ok = parsed;
  return document;
}

std::string Compact(const JsonDocument& document) {
  mirova_ustring text;
  document.ToString(text);
  return text.ToUtf8();
}

std::string Pretty(const JsonDocument& document) {
  mirova_ustring text;
  document.ToPrettyString(text);
  return text.ToUtf8();
}

TEST(JsonDocumentTest, ParseAcceptsOnlyObjectAndArrayRoots) {
  struct Case {
    std::string text;
    bool ok;
  };
  const Case cases[] = {
      {"{}", true},
      {"[]", true},
      {" \t\r\n{\"a\": [1, {\"b\": null}]} \r\n\t", true},
      {"[1, \"two\", 3.5, true, false, null]", true},
      {"", false},
      {"   ", false},
      {"5", false},
      {"\"text\"", false},
      {"true", false},
      {"null", false},
      {"{} x", false},
      {"{}{}", false},
      {"{\"a\":}", false},
      {"[1,]", false},
      {"{'a': 1}", false},
      {"// note\n{}", false},
      {"{\"a\": \"\\ud800\"}", false},  // an escape of an unpaired high surrogate
      {"[\"unterminated]", false},
      {std::string(100, '[') + std::string(100, ']'), true},
      {std::string(100000, '['), false},
      {std::string(100000, '[') + std::string(100000, ']'), false},  // refused as too deep
  };
  for (const Case& c : cases) {
    // Starts as the opposite of the expected result, so a flag that was left unset would fail the
    // check.
    bool ok = !c.ok;
    const JsonDocument::Ptr document = Parsed(c.text.c_str(), &ok);
    EXPECT_EQ(ok, c.ok) << c.text.substr(0, 60);
    if (!ok) {
      // A failed parse leaves no partial tree: the root is null, has no members and is written as
      // null, even if some of the text was read before the error.
      EXPECT_TRUE(document->GetRoot().IsNull());
      EXPECT_FALSE(document->HasMember(u"a"));
      EXPECT_EQ(document->MemberCount(), 0u);
      EXPECT_EQ(Compact(*document), "null");
      EXPECT_FALSE(document->GetParseError().empty()) << c.text.substr(0, 60);
    } else {
      EXPECT_EQ(document->GetParseError(), "");
    }
  }
}

TEST(JsonDocumentTest, ParseErrorSaysWhyAndWhere) {
  struct Case {
    std::string text;
    std::string error;
  };
  // Offsets count from 0: in the first text the closing brace, found where a name should be, is
  // character 8. The errors about the root and about the depth carry no offset.
  const Case cases[] = {
      {"{\"a\": 1,}", "Missing a name for object member. (offset 8)"},
      {"", "The document is empty. (offset 0)"},
      {"5", "The root is neither an object nor an array."},
      {std::string(600, '['), "Nesting deeper than 512 levels."},
  };
  for (const Case& c : cases) {
    const JsonDocument::Ptr document = Parsed(c.text.c_str());
    EXPECT_EQ(document->GetParseError(), c.error);
  }
  // A later success clears the reason.
  JsonDocument::Ptr document = Parsed("[");
  ASSERT_FALSE(document->GetParseError().empty());
  // Parses again on the same document that has just failed, which must work without making a new
  // one.
  ASSERT_TRUE(document->Parse(u"[]"));
  EXPECT_EQ(document->GetParseError(), "");
}

TEST(JsonDocumentTest, LookupsNeverFail) {
  const JsonDocument::Ptr document = Parsed(R"({"a": 1, "a": 2, "s": "x\u0000y", "list": [10, 20], "n": 7})");
  EXPECT_EQ((*document)[u"a"].GetInt(), 1) << "the first member of a name wins";
  EXPECT_EQ(document->GetRoot().ToVariant()[u"a"].AsInt32(), 1);
  EXPECT_EQ((*document)[u"s"].GetString().ToUtf8(), "x") << "a NUL ends the text";
  // Duplicates count: a, a, s, list and n make 5 members, which puts list at index 3.
  EXPECT_EQ(document->MemberCount(), 5u);
  EXPECT_EQ(document->GetMemberName(3).ToUtf8(), "list");
  EXPECT_EQ(document->GetMemberValue(3)[1u].GetInt(), 20);

  JsonValue& missing = (*document)[u"missing"];
  EXPECT_TRUE(missing.IsNull());
  EXPECT_FALSE(missing.IsObject() || missing.IsNumber() || missing.IsString() || missing.IsBool());
  EXPECT_TRUE(missing.GetString().empty());
  EXPECT_EQ(missing.GetInt(), 0);
  EXPECT_EQ(missing.GetDouble(), 0.0);
  EXPECT_EQ(missing.Size(), 0u);
  EXPECT_TRUE(missing[u"deeper"][3u].IsNull());
  // Both calls land on the null value that failed lookups share. If they changed it, every later
  // failed lookup would appear to find something.
  missing.SetInt(5);
  missing.SetObject();
  EXPECT_TRUE((*document)[u"other"].IsNull()) << "the shared null is never written";

  // Reading a value as another kind gives that kind's zero value.
  JsonValue& list = (*document)[u"list"];
  EXPECT_EQ(list.GetInt(), 0);
  EXPECT_TRUE(list.GetString().empty());
  EXPECT_EQ(list.MemberCount(), 0u);
  EXPECT_TRUE(list[2u].IsNull());
  EXPECT_TRUE(list.GetMemberName(0).empty());
  EXPECT_EQ((*document)[u"s"].Size(), 0u);
  // A number is not taken as a truth value: 7 reads as false, since it is not a bool.
  EXPECT_FALSE((*document)[u"n"].GetBool());
}

TEST(JsonDocumentTest, UncachedLookupsAndRemovingMembers) {
  const JsonDocument::Ptr document = Parsed(R"({"a": {"k": 1}, "b": 2, "a": 3, "c": [], "a": 4})");
  JsonValue& root = document->GetRoot();
  JsonValue a = root.Lookup(u"a");
  EXPECT_EQ(a.Lookup(u"k").GetInt(), 1) << "the first member of a name wins";
  EXPECT_TRUE(root.Lookup(u"missing").Lookup(u"k").IsNull());
  root.Lookup(u"missing").SetInt(5);
  EXPECT_FALSE(root.HasMember(u"missing")) << "the shared null is never written";
  // Lookup returns a handle by value, yet writing through it changes the document itself, as the
  // next line shows through operator[].
  root.Lookup(u"b").SetInt(20);
  EXPECT_EQ(root[u"b"].GetInt(), 20);

  // All three members named a go in one call, although a lookup would reach only the first.
  root.RemoveMember(u"a");
  EXPECT_EQ(Compact(*document), R"({"b":20,"c":[]})") << "every member of the name goes, the rest keep their order";
  root.RemoveMember(u"missing");
  root.Lookup(u"c").RemoveMember(u"b");  // not an object: nothing happens
  EXPECT_EQ(Compact(*document), R"({"b":20,"c":[]})");
}

TEST(JsonDocumentTest, NumberClassification) {
  struct Case {
    const char* text;
    bool isInt, isUint, isInt64, isUint64, isDouble;
    double value;
  };
  // An integer belongs to each integer kind whose range holds it. So 3000000000 is above the
  // int32_t limit of 2147483647 but fits the other three. A text with a fraction or an exponent is
  // a double even when its value is whole, as 1e2 is, and so is an integer too large for uint64_t.
  const Case cases[] = {
      {"5", true, true, true, true, false, 5},
      {"-5", true, false, true, false, false, -5},
      {"3000000000", false, true, true, true, false, 3e9},
      {"10000000000000000000", false, false, false, true, false, 1e19},
      {"-9223372036854775808", false, false, true, false, false, -9223372036854775808.0},
      {"100000000000000000000", false, false, false, false, true, 1e20},
      {"2.5", false, false, false, false, true, 2.5},
      {"1e2", false, false, false, false, true, 100},
  };
  for (const Case& c : cases) {
    const JsonDocument::Ptr document = Parsed((std::string("[") + c.text + "]").c_str());
    JsonValue& v = document->GetRoot()[0u];
    SCOPED_TRACE(c.text);
    EXPECT_TRUE(v.IsNumber());
    EXPECT_EQ(v.IsInt(), c.isInt);
    EXPECT_EQ(v.IsUint(), c.isUint);
    EXPECT_EQ(v.IsInt64(), c.isInt64);
    EXPECT_EQ(v.IsUint64(), c.isUint64);
    EXPECT_EQ(v.IsDouble(), c.isDouble);
    EXPECT_EQ(v.GetDouble(), c.value);
  }
  // Numbers read to the nearest double, so what is written reads back the same.
  for (const char* text : {"30000000372036854775809", "0.30000000000000004", "2.2250738585072014e-308", "1e23"}) {
    // Checks the value twice: as read from the text, and again after the document has been written
    // and parsed, so the writer must put out enough digits to find the same double.
    const JsonDocument::Ptr first = Parsed((std::string("[") + text + "]").c_str());
    EXPECT_EQ(first->GetRoot()[0u].GetDouble(), std::strtod(text, nullptr)) << text;
    mirova_ustring written;
    first->ToString(written);
    JsonDocument::Ptr second(JsonDocument::Create());
    ASSERT_TRUE(second->Parse(written));
    EXPECT_EQ(second->GetRoot()[0u].GetDouble(), std::strtod(text, nullptr)) << written.ToUtf8();
  }

  JsonDocument::Ptr document(JsonDocument::Create());
  JsonValue value = document->CreateValue();
  // Integer setters do not fix the kind: 7 set as unsigned still counts as an int because it fits.
  // SetDouble does fix it, so a 7 set that way is no int.
  value.SetUint(7);
  EXPECT_TRUE(value.IsInt());
  value.SetInt64(-7);
  EXPECT_TRUE(value.IsInt());
  value.SetDouble(7);
  EXPECT_TRUE(value.IsDouble());
  EXPECT_FALSE(value.IsInt());
}

// Python's float() reads a text to the nearest double; ours must agree on
// every kind of number text, zeros with large exponents and numbers at the
// ends of the double range among them.
TEST(JsonDocumentTest, NumbersReadAsPythonReadsThem) {
  // Among these are values that round to zero or to the smallest subnormal, a tie at 2^53 + 1, and
  // integers just outside the 32-bit and 64-bit ranges.
  const char* const texts[] = {
      "0e-30", "-0e-30", "0e300", "0.0e-25", "-0.0", "0.000000e-100", "1e-400", "-1e-400",
      "4.9406564584124654e-324", "2.4703282292062327e-324", "2.2250738585072011e-308", "1.7976931348623157e308",
      "0.1", "123456789012345678901234567890", "9007199254740993", "1.00000000000000011102230246251565404236316680908203125",
      "-2147483649", "-9223372036854775809", "18446744073709551616", "7e22", "7e-22", "1E+2"};
  std::string batch;
  for (const char* text : texts) batch += std::string(text) + "\n";
  // One Python run handles the whole batch and prints one line per text in the same order. The
  // hexadecimal form gives the bits of the double exactly, so no decimal rounding gets into the
  // comparison.
  const auto python = testing::RunPython(
      "import sys\nfor line in sys.stdin.read().split():\n    print(float(line).hex())\n", batch);
  ASSERT_TRUE(python.has_value());
  std::istringstream expected(*python);
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    std::string hex;
    ASSERT_TRUE(std::getline(expected, hex));
    bool ok = false;
    const JsonDocument::Ptr document = Parsed((std::string("[") + text + "]").c_str(), &ok);
    ASSERT_TRUE(ok);
    const double read = document->GetRoot()[0u].GetDouble();
    EXPECT_EQ(read, std::strtod(hex.c_str(), nullptr)) << hex;
    // Negative and positive zero compare equal, so the sign needs a check of its own, for -0e-30
    // and -1e-400 among others.
    EXPECT_EQ(std::signbit(read), hex[0] == '-');
  }
  // Beyond the largest double is an error, as before.
  const std::string tooLarge[] = {"1e309", "-2e400", "1.8e308", "2" + std::string(308, '0'), "-0.2e310"};
  // Unlike 1e-400, which is accepted as zero, a number that is too large fails the whole parse.
  // The size counts, not the look of the exponent: -0.2e310 is -2e309, and a 2 with 308 zeros has
  // no exponent at all.
  for (const std::string& text : tooLarge) {
    bool ok = true;
    Parsed(("[" + text + "]").c_str(), &ok);
    EXPECT_FALSE(ok) << text;
  }
}

TEST(JsonDocumentTest, WritersKeepInsertionOrder) {
  JsonDocument::Ptr document(JsonDocument::Create());
  mirova_ustring text;
  // A new document is written as an empty object, with no need to call SetObject on its root
  // first.
  document->ToPrettyString(text);
  EXPECT_EQ(text.ToUtf8(), "{}");

  JsonValue b = document->CreateValue();
  b.SetInt(1);
  // The value is empty after this call, so whatever belongs inside it has to be set before it is
  // added. That is why the list below is filled before it goes into a, and a before it goes into
  // the document.
  document->AddMember(u"b", b);
  EXPECT_TRUE(b.IsNull()) << "adding moves the value";
  JsonValue a = document->CreateValue();
  a.SetObject();
  JsonValue list = document->CreateValue();
  list.SetArray();
  for (const char16_t* item : {u"x", u"caf\u00E9", u"q\"\\\n"}) {
    JsonValue element = document->CreateValue();
    element.SetString(item);
    list.PushBack(element);
  }
  a.AddMember(u"list", list);
  JsonValue empty = document->CreateValue();
  empty.SetArray();
  a.AddMember(u"empty", empty);
  JsonValue number = document->CreateValue();
  number.SetDouble(0.1);
  a.AddMember(u"n", number);
  document->AddMember(u"a", a);
  JsonValue nan = document->CreateValue();
  // JSON has no spelling for NaN, so the writer puts null in its place and the output can still be
  // parsed.
  nan.SetDouble(std::numeric_limits<double>::quiet_NaN());
  document->AddMember(u"nan", nan);

  EXPECT_EQ(Compact(*document),
            "{\"b\":1,\"a\":{\"list\":[\"x\",\"caf\xC3\xA9\",\"q\\\"\\\\\\n\"],\"empty\":[],\"n\":0.1},\"nan\":null}");
  // The pretty form indents by 4 spaces per level, keeps an empty array on one line and ends
  // without a line break. In both forms the accented letter is written as its two UTF-8 bytes,
  // while quotes, backslashes and line breaks are escaped.
  EXPECT_EQ(Pretty(*document),
            "{\n"
            "    \"b\": 1,\n"
            "    \"a\": {\n"
            "        \"list\": [\n"
            "            \"x\",\n"
            "            \"caf\xC3\xA9\",\n"
            "            \"q\\\"\\\\\\n\"\n"
            "        ],\n"
            "        \"empty\": [],\n"
            "        \"n\": 0.1\n"
            "    },\n"
            "    \"nan\": null\n"
            "}");

  JsonDocument::Ptr single(JsonDocument::Create());
  JsonValue k = single->CreateValue();
  k.SetInt(1);
  single->AddMember(u"k", k);
  EXPECT_EQ(Pretty(*single), "{\n    \"k\": 1\n}");
}

TEST(JsonDocumentTest, JsonToVariant) {
  struct Case {
    const char* json;
    Variant::Type type;
    int64_t asInt64;
  };
  // An integer that fits 32 bits, signed or unsigned, becomes a 32-bit variant with the same bits:
  // 3000000000 - 4294967296 = -1294967296. Larger ones become 64-bit, and there
  // 10000000000000000000 wraps to a negative number in the same way.
  const Case cases[] = {
      {"3000000000", Variant::kInt32, -1294967296},
      {"-1", Variant::kInt32, -1},
      {"7", Variant::kInt32, 7},
      {"5000000000", Variant::kInt64, 5000000000},
      {"-5000000000", Variant::kInt64, -5000000000},
      {"10000000000000000000", Variant::kInt64, static_cast<int64_t>(10000000000000000000ull)},
      {"2.5", Variant::kDouble, 2},
      {"true", Variant::kBool, 0},
      {"\"x\"", Variant::kString, 0},
      {"null", Variant::kEmpty, 0},
      {"[1, 2]", Variant::kVector, 0},
      {"{\"k\": 1}", Variant::kDictionary, 0},
  };
  for (const Case& c : cases) {
    const JsonDocument::Ptr document = Parsed((std::string("[") + c.json + "]").c_str());
    const Variant v = document->GetRoot()[0u].ToVariant();
    EXPECT_EQ(v.GetType(), c.type) << c.json;
    // Only the number kinds are compared by value; the zeros in the other rows of the table are
    // not checked. For 2.5 the integer reading is cut to 2.
    if (c.type == Variant::kInt32 || c.type == Variant::kInt64 || c.type == Variant::kDouble) {
      EXPECT_EQ(v.AsInt64(), c.asInt64) << c.json;
    }
  }
  const JsonDocument::Ptr document = Parsed(R"({"z": [1, "x", {"y": false}], "a": "b"})");
  const Variant v = document->GetRoot().ToVariant();
  EXPECT_EQ(v[u"a"].GetString().ToUtf8(), "b");
  EXPECT_EQ(v[u"z"][1].GetString().ToUtf8(), "x");
  EXPECT_EQ(v[u"z"][2][u"y"].GetType(), Variant::kBool);
}

TEST(JsonDocumentTest, VariantToJson) {
  struct Case {
    const char* name;
    Variant variant;
    const char* json;  // of the value inside an array; null: left as it was (null)
  };
  // b is set first, yet the expected text begins with a: the members of a variant dictionary do
  // not come out in the order they were added, as those of a JSON object do.
  VariantDictionary dictionary;
  dictionary[u"b"] = Variant(int32_t{2});
  dictionary[u"a"] = Variant(u"x");
  // The colour is written as a signed 32-bit number: 0xFF000001 is 4278190081, and taking away
  // 4294967296 gives -16777215.
  const Case cases[] = {
      {"empty", Variant(), "null"},
      {"bool", Variant(true), "true"},
      {"int8", Variant(int8_t{-3}), "-3"},
      {"int16", Variant(int16_t{300}), "300"},
      {"int32", Variant(int32_t{-70000}), "-70000"},
      {"colour", Variant(CColor(0xFF000001u)), "-16777215"},
      {"int64", Variant(5000000000LL), "5000000000"},
      {"float", Variant(0.5f), "0.5"},
      {"double", Variant(2.25), "2.25"},
      {"text", Variant(u"t\u00E9"), "\"t\xC3\xA9\""},
      {"time", Variant(Time(12345)), nullptr},
      {"pairs", Variant(VariantKeyValuePairs{{u"k", Variant(1)}}), nullptr},
      {"list", Variant(VariantVector{Variant(int32_t{1}), Variant(u"x"), Variant(true)}), "[1,\"x\",true]"},
      {"dictionary", Variant(dictionary), "{\"a\":\"x\",\"b\":2}"},
  };
  for (const Case& c : cases) {
    JsonDocument::Ptr document(JsonDocument::Create());
    JsonValue value = document->CreateValue();
    value.SetVariant(c.variant);
    // Times and key-value pairs have no JSON form here, so SetVariant leaves the new value as null
    // instead of failing.
    if (c.json == nullptr) {
      EXPECT_TRUE(value.IsNull()) << c.name;
      continue;
    }
    JsonValue& root = document->GetRoot();
    root.SetArray();
    root.PushBack(value);
    EXPECT_EQ(Compact(*document), std::string("[") + c.json + "]") << c.name;
  }
}

TEST(JsonDocumentTest, HandlesAcrossAReparse) {
  JsonDocument::Ptr document = Parsed(R"({"old": "first"})");
  JsonValue& root = document->GetRoot();
  // Both references are taken before the second parse and used after it. The root handle follows
  // the document, while the member handle stays with the tree it came from, whose text must
  // therefore stay alive.
  JsonValue& old = (*document)[u"old"];
  ASSERT_TRUE(document->Parse(u"{\"new\": 2}"));
  EXPECT_EQ(root[u"new"].GetInt(), 2) << "a root handle sees the new root";
  EXPECT_EQ(old.GetString().ToUtf8(), "first") << "a member handle keeps the old tree";
  EXPECT_FALSE(document->HasMember(u"old"));

  // Moving a handle leaves the source reading its value without owning it.
  JsonValue owner = document->CreateValue();
  owner.SetString(u"kept");
  JsonValue taker(std::move(owner));
  EXPECT_EQ(owner.GetString().ToUtf8(), "kept");
  JsonValue assigned;
  assigned = std::move(taker);
  EXPECT_EQ(assigned.GetString().ToUtf8(), "kept");
  // Destroying a null pointer is allowed and does nothing.
  JsonDocument::Destroy(nullptr);
}

// Python's json module is the independent reader and writer.
TEST(JsonDocumentTest, RoundTripsWithPython) {
  const std::string script = R"PY(
import json, sys
doc = {"name": "Caf\u00e9 \u4e2d\u6587 \U0001F600", "escapes": "tab\t quote\" slash\\ nl\n ctl\u0001",
       "numbers": [0, -1, 3000000000, 9007199254740993, 2.5, 0.1, -123.456, 1e20],
       "nested": {"empty": {}, "list": [], "deep": [[[{"x": None}]]]}, "flags": [True, False]}
print(json.dumps(doc, ensure_ascii=False))
)PY";
  const auto generated = testing::RunPython(script);
  ASSERT_TRUE(generated.has_value());
  bool ok = false;
  const JsonDocument::Ptr document = Parsed(generated->c_str(), &ok);
  ASSERT_TRUE(ok);
  EXPECT_EQ((*document)[u"name"].GetString(), mirova_ustring(u"Caf\u00E9 \u4E2D\u6587 \U0001F600"));

  // Python reads our compact and pretty output back as the same data.
  const std::string check = R"PY(
import json, sys
original, compact, pretty = sys.stdin.read().split("\x1e")
a = json.loads(original)
print(json.loads(compact) == a and json.loads(pretty) == a)
)PY";
  const std::string pretty = Pretty(*document);
  // The three texts travel in one input, split at the character 0x1E. JSON has to escape control
  // characters inside strings, so the separator cannot turn up in the texts themselves.
  const auto verdict = testing::RunPython(check, *generated + "\x1e" + Compact(*document) + "\x1e" + pretty);
  ASSERT_TRUE(verdict.has_value());
  EXPECT_EQ(*verdict, "True\n");

  // Where the spelling agrees, the pretty form is byte for byte Python's indent=4.
  JsonDocument::Ptr built(JsonDocument::Create());
  JsonValue list = built->CreateValue();
  // The values are ones that both writers spell alike, such as 2.5 and null, so that the outputs
  // can be compared as plain text.
  list.SetVariant(Variant(VariantVector{Variant(1), Variant(u"\u00E9"), Variant(2.5), Variant(false), Variant()}));
  built->AddMember(u"list", list);
  JsonValue object = built->CreateValue();
  object.SetObject();
  built->AddMember(u"empty", object);
  // Python reads our compact text and prints it again, keeping the order of the members. The empty
  // end matters: print would otherwise add a line break that our pretty form does not have.
  const auto python = testing::RunPython(
      "import json, sys\nprint(json.dumps(json.loads(sys.stdin.read()), indent=4, ensure_ascii=False), end='')\n",
      Compact(*built));
  ASSERT_TRUE(python.has_value());
  EXPECT_EQ(Pretty(*built), *python);
}

}  // namespace
}  // namespace mirova::utils
