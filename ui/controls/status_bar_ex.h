// The main window's status bar base: a background colour per pane, flat panes with thin edges, texts and a size grip.
#pragma once

#include <cstdint>
#include <vector>

#include "ui/controls/draw/draw_context.h"
#include "ui/framework/mfc_status_bar.h"

namespace mirova::controls {

class CStatusBarEx : public mfc::CMFCStatusBar {
 public:
  // New pane colours, all the button face, then the indicators.
  virtual bool SetPanes(const uint32_t* ids, int count);
  // Ignored outside the panes SetPanes made.
  virtual void SetPaneBackground(int index, COLORREF color);
  // The button face outside the panes SetPanes made.
  virtual COLORREF GetPaneBackground(int index) const;
  // Every pane's text from pane 1 on, then pane 0's, made empty.
  virtual void ClearPaneTexts();

  void SetFont(const LogFontW& font) { font_ = font; }
  const LogFontW& GetFont() const { return font_; }
  // The whole bar drawn on the context, over its clip box; the GTK widget
  // calls it from its "draw".
  void Paint(mfc::CDC* dc);

 protected:
  void OnPaint() override;
  // The parent's placement says maximised.
  virtual bool IsParentMaximized() const;

 private:
  std::vector<COLORREF> paneColors_;
  LogFontW font_ = GetDefaultGuiFont();
};

}  // namespace mirova::controls
