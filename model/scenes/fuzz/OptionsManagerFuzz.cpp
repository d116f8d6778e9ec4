// Feeds random and damaged bytes to the options manager's reader, with the
// first byte choosing whether a model is active (the oldest records hand a
// setting to it): every input ends in providers or an archive exception, and
// what was read is asked for every key and written again.
#include <memory>
#include <string>
#include <vector>

#include "common/serialization/tests/archive_test_support.h"
#include "common/utils/mfc/exceptions.h"
#include "common/utils/mfc/mem_file.h"
#include "model/core/active_model.h"
#include "model/core/vellomar_model.h"
#include "model/scenes/options_manager.h"
#include "testsupport/FuzzDriver.h"

using mirova::mfc::CArchive;
using mirova::mfc::CArchiveException;
using mirova::mfc::CMemFile;
using mirova::mfc::ExceptionGuard;
using mirova::serialization::testing::Store;
using mirova::utils::CTypedValue;

namespace {

// Volatile, so the reads that feed it cannot be optimised away.
volatile int g_sink;

// Writes the manager as it is and then overwrites the first four bytes with the wanted version.
// The rest keeps the layout the writer produced, so a seed marked 1 or 2 steers the reader into
// its older branches with a current body. The cast is there because Serialize, which also loads,
// is not const.
std::string Written(const COptionsManager& manager, int32_t version) {
  std::string bytes = Store([&](CArchive& archive) { const_cast<COptionsManager&>(manager).Serialize(archive); });
  bytes.replace(0, 4, std::string(reinterpret_cast<const char*>(&version), 4));
  return bytes;
}

}  // namespace

std::vector<std::string> MirovaFuzzSeeds() {
  std::unique_ptr<COptionsManager> manager(COptionsManager::Create());
  manager->SetOption(u"UnitsOptions", u"LengthUnit", CTypedValue(int32_t{4}));
  manager->SetOption(u"NamedOptions", u"Note", CTypedValue(u"text"));
  manager->SetOption(u"NamedOptions", u"List", CTypedValue(std::vector<CTypedValue>{CTypedValue(1.5)}));
  manager->SetOption(u"PageOptions", u"TransitionTime", CTypedValue(3.0));
  // The leading '\1' sets bit 0, so every seed is read with a model active.
  return {std::string(1, '\1') + Written(*manager, 3), std::string(1, '\1') + Written(*manager, 2),
          std::string(1, '\1') + Written(*manager, 1)};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // Made on the first input and never deleted, so all later inputs share it, along with any
  // setting an earlier record handed to it.
  static CVellomarModel* model = new CVellomarModel(false);
  // Stays in force until the function returns, so the queries and the writing below see the same
  // active model as the reading.
  ActiveModelScope scope((data[0] & 1) != 0 ? model : nullptr);
  std::unique_ptr<COptionsManager> manager(COptionsManager::Create());
  std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  // The file works directly on the copied bytes, which therefore have to stay alive and unmoved
  // while the archive reads.
  CMemFile file(reinterpret_cast<uint8_t*>(bytes.data()), bytes.size(), 0);
  try {
    CArchive archive(&file, CArchive::load | CArchive::bNoFlushOnDelete);
    manager->Serialize(archive);
  } catch (CArchiveException* e) {
    ExceptionGuard guard(e);
  }
  // Also reached after an archive exception, so a partly read manager is walked too.
  for (int index = 0; index < manager->GetProviderCount(); ++index) {
    const COptionsProvider* provider = manager->GetProviderAt(index);
    for (int key = 0; key < provider->GetKeyCount(); ++key)
      g_sink = provider->GetValue(provider->GetKeyName(key)).GetKind();
  }
  // Relies on the provider of this name being present and being a CUnitsOptions, whatever the
  // record held.
  auto* units = static_cast<CUnitsOptions*>(manager->GetProvider(u"UnitsOptions"));
  g_sink = static_cast<int>(units->GetSnapIncrement() + units->GetLengthUnitInches());
  // The written bytes are discarded; the point is to run the writer over what was read.
  Store([&](CArchive& archive) { manager->Serialize(archive); });
  return 0;
}
