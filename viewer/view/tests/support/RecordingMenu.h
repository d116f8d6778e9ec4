// A menu that records what is added to it, as a platform menu would hold it:
// items with their command ids, texts, flags and keys, separators and
// sub-menus. Destroy does what the destruction of a platform menu does: every
// item of the routed range, sub-menus included, is posted for release at the
// next idle time.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "common/utils/ustring.h"
#include "viewer/view/command.h"
#include "viewer/view/vellomar_menu.h"

namespace mirova::testing {

struct RecordedMenu;

struct RecordedMenuItem {
  enum Kind { kCommand, kSeparator, kSubMenu };
  Kind kind = kCommand;
  int32_t id = 0;
  mirova::utils::mirova_ustring text;
  int32_t flags = 0;
  int32_t key = 0;
  std::shared_ptr<RecordedMenu> subMenu;
};

// What the "platform" holds; wrappers share it.
struct RecordedMenu {
  std::vector<RecordedMenuItem> items;
  intptr_t tag = 0;

  // Posts every routed item id, sub-menus first, deferred.
  void Destroy() {
    for (RecordedMenuItem& item : items) {
      if (item.subMenu != nullptr) item.subMenu->Destroy();
      if (item.kind == RecordedMenuItem::kCommand && item.id >= CommandQueue::kFirstCommandId &&
          item.id <= CommandQueue::kLastCommandId)
        CommandQueue::Post(item.id, true);
    }
    items.clear();
  }
};

class RecordingMenu : public CVellomarMenu {
 public:
  RecordingMenu() : menu_(std::make_shared<RecordedMenu>()) {}
  explicit RecordingMenu(std::shared_ptr<RecordedMenu> menu) : menu_(std::move(menu)) {}

  void AddItem(const mirova::utils::mirova_ustring& text, CCommand* command, int32_t flags, int32_t key) override {
    InsertItem(text, command, static_cast<int32_t>(menu_->items.size()), flags, key);
  }
  void InsertItem(const mirova::utils::mirova_ustring& text, CCommand* command, int32_t position, int32_t flags,
                  int32_t key) override {
    MenuItemText item;
    if (!PrepareMenuItem(text, command, flags, key, item)) return;
    RecordedMenuItem recorded;
    recorded.id = item.id;
    recorded.text = item.text;
    recorded.flags = flags;
    recorded.key = key;
    Insert(position, std::move(recorded));
  }
  void AddSeparator() override {
    RecordedMenuItem separator;
    separator.kind = RecordedMenuItem::kSeparator;
    Insert(static_cast<int32_t>(menu_->items.size()), std::move(separator));
  }
  CVellomarMenu* AddSubMenu(const mirova::utils::mirova_ustring& text) override {
    return InsertSubMenu(text, static_cast<int32_t>(menu_->items.size()));
  }
  CVellomarMenu* InsertSubMenu(const mirova::utils::mirova_ustring& text, int32_t position) override {
    RecordedMenuItem sub;
    sub.kind = RecordedMenuItem::kSubMenu;
    sub.text = text;
    sub.subMenu = std::make_shared<RecordedMenu>();
    auto* wrapper = new RecordingMenu(sub.subMenu);
    Insert(position, std::move(sub));
    return wrapper;
  }
  intptr_t GetMenuData() override { return menu_->tag; }
  void SetMenuData(intptr_t tag) override { menu_->tag = tag; }
  CVellomarMenu* FindSubMenu(intptr_t tag) override {
    for (const RecordedMenuItem& item : menu_->items)
      if (item.subMenu != nullptr && item.subMenu->tag == tag) return new RecordingMenu(item.subMenu);
    return nullptr;
  }

  RecordedMenu& Menu() { return *menu_; }
  const std::vector<RecordedMenuItem>& Items() const { return menu_->items; }
  std::shared_ptr<RecordedMenu> Shared() const { return menu_; }

 private:
  void Insert(int32_t position, RecordedMenuItem item) {
    const auto size = static_cast<int32_t>(menu_->items.size());
    const int32_t at = position < 0 || position > size ? size : position;
    menu_->items.insert(menu_->items.begin() + at, std::move(item));
  }

  std::shared_ptr<RecordedMenu> menu_;
};

}  // namespace mirova::testing
