// Feeds random and damaged style records to the style archive reader. A
// record either fails with the archive's error or gives a style that stores
// and reads back cleanly.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/serialization/archive.h"
#include "common/serialization/dib.h"
#include "common/serialization/file_generation.h"
#include "common/serialization/tests/archive_test_support.h"
#include "common/serialization/version_map.h"
#include "common/serialization/xml/npr_edge.h"
#include "common/utils/mfc/exceptions.h"
#include "common/utils/mfc/mem_file.h"
#include "model/styles/style.h"
#include "model/styles/style_archive.h"
#include "model/styles/watermark.h"
#include "model/styles/watermark_list.h"
#include "testsupport/FuzzDriver.h"

namespace {

using mirova::Style;
using mirova::mfc::CArchive;

constexpr int32_t kGeneration = 20000;

// Null when the record fails.
Style* Read(std::string bytes) {
  // Reads use the format map of the same generation that Write stores with, so a stored record
  // meets the class versions it was written under. The map is process-wide state, reset below
  // after success and archive failure alike.
  SetCurrentVersionMap(new CVersionMap(*CVersionMap::GetFormatMap(kGeneration)));
  auto* style = new Style;
  try {
    // The file is opened over the string's own buffer, so bytes must outlive both it and the
    // archive. The archive, declared later, goes first.
    mirova::mfc::CMemFile file(reinterpret_cast<uint8_t*>(bytes.data()), bytes.size(), 0);
    CArchive archive(&file, CArchive::load | CArchive::bNoFlushOnDelete);
    // The style is filled in place, so a failure midway leaves it half read; the handler deletes
    // it and the caller sees null.
    mirova::SerializeStyle(archive, *style);
  } catch (mirova::mfc::CArchiveException* e) {
    mirova::mfc::ExceptionGuard guard(e);
    delete style;
    style = nullptr;
  }
  SetCurrentVersionMap(nullptr);
  return style;
}

std::string Write(Style& style) {
  // The save version is shared state as well: it is set just for this store, then put back to the
  // default rather than to its earlier value.
  SetSaveFileVersion(kGeneration);
  std::string bytes =
      mirova::serialization::testing::Store([&](CArchive& archive) { mirova::SerializeStyle(archive, style); });
  SetSaveFileVersion(kDefaultSaveFileVersion);
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Style* style = Read(std::string(reinterpret_cast<const char*>(data), size));
  if (style == nullptr) return 0;
  // The bytes of the two passes are not compared; a record the writer made but the reader refuses
  // is what aborts.
  Style* again = Read(Write(*style));
  if (again == nullptr) std::abort();
  delete again;
  delete style;
  return 0;
}

std::vector<std::string> MirovaFuzzSeeds() {
  Style style;
  style.SetName(u"Seed");
  auto* edge = new mirova::NPREdge;
  edge->SetNumProtos(1);
  edge->SetLengths({64});
  auto* dib = new CDib;
  // Two pixels in one row at 32 bits take 2 * 1 * 4 = 8 bytes. The pixels differ only in their
  // fourth byte, and both pictures use them.
  const uint8_t pixels[] = {255, 255, 255, 90, 255, 255, 255, 10};
  dib->CreateFromPixels(2, 1, 32, 0, pixels);
  edge->SetImages({dib});
  style.SetProperty(Style::kNPREdge, mirova::XmlVariant(edge));
  auto* list = new CWatermarkList;
  auto* watermark = new CWatermark;
  watermark->SetName(u"Logo");
  auto* picture = new CDib;
  picture->CreateFromPixels(2, 1, 32, 0, pixels);
  watermark->SetImage(picture);
  list->Add(watermark, true);
  style.SetProperty(Style::kWatermarkList, mirova::XmlVariant(list));
  Style plain;
  // One seed with nested objects and one with no properties set. Neither has a selector byte, as
  // the whole input is the record.
  return {Write(style), Write(plain)};
}
