// Converters between UTF-8, UTF-16 and UTF-32 with their length functions and validity tests.
#pragma once

#include <cstddef>
#include <cstdint>

namespace mirova::utils {

// What a converter reports; the cursors tell where it stopped.
enum ConversionResult : int {
  kConversionOk = 0,       // the whole input was converted
  kSourceExhausted = 1,    // the input ends inside a UTF-8 sequence
  kTargetExhausted = 2,    // the output range is full
  kSourceIllegal = 3,      // illegal input
};

// Strict refuses unpaired surrogates and values beyond U+10FFFF; lenient
// carries surrogates through as they are. Every text conversion of the
// string type is lenient, so a lone surrogate survives a trip through UTF-8.
enum ConversionMode : int {
  kStrictConversion = 0,
  kLenientConversion = 1,
};

// Each converter advances `source` and `target` past what it read and wrote;
// on failure `source` is left at the start of the unit or sequence at fault.
ConversionResult ConvertUtf8ToUtf16(const char*& source, const char* sourceEnd, char16_t*& target,
                                    char16_t* targetEnd, ConversionMode mode);
ConversionResult ConvertUtf16ToUtf8(const char16_t*& source, const char16_t* sourceEnd, char*& target,
                                    char* targetEnd, ConversionMode mode);
ConversionResult ConvertUtf8ToUtf32(const char*& source, const char* sourceEnd, char32_t*& target,
                                    char32_t* targetEnd);
ConversionResult ConvertUtf32ToUtf8(const char32_t*& source, const char32_t* sourceEnd, char*& target,
                                    char* targetEnd, ConversionMode mode);
ConversionResult ConvertUtf16ToUtf32(const char16_t*& source, const char16_t* sourceEnd, char32_t*& target,
                                     char32_t* targetEnd, ConversionMode mode);
ConversionResult ConvertUtf32ToUtf16(const char32_t*& source, const char32_t* sourceEnd, char16_t*& target,
                                     char16_t* targetEnd, ConversionMode mode);

// Number of output units the matching converter would write, or -1 when the
// UTF-8 input ends inside a sequence, or -3 for illegal input.
int32_t Utf8ToUtf16Length(const char* source, const char* sourceEnd, ConversionMode mode);
int32_t Utf16ToUtf8Length(const char16_t* source, const char16_t* sourceEnd, ConversionMode mode);
int32_t Utf32ToUtf16Length(const char32_t* source, const char32_t* sourceEnd, ConversionMode mode);

// Whether the `length` bytes at `source` (1 to 4) form one legal sequence.
bool IsLegalUtf8(const unsigned char* source, int length);
// Whether the sequence that the lead byte starts fits before `sourceEnd` and is legal.
bool IsLegalUtf8Sequence(const unsigned char* source, const unsigned char* sourceEnd);

// Fills the whole buffer with NUL units, then converts the text into it only
// when it is well formed and leaves room for the terminating NUL.
char16_t* Utf8ToWideBuffer(const char* text, char16_t* buffer, size_t capacity);

namespace detail {
// The string type's lenient paths, with 64-bit measures so that texts past
// 2 GiB convert too. The measure is negative (-1, -3) for bad input. The
// decoder is ConvertUtf8ToUtf16 in lenient mode.
int64_t MeasureUtf8AsUtf16(const char* source, const char* sourceEnd);
ConversionResult DecodeUtf8Lenient(const char*& source, const char* sourceEnd, char16_t*& target,
                                   char16_t* targetEnd);
int64_t MeasureUtf16AsUtf8(const char16_t* source, const char16_t* sourceEnd);
void EncodeMeasuredUtf16(const char16_t* source, const char16_t* sourceEnd, char* target);
}  // namespace detail

}  // namespace mirova::utils
