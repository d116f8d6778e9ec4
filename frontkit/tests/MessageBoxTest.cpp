/*
 * Checks the three-button message box and the CustomMessageBox calls that answer with a button
 * number. A recording backend stands in for the screen: it presses the scripted button, or closes
 * the box when nothing is scripted, and keeps a record of the texts shown. The tests look at which
 * buttons appear, how presses become answers, which window owns the box, and what is answered when
 * no dialog can be shown.
 */
#include <cairo.h>
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "frontkit/application.h"
#include "frontkit/custom_message_box.h"
#include "frontkit/message_box_3_dlg.h"
#include "ui/framework/controls.h"
#include "ui/framework/messages.h"
#include "ui/framework/recording_backend.h"
#include "ui/framework/win_app.h"

namespace {

using mirova::mfc::RecordingBackend;
using mirova::ui::MessageBox3Dlg;
using mirova::utils::mirova_ustring;

// The box as it stood once set up: which buttons show, who owns it, its icon.
class WatchedBox : public MessageBox3Dlg {
 public:
  WatchedBox(RecordingBackend& backend, const mirova_ustring& text1, const mirova_ustring& text2,
             const mirova_ustring& text3)
      : MessageBox3Dlg(u"Caption", u"A message", text1, text2, text3), backend_(backend) {}

  // Reads the controls after the base has set them up and copies what it finds, because the
  // windows no longer exist once DoModal has returned.
  bool OnInitDialog() override {
    const bool result = MessageBox3Dlg::OnInitDialog();
    for (uint32_t id : {kButton1Id, kButton2Id, kButton3Id}) {
      if (backend_.Find(GetDlgItem(id)->m_hWnd)->visible) shown.insert(id);
    }
    auto* icon = static_cast<cairo_surface_t*>(static_cast<mirova::mfc::CStatic*>(GetDlgItem(kIconId))->GetBitmap());
    // Packs both sides into one number, width x 1000 + height, so 48 x 48 gives 48048. A missing
    // icon gives 0.
    iconSize = icon != nullptr ? cairo_image_surface_get_width(icon) * 1000 + cairo_image_surface_get_height(icon) : 0;
    return result;
  }

  std::set<uint32_t> shown;
  int iconSize = 0;

