// The "Credits" page of the model information window: the model's authors and, per component, who made it.
#pragma once

#include <cstdint>
#include <vector>

#include "common/utils/notification_center.h"
#include "common/utils/ustring.h"
#include "ui/controls/label.h"
#include "ui/controls/stacked_page.h"
#include "ui/controls/static_ex.h"
#include "ui/framework/controls.h"

namespace mirova::viewer {

// The page listens to "Component Notification" and "ContributorNotification"
// from its initialisation until its window goes.
class CreditsPropPage : public controls::CStackedPage, public IObserver {
  MIROVA_DECLARE_MESSAGE_MAP()

 public:
  static constexpr uint32_t kTemplateId = 525;
  static constexpr uint32_t kModelAuthorsHeading = 1390, kModelAuthors = 1395, kClaimCredit = 1388,
                            kHeadingButton = 1396, kComponentAuthorsHeading = 1391, kComponentList = 1394;
  // The model's authors line is cut to this many characters.
  static constexpr int kAuthorsBudget = 80;

  struct Row {
    utils::mirova_ustring name;
    utils::mirova_ustring authors;
  };

  explicit CreditsPropPage(mfc::CWnd* parent = nullptr);
  ~CreditsPropPage() override;

  bool OnInitDialog() override;
  void UpdateFromModel(CVellomarModel* model) override;
  void OnNotification(const char* name, void* data) override;

  const std::vector<Row>& GetRows() const { return rows_; }
  const utils::mirova_ustring& GetInitialAuthorsText() const { return initialAuthorsText_; }
  const utils::mirova_ustring& GetAuthorsTip() const { return authorsTip_; }
  bool IsRefreshOnPaintPending() const { return refreshOnPaint_; }
  mfc::CListCtrl& GetList() { return list_; }

 protected:
  void OnPaint() override;
  void OnDestroy() override;

 private:
  void UpdateModelAuthors(const CVellomarModel* model);
  void ClearRows();
  void BuildRows(const CVellomarModel* model);
  void Unobserve();
  void OnGetDispInfo(mfc::NMHDR* header, mfc::LRESULT* result);
  void OnEndTrack(mfc::NMHDR* header, mfc::LRESULT* result);

  controls::CLabel modelHeading_;
  controls::CLabel componentHeading_;
  controls::StaticEx authors_;
  mfc::CListCtrl list_;
  std::vector<Row> rows_;
  utils::mirova_ustring initialAuthorsText_;
  utils::mirova_ustring authorsTip_;
  bool refreshOnPaint_ = false;
  bool observing_ = false;
};

}  // namespace mirova::viewer
