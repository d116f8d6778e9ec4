/*
 * Checks a style manager that holds a list of styles, one of them selected, beside a working copy
 * that stays outside the list. Changes to the model's rendering options flow into the working
 * copy, and comparing that copy with the selected style tells whether the active style has
 * changed. From there the tests follow styles into scenes, archives, validity repairs and back
 * into the model. Notifications go through one shared centre, so a recorder is created after the
 * setup whose notices it should not see. Feature switches and the string table also outlive a
 * single test, which is why one is reset and the other is changed only in a child process.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/serialization/tests/archive_test_support.h"
#include "common/serialization/xml/npr_edge.h"
#include "common/utils/feature_switches.h"
#include "common/utils/string_table.h"
#include "model/core/active_model.h"
#include "model/core/validity_check.h"
#include "model/core/vellomar_model.h"
#include "model/scenes/page_list.h"
#include "model/scenes/rendering_options.h"
#include "model/styles/fuzz/entity_record_fuzz.h"
#include "model/styles/style_manager.h"
#include "model/styles/tests/style_notices.h"
#include "model/styles/tests/watermark_test_support.h"
#include "model/styles/watermark_list.h"
#include "model/styles/watermark_manager.h"

using mirova::Style;
using mirova::XmlVariant;
using mirova::utils::CColor;
using mirova::utils::mirova_ustring;

namespace {

// Turns the text into a std::string, so that it compares with plain literals and a failed
// expectation prints readable names.
std::string Utf8(const mirova_ustring& text) { return text.ToUtf8(); }

// A model, active for the test.
struct ActiveModel {
  // The scope takes the address of the model, so the model has to stay declared before it. Members
  // are built in that order and destroyed in reverse, which ends the scope while the model still
  // exists.
  ActiveModel() : scope(&model) {}
  CVellomarModel model{true};
  ActiveModelScope scope;
  CQdxStyleManager& styles() { return *model.GetStyleManager(); }
  CRenderingOptions& options() { return *model.GetRenderingOptions(); }
};

// Gives the scene settings of its own after it is in the page list. The returned pointer is for
// looking at and changing the scene; the tests do not delete it.
CViewPage* AddSceneWithSettings(CVellomarModel& model, const char16_t* name) {
  auto* scene = new CViewPage(name);
  model.GetPageList()->InsertPage(scene);
  scene->SetUseRenderingOptions(true);
  return scene;
}

// The bytes of the text as the archive writes it (UTF-16, little-endian).
std::string Utf16Bytes(const char16_t* text) {
  // Each unit goes out low byte first, so 'Z' (0x5A) becomes 5A 00. Neither a length nor a
  // terminator is added, which lets the result be searched for inside a larger archive.
  std::string bytes;
  for (const char16_t* c = text; *c != 0; ++c) {
    bytes.push_back(static_cast<char>(*c & 0xFF));
    bytes.push_back(static_cast<char>(*c >> 8));
  }
  return bytes;
}

}  // namespace

TEST(StyleManagerTest, AModelWithoutScenesHasOneSelectedStyleAndAnEqualWorkingCopy) {
  ActiveModel m;
  CQdxStyleManager& styles = m.styles();
  ASSERT_EQ(styles.Count(), 1);
  CQdxStyle* selected = styles.GetSelectedStyle();
  ASSERT_NE(selected, nullptr);
  EXPECT_TRUE(styles.Contains(selected));
  EXPECT_EQ(Utf8(selected->GetName()), "Style");
  CQdxStyle* working = styles.GetWorkingStyle();
  ASSERT_NE(working, nullptr);
  // The working style is a separate object with the manager as its parent, yet it is not in the
  // list. Editing it therefore leaves the listed style as it was, and Count() does not include it.
  EXPECT_NE(working, selected);
  EXPECT_FALSE(styles.Contains(working));
  EXPECT_EQ(working->GetParent(), &styles);
  EXPECT_TRUE(working->IsEquivalent(*selected));
  EXPECT_FALSE(styles.IsActiveChanged());
  // The model's own settings and watermarks, with no edge type.
  EXPECT_EQ(selected->GetStyle().GetProperty(Style::kEdgeType).AsInt32(), 0);
  EXPECT_NE(selected->GetStyle().GetWatermarkList(), nullptr);
}

// The string table only grows, so the empty text is loaded in a child process
// where it cannot leak into the naming tests that follow.
TEST(StyleManagerTest, TheDefaultStyleIsNamedDefaultWhenTheStyleTextIsEmpty) {
  // The threadsafe style starts the test program again for the child, which runs this test from
  // its beginning, file writing included, up to the exit statement. The parent's string table is
  // not touched.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::string path = ::testing::TempDir() + "/empty_style_text.strings";
  std::FILE* file = std::fopen(path.c_str(), "w");
  ASSERT_NE(file, nullptr);
  std::fputs("\"Style\" = \"\"\n", file);
  std::fclose(file);
  EXPECT_EXIT(
      {
        bool ok = mirova::utils::LoadStringTable(mirova_ustring(path)) && mirova::utils::GetString("Style").empty();
        if (ok) {
          // The model is built only after the empty text is loaded, since its first style takes
          // its name while the model is set up. A failed load leaves ok false and ends the child
          // with code 1.
          ActiveModel m;
          ok = Utf8(m.styles().GetSelectedStyle()->GetName()) == "default";
        }
        std::exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  std::remove(path.c_str());
}

TEST(StyleManagerTest, ScenesWithEqualSettingsShareAStyleAndADifferentOneGetsANumberedName) {
  // Three scenes have their own settings and two of those are equal, so two styles are expected:
  // \"Style\" for the first pair and \"Style1\" for the third.
  ActiveModel m;
  CViewPage* first = AddSceneWithSettings(m.model, u"One");
  CViewPage* second = AddSceneWithSettings(m.model, u"Two");
  CViewPage* third = AddSceneWithSettings(m.model, u"Three");
  third->GetRenderingOptions()->SetEdgeColorMode(2);
  auto* bare = new CViewPage(u"Bare");
  m.model.GetPageList()->InsertPage(bare);
  // The scene without settings is handed a style beforehand, so the null found later shows that
  // InitFromModel takes it away, not merely that none was ever set.
  bare->SetStyle(m.styles().GetSelectedStyle());

  m.styles().InitFromModel();
  CQdxStyleManager& styles = m.styles();
  EXPECT_EQ(styles.Count(), 2);
  ASSERT_NE(first->GetStyle(), nullptr);
  EXPECT_EQ(first->GetStyle(), second->GetStyle());
  EXPECT_EQ(Utf8(first->GetStyle()->GetName()), "Style");
  ASSERT_NE(third->GetStyle(), nullptr);
  EXPECT_EQ(Utf8(third->GetStyle()->GetName()), "Style1");
  EXPECT_EQ(bare->GetStyle(), nullptr);
  // Without a selected scene the model's own settings choose the style.
  EXPECT_EQ(styles.GetSelectedStyle(), first->GetStyle());
  EXPECT_FALSE(styles.IsActiveChanged());

  // The selected scene's style is the selected one.
  m.model.GetPageList()->SetSelectedPage(third);
  // The selection is read during the rebuild, so InitFromModel has to run again after another
  // scene is selected.
  styles.InitFromModel();
  EXPECT_EQ(styles.GetSelectedStyle(), third->GetStyle());
  EXPECT_EQ(Utf8(styles.GetWorkingStyle()->GetName()), Utf8(third->GetStyle()->GetName()));
}

TEST(StyleManagerTest, AddedStylesWhoseNamesClashIgnoringCaseTakeTheNextFreeNumber) {
  // The list starts with \"Style\". \"Style1\" is free and stays as it is; \"STYLE\" clashes with
  // the first, \"STYLE1\" would clash with the second, so it becomes \"STYLE2\" in its own
  // capitals. The unnamed style starts from \"Style\" and finds 1 and 2 taken, which gives
  // \"Style3\".
  ActiveModel m;
  CQdxStyleManager& styles = m.styles();
  auto* numbered = new CQdxStyle(u"Style1");
  styles.AddStyle(numbered);
  EXPECT_EQ(Utf8(numbered->GetName()), "Style1");
  auto* clash = new CQdxStyle(u"STYLE");
  styles.AddStyle(clash);
  EXPECT_EQ(Utf8(clash->GetName()), "STYLE2");
  auto* unnamed = new CQdxStyle;
  styles.AddStyle(unnamed);
  EXPECT_EQ(Utf8(unnamed->GetName()), "Style3");
  EXPECT_NE(unnamed->GetPersistentId(), 0u);
  EXPECT_EQ(styles.Count(), 4);
  // Adding a style that is already in the list is harmless: the count stays at the initial style
  // plus the three added ones.
  styles.AddStyle(unnamed);
  EXPECT_EQ(styles.Count(), 4);
}

TEST(StyleManagerTest, SettingsChangesAreFollowedIntoTheWorkingStyle) {
  // One setter and the property ids that must follow it. A setter can feed several ids: the back
  // face colour reaches both 2002 and 2003, and both hidden switches also reach 7010.
  struct Case {
    const char* what;
    std::function<void(CRenderingOptions&)> change;
    std::vector<int32_t> ids;
  };
  const std::vector<Case> cases = {
      {"edge colour mode", [](CRenderingOptions& o) { o.SetEdgeColorMode(2); }, {1002}},
      {"background", [](CRenderingOptions& o) { o.SetBackgroundColor(CColor(1, 2, 3, 255)); }, {4000}},
      {"back faces", [](CRenderingOptions& o) { o.SetFaceBackColor(CColor(9, 8, 7, 255)); }, {2002, 2003}},
      {"hidden geometry", [](CRenderingOptions& o) { o.SetDrawHiddenGeometry(true); }, {7017, 7010}},
      {"hidden objects", [](CRenderingOptions& o) { o.SetDrawHiddenObjects(true); }, {7018, 7010}},
      {"sections", [](CRenderingOptions& o) { o.SetSectionDisplayMode(1); }, {7013}},
      {"x-ray", [](CRenderingOptions& o) { o.SetXrayOpacity(0.25); }, {2008}},
      {"photo overlay", [](CRenderingOptions& o) { o.SetPhotomatchOverlayOpacity(0.3); }, {8003}},
      {"edge type", [](CRenderingOptions& o) { o.SetEdgeType(1); }, {1001}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh model for each case keeps an earlier change from making IsActiveChanged() true. The
    // recorder comes after it, so the notices of building the model are not recorded.
    ActiveModel m;
    styletest::NoticeRecorder notices;
    c.change(m.options());
    CQdxStyle* working = m.styles().GetWorkingStyle();
    // The expected value is computed from the live options by SettingValue, so the table needs ids
    // only and no second copy of the values.
    for (int32_t id : c.ids)
      EXPECT_EQ(working->GetStyle().GetProperty(id), Style::SettingValue(id, m.options())) << id;
    EXPECT_TRUE(m.styles().IsActiveChanged());
    // Stops the test when no notice came, because back() on an empty vector is undefined.
    ASSERT_FALSE(notices.Of(kStyleNotification).empty());
    EXPECT_EQ(notices.Of(kStyleNotification).back(), "Style Notification:2");
    // The notice carries the working style, not the selected one, since only the working copy has
    // changed.
    EXPECT_EQ(notices.styles.back(), working);
  }
}

TEST(StyleManagerTest, AChangeThatIsRevertedLeavesTheWorkingStyleUnchanged) {
  // The changed state comes from comparing the two styles and is not a flag that sticks: putting
  // the old value back makes them equal again.
  ActiveModel m;
  const int32_t before = m.options().GetEdgeColorMode();
  // Picks a value that surely differs from the current one: 1 when it was 2, otherwise 2. Setting
  // the same value would test nothing.
  m.options().SetEdgeColorMode(before == 2 ? 1 : 2);
  EXPECT_TRUE(m.styles().IsActiveChanged());
  m.options().SetEdgeColorMode(before);
  EXPECT_FALSE(m.styles().IsActiveChanged());
  // The settings of a scene's copy are not followed.
  CRenderingOptions copy(m.options());
  copy.SetEdgeColorMode(before == 2 ? 1 : 2);
  EXPECT_FALSE(m.styles().IsActiveChanged());
}

TEST(StyleManagerTest, NothingIsFollowedWhileAScenesSettingsOrAnAnimationAreApplied) {
  // A notice with the code that starts the pause and the one that ends it: 0 and 1 for page
  // activation, 0 and 2 for animation.
  struct Gate {
    const char* notice;
    int32_t start;
    int32_t end;
  };
  for (const Gate gate : {Gate{kPageActivationNotification, 0, 1}, Gate{kAnimationNotification, 0, 2}}) {
    SCOPED_TRACE(gate.notice);
    ActiveModel m;
    CNotificationCenter& centre = CNotificationCenter::GetInstance();
    int32_t code = gate.start;
    // The code is passed by address, so the variable is reused for the end notice and must live
    // through both posts.
    centre.Post(gate.notice, &code);
    EXPECT_TRUE(m.styles().IsApplying());
    m.options().SetEdgeColorMode(2);
    EXPECT_FALSE(m.styles().IsActiveChanged());
    EXPECT_NE(m.styles().GetWorkingStyle()->GetStyle().GetProperty(1002).AsInt32(), 2);
    code = gate.end;
    centre.Post(gate.notice, &code);
    // Uses 3, not 2 again, because 2 was already set during the pause and repeating it might be no
    // change. It also shows that the value read below comes from this call.
    m.options().SetEdgeColorMode(3);
    EXPECT_TRUE(m.styles().IsActiveChanged());
    EXPECT_EQ(m.styles().GetWorkingStyle()->GetStyle().GetProperty(1002).AsInt32(), 3);
  }
}

TEST(StyleManagerTest, ClearingPostsCodeSevenOnlyForTheActiveModel) {
  // Clearing a manager whose model is not active still drops the selected and working styles, but
  // posts nothing. The block ends this recorder before the active model is built.
  CVellomarModel inactive(true);
  {
    styletest::NoticeRecorder notices;
    inactive.GetStyleManager()->Clear();
    EXPECT_TRUE(notices.Of(kStyleNotification).empty());
    EXPECT_EQ(inactive.GetStyleManager()->GetSelectedStyle(), nullptr);
    EXPECT_EQ(inactive.GetStyleManager()->GetWorkingStyle(), nullptr);
  }
  ActiveModel m;
  // Created after the model, because the expectation below compares the whole list of notices and
  // allows just the single code 7.
  styletest::NoticeRecorder notices;
  m.styles().Clear();
  EXPECT_EQ(notices.Of(kStyleNotification), std::vector<std::string>{"Style Notification:7"});
  EXPECT_EQ(m.styles().Count(), 0);
}

TEST(StyleManagerTest, EraseAllForgetsTheSelectedStyleAndAnEmptyListSelectsNothing) {
  ActiveModel m;
  CQdxStyleManager& styles = m.styles();
  // \"b\" is added before \"A\", and \"Style\" was there already, so choosing \"A\" shows that the
  // names decide and not the order of adding.
  styles.AddStyle(new CQdxStyle(u"b"));
  styles.AddStyle(new CQdxStyle(u"A"));
  styles.SelectFirstStyleByName();
  ASSERT_NE(styles.GetSelectedStyle(), nullptr);
  EXPECT_EQ(Utf8(styles.GetSelectedStyle()->GetName()), "A");

  styletest::NoticeRecorder notices;
  styles.EraseAll();
  // One notice for each of the three erased styles. In contrast to Clear(), the working style
  // stays; only the selected one is forgotten.
  EXPECT_EQ(notices.Of(kStyleNotification).size(), 3u);
  EXPECT_EQ(styles.GetSelectedStyle(), nullptr);
  EXPECT_NE(styles.GetWorkingStyle(), nullptr);
  styles.SelectFirstStyleByName();
  EXPECT_EQ(styles.GetSelectedStyle(), nullptr);
}

TEST(StyleManagerTest, OlderGenerationsGetTheOneHiddenSwitchAndVersionOneStylesSplitItAgain) {
  ActiveModel m;
  auto* style = new CQdxStyle(u"Hidden");
  style->GetStyle().SetProperty(Style::kDrawHiddenGeometry, true);
  style->GetStyle().SetProperty(Style::kDrawHiddenObjects, false);
  style->GetStyle().SetProperty(Style::kDrawHidden, false);

  // The current form is written first, because writing can alter the style itself: kDrawHidden was
  // set to false above and is true after the two writes.
  const std::string current = entityfuzz::Write(style, 21000);
  const std::string older = entityfuzz::Write(style, 19000);
  EXPECT_TRUE(style->GetStyle().GetProperty(Style::kDrawHidden).AsBool());
  style->Erase();

  // Has the bytes read as generation 19000 with style version 1, where a single switch stands for
  // both hidden settings. Geometry on and objects off were merged into on, so reading turns both
  // on; the objects value of false cannot be recovered.
  entityfuzz::UseVersions(19000, "CQdxStyle", 1);
  auto* read = new CQdxStyle;
  ASSERT_TRUE(entityfuzz::ReadInto(read, older));
  EXPECT_TRUE(read->GetStyle().GetProperty(Style::kDrawHidden).AsBool());
  EXPECT_TRUE(read->GetStyle().GetProperty(Style::kDrawHiddenGeometry).AsBool());
  EXPECT_TRUE(read->GetStyle().GetProperty(Style::kDrawHiddenObjects).AsBool());
  EXPECT_EQ(Utf8(read->GetName()), "Hidden");
  read->Erase();

  // With version 2 the two settings are read separately, so geometry on and objects off come back
  // as they were written.
  entityfuzz::UseVersions(21000, "CQdxStyle", 2);
  auto* kept = new CQdxStyle;
  ASSERT_TRUE(entityfuzz::ReadInto(kept, current));
  EXPECT_TRUE(kept->GetStyle().GetProperty(Style::kDrawHiddenGeometry).AsBool());
  EXPECT_FALSE(kept->GetStyle().GetProperty(Style::kDrawHiddenObjects).AsBool());
  kept->Erase();
}

TEST(StyleManagerTest, TheArchiveKeepsTheStylesTheSelectionAndTheWorkingStyle) {
  ActiveModel m;
  CQdxStyleManager& styles = m.styles();
  auto* zeta = new CQdxStyle(u"Zeta");
  auto* alpha = new CQdxStyle(u"Alpha");
  styles.AddStyle(zeta);
  styles.AddStyle(alpha);
  // Ids against the pointer order: the switch writes by id.
  const bool zetaFirstByPointer = zeta < alpha;
  // Gives the ids in the opposite order to the addresses. If zeta has the lower address it gets
  // 901 and alpha 900, so pointer order puts Zeta first and id order puts Alpha first. The
  // addresses differ between runs, hence the test at run time.
  zeta->SetPersistentId(zetaFirstByPointer ? 901 : 900);
  alpha->SetPersistentId(zetaFirstByPointer ? 900 : 901);
  styles.SetActiveStyle(zeta, true);
  // Makes the working style differ from the selected Zeta, so that the archive has a change to
  // bring back.
  m.options().SetEdgeColorMode(2);
  ASSERT_TRUE(styles.IsActiveChanged());

  const auto zetaBeforeAlpha = [](const std::string& bytes) {
    // Only the first place of each name counts, so a name that appears again later in the archive
    // does not disturb the comparison.
    return bytes.find(Utf16Bytes(u"Zeta")) < bytes.find(Utf16Bytes(u"Alpha"));
  };
  const std::string bySet = entityfuzz::Write(&styles, 21000);
  EXPECT_EQ(zetaBeforeAlpha(bySet), zetaFirstByPointer);
  FeatureSwitches::Enable({"VFFRoundTripTest"}, {"VFFRoundTripTest"});
  const std::string byId = entityfuzz::Write(&styles, 21000);
  // Reset right after the write, before the expectations, so that the switch does not reach later
  // writes or tests.
  FeatureSwitches::Reset();
  EXPECT_EQ(zetaBeforeAlpha(byId), !zetaFirstByPointer);

  CVellomarModel other(true);
  CQdxStyleManager& read = *other.GetStyleManager();
  ASSERT_TRUE(entityfuzz::ReadInto(&read, byId));
  // Three listed styles: the initial one, Zeta and Alpha. The working style is read back too, but
  // outside the list, with its edge colour mode of 2.
  EXPECT_EQ(read.Count(), 3);
  ASSERT_NE(read.GetSelectedStyle(), nullptr);
  EXPECT_EQ(Utf8(read.GetSelectedStyle()->GetName()), "Zeta");
  EXPECT_TRUE(read.Contains(read.GetSelectedStyle()));
  ASSERT_NE(read.GetWorkingStyle(), nullptr);
  EXPECT_FALSE(read.Contains(read.GetWorkingStyle()));
  EXPECT_EQ(read.GetWorkingStyle()->GetStyle().GetProperty(1002).AsInt32(), 2);
  EXPECT_TRUE(read.IsActiveChanged());

  // A count of 0 rebuilds the styles from the model.
  CQdxStyleManager empty;
  const std::string none = entityfuzz::Write(&empty, 21000);
  ASSERT_TRUE(entityfuzz::ReadInto(&read, none));
  EXPECT_EQ(read.Count(), 1);
  EXPECT_NE(read.GetSelectedStyle(), nullptr);
  // So does a count whose styles are all null objects, which left a model
  // read from a classic file without a style, while its zip-based save read
  // back with one (found by fuzzing the round trip).
  const std::string nulls =
      none.substr(0, none.size() - 4) + mirova::serialization::testing::Store([](mirova::mfc::CArchive& archive) {
        // The four bytes cut off above are the count of 0 at the end of the empty manager's data.
        // A count of 1 takes their place, followed by null objects and a false flag, so the stream
        // stays readable but yields no style.
        archive << int32_t{1};
        for (int object = 0; object < 3; ++object) archive.WriteObject(nullptr);
        archive << false;
      });
  ASSERT_TRUE(entityfuzz::ReadInto(&read, nulls));
  EXPECT_EQ(read.Count(), 1);
  EXPECT_NE(read.GetSelectedStyle(), nullptr);
}

TEST(StyleManagerTest, ValidityRepairsTheSelectedWatermarksAndSharedStrokeImages) {
  ActiveModel m;
  CQdxStyleManager& styles = m.styles();
  CQdxStyle* selected = styles.GetSelectedStyle();
  CWatermarkList* list = selected->GetStyle().GetWatermarkList();
  ASSERT_NE(list, nullptr);
  CWatermark* stray = watermarktest::Make("Stray", true);
  // Puts the watermark into the style's list without telling the model's watermark manager, which
  // is the mismatch that the check has to find.
  list->Add(stray, true);
  ASSERT_FALSE(m.model.GetWatermarkManager()->Contains(stray));
  {
    ValidityContext context;
    // Reporting counts the problem without mending it. The repair below returns 0 and registers
    // the watermark with the manager, so nothing is left to report.
    EXPECT_EQ(styles.CheckValidity(ValidityMode::kReport, &context), 1);
  }
  {
    ValidityContext context;
    EXPECT_EQ(styles.CheckValidity(ValidityMode::kRepair, &context), 0);
  }
  EXPECT_TRUE(m.model.GetWatermarkManager()->Contains(stray));

  CDib* image = watermarktest::Picture(40);
  auto* listed = new mirova::NPREdge;
  // The same image pointer goes into the stroke edges of both the listed and the working style, so
  // changing it through one would show in the other.
  listed->SetImages({image});
  selected->GetStyle().SetProperty(Style::kNPREdge, XmlVariant(listed));
  auto* working = new mirova::NPREdge;
  working->SetImages({image});
  styles.GetWorkingStyle()->GetStyle().SetProperty(Style::kNPREdge, XmlVariant(working));
  ASSERT_TRUE(styles.WorkingStyleSharesStrokeImages());
  {
    ValidityContext context;
    EXPECT_EQ(styles.CheckValidity(ValidityMode::kRepair, &context), 0);
  }
  EXPECT_FALSE(styles.WorkingStyleSharesStrokeImages());
  ASSERT_NE(styles.GetWorkingStyle()->GetStyle().GetNPREdge(), nullptr);
  // The repair leaves the working style with an image object of its own. The styles still count as
  // equal afterwards, so a different image pointer alone is not a change.
  EXPECT_NE(styles.GetWorkingStyle()->GetStyle().GetNPREdge()->GetImage(0), image);
  EXPECT_FALSE(styles.IsActiveChanged());

  auto* unnamed = new CQdxStyle;
  styles.AddStyle(unnamed);
  // The name is emptied after AddStyle, because adding an unnamed style gives it a generated name
  // and the check would find nothing wrong with that.
  unnamed->GetStyle().SetName(u"");
  ValidityContext context;
  EXPECT_EQ(unnamed->CheckValidity(ValidityMode::kReport, &context), 2);
}

TEST(StyleManagerTest, ApplyingRenderModeZeroKeepsEdgesAndAStyleWithoutWatermarksEmptiesThem) {
  ActiveModel m;
  m.options().SetEdgeDisplayMode(0);
  m.model.GetWatermarkManager()->AddWatermark(watermarktest::Make("Logo", false));
  ASSERT_GT(m.model.GetWatermarkManager()->GetCount(), 0);

  CQdxStyle style;
  style.GetStyle().SetProperty(Style::kRenderMode, int32_t{0});
  // Both the model and the style ask for edge display mode 0, so the 1 expected below can only
  // come from ApplyStyleToModel, which keeps edges on when the render mode is 0.
  style.GetStyle().SetProperty(Style::kEdgeDisplayMode, int32_t{0});
  // A style without a list means no watermarks, not \"leave them alone\": applying it removes the
  // logo added to the model above.
  ASSERT_EQ(style.GetStyle().GetWatermarkList(), nullptr);
  styletest::NoticeRecorder notices;
  m.styles().ApplyStyleToModel(&style, &m.model);
  EXPECT_EQ(m.options().GetRenderMode(), 0);
  EXPECT_EQ(m.options().GetEdgeDisplayMode(), 1);
  EXPECT_EQ(m.model.GetWatermarkManager()->GetCount(), 0);
  EXPECT_EQ(notices.Of(kRenderingOptionsChangeNotification).back(), "Rendering Options Change:0");
  // The manager's own writing is not followed back.
  EXPECT_TRUE(notices.Of(kStyleNotification).empty());
}

TEST(StyleManagerTest, PurgingErasesOnlyStylesThatNoSceneAndNoSelectionUse) {
  ActiveModel m;
  CQdxStyleManager& styles = m.styles();
  auto* used = new CQdxStyle(u"Used");
  auto* unused = new CQdxStyle(u"Unused");
  styles.AddStyle(used);
  styles.AddStyle(unused);
  auto* scene = new CViewPage(u"Scene");
  m.model.GetPageList()->InsertPage(scene);
  scene->SetStyle(used);
  // Two styles are in use: \"Used\" through the scene, and the initial style because it is
  // selected although no scene refers to it. Purging therefore erases one of the three.
  EXPECT_EQ(styles.CountUsedStyles(), 2);
  EXPECT_TRUE(styles.HasUnusedStyles());
  EXPECT_EQ(styles.PurgeUnusedStyles(), 1);
  EXPECT_FALSE(styles.Contains(unused));
  EXPECT_TRUE(styles.Contains(used));
  EXPECT_FALSE(styles.HasUnusedStyles());
}

TEST(StyleManagerTest, StyleNamesFilesAndEquivalence) {
  EXPECT_EQ(Utf8(CQdxStyle::StripTrailingDigits(u"Style12")), "Style");
  // A name made only of digits strips down to nothing, so a caller has to expect an empty result.
  EXPECT_EQ(Utf8(CQdxStyle::StripTrailingDigits(u"42")), "");
  CQdxStyle style(u"[Plan] view");
  // The brackets are dropped and the extension is added. The next case already ends in the
  // extension, in capitals, and does not get a second one.
  EXPECT_EQ(Utf8(style.GetFileName()), "Plan view.style");
  style.GetStyle().SetName(u"Sketch.STYLE");
  EXPECT_EQ(Utf8(style.GetFileName()), "Sketch.STYLE");

  CQdxStyle a(u"Style2");
  CQdxStyle b(u"style7");
  // Names alike, but the styles compare their names exactly.
  EXPECT_FALSE(a.IsEquivalent(b));
  CQdxStyle c(u"*Default");
  CQdxStyle d(u"*Default");
  EXPECT_TRUE(c.IsEquivalent(d));
  // The names are the same here, so the changed setting alone makes the styles differ. The style
  // below has untouched settings and differs by name alone.
  d.GetStyle().SetProperty(1002, int32_t{3});
  EXPECT_FALSE(c.IsEquivalent(d));
  CQdxStyle e(u"Other");
  EXPECT_FALSE(c.IsEquivalent(e));
}

TEST(StyleManagerTest, SavingFoldsChangedWatermarksBackIntoTheSelectedStyleAndItsScenes) {
  ActiveModel m;
  CQdxStyleManager& styles = m.styles();
  CViewPage* scene = AddSceneWithSettings(m.model, u"Scene");
  // The scene took the selected style when it was given its settings, with no call to
  // InitFromModel. The expectations on the scene below depend on this link.
  ASSERT_EQ(scene->GetStyle(), styles.GetSelectedStyle());
  m.options().SetEdgeColorMode(2);
  ASSERT_TRUE(styles.IsActiveChanged());

  // Without watermarks on either side nothing is folded back.
  styles.SyncWatermarks();
  EXPECT_TRUE(styles.IsActiveChanged());
  EXPECT_NE(styles.GetSelectedStyle()->GetStyle().GetProperty(1002).AsInt32(), 2);

  m.model.GetWatermarkManager()->AddWatermark(watermarktest::Make("Logo", false));
  // Adding a watermark to the model's manager also reaches the working style's list, which gives
  // SyncWatermarks something to fold back.
  ASSERT_GT(styles.GetWorkingStyle()->GetStyle().GetWatermarkList()->GetCount(), 0);
  styletest::NoticeRecorder notices;
  styles.SyncWatermarks();
  EXPECT_FALSE(styles.IsActiveChanged());
  // The whole working style is folded back, not just its watermarks: the edge colour mode of 2
  // that was held back before now reaches the selected style and the scene's own options.
  EXPECT_EQ(styles.GetSelectedStyle()->GetStyle().GetProperty(1002).AsInt32(), 2);
  EXPECT_EQ(scene->GetRenderingOptions()->GetEdgeColorMode(), 2);
  EXPECT_GT(styles.GetSelectedStyle()->GetStyle().GetWatermarkList()->GetCount(), 0);
  ASSERT_FALSE(notices.styles.empty());
  EXPECT_EQ(notices.Of(kStyleNotification).back(), "Style Notification:2");
  // This time the notice names the selected style, since it is the one that was rewritten.
  EXPECT_EQ(notices.styles.back(), styles.GetSelectedStyle());
}
