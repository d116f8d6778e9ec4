// Feeds random and damaged dimension and dimension-style records to their
// readers. The first byte picks the record (even: dimension, odd: style), the
// generation whose class versions are in force and the class's schema. A
// record either fails with the archive's error or gives an entity that
// formats its text, checks, repairs and stores cleanly; storing what was
// read, reading that and storing again gives the same bytes. Every font a
// record brings goes with the entity that holds it.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <type_traits>
#include <vector>

#include "model/core/validity_check.h"
#include "model/styles/dimension.h"
#include "model/styles/fuzz/entity_record_fuzz.h"
#include "model/styles/qd_font.h"
#include "testsupport/FuzzDriver.h"

namespace {

constexpr int32_t kGenerations[] = {5000, 6000, 20000};
constexpr int32_t kGenerationsCount = 3;

bool IsStyle(uint8_t selector) { return (selector & 1) != 0; }
int32_t GenerationOf(uint8_t selector) { return kGenerations[(selector >> 1) % kGenerationsCount]; }
// Dimensions know schemas 0 and 1, styles 0 to 4.
int32_t SchemaOf(uint8_t selector) { return (selector >> 1) / kGenerationsCount % (IsStyle(selector) ? 5 : 2); }
// What a generation writes and reads back.
int32_t OwnSchema(bool style, int32_t generation) { return style ? 4 : (generation >= 6000 ? 1 : 0); }
const char* ClassOf(bool style) { return style ? "CDimensionStyle" : "CDimension"; }

uint8_t Selector(bool style, int32_t generationIndex, int32_t schema) {
  return static_cast<uint8_t>((style ? 1 : 0) | ((generationIndex + kGenerationsCount * schema) << 1));
}

CQdFont* MakeFont() {
  auto* font = new CQdFont;
  CQdFont::FontDescription description;
  description.faceName = u"DejaVu Sans";
  description.height = 12;
  font->Set(description, false, 1.0);
  return font;
}

// A style keeps its font through its erase: its model lets go of it first.
void Discard(CDimension* dimension) { dimension->Erase(); }
void Discard(CDimensionStyle* style) {
  style->SetFont(nullptr, false);
  style->Erase();
}

// Reads, checks, stores, reads again and compares; aborts on a difference.
template <class Entity>
void RoundTrip(const std::string& bytes, bool style, int32_t generation, int32_t schema) {
  entityfuzz::UseVersions(generation, ClassOf(style), schema);
  Entity* entity = entityfuzz::Read<Entity>(bytes);
  if (entity == nullptr) return;
  if constexpr (std::is_same_v<Entity, CDimension>) {
    bool overridden = false;
    (void)entity->FormatDisplayText(u"12.5", overridden);
  }
  for (int mode : {0, 1}) {
    ValidityContext context;
    entity->CheckValidity(mode, &context);
  }
  ValidityLog::Clear();
  const std::string stored = entityfuzz::Write(entity, generation);
  entityfuzz::UseVersions(generation, ClassOf(style), OwnSchema(style, generation));
  Entity* again = entityfuzz::Read<Entity>(stored);
  if (again == nullptr || entityfuzz::Write(again, generation) != stored) std::abort();
  Discard(again);
  Discard(entity);
}

}  // namespace

std::vector<std::string> MirovaFuzzSeeds() {
  std::vector<std::string> seeds;
  for (int32_t index = 0; index < kGenerationsCount; ++index) {
    const int32_t generation = kGenerations[index];
    auto* dimension = new CDimension;
    dimension->SetText(u"<> mm\\nsecond line");
    dimension->SetFont(MakeFont());
    dimension->SetArrow(2);
    dimension->SetIs3dText(true);
    seeds.push_back(std::string(1, static_cast<char>(Selector(false, index, OwnSchema(false, generation)))) +
                    entityfuzz::Write(dimension, generation));
    dimension->Erase();

    auto* style = new CDimensionStyle;
    style->SetFont(MakeFont());
    style->SetLineWeight(2);
    style->SetHideOutOfPlane(true);
    style->SetTextPosition(3);
    seeds.push_back(std::string(1, static_cast<char>(Selector(true, index, 4))) + entityfuzz::Write(style, generation));
    style->SetFont(nullptr);
    style->Erase();
  }
  return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const bool style = IsStyle(data[0]);
  const int32_t generation = GenerationOf(data[0]);
  const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  if (style)
    RoundTrip<CDimensionStyle>(bytes, true, generation, SchemaOf(data[0]));
  else
    RoundTrip<CDimension>(bytes, false, generation, SchemaOf(data[0]));
  return 0;
}
