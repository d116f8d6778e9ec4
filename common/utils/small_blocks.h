// Small blocks from process-wide pools, for objects a large model holds by
// the million; lean enough for the headers of those objects' classes.
#pragma once

#include <cstddef>

namespace mirova::utils {

// Blocks of any size up to kLargestPooledBlock from process-wide pools, one per
// multiple of 16 bytes; larger ones from the general heap. A block is freed
// with the size it was asked with. The pools live as long as the process, so
// that a block freed during the process's exit still has its pool. Builds
// with the address sanitizer use the general heap for every block, so that
// the sanitizer sees each one.
inline constexpr size_t kLargestPooledBlock = 512;
void* AllocateSmallBlock(size_t size);
void FreeSmallBlock(void* block, size_t size);

}  // namespace mirova::utils
