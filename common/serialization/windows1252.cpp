/*
 * Turns each byte into exactly one UTF-16 unit, through a table for 0x80 to 0x9F and by plain
 * value otherwise, so the result has as many units as the input has bytes.
 */
#include "common/serialization/windows1252.h"

namespace mirova::serialization {

namespace {

constexpr char16_t kHighControls[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88-8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98-9F
};

}  // namespace

mirova::utils::mirova_ustring DecodeWindows1252(std::string_view bytes) {
  std::u16string units(bytes.size(), u'\0');
  for (size_t i = 0; i < bytes.size(); ++i) {
    // Plain char may be signed, which would make 0x85 negative and miss the range test. As
    // unsigned it selects entry 0x85 - 0x80 = 5.
    const auto byte = static_cast<unsigned char>(bytes[i]);
    units[i] = (byte >= 0x80 && byte < 0xA0) ? kHighControls[byte - 0x80] : char16_t{byte};
  }
  return mirova::utils::mirova_ustring(units.data(), units.size());
}

}  // namespace mirova::serialization
