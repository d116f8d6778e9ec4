// The modeless "Model Info" window: a list of pages (File, Statistics, Credits) beside the page shown, following the current model while visible.
#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "common/utils/notification_center.h"
#include "common/utils/ustring.h"
#include "ui/controls/stacked_dialog.h"
#include "ui/framework/controls.h"

namespace mirova::viewer {

class CFilePP;
class CFileStats;
class CreditsPropPage;

inline constexpr const char* kTerminateUINotification = "Terminate UI Notification";
inline constexpr const char* kModelNameChangedNotification = "Model Name Changed";

// Its state lives in the preferences section "ModelInfoDlg": the base's
// position and "curPage", the list index of the page shown last. It never
// sticks to other tool dialogs and its size is fixed.
class CModelInfoDlg : public controls::CStackedDialog, public IObserver {
  MIROVA_DECLARE_MESSAGE_MAP()

 public:
  static constexpr uint32_t kTemplateId = 519;
  static constexpr uint32_t kPageList = 2205, kPlaceholder = 2695;

  explicit CModelInfoDlg(mfc::CWnd* parent = nullptr);
  ~CModelInfoDlg() override;

  void GetSettingsName(utils::mirova_ustring& name) const override;
  bool CanStick() const override { return false; }

  // Titles the window, shows the page whose list entry reads `pageName`
  // (a localised name; none found leaves the page) with the current model,
  // then shows the window.
  void OpenAtPage(const utils::mirova_ustring& pageName);

  bool OnInitDialog() override;
  // A page shown selects its list entry.
  void OnPageActivated(controls::CStackedPage* page, bool shown) override;
  void OnNotification(const char* name, void* data) override;

  CFilePP* GetFilePage() const { return filePage_.get(); }
  CFileStats* GetStatisticsPage() const { return statisticsPage_.get(); }
  CreditsPropPage* GetCreditsPage() const { return creditsPage_.get(); }
  mfc::CListBox& GetPageList() { return pageList_; }
  // The localised name of a page key ("File", "Statistics", "Credits").
  utils::mirova_ustring GetPageName(const utils::mirova_ustring& key) const;
  bool IsObserving() const { return observing_; }

 protected:
  // Shown or unrolled: the observers come, then the current page gets the model.
  void OnActivated() override;
  // Hidden or rolled up: the observers go, then the current page hears it.
  void OnDeactivated() override;

 private:
  void OnSelChangePageList();
  void RegisterObservers();
  void UnregisterObservers();
  void RefreshCurrentPage();
  int FindEntry(const utils::mirova_ustring& text);
  controls::CStackedPage* PageOfEntry(int index);

  mfc::CListBox pageList_;
  std::unique_ptr<CFilePP> filePage_;
  std::unique_ptr<CFileStats> statisticsPage_;
  std::unique_ptr<CreditsPropPage> creditsPage_;
  std::map<utils::mirova_ustring, utils::mirova_ustring> pageNames_;
  bool observing_ = false;
};

}  // namespace mirova::viewer
