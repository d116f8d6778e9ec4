// The model's file operations that sit on the loaders: opening, templates
// and file information.
#include "common/utils/guid.h"
#include "model/core/contributor_manager.h"
#include "model/core/undo_manager.h"
#include "model/core/undo_recording.h"
#include "model/core/vellomar_model.h"
#include "model/file/model_file_info.h"
#include "model/scenes/local_time.h"
#include "model/scenes/shadow_info.h"

using mirova::utils::mirova_ustring;

// Only a full load and one of a newer minor format count as opened; every other result code gives
// false, and what is then left in the model is up to LoadFromPath.
bool CVellomarModel::OpenFile(const mirova_ustring& path) {
  const int32_t result = LoadFromPath(path, ModelLoadOptions{.runValidityCheck = true});
  return result == ModelLoadResult::kLoaded || result == ModelLoadResult::kNewerMinorFormat;
}

std::unique_ptr<ModelFileInfo> CVellomarModel::ReadFileInfo(const mirova_ustring& path) const {
  return ReadModelFileInfo(path);
}

// Loads the file as an ordinary model, then strips what ties it to that file: GUID, name,
// description, path and contributors. The undo history is cleared last, after these edits.
bool CVellomarModel::LoadTemplate(const mirova_ustring& path) {
  UndoRecordingSuspender off;
  const int32_t result = LoadFromPath(path, ModelLoadOptions{.runValidityCheck = true});
  // Codes from kNotAModel upward are refusals. The contents go before EnsureParts runs, so the
  // caller gets an emptied model.
  if (result >= ModelLoadResult::kNotAModel) {
    DeleteContents();
    EnsureParts();
    return false;
  }
  guid_ = mirova::utils::Guid();
  SetDescription(mirova_ustring());
  filePath.clear();
  SetName(mirova_ustring());
  if (contributorManager_ != nullptr) {
    contributorManager_->ClearContributors();
    contributorManager_->ResetPending();
  }
  if (shadowInfo_ != nullptr) {
    // Only the year changes: a stored 21 June 2015, 14:30 becomes 21 June of the current year,
    // 14:30.
    const CLocalTime stored = shadowInfo_->GetShadowTime();
    shadowInfo_->SetShadowTime(CLocalTime(CLocalTime::Now().GetYear(), stored.GetMonth(), stored.GetDay(),
                                          stored.GetHour(), stored.GetMinute(), stored.GetSecond()));
  }
  if (undoManager_ != nullptr) undoManager_->ClearHistory();
  return true;
}
