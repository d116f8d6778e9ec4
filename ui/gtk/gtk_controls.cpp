// Dialog controls as GTK widgets inside their client areas, their messages and notifications, and modal dialogs.
#include <gtk/gtk.h>

#include <algorithm>
#include <cstdio>
#include <vector>
#include <map>
#include <optional>
#include <string>

#include "ui/framework/controls.h"
#include "ui/framework/date_time_ctrl.h"
#include "ui/framework/dialog.h"
#include "ui/framework/dialog_template.h"
#include "ui/framework/messages.h"
#include "ui/framework/virtual_keys.h"
#include "ui/framework/win_app.h"
#include "ui/gtk/gtk_backend.h"
#include "ui/gtk/key_codes.h"
#include "ui/gtk/menu_text.h"
#include "ui/gtk/pango_fonts.h"
#include "ui/gtk/test_hooks.h"
#include "ui/gtk/window_record.h"

namespace mirova::gtk {

using mfc::CRect;
using mfc::CSize;

// These are the callbacks GTK calls for the control widgets. The user data of the control handlers
// is the window's handle, not a pointer to its record: each signal looks the record up again, so
// one that arrives after the window has gone finds nothing and does nothing. OnControlKey gets no
// data and works from the top-level it is called on.
struct GtkControlSignals {
  // Null both when no backend is initialised and when the handle has no record, so a caller needs
  // just one test.
  static GtkBackend::Window* Lookup(gpointer data) {
    GtkBackend* backend = GtkBackend::Instance();
    return backend != nullptr ? backend->Find(static_cast<HWND>(data)) : nullptr;
  }
  // Drops the notification while blockSignals is above zero, that is while the program itself is
  // changing the widget. It is a counter, not a flag, so guarded sections may nest as long as each
  // increment has its decrement.
  static void Notify(gpointer data, uint32_t code) {
    GtkBackend::Window* w = Lookup(data);
    if (w != nullptr && w->blockSignals == 0) mfc::NotifyParentCommand(w->handle, code);
  }
  static void OnClicked(GtkButton*, gpointer data) { Notify(data, mfc::BN_CLICKED); }
  // GTK emits "toggled" on both changes of state. A check box passes both on, one BN_CLICKED for
  // each click. A click in a radio group toggles two buttons, the old one off and the new one on,
  // and only the new one gets past the test below.
  static void OnToggled(GtkToggleButton* button, gpointer data) {
    // A radio button reports the click that checks it, not the uncheck of the others.
    if (GTK_IS_RADIO_BUTTON(button) && !gtk_toggle_button_get_active(button)) return;
    Notify(data, mfc::BN_CLICKED);
  }
  // The first parameter is left untyped because the same handler serves a GtkEntry and a
  // GtkTextBuffer. It looks the window up itself instead of going through Notify, since Notify
  // would hold back the changes made under blockSignals.
  static void OnEditChanged(gpointer, gpointer data) {
    // Edits tell of every change, the program's own included.
    if (GtkBackend::Window* w = Lookup(data)) mfc::NotifyParentCommand(w->handle, mfc::EN_CHANGE);
  }
  // The answer must be FALSE: TRUE would end the signal here, and the widget would miss its own
  // focus-out work, such as hiding the caret.
  static gboolean OnFocusOut(GtkWidget*, GdkEvent*, gpointer data) {
    if (GtkBackend::Window* w = Lookup(data)) mfc::NotifyParentCommand(w->handle, mfc::EN_KILLFOCUS);
    return FALSE;
  }
  static void OnComboChanged(GtkComboBox*, gpointer data) { Notify(data, mfc::CBN_SELCHANGE); }
  // Copies the row selected in the view into state.selection, with -1 for none, and then tells the
  // parent. The state is written first so that a parent asking for the selection from within
  // LBN_SELCHANGE gets the new row. The path's first index is the row number, as the store is a
  // flat list.
  static void OnListSelection(GtkTreeSelection* selection, gpointer data) {
    GtkBackend::Window* w = Lookup(data);
    if (w == nullptr || w->blockSignals != 0) return;
    GtkTreeModel* model = nullptr;
    GtkTreeIter iter;
    w->state.selection = -1;
    if (gtk_tree_selection_get_selected(selection, &model, &iter)) {
      GtkTreePath* path = gtk_tree_model_get_path(model, &iter);
      w->state.selection = gtk_tree_path_get_indices(path)[0];
      gtk_tree_path_free(path);
    }
    mfc::NotifyParentCommand(w->handle, mfc::LBN_SELCHANGE);
  }
  // The sort column id is the column's index, as SyncListView gave it; the model does the rest
  // with that number.
  static void OnColumnClicked(GtkTreeViewColumn* column, gpointer data) {
    GtkBackend::Window* w = Lookup(data);
    if (w == nullptr) return;
    w->state.ClickColumn(w->handle, gtk_tree_view_column_get_sort_column_id(column));
  }
  // A column's edge dragged by the user: its width changes while button 1
  // is down; once the button is up, HDN_ENDTRACK with the last width.
  static bool ButtonOneDown(GtkWidget* widget) {
    // The button is read from the pointer device and not from an event, because the callers are a
    // property notification and a timer, neither of which carries one.
    GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(gtk_widget_get_display(widget)));
    GdkModifierType mask = static_cast<GdkModifierType>(0);
    gdk_window_get_device_position(gdk_get_default_root_window(), pointer, nullptr, nullptr, &mask);
    return (mask & GDK_BUTTON1_MASK) != 0;
  }
  // Tells whether the pointer is in the header strip: the height of this column's button, across
  // the whole width of the view. The width is not limited to the button because a dragged edge
  // runs past it. With a header 24 pixels high, y from 0 to 23 counts and 24 is already outside.
  static bool PointerOnHeader(GtkWidget* view, GtkTreeViewColumn* column) {
    GtkWidget* button = gtk_tree_view_column_get_button(column);
    GdkWindow* window = gtk_widget_get_window(view);
    if (button == nullptr || window == nullptr) return false;
    GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(gtk_widget_get_display(view)));
    int x = 0, y = 0;
    gdk_window_get_device_position(window, pointer, &x, &y, nullptr);
    GtkAllocation header;
    gtk_widget_get_allocation(button, &header);
    return y >= 0 && y < header.height && x >= 0 && x < gdk_window_get_width(window);
  }
  // Begins the watch over one drag of a column edge. "notify::width" comes many times during a
  // drag, so the first one marks the view with "mirova-track" and the later ones return at once
  // until WatchTrackEnd has cleared the mark.
  static void OnColumnWidth(GObject* object, GParamSpec*, gpointer data) {
    GtkTreeViewColumn* column = GTK_TREE_VIEW_COLUMN(object);
    GtkWidget* view = gtk_tree_view_column_get_tree_view(column);
    if (view == nullptr || Lookup(data) == nullptr || g_object_get_data(G_OBJECT(view), "mirova-track") != nullptr) return;
    // Only the pointer on the header drags an edge; layout may change widths while the button is down elsewhere.
    if (!ButtonOneDown(view) || !PointerOnHeader(view, column)) return;
    g_object_set_data(G_OBJECT(view), "mirova-track", column);
    g_object_set_data(G_OBJECT(view), "mirova-track-window", data);
    // Polls every 30 ms until the button is up. The reference taken next keeps the view alive for
    // the timer, even if its window is destroyed in the middle of a drag; WatchTrackEnd drops it.
    g_timeout_add(30, &GtkControlSignals::WatchTrackEnd, view);
    g_object_ref(view);
  }
  // Runs from the timer that OnColumnWidth started and reports the drag once, at its end. The
  // width is read here and not at the start, so the parent hears the final one and none of those
  // in between.
  static gboolean WatchTrackEnd(gpointer data) {
    GtkWidget* view = static_cast<GtkWidget*>(data);
    // An unrealized view also ends the watch: the window is then going or gone, and Lookup below
    // decides whether there is still somebody to tell.
    if (gtk_widget_get_realized(view) && ButtonOneDown(view)) return G_SOURCE_CONTINUE;
    auto* column = static_cast<GtkTreeViewColumn*>(g_object_get_data(G_OBJECT(view), "mirova-track"));
    GtkBackend::Window* w = Lookup(g_object_get_data(G_OBJECT(view), "mirova-track-window"));
    // The mark goes before the parent is told, so that the view is ready for a new drag whatever
    // the parent does in answer.
    g_object_set_data(G_OBJECT(view), "mirova-track", nullptr);
    if (w != nullptr && column != nullptr)
      w->state.EndColumnTrack(w->handle, gtk_tree_view_column_get_sort_column_id(column),
                              gtk_tree_view_column_get_width(column));
    g_object_unref(view);
    return G_SOURCE_REMOVE;
  }
  // A click on rich text: EN_LINK when it lands on a link.
  static gboolean OnRichRelease(GtkWidget* view, GdkEventButton* event, gpointer data) {
    GtkBackend::Window* w = Lookup(data);
    if (w == nullptr || event->button != 1) return FALSE;
    gint x = 0, y = 0;
    // The event's position is relative to the widget as it is seen; buffer coordinates add how far
    // the text is scrolled. Without the conversion a click in scrolled text would be looked up too
    // near the top.
    gtk_text_view_window_to_buffer_coords(GTK_TEXT_VIEW(view), GTK_TEXT_WINDOW_WIDGET, static_cast<gint>(event->x),
                                          static_cast<gint>(event->y), &x, &y);
    GtkTextIter at, start;
    // Fails when the click lies beside the text, for example past the end of a line, so such a
    // click never follows a link.
    if (!gtk_text_view_get_iter_at_location(GTK_TEXT_VIEW(view), &at, x, y)) return FALSE;
    GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(view));
    gtk_text_buffer_get_start_iter(buffer, &start);
    gchar* before = gtk_text_buffer_get_text(buffer, &start, &at, FALSE);
    // ClickLink wants a position in string units, while GTK's iterators count characters. The text
    // before the click is converted and measured, as in UnitOffset.
    const int position = static_cast<int>(utils::mirova_ustring(before).size());
    g_free(before);
    w->state.ClickLink(w->handle, position);
    return FALSE;
  }
  // What the user types into an editable rich edit goes into its runs; the
  // program's own changes come from the runs and are not counted again.
  static int UnitOffset(GtkTextBuffer* buffer, const GtkTextIter* at) {
    // Turns a GTK iterator into an offset in the model's text by converting everything before it
    // and taking the length. GTK's own character offset would drift from the model wherever one
    // character takes more than one unit. The cost grows with the text before the iterator.
    GtkTextIter start;
    gtk_text_buffer_get_start_iter(buffer, &start);
    gchar* before = gtk_text_buffer_get_text(buffer, &start, at, FALSE);
    const int units = static_cast<int>(utils::mirova_ustring(before).size());
    g_free(before);
    return units;
  }
  // Runs before GTK puts the text into the buffer, so the location still refers to the old text,
  // which is also what the model holds at that moment. The edit goes to the model as 0 units
  // removed at that offset and the new text put in.
  static void OnRichInsert(GtkTextBuffer* buffer, GtkTextIter* location, gchar* text, gint length, gpointer data) {
    GtkBackend::Window* w = Lookup(data);
    if (w == nullptr || w->blockSignals != 0) return;
    // The length is in bytes and the text need not end there, so the string is built from both and
    // not from the pointer alone.
    const utils::mirova_ustring inserted(std::string(text, static_cast<size_t>(length)));
    w->state.UserEdited(w->text, UnitOffset(buffer, location), 0, inserted);
    // The parent is not told yet, as the buffer does not hold the change so far. The mark lets
    // OnRichChanged send EN_CHANGE once it does.
    w->changedByUser = true;
  }
  // Like OnRichInsert, this runs ahead of GTK's own deletion, while both iterators still point
  // into the old text. Deleting from unit 3 up to unit 7 reaches the model as offset 3, 4 units
  // removed, nothing inserted.
  static void OnRichDelete(GtkTextBuffer* buffer, GtkTextIter* start, GtkTextIter* end, gpointer data) {
    GtkBackend::Window* w = Lookup(data);
    if (w == nullptr || w->blockSignals != 0) return;
    const int from = UnitOffset(buffer, start);
    w->state.UserEdited(w->text, from, UnitOffset(buffer, end) - from, {});
    w->changedByUser = true;
  }
  // Needs no look at blockSignals: the mark is set only by the two handlers above, and they return
  // early while the program is writing. It is cleared before the parent is told, so a change the
  // parent makes in answer starts afresh.
  static void OnRichChanged(GtkTextBuffer*, gpointer data) {
    GtkBackend::Window* w = Lookup(data);
    if (w == nullptr || !w->changedByUser) return;
    w->changedByUser = false;
    mfc::NotifyParentCommand(w->handle, mfc::EN_CHANGE);
  }
  // Keys of a window whose focus is in a GTK control: the translation walk
  // first for those a dialog or panel acts on around the control (Enter,
  // Escape, Tab in a dialog, and the arrows that step an up-down's buddy
  // entry), the control's own handling otherwise.
  static gboolean OnControlKey(GtkWidget* top, GdkEventKey* event, gpointer) {
    GtkBackend* backend = GtkBackend::Instance();
    // The handler sits on the top-level and runs before GtkWindow's own key handling. TRUE
    // therefore keeps the key from the focus widget, and FALSE lets it go on to it.
    if (backend == nullptr || event->type != GDK_KEY_PRESS) return FALSE;
    const uint32_t key = VirtualKeyFromKeyval(event->keyval);
    GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(top));
    // A widget that keeps its keys (a web page) answers them when it gets to
    // them, and hands back, once it is done with it, a Tab it moved the focus
    // out with or did not want; meanwhile the user may have pressed Tab
    // again. So every Tab handed to it is kept by its time until it comes
    // back: back with the focus still in the widget, it goes on along the Tab
    // order; back with the focus gone, it was used already. A Tab the widget
    // used inside itself never comes back: only the latest few are kept.
    static std::vector<guint32> heldTabs;
    // When a 17th Tab is handed over, the oldest time kept is dropped. This bounds the list, as
    // Tabs used inside the widget are never taken out of it.
    constexpr size_t kMostHeldTabs = 16;
    const bool ownKeys = focus != nullptr && g_object_get_data(G_OBJECT(focus), kOwnKeysKey) != nullptr;
    // A key with no time of its own cannot be recognised when it comes back, so it is not tracked.
    if (key == mfc::VK_TAB && event->time != GDK_CURRENT_TIME) {
      const auto held = std::find(heldTabs.begin(), heldTabs.end(), event->time);
      // A worked case: a Tab with time 5000 goes to a web page and 5000 is kept. If the page hands
      // the same event back after the focus has moved on, 5000 is found and removed and the answer
      // is TRUE, so the new focus widget does not get a second Tab. With the focus still in the
      // page, it is removed too, but the event goes on through the return below.
      if (held != heldTabs.end()) {
        heldTabs.erase(held);
        if (!ownKeys) return TRUE;
      } else if (ownKeys) {
        if (heldTabs.size() == kMostHeldTabs) heldTabs.erase(heldTabs.begin());
        heldTabs.push_back(event->time);
      }
    }
    if (focus == nullptr || ownKeys) return FALSE;
    const bool arrow = key == mfc::VK_UP || key == mfc::VK_DOWN;
    const bool tab = key == mfc::VK_TAB;
    // Keys other than these go straight to the control, so ordinary typing never enters the
    // translation walk. The arrows count only when a single-line entry has the focus; lists and
    // text views need them for themselves.
    if (key != mfc::VK_RETURN && key != mfc::VK_ESCAPE && !tab && !(arrow && GTK_IS_ENTRY(focus))) return FALSE;
    HWND target = nullptr;
    // The focus widget may lie deep inside the control, such as a text view in its scroller, so
    // the search climbs until it meets a widget that is the client area of a window.
    for (GtkWidget* w = focus; w != nullptr && target == nullptr; w = gtk_widget_get_parent(w))
      target = backend->FromClientWidget(w);
    // The arrows only from an edit's own entry, the up-down's buddy.
    if (target == nullptr || (arrow && backend->GetControlWidget(target) != focus)) return FALSE;
    // Tab is the dialog's Tab order, GTK's own chain elsewhere (a toolbar's widgets).
    if (tab && mfc::AfxGetTabDialog(mfc::CWnd::FromHandle(target)) == nullptr) return FALSE;
    mfc::MSG msg;
    msg.hwnd = target;
    msg.message = mfc::WM_KEYDOWN;
    msg.wParam = key;
    msg.time = event->time;
    // Deliver answers true when the walk left the key alone and it was dispatched; the widget
    // should then act on it as well, hence FALSE. A key the walk consumed, say an Enter that
    // pressed the default button, must not reach the widget again.
    return GtkBackend::Deliver(msg) ? FALSE : TRUE;
  }
};

