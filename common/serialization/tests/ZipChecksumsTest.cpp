/*
 * Compares the checksum functions with Python's zlib as an independent reference. Each test sends
 * its inputs as one line per case to a small script, builds the same list of decimal results from
 * the C++ functions and compares the two texts whole. The line format must therefore match on both
 * sides, including the blank line that stands for an empty input.
 */
#include "common/serialization/zip/zip_checksums.h"

#include <gtest/gtest.h>

#include <string>

#include "testsupport/TestSupport.h"

namespace mirova::zip {
namespace {

TEST(ZipChecksumsTest, Crc32MatchesPythonZlib) {
  // The last input contains zero bytes, so its length is given explicitly; without it the string
  // would end at the first one.
  const std::string inputs[] = {"", "a", "123456789", std::string(100000, '\x7f'), std::string("\0\xff\0", 3)};
  std::string stdin;
  for (const auto& s : inputs) {
    // Hex keeps zero bytes intact in the line format. The unsigned char matters: as a negative
    // char, 0xff would index before the digit table.
    for (unsigned char c : s) stdin += "0123456789abcdef"[c >> 4], stdin += "0123456789abcdef"[c & 15];
    stdin += "\n";
  }
  auto out = mirova::testing::RunPython(
      "import sys, zlib\n"
      "for line in sys.stdin.read().split('\\n')[:-1]:\n"
      "    print(zlib.crc32(bytes.fromhex(line)))\n",
      stdin);
  ASSERT_TRUE(out);
  std::string ours;
  for (const auto& s : inputs) {
    ours += std::to_string(ComputeCrc32(s.data(), s.size())) + "\n";
    // Continuing over two halves gives the same value as one pass.
    const size_t half = s.size() / 2;
    // The first half's checksum seeds the second. "123456789" splits into 4 and 5 bytes; "a"
    // splits into none and one, which also covers continuing from an empty start.
    EXPECT_EQ(UpdateCrc32(ComputeCrc32(s.data(), half), s.data() + half, s.size() - half),
              ComputeCrc32(s.data(), s.size()));
  }
  EXPECT_EQ(ours, *out);
}

TEST(ZipChecksumsTest, CombinedChecksumFoldsEvenThenOddEntries) {
  // The fold as written out by hand with Python's zlib.
  const std::vector<uint32_t> lists[] = {
      {},
      {0x12345678},
      {0x12345678, 0xffffffff},
      {0x12345678, kEntryChecksumConstant, 0x01020304, kEntryChecksumConstant + 1, 5},
  };
  std::string stdin;
  for (const auto& list : lists) {
    for (uint32_t v : list) stdin += std::to_string(v) + " ";
    stdin += "\n";
  }
  // Positions 0, 2, 4 go in first, complemented, then positions 1, 3, each as four little-endian
  // bytes on one running checksum. At odd positions K is subtracted only from values above it, so
  // in the last list K stays K while K + 1 becomes 1.
  auto out = mirova::testing::RunPython(
      "import sys, zlib, struct\n"
      "K = " + std::to_string(kEntryChecksumConstant) + "\n"
      "for line in sys.stdin.read().split('\\n')[:-1]:\n"
      "    v = [int(x) for x in line.split()]\n"
      "    c = 0\n"
      "    for x in v[0::2]: c = zlib.crc32(struct.pack('<I', ~x & 0xffffffff), c)\n"
      "    for x in v[1::2]: c = zlib.crc32(struct.pack('<I', x - K if x > K else x), c)\n"
      "    print(c)\n",
      stdin);
  ASSERT_TRUE(out);
  std::string ours;
  for (const auto& list : lists) ours += std::to_string(CombineEntryChecksums(list)) + "\n";
  EXPECT_EQ(ours, *out);
  EXPECT_EQ(CombineEntryChecksums({}), 0u);
}

}  // namespace
}  // namespace mirova::zip