 private:
  RecordingBackend& backend_;
};

class MessageBoxTest : public ::testing::Test {
 protected:
  RecordingBackend backend;
  mirova::mfc::CWinApp app{u"Host"};
};

TEST_F(MessageBoxTest, ShowsOnlyTheButtonsWithTextAndTheIcon) {
  struct Case {
    const char16_t *text1, *text2, *text3;
    std::set<uint32_t> shown;
  };
  // An empty text hides its own button and the others keep their places, so "Yes" and "No" stay on
  // buttons 1 and 3.
  const Case cases[] = {
      {u"Yes", u"", u"No", {MessageBox3Dlg::kButton1Id, MessageBox3Dlg::kButton3Id}},
      {u"", u"Retry", u"Cancel", {MessageBox3Dlg::kButton2Id, MessageBox3Dlg::kButton3Id}},
      {u"", u"", u"OK", {MessageBox3Dlg::kButton3Id}},
      {u"A", u"B", u"C", {MessageBox3Dlg::kButton1Id, MessageBox3Dlg::kButton2Id, MessageBox3Dlg::kButton3Id}},
  };
  for (const Case& c : cases) {
    WatchedBox box(backend, c.text1, c.text2, c.text3);
    // Nothing is scripted, so the box is closed and pressedButton keeps its -1.
    EXPECT_EQ(box.DoModal(), mirova::mfc::IDCANCEL);
    EXPECT_EQ(box.pressedButton, -1);
    EXPECT_EQ(box.shown, c.shown) << mirova_ustring(c.text1).ToUtf8() << "|" << mirova_ustring(c.text2).ToUtf8();
    EXPECT_EQ(box.iconSize, 48048) << "frontkit's own icon at 48 x 48";
    const auto& record = backend.Dialogs().back();
    EXPECT_EQ(record.dialogId, 1004u);
    EXPECT_EQ(record.caption, u"Caption");
    EXPECT_EQ(record.shownTexts.at(MessageBox3Dlg::kMessageId), u"A message");
    EXPECT_EQ(record.shownTexts.at(MessageBox3Dlg::kButton3Id), mirova_ustring(c.text3));
  }
}

TEST_F(MessageBoxTest, AnswersTheNumberOfThePressedButton) {
  const uint32_t kCancel = mirova::mfc::IDCANCEL;
  struct Case {
    int texts;  // which overload
    uint32_t press;
    int answer;
  };
  // Answers count the texts from the left, not the controls. Two texts sit on buttons 2 and 3 and
  // answer 1 and 2; a single text sits on button 3 and answers 1. With three texts an empty middle
  // one still counts, so the right button answers 3.
  const Case cases[] = {
      {5, MessageBox3Dlg::kButton1Id, 1}, {5, MessageBox3Dlg::kButton3Id, 3}, {5, kCancel, -1},
      {4, MessageBox3Dlg::kButton2Id, 1}, {4, MessageBox3Dlg::kButton3Id, 2}, {4, kCancel, -1},
      {3, MessageBox3Dlg::kButton3Id, 1}, {3, kCancel, -1},
      {3, 0, -1},  // no script: the box is closed
  };
  for (const Case& c : cases) {
    // Scripted beforehand, because the call below does not return until the box has ended.
    if (c.press != 0) backend.ScriptDialog(MessageBox3Dlg::IDD, {}, c.press);
    // No case expects 0, so a texts value that matched no overload would fail the comparison.
    int answer = 0;
    if (c.texts == 5) answer = mirova::ui::CustomMessageBox(u"C", u"M", u"One", u"", u"Three");
    if (c.texts == 4) answer = mirova::ui::CustomMessageBox(u"C", u"M", u"One", u"Two");
    if (c.texts == 3) answer = mirova::ui::CustomMessageBox(u"C", u"M", u"One");
    EXPECT_EQ(answer, c.answer) << c.texts << " texts, pressed " << c.press;
  }
  // Index 6 is the first box with one text, after three boxes of each longer form.
  EXPECT_EQ(backend.Dialogs().at(6).shownTexts.at(MessageBox3Dlg::kButton3Id), u"One")
      << "the one button sits at the right";
}

TEST_F(MessageBoxTest, OwnedByTheHostsMainWindowWhenThereIsOne) {
  {
    MessageBox3Dlg box(u"C", u"M", u"", u"", u"OK");
    EXPECT_EQ(box.m_pParentWnd, nullptr);
  }
  mirova::mfc::CWnd frame;
  ASSERT_TRUE(frame.CreateControl(nullptr, u"Main", mirova::mfc::WS_OVERLAPPEDWINDOW, {0, 0, 400, 300}, nullptr, 0));
  // The owner is picked in the constructor: the box made before this call had none, and the next
  // one gets the frame.
  common::application::SetMainWindowHandle(frame.m_hWnd);
  MessageBox3Dlg box(u"C", u"M", u"", u"", u"OK");
  EXPECT_EQ(box.m_pParentWnd, &frame);
  mirova::mfc::CWnd other;
  // An owner passed in takes precedence over the main window.
  MessageBox3Dlg owned(u"C", u"M", u"", u"", u"OK", &other);
  EXPECT_EQ(owned.m_pParentWnd, &other);
  // The handle is shared by the whole process and the frame ends with this test, so it must not
  // stay behind.
  common::application::SetMainWindowHandle(nullptr);
}

TEST_F(MessageBoxTest, WithoutADialogBackendTheBoxAnswersMinusOne) {
  // The fixture's backend is remembered and put back at the end, before the fixture is torn down.
  mirova::mfc::IDialogBackend* previous = mirova::mfc::AfxSetDialogBackend(nullptr);
  // Any GTK backend frontkit would make finds no display here.
  const char* display = getenv("DISPLAY");
  // Copied before unsetenv, since the pointer from getenv may not stay valid after the environment
  // changes.
  const std::string saved = display != nullptr ? display : "";
  unsetenv("DISPLAY");
  EXPECT_EQ(mirova::ui::CustomMessageBox(u"C", u"M", u"OK"), -1);
  // A variable that was not set before stays unset and does not come back as an empty one.
  if (display != nullptr) setenv("DISPLAY", saved.c_str(), 1);
  mirova::mfc::AfxSetDialogBackend(previous);
}

}  // namespace
