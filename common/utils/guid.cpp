/*
 * Generates 128-bit identifiers and converts them to and from three texts: hyphenated hexadecimal,
 * 22 base-64 digits and 20 base-85 digits. Both compact forms cut the fields into integers and
 * share one digit writer and one digit reader, so the cuts in a formatter and its parser must
 * mirror each other. The parsers for std::string do the work; the overloads for other text types
 * convert and forward to them. A parser assigns its target only after the whole read has
 * succeeded, so a failed attempt leaves the caller's value alone.
 */
#include "common/utils/guid.h"

#include <sys/random.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>

namespace mirova::utils {

namespace {

// A character's position is its digit value, so reordering either alphabet would change the
// meaning of texts already written.
constexpr char kCompressedAlphabet[] =
    "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz_$";
constexpr char kBase85Alphabet[] =
    "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz!#$%&^|*+,-./:;<=>?~`@_";
constexpr char kHyphenated[] = "%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x";
constexpr char kBraced[] = "{%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x}";

// The value of `c` in `alphabet` (case-sensitive), or -1.
int DigitValue(const char* alphabet, char c) {
  // strchr also finds the terminator, which would otherwise count as a digit equal to the
  // alphabet's length.
  if (c == '\0') return -1;
  const char* found = std::strchr(alphabet, c);
  return found ? static_cast<int>(found - alphabet) : -1;
}

// Appends `value` as `width` digits of `base`, most significant first.
void AppendDigits(std::string& out, std::uint32_t value, int width, std::uint32_t base,
                  const char* alphabet) {
  const std::size_t start = out.size();
  // Filling with the zero digit first gives the fixed width; the loop then overwrites from the
  // right. 255 in base 64 at width 4 becomes "003$". Digits beyond the width would be dropped.
  out.append(width, alphabet[0]);
  for (int i = width - 1; i >= 0; --i) {
    out[start + i] = alphabet[value % base];
    value /= base;
  }
}

// Reads `count` digits of `base` from `text`; wraps modulo 2^32. False on a
// character outside the alphabet.
bool ReadDigits(const char* text, int count, std::uint32_t base, const char* alphabet,
                std::uint32_t& value) {
  value = 0;
  for (int i = 0; i < count; ++i) {
    const int digit = DigitValue(alphabet, text[i]);
    if (digit < 0) return false;
    value = value * base + static_cast<std::uint32_t>(digit);
  }
  return true;
}

// A null pointer reads as the empty text.
std::string Narrow(const char* text) { return text ? std::string(text) : std::string(); }

// getrandom may deliver fewer bytes than asked or be interrupted by a signal, so the loop
// continues from what is done and retries on EINTR. Any other error leaves the remaining bytes to
// random_device.
void FillRandom(unsigned char* bytes, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = getrandom(bytes + done, size - done, 0);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && errno != EINTR) {
      break;
    }
  }
  if (done == size) return;
  // A kernel without getrandom: still random, never a repeated value.
  std::random_device device;
  for (; done < size; ++done) bytes[done] = static_cast<unsigned char>(device());
}

}  // namespace

void Guid::Create() {
  unsigned char bytes[16];
  FillRandom(bytes, sizeof bytes);
  // The first three fields are assembled low byte first, independent of the machine's byte order.
  data1 = static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
          static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
  data2 = static_cast<std::uint16_t>(bytes[4] | bytes[5] << 8);
  data3 = static_cast<std::uint16_t>(bytes[6] | bytes[7] << 8);
  std::memcpy(data4, bytes + 8, 8);
  // Version 4 (random) in the top nibble of data3, the RFC 4122 variant in
  // the top bits of data4[0], as the Windows generator makes them.
  data3 = static_cast<std::uint16_t>((data3 & 0x0FFF) | 0x4000);
  // Keeps six random bits and sets the top two to 10, so the byte lies in 0x80..0xBF: 0xFF becomes
  // 0xBF.
  data4[0] = static_cast<std::uint8_t>((data4[0] & 0x3F) | 0x80);
}