namespace {

std::string Utf8(const utils::mirova_ustring& text) { return text.ToUtf8(); }

// Controls are laid out in dialog units: their widgets give up GTK's
// minimum sizes and padding, and take the dialog's font.
GtkCssProvider* ControlStyle(const std::string& font) {
  // One provider for each font text, kept for the life of the process, so controls with the same
  // font share one parsed style sheet.
  static std::map<std::string, GtkCssProvider*> providers;
  GtkCssProvider*& provider = providers[font];
  if (provider == nullptr) {
    provider = gtk_css_provider_new();
    // The font is pasted into the rule as whole declarations, so it must end with its own
    // semicolon, as the text made by DialogBaseUnits does.
    const std::string css = "* { min-height: 0; min-width: 0; padding: 0 2px; margin: 0; " + font +
                            " } check, radio { min-width: 11px; min-height: 11px; margin: 0 3px 0 0; padding: 0; }"
                            " checkbutton, radiobutton { padding: 0; }"
                            // Its widget is all the room a check box has: a ring drawn
                            // outside it would be clipped and the keyboard's place lost.
                            " checkbutton:focus, radiobutton:focus { outline-offset: -1px; }";
    gtk_css_provider_load_from_data(provider, css.c_str(), -1, nullptr);
  }
  return provider;
}

// A provider added to a style context styles that one widget and not its children, which is why
// the call repeats itself down the tree. gtk_container_forall also reaches the internal children,
// such as the button inside a combo box, which gtk_container_foreach would pass by.
void Style(GtkWidget* widget, GtkCssProvider* provider) {
  gtk_style_context_add_provider(gtk_widget_get_style_context(widget), GTK_STYLE_PROVIDER(provider),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  if (GTK_IS_CONTAINER(widget))
    gtk_container_forall(GTK_CONTAINER(widget), [](GtkWidget* child, gpointer p) {
      Style(child, static_cast<GtkCssProvider*>(p));
    }, provider);
}

// The family part of GTK's font setting: "Sans 10" gives "Sans". The initial value stands when
// there is no setting or when it names no family.
std::string UiFamily() {
  gchar* name = nullptr;
  g_object_get(gtk_settings_get_default(), "gtk-font-name", &name, nullptr);
  std::string family = "Sans";
  if (name != nullptr) {
    PangoFontDescription* description = pango_font_description_from_string(name);
    if (const char* f = pango_font_description_get_family(description)) family = f;
    pango_font_description_free(description);
    g_free(name);
  }
  return family;
}

// The test is for a prefix, so "MS Shell Dlg 2" is mapped to the interface font as well. A
// template that names no font gets the same one.
std::string TemplateFamily(const utils::mirova_ustring& name) {
  const std::string family = Utf8(name);
  if (family.empty() || family.rfind("MS Shell Dlg", 0) == 0) return UiFamily();
  return family;
}

// The scroller that comes back is what callers keep as the window's control, while the inner
// widget goes into valueWidget. Text and rows are reached through the inner one, size and position
// through the outer.
GtkWidget* InScroller(GtkWidget* inner) {
  GtkWidget* scroller = gtk_scrolled_window_new(nullptr, nullptr);
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroller), GTK_POLICY_AUTOMATIC, GTK_POLICY_AUTOMATIC);
  gtk_container_add(GTK_CONTAINER(scroller), inner);
  return scroller;
}

