#include "platform/driver_disk_cache.h"

#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace mirova::platform {
namespace {

// The variables by which Mesa's cache is placed or switched, in its current
// and its older names.
constexpr const char* kUserChoices[] = {"MESA_SHADER_CACHE_DISABLE", "MESA_SHADER_CACHE_DIR",
                                        "MESA_GLSL_CACHE_DISABLE", "MESA_GLSL_CACHE_DIR"};

bool SetAndAbsolute(const char* value) { return value != nullptr && value[0] == '/'; }

}  // namespace

std::string DriverCacheFolder(const DriverCacheInputs& inputs) {
  if (const char* cache = inputs.getEnvironment("XDG_CACHE_HOME"); SetAndAbsolute(cache)) return cache;
  if (const char* home = inputs.getEnvironment("HOME"); SetAndAbsolute(home)) return std::string(home) + "/.cache";
  return {};
}

bool DriverCacheWantsOff(const DriverCacheInputs& inputs) {
  for (const char* name : kUserChoices)
    if (inputs.getEnvironment(name) != nullptr) return false;
  std::string folder = DriverCacheFolder(inputs);
  // The cache folder may not be made yet: the file system that would hold it
  // is the one of its nearest existing parent.
  while (!folder.empty()) {
    uint64_t room = 0;
    if (inputs.freeRoom(folder, room)) return room < kLeastRoomForDriverCache;
    const size_t slash = folder.rfind('/');
    if (slash == std::string::npos || folder == "/") break;
    folder = slash == 0 ? std::string("/") : folder.substr(0, slash);
  }
  return false;
}

bool TurnDriverCacheOffWhenDiskIsFull() {
  DriverCacheInputs inputs;
  inputs.getEnvironment = [](const char* name) -> const char* { return std::getenv(name); };
  inputs.freeRoom = [](const std::string& folder, uint64_t& room) {
    struct statvfs status{};
    if (::statvfs(folder.c_str(), &status) != 0) return false;
    // What an unprivileged writer may use; root's reserve is no room for it.
    room = static_cast<uint64_t>(status.f_bavail) * status.f_frsize;
    return true;
  };
  if (!DriverCacheWantsOff(inputs)) return false;
  ::setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
  ::setenv("MESA_GLSL_CACHE_DISABLE", "true", 0);
  std::fprintf(stderr,
               "vellomar-viewer: %s has less than %llu MiB free; the GL driver's shader cache is off for this run\n",
               DriverCacheFolder(inputs).c_str(),
               static_cast<unsigned long long>(kLeastRoomForDriverCache >> 20));
  return true;
}

}  // namespace mirova::platform
