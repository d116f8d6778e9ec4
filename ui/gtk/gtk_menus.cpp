// The framework's menus as GTK menu bars and popup menus.
#include <gtk/gtk.h>

#include "ui/framework/messages.h"
#include "ui/gtk/gtk_backend.h"
#include "ui/gtk/menu_text.h"
#include "ui/gtk/test_hooks.h"
#include "ui/gtk/window_record.h"

namespace mirova::gtk {

namespace {

// Kept with each item widget: its command id and MF_* state; with each
// menu widget: the menu's tag.
constexpr const char* kItemIdKey = "mirova-menu-id";
constexpr const char* kItemStateKey = "mirova-menu-state";
constexpr const char* kMenuTagKey = "mirova-menu-tag";
// Points to a heap-allocated MenuBinding owned by the widget. A plain item carries its own, an
// item with a sub-menu leaves it to the sub-menu widget, and a separator has none, so readers must
// expect null.
constexpr const char* kBindingKey = "mirova-menu-binding";

// What a menu widget (and each of its items) answers to.
struct MenuBinding {
  // Not owned: the binding borrows the menu, which has to outlive the widgets built from it.
  mfc::CMenu* menu = nullptr;
  HWND owner = nullptr;
  uint32_t index = 0;           // position in the parent menu
  // Copied down into the bindings of nested sub-menus, so a choice at any depth lands in the same
  // variable.
  uint32_t* chosen = nullptr;   // a popup's choice; null: commands go to the owner
};

void FillShell(GtkWidget* shell, MenuBinding binding);

// Connected to items without a sub-menu. In a popup the id is just stored, and TrackPopupMenu
// returns it once its loop ends; in a menu bar it goes straight to the owner as WM_COMMAND.
void OnItemActivate(GtkMenuItem* item, gpointer) {
  auto* binding = static_cast<MenuBinding*>(g_object_get_data(G_OBJECT(item), kBindingKey));
  if (binding == nullptr) return;
  const auto id = static_cast<uint32_t>(GPOINTER_TO_UINT(g_object_get_data(G_OBJECT(item), kItemIdKey)));
  if (binding->chosen != nullptr) {
    *binding->chosen = id;
    return;
  }
  if (mfc::CWnd* owner = mfc::CWnd::FromHandle(binding->owner)) owner->SendMessage(mfc::WM_COMMAND, id, 0);
}

// The owner hears which item is highlighted, for its status prompt, and
// when none is.
void OnItemSelect(GtkMenuItem* item, gpointer) {
  GtkWidget* sub = gtk_menu_item_get_submenu(item);
  // MakeItem binds the sub-menu widget rather than the item that opens it, so the record has to be
  // fetched from there when a sub-menu exists.
  auto* binding = static_cast<MenuBinding*>(g_object_get_data(G_OBJECT(sub != nullptr ? G_OBJECT(sub) : G_OBJECT(item)),
                                                              kBindingKey));
  mfc::CWnd* owner = binding != nullptr ? mfc::CWnd::FromHandle(binding->owner) : nullptr;
  if (owner == nullptr) return;
  const auto state = static_cast<uint32_t>(GPOINTER_TO_UINT(g_object_get_data(G_OBJECT(item), kItemStateKey)));
  // An item that opens a sub-menu is named by its zero-based position, a plain one by its command
  // id: the third entry of a menu bar, if it opens a menu, sends 2.
  const uint32_t id = sub != nullptr ? binding->index
                                     : static_cast<uint32_t>(GPOINTER_TO_UINT(g_object_get_data(G_OBJECT(item), kItemIdKey)));
  // MF_POPUP is taken from the widget's actual sub-menu, not from the stored state, so the flag
  // agrees with how the id was chosen.
  const uint32_t flags = (state & ~mfc::MF_POPUP) | (sub != nullptr ? mfc::MF_POPUP : 0);
  owner->SendMessage(mfc::WM_MENUSELECT, mfc::MAKEWPARAM(id, flags), reinterpret_cast<LPARAM>(binding->menu));
}

void OnItemDeselect(GtkMenuItem* item, gpointer) {
  GtkWidget* sub = gtk_menu_item_get_submenu(item);
  auto* binding = static_cast<MenuBinding*>(g_object_get_data(G_OBJECT(sub != nullptr ? G_OBJECT(sub) : G_OBJECT(item)),
                                                              kBindingKey));
  if (mfc::CWnd* owner = binding != nullptr ? mfc::CWnd::FromHandle(binding->owner) : nullptr)
    owner->SendMessage(mfc::WM_MENUSELECT, mfc::MAKEWPARAM(0, mfc::kMenuClosedFlags), 0);
}

void ClearShell(GtkWidget* shell) {
  // The returned list is a separate copy, so destroying children while walking it is fine;
  // g_list_free then releases the list cells alone.
  GList* children = gtk_container_get_children(GTK_CONTAINER(shell));
  for (GList* at = children; at != nullptr; at = at->next) gtk_widget_destroy(GTK_WIDGET(at->data));
  g_list_free(children);
}

// A popup opens: the owner's show hook and update handlers, then the items
// as they now stand.
void OnMenuShow(GtkWidget* menuWidget, gpointer) {
  auto* binding = static_cast<MenuBinding*>(g_object_get_data(G_OBJECT(menuWidget), kBindingKey));
  if (binding == nullptr || binding->menu == nullptr) return;
  // Taken by value because the record belongs to the widget and is deleted with it or when Bind
  // replaces it, while the owner's handlers run before the last use below.
  const MenuBinding copy = *binding;
  // The menu has the keyboard now: keys held over the window are let go there.
  if (GtkBackend* backend = GtkBackend::Instance()) backend->ReleaseHeldKeys(copy.owner);
  if (mfc::CWnd* owner = mfc::CWnd::FromHandle(copy.owner))
    owner->SendMessage(mfc::WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(copy.menu), copy.index);
  ClearShell(menuWidget);
  FillShell(menuWidget, copy);
}

// Gives the object its own copy of the binding. GLib calls the deleter when the object is
// finalized or the key is set again, so callers never free it.
void Bind(GObject* object, const MenuBinding& binding) {
  g_object_set_data_full(object, kBindingKey, new MenuBinding(binding),
                         [](gpointer data) { delete static_cast<MenuBinding*>(data); });
}

GtkWidget* MakeItem(const mfc::CMenu::Item& item, const MenuBinding& binding, uint32_t index) {
  if ((item.state & mfc::MF_SEPARATOR) != 0) return gtk_separator_menu_item_new();
  const MenuText text = SplitMenuText(item.text);
  // A check of 0 gives a plain item, 1 a ticked one and 2 the in-between mark. An item with a
  // sub-menu stays plain whatever its check says.
  GtkWidget* widget = item.check != 0 && item.subMenu == nullptr ? gtk_check_menu_item_new() : gtk_menu_item_new();
  GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 12);
  GtkWidget* label = gtk_label_new_with_mnemonic(text.label.c_str());
  gtk_label_set_xalign(GTK_LABEL(label), 0.0f);
  gtk_label_set_mnemonic_widget(GTK_LABEL(label), widget);
  gtk_box_pack_start(GTK_BOX(row), label, TRUE, TRUE, 0);
  if (!text.keyText.empty()) {
    GtkWidget* keys = gtk_label_new(text.keyText.c_str());
    gtk_style_context_add_class(gtk_widget_get_style_context(keys), "accelerator");
    gtk_box_pack_end(GTK_BOX(row), keys, FALSE, FALSE, 0);
  }
  gtk_container_add(GTK_CONTAINER(widget), row);
  // Setting a check item active emits "activate" itself. This has to stay ahead of the connection
  // to OnItemActivate below, or building a menu with a ticked item would send its command.
  if (GTK_IS_CHECK_MENU_ITEM(widget)) {
    gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(widget), item.check == 1);
    gtk_check_menu_item_set_inconsistent(GTK_CHECK_MENU_ITEM(widget), item.check == 2);
  }
  gtk_widget_set_sensitive(widget, (item.state & (mfc::MF_GRAYED | mfc::MF_DISABLED)) == 0);
  if (item.subMenu != nullptr) {
    GtkWidget* sub = gtk_menu_new();
    // Owner and choice pointer are inherited; the menu and its position in the parent are
    // replaced.
    MenuBinding subBinding = binding;
    subBinding.menu = item.subMenu.get();
    subBinding.index = index;
    Bind(G_OBJECT(sub), subBinding);
    // Filled now although OnMenuShow fills it again on opening, because FindItem also searches
    // sub-menus that have not been shown yet.
    FillShell(sub, subBinding);
    g_signal_connect(sub, "show", G_CALLBACK(OnMenuShow), nullptr);
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(widget), sub);
  } else {
    Bind(G_OBJECT(widget), binding);
    g_object_set_data(G_OBJECT(widget), kItemIdKey, GUINT_TO_POINTER(item.id));
    g_signal_connect(widget, "activate", G_CALLBACK(OnItemActivate), nullptr);
  }
  g_signal_connect(widget, "select", G_CALLBACK(OnItemSelect), nullptr);
  g_signal_connect(widget, "deselect", G_CALLBACK(OnItemDeselect), nullptr);
  return widget;
}

