/*
 * Checks which picture and tooltip the details button shows in each of its two states. The fixture
 * writes small single-colour SVG icons to a temporary support folder, and the tests read the
 * colour at the picture's centre to learn which file was loaded. The support folder has to be set
 * before a button loads a picture, and the button needs its parent window to be created.
 */
#include "viewer/ui/details_button.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "common/utils/image/image_rep.h"
#include "common/utils/support_files.h"
#include "testsupport/TestSupport.h"
#include "ui/framework/recording_backend.h"

namespace mirova::viewer {
namespace {

namespace fs = std::filesystem;
using utils::CColor;
using utils::mirova_ustring;

// Each icon a solid colour, so the picture tells which one is shown.
class DetailsButtonTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir_.path() / "Images");
    WriteIcon("dlg_show_secondary_view.svg", "#ff0000");
    WriteIcon("dlg_hide_secondary_view.svg", "#0000ff");
    WriteIcon("other_show.svg", "#00ff00");
    utils::SetSupportFolder(mirova_ustring(dir_.path().string()));
    ASSERT_TRUE(parent_.Create(u"Panel", mfc::WS_OVERLAPPEDWINDOW, {0, 0, 200, 100}, nullptr, 0));
  }
  // The support folder is a process-wide setting, so it is put back before the temporary directory
  // goes away.
  void TearDown() override { utils::SetSupportFolder({}); }
  void WriteIcon(const char* name, const char* color) {
    ASSERT_TRUE(mirova::testing::WriteFile(
        dir_.path() / "Images" / name,
        std::string(R"(<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16"><rect width="16" height="16" fill=")") +
            color + R"("/></svg>)"));
  }
  static CColor Centre(const CDetailsButton& button) {
    const imageutils::ImageRep* picture = button.GetImage();
    // Without a picture the result is a default colour, which keeps a missing image from being
    // dereferenced.
    if (picture == nullptr) return {};
    return picture->GetPixelColor(picture->GetWidth() / 2, picture->GetHeight() / 2);
  }

  // Members are destroyed in reverse order: the parent window goes first, while the backend still
  // exists.
  mirova::testing::TempDir dir_;
  mfc::RecordingBackend backend_;
  mfc::CWnd parent_;
};

TEST_F(DetailsButtonTest, PictureTooltipAndTextFollowTheState) {
  CDetailsButton button;
  EXPECT_EQ(button.GetState(), CDetailsButton::kDetailsHidden);
  EXPECT_EQ(button.GetToolTipText(), u"Show Details");
  // The state is kept before the window exists and pictured once it does.
  button.MarkDetailsShown();
  EXPECT_EQ(button.GetToolTipText(), u"Hide Details");
  ASSERT_TRUE(button.Create(u"Details", mfc::WS_CHILD | mfc::WS_VISIBLE, {0, 0, 20, 20}, &parent_, 1306));
  // Creating the window loads no picture, although the state was set before; the first
  // SetDetailsShown below does that.
  EXPECT_EQ(button.GetImage(), nullptr);

  struct Step {
    int state;
    int expectedState;
    CColor picture;
    const char16_t* tip;
  };
  // Neighbouring steps differ in state, so each one has to change the picture. The value 7 is
  // stored as 1.
  const Step steps[] = {
      {1, 1, CColor(0, 0, 255, 255), u"Hide Details"},
      {0, 0, CColor(255, 0, 0, 255), u"Show Details"},
      {7, 1, CColor(0, 0, 255, 255), u"Hide Details"},  // any non-zero state is "shown"
  };
  for (const Step& step : steps) {
    button.SetDetailsShown(step.state);
    EXPECT_EQ(button.GetState(), step.expectedState) << step.state;
    EXPECT_EQ(Centre(button), step.picture) << step.state;
    EXPECT_EQ(button.GetToolTipText(), step.tip) << step.state;
    // The button was created with the text "Details", so an empty text shows that setting the
    // state cleared it.
    EXPECT_EQ(button.GetWindowText(), u"") << "the picture alone tells the state";
  }
  button.MarkDetailsHidden();
  EXPECT_EQ(Centre(button), CColor(255, 0, 0, 255));
}

TEST_F(DetailsButtonTest, OwnPicturesAndTipsTakeEffectWithTheNextState) {
  CDetailsButton button;
  ASSERT_TRUE(button.Create(u"", mfc::WS_CHILD | mfc::WS_VISIBLE, {0, 0, 20, 20}, &parent_, 1306));
  button.MarkDetailsHidden();
  // The first name belongs to the hidden state, the second to the shown one. Red is therefore the
  // picture for "hidden" before this call and for "shown" after it.
  button.SetImageNames(u"other_show.svg", u"dlg_show_secondary_view.svg");
  button.SetToolTipTexts(u"More", u"Less");
  EXPECT_EQ(Centre(button), CColor(255, 0, 0, 255)) << "nothing redrawn until the state is set";
  // The tip is looked up when asked for and changes at once, while the picture waits for the next
  // call that sets the state.
  EXPECT_EQ(button.GetToolTipText(), u"More");
  // The state is the same as before, yet the call must load the picture again.
  button.MarkDetailsHidden();
  EXPECT_EQ(Centre(button), CColor(0, 255, 0, 255));
  button.MarkDetailsShown();
  EXPECT_EQ(Centre(button), CColor(255, 0, 0, 255));
  EXPECT_EQ(button.GetToolTipText(), u"Less");
}

}  // namespace
}  // namespace mirova::viewer
