/*
 * Exercises a writer and a reader of a binary format whose records hold a 2-byte tag, a 4-byte
 * payload size, both little-endian, and then the payload, which may itself be records. Bytes come
 * from the writer or from small builders that can state false sizes, and go to a reader that opens
 * containers, walks or skips children and closes them in nesting order. Failure tables run a call
 * through a shared helper and compare both the exception text and the log kept by the archive.
 * Object ids must be mapped to addresses before references to them resolve, and a forgotten id
 * resolves to null where an unknown one throws. The later tests feed the reader from an input that
 * arrives in pieces and spoils what was passed, and compare three ways of reading the same
 * reference list.
 */
#include "common/serialization/tagged_archive_reader.h"
#include "common/serialization/tagged_archive_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/utils/parallel_parts.h"
#include "testsupport/ThreadsScope.h"

namespace mirova::tagged_archive {
namespace {

using Bytes = std::vector<uint8_t>;

// Taking the output also leaves the writer empty and ready for use, so one writer can produce
// several independent outputs within a test.
Bytes Written(TaggedArchiveWriter& writer) { return writer.TakeOutput(); }

// The message an action fails with, or "" when it does not fail.
template <class Archive>
std::string FailureOf(Archive& archive, const std::function<void(Archive&)>& action) {
  // Only the archive's own exception type is turned into text. Anything else, such as the
  // std::length_error of a failed growth, passes through and fails the test that called this.
  try {
    action(archive);
  } catch (const TaggedArchiveException& e) {
    return e.what();
  }
  return "";
}

TEST(TaggedArchiveTest, WritesTheDocumentedBytes) {
  TaggedArchiveWriter writer;
  writer.WriteTagBegin(500);
  writer.WriteTaggedInt32(501, 7);
  writer.WriteTagEnd(500);
  // 500 is 0x01F4, stored low byte first as F4 01. Its size 0x0A counts the whole child: 6 bytes
  // of header plus 4 of payload. The container's own header is not counted.
  EXPECT_EQ(Written(writer),
            (Bytes{0xF4, 0x01, 0x0A, 0, 0, 0, 0xF5, 0x01, 0x04, 0, 0, 0, 0x07, 0, 0, 0}));

  // An id drops its leading zero bytes, so 0x1234 takes 2 bytes and 0 takes none, leaving a bare
  // header. In a list there is no header per entry but one length byte: 1 becomes 1,1 and 0x100
  // becomes 2,0,1, which gives a payload of 5.
  writer.WriteTaggedId(1, 0x1234);
  writer.WriteTaggedId(1, 0);
  writer.WriteTaggedIdList(2, {1, 0x100});
  EXPECT_EQ(Written(writer), (Bytes{1, 0, 2, 0, 0, 0, 0x34, 0x12,  //
                                    1, 0, 0, 0, 0, 0,              //
                                    2, 0, 5, 0, 0, 0, 1, 1, 2, 0, 1}));
}

TEST(TaggedArchiveTest, IdsTakeTheirSmallestSizeAndReadBack) {
  struct Case {
    uint64_t id;
    uint32_t size;
  };
  // The pairs sit on both sides of the byte boundaries: 0xFF still fits 1 byte and 0x100 needs 2,
  // up to 2^56 - 1 with 7 and 2^56 with 8.
  const Case cases[] = {{0, 0},
                        {0xFF, 1},
                        {0x100, 2},
                        {0xFFFF, 2},
                        {0x10000, 3},
                        {0xFFFFFFFF, 4},
                        {0x100000000, 5},
                        {0xFFFFFFFFFFFF, 6},
                        {(uint64_t{1} << 56) - 1, 7},
                        {uint64_t{1} << 56, 8},
                        {UINT64_MAX, 8}};
  TaggedArchiveWriter writer;
  std::vector<uint64_t> all;
  for (const Case& c : cases) {
    writer.WriteTaggedId(9, c.id);
    all.push_back(c.id);
  }
  writer.WriteTaggedIdList(10, all);
  TaggedArchiveReader reader(writer.TakeOutput());
  for (const Case& c : cases) {
    uint16_t tag = 0;
    uint32_t size = 0;
    // Announcing a child gives its size without consuming the header, so the full tagged read of
    // the same record can follow.
    ASSERT_TRUE(reader.NextTopLevelChild(tag, size));
    EXPECT_EQ(size, c.size) << c.id;
    EXPECT_EQ(reader.ReadTaggedId(9), c.id);
  }
  std::vector<uint64_t> list;
  reader.ReadTaggedIdVector(10, list);
  EXPECT_EQ(list, all);
  EXPECT_EQ(reader.GetPosition(), reader.GetSize());
  // Alone in its input, an id ends where the input does: no byte after it
  // may be read or counted in.
  for (const Case& c : cases) {
    TaggedArchiveWriter alone;
    alone.WriteTaggedId(9, c.id);
    TaggedArchiveReader last(alone.TakeOutput());
    EXPECT_EQ(last.ReadTaggedId(9), c.id);
    EXPECT_EQ(last.GetPosition(), last.GetSize());
  }
}

TEST(TaggedArchiveTest, LeavesRoundTripInsideNestedContainers) {
  TaggedArchiveWriter writer;
  const Bytes blob{1, 2, 3};
  writer.WriteTagBegin(1);
  writer.WriteTaggedBool(2, true);
  writer.WriteTaggedByte(3, 0xAB);
  // -2 as int16 and 0xFFFE as uint16 have the same two bytes. Only the type of the read call tells
  // them apart, so both are written.
  writer.WriteTaggedInt16(4, -2);
  writer.WriteTaggedUInt16(5, 0xFFFE);
  writer.WriteTagBegin(6);
  writer.WriteTaggedInt32(7, -70000);
  writer.WriteTaggedUInt32(8, 0xFFFFFFF0u);
  writer.WriteTagEnd(6);
  // 1.5 and -0.25 are exact in binary, which allows the plain equality checks after reading.
  writer.WriteTaggedFloat(9, 1.5f);
  writer.WriteTaggedDouble(10, -0.25);
  // The explicit length keeps the zero byte in the middle. Built from the literal alone, the
  // string would end after "a".
  writer.WriteTaggedString(11, std::string("a\0b", 3));
  writer.WriteTaggedByteRange(12, blob);
  writer.WriteTaggedBytes(13, 2, "xy");
  writer.WriteEmptyTag(14);
  writer.WriteTaggedByteRange(15, {});
  writer.WriteTagEnd(1);

  TaggedArchiveReader reader(writer.TakeOutput());
  reader.BeginTag(1);
  EXPECT_TRUE(reader.ReadTaggedBool(2));
  EXPECT_EQ(reader.ReadTaggedByte(3), 0xAB);
  EXPECT_EQ(reader.ReadTaggedInt16(4), -2);
  EXPECT_EQ(reader.ReadTaggedUInt16(5), 0xFFFE);
  reader.BeginTag(6);
  EXPECT_EQ(reader.ReadTaggedInt32(7), -70000);
  EXPECT_EQ(reader.ReadTaggedUInt32(8), 0xFFFFFFF0u);
  reader.EndTag(6);
  EXPECT_EQ(reader.ReadTaggedFloat(9), 1.5f);
  EXPECT_EQ(reader.ReadTaggedDouble(10), -0.25);
  std::string text;
  reader.ReadTaggedString(11, text);
  EXPECT_EQ(text, std::string("a\0b", 3));
  Bytes bytes;
  reader.ReadTaggedByteVector(12, bytes);
  EXPECT_EQ(bytes, blob);
  char two[2];
  reader.ReadTaggedBytes(13, 2, two);
  EXPECT_EQ(std::string(two, 2), "xy");
  // An empty tag is a header of size 0, so checking the tag and size consumes the whole record and
  // the next read starts at tag 15.
  reader.ExpectTagAndSize(14, 0);
  // A null buffer is accepted here because nothing is to be copied. With a size of 4 the same call
  // fails, as the failure table shows.
  reader.ReadTaggedBytes(15, 0, nullptr);
  reader.EndTag(1);
}

// A large output leaves the heap for pages of its own and grows on by
// remapping them: every byte stays, a container's size is patched at the
// start after the growth, and a reset writer does it all again.
TEST(TaggedArchiveTest, ALargeOutputKeepsItsBytesAsItGrows) {
  TaggedArchiveWriter writer;
  // The outputs are about 12 MiB, 4 KiB and 20 MiB. The small one in the middle makes the reset
  // writer go from a large output to a small one and then grow beyond its first size.
  for (const uint32_t values : {3u << 20, 1u << 10, 5u << 20}) {
    SCOPED_TRACE(values);
    writer.Reset();
    writer.WriteTagBegin(1);
    // The multiplier is odd, so distinct values of i give distinct words modulo 2^32, and a word
    // that was lost or moved during growth shows up as a mismatch.
    for (uint32_t i = 0; i < values; ++i) writer.WriteUInt32(i * 2654435761u);
    writer.WriteTagEnd(1);
    ASSERT_EQ(writer.GetBytesWritten(), 6 + 4 * uint64_t{values});
    // The bytes are copied out instead of taken, so the writer keeps its storage and the next
    // round goes through Reset.
    TaggedArchiveReader reader(Bytes(writer.GetData(), writer.GetData() + writer.GetBytesWritten()));
    reader.BeginTag(1);
    // Mismatches are counted and checked once, since an expectation for each of up to five million
    // words would flood the output on failure.
    uint32_t wrong = 0;
    for (uint32_t i = 0; i < values; ++i) wrong += reader.ReadUInt32() != i * 2654435761u;
    reader.EndTag(1);
    EXPECT_EQ(wrong, 0u);
  }
}

TEST(TaggedArchiveTest, TakesOverTheCallersBytes) {
  Bytes input{1, 0, 0, 0, 0, 0};
  TaggedArchiveReader reader(input);
  // The constructor empties the vector it is given. A caller that needs the bytes afterwards must
  // pass a copy, as the failure table does.
  EXPECT_TRUE(input.empty());
  reader.ExpectTagAndSize(1, 0);
}

// The container of the documented example: 500 holding the int32 leaf 501.
Bytes Example() { return {0xF4, 0x01, 0x0A, 0, 0, 0, 0xF5, 0x01, 0x04, 0, 0, 0, 0x07, 0, 0, 0}; }

TEST(TaggedArchiveTest, NextChildAnnouncesAndThenSkipsAnUnreadChild) {
  TaggedArchiveReader reader(Example());
  reader.BeginTag(500);
  uint16_t tag = 0;
  uint32_t size = 0;
  ASSERT_TRUE(reader.NextChild(500, tag, size));
  EXPECT_EQ(tag, 501);
  EXPECT_EQ(size, 4u);
  EXPECT_EQ(reader.GetPosition(), 6u);  // announced, not consumed
  // The announced child was not read, so this call first moves over its 10 bytes, from 6 to 16.
  // That is the end of 500, and there is no further child.
  EXPECT_FALSE(reader.NextChild(500, tag));
  reader.EndTag(500);

  // A child that is read is not skipped again.
  reader.Reset();
  reader.BeginTag(500);
  // The reader has to notice that the read moved past the announced child. Skipping it a second
  // time would start at 16 and run outside the container.
  ASSERT_TRUE(reader.NextChild(500, tag));
  EXPECT_EQ(reader.ReadTaggedInt32(501), 7);
  EXPECT_FALSE(reader.NextChild(500, tag));
  reader.EndTag(500);
}

TEST(TaggedArchiveTest, TopLevelWalkSkipsWhatIsNotRead) {
  TaggedArchiveWriter writer;
  writer.WriteTaggedInt32(1, 10);
  writer.WriteTagBegin(2);
  writer.WriteTaggedDouble(3, 2.0);
  writer.WriteTagEnd(2);
  writer.WriteTaggedString(4, "four");
  TaggedArchiveReader reader(writer.TakeOutput());
  std::vector<uint16_t> seen;
  std::string four;
  uint16_t tag = 0;
  while (reader.NextTopLevelChild(tag)) {
    seen.push_back(tag);
    if (tag == 4) reader.ReadTaggedString(4, four);
  }
  // Tag 3 is missing because container 2 is skipped as one record, and its children are not
  // top-level ones.
  EXPECT_EQ(seen, (std::vector<uint16_t>{1, 2, 4}));
  EXPECT_EQ(four, "four");
  EXPECT_EQ(reader.GetPosition(), reader.GetSize());
}

TEST(TaggedArchiveTest, SkipToEndOfTagAndSkipTagPassOverPayloads) {
  TaggedArchiveReader reader(Example());
  reader.BeginTag(500);
  reader.SkipToEndOfTag(500);
  // 16 is the 6-byte header plus the payload of 10, which is also the end of the input.
  EXPECT_EQ(reader.GetPosition(), 16u);
  reader.Reset();
  reader.SkipTag(500);
  EXPECT_EQ(reader.GetPosition(), 16u);
}

// Records for the failure table.
Bytes Leaf501(uint32_t size, Bytes payload) {
  // The size is written as given and not taken from the payload, so that a case can announce more
  // or fewer bytes than it supplies.
  Bytes out{0xF5, 0x01, uint8_t(size), uint8_t(size >> 8), uint8_t(size >> 16), uint8_t(size >> 24)};
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}
Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}
// Container 500 of the given size followed by the given bytes.
Bytes Container500(uint32_t size, Bytes rest) {
  Bytes out{0xF4, 0x01, uint8_t(size), uint8_t(size >> 8), uint8_t(size >> 16), uint8_t(size >> 24)};
  out.insert(out.end(), rest.begin(), rest.end());
  return out;
}

// `depth` containers 500, each the only child of the one before.
Bytes NestedContainers(size_t depth) {
  Bytes out;
  for (size_t i = 0; i < depth; ++i) {
    // A container counts the headers of those inside it. For a depth of 3 the sizes are 12, 6 and
    // 0, and the input is 18 bytes long.
    const uint32_t size = static_cast<uint32_t>(6 * (depth - 1 - i));
    Bytes header = Container500(size, {});
    out.insert(out.end(), header.begin(), header.end());
  }
  return out;
}

// Reads through every child of 500 without reading any.
void SkipAllChildren(TaggedArchiveReader& reader) {
  // The loop body stays empty because it is the next call to NextChild that moves over a child
  // left unread.
  reader.BeginTag(500);
  uint16_t tag = 0;
  while (reader.NextChild(500, tag)) {
  }
}

TEST(TaggedArchiveTest, NestingUpToTheLimitReads) {
  TaggedArchiveReader reader(NestedContainers(TaggedArchiveReader::kMaxOpenTags));
  for (size_t i = 0; i < TaggedArchiveReader::kMaxOpenTags; ++i) reader.BeginTag(500);
  // The containers all end at the same position, the end of the input, so they can be closed one
  // after another without reading anything in between.
  for (size_t i = 0; i < TaggedArchiveReader::kMaxOpenTags; ++i) reader.EndTag(500);
  EXPECT_EQ(reader.GetPosition(), reader.GetSize());
}

TEST(TaggedArchiveTest, ReaderFailuresCarryTheirMessages) {
  using Action = std::function<void(TaggedArchiveReader&)>;
  struct Case {
    const char* what;
    Bytes input;
    Action action;
    const char* message;
  };
  int object = 0;
  // The inputs are built so that one rule breaks at a time. In "skipped child past its parent",
  // for example, the child needs 6 + 5 = 11 bytes of a parent that has 10, and 8 more bytes follow
  // so that the parent's limit is hit and not the end of the input.
  const Case cases[] = {
      {"payload cut short", Leaf501(4, {7, 0}), [](auto& r) { r.ReadTaggedInt32(501); }, "Read past EOF"},
      {"header cut short", {0xF5, 0x01, 4}, [](auto& r) { r.ReadTaggedInt32(501); }, "Read past EOF"},
      {"byte vector past the input", Leaf501(9, {1}),
       [](auto& r) {
         Bytes b;
         r.ReadTaggedByteVector(501, b);
       },
       "Read past EOF"},
      {"raw read at the end", {1}, [](auto& r) { r.ReadUInt16(); }, "Read past EOF"},
      {"wrong tag", Leaf501(4, {7, 0, 0, 0}), [](auto& r) { r.ReadTaggedInt32(502); }, "Unexpected tag"},
      {"int32 of size 8", Leaf501(8, {7, 0, 0, 0, 0, 0, 0, 0}), [](auto& r) { r.ReadTaggedInt32(501); },
       "Invalid size encountered"},
      {"expected size differs", Leaf501(2, {0, 0}), [](auto& r) { r.ExpectTagAndSize(501, 3); },
       "Invalid size encountered"},
      {"container past the input", Container500(100, {}), [](auto& r) { r.BeginTag(500); },
       "Nested tag size too large"},
      {"container past its parent", Container500(6, Leaf501(8, Bytes(8, 0))),
       [](auto& r) {
         // 500 covers 6 bytes, just the header of 501. The 8 payload bytes that 501 claims exist
         // in the input but lie beyond its parent, so opening it must fail.
         r.BeginTag(500);
         r.BeginTag(501);
       },
       "Nested tag size too large"},
      {"end without an open tag", Example(), [](auto& r) { r.EndTag(500); }, "Unexpected tag nesting"},
      {"end of another tag", Example(),
       [](auto& r) {
         r.BeginTag(500);
         // The tag named must be the innermost open one, which is 500 here.
         r.SkipToEndOfTag(501);
       },
       "Unexpected tag nesting"},
      {"children of a tag not open", Example(),
       [](auto& r) {
         uint16_t tag;
         r.BeginTag(500);
         r.NextChild(501, tag);
       },
       "Unexpected tag nesting"},
      {"end before the payload is read", Example(),
       [](auto& r) {
         r.BeginTag(500);
         // The position is 6 and the container ends at 16. Closing does not skip what is left;
         // SkipToEndOfTag does that.
         r.EndTag(500);
       },
       "Read past end of tag"},
      {"end after reading beyond the tag", Concat({Container500(0, {}), Leaf501(4, {7, 0, 0, 0})}),
       [](auto& r) {
         r.BeginTag(500);
         // 500 is empty and ends at 6, yet reading a leaf is not limited by the open tag and moves
         // on to 16. The overrun is reported when 500 is closed.
         r.ReadTaggedInt32(501);
         r.EndTag(500);
       },
       "Read past end of tag"},
      {"skip after reading beyond the tag", Concat({Container500(0, {}), Leaf501(4, {7, 0, 0, 0})}),
       [](auto& r) {
         r.BeginTag(500);
         r.ReadTaggedInt32(501);
         // Skipping only goes forward: the end of 500 is at 6 and the position is already 16.
         r.SkipToEndOfTag(500);
       },
       "Read position already past the end of tag"},
      {"no buffer", Leaf501(4, {7, 0, 0, 0}), [](auto& r) { r.ReadTaggedBytes(501, 4, nullptr); },
       "Null byte buffer"},
      {"id list entry longer than the list", Leaf501(2, {2, 0x34, 0x12}),
       [](auto& r) {
         // The list is 2 bytes long. Its first byte announces an entry of 2 bytes, but only 0x34
         // is left inside the list; 0x12 is in the input but outside the record.
         std::vector<uint64_t> ids;
         r.ReadTaggedIdVector(501, ids);
       },
       "Size mismatch when reading id vector"},
      {"object id 0", Leaf501(0, {}), [&](auto& r) { r.ReadTaggedObjectID(501, &object); },
       "Attempt to read object with unknown Id"},
      {"object id read twice", Concat({Leaf501(1, {5}), Leaf501(1, {5})}),
       [&](auto& r) {
         // The first read maps id 5 to the object, and the second finds it taken. Naming the same
         // object again does not excuse the duplicate.
         r.ReadTaggedObjectID(501, &object);
         r.ReadTaggedObjectID(501, &object);
       },
       "AddObjectID attempting to map an object multiple times."},
      {"object mapped twice", {},
       [&](auto& r) {
         r.AddObjectID(3, &object);
         r.AddObjectID(3, &object);
       },
       "AddObjectID attempting to map an object multiple times."},
      {"reference before its object", Leaf501(1, {5}), [](auto& r) { r.ReadTaggedReference(501); },
       "Found a referenced object which wasn't already read"},

      // Sizes are unsigned and a skipped child stays inside its parent: a
      // crafted size can neither carry the reader outside nor back.
      {"skipped child past its parent", Concat({Container500(10, Leaf501(5, {7, 0, 0, 0})), Bytes(8, 0)}),
       SkipAllChildren, "Nested tag size too large"},
      {"skipped child whose size reads as negative",
       Concat({Container500(10, Leaf501(0xFFFFFFF0u, {7, 0, 0, 0})), Bytes(8, 0)}), SkipAllChildren,
       "Nested tag size too large"},
      {"skipped child of the largest size", Container500(10, Leaf501(0xFFFFFFFFu, {7, 0, 0, 0})),
       SkipAllChildren, "Nested tag size too large"},
      // A child's header must fit in its parent: fewer bytes are stray, and
      // the parent cannot be closed over them.
      {"stray bytes in a parent", Concat({Container500(3, {0xF5, 0x01, 0}), Bytes(8, 0)}),
       [](auto& r) {
         // Three bytes cannot hold a 6-byte header, so the walk ends at once and stays at 6
         // instead of reading on into the zeros behind the parent.
         SkipAllChildren(r);
         EXPECT_EQ(r.GetPosition(), 6u);
         r.EndTag(500);
       },
       "Read past end of tag"},
      {"tags nested too deeply", NestedContainers(TaggedArchiveReader::kMaxOpenTags + 1),
       [](auto& r) {
         // The condition is <= on purpose: the loop opens one container more than the limit, and
         // only that last BeginTag fails.
         for (size_t i = 0; i <= TaggedArchiveReader::kMaxOpenTags; ++i) r.BeginTag(500);
       },
       "Tags nested too deeply"},
      {"skipped top-level record past the input", Leaf501(40, {7, 0, 0, 0}),
       [](auto& r) {
         uint16_t tag;
         while (r.NextTopLevelChild(tag)) {
         }
       },
       "Nested tag size too large"},
      // An id wider than 64 bits cannot be held.
      {"id of 9 bytes", Leaf501(9, Bytes(9, 1)), [](auto& r) { r.ReadTaggedId(501); },
       "Invalid size encountered"},
      {"id list entry of 9 bytes", Leaf501(10, Concat({{9}, Bytes(9, 1)})),
       [](auto& r) {
         // The length byte says 9 and the 9 bytes are all there, so it is the width of the entry
         // that is refused and not a shortage of data.
         std::vector<uint64_t> ids;
         r.ReadTaggedIdVector(501, ids);
       },
       "Invalid size encountered"},
  };
  for (const Case& c : cases) {
    // The case is const and the reader takes over its bytes, so it is given a copy.
    TaggedArchiveReader reader(Bytes(c.input));
    EXPECT_EQ(FailureOf<TaggedArchiveReader>(reader, c.action), c.message) << c.what;
    // A failure goes both into the exception and into the log, where the message is followed by
    // the heading of the tag stack.
    const std::string log = reader.GetLog().ToUtf8();
    EXPECT_NE(log.find(std::string("\n") + c.message + ": \n------Tag Stack------"), std::string::npos)
        << c.what << ": " << log;
  }
}

TEST(TaggedArchiveTest, WriterFailuresCarryTheirMessages) {
  using Action = std::function<void(TaggedArchiveWriter&)>;
  struct Case {
    const char* what;
    Action action;
    const char* message;
  };
  const Case cases[] = {
      {"end without an open tag", [](auto& w) { w.WriteTagEnd(1); }, "Invalid tag nesting in WriteTagEnd."},
      {"end of another tag",
       [](auto& w) {
         w.WriteTagBegin(1);
         w.WriteTagEnd(2);
       },
       "Invalid tag nesting in WriteTagEnd."},
      {"patch past the end",
       [](auto& w) {
         // The output is 4 bytes long, and a 4-byte patch at offset 1 would end at 5. Patching may
         // change written bytes but not extend the output.
         w.WriteUInt32(0);
         w.WriteUInt32At(1, 5);
       },
       "WriteBytesAt parameter error"},
      {"patch of an empty output", [](auto& w) { w.WriteBytesAt(0, "x", 1); }, "WriteBytesAt parameter error"},
      {"object id 0", [](auto& w) { w.WriteTaggedObjectID(1, 0); }, "WriteTaggedObjectID called with a zero id."},
      {"object written twice",
       [](auto& w) {
         w.WriteTaggedObjectID(1, 9);
         w.WriteTaggedObjectID(1, 9);
       },
       "Adding an id multiple times."},
      {"id registered twice",
       [](auto& w) {
         w.RegisterObjectID(9);
         w.RegisterObjectID(9);
       },
       "Adding an id multiple times."},
      {"reference to 0", [](auto& w) { w.WriteTaggedReferenceID(1, 0); },
       "WriteTaggedReferenceID called with zero or unknown id."},
      {"reference to an id not written", [](auto& w) { w.WriteTaggedReferenceID(1, 4); },
       "WriteTaggedReferenceID called with zero or unknown id."},
      {"list with an unknown id",
       [](auto& w) {
         // Registering makes id 1 known, so id 2 alone causes the refusal.
         w.RegisterObjectID(1);
         w.WriteTaggedReferenceIDVector(1, {1, 2});
       },
       "WriteTaggedReferenceIDVector called with zero or unknown id."},
      {"list with 0",
       [](auto& w) {
         // 1 is known here, which leaves the 0 as the cause. Zero names no object and is refused
         // in lists as it is in single references.
         w.RegisterObjectID(1);
         w.WriteTaggedReferenceIDVector(1, {0, 1});
       },
       "WriteTaggedReferenceIDVector called with zero or unknown id."},
  };
  for (const Case& c : cases) {
    // A fresh writer for each case keeps the ids known, the open tags and the log of one case out
    // of the next.
    TaggedArchiveWriter writer;
    EXPECT_EQ(FailureOf<TaggedArchiveWriter>(writer, c.action), c.message) << c.what;
    const std::string log = writer.GetLog().ToUtf8();
    EXPECT_NE(log.find(std::string("\n") + c.message + ": \n------Tag Stack------"), std::string::npos)
        << c.what << ": " << log;
  }
}

TEST(TaggedArchiveTest, ObjectIdsMapResolveAndForget) {
  TaggedArchiveWriter writer;
  writer.WriteTaggedObjectID(1, 7);
  writer.WriteTaggedObjectID(1, 0x123456789);
  writer.WriteTaggedReferenceID(2, 0x123456789);
  writer.WriteTaggedReferenceIDVector(3, {7, 0x123456789, 7});
  const uint64_t before = writer.GetBytesWritten();
  // 7 is known and comes first, so a writer that checked ids while writing them would leave a
  // partial record behind.
  EXPECT_THROW(writer.WriteTaggedReferenceIDVector(3, {7, 8}), TaggedArchiveException);
  EXPECT_EQ(writer.GetBytesWritten(), before);  // a refused list writes nothing
  writer.WriteTaggedReferenceID(2, 7);
  writer.WriteTaggedReferenceID(2, 7);

  int a = 0, b = 0;
  TaggedArchiveReader reader(writer.TakeOutput());
  // The read returns the id and maps it to the address passed in. The references that follow
  // resolve only because both objects are mapped first.
  EXPECT_EQ(reader.ReadTaggedObjectID(1, &a), 7u);
  EXPECT_EQ(reader.ReadTaggedObjectID(1, &b), 0x123456789u);
  EXPECT_EQ(reader.ReadTaggedReference(2), &b);
  std::vector<void*> objects;
  reader.ReadTaggedReferenceVector(3, objects);
  EXPECT_EQ(objects, (std::vector<void*>{&a, &b, &a}));

  // Forgetting keeps the id known but without an object: a reference to 7 now gives null, while
  // 99, which was never mapped, still throws.
  reader.ForgetObjectID(7);
  EXPECT_TRUE(reader.IsForgottenID(7));
  EXPECT_FALSE(reader.IsForgottenID(0x123456789));
  EXPECT_EQ(reader.ReadTaggedReference(2), nullptr);
  EXPECT_EQ(reader.ResolveReference(0x123456789), &b);
  EXPECT_THROW(reader.ResolveReference(99), TaggedArchiveException);

  // Every id of an object that goes is forgotten, the others stay.
  int c = 0;
  // One object may have several ids, though one id may not be mapped twice. Forgetting by object
  // therefore has to find both 11 and 12.
  reader.AddObjectID(11, &c);
  reader.AddObjectID(12, &c);
  reader.ForgetObjects({&c});
  EXPECT_EQ(reader.ResolveReference(11), nullptr);
  EXPECT_EQ(reader.ResolveReference(12), nullptr);
  EXPECT_EQ(reader.ResolveReference(0x123456789), &b);
}

// Small ids of a large input sit in a table by id, the rest in a map: both
// answer alike, whichever of them an id lands in. The table of the largest
// input is of fresh pages, never written where no id reached.
TEST(TaggedArchiveTest, ObjectIdsAnswerAlikeForSmallAndLargeInputs) {
  for (const size_t inputSize : {size_t{16}, size_t{1} << 20, size_t{1} << 26}) {
    SCOPED_TRACE(inputSize);
    // The content is never read in this test. Only the input's size matters, as it decides whether
    // there is a table of ids.
    TaggedArchiveReader reader(std::vector<uint8_t>(inputSize, 0));
    std::vector<int> objects(3000);
    // Ids start at 1 because 0 names no object, so objects[0] stays unused and an id serves
    // directly as the index.
    for (uint64_t id = 1; id < objects.size(); ++id) reader.AddObjectID(id, &objects[id]);
    int far = 0;
    reader.AddObjectID(uint64_t{1} << 40, &far);
    // An id mapped to null counts as mapped: it resolves to null without an exception, and mapping
    // it again is refused.
    reader.AddObjectID(5000, nullptr);
    for (const uint64_t id : {uint64_t{1}, uint64_t{2999}, uint64_t{1} << 40, uint64_t{5000}})
      EXPECT_THROW(reader.AddObjectID(id, &far), TaggedArchiveException) << id;
    EXPECT_EQ(reader.ResolveReference(1234), &objects[1234]);
    EXPECT_EQ(reader.ResolveReference(uint64_t{1} << 40), &far);
    EXPECT_EQ(reader.ResolveReference(5000), nullptr);
    EXPECT_THROW(reader.ResolveReference(3000), TaggedArchiveException);
    EXPECT_THROW(reader.ResolveReference(0), TaggedArchiveException);
    // Far past the others, with the ids between never reached.
    int later = 0;
    reader.AddObjectID(60000, &later);
    EXPECT_EQ(reader.ResolveReference(60000), &later);
    // These ids lie between mapped ones. Growing up to 60000 must not make them look mapped, or
    // mapped to null like 5000.
    for (const uint64_t id : {uint64_t{3000}, uint64_t{40000}, uint64_t{59999}}) {
      EXPECT_FALSE(reader.IsMappedID(id)) << id;
      EXPECT_THROW(reader.ResolveReference(id), TaggedArchiveException) << id;
    }

    // Ids 7 and 2^40 are forgotten through their objects and 8 through the id itself. The outcome
    // must be the same, in the table and in the map.
    reader.ForgetObjects({&objects[7], &far});
    reader.ForgetObjectID(8);
    for (const uint64_t id : {uint64_t{7}, uint64_t{8}, uint64_t{1} << 40}) {
      EXPECT_TRUE(reader.IsForgottenID(id)) << id;
      EXPECT_EQ(reader.ResolveReference(id), nullptr) << id;
    }
    EXPECT_EQ(reader.ResolveReference(9), &objects[9]);
    // A forgotten id may name a new object.
    reader.AddObjectID(7, &far);
    // far was itself among the forgotten objects, and that does not keep it from being mapped
    // under another id.
    EXPECT_EQ(reader.ResolveReference(7), &far);

    // The table keeps each of its ids' first object, forgotten or not; the
    // smallest input has no table.
    const bool tabled = inputSize > 16;
    EXPECT_EQ(reader.HoldsFirst(9, &objects[9]), tabled);
    // The reasons differ: the first object of 7 was objects[7] and not its later one, 9 is asked
    // about with the wrong object, 2^40 lies outside the table, and a null object does not count
    // as held.
    for (const auto& [id, object] : std::vector<std::pair<uint64_t, const void*>>{
             {7, &far}, {9, &objects[8]}, {uint64_t{1} << 40, &far}, {5000, nullptr}})
      EXPECT_FALSE(reader.HoldsFirst(id, object)) << id;
    // This moves the table out of the reader. Where there was one, id 9 is no longer mapped
    // afterwards; with the smallest input the result holds nothing and 9 stays with the reader.
    const TaggedArchiveReader::FirstObjects first = reader.TakeFirstObjects();
    EXPECT_EQ(first.At(9), tabled ? &objects[9] : nullptr);
    EXPECT_EQ(first.At(7), tabled ? &objects[7] : nullptr);
    // 8 was forgotten by its id, and 7 even has a new object by now, yet both still give the
    // object they were first mapped to.
    EXPECT_EQ(first.At(8), tabled ? &objects[8] : nullptr);
    EXPECT_EQ(first.At(60000), tabled ? &later : nullptr);
    // 5000 was mapped to null, 3000 was never mapped, and 2^40 is held outside the table. All
    // three answer null here, so At cannot tell these cases apart.
    for (const uint64_t id : {uint64_t{5000}, uint64_t{3000}, uint64_t{1} << 40}) EXPECT_EQ(first.At(id), nullptr) << id;
    // The ids outside the table stay with the reader.
    EXPECT_EQ(reader.IsMappedID(9), !tabled);
  }
}

// Describes open tags so that the log's tag stack can be seen.
template <class Archive>
class Describing : public Archive {
 public:
  using Archive::Archive;
  // Called for the open tags when a failure is logged. The text begins with a newline because the
  // log puts the entries directly behind the heading.
  utils::mirova_ustring DescribeTag(uint16_t tag, uint64_t position) const override {
    utils::mirova_ustring text;
    text.Format(u"\n%d at %llu", int(tag), static_cast<unsigned long long>(position));
    return text;
  }
};

TEST(TaggedArchiveTest, ExceptionHoldsTheMessageAndTheLogTheOpenTags) {
  TaggedArchiveWriter plain;
  plain.WriteTagBegin(500);
  plain.WriteTagBegin(600);
  plain.WriteTaggedInt32(501, 7);
  plain.WriteTagEnd(600);
  plain.WriteTagEnd(500);
  Describing<TaggedArchiveReader> reader(plain.TakeOutput());
  reader.BeginTag(500);
  reader.BeginTag(600);
  try {
    reader.ReadTaggedInt32(502);
    FAIL() << "no exception";
  } catch (const TaggedArchiveException& e) {
    EXPECT_STREQ(e.what(), "Unexpected tag");
  }
  // The positions point just behind the 2-byte tags, where the size fields start: 0 + 2 for 500
  // and 6 + 2 for 600. The outermost tag comes first.
  EXPECT_EQ(reader.GetLog().ToUtf8(), "\nUnexpected tag: \n------Tag Stack------\n500 at 2\n600 at 8");
  // A second failure adds a line; Reset clears the log.
  EXPECT_THROW(reader.EndTag(500), TaggedArchiveException);
  // The failed read left both tags open, so closing 500 while 600 is the innermost one fails as
  // well, and the stack is logged unchanged.
  EXPECT_EQ(reader.GetLog().ToUtf8(),
            "\nUnexpected tag: \n------Tag Stack------\n500 at 2\n600 at 8"
            "\nUnexpected tag nesting: \n------Tag Stack------\n500 at 2\n600 at 8");
  reader.Reset();
  EXPECT_TRUE(reader.GetLog().empty());

  Describing<TaggedArchiveWriter> writer;
  writer.WriteTagBegin(700);
  EXPECT_THROW(writer.WriteTagEnd(701), TaggedArchiveException);
  EXPECT_EQ(writer.GetLog().ToUtf8(), "\nInvalid tag nesting in WriteTagEnd.: \n------Tag Stack------\n700 at 2");
  writer.Reset();
  EXPECT_TRUE(writer.GetLog().empty());
  EXPECT_EQ(writer.GetBytesWritten(), 0u);
}

TEST(TaggedArchiveTest, FailedGrowthIsLoggedAndRethrown) {
  TaggedArchiveWriter writer;
  writer.WriteTagBegin(1);
  const char byte = 0;
  // Six bytes are already written, so the new total stays just below the largest size_t. It does
  // not wrap around and is refused for being too large. With a single source byte, the refusal
  // must come before any copying.
  volatile size_t huge = std::numeric_limits<size_t>::max() - 16;  // opaque, so no bound is seen at compile time
  EXPECT_THROW(writer.WriteBytes(&byte, huge), std::length_error);
  // Tag 1 is open but gets no line of its own, because a plain writer does not describe its tags.
  EXPECT_EQ(writer.GetLog().ToUtf8(), "\ntagged archive too large: \n------Tag Stack------");
  // The header of tag 1 is still there: a failed growth leaves the earlier output as it was.
  EXPECT_EQ(writer.GetBytesWritten(), 6u);
}

}  // namespace
}  // namespace mirova::tagged_archive