// Appends to the shell without emptying it, so a refill needs ClearShell first. The binding's menu
// must not be null. Recurses through MakeItem for nested menus.
void FillShell(GtkWidget* shell, MenuBinding binding) {
  mfc::CMenu& menu = *binding.menu;
  g_object_set_data(G_OBJECT(shell), kMenuTagKey, GINT_TO_POINTER(static_cast<int>(menu.GetMenuData())));
  for (int i = 0; i < menu.GetMenuItemCount(); ++i) {
    const mfc::CMenu::Item* item = menu.GetItem(i);
    GtkWidget* widget = MakeItem(*item, binding, static_cast<uint32_t>(i));
    g_object_set_data(G_OBJECT(widget), kItemStateKey, GUINT_TO_POINTER(item->state));
    gtk_widget_show_all(widget);
    gtk_menu_shell_append(GTK_MENU_SHELL(shell), widget);
  }
}

// The item of a shell (sub-menus included) with the command id, or null.
GtkWidget* FindItem(GtkWidget* shell, uint32_t id) {
  GtkWidget* found = nullptr;
  GList* children = gtk_container_get_children(GTK_CONTAINER(shell));
  for (GList* at = children; at != nullptr && found == nullptr; at = at->next) {
    auto* widget = GTK_WIDGET(at->data);
    if (!GTK_IS_MENU_ITEM(widget)) continue;
    if (GtkWidget* sub = gtk_menu_item_get_submenu(GTK_MENU_ITEM(widget))) {
      // Depth first, and the first match ends the search. An item that opens a sub-menu is not
      // compared with the id itself.
      found = FindItem(sub, id);
    } else if (g_object_get_data(G_OBJECT(widget), kBindingKey) != nullptr &&
               GPOINTER_TO_UINT(g_object_get_data(G_OBJECT(widget), kItemIdKey)) == id) {
      found = widget;
    }
  }
  g_list_free(children);
  return found;
}