bool Guid::IsNull() const { return *this == Guid(); }

std::string Guid::ToUtf8String() const {
  // 32 hexadecimal digits, 4 hyphens and the terminator.
  char text[37];
  std::snprintf(text, sizeof text, kHyphenated, data1, data2, data3, data4[0], data4[1], data4[2],
                data4[3], data4[4], data4[5], data4[6], data4[7]);
  return text;
}

mirova_ustring Guid::ToString() const { return mirova_ustring(ToUtf8String()); }

// A buffer that is too small still receives a terminated prefix, but the result is -1. The full
// text needs 37 bytes and returns 36.
int Guid::ToString(char* buffer, std::size_t size) const {
  if (buffer == nullptr || size == 0) return -1;
  const std::string text = ToUtf8String();
  const std::size_t copied = std::min(text.size(), size - 1);
  std::memcpy(buffer, text.data(), copied);
  buffer[copied] = '\0';
  return copied == text.size() ? static_cast<int>(copied) : -1;
}

std::string Guid::ToCompressedString() const {
  // The 16 bytes are cut as 1 + 5 x 3. Three bytes are 24 bits and fill four 6-bit digits exactly;
  // the lone top byte of data1 takes two digits, which makes 22 in all.
  const std::uint32_t groups[5] = {
      data1 & 0xFFFFFFu,
      static_cast<std::uint32_t>(data2) << 8 | data3 >> 8,
      static_cast<std::uint32_t>(data3 & 0xFF) << 16 | data4[0] << 8 | data4[1],
      static_cast<std::uint32_t>(data4[2]) << 16 | data4[3] << 8 | data4[4],
      static_cast<std::uint32_t>(data4[5]) << 16 | data4[6] << 8 | data4[7],
  };
  std::string out;
  AppendDigits(out, data1 >> 24, 2, 64, kCompressedAlphabet);
  for (std::uint32_t group : groups) AppendDigits(out, group, 4, 64, kCompressedAlphabet);
  return out;
}

std::string Guid::ToBase85String() const {
  // Five base-85 digits hold any 32-bit word, since 85^5 = 4437053125 exceeds 2^32. The data4
  // bytes are packed low byte first, whereas data2 takes the high half of its word; ParseOther
  // undoes both.
  const std::uint32_t words[4] = {
      data1,
      static_cast<std::uint32_t>(data2) << 16 | data3,
      data4[0] | data4[1] << 8 | data4[2] << 16 | static_cast<std::uint32_t>(data4[3]) << 24,
      data4[4] | data4[5] << 8 | data4[6] << 16 | static_cast<std::uint32_t>(data4[7]) << 24,
  };
  std::string out;
  for (std::uint32_t word : words) AppendDigits(out, word, 5, 85, kBase85Alphabet);
  return out;
}

bool Guid::ParseHyphenated(const std::string& text, Guid& target) {
  // The %x conversions write unsigned int, so the values are read into wide slots and narrowed
  // afterwards.
  unsigned int f[11];
  auto scan = [&](const char* format) {
    return std::sscanf(text.c_str(), format, &f[0], &f[1], &f[2], &f[3], &f[4], &f[5], &f[6], &f[7],
                       &f[8], &f[9], &f[10]) == 11;
  };
  // The formats that print also scan: their widths cap the digits per field, which splits the
  // unseparated byte pairs. Hexadecimal digits are accepted in either case.
  if (!scan(kHyphenated) && !scan(kBraced)) return false;
  Guid g;
  g.data1 = f[0];
  g.data2 = static_cast<std::uint16_t>(f[1]);
  g.data3 = static_cast<std::uint16_t>(f[2]);
  for (int i = 0; i < 8; ++i) g.data4[i] = static_cast<std::uint8_t>(f[3 + i]);
  target = g;
  return true;
}

