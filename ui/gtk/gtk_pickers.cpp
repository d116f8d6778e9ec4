// Date-and-time pickers as GTK widgets: the clock as spin fields, the date
// as a button whose pop-over holds a calendar. The framework's picker keeps
// the fields; the widgets show them and hand the user's changes back.
#include <gtk/gtk.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "ui/framework/date_time_ctrl.h"
#include "ui/gtk/gtk_backend.h"
#include "ui/gtk/window_record.h"

namespace mirova::gtk {

namespace {

// The outer widget that MakePicker returns carries its parts under these keys: hour, minute, half
// and the last focused field on the clock, calendar and label on the date button. SyncPicker tells
// the two kinds of control apart by which keys are set.
constexpr const char* kHourKey = "mirova-picker-hour";
constexpr const char* kMinuteKey = "mirova-picker-minute";
constexpr const char* kHalfKey = "mirova-picker-half";
constexpr const char* kCalendarKey = "mirova-picker-calendar";
constexpr const char* kLabelKey = "mirova-picker-label";
constexpr const char* kFieldKey = "mirova-picker-field";

// Null when the key was not set on this control. The pointer is borrowed: the part lives by the
// widgets that hold it, not by this entry.
GtkWidget* Part(GtkWidget* control, const char* key) {
  return static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(control), key));
}

bool TwelveHours(const mfc::CDateTimeCtrl& picker) {
  return picker.GetFormat().find(u"tt") != utils::mirova_ustring::npos;
}

}  // namespace

