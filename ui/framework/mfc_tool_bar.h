// A window's toolbar as a row of button objects: buttons created by run-time class, copied, placed and saved with the bar's state; the image lists all toolbars share.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "common/utils/mfc/object.h"
#include "common/utils/ustring.h"
#include "ui/framework/dockable_pane.h"  // the alignment bits bars and panes share
#include "ui/framework/wnd.h"

typedef struct _cairo_surface cairo_surface_t;

namespace mirova::mfc {

class CArchive;
class CMFCToolBar;
class CToolTipCtrl;

// Button styles.
inline constexpr uint32_t TBBS_BUTTON = 0x0000;
inline constexpr uint32_t TBBS_SEPARATOR = 0x0001;
inline constexpr uint32_t TBBS_CHECKBOX = 0x0002;
inline constexpr uint32_t TBBS_PRESSED = 0x0200;
inline constexpr uint32_t TBBS_DISABLED = 0x0400;
inline constexpr uint32_t TBBS_CHECKED = 0x0800;

// Bar styles: where the bar docks and how it behaves.
inline constexpr uint32_t CBRS_BORDER_TOP = 0x0800;
inline constexpr uint32_t CBRS_TOP = CBRS_ALIGN_TOP | CBRS_BORDER_TOP;  // 0x2800
inline constexpr uint32_t CBRS_ORIENT_VERT = 0x5000;  // CBRS_ALIGN_LEFT | CBRS_ALIGN_RIGHT
inline constexpr uint32_t CBRS_GRIPPER = 0x00400000;
inline constexpr uint32_t CBRS_TOOLTIPS = 0x0010;
inline constexpr uint32_t CBRS_FLYBY = 0x0020;
inline constexpr uint32_t CBRS_SIZE_DYNAMIC = 0x0040;
inline constexpr uint32_t TBSTYLE_FLAT = 0x0800;

// One shared list of pictures; each keeps a reference to the surfaces it is given.
class CMFCToolBarImages {
 public:
  CMFCToolBarImages() = default;
  ~CMFCToolBarImages();
  CMFCToolBarImages(const CMFCToolBarImages&) = delete;
  CMFCToolBarImages& operator=(const CMFCToolBarImages&) = delete;

  // Answers the new index; −1 (adding nothing) for a null picture.
  int AddImage(cairo_surface_t* image);
  int GetCount() const { return static_cast<int>(images_.size()); }
  // Not owned; null outside the list.
  cairo_surface_t* GetImage(int index) const;
  CSize GetImageSize() const { return size_; }
  void SetImageSize(CSize size) { size_ = size; }
  void Clear();

 private:
  std::vector<cairo_surface_t*> images_;
  CSize size_{16, 16};
};

// A command's place on a toolbar. The base draws nothing of its own; the
// toolbar measures it with OnCalculateSize and tells it of its new place
// (OnMove) and of a new bar (OnChangeParentWnd). Stored form, after the
// object's class: id, style and image (32 bits each), the text, the
// visible flag (one byte).
class CMFCToolBarButton : public CObject {
  MIROVA_DECLARE_DYNCREATE(CMFCToolBarButton)
 public:
  CMFCToolBarButton() = default;
  CMFCToolBarButton(uint32_t id, int image, const utils::mirova_ustring& text = {});
  ~CMFCToolBarButton() override = default;
  CMFCToolBarButton(const CMFCToolBarButton&) = delete;
  CMFCToolBarButton& operator=(const CMFCToolBarButton&) = delete;

  virtual void CopyFrom(const CMFCToolBarButton& source);
  void Serialize(CArchive& archive) override;