namespace mirova::tagged_archive {
namespace {

// Input that arrives a few bytes at each wait, up to where it is cut.
class TrickleInput : public serialization::ArrivingInput {
 public:
  TrickleInput(std::vector<uint8_t> bytes, uint64_t cut) : bytes_(std::move(bytes)), cut_(cut) {}
  // The whole buffer can be seen from the start, also the part that has not arrived, so it is up
  // to the reader to wait before it looks at a byte.
  const uint8_t* Data() const override { return bytes_.data(); }
  uint64_t Size() const override { return bytes_.size(); }
  uint64_t WaitFor(uint64_t end) override {
    ++waits;
    // Grants at least what is asked for and otherwise 3 bytes more than before, but nothing beyond
    // the cut. With 6 arrived, a wait for 7 gives 9; with a cut at 20, a wait for 26 gives 20, and
    // a result below the request means that no more will come.
    arrived_ = std::min({cut_, std::max(arrived_ + 3, end)});
    return arrived_;
  }
  // Spoils what the reader passed, as an input that gives it back would.
  void Pass(uint64_t position) override {
    passed = std::max(passed, position);
    // The spoiling stops at what has arrived, should the reader pass a position further on. 0xEE
    // replaces the old bytes, so reading them again would give wrong tags or values.
    std::fill(bytes_.begin(), bytes_.begin() + static_cast<ptrdiff_t>(std::min(passed, arrived_)), 0xEE);
  }
  int waits = 0;
  uint64_t passed = 0;

