// Feeds random and damaged line-style records to the style's reader. The
// first byte picks the generation whose class versions are in force and the
// style's schema (1 to 4, or 0, which no file writes). A record either fails
// with the archive's error or gives a style that checks, repairs and stores
// cleanly; storing what was read, reading that and storing again gives the
// same bytes.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "model/core/attribute_named.h"
#include "model/core/validity_check.h"
#include "model/styles/custom_line_style.h"
#include "model/styles/fuzz/entity_record_fuzz.h"
#include "testsupport/FuzzDriver.h"

namespace {

constexpr int32_t kGenerations[] = {19000, 20000, 21000};
constexpr int32_t kGenerationsCount = 3;

// Generation and schema from the selector byte.
int32_t GenerationOf(uint8_t selector) { return kGenerations[selector % kGenerationsCount]; }
int32_t SchemaOf(uint8_t selector) { return selector / kGenerationsCount % 5; }

void UseVersions(int32_t generation, int32_t schema) { entityfuzz::UseVersions(generation, "CCustomLineStyle", schema); }

}  // namespace

std::vector<std::string> MirovaFuzzSeeds() {
  std::vector<std::string> seeds;
  for (uint8_t index = 0; index < kGenerationsCount; ++index) {
    auto* style = new CCustomLineStyle(1, u"Mine", CLineWidth(2.0),
                                       CLineStipple(mirova::utils::mirova_ustring(u"12.0, -6.0, 1, -6")), 0.5,
                                       mirova::utils::CColor(1, 2, 3, 255));
    style->SetPersistentId(77);
    if (index == 0) style->AddAttribute(new CAttributeNamed(u"Notes"));
    // The schema each generation writes: 2, 3 and 4.
    const auto selector = static_cast<uint8_t>(index + kGenerationsCount * (2 + index));
    seeds.push_back(std::string(1, static_cast<char>(selector)) + entityfuzz::Write(style, GenerationOf(selector)));
    style->Erase();
  }
  return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const int32_t generation = GenerationOf(data[0]);
  UseVersions(generation, SchemaOf(data[0]));
  CCustomLineStyle* style = entityfuzz::Read<CCustomLineStyle>(std::string(reinterpret_cast<const char*>(data + 1), size - 1));
  if (style == nullptr) return 0;

  for (int mode : {0, 1}) {
    ValidityContext context;
    style->CheckValidity(mode, &context);
  }
  ValidityLog::Clear();

  // Written as the generation's own schema, the record reads back whole.
  const std::string stored = entityfuzz::Write(style, generation);
  UseVersions(generation, generation == 19000 ? 2 : generation == 20000 ? 3 : 4);
  CCustomLineStyle* again = entityfuzz::Read<CCustomLineStyle>(stored);
  if (again == nullptr || entityfuzz::Write(again, generation) != stored) std::abort();
  again->Erase();
  style->Erase();
  return 0;
}
