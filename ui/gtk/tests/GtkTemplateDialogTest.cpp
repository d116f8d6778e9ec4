#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "ui/framework/controls.h"
#include "ui/framework/data_exchange.h"
#include "ui/framework/dialog.h"
#include "ui/framework/dialog_template.h"
#include "ui/framework/spin_button_ctrl.h"
#include "ui/gtk/test_hooks.h"
#include "ui/gtk/tests/GtkTestSupport.h"

namespace mirova::gtk {
namespace {

using namespace mfc;
using Action = GtkTestHooks::ControlAction;
using testing::Backend;
using utils::mirova_ustring;

constexpr uint32_t kTemplate = 7401;
constexpr uint32_t kLabel = 10, kCount = 11, kNotes = 12, kShadows = 13, kLow = 14, kHigh = 15, kGroup = 16,
                   kQuality = 17, kLayers = 18, kLine = 19, kApply = 20;

const DialogTemplateRegistration registration(DialogTemplate{
    kTemplate,
    u"Every Control",
    u"MS Shell Dlg",
    8,
    {220, 160},
    {
        {kLabel, ControlKind::kStatic, u"&Count:", 0, {7, 9, 50, 17}},
        {kCount, ControlKind::kEdit, u"", WS_TABSTOP, {55, 7, 120, 21}},
        {kNotes, ControlKind::kEdit, u"", ES_MULTILINE | WS_TABSTOP, {7, 26, 120, 60}},
        {kShadows, ControlKind::kCheckBox, u"&Shadows", WS_TABSTOP, {130, 7, 210, 17}},
        {kGroup, ControlKind::kGroupBox, u"Level", 0, {128, 22, 212, 62}},
        {kLow, ControlKind::kRadioButton, u"&Low", WS_GROUP | WS_TABSTOP, {135, 33, 205, 43}},
        {kHigh, ControlKind::kRadioButton, u"&High", 0, {135, 46, 205, 56}},
        {kQuality, ControlKind::kComboBox, u"", WS_GROUP | CBS_DROPDOWNLIST | WS_TABSTOP, {7, 66, 120, 80}},
        {kLayers, ControlKind::kListBox, u"", WS_TABSTOP, {7, 86, 120, 130}},
        {kLine, ControlKind::kStatic, u"", SS_ETCHEDHORZ, {7, 135, 212, 137}},
        {kApply, ControlKind::kPushButton, u"&Apply", WS_TABSTOP, {50, 140, 95, 154}},
        {IDOK, ControlKind::kDefPushButton, u"OK", WS_TABSTOP, {110, 140, 155, 154}},
        {IDCANCEL, ControlKind::kPushButton, u"Cancel", WS_TABSTOP, {165, 140, 210, 154}},
    }});

class EveryControlDialog : public CDialog {
 public:
  EveryControlDialog() : CDialog(kTemplate) {}
  int count = 3;
  mirova_ustring notes = u"first\tsecond";
  int shadows = 0;
  int level = 0;
  int quality = 0;
  int layer = -1;
  int changes = 0;       // EN_CHANGE of the count
  int applied = 0;
  std::function<void(EveryControlDialog&)> onShown;

