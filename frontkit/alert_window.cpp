/*
 * Builds and places the GTK popup of each message the manager shows, and holds the program's one
 * action manager. Show takes a slot, builds the alert and moves it to the slot's place on the
 * screen. The buttons, the cross and the timer all end in Close, which posts the notification that
 * makes the delegate delete the window and the manager drop the message. The alert only borrows
 * its message from the manager. Initialize has to come before Post, which otherwise drops the
 * message.
 */
#include "frontkit/alert_window.h"

#include <gtk/gtk.h>

#include <memory>
#include <utility>

#include "common/utils/timer.h"
#include "frontkit/debug_action_dlg.h"
#include "frontkit/module_state.h"
#include "ui/framework/wnd.h"
#include "ui/gtk/gtk_backend.h"

namespace common::application {

using mirova::action_manager::CChoiceActionMD;
using mirova::action_manager::IActionMD;

namespace {

// The rich text's width at the templates' scale (189 dialog units).
constexpr int kAlertTextWidth = 284;

// The handle behind a running timer: letting go of the last reference cancels it.
struct MainLoopTimer {
  mirova::utils::CTimerWin* timer = nullptr;
  ~MainLoopTimer() {
    // A stopped timer that has not fired is still ours to delete.
    if (timer == nullptr) return;
    timer->Stop();
    delete timer;
  }
};

std::shared_ptr<void> StartMainLoopTimer(int32_t milliseconds, std::function<void()> fire) {
  auto handle = std::make_shared<MainLoopTimer>();
  // The timer's functor holds the handle weakly. A strong reference would keep the handle alive
  // from inside its own timer, and dropping the caller's handle would no longer stop anything.
  std::weak_ptr<MainLoopTimer> weak = handle;
  handle->timer = mirova::utils::CTimerWin::Create(
      std::make_unique<mirova::utils::CommandFunctorInvoker>([weak, fire] {
        // The timer deletes itself once this returns: let go of it first.
        if (auto held = weak.lock()) {
          held->timer->Stop();
          // Cleared before fire runs, because fire usually closes the alert, which destroys the
          // handle; with the pointer still set, its destructor would delete the timer a second
          // time.
          held->timer = nullptr;
        }
        fire();
      }),
      milliseconds / 1000.0, 1);
  // The division above is in floating point, so 1500 milliseconds become 1.5 seconds and not 1.
  return handle;
}

AlertTimerFactory& TimerFactorySlot() {
  static AlertTimerFactory factory;
  return factory;
}

// Null means that the alert gets no parent window and that Show picks the monitor without one.
GtkWidget* ToplevelOf(mirova::mfc::CWnd* window) {
  mirova::gtk::GtkBackend* backend = mirova::gtk::GtkBackend::Instance();
  if (window == nullptr || backend == nullptr || window->m_hWnd == nullptr) return nullptr;
  GtkWidget* top = backend->GetToplevelWidget(window->m_hWnd);
  return top != nullptr && GTK_IS_WINDOW(top) ? top : nullptr;
}

}  // namespace

// An empty factory brings the main loop timer back. Timers already started are not affected.
void SetAlertTimerFactory(AlertTimerFactory factory) { TimerFactorySlot() = std::move(factory); }

// Whatever a factory returns must cancel its timer when released: the alert's callback holds a
// bare pointer to the alert and relies on that.
std::shared_ptr<void> StartAlertTimer(int32_t milliseconds, std::function<void()> fire) {
  const AlertTimerFactory& factory = TimerFactorySlot();
  return factory ? factory(milliseconds, std::move(fire)) : StartMainLoopTimer(milliseconds, std::move(fire));
}

CVellomarAlertWindow::CVellomarAlertWindow(IActionMD* message, void* ownerGtkWindow, void* icon) : message(message) {
  GtkWidget* popup = gtk_window_new(GTK_WINDOW_POPUP);
  // Set before Build, which adds its widgets to this member.
  window = popup;
  gtk_window_set_decorated(GTK_WINDOW(popup), FALSE);
  gtk_window_set_type_hint(GTK_WINDOW(popup), GDK_WINDOW_TYPE_HINT_NOTIFICATION);
  if (ownerGtkWindow != nullptr) gtk_window_set_transient_for(GTK_WINDOW(popup), GTK_WINDOW(ownerGtkWindow));
  Build(icon);
  if (message->DismissesItself()) {
    timer = StartAlertTimer(kAlertAutoCloseMilliseconds, [this] { Close(); });
  }
}

CVellomarAlertWindow::~CVellomarAlertWindow() {
  // The timer goes first, so that it cannot call Close on an alert being destroyed.
  timer.reset();
  if (window != nullptr) gtk_widget_destroy(GTK_WIDGET(window));
}

void CVellomarAlertWindow::Build(void* icon) {
  GtkWidget* outer = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
  gtk_container_set_border_width(GTK_CONTAINER(outer), 10);
  gtk_container_add(GTK_CONTAINER(window), outer);

  // The icon: the manager's, the message's image, or none.
  GtkWidget* image = nullptr;
  // A message that asks for the application icon never falls back to its own image: without a
  // manager icon it shows none.
  if (message->useApplicationIcon) {
    if (icon != nullptr) image = gtk_image_new_from_pixbuf(GDK_PIXBUF(icon));
  } else if (!message->imagePath.empty()) {
    // Scaled to fit 48 by 48 with its proportions kept, so 100 by 50 becomes 48 by 24. A file that
    // cannot be loaded gives null, and the alert is built without an icon.
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file_at_size(message->imagePath.ToUtf8().c_str(), 48, 48, nullptr);
    if (pixbuf != nullptr) {
      image = gtk_image_new_from_pixbuf(pixbuf);
      // The image widget holds its own reference. The manager's icon above is not released here,
      // as it belongs to the delegate.
      g_object_unref(pixbuf);
    }
  }
  if (image != nullptr) {
    GtkWidget* iconButton = gtk_button_new();
    gtk_widget_set_name(iconButton, "alert-icon");
    gtk_button_set_image(GTK_BUTTON(iconButton), image);
    gtk_widget_set_valign(iconButton, GTK_ALIGN_START);
    if (!message->tooltip.empty()) gtk_widget_set_tooltip_text(iconButton, message->tooltip.ToUtf8().c_str());
    gtk_box_pack_start(GTK_BOX(outer), iconButton, FALSE, FALSE, 0);
  }

  GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 6);
  gtk_box_pack_start(GTK_BOX(outer), column, TRUE, TRUE, 0);

