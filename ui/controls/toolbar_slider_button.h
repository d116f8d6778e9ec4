// Toolbar buttons that host a gradient, date or time slider: every setting kept in the button, so it can be copied, stored and placed on another bar.
#pragma once

#include <cstdint>
#include <vector>

#include "common/utils/ustring.h"
#include "ui/controls/gradient_slider_ctrl.h"
#include "ui/framework/mfc_tool_bar.h"

namespace mirova::controls {

// The background a hosted slider is painted on.
struct SolidBrush {
  COLORREF color = 0;
};

// The slider exists while the button sits on a bar window: it is made in
// OnChangeParentWnd and goes when the button leaves the bar or goes itself.
// Settings made before then are kept and applied when it is made. Stored
// form, after the button's own: id, rectangle (left, top, right, bottom),
// style, range minimum and maximum, position (32 bits each), the channel,
// start, end and selection colours each as a flag byte and 32 bits, the
// stop count and the stops (32 bits each).
class CToolBarGradientSliderButton : public mfc::CMFCToolBarButton {
  MIROVA_DECLARE_DYNCREATE(CToolBarGradientSliderButton)
 public:
  CToolBarGradientSliderButton();
  explicit CToolBarGradientSliderButton(uint32_t id);
  ~CToolBarGradientSliderButton() override;

  void CopyFrom(const mfc::CMFCToolBarButton& source) override;
  void Serialize(mfc::CArchive& archive) override;
  void OnDraw(mfc::CDC* dc, const mfc::CRect& rect, bool horizontal, bool customizeMode, bool highlight) override;
  mfc::CSize OnCalculateSize(mfc::CDC* dc, const mfc::CSize& defaultSize, bool horizontal) override;
  void OnChangeParentWnd(mfc::CWnd* parent) override;
  void OnMove() override;
  void OnSize(int width) override;
  mfc::HWND GetHwnd() override;
  bool OnAddToCustomizePage() override;
  void* OnCtlColor(mfc::CDC* dc, uint32_t ctlColor) override;
  bool HaveHotBorder() const override;
  void SetStyle(uint32_t style) override;
  void EnableWindow(bool enable = true) override;
  bool IsWindowVisible() override;
  bool IsOwnerOf(mfc::HWND window) override;
  bool HasFocus() const override;
  bool OnUpdateToolTip(mfc::CWnd* descendant, int index, mfc::CToolTipCtrl& tip, utils::mirova_ustring& text) override;
  // A new slider of the button's kind, its window made (or not: then it
  // stays without one) with toolbar style.
  virtual CGradientSliderCtrl* CreateSlider(uint32_t style, const mfc::CRect& rect, mfc::CWnd* parent, uint32_t id);

  bool SetCtrlInfo(uint32_t id, const mfc::CRect& rect, uint32_t style);
  void SetRange(int min, int max);
  void SetPos(int pos);
  // From the slider; 0 without one.
  int GetPos() const;
  int GetRangeMin() const;
  int GetRangeMax() const;
  void InvalidateSlider(bool erase = true);
  void SetChannelColor(COLORREF color);
  void SetStartColor(COLORREF color);
  void SetEndColor(COLORREF color);
  void SetSelectionColor(COLORREF color);
  void SetColorStops(const std::vector<COLORREF>& stops);
  // The slider's colours; the stored ones while there is no slider.
  COLORREF GetStartColor() const;
  COLORREF GetEndColor() const;
  COLORREF GetSelectionColor() const;
  CGradientSliderCtrl* GetSlider() const { return m_pSlider; }

  uint32_t m_nCtrlID = 0;
  mfc::CRect m_rectCtrl;
  uint32_t m_dwCtrlStyle = 0;
  bool m_bChannelColor = false;
  COLORREF m_clrChannel = 0;
  bool m_bStartColor = false;
  COLORREF m_clrStart = 0;
  bool m_bEndColor = false;
  COLORREF m_clrEnd = 0;
  bool m_bSelectionColor = false;
  COLORREF m_clrSelection = 0;
  std::vector<COLORREF> m_colorStops;
  int32_t m_nRangeMin = 0;
  int32_t m_nRangeMax = 0;
  int32_t m_nPos = 0;
  CGradientSliderCtrl* m_pSlider = nullptr;
  COLORREF m_clrFace;
  SolidBrush m_hbrFace;

 protected:
  // The slider at the button's place on a horizontal bar, centred in the row.
  void Reposition();
  void DestroySlider();
  bool HasSliderWindow() const { return m_pSlider != nullptr && m_pSlider->m_hWnd != nullptr; }
};

// Stored form, after the gradient button's: the labels and the font name
// (texts), the day count and the day (32 bits each), the hemisphere flag (a byte).
class CToolBarDateSliderButton : public CToolBarGradientSliderButton {
  MIROVA_DECLARE_DYNCREATE(CToolBarDateSliderButton)
 public:
  CToolBarDateSliderButton() = default;
  // The command joins the protected ones.
  explicit CToolBarDateSliderButton(uint32_t id);

  void CopyFrom(const mfc::CMFCToolBarButton& source) override;
  void Serialize(mfc::CArchive& archive) override;
  void OnChangeParentWnd(mfc::CWnd* parent) override;
  CGradientSliderCtrl* CreateSlider(uint32_t style, const mfc::CRect& rect, mfc::CWnd* parent, uint32_t id) override;
  virtual void DrawLabels(DrawContext& dc);

  void SetDateInfo(int days, int day, bool northernHemisphere);
  void SetFontAndLabels(const utils::mirova_ustring& fontName, const utils::mirova_ustring& labels);
  CDateSliderCtrl* GetDateSlider() const { return dynamic_cast<CDateSliderCtrl*>(m_pSlider); }

  utils::mirova_ustring m_strLabels;
  utils::mirova_ustring m_strFontName;
  int32_t m_nDays = 0;
  int32_t m_nDay = 0;
  bool m_bNorthernHemisphere = true;
};

// Stored form, after the gradient button's: the left, middle, right and noon labels (texts).
class CToolBarTimeSliderButton : public CToolBarGradientSliderButton {
  MIROVA_DECLARE_DYNCREATE(CToolBarTimeSliderButton)
 public:
  CToolBarTimeSliderButton() = default;
  explicit CToolBarTimeSliderButton(uint32_t id);

  void CopyFrom(const mfc::CMFCToolBarButton& source) override;
  void Serialize(mfc::CArchive& archive) override;
  void OnChangeParentWnd(mfc::CWnd* parent) override;
  CGradientSliderCtrl* CreateSlider(uint32_t style, const mfc::CRect& rect, mfc::CWnd* parent, uint32_t id) override;
  virtual void DrawLabels(DrawContext& dc);

  void SetLeftLabel(const utils::mirova_ustring& text);
  void SetMiddleLabel(const utils::mirova_ustring& text);
  void SetRightLabel(const utils::mirova_ustring& text);
  // The slider's middle label through its set-up.
  void SetNoonLabel(const utils::mirova_ustring& text);
  // The slider's labels only; the button keeps its texts.
  void ClearLabels();
  CTimeSliderCtrl* GetTimeSlider() const { return dynamic_cast<CTimeSliderCtrl*>(m_pSlider); }

  utils::mirova_ustring m_strLeftLabel;
  utils::mirova_ustring m_strMiddleLabel;
  utils::mirova_ustring m_strRightLabel;
  utils::mirova_ustring m_strNoonLabel;
};

}  // namespace mirova::controls
