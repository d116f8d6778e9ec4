// Feeds random and damaged model files to the preview reader over a memory
// file: every input ends with one of its results and no class versions left
// current, without crashing, hanging or allocating more than it promises.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "common/serialization/dib.h"
#include "common/serialization/version_map.h"
#include "common/utils/mfc/mem_file.h"
#include "model/core/vellomar_model.h"
#include "model/file/model_file_info.h"
#include "testsupport/FuzzDriver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  mirova::mfc::CMemFile file(const_cast<uint8_t*>(data), size, 0);
  std::unique_ptr<CDib> image;
  mirova::utils::mirova_ustring description;
  const int32_t result = ReadModelFilePreview(file, image, description);
  if (result < 0 || result > 4 || GetCurrentVersionMap() != nullptr) std::abort();
  if ((result == ModelPreviewResult::kRead) != (image != nullptr)) std::abort();
  return 0;
}

std::vector<std::string> MirovaFuzzSeeds() {
  std::vector<std::string> seeds;
  CVellomarModel model(true);
  auto* dib = new CDib;
  const std::vector<uint8_t> pixels(4 * 3 * 4, 0x7F);
  dib->CreateFromPixels(4, 3, 32, 0, pixels.data());
  model.SetThumbnail(dib);
  model.SetDescription(u"A small house");
  for (const int32_t code : {3000, 8000, 20000}) {
    mirova::mfc::CMemFile file(1024);
    if (model.SaveClassicFormat(code, file) != 0) continue;
    std::string bytes(file.GetLength(), '\0');
    file.Seek(0, mirova::mfc::CFile::begin);
    file.Read(bytes.data(), static_cast<uint32_t>(bytes.size()));
    // The preview lies near the start: the rest only slows the mutations.
    seeds.push_back(bytes.substr(0, 2048));
  }
  return seeds;
}
