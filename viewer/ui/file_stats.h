// The "Statistics" page of the model information window: the model's entities counted by kind, or its components with their instance counts as text.
#pragma once

#include <cstdint>

#include "common/utils/ustring.h"
#include "model/classification/entity_statistics.h"
#include "model/core/db_listener.h"
#include "ui/controls/stacked_page.h"
#include "ui/framework/controls.h"
#include "viewer/ui/comp_stats_ctrl.h"

class CUndoManager;

namespace mirova::viewer {

// The choices live in the preferences section "FileStats": "ShowGeometry"
// (the list of kinds is the view) and "ShowSubComps" (nested counts).
class CFileStats : public controls::CStackedPage, public CDBListener {
  MIROVA_DECLARE_MESSAGE_MAP()

 public:
  static constexpr uint32_t kTemplateId = 364;
  static constexpr uint32_t kView = 1304, kShowNested = 1307, kText = 2533, kList = 2219, kPurgeUnused = 2592,
                            kFixProblems = 1305;

  explicit CFileStats(mfc::CWnd* parent = nullptr);
  ~CFileStats() override;

  virtual void SaveShowGeometry(bool show);
  virtual bool LoadShowGeometry();
  virtual void SaveShowSubComps(bool show);
  virtual bool LoadShowSubComps();
  // The list of kinds or the text, as the view shows now.
  virtual void Refresh();
  virtual void SelectView(int index);
  virtual void ShowTextView();
  virtual void ShowEntityView();
  virtual void GetStateName(utils::mirova_ustring& name) const;

  bool OnInitDialog() override;
  // Counts the model (nothing without one) with the wait cursor, then refreshes.
  void UpdateFromModel(CVellomarModel* model) override;
  // While it is the shown page it counts again after every operation.
  void OnPageShown() override;
  void OnPageHidden() override;

  // CDBListener
  void OnOperationEnd(int32_t kind, int32_t code, int32_t flags) override;
  void OnModelDeleted(CVellomarModel* model) override;

  bool IsEntityView() const { return entityView_; }
  bool IsNested() const { return nested_; }
  bool IsListening() const { return listeningTo_ != nullptr; }
  CCompStatsCtrl& GetList() { return list_; }
  const CEntityStatistics& GetStatistics() const { return statistics_; }

 protected:
  void OnDestroy() override;

 private:
  void OnViewChange();
  void OnShowNested();
  void RebuildText();
  void StopListening();

  mfc::CComboBox view_;
  mfc::CButton showNested_;
  mfc::CEdit text_;
  CCompStatsCtrl list_;
  CEntityStatistics statistics_;
  bool nested_ = false;
  bool entityView_ = true;
  CUndoManager* listeningTo_ = nullptr;
};

}  // namespace mirova::viewer
