/*
 * Pins down the bytes CArchive stores for strings, scalars, raw blocks and object graphs, and
 * checks that they load back. Expected streams are put together by hand from small helpers and
 * compared byte for byte, and several tests repeat the trip through a disk file, where the
 * buffering differs. Malformed streams go through CauseOf, whose result is compared with the
 * expected exception cause. Where objects are read, CTestNode::live is compared before and after
 * in several tests, so an object that is leaked or freed too often shows up.
 */
#include "common/serialization/archive.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unicode/ucnv.h>

#include <string>

#include "common/serialization/tests/archive_test_support.h"
#include "common/serialization/windows1252.h"
#include "testsupport/TestSupport.h"

namespace mirova::serialization::testing {
namespace {

using mirova::utils::mirova_ustring;
using Writer = std::function<void(CArchive&)>;
using Reader = std::function<void(CArchive&)>;

// Through a disk file, where the archive keeps a buffer of its own.
std::string StoreOnDisk(const mirova::testing::TempDir& dir, const Writer& write,
                        int bufferSize = CArchive::kDefaultBufferSize) {
  const std::string path = (dir / "stream.bin").string();
  {
    CFile file;
    EXPECT_TRUE(file.Open(mirova_ustring(path), CFile::modeCreate | CFile::modeReadWrite));
    CArchive archive(&file, CArchive::store, bufferSize);
    write(archive);
    // Closed while the file is still open to take what the archive holds in its buffer. The scope
    // then ends both before the file is read back.
    archive.Close();
    file.Close();
  }
  // An unreadable file gives an empty string, which fails the caller's comparison, since the
  // expected streams have at least one byte.
  return mirova::testing::ReadFile(path).value_or("");
}

void LoadFromDisk(const mirova::testing::TempDir& dir, const std::string& bytes, const Reader& read,
                  int bufferSize = CArchive::kDefaultBufferSize) {
  const std::string path = (dir / "stream.bin").string();
  // A fatal assertion leaves only this helper: the calling test goes on, with the reader not run.
  ASSERT_TRUE(mirova::testing::WriteFile(path, bytes));
  CFile file;
  ASSERT_TRUE(file.Open(mirova_ustring(path), CFile::modeRead));
  // Declared after the file, so it is destroyed first and its file is still there at that moment.
  CArchive archive(&file, CArchive::load, bufferSize);
  read(archive);
}

// Low byte first, whatever the host's order: U16(0x8001) is 01 80, and U32(0x12345) below is 45 23
// 01 00.
std::string U16(uint16_t v) { return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; }
std::string U32(uint32_t v) { return U16(v & 0xFFFF) + U16(v >> 16); }

// Object data of a CTestNode without children or peer.
std::string NodeData(int32_t value) {
  // Value, empty text, child count 0 and null peer: 4 + 4 + 4 + 2 = 14 bytes, whatever the value.
  // The zero length byte is added as a string of its own, because a literal appended as a C string
  // would end at it.
  return U32(static_cast<uint32_t>(value)) + "\xFF\xFE\xFF" + std::string(1, '\0') + U32(0) + U16(0);
}

std::string ClassRecord(uint16_t schema, const std::string& name) {
  // The tag 0xFFFF announces a class not seen before in the stream; the name follows its length
  // without a terminator. "CTestNode" makes 2 + 2 + 2 + 9 = 15 bytes.
  return U16(0xFFFF) + U16(schema) + U16(static_cast<uint16_t>(name.size())) + name;
}

TEST(ArchiveStrings, LengthFormsAtTheirBoundaries) {
  struct Case {
    size_t length;
    std::string prefix;
  };
  // After the marker FF FE FF, a length up to 254 takes one byte; 255 is the escape to 16 bits,
  // and FF FF FF the escape to 32 bits. Length 0xFFFE already takes the 32-bit form, since FF
  // followed by its bytes FE FF would read as the marker itself. The explicit sizes keep the zero
  // bytes in the prefixes.
  const Case cases[] = {
      {0, std::string("\xFF\xFE\xFF\x00", 4)},
      {1, std::string("\xFF\xFE\xFF\x01", 4)},
      {254, std::string("\xFF\xFE\xFF\xFE", 4)},
      {255, std::string("\xFF\xFE\xFF\xFF\xFF\x00", 6)},
      {0xFFFD, std::string("\xFF\xFE\xFF\xFF\xFD\xFF", 6)},
      {0xFFFE, std::string("\xFF\xFE\xFF\xFF\xFF\xFF\xFE\xFF\x00\x00", 10)},
      {0x10000, std::string("\xFF\xFE\xFF\xFF\xFF\xFF\x00\x00\x01\x00", 10)},
  };
  mirova::testing::TempDir dir;
  for (const Case& c : cases) {
    mirova_ustring text;
    for (size_t i = 0; i < c.length; ++i) {
      text.push_back(static_cast<char16_t>(0x3B1 + i % 700));  // two bytes per unit, none zero
    }
    const Writer write = [&](CArchive& archive) { archive << text; };
    const std::string bytes = Store(write);
    ASSERT_EQ(bytes.size(), c.prefix.size() + 2 * c.length) << c.length;
    EXPECT_EQ(bytes.substr(0, c.prefix.size()), c.prefix) << c.length;
    EXPECT_EQ(StoreOnDisk(dir, write), bytes) << c.length;

    // Starts with text in it, so that loading has to replace the old content; with length 0 it
    // must come back empty.
    mirova_ustring back = u"old";
    Load(bytes, [&](CArchive& archive) { archive >> back; });
    EXPECT_EQ(back, text) << c.length;
    mirova_ustring fromDisk;
    LoadFromDisk(dir, bytes, [&](CArchive& archive) { archive >> fromDisk; });
    EXPECT_EQ(fromDisk, text) << c.length;
  }
}

TEST(ArchiveStrings, SingleByteFormsReadAsWindows1252) {
  struct Case {
    std::string bytes;
    std::u16string text;
  };
  // The first literal is split because \x03 would otherwise take the letters a, b and c as further
  // hex digits. Byte 0x81 has no character of its own in Windows-1252 and comes back as U+0081.
  // The last case is UTF-16 with a length of 1 in the 16-bit form: a reader must accept a longer
  // form than the writer would pick.
  const Case cases[] = {
      {"\x03" "abc", u"abc"},
      {std::string("\x00", 1), u""},
      {"\x04\x80\x9F\xE9\x81", u"\u20AC\u0178\u00E9\u0081"},
      {std::string("\xFF\x04\x00", 3) + "abcd", u"abcd"},                // 16-bit length
      {std::string("\xFF\xFF\xFF\x02\x00\x00\x00", 7) + "xy", u"xy"},  // 32-bit length
      {std::string("\xFF\xFE\xFF\xFF\x01\x00", 6) + "A" + std::string(1, '\0'), u"A"},
  };
  for (const Case& c : cases) {
    mirova_ustring text;
    Load(c.bytes, [&](CArchive& archive) { archive >> text; });
    EXPECT_EQ(std::u16string(text), c.text);
  }
}

TEST(ArchiveStrings, Windows1252MatchesIcu) {
  UErrorCode status = U_ZERO_ERROR;
  UConverter* converter = ucnv_open("windows-1252", &status);
  ASSERT_TRUE(U_SUCCESS(status));
  for (int byte = 0; byte < 256; ++byte) {
    const char in = static_cast<char>(byte);
    UChar out[4] = {};
    // ICU functions return at once when handed a failed status, so each byte starts with a clean
    // one.
    status = U_ZERO_ERROR;
    // The source length is given as 1, so that byte 0 is converted as a character and not taken
    // for the end of the text.
    const int32_t n = ucnv_toUChars(converter, out, 4, &in, 1, &status);
    ASSERT_TRUE(U_SUCCESS(status)) << byte;
    ASSERT_EQ(n, 1) << byte;
    EXPECT_EQ(DecodeWindows1252(std::string(1, in)), mirova_ustring(std::u16string(1, out[0])))
        << byte;
  }
  ucnv_close(converter);
}

TEST(ArchiveStrings, ALengthBeyondTheStreamIsRefusedBeforeAllocating) {
  // The first two lengths are 0xFFFFFFFF units and 0x7FFFFFFF bytes with two bytes behind them;
  // the third needs 10 bytes and has 8. The cause must be endOfFile, not a failed allocation.
  const std::string cases[] = {
      std::string("\xFF\xFE\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF", 10) + "ab",  // 8 GiB of UTF-16
      std::string("\xFF\xFF\xFF\xFF\xFF\xFF\x7F", 7) + "ab",               // 2 GiB of bytes
      std::string("\xFF\xFE\xFF\x05", 4) + "abcdefgh",                     // one unit short
  };
  for (const std::string& bytes : cases) {
    mirova_ustring text;
    EXPECT_EQ(CauseOf(bytes, [&](CArchive& archive) { archive >> text; }), CArchiveException::endOfFile);
  }
}

TEST(ArchiveScalars, FixedLittleEndianForms) {
  const std::string bytes = Store([](CArchive& archive) {
    archive << uint8_t{0xAB} << true << false << int16_t{-2} << uint32_t{0x01020304} << 1.5f
            << -2.0 << int64_t{0x0102030405060708};
    // Only the low 32 bits are stored: 0x100000005 becomes 05 00 00 00 and reads back as 5. -3
    // fits, and its sign is extended again on reading.
    archive.WriteInt64AsInt32(int64_t{0x100000005});
    archive.WriteInt64AsInt32(-3);
  });
  // The size, 37, is given because the literal holds zero bytes: 1 + 1 + 1 + 2 + 4 + 4 + 8 + 8 for
  // the operators, then 4 + 4 for the two narrowed integers.
  EXPECT_EQ(bytes, std::string("\xAB\x01\x00\xFE\xFF\x04\x03\x02\x01"
                               "\x00\x00\xC0\x3F"
                               "\x00\x00\x00\x00\x00\x00\x00\xC0"
                               "\x08\x07\x06\x05\x04\x03\x02\x01"
                               "\x05\x00\x00\x00\xFD\xFF\xFF\xFF",
                               37));
  Load(bytes + "\x07", [](CArchive& archive) {
    uint8_t byte = 0;
    bool yes = false, no = true, seven = false;
    int16_t word = 0;
    uint32_t dword = 0;
    float single = 0;
    double dbl = 0;
    int64_t wide = 0, time1 = 0, time2 = 0;
    archive >> byte >> yes >> no >> word >> dword >> single >> dbl >> wide;
    archive.ReadInt32AsInt64(time1);
    archive.ReadInt32AsInt64(time2);
    archive >> seven;
    EXPECT_EQ(byte, 0xAB);
    EXPECT_TRUE(yes);
    EXPECT_FALSE(no);
    EXPECT_EQ(word, -2);
    EXPECT_EQ(dword, 0x01020304u);
    EXPECT_EQ(single, 1.5f);
    EXPECT_EQ(dbl, -2.0);
    EXPECT_EQ(wide, 0x0102030405060708);
    EXPECT_EQ(time1, 5);
    EXPECT_EQ(time2, -3);
    EXPECT_TRUE(seven);  // any non-zero byte is true
  });
}

TEST(ArchiveScalars, StreamEndingInsideAnIntegerReportsAndRaisesEndOfFile) {
  ::testing::internal::CaptureStderr();
  // Three bytes for a four-byte integer: there is data, but too little, and that must raise the
  // exception instead of giving a partial value. The text on stderr is checked as well, so
  // changing its wording breaks this test.
  const int cause = CauseOf(std::string("\x01\x02\x03", 3), [](CArchive& archive) {
    uint32_t value = 0;
    archive >> value;
  });
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(cause, CArchiveException::endOfFile);
  EXPECT_EQ(err, "not enough data read\nthrow CArchiveException: 3\n");
}

TEST(ArchiveBlocks, LargeReadsAndWritesCrossSeveralBuffers) {
  std::string payload(3 * 4096 + 1000, '\0');
  for (size_t i = 0; i < payload.size(); ++i) {
    // The second term keeps the buffers apart. i * 7 alone repeats every 256 bytes, so blocks 4096
    // bytes apart would be equal and a repeated or swapped one would go unseen; with it, byte 0 is
    // 0 and byte 4096 is 16.
    payload[i] = static_cast<char>(i * 7 + i / 251);
  }
  const Writer write = [&](CArchive& archive) {
    // Two bytes in front put the payload off the buffer's boundaries, so its 13288 bytes don't
    // divide into whole buffers.
    archive << uint16_t{0xBEEF};
    archive.Write(payload.data(), static_cast<uint32_t>(payload.size()));
    archive << uint32_t{0xCAFEF00D};
  };
  const Reader read = [&](CArchive& archive) {
    uint16_t head = 0;
    uint32_t tail = 0;
    archive >> head;
    std::string back(payload.size(), '\0');
    EXPECT_EQ(archive.Read(back.data(), static_cast<uint32_t>(back.size())), back.size());
    archive >> tail;
    EXPECT_EQ(head, 0xBEEF);
    EXPECT_EQ(back, payload);
    EXPECT_EQ(tail, 0xCAFEF00Du);
    char more = 0;
    EXPECT_EQ(archive.Read(&more, 1), 0u);  // a short read at the end raises nothing
  };
  const std::string expected = std::string("\xEF\xBE", 2) + payload + "\x0D\xF0\xFE\xCA";
  mirova::testing::TempDir dir;
  EXPECT_EQ(Store(write), expected);
  EXPECT_EQ(StoreOnDisk(dir, write), expected);
  Load(expected, read);
  LoadFromDisk(dir, expected, read);
}

// Little-endian bytes of the low `width` bytes of `bits`.
std::string LittleEndian(uint64_t bits, size_t width) {
  std::string bytes;
  for (size_t i = 0; i < width; ++i) bytes += static_cast<char>((bits >> (8 * i)) & 0xFF);
  return bytes;
}

// The value lands in the low bytes and the rest stay zero, so that LittleEndian can take the first
// sizeof(T) of them: -1.75f gives 0xBFE00000. T may have at most 8 bytes.
template <class T>
uint64_t BitsOf(T value) {
  uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof(T));
  return bits;
}

// Compares bits, because == holds -0.0 and 0.0 equal and would miss a lost sign; the vector case
// below stores a -0.0.
void ExpectSameBits(const geometry::CPoint3d& a, const geometry::CPoint3d& b) {
  EXPECT_EQ(BitsOf(a.x), BitsOf(b.x));
  EXPECT_EQ(BitsOf(a.y), BitsOf(b.y));
  EXPECT_EQ(BitsOf(a.z), BitsOf(b.z));
}

// Each value placed so that it ends just before, at, or just after the end
// of the archive's buffer window, over a memory file and over a disk file,
// with the smallest buffer and with those the archive picks itself: the bytes
// are the value's own, and they read back whole.
TEST(ArchiveScalars, ValuesStraddlingTheBufferEndRoundTrip) {
  struct Case {
    const char* name;
    size_t width;
    std::string bytes;
    Writer write;
    Reader check;
  };
  const geometry::CPoint3d point(1.25, -2.5, 1e300);
  const geometry::CVector3d vector(-0.0, 3.0, 7.75);
  const std::string pointBytes = Doubles({1.25, -2.5, 1e300});
  // The expected bytes are written independently of the archive's operators. The negative integers
  // appear as their two's complement: -292 is 0xFEDC, and -0x778899AABBCCDDEF is
  // 0x8877665544332211.
  const std::vector<Case> cases = {
      {"uint8", 1, "\xA5", [](CArchive& a) { a << uint8_t{0xA5}; },
       [](CArchive& a) { uint8_t v = 0; a >> v; EXPECT_EQ(v, 0xA5); }},
      {"int16", 2, LittleEndian(0xFEDC, 2), [](CArchive& a) { a << int16_t{-292}; },
       [](CArchive& a) { int16_t v = 0; a >> v; EXPECT_EQ(v, -292); }},
      {"uint32", 4, LittleEndian(0x89ABCDEF, 4), [](CArchive& a) { a << uint32_t{0x89ABCDEF}; },
       [](CArchive& a) { uint32_t v = 0; a >> v; EXPECT_EQ(v, 0x89ABCDEFu); }},
      {"float", 4, LittleEndian(BitsOf(-1.75f), 4), [](CArchive& a) { a << -1.75f; },
       [](CArchive& a) { float v = 0; a >> v; EXPECT_EQ(v, -1.75f); }},
      {"int64", 8, LittleEndian(0x8877665544332211, 8), [](CArchive& a) { a << int64_t{-0x778899AABBCCDDEF}; },
       [](CArchive& a) { int64_t v = 0; a >> v; EXPECT_EQ(v, -0x778899AABBCCDDEF); }},
      {"double", 8, LittleEndian(BitsOf(0.1), 8), [](CArchive& a) { a << 0.1; },
       [](CArchive& a) { double v = 0; a >> v; EXPECT_EQ(v, 0.1); }},
      {"point", 24, pointBytes, [&](CArchive& a) { a << point; },
       [&](CArchive& a) { geometry::CPoint3d v; a >> v; ExpectSameBits(v, point); }},
      {"vector", 24, Doubles({-0.0, 3.0, 7.75}), [&](CArchive& a) { a << vector; },
       [&](CArchive& a) {
         geometry::CVector3d v;
         a >> v;
         ExpectSameBits({v.x, v.y, v.z}, {-0.0, 3.0, 7.75});
       }},
      {"point list", 72, pointBytes + pointBytes + pointBytes,
       [&](CArchive& a) {
         const geometry::CPoint3d points[3] = {point, point, point};
         a.WritePoints(points, 3);
       },
       [&](CArchive& a) {
         geometry::CPoint3d points[3];
         a.ReadPoints(points, 3);
         for (const auto& p : points) ExpectSameBits(p, point);
       }},
  };
  mirova::testing::TempDir dir;
  for (const int bufferSize : {128, CArchive::kMemoryWindowSize, CArchive::kFileBufferSize}) {
    for (const Case& c : cases) {
      for (size_t shift = 0; shift <= c.width + 1; ++shift) {
        // The value starts `shift` bytes before the end of the first window.
        const size_t lead = static_cast<size_t>(bufferSize) + 1 - shift;
        const std::string prefix(lead, '\x11');
        // The byte behind the value shows that exactly the value's width was written and read: one
        // byte more or less and the tail no longer matches.
        const std::string expected = prefix + c.bytes + "\x7E";
        const Writer write = [&](CArchive& archive) {
          archive.Write(prefix.data(), static_cast<uint32_t>(prefix.size()));
          c.write(archive);
          archive << uint8_t{0x7E};
        };
        const Reader read = [&](CArchive& archive) {
          std::string back(prefix.size(), '\0');
          // Reading the prefix as one block brings the loader to the offset where the value was
          // stored, so the load meets the same split as the store.
          EXPECT_EQ(archive.Read(back.data(), static_cast<uint32_t>(back.size())), back.size());
          c.check(archive);
          uint8_t tail = 0;
          archive >> tail;
          EXPECT_EQ(tail, 0x7E);
        };
        // The checks fail inside shared lambdas, whose own lines don't tell which case, buffer or
        // shift was running.
        SCOPED_TRACE(::testing::Message() << c.name << ", buffer " << bufferSize << ", shift " << shift);
        EXPECT_EQ(Store(write, bufferSize), expected);
        EXPECT_EQ(StoreOnDisk(dir, write, bufferSize), expected);
        Load(expected, read, bufferSize);
        LoadFromDisk(dir, expected, read, bufferSize);
      }
    }
  }
}

// A list longer than the stream raises the end-of-file exception.
TEST(ArchiveScalars, AShortPointListRaisesEndOfFile) {
  // Five doubles are 40 bytes, while two vectors need 48: the first is complete and the second
  // breaks off after two components.
  const std::string bytes = Doubles({1, 2, 3, 4, 5});
  EXPECT_EQ(CauseOf(bytes, [](CArchive& archive) {
              geometry::CVector3d vectors[2];
              archive.ReadVectors(vectors, 2);
            }),
            CArchiveException::endOfFile);
}

TEST(ArchiveObjects, FirstWriteCarriesTheClassRecordThenIndices) {
  CTestNode first;
  first.value = 7;
  CTestNode second;
  second.value = 8;
  const std::string bytes = Store([&](CArchive& archive) {
    archive.WriteObject(&first);
    archive.WriteObject(&first);
    archive.WriteObject(nullptr);
    archive.WriteObject(&second);
  });
  // Classes and objects share one numbering: the class is 1, the first node 2, the second node 3.
  // Writing the first node again gives just its index 2, null is 0, and the second node names its
  // class as 0x8000 | 1.
  const std::string expected = ClassRecord(5, "CTestNode") + NodeData(7) + U16(2) + U16(0) +
                               U16(0x8001) + NodeData(8);
  EXPECT_EQ(bytes, expected);

  const int before = CTestNode::live;
  Load(bytes, [&](CArchive& archive) {
    std::unique_ptr<CObject> a(archive.ReadObject(&CTestNode::classCTestNode));
    EXPECT_FALSE(archive.LastReadWasReference());
    // Kept as a plain pointer, since a reference gives back the object that `a` already owns; a
    // second owner would delete it twice.
    CObject* again = archive.ReadObject(&CTestNode::classCTestNode);
    EXPECT_TRUE(archive.LastReadWasReference());
    EXPECT_EQ(archive.ReadObject(nullptr), nullptr);
    EXPECT_FALSE(archive.LastReadWasReference());
    std::unique_ptr<CObject> b(archive.ReadObject(&CTestNode::classCTestNode));
    EXPECT_EQ(again, a.get());
    EXPECT_EQ(static_cast<CTestNode*>(a.get())->value, 7);
    EXPECT_EQ(static_cast<CTestNode*>(b.get())->value, 8);
    EXPECT_EQ(static_cast<CTestNode*>(b.get())->schema, 5u);
  });
  EXPECT_EQ(CTestNode::live, before);
}

TEST(ArchiveObjects, IndicesFrom0x7FFFUseTheEscape) {
  // Index 1 is the node class, objects follow from 2; 0x8000 objects take the
  // index space past the 16-bit forms for objects and then for classes.
  constexpr int kCount = 0x8000;
  // Node i has index i + 2, so the last one, node 0x7FFF, has 0x8001, and the leaf class and leaf1
  // take the next two. The nodes must stay alive until the store is done, as each needs an address
  // of its own to be told from the others.
  std::vector<std::unique_ptr<CTestNode>> nodes;
  for (int i = 0; i < kCount; ++i) {
    nodes.push_back(std::make_unique<CTestNode>());
    nodes.back()->value = i;
  }
  CTestLeaf leaf1, leaf2;
  const std::string bytes = Store([&](CArchive& archive) {
    for (const auto& node : nodes) {
      archive.WriteObject(node.get());
    }
    archive.WriteObject(nodes[0x7FFD].get());  // index 0x7FFF
    archive.WriteObject(nodes[0x7FFC].get());  // index 0x7FFE
    archive.WriteObject(&leaf1);               // new class at 0x8002, object 0x8003
    archive.WriteObject(&leaf2);
  });
  // Each node takes its data and a two-byte class tag, except the first, which has the class
  // record in place of the tag; hence the 2 taken off. That is 15 + 32768 * 16 - 2 = 524301 bytes.
  const size_t records = ClassRecord(5, "CTestNode").size() + kCount * (NodeData(0).size() + 2) - 2;
  std::string tail = bytes.substr(records);
  // Index 0x7FFE is the last to fit 16 bits, as 0x7FFF is itself the escape to a 32-bit index. For
  // leaf2 the class index 0x8002 needs the escape too, and its class bit moves to the top of the
  // 32 bits: 0x80008002.
  const std::string expected = U16(0x7FFF) + U32(0x7FFF) + U16(0x7FFE) + ClassRecord(5, "CTestLeaf") +
                               NodeData(0) + U16(0x7FFF) + U32(0x80008002) + NodeData(0);
  EXPECT_EQ(tail, expected);

  Load(bytes, [&](CArchive& archive) {
    std::vector<std::unique_ptr<CObject>> read;
    for (int i = 0; i < kCount; ++i) {
      read.emplace_back(archive.ReadObject(&CTestNode::classCTestNode));
      ASSERT_EQ(static_cast<CTestNode*>(read.back().get())->value, i);
    }
    // References to nodes already held in `read`, so they are only compared. Passing null as the
    // class sets no demand on the kind of object.
    EXPECT_EQ(archive.ReadObject(nullptr), read[0x7FFD].get());
    EXPECT_EQ(archive.ReadObject(nullptr), read[0x7FFC].get());
    // A derived class satisfies a request for its base, and the object made is of the stored
    // class.
    std::unique_ptr<CObject> a(archive.ReadObject(&CTestNode::classCTestNode));
    std::unique_ptr<CObject> b(archive.ReadObject(&CTestNode::classCTestNode));
    EXPECT_EQ(a->GetRuntimeClass(), &CTestLeaf::classCTestLeaf);
    EXPECT_EQ(b->GetRuntimeClass(), &CTestLeaf::classCTestLeaf);
  });
}

TEST(ArchiveObjects, AnOlderStoredSchemaIsWhatEveryObjectOfTheClassSees) {
  // The stream says 3 where this build writes 5. The second node carries only a class tag, so its
  // 3 can come only from what was kept with class 1.
  const std::string bytes = ClassRecord(3, "CTestNode") + NodeData(1) + U16(0x8001) + NodeData(2);
  Load(bytes, [](CArchive& archive) {
    std::unique_ptr<CObject> a(archive.ReadObject(nullptr));
    std::unique_ptr<CObject> b(archive.ReadObject(nullptr));
    EXPECT_EQ(static_cast<CTestNode*>(a.get())->schema, 3u);
    EXPECT_EQ(static_cast<CTestNode*>(b.get())->schema, 3u);
    // The schema belongs to the object being read; once the reads are over there is none.
    EXPECT_EQ(archive.GetObjectSchema(), CArchive::kNoSchema);
  });
}

TEST(ArchiveObjects, ReadClassHandsBackSchemaAndTag) {
  const std::string bytes = ClassRecord(4, "CTestNode") + U16(0x8001) + U16(3);
  Load(bytes, [](CArchive& archive) {
    uint32_t schema = 0, tag = 0;
    EXPECT_EQ(archive.ReadClass(&CTestNode::classCTestNode, &schema, &tag), &CTestNode::classCTestNode);
    EXPECT_EQ(schema, 4u);
    // Without a place for the schema, it is left in the archive, where GetObjectSchema finds it.
    // The stream holds only the tag 0x8001 here, so the 4 comes from the record read before.
    EXPECT_EQ(archive.ReadClass(), &CTestNode::classCTestNode);
    EXPECT_EQ(archive.GetObjectSchema(), 4u);
    EXPECT_EQ(archive.ReadClass(nullptr, nullptr, &tag), nullptr);  // an object tag
    EXPECT_EQ(tag, 3u);
  });
}

TEST(ArchiveObjects, MalformedRecordsRaiseTheirCause) {
  const std::string node = ClassRecord(5, "CTestNode") + NodeData(1);  // class 1, object 2
  struct Case {
    const char* what;
    std::string bytes;
    const CRuntimeClass* requested;  // by every read after the first
    int cause;
  };
  // Where `node` leads, index 1 is the class and index 2 the object, so tag 1 is in the table but
  // of the wrong kind, as is 0x8002, and 0x8009 lies beyond it. In the last case the child's tag 2
  // is the index of its own parent: a node owns its children, so a child must be a new object, not
  // a reference.
  const Case cases[] = {
      {"object index beyond the table", U16(1), nullptr, CArchiveException::badIndex},
      {"escaped object index beyond the table", U16(0x7FFF) + U32(0x12345), nullptr,
       CArchiveException::badIndex},
      {"object reference to a class", node + U16(1), nullptr, CArchiveException::badIndex},
      {"class tag pointing at an object", node + U16(0x8002), nullptr, CArchiveException::badIndex},
      {"class tag with index 0", U16(0x8000), nullptr, CArchiveException::badIndex},
      {"class tag beyond the table", node + U16(0x8009), nullptr, CArchiveException::badIndex},
      {"class name of 64 bytes", ClassRecord(5, std::string(64, 'C')), nullptr, CArchiveException::badClass},
      {"class name cut short", U16(0xFFFF) + U16(5) + U16(9) + "CTest", nullptr, CArchiveException::badClass},
      {"class not registered", ClassRecord(1, "CNoSuchClass"), nullptr, CArchiveException::badClass},
      {"class not derived from the requested one", node + U16(0x8001) + NodeData(2), &CTestLeaf::classCTestLeaf,
       CArchiveException::badClass},
      {"reference not of the requested kind", node + U16(2), &CTestLeaf::classCTestLeaf,
       CArchiveException::badClass},
      {"registered class without a factory", ClassRecord(1, "CTestAbstract"), nullptr,
       CArchiveException::badClass},
      {"other schema of a fixed class", ClassRecord(1, "CTestFixed"), nullptr, CArchiveException::badSchema},
      {"stream ends inside the object", ClassRecord(5, "CTestNode") + "\x01\x00", nullptr,
       CArchiveException::endOfFile},
      {"child that is an earlier object", ClassRecord(5, "CTestNode") + U32(1) + "\xFF\xFE\xFF" +
                                              std::string(1, '\0') + U32(1) + U16(2),
       nullptr, CArchiveException::genericException},
  };
  for (const Case& c : cases) {
    const int before = CTestNode::live;
    std::vector<std::unique_ptr<CObject>> objects;
    const int cause = CauseOf(c.bytes, [&](CArchive& archive) {
      // The bad record is the first or second one in each stream, so four reads are enough to
      // reach it; the exception ends the loop. The first read makes no demand on the class, so
      // that a sound leading node always loads.
      for (int i = 0; i < 4; ++i) {
        CObject* object = archive.ReadObject(i == 0 ? nullptr : c.requested);
        // Only objects made by this read are taken over; a reference belongs to an owner already
        // in the list.
        if (!archive.LastReadWasReference()) {
          objects.emplace_back(object);
        }
      }
    });
    EXPECT_EQ(cause, c.cause) << c.what;
    // Frees the objects that were read whole, so that what is still counted as live can only be
    // one the failed read left behind.
    objects.clear();
    EXPECT_EQ(CTestNode::live, before) << c.what << ": a half-read object was leaked";
  }
}

TEST(ArchiveObjects, ObjectsNestedDeeperThanAnyModelAreRefused) {
  // A chain of nodes, each read inside its parent as its only child, then
  // the null peer of every node from the innermost out.
  auto chain = [](int depth) {
    std::string bytes = ClassRecord(5, "CTestNode");
    for (int i = 0; i < depth; ++i) {
      if (i > 0) bytes += U16(0x8001);
      // The value is the node's depth, which the walk below checks. The child count is 1 except
      // for the innermost node, so a chain of depth 2 has the counts 1 and 0, followed by two null
      // peers.
      bytes += U32(static_cast<uint32_t>(i)) + "\xFF\xFE\xFF" + std::string(1, '\0') + U32(i + 1 < depth ? 1 : 0);
    }
    for (int i = 0; i < depth; ++i) bytes += U16(0);
    return bytes;
  };
  struct Case {
    int depth;
    int cause;
  };
  // 4096 is the deepest chain accepted and 4097 the first refused. The cause -1 stands for a read
  // that raised nothing.
  const Case cases[] = {
      {1, -1},
      {4096, -1},
      {4097, CArchiveException::genericException},
      {300000, CArchiveException::genericException},  // would overflow the stack
  };
  for (const Case& c : cases) {
    const int before = CTestNode::live;
    std::unique_ptr<CObject> root;
    const int cause = CauseOf(chain(c.depth), [&](CArchive& archive) {
      // When the read throws, reset is not reached and root stays null, so deleting the part of
      // the chain already built is up to the reading code; the count of live nodes checks that.
      root.reset(archive.ReadObject(&CTestNode::classCTestNode));
    });
    EXPECT_EQ(cause, c.cause) << c.depth;
    if (cause == -1) {
      int depth = 0;
      // Walks down in a loop, counting as it goes, so both the order of the nodes and their number
      // are checked.
      for (auto* node = static_cast<CTestNode*>(root.get()); node != nullptr;
           node = node->children.empty() ? nullptr : node->children[0].get()) {
        EXPECT_EQ(node->value, depth++);
      }
      EXPECT_EQ(depth, c.depth);
    }
    root.reset();
    EXPECT_EQ(CTestNode::live, before) << c.depth;
  }
}

TEST(ArchiveObjects, OnlyAClassIsAcceptableWithoutATagOut) {
  // Tag 0 means no object. With a place for the tag, ReadClass can hand it back and return null;
  // without one it can't report it, so anything but a class raises badIndex.
  EXPECT_EQ(CauseOf(U16(0), [](CArchive& archive) { archive.ReadClass(); }), CArchiveException::badIndex);
}

TEST(ArchiveObjects, ClassesMarkedNotSerialisableAreRefused) {
  CTestTransient transient;
  // The exceptions are thrown as pointers, as is usual in MFC, so the expected type is a pointer
  // too.
  EXPECT_THROW(Store([&](CArchive& archive) { archive.WriteObject(&transient); }),
               mirova::mfc::CNotSupportedException*);
  // The stream holds only a null object, which would otherwise read as a null pointer: the
  // requested class alone is enough for the refusal.
  EXPECT_THROW(Load(U16(0), [](CArchive& archive) { archive.ReadObject(&CTestTransient::classCTestTransient); }),
               mirova::mfc::CNotSupportedException*);
}

TEST(ArchiveObjects, MappedObjectsResolveAsReferences) {
  CTestNode outside;
  const std::string bytes = Store([&](CArchive& archive) {
    // Mapping takes an index but writes nothing, so the stream is only the two-byte reference. The
    // loading side has to map the same objects in the same order, or the indices would name
    // others.
    archive.MapObject(&outside);  // index 1
    archive.WriteObject(&outside);
  });
  EXPECT_EQ(bytes, U16(1));
  Load(bytes, [&](CArchive& archive) {
    archive.MapObject(&outside);
    EXPECT_EQ(archive.ReadObject(&CTestNode::classCTestNode), &outside);
    EXPECT_TRUE(archive.LastReadWasReference());
  });
}

TEST(ArchiveObjects, NestedGraphsRoundTripAndOwnedObjectsGoWithTheArchive) {
  CTestNode root;
  root.value = 1;
  root.text = u"r\u00F6\u00F6t";
  auto child = std::make_unique<CTestNode>();
  child->value = 2;
  // Taken before the move, after which `child` is null. The node itself stays at the same address.
  CTestNode* childPointer = child.get();
  root.children.push_back(std::move(child));
  root.children.push_back(std::make_unique<CTestLeaf>());
  // The child is written before the leaf and so has its index by then: class 1, root 2, child 3,
  // leaf class 4, leaf 5, and the leaf's peer is stored as 3.
  root.children[1]->peer = childPointer;  // a back reference
  // Counted after the graph is built, because its own nodes are live throughout; only those made
  // by loading must be gone at the end.
  const int before = CTestNode::live;
  Load(Store([&](CArchive& archive) { archive.WriteObject(&root); }), [&](CArchive& archive) {
    // Owns the whole loaded graph through the children. The peer is only a pointer to a node owned
    // elsewhere, so it is compared and not freed.
    std::unique_ptr<CObject> read(archive.ReadObject(&CTestNode::classCTestNode));
    auto* node = static_cast<CTestNode*>(read.get());
    ASSERT_EQ(node->children.size(), 2u);
    EXPECT_EQ(node->text, root.text);
    EXPECT_EQ(node->children[0]->value, 2);
    EXPECT_EQ(node->children[1]->GetRuntimeClass(), &CTestLeaf::classCTestLeaf);
    EXPECT_EQ(node->children[1]->peer, node->children[0].get());
  });
  EXPECT_EQ(CTestNode::live, before);
}

}  // namespace
}  // namespace mirova::serialization::testing
