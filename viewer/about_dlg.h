// The About box: program name, version line and the links to the licence
// agreement and the open-source credits.
#pragma once

#include <cstdint>

#include "common/utils/ustring.h"
#include "ui/controls/hyperlink_static.h"
#include "ui/framework/dialog.h"

typedef struct _cairo_surface cairo_surface_t;

class CAboutDlg : public mirova::mfc::CDialog {
 public:
  static constexpr uint32_t kTemplateId = 300;
  static constexpr uint32_t kProgramIcon = 303;
  static constexpr uint32_t kVersionLine = 1216, kLicenceLink = 1399, kCreditsLink = 1400;
  static constexpr const char16_t* kProgramIconFile = u"app_vellomar_viewer.svg";

  // The credits and the licence agreement are looked for in `programFolder`
  // (empty: the program's own folder).
  explicit CAboutDlg(const mirova::utils::mirova_ustring& programFolder = {});
  ~CAboutDlg() override;

  const mirova::utils::mirova_ustring& GetVersionLine() const { return versionLine_; }
  mirova::controls::CHyperlinkStatic& GetLicenceLink() { return licenceLink_; }
  mirova::controls::CHyperlinkStatic& GetCreditsLink() { return creditsLink_; }
  // The program icon shown in control 303; null when it could not be drawn.
  cairo_surface_t* GetProgramIcon() const { return icon_; }

  void DoDataExchange(mirova::mfc::CDataExchange* dx) override;
  // The links' targets. Both texts may come from folders the user can write
  // to, so the licence link takes only a web address, else the agreement
  // installed beside the program, and the credits link only the file
  // installed there; otherwise they stay empty.
  bool OnInitDialog() override;

 private:
  void ShowProgramIcon();
  // The file of that name in the program folder; empty when it is not a file there.
  mirova::utils::mirova_ustring InstalledFile(const char16_t* name) const;

  mirova::utils::mirova_ustring programFolder_;
  mirova::utils::mirova_ustring versionLine_;
  mirova::controls::CHyperlinkStatic licenceLink_;
  mirova::controls::CHyperlinkStatic creditsLink_;
  cairo_surface_t* icon_ = nullptr;
};
