#include "common/webengine/webkit/webkit_library.h"

#include <dlfcn.h>

#include <atomic>
#include <cstdio>

namespace mirova::wk {

namespace {

constexpr const char* kWebKitLibrary = "libwebkit2gtk-4.1.so.0";

Functions webkitFunctions;
std::atomic<bool> webkitLoaded{false};

bool LoadWebKitNow() {
  // Never closed: the library's GTypes and its page processes' channels
  // live as long as the process.
  void* library = dlopen(kWebKitLibrary, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    std::fprintf(stderr, "vellomar: the web engine cannot be loaded: %s\n", dlerror());
    return false;
  }
  bool complete = true;
#define MIROVA_WEBKIT_FIND(name)                                                                  \
  webkitFunctions.name = reinterpret_cast<decltype(webkitFunctions.name)>(dlsym(library, #name)); \
  if (webkitFunctions.name == nullptr) {                                                          \
    std::fprintf(stderr, "vellomar: the web engine's library lacks %s\n", #name);                 \
    complete = false;                                                                             \
  }
  MIROVA_WEBKIT_FUNCTIONS(MIROVA_WEBKIT_FIND)
#undef MIROVA_WEBKIT_FIND
  webkitLoaded.store(complete, std::memory_order_release);
  return complete;
}

}  // namespace

bool Load() {
  static const bool complete = LoadWebKitNow();
  return complete;
}

const Functions& Loaded() {
  // frontkit holds its own copy of this table: its first call fills it.
  if (!webkitLoaded.load(std::memory_order_acquire)) Load();
  return webkitFunctions;
}

}  // namespace mirova::wk