  virtual void OnDraw(CDC* dc, const CRect& rect, bool horizontal, bool customizeMode, bool highlight);
  // A separator: kSeparatorWidth across the bar; a button: the default size.
  virtual CSize OnCalculateSize(CDC* dc, const CSize& defaultSize, bool horizontal);
  virtual void OnChangeParentWnd(CWnd* parent);
  virtual void OnMove() {}
  virtual void OnSize(int width) { m_rect.right = m_rect.left + width; }
  virtual void OnShow(bool show) { (void)show; }
  virtual HWND GetHwnd() { return nullptr; }
  virtual bool OnAddToCustomizePage() { return false; }
  // The brush (an opaque handle) a hosted control paints its background with; null: the default.
  virtual void* OnCtlColor(CDC* dc, uint32_t ctlColor) {
    (void)dc, (void)ctlColor;
    return nullptr;
  }
  virtual bool HaveHotBorder() const { return true; }
  virtual void SetStyle(uint32_t style) { m_nStyle = style; }
  // The hosted window follows when there is one.
  virtual void EnableWindow(bool enable = true);
  virtual bool IsWindowVisible() { return false; }
  virtual bool IsOwnerOf(HWND window) {
    (void)window;
    return false;
  }
  virtual bool HasFocus() const { return false; }
  virtual bool OnUpdateToolTip(CWnd* descendant, int index, CToolTipCtrl& tip, utils::mirova_ustring& text) {
    (void)descendant, (void)index, (void)tip, (void)text;
    return false;
  }

  bool IsSeparator() const { return (m_nStyle & TBBS_SEPARATOR) != 0; }
  // The place on the bar, in its client coordinates; setting it moves the button.
  void SetRect(const CRect& rect);
  const CRect& Rect() const { return m_rect; }
  CWnd* GetParentWnd() const { return m_pWndParent; }
  // Shown on the bar (a hidden button takes no place).
  bool IsVisible() const { return m_bVisible; }
  void SetVisible(bool visible) { m_bVisible = visible; }
  // Hidden by the bar's own arrangement.
  bool IsHidden() const { return hidden_; }
  void SetHidden(bool hidden) { hidden_ = hidden; }

  static constexpr int kSeparatorWidth = 8;

  uint32_t m_nID = 0;
  uint32_t m_nStyle = TBBS_BUTTON;
  int m_iImage = -1;
  utils::mirova_ustring m_strText;
  bool m_bVisible = true;

 protected:
  CRect m_rect;
  CWnd* m_pWndParent = nullptr;

 private:
  bool hidden_ = false;
};

// A bar of buttons. Without an arrangement of its own a horizontal bar lays
// its visible buttons left to right from (1, 1); a vertical one top to bottom.
class CMFCToolBar : public CWnd {
  MIROVA_DECLARE_DYNCREATE(CMFCToolBar)
 public:
  CMFCToolBar();
  ~CMFCToolBar() override;

  // A child window of the parent; `borders` keep the buttons off its edges.
  virtual bool CreateEx(CWnd* parent, uint32_t ctrlStyle, uint32_t style, const CRect& borders, uint32_t id);
  uint32_t GetBarStyle() const { return barStyle_; }
  bool IsHorizontal() const { return (barStyle_ & CBRS_ORIENT_VERT) == 0; }

  // Plain buttons for the ids, 0 a separator; each takes the command's
  // default image. False for a null array with a positive count.
  virtual bool SetButtons(const uint32_t* ids, int count);
  // A copy of the button (of its own run-time class) at the index (−1: the
  // end); answers the index, or −1 when its class cannot be created.
  int InsertButton(const CMFCToolBarButton& button, int index = -1);
  // Every button of the id becomes a copy of the button; answers how many.
  int ReplaceButton(uint32_t id, const CMFCToolBarButton& button);
  void RemoveAllButtons();
  int GetCount() const { return static_cast<int>(buttons_.size()); }
  CMFCToolBarButton* GetButton(int index) const;
  int CommandToIndex(uint32_t id) const;
  // The buttons of the id on any bar, in creation order.
  static std::vector<CMFCToolBarButton*> GetCommandButtons(uint32_t id);

