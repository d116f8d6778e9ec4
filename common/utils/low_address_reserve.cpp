/*
 * Occupies free address space below 4 GiB with inaccessible mappings and malloc blocks, and gives
 * it back later from the lists in the caller's reserve. One switch gates both directions, so it
 * must be on at release too, or the pieces stay held. Large mappings come first, then the
 * allocator fills smaller gaps.
 */
#include "common/utils/low_address_reserve.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>

#include "common/utils/text_functions.h"
#include "platform/debugger.h"

namespace {

bool g_reserveOn = false;

constexpr std::uintptr_t kFourGiB = 0x100000000ull;

bool IsLow(const void* address) { return reinterpret_cast<std::uintptr_t>(address) < kFourGiB; }

}  // namespace

void ToggleLowAddressReserve() { g_reserveOn = !g_reserveOn; }

void ReserveLowAddressSpace(LowAddressReserve& reserve) {
  if (!g_reserveOn) return;
  std::size_t total = 0;
  int regionCount = 0;
  int blockCount = 0;

  // Address space without access and without backing memory.
  for (std::size_t size = 0x10000000; size >= 0x100000;) {
    // A low piece is kept and the same size tried again; only a miss halves the size, from 256 MiB
    // down to 1 MiB.
    void* base = mmap(nullptr, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (base != MAP_FAILED && IsLow(base)) {
      reserve.regions.push_back({base, size});
      total += size;
      ++regionCount;
      continue;
    }
    if (base != MAP_FAILED) munmap(base, size);
    size /= 2;
  }

  // The remains, from the allocator.
  for (std::size_t size = 0x10000; size >= 16;) {
    void* block = std::malloc(size);
    if (block != nullptr && IsLow(block)) {
      reserve.memoryBlocks.push_back(block);
      total += size;
      ++blockCount;
      continue;
    }
    // Reached with a high block or with null after a failed malloc; free ignores null.
    std::free(block);
    size /= 2;
  }

  char line[mirova::utils::kFormatBufferSize];
  mirova::utils::FormatToBuffer(line, "Reserved %1.3f MB (%d vallocs,%d heap allocs) of low-memory.\n",
                                static_cast<double>(total) / 1048576.0, regionCount, blockCount);
  mirova::platform::WriteDebuggerOutput(line);
}

void ReleaseLowAddressSpace(LowAddressReserve& reserve) {
  if (!g_reserveOn) return;
  for (const auto& region : reserve.regions) munmap(region.base, region.size);
  for (void* block : reserve.heapBlocks) std::free(block);
  for (void* block : reserve.memoryBlocks) std::free(block);
  reserve.regions.clear();
  reserve.heapBlocks.clear();
  reserve.memoryBlocks.clear();
}
