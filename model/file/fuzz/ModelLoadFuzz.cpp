// Feeds random and damaged model files of both forms to the model loader:
// every input ends with one of the load results, without crashing, hanging
// or allocating more than the input promises.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/serialization/version_map.h"
#include "common/utils/parallel_parts.h"
#include "model/core/vellomar_model.h"
#include "model/file/fuzz/model_file_seeds.h"
#include "testsupport/FuzzDriver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CVellomarModel model(true);
  // The body inflates on a thread beside its reading for inputs of odd
  // length, and its records and passes take parts of every size on two
  // threads; for the others it inflates first whole and is read on one.
  mirova::utils::SetParallelSettings({size % 2 == 1 ? 2u : 1u, size % 2 == 1 ? 1u : 16384u});
  // The first byte decides whether persistent ids are renumbered.
  ModelLoadOptions options;
  options.renumberPersistentIds = size > 0 && (data[0] & 1) != 0;
  options.persistentIdFloor = 100;
  const int32_t result = model.LoadFromMemory(data, size, options);
  if (result < 0 || result > 7 || GetCurrentVersionMap() != nullptr || model.entityNoticesSuppressed) std::abort();
  return 0;
}

std::vector<std::string> MirovaFuzzSeeds() { return fuzzseed::ModelFileSeeds(); }