// The handlers that change the picker get the window's handle as data, not its record, and look
// the record up on each signal, so one that arrives after the record is gone does nothing.
struct GtkPickerSignals {
  // The picker of a live window whose signals are not blocked.
  static mfc::CDateTimeCtrl* Picker(gpointer data, GtkBackend::Window** record = nullptr) {
    GtkBackend* backend = GtkBackend::Instance();
    GtkBackend::Window* w = backend != nullptr ? backend->Find(static_cast<HWND>(data)) : nullptr;
    // Filled in before the block test, so a record can come back beside a null picker; callers go
    // by the returned picker.
    if (record != nullptr) *record = w;
    // SyncPicker raises blockSignals while it writes to the widgets; without this test its own
    // writes would come back as the user's changes.
    if (w == nullptr || w->blockSignals != 0) return nullptr;
    return dynamic_cast<mfc::CDateTimeCtrl*>(mfc::CWnd::FromHandle(w->handle));
  }
  // The clock with one field stepped by delta (each field wraps on its own,
  // as the platform's picker does) or, without a delta, as typed into it.
  static void ChangeClock(gpointer data, GtkWidget* field, int delta) {
    GtkBackend::Window* w = nullptr;
    mfc::CDateTimeCtrl* picker = Picker(data, &w);
    if (picker == nullptr || field == nullptr) return;
    mfc::SYSTEMTIME fields = picker->GetTime();
    const bool twelve = TwelveHours(*picker);
    const std::string typed = gtk_entry_get_text(GTK_ENTRY(field));
    if (field == Part(w->control, kHalfKey)) {
      // A step in either direction flips the half. Typed text goes by its first letter: "pm" is
      // afternoon, anything else, empty text included, is morning. Hour 15 made morning gives 3,
      // hour 0 made afternoon gives 12.
      const bool afternoon = delta != 0 ? fields.wHour < 12 : (!typed.empty() && (typed[0] == 'P' || typed[0] == 'p'));
      fields.wHour = fields.wHour % 12 + (afternoon ? 12 : 0);
    } else {
      const bool hour = field == Part(w->control, kHourKey);
      int value = hour ? fields.wHour : fields.wMinute;
      if (delta != 0) {
        value += delta;
      } else {
        char* end = nullptr;
        const long number = std::strtol(typed.c_str(), &end, 10);
        // Empty text needs its own test: strtol would return 0 with end at the terminator, which
        // would pass as a valid zero. Text such as "7x" is refused by what is left at end.
        if (typed.empty() || *end != '\0' || number < 0 || number > (hour ? 23 : 59)) {
          GtkBackend::Instance()->SyncPicker(*w);  // refused: the field shows the clock again
          return;
        }
        value = static_cast<int>(number);
        // A typed 12-hour hour keeps the half of the day shown.
        if (hour && twelve) value = (value % 12) + (fields.wHour >= 12 ? 12 : 0);
      }
      // wHour still holds the hour before the step, so the half stays: 23 stepped up is 24 and
      // becomes 12 + 0 = 12, 0 stepped down is -1 and becomes 11. The added 12 is needed because
      // the remainder of a negative number is negative.
      if (hour && twelve && delta != 0) value = (fields.wHour >= 12 ? 12 : 0) + ((value % 12) + 12) % 12;
      else value = ((value % (hour ? 24 : 60)) + (hour ? 24 : 60)) % (hour ? 24 : 60);
      (hour ? fields.wHour : fields.wMinute) = value;
    }
    picker->UserSetTime(fields);
    // The record is looked up again instead of being kept across UserSetTime, so a window gone or
    // blocked by then is left alone. The sync also rewrites what was typed, "7" as "07".
    w = nullptr;
    if (Picker(data, &w) != nullptr) GtkBackend::Instance()->SyncPicker(*w);
  }
  // The field the arrows step: the last one that had the keys.
  static GtkWidget* CurrentField(GtkWidget* control) {
    GtkWidget* field = Part(control, kFieldKey);
    // Until a field has had the focus, the arrows step the hour.
    return field != nullptr ? field : Part(control, kHourKey);
  }
  static gboolean OnFieldFocus(GtkWidget* field, GdkEvent*, gpointer) {
    g_object_set_data(G_OBJECT(gtk_widget_get_ancestor(field, GTK_TYPE_FRAME)), kFieldKey, field);
    return FALSE;
  }
  static gboolean OnFieldKey(GtkWidget* field, GdkEventKey* event, gpointer data) {
    if (event->keyval == GDK_KEY_Up || event->keyval == GDK_KEY_KP_Up) ChangeClock(data, field, 1);
    else if (event->keyval == GDK_KEY_Down || event->keyval == GDK_KEY_KP_Down) ChangeClock(data, field, -1);
    else return FALSE;
    // TRUE keeps the stepping keys from the entry's own handling; other keys returned FALSE above
    // and reach it as usual.
    return TRUE;
  }
  static void OnFieldTyped(GtkEntry* field, gpointer data) { ChangeClock(data, GTK_WIDGET(field), 0); }
  // Leaving a field commits its text just as Enter does. FALSE lets the entry finish its own focus
  // handling.
  static gboolean OnFieldLeft(GtkWidget* field, GdkEvent*, gpointer data) {
    ChangeClock(data, field, 0);
    return FALSE;
  }
  // The arrows: the upper half steps up, the lower half down.
  static gboolean OnArrowsPressed(GtkWidget* arrows, GdkEventButton* event, gpointer data) {
    // GDK reports a double click as an extra event besides its two presses; counting plain presses
    // alone makes it two steps, not three.
    if (event->type != GDK_BUTTON_PRESS || event->button != 1) return FALSE;
    GtkWidget* control = gtk_widget_get_ancestor(arrows, GTK_TYPE_FRAME);
    ChangeClock(data, CurrentField(control), event->y < gtk_widget_get_allocated_height(arrows) / 2.0 ? 1 : -1);
    return TRUE;
  }
  static gboolean OnArrowsDraw(GtkWidget* arrows, cairo_t* cr, gpointer) {
    const double width = gtk_widget_get_allocated_width(arrows);
    const double height = gtk_widget_get_allocated_height(arrows);
    GtkStyleContext* style = gtk_widget_get_style_context(arrows);
    GdkRGBA colour;
    gtk_style_context_get_color(style, gtk_style_context_get_state(style), &colour);
    gdk_cairo_set_source_rgba(cr, &colour);
    // Half the triangle's base, bounded by both the width and the half it is drawn in. At 9 by 24
    // it is min(3.5, 6) = 3.5, so the upper triangle has its tip at 4.25 and its base at 7.75.
    const double half = std::min(width / 2 - 1, height / 4);
    const double middle = width / 2;
    for (int up = 0; up < 2; ++up) {
      const double centre = up != 0 ? height / 4 : height * 3 / 4;
      const double tip = up != 0 ? centre - half / 2 : centre + half / 2;
      const double base = up != 0 ? centre + half / 2 : centre - half / 2;
      cairo_move_to(cr, middle - half, base);
      cairo_line_to(cr, middle + half, base);
      cairo_line_to(cr, middle, tip);
      cairo_close_path(cr);
      cairo_fill(cr);
    }
    return FALSE;
  }
  static void OnDaySelected(GtkCalendar* calendar, gpointer data) {
    mfc::CDateTimeCtrl* picker = Picker(data);
    if (picker == nullptr) return;
    guint year = 0, month = 0, day = 0;
    gtk_calendar_get_date(calendar, &year, &month, &day);
    mfc::SYSTEMTIME fields = picker->GetTime();
    fields.wYear = static_cast<int>(year);
    // GtkCalendar counts months from 0, the picker from 1. The clock fields pass through as
    // GetTime gave them.
    fields.wMonth = static_cast<int>(month) + 1;
    fields.wDay = static_cast<int>(day);
    picker->UserSetTime(fields);
  }
  // Here the data is the popover, not the handle. Popping it down leads to its "closed" signal,
  // and so to CloseUp.
  static void OnDayChosen(GtkCalendar*, gpointer popover) { gtk_popover_popdown(GTK_POPOVER(popover)); }
  // Closing the calendar is the picker's close-up.
  static void OnPopoverClosed(GtkPopover*, gpointer data) {
    if (mfc::CDateTimeCtrl* picker = Picker(data)) picker->CloseUp();
  }
};

