#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ui/framework/controls.h"
#include "ui/framework/data_exchange.h"
#include "ui/framework/dialog.h"
#include "ui/framework/dialog_template.h"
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

}  // namespace
}  // namespace mirova::gtk
