// The scene tabs below the main view: a strip of tabs, each carrying a
// scene's tab interface, that follows the model's scene list.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "common/utils/notification_center.h"
#include "common/utils/ustring.h"
#include "ui/framework/wnd.h"

class ITabInfo;
class CVellomarPage;

namespace mirova::controls::gtk {
class TabStripWidget;
}

// The tabs are a model of their own: text, item and highlight per tab, and
// the current selection. On GTK a notebook without page content shows them;
// headless the model alone is the control. Items are not owned.
class CTabBar : public mirova::mfc::CWnd {
 public:
  static constexpr uint32_t kTabControlId = 59402;
  static constexpr int kFixedWidth = 32767;
  // The notification codes the strip sends its parent (the frame, which
  // hands them to the view).
  static constexpr uint32_t kClickCode = static_cast<uint32_t>(-2);          // NM_CLICK
  static constexpr uint32_t kSelChangeCode = static_cast<uint32_t>(-551);    // TCN_SELCHANGE

  CTabBar();
  ~CTabBar() override;

  // A child of the parent with the given id, hidden unless the style says
  // WS_VISIBLE; the bar's alignment bits stay with the pane.
  bool Create(mirova::mfc::CWnd* parent, uint32_t style, uint32_t id);
  uint32_t GetBarStyle() const { return barStyle_; }

  // An index below 0 or past the end appends. The new tab alone is
  // highlighted and becomes the selection. -1 for a null item.
  int InsertItem(ITabInfo* item, int index);
  int FindItem(const ITabInfo* item) const;
  bool DeleteItem(int index);
  void DeleteAllItems();
  int GetItemCount() const { return static_cast<int>(tabs_.size()); }
  int GetCurSel() const { return selected_; }
  // Answers the new index: -1 for a negative index or a tab without an item,
  // `from` when both are equal. The highlight stays on the selected tab.
  int MoveItem(int from, int to);
  // Highlights that tab alone and selects it; -1 (or any index outside the
  // tabs) clears the selection and every highlight.
  void SelectItem(int index);
  // The tab's text from its item's current name; false without an item.
  bool UpdateItemText(int index);

  ITabInfo* GetItem(int index) const;
  mirova::utils::mirova_ustring GetItemText(int index) const;
  bool IsHighlighted(int index) const;
  // The item's tooltip for that tab; empty outside the tabs.
  mirova::utils::mirova_ustring GetTooltipText(int index) const;

  // The strip stretches across its dock side; its height fits a line of
  // the tab font with the control's borders (or the toolkit's tab height
  // when that is more).
  mirova::mfc::CSize CalcFixedSize() const;
  // The narrowest the strip shows its tabs in (with its scroll arrows): 0
  // without the toolkit's strip.
  int GetMinimumWidth() const;

  // A click on a tab (-1: beside the tabs): the tab becomes the selection,
  // then the parent hears the selection change and the click with the tab's
  // item data.
  void OnTabClicked(int index);

 protected:
  int OnCreate(mirova::mfc::CREATESTRUCT* cs) override;
  void OnDestroy() override;
  // The data the click notification carries for an item.
  virtual void* ClickData(ITabInfo* item) const { return item; }

 private:
  struct Tab {
    ITabInfo* item = nullptr;
    mirova::utils::mirova_ustring text;
    bool highlighted = false;
  };
  bool Valid(int index) const { return index >= 0 && index < GetItemCount(); }
  void HighlightOnly(int index);
  // Shows the model on the toolkit's strip, when there is one.
  void Changed();
  void Notify(uint32_t code, void* itemData);

  std::vector<Tab> tabs_;
  int selected_ = -1;
  uint32_t barStyle_ = 0;
  std::unique_ptr<mirova::controls::gtk::TabStripWidget> widget_;
};

// The tab bar of the model's scenes, kept in step through "Page Notification".
class CPageTabs : public CTabBar, public mirova::IObserver {
 public:
  CPageTabs() = default;
  ~CPageTabs() override;

  // The bar, then the registration for the scene notices.
  bool Create(mirova::mfc::CWnd* parent, uint32_t style, uint32_t id);
  // The scene's tab at its place in its model's scene list; -1 for null.
  int AddPage(CVellomarPage* page);
  void OnNotification(const char* name, void* data) override;

 protected:
  // The view reads the scene back from the click as an entity.
  void* ClickData(ITabInfo* item) const override;

 private:
  bool registered_ = false;
};
