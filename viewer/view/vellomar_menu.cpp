/*
 * Provides the base menu that shows nothing, the common preparation of a command item, and the
 * forwarders to the one registered helper. AddFunctionItem wraps a function in a command and
 * passes it to AddItem; PrepareMenuItem gives a command its id, label, key and flags, asking the
 * helper for the key's text. The forwarders test g_menuHelper on each call, so they can be used
 * before SetUI and after it was given null.
 */
#include "viewer/view/vellomar_menu.h"

namespace {
VellomarMenuHelper::UI* g_menuHelper = nullptr;
}

void CVellomarMenu::AddItem(const mirova::utils::mirova_ustring& /*text*/, CCommand* command, int32_t /*flags*/,
                            int32_t /*key*/) {
  // Nothing shows the command, so nothing would ever give its reference back.
  if (command != nullptr) command->Release();
}

void CVellomarMenu::InsertItem(const mirova::utils::mirova_ustring& text, CCommand* command, int32_t /*position*/,
                               int32_t flags, int32_t key) {
  // The qualified name bypasses virtual dispatch, so the command is released here even if a
  // derived class overrides only AddItem.
  CVellomarMenu::AddItem(text, command, flags, key);
}

void CVellomarMenu::AddFunctionItem(const mirova::utils::mirova_ustring& text, CCommandFunction::Function function,
                                    int32_t flags, int32_t key) {
  // Virtual this time: a derived menu receives the new command together with its reference, so
  // nothing is released here.
  AddItem(text, new CCommandFunction(function), flags, key);
}

bool PrepareMenuItem(const mirova::utils::mirova_ustring& text, CCommand* command, int32_t flags, int32_t key,
                     MenuItemText& item) {
  // Reset first, so a failed call leaves id 0 and an empty text.
  item = MenuItemText();
  if (command == nullptr) return false;
  item.id = command->GetId();
  if (item.id == 0) {
    // After this the caller must not use the command again, as its reference is gone.
    command->Release();
    return false;
  }
  item.text = text;
  if (key != 0) {
    const mirova::utils::mirova_ustring keyText = MenuHelper::GetKeyText(key);
    if (!keyText.empty()) {
      // The text Copy with the key text Ctrl+C becomes Copy, a tab, Ctrl+C. Without a helper the
      // key text is empty and the label stays bare, but the key is still stored.
      item.text += u'\t';
      item.text += keyText;
    }
    command->SetKey(key);
  }
  command->SetFlags(flags);
  return true;
}

namespace MenuHelper {

void SetUI(VellomarMenuHelper::UI* ui) { g_menuHelper = ui; }

VellomarMenuHelper::UI* GetUI() { return g_menuHelper; }

CVellomarMenu* CreatePopupMenu() { return g_menuHelper != nullptr ? g_menuHelper->CreatePopupMenu() : nullptr; }

CVellomarMenu* GetMainSubMenu(int index) {
  return g_menuHelper != nullptr ? g_menuHelper->GetMainSubMenu(index) : nullptr;
}

bool ShowContextMenu(int flags, IDesignView::WindowPoint point, IDesignView* view) {
  return g_menuHelper != nullptr && g_menuHelper->ShowContextMenu(flags, point, view);
}

mirova::utils::mirova_ustring GetKeyText(int32_t key) {
  return g_menuHelper != nullptr ? g_menuHelper->GetKeyText(key) : mirova::utils::mirova_ustring();
}

bool TrackPopupMenu(CVellomarMenu* menu, int x, int y, IDesignView* view) {
  return g_menuHelper != nullptr && g_menuHelper->TrackPopupMenu(menu, x, y, view);
}

bool QueryOption(int first, int second, int third) {
  return g_menuHelper != nullptr && g_menuHelper->QueryOption(first, second, third);
}

bool IsContextMenuKey(int key, IDesignView* view, IDesignView::WindowPoint& point) {
  return g_menuHelper != nullptr && g_menuHelper->IsContextMenuKey(key, view, point);
}

}  // namespace MenuHelper