// State of one TrackPopupMenu call, kept on its stack and shared with the idle callback. An answer
// of 0 means cancel, and a source of 0 means no callback is pending.
struct PopupRun {
  GMainLoop* loop = nullptr;
  GtkWidget* menu = nullptr;
  uint32_t answer = 0;
  guint answerSource = 0;
};

gboolean AnswerPopup(gpointer data) {
  auto* run = static_cast<PopupRun*>(data);
  // Returning G_SOURCE_REMOVE ends this source, so its id is cleared first; otherwise
  // TrackPopupMenu would try to remove it a second time.
  run->answerSource = 0;
  GtkWidget* item = run->answer != 0 ? FindItem(run->menu, run->answer) : nullptr;
  // Both branches close the menu, which emits "deactivate" and ends the loop. An unknown or greyed
  // id therefore cancels instead of leaving the loop running.
  if (item != nullptr && gtk_widget_is_sensitive(item))
    gtk_menu_shell_activate_item(GTK_MENU_SHELL(run->menu), item, TRUE);
  else
    gtk_menu_shell_cancel(GTK_MENU_SHELL(run->menu));
  return G_SOURCE_REMOVE;
}

}  // namespace

void GtkBackend::SetMenu(HWND window, mfc::CMenu* menu) {
  Window* w = Find(window);
  if (w == nullptr || w->column == nullptr) return;
  w->menu = menu;
  if (menu == nullptr) {
    if (w->menuBar != nullptr) gtk_widget_destroy(w->menuBar);
    // OpensMenuBar and DrawMenuBar test this pointer, so it must not outlast the widget.
    w->menuBar = nullptr;
    return;
  }
  if (w->menuBar == nullptr) {
    w->menuBar = gtk_menu_bar_new();
    gtk_box_pack_start(GTK_BOX(w->column), w->menuBar, FALSE, FALSE, 0);
    // Position 0 keeps the bar above whatever the column already holds.
    gtk_box_reorder_child(GTK_BOX(w->column), w->menuBar, 0);
    gtk_widget_show(w->menuBar);
  }
  DrawMenuBar(window);
}