 private:
  std::vector<uint8_t> bytes_;
  uint64_t cut_;
  uint64_t arrived_ = 0;
};

// 500 { 501: 7 } then 502: 9.
std::vector<uint8_t> ExampleAndLeaf() {
  // The first 16 bytes are the container with its leaf and the next 10 are the leaf 502, 26 in
  // all.
  std::vector<uint8_t> bytes = Example();
  const std::vector<uint8_t> leaf{0xF6, 0x01, 0x04, 0, 0, 0, 0x09, 0, 0, 0};
  bytes.insert(bytes.end(), leaf.begin(), leaf.end());
  return bytes;
}

TEST(TaggedArchiveTest, InputStillArrivingIsReadAsItComes) {
  // The input is declared before its reader because the reader goes back to it for more during the
  // reads, so it has to live longer.
  TrickleInput whole(ExampleAndLeaf(), 26);
  TaggedArchiveReader reader(whole);
  EXPECT_EQ(reader.GetSize(), 26u);
  reader.BeginTag(500);
  EXPECT_EQ(reader.ReadTaggedInt32(501), 7);
  reader.EndTag(500);
  EXPECT_EQ(reader.ReadTaggedInt32(502), 9);
  // More than one wait shows that the reader asks as it goes along instead of waiting once for the
  // whole input.
  EXPECT_GT(whole.waits, 1);
  // All 26 announced bytes came, so reading on is an ordinary read past the end. An input that
  // stops before its announced size gives a different message below.
  EXPECT_EQ(FailureOf<TaggedArchiveReader>(reader, [](auto& r) { r.ReadByte(); }), "Read past EOF");

  // Cut inside the last leaf: what came reads, the rest fails, also after
  // a skip that moved past all that had come.
  struct Case {
    const char* what;
    std::function<void(TaggedArchiveReader&)> action;
  };
  const Case cases[] = {
      {"read on", [](auto& r) {
         r.BeginTag(500);
         r.ReadTaggedInt32(501);
         r.EndTag(500);
         r.ReadTaggedInt32(502);
       }},
      {"skipped past what came", [](auto& r) {
         r.BeginTag(500);
         r.SkipToEndOfTag(500);
         r.ReadTaggedInt32(502);
       }},
      {"walked past what came", [](auto& r) {
         uint16_t tag = 0;
         while (r.NextTopLevelChild(tag)) {
         }
       }},
  };
  for (const Case& each : cases) {
    // The leaf 502 starts at 16 and its header ends at 22, so a cut at 20 leaves 4 of the 6 header
    // bytes.
    TrickleInput cut(ExampleAndLeaf(), 20);
    TaggedArchiveReader partial(cut);
    EXPECT_EQ(FailureOf<TaggedArchiveReader>(partial, each.action), "The data ends early or is damaged")
        << each.what;
  }
}

// The reader passes what it will not look at again, announced children it
// goes back to included: an input that spoils all it passed reads the same.
TEST(TaggedArchiveTest, WhatAReaderPassedIsNeverReadAgain) {
  TaggedArchiveWriter writer;
  writer.WriteTagBegin(500);
  for (int32_t round = 0; round < 40; ++round) {
    writer.WriteTaggedInt32(501, round);
    writer.WriteTagBegin(503);
    writer.WriteTaggedDouble(504, 0.5 * round);
    writer.WriteTagEnd(503);
    writer.WriteTaggedString(502, std::string(static_cast<size_t>(round), 'x'));
    // The second id changes its width with the round: no bytes for 0, 3 from 1 << 20 and 4 from 16
    // << 20. The string above likewise grows from empty to 39 characters, so records fall at
    // varying offsets.
    writer.WriteTaggedIdList(505, {1, static_cast<uint64_t>(round) << 20});
  }
  writer.WriteTagEnd(500);
  writer.WriteTaggedInt32(506, -6);
  TrickleInput input(writer.TakeOutput(), UINT64_MAX);
  TaggedArchiveReader reader(input);
  reader.BeginTag(500);
  int32_t round = 0;
  uint16_t tag = 0;
  uint32_t size = 0;
  while (reader.NextChild(500, tag, size)) {
    // Announced children are read, skipped unread (503) or read after their
    // header was looked at again.
    if (tag == 501) {
      EXPECT_EQ(reader.ReadTaggedInt32(501), round);
    } else if (tag == 502) {
      std::string text;
      reader.ReadTaggedString(502, text);
      EXPECT_EQ(text, std::string(static_cast<size_t>(round), 'x'));
    } else if (tag == 505) {
      std::vector<uint64_t> ids;
      reader.ReadTaggedIdVector(505, ids);
      EXPECT_EQ(ids, (std::vector<uint64_t>{1, static_cast<uint64_t>(round) << 20}));
      // 505 is the last record written in a round, so the counter moves on here and the checks for
      // the other tags still see the current round.
      ++round;
    }
  }
  reader.EndTag(500);
  EXPECT_EQ(round, 40);
  EXPECT_EQ(reader.ReadTaggedInt32(506), -6);
  // Without this check, a reader that never passed anything would also succeed. It has to let go
  // of all but the last few bytes.
  EXPECT_GT(input.passed, reader.GetSize() - 16);
  // Starting over would need bytes that were already given back, so Reset is refused for this kind
  // of input.
  EXPECT_EQ(FailureOf<TaggedArchiveReader>(reader, [](auto& r) { r.Reset(); }), "An input still arriving is read once");
}

// A list of references read where it lies takes the objects the list read
// whole would hold, in order, or fails as that read does and takes none;
// from an input that spoils what the reader passed, too.
TEST(TaggedArchiveTest, ReferencesReadWhereTheyLieMatchTheListOrFailAlike) {
  std::vector<uint64_t> many;
  // Multiples of 7 are replaced, 7 by 594 for example, so the list is out of order and has
  // repeats, since 594 also stands at its own place. Ids from 256 on take 3 bytes with their
  // length byte and smaller ones 2, so entries cannot be found by a fixed stride.
  for (uint64_t id = 1; id <= 600; ++id) many.push_back(id % 7 == 0 ? 601 - id : id);
  struct Case {
    const char* name;
    std::vector<uint64_t> ids;
    // The input arrives up to the cut (from the end, in bytes) or is
    // shorter by it.
    size_t cutFromEnd;
    bool inputEnds;
    const char* failure;
  };
  const Case cases[] = {
      {"every id mapped, one forgotten", many, 0, false, ""},
      {"an empty list", {}, 0, false, ""},
      {"an id never mapped halfway", {1, 2, 900, 3}, 0, false, "Found a referenced object which wasn't already read"},
      {"the input stops coming inside the list", many, 700, false, "The data ends early or is damaged"},
      {"the input ends inside the list", many, 700, true, "Read past EOF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TaggedArchiveWriter writer;
    writer.WriteTaggedIdList(3, c.ids);
    // This leaf takes 10 bytes behind the list. Reading it later shows that the reader stopped
    // exactly at the list's end, and a cut of 700 bytes removes it along with 690 bytes of the
    // list.
    writer.WriteTaggedInt32(502, 9);
    Bytes bytes = writer.TakeOutput();
    uint64_t cut = UINT64_MAX;
    if (c.inputEnds) {
      // Here the input itself is shorter and reports the smaller size, which makes the failure a
      // read past the end. With a cut it still announces the full size and merely stops coming.
      bytes.resize(bytes.size() - c.cutFromEnd);
    } else if (c.cutFromEnd != 0) {
      cut = bytes.size() - c.cutFromEnd;
    }
    std::vector<int> objects(601);
    const auto mapped = [&](TaggedArchiveReader& reader) {
      for (uint64_t id = 1; id <= 600; ++id) reader.AddObjectID(id, &objects[id]);
      // Id 3 stays in the list but now resolves to null, so a null has to be handed on in its
      // place and not left out.
      reader.ForgetObjectID(3);
    };

    TrickleInput wholeInput(bytes, cut);
    TaggedArchiveReader whole(wholeInput);
    mapped(whole);
    std::vector<void*> listed;
    const std::string listFailure =
        FailureOf<TaggedArchiveReader>(whole, [&](auto& r) { r.ReadTaggedReferenceVector(3, listed); });
    EXPECT_EQ(listFailure, c.failure);

    TrickleInput inPlaceInput(bytes, cut);
    TaggedArchiveReader inPlace(inPlaceInput);
    mapped(inPlace);
    // No list can have this count, so finding it unchanged shows that the count callback did not
    // run.
    size_t room = SIZE_MAX;
    std::vector<void*> taken;
    const std::string failure = FailureOf<TaggedArchiveReader>(inPlace, [&](auto& r) {
      r.ReadTaggedReferences(3, [&](size_t count) { room = count; }, [&](void* object) { taken.push_back(object); });
    });
    EXPECT_EQ(failure, listFailure);
    if (!failure.empty()) {
      // The failure must be found before anything is handed out, even when the bad id is the third
      // of four. The caller then has nothing to undo.
      EXPECT_EQ(room, SIZE_MAX);
      EXPECT_TRUE(taken.empty());
      continue;
    }
    EXPECT_EQ(taken, listed);
    EXPECT_EQ(room, c.ids.size());
    EXPECT_EQ(inPlace.ReadTaggedInt32(502), 9);

    // In parts on threads, or one by one where the parts are refused.
    for (const size_t threads : {size_t{1}, size_t{4}}) {
      for (const bool refused : {false, true}) {
        SCOPED_TRACE(std::to_string(threads) + (refused ? " threads, parts refused" : " threads"));
        testing::ThreadsScope scope(threads);
        TrickleInput partsInput(bytes, cut);
        TaggedArchiveReader reader(partsInput);
        mapped(reader);
        std::vector<void*> gathered;
        size_t partCount = 0;
        std::vector<size_t> partEnds;
        size_t next = 0;
        const std::string partsFailure = FailureOf<TaggedArchiveReader>(reader, [&](auto& r) {
          r.ReadTaggedReferencesInParts(
              3, [&](size_t count) { gathered.assign(count, nullptr); },
              [&](const auto& parts) {
                partCount = parts.Count();
                // Returning false declines the parts, and the reader then hands the objects one by
                // one to the last callback.
                if (refused) return false;
                partEnds.assign(partCount, 0);
                utils::RunParallelParts(partCount, [&](size_t part) {
                  // First gives the index in the whole list of the part's first object. The
                  // threads therefore write to separate ranges of gathered, which already has its
                  // full size, and need no lock.
                  size_t at = parts.First(part);
                  parts.ForEach(part, [&](void* object) { gathered[at++] = object; });
                  partEnds[part] = at;
                });
                return true;
              },
              [&](void* object) { gathered[next++] = object; });
        });
        EXPECT_EQ(partsFailure, listFailure);
        if (!partsFailure.empty()) {
          EXPECT_TRUE(gathered.empty());
          continue;
        }
        EXPECT_EQ(gathered, listed);
        // Several parts need both several threads and more than one id, so the empty list is not
        // split even with 4 threads.
        EXPECT_EQ(partCount > 1, threads > 1 && c.ids.size() > 1);
        // Exactly one of the two ways may deliver: next counts the objects taken singly, which is
        // the whole list if the parts were refused and none if they were accepted.
        EXPECT_EQ(next, refused || partCount == 0 ? listed.size() : 0);
        // Strictly growing ends mean that no part after the first is empty. Writing part + 1 on
        // the left avoids an unsigned wrap when partEnds is empty because the parts were refused.
        for (size_t part = 0; part + 1 < partEnds.size(); ++part) EXPECT_LT(partEnds[part], partEnds[part + 1]);
        EXPECT_EQ(reader.ReadTaggedInt32(502), 9);
      }
    }
  }
}

// A list of millions is cut into parts at a few hundred marks of its read:
// the parts meet end to start and cover it.
TEST(TaggedArchiveTest, ALongListIsCutIntoWholePartsAtItsMarks) {
  testing::ThreadsScope scope(3);
  std::vector<uint64_t> ids;
  // 40503 shares no factor with 100000, so the ids are a permutation of 1 to 100000: 40504, 81007,
  // 21510 and so on. A part that starts at the wrong entry thus gives a wrong object at once.
  for (uint64_t id = 1; id <= 100000; ++id) ids.push_back(id * 40503 % 100000 + 1);
  TaggedArchiveWriter writer;
  writer.WriteTaggedIdList(3, ids);
  Bytes bytes = writer.TakeOutput();
  TaggedArchiveReader reader(bytes);
  std::vector<int> objects(100001);
  for (uint64_t id = 1; id <= 100000; ++id) reader.AddObjectID(id, &objects[id]);
  std::vector<size_t> firsts;
  bool ordered = true;
  reader.ReadTaggedReferencesInParts(
      3, [](size_t) {},
      [&](const auto& parts) {
        // The loop goes one past the last part on purpose, because First(Count()) gives the end of
        // the list. Three parts therefore yield four values.
        for (size_t part = 0; part <= parts.Count(); ++part) firsts.push_back(parts.First(part));
        for (size_t part = 0; part < parts.Count(); ++part) {
          size_t at = parts.First(part);
          // The parts are walked one after another on this thread, so the shared flag needs no
          // protection. Once it is false, at no longer moves, and the flag stays false.
          parts.ForEach(part, [&](void* object) { ordered = ordered && object == &objects[ids[at++]]; });
          ordered = ordered && at == parts.First(part + 1);
        }
        return true;
      },
      [](void*) { FAIL() << "taken one by one"; });
  EXPECT_TRUE(ordered);
  ASSERT_EQ(firsts.size(), 4u);
  EXPECT_EQ(firsts.front(), 0u);
  EXPECT_EQ(firsts.back(), ids.size());
  for (size_t part = 1; part < 3; ++part) {
    EXPECT_GT(firsts[part], firsts[part - 1]);
    // Parts are cut at marks and not at exact thirds, so a boundary may be off by 1 percent: the
    // first should lie within 1000 entries of 33333.
    EXPECT_NEAR(static_cast<double>(firsts[part]), ids.size() * part / 3.0, ids.size() / 100.0);
  }
}

}  // namespace
}  // namespace mirova::tagged_archive
