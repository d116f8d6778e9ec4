// The print preview's view: the framework's preview with the toolbar's
// texts in the user's language.
#pragma once

#include "ui/framework/printing.h"

class CLangPreviewView : public mirova::mfc::CPreviewView {
  MIROVA_DECLARE_DYNCREATE(CLangPreviewView)
  MIROVA_DECLARE_MESSAGE_MAP()
 public:
  CLangPreviewView() = default;

  // Activated, each button of the bar gets its localised text; the
  // framework's own activation is left out.
  void OnActivateView(bool activate, mirova::mfc::CView* activateView, mirova::mfc::CView* deactiveView) override;
  // The framework's update, then the text of the choice it offers.
  void OnUpdateNumPageChange(mirova::mfc::CCmdUI* cmdUI);
};