void GtkBackend::DrawMenuBar(HWND window) {
  Window* w = Find(window);
  if (w == nullptr || w->menuBar == nullptr || w->menu == nullptr) return;
  ClearShell(w->menuBar);
  // The null choice pointer is what makes the bar's items send WM_COMMAND to the window.
  FillShell(w->menuBar, MenuBinding{w->menu, window, 0, nullptr});
}

// Shows the menu and blocks in a nested main loop until it closes, then returns the chosen command
// id, or 0 if it was dismissed. Other events are still dispatched meanwhile.
uint32_t GtkBackend::TrackPopupMenu(mfc::CMenu& menu, uint32_t, mfc::CPoint screen, HWND owner) {
  uint32_t chosen = 0;
  GtkWidget* popup = gtk_menu_new();
  // Holds a reference of our own, so the widget stays valid until the unref at the end, even after
  // it is destroyed.
  g_object_ref_sink(popup);
  const MenuBinding binding{&menu, owner, 0, &chosen};
  Bind(G_OBJECT(popup), binding);
  FillShell(popup, binding);
  g_signal_connect(popup, "show", G_CALLBACK(OnMenuShow), nullptr);

  GdkWindow* anchor = nullptr;
  if (GtkWidget* top = GetToplevelWidget(owner); top != nullptr && gtk_widget_get_realized(top))
    anchor = gtk_widget_get_window(top);
  if (anchor == nullptr) anchor = gdk_get_default_root_window();
  int originX = 0, originY = 0;
  gdk_window_get_origin(anchor, &originX, &originY);
  // The rectangle is relative to the anchor window: a screen x of 500 with the anchor's origin at
  // 120 gives 380.
  const GdkRectangle at{screen.x - originX, screen.y - originY, 1, 1};

  PopupRun run;
  run.loop = g_main_loop_new(nullptr, FALSE);
  run.menu = popup;
  const gulong deactivated = g_signal_connect_swapped(popup, "deactivate", G_CALLBACK(g_main_loop_quit), run.loop);
  // The popup grabs the pointer with the device and time of the event that
  // opened it; a call from outside an event gets a press of its own.
  GdkEvent* trigger = gtk_get_current_event();
  if (trigger == nullptr) {
    trigger = gdk_event_new(GDK_BUTTON_PRESS);
    // gdk_event_free drops a reference to the event's window, so one is added here for it.
    trigger->button.window = GDK_WINDOW(g_object_ref(anchor));
    trigger->button.time = GDK_CURRENT_TIME;
    trigger->button.button = 3;
    gdk_event_set_device(trigger, gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default())));
  }
  gtk_menu_popup_at_rect(GTK_MENU(popup), anchor, &at, GDK_GRAVITY_NORTH_WEST, GDK_GRAVITY_NORTH_WEST, trigger);
  gdk_event_free(trigger);
  // If GTK could not show the menu, no "deactivate" would follow and the loop would never end.
  if (gtk_widget_get_visible(popup)) {
    if (const auto answer = GtkTestHooks::TakePopupAnswer()) {
      run.answer = *answer;
      // Run from idle so that it fires inside the loop below; a quit issued before the loop starts
      // would be lost.
      run.answerSource = g_idle_add(AnswerPopup, &run);
    }
    // Chosen items are activated after the menu deactivates, in the same
    // dispatch, so the choice is known when the loop returns.
    g_main_loop_run(run.loop);
  }
  // The menu may have closed before the callback ran, and the callback points at run, which dies
  // with this call.
  if (run.answerSource != 0) g_source_remove(run.answerSource);
  // Disconnected before the loop is released, so that a "deactivate" during destruction cannot
  // reach a freed loop.
  g_signal_handler_disconnect(popup, deactivated);
  g_main_loop_unref(run.loop);
  gtk_widget_destroy(popup);
  g_object_unref(popup);
  return chosen;
}

}  // namespace mirova::gtk
