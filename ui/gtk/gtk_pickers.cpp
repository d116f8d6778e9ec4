// Date-and-time pickers as GTK widgets: the clock as spin fields, the date
// as a button whose pop-over holds a calendar. The framework's picker keeps
// the fields; the widgets show them and hand the user's changes back.
#include <gtk/gtk.h>

#include <cstdio>
#include <string>

#include "ui/framework/date_time_ctrl.h"
#include "ui/gtk/gtk_backend.h"
#include "ui/gtk/window_record.h"

namespace mirova::gtk {

namespace {

constexpr const char* kHourKey = "mirova-picker-hour";
constexpr const char* kMinuteKey = "mirova-picker-minute";
constexpr const char* kHalfKey = "mirova-picker-half";
constexpr const char* kCalendarKey = "mirova-picker-calendar";
constexpr const char* kLabelKey = "mirova-picker-label";

GtkWidget* Part(GtkWidget* control, const char* key) {
  return static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(control), key));
}

bool TwelveHours(const mfc::CDateTimeCtrl& picker) {
  return picker.GetFormat().find(u"tt") != utils::mirova_ustring::npos;
}

}  // namespace

struct GtkPickerSignals {
  // The picker of a live window whose signals are not blocked.
  static mfc::CDateTimeCtrl* Picker(gpointer data, GtkBackend::Window** record = nullptr) {
    GtkBackend* backend = GtkBackend::Instance();
    GtkBackend::Window* w = backend != nullptr ? backend->Find(static_cast<HWND>(data)) : nullptr;
    if (record != nullptr) *record = w;
    if (w == nullptr || w->blockSignals != 0) return nullptr;
    return dynamic_cast<mfc::CDateTimeCtrl*>(mfc::CWnd::FromHandle(w->handle));
  }
  static void OnClockChanged(GtkWidget*, gpointer data) {
    GtkBackend::Window* w = nullptr;
    mfc::CDateTimeCtrl* picker = Picker(data, &w);
    if (picker == nullptr) return;
    mfc::SYSTEMTIME fields = picker->GetTime();
    int hour = gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(Part(w->control, kHourKey)));
    if (TwelveHours(*picker)) {
      const bool afternoon = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(Part(w->control, kHalfKey)));
      hour = hour % 12 + (afternoon ? 12 : 0);
    }
    fields.wHour = hour;
    fields.wMinute = gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(Part(w->control, kMinuteKey)));
    picker->UserSetTime(fields);
    w = nullptr;
    if (Picker(data, &w) != nullptr) GtkBackend::Instance()->SyncPicker(*w);
  }
  static void OnDaySelected(GtkCalendar* calendar, gpointer data) {
    mfc::CDateTimeCtrl* picker = Picker(data);
    if (picker == nullptr) return;
    guint year = 0, month = 0, day = 0;
    gtk_calendar_get_date(calendar, &year, &month, &day);
    mfc::SYSTEMTIME fields = picker->GetTime();
    fields.wYear = static_cast<int>(year);
    fields.wMonth = static_cast<int>(month) + 1;
    fields.wDay = static_cast<int>(day);
    picker->UserSetTime(fields);
  }
  static void OnDayChosen(GtkCalendar*, gpointer popover) { gtk_popover_popdown(GTK_POPOVER(popover)); }
  // Closing the calendar is the picker's close-up.
  static void OnPopoverClosed(GtkPopover*, gpointer data) {
    if (mfc::CDateTimeCtrl* picker = Picker(data)) picker->CloseUp();
  }
};

GtkWidget* GtkBackend::MakePicker(Window& w) {
  gpointer data = w.handle;
  if ((w.style & mfc::DTS_UPDOWN) != 0) {
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    GtkWidget* hour = gtk_spin_button_new_with_range(0, 23, 1);
    GtkWidget* minute = gtk_spin_button_new_with_range(0, 59, 1);
    GtkWidget* half = gtk_toggle_button_new_with_label("AM");
    for (GtkWidget* spin : {hour, minute}) {
      gtk_spin_button_set_wrap(GTK_SPIN_BUTTON(spin), TRUE);
      gtk_spin_button_set_numeric(GTK_SPIN_BUTTON(spin), TRUE);
      gtk_entry_set_width_chars(GTK_ENTRY(spin), 2);
      g_signal_connect(spin, "value-changed", G_CALLBACK(GtkPickerSignals::OnClockChanged), data);
    }
    g_signal_connect(half, "toggled", G_CALLBACK(GtkPickerSignals::OnClockChanged), data);
    gtk_box_pack_start(GTK_BOX(box), hour, TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(box), gtk_label_new(":"), FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), minute, TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(box), half, FALSE, FALSE, 0);
    gtk_widget_set_no_show_all(half, TRUE);
    g_object_set_data(G_OBJECT(box), kHourKey, hour);
    g_object_set_data(G_OBJECT(box), kMinuteKey, minute);
    g_object_set_data(G_OBJECT(box), kHalfKey, half);
    w.valueWidget = hour;
    return box;
  }
  GtkWidget* button = gtk_menu_button_new();
  GtkWidget* label = gtk_label_new("");
  gtk_container_add(GTK_CONTAINER(button), label);
  GtkWidget* popover = gtk_popover_new(button);
  GtkWidget* calendar = gtk_calendar_new();
  gtk_container_add(GTK_CONTAINER(popover), calendar);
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
  ++w.blockSignals;
  if (GtkWidget* hour = Part(w.control, kHourKey)) {
    const bool twelve = TwelveHours(*picker);
    GtkWidget* half = Part(w.control, kHalfKey);
    gtk_spin_button_set_range(GTK_SPIN_BUTTON(hour), twelve ? 1 : 0, twelve ? 12 : 23);
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(hour), twelve ? (fields.wHour % 12 == 0 ? 12 : fields.wHour % 12)
                                                            : fields.wHour);
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(Part(w.control, kMinuteKey)), fields.wMinute);
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(half), fields.wHour >= 12);
    gtk_button_set_label(GTK_BUTTON(half), fields.wHour >= 12 ? "PM" : "AM");
    gtk_widget_set_visible(half, twelve);
  } else if (GtkWidget* calendar = Part(w.control, kCalendarKey)) {
    gtk_calendar_select_month(GTK_CALENDAR(calendar), static_cast<guint>(fields.wMonth - 1),
                              static_cast<guint>(fields.wYear));
    gtk_calendar_select_day(GTK_CALENDAR(calendar), static_cast<guint>(fields.wDay));
    gtk_label_set_text(GTK_LABEL(Part(w.control, kLabelKey)), picker->GetText().ToUtf8().c_str());
  }
  --w.blockSignals;
}

}  // namespace mirova::gtk
