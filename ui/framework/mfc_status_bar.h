// A window's status bar as a row of panes: indicator ids, styles, widths, texts and the rectangles they take.
#pragma once

#include <cstdint>
#include <vector>

#include "common/utils/ustring.h"
#include "ui/framework/wnd.h"

namespace mirova::mfc {

inline constexpr uint32_t SBPS_NORMAL = 0x0000;
inline constexpr uint32_t SBPS_NOBORDERS = 0x0100;
inline constexpr uint32_t SBPS_POPOUT = 0x0200;
inline constexpr uint32_t SBPS_DISABLED = 0x04000000;
inline constexpr uint32_t SBPS_STRETCH = 0x08000000;

// Panes sit left to right from the bar's left edge, kPaneGap apart, from
// kPaneTop to the bar's bottom; stretching panes share what the fixed ones
// and the size grip's corner leave.
class CMFCStatusBar : public CWnd {
 public:
  static constexpr int kPaneGap = 2;
  static constexpr int kPaneTop = 2;
  static constexpr int kGripWidth = 16;
  static constexpr int kDefaultPaneWidth = 100;

  // Panes with these ids, no text, SBPS_NORMAL, the default width; the first
  // stretches. False for a null array with a positive count or a negative count.
  bool SetIndicators(const uint32_t* ids, int count);
  int GetCount() const { return static_cast<int>(panes_.size()); }
  // −1 for an id no pane has.
  int CommandToIndex(uint32_t id) const;
  uint32_t GetItemID(int index) const;

  // Each setter ignores an index outside the bar; getters answer 0 or empty.
  void SetPaneInfo(int index, uint32_t id, uint32_t style, int width);
  void SetPaneStyle(int index, uint32_t style);
  uint32_t GetPaneStyle(int index) const;
  void SetPaneWidth(int index, int width);
  bool SetPaneText(int index, const utils::mirova_ustring& text, bool update = true);
  utils::mirova_ustring GetPaneText(int index) const;
  // An empty rectangle outside the bar.
  void GetItemRect(int index, CRect* rect) const;

 private:
  struct Pane {
    uint32_t id = 0;
    uint32_t style = SBPS_NORMAL;
    int width = kDefaultPaneWidth;
    utils::mirova_ustring text;
  };
  bool Valid(int index) const { return index >= 0 && index < GetCount(); }
  std::vector<Pane> panes_;
};

}  // namespace mirova::mfc