  // The bold first paragraph, one empty line, then the message.
  GtkWidget* text = gtk_text_view_new();
  gtk_widget_set_name(text, "alert-text");
  gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(text), GTK_WRAP_WORD_CHAR);
  gtk_text_view_set_editable(GTK_TEXT_VIEW(text), FALSE);
  gtk_text_view_set_cursor_visible(GTK_TEXT_VIEW(text), FALSE);
  // The fixed width makes the text wrap, so the alert's height follows from the length of the
  // message.
  gtk_widget_set_size_request(text, kAlertTextWidth, -1);
  GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(text));
  GtkTextIter end;
  gtk_text_buffer_get_end_iter(buffer, &end);
  if (!message->boldMessage.empty()) {
    gtk_text_buffer_create_tag(buffer, "bold", "weight", PANGO_WEIGHT_BOLD, nullptr);
    // Each insert leaves the iterator behind the new text, so the same one serves for the blank
    // line and the message.
    gtk_text_buffer_insert_with_tags_by_name(buffer, &end, message->boldMessage.ToUtf8().c_str(), -1, "bold", nullptr);
    gtk_text_buffer_insert(buffer, &end, "\n\n", -1);
  }
  gtk_text_buffer_insert(buffer, &end, message->mainMessage.ToUtf8().c_str(), -1);
  gtk_box_pack_start(GTK_BOX(column), text, TRUE, TRUE, 0);

  GtkWidget* close = gtk_button_new_with_label("\u00d7");
  gtk_widget_set_name(close, "alert-close");
  gtk_widget_set_valign(close, GTK_ALIGN_START);
  gtk_button_set_relief(GTK_BUTTON(close), GTK_RELIEF_NONE);
  g_signal_connect_swapped(close, "clicked", G_CALLBACK(+[](CVellomarAlertWindow* self) { self->Close(); }), this);
  gtk_box_pack_end(GTK_BOX(outer), close, FALSE, FALSE, 0);

  if (message->IsKind(2)) {
    // Only a CChoiceActionMD answers true to kind 2, which is what permits the cast here and in
    // the two press handlers.
    const auto& choice = static_cast<const CChoiceActionMD&>(*message);
    GtkWidget* buttons = gtk_button_box_new(GTK_ORIENTATION_HORIZONTAL);
    gtk_button_box_set_layout(GTK_BUTTON_BOX(buttons), GTK_BUTTONBOX_END);
    gtk_box_set_spacing(GTK_BOX(buttons), 6);
    GtkWidget* accept = gtk_button_new_with_label(choice.acceptText.ToUtf8().c_str());
    GtkWidget* reject = gtk_button_new_with_label(choice.rejectText.ToUtf8().c_str());
    gtk_widget_set_name(accept, "alert-accept");
    gtk_widget_set_name(reject, "alert-reject");
    g_signal_connect_swapped(accept, "clicked", G_CALLBACK(+[](CVellomarAlertWindow* self) { self->PressAccept(); }),
                             this);
    g_signal_connect_swapped(reject, "clicked", G_CALLBACK(+[](CVellomarAlertWindow* self) { self->PressReject(); }),
                             this);
    gtk_container_add(GTK_CONTAINER(buttons), accept);
    gtk_container_add(GTK_CONTAINER(buttons), reject);
    gtk_box_pack_end(GTK_BOX(column), buttons, FALSE, FALSE, 0);
    // Has to come before the hiding below, since showing all would bring the hidden buttons back.
    gtk_widget_show_all(outer);
    // A button without text is not shown; the lone button stands at the right.
    if (choice.acceptText.empty()) gtk_widget_hide(accept);
    if (choice.rejectText.empty()) gtk_widget_hide(reject);
  } else {
    gtk_widget_show_all(outer);
  }
}

