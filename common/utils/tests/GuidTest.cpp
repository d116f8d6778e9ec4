/*
 * Checks the text forms of a GUID against Python's uuid module and pins down what each reader
 * accepts, refuses and leaves untouched. Two helpers bridge the languages by turning the hex of
 * Python's bytes_le into the fields of a Guid and back. One test reads values printed by Python
 * and compares every form in both directions, another sends freshly created GUIDs to Python on its
 * standard input. The remaining tests need no Python.
 */
#include "common/utils/guid.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "testsupport/TestSupport.h"

namespace {

using mirova::utils::Guid;

// The first three fields are little-endian, while data4 is copied in order. So
// 3d2c1b0a0100ff008899aabbccddeeff gives data1 0x0a1b2c3d, data2 0x0001 and data3 0x00ff. The text
// must hold at least 32 hex digits, since std::stoi throws when it finds no digit.
Guid FromBytesLe(const std::string& hex) {
  unsigned char b[16];
  for (int i = 0; i < 16; ++i) b[i] = static_cast<unsigned char>(std::stoi(hex.substr(2 * i, 2), nullptr, 16));
  Guid g;
  // The top byte is widened to unsigned first, because as a promoted int a value of 0x80 or more
  // would be shifted into the sign bit.
  g.data1 = b[0] | b[1] << 8 | b[2] << 16 | static_cast<std::uint32_t>(b[3]) << 24;
  g.data2 = static_cast<std::uint16_t>(b[4] | b[5] << 8);
  g.data3 = static_cast<std::uint16_t>(b[6] | b[7] << 8);
  for (int i = 0; i < 8; ++i) g.data4[i] = b[8 + i];
  return g;
}

// The inverse of FromBytesLe: low byte first for the three integer fields, then data4 as stored.
// The buffer holds 16 bytes at two digits each plus the NUL, 33 in all.
std::string ToBytesLe(const Guid& g) {
  char hex[33];
  std::snprintf(hex, sizeof hex, "%02x%02x%02x%02x%02x%02x%02x%02x%02x%02x%02x%02x%02x%02x%02x%02x",
                g.data1 & 0xFF, g.data1 >> 8 & 0xFF, g.data1 >> 16 & 0xFF, g.data1 >> 24, g.data2 & 0xFF,
                g.data2 >> 8, g.data3 & 0xFF, g.data3 >> 8, g.data4[0], g.data4[1], g.data4[2], g.data4[3],
                g.data4[4], g.data4[5], g.data4[6], g.data4[7]);
  return hex;
}

// Python's uuid module reads the Windows layout through bytes_le. The
// compressed form is the 128-bit value in 22 base-64 digits; the base-85 form
// is four 32-bit words in 5 digits each, data4 read as little-endian words.
const char kForms[] = R"(
import random, uuid, sys
C = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz_$"
B = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz!#$%&^|*+,-./:;<=>?~`@_"
def digits(v, base, width, alphabet):
    out = ""
    for _ in range(width):
        out = alphabet[v % base] + out
        v //= base
    assert v == 0
    return out
random.seed(20261213)
values = [0, (1 << 128) - 1, 0x0a1b2c3d000100ff8899aabbccddeeff, 0xffffffff << 96]
values += [random.getrandbits(128) for _ in range(60)]
for v in values:
    u = uuid.UUID(int=v)
    le = u.bytes_le
    words = [int.from_bytes(le[0:4], "little"),
             int.from_bytes(le[4:6], "little") << 16 | int.from_bytes(le[6:8], "little"),
             int.from_bytes(le[8:12], "little"), int.from_bytes(le[12:16], "little")]
    print(le.hex(), str(u), digits(u.int, 64, 22, C), "".join(digits(w, 85, 5, B) for w in words))
)";

