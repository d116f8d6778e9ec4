// The process's peak resident memory as the kernel counts it: what a user
// sees a file cost, whichever allocator (ours, zlib's, the image library's)
// took it.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>

namespace filetest {

// The kernel's "VmHWM" or "VmRSS" line of /proc/self/status, in bytes; 0
// when it cannot be read.
inline uint64_t StatusBytes(const std::string& key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(key + ":", 0) != 0) continue;
    return std::stoull(line.substr(key.size() + 1)) * 1024;
  }
  return 0;
}

// Starts a new peak at the present resident size; false where the kernel
// does not allow it.
inline bool ResetPeakMemory() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
  clear.close();
  return clear.good() && StatusBytes("VmHWM") <= StatusBytes("VmRSS") + (uint64_t{4} << 20);
}

inline uint64_t PeakMemory() { return StatusBytes("VmHWM"); }
inline uint64_t ResidentMemory() { return StatusBytes("VmRSS"); }

// How far the peak rose above a resident size read earlier. The kernel
// raises its peak lazily, so right after a reset it can read a few pages
// below the resident size; that counts as no growth, not as a wrapped
// difference.
inline uint64_t PeakGrowthSince(uint64_t resident) {
  const uint64_t peak = PeakMemory();
  return peak > resident ? peak - resident : 0;
}

}  // namespace filetest
