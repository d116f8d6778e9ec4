// Message boxes: the button and icon styles, the answers, and the service that shows them.
#pragma once

#include <cstdint>

#include "common/utils/ustring.h"

namespace mirova::mfc {

class CWnd;

inline constexpr uint32_t MB_OK = 0x0000;
inline constexpr uint32_t MB_OKCANCEL = 0x0001;
inline constexpr uint32_t MB_ABORTRETRYIGNORE = 0x0002;
inline constexpr uint32_t MB_YESNOCANCEL = 0x0003;
inline constexpr uint32_t MB_YESNO = 0x0004;
inline constexpr uint32_t MB_RETRYCANCEL = 0x0005;
inline constexpr uint32_t MB_TYPEMASK = 0x000F;
inline constexpr uint32_t MB_ICONERROR = 0x0010;
inline constexpr uint32_t MB_ICONSTOP = MB_ICONERROR;
inline constexpr uint32_t MB_ICONHAND = MB_ICONERROR;
inline constexpr uint32_t MB_ICONQUESTION = 0x0020;
inline constexpr uint32_t MB_ICONWARNING = 0x0030;
inline constexpr uint32_t MB_ICONEXCLAMATION = MB_ICONWARNING;
inline constexpr uint32_t MB_ICONINFORMATION = 0x0040;
inline constexpr uint32_t MB_ICONASTERISK = MB_ICONINFORMATION;
inline constexpr uint32_t MB_ICONMASK = 0x00F0;
inline constexpr uint32_t MB_DEFBUTTON1 = 0x0000;
inline constexpr uint32_t MB_DEFBUTTON2 = 0x0100;
inline constexpr uint32_t MB_DEFBUTTON3 = 0x0200;
inline constexpr uint32_t MB_DEFMASK = 0x0F00;
inline constexpr uint32_t MB_APPLMODAL = 0x0000;
inline constexpr uint32_t MB_SYSTEMMODAL = 0x1000;
inline constexpr uint32_t MB_TASKMODAL = 0x2000;
inline constexpr uint32_t MB_SETFOREGROUND = 0x10000;
inline constexpr uint32_t MB_TOPMOST = 0x40000;

inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDABORT = 3;
inline constexpr int IDRETRY = 4;
inline constexpr int IDIGNORE = 5;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

// Shows one box and answers the pressed button's id (0 when it could not be shown).
class IMessageBoxService {
 public:
  virtual ~IMessageBoxService() = default;
  virtual int ShowMessageBox(CWnd* owner, const utils::mirova_ustring& text, const utils::mirova_ustring& caption,
                             uint32_t type) = 0;
};

// The process-wide service (null until one is registered); answers the previous.
IMessageBoxService* AfxSetMessageBoxService(IMessageBoxService* service);
IMessageBoxService* AfxGetMessageBoxService();

// The buttons a box type shows, in order, and the default one.
int MessageBoxButtons(uint32_t type, int buttons[3]);
int MessageBoxDefaultButton(uint32_t type);

// Captioned with the application's name, owned by the main window. 0 without a service.
int AfxMessageBox(const utils::mirova_ustring& text, uint32_t type = MB_OK, uint32_t helpId = 0);
// 0 without a service.
int MessageBox(CWnd* owner, const utils::mirova_ustring& text, const utils::mirova_ustring& caption,
               uint32_t type = MB_OK);

}  // namespace mirova::mfc