TEST(GuidTest, FormsAgreeWithPythonsUuidAndReadBack) {
  auto output = mirova::testing::RunPython(kForms);
  ASSERT_TRUE(output.has_value());
  std::istringstream lines(*output);
  std::string le, hyphenated, compressed, base85;
  int count = 0;
  // Splitting on whitespace works because neither alphabet in the script contains a space.
  while (lines >> le >> hyphenated >> compressed >> base85) {
    SCOPED_TRACE(hyphenated);
    ++count;
    const Guid g = FromBytesLe(le);
    EXPECT_EQ(g.ToUtf8String(), hyphenated);
    EXPECT_EQ(g.ToString(), mirova::utils::mirova_ustring(hyphenated));
    EXPECT_EQ(g.ToCompressedString(), compressed);
    EXPECT_EQ(g.ToBase85String(), base85);

    Guid back;
    EXPECT_TRUE(Guid::ParseHyphenated(hyphenated, back));
    EXPECT_EQ(back, g);
    // Resetting the target before each reading keeps a reader that answers true without writing
    // from passing on the value left by the one before.
    back = Guid();
    EXPECT_TRUE(Guid::ParseCompressed(compressed, back));
    EXPECT_EQ(back, g);
    back = Guid();
    EXPECT_TRUE(Guid::ParseOther(base85, back));
    EXPECT_EQ(back, g);
    // The base-85 text is left out here; its way through Parse has a test of its own below.
    for (const std::string& text : {hyphenated, compressed}) {
      back = Guid();
      EXPECT_TRUE(Guid::Parse(mirova::utils::mirova_ustring(text), back));
      EXPECT_EQ(back, g);
    }
  }
  // Four fixed values and 60 random ones. Without this check a script that printed too little
  // would pass, as the loop would just end early.
  EXPECT_EQ(count, 64);
}

// Python rebuilds each GUID from its bytes alone, then checks version, variant and text, so a
// mistake shared by Create and the C++ formatting would still show.
TEST(GuidTest, CreateMakesDistinctVersion4Guids) {
  std::string input;
  std::set<std::string> seen;
  for (int i = 0; i < 200; ++i) {
    Guid g;
    g.Create();
    EXPECT_FALSE(g.IsNull());
    seen.insert(g.ToUtf8String());
    input += ToBytesLe(g) + " " + g.ToUtf8String() + "\n";
  }
  EXPECT_EQ(seen.size(), 200u);
  auto output = mirova::testing::RunPython(R"(
import sys, uuid
for line in sys.stdin:
    le, text = line.split()
    u = uuid.UUID(bytes_le=bytes.fromhex(le))
    ok = u.version == 4 and u.variant == uuid.RFC_4122 and str(u) == text
    print("ok" if ok else "bad " + line.strip())
)",
                                           input);
  ASSERT_TRUE(output.has_value());
  EXPECT_EQ(output->find("bad"), std::string::npos) << *output;
  // A script that stopped halfway would print no "bad" line either, so the answers are counted
  // too.
  EXPECT_EQ(std::count(output->begin(), output->end(), '\n'), 200);
}

TEST(GuidTest, NullGuid) {
  Guid g;
  EXPECT_TRUE(g.IsNull());
  EXPECT_EQ(g.ToUtf8String(), "00000000-0000-0000-0000-000000000000");
  EXPECT_EQ(g.ToCompressedString(), std::string(22, '0'));
  EXPECT_EQ(g.ToBase85String(), std::string(20, '0'));
  // Setting only the very last byte shows that IsNull looks at data4 to its end.
  g.data4[7] = 1;
  EXPECT_FALSE(g.IsNull());
}

TEST(GuidTest, HyphenatedReadingIsLenientLikeTheCScanner) {
  const std::string expected = "0a1b2c3d-0001-00ff-8899-aabbccddeeff";
  const char* accepted[] = {
      "0a1b2c3d-0001-00ff-8899-aabbccddeeff",
      "{0A1B2C3D-0001-00FF-8899-AABBCCDDEEFF}",
      "{0a1b2c3d-0001-00ff-8899-aabbccddeeff",  // the closing brace is not required
      "0a1b2c3d-1-ff-8899-aabbccddeeff",        // short fields
      "0a1b2c3d-0001-00ff-8899-aabbccddeeff and more",
  };
  for (const char* text : accepted) {
    SCOPED_TRACE(text);
    Guid g;
    EXPECT_TRUE(Guid::ParseHyphenated(text, g));
    EXPECT_EQ(g.ToString(), mirova::utils::mirova_ustring(expected));
  }
}

