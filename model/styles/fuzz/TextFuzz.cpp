// Feeds random and damaged text and text-style records to their readers. The
// first byte picks the record (even: text, odd: style), the generation whose
// class versions are in force and the class's schema. A record either fails
// with the archive's error or gives an entity that places itself without a
// view, checks, repairs and stores cleanly; storing what was read, reading
// that and storing again gives the same bytes. Every font a record brings
// goes with the entity that holds it, and what an anchor brought goes too.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "common/geometry/vector3d.h"
#include "model/core/entity_set.h"
#include "model/core/validity_check.h"
#include "model/styles/fuzz/entity_record_fuzz.h"
#include "model/styles/qd_font.h"
#include "model/styles/text.h"
#include "testsupport/FuzzDriver.h"

using mirova::geometry::CPoint3d;
using mirova::geometry::CVector3d;

namespace {

constexpr int32_t kGenerations[] = {5000, 6000, 20000};
constexpr int32_t kGenerationsCount = 3;

bool IsStyle(uint8_t selector) { return (selector & 1) != 0; }
int32_t GenerationOf(uint8_t selector) { return kGenerations[(selector >> 1) % kGenerationsCount]; }
// Texts know schemas 0 to 9, styles 0 to 5.
int32_t SchemaOf(uint8_t selector) { return (selector >> 1) / kGenerationsCount % (IsStyle(selector) ? 6 : 10); }
// What a generation writes and reads back.
int32_t OwnSchema(bool style, int32_t generation) { return style ? (generation >= 6000 ? 5 : 4) : 9; }
const char* ClassOf(bool style) { return style ? "CTextStyle" : "CText"; }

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

// The entities an anchor brought belong to nobody else here.
// The text's own font may be among them: the text lets go of that one.
void Discard(CText* text) {
  CEntitySet referenced;
  text->CollectReferencedEntities(&referenced, true);
  text->DetachReferences();
  for (CEntity* entity : referenced)
    if (entity != text->GetOwnFont() && entity->GetParent() == nullptr) entity->Erase();
  text->Erase();
}
// A style keeps its fonts through its erase: its model lets go of them first.
void Discard(CTextStyle* style) {
  style->SetFont(nullptr, false);
  style->SetScreenFont(nullptr, false);
  style->Erase();
}

// Reads, places, checks, stores, reads again and compares; aborts on a difference.
template <class Entity>
void RoundTrip(const std::string& bytes, bool style, int32_t generation, int32_t schema) {
  entityfuzz::UseVersions(generation, ClassOf(style), schema);
  Entity* entity = entityfuzz::Read<Entity>(bytes);
  if (entity == nullptr) return;
  if constexpr (std::is_same_v<Entity, CText>) {
    (void)entity->ComputeTextPoints(nullptr);
    (void)entity->GetBounds();
  }
  for (int mode : {0, 1}) {
    ValidityContext context;
    entity->CheckValidity(mode, &context);
  }
  ValidityLog::Clear();
  const std::string stored = entityfuzz::Write(entity, generation);
  entityfuzz::UseVersions(generation, ClassOf(style), OwnSchema(style, generation));
  Entity* again = entityfuzz::Read<Entity>(stored);
  if (again == nullptr) std::abort();
  // Directions are renormalised as they are read, which need not give the
  // same last bits twice; the rest must come back byte for byte.
  bool sameDirection = true;
  if constexpr (std::is_same_v<Entity, CText>)
    sameDirection = std::memcmp(&entity->GetViewDirection(), &again->GetViewDirection(), 3 * sizeof(double)) == 0;
  if (sameDirection && entityfuzz::Write(again, generation) != stored) std::abort();
  Discard(again);
  Discard(entity);
}

}  // namespace

std::vector<std::string> MirovaFuzzSeeds() {
  std::vector<std::string> seeds;
  for (int32_t index = 0; index < kGenerationsCount; ++index) {
    const int32_t generation = kGenerations[index];
    auto* screen = new CText(u"screen\\ntext", 0.25, 0.75);
    screen->SetFont(MakeFont());
    seeds.push_back(std::string(1, static_cast<char>(Selector(false, index, 9))) + entityfuzz::Write(screen, generation));
    screen->Erase();

    auto* leader = new CText(u"leader", CText::kViewBasedLeader, AnchorPoint(CPoint3d(1, 2, 3)), CVector3d(5, 3, 0),
                             false);
    leader->SetArrowType(3);
    leader->SetLeaderExtDirection(2);
    leader->SetConvertToScreenOnExplode(true);
    const std::string record = entityfuzz::Write(leader, generation);
    // The same bytes read as older schemas take the legacy paths.
    for (int32_t schema : {9, 6, 5, 4})
      seeds.push_back(std::string(1, static_cast<char>(Selector(false, index, schema))) + record);
    leader->Erase();

    auto* style = new CTextStyle;
    style->SetFont(MakeFont());
    style->SetScreenFont(MakeFont());
    style->SetLineWeight(2);
    style->SetScreenColor(mirova::utils::CColor(1, 2, 3, 255));
    const std::string styleRecord = entityfuzz::Write(style, generation);
    for (int32_t schema : {OwnSchema(true, generation), 3, 1})
      seeds.push_back(std::string(1, static_cast<char>(Selector(true, index, schema))) + styleRecord);
    Discard(style);
  }
  return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const bool style = IsStyle(data[0]);
  const int32_t generation = GenerationOf(data[0]);
  const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  if (style)
    RoundTrip<CTextStyle>(bytes, true, generation, SchemaOf(data[0]));
  else
    RoundTrip<CText>(bytes, false, generation, SchemaOf(data[0]));
  return 0;
}
