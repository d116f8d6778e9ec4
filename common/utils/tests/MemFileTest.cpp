#include "common/utils/mfc/mem_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "testsupport/ThrownException.h"

namespace mirova::mfc {
namespace {

using mirova::testing::CatchThrown;

std::string Contents(CMemFile& file) {
  const uint64_t saved = file.GetPosition();
  file.Seek(0, CFile::begin);
  std::string out(static_cast<size_t>(file.GetLength()), '\0');
  file.Read(out.data(), static_cast<uint32_t>(out.size()));
  file.Seek(static_cast<int64_t>(saved), CFile::begin);
  return out;
}

TEST(MemFileTest, GrowsByWholeIncrements) {
  CMemFile file(4);
  file.Write("abcde", 5);
  EXPECT_EQ(file.GetBufferSize(), 8u);
  EXPECT_EQ(file.GetLength(), 5u);
  file.Write("fghi", 4);
  EXPECT_EQ(file.GetBufferSize(), 12u);
  EXPECT_EQ(Contents(file), "abcdefghi");

  // Writing after a seek beyond the end leaves zeros in between.
  EXPECT_EQ(file.Seek(2, CFile::end), 11u);
  file.Write("z", 1);
  EXPECT_EQ(Contents(file), std::string("abcdefghi\0\0z", 12));

  file.SetLength(3);
  EXPECT_EQ(file.GetPosition(), 3u);
  EXPECT_EQ(Contents(file), "abc");
  file.SetLength(6);
  EXPECT_EQ(Contents(file), std::string("abc\0\0\0", 6));

  file.Close();
  EXPECT_EQ(file.GetLength(), 0u);
  EXPECT_EQ(CatchThrown([&] { file.Write("x", 1); }).get(), CMemoryException::Shared());  // increment is 0 now
}

// Counts reallocations, and refuses blocks beyond a limit as a heap without
// that much memory would.
class CLimitedMemFile : public CMemFile {
 public:
  explicit CLimitedMemFile(size_t growBytes, size_t limit = SIZE_MAX) : CMemFile(growBytes), limit_(limit) {}
  uint8_t* Realloc(uint8_t* buffer, size_t size) override {
    ++reallocations;
    return size > limit_ ? nullptr : CMemFile::Realloc(buffer, size);
  }
  int reallocations = 0;

