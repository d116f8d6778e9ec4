// FreeImage as a library loaded when an image is first read or written.
// Linked into the program, it and the seventeen libraries it brings (RAW,
// OpenEXR, JPEG XR, JPEG 2000, WebP, and OpenMP for the first) took some
// ten milliseconds of every start-up to map and bind, though a model
// without textures shows its first picture without decoding an image. Every
// call into FreeImage goes through mirova::imageutils::fi, so that nothing
// refers to the library at link time.
#pragma once

#include <FreeImage.h>

#include <type_traits>

#define MIROVA_FREEIMAGE_FUNCTIONS(X) \
  X(FreeImage_AcquireMemory)          \
  X(FreeImage_CloseMemory)            \
  X(FreeImage_ConvertFromRawBits)     \
  X(FreeImage_ConvertTo24Bits)        \
  X(FreeImage_ConvertTo32Bits)        \
  X(FreeImage_ConvertToStandardType)  \
  X(FreeImage_DeInitialise)           \
  X(FreeImage_FIFSupportsNoPixels)    \
  X(FreeImage_GetBPP)                 \
  X(FreeImage_GetBits)                \
  X(FreeImage_GetFIFFromFilename)     \
  X(FreeImage_GetFileType)            \
  X(FreeImage_GetFileTypeFromMemory)  \
  X(FreeImage_GetHeight)              \
  X(FreeImage_GetImageType)           \
  X(FreeImage_GetPitch)               \
  X(FreeImage_GetWidth)               \
  X(FreeImage_HasPixels)              \
  X(FreeImage_Initialise)             \
  X(FreeImage_IsTransparent)          \
  X(FreeImage_Load)                   \
  X(FreeImage_LoadFromMemory)         \
  X(FreeImage_OpenMemory)             \
  X(FreeImage_Rescale)                \
  X(FreeImage_SaveToMemory)           \
  X(FreeImage_SetDotsPerMeterX)       \
  X(FreeImage_SetDotsPerMeterY)       \
  X(FreeImage_Unload)

namespace mirova::imageutils::fi {

struct Functions {
#define MIROVA_FREEIMAGE_FIELD(name) decltype(&::name) name = nullptr;
  MIROVA_FREEIMAGE_FUNCTIONS(MIROVA_FREEIMAGE_FIELD)
#undef MIROVA_FREEIMAGE_FIELD
};

// Loads the library and finds every function above, once in the process,
// and initialises it when it is not; null (the reason on the error output,
// once) when either fails, and then every call below answers as a failed
// call of its own: no bitmap, no memory stream, an unknown format, zero or
// false.
const Functions* Loaded();

// Ends what Loaded initialised, if anything; the next call starts it again.
void ShutDownWhenUsed();

// Called qualified (fi::FreeImage_…), so that the library's own
// declarations are never chosen instead.
#define MIROVA_FREEIMAGE_CALL(name)                                         \
  template <typename... Args>                                               \
  inline auto name(Args... args) {                                          \
    using Result = std::invoke_result_t<decltype(&::name), Args...>;        \
    const Functions* functions = Loaded();                                  \
    if constexpr (std::is_void_v<Result>) {                                 \
      if (functions != nullptr) functions->name(args...);                   \
    } else {                                                                \
      return functions != nullptr ? functions->name(args...) : Result{};    \
    }                                                                       \
  }
MIROVA_FREEIMAGE_FUNCTIONS(MIROVA_FREEIMAGE_CALL)
#undef MIROVA_FREEIMAGE_CALL

}  // namespace mirova::imageutils::fi
