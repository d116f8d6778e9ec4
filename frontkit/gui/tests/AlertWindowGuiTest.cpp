/*
 * Drives the alert windows on a real GTK display: the tests post message and choice actions, pump
 * the main loop so that the windows are laid out, then read the widgets back by name. The fixture
 * replaces the alert timer with a recorder, so an alert runs out of time only when a test fires
 * the recorded callback itself. The last test goes through the exported Initialize, Post and
 * Terminate instead of the fixture's manager, but its alerts still ask the same recorder for
 * timers.
 */
#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/utils/notification_center.h"
#include "frontkit/action_manager.h"
#include "frontkit/alert_window.h"

namespace {

using common::application::CActionManager;
using common::application::WinActionViewDelegate;
using mirova::action_manager::CChoiceActionMD;
using mirova::action_manager::CMessageActionMD;

// Searches depth first, the widget itself included, and gives the first match or null.
GtkWidget* FindNamed(GtkWidget* widget, const char* name) {
  if (g_strcmp0(gtk_widget_get_name(widget), name) == 0) return widget;
  if (!GTK_IS_CONTAINER(widget)) return nullptr;
  GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
  GtkWidget* found = nullptr;
  for (GList* child = children; child != nullptr && found == nullptr; child = child->next)
    found = FindNamed(GTK_WIDGET(child->data), name);
  // The list belongs to the caller, the widgets in it do not, so only the list is freed.
  g_list_free(children);
  return found;
}

// Runs what is ready now and returns without blocking; a source due later is not waited for.
void Pump() {
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

class AlertWindowGuiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip returns from here with the manager still null, and TearDown runs all the same.
    if (gdk_display_get_default() == nullptr) GTEST_SKIP() << "no display";
    common::application::SetAlertTimerFactory([this](int32_t milliseconds, std::function<void()> fire) {
      timers.push_back({milliseconds, fire});
      return std::make_shared<int>(0);
    });
    // The raw pointer is taken before the manager gets ownership; it is valid only as long as the
    // manager lives.
    auto owned = std::make_unique<WinActionViewDelegate>(nullptr, nullptr);
    delegate = owned.get();
    manager = std::make_unique<CActionManager>(std::move(owned));
    CNotificationCenter::GetInstance().AddObserver(common::application::kActionNotification, manager.get());
  }
  void TearDown() override {
    // The factory's lambda holds this fixture, so an empty one replaces it before the fixture
    // goes.
    manager.reset();
    common::application::SetAlertTimerFactory({});
  }
  // Only for an occupied slot: WindowAt gives null for a free one.
  GtkWidget* Window(int slot) { return GTK_WIDGET(delegate->WindowAt(slot)->Widget()); }

  struct PendingTimer {
    int32_t milliseconds;
    std::function<void()> fire;
  };
  // In the order the alerts asked for them; fired entries stay, so indexes do not shift.
  std::vector<PendingTimer> timers;
  WinActionViewDelegate* delegate = nullptr;
  std::unique_ptr<CActionManager> manager;
};

TEST_F(AlertWindowGuiTest, ThreeAlertsStackAtTheBottomRightAndTheFourthTakesAFreedSlot) {
  std::vector<std::string> dismissed;
  for (const char* text : {"one", "two", "three", "four", "five"}) {
    CMessageActionMD message;
    message.mainMessage = text;
    message.onDismissed = [&dismissed, text] { dismissed.push_back(text); };
    manager->Post(message);
  }
  Pump();
  int width = 0, height = 0;
  gtk_window_get_size(GTK_WINDOW(Window(0)), &width, &height);
  // Slot 0's size serves for all three, as each shows one short word. With a height of 100 the
  // tops are 924, 814 and 709 on the 1024 pixel high display.
  for (int slot = 0; slot < 3; ++slot) {
    int x = 0, y = 0;
    gtk_window_get_position(GTK_WINDOW(Window(slot)), &x, &y);
    EXPECT_EQ(x, 1280 - width - 25);
    EXPECT_EQ(y, 1024 - (slot + 1) * (height + (slot == 0 ? 0 : 5))) << slot;
  }
  // Only the alerts on show have asked for a timer; the two waiting messages have not.
  EXPECT_EQ(timers.size(), 3u);
  EXPECT_EQ(timers[0].milliseconds, 10000);
  // The second alert's timer closes it; the fourth message takes its place.
  timers[1].fire();
  EXPECT_EQ(dismissed, std::vector<std::string>{"two"});
  ASSERT_NE(delegate->WindowAt(1), nullptr);
  GtkWidget* text = FindNamed(Window(1), "alert-text");
  GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(text));
  GtkTextIter start, end;
  gtk_text_buffer_get_bounds(buffer, &start, &end);
  char* shown = gtk_text_buffer_get_text(buffer, &start, &end, FALSE);
  EXPECT_STREQ(shown, "four");
  g_free(shown);

  manager->Terminate();
  EXPECT_EQ(dismissed.size(), 1u) << "terminating calls no callbacks";
}

