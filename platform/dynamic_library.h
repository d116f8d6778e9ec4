// Loading shared libraries and looking up their symbols (dlopen and dlsym).
#pragma once

#include <string>

namespace mirova::platform {

// Loads the library at `path` with all symbols resolved now; null on failure.
void* OpenLibrary(const std::string& path);
void* LibrarySymbol(void* library, const std::string& name);
void CloseLibrary(void* library);

// The shared-library file name suffix of this platform, with its dot.
inline constexpr const char* kLibrarySuffix = ".so";

// Whether `address` lies in the main program rather than in a shared library
// loaded into it.
bool IsInMainProgram(const void* address);

// A symbol exported by the main program itself; null when it exports none.
void* MainProgramSymbol(const std::string& name);

}  // namespace mirova::platform