void CVellomarAlertWindow::Close() {
  // Only the first call posts; the flag is set before posting, so a call made while the observers
  // are being told does nothing.
  if (closing) return;
  closing = true;
  // The delegate deletes this window on hearing of it: nothing of it is touched afterwards.
  CNotificationCenter::GetInstance().Post(kActionNotification, message);
}

void CVellomarAlertWindow::PressAccept() {
  const auto& choice = static_cast<const CChoiceActionMD&>(*message);
  // The button's callback runs while the alert still holds its slot; the dismissal callback
  // follows from Close. The local copy keeps the function alive during the call even if the
  // message's own is replaced.
  if (const std::function<void()> accept = choice.onAccept) accept();
  Close();
}

void CVellomarAlertWindow::PressReject() {
  const auto& choice = static_cast<const CChoiceActionMD&>(*message);
  if (const std::function<void()> reject = choice.onReject) reject();
  Close();
}

// Takes over the caller's reference to the icon, which the destructor releases; the owner window
// is only borrowed.
WinActionViewDelegate::WinActionViewDelegate(mirova::mfc::CWnd* ownerWindow, void* icon)
    : ownerWindow(ownerWindow), icon(icon) {}

WinActionViewDelegate::~WinActionViewDelegate() {
  // Deleting a window posts no notification, so alerts still open here go without their dismissal
  // callbacks.
  for (CVellomarAlertWindow*& window : windows) delete std::exchange(window, nullptr);
  if (icon != nullptr) g_object_unref(icon);
}

