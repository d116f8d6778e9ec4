/*
 * Takes a snapshot of the active main view's driver strings and pixel format when constructed, and
 * puts it into the controls when the window opens. A view that changes in between is not read
 * again. The warnings box does not depend on the view: it shows the process-wide text that the
 * start-up report stored, followed by a help link that OnWarningsLink opens.
 */
#include "viewer/ui/graphics_card_dlg.h"

#include <utility>

#include "common/gl/gl_context.h"
#include "common/internet/vellomar_dat_file.h"
#include "common/utils/gl/drawing_helper.h"
#include "common/utils/shell_open.h"
#include "common/utils/string_table.h"
#include "graphics/classic/renderer.h"
#include "ui/controls/control_helpers.h"
#include "ui/framework/dialog_template.h"
#include "ui/framework/frame_wnd.h"
#include "ui/framework/message_box.h"
#include "ui/framework/messages.h"
#include "ui/framework/win_app.h"
#include "viewer/app/viewer_view.h"
#include "viewer/ui/dialog_item.h"
#include "viewer/ui/gl_init_information_dlg.h"

namespace mirova::viewer {

namespace {

using mfc::ControlKind;
using utils::GetString;
using utils::mirova_ustring;

constexpr uint32_t kDetailsShown = mfc::WS_VISIBLE;

// The labels and group boxes share id 0 because no code looks them up. The four value fields start
// empty and get their text in OnInitDialog.
const mfc::DialogTemplateRegistration graphicsCardDetailsTemplate(mfc::DialogTemplate{
    CGraphicsCardDlg::kTemplateId,
    u"OpenGL Details",
    u"MS Shell Dlg",
    8,
    {223, 213},
    {
        {0, ControlKind::kGroupBox, u"Driver", kDetailsShown, {7, 7, 216, 55}},
        {0, ControlKind::kStatic, u"Vendor:", kDetailsShown, {14, 18, 60, 27}},
        {CGraphicsCardDlg::kVendor, ControlKind::kStatic, u"", kDetailsShown, {62, 18, 210, 27}},
        {0, ControlKind::kStatic, u"Renderer:", kDetailsShown, {14, 29, 60, 38}},
        {CGraphicsCardDlg::kRenderer, ControlKind::kStatic, u"", kDetailsShown, {62, 29, 210, 38}},
        {0, ControlKind::kStatic, u"GL Version:", kDetailsShown, {14, 40, 60, 49}},
        {CGraphicsCardDlg::kVersion, ControlKind::kStatic, u"", kDetailsShown, {62, 40, 210, 49}},
        {0, ControlKind::kGroupBox, u"Pixel Format", kDetailsShown, {7, 59, 216, 79}},
        {CGraphicsCardDlg::kPixelFormat, ControlKind::kStatic, u"", kDetailsShown, {14, 68, 210, 77}},
        {0, ControlKind::kGroupBox, u"OpenGL Warnings", kDetailsShown, {7, 83, 216, 186}},
        {CGraphicsCardDlg::kWarnings, ControlKind::kCustom, u"",
         kDetailsShown | mfc::WS_BORDER | mfc::ES_MULTILINE | mfc::ES_READONLY, {14, 93, 210, 180}, "RichEdit20W"},
        {mfc::IDOK, ControlKind::kDefPushButton, u"Close", kDetailsShown | mfc::WS_TABSTOP, {166, 192, 216, 206}},
    }});

}  // namespace

MIROVA_BEGIN_MESSAGE_MAP(CGraphicsCardDlg, mfc::CDialog)
  MIROVA_ON_NOTIFY(mfc::EN_LINK, CGraphicsCardDlg::kWarnings, OnWarningsLink)
MIROVA_END_MESSAGE_MAP()

CGraphicsCardDlg::CGraphicsCardDlg(mfc::CWnd* parent) : mfc::CDialog(kTemplateId, parent) {
  // Each step may fail: no main window, one that is not a frame, or an active view of another type
  // all end in a null view and empty texts.
  auto* frame = dynamic_cast<mfc::CFrameWnd*>(mfc::AfxGetMainWnd());
  auto* view = frame != nullptr ? dynamic_cast<CViewerView*>(frame->GetActiveView()) : nullptr;
  if (view == nullptr) return;
  if (gl::IDrawingHelper* helper = view->GetDrawingHelper())
    if (const gl::IGLContext* context = helper->GetGLContext()) {
      // The strings are copied into members, so the dialog does not depend on the context
      // afterwards.
      const gl::GLDriverInfo& driver = context->GetDriverInfo();
      version_ = driver.version;
      vendor_ = driver.vendor;
      renderer_ = driver.renderer;
    }
  // Does not depend on the context above: the pixel format can be known while the driver strings
  // stay empty, and the other way round.
  if (view->GetRenderer() != nullptr) pixelFormat_ = view->GetRenderer()->GetPixelFormatInfo().ToString();
}

CGraphicsCardDlg::~CGraphicsCardDlg() {
  // Closes a window that is still open while the members it uses exist.
  if (m_hWnd != nullptr) DestroyWindow();
}

bool CGraphicsCardDlg::OnInitDialog() {
  ReplaceDlgItem(*this, kWarnings, warnings_);
  mfc::CDialog::OnInitDialog();
  // The first entry is spelled out as std::pair because the type of the braced ones after it is
  // taken from it.
  for (const auto& [id, text] : {std::pair{kVendor, &vendor_}, {kRenderer, &renderer_}, {kVersion, &version_},
                                 {kPixelFormat, &pixelFormat_}})
    if (mfc::CWnd* control = GetDlgItem(id)) control->SetWindowText(*text);
  // Without warnings the box stays empty and gets no help link either.
  if (!HasStartupWarnings()) return true;
  warnings_.SetEventMask(warnings_.GetEventMask() | mfc::ENM_LINK);
  controls::AppendRichText(warnings_, GetStartupWarnings(), false, 0);
  // The sentence is added in three pieces so that only the middle one is a link; the blanks at the
  // ends of the outer pieces separate the words.
  controls::AppendRichText(warnings_, GetString("See "), false, 0);
  controls::AppendRichLink(warnings_, GetString("this"));
  controls::AppendRichText(warnings_, GetString(" Help Center article for more information."), false, 0);
  // Appending leaves the position at the end of the text, so it is set back to the start for
  // reading from the top.
  warnings_.SetSel(0, 0);
  return true;
}

void CGraphicsCardDlg::OnWarningsLink(mfc::NMHDR* header, mfc::LRESULT* result) {
  *result = 0;
  if (reinterpret_cast<const mfc::ENLINK*>(header)->msg != mfc::WM_LBUTTONUP) return;
  // The address comes from a data file: only a web address is handed to the desktop.
  const mirova_ustring url =
      internet::VellomarDatFile::GetInstance()->GetString(u"{HELPCENTER_SERVER}", u"") + u"/en/contextinit";
  if (utils::IsOpenableWebUrl(url)) utils::ShellOpen(url);
}

}  // namespace mirova::viewer
