// Small blocks from process-wide pools, for objects a large model holds by
// the million; lean enough for the headers of those objects' classes.
#pragma once

#include <cstddef>

namespace mirova::utils {

// Blocks of any size up to kLargestPooledBlock from process-wide pools, one per
// multiple of 8 bytes (an object of 56 bytes costs 56, not 64); larger ones
// from the general heap. A block is aligned to 16 bytes when its pool's size
// is a multiple of 16, to 8 otherwise: enough for objects of pointers and
// doubles. A block is freed with the size it was asked with. The pools live as
// long as the process, so that a block freed during the process's exit still
// has its pool. Builds with the address sanitizer use the general heap for
// every block, so that the sanitizer sees each one.
inline constexpr size_t kLargestPooledBlock = 512;
void* AllocateSmallBlock(size_t size);
void FreeSmallBlock(void* block, size_t size);

}  // namespace mirova::utils
