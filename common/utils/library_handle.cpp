/*
 * Finds a shared library by name under the program's folder, opens it and wraps it in a
 * reference-counted handle. A lookup by name tries at most two paths, tests each against the
 * normalised folder, and passes the first that fits to the loader by path. The handle then owns
 * the module and closes it in its destructor, so symbol addresses must not be used after the
 * handle is gone.
 */
#include "common/utils/library_handle.h"

#include <algorithm>
#include <filesystem>

#include "common/utils/app_folders.h"
#include "common/utils/file_utils.h"
#include "common/utils/path_utils.h"
#include "platform/dynamic_library.h"

namespace mirova::utils::OSUtils {

namespace {

constexpr int32_t kMaxSymbolBytes = 260;

// The candidate when it exists and still lies inside the program's folder
// once "." and ".." are resolved.
bool IsLibraryInProgramFolder(const mirova_ustring& candidate, const std::filesystem::path& programFolder) {
  if (!FileExists(candidate)) return false;
  const std::filesystem::path path = std::filesystem::path(candidate.ToUtf8()).lexically_normal();
  // Compares whole path components: the candidate passes when every component of the folder was
  // matched. With /opt/app, the path /opt/app/../x.so normalises to /opt/x.so and stops at "app".
  const auto [end, ignored] = std::mismatch(programFolder.begin(), programFolder.end(), path.begin(), path.end());
  return end == programFolder.end();
}

}  // namespace

WinLibraryHandle::~WinLibraryHandle() {
  if (module_) platform::CloseLibrary(module_);
  module_ = nullptr;
}

void* WinLibraryHandle::GetSymbol(const mirova_ustring& name) {
  char buffer[kMaxSymbolBytes];
  // A name that does not fit is refused, since a shortened one could match another symbol.
  if (name.CopyUtf8To(buffer, kMaxSymbolBytes) < 0) return nullptr;
  return platform::LibrarySymbol(module_, buffer);
}

LibraryHandle* LoadLibraryHandle(const mirova_ustring& name, const mirova_ustring& subfolder) {
  const mirova_ustring folder = GetModuleFolder();
  if (folder.empty() || name.empty()) return nullptr;
  const std::filesystem::path programFolder = std::filesystem::path(folder.ToUtf8()).lexically_normal();
  if (!programFolder.is_absolute()) return nullptr;

  const mirova_ustring file = name + platform::kLibrarySuffix;
  mirova_ustring candidate = JoinPath(folder, file);
  // The subfolder is tried only when the first candidate is absent or lies outside the folder.
  if (!IsLibraryInProgramFolder(candidate, programFolder)) {
    if (subfolder.empty()) return nullptr;
    candidate = JoinPath(JoinPath(folder, subfolder), file);
    if (!IsLibraryInProgramFolder(candidate, programFolder)) return nullptr;
  }
  return LoadLibraryHandleFromPath(candidate);
}

LibraryHandle* LoadLibraryHandleFromPath(const mirova_ustring& path) {
  const std::string file = path.ToUtf8();
  // A relative path would be resolved against the working directory.
  if (file.empty() || file[0] != '/') return nullptr;
  void* module = platform::OpenLibrary(file);
  if (!module) return nullptr;
  return new RefCountObjectImpl<WinLibraryHandle>(module);
}

}  // namespace mirova::utils::OSUtils