  bool OnInitDialog() override {
    auto* combo = static_cast<CComboBox*>(GetDlgItem(kQuality));
    for (const char16_t* item : {u"Fast", u"Nice", u"Best"}) combo->AddString(item);
    auto* list = static_cast<CListBox*>(GetDlgItem(kLayers));
    for (const char16_t* item : {u"Walls", u"Roof", u"Floor"}) list->AddString(item);
    static_cast<CEdit*>(GetDlgItem(kNotes))->SetTabStops({0, 115});
    const bool result = CDialog::OnInitDialog();
    if (onShown) onShown(*this);
    return result;
  }
  void DoDataExchange(CDataExchange* dx) override {
    DDX_Text(dx, kCount, count);
    DDX_Text(dx, kNotes, notes);
    DDX_Check(dx, kShadows, shadows);
    DDX_Radio(dx, kLow, level);
    DDX_CBIndex(dx, kQuality, quality);
  }
  void OnOK() override {
    layer = static_cast<CListBox*>(GetDlgItem(kLayers))->GetCurSel();
    CDialog::OnOK();
  }
  bool OnCommand(WPARAM wParam, LPARAM lParam) override {
    if (LOWORD(wParam) == kCount && HIWORD(wParam) == EN_CHANGE) ++changes;
    if (LOWORD(wParam) == kApply && HIWORD(wParam) == BN_CLICKED) ++applied;
    return CDialog::OnCommand(wParam, lParam);
  }
};

class GtkTemplateDialogTest : public testing::GtkTest {
 protected:
  void SetUp() override {
    GtkTest::SetUp();
    if (!IsSkipped()) GtkTestHooks::Clear();
  }
};

TEST_F(GtkTemplateDialogTest, ControlsSitWhereTheDialogUnitsPutThem) {
  const CSize units = GtkBackend::MeasureBaseUnits("DejaVu Sans", 8);
  EXPECT_GE(units.cx, 4);
  EXPECT_LE(units.cx, 10);
  EXPECT_GE(units.cy, 10);
  EXPECT_LE(units.cy, 20);

  EveryControlDialog dialog;
  ASSERT_TRUE(dialog.Create(kTemplate));
  EXPECT_EQ(dialog.GetDialogBaseUnits(), GtkBackend::MeasureBaseUnits("Sans", 8));
  ASSERT_TRUE(testing::ShowAndFocus(dialog));
  testing::Settle();
  const DialogTemplate& t = *DialogTemplates::Find(kTemplate);
  for (const DialogControl& c : t.controls) {
    CWnd* control = dialog.GetDlgItem(c.id);
    ASSERT_NE(control, nullptr);
    CRect expected = CDialog::MapDialogRect(c.rect, dialog.GetDialogBaseUnits());
    GtkAllocation client, widget;
    gtk_widget_get_allocation(Backend()->GetClientWidget(control->m_hWnd), &client);
    ASSERT_NE(Backend()->GetControlWidget(control->m_hWnd), nullptr) << c.id;
    if (c.kind == ControlKind::kComboBox) {
      // A drop-down list's window is its closed box, which fits the row the template gives it.
      gint closed = 0;
      gtk_widget_get_preferred_height(Backend()->GetControlWidget(control->m_hWnd), &closed, nullptr);
      EXPECT_LE(closed, expected.Height());
      expected.bottom = expected.top + closed;
    }
    gtk_widget_get_allocation(Backend()->GetControlWidget(control->m_hWnd), &widget);
    EXPECT_EQ(CRect(client.x, client.y, client.x + client.width, client.y + client.height), expected) << c.id;
    EXPECT_EQ(widget.width, expected.Width()) << c.id;
    EXPECT_EQ(widget.height, expected.Height()) << c.id;
  }
  // The height a drop-down list is given is its dropped list's: its window stays the closed box.
  CWnd* list = dialog.GetDlgItem(kQuality);
  CRect closed;
  list->GetWindowRect(&closed);
  list->MoveWindow(CRect(7, 90, 200, 290));
  testing::Settle();
  CRect moved;
  list->GetWindowRect(&moved);
  EXPECT_EQ(moved.Width(), 193);
  EXPECT_EQ(moved.Height(), closed.Height());
  EXPECT_EQ(gtk_widget_get_allocated_height(Backend()->GetClientWidget(list->m_hWnd)), closed.Height());
  dialog.DestroyWindow();
}

TEST_F(GtkTemplateDialogTest, AnsweredThroughTheWidgetsTheValuesComeBack) {
  GtkTestHooks::QueueDialogAnswer({kTemplate,
                                   {{Action::kText, kCount, "42", 0},
                                    {Action::kText, kNotes, "a\tb", 0},
                                    {Action::kCheck, kShadows, "", 1},
                                    {Action::kCheck, kHigh, "", 1},
                                    {Action::kSelect, kQuality, "", 2},
                                    {Action::kSelect, kLayers, "", 1}},
                                   IDOK});
  EveryControlDialog dialog;
  std::vector<std::string> shown;
  dialog.onShown = [&](EveryControlDialog& d) {
    shown.push_back(d.GetDlgItem(kCount)->GetWindowText().ToUtf8());
    shown.push_back(d.GetDlgItem(kNotes)->GetWindowText().ToUtf8());
  };
  EXPECT_EQ(dialog.DoModal(), IDOK);
  EXPECT_EQ(shown, (std::vector<std::string>{"3", "first\tsecond"}));
  EXPECT_EQ(dialog.count, 42);
  EXPECT_EQ(dialog.notes, u"a\tb");
  EXPECT_EQ(dialog.shadows, 1);
  EXPECT_EQ(dialog.level, 1);
  EXPECT_EQ(dialog.quality, 2);
  EXPECT_EQ(dialog.layer, 1);
  // The program's "3" and the typed "42" (GTK empties the entry first).
  EXPECT_GE(dialog.changes, 2);
  EXPECT_EQ(dialog.m_hWnd, nullptr);
}

// Presses a key through XTest once the dialog's window has the keyboard.
struct KeyWhenActive {
  EveryControlDialog* dialog;
  KeySym key;
  static gboolean Tick(gpointer data) {
    auto* self = static_cast<KeyWhenActive*>(data);
    GtkWidget* top = self->dialog->m_hWnd != nullptr ? Backend()->GetToplevelWidget(self->dialog->m_hWnd) : nullptr;
    if (top == nullptr || !gtk_window_is_active(GTK_WINDOW(top))) return G_SOURCE_CONTINUE;
    testing::Key(self->key, true);
    testing::Key(self->key, false);
    return G_SOURCE_REMOVE;
  }
};

TEST_F(GtkTemplateDialogTest, EscapeCancelsAndEnterPressesTheDefaultButton) {
  for (const auto& [key, expected] : {std::pair<KeySym, intptr_t>{XK_Escape, IDCANCEL}, {XK_Return, IDOK}}) {
    EveryControlDialog dialog;
    KeyWhenActive press{&dialog, key};
    dialog.onShown = [&](EveryControlDialog& d) {
      GtkWidget* top = Backend()->GetToplevelWidget(d.m_hWnd);
      gtk_window_present(GTK_WINDOW(top));
      g_timeout_add(20, &KeyWhenActive::Tick, &press);
    };
    EXPECT_EQ(dialog.DoModal(), expected) << key;
    testing::Settle();
  }
}

// A check box's widget is exactly the rectangle its template gives it, so a
// focus ring drawn outside it is clipped away: the ring must be seen on
// each of its four sides, within the widget.
TEST_F(GtkTemplateDialogTest, AFocusedCheckBoxShowsItsRingWithinItsOwnArea) {
  EveryControlDialog dialog;
  ASSERT_TRUE(dialog.Create(kTemplate));
  ASSERT_TRUE(testing::ShowAndFocus(dialog));
  testing::Settle();
  GtkWidget* box = Backend()->GetControlWidget(dialog.GetDlgItem(kShadows)->m_hWnd);
  ASSERT_NE(box, nullptr);
  gtk_window_set_focus_visible(GTK_WINDOW(gtk_widget_get_toplevel(box)), TRUE);
  const int width = gtk_widget_get_allocated_width(box), height = gtk_widget_get_allocated_height(box);
  ASSERT_GT(width, 8);
  ASSERT_GT(height, 8);
  const auto picture = [&] {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(surface);
    gtk_widget_draw(box, cr);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
      const auto* row = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(surface) +
                                                          y * cairo_image_surface_get_stride(surface));
      std::copy(row, row + width, pixels.begin() + static_cast<ptrdiff_t>(y) * width);
    }
    cairo_surface_destroy(surface);
    return pixels;
  };
  dialog.GetDlgItem(kCount)->SetFocus();
  testing::Settle();
  const std::vector<uint32_t> unfocused = picture();
  dialog.GetDlgItem(kShadows)->SetFocus();
  testing::Settle();
  ASSERT_TRUE(gtk_widget_has_focus(box));
  const std::vector<uint32_t> focused = picture();
  // The outer two pixels of each side, its corners left out: a ring just
  // outside the widget still touches the corners, as its rounding bends in.
  const auto changedWithin = [&](int left, int top, int right, int bottom) {
    for (int y = top; y < bottom; ++y)
      for (int x = left; x < right; ++x)
        if (focused[static_cast<size_t>(y) * width + x] != unfocused[static_cast<size_t>(y) * width + x])
          return true;
    return false;
  };
  constexpr int kCorner = 3;
  EXPECT_TRUE(changedWithin(kCorner, 0, width - kCorner, 2)) << "top";
  EXPECT_TRUE(changedWithin(kCorner, height - 2, width - kCorner, height)) << "bottom";
  EXPECT_TRUE(changedWithin(0, kCorner, 2, height - kCorner)) << "left";
  EXPECT_TRUE(changedWithin(width - 2, kCorner, width, height - kCorner)) << "right";
  dialog.DestroyWindow();
  testing::Settle();
}

