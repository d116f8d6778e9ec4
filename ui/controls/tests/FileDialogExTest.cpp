/*
 * Checks how a file dialog splits its initial path, picks an extension from its filter string and
 * stores its settings, and then how a real GTK chooser opens with them. The first tests need no
 * display: they build dialogs and compare members and return values with tables. The last one
 * installs the GTK backend as the dialog service and runs the dialog modally. Since that call
 * blocks, timers set beforehand read the chooser from inside its main loop and cancel it.
 */
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <filesystem>
#include <string>

#include "testsupport/TestSupport.h"
#include "ui/controls/file_dialog_ex.h"
#include "ui/framework/message_box.h"
#include "ui/gtk/gtk_backend.h"
#include "GtkStart.h"

namespace mirova::controls {
namespace {

using utils::mirova_ustring;

// The folder is expected with backslashes and the directory handed to the dialog with forward
// slashes, whichever kind the input used.
struct SplitCase {
  std::u16string fileName;
  std::u16string folder;      // GetInitialFolder
  std::u16string initialDir;  // what the dialog opens in
  std::u16string name;        // what the name box shows
};

TEST(FileDialogExTest, SplitsTheInitialNameAtTheLastSeparator) {
  // Names are cut to 259 UTF-16 units, and the folder does not count towards them: "/d/" plus 300
  // letters still leaves 259. In the case with 258 letters and an emoji, the emoji takes two
  // units, so a cut at 259 would keep half of it; 258 remain.
  const std::u16string longName(300, u'n');
  const SplitCase cases[] = {
      {u"C:/a/b/m.qdx", u"C:\\a\\b\\", u"C:/a/b/", u"m.qdx"},
      {u"/home/u/m.qdx", u"\\home\\u\\", u"/home/u/", u"m.qdx"},
      {u"C:\\a/b\\m.qdx", u"C:\\a\\b\\", u"C:/a/b/", u"m.qdx"},
      {u"m.qdx", u"", u"", u"m.qdx"},
      {u"dir/", u"dir\\", u"dir/", u""},
      {u"", u"", u"", u""},
      {u"/d/" + longName, u"\\d\\", u"/d/", longName.substr(0, 259)},
      {longName, u"", u"", longName.substr(0, 259)},
      // A cut that would end inside a surrogate pair drops the whole character.
      {u"/d/" + std::u16string(258, u'n') + u"\U0001F600", u"\\d\\", u"/d/", std::u16string(258, u'n')},
  };
  for (const SplitCase& c : cases) {
    const CFileDialogEx dialog(true, mirova_ustring(u"qdx"), mirova_ustring(c.fileName));
    // Keeps the failure message short for the cases with very long names.
    const std::string what = mirova_ustring(c.fileName).ToUtf8().substr(0, 20);
    EXPECT_EQ(dialog.GetInitialFolder(), c.folder) << what;
    EXPECT_EQ(dialog.m_initialDir, c.initialDir) << what;
    EXPECT_EQ(dialog.GetInitialFileName(), c.name) << what;
  }
}

TEST(FileDialogExTest, FilterExtensionClampsAndWritesBackTheIndex) {
  const mirova_ustring twoPatterns(u"Models (*.qdx)|*.qdx|Archives (*.qdz)|*.qdz||");
  // The index counts filters from 1. Below 1 it becomes 1, and above the number of label and
  // pattern pairs it becomes the last one, so 5 turns into 2. With no complete pair, as in
  // "Models|", the extension is empty and the index 0.
  struct Case {
    mirova_ustring filter;
    int index;
    std::u16string extension;
    int indexAfter;
  } const cases[] = {
      {twoPatterns, -3, u".qdx", 1},
      {twoPatterns, 0, u".qdx", 1},
      {twoPatterns, 1, u".qdx", 1},
      {twoPatterns, 2, u".qdz", 2},
      {twoPatterns, 5, u".qdz", 2},
      {mirova_ustring(), 1, u"", 0},
      {mirova_ustring(u"Models"), 3, u"", 0},
      {mirova_ustring(u"Models|"), 1, u"", 0},
      {mirova_ustring(u"Models|*.qdx|"), 2, u".qdx", 1},
      {mirova_ustring(u"All|*.*|Models|*.qdx"), 2, u".qdx", 2},
  };
  for (const Case& c : cases) {
    // The function changes its argument, and the table is const, so it gets a copy.
    int index = c.index;
    EXPECT_EQ(CFileDialogEx::GetFilterExtension(c.filter, index), c.extension) << c.filter.ToUtf8() << " " << c.index;
    EXPECT_EQ(index, c.indexAfter) << c.filter.ToUtf8() << " " << c.index;
  }
}

TEST(FileDialogExTest, FileOpenDialogFlagsTitleAndFilters) {
  CFileOpenDialog dialog(mirova_ustring(u"qdx"), mirova_ustring(u"/m/a.qdx"), mirova_ustring(u"Open Model"),
                         mirova_ustring(u"Models|*.qdx|All|*.*||"));
  EXPECT_EQ(dialog.GetFlags(), 0x81004u);
  EXPECT_TRUE(dialog.IsOpenDialog());
  EXPECT_EQ(dialog.m_title, u"Open Model");
  // The closing "||" ends the list and does not count as a third filter.
  ASSERT_EQ(dialog.GetFilters().size(), 2u);
  EXPECT_EQ(dialog.GetFilters()[1].patterns[0], u"*.*");
  dialog.m_filterIndex = 2;
  EXPECT_EQ(dialog.GetFilterIndex(), 2);
}

// The chooser, read back while it is shown, then cancelled.
struct ShownChooser {
  std::string folder;
  std::string selected;
  bool seen = false;
};

TEST(FileDialogExGtkTest, ChooserOpensInTheFolderWithTheBareName) {
  mirova::gtk::GtkBackend* backend = testing::GtkStart();
  if (backend == nullptr) GTEST_SKIP() << "needs an X display";
  mfc::IFileDialogService* previous = mfc::AfxSetFileDialogService(backend);

  const mirova::testing::TempDir temp;
  const std::filesystem::path folder = temp.path();
  // The file has to exist, because the chooser reports a selected name only once it has found the
  // file in the folder.
  ASSERT_TRUE(mirova::testing::WriteFile(folder / "m.qdx", "x"));
  // Forward slashes, as a caller may write them; the dialog works with "\".
  CFileOpenDialog dialog(mirova_ustring(u"qdx"), mirova_ustring(folder.string() + "/m.qdx"),
                         mirova_ustring(u"Open"), mirova_ustring(u"Models|*.qdx||"));
  ShownChooser shown;
  // Must be set before DoModal, which does not return until the chooser has been answered.
  const guint poll = g_timeout_add(
      20,
      [](gpointer data) -> gboolean {
        auto* shown = static_cast<ShownChooser*>(data);
        GList* windows = gtk_window_list_toplevels();
        for (GList* item = windows; item != nullptr; item = item->next) {
          // GTK lists hidden top-level windows and other kinds too, so only a chooser that is
          // actually on screen is read.
          if (!GTK_IS_FILE_CHOOSER(item->data) || !gtk_widget_get_mapped(GTK_WIDGET(item->data))) continue;
          GtkFileChooser* chooser = GTK_FILE_CHOOSER(item->data);
          gchar* current = gtk_file_chooser_get_current_folder(chooser);
          gchar* selected = gtk_file_chooser_get_filename(chooser);
          // The preselection lands once the folder has been read.
          if (current != nullptr && selected != nullptr) {
            shown->folder = current;
            shown->selected = selected;
            shown->seen = true;
            gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_CANCEL);
          }
          // Both getters return newly allocated strings or null, and g_free accepts null.
          g_free(current);
          g_free(selected);
        }
        // Frees only the list; the windows in it belong to GTK.
        g_list_free(windows);
        return shown->seen ? G_SOURCE_REMOVE : G_SOURCE_CONTINUE;
      },
      &shown);
  // Ends the chooser should the preselection never come.
  const guint limit = g_timeout_add(
      10000,
      [](gpointer) -> gboolean {
        // This timer keeps repeating, so its id is still valid when it is removed after DoModal.
        GList* windows = gtk_window_list_toplevels();
        for (GList* item = windows; item != nullptr; item = item->next)
          if (GTK_IS_FILE_CHOOSER(item->data)) gtk_dialog_response(GTK_DIALOG(item->data), GTK_RESPONSE_CANCEL);
        g_list_free(windows);
        return G_SOURCE_CONTINUE;
      },
      nullptr);
  EXPECT_EQ(dialog.DoModal(), mfc::IDCANCEL);
  g_source_remove(limit);
  // Once the chooser has been seen, the callback has removed its own source and the id is gone.
  // Otherwise the source is still live and points at a local variable, so it has to go before the
  // test returns.
  if (!shown.seen) g_source_remove(poll);
  mfc::AfxSetFileDialogService(previous);

  ASSERT_TRUE(shown.seen);
  EXPECT_EQ(shown.folder, folder.string());
  EXPECT_EQ(shown.selected, (folder / "m.qdx").string());
  EXPECT_EQ(dialog.GetInitialFileName(), u"m.qdx");
}

}  // namespace
}  // namespace mirova::controls
