// The licence-agreement dialog: the agreement page, a check box that unlocks Continue, and Exit.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "common/utils/ustring.h"
#include "ui/framework/dialog.h"

namespace frontkit {

// The page view inside the dialog, in place of its placeholder control.
class IEulaBrowser {
 public:
  virtual ~IEulaBrowser() = default;
  // Shows the view over the placeholder; false when there is no view to show.
  virtual bool Attach(mirova::mfc::CWnd& placeholder) = 0;
  virtual void Navigate(const mirova::utils::mirova_ustring& url) = 0;

  // Set by the dialog before Attach. The view asks `beforeNavigate` before
  // each navigation and each new window the page starts (true cancels it)
  // and tells `loadStarted` when a page begins to load.
  std::function<bool(const mirova::utils::mirova_ustring& url)> beforeNavigate;
  std::function<void()> loadStarted;
};

using EulaBrowserFactory = std::function<std::unique_ptr<IEulaBrowser>()>;
// The views the dialog makes; WebKit's unless replaced (tests). Null restores it.
void SetEulaBrowserFactory(EulaBrowserFactory factory);

}  // namespace frontkit

namespace mirova::ui {

class CEulaDlg : public mfc::CDialog {
  MIROVA_DECLARE_MESSAGE_MAP()
 public:
  static constexpr uint32_t IDD = 1002;
  static constexpr uint32_t kBrowserId = 1001;
  static constexpr uint32_t kAgreeId = 1000;

  // `pagePath` is UTF-8; a relative path is taken from the working folder.
  explicit CEulaDlg(const char* pagePath, mfc::CWnd* parent = nullptr);
  ~CEulaDlg() override;

  bool OnInitDialog() override;
  // Before a navigation or a new window of the page: once the agreement has
  // started loading, the address goes to the desktop's browser (web and mail
  // addresses only) and the page stays. True cancels.
  bool OnBeforeNavigate(const utils::mirova_ustring& url);

  utils::mirova_ustring pageUrl;
  // True until the agreement page has started loading.
  bool initialNavigation = true;

 protected:
  void OnAgreementClicked();

 private:
  std::unique_ptr<frontkit::IEulaBrowser> browser_;
};

}  // namespace mirova::ui
