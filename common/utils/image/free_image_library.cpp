#include "common/utils/image/free_image_library.h"

#include <dlfcn.h>

#include <atomic>
#include <cstdio>

namespace mirova::imageutils::fi {

namespace {

constexpr const char* kFreeImageLibrary = "libfreeimage.so.3";

std::atomic<bool> initialised{false};

const Functions* LoadNow() {
  // Never closed: bitmaps and memory streams may outlive any one user.
  void* library = dlopen(kFreeImageLibrary, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    std::fprintf(stderr, "vellomar: the image library cannot be loaded: %s\n", dlerror());
    return nullptr;
  }
  static Functions functions;
  bool complete = true;
#define MIROVA_FREEIMAGE_FIND(name)                                                      \
  functions.name = reinterpret_cast<decltype(functions.name)>(dlsym(library, #name));    \
  if (functions.name == nullptr) {                                                       \
    std::fprintf(stderr, "vellomar: the image library lacks %s\n", #name);               \
    complete = false;                                                                    \
  }
  MIROVA_FREEIMAGE_FUNCTIONS(MIROVA_FREEIMAGE_FIND)
#undef MIROVA_FREEIMAGE_FIND
  return complete ? &functions : nullptr;
}

const Functions* Library() {
  static const Functions* const functions = LoadNow();
  return functions;
}

}  // namespace

const Functions* Loaded() {
  const Functions* functions = Library();
  // The formats built into the library; no plug-in folder is searched.
  // Again after a shut-down, as when a process runs the viewer twice.
  if (functions != nullptr && !initialised.exchange(true, std::memory_order_acq_rel))
    functions->FreeImage_Initialise(FALSE);
  return functions;
}

void ShutDownWhenUsed() {
  // Only set once the library is loaded: nothing is loaded here.
  if (initialised.exchange(false, std::memory_order_acq_rel)) Library()->FreeImage_DeInitialise();
}

}  // namespace mirova::imageutils::fi
