/*
 * Runs message boxes and file choosers without a user. A test queues an answer in GtkTestHooks,
 * opens the dialog, and then compares the returned value with what the hooks recorded about it.
 * The answer has to be queued first, since MessageBox and DoModal return only when the dialog has
 * ended. The fixture clears the hooks before each test, so nothing is left over from the one
 * before.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "ui/framework/file_dialog.h"
#include "ui/framework/message_box.h"
#include "ui/gtk/test_hooks.h"
#include "ui/gtk/tests/GtkTestSupport.h"

namespace mirova::gtk {
namespace {

using namespace mfc;

class GtkDialogsTest : public testing::GtkTest {
 protected:
  void SetUp() override {
    GtkTest::SetUp();
    if (!IsSkipped()) GtkTestHooks::Clear();
  }
};

TEST_F(GtkDialogsTest, MessageBoxAnswersAndTheCloseBox) {
  struct Case {
    uint32_t type;
    int answer;  // 0: the close box
    int expected;
    const char* kind;
    int defaultButton;
  };
  // The close box answers with a button the box has: Cancel where there is one, OK when it stands
  // alone, No for yes/no and Abort for abort/retry/ignore. Without an MB_DEFBUTTON flag the first
  // button is the default.
  const Case cases[] = {
      {MB_YESNO | MB_ICONQUESTION, IDNO, IDNO, "question", IDYES},
      {MB_YESNOCANCEL | MB_ICONWARNING | MB_DEFBUTTON2, IDYES, IDYES, "warning", IDNO},
      {MB_OK | MB_ICONERROR, 0, IDOK, "error", IDOK},
      {MB_OKCANCEL | MB_ICONINFORMATION | MB_DEFBUTTON2, 0, IDCANCEL, "info", IDCANCEL},
      {MB_YESNO, 0, IDNO, "other", IDYES},
      {MB_YESNOCANCEL | MB_DEFBUTTON3, 0, IDCANCEL, "other", IDCANCEL},
      {MB_ABORTRETRYIGNORE, 0, IDABORT, "other", IDABORT},
  };
  for (const Case& c : cases) {
    GtkTestHooks::QueueMessageBoxAnswer(c.answer);
    EXPECT_EQ(MessageBox(nullptr, u"Save the changes?", u"Vellomar Viewer", c.type), c.expected) << std::hex << c.type;
    EXPECT_EQ(GtkTestHooks::LastMessageBoxTitle(), "Vellomar Viewer");
    EXPECT_EQ(GtkTestHooks::LastMessageBoxKind(), c.kind) << std::hex << c.type;
    EXPECT_EQ(GtkTestHooks::LastMessageBoxDefault(), c.defaultButton) << std::hex << c.type;
  }
}

TEST_F(GtkDialogsTest, FileChooserGivesTheChosenPathOrCancel) {
  // mkdtemp writes the final name over the X characters, so this must be a writable array and not
  // a pointer to a literal.
  char folder[] = "/tmp/mirova_gtk_XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string existing = std::string(folder) + "/house.mdl";
  std::FILE* file = std::fopen(existing.c_str(), "w");
  ASSERT_NE(file, nullptr);
  std::fclose(file);

  CFileDialog open(true, u"mdl", {}, OFN_FILEMUSTEXIST, u"Models (*.mdl)|*.mdl|All Files (*.*)|*.*||");
  open.m_title = u"Open Model";
  open.m_initialDir = utils::mirova_ustring(folder);
  GtkTestHooks::QueueFileDialogAnswer(existing);
  ASSERT_EQ(open.DoModal(), IDOK);
  EXPECT_EQ(open.GetPathName(), utils::mirova_ustring(existing));
  EXPECT_EQ(GtkTestHooks::LastFileDialogTitle(), "Open Model");
  // A file that is not there is never selected: the chooser refuses the
  // Accept, and the dialog ends cancelled instead of waiting.
  GtkTestHooks::QueueFileDialogAnswer(std::string(folder) + "/missing.mdl");
  EXPECT_EQ(open.DoModal(), IDCANCEL);
  // A file of another folder than the one the chooser opens in: the chooser
  // loads that folder in the background before it can select the file.
  open.m_initialDir = u"/";
  GtkTestHooks::QueueFileDialogAnswer(existing);
  ASSERT_EQ(open.DoModal(), IDOK);
  EXPECT_EQ(open.GetPathName(), utils::mirova_ustring(existing));

  CFileDialog save(false, u"mdl", u"plan", OFN_OVERWRITEPROMPT, u"Models (*.mdl)|*.mdl||");
  // The name has no extension, so the dialog adds the default one: plan becomes plan.mdl.
  GtkTestHooks::QueueFileDialogAnswer(std::string(folder) + "/plan");
  ASSERT_EQ(save.DoModal(), IDOK);
  EXPECT_EQ(save.GetPathName(), utils::mirova_ustring(std::string(folder) + "/plan.mdl"));
  EXPECT_EQ(GtkTestHooks::LastFileDialogTitle(), "Save As");

  // An empty answer stands for cancelling the chooser.
  GtkTestHooks::QueueFileDialogAnswer("");
  EXPECT_EQ(save.DoModal(), IDCANCEL);

  // rmdir removes empty folders only, so the file goes first. The save dialog just returned a path
  // and left nothing there.
  std::remove(existing.c_str());
  rmdir(folder);
}

}  // namespace
}  // namespace mirova::gtk
