// frontkit's message box: a caption, a message, up to three buttons with the caller's texts and the library's icon.
#pragma once

#include <cstdint>

#include "common/utils/ustring.h"
#include "ui/framework/dialog.h"

namespace mirova::ui {

using utils::mirova_ustring;

class MessageBox3Dlg : public mfc::CDialog {
  MIROVA_DECLARE_MESSAGE_MAP()
 public:
  static constexpr uint32_t IDD = 1004;
  static constexpr uint32_t kMessageId = 1101;
  static constexpr uint32_t kButton1Id = 1102;
  static constexpr uint32_t kButton2Id = 1103;
  static constexpr uint32_t kButton3Id = 1104;
  static constexpr uint32_t kIconId = 1110;
  static constexpr int kIconSize = 48;

  // An empty button text hides that button. Without a parent the box is
  // owned by the host's main window, or by none when that is not set.
  MessageBox3Dlg(const mirova_ustring& caption, const mirova_ustring& message, const mirova_ustring& text1,
                 const mirova_ustring& text2, const mirova_ustring& text3, mfc::CWnd* parent = nullptr);
  ~MessageBox3Dlg() override;

  bool OnInitDialog() override;

  mirova_ustring caption;
  mirova_ustring message;
  mirova_ustring button1Text, button2Text, button3Text;
  // -1 until a button ends the box; then 1, 2 or 3 from left to right.
  int pressedButton = -1;

 protected:
  void OnButton1();
  void OnButton2();
  void OnButton3();

 private:
  void Press(int button);

  void* icon_ = nullptr;  // the icon's cairo image surface, or null
};

}  // namespace mirova::ui
