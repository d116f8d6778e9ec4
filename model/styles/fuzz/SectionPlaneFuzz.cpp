// Feeds random and damaged section-plane records to the plane's reader. The
// first byte picks the generation whose class versions are in force and the
// plane's schema (2 without names, 3 with them, or 0, 1 and 4, which no file
// writes). A record either fails with the archive's error or gives a plane
// that checks, bounds itself and stores cleanly; what it stores reads back
// with the same plane and names.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/geometry/bounding_box3d.h"
#include "common/geometry/line3d.h"
#include "model/core/validity_check.h"
#include "model/styles/fuzz/entity_record_fuzz.h"
#include "model/styles/section_plane.h"
#include "testsupport/FuzzDriver.h"

namespace {

constexpr int32_t kGenerations[] = {17000, 18000, 21000};
constexpr int32_t kGenerationsCount = 3;

int32_t GenerationOf(uint8_t selector) { return kGenerations[selector % kGenerationsCount]; }
int32_t SchemaOf(uint8_t selector) { return selector / kGenerationsCount % 5; }
int32_t OwnSchema(int32_t generation) { return generation >= 18000 ? 3 : 2; }

void UseVersions(int32_t generation, int32_t schema) { entityfuzz::UseVersions(generation, "CSectionPlane", schema); }

// Reading renormalises the normal, so a second read may move the last bits.
bool SameValue(double a, double b) {
  return (std::isnan(a) && std::isnan(b)) || a == b ||
         std::fabs(a - b) <= 1e-12 * std::fmax(1.0, std::fmax(std::fabs(a), std::fabs(b)));
}

}  // namespace

std::vector<std::string> MirovaFuzzSeeds() {
  std::vector<std::string> seeds;
  for (uint8_t index = 0; index < kGenerationsCount; ++index) {
    auto* plane = new CSectionPlane;
    plane->SetPlane(mirova::geometry::CPlane3d(0.6, 0, 0.8, -2.5));
    plane->SetName(u"Section 4");
    plane->SetSymbol(u"4");
    plane->SetPersistentId(91);
    const int32_t generation = kGenerations[index];
    const auto selector = static_cast<uint8_t>(index + kGenerationsCount * OwnSchema(generation));
    seeds.push_back(std::string(1, static_cast<char>(selector)) + entityfuzz::Write(plane, generation));
    plane->Erase();
  }
  return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const int32_t generation = GenerationOf(data[0]);
  UseVersions(generation, SchemaOf(data[0]));
  CSectionPlane* plane = entityfuzz::Read<CSectionPlane>(std::string(reinterpret_cast<const char*>(data + 1), size - 1));
  if (plane == nullptr) return 0;
  if (plane->GetMaterial() != nullptr) std::abort();

  plane->UpdateBoundsRectangle();
  for (int mode : {0, 1, 2}) {
    ValidityContext context;
    plane->CheckValidity(mode, &context);
  }
  ValidityLog::Clear();
  mirova::geometry::CBoundingBox3d box(-1, 1, -1, 1, -1, 1);
  plane->ExtendBounds(box);
  double nearest = 0, farthest = 0;
  plane->ResetPickDepth();
  plane->GetDepthRange(mirova::geometry::CLine3d(), nearest, farthest);
  plane->AssignDefaultNames(1);
  plane->GetDisplaySymbol();

  const std::string stored = entityfuzz::Write(plane, generation);
  UseVersions(generation, OwnSchema(generation));
  CSectionPlane* again = entityfuzz::Read<CSectionPlane>(stored);
  if (again == nullptr) std::abort();
  const auto& p = plane->GetPlane();
  const auto& q = again->GetPlane();
  if (!SameValue(p.a, q.a) || !SameValue(p.b, q.b) || !SameValue(p.c, q.c) || !SameValue(p.d, q.d)) std::abort();
  if (generation >= 18000 && (again->GetName() != plane->GetName() || again->GetSymbol() != plane->GetSymbol()))
    std::abort();
  if ((generation < 18000) != again->HasDefaultNamesPending()) std::abort();
  again->Erase();
  plane->Erase();
  return 0;
}