bool Guid::ParseCompressed(const std::string& text, Guid& target) {
  if (text.size() != 22) return false;
  std::uint32_t g[6];
  const char* p = text.c_str();
  if (!ReadDigits(p, 2, 64, kCompressedAlphabet, g[0])) return false;
  // The groups start at characters 2, 6, 10, 14 and 18, after the two digits of the top byte.
  for (int i = 1; i < 6; ++i)
    if (!ReadDigits(p + 2 + 4 * (i - 1), 4, 64, kCompressedAlphabet, g[i])) return false;
  Guid out;
  out.data1 = g[0] << 24 | g[1];  // bits of the first group above its lowest 8 are lost
  out.data2 = static_cast<std::uint16_t>(g[2] >> 8);
  // data3 straddles two groups: its high byte ends the second and its low byte begins the third.
  out.data3 = static_cast<std::uint16_t>((g[2] & 0xFF) << 8 | g[3] >> 16);
  out.data4[0] = static_cast<std::uint8_t>(g[3] >> 8);
  out.data4[1] = static_cast<std::uint8_t>(g[3]);
  // Each of the last two groups holds three bytes, highest first, taken with shifts of 16, 8 and
  // 0.
  for (int i = 0; i < 3; ++i) {
    out.data4[2 + i] = static_cast<std::uint8_t>(g[4] >> (16 - 8 * i));
    out.data4[5 + i] = static_cast<std::uint8_t>(g[5] >> (16 - 8 * i));
  }
  target = out;
  return true;
}

bool Guid::ParseOther(const std::string& text, Guid& target) {
  if (text.size() != 20) return false;
  std::uint32_t w[4];
  // Words start at characters 0, 5, 10 and 15; five digits can exceed 32 bits, and such a value
  // wraps in ReadDigits.
  for (int i = 0; i < 4; ++i)
    if (!ReadDigits(text.c_str() + 5 * i, 5, 85, kBase85Alphabet, w[i])) return false;
  Guid out;
  out.data1 = w[0];
  out.data2 = static_cast<std::uint16_t>(w[1] >> 16);
  out.data3 = static_cast<std::uint16_t>(w[1]);
  for (int i = 0; i < 4; ++i) {
    out.data4[i] = static_cast<std::uint8_t>(w[2] >> (8 * i));
    out.data4[4 + i] = static_cast<std::uint8_t>(w[3] >> (8 * i));
  }
  target = out;
  return true;
}

bool Guid::Parse(const std::string& text, Guid& target) {
  // The first form that matches wins and later ones are not tried.
  return ParseHyphenated(text, target) || ParseCompressed(text, target) || ParseOther(text, target);
}

bool Guid::IsGuidString(const std::string& text) {
  Guid scratch;
  return Parse(text, scratch);
}

bool Guid::ParseHyphenated(const mirova_ustring& text, Guid& target) {
  return ParseHyphenated(text.ToUtf8(), target);
}

bool Guid::ParseCompressed(const mirova_ustring& text, Guid& target) {
  return ParseCompressed(text.ToUtf8(), target);
}

bool Guid::ParseOther(const mirova_ustring& text, Guid& target) {
  return ParseOther(text.ToUtf8(), target);
}

bool Guid::Parse(const mirova_ustring& text, Guid& target) {
  return Parse(text.ToUtf8(), target);
}

bool Guid::IsGuidString(const mirova_ustring& text) {
  return IsGuidString(text.ToUtf8());
}

// A null text becomes the empty one, which fits none of the forms, so this and the pointer
// overloads below return false for it.
bool Guid::ParseHyphenated(const char* text, Guid& target) {
  return ParseHyphenated(Narrow(text), target);
}

bool Guid::ParseCompressed(const char* text, Guid& target) {
  return ParseCompressed(Narrow(text), target);
}

bool Guid::ParseOther(const char* text, Guid& target) {
  return ParseOther(Narrow(text), target);
}

bool Guid::Parse(const char* text, Guid& target) {
  return Parse(Narrow(text), target);
}

bool Guid::IsGuidString(const char* text) {
  return IsGuidString(Narrow(text));
}

}  // namespace mirova::utils
