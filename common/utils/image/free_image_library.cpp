#include "common/utils/image/free_image_library.h"

#include <dlfcn.h>

#include <atomic>
#include <cstdio>
#include <mutex>

namespace mirova::imageutils::fi {

namespace {

constexpr const char* kFreeImageLibrary = "libfreeimage.so.3";

// Images may be decoded on several threads at once: none may use the
// library before its first caller has initialised it.
std::atomic<bool> initialised{false};
std::mutex initialising;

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
  if (functions != nullptr && !initialised.load(std::memory_order_acquire)) {
    std::lock_guard lock(initialising);
    if (!initialised.load(std::memory_order_relaxed)) {
      functions->FreeImage_Initialise(FALSE);
      initialised.store(true, std::memory_order_release);
    }
  }
  return functions;
}

void ShutDownWhenUsed() {
  // Only set once the library is loaded: nothing is loaded here.
  std::lock_guard lock(initialising);
  if (initialised.exchange(false, std::memory_order_acq_rel)) Library()->FreeImage_DeInitialise();
}

}  // namespace mirova::imageutils::fi