// A dialog opens centred over the window it was made for, on the X server
// itself, not in the screen's corner over that window's menu.
TEST_F(GtkTemplateDialogTest, ADialogOpensCentredOverItsOwner) {
  CWnd owner;
  ASSERT_TRUE(owner.Create(u"Owner", WS_OVERLAPPEDWINDOW, CRect(200, 150, 900, 650), nullptr, 0));
  ASSERT_TRUE(testing::ShowAndFocus(owner));
  CRect ownerRect;
  owner.GetWindowRect(&ownerRect);

  EveryControlDialog dialog;
  dialog.m_pParentWnd = &owner;
  CRect shown;
  struct Watch {
    EveryControlDialog* dialog;
    CRect* shown;
    static gboolean Tick(gpointer data) {
      auto* self = static_cast<Watch*>(data);
      GtkWidget* top = self->dialog->m_hWnd != nullptr ? Backend()->GetToplevelWidget(self->dialog->m_hWnd) : nullptr;
      if (top == nullptr || !gtk_widget_get_mapped(top)) return G_SOURCE_CONTINUE;
      GdkRectangle frame;
      gdk_window_get_frame_extents(gtk_widget_get_window(top), &frame);
      *self->shown = CRect(frame.x, frame.y, frame.x + frame.width, frame.y + frame.height);
      self->dialog->EndDialog(IDCANCEL);
      return G_SOURCE_REMOVE;
    }
  } watch{&dialog, &shown};
  g_timeout_add(20, &Watch::Tick, &watch);
  EXPECT_EQ(dialog.DoModal(), IDCANCEL);
  ASSERT_FALSE(shown.IsRectEmpty());
  // GTK may give the dialog a few pixels more than its template asks for.
  EXPECT_NEAR(shown.CenterPoint().x, ownerRect.CenterPoint().x, 8) << shown.left << "," << shown.top;
  EXPECT_NEAR(shown.CenterPoint().y, ownerRect.CenterPoint().y, 8) << shown.left << "," << shown.top;
  owner.DestroyWindow();
  testing::Settle();
}

