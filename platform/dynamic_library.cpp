#include "platform/dynamic_library.h"

#include <dlfcn.h>
#include <link.h>

namespace mirova::platform {

void* OpenLibrary(const std::string& path) {
  if (path.empty()) return nullptr;
  return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
}

void* LibrarySymbol(void* library, const std::string& name) {
  if (!library) return nullptr;
  return dlsym(library, name.c_str());
}

void CloseLibrary(void* library) {
  if (library) dlclose(library);
}

bool IsInMainProgram(const void* address) {
  Dl_info info;
  link_map* object = nullptr;
  if (!dladdr1(address, &info, reinterpret_cast<void**>(&object), RTLD_DL_LINKMAP) || !object) return true;
  // The main program is the first object of the link map and has no name there.
  return object->l_prev == nullptr;
}

void* MainProgramSymbol(const std::string& name) {
  void* program = dlopen(nullptr, RTLD_NOW);
  if (!program) return nullptr;
  // dlsym on the program's own handle would also search every library loaded
  // with it; only the program's own export counts.
  void* symbol = dlsym(program, name.c_str());
  dlclose(program);
  if (!symbol || !IsInMainProgram(symbol)) return nullptr;
  return symbol;
}

}  // namespace mirova::platform
