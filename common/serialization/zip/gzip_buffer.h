// Inflating gzip data held in memory or in a file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/utils/ustring.h"

namespace mirova::zip {

using utils::mirova_ustring;

// Inflates a whole gzip stream into `out`. False (and `out` emptied) for a
// null input or output, an empty input, or data that is not a complete gzip
// stream.
bool GunzipBuffer(const uint8_t* bytes, size_t count, std::vector<uint8_t>* out);

// Reads `source` whole, inflates it as GunzipBuffer does and writes the
// result as the whole `target` file.
bool GunzipFile(const mirova_ustring& source, const mirova_ustring& target);

}  // namespace mirova::zip
