/*
 * Builds and runs the About box from a dialog template registered at load time. The constructor
 * composes the version line, data exchange puts it into its control and swaps two static texts for
 * link windows, and OnInitDialog then gives the links their targets and draws the program icon.
 * Link targets are a web address or files in the program folder, which defaults to the module's
 * own.
 */
#include "viewer/about_dlg.h"

#include <cairo.h>

#include <algorithm>

#include "common/internet/vellomar_dat_file.h"
#include "common/serialization/version_info.h"
#include "common/utils/app_folders.h"
#include "common/utils/file_utils.h"
#include "common/utils/path_utils.h"
#include "common/utils/shell_open.h"
#include "common/utils/string_table.h"
#include "ui/controls/draw/sys_colors.h"
#include "ui/framework/data_exchange.h"
#include "ui/framework/dialog_template.h"
#include "ui/framework/message_box.h"
#include "ui/framework/messages.h"
#include "viewer/app/svg_icons.h"
#include "viewer/ui/dialog_item.h"

namespace mfc = mirova::mfc;
using mirova::utils::mirova_ustring;

namespace {

constexpr uint32_t kShown = mfc::WS_VISIBLE;
constexpr uint32_t kProgramName = 0xFFFF;  // the template's unnamed statics
constexpr uint32_t kLicenceLabel = 0xFFFE;

// Rectangles are left, top, right and bottom in dialog units, not sizes: the OK button runs from
// 178 to 228, so it is 50 wide in a dialog of 235. The version line is empty until data exchange
// fills it.
const mfc::DialogTemplateRegistration aboutTemplate(mfc::DialogTemplate{
    CAboutDlg::kTemplateId,
    u"About Vellomar Viewer",
    u"MS Shell Dlg",
    8,
    {235, 82},
    {
        // Custom, so that the template keeps the picture style.
        {CAboutDlg::kProgramIcon, mfc::ControlKind::kCustom, u"", kShown | mfc::SS_BITMAP, {14, 14, 34, 34}, "STATIC"},
        {kProgramName, mfc::ControlKind::kStatic, u"Vellomar Viewer", kShown, {42, 14, 160, 22}},
        {mfc::IDOK, mfc::ControlKind::kDefPushButton, u"OK", kShown | mfc::WS_GROUP | mfc::WS_TABSTOP,
         {178, 7, 228, 21}},
        {CAboutDlg::kVersionLine, mfc::ControlKind::kStatic, u"", kShown, {42, 26, 170, 34}},
        {kLicenceLabel, mfc::ControlKind::kStatic, u"License:", kShown, {42, 42, 80, 50}},
        {CAboutDlg::kLicenceLink, mfc::ControlKind::kStatic, u"Vellomar License Agreement", kShown,
         {82, 42, 200, 50}},
        {CAboutDlg::kCreditsLink, mfc::ControlKind::kStatic, u"Open Source Credits", kShown, {42, 56, 200, 64}},
    },
    0});

}  // namespace

CAboutDlg::CAboutDlg(const mirova_ustring& programFolder)
    : mfc::CDialog(kTemplateId),
      programFolder_(programFolder.empty() ? mirova::utils::GetModuleFolder() : programFolder) {
  const CVersionInfo running;
  mirova_ustring number;
  number.Format(u"%d.%d.%d", running.GetMajor(), running.GetMinor(), running.GetBuild());
  // The label carries its own trailing space, hence no space between the first two parts: with
  // untranslated texts, 5, 1 and 20 give "Version: 5.1.20 64-bit".
  versionLine_.Format(u"%s%s %s", mirova::utils::GetString("Version: "), number, mirova::utils::GetString("64-bit"));
}

CAboutDlg::~CAboutDlg() {
  // The dialog owns the surface; the picture control was only sent its pointer.
  if (icon_ != nullptr) cairo_surface_destroy(icon_);
}

// Data exchange can run more than once, so each link is swapped in only while it has no window
// yet.
void CAboutDlg::DoDataExchange(mfc::CDataExchange* dx) {
  mfc::CDialog::DoDataExchange(dx);
  mfc::DDX_Text(dx, kVersionLine, versionLine_);
  // Plain windows of their own, not the toolkit's labels: they draw as links and take the clicks.
  if (licenceLink_.m_hWnd == nullptr) mirova::viewer::ReplaceDlgItemWithWindow(*this, kLicenceLink, licenceLink_);
  if (creditsLink_.m_hWnd == nullptr) mirova::viewer::ReplaceDlgItemWithWindow(*this, kCreditsLink, creditsLink_);
}

bool CAboutDlg::OnInitDialog() {
  mfc::CDialog::OnInitDialog();
  // The shipped data file names no address: the agreement installed beside
  // the program stands in for it.
  const mirova_ustring licence = mirova::internet::VellomarDatFile::GetUrl(u"EULA_VIEWER");
  licenceLink_.SetUrl(mirova::utils::IsOpenableWebUrl(licence) ? licence : InstalledFile(u"eula.html"));
  creditsLink_.SetUrl(InstalledFile(u"opensourcecredits.html"));
  ShowProgramIcon();
  return true;
}

// The full path of a file beside the program, or empty text when it is missing or is a directory.
mirova_ustring CAboutDlg::InstalledFile(const char16_t* name) const {
  const mirova_ustring path = mirova::utils::JoinPath(programFolder_, name);
  return mirova::utils::FileExists(path) && !mirova::utils::IsDirectoryNoThrow(path) ? path : mirova_ustring();
}

void CAboutDlg::ShowProgramIcon() {
  mfc::CWnd* place = GetDlgItem(kProgramIcon);
  // A second call keeps the first surface, which would otherwise leak.
  if (place == nullptr || icon_ != nullptr) return;
  mfc::CRect rect;
  place->GetClientRect(&rect);
  // Dialog units scale differently across and down, so the square of 20 by 20 units may not be
  // square in pixels; the shorter side fits both ways.
  const int side = std::min(rect.Width(), rect.Height());
  const mfc::COLORREF face = mirova::controls::GetSysColor(mirova::controls::COLOR_BTNFACE);
  // A COLORREF keeps red in its lowest byte: 0x00C8D0D4 gives red 212, green 208 and blue 200,
  // passed on as opaque.
  icon_ = RenderSvgIconSurface(kProgramIconFile, side, side,
                               mirova::utils::CColor(face & 0xFF, (face >> 8) & 0xFF, (face >> 16) & 0xFF, 255));
  // When rendering fails, the control simply stays without a picture.
  if (icon_ != nullptr) place->SendMessage(mfc::STM_SETIMAGE, 0, reinterpret_cast<mfc::LPARAM>(icon_));
}
