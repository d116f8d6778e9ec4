// One argument of the text formatter, kept with the kind it was passed as.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>

namespace mirova::utils {

struct FormatArg {
  enum class Kind { kNone, kSigned, kUnsigned, kDouble, kWideText, kNarrowText, kPointer };

  Kind kind = Kind::kNone;
  union {
    long long i;
    unsigned long long u;
    double d;
    const char16_t* wide;  // NUL-terminated UTF-16
    const char* narrow;    // NUL-terminated UTF-8
    const void* pointer;
  };

  FormatArg() : i(0) {}

  // Builds the argument for any value a caller may pass: integers, enums,
  // floating point, UTF-16 text (pointers and strings), UTF-8 text (pointers
  // and strings) and other pointers.
  template <class T>
  static FormatArg From(const T& value) {
    using V = std::decay_t<T>;
    FormatArg arg;
    if constexpr (std::is_same_v<V, bool>) {
      arg.kind = Kind::kSigned;
      arg.i = value ? 1 : 0;
    } else if constexpr (std::is_enum_v<V>) {
      arg.kind = Kind::kSigned;
      arg.i = static_cast<long long>(value);
    } else if constexpr (std::is_integral_v<V> && std::is_signed_v<V>) {
      arg.kind = Kind::kSigned;
      arg.i = value;
    } else if constexpr (std::is_integral_v<V>) {
      arg.kind = Kind::kUnsigned;
      arg.u = value;
    } else if constexpr (std::is_floating_point_v<V>) {
      arg.kind = Kind::kDouble;
      arg.d = static_cast<double>(value);
    } else if constexpr (std::is_base_of_v<std::u16string, V>) {
      arg.kind = Kind::kWideText;
      arg.wide = static_cast<const std::u16string&>(value).c_str();
    } else if constexpr (std::is_base_of_v<std::string, V>) {
      arg.kind = Kind::kNarrowText;
      arg.narrow = value.c_str();
    } else if constexpr (std::is_same_v<V, const char16_t*> || std::is_same_v<V, char16_t*>) {
      arg.kind = Kind::kWideText;
      arg.wide = value;
    } else if constexpr (std::is_same_v<V, const char*> || std::is_same_v<V, char*>) {
      arg.kind = Kind::kNarrowText;
      arg.narrow = value;
    } else if constexpr (std::is_pointer_v<V> || std::is_null_pointer_v<V>) {
      arg.kind = Kind::kPointer;
      arg.pointer = value;
    } else {
      static_assert(sizeof(V) == 0, "this type cannot be formatted");
    }
    return arg;
  }
};

}  // namespace mirova::utils
