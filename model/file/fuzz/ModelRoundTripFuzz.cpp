// Every model file that opens can be saved and reads back the same: an input
// that loads (result 0, 1 or 6, with the validity check run as on opening) is
// saved to memory in the zip-based and in the classic form; each save must
// succeed and its bytes must load with 0, twice.
// - Read as the program reads it, the model must equal the first in its
//   element counts, geometry and the names of its materials, tags, styles,
//   scenes and definitions, and its bounds within 1e-12 of their size: every
//   read refits an arc read without its ends (a classic file keeps none) to
//   its chain and makes stored directions unit length, and doing so again to
//   values that were so made need not give the same last bits (an arc whose
//   radius is not its chain's moves by an ulp or two at each classic read).
// - Read under the round-trip switch, which keeps stored directions and arcs
//   as they are, it must equal the first bit for bit, bounds included: so
//   nothing a save writes is lost or changed.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "common/geometry/point3d.h"
#include "common/geometry/vector3d.h"
#include "common/utils/feature_switches.h"
#include "common/utils/mfc/mem_file.h"
#include "model/core/validity_check.h"
#include "model/core/vellomar_model.h"
#include "model/file/fuzz/annotated_seed.h"
#include "model/file/fuzz/attributed_seed.h"
#include "model/file/fuzz/model_file_seeds.h"
#include "model/file/tests/minimal_files.h"
#include "model/file/tests/model_summary.h"
#include "model/topology/curve.h"
#include "model/topology/edge.h"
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
    for (const bool asStored : {false, true}) {
      if (asStored) FeatureSwitches::Enable({"VFFRoundTripTest"}, {"VFFRoundTripTest"});
      CVellomarModel second(true);
      const int32_t reloaded = second.LoadFromMemory(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), {});
      FeatureSwitches::Reset();
      const std::string form = std::string(zip ? "the zip-based save" : "the classic save") +
                               (asStored ? " under the round-trip switch" : "");
      if (reloaded != ModelLoadResult::kLoaded) Broken((form + " does not load").c_str(), std::to_string(reloaded));
      const filetest::ModelSummary read = filetest::SummarizeModel(second);
      if (asStored ? !(read == expected) : !expected.EqualWithBoundsWithin(read, 1e-12))
        Broken((form + " reads back different").c_str(), expected.Describe() + "\n-- read back --\n" + read.Describe());
    }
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
    // A classic file whose arc's radius is not its chain's: each read refits
    // it, and its bounds may move in their last bits.
    CArcCurve* arc = arcs.edges[0]->GetArcCurve();
    mirova::geometry::CArc3d off = arc->GetArc();
    off.xAxis = mirova::geometry::CVector3d(4.0 * 1.0137 + 0.013, 0.07, 0);
    off.yAxis = mirova::geometry::CVector3d(-off.xAxis.y, off.xAxis.x, 0);
    off.center = mirova::geometry::CPoint3d(0.001, -0.0021, 0);
    off.UpdateDerived(false);
    arc->SetArc(off);
    if (std::string classic = filetest::ClassicFileOf(model); !classic.empty()) seeds.push_back(std::move(classic));
    model.GetRootComponent()->EraseContentsAndDefinitions();
  }
  AddTopology<topologytest::TwoFaces>(seeds);
  AddTopology<topologytest::ThreeEdges>(seeds);
  AddTopology<topologytest::Cube>(seeds);
  return seeds;
}