void WinActionViewDelegate::Show(IActionMD* message) {
  const int slot = TakeSlot(message);
  if (slot < 0) {
    if (onNoFreeSlot) onNoFreeSlot(message);
    return;
  }
  GtkWidget* owner = ToplevelOf(ownerWindow);
  auto* alert = new CVellomarAlertWindow(message, owner, icon);
  SetWindow(slot, alert);
  GtkWidget* popup = GTK_WIDGET(alert->Widget());

  GdkDisplay* display = gdk_display_get_default();
  GdkMonitor* monitor = nullptr;
  // An owner that is not realized has no GDK window yet; then the primary monitor is used, or the
  // first one where none is marked primary.
  if (owner != nullptr && gtk_widget_get_window(owner) != nullptr)
    monitor = gdk_display_get_monitor_at_window(display, gtk_widget_get_window(owner));
  if (monitor == nullptr) monitor = gdk_display_get_primary_monitor(display);
  if (monitor == nullptr) monitor = gdk_display_get_monitor(display, 0);
  GdkRectangle area{0, 0, 0, 0};
  if (monitor != nullptr) gdk_monitor_get_workarea(monitor, &area);

  GtkRequisition size{0, 0};
  gtk_widget_get_preferred_size(popup, nullptr, &size);
  int x = 0, y = 0;
  // The work area's size becomes edges: one starting at 1920 and 1280 wide has its right edge at
  // 3200, and an alert 400 wide stands at x 2775.
  AlertPosition(AlertArea{area.x, area.y, area.x + area.width, area.y + area.height}, slot, size.width, size.height,
                &x, &y);
  gtk_window_move(GTK_WINDOW(popup), x, y);
  // Shows only the popup itself, as showing all would undo the hiding of buttons without text.
  gtk_widget_show(popup);
}

// Posts nothing, which is how Terminate removes alerts without their callbacks. A message in no
// slot gives null, and deleting that does nothing.
void WinActionViewDelegate::Dismiss(IActionMD* message) { delete FreeSlot(message); }

void WinActionViewDelegate::ReleaseWindow(CVellomarAlertWindow* window) { delete window; }

}  // namespace common::application

namespace {

std::unique_ptr<common::application::CActionManager>& ManagerSlot() {
  static std::unique_ptr<common::application::CActionManager> manager;
  return manager;
}

}  // namespace

namespace frontkit {
// Null before Initialize. After Terminate it still answers the manager, which then takes no more
// posts.
common::application::CActionManager* GetActionManager() { return ManagerSlot().get(); }
}  // namespace frontkit

namespace mirova::action_manager {

void Initialize(mirova::mfc::CWnd* ownerWindow, void* icon) {
  frontkit::ModuleStateSwitch moduleState;
  // Created before the check below, so that the icon's reference is taken over on either path.
  auto delegate = std::make_unique<common::application::WinActionViewDelegate>(ownerWindow, icon);
  if (ManagerSlot()) return;  // the new delegate (and the icon it owns) goes
  ManagerSlot() = std::make_unique<common::application::CActionManager>(std::move(delegate));
  // The manager does not register itself, but its destructor does unregister it. The delegate has
  // registered already, in its constructor.
  CNotificationCenter::GetInstance().AddObserver(common::application::kActionNotification, ManagerSlot().get());
}

void Post(IActionMD* message) {
  frontkit::ModuleStateSwitch moduleState;
  if (message == nullptr || !ManagerSlot()) return;
  // The manager clones the message, so the caller still owns the one it passed.
  ManagerSlot()->Post(*message);
}

void Terminate() {
  // The manager stays in its slot, so a later Initialize changes nothing and later posts are
  // dropped.
  if (ManagerSlot()) ManagerSlot()->Terminate();
  frontkit::DestroyDebugDialog();
}

}  // namespace mirova::action_manager
