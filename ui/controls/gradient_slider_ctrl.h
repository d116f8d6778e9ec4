// Sliders that draw their own channel: a two-colour or multi-stop gradient with a 3D border, a selection band, a narrow thumb, and date or time labels.
#pragma once

#include <cstdint>
#include <vector>

#include "common/utils/ustring.h"
#include "ui/controls/draw/draw_context.h"
#include "ui/controls/trackbar.h"

namespace mirova::controls {

// A one-pixel solid pen; `created` while it holds a colour.
struct SolidPen {
  COLORREF color = 0;
  bool created = false;
};

// Draws in the trackbar's custom-draw notification: the channel (fill,
// border, selection band and, in toolbar style, the labels), the thumb bar
// and the labels in place of the tick marks. A left click moves the thumb
// to the pointer and tells the parent WM_HSCROLL with SB_ENDSCROLL.
class CGradientSliderCtrl : public Trackbar {
  MIROVA_DECLARE_MESSAGE_MAP()

 public:
  CGradientSliderCtrl();
  ~CGradientSliderCtrl() override;

  void SetChannelColor(COLORREF color);
  void SetStartColor(COLORREF color);
  void SetEndColor(COLORREF color);
  // Redraws at once.
  void SetSelectionColor(COLORREF color);
  void SetColorStops(const std::vector<COLORREF>& stops);
  // Scaled for the screen's resolution.
  void SetThumbWidth(int width);
  COLORREF GetStartColor() const { return m_clrStart; }
  COLORREF GetEndColor() const { return m_clrEnd; }
  COLORREF GetSelectionColor() const { return m_clrSelection; }
  bool IsVertical() const { return IsVerticalStyle(); }
  void UpdateSysColors();
  void CreatePens();
  void DeletePens();

  virtual void GetThumbRect(mfc::CRect* rect) const;
  virtual void GetChannelRect(mfc::CRect* rect) const;
  virtual mfc::LRESULT DrawChannel(DrawContext& dc, const mfc::CRect& rect, bool horizontal);
  virtual void DrawThumbText(DrawContext& dc);
  virtual utils::mirova_ustring GetThumbText();
  virtual mfc::LRESULT DrawTics(DrawContext& dc);
  virtual mfc::LRESULT DrawThumb(DrawContext& dc);
  virtual void DrawMultiGradient(DrawContext& dc, const mfc::CRect& rect, const std::vector<COLORREF>& stops);
  virtual void DrawGradient(DrawContext& dc, const mfc::CRect& rect, COLORREF from, COLORREF to, bool horizontal);

  SolidPen m_penDark;
  SolidPen m_penShadow;
  SolidPen m_penHighlight;
  SolidPen m_penFace;
  COLORREF m_clrSelection;
  COLORREF m_clrStart;
  COLORREF m_clrEnd;
  COLORREF m_clrDark = 0;
  COLORREF m_clrShadow = 0;
  COLORREF m_clrHighlight = 0;
  COLORREF m_clrFace = 0;
  std::vector<COLORREF> m_colorStops;
  bool m_bToolBarStyle = false;
  int32_t m_nThumbWidth = 0;
  bool m_bGradientWhenDisabled = false;

 protected:
  void OnCustomDraw(mfc::NMHDR* header, mfc::LRESULT* result);
  void OnLButtonDown(uint32_t flags, mfc::CPoint point) override;

  // The font of the labels: the face, ScaleForDpi(12) high, normal weight.
  static LogFontW LabelFont(const utils::mirova_ustring& face);
  // The labels' colours as the enabled state asks; the previous ones are
  // put back when it goes.
  class LabelColors {
   public:
    LabelColors(CGradientSliderCtrl& slider, DrawContext& dc);
    ~LabelColors();

   private:
    DrawContext& dc_;
    COLORREF text_;
    int mode_;
    LogFontW font_;
  };
  // The top of the label row under the channel.
  int LabelTop(const mfc::CRect& channel) const;
};

class CDateSliderCtrl : public CGradientSliderCtrl {
 public:
  CDateSliderCtrl();
  // The days as the range, the day as the position, a page of 30 and the
  // stops of the seasons; `northern` has no effect.
  void InitDateSlider(int days, int day, bool northern);
  void SetFontAndLabels(const utils::mirova_ustring& fontName, const utils::mirova_ustring& labels);
  mfc::LRESULT DrawTics(DrawContext& dc) override;

  utils::mirova_ustring m_strFontName;
  utils::mirova_ustring m_strLabels;
};

class CTimeSliderCtrl : public CGradientSliderCtrl {
 public:
  CTimeSliderCtrl();
  void InitTimeSlider(const utils::mirova_ustring& middleLabel);
  void SetLeftLabel(const utils::mirova_ustring& text);
  void SetMiddleLabel(const utils::mirova_ustring& text);
  void SetRightLabel(const utils::mirova_ustring& text);
  void ClearLabels();
  mfc::LRESULT DrawTics(DrawContext& dc) override;

  utils::mirova_ustring m_strLeftLabel;
  utils::mirova_ustring m_strMiddleLabel;
  utils::mirova_ustring m_strRightLabel;
};

// The pieces between commas, empty ones kept.
std::vector<utils::mirova_ustring> SplitLabels(const utils::mirova_ustring& labels);

}  // namespace mirova::controls