// Builds the widgets and connects them but puts no time in them; SyncPicker does that. The handle
// must already be set in the record, as the signals carry it.
GtkWidget* GtkBackend::MakePicker(Window& w) {
  gpointer data = w.handle;
  if ((w.style & mfc::DTS_UPDOWN) != 0) {
    // As the platform's clock: the fields in one box with one pair of
    // arrows at its end, which keeps to the template's width where a spin
    // button's own pair of buttons for each field would not.
    GtkWidget* frame = gtk_frame_new(nullptr);
    gtk_frame_set_shadow_type(GTK_FRAME(frame), GTK_SHADOW_IN);
    // The box paints the fields' ground, which frameless entries leave to
    // what lies under them.
    static GtkCssProvider* ground = [] {
      GtkCssProvider* provider = gtk_css_provider_new();
      gtk_css_provider_load_from_data(provider, "frame { background-color: @theme_base_color; }", -1, nullptr);
      return provider;
    }();
    // A provider added to one style context styles that widget alone, so other frames keep their
    // look.
    gtk_style_context_add_provider(gtk_widget_get_style_context(frame), GTK_STYLE_PROVIDER(ground),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    gtk_container_add(GTK_CONTAINER(frame), box);
    auto field = [&](const char* key) {
      GtkWidget* entry = gtk_entry_new();
      gtk_entry_set_has_frame(GTK_ENTRY(entry), FALSE);
      gtk_entry_set_width_chars(GTK_ENTRY(entry), 2);
      gtk_entry_set_max_width_chars(GTK_ENTRY(entry), 2);
      // Two characters hold a number or AM/PM, and keep typed numbers far below what would
      // overflow in ChangeClock.
      gtk_entry_set_max_length(GTK_ENTRY(entry), 2);
      gtk_entry_set_alignment(GTK_ENTRY(entry), 0.5f);
      g_object_set_data(G_OBJECT(entry), kOwnKeysKey, entry);
      g_signal_connect(entry, "key-press-event", G_CALLBACK(GtkPickerSignals::OnFieldKey), data);
      g_signal_connect(entry, "activate", G_CALLBACK(GtkPickerSignals::OnFieldTyped), data);
      g_signal_connect(entry, "focus-in-event", G_CALLBACK(GtkPickerSignals::OnFieldFocus), data);
      g_signal_connect(entry, "focus-out-event", G_CALLBACK(GtkPickerSignals::OnFieldLeft), data);
      g_object_set_data(G_OBJECT(frame), key, entry);
      return entry;
    };
    GtkWidget* hour = field(kHourKey);
    GtkWidget* minute = field(kMinuteKey);
    GtkWidget* half = field(kHalfKey);
    GtkWidget* arrows = gtk_drawing_area_new();
    gtk_widget_set_size_request(arrows, 9, -1);
    // A drawing area does not ask for button presses by itself; without this OnArrowsPressed would
    // not run.
    gtk_widget_add_events(arrows, GDK_BUTTON_PRESS_MASK);
    g_signal_connect(arrows, "draw", G_CALLBACK(GtkPickerSignals::OnArrowsDraw), nullptr);
    g_signal_connect(arrows, "button-press-event", G_CALLBACK(GtkPickerSignals::OnArrowsPressed), data);
    gtk_box_pack_start(GTK_BOX(box), hour, TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(box), gtk_label_new(":"), FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), minute, TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(box), half, TRUE, TRUE, 0);
    gtk_box_pack_end(GTK_BOX(box), arrows, FALSE, FALSE, 0);
    // A show-all on the parents must not reveal the half in a 24-hour clock; SyncPicker decides
    // its visibility.
    gtk_widget_set_no_show_all(half, TRUE);
    w.valueWidget = hour;
    return frame;
  }
  GtkWidget* button = gtk_menu_button_new();
  GtkWidget* label = gtk_label_new("");
  gtk_container_add(GTK_CONTAINER(button), label);
  GtkWidget* popover = gtk_popover_new(button);
  GtkWidget* calendar = gtk_calendar_new();
  gtk_container_add(GTK_CONTAINER(popover), calendar);
  // Shown now, while the popover itself stays hidden until the button opens it.
  gtk_widget_show(calendar);
  gtk_menu_button_set_popover(GTK_MENU_BUTTON(button), popover);
  g_signal_connect(calendar, "day-selected", G_CALLBACK(GtkPickerSignals::OnDaySelected), data);
  g_signal_connect(calendar, "day-selected-double-click", G_CALLBACK(GtkPickerSignals::OnDayChosen), popover);
  g_signal_connect(popover, "closed", G_CALLBACK(GtkPickerSignals::OnPopoverClosed), data);
  g_object_set_data(G_OBJECT(button), kCalendarKey, calendar);
  g_object_set_data(G_OBJECT(button), kLabelKey, label);
  w.valueWidget = calendar;
  return button;
}

