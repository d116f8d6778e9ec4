// A one-line link: the caption in the parent's font, underlined and blue; a click on the text opens the URL.
#pragma once

#include "ui/controls/draw/draw_context.h"
#include "ui/controls/static_styles.h"
#include "ui/framework/controls.h"

namespace mirova::controls {

// The caption's extent is measured when first needed (painting, a mouse
// move or press) and forgotten by SetCaption; while it is unknown no point
// hits the text. Made as a plain window (not the toolkit's label), it paints
// itself and gets the clicks.
class CHyperlinkStatic : public mfc::CStatic {
 public:
  static constexpr COLORREF kLinkColor = 0xFF0000;  // blue

  void SetUrl(const utils::mirova_ustring& url) { url_ = url; }
  const utils::mirova_ustring& GetUrl() const { return url_; }
  // No repaint: the new caption shows at the next paint.
  void SetCaption(const utils::mirova_ustring& caption);
  const utils::mirova_ustring& GetCaption() const { return caption_; }
  // Through the checked opener: web and mail addresses and existing files only.
  virtual bool OpenUrl();
  virtual bool HitText(mfc::CPoint point) const;
  // The parent's font (the dialog font: our windows carry none) underlined.
  void CreateLinkFont();
  bool IsExtentKnown() const { return extentKnown_; }
  uint32_t GetStaticStyle() const { return GetStyle(); }

  void Paint(mfc::CDC* dc);

 protected:
  int OnCreate(mfc::CREATESTRUCT* cs) override;
  void OnPaint() override;
  void OnMouseMove(uint32_t flags, mfc::CPoint point) override;
  void OnMouseLeave() override;
  void OnLButtonDown(uint32_t flags, mfc::CPoint point) override;

 private:
  void ComputeExtent();

  utils::mirova_ustring caption_;
  utils::mirova_ustring url_;
  LogFontW linkFont_;
  mfc::CSize extent_;
  bool fontCreated_ = false;
  bool mouseTracked_ = false;
  bool extentKnown_ = false;
};

}  // namespace mirova::controls
