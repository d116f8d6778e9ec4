/*
 * Checks inflating of gzip data from memory and from file to file. Python's gzip makes the
 * compressed input, so the expected results do not depend on the code under test. Input that is
 * damaged, empty or null must be refused, and a failed call must leave no partial output.
 */
#include "common/serialization/zip/gzip_buffer.h"

#include <gtest/gtest.h>

#include <string>

#include "testsupport/TestSupport.h"

namespace mirova::zip {
namespace {

namespace fs = std::filesystem;
using mirova::testing::TempDir;

// Python's gzip makes the compressed files; the tests inflate them.
std::string GzipWithPython(const fs::path& target, const std::string& script) {
  // The script argument is a Python expression yielding bytes and is pasted into the program. The
  // printed length is that of the data before compression, which lets the caller confirm that the
  // expression meant what was intended.
  auto out = mirova::testing::RunPython(
      "import sys, gzip\n"
      "path = sys.stdin.readline().strip()\n"
      "data = " + script + "\n"
      "open(path, 'wb').write(gzip.compress(data))\n"
      "print(len(data))\n",
      target.string() + "\n");
  return out ? *out : "python failed";
}

TEST(GzipBufferTest, InflatesWhatPythonCompressed) {
  struct Case {
    const char* data;  // a Python expression
    std::string expected;
  };
  const Case cases[] = {
      {"b'hello'", "hello"},
      {"b''", ""},
      // Output far larger than the input makes the buffer grow many times.
      {"b'z' * 300000", std::string(300000, 'z')},
  };
  for (const auto& c : cases) {
    TempDir dir;
    ASSERT_EQ(GzipWithPython(dir / "a.gz", c.data), std::to_string(c.expected.size()) + "\n");
    auto packed = mirova::testing::ReadFile(dir / "a.gz");
    ASSERT_TRUE(packed);
    std::vector<uint8_t> out;
    // For b'' the packed data still has a gzip header and trailer, so its size is not zero. That
    // differs from the zero-size input refused in the next test.
    EXPECT_TRUE(GunzipBuffer(reinterpret_cast<const uint8_t*>(packed->data()), packed->size(), &out)) << c.data;
    EXPECT_EQ(std::string(out.begin(), out.end()), c.expected) << c.data;

    EXPECT_TRUE(GunzipFile(mirova_ustring((dir / "a.gz").string()), mirova_ustring((dir / "a.txt").string())));
    EXPECT_EQ(mirova::testing::ReadFile(dir / "a.txt"), c.expected);
  }
}

TEST(GzipBufferTest, RefusesWhatIsNotWholeGzipData) {
  TempDir dir;
  ASSERT_EQ(GzipWithPython(dir / "a.gz", "b'abcdefgh' * 1000"), "8000\n");
  auto packed = mirova::testing::ReadFile(dir / "a.gz");
  ASSERT_TRUE(packed);
  const std::string plain = "not gzip at all";
  struct Case {
    const char* what;
    std::string bytes;
  };
  const Case cases[] = {
      {"plain text", plain},
      {"truncated", packed->substr(0, packed->size() / 2)},
  };
  for (const auto& c : cases) {
    // Filled beforehand, so that finding it empty proves the failed call cleared it.
    std::vector<uint8_t> out{1, 2, 3};
    EXPECT_FALSE(GunzipBuffer(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size(), &out)) << c.what;
    EXPECT_TRUE(out.empty()) << c.what;
  }
  std::vector<uint8_t> out;
  // A null pointer with a size, a size of zero and a missing output vector each return false.
  EXPECT_FALSE(GunzipBuffer(nullptr, 3, &out));
  EXPECT_FALSE(GunzipBuffer(reinterpret_cast<const uint8_t*>(plain.data()), 0, &out));
  EXPECT_FALSE(GunzipBuffer(reinterpret_cast<const uint8_t*>(plain.data()), plain.size(), nullptr));
  EXPECT_FALSE(GunzipFile(mirova_ustring((dir / "missing.gz").string()), mirova_ustring((dir / "x").string())));
}

}  // namespace
}  // namespace mirova::zip
