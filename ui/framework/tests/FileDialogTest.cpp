/*
 * Checks how a filter string is split into named pattern lists and how a modal file dialog turns
 * the answer it is given into a path. The parser runs over a table of strings. The dialog tests
 * queue answers on a RecordingBackend, call DoModal and read back the path, its parts and the
 * request the backend recorded. An answer has to be queued before the DoModal call that uses it.
 */
#include "ui/framework/file_dialog.h"

#include <gtest/gtest.h>

#include "ui/framework/message_box.h"
#include "ui/framework/recording_backend.h"

namespace mirova::mfc {
namespace {

TEST(FileDialogTest, FilterTextBecomesNamedPatternLists) {
  struct Case {
    const char16_t* text;
    std::vector<FileFilter> filters;
  };
  const Case cases[] = {
      {u"Models (*.a;*.b)|*.a;*.b|All Files (*.*)|*.*||",
       {{u"Models (*.a;*.b)", {u"*.a", u"*.b"}}, {u"All Files (*.*)", {u"*.*"}}}},
      {u"Images| *.png ; *.jpg ;|", {{u"Images", {u"*.png", u"*.jpg"}}}},  // blanks and empty patterns dropped
      {u"First|*.x||Hidden|*.y||", {{u"First", {u"*.x"}}}},                  // stops at the empty name
      {u"No patterns||Later|*.z", {}},                                        // the empty field ends the list too
      {u"Dangling name", {}},
      {u"Empty|;|Kept|*.k", {{u"Kept", {u"*.k"}}}},
      {u"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseFileFilter(c.text), c.filters) << utils::mirova_ustring(c.text).ToUtf8();
}

TEST(FileDialogTest, ChosenPathAndItsPartsAndTheDefaultExtensionOnSave) {
  RecordingBackend backend;
  CFileDialog open(true, u"mdl", {}, OFN_FILEMUSTEXIST, u"Models|*.mdl||");
  open.m_title = u"Open model";
  open.m_initialDir = u"/tmp/models";
  backend.QueueFileDialogAnswer(u"/tmp/models/house.v2.mdl");
  ASSERT_EQ(open.DoModal(), IDOK);
  EXPECT_EQ(open.GetPathName(), u"/tmp/models/house.v2.mdl");
  EXPECT_EQ(open.GetFileName(), u"house.v2.mdl");
  // The extension starts after the last dot, so house.v2.mdl gives mdl and not v2.mdl.
  EXPECT_EQ(open.GetFileExt(), u"mdl");
  ASSERT_EQ(backend.FileDialogs().size(), 1u);
  EXPECT_EQ(backend.FileDialogs()[0].title, u"Open model");
  EXPECT_EQ(backend.FileDialogs()[0].initialDir, u"/tmp/models");
  EXPECT_EQ(backend.FileDialogs()[0].filters.size(), 1u);

  CFileDialog save(false, u"mdl");
  backend.QueueFileDialogAnswer(u"/tmp/out/plan");
  ASSERT_EQ(save.DoModal(), IDOK);
  EXPECT_EQ(save.GetPathName(), u"/tmp/out/plan.mdl");
  backend.QueueFileDialogAnswer(u"/tmp/out/plan.txt");  // an extension of its own stays
  ASSERT_EQ(save.DoModal(), IDOK);
  EXPECT_EQ(save.GetPathName(), u"/tmp/out/plan.txt");

  // An empty answer counts as a cancel, and it also clears the path that the previous successful
  // call left behind.
  backend.QueueFileDialogAnswer(u"");
  EXPECT_EQ(save.DoModal(), IDCANCEL);
  EXPECT_EQ(save.GetPathName(), u"");
  EXPECT_EQ(save.DoModal(), IDCANCEL);  // nothing queued
}

TEST(FileDialogTest, WithoutAServiceTheDialogIsCancelled) {
  // No RecordingBackend exists in this test, so nothing can show the dialog and DoModal has to
  // return by itself.
  CFileDialog dialog(true);
  EXPECT_EQ(dialog.DoModal(), IDCANCEL);
}

}  // namespace
}  // namespace mirova::mfc
