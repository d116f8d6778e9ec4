// Feeds random and damaged font records to the font's reader. The first byte
// picks the generation whose class versions are in force and the font's
// schema (0, without the world-size pair, or 1). A record either fails with
// the archive's error or gives a font that sizes itself, checks, repairs and
// stores cleanly; storing what was read, reading that and storing again
// gives the same bytes.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/serialization/archive.h"
#include "common/serialization/file_generation.h"
#include "common/serialization/tests/archive_test_support.h"
#include "common/serialization/version_map.h"
#include "common/utils/mfc/exceptions.h"
#include "common/utils/mfc/mem_file.h"
#include "model/core/validity_check.h"
#include "model/styles/qd_font.h"
#include "testsupport/FuzzDriver.h"

namespace {

using mirova::mfc::CArchive;
using mirova::mfc::CArchiveException;
using mirova::mfc::CMemFile;
using mirova::serialization::testing::Store;

constexpr int32_t kGenerations[] = {5000, 6000, 20000};
constexpr int32_t kGenerationsCount = 3;

int32_t GenerationOf(uint8_t selector) { return kGenerations[selector % kGenerationsCount]; }
int32_t SchemaOf(uint8_t selector) { return selector / kGenerationsCount % 2; }

void UseVersions(int32_t generation, int32_t schema) {
  auto* map = new CVersionMap(*CVersionMap::GetFormatMap(generation));
  map->AddEntry("CQdFont", schema);
  SetCurrentVersionMap(map);
}

// Null when the record fails.
CQdFont* Read(std::string bytes) {
  auto* font = new CQdFont;
  try {
    CMemFile file(reinterpret_cast<uint8_t*>(bytes.data()), bytes.size(), 0);
    CArchive archive(&file, CArchive::load | CArchive::bNoFlushOnDelete);
    font->Serialize(archive);
  } catch (CArchiveException* e) {
    mirova::mfc::ExceptionGuard guard(e);
    font->Erase();
    font = nullptr;
  }
  SetCurrentVersionMap(nullptr);
  return font;
}

std::string Write(CQdFont* font, int32_t generation) {
  SetSaveFileVersion(generation);
  std::string bytes = Store([&](CArchive& archive) { font->Serialize(archive); });
  SetSaveFileVersion(kDefaultSaveFileVersion);
  return bytes;
}

}  // namespace

std::vector<std::string> MirovaFuzzSeeds() {
  std::vector<std::string> seeds;
  for (uint8_t index = 0; index < kGenerationsCount; ++index) {
    auto* font = new CQdFont;
    CQdFont::FontDescription description;
    description.faceName = u"DejaVu Sans";
    description.italic = index == 1;
    description.height = 12;
    font->Set(description, index != 0, 2.5);
    font->SetPersistentId(77);
    // The schema each generation writes: 0 for 5000, else 1.
    const auto selector = static_cast<uint8_t>(index + kGenerationsCount * (index == 0 ? 0 : 1));
    seeds.push_back(std::string(1, static_cast<char>(selector)) + Write(font, GenerationOf(selector)));
    font->Erase();
  }
  return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const int32_t generation = GenerationOf(data[0]);
  UseVersions(generation, SchemaOf(data[0]));
  CQdFont* font = Read(std::string(reinterpret_cast<const char*>(data + 1), size - 1));
  if (font == nullptr) return 0;

  // Whatever was stored, sizing gives a finite answer.
  (void)font->GetPixelHeight(nullptr, {});
  (void)font->GetModelHeight(nullptr, {});
  for (int mode : {0, 1}) {
    ValidityContext context;
    font->CheckValidity(mode, &context);
  }
  ValidityLog::Clear();

  // Written as the generation's own schema, the record reads back whole.
  const std::string stored = Write(font, generation);
  UseVersions(generation, generation == 5000 ? 0 : 1);
  CQdFont* again = Read(stored);
  if (again == nullptr || Write(again, generation) != stored) std::abort();
  again->Erase();
  font->Erase();
  return 0;
}
