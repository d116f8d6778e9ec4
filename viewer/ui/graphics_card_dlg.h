// "OpenGL Details": the main view's driver strings and pixel format, and the
// start-up warnings with a link to help.
#pragma once

#include <cstdint>

#include "common/utils/ustring.h"
#include "ui/framework/controls.h"
#include "ui/framework/dialog.h"

namespace mirova::viewer {

class CGraphicsCardDlg : public mfc::CDialog {
  MIROVA_DECLARE_MESSAGE_MAP()
 public:
  static constexpr uint32_t kTemplateId = 318;
  static constexpr uint32_t kVendor = 1044, kRenderer = 1045, kVersion = 1046, kPixelFormat = 1035,
                            kWarnings = 1180;

  // Reads the texts from the main frame's active main view now; all stay
  // empty when it has none.
  explicit CGraphicsCardDlg(mfc::CWnd* parent = nullptr);
  ~CGraphicsCardDlg() override;

  bool OnInitDialog() override;

  const utils::mirova_ustring& GetVendor() const { return vendor_; }
  const utils::mirova_ustring& GetRenderer() const { return renderer_; }
  const utils::mirova_ustring& GetVersion() const { return version_; }
  const utils::mirova_ustring& GetPixelFormat() const { return pixelFormat_; }
  mfc::CRichEditCtrl& GetWarnings() { return warnings_; }

 private:
  void OnWarningsLink(mfc::NMHDR* header, mfc::LRESULT* result);

  mfc::CRichEditCtrl warnings_;
  utils::mirova_ustring vendor_;
  utils::mirova_ustring renderer_;
  utils::mirova_ustring version_;
  utils::mirova_ustring pixelFormat_;
};

}  // namespace mirova::viewer