// A panel: a dialog inside a window that is not one, whose value box takes
// the arrows through its up-down and whose Enter and Escape are the panel's.
constexpr uint32_t kPanelTemplate = 7402, kValue = 31, kValueSpin = 32;
const DialogTemplateRegistration panelRegistration(DialogTemplate{
    kPanelTemplate, u"", u"MS Shell Dlg", 8, {120, 40},
    {{kValue, ControlKind::kEdit, u"", WS_TABSTOP, {5, 5, 60, 19}}}, WS_CHILD});

class ValuePanel : public CDialog {
 public:
  explicit ValuePanel(CWnd* parent) : CDialog(kPanelTemplate, parent) {}
  void OnOK() override { heard.push_back("OK " + GetDlgItem(kValue)->GetWindowText().ToUtf8()); }
  void OnCancel() override { heard.push_back("Cancel"); }
  std::vector<std::string> heard;
};

// Keys in a GTK control of a panel in the main window take the same walk as
// in a dialog of its own window: Enter applies the box's value, Escape is
// the panel's, and Up and Down step the box's up-down.
TEST_F(GtkTemplateDialogTest, KeysInAPanelsValueBoxReachThePanelAndItsUpDown) {
  CWnd frame;
  ASSERT_TRUE(frame.Create(u"Frame", WS_OVERLAPPEDWINDOW, CRect(100, 100, 500, 400), nullptr, 0));
  ValuePanel panel(&frame);
  ASSERT_TRUE(panel.Create(kPanelTemplate, &frame));
  CSpinButtonCtrl spin;
  ASSERT_TRUE(spin.Create(WS_CHILD | WS_VISIBLE | UDS_SETBUDDYINT | UDS_ARROWKEYS, CRect(95, 8, 111, 30), &panel,
                          kValueSpin));
  spin.SetBuddy(panel.GetDlgItem(kValue));
  spin.SetRange(0, 100);
  spin.SetPos(7);
  ASSERT_TRUE(testing::ShowAndFocus(frame));
  GtkWidget* entry = Backend()->GetControlWidget(panel.GetDlgItem(kValue)->m_hWnd);
  ASSERT_TRUE(entry != nullptr && GTK_IS_ENTRY(entry));
  gtk_widget_grab_focus(entry);
  ASSERT_TRUE(testing::PumpUntil([&] { return gtk_widget_has_focus(entry) != FALSE; }));

  auto press = [](KeySym key) {
    testing::Key(key, true);
    testing::Key(key, false);
    testing::Settle();
  };
  press(XK_Up);
  ASSERT_TRUE(testing::PumpUntil([&] { return spin.GetPos() == 8; })) << spin.GetPos();
  press(XK_Down);
  press(XK_Down);
  ASSERT_TRUE(testing::PumpUntil([&] { return spin.GetPos() == 6; })) << spin.GetPos();
  press(XK_Return);
  press(XK_Escape);
  ASSERT_TRUE(testing::PumpUntil([&] { return panel.heard.size() >= 2; }));
  EXPECT_EQ(panel.heard, (std::vector<std::string>{"OK 6", "Cancel"}));
  EXPECT_EQ(gtk_entry_get_text(GTK_ENTRY(entry)), std::string("6"));
  panel.DestroyWindow();
  frame.DestroyWindow();
  testing::Settle();
}

