// The start-up requirement report: runs the graphics-card and system tests
// and either closes by itself or lists the errors that stop the program or
// the warnings the user may continue past; and the process-wide text of the
// start-up warnings that the graphics dialogs show later.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "common/gl_information/system_result.h"
#include "common/utils/ustring.h"
#include "ui/framework/controls.h"
#include "ui/framework/dialog.h"

namespace mirova::viewer {

class IRequirementChecker;

void SetStartupWarnings(const utils::mirova_ustring& text);
const utils::mirova_ustring& GetStartupWarnings();
bool HasStartupWarnings();

// Start-up runs it modally before the graphics-settings check and ends when
// it answers IDCANCEL (Exit). It answers 0 when nothing was due and it closed
// itself, IDOK after Continue. "RemindDay" in section "GlInitInformationDlg"
// is the day from which warnings are shown again (0: none set).
class GlInitInformationDlg : public mfc::CDialog {
  MIROVA_DECLARE_MESSAGE_MAP()
 public:
  static constexpr uint32_t kTemplateId = 1442;
  static constexpr uint32_t kReport = 2127, kContinue = 1, kExit = 3266, kRemindLater = 2906;
  static constexpr int32_t kRemindAfterDays = 30;

  explicit GlInitInformationDlg(mfc::CWnd* parent = nullptr);
  ~GlInitInformationDlg() override;

  bool OnInitDialog() override;
  // Runs the tests, once, and words what they found; true when the report
  // has something to show. Start-up asks first, so that a report with
  // nothing due never makes its window.
  bool Check();

  // Whole days since 1970-01-01 UTC.
  static int32_t Today();
  // The results listed, as the report shows them.
  const std::vector<systemcheck::SystemResult>& GetShownResults() const { return shown_; }
  mfc::CRichEditCtrl& GetReport() { return report_; }

 private:
  void OnContinue();
  void OnExit();
  void OnReportChange() {}
  void OnReportLink(mfc::NMHDR* header, mfc::LRESULT* result);
  void StoreReminder();
  // The report's line for one result.
  utils::mirova_ustring ResultText(const systemcheck::SystemResult& result) const;

  mfc::CRichEditCtrl report_;
  std::unique_ptr<IRequirementChecker> checker_;
  std::vector<systemcheck::SystemResult> shown_;
  bool checked_ = false;
  bool due_ = false;
  bool fatal_ = false;
  utils::mirova_ustring title_;
  // The report above its help link.
  utils::mirova_ustring reportText_;
};

}  // namespace mirova::viewer
