/*
 * Lays out a small dialog, registered under its template id at static initialisation, and moves
 * the held text into the edit box when the dialog exchanges data.
 */
#include "viewer/ui/area_dlg.h"

#include "ui/framework/controls.h"
#include "ui/framework/data_exchange.h"
#include "ui/framework/dialog_template.h"
#include "ui/framework/message_box.h"
#include "ui/framework/messages.h"

namespace mirova::viewer {

namespace {

// Read-only and scrolling sideways: a long value can be read and copied, not changed.
constexpr uint32_t kValueStyle = mfc::ES_READONLY | 0x0080;

const mfc::DialogTemplateRegistration areaTemplate(mfc::DialogTemplate{
    CAreaDlg::kTemplateId,
    u"Area",
    u"MS Shell Dlg",
    8,
    {186, 28},
    {
        {CAreaDlg::kValue, mfc::ControlKind::kEdit, u"",
         mfc::WS_VISIBLE | mfc::WS_BORDER | mfc::WS_TABSTOP | kValueStyle, {7, 7, 125, 21}},
        {mfc::IDOK, mfc::ControlKind::kDefPushButton, u"OK", mfc::WS_VISIBLE | mfc::WS_TABSTOP, {129, 7, 179, 21}},
    },
    mfc::WS_POPUP | mfc::WS_CAPTION});

}  // namespace

void CAreaDlg::DoDataExchange(mfc::CDataExchange* dx) {
  mfc::CDialog::DoDataExchange(dx);
  // When loading, this fills the box from text_; when saving, the same line reads the box back
  // into text_.
  mfc::DDX_Text(dx, kValue, text_);
}

}  // namespace mirova::viewer