  // Sizes of all bars: the button slot and the image in it (large images
  // when large icons are on). `extra` is what the look adds to each button.
  CSize GetButtonSize() const;
  CSize GetImageSize() const;
  static void SetSizes(CSize button, CSize image);
  static void SetLargeSizes(CSize button, CSize image);
  static void SetLargeIcons(bool large) { largeIcons_ = large; }
  static bool IsLargeIcons() { return largeIcons_; }
  static CSize GetExtraButtonSize() { return extraSize_; }
  static void SetExtraButtonSize(CSize extra) { extraSize_ = extra; }

  static bool IsCustomizeMode() { return customizing_; }
  static void SetCustomizeMode(bool on) { customizing_ = on; }
  static bool GetShowTooltips() { return showTooltips_; }
  static void SetShowTooltips(bool show) { showTooltips_ = show; }

  // Commands the user may not customise away.
  static void AddProtectedCommand(uint32_t id) { protected_.insert(id); }
  static bool IsCommandProtected(uint32_t id) { return protected_.count(id) != 0; }

  // The four lists shared by all bars, and each command's default image.
  static CMFCToolBarImages& GetImages() { return images_[0]; }
  static CMFCToolBarImages& GetLargeImages() { return images_[1]; }
  static CMFCToolBarImages& GetDisabledImages() { return images_[2]; }
  static CMFCToolBarImages& GetLargeDisabledImages() { return images_[3]; }
  static void SetDefaultCommandImage(uint32_t id, int image) { commandImages_[id] = image; }
  // −1 for a command without one.
  static int GetDefaultCommandImage(uint32_t id);
  // Empties the shared lists, the image table and the protected commands.
  static void ResetShared();

  // The bar's size for its buttons and their places; the bar's own drawing.
  virtual CSize CalcSize(bool vertical);
  virtual void AdjustLocations();
  virtual void DrawButton(CDC* dc, CMFCToolBarButton* button, int index, bool highlight);
  // Every visible button that meets the clip box.
  void Paint(CDC* dc);
  // Sizes the bar to CalcSize and places the buttons.
  virtual void AdjustLayout();
  // Gives the original buttons back; the base has none and answers false.
  virtual bool RestoreOriginalState() { return false; }

  // The buttons, each as an object of its class.
  void Serialize(CArchive& archive) override;
  // The state under the application's profile, section
  // "<profile>-ToolBar-<id>": "Buttons" (the stored form in hex) and
  // "Visible" (1 shown, 0 hidden), which loading applies when it is stored;
  // false without an application or stored buttons.
  virtual bool SaveState(const utils::mirova_ustring& profileName = {}, int index = -1, uint32_t id = 0xFFFFFFFF);
  virtual bool LoadState(const utils::mirova_ustring& profileName = {}, int index = -1, uint32_t id = 0xFFFFFFFF);

  void ShowPane(bool show, bool delay, bool activate);

 protected:
  void OnSize(uint32_t type, int cx, int cy) override;
  void OnPaint() override;
  // Owned buttons, in order.
  std::vector<CMFCToolBarButton*> buttons_;
  CRect borders_;

 private:
  void Adopt(CMFCToolBarButton* button);
  utils::mirova_ustring StateSection(const utils::mirova_ustring& profileName, uint32_t id) const;

  uint32_t barStyle_ = 0;
  static inline bool largeIcons_ = false;
  static inline bool customizing_ = false;
  static inline bool showTooltips_ = true;
  static inline CSize buttonSize_{23, 22};
  static inline CSize imageSize_{16, 15};
  static inline CSize largeButtonSize_{31, 30};
  static inline CSize largeImageSize_{24, 23};
  static inline CSize extraSize_{0, 0};
  static inline std::set<uint32_t> protected_;
  static inline std::map<uint32_t, int> commandImages_;
  static CMFCToolBarImages images_[4];
  static inline std::vector<CMFCToolBar*> bars_;  // every live bar, in creation order
};

}  // namespace mirova::mfc
