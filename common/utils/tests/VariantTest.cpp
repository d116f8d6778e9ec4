/*
 * Exercises Variant from construction through comparison, numeric conversion, typed access and
 * ownership. Most rules sit in local tables of cases: a loop runs each row through one getter or
 * operator and prints the held kind on failure. Later tests depend on what the earlier ones pin
 * down, since they use equality and element access to judge copies and assignments. The ownership
 * tests also look at the reference count of shared text, so the order in which variants are made,
 * assigned and destroyed matters there.
 */
#include "common/utils/variant.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <functional>
#include <limits>
#include <string>

namespace mirova::utils {
namespace {

// NaN compares unequal to everything, itself included, so rows using it check equality through a
// table flag and conversions through printed text.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Builds a fresh list on each call, so a result can be compared with a list that shares no
// container with it. The valid indices are 0 to 2, and the middle element is the text that the
// sharing checks look at.
VariantVector ThreeElements() { return {Variant(1), Variant(mirova_ustring(u"two")), Variant(3.0)}; }

TEST(VariantTest, KindsOfConstruction) {
  struct Case {
    Variant value;
    Variant::Type type;
  };
  // The argument's C++ type alone picks the kind. Signed and unsigned integers of one width share
  // a kind, and a CColor is held as a 32-bit integer, so the kind cannot tell a colour from a
  // number.
  const Case cases[] = {
      {Variant(), Variant::kEmpty},
      {Variant(true), Variant::kBool},
      {Variant(std::uint8_t{200}), Variant::kInt8},
      {Variant(std::int16_t{-5}), Variant::kInt16},
      {Variant(4000000000u), Variant::kInt32},
      {Variant(CColor::kRed), Variant::kInt32},
      {Variant(std::uint64_t{1}), Variant::kInt64},
      {Variant(1LL), Variant::kInt64},
      {Variant(1.5f), Variant::kFloat},
      {Variant(1.5), Variant::kDouble},
      {Variant(u"text"), Variant::kString},
      {Variant("text"), Variant::kString},
      {Variant(Time(5)), Variant::kTime},
      {Variant(ThreeElements()), Variant::kVector},
      {Variant(VariantDictionary{{u"a", Variant(1)}}), Variant::kDictionary},
      {Variant(AnalyticsPropertyVector{{u"a", Variant(1)}}), Variant::kKeyValuePairs},
  };
  for (const Case& c : cases) EXPECT_EQ(c.value.GetType(), c.type);

  // Unsigned values keep their bits under the signed kind.
  const Variant big(4000000000u);
  // 4000000000 - 4294967296 = -294967296, the same 32 bits read as signed.
  EXPECT_EQ(big.AsInt32(), -294967296);
  // The getter converts the stored signed number and not its bits: a negative value clamps to 0,
  // so 4000000000 does not come back.
  EXPECT_EQ(big.AsUInt32(), 0u);
  // 200 is held as 200 - 256 = -56, and widening to 16 bits keeps that sign.
  EXPECT_EQ(Variant(std::uint8_t{200}).AsInt16(), -56);
}

TEST(VariantTest, Equality) {
  struct Case {
    Variant a, b;
    bool equal;
  };
  // Two empty variants are unequal, and this carries into containers: lists that each hold one
  // empty element differ too. Dictionaries ignore the order of insertion, while key-value pairs
  // compare in order and may repeat a key. The colour row fixes the layout: the first component is
  // the lowest byte, so (1, 2, 3, 4) equals 0x04030201.
  const Case cases[] = {
      {Variant(), Variant(), false},
      {Variant(kNaN), Variant(kNaN), false},
      {Variant(0.0), Variant(-0.0), true},
      {Variant(1), Variant(1LL), false},  // kinds never mix
      {Variant(CColor(1, 2, 3, 4)), Variant(static_cast<std::int32_t>(0x04030201)), true},
      {Variant(u"same"), Variant(u"same"), true},  // two holders, same text
      {Variant(u"same"), Variant(u"Same"), false},
      {Variant(Time(7)), Variant(Time(7)), true},
      {Variant(ThreeElements()), Variant(ThreeElements()), true},
      {Variant(VariantVector{Variant()}), Variant(VariantVector{Variant()}), false},
      {Variant(VariantDictionary{{u"a", Variant(1)}, {u"b", Variant(2)}}),
       Variant(VariantDictionary{{u"b", Variant(2)}, {u"a", Variant(1)}}), true},
      {Variant(VariantKeyValuePairs{{u"a", Variant(1)}, {u"b", Variant(2)}}),
       Variant(VariantKeyValuePairs{{u"b", Variant(2)}, {u"a", Variant(1)}}), false},
      {Variant(VariantKeyValuePairs{{u"a", Variant(1)}, {u"a", Variant(1)}}),
       Variant(VariantKeyValuePairs{{u"a", Variant(1)}, {u"a", Variant(1)}}), true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.a == c.b, c.equal) << c.a.GetType();
  }
  const Variant nan(kNaN);
  // A copy holds the same NaN and still differs, so equality must not take a shortcut for
  // identical contents.
  EXPECT_FALSE(nan == Variant(nan));
  // Reading works in the other direction as well: a plain 32-bit integer can be taken as a colour.
  EXPECT_EQ(Variant(CColor(1, 2, 3, 4)).GetColor(), Variant(static_cast<std::int32_t>(0x04030201)).GetColor());
}

// One row per conversion: the getter's result printed as a number.
TEST(VariantTest, SaturatingConversions) {
  using Getter = std::function<std::string(const Variant&)>;
  // std::to_string has no overload for the 8-bit types, so they are promoted to int and print as
  // digits instead of characters. The table below refers to these getters by reference, so they
  // have to outlive it.
  const Getter i8 = [](const Variant& v) { return std::to_string(v.AsInt8()); };
  const Getter u8 = [](const Variant& v) { return std::to_string(v.AsUInt8()); };
  const Getter i16 = [](const Variant& v) { return std::to_string(v.AsInt16()); };
  const Getter u16 = [](const Variant& v) { return std::to_string(v.AsUInt16()); };
  const Getter i32 = [](const Variant& v) { return std::to_string(v.AsInt32()); };
  const Getter u32 = [](const Variant& v) { return std::to_string(v.AsUInt32()); };
  const Getter i64 = [](const Variant& v) { return std::to_string(v.AsInt64()); };
  const Getter u64 = [](const Variant& v) { return std::to_string(v.AsUInt64()); };
  struct Case {
    Variant value;
    const Getter& getter;
    const char* want;
  };
  // Conversion drops the fraction towards zero and then clamps: 127.9 gives 127, -128.9 gives
  // -128, and -129.0 is held at -128. The odd-looking floating values are neighbours of a bound:
  // 9223372036854774784 is the largest double below 2^63, and 18446742974197923840 the largest
  // float below 2^64. For NaN the 64-bit pattern has just its top bit set, so its low 8, 16 or 32
  // bits are 0, which is what the narrow rows expect.
  const Case cases[] = {
      // The examples that define the rules.
      {Variant(-200), i8, "-128"},
      {Variant(300.0), i8, "127"},
      {Variant(127.9), i8, "127"},
      {Variant(-3.7f), i8, "-3"},
      {Variant(std::int16_t{-5}), i8, "-5"},
      {Variant(std::int8_t{-1}), i32, "-1"},
      {Variant(std::int16_t{-1}), u16, "0"},
      {Variant(70000), u16, "65535"},
      {Variant(1e19), u64, "10000000000000000000"},
      {Variant(2e19), u64, "18446744073709551615"},
      // Integer sources at and beyond each bound.
      {Variant(-129), i8, "-128"},
      {Variant(-128), i8, "-128"},
      {Variant(127), i8, "127"},
      {Variant(128), i8, "127"},
      {Variant(255), u8, "255"},
      {Variant(256), u8, "255"},
      {Variant(-1), u8, "0"},
      {Variant(-32769), i16, "-32768"},
      {Variant(32768), i16, "32767"},
      {Variant(65536), u16, "65535"},
      {Variant(INT64_MIN), i32, "-2147483648"},
      {Variant(std::int64_t{2147483648}), i32, "2147483647"},
      {Variant(std::int64_t{4294967296}), u32, "4294967295"},
      {Variant(std::int64_t{-1}), u32, "0"},
      {Variant(INT64_MIN), i64, "-9223372036854775808"},
      {Variant(INT64_MAX), u64, "9223372036854775807"},
      {Variant(std::int64_t{-1}), u64, "0"},
      // Floating sources: the first value that saturates, the last that does not.
      {Variant(128.0), i8, "127"},
      {Variant(-128.9), i8, "-128"},
      {Variant(-129.0), i8, "-128"},
      {Variant(255.99), u8, "255"},
      {Variant(256.0f), u8, "255"},
      {Variant(-0.5), u8, "0"},
      {Variant(32767.5), i16, "32767"},
      {Variant(65536.0), u16, "65535"},
      {Variant(2147483647.9), i32, "2147483647"},
      {Variant(2147483648.0), i32, "2147483647"},
      {Variant(-2147483648.9), i32, "-2147483648"},
      {Variant(2147483648.0f), i32, "2147483647"},
      {Variant(4294967295.5), u32, "4294967295"},
      {Variant(9223372036854775808.0), i64, "9223372036854775807"},
      {Variant(9223372036854774784.0), i64, "9223372036854774784"},
      {Variant(-9223372036854775808.0), i64, "-9223372036854775808"},
      {Variant(-1e300), i64, "-9223372036854775808"},
      {Variant(18446744073709551616.0), u64, "18446744073709551615"},
      {Variant(1.8446742974197924e19f), u64, "18446742974197923840"},
      // Infinities saturate, NaN gives the processor's integer indefinite.
      {Variant(kInf), i8, "127"},
      {Variant(-kInf), u64, "0"},
      {Variant(kNaN), i8, "0"},
      {Variant(kNaN), u16, "0"},
      {Variant(kNaN), u32, "0"},
      {Variant(static_cast<float>(kNaN)), i32, "-2147483648"},
      {Variant(kNaN), i64, "-9223372036854775808"},
      {Variant(kNaN), u64, "9223372036854775808"},
      // Everything that is not a number gives 0, bool included.
      {Variant(true), i32, "0"},
      {Variant(u"12"), i32, "0"},
      {Variant(Time(12)), i64, "0"},
      {Variant(ThreeElements()), u8, "0"},
      {Variant(), i16, "0"},
  };
  for (const Case& c : cases) {
    // The kind and the value as a double identify the failing row; kinds that are not numbers
    // print 0 here.
    EXPECT_EQ(c.getter(c.value), c.want) << "kind " << c.value.GetType() << ", " << c.value.AsDouble();
  }
}

TEST(VariantTest, FloatingAndTruthGetters) {
  // Narrowing to float does not clamp as the integer getters do: a double beyond the float range
  // becomes infinity, while FLT_MAX itself survives.
  EXPECT_EQ(Variant(1e300).AsFloat(), std::numeric_limits<float>::infinity());
  EXPECT_EQ(Variant(-1e300).AsFloat(), -std::numeric_limits<float>::infinity());
  EXPECT_EQ(Variant(static_cast<double>(FLT_MAX)).AsFloat(), FLT_MAX);
  // 2^53 + 1 has no exact double and rounds to the even neighbour 2^53. The next line shows the
  // same for float at 2^24 + 1.
  EXPECT_EQ(Variant(std::int64_t{(1LL << 53) + 1}).AsDouble(), 9007199254740992.0);
  EXPECT_EQ(Variant(std::int64_t{16777217}).AsFloat(), 16777216.0f);
  // A bool is not a number to the numeric getters, so even true reads as 0; AsBool is the getter
  // that sees it.
  EXPECT_EQ(Variant(true).AsDouble(), 0.0);
  // The float is widened as it stands, so the result is the double nearest to nothing but 0.1f
  // itself, which differs from 0.1.
  EXPECT_EQ(Variant(0.1f).AsDouble(), static_cast<double>(0.1f));

  struct Case {
    Variant value;
    bool truth;
  };
  // A number is true when it differs from zero, which makes NaN true and -0.0 false. Text, times
  // and empty variants are false whatever they hold, so u"1" is not parsed.
  const Case cases[] = {
      {Variant(true), true}, {Variant(false), false},     {Variant(std::int8_t{0}), false},
      {Variant(-1LL), true}, {Variant(kNaN), true},       {Variant(-0.0), false},
      {Variant(u"1"), false}, {Variant(Time(1)), false},  {Variant(), false},
  };
  for (const Case& c : cases) EXPECT_EQ(c.value.AsBool(), c.truth) << c.value.GetType();
}

TEST(VariantTest, TypedGettersThrowWithTheirTexts) {
  // Turns the exception into text with a prefix for its type, so one comparison checks both type
  // and message. An exception of another type passes through and fails the test.
  auto message = [](const std::function<void()>& call) -> std::string {
    try {
      call();
    } catch (const VariantCastError& e) {
      return std::string("cast: ") + e.what();
    } catch (const std::out_of_range& e) {
      return std::string("range: ") + e.what();
    }
    return "no throw";
  };
  const Variant list(ThreeElements());
  const Variant dict(VariantDictionary{{u"k", Variant(1)}});
  const Variant pairs(VariantKeyValuePairs{{u"k", Variant(1)}});
  const Variant int64(5LL);

  EXPECT_EQ(message([&] { int64.GetColor(); }),
            "cast: Could not cast Variant to mirova::utils::CColor: not a 4-byte integer");
  EXPECT_EQ(message([&] { int64.GetTimestamp(); }),
            "cast: Could not cast Variant to mirova::utils::Time: not a timestamp");
  // rfind with position 0 matches at the start alone, so this checks a prefix and leaves the rest
  // of the spelled-out vector type open.
  EXPECT_EQ(message([&] { dict.GetVector(); }).rfind("cast: Could not cast Variant to std::vector<", 0), 0u);
  EXPECT_NE(message([&] { list.GetDictionary(); }).find(": not a dictionary"), std::string::npos);
  EXPECT_NE(message([&] { dict.GetKeyValuePairs(); }).find(": not key-value pairs"), std::string::npos);
  EXPECT_EQ(message([&] { list.GetKeys(); }), "cast: Could list keys: not a dictionary");
  // Length belongs to lists alone: dictionaries and key-value pairs throw although they have a
  // size of their own.
  EXPECT_EQ(message([&] { dict.GetLength(); }), "cast: Variant does not have a length: not a vector");
  EXPECT_EQ(message([&] { pairs.GetLength(); }), "cast: Variant does not have a length: not a vector");
  EXPECT_EQ(message([&] { list[u"k"]; }), "cast: Could not subscript Variant: not a dictionary");
  // The dictionary is const, so a missing key cannot be inserted and has to be reported. A wrong
  // kind is a cast error; a wrong key or index on the right kind is a range error.
  EXPECT_EQ(message([&] { dict[u"missing"]; }), "range: invalid map<K, T> key");
  EXPECT_EQ(message([&] { dict[0]; }), "cast: Could not subscript Variant: not a vector");
  // A negative index is refused and does not count from the end; 3 is the first index past this
  // list.
  EXPECT_EQ(message([&] { list[-1]; }), "range: invalid vector subscript");
  EXPECT_EQ(message([&] { list[3]; }), "range: invalid vector subscript");

  EXPECT_EQ(list.GetLength(), 3u);
  EXPECT_EQ(list[1].GetString(), mirova_ustring(u"two"));
  EXPECT_EQ(dict[u"k"].AsInt32(), 1);
  // GetString does not throw on another kind but gives an empty text. TryGetString tells the two
  // apart by its result and leaves the output alone when it fails.
  EXPECT_TRUE(int64.GetString().empty());
  mirova_ustring untouched(u"keep");
  EXPECT_FALSE(int64.TryGetString(untouched));
  EXPECT_EQ(untouched, mirova_ustring(u"keep"));
  EXPECT_TRUE(list[1].TryGetString(untouched));
  EXPECT_EQ(untouched, mirova_ustring(u"two"));

  const Variant keyed(VariantDictionary{{u"b", Variant(1)}, {u"B", Variant(2)}, {u"a", Variant(3)}});
  const std::vector<mirova_ustring> keys = keyed.GetKeys();
  // Stops the test here if the count is wrong, because the next lines index the result.
  ASSERT_EQ(keys.size(), 3u);
  // Keys differing in case are separate entries, sorted by code unit: B is 0x42, a is 0x61 and b
  // is 0x62.
  EXPECT_EQ(keys[0], mirova_ustring(u"B"));  // ordinal: capitals first
  EXPECT_EQ(keys[1], mirova_ustring(u"a"));
}

TEST(VariantTest, TextIsSharedContainersAreCopied) {
  // Held on the heap so that one owner can be destroyed in the middle of the test while the other
  // lives on.
  auto* first = new Variant(u"shared");
  Variant second;
  second = *first;
  SharedUString* holder = second.GetSharedString();
  ASSERT_NE(holder, nullptr);
  EXPECT_EQ(holder, first->GetSharedString());
  EXPECT_EQ(holder->GetRefCount(), 2);
  delete first;
  // Destroying one owner gives back one reference, and the text stays alive for the other.
  EXPECT_EQ(holder->GetRefCount(), 1);
  EXPECT_EQ(second.GetString(), mirova_ustring(u"shared"));
  // The count is 1 at this point, so releasing the held text before noticing that it is the same
  // one would free it.
  second.AssignSharedString(holder);  // already shared: no change
  EXPECT_EQ(holder->GetRefCount(), 1);

  Variant original(VariantDictionary{{u"k", Variant(ThreeElements())}});
  Variant copy(original);
  // The write goes through a dictionary into a nested list, so the copy must have been made at
  // every level for the original to keep its 1.
  copy[u"k"][0] = 99;
  EXPECT_EQ(original[u"k"][0].AsInt32(), 1);
  EXPECT_EQ(copy[u"k"][0].AsInt32(), 99);
  // The text inside is shared by both copies.
  EXPECT_EQ(original[u"k"][1].GetSharedString(), copy[u"k"][1].GetSharedString());

  Variant list(ThreeElements());
  list = Time(42);  // frees the list (the leak checker watches this)
  EXPECT_EQ(list.GetTimestamp(), Time(42));
}

// Assignment from itself or from something it contains must copy before it
// releases what it held.
TEST(VariantTest, AssignmentFromItselfOrItsOwnElements) {
  Variant list(ThreeElements());
  const Variant& self = list;
  list = self;
  // Compared with a newly built list, because self is the same object as list and would agree with
  // any damage.
  EXPECT_EQ(list, Variant(ThreeElements()));

  Variant text(u"alone");
  SharedUString* holder = text.GetSharedString();
  text = static_cast<const Variant&>(text);
  EXPECT_EQ(text.GetSharedString(), holder);
  // The count must end where it began: a higher one would leak the text, and a lower one would
  // have freed it.
  EXPECT_EQ(holder->GetRefCount(), 1);

  Variant nested(VariantVector{Variant(ThreeElements()), Variant(u"x")});
  // The source lives in the vector that this assignment discards, so its contents must be copied
  // out first.
  nested = nested[0];  // a list from inside the list
  EXPECT_EQ(nested, Variant(ThreeElements()));
  nested = nested[1];  // the only owner of a text from inside the list
  EXPECT_EQ(nested.GetString(), mirova_ustring(u"two"));
  // The list's own reference went away with the list, which leaves the variant as sole owner.
  EXPECT_EQ(nested.GetSharedString()->GetRefCount(), 1);

  Variant dict(VariantDictionary{{u"inner", Variant(VariantDictionary{{u"n", Variant(7)}})}});
  dict = dict[u"inner"];
  EXPECT_EQ(dict[u"n"].AsInt32(), 7);
  // The same step with a change of kind: the source is an integer inside the dictionary being
  // replaced.
  dict = dict[u"n"];
  EXPECT_EQ(dict.AsInt32(), 7);

  Variant pairs(VariantKeyValuePairs{{u"p", Variant(VariantKeyValuePairs{{u"q", Variant(2.5)}})}});
  pairs = pairs.GetKeyValuePairs()[0].second;
  EXPECT_EQ(pairs.GetKeyValuePairs()[0].second.AsDouble(), 2.5);
  // Here the argument is the variant's own storage, so clearing before copying would leave no
  // pairs.
  pairs.AssignKeyValuePairs(pairs.GetKeyValuePairs());
  EXPECT_EQ(pairs.GetKeyValuePairs().size(), 1u);

  Variant moved(VariantVector{Variant(ThreeElements())});
  // Moving has the same hazard as copying: the element must be emptied into the target before the
  // enclosing list is destroyed.
  moved = std::move(moved[0]);
  EXPECT_EQ(moved, Variant(ThreeElements()));
}

}  // namespace
}  // namespace mirova::utils
