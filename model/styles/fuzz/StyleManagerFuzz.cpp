// Feeds random and damaged style-manager records (with their style records, of
// every class version) to the archive reader of a model's style manager. A
// record either fails with the archive's error or leaves a manager whose
// styles check, store and clear cleanly.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/serialization/version_map.h"
#include "model/core/active_model.h"
#include "model/core/validity_check.h"
#include "model/core/vellomar_model.h"
#include "model/styles/fuzz/entity_record_fuzz.h"
#include "model/styles/style_manager.h"
#include "testsupport/FuzzDriver.h"

namespace {

// One model for the whole run: every read clears the manager first.
CVellomarModel& Model() {
  static CVellomarModel* model = new CVellomarModel(false);
  return *model;
}

void UseVersions(uint8_t choice) {
  auto* map = new CVersionMap(*CVersionMap::GetFormatMap(21000));
  map->AddEntry("CQdxStyleManager", 1 + choice % 2);
  map->AddEntry("CQdxStyle", (choice / 2) % 3);
  SetCurrentVersionMap(map);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  CVellomarModel& model = Model();
  ActiveModelScope scope(&model);
  CQdxStyleManager& styles = *model.GetStyleManager();
  UseVersions(data[0]);
  const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  if (!entityfuzz::ReadInto(&styles, bytes)) {
    styles.Clear();
    return 0;
  }
  if (styles.GetSelectedStyle() != nullptr && !styles.Contains(styles.GetSelectedStyle())) std::abort();
  if (styles.GetWorkingStyle() != nullptr && styles.Contains(styles.GetWorkingStyle())) std::abort();
  ValidityContext context;
  styles.CheckValidity(1, &context);
  ValidityLog::Clear();
  entityfuzz::Write(&styles, 21000);
  entityfuzz::Write(&styles, 19000);
  styles.Clear();

  UseVersions(data[0]);
  if (CQdxStyle* style = entityfuzz::Read<CQdxStyle>(bytes)) style->Erase();
  return 0;
}

std::vector<std::string> MirovaFuzzSeeds() {
  std::vector<std::string> seeds;
  CVellomarModel& model = Model();
  ActiveModelScope scope(&model);
  CQdxStyleManager& styles = *model.GetStyleManager();
  styles.InitFromModel();
  auto* other = new CQdxStyle(u"Other");
  other->GetStyle().SetProperty(1002, int32_t{2});
  styles.AddStyle(other);
  styles.SetActiveStyle(other, false);
  seeds.push_back(std::string(1, '\5') + entityfuzz::Write(&styles, 21000));
  seeds.push_back(std::string(1, '\2') + entityfuzz::Write(&styles, 19000));
  seeds.push_back(std::string(1, '\4') + entityfuzz::Write(other, 21000));
  styles.Clear();
  return seeds;
}
