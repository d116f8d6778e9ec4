/*
 * Checks how cursor ids turn into cursors on a real display. The fixture points the support folder
 * at the source tree and then sets up the viewer's cursors; the test looks up system ids, table
 * ids and an id registered for a file, all through GetViewerCursor. It needs MIROVA_SOURCE_DIR to
 * find the shipped pictures, and TearDown clears the folder again.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "common/utils/support_files.h"
#include "platform/display.h"
#include "testsupport/TestSupport.h"
#include "viewer/app/base_cursors.h"
#include "viewer/app/viewer_cursors.h"

namespace {

namespace fs = std::filesystem;
using mirova::utils::mirova_ustring;

// The desktop's cursors on the test display: the theme's, the shipped
// pictures and files registered at run time.
class ViewerCursorsGuiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!mirova::platform::HasDisplay()) GTEST_SKIP() << "no display";
    const char* source = std::getenv("MIROVA_SOURCE_DIR");
    ASSERT_NE(source, nullptr);
    mirova::utils::SetSupportFolder(mirova_ustring((fs::path(source) / "viewer" / "app" / "data").string()));
    InitViewerCursors();
  }
  void TearDown() override {
    SetCursorImpl(nullptr);
    mirova::utils::SetSupportFolder({});
  }
};

TEST_F(ViewerCursorsGuiTest, SystemTableAndFileCursors) {
  int32_t width = 0;
  int32_t height = 0;
  int32_t dpi = 0;
  GetCursorMetrics(width, height, dpi);
  EXPECT_GT(width, 0);
  EXPECT_EQ(width, height);

  const HCURSOR arrow = GetViewerCursor(0);
  ASSERT_NE(arrow, nullptr);
  EXPECT_NE(GetViewerCursor(32514), nullptr);  // wait
  EXPECT_EQ(SystemCursorName(32513), nullptr);
  EXPECT_EQ(SystemCursorName(32649), nullptr);

  // A camera tool's shipped picture, and a table id without one.
  const HCURSOR orbit = GetViewerCursor(419);
  EXPECT_NE(orbit, nullptr);
  // A second request returns the same handle and not a newly made one.
  EXPECT_EQ(GetViewerCursor(419), orbit);
  EXPECT_NE(orbit, arrow);
  // An id without a picture falls back to the arrow, not to null.
  EXPECT_EQ(GetViewerCursor(633), GetViewerCursor(0));

  mirova::testing::TempDir dir;
  ASSERT_TRUE(mirova::testing::WriteFile(
      dir / "pin.svg",
      R"(<svg xmlns="http://www.w3.org/2000/svg" width="32" height="32"><circle cx="16" cy="16" r="8"/></svg>)"));
  const mirova_ustring path((dir / "pin.svg").string());
  const int32_t id = GetCursorIdForFile(path, 16, 8);
  ASSERT_NE(id, 0);
  // The path alone decides the id here: 0, 0 in place of 16, 8 finds the one already registered.
  EXPECT_EQ(GetCursorIdForFile(path, 0, 0), id);
  EXPECT_NE(GetViewerCursor(id), nullptr);
  EXPECT_FALSE(SetViewerCursor(nullptr));
  // A missing file gives 0, so 0 means that nothing was registered.
  EXPECT_EQ(GetCursorIdForFile(mirova_ustring((dir / "none.svg").string()), 0, 0), 0);
}

}  // namespace
