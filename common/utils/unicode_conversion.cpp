/*
 * Converts text between UTF-8, UTF-16 and UTF-32, and measures the converted size beforehand. The
 * Convert functions take their source and target cursors by reference and store them back on
 * success and failure alike, so a caller sees how far the walk came. A length function returns a
 * count, or a negated result code when the input is refused. Lenient UTF-8 to UTF-16 goes through
 * a separate SSE2 path in detail, which has its own legality checks. EncodeMeasuredUtf16 has no
 * bounds check, so its buffer must first be sized with MeasureUtf16AsUtf8.
 */
#include "common/utils/unicode_conversion.h"

#include <emmintrin.h>

#include <algorithm>
#include <array>
#include <cstring>

namespace mirova::utils {
namespace {

// Continuation bytes that follow each lead byte. Leads 0xF8 and above ask for
// four or five, which no legal sequence has, so they fail the legality test.
constexpr unsigned char kTrailingBytes[256] = {
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
    2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5};

// Summing the bytes shifted by 6 leaves the lead and continuation marks in
// the value; one subtraction per sequence length removes them.
constexpr uint32_t kOffsetsFromUtf8[6] = {0x00000000u, 0x00003080u, 0x000E2080u,
                                          0x03C82080u, 0xFA082080u, 0x82082080u};

// Indexed by the sequence length in bytes, so entry 1 is zero and leaves ASCII unchanged;
// EncodeUtf8 ORs the entry into the lead byte it writes last.
constexpr unsigned char kFirstByteMark[5] = {0x00, 0x00, 0xC0, 0xE0, 0xF0};

// Written for values that the target form cannot carry. It takes one unit in UTF-16 and three
// bytes in UTF-8, and the length calculations count on that.
constexpr uint32_t kReplacementChar = 0xFFFD;
constexpr uint32_t kMaxLegalUtf32 = 0x10FFFF;

inline bool IsSurrogate(uint32_t c) { return c >= 0xD800 && c <= 0xDFFF; }
inline bool IsHighSurrogate(uint32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
inline bool IsLowSurrogate(uint32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Expects a checked high and low half; other input gives a meaningless value. Example: 0xD83D and
// 0xDE00 give (0x3D << 10) + 0x200 + 0x10000 = 0x1F600.
inline uint32_t CombineSurrogates(uint32_t high, uint32_t low) {
  return ((high - 0xD800) << 10) + (low - 0xDC00) + 0x10000;
}

// Reads extra + 1 bytes without any check and moves `s` past them, so the caller must have tested
// length and legality. Example: 0xC3 0xA9 sums to 0x30C0 + 0xA9 = 0x3169, and taking off 0x3080
// leaves 0xE9.
inline uint32_t DecodeSequence(const unsigned char*& s, int extra) {
  uint32_t ch = 0;
  switch (extra) {
    case 5: ch += *s++; ch <<= 6; [[fallthrough]];
    case 4: ch += *s++; ch <<= 6; [[fallthrough]];
    case 3: ch += *s++; ch <<= 6; [[fallthrough]];
    case 2: ch += *s++; ch <<= 6; [[fallthrough]];
    case 1: ch += *s++; ch <<= 6; [[fallthrough]];
    case 0: ch += *s++;
  }
  return ch - kOffsetsFromUtf8[extra];
}

// A lone surrogate lies below 0x10000 and so counts as three bytes, matching what EncodeUtf8
// writes for it. Anything from 0x10000 up gives 4, so callers must deal with values too large for
// four bytes themselves.
inline int Utf8ByteCount(uint32_t ch) {
  if (ch < 0x80) return 1;
  if (ch < 0x800) return 2;
  if (ch < 0x10000) return 3;
  return 4;
}

// Writes `bytes` bytes of `ch` (the standard bit pattern, lone surrogates too).
inline void EncodeUtf8(uint32_t ch, int bytes, char* target) {
  // Fills the sequence from its last byte backwards, taking six bits at a time, so that the bits
  // left over at the end belong to the lead byte. Example: 0x20AC in three bytes writes 0xAC, then
  // 0x82, and then 2 | 0xE0 = 0xE2.
  auto* t = reinterpret_cast<unsigned char*>(target) + bytes;
  switch (bytes) {
    case 4: *--t = static_cast<unsigned char>((ch | 0x80) & 0xBF); ch >>= 6; [[fallthrough]];
    case 3: *--t = static_cast<unsigned char>((ch | 0x80) & 0xBF); ch >>= 6; [[fallthrough]];
    case 2: *--t = static_cast<unsigned char>((ch | 0x80) & 0xBF); ch >>= 6; [[fallthrough]];
    case 1: *--t = static_cast<unsigned char>(ch | kFirstByteMark[bytes]);
  }
}

// Shared walk of the UTF-8 decoders: checks the sequence at `s` and decodes it.
// Returns kConversionOk with `ch` set and `s` advanced, or the failure code
// with `s` untouched.
inline ConversionResult NextUtf8(const unsigned char*& s, const unsigned char* end, uint32_t& ch, int& extra) {
  // Reads the lead byte at once, so `s` must be below `end`. The length test has to come before
  // the legality test, which reads the whole sequence; a sequence cut off by the end of input is
  // therefore reported as exhausted, even if its bytes are also malformed.
  extra = kTrailingBytes[*s];
  if (extra >= end - s) return kSourceExhausted;
  if (!IsLegalUtf8(s, extra + 1)) return kSourceIllegal;
  ch = DecodeSequence(s, extra);
  return kConversionOk;
}

}  // namespace

// `length` must be the one that the lead byte calls for, since a mismatch is not detected: 0xC3
// with length 1 passes. Bytes are checked from the last to the first, each case falling through to
// the next shorter one. Surrogates encoded in three bytes count as legal here, and strict callers
// have to refuse them after decoding.
bool IsLegalUtf8(const unsigned char* source, int length) {
  if (length < 1 || length > 4) return false;
  unsigned char a;
  const unsigned char* p = source + length;
  switch (length) {
    case 4:
      if ((a = *--p) < 0x80 || a > 0xBF) return false;
      [[fallthrough]];
    case 3:
      if ((a = *--p) < 0x80 || a > 0xBF) return false;
      [[fallthrough]];
    case 2:
      if ((a = *--p) > 0xBF) return false;
      // The second byte is where overlong forms show. After 0xE0 a value below 0xA0 would encode
      // something under 0x800, which fits in two bytes; after 0xF0 a value below 0x90 would encode
      // something under 0x10000, which fits in three.
      switch (*source) {
        case 0xE0: if (a < 0xA0) return false; break;
        case 0xF0: if (a < 0x90) return false; break;
        case 0xF4: if (a > 0x8F) return false; break;
        default: if (a < 0x80) return false;
      }
      [[fallthrough]];
    case 1:
      // 0x80 to 0xBF are continuation bytes and cannot start a sequence; 0xC0 and 0xC1 could only
      // start overlong forms of ASCII.
      if (*source >= 0x80 && *source < 0xC2) return false;
  }
  return *source <= 0xF4;
}

// Reads the lead byte before looking at the end, so the range must not be empty. A sequence that
// runs past `sourceEnd` is reported as not legal, with no separate answer for truncation.
bool IsLegalUtf8Sequence(const unsigned char* source, const unsigned char* sourceEnd) {
  const int length = kTrailingBytes[*source] + 1;
  if (length > sourceEnd - source) return false;
  return IsLegalUtf8(source, length);
}

// The lenient mode is handed to the SSE2 decoder; the loop below decodes one sequence at a time.
// NextUtf8 has already moved `s` when a later test fails, so those exits step back by extra + 1 to
// leave the source at the start of the sequence that was not converted.
ConversionResult ConvertUtf8ToUtf16(const char*& source, const char* sourceEnd, char16_t*& target,
                                    char16_t* targetEnd, ConversionMode mode) {
  if (mode == kLenientConversion) return detail::DecodeUtf8Lenient(source, sourceEnd, target, targetEnd);
  ConversionResult result = kConversionOk;
  auto* s = reinterpret_cast<const unsigned char*>(source);
  const auto* end = reinterpret_cast<const unsigned char*>(sourceEnd);
  char16_t* t = target;
  while (s < end) {
    uint32_t ch;
    int extra;
    if ((result = NextUtf8(s, end, ch, extra)) != kConversionOk) break;
    if (t >= targetEnd) {
      s -= extra + 1;
      result = kTargetExhausted;
      break;
    }
    if (ch <= 0xFFFF) {
      if (mode == kStrictConversion && IsSurrogate(ch)) {
        s -= extra + 1;
        result = kSourceIllegal;
        break;
      }
      *t++ = static_cast<char16_t>(ch);
    } else if (ch > kMaxLegalUtf32) {
      if (mode == kStrictConversion) {
        s -= extra + 1;
        result = kSourceIllegal;
        break;
      }
      *t++ = static_cast<char16_t>(kReplacementChar);
    } else {
      // A pair is written whole or not at all: with a single free unit the sequence is given back,
      // so the output never ends in half a pair.
      if (t + 1 >= targetEnd) {
        s -= extra + 1;
        result = kTargetExhausted;
        break;
      }
      // Splits the 20 bits above 0x10000 into two halves of ten. Example: 0x1F600 leaves 0xF600,
      // whose upper bits 0x3D give 0xD83D and whose lower bits 0x200 give 0xDE00.
      ch -= 0x10000;
      *t++ = static_cast<char16_t>(0xD800 + (ch >> 10));
      *t++ = static_cast<char16_t>(0xDC00 + (ch & 0x3FF));
    }
  }
  source = reinterpret_cast<const char*>(s);
  target = t;
  return result;
}

ConversionResult ConvertUtf16ToUtf8(const char16_t*& source, const char16_t* sourceEnd, char*& target,
                                    char* targetEnd, ConversionMode mode) {
  ConversionResult result = kConversionOk;
  const char16_t* s = source;
  char* t = target;
  while (s < sourceEnd) {
    // Kept because a pair moves `s` by two units; on failure both go back to the source, so a
    // caller that continues with a new buffer sees the pair intact.
    const char16_t* start = s;
    uint32_t ch = *s++;
    if (IsHighSurrogate(ch)) {
      if (s < sourceEnd) {
        if (IsLowSurrogate(*s)) {
          // Takes the low half along with the high one. In lenient mode a high half followed by
          // something else is encoded by itself in three bytes, and the following unit is looked
          // at afresh in the next round.
          ch = CombineSurrogates(ch, *s++);
        } else if (mode == kStrictConversion) {
          s = start;
          result = kSourceIllegal;
          break;
        }
      }
    } else if (mode == kStrictConversion && IsLowSurrogate(ch)) {
      s = start;
      result = kSourceIllegal;
      break;
    }
    const int bytes = Utf8ByteCount(ch);
    if (bytes > targetEnd - t) {
      s = start;
      result = kTargetExhausted;
      break;
    }
    EncodeUtf8(ch, bytes, t);
    t += bytes;
  }
  source = s;
  target = t;
  return result;
}

// There is no mode here: surrogates encoded in UTF-8 pass the legality test and are stored as they
// are, so the output may contain values from 0xD800 to 0xDFFF. One sequence gives one unit, which
// makes a single free slot enough.
ConversionResult ConvertUtf8ToUtf32(const char*& source, const char* sourceEnd, char32_t*& target,
                                    char32_t* targetEnd) {
  ConversionResult result = kConversionOk;
  auto* s = reinterpret_cast<const unsigned char*>(source);
  const auto* end = reinterpret_cast<const unsigned char*>(sourceEnd);
  char32_t* t = target;
  while (s < end) {
    uint32_t ch;
    int extra;
    if ((result = NextUtf8(s, end, ch, extra)) != kConversionOk) break;
    if (t >= targetEnd) {
      s -= extra + 1;
      result = kTargetExhausted;
      break;
    }
    *t++ = ch;
  }
  source = reinterpret_cast<const char*>(s);
  target = t;
  return result;
}

ConversionResult ConvertUtf32ToUtf8(const char32_t*& source, const char32_t* sourceEnd, char*& target,
                                    char* targetEnd, ConversionMode mode) {
  ConversionResult result = kConversionOk;
  const char32_t* s = source;
  char* t = target;
  while (s < sourceEnd) {
    uint32_t ch = *s;
    if (mode == kStrictConversion && IsSurrogate(ch)) {
      result = kSourceIllegal;
      break;
    }
    int bytes;
    // Four UTF-8 bytes carry 21 bits, so values from 0x200000 up cannot be written and become the
    // replacement character, in strict mode as well.
    if (ch < 0x200000) {
      bytes = Utf8ByteCount(ch);
    } else {
      ch = kReplacementChar;
      bytes = 3;
    }
    if (bytes > targetEnd - t) {
      result = kTargetExhausted;
      break;
    }
    EncodeUtf8(ch, bytes, t);
    t += bytes;
    // `s` moves on only once the value has been written, so the early exits need no step back.
    ++s;
  }
  source = s;
  target = t;
  return result;
}

ConversionResult ConvertUtf16ToUtf32(const char16_t*& source, const char16_t* sourceEnd, char32_t*& target,
                                     char32_t* targetEnd, ConversionMode mode) {
  ConversionResult result = kConversionOk;
  const char16_t* s = source;
  char32_t* t = target;
  while (s < sourceEnd) {
    const char16_t* start = s;
    uint32_t ch = *s++;
    // The pair test comes first, so the surrogates that reach the next branch are unpaired,
    // including a high half at the very end of the input. Strict mode stops on them; otherwise
    // they are copied through as single values.
    if (IsHighSurrogate(ch) && s < sourceEnd && IsLowSurrogate(*s)) {
      ch = CombineSurrogates(ch, *s++);
    } else if (mode == kStrictConversion && IsSurrogate(ch)) {
      s = start;
      result = kSourceIllegal;
      break;
    }
    if (t >= targetEnd) {
      s = start;
      result = kTargetExhausted;
      break;
    }
    *t++ = ch;
  }
  source = s;
  target = t;
  return result;
}

// Strict mode treats its two kinds of bad input differently. A surrogate value stops the walk with
// the source left on it, whereas a value above 0x10FFFF is dropped and the walk goes on, with the
// failure reported at the end. The cursors then stand past the whole input.
ConversionResult ConvertUtf32ToUtf16(const char32_t*& source, const char32_t* sourceEnd, char16_t*& target,
                                     char16_t* targetEnd, ConversionMode mode) {
  ConversionResult result = kConversionOk;
  bool skippedIllegal = false;
  const char32_t* s = source;
  char16_t* t = target;
  while (s < sourceEnd) {
    uint32_t ch = *s;
    if (ch <= 0xFFFF) {
      if (mode == kStrictConversion && IsSurrogate(ch)) {
        result = kSourceIllegal;
        break;
      }
      if (t >= targetEnd) {
        result = kTargetExhausted;
        break;
      }
      *t++ = static_cast<char16_t>(ch);
    } else if (ch > kMaxLegalUtf32) {
      if (mode == kStrictConversion) {
        skippedIllegal = true;
      } else {
        if (t >= targetEnd) {
          result = kTargetExhausted;
          break;
        }
        *t++ = static_cast<char16_t>(kReplacementChar);
      }
    } else {
      if (targetEnd - t < 2) {
        result = kTargetExhausted;
        break;
      }
      ch -= 0x10000;
      *t++ = static_cast<char16_t>(0xD800 + (ch >> 10));
      *t++ = static_cast<char16_t>(0xDC00 + (ch & 0x3FF));
    }
    ++s;
  }
  source = s;
  target = t;
  // An earlier stop keeps its own code; the dropped values are reported only if the walk reached
  // the end of the input.
  if (result == kConversionOk && skippedIllegal) result = kSourceIllegal;
  return result;
}

// Any mode other than lenient is measured by the strict rules, under which encoded surrogates are
// refused. The lenient measurement follows the same convention of negated codes, so callers can
// test for a negative result in both cases.
int32_t Utf8ToUtf16Length(const char* source, const char* sourceEnd, ConversionMode mode) {
  if (mode == kLenientConversion) return static_cast<int32_t>(detail::MeasureUtf8AsUtf16(source, sourceEnd));
  auto* s = reinterpret_cast<const unsigned char*>(source);
  const auto* end = reinterpret_cast<const unsigned char*>(sourceEnd);
  int64_t count = 0;
  while (s < end) {
    uint32_t ch;
    int extra;
    const ConversionResult r = NextUtf8(s, end, ch, extra);
    if (r != kConversionOk) return -static_cast<int32_t>(r);
    if (IsSurrogate(ch) || ch > kMaxLegalUtf32) return -kSourceIllegal;
    count += ch > 0xFFFF ? 2 : 1;
  }
  return static_cast<int32_t>(count);
}

// The lenient measurement cannot fail, so a negative result can arise only in the other branch. A
// surrogate pair is combined before counting and gives four bytes, not twice three.
int32_t Utf16ToUtf8Length(const char16_t* source, const char16_t* sourceEnd, ConversionMode mode) {
  if (mode == kLenientConversion) return static_cast<int32_t>(detail::MeasureUtf16AsUtf8(source, sourceEnd));
  int64_t count = 0;
  const char16_t* s = source;
  while (s < sourceEnd) {
    uint32_t ch = *s++;
    if (IsHighSurrogate(ch)) {
      if (s < sourceEnd) {
        if (!IsLowSurrogate(*s)) return -kSourceIllegal;
        ch = CombineSurrogates(ch, *s++);
      }
    } else if (IsLowSurrogate(ch)) {
      return -kSourceIllegal;
    }
    count += Utf8ByteCount(ch);
  }
  return static_cast<int32_t>(count);
}

// Counts by the rules of ConvertUtf32ToUtf16: one unit up to 0xFFFF, two above, and one for the
// replacement of an oversized value when not strict. In strict mode such a value makes the final
// result negative, whatever was counted.
int32_t Utf32ToUtf16Length(const char32_t* source, const char32_t* sourceEnd, ConversionMode mode) {
  int64_t count = 0;
  bool skippedIllegal = false;
  for (const char32_t* s = source; s < sourceEnd; ++s) {
    const uint32_t ch = *s;
    if (ch <= 0xFFFF) {
      if (mode == kStrictConversion && IsSurrogate(ch)) return -kSourceIllegal;
      count += 1;
    } else if (ch > kMaxLegalUtf32) {
      if (mode == kStrictConversion) {
        skippedIllegal = true;
      } else {
        count += 1;
      }
    } else {
      count += 2;
    }
  }
  return skippedIllegal ? -kSourceIllegal : static_cast<int32_t>(count);
}

// Nothing is cut short: text that is malformed or too long leaves the buffer all zeros. The length
// must be strictly below the capacity, so at least one zero stays behind the text. With a capacity
// of 4, "abc" is stored and "abcd" gives an empty string.
char16_t* Utf8ToWideBuffer(const char* text, char16_t* buffer, size_t capacity) {
  if (buffer == nullptr) return buffer;
  std::fill(buffer, buffer + capacity, u'\0');
  if (text == nullptr) return buffer;
  const char* end = text + std::strlen(text);
  const int64_t length = detail::MeasureUtf8AsUtf16(text, end);
  // The sign has to be tested before the cast, because a negated result code would turn into a
  // huge unsigned number.
  if (length >= 0 && static_cast<uint64_t>(length) < capacity) {
    char16_t* target = buffer;
    detail::DecodeUtf8Lenient(text, end, target, buffer + length);
  }
  return buffer;
}

namespace {

// The lenient walk that measures (kWrite false) or converts (kWrite true).
// It accepts exactly the legal sequences (encoded surrogates included) and
// spells the legality rules out per sequence length, so that the common cases
// cost a few compares; runs of ASCII go sixteen bytes at a time. kCheckRoom
// false is for callers whose output has room for as many units as there are
// input bytes, which is always enough. Returns the result code.
template <bool kWrite, bool kCheckRoom>
ConversionResult WalkUtf8Lenient(const unsigned char*& source, const unsigned char* end, char16_t*& target,
                                 char16_t* targetEnd, int64_t& count) {
  const unsigned char* s = source;
  char16_t* t = target;
  int64_t n = 0;
  ConversionResult result = kConversionOk;
  const __m128i zero = _mm_setzero_si128();
  // Captures `t` by reference, so each call sees the room left at that moment. With kCheckRoom
  // false it is constantly true, and `targetEnd` is not looked at.
  auto room = [&](ptrdiff_t units) { return !kCheckRoom || targetEnd - t >= units; };
  while (s < end) {
    if (*s < 0x80) {
      // The block reads 16 bytes and stores 16 units whatever the length of the ASCII run, so both
      // must be there; closer to either end the single-byte path below takes over.
      if (end - s >= 16 && room(16)) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
        const int mask = _mm_movemask_epi8(chunk);
        // Bit i of the mask is set when byte i is 0x80 or above, so the lowest set bit is the
        // length of the run: five letters followed by 0xC3 give 5. A zero mask is handled apart
        // because __builtin_ctz is undefined for 0. The first byte is known to be ASCII, so the
        // run is never empty and the loop advances.
        const int ascii = mask == 0 ? 16 : __builtin_ctz(static_cast<unsigned>(mask));
        if (kWrite) {
          // Widening all sixteen is harmless: what lies past the ASCII run
          // is overwritten next, and the room is there.
          _mm_storeu_si128(reinterpret_cast<__m128i*>(t), _mm_unpacklo_epi8(chunk, zero));
          _mm_storeu_si128(reinterpret_cast<__m128i*>(t + 8), _mm_unpackhi_epi8(chunk, zero));
          t += ascii;
        } else {
          n += ascii;
        }
        s += ascii;
        continue;
      }
      if (!room(1)) {
        result = kTargetExhausted;
        break;
      }
      if (kWrite) *t++ = *s;
      ++n;
      ++s;
      continue;
    }
    // A run of wider sequences.
    do {
      // Three-byte leads are tested first, without the table. In this inner loop `continue` goes
      // to the loop condition, while `break` leaves with `result` set, which the test after the
      // loop passes on to the outer one. `s` still points at the failed sequence then.
      const uint32_t lead = *s;
      if (lead >= 0xE0 && lead < 0xF0) {
        if (end - s < 3) {
          result = kSourceExhausted;
          break;
        }
        const uint32_t b1 = s[1], b2 = s[2];
        // Joined with | rather than || so that the compares cost a single branch; the three bytes
        // are known to be readable. Lead 0xED gets no test of its own, which is how encoded
        // surrogates get through.
        if (((b1 & 0xC0) != 0x80) | ((b2 & 0xC0) != 0x80) | ((lead == 0xE0) & (b1 < 0xA0))) {
          result = kSourceIllegal;
          break;
        }
        if (!room(1)) {
          result = kTargetExhausted;
          break;
        }
        if (kWrite) *t++ = static_cast<char16_t>(((lead & 0x0F) << 12) | ((b1 & 0x3F) << 6) | (b2 & 0x3F));
        ++n;
        s += 3;
        continue;
      }
      const int extra = kTrailingBytes[lead];
      if (extra >= end - s) {
        result = kSourceExhausted;
        break;
      }
      if (extra == 1) {
        const uint32_t b1 = s[1];
        if ((lead < 0xC2) | ((b1 & 0xC0) != 0x80)) {
          result = kSourceIllegal;
          break;
        }
        if (!room(1)) {
          result = kTargetExhausted;
          break;
        }
        if (kWrite) *t++ = static_cast<char16_t>(((lead & 0x1F) << 6) | (b1 & 0x3F));
        ++n;
        s += 2;
      } else if (extra == 3) {
        const uint32_t b1 = s[1], b2 = s[2], b3 = s[3];
        if (((b1 & 0xC0) != 0x80) | ((b2 & 0xC0) != 0x80) | ((b3 & 0xC0) != 0x80) | (lead > 0xF4) |
            ((lead == 0xF0) & (b1 < 0x90)) | ((lead == 0xF4) & (b1 > 0x8F))) {
          result = kSourceIllegal;
          break;
        }
        if (!room(2)) {
          result = kTargetExhausted;
          break;
        }
        if (kWrite) {
          const uint32_t ch =
              (((lead & 0x07) << 18) | ((b1 & 0x3F) << 12) | ((b2 & 0x3F) << 6) | (b3 & 0x3F)) - 0x10000;
          t[0] = static_cast<char16_t>(0xD800 + (ch >> 10));
          t[1] = static_cast<char16_t>(0xDC00 + (ch & 0x3FF));
          t += 2;
        }
        n += 2;
        s += 4;
      } else {  // a stray continuation byte, or a five- or six-byte lead
        result = kSourceIllegal;
        break;
      }
    } while (s < end && *s >= 0x80);
    if (result != kConversionOk) break;
  }
  // The bulk ASCII branch adds to `n` only when measuring, so `count` is meaningful only with
  // kWrite false; a writing caller reads the length from `target`.
  count = n;
  source = s;
  target = t;
  return result;
}

// Bits set in a 16-bit mask; the baseline x86-64 has no popcount instruction.
constexpr auto kBitsInByte = [] {
  std::array<unsigned char, 256> bits{};
  // Each entry builds on the one for half its index, which is already filled: bits[6] is 0 +
  // bits[3] = 2.
  for (int i = 0; i < 256; ++i) bits[i] = static_cast<unsigned char>((i & 1) + bits[i / 2]);
  return bits;
}();
inline int Bits16(uint32_t m) { return kBitsInByte[m & 0xFF] + kBitsInByte[(m >> 8) & 0xFF]; }

// Measures the 16 bytes at `s` at once: adds their UTF-16 units to `count`
// and returns how many bytes it took (up to the last sequence that ends in
// the block), or 0 when the block holds anything the lenient walk would
// look at closer: a malformed sequence, an overlong or too large form, or a
// lead byte that needs its neighbour checked (0xE0, 0xF0, 0xF4).
inline int MeasureBlock16(const unsigned char* s, int64_t& count) {
  const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
  const unsigned high = static_cast<unsigned>(_mm_movemask_epi8(b));
  if (high == 0) {
    count += 16;
    return 16;
  }
  auto mask = [](__m128i m) { return static_cast<uint32_t>(_mm_movemask_epi8(m)); };
  auto hasBits = [&](int andMask, int value) {
    return mask(_mm_cmpeq_epi8(_mm_and_si128(b, _mm_set1_epi8(static_cast<char>(andMask))),
                               _mm_set1_epi8(static_cast<char>(value))));
  };
  // Each mask has bit i set when byte i is of that class. Comparing `cont` with the places where
  // the leads demand a continuation byte then checks all sequences at once: a missing byte and a
  // stray one both show up as a difference.
  const uint32_t cont = hasBits(0xC0, 0x80);
  const uint32_t lead2 = hasBits(0xE0, 0xC0);
  const uint32_t lead3 = hasBits(0xF0, 0xE0);
  const uint32_t lead4 = hasBits(0xF8, 0xF0);
  // SSE2 has no unsigned byte comparison; the maximum of a byte and 0xF5 equals the byte exactly
  // when it is at least 0xF5.
  const __m128i atLeastF5 = _mm_cmpeq_epi8(_mm_max_epu8(b, _mm_set1_epi8(static_cast<char>(0xF5))), b);
  const uint32_t special = hasBits(0xFE, 0xC0) | mask(atLeastF5) | hasBits(0xFF, 0xE0) | hasBits(0xFF, 0xF0) |
                           hasBits(0xFF, 0xF4);
  const uint32_t leads = lead2 | lead3 | lead4;
  const uint32_t expected = (leads << 1) | ((lead3 | lead4) << 2) | (lead4 << 3);
  // A sequence that runs past the block is left for the next one; it starts
  // at the last lead byte. That lead is checked with the bytes taken: an
  // earlier sequence cut short by it expects a continuation byte there.
  const int committed = (expected >> 16) != 0 ? 31 - __builtin_clz(leads) : 16;
  const uint32_t take = (1u << committed) - 1;
  // The mask covers the bytes taken plus the one after them. Example: a three-byte lead at byte 14
  // expects bytes 15 and 16, so 14 bytes are taken and bits 0 to 14 are checked. A sequence can
  // run over only from byte 13 or later, so a successful return is at least 13 and cannot be
  // confused with the 0 for refusal.
  if (((cont ^ expected) | special) & ((take << 1) | 1)) return 0;
  // One unit for each byte that is not a continuation, plus one more for each four-byte lead.
  // Twelve letters and one four-byte sequence give 16 - 3 + 1 = 14.
  count += committed - Bits16(cont & take) + Bits16(lead4 & take);
  return committed;
}

}  // namespace

namespace detail {

int64_t MeasureUtf8AsUtf16(const char* source, const char* sourceEnd) {
  auto* s = reinterpret_cast<const unsigned char*>(source);
  const auto* end = reinterpret_cast<const unsigned char*>(sourceEnd);
  int64_t count = 0;
  while (s < end) {
    if (end - s >= 16) {
      // A refused block leaves `count` untouched, so the single step below counts its sequence
      // without counting anything twice; the block test is then tried again from the new position.
      const int committed = MeasureBlock16(s, count);
      if (committed > 0) {
        s += committed;
        continue;
      }
    }
    // One sequence the slow way: it is either rare or wrong.
    const unsigned char* stepEnd = s + std::min<ptrdiff_t>(kTrailingBytes[*s] + 1, end - s);
    char16_t* unused = nullptr;
    int64_t units = 0;
    const ConversionResult result = WalkUtf8Lenient<false, false>(s, stepEnd, unused, nullptr, units);
    if (result != kConversionOk) return -static_cast<int64_t>(result);
    count += units;
  }
  return count;
}

ConversionResult DecodeUtf8Lenient(const char*& source, const char* sourceEnd, char16_t*& target,
                                   char16_t* targetEnd) {
  auto* s = reinterpret_cast<const unsigned char*>(source);
  const auto* end = reinterpret_cast<const unsigned char*>(sourceEnd);
  int64_t count = 0;
  // No sequence gives more units than it has bytes (one to three bytes give one, four give two),
  // so a target with as many units as there are source bytes needs no room checks. This also
  // covers the sixteen-unit stores. The walk moves `target` itself; only the source needs casting
  // back.
  const ConversionResult result = targetEnd - target >= end - s
                                      ? WalkUtf8Lenient<true, false>(s, end, target, targetEnd, count)
                                      : WalkUtf8Lenient<true, true>(s, end, target, targetEnd, count);
  source = reinterpret_cast<const char*>(s);
  return result;
}

// Lenient UTF-16 never fails: unpaired surrogates take their three-byte form.
// Sixteen units without surrogates are counted at once and without branches,
// a unit taking one, two or three bytes by its value alone, so that mixed
// scripts cost little; the rest is counted unit by unit.
int64_t MeasureUtf16AsUtf8(const char16_t* source, const char16_t* sourceEnd) {
  constexpr ptrdiff_t kBlockUnits = 16;
  int64_t count = 0;
  const char16_t* s = source;
  while (s < sourceEnd) {
    if (sourceEnd - s >= kBlockUnits) {
      uint32_t bytes = 0, surrogates = 0;
      for (ptrdiff_t i = 0; i < kBlockUnits; ++i) {
        const uint32_t ch = s[i];
        // Adds the comparison results as 0 or 1: 0x41 gives 1, 0xE9 gives 2 and 0x20AC gives 3.
        // The sum is wrong for surrogate pairs, so it is thrown away when the block holds any
        // surrogate.
        bytes += 1 + (ch >= 0x80) + (ch >= 0x800);
        surrogates |= (ch & 0xF800) == 0xD800;
      }
      if (surrogates == 0) {
        count += bytes;
        s += kBlockUnits;
        continue;
      }
    }
    const uint32_t ch = *s++;
    if (ch < 0x80) {
      count += 1;
    } else if (ch < 0x800) {
      // A pair is counted once, as four bytes, and both units are consumed. The final branch takes
      // unpaired surrogates together with the ordinary units from 0x800 up.
      count += 2;
    } else if (IsHighSurrogate(ch) && s < sourceEnd && IsLowSurrogate(*s)) {
      ++s;
      count += 4;
    } else {
      count += 3;
    }
  }
  return count;
}

// `target` must have room for the byte count that MeasureUtf16AsUtf8 gives for the same range;
// both choose the sequence length by the same tests, and a change to one must be made in the
// other. No terminating zero is written.
void EncodeMeasuredUtf16(const char16_t* source, const char16_t* sourceEnd, char* target) {
  const __m128i wideMask = _mm_set1_epi16(static_cast<short>(0xFF80));
  const __m128i zero = _mm_setzero_si128();
  auto* t = reinterpret_cast<unsigned char*>(target);
  const char16_t* s = source;
  while (s < sourceEnd) {
    if (sourceEnd - s >= 8) {
      const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
      // All eight units are ASCII when none has a bit above the low seven. Packing then loses
      // nothing, and the store writes just eight bytes, so it stays within the measured size even
      // at the end of the buffer.
      if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(chunk, wideMask), zero)) == 0xFFFF) {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(t), _mm_packus_epi16(chunk, chunk));
        s += 8;
        t += 8;
        continue;
      }
    }
    uint32_t ch = *s++;
    if (ch < 0x80) {
      *t++ = static_cast<unsigned char>(ch);
    } else if (ch < 0x800) {
      t[0] = static_cast<unsigned char>(0xC0 | (ch >> 6));
      t[1] = static_cast<unsigned char>(0x80 | (ch & 0x3F));
      t += 2;
    } else if (IsHighSurrogate(ch) && s < sourceEnd && IsLowSurrogate(*s)) {
      ch = CombineSurrogates(ch, *s++);
      t[0] = static_cast<unsigned char>(0xF0 | (ch >> 18));
      t[1] = static_cast<unsigned char>(0x80 | ((ch >> 12) & 0x3F));
      t[2] = static_cast<unsigned char>(0x80 | ((ch >> 6) & 0x3F));
      t[3] = static_cast<unsigned char>(0x80 | (ch & 0x3F));
      t += 4;
    } else {
      t[0] = static_cast<unsigned char>(0xE0 | (ch >> 12));
      t[1] = static_cast<unsigned char>(0x80 | ((ch >> 6) & 0x3F));
      t[2] = static_cast<unsigned char>(0x80 | (ch & 0x3F));
      t += 3;
    }
  }
}

}  // namespace detail
}  // namespace mirova::utils
