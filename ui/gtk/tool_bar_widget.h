// A frame's toolbar on the GTK backend: a GtkToolbar row above the client area or a column to its left.
#pragma once

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "common/utils/ustring.h"
#include "ui/framework/window_types.h"
#include "ui/gtk/rgba_image.h"

typedef struct _GtkWidget GtkWidget;
typedef struct _GdkPixbuf GdkPixbuf;

namespace mirova::mfc {
class CCmdTarget;
}

namespace mirova::gtk {

// The four image sets all toolbars share: normal, disabled, large, large disabled.
class ToolBarImages {
 public:
  enum Set { kSmall, kSmallDisabled, kLarge, kLargeDisabled };
  static ToolBarImages& Shared();
  ~ToolBarImages();

  // One picture into each set; answers the index, the same in all four, or
  // -1 (adding nothing) when a picture is missing.
  int Add(const RgbaImage& small, const RgbaImage& smallDisabled, const RgbaImage& large,
          const RgbaImage& largeDisabled);
  int Count() const { return static_cast<int>(sets_[kSmall].size()); }
  // Not owned; null outside the sets.
  GdkPixbuf* Get(Set set, int index) const;

 private:
  std::vector<GdkPixbuf*> sets_[4];
};

struct ToolBarButton {
  uint32_t id = 0;  // 0: a separator
  int image = -1;   // index in the shared image sets; -1: none
  // "prompt\ntooltip": the status bar's prompt and the tooltip; without a
  // line break the text is both.
  utils::mirova_ustring text;
  bool checkable = false;
};

class ToolBarWidget {
 public:
  enum Placement { kTopRow, kLeftColumn };

  // The bar joins the frame (a top-level window of the GTK backend) and has
  // its buttons' states brought up to date by the backend's idle work.
  ToolBarWidget(mfc::HWND frame, Placement placement);
  ~ToolBarWidget();
  ToolBarWidget(const ToolBarWidget&) = delete;
  ToolBarWidget& operator=(const ToolBarWidget&) = delete;

  // Buttons without a picture show their prompt as a label, which an update
  // handler's SetText replaces.
  void SetButtons(const std::vector<ToolBarButton>& buttons);
  // Clicks go to this window in place of the frame.
  void SetCommandWindow(mfc::HWND window) { commandWindow_ = window; }
  // A widget in place of the button with the id (a slider, a combo box);
  // false when no such button exists.
  bool HostWidget(uint32_t id, GtkWidget* widget);

  void Show(bool visible);
  bool IsVisible() const;
  void SetLargeIcons(bool large);
  bool HasLargeIcons() const { return large_; }

  // Each button's enabled and check state from the target's update handlers
  // (disabled when nothing takes the command); the frame when null.
  void UpdateCommandStates(mfc::CCmdTarget* target = nullptr);
  // Called with a button's prompt while the pointer is over it, and with an
  // empty text when it leaves.
  void SetPromptHandler(std::function<void(const utils::mirova_ustring&)> handler) { prompt_ = std::move(handler); }

  GtkWidget* GetWidget() const { return toolbar_; }
  // The tool item of a button; null for an unknown id.
  GtkWidget* GetItem(uint32_t id) const;

  // The prompt and the tooltip of a button text.
  static std::pair<utils::mirova_ustring, utils::mirova_ustring> SplitText(const utils::mirova_ustring& text);

 private:
  friend struct ToolBarSignals;
  struct Entry {
    ToolBarButton button;
    GtkWidget* item = nullptr;
    GtkWidget* image = nullptr;
    bool enabled = true;
  };
  void ApplyImage(Entry& entry);

  mfc::HWND frame_;
  mfc::HWND commandWindow_ = nullptr;
  GtkWidget* toolbar_ = nullptr;
  std::vector<Entry> entries_;
  bool large_ = false;
  bool updating_ = false;
  std::function<void(const utils::mirova_ustring&)> prompt_;
};

}  // namespace mirova::gtk
