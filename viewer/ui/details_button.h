// The two-state button of the settings panels that shows or hides their
// secondary rows: its picture and tooltip follow the state.
#pragma once

#include "common/utils/ustring.h"
#include "viewer/app/svg_button.h"

namespace mirova::viewer {

class CDetailsButton : public CSVGFlatButton {
 public:
  static constexpr int kDetailsHidden = 0;
  static constexpr int kDetailsShown = 1;

  CDetailsButton();

  // Any non-zero state counts as shown. The text goes, so the picture alone
  // tells the state; the picture needs the window, the state does not.
  virtual void SetDetailsShown(int state);

  void MarkDetailsShown() { SetDetailsShown(kDetailsShown); }
  void MarkDetailsHidden() { SetDetailsShown(kDetailsHidden); }
  int GetState() const { return state_; }
  const utils::mirova_ustring& GetToolTipText() const { return toolTips_[state_]; }
  const utils::mirova_ustring& GetImageName(int state) const { return images_[state != 0 ? 1 : 0]; }

  // For the hidden state first, then the shown one. Tips apply at once, a
  // picture with the next SetDetailsShown.
  void SetImageNames(const utils::mirova_ustring& hiddenImage, const utils::mirova_ustring& shownImage);
  void SetToolTipTexts(const utils::mirova_ustring& hiddenText, const utils::mirova_ustring& shownText);

 private:
  int state_ = kDetailsHidden;
  utils::mirova_ustring images_[2];
  utils::mirova_ustring toolTips_[2];
};

}  // namespace mirova::viewer