TEST_F(AlertWindowGuiTest, ALoneAcceptButtonStandsRightAndRunsTheAcceptCallback) {
  std::vector<std::string> calls;
  CChoiceActionMD choice;
  choice.boldMessage = "Update ready";
  choice.mainMessage = "Install it now?";
  choice.acceptText = "Install";
  choice.imagePath = "/nonexistent/icon.png";
  choice.onAccept = [&] { calls.push_back("accept"); };
  choice.onDismissed = [&] { calls.push_back("dismissed"); };
  manager->Post(choice);
  Pump();
  EXPECT_TRUE(timers.empty()) << "a choice that does not dismiss itself stays";
  GtkWidget* window = Window(0);
  EXPECT_EQ(FindNamed(window, "alert-icon"), nullptr) << "a missing image hides the icon";
  GtkWidget* accept = FindNamed(window, "alert-accept");
  GtkWidget* reject = FindNamed(window, "alert-reject");
  // With no reject text the accept button is hidden, and the widget named for rejecting takes over
  // its label and its callback.
  EXPECT_FALSE(gtk_widget_get_visible(accept));
  ASSERT_TRUE(gtk_widget_get_visible(reject));
  EXPECT_STREQ(gtk_button_get_label(GTK_BUTTON(reject)), "Install");

  // Bold first paragraph, then one empty line.
  GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(FindNamed(window, "alert-text")));
  GtkTextIter start, end;
  gtk_text_buffer_get_bounds(buffer, &start, &end);
  char* shown = gtk_text_buffer_get_text(buffer, &start, &end, FALSE);
  EXPECT_STREQ(shown, "Update ready\n\nInstall it now?");
  g_free(shown);
  GtkTextTag* bold = gtk_text_tag_table_lookup(gtk_text_buffer_get_tag_table(buffer), "bold");
  ASSERT_NE(bold, nullptr);
  GtkTextIter at;
  // The bold text covers offsets 0 to 11 and the line breaks 12 and 13, so offset 3 is in the
  // first paragraph and 16 in the second.
  gtk_text_buffer_get_iter_at_offset(buffer, &at, 3);
  EXPECT_TRUE(gtk_text_iter_has_tag(&at, bold));
  gtk_text_buffer_get_iter_at_offset(buffer, &at, 16);
  EXPECT_FALSE(gtk_text_iter_has_tag(&at, bold));

  // The click is handled before this call returns, so no pumping is needed before the checks.
  gtk_button_clicked(GTK_BUTTON(reject));
  EXPECT_EQ(calls, (std::vector<std::string>{"accept", "dismissed"}));
  EXPECT_EQ(delegate->WindowAt(0), nullptr);
  EXPECT_EQ(manager->ShownCount(), 0);
}

TEST_F(AlertWindowGuiTest, ALongMessageGrowsTheAlert) {
  CMessageActionMD shortMessage;
  shortMessage.mainMessage = "Short.";
  CMessageActionMD longMessage;
  std::string words;
  for (int i = 0; i < 80; ++i) words += "word ";
  longMessage.mainMessage = words.c_str();
  manager->Post(shortMessage);
  manager->Post(longMessage);
  Pump();
  int w0 = 0, h0 = 0, w1 = 0, h1 = 0;
  gtk_window_get_size(GTK_WINDOW(Window(0)), &w0, &h0);
  gtk_window_get_size(GTK_WINDOW(Window(1)), &w1, &h1);
  EXPECT_EQ(w0, w1);
  // Width is fixed, so 400 characters can only wrap into more lines.
  EXPECT_GT(h1, h0 + 30);
}

TEST_F(AlertWindowGuiTest, TheExportsDoNothingBeforeInitializeAfterTerminateOrForNull) {
  CMessageActionMD message;
  mirova::action_manager::Post(&message);  // before Initialize: no manager
  mirova::action_manager::Initialize(nullptr, nullptr);
  mirova::action_manager::Post(nullptr);
  mirova::action_manager::Post(&message);
  Pump();
  mirova::action_manager::Terminate();
  mirova::action_manager::Post(&message);
  EXPECT_TRUE(timers.size() == 1u) << "only the one accepted post got an alert";
}

}  // namespace
