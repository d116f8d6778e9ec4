// An entry inflated on a thread of its own arrives whole and the same as a
// plain read of it, while the archive reads other entries meanwhile; damaged
// data ends the stream unfinished, and its reader never waits for ever; a
// reader that passes what it read keeps the inflate within its window.
#include "common/serialization/zip/zip_entry_stream.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <string>
#include <thread>

#include "common/serialization/zip/zip_reader.h"
#include "common/utils/parallel_parts.h"
#include "testsupport/TestSupport.h"
#include "testsupport/ThreadsScope.h"

namespace mirova::zip {
namespace {

namespace fs = std::filesystem;
using mirova::testing::ReadFile;
using mirova::testing::RunPython;
using mirova::testing::TempDir;
using mirova::testing::WriteFile;

using mirova::testing::ThreadsScope;

// Python's zipfile writes "body" (by default about 1.2 MB that deflate
// shrinks some ten times, several of the stream's pieces) and two small
// entries, with the given compression.
std::string MakeArchive(const fs::path& path, const char* compression, size_t bodySize = 1200000) {
  const std::string script = std::string(
                                 "import sys, zipfile\n"
                                 "z = zipfile.ZipFile(sys.stdin.readline().strip(), 'w', zipfile.") +
                             compression +
                             ")\n"
                             "z.writestr('first', b'before the body')\n"
                             "n = " + std::to_string(bodySize) +
                             "\n"
                             "period = bytes((i * 7 + i // 1000) % 13 for i in range(13000))\n"
                             "z.writestr('body', (period * (n // 13000 + 1))[:n])\n"
                             "z.writestr('last', b'after the body')\n"
                             "z.close()\n"
                             "print('ok')\n";
  const auto out = RunPython(script, path.string() + "\n");
  EXPECT_TRUE(out && *out == "ok\n");
  const auto bytes = ReadFile(path);
  return bytes ? *bytes : std::string();
}

// Whether [from, to) of the data holds the body's bytes there.
bool IsBodyPart(const uint8_t* data, size_t from, size_t to) {
  for (size_t i = from; i < to; ++i)
    if (data[i] != (i * 7 + i / 1000) % 13) return false;
  return true;
}

bool IsBody(const uint8_t* data, size_t size) { return size == 1200000 && IsBodyPart(data, 0, size); }

std::string StreamText(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

TEST(ZipEntryStreamTest, ArrivesWholeWhileTheArchiveReadsOtherEntries) {
  TempDir dir;
  MakeArchive(dir / "a.zip", "ZIP_DEFLATED");
  for (const size_t threads : {1u, 2u, 4u}) {
    SCOPED_TRACE(threads);
    ThreadsScope scope(threads);
    ZipReader reader(mirova_ustring((dir / "a.zip").string()));
    ASSERT_TRUE(reader.IsOpen());
    std::unique_ptr<ZipEntryStream> stream = reader.OpenEntryStream(u"body", 4 << 20);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(reader.GetUnpackedTotal(), 1200000u) << "counted before it arrives";
    // The archive's own handle reads on while the stream's inflates.
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(reader.ReadEntry(u"last", bytes));
    EXPECT_EQ(StreamText(bytes), "after the body");
    EXPECT_GE(stream->WaitFor(100), 100u);
    EXPECT_TRUE(reader.ReadEntry(u"first", bytes));
    EXPECT_EQ(StreamText(bytes), "before the body");
    ASSERT_EQ(stream->WaitFor(stream->Size()), 1200000u);
    EXPECT_TRUE(IsBody(stream->Data(), stream->Size()));
    EXPECT_TRUE(stream->Finish());
    const InflatedBytes taken = stream->TakeBytes();
    EXPECT_TRUE(IsBody(taken.data(), taken.size()));
    EXPECT_EQ(taken.capacity(), taken.size() + 1) << "set aside once, as a plain read does";
  }
}

TEST(ZipEntryStreamTest, AStreamLeftUnreadStopsWithItsOwner) {
  TempDir dir;
  MakeArchive(dir / "a.zip", "ZIP_DEFLATED");
  ThreadsScope scope(2);
  ZipReader reader(mirova_ustring((dir / "a.zip").string()));
  for (int round = 0; round < 20; ++round) EXPECT_NE(reader.OpenEntryStream(u"body", 4 << 20), nullptr);
}

TEST(ZipEntryStreamTest, RefusedAsAPlainReadIsRefused) {
  TempDir dir;
  MakeArchive(dir / "a.zip", "ZIP_DEFLATED");
  ZipReader reader(mirova_ustring((dir / "a.zip").string()));
  EXPECT_EQ(reader.OpenEntryStream(u"body", 1199999), nullptr);
  EXPECT_TRUE(reader.LastReadOverLimit());
  EXPECT_EQ(reader.GetUnpackedTotal(), 0u);
  reader.SetTotalLimit(1000000);
  EXPECT_EQ(reader.OpenEntryStream(u"body", 4 << 20), nullptr) << "over what the archive has left";
  EXPECT_TRUE(reader.LastReadOverLimit());
  EXPECT_EQ(reader.OpenEntryStream(u"missing", 4 << 20), nullptr);
  EXPECT_FALSE(reader.LastReadOverLimit());
}

void PutLe32(std::string& bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}
uint32_t GetLe32(const std::string& bytes, size_t at) {
  uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<uint8_t>(bytes[at + i]);
  return value;
}

// The body's record in the central directory (the second), found from the
// end record, and its local header and data that the record points at.
size_t BodyCentral(const std::string& zip) {
  const size_t first = GetLe32(zip, zip.rfind("PK\x05\x06") + 16);
  const auto u16 = [&](size_t at) { return static_cast<uint8_t>(zip[at]) | static_cast<uint8_t>(zip[at + 1]) << 8; };
  return first + 46 + u16(first + 28) + u16(first + 30) + u16(first + 32);
}
size_t BodyLocal(const std::string& zip) { return GetLe32(zip, BodyCentral(zip) + 42); }
size_t BodyData(const std::string& zip) {
  const size_t local = BodyLocal(zip);
  const auto u16 = [&](size_t at) { return static_cast<uint8_t>(zip[at]) | static_cast<uint8_t>(zip[at + 1]) << 8; };
  return local + 30 + u16(local + 26) + u16(local + 28);
}

// Damage to the body's data, each with the compression it applies to.
struct Damage {
  const char* name;
  const char* compression;
  void (*damage)(std::string& zip);
  bool failsCrc;
};
const Damage kDamages[] = {
    {"compressed data cut short", "ZIP_DEFLATED",
     [](std::string& zip) {
       // Both headers record half the compressed data: the inflate runs
       // dry half-way.
       const uint32_t half = GetLe32(zip, BodyCentral(zip) + 20) / 2;
       PutLe32(zip, BodyCentral(zip) + 20, half);
       PutLe32(zip, BodyLocal(zip) + 18, half);
     },
     false},
    {"deflate data garbled mid-way", "ZIP_DEFLATED",
     [](std::string& zip) {
       const size_t data = BodyData(zip);
       const uint32_t length = GetLe32(zip, BodyCentral(zip) + 20);
       for (size_t at = data + length / 2; at < data + length / 2 + 64; ++at) zip[at] = static_cast<char>(0xFF);
     },
     false},
    {"a stored byte changed", "ZIP_STORED",
     [](std::string& zip) {
       const size_t at = BodyData(zip) + GetLe32(zip, BodyCentral(zip) + 24) / 2;
       zip[at] = static_cast<char>(zip[at] ^ 0x40);
     },
     true},
};

TEST(ZipEntryStreamTest, DamagedDataEndsTheStreamUnfinishedWithoutHanging) {
  for (const Damage& each : kDamages) {
    for (const size_t threads : {1u, 2u}) {
      SCOPED_TRACE(std::string(each.name) + ", threads " + std::to_string(threads));
      ThreadsScope scope(threads);
      TempDir dir;
      std::string zip = MakeArchive(dir / "a.zip", each.compression);
      ASSERT_FALSE(zip.empty());
      each.damage(zip);
      ASSERT_TRUE(WriteFile(dir / "a.zip", zip));
      ZipReader reader(mirova_ustring((dir / "a.zip").string()));
      ASSERT_TRUE(reader.IsOpen());
      std::unique_ptr<ZipEntryStream> stream = reader.OpenEntryStream(u"body", 4 << 20);
      ASSERT_NE(stream, nullptr);
      // A checksum is known only once all has come.
      if (!each.failsCrc) {
        EXPECT_LT(stream->WaitFor(stream->Size()), stream->Size());
      }
      EXPECT_FALSE(stream->Finish());
      EXPECT_EQ(stream->FailedCrc(), each.failsCrc);
      EXPECT_TRUE(stream->TakeBytes().empty());
      std::vector<uint8_t> bytes;
      EXPECT_FALSE(reader.ReadEntry(u"body", bytes)) << "a plain read agrees";
      EXPECT_EQ(reader.LastReadFailedCrc(), each.failsCrc);
    }
  }
}

// A body larger than the window, and the reader's step.
constexpr size_t kLargeBody = size_t{48} << 20;
constexpr size_t kStep = size_t{1} << 18;

// Reads as a body reader does: passes what it has read, then waits for the
// next step, which it checks `checks` times (a slow reader checks often);
// ends at the first step that does not come whole. How far it got.
size_t ReadInSteps(ZipEntryStream& stream, size_t size, int checks) {
  size_t at = 0;
  for (; at < size; at += kStep) {
    stream.Pass(at);
    const size_t end = std::min(at + kStep, size);
    if (stream.WaitFor(end) < end) break;
    for (int check = 0; check < checks; ++check) {
      if (!IsBodyPart(stream.Data(), at, end)) {
        ADD_FAILURE() << "wrong bytes at " << at;
        return at;
      }
    }
  }
  stream.Pass(at);
  return at;
}

// A reader that passes what it read, slower than the inflate runs: on a
// thread of its own the inflate stays within the window, gives back what
// was passed and writes most of the body into the pages it passed, moved
// ahead, rather than into fresh ones; on the caller's thread (one thread)
// it runs whole first.
TEST(ZipEntryStreamTest, AReaderThatPassesKeepsTheInflateWithinTheWindow) {
  TempDir dir;
  MakeArchive(dir / "a.zip", "ZIP_DEFLATED", kLargeBody);
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  for (const size_t threads : {1u, 2u}) {
    SCOPED_TRACE(threads);
    ThreadsScope scope(threads);
    ZipReader reader(mirova_ustring((dir / "a.zip").string()));
    std::unique_ptr<ZipEntryStream> stream = reader.OpenEntryStream(u"body", kLargeBody);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(ReadInSteps(*stream, kLargeBody, 4), kLargeBody);
    EXPECT_TRUE(stream->Finish());
    if (threads == 1) {
      EXPECT_EQ(stream->MostHeld(), kLargeBody);
      continue;
    }
    EXPECT_LE(stream->MostHeld(), ZipEntryStream::kWindow + (size_t{5} << 20));
    EXPECT_GE(stream->MovedAhead(), kLargeBody / 2);
    // The first half, past the allocator's page at its start, is no longer
    // in memory.
    const auto data = reinterpret_cast<uintptr_t>(stream->Data());
    const uintptr_t first = (data + (size_t{2} << 20) - 1) & ~((uintptr_t{2} << 20) - 1);
    const uintptr_t end = (data + kLargeBody / 2) & ~(uintptr_t{page} - 1);
    std::vector<unsigned char> resident((end - first) / page);
    ASSERT_EQ(mincore(reinterpret_cast<void*>(first), end - first, resident.data()), 0);
    EXPECT_EQ(std::count_if(resident.begin(), resident.end(), [](unsigned char at) { return (at & 1) != 0; }), 0);
    EXPECT_TRUE(stream->TakeBytes().empty()) << "no longer whole";
  }
}

// Pages the reader passed move ahead of the inflate without a moment in
// which their place is unmapped: another thread's new mapping never lands
// inside the body while it streams, which the stream would then write over.
TEST(ZipEntryStreamTest, PassedPagesMoveAheadWithoutLeavingAHoleForOtherMappings) {
  ThreadsScope scope(2);
  TempDir dir;
  MakeArchive(dir / "a.zip", "ZIP_DEFLATED", kLargeBody);
  for (int round = 0; round < 3; ++round) {
    ZipReader reader(mirova_ustring((dir / "a.zip").string()));
    std::unique_ptr<ZipEntryStream> stream = reader.OpenEntryStream(u"body", kLargeBody);
    ASSERT_NE(stream, nullptr);
    const auto begin = reinterpret_cast<uintptr_t>(stream->Data());
    const uintptr_t end = begin + kLargeBody;
    std::atomic<bool> reading{true};
    std::atomic<int> inside{0};
    // Asks for a page at each stretch of the body in turn: the system gives
    // the place asked for whenever nothing is mapped there.
    std::thread mapper([&] {
      const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
      while (reading.load()) {
        for (uintptr_t hint = begin & ~(uintptr_t{page} - 1); hint < end && reading.load(); hint += size_t{1} << 20) {
          void* mapped = mmap(reinterpret_cast<void*>(hint), page, PROT_READ | PROT_WRITE,
                              MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
          if (mapped == MAP_FAILED) continue;
          const auto at = reinterpret_cast<uintptr_t>(mapped);
          if (at < end && at + page > begin) ++inside;
          munmap(mapped, page);
        }
      }
    });
    EXPECT_EQ(ReadInSteps(*stream, kLargeBody, 1), kLargeBody);
    reading = false;
    mapper.join();
    EXPECT_TRUE(stream->Finish());
    EXPECT_GT(stream->MovedAhead(), 0u);
    EXPECT_EQ(inside.load(), 0);
  }
}

// A reader that stops early, one that goes without finishing while the
// inflate waits for it, and damaged data under a reader that passes: each
// ends, as it would read whole.
TEST(ZipEntryStreamTest, AReaderThatStopsOrMeetsDamageEndsWithoutHanging) {
  ThreadsScope scope(2);
  TempDir dir;
  const std::string deflated = MakeArchive(dir / "a.zip", "ZIP_DEFLATED", kLargeBody);
  {
    ZipReader reader(mirova_ustring((dir / "a.zip").string()));
    std::unique_ptr<ZipEntryStream> stopped = reader.OpenEntryStream(u"body", kLargeBody);
    ASSERT_NE(stopped, nullptr);
    EXPECT_EQ(ReadInSteps(*stopped, 4 * kStep, 1), 4 * kStep);
    EXPECT_TRUE(stopped->Finish()) << "the rest comes without the reader";
    ZipReader again(mirova_ustring((dir / "a.zip").string()));
    std::unique_ptr<ZipEntryStream> left = again.OpenEntryStream(u"body", kLargeBody);
    ASSERT_NE(left, nullptr);
    EXPECT_EQ(ReadInSteps(*left, 4 * kStep, 0), 4 * kStep);
    left.reset();
  }
  for (const Damage& each : kDamages) {
    SCOPED_TRACE(each.name);
    std::string zip = each.compression == std::string("ZIP_DEFLATED")
                          ? deflated
                          : MakeArchive(dir / "b.zip", each.compression, kLargeBody);
    ASSERT_FALSE(zip.empty());
    each.damage(zip);
    ASSERT_TRUE(WriteFile(dir / "b.zip", zip));
    ZipReader reader(mirova_ustring((dir / "b.zip").string()));
    std::unique_ptr<ZipEntryStream> stream = reader.OpenEntryStream(u"body", kLargeBody);
    ASSERT_NE(stream, nullptr);
    const size_t read = ReadInSteps(*stream, kLargeBody, 0);
    if (!each.failsCrc) {
      EXPECT_LT(read, kLargeBody);
    }
    EXPECT_FALSE(stream->Finish());
    EXPECT_EQ(stream->FailedCrc(), each.failsCrc);
  }
}

}  // namespace
}  // namespace mirova::zip
