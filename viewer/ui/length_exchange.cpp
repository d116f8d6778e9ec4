#include "viewer/ui/length_exchange.h"

#include <cmath>

#include "common/utils/string_table.h"
#include "model/scenes/units_formatters.h"
#include "ui/framework/message_box.h"
#include "ui/framework/wnd.h"

namespace mirova::viewer {

void DDX_Length(mfc::CDataExchange* dx, uint32_t id, double& inches, int32_t format, int32_t precision,
                int32_t unit) {
  // The active model's settings, the defaults without one.
  const utils::LengthFormatter formatter = LengthFormatterFromModel();
  mfc::HWND handle = dx->PrepareEditCtrl(id);
  mfc::CWnd* control = handle != nullptr ? mfc::CWnd::FromHandle(handle) : nullptr;
  if (control == nullptr) return;
  if (!dx->m_bSaveAndValidate) {
    control->SetWindowText(formatter.FormatLengthWith(inches, format, precision, unit));
    return;
  }
  const utils::mirova_ustring text = control->GetWindowText().Left(kMaxLengthTextChars);
  // The parser leaves part-way values behind on failure: the caller's stays as it was.
  double parsed = 0;
  // The parser reads nothing as 0; a field left empty is no length.
  if (text.Trimmed().empty() || !formatter.ParseLengthWith(text, parsed, format, unit) || !std::isfinite(parsed)) {
    mfc::AfxMessageBox(utils::GetString("Invalid length entered."), mfc::MB_OK);
    dx->Fail();
  }
  inches = parsed;
}

}  // namespace mirova::viewer