// A static control's text. Like Windows' static control it never asks for
// more room than its window has (its minimum is 0, so its window keeps the
// size it was given); what does not fit is cut off by the window.
GtkWidgetClass* g_labelClass = nullptr;

// Each function asks GtkLabel's own version first and then sets the minimum to 0, leaving the
// natural size as it was. All five size queries are replaced because GTK chooses between them by
// how the label and its container are laid out; one left out would let the label's real minimum
// through.
struct StaticLabelSizes {
  static void Width(GtkWidget* widget, gint* minimum, gint* natural) {
    g_labelClass->get_preferred_width(widget, minimum, natural);
    *minimum = 0;
  }
  static void Height(GtkWidget* widget, gint* minimum, gint* natural) {
    g_labelClass->get_preferred_height(widget, minimum, natural);
    *minimum = 0;
  }
  static void WidthForHeight(GtkWidget* widget, gint height, gint* minimum, gint* natural) {
    g_labelClass->get_preferred_width_for_height(widget, height, minimum, natural);
    *minimum = 0;
  }
  static void HeightForWidth(GtkWidget* widget, gint width, gint* minimum, gint* natural) {
    g_labelClass->get_preferred_height_for_width(widget, width, minimum, natural);
    *minimum = 0;
  }
  static void HeightAndBaselineForWidth(GtkWidget* widget, gint width, gint* minimum, gint* natural,
                                        gint* minimumBaseline, gint* naturalBaseline) {
    g_labelClass->get_preferred_height_and_baseline_for_width(widget, width, minimum, natural, minimumBaseline,
                                                              naturalBaseline);
    *minimum = 0;
  }
  // GObject calls this once, when the first label is made, so g_labelClass is set before any size
  // can be asked for. The pointer is only peeked at: the parent class lives as long as the class
  // derived from it.
  static void ClassInit(gpointer klass, gpointer) {
    g_labelClass = GTK_WIDGET_CLASS(g_type_class_peek_parent(klass));
    GtkWidgetClass* widget = GTK_WIDGET_CLASS(klass);
    widget->get_preferred_width = Width;
    widget->get_preferred_height = Height;
    widget->get_preferred_width_for_height = WidthForHeight;
    widget->get_preferred_height_for_width = HeightForWidth;
    widget->get_preferred_height_and_baseline_for_width = HeightAndBaselineForWidth;
  }
};

GtkWidget* NewStaticLabel(const char* text) {
  // The static local registers the type once; GObject refuses a second registration of the same
  // name. The class and instance sizes are GtkLabel's own, as the type adds no fields.
  static const GType type = g_type_register_static_simple(GTK_TYPE_LABEL, "MirovaStaticLabel", sizeof(GtkLabelClass),
                                                          StaticLabelSizes::ClassInit, sizeof(GtkLabel), nullptr,
                                                          static_cast<GTypeFlags>(0));
  return GTK_WIDGET(g_object_new(type, "label", text, nullptr));
}

// Finds the base units that apply to a control by climbing from the window itself to the nearest
// dialog. A control with no dialog above it gets 6 by 13.
CSize DialogUnitsOf(HWND window) {
  mfc::CWnd* w = mfc::CWnd::FromHandle(window);
  for (; w != nullptr; w = w->GetParent())
    if (auto* dialog = dynamic_cast<mfc::CDialog*>(w)) return dialog->GetDialogBaseUnits();
  return {6, 13};
}

}  // namespace