void GtkBackend::SyncPicker(Window& w) {
  auto* picker = dynamic_cast<mfc::CDateTimeCtrl*>(w.owner);
  if (picker == nullptr) picker = dynamic_cast<mfc::CDateTimeCtrl*>(mfc::CWnd::FromHandle(w.handle));
  if (picker == nullptr || w.control == nullptr) return;
  const mfc::SYSTEMTIME fields = picker->GetTime();
  // A count, so it must be lowered again on every path. Selecting a day emits "day-selected", and
  // hiding a focused half can emit its focus-out; Picker ignores both meanwhile.
  ++w.blockSignals;
  if (GtkWidget* hour = Part(w.control, kHourKey)) {
    const bool twelve = TwelveHours(*picker);
    GtkWidget* half = Part(w.control, kHalfKey);
    char digits[8];
    // On a 12-hour clock 0 and 12 both show as 12, and 13 shows as 01.
    std::snprintf(digits, sizeof digits, "%02d", twelve ? (fields.wHour % 12 == 0 ? 12 : fields.wHour % 12) : fields.wHour);
    gtk_entry_set_text(GTK_ENTRY(hour), digits);
    std::snprintf(digits, sizeof digits, "%02d", fields.wMinute);
    gtk_entry_set_text(GTK_ENTRY(Part(w.control, kMinuteKey)), digits);
    gtk_entry_set_text(GTK_ENTRY(half), fields.wHour >= 12 ? "PM" : "AM");
    gtk_widget_set_visible(half, twelve);
  } else if (GtkWidget* calendar = Part(w.control, kCalendarKey)) {
    // The month goes first, because the day is selected within the month on show.
    gtk_calendar_select_month(GTK_CALENDAR(calendar), static_cast<guint>(fields.wMonth - 1),
                              static_cast<guint>(fields.wYear));
    gtk_calendar_select_day(GTK_CALENDAR(calendar), static_cast<guint>(fields.wDay));
    gtk_label_set_text(GTK_LABEL(Part(w.control, kLabelKey)), picker->GetText().ToUtf8().c_str());
  }
  --w.blockSignals;
}

}  // namespace mirova::gtk
