// Moving values between a dialog's controls and its members, with range checks that tell the user.
#pragma once

#include <cstdint>

#include "common/utils/ustring.h"
#include "ui/framework/window_types.h"

namespace mirova::mfc {

class CWnd;

class CDataExchange {
 public:
  CDataExchange(CWnd* dialog, bool saveAndValidate) : m_bSaveAndValidate(saveAndValidate), m_pDlgWnd(dialog) {}

  // The control about to be exchanged; null when the dialog has none of that id.
  HWND PrepareCtrl(uint32_t id);
  HWND PrepareEditCtrl(uint32_t id);
  // Gives the focus back to the last control and throws the user exception
  // (CUserException*) that UpdateData catches.
  [[noreturn]] void Fail();

  bool m_bSaveAndValidate;
  CWnd* m_pDlgWnd;
  uint32_t m_idLastControl = 0;
  bool m_bEditLastControl = false;
};

// Text. Saving an int or double that does not parse as a whole tells the
// user and fails; loading writes the value (doubles with 15 significant digits).
void DDX_Text(CDataExchange* dx, uint32_t id, utils::mirova_ustring& value);
void DDX_Text(CDataExchange* dx, uint32_t id, int& value);
void DDX_Text(CDataExchange* dx, uint32_t id, double& value);
// A check box: 0, 1 or 2.
void DDX_Check(CDataExchange* dx, uint32_t id, int& value);
// A group of radio buttons starting at `id` (which has WS_GROUP) up to the
// next WS_GROUP control: the index of the checked one, -1 for none.
void DDX_Radio(CDataExchange* dx, uint32_t id, int& value);
// A combo box's selected index, -1 for none.
void DDX_CBIndex(CDataExchange* dx, uint32_t id, int& value);

// Checked when saving only: out of range tells the user once and fails.
void DDV_MinMaxInt(CDataExchange* dx, int value, int minValue, int maxValue);
void DDV_MinMaxDouble(CDataExchange* dx, double value, double minValue, double maxValue);
// Saving: longer text fails; loading: limits the edit control to `count` characters.
void DDV_MaxChars(CDataExchange* dx, const utils::mirova_ustring& value, int count);

}  // namespace mirova::mfc