// Adding 1 and halving at the end rounds the average to the nearest pixel. If the 52 letters are
// 338 pixels wide the true average is 6.5: 338 / 26 is 13, plus 1 is 14, halved is 7. At 312
// pixels the steps are 12, 13 and 6.
CSize GtkBackend::MeasureBaseUnits(const std::string& family, int points) {
  PangoContext* context = gdk_pango_context_get();
  PangoLayout* layout = pango_layout_new(context);
  PangoFontDescription* description = pango_font_description_new();
  pango_font_description_set_family(description, family.c_str());
  // Pango takes font sizes in units of 1/1024 point, so 8 points are passed as 8192. The lower
  // bound of 1 keeps a zero or negative size from reaching it.
  pango_font_description_set_size(description, std::max(points, 1) * PANGO_SCALE);
  pango_layout_set_font_description(layout, description);
  pango_layout_set_text(layout, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", -1);
  PangoRectangle logical;
  pango_layout_get_pixel_extents(layout, nullptr, &logical);
  pango_font_description_free(description);
  g_object_unref(layout);
  g_object_unref(context);
  return {(logical.width / 26 + 1) / 2, logical.height};
}

// Measures, and also leaves the font behind in dialogFont_ for MakeControl to style controls with.
// It must therefore run before a dialog's controls are made, or they would take the font of the
// dialog measured before. A size of 0 or less counts as 8 points.
CSize GtkBackend::DialogBaseUnits(const mfc::DialogTemplate& dialogTemplate) {
  const std::string family = TemplateFamily(dialogTemplate.fontName);
  const int points = dialogTemplate.fontSize > 0 ? dialogTemplate.fontSize : 8;
  dialogFont_ = "font-family: \"" + family + "\"; font-size: " + std::to_string(points) + "pt;";
  return MeasureBaseUnits(family, points);
}

// For a multi-line edit, a list or a rich edit the answer is the scroller around the widget, not
// the widget that has the focus. OnControlKey relies on this: it compares the answer with the
// focus, which matches for a single-line entry but not for an edit in a scroller.
GtkWidget* GtkBackend::GetControlWidget(HWND window) const {
  const Window* w = Find(window);
  return w != nullptr ? w->control : nullptr;
}

// The pointer leads into the window's record, so it must not be kept beyond the window's life.
const mfc::ControlState* GtkBackend::GetControlState(HWND window) const {
  const Window* w = Find(window);
  return w != nullptr ? &w->state : nullptr;
}

// Connect it once for each top-level. A second connection would run the handler twice for one key
// press, and the second run would take a Tab the first had just put aside for one that had come
// back.
void GtkBackend::WatchControlKeys(GtkWidget* toplevel) {
  g_signal_connect(toplevel, "key-press-event", G_CALLBACK(GtkControlSignals::OnControlKey), nullptr);
}

// Makes the widget for the window class and puts it into the client area. The record must already
// have its handle, client area and client size. Two fields describe the result: control is the
// outermost widget, which is placed and sized, and valueWidget is the one that holds the text or
// the rows. An unknown class leaves control null and the client area bare.
void GtkBackend::MakeControl(Window& w, const mfc::WindowCreateParams& params) {
  w.className = params.className != nullptr ? params.className : "";
  w.style = params.style;
  gpointer data = w.handle;
  // This is the class name of dialogs. A dialog is a container for controls and gets no widget,
  // but its class and style have been recorded by now.
  if (w.className == "#32770") return;
  if (w.toplevel != nullptr || w.className.empty()) return;
  // Used by the push, check and radio buttons, which show it with a mnemonic letter. Group boxes,
  // edits and static texts take params.text as it is.
  const std::string text = SplitMenuText(params.text).label;
  // The kinds are numbers within the masked bits, not flags of their own, so they are compared
  // whole.
  const uint32_t kind = params.style & mfc::BS_TYPEMASK;
  GtkWidget* control = nullptr;
  if (w.className == "BUTTON") {
    if (kind == mfc::BS_GROUPBOX) {
      control = gtk_frame_new(Utf8(params.text).c_str());
    } else if (kind == mfc::BS_AUTOCHECKBOX || kind == mfc::BS_CHECKBOX || kind == mfc::BS_AUTO3STATE) {
      control = gtk_check_button_new_with_mnemonic(text.c_str());
      g_signal_connect(control, "toggled", G_CALLBACK(GtkControlSignals::OnToggled), data);
    } else if (kind == mfc::BS_AUTORADIOBUTTON || kind == mfc::BS_RADIOBUTTON) {
      // The group runs from a WS_GROUP control to the next.
      GtkWidget* anchor = nullptr;
      // A button with WS_GROUP starts a group and skips the search. The others walk back from the
      // last sibling until a radio button turns up. With A (WS_GROUP), B and C made in that order,
      // C finds B and shares its GTK group, to which A belongs already.
      if ((params.style & mfc::WS_GROUP) == 0) {
        if (mfc::CWnd* parent = mfc::CWnd::FromHandle(params.parent)) {
          const std::vector<mfc::CWnd*> siblings = parent->GetChildren();
          for (auto it = siblings.rbegin(); it != siblings.rend() && anchor == nullptr; ++it) {
            Window* sibling = Find((*it)->m_hWnd);
            // The parent may have children this backend holds no record of; they neither join nor
            // end a group.
            if (sibling == nullptr) continue;
            if (sibling->control != nullptr && GTK_IS_RADIO_BUTTON(sibling->control))
              anchor = sibling->control;
            // Tested after the radio check, so that the control which starts the group can itself
            // be the one to join. A WS_GROUP control of another kind ends the search with nothing
            // found.
            if ((sibling->style & mfc::WS_GROUP) != 0) break;
          }
        }
      }
      if (anchor == nullptr) {
        // A radio button that is never put into a window and starts out as the checked one. It
        // lets all the visible buttons of the group be unchecked, which GTK alone does not allow;
        // BM_SETCHECK uses it for that. It has no container to own it, so the record takes over
        // its floating reference.
        w.radioAnchor = gtk_radio_button_new(nullptr);
        g_object_ref_sink(w.radioAnchor);
        anchor = w.radioAnchor;
      }
      control = gtk_radio_button_new_with_mnemonic_from_widget(GTK_RADIO_BUTTON(anchor), text.c_str());
      g_signal_connect(control, "toggled", G_CALLBACK(GtkControlSignals::OnToggled), data);
    } else {
      control = gtk_button_new_with_mnemonic(text.c_str());
      g_signal_connect(control, "clicked", G_CALLBACK(GtkControlSignals::OnClicked), data);
    }
  } else if (w.className == "EDIT") {
    if ((params.style & mfc::ES_MULTILINE) != 0) {
      w.valueWidget = gtk_text_view_new();
      gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(w.valueWidget), GTK_WRAP_WORD_CHAR);
      GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(w.valueWidget));
      // The text is set before "changed" is connected, so creating an edit sends no EN_CHANGE for
      // its first text. The single-line branch keeps the same order.
      gtk_text_buffer_set_text(buffer, Utf8(params.text).c_str(), -1);
      g_signal_connect(buffer, "changed", G_CALLBACK(GtkControlSignals::OnEditChanged), data);
      control = InScroller(w.valueWidget);
    } else {
      control = w.valueWidget = gtk_entry_new();
      // Without this an entry asks for a default width of its own, which may be more than a narrow
      // field in a dialog has.
      gtk_entry_set_width_chars(GTK_ENTRY(control), 0);
      gtk_entry_set_text(GTK_ENTRY(control), Utf8(params.text).c_str());
      g_signal_connect(control, "changed", G_CALLBACK(GtkControlSignals::OnEditChanged), data);
    }
    if ((params.style & mfc::ES_READONLY) != 0) {
      w.state.readOnly = true;
      if (GTK_IS_ENTRY(w.valueWidget)) gtk_editable_set_editable(GTK_EDITABLE(w.valueWidget), FALSE);
      else gtk_text_view_set_editable(GTK_TEXT_VIEW(w.valueWidget), FALSE);
    }
    // Connected to the inner widget, as that is the one that takes the keyboard focus and not the
    // scroller around it.
    g_signal_connect(w.valueWidget, "focus-out-event", G_CALLBACK(GtkControlSignals::OnFocusOut), data);
  } else if (w.className == "COMBOBOX") {
    control = gtk_combo_box_text_new();
    g_signal_connect(control, "changed", G_CALLBACK(GtkControlSignals::OnComboChanged), data);
  } else if (w.className == "LISTBOX") {
    GtkListStore* store = gtk_list_store_new(1, G_TYPE_STRING);
    w.valueWidget = gtk_tree_view_new_with_model(GTK_TREE_MODEL(store));
    // The view holds its own reference to the store, so the one from its creation can go; the
    // store then lives as long as the view shows it.
    g_object_unref(store);
    gtk_tree_view_set_headers_visible(GTK_TREE_VIEW(w.valueWidget), FALSE);
    gtk_tree_view_insert_column_with_attributes(GTK_TREE_VIEW(w.valueWidget), -1, "", gtk_cell_renderer_text_new(),
                                                "text", 0, nullptr);
    g_signal_connect(gtk_tree_view_get_selection(GTK_TREE_VIEW(w.valueWidget)), "changed",
                     G_CALLBACK(GtkControlSignals::OnListSelection), data);
    control = InScroller(w.valueWidget);
  } else if (w.className == "SysListView32") {
    // The view starts without columns or model; SyncListView supplies both from the state.
    w.valueWidget = gtk_tree_view_new();
    control = InScroller(w.valueWidget);
  } else if (w.className.rfind("RichEdit", 0) == 0) {
    w.valueWidget = gtk_text_view_new();
    gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(w.valueWidget), GTK_WRAP_WORD_CHAR);
    gtk_text_view_set_editable(GTK_TEXT_VIEW(w.valueWidget), (params.style & mfc::ES_READONLY) == 0);
    g_signal_connect(w.valueWidget, "button-release-event", G_CALLBACK(GtkControlSignals::OnRichRelease), data);
    GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(w.valueWidget));
    // The first two signals carry the user's edits into the model before the buffer changes, and
    // "changed" then tells the parent. All three are needed, as "changed" alone does not say what
    // was edited.
    g_signal_connect(buffer, "insert-text", G_CALLBACK(GtkControlSignals::OnRichInsert), data);
    g_signal_connect(buffer, "delete-range", G_CALLBACK(GtkControlSignals::OnRichDelete), data);
    g_signal_connect(buffer, "changed", G_CALLBACK(GtkControlSignals::OnRichChanged), data);
    control = InScroller(w.valueWidget);
    w.state.TextReplaced(params.text);
  } else if (w.className == "SysDateTimePick32") {
    control = MakePicker(w);
  } else if (w.className == "STATIC") {
    // The low five bits hold the kind of static control. The rest of the style has to be masked
    // off, or a control with any other style bit set would match neither kind.
    if ((params.style & 0x1F) == mfc::SS_ETCHEDHORZ) {
      control = gtk_separator_new(GTK_ORIENTATION_HORIZONTAL);
    } else if ((params.style & 0x1F) == mfc::SS_BITMAP) {
      control = gtk_image_new();
    } else {
      control = NewStaticLabel(Utf8(params.text).c_str());
      // GTK centres a label's text in its area by default; static text begins at the top left.
      gtk_label_set_xalign(GTK_LABEL(control), 0.0f);
      gtk_label_set_yalign(GTK_LABEL(control), 0.0f);
      gtk_label_set_line_wrap(GTK_LABEL(control), TRUE);
    }
  }
  if (control == nullptr) return;
  w.control = control;
  // Styled before it is measured: the closed height of a combo box read below depends on the font
  // and on the padding the style takes away.
  Style(control, ControlStyle(dialogFont_));
  gtk_fixed_put(GTK_FIXED(w.client), control, 0, 0);
  WatchToolTips(w, control);
  if (GTK_IS_COMBO_BOX(control)) {
    // The window is the closed box; the height it was made with is the
    // dropped list's. Empty, the box measures nothing: GTK gives it its
    // height, and moves take the height it then has.
    gint closed = 0;
    // A worked case: a combo box made 100 pixels high to leave room for its list, whose closed box
    // measures 22, ends with rect.bottom at rect.top + 22 and a client height of 22. The width
    // stays as it was given.
    gtk_widget_get_preferred_height(control, &closed, nullptr);
    w.closedHeight = std::max(closed, 1);
    w.rect.bottom = w.rect.top + w.closedHeight;
    w.clientHeight = w.closedHeight;
    gtk_widget_set_size_request(w.client, w.clientWidth, w.clientHeight);
  }
  // Comes after the combo box branch, so that the control is given the corrected height and not
  // the one it was made with.
  SizeControl(w);
  gtk_widget_show_all(control);
}

