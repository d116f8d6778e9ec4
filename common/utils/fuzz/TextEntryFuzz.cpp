// Typed lengths and angles, and string-table files: text from outside that
// must parse or fail cleanly, and whose values must format without fault.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "common/utils/angle_formatter.h"
#include "common/utils/length_formatter.h"
#include "common/utils/string_table.h"
#include "platform/file_descriptor.h"
#include "testsupport/FuzzDriver.h"

using namespace mirova::utils;

// The first byte of a seed holds the settings. Literals such as "\x03" "5 1/2 yd" are split
// because a hex escape takes in every hex digit that follows it.
std::vector<std::string> MirovaFuzzSeeds() {
  return {"\x01~ 8' 4 5/16\"", "\x00" "25.40 mm", "\x02-2.50'", "\x03" "5 1/2 yd", "\x01" "3/0",
          "\x01" "1,2,,3,", "\x00~1:2", "\x01\"key\" = \"text \\\"q\\\"\\n\"\n\"open"};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // One byte gives all three settings: 0x2E means format 2 (low two bits), unit 3 (next three) and
  // precision 1 (top three).
  const int32_t format = data[0] & 3;
  const int32_t unit = (data[0] >> 2) % 8;
  const int32_t precision = (data[0] >> 5) % 8;
  const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  mirova_ustring text(bytes.data(), bytes.size());
  // When the conversion yields nothing, the same bytes are taken in pairs as UTF-16 units; an odd
  // last byte is dropped.
  if (text.empty()) text.assign(reinterpret_cast<const char16_t*>(bytes.data()), bytes.size() / 2);

  LengthFormatter formatter;
  formatter.SetFormat(format);
  formatter.SetUnit(unit);
  formatter.SetPrecision(precision);
  // Starts at 0 so that formatting has a defined number even if parsing stores none.
  double value = 0;
  formatter.ParseLengthWith(text, value, format, unit);
  formatter.FormatLength(value);
  formatter.FormatLengthTrimmed(value, format, precision, unit, true);
  formatter.FormatArea(value, true);
  formatter.FormatVolume(value * value, true);
  formatter.ParseValueWith(text, value, format, unit);
  double values[4];
  formatter.ParseLengthList(text, 4, values);

  AngleFormatter angles(precision);
  angles.ParseAngle(text, value);
  angles.FormatRadians(value);
  angles.ParseSlope(text, value);

  // Only text that looks like a table line goes through a file.
  if (bytes.empty() || bytes[0] != '"') return 0;
  // mkstemp replaces the X's in place, so the array must be writable; it then holds the name for
  // loading and unlinking.
  char path[] = "/tmp/mirova-fuzz-table-XXXXXX";
  mirova::platform::FileDescriptor fd(mkstemp(path));
  if (fd.IsValid()) {
    if (mirova::platform::WriteAll(fd.Get(), bytes.data(), bytes.size()) == 0) {
      StringTable table;
      table.LoadFile(mirova_ustring(path));
    }
    // Reached after a failed write too, so that the temporary file is removed either way.
    fd.Close();
    unlink(path);
  }
  return 0;
}
