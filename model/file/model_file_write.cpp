#include "common/utils/mfc/file.h"
#include "model/core/vellomar_model.h"
#include "model/styles/style_manager.h"

namespace {

constexpr int32_t kFirstContainerGeneration = 21000;

}  // namespace

int32_t CVellomarModel::WriteModelFile(int32_t generation, mirova::mfc::CFile& file,
                                       const mirova::utils::mirova_ustring& pathText) {
  if (CQdxStyleManager* styles = GetStyleManager()) styles->SyncWatermarks();
  // A model the check left corrupt is not written: an accepted fatal result
  // (1) stops the write, and so does a refused one (-1).
  if (!pathText.empty() && RunCheckValidity(false) != 0) return 1;
  return generation < kFirstContainerGeneration ? SaveClassicFormat(generation, file) : SaveVffFile(0, file);
}
