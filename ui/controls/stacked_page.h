// A page of a stacked dialog: a child dialog from its own template that Enter and Escape do not close, with control tooltips and hooks for its dialog's model and visibility.
#pragma once

#include <cstdint>

#include "common/utils/ustring.h"
#include "ui/framework/dialog.h"

class CVellomarModel;

namespace mirova::controls {

class CStackedPage : public mfc::CDialog {
 public:
  CStackedPage(uint32_t templateId, mfc::CWnd* parent);

  uint32_t GetTemplateId() const { return templateId_; }
  int32_t GetModified() const { return modified_; }

  virtual void GetTooltipText(utils::mirova_ustring& text, uint32_t id) const;
  virtual void OnPageShown() {}
  virtual void OnPageHidden() {}
  virtual bool Apply();
  virtual void OnDialogDeactivated() {}
  virtual void SetModified(int32_t modified) { modified_ = modified; }
  virtual void OnParentShow(bool show) { (void)show; }
  virtual void UpdateFromModel(CVellomarModel* model) { (void)model; }

  // Also gives the page WS_EX_CONTROLPARENT: the Tab order enters it.
  bool OnInitDialog() override;
  // Enter and Escape inside a page close nothing.
  void OnOK() override {}
  void OnCancel() override {}
  // Escape is the holding dialog's (it hides it): the page lets it pass on
  // up to it, unless an edit of the page that takes typing has the focus.
  // Enter passes on up too in a page without a default button of its own.
  bool PreTranslateMessage(mfc::MSG* msg) override;

 protected:
  bool OnNotify(mfc::WPARAM wParam, mfc::LPARAM lParam, mfc::LRESULT* result) override;

 private:
  uint32_t templateId_;
  int32_t modified_ = 0;
};

}  // namespace mirova::controls