// A GtkFixed gives each child the size it requests, so a request is how the control is made to
// fill the client area. It has to be called again whenever the client size changes.
void GtkBackend::SizeControl(Window& w) {
  if (w.control != nullptr) gtk_widget_set_size_request(w.control, w.clientWidth, w.clientHeight);
}

// Answers false when the control has no text of its own to set, as with a separator, an image, a
// combo box or a list. The order of the tests matters: a rich edit is a text view too, and must be
// caught first so that its runs are replaced and the widget rebuilt from them. The GTK type checks
// are false for a null valueWidget.
bool GtkBackend::SetControlText(Window& w, const utils::mirova_ustring& text) {
  if (w.control == nullptr) return false;
  const std::string utf8 = Utf8(text);
  if (w.className.rfind("RichEdit", 0) == 0) {
    w.state.TextReplaced(text);
    SyncRichText(w);
    return true;
  }
  if (GTK_IS_ENTRY(w.valueWidget)) {
    gtk_entry_set_text(GTK_ENTRY(w.valueWidget), utf8.c_str());
  } else if (GTK_IS_TEXT_VIEW(w.valueWidget)) {
    gtk_text_buffer_set_text(gtk_text_view_get_buffer(GTK_TEXT_VIEW(w.valueWidget)), utf8.c_str(), -1);
  } else if (GTK_IS_LABEL(w.control)) {
    gtk_label_set_text(GTK_LABEL(w.control), utf8.c_str());
  } else if (GTK_IS_FRAME(w.control)) {
    gtk_frame_set_label(GTK_FRAME(w.control), utf8.c_str());
  } else if (GTK_IS_BUTTON(w.control)) {
    // The button was made with a mnemonic and keeps that setting, so the new label goes through
    // the same conversion as the first one did.
    gtk_button_set_label(GTK_BUTTON(w.control), SplitMenuText(text).label.c_str());
  } else {
    return false;
  }
  return true;
}

// Edits are read from the widget, as what the user types there is not copied into the record. A
// rich edit is the exception: its handlers keep the record's text up to date. False means that the
// control has no text the user can change.
bool GtkBackend::GetControlText(const Window& w, utils::mirova_ustring& text) const {
  if (w.control != nullptr && w.className.rfind("RichEdit", 0) == 0) {
    text = w.text;  // the runs' text, unit for unit
    return true;
  }
  if (GTK_IS_ENTRY(w.valueWidget)) {
    text = utils::mirova_ustring(gtk_entry_get_text(GTK_ENTRY(w.valueWidget)));
    return true;
  }
  if (GTK_IS_TEXT_VIEW(w.valueWidget)) {
    GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(w.valueWidget));
    GtkTextIter start, end;
    gtk_text_buffer_get_bounds(buffer, &start, &end);
    gchar* utf8 = gtk_text_buffer_get_text(buffer, &start, &end, FALSE);
    text = utils::mirova_ustring(utf8);
    g_free(utf8);
    return true;
  }
  if (w.control != nullptr && GTK_IS_COMBO_BOX_TEXT(w.control)) {
    // Null when no row is active, which becomes an empty text here; g_free accepts the null.
    gchar* utf8 = gtk_combo_box_text_get_active_text(GTK_COMBO_BOX_TEXT(w.control));
    text = utils::mirova_ustring(utf8 != nullptr ? utf8 : "");
    g_free(utf8);
    return true;
  }
  return false;
}

