// A tool dialog that shows one of its pages at a time where its placeholder control stands.
#pragma once

#include <cstdint>
#include <vector>

#include "ui/controls/qd_dialog.h"
#include "ui/controls/stacked_page.h"

class CVellomarModel;

namespace mirova::controls {

// The pages belong to the derived dialog, which keeps them as members; the
// list only points at them and is emptied when the window goes.
class CStackedDialog : public CQdDialog {
 public:
  CStackedDialog(uint32_t placeholderId, uint32_t templateId, mfc::CWnd* parent);

  // Creates the page as a child from its template, puts its top-left corner
  // on the placeholder's and enables it, hidden. Its index, or -1 for a null
  // page or one that cannot be created.
  int32_t AddPage(CStackedPage* page);
  // Nothing for an index out of range or the active page's.
  void ShowPage(int32_t index);
  // Null only hides the active page.
  void ShowPage(CStackedPage* page);
  // Shows the page (not null) and tells it and the dialog; it becomes the
  // active page either way, the previous one left as it is.
  void ActivatePage(CStackedPage* page);
  // Tells the page (not null) and hides it; no page is active after.
  void HidePage(CStackedPage* page);
  CStackedPage* GetActivePage() const { return activePage_; }
  void UpdateActivePage(CVellomarModel* model);

  const std::vector<CStackedPage*>& GetPages() const { return pages_; }
  uint32_t GetPlaceholderId() const { return placeholderId_; }

  // A page was shown (true) or hidden (false).
  virtual void OnPageActivated(CStackedPage* page, bool shown) = 0;

  bool OnInitDialog() override;

 protected:
  void OnShowWindow(bool show, uint32_t status) override;
  void OnDestroy() override;
  // The pages stand in the Tab order where their placeholder does.
  std::vector<mfc::CWnd*> GetTabOrder() const override;

 private:
  uint32_t placeholderId_;
  std::vector<CStackedPage*> pages_;
  CStackedPage* activePage_ = nullptr;
};

}  // namespace mirova::controls