// Each text is paired with the reader that must refuse it, called through a pointer, so that a
// refusal by one form is not hidden by another form accepting the text.
TEST(GuidTest, RejectedTextsLeaveTheTargetUnchanged) {
  struct Case {
    const char* text;
    bool (*parse)(const std::string&, Guid&);
  };
  const Case cases[] = {
      {"0a1b2c3d-0001-00ff-8899", &Guid::ParseHyphenated},        // too few fields
      {"0a1b2c3d 0001-00ff-8899-aabbccddeeff", &Guid::ParseHyphenated},
      {"", &Guid::ParseHyphenated},
      {"0000000000000000000000", &Guid::ParseHyphenated},
      {"000000000000000000000", &Guid::ParseCompressed},          // 21 characters
      {"00000000000000000000000", &Guid::ParseCompressed},        // 23
      {"00000000000-0000000000", &Guid::ParseCompressed},         // '-' is not in the alphabet
      {"0000000000000000000", &Guid::ParseOther},                 // 19
      {"000000000 0000000000", &Guid::ParseOther},                // ' ' is not in the alphabet
      {"000000000\"0000000000", &Guid::ParseOther},
      {"00000000000-0000000000", &Guid::Parse},  // fails every reading
      {"not a guid", &Guid::Parse},
  };
  // A created GUID is not null, so a reader that cleared its target before failing would be
  // noticed.
  Guid original;
  original.Create();
  for (const Case& test : cases) {
    SCOPED_TRACE(test.text);
    Guid target = original;
    EXPECT_FALSE(test.parse(test.text, target));
    EXPECT_EQ(target, original);
  }
  // The length of 22 is right, so only the character itself can cause the refusal. The NUL is set
  // in a std::string because a plain literal would be cut at it.
  std::string withNul(22, '0');
  withNul[11] = '\0';
  EXPECT_FALSE(Guid::ParseCompressed(withNul, original));
  EXPECT_FALSE(Guid::IsGuidString("not a guid"));
  EXPECT_TRUE(Guid::IsGuidString("{0A1B2C3D-0001-00FF-8899-AABBCCDDEEFF}"));
}

// The base-85 text has 20 characters where the compressed form needs 22, so Parse can only succeed
// here by going on to its last reading.
TEST(GuidTest, ParseFallsBackToBase85OnlyWhenTheOtherReadingsFail) {
  Guid g;
  g.Create();
  const std::string text = g.ToBase85String();
  Guid scratch;
  EXPECT_FALSE(Guid::ParseHyphenated(text, scratch));
  EXPECT_FALSE(Guid::ParseCompressed(text, scratch));
  Guid back;
  EXPECT_TRUE(Guid::Parse(text, back));
  EXPECT_EQ(back, g);
  EXPECT_TRUE(Guid::IsGuidString(text));
}

// 22 digits of 6 bits make 132, four more than a GUID has, so the first digit only runs from 0 to
// 3. With data1 all ones the top two bits give '3' and the next six give 63, which is '$'.
TEST(GuidTest, CompressedFormCarriesOnlyTwoBitsInItsFirstCharacter) {
  Guid g;
  g.data1 = 0xFFFFFFFF;
  EXPECT_EQ(g.ToCompressedString().substr(0, 2), "3$");
  // Reading drops the bits of the first group above its lowest 8.
  Guid back;
  // Two '$' digits read as 63 * 64 + 63 = 0xFFF. The low 8 bits, 0xFF, become the top byte of
  // data1 and the upper four are lost.
  ASSERT_TRUE(Guid::ParseCompressed("$$" + std::string(20, '0'), back));
  EXPECT_EQ(back.data1, 0xFF000000u);
}

}  // namespace

namespace {

// The buffer form always ends in a NUL, also when the text is cut.
TEST(GuidTest, BufferTextIsTerminatedAndCutTextAnswersMinusOne) {
  const Guid g = FromBytesLe("3d2c1b0a0100ff008899aabbccddeeff");
  const std::string text = g.ToUtf8String();
  struct Case {
    std::size_t size;
    int result;
    std::string content;
  };
  // The text is 36 characters long, so 37 is the smallest size that holds it with its NUL. A size
  // of 36 leaves room for 35 characters.
  const Case cases[] = {
      {37, 36, text},
      {36, -1, text.substr(0, 35)},
      {10, -1, text.substr(0, 9)},
      {1, -1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    // Four extra bytes past the stated size act as a guard area that must keep its 'X'.
    std::vector<char> buffer(c.size + 4, 'X');
    EXPECT_EQ(g.ToString(buffer.data(), c.size), c.result);
    EXPECT_EQ(std::string(buffer.data()), c.content);
    EXPECT_EQ(buffer[c.size], 'X');  // nothing written past the buffer
  }
  // With size 0 there is no room even for the NUL, so nothing may be written.
  char untouched = 'X';
  EXPECT_EQ(g.ToString(&untouched, 0), -1);
  EXPECT_EQ(untouched, 'X');
}

}  // namespace
