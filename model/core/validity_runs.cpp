/*
 * Runs the validity check over a model and turns its answer into what the user sees and what the
 * caller is told. Loading and saving enter through the two model methods at the end, which pass a
 * mode to Run and store its verdict; RunCommand and CheckOperationGeometry call the check
 * directly. The messages of a pass gather in the shared ValidityLog, so it is cleared before a
 * check starts, and Run clears it again once the outcome is handled. Repairing passes are wrapped
 * in an undo operation when the model has an undo manager.
 */
#include "model/core/validity_runs.h"

#include <optional>

#include "common/utils/feature_switches.h"
#include "common/utils/file_logger.h"
#include "common/utils/string_table.h"
#include "model/components/component.h"
#include "model/core/active_model.h"
#include "model/core/undo_manager.h"
#include "model/core/undo_operation.h"
#include "model/core/undo_recording.h"
#include "model/core/validity_check.h"
#include "model/core/vellomar_model.h"

using mirova::utils::CFileLogger;
using mirova::utils::GetString;
using mirova::utils::mirova_ustring;

namespace CheckValidity {

namespace {

constexpr int32_t kCheckValidityCode = 1;
// Keep the per-entity change events and the listeners' end call out of the
// history of a check.
constexpr int32_t kCheckCommitFlags = 3;

// Without an undo manager the pass repairs the model directly. Otherwise the result is kept aside
// while the operation is committed, so the caller gets the answer of the check itself.
int RepairingPass(CVellomarModel* model) {
  CUndoManager* undo = model->GetUndoManager();
  if (undo == nullptr) return model->CheckValidity(ValidityMode::kRepair, true);
  undo->StartOperation(kCheckValidityCode, GetString("Check Validity"), false, false);
  const int result = model->CheckValidity(ValidityMode::kRepair, true);
  undo->CommitOperation(kCheckCommitFlags, true);
  return result;
}

mirova_ustring ResultsTitle() { return GetString("Results of Validity Check.\n"); }

mirova_ustring UnfixedProblems() { return GetString("*** Problems were found that could not be fixed! ***\n"); }

}  // namespace

RunResult Run(CVellomarModel* model, int mode) {
  RunResult result;
  const Settings settings = GetSettings();
  // A skipped run returns the default result, validated false and accepted 0, and leaves the
  // active model and the log untouched.
  if (model == nullptr || !settings.enabled || FeatureSwitches::IsEnabled("DisableCheckValidity")) return result;
  const bool loading = mode == kRunLoad;
  CVellomarModel* previous = SetActiveModel(model);
  ValidityLog::Clear();

  int pass = ValidityResult::kValid;
  if (settings.repair) {
    // The optional lets the enabler exist for a load only, yet live to the end of this block, so
    // it covers the whole repairing pass and is gone before the report.
    std::optional<UndoRecordingEnabler> recording;
    if (loading) recording.emplace();
    pass = RepairingPass(model);
  } else {
    pass = model->CheckValidity(ValidityMode::kReport, true);
  }

  switch (pass) {
    case ValidityResult::kValid:
      result.validated = true;
      // The conditions are ordered so that the question is put only when there are messages to
      // show.
      if (settings.notifyAfterFix && ValidityLog::HasText() && Ask(3, false) == 5) ShowResults(ResultsTitle());
      ValidityLog::Clear();
      break;
    case ValidityResult::kFixable:
      if (GetUI() != nullptr) Ask(1, loading);
      ValidityLog::Clear();
      break;
    case ValidityResult::kFatal:
      // Without a user interface nobody can accept, so the result is handled as refused. Answer 1
      // leaves through the inner break and skips the file log and the handler.
      if (GetUI() != nullptr && Ask(2, loading) == 1) {
        ValidityLog::Clear();
        result.accepted = 1;
        break;
      }
      CFileLogger::LogF(u"\nCheck Validity Errors (%s)\n", mirova_ustring(loading ? u"Load" : u"Save"));
      CFileLogger::LogF(u"%s", ValidityLog::GetText());
      ValidityLog::Clear();
      // The messages are already in the log file at this point; ValidityLog itself is empty when
      // the handler runs.
      if (FatalHandler handler = GetFatalHandler()) handler();
      // The model file is damaged, not the program: the load or save fails
      // and the process goes on.
      if (settings.endOnFatal) result.accepted = -1;
      break;
    default:
      if (settings.notifyAfterFix && mode != kRunQuietSave) ShowResults(ResultsTitle() + UnfixedProblems());
      ValidityLog::Clear();
      result.validated = true;
      break;
  }
  SetActiveModel(previous);
  return result;
}

void RunCommand(CVellomarModel* model) {
  ValidityLog::Clear();
  CUndoManager* undo = model != nullptr ? model->GetUndoManager() : nullptr;
  if (undo == nullptr) return;
  undo->StartOperation(kCheckValidityCode, GetString("Check Validity"), false, false);
  const int result = model->CheckValidity(ValidityMode::kRepair, true);
  // The use counts are refreshed after the repair and while the operation is still open.
  if (CComponent* root = model->GetRootComponent()) root->CalculateMaterialUseCount(true);
  undo->CommitOperation(kCheckCommitFlags, true);
  ShowResults(result != ValidityResult::kValid ? ResultsTitle() + UnfixedProblems() : ResultsTitle());
}

}  // namespace CheckValidity

// The check runs in report mode, without an undo operation of its own. An operation that leads to
// no model has nothing to check and counts as passed.
bool CheckOperationGeometry(CUndoOperation* operation) {
  ValidityLog::Clear();
  CUndoManager* undo = operation != nullptr ? operation->GetManager() : nullptr;
  CVellomarModel* model = undo != nullptr ? undo->GetModel() : nullptr;
  if (model == nullptr) return true;
  if (model->CheckValidity(ValidityMode::kReport, true) == ValidityResult::kValid) return true;
  CheckValidity::ShowResults(
      u"The operation has resulted in some invalid geometry.\n"
      u"Please undo the last operation and save the model.\n"
      u"Then record what you were trying to do and contact technical\n"
      u"support at " +
      CheckValidity::GetSettings().supportAddress +
      u"\nwith the model and the description of what you were doing.\n\n"
      u"If you just did an import, please let us know which importer.\n"
      u"Most likely, your model is just fine.");
  return false;
}

int32_t CVellomarModel::RunCheckValidityAfterLoad() {
  const CheckValidity::RunResult result = CheckValidity::Run(this, CheckValidity::kRunLoad);
  validated = result.validated;
  return result.accepted;
}

int32_t CVellomarModel::RunCheckValidity(bool quiet) {
  const CheckValidity::RunResult result =
      CheckValidity::Run(this, quiet ? CheckValidity::kRunQuietSave : CheckValidity::kRunSave);
  validated = result.validated;
  return result.accepted;
}