void GtkBackend::SyncListBox(Window& w) {
  GtkTreeView* view = GTK_TREE_VIEW(w.valueWidget);
  GtkListStore* store = GTK_LIST_STORE(gtk_tree_view_get_model(view));
  // Clearing the store drops the view's selection and emits "changed". Unguarded, OnListSelection
  // would then set state.selection to -1 before it is read below, and the parent would hear of a
  // selection the user never made.
  ++w.blockSignals;
  gtk_list_store_clear(store);
  for (const auto& item : w.state.items) gtk_list_store_insert_with_values(store, nullptr, -1, 0, Utf8(item.text).c_str(), -1);
  GtkTreeSelection* selection = gtk_tree_view_get_selection(view);
  if (w.state.selection >= 0) {
    GtkTreePath* path = gtk_tree_path_new_from_indices(w.state.selection, -1);
    gtk_tree_selection_select_path(selection, path);
    gtk_tree_path_free(path);
  } else {
    gtk_tree_selection_unselect_all(selection);
  }
  --w.blockSignals;
}

void GtkBackend::SyncListView(Window& w) {
  GtkTreeView* view = GTK_TREE_VIEW(w.valueWidget);
  // A list store must have at least one column, so a list without columns still gets a store of
  // one text column that nothing shows.
  const int columns = std::max(static_cast<int>(w.state.columns.size()), 1);
  // The columns again when their number changed.
  if (gtk_tree_view_get_n_columns(view) != static_cast<guint>(w.state.columns.size())) {
    while (GtkTreeViewColumn* column = gtk_tree_view_get_column(view, 0)) gtk_tree_view_remove_column(view, column);
    for (size_t i = 0; i < w.state.columns.size(); ++i) {
      GtkTreeViewColumn* column = gtk_tree_view_column_new_with_attributes(
          Utf8(w.state.columns[i].heading).c_str(), gtk_cell_renderer_text_new(), "text", static_cast<gint>(i), nullptr);
      gtk_tree_view_column_set_resizable(column, TRUE);
      gtk_tree_view_column_set_sizing(column, GTK_TREE_VIEW_COLUMN_FIXED);
      // A width of 0 or less is raised to 1, as a fixed width has to be positive. Setting it emits
      // "notify::width", which OnColumnWidth ignores unless the user is dragging in the header.
      gtk_tree_view_column_set_fixed_width(column, std::max(w.state.columns[i].width, 1));
      gtk_tree_view_column_set_clickable(column, TRUE);
      // The id serves as the column's index in OnColumnClicked and WatchTrackEnd, so it must stay
      // equal to the position in state.columns.
      gtk_tree_view_column_set_sort_column_id(column, static_cast<gint>(i));
      // Sorting is the program's (SortItems); the click only tells it.
      g_signal_connect(column, "clicked", G_CALLBACK(GtkControlSignals::OnColumnClicked), w.handle);
      g_signal_connect(column, "notify::width", G_CALLBACK(GtkControlSignals::OnColumnWidth), w.handle);
      gtk_tree_view_append_column(view, column);
    }
  } else {
    for (size_t i = 0; i < w.state.columns.size(); ++i)
      gtk_tree_view_column_set_fixed_width(gtk_tree_view_get_column(view, static_cast<gint>(i)),
                                           std::max(w.state.columns[i].width, 1));
  }
  std::vector<GType> types(columns, G_TYPE_STRING);
  GtkListStore* store = gtk_list_store_newv(columns, types.data());
  // With LVS_OWNERDATA the list stores no rows, just their number. The texts of both kinds are
  // fetched the same way, by an LVM_GETITEM for each cell put straight to the state.
  const bool ownerData = (w.style & mfc::LVS_OWNERDATA) != 0;
  const int rows = ownerData ? w.state.ownerDataCount : static_cast<int>(w.state.rows.size());
  std::u16string buffer(260, u'\0');
  for (int row = 0; row < rows; ++row) {
    GtkTreeIter iter;
    gtk_list_store_append(store, &iter);
    for (int column = 0; column < columns; ++column) {
      mfc::LVITEM item;
      item.mask = mfc::LVIF_TEXT;
      item.iItem = row;
      item.iSubItem = column;
      item.pszText = buffer.data();
      item.cchTextMax = static_cast<int>(buffer.size());
      // One buffer serves all cells. Ending it at the first unit before each request makes a cell
      // nobody fills show as empty and not with the text of the cell before.
      buffer[0] = 0;
      LRESULT ignored = 0;
      w.state.Handle(w.handle, w.className, w.style, w.text, mfc::LVM_GETITEM, 0, reinterpret_cast<LPARAM>(&item), &ignored);
      gtk_list_store_set(store, &iter, column, Utf8(utils::mirova_ustring(buffer.c_str())).c_str(), -1);
    }
  }
  // The store is filled before the view gets it, so the view does not react to each row as it is
  // added. The swap replaces the old model, and the view keeps the new one alive after the release
  // below.
  gtk_tree_view_set_model(view, GTK_TREE_MODEL(store));
  g_object_unref(store);
}

// Throws the shown text away and writes it again run by run, with tags for the formats. The guard
// keeps OnRichInsert and OnRichDelete from feeding this rewriting back into the runs it is made
// from.
void GtkBackend::SyncRichText(Window& w) {
  GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(w.valueWidget));
  ++w.blockSignals;
  gtk_text_buffer_set_text(buffer, "", -1);
  GtkTextTagTable* table = gtk_text_buffer_get_tag_table(buffer);
  GtkTextIter end;
  for (const mfc::RichRun& run : w.state.Runs(w.text)) {
    std::vector<GtkTextTag*> tags;
    if (run.format.bold) {
      // Tags stay in the buffer's table when its text is cleared, and a name can be used there
      // only once. So each is looked up first and made the first time it is needed.
      GtkTextTag* tag = gtk_text_tag_table_lookup(table, "bold");
      if (tag == nullptr) tag = gtk_text_buffer_create_tag(buffer, "bold", "weight", PANGO_WEIGHT_BOLD, nullptr);
      tags.push_back(tag);
    }
    if (run.format.link) {
      GtkTextTag* tag = gtk_text_tag_table_lookup(table, "link");
      if (tag == nullptr)
        tag = gtk_text_buffer_create_tag(buffer, "link", "foreground", "#0000EE", "underline", PANGO_UNDERLINE_SINGLE, nullptr);
      tags.push_back(tag);
    } else if (run.format.color != 0) {
      char name[16];
      // Red is in the lowest byte of the colour, while the name wants it first: 0x336699 becomes
      // "#996633". The name doubles as the tag's key, so runs of one colour share a tag.
      std::snprintf(name, sizeof name, "#%02X%02X%02X", run.format.color & 0xFF, (run.format.color >> 8) & 0xFF,
                    (run.format.color >> 16) & 0xFF);
      GtkTextTag* tag = gtk_text_tag_table_lookup(table, name);
      if (tag == nullptr) tag = gtk_text_buffer_create_tag(buffer, name, "foreground", name, nullptr);
      tags.push_back(tag);
    }
    gtk_text_buffer_get_end_iter(buffer, &end);
    const std::string utf8 = Utf8(run.text);
    // Kept as a number because inserting text invalidates the iterators; the start of the run is
    // found again from it afterwards.
    const gint startOffset = gtk_text_iter_get_offset(&end);
    gtk_text_buffer_insert(buffer, &end, utf8.c_str(), -1);
    GtkTextIter start;
    gtk_text_buffer_get_iter_at_offset(buffer, &start, startOffset);
    gtk_text_buffer_get_end_iter(buffer, &end);
    for (GtkTextTag* tag : tags) gtk_text_buffer_apply_tag(buffer, tag, &start, &end);
  }
  --w.blockSignals;
  // Appended text scrolls into view.
  gtk_text_buffer_get_end_iter(buffer, &end);
  gtk_text_view_scroll_to_iter(GTK_TEXT_VIEW(w.valueWidget), &end, 0.0, FALSE, 0.0, 0.0);
}