// A stand-in for a web page in a dialog: it keeps its keys, holds each press
// until the test answers it, and answers as a page that has nothing to tab
// to does: it moves the focus out along the toolkit's chain, or takes the
// focus back, and hands the press back to the window, letting it pass this
// time.
struct HeldKeysPage {
  GtkWidget* widget = gtk_drawing_area_new();
  std::vector<GdkEvent*> held;
  bool passNext = false;

  HeldKeysPage() {
    gtk_widget_set_can_focus(widget, TRUE);
    gtk_widget_set_size_request(widget, 60, 40);
    g_object_set_data(G_OBJECT(widget), kOwnKeysKey, widget);
    g_signal_connect(widget, "key-press-event", G_CALLBACK(&HeldKeysPage::OnKey), this);
  }
  ~HeldKeysPage() {
    for (GdkEvent* event : held) gdk_event_free(event);
  }
  static gboolean OnKey(GtkWidget*, GdkEvent* event, gpointer data) {
    auto* self = static_cast<HeldKeysPage*>(data);
    if (std::exchange(self->passNext, false)) return FALSE;
    self->held.push_back(gdk_event_copy(event));
    return TRUE;
  }
  void Answer(bool movesFocusOut) {
    GdkEvent* event = held.front();
    held.erase(held.begin());
    if (movesFocusOut) gtk_widget_child_focus(gtk_widget_get_toplevel(widget), GTK_DIR_TAB_FORWARD);
    else gtk_widget_grab_focus(widget);
    passNext = true;
    gtk_main_do_event(event);
    gdk_event_free(event);
    testing::Settle();
  }
};

// A dialog with a page placed in it as it opens, after its two controls.
constexpr uint32_t kPageTemplate = 7403, kName = 41, kPage = 42;
const DialogTemplateRegistration pageRegistration(DialogTemplate{
    kPageTemplate, u"Page", u"MS Shell Dlg", 8, {200, 80},
    {{kName, ControlKind::kEdit, u"", WS_VISIBLE | WS_TABSTOP, {5, 5, 80, 19}},
     {IDOK, ControlKind::kDefPushButton, u"OK", WS_VISIBLE | WS_TABSTOP, {5, 60, 50, 74}}}});

// Two Tabs pressed in a page before it answers the first: each moves the
// focus on once, however late the page hands it back; the first one back
// does not go on a second stop.
TEST_F(GtkTemplateDialogTest, ATabAPageHandsBackLateMovesTheFocusOnce) {
  CDialog dialog(kPageTemplate);
  ASSERT_TRUE(dialog.Create(kPageTemplate));
  CWnd placeholder;
  ASSERT_TRUE(placeholder.Create(u"", WS_CHILD | WS_VISIBLE | WS_TABSTOP, CRect(150, 10, 250, 60), &dialog, kPage));
  HeldKeysPage page;
  gtk_fixed_put(GTK_FIXED(Backend()->GetClientWidget(placeholder.m_hWnd)), page.widget, 0, 0);
  gtk_widget_show(page.widget);
  ASSERT_TRUE(testing::ShowAndFocus(dialog));
  gtk_widget_grab_focus(page.widget);
  ASSERT_TRUE(testing::PumpUntil([&] { return gtk_widget_has_focus(page.widget) != FALSE; }));

  for (int i = 0; i < 2; ++i) {
    testing::Key(XK_Tab, true);
    testing::Key(XK_Tab, false);
    g_usleep(20000);  // each press of its own time, as a user's are
  }
  ASSERT_TRUE(testing::PumpUntil([&] { return page.held.size() == 2; })) << page.held.size();
  // The page is the last stop: Tab from it goes round to the first.
  CWnd* first = dialog.GetDlgItem(kName);
  page.Answer(true);
  EXPECT_EQ(CWnd::GetFocus(), first);
  // The second, answered once the focus had left, as a web page does: the
  // page takes the focus back and hands the Tab on.
  page.Answer(false);
  EXPECT_EQ(CWnd::GetFocus(), first);
  placeholder.DestroyWindow();
  dialog.DestroyWindow();
  testing::Settle();
}

}  // namespace
}  // namespace mirova::gtk
