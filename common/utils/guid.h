// The 128-bit unique identifier of model objects, with its hyphenated, compressed and base-85 texts.
#pragma once

#include <cstdint>
#include <string>

#include "common/utils/ustring.h"

namespace mirova::utils {

// Laid out as the Windows GUID record; as raw bytes data1, data2 and data3
// are little-endian. The default value is the null GUID.
class Guid {
 public:
  Guid() = default;

  // A new random GUID of version 4.
  void Create();

  bool operator==(const Guid& other) const = default;
  bool IsNull() const;

  // "0a1b2c3d-0001-00ff-8899-aabbccddeeff": lower case, no braces.
  mirova_ustring ToString() const;
  // The same 36 characters into a caller's buffer of `size` characters,
  // always NUL-terminated: answers 36, or -1 when the text did not fit (the
  // buffer then holds the first size - 1 characters).
  int ToString(char* buffer, std::size_t size) const;
  std::string ToUtf8String() const;
  // The 22-character form of IFC's global ids.
  std::string ToCompressedString() const;
  // 20 characters: four 32-bit words in base 85.
  std::string ToBase85String() const;

  // Each parse writes `target` only when it succeeds. UTF-16 texts are read
  // as their UTF-8 form.
  static bool ParseHyphenated(const std::string& text, Guid& target);  // braces optional
  static bool ParseCompressed(const std::string& text, Guid& target);
  static bool ParseOther(const std::string& text, Guid& target);  // the base-85 form
  // Hyphenated, else compressed, else base 85.
  static bool Parse(const std::string& text, Guid& target);
  static bool IsGuidString(const std::string& text);

  static bool ParseHyphenated(const mirova_ustring& text, Guid& target);
  static bool ParseCompressed(const mirova_ustring& text, Guid& target);
  static bool ParseOther(const mirova_ustring& text, Guid& target);
  static bool Parse(const mirova_ustring& text, Guid& target);
  static bool IsGuidString(const mirova_ustring& text);

  // Literals would otherwise fit both text types.
  static bool ParseHyphenated(const char* text, Guid& target);
  static bool ParseCompressed(const char* text, Guid& target);
  static bool ParseOther(const char* text, Guid& target);
  static bool Parse(const char* text, Guid& target);
  static bool IsGuidString(const char* text);

  std::uint32_t data1 = 0;
  std::uint16_t data2 = 0;
  std::uint16_t data3 = 0;
  std::uint8_t data4[8] = {};
};

static_assert(sizeof(Guid) == 16);

}  // namespace mirova::utils
