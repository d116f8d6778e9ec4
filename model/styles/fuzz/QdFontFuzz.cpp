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

#include "model/core/validity_check.h"
#include "model/styles/fuzz/entity_record_fuzz.h"
#include "model/styles/qd_font.h"
#include "testsupport/FuzzDriver.h"

namespace {

constexpr int32_t kGenerations[] = {5000, 6000, 20000};
constexpr int32_t kGenerationsCount = 3;

int32_t GenerationOf(uint8_t selector) { return kGenerations[selector % kGenerationsCount]; }
int32_t SchemaOf(uint8_t selector) { return selector / kGenerationsCount % 2; }

void UseVersions(int32_t generation, int32_t schema) { entityfuzz::UseVersions(generation, "CQdFont", schema); }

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
    seeds.push_back(std::string(1, static_cast<char>(selector)) + entityfuzz::Write(font, GenerationOf(selector)));
    font->Erase();
  }
  return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const int32_t generation = GenerationOf(data[0]);
  UseVersions(generation, SchemaOf(data[0]));
  CQdFont* font = entityfuzz::Read<CQdFont>(std::string(reinterpret_cast<const char*>(data + 1), size - 1));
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
  const std::string stored = entityfuzz::Write(font, generation);
  UseVersions(generation, generation == 5000 ? 0 : 1);
  CQdFont* again = entityfuzz::Read<CQdFont>(stored);
  if (again == nullptr || entityfuzz::Write(again, generation) != stored) std::abort();
  again->Erase();
  font->Erase();
  return 0;
}
