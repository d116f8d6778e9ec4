// Holds the free address space below 4 GiB so that later allocations land above it.
#pragma once

#include <cstddef>
#include <vector>

// What the reserve holds; the application object keeps one and releases it
// when it goes away. On 64-bit Linux the kernel and the allocator already
// place everything above 4 GiB, so the lists normally stay empty: the
// reservation is a best effort with PROT_NONE mappings, and the allocator
// stands in for both heaps.
struct LowAddressReserve {
  struct Region {
    void* base;
    std::size_t size;
  };
  std::vector<Region> regions;
  std::vector<void*> heapBlocks;    // no separate process heap here: stays empty
  std::vector<void*> memoryBlocks;  // from malloc
};

// The switch starts off; while off, reserving and releasing do nothing.
void ToggleLowAddressReserve();

// With the switch on: takes what it can below 4 GiB (largest pieces first)
// and writes one line with the totals to the debugger output.
void ReserveLowAddressSpace(LowAddressReserve& reserve);
// With the switch on: gives everything back and empties the lists.
void ReleaseLowAddressSpace(LowAddressReserve& reserve);
