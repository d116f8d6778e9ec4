// Every model file that opens can be saved and reads back the same: an input
// that loads (result 0, 1 or 6, with the validity check run as on opening) is
// saved to memory in the zip-based and in the classic form; each save must
// succeed, its bytes must load with 0, and the model they make must equal the
// first in its element counts, bounds, geometry and the names of its
// materials, tags, styles, scenes and definitions.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "common/utils/mfc/mem_file.h"
#include "model/core/validity_check.h"
#include "model/core/vellomar_model.h"
#include "model/file/fuzz/attributed_seed.h"
#include "model/file/fuzz/model_file_seeds.h"
#include "model/file/tests/minimal_files.h"
#include "model/file/tests/model_summary.h"
#include "testsupport/FuzzDriver.h"

namespace {

// Accepts a fatal validity result, so that such a load answers 6.
class AcceptingUI : public CheckValidity::UI {
 public:
  int32_t Ask(int32_t kind, bool) override { return kind == 2 ? 1 : 2; }
};

[[noreturn]] void Broken(const char* what, const std::string& detail = {}) {
  std::fprintf(stderr, "round trip broken: %s\n%s\n", what, detail.c_str());
  std::abort();
}

std::string Saved(CVellomarModel& model, bool zip) {
  mirova::mfc::CMemFile file(1024);
  const int32_t result = zip ? model.SaveVffFile(21000, file) : model.SaveClassicFormat(20000, file);
  if (result != 0) Broken(zip ? "the zip-based save failed" : "the classic save failed");
  std::string bytes(file.GetLength(), '\0');
  file.Seek(0, mirova::mfc::CFile::begin);
  file.Read(bytes.data(), static_cast<uint32_t>(bytes.size()));
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static AcceptingUI ui;
  CheckValidity::SetUI(&ui);
  CVellomarModel first(true);
  ModelLoadOptions options;
  options.runValidityCheck = true;
  const int32_t loaded = first.LoadFromMemory(data, size, options);
  if (loaded != ModelLoadResult::kLoaded && loaded != ModelLoadResult::kNewerMinorFormat &&
      loaded != ModelLoadResult::kValidityAccepted)
    return 0;
  const filetest::ModelSummary expected = filetest::SummarizeModel(first);
  for (const bool zip : {true, false}) {
    const std::string bytes = Saved(first, zip);
    CVellomarModel second(true);
    const int32_t reloaded = second.LoadFromMemory(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), {});
    if (reloaded != ModelLoadResult::kLoaded)
      Broken(zip ? "the zip-based save does not load" : "the classic save does not load", std::to_string(reloaded));
    const filetest::ModelSummary read = filetest::SummarizeModel(second);
    if (!(read == expected))
      Broken(zip ? "the zip-based save reads back different" : "the classic save reads back different",
             expected.Describe() + "\n-- read back --\n" + read.Describe());
  }
  return 0;
}

namespace {

// The model in both forms.
void AddBothForms(CVellomarModel& model, std::vector<std::string>& seeds) {
  for (std::string bytes : {filetest::ZipFileOf(model), filetest::ClassicFileOf(model)})
    if (!bytes.empty()) seeds.push_back(std::move(bytes));
}

// The topology fixtures the component records are fuzzed with, each in the
// root of a model.
template <class Fixture>
void AddTopology(std::vector<std::string>& seeds) {
  Fixture parts;
  CVellomarModel model(true);
  for (CEdge* edge : parts.edges) model.GetRootComponent()->Add(edge);
  for (CFace* face : parts.faces) model.GetRootComponent()->Add(face);
  AddBothForms(model, seeds);
  model.GetRootComponent()->EraseContentsAndDefinitions();
}

}  // namespace

std::vector<std::string> MirovaFuzzSeeds() {
  // Whole files of both forms, those of the model loader's fuzzing first.
  std::vector<std::string> seeds = fuzzseed::ModelFileSeeds();
  for (const filetest::MinimalFile& kind : filetest::MinimalFileKinds()) {
    const std::string bytes = filetest::MinimalFileBytes(kind.cut);
    if (bytes.empty()) continue;
    seeds.push_back(bytes);
    CVellomarModel model(true);
    if (model.LoadFromMemory(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), {}) == 0) {
      const std::string classic = filetest::ClassicFileOf(model);
      if (!classic.empty()) seeds.push_back(classic);
    }
  }
  // A classic file that repeats an id.
  {
    filetest::SmallModel small;
    filetest::PrepareIds(small, filetest::MinimalCut::kTwoEntitiesOneId);
    std::string classic = filetest::ClassicFileOf(small.model);
    if (filetest::ReplaceIdBytes(classic, filetest::kSecondTwinId, filetest::kFirstTwinId, 5) == 1)
      seeds.push_back(classic);
  }
  // The models of the record readers' fuzzing as whole files: the body's
  // attributes and annotations, and the component records' topologies.
  {
    topologytest::SquareWithHole parts;
    topologytest::Curves arcs;
    CVellomarModel model(true);
    fuzzseed::AddAttributedSquare(model, parts, 1000);
    fuzzseed::AddStyledParts(model, 5000);
    fuzzseed::AddAnnotations(model, arcs, 7000);
    AddBothForms(model, seeds);
    model.GetRootComponent()->EraseContentsAndDefinitions();
  }
  AddTopology<topologytest::TwoFaces>(seeds);
  AddTopology<topologytest::ThreeEdges>(seeds);
  AddTopology<topologytest::Cube>(seeds);
  return seeds;
}