 private:
  size_t limit_;
};

TEST(MemFileTest, GrowsGeometricallyInWholeIncrements) {
  CLimitedMemFile file(1024);
  std::string expected;
  for (int i = 0; i < 4096; ++i) {
    const std::string window(4096, static_cast<char>('a' + i % 26));
    file.Write(window.data(), static_cast<uint32_t>(window.size()));
    expected += window;
  }
  // 16 MiB written a window at a time: a handful of moves, not thousands.
  EXPECT_LE(file.reallocations, 40);
  EXPECT_EQ(file.GetBufferSize() % 1024, 0u);
  EXPECT_EQ(Contents(file), expected);

  // Without memory for the generous size, the exact size still serves.
  CLimitedMemFile tight(1000, 4500);
  tight.Write(std::string(3000, 'x').data(), 3000);
  EXPECT_EQ(tight.GetBufferSize(), 3000u);
  tight.Write(std::string(500, 'y').data(), 500);  // half more would be 5000
  EXPECT_EQ(tight.GetBufferSize(), 4000u);
  EXPECT_EQ(Contents(tight), std::string(3000, 'x') + std::string(500, 'y'));
  EXPECT_EQ(CatchThrown([&] { tight.Write(std::string(600, 'z').data(), 600); }).get(), CMemoryException::Shared());
  EXPECT_EQ(tight.GetLength(), 3500u);  // unchanged by the failed write
}

TEST(MemFileTest, AttachedBufferWithoutIncrementIsData) {
  uint8_t data[10];
  std::memcpy(data, "0123456789", 10);
  CMemFile file(data, 10, 0);
  char out[16] = {};
  EXPECT_EQ(file.Read(out, 16), 10u);
  EXPECT_EQ(std::string(out, 10), "0123456789");
  EXPECT_EQ(CatchThrown([&] { file.Write("x", 1); }).get(), CMemoryException::Shared());
  EXPECT_EQ(file.GetLength(), 10u);  // unchanged by the failed write
  EXPECT_EQ(file.Seek(5, CFile::end), 15u);
  EXPECT_EQ(file.Read(out, 1), 0u);
}

TEST(MemFileTest, GrowingACallersBufferLeavesItAlone) {
  uint8_t data[8];
  std::memset(data, '#', sizeof data);
  {
    CMemFile file(data, sizeof data, 1024);
    EXPECT_EQ(file.GetLength(), 0u);  // starts empty, filled by writing
    file.Write("abcd", 4);
    EXPECT_EQ(file.GetBuffer(), data);
    file.Write("0123456789", 10);  // beyond the caller's 8 bytes
    EXPECT_NE(file.GetBuffer(), data);
    EXPECT_EQ(file.GetBufferSize(), 8u + 1024u);
    EXPECT_EQ(Contents(file), "abcd0123456789");
    // The caller's block keeps what was written before the move, no more.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data), 8), "abcd####");
  }  // frees its own block, not the caller's (ASan checks)
  CMemFile attached(1024);
  attached.Write("x", 1);
  attached.Attach(data, sizeof data, 0);  // frees the old block
  EXPECT_EQ(attached.GetLength(), 8u);
  EXPECT_EQ(attached.Detach(), data);
  EXPECT_EQ(attached.GetLength(), 0u);
}

TEST(MemFileTest, SeekErrors) {
  CMemFile file;
  file.Write("0123456789", 10);
  const auto e = CatchThrown([&] { file.Seek(-1, CFile::begin); });
  auto* fileError = DynamicDowncast<CFileException>(e.get());
  ASSERT_NE(fileError, nullptr);
  EXPECT_EQ(fileError->m_cause, CFileException::badSeek);
  EXPECT_EQ(fileError->m_lOsError, -1);
  EXPECT_TRUE(fileError->m_strFileName.empty());
  EXPECT_EQ(file.GetPosition(), 10u);
  EXPECT_EQ(file.Seek(0, 7), ~uint64_t{0});
  EXPECT_EQ(file.GetPosition(), 10u);
  EXPECT_TRUE(CatchThrown([&] { file.Seek(INT64_MAX, CFile::end); }));
}

TEST(MemFileTest, BufferPointers) {
  CMemFile file(16);
  file.Write("0123456789", 10);
  EXPECT_EQ(file.GetBufferSize(), 16u);
  EXPECT_EQ(file.GetBufferPtr(CFile::bufferCheck), CFile::bufferDirect);

  struct Case {
    uint64_t position;
    uint32_t count;
    uint32_t expected;
    uint64_t positionAfter;
  };
  const Case reads[] = {
      {4, 0xFFFFFFFFu, 6, 10},  // the count is clamped to the data
      {0, 3, 3, 3},
      {8, 5, 2, 10},
      {10, 5, 0, 10},
      {12, 5, 0, 12},  // beyond the data: nothing, and no negative window
  };
  for (const auto& c : reads) {
    file.Seek(static_cast<int64_t>(c.position), CFile::begin);
    void* start = nullptr;
    void* end = nullptr;
    EXPECT_EQ(file.GetBufferPtr(CFile::bufferRead, c.count, &start, &end), c.expected) << c.position;
    EXPECT_EQ(static_cast<char*>(end) - static_cast<char*>(start), static_cast<long>(c.expected));
    EXPECT_EQ(file.GetPosition(), c.positionAfter);
  }

  // Writing in place: a window, then a commit that moves the position.
  file.Seek(8, CFile::begin);
  void* start = nullptr;
  void* end = nullptr;
  EXPECT_EQ(file.GetBufferPtr(CFile::bufferWrite, 20, &start, &end), 20u);
  EXPECT_GE(file.GetBufferSize(), 28u);
  EXPECT_EQ(file.GetPosition(), 8u);
  std::memcpy(start, "ABCD", 4);
  EXPECT_EQ(file.GetBufferPtr(CFile::bufferCommit, 4), 0u);
  EXPECT_EQ(file.GetPosition(), 12u);
  EXPECT_EQ(Contents(file), "01234567ABCD");
}

}  // namespace
}  // namespace mirova::mfc
