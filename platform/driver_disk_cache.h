// The GL driver's on-disk shader cache. Mesa maps its cache index into memory
// and dies of SIGBUS when the file system under it has no room left for the
// pages it touches, before the program could show anything. The program
// therefore turns the cache off for its own process (Mesa reads the switch as
// it makes its first context) when the folder the cache would go to has too
// little room. A user's own setting of the cache's variables always wins.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace mirova::platform {

// Below this much free room the cache is off: its index alone is over a
// megabyte, and a compiled shader or two more.
constexpr uint64_t kLeastRoomForDriverCache = uint64_t{64} << 20;

// What the decision reads, so that tests can give it any environment and
// any file system.
struct DriverCacheInputs {
  std::function<const char*(const char*)> getEnvironment;
  // The free bytes of the file system that holds the folder, or false when
  // that cannot be told.
  std::function<bool(const std::string&, uint64_t&)> freeRoom;
};

// The folder the driver would put its cache in: below $XDG_CACHE_HOME when it
// is absolute, else below $HOME/.cache. Empty when neither is known.
std::string DriverCacheFolder(const DriverCacheInputs& inputs);

// True when the cache should be off: the user set none of the cache's
// variables, and the nearest existing folder on the way to the cache has less
// than kLeastRoomForDriverCache free.
bool DriverCacheWantsOff(const DriverCacheInputs& inputs);

// The decision for this process, with its own environment and file systems;
// when the cache should be off, sets the variables that turn it off and says
// so on the error stream. Call before any GL context is made. True when it
// turned the cache off.
bool TurnDriverCacheOffWhenDiskIsFull();

}  // namespace mirova::platform