// Handles a control message in one of three ways. Rich edits and list views let the state act
// first and are then redrawn from it. Date pickers act on just two messages. The rest go to the
// switch, which works on the widget, on the state or on both. A window without a control answers
// 0.
LRESULT GtkBackend::DefWindowProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
  Window* w = Find(window);
  if (w == nullptr || w->control == nullptr) return 0;
  GtkWidget* control = w->control;
  // Signed, so that a wParam of -1, meaning no selection, fails the range checks instead of
  // looking like a huge index.
  const auto index = static_cast<intptr_t>(wParam);
  const bool rich = w->className.rfind("RichEdit", 0) == 0;
  if (rich || w->className == "SysListView32") {
    // The state is the model; the widget shows it again after each change.
    LRESULT result = 0;
    if (!w->state.Handle(window, w->className, w->style, w->text, message, wParam, lParam, &result)) return 0;
    // Messages that only read leave the widget alone. A rebuild asks for every cell again, so
    // doing it for each query would be slow and would lose the view's selection for nothing.
    if (w->className == "SysListView32" && message != mfc::LVM_GETITEM && message != mfc::LVM_GETITEMCOUNT &&
        message != mfc::LVM_GETCOLUMNWIDTH && message != mfc::LVM_GETCOLUMNCOUNT)
      SyncListView(*w);
    if (rich && (message == mfc::EM_REPLACESEL || message == mfc::EM_SETCHARFORMAT)) {
      SyncRichText(*w);
      // Sent by hand, because SyncRichText runs with signals blocked and so never sets the mark
      // OnRichChanged waits for.
      if (message == mfc::EM_REPLACESEL) mfc::NotifyParentCommand(window, mfc::EN_CHANGE);
    }
    return result;
  }
  if (w->className == "SysDateTimePick32") {
    if (message == mfc::DTM_SETSYSTEMTIME || message == mfc::DTM_SETFORMATW) SyncPicker(*w);
    return 0;
  }
  switch (message) {
    case mfc::WM_SETFONT: {
      if (wParam == 0) return 0;
      // Copied, so the caller's structure need not outlive the message, and WM_GETFONT can hand it
      // back later for any kind of control.
      w->font = *reinterpret_cast<const mfc::LOGFONT*>(wParam);
      if (!GTK_IS_LABEL(control)) return 0;
      PangoFontDescription* description = PangoFromLogFont(*w->font);
      PangoAttrList* attributes = pango_attr_list_new();
      // The attribute copies the description and the list takes over the attribute. So the
      // description is freed here and the attribute is not.
      pango_attr_list_insert(attributes, pango_attr_font_desc_new(description));
      pango_font_description_free(description);
      if (w->font->lfUnderline != 0) pango_attr_list_insert(attributes, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
      gtk_label_set_attributes(GTK_LABEL(control), attributes);
      pango_attr_list_unref(attributes);
      return 0;
    }
    case mfc::WM_GETFONT: {
      if (lParam == 0) return 0;
      auto* font = reinterpret_cast<mfc::LOGFONT*>(lParam);
      if (w->font) {
        *font = *w->font;
        return 1;
      }
      // The font the widget shows: the dialog's, through its style.
      GtkStyleContext* style = gtk_widget_get_style_context(control);
      PangoFontDescription* description = nullptr;
      // The style context returns a copy of the description, which has to be freed after use.
      gtk_style_context_get(style, gtk_style_context_get_state(style), GTK_STYLE_PROPERTY_FONT, &description, nullptr);
      if (description == nullptr) return 0;
      *font = LogFontFromPango(description);
      pango_font_description_free(description);
      return 1;
    }
    case mfc::BM_GETCHECK:
      return GTK_IS_TOGGLE_BUTTON(control) && gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(control)) ? 1 : 0;
    case mfc::BM_SETCHECK: {
      if (!GTK_IS_TOGGLE_BUTTON(control)) return 0;
      // Guards this button alone. Checking a radio button also unchecks another one of its group,
      // whose own counter is not raised, but OnToggled keeps quiet about a radio button being
      // unchecked.
      ++w->blockSignals;
      if (wParam != 0) gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(control), TRUE);
      else if (GTK_IS_RADIO_BUTTON(control) && gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(control))) {
        // GTK keeps one radio of a group checked: the group's hidden one takes it.
        GSList* group = gtk_radio_button_get_group(GTK_RADIO_BUTTON(control));
        // The hidden button is recognised by having no parent. Activating it makes GTK uncheck the
        // visible one, which cannot be done by setting the visible one inactive.
        for (GSList* it = group; it != nullptr; it = it->next)
          if (!gtk_widget_get_parent(GTK_WIDGET(it->data))) gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(it->data), TRUE);
      } else {
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(control), FALSE);
      }
      --w->blockSignals;
      return 0;
    }
    case mfc::EM_LIMITTEXT:
      if (GTK_IS_ENTRY(w->valueWidget)) gtk_entry_set_max_length(GTK_ENTRY(w->valueWidget), static_cast<gint>(wParam));
      return 0;
    case mfc::EM_SETREADONLY:
      w->state.readOnly = wParam != 0;
      if (GTK_IS_ENTRY(w->valueWidget)) gtk_editable_set_editable(GTK_EDITABLE(w->valueWidget), wParam == 0);
      else if (GTK_IS_TEXT_VIEW(w->valueWidget)) gtk_text_view_set_editable(GTK_TEXT_VIEW(w->valueWidget), wParam == 0);
      return 1;
    case mfc::EM_SETTABSTOPS: {
      if (!GTK_IS_TEXT_VIEW(w->valueWidget)) return 0;
      const int* stops = reinterpret_cast<const int*>(lParam);
      // A null list counts as no stops whatever wParam says, so the loop and the copy below never
      // read through it.
      const int count = stops != nullptr ? static_cast<int>(wParam) : 0;
      const CSize units = DialogUnitsOf(window);
      PangoTabArray* tabs = pango_tab_array_new(std::max(count, 1), TRUE);
      // The stops come in quarters of the average character width and Pango gets them in pixels,
      // as the TRUE above asks. With a base width of 6, a stop at 16 lands at 16 * 6 / 4 = 24
      // pixels.
      for (int i = 0; i < count; ++i) pango_tab_array_set_tab(tabs, i, PANGO_TAB_LEFT, mfc::MulDiv(stops[i], units.cx, 4));
      gtk_text_view_set_tabs(GTK_TEXT_VIEW(w->valueWidget), tabs);
      pango_tab_array_free(tabs);
      w->state.tabStops.assign(stops, stops + count);
      return 1;
    }
    case mfc::EM_SETSEL:
      // A negative end means the end of the text to GTK, so a start of 0 with an end of -1 selects
      // everything.
      if (GTK_IS_ENTRY(w->valueWidget))
        gtk_editable_select_region(GTK_EDITABLE(w->valueWidget), static_cast<gint>(index), static_cast<gint>(lParam));
      return 0;
    case mfc::EM_REPLACESEL:
      if (GTK_IS_ENTRY(w->valueWidget)) {
        GtkEditable* editable = GTK_EDITABLE(w->valueWidget);
        // The selection goes first because removing it moves the caret, and the position is read
        // only after that. In "abcdef" with "cd" selected, replacing by "XYZ" leaves "abef" with
        // the caret at 2; the insertion moves position to 5, and the caret is put there.
        gtk_editable_delete_selection(editable);
        gint position = gtk_editable_get_position(editable);
        const std::string utf8 = Utf8(reinterpret_cast<const char16_t*>(lParam));
        gtk_editable_insert_text(editable, utf8.c_str(), -1, &position);
        gtk_editable_set_position(editable, position);
      } else if (GTK_IS_TEXT_VIEW(w->valueWidget)) {
        const std::string utf8 = Utf8(reinterpret_cast<const char16_t*>(lParam));
        gtk_text_buffer_insert_at_cursor(gtk_text_view_get_buffer(GTK_TEXT_VIEW(w->valueWidget)), utf8.c_str(), -1);
      }
      return 0;
    case mfc::STM_SETIMAGE: {
      // The bitmap handle is a cairo image surface (CWinBmp::CreateDIBSection); the caller keeps it.
      LRESULT previous = 0;
      // The state is given the message first, as its answer is what the caller gets back, whatever
      // is then shown.
      w->state.Handle(window, w->className, w->style, w->text, message, wParam, lParam, &previous);
      if (GTK_IS_IMAGE(control)) {
        auto* surface = reinterpret_cast<cairo_surface_t*>(lParam);
        if (surface != nullptr && cairo_surface_get_type(surface) == CAIRO_SURFACE_TYPE_IMAGE)
          gtk_image_set_from_surface(GTK_IMAGE(control), surface);
        else
          gtk_image_clear(GTK_IMAGE(control));
      }
      return previous;
    }
    case mfc::CB_ADDSTRING:
      if (!GTK_IS_COMBO_BOX_TEXT(control)) return mfc::CB_ERR;
      // The text goes into the state and into the widget in the same order, so an index means the
      // same row in both. The answer is the new row's index: 0 for the first.
      w->state.items.push_back({reinterpret_cast<const char16_t*>(lParam), 0});
      gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(control), Utf8(w->state.items.back().text).c_str());
      return static_cast<LRESULT>(w->state.items.size()) - 1;
    case mfc::CB_GETCOUNT: return static_cast<LRESULT>(w->state.items.size());
    case mfc::CB_GETCURSEL: return GTK_IS_COMBO_BOX(control) ? gtk_combo_box_get_active(GTK_COMBO_BOX(control)) : mfc::CB_ERR;
    case mfc::CB_SETCURSEL: {
      if (!GTK_IS_COMBO_BOX(control)) return mfc::CB_ERR;
      // An index out of range, -1 included, clears the selection and answers CB_ERR. Signals are
      // blocked in either case, so the parent gets CBN_SELCHANGE for the user's choices and not
      // for the program's.
      const bool valid = index >= 0 && index < static_cast<intptr_t>(w->state.items.size());
      ++w->blockSignals;
      gtk_combo_box_set_active(GTK_COMBO_BOX(control), valid ? static_cast<gint>(index) : -1);
      --w->blockSignals;
      return valid ? index : mfc::CB_ERR;
    }
    case mfc::CB_RESETCONTENT:
      if (!GTK_IS_COMBO_BOX_TEXT(control)) return 0;
      // Removing the active row emits "changed", which would reach the parent as a selection made
      // by the user.
      ++w->blockSignals;
      gtk_combo_box_text_remove_all(GTK_COMBO_BOX_TEXT(control));
      --w->blockSignals;
      w->state.items.clear();
      return 0;
    case mfc::CB_GETLBTEXT: {
      // Here lParam points to a string object and not to a character buffer, so the caller need
      // not ask for the length beforehand.
      auto* out = reinterpret_cast<utils::mirova_ustring*>(lParam);
      if (out == nullptr || index < 0 || index >= static_cast<intptr_t>(w->state.items.size())) return mfc::CB_ERR;
      *out = w->state.items[index].text;
      return static_cast<LRESULT>(out->size());
    }
    default: {
      LRESULT result = 0;
      if (!w->state.Handle(window, w->className, w->style, w->text, message, wParam, lParam, &result)) return 0;
      // The test goes by the numeric range of the list box messages, less the four that only read.
      // A message outside the range that changes the rows or the selection would need adding here,
      // or the view would go on showing the old ones.
      if (w->className == "LISTBOX" && message >= mfc::LB_ADDSTRING && message <= mfc::LB_SETITEMDATA &&
          message != mfc::LB_GETCURSEL && message != mfc::LB_GETTEXT && message != mfc::LB_GETCOUNT &&
          message != mfc::LB_GETITEMDATA)
        SyncListBox(*w);
      return result;
    }
  }
}

