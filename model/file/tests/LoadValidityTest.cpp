// The pass a load runs over the model it has just read takes the reader's
// class tests as made: it must find and mend everything else exactly as the
// same run over a model that was not just read does, in either file form.
#include <gtest/gtest.h>

#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "model/core/active_model.h"
#include "model/core/entity.h"
#include "model/core/entity_type.h"
#include "model/core/validity_check.h"
#include "model/core/validity_runs.h"
#include "model/file/tests/grid_model.h"
#include "model/file/tests/minimal_files.h"
#include "model/file/tests/model_summary.h"
#include "model/topology/edge.h"
#include "model/topology/face.h"
#include "model/topology/vertex.h"

namespace {

using mirova::utils::mirova_ustring;

// Keeps what a run has logged when it asks the user or reports.
class CapturingUI : public CheckValidity::UI {
 public:
  int32_t Ask(int32_t kind, bool) override {
    findings = ValidityLog::GetText().ToUtf8();
    linksAsRead = ValidityCheck::LinksAsRead();
    asked = true;
    // Accept a fatal result, show a clean pass's report.
    return kind == 2 ? 1 : kind == 3 ? 5 : 2;
  }
  void ShowResults(const mirova_ustring&, const mirova_ustring&) override {}
  bool asked = false;
  bool linksAsRead = false;
  std::string findings;
};

struct CheckedLoad {
  int32_t loaded = -1;
  CapturingUI ui;
  filetest::ModelSummary summary;
  std::string saved;
};

// The file loaded with its check run by the load itself, or loaded plainly
// and then given the same run.
void LoadAndCheck(const std::string& bytes, bool byTheLoad, CheckedLoad& outcome) {
  // The findings name entities by runtime id: each read numbers from the same start.
  ResetEntityNumbering();
  CheckValidity::UI* previousUI = CheckValidity::SetUI(&outcome.ui);
  const CheckValidity::Settings previous = CheckValidity::GetSettings();
  CheckValidity::Settings settings = previous;
  settings.notifyAfterFix = true;
  CheckValidity::SetSettings(settings);
  {
    CVellomarModel model(true);
    ActiveModelScope active(&model);
    ModelLoadOptions options;
    options.runValidityCheck = byTheLoad;
    outcome.loaded = model.LoadFromMemory(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), options);
    if (!byTheLoad) model.RunCheckValidityAfterLoad();
    outcome.summary = filetest::SummarizeModel(model);
    outcome.saved = filetest::ZipFileOf(model);
  }
  CheckValidity::SetSettings(previous);
  CheckValidity::SetUI(previousUI);
}

std::vector<CDrawingElement*> ElementsOf(CComponent* component, int type) {
  std::vector<CDrawingElement*> found;
  component->GetEntityList().ForEach([&](CDrawingElement* element) {
    if (element->GetType() == type) found.push_back(element);
  });
  return found;
}

struct Damage {
  const char* name;
  std::function<void(CComponent*)> apply;
  // A finding the run must log; empty: the model is sound.
  const char* finding;
};

TEST(LoadValidityTest, TheLoadsOwnPassFindsAndMendsWhatTheSameRunDoesOnAModelNotJustRead) {
  const Damage damages[] = {
      {"sound", [](CComponent*) {}, ""},
      {"a face turned over",
       [](CComponent* root) { static_cast<CFace*>(ElementsOf(root, EntityType::kFace)[7])->ReversePlane(); },
       "oriented"},
      // Both edges' vertices and uses are links the reader makes; that two
      // edges join the same vertices it does not look at.
      {"a second edge between two vertices",
       [](CComponent* root) {
         auto* edge = static_cast<CEdge*>(ElementsOf(root, EntityType::kEdge)[5]);
         root->AddEntity(new CEdge(edge->GetStartVertex(), edge->GetEndVertex()));
       },
       "connect the same 2 vertices"},
      // A vertex moved onto its neighbour: an edge with both ends at one place.
      {"an edge whose ends meet",
       [](CComponent* root) {
         auto* edge = static_cast<CEdge*>(ElementsOf(root, EntityType::kEdge)[11]);
         edge->GetEndVertex()->SetPosition(edge->GetStartVertex()->GetPosition());
       },
       "The start and end vertices are identical"},
  };
  for (const Damage& damage : damages) {
    CVellomarModel source(true);
    ActiveModelScope active(&source);
    gridmodel::BuildGridModel(source, gridmodel::GridSize::ForFaces(200));
    damage.apply(source.GetRootComponent());
    for (const bool classic : {false, true}) {
      SCOPED_TRACE(std::string(damage.name) + (classic ? ", classic form" : ", zip form"));
      const std::string bytes = classic ? filetest::ClassicFileOf(source) : filetest::ZipFileOf(source);
      ASSERT_FALSE(bytes.empty());
      // A classic file lacks parts the load makes afresh with the time of
      // day, so the two loads are compared when they ran within one second.
      CheckedLoad byTheLoad, afterwards;
      for (int attempt = 0; attempt < 3; ++attempt) {
        byTheLoad = CheckedLoad{};
        afterwards = CheckedLoad{};
        const std::time_t started = std::time(nullptr);
        LoadAndCheck(bytes, true, byTheLoad);
        LoadAndCheck(bytes, false, afterwards);
        if (std::time(nullptr) == started) break;
      }
      ASSERT_EQ(afterwards.loaded, 0);
      EXPECT_EQ(byTheLoad.loaded, afterwards.loaded);
      EXPECT_EQ(byTheLoad.ui.asked, afterwards.ui.asked);
      EXPECT_EQ(byTheLoad.ui.findings, afterwards.ui.findings);
      EXPECT_EQ(byTheLoad.summary, afterwards.summary) << byTheLoad.summary.Describe() << "\n"
                                                       << afterwards.summary.Describe();
      EXPECT_TRUE(byTheLoad.saved == afterwards.saved) << "the mended models save differently";
      if (*damage.finding == '\0') {
        EXPECT_FALSE(byTheLoad.ui.asked) << byTheLoad.ui.findings;
        continue;
      }
      ASSERT_TRUE(byTheLoad.ui.asked);
      EXPECT_NE(byTheLoad.ui.findings.find(damage.finding), std::string::npos) << byTheLoad.ui.findings;
      // Only the load's own pass runs over links as read.
      EXPECT_TRUE(byTheLoad.ui.linksAsRead);
      EXPECT_FALSE(afterwards.ui.linksAsRead);
    }
  }
  EXPECT_FALSE(ValidityCheck::LinksAsRead());
}

}  // namespace
