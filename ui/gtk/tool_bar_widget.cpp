/*
 * Builds a GtkToolbar from button descriptions and keeps it in step with the framework's command
 * handlers. A click becomes a WM_COMMAND to the command window or the frame, while the backend's
 * idle work calls UpdateCommandStates to pull enabled, check and text state back into the items.
 * The entries_ list ties each description to its live widget, and the signal handlers, HostWidget
 * and the updates work through it. Pictures come from image sets shared by the toolbars, so a
 * button stores just an index.
 */
#include "ui/gtk/tool_bar_widget.h"

#include <gtk/gtk.h>

#include "ui/framework/cmd_ui.h"
#include "ui/framework/command_strings.h"
#include "ui/framework/messages.h"
#include "ui/framework/wnd.h"
#include "ui/gtk/gtk_backend.h"
#include "ui/gtk/menu_text.h"
#include "ui/gtk/pixbufs.h"

namespace mirova::gtk {

ToolBarImages& ToolBarImages::Shared() {
  static ToolBarImages images;
  return images;
}

ToolBarImages::~ToolBarImages() {
  for (auto& set : sets_)
    for (GdkPixbuf* pixbuf : set) g_object_unref(pixbuf);
}

int ToolBarImages::Add(const RgbaImage& small, const RgbaImage& smallDisabled, const RgbaImage& large,
                       const RgbaImage& largeDisabled) {
  // The order matches the Set enum, so position 0 fills kSmall and position 3 kLargeDisabled. All
  // four are checked before any is added, which keeps the lists equally long and one index good
  // for all: with 3 pictures present, the next call answers 3.
  const RgbaImage* pictures[4] = {&small, &smallDisabled, &large, &largeDisabled};
  for (const RgbaImage* picture : pictures)
    if (!picture->IsValid()) return -1;
  for (int set = 0; set < 4; ++set) sets_[set].push_back(PixbufFromRgba(*pictures[set]));
  return Count() - 1;
}

GdkPixbuf* ToolBarImages::Get(Set set, int index) const {
  const auto& list = sets_[set];
  return index >= 0 && static_cast<size_t>(index) < list.size() ? list[static_cast<size_t>(index)] : nullptr;
}

struct ToolBarSignals {
  static constexpr const char* kIdKey = "mirova-command-id";
  // The id is stored in the pointer value itself, so there is nothing to free; an item without the
  // key reads as 0.
  static uint32_t IdOf(GtkWidget* item) {
    return static_cast<uint32_t>(GPOINTER_TO_UINT(g_object_get_data(G_OBJECT(item), kIdKey)));
  }
  static void OnClicked(GtkToolButton* item, gpointer data) {
    auto* bar = static_cast<ToolBarWidget*>(data);
    if (bar->updating_) return;  // a check state being shown, not a click
    // The handle is resolved at each click, and a click whose handle has no CWnd sends nothing.
    if (mfc::CWnd* target = mfc::CWnd::FromHandle(bar->commandWindow_ != nullptr ? bar->commandWindow_ : bar->frame_))
      target->SendMessage(mfc::WM_COMMAND, IdOf(GTK_WIDGET(item)), 0);
  }
  // The crossings reach the item's inner button, which has the window.
  static gboolean OnEnter(GtkWidget* button, GdkEvent*, gpointer data) {
    auto* bar = static_cast<ToolBarWidget*>(data);
    // entries_ knows the tool item, not its child. A hosted widget also sits directly in its tool
    // item, so the same step up serves both.
    GtkWidget* item = gtk_widget_get_parent(button);
    if (bar->prompt_) {
      for (const auto& entry : bar->entries_)
        if (entry.item == item) bar->prompt_(ToolBarWidget::SplitText(entry.button.text).first);
    }
    // FALSE lets the button go on to handle the crossing itself, such as its hover look.
    return FALSE;
  }
  static gboolean OnLeave(GtkWidget*, GdkEvent*, gpointer data) {
    auto* bar = static_cast<ToolBarWidget*>(data);
    if (bar->prompt_) bar->prompt_({});
    return FALSE;
  }
};

std::pair<utils::mirova_ustring, utils::mirova_ustring> ToolBarWidget::SplitText(const utils::mirova_ustring& text) {
  return mfc::SplitCommandString(text);
}

ToolBarWidget::ToolBarWidget(mfc::HWND frame, Placement placement) : frame_(frame) {
  toolbar_ = gtk_toolbar_new();
  // Turns the floating reference into one this object owns, so toolbar_ stays a valid pointer even
  // if the frame's container drops the bar first.
  g_object_ref_sink(toolbar_);
  gtk_toolbar_set_style(GTK_TOOLBAR(toolbar_), GTK_TOOLBAR_ICONS);
  gtk_orientable_set_orientation(GTK_ORIENTABLE(toolbar_),
                                 placement == kLeftColumn ? GTK_ORIENTATION_VERTICAL : GTK_ORIENTATION_HORIZONTAL);
  gtk_widget_show(toolbar_);
  if (GtkBackend* backend = GtkBackend::Instance()) {
    if (placement == kLeftColumn) backend->SetLeftBar(frame, toolbar_);
    else backend->AddToolbarRow(frame, toolbar_);
    // The updater captures this and is registered under it; the destructor removes it by the same
    // key before the widgets go.
    backend->AddIdleUpdater(this, [this] { UpdateCommandStates(); });
  }
}

ToolBarWidget::~ToolBarWidget() {
  if (GtkBackend* backend = GtkBackend::Instance()) backend->RemoveIdleUpdater(this);
  // Destroying the bar destroys its items and so their handlers.
  gtk_widget_destroy(toolbar_);
  g_object_unref(toolbar_);
}

// Replaces the whole bar: the old items are destroyed first, then the new ones are appended in the
// order given, with id 0 becoming a separator.
void ToolBarWidget::SetButtons(const std::vector<ToolBarButton>& buttons) {
  for (Entry& entry : entries_) gtk_widget_destroy(entry.item);
  entries_.clear();
  entries_.reserve(buttons.size());
  for (const ToolBarButton& button : buttons) {
    Entry entry;
    entry.button = button;
    if (button.id == 0) {
      entry.item = GTK_WIDGET(gtk_separator_tool_item_new());
    } else {
      GtkToolItem* item = button.checkable ? gtk_toggle_tool_button_new() : gtk_tool_button_new(nullptr, nullptr);
      if (button.image >= 0) {
        entry.image = gtk_image_new();
        gtk_tool_button_set_icon_widget(GTK_TOOL_BUTTON(item), entry.image);
        // Not shown on the bar (icons only): the name of its entry in the
        // overflow menu, which would otherwise be a bare check box.
        gtk_tool_button_set_label(GTK_TOOL_BUTTON(item), SplitText(button.text).second.ToUtf8().c_str());
      } else {
        // A button without a picture shows its prompt as its label.
        gtk_tool_button_set_label(GTK_TOOL_BUTTON(item), SplitText(button.text).first.ToUtf8().c_str());
        // In the BOTH_HORIZ style set next, GTK puts a label beside the icon just for important
        // items, so picture buttons on the same bar still show none.
        gtk_tool_item_set_is_important(item, TRUE);
        gtk_toolbar_set_style(GTK_TOOLBAR(toolbar_), GTK_TOOLBAR_BOTH_HORIZ);
      }
      entry.item = GTK_WIDGET(item);
      g_object_set_data(G_OBJECT(item), ToolBarSignals::kIdKey, GUINT_TO_POINTER(button.id));
      gtk_widget_set_tooltip_text(entry.item, SplitText(button.text).second.ToUtf8().c_str());
      g_signal_connect(item, "clicked", G_CALLBACK(ToolBarSignals::OnClicked), this);
      // This local hides the loop's ToolBarButton of the same name for the rest of the block.
      GtkWidget* button = gtk_bin_get_child(GTK_BIN(item));
      g_signal_connect(button, "enter-notify-event", G_CALLBACK(ToolBarSignals::OnEnter), this);
      g_signal_connect(button, "leave-notify-event", G_CALLBACK(ToolBarSignals::OnLeave), this);
    }
    gtk_toolbar_insert(GTK_TOOLBAR(toolbar_), GTK_TOOL_ITEM(entry.item), -1);
    gtk_widget_show_all(entry.item);
    entries_.push_back(entry);
    // A new entry starts enabled, like its widget, so the normal picture goes in first; the next
    // state update swaps it if the command is disabled.
    ApplyImage(entries_.back());
  }
}

void ToolBarWidget::ApplyImage(Entry& entry) {
  // Separators, label-only buttons and hosted widgets have no image widget.
  if (entry.image == nullptr) return;
  // Large icons with a disabled command, for example, pick kLargeDisabled; an index outside the
  // set clears the picture.
  const ToolBarImages::Set set = large_ ? (entry.enabled ? ToolBarImages::kLarge : ToolBarImages::kLargeDisabled)
                                        : (entry.enabled ? ToolBarImages::kSmall : ToolBarImages::kSmallDisabled);
  if (GdkPixbuf* pixbuf = ToolBarImages::Shared().Get(set, entry.button.image))
    gtk_image_set_from_pixbuf(GTK_IMAGE(entry.image), pixbuf);
  else
    gtk_image_clear(GTK_IMAGE(entry.image));
}

bool ToolBarWidget::HostWidget(uint32_t id, GtkWidget* widget) {
  for (Entry& entry : entries_) {
    if (entry.button.id != id || id == 0 || widget == nullptr) continue;
    // The position must be read before the old item is destroyed, as the toolbar no longer knows
    // it afterwards. The host is then inserted at that same place.
    const int position = gtk_toolbar_get_item_index(GTK_TOOLBAR(toolbar_), GTK_TOOL_ITEM(entry.item));
    gtk_widget_destroy(entry.item);
    GtkToolItem* host = gtk_tool_item_new();
    gtk_container_add(GTK_CONTAINER(host), widget);
    g_object_set_data(G_OBJECT(host), ToolBarSignals::kIdKey, GUINT_TO_POINTER(id));
    // The button's tooltip and prompt go with the widget in its place.
    gtk_widget_set_tooltip_text(GTK_WIDGET(host), SplitText(entry.button.text).second.ToUtf8().c_str());
    g_signal_connect(widget, "enter-notify-event", G_CALLBACK(ToolBarSignals::OnEnter), this);
    g_signal_connect(widget, "leave-notify-event", G_CALLBACK(ToolBarSignals::OnLeave), this);
    gtk_toolbar_insert(GTK_TOOLBAR(toolbar_), host, position);
    gtk_widget_show_all(GTK_WIDGET(host));
    entry.item = GTK_WIDGET(host);
    // The image widget died with the button. Null keeps ApplyImage away from it, while the entry's
    // id still lets state updates reach the host.
    entry.image = nullptr;
    return true;
  }
  return false;
}

void ToolBarWidget::Show(bool visible) { gtk_widget_set_visible(toolbar_, visible); }

bool ToolBarWidget::IsVisible() const { return gtk_widget_get_visible(toolbar_) != FALSE; }

void ToolBarWidget::SetLargeIcons(bool large) {
  if (large_ == large) return;
  large_ = large;
  for (Entry& entry : entries_) ApplyImage(entry);
}

GtkWidget* ToolBarWidget::GetItem(uint32_t id) const {
  // Separators share id 0, so 0 never finds an item.
  for (const Entry& entry : entries_)
    if (entry.button.id == id && id != 0) return entry.item;
  return nullptr;
}

void ToolBarWidget::UpdateCommandStates(mfc::CCmdTarget* target) {
  if (target == nullptr) target = mfc::CWnd::FromHandle(frame_);
  if (target == nullptr) return;
  const auto count = static_cast<uint32_t>(entries_.size());
  for (uint32_t i = 0; i < count; ++i) {
    Entry& entry = entries_[i];
    if (entry.button.id == 0) continue;
    mfc::CCmdUI state(entry.button.id);
    // Index and count run over all entries, separators included.
    state.m_nIndex = i;
    state.m_nIndexMax = count;
    state.DoUpdate(target, true);
    // This runs again and again from idle work, so widgets are touched just when the state differs
    // from what was last applied.
    if (state.IsEnabled() != entry.enabled) {
      entry.enabled = state.IsEnabled();
      gtk_widget_set_sensitive(entry.item, entry.enabled);
      ApplyImage(entry);
    }
    // A hosted widget has no image either; the type check keeps it from being treated as a label
    // button.
    if (entry.image == nullptr && !state.GetText().empty() && GTK_IS_TOOL_BUTTON(entry.item)) {
      // "&" marks the mnemonic, as in menus.
      const std::string label = SplitMenuText(state.GetText()).label;
      const gchar* shown = gtk_tool_button_get_label(GTK_TOOL_BUTTON(entry.item));
      // The shown label is compared in GTK form, so "&Play" is turned into "_Play" first and an
      // unchanged text costs no relayout.
      if (shown == nullptr || label != shown) {
        gtk_tool_button_set_use_underline(GTK_TOOL_BUTTON(entry.item), TRUE);
        gtk_tool_button_set_label(GTK_TOOL_BUTTON(entry.item), label.c_str());
      }
    }
    if (GTK_IS_TOGGLE_TOOL_BUTTON(entry.item)) {
      GtkToggleToolButton* toggle = GTK_TOGGLE_TOOL_BUTTON(entry.item);
      // Only a checked command shows pressed; an indeterminate one (a tool
      // that waits lower on the stack) shows mixed, as a toolbar draws it.
      const bool active = state.GetCheck() == 1;
      if ((gtk_toggle_tool_button_get_active(toggle) != FALSE) != active) {
        // Setting the active state emits "clicked" before the call returns. The flag makes
        // OnClicked ignore it; without it, showing a check would send the command again.
        updating_ = true;
        gtk_toggle_tool_button_set_active(toggle, active);
        updating_ = false;
      }
      if (GtkWidget* button = gtk_bin_get_child(GTK_BIN(entry.item)); button != nullptr && GTK_IS_TOGGLE_BUTTON(button))
        gtk_toggle_button_set_inconsistent(GTK_TOGGLE_BUTTON(button), state.GetCheck() == 2);
    }
  }
}

}  // namespace mirova::gtk