// Creates the dialog, shows it over its owner and runs the GTK loop until it has ended or its
// window is gone. It answers the dialog's modal result, or -1 when the window could not be made.
intptr_t GtkBackend::RunModal(mfc::CDialog& dialog, const mfc::DialogTemplate& dialogTemplate) {
  if (!dialog.CreateFromTemplate(dialogTemplate)) return -1;
  Window* w = Find(dialog.m_hWnd);
  if (w == nullptr || w->toplevel == nullptr) {
    if (dialog.m_hWnd != nullptr) dialog.DestroyWindow();
    return -1;
  }
  GtkWindow* top = GTK_WINDOW(w->toplevel);
  gtk_window_set_modal(top, TRUE);
  gtk_window_set_resizable(top, FALSE);
  mfc::CWnd* owner = dialog.m_pParentWnd;
  // A dialog without a parent is placed over the main window of the current thread; with neither,
  // it is shown without an owner.
  if (owner == nullptr)
    if (mfc::CWinThread* thread = mfc::AfxGetThread()) owner = thread->m_pMainWnd;
  if (owner != nullptr && owner->m_hWnd != nullptr)
    if (GtkWidget* ownerTop = GetToplevelWidget(owner->m_hWnd)) {
      gtk_window_set_transient_for(top, GTK_WINDOW(ownerTop));
      gtk_window_set_position(top, GTK_WIN_POS_CENTER_ON_PARENT);
    }
  HideToolTipsFor(GTK_WIDGET(top));
  // The dialog may have been ended while it was being created. It is then never shown, the loop
  // below does not run, and its result is returned straight away.
  if (!dialog.IsModalEnded()) dialog.ShowWindow(mfc::SW_SHOW);
  std::optional<GtkTestHooks::DialogAnswer> answer = GtkTestHooks::TakeDialogAnswer(dialogTemplate.id);
  // Both conditions are checked before top is used in the loop, since an event may have destroyed
  // the window that it belongs to.
  while (!dialog.IsModalEnded() && dialog.m_hWnd != nullptr) {
    if (answer && gtk_widget_get_mapped(GTK_WIDGET(top))) {
      GtkTestHooks::ActOut(dialog, *answer);
      answer.reset();
      // Acting out the answer may have ended the dialog. Going back to the condition first avoids
      // blocking in the iteration below for an event that may never come.
      continue;
    }
    gtk_main_iteration_do(TRUE);
  }
  // The result is read before the window is destroyed, so nothing done during the destruction can
  // alter what is returned.
  const intptr_t result = dialog.GetModalResult();
  if (dialog.m_hWnd != nullptr) dialog.DestroyWindow();
  return result;
}

// Neither argument is used: RunModal takes the result from the dialog itself. Without the wake-up,
// a dialog ended outside an event could leave the loop blocked until the next event arrives.
void GtkBackend::EndModal(mfc::CDialog&, intptr_t) {
  // The nested loop checks the dialog after each event; wake it.
  g_main_context_wakeup(nullptr);
}

}  // namespace mirova::gtk
