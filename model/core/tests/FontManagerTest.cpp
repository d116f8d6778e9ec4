/*
 * Checks how the model's font pool shares fonts by description, drops them when their last user
 * lets go, and repairs wrong reference counts. Fonts enter the pool with a count of 0; setting one
 * on a text or a style makes a use, and CheckValidity recounts those uses over the model. Tests
 * that need a damaged pool set counts by hand or remove a font still in use, then read both the
 * pool and the shared ValidityLog. The last test stores the pool under old format generations and
 * loads it into a separate manager.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/serialization/tests/archive_test_support.h"
#include "common/serialization/tests/version_scopes.h"
#include "model/core/font_manager.h"
#include "model/core/tests/TestModel.h"
#include "model/core/undo_manager.h"
#include "model/core/undo_operation.h"
#include "model/core/validity_check.h"
#include "model/styles/dimension.h"
#include "model/styles/dimension_linear.h"
#include "model/styles/qd_font.h"
#include "model/styles/text.h"
#include "testsupport/ThreadsScope.h"

namespace {

using mirova::mfc::CArchive;
using mirova::serialization::testing::Load;
using mirova::serialization::testing::ScopedFormatVersions;
using mirova::serialization::testing::ScopedGeneration;
using mirova::serialization::testing::Store;
using testentities::TestModel;

// The model's font pool and annotation styles.
struct FontModel : TestModel {
  // The members point into the base's model, which exists by then because a base is built before
  // the members of the derived struct.
  explicit FontModel(bool withUndo = false)
      : TestModel(withUndo),
        fonts(model.GetFontManager()),
        textStyle(*model.GetTextStyle()),
        dimensionStyle(*model.GetDimensionStyle()) {}
  // Everything but the face is fixed: not bold, tag 0 and size 1.0, the values the lookup cases
  // vary one at a time.
  CQdFont* Font(const char16_t* face) { return fonts->FindOrCreateFont(face, false, false, 12, 0, false, 1.0); }
  // Setting the font counts as one use, so each call raises the count of the font by 1.
  CText* TextWith(CQdFont* font) {
    auto* text = new CText;
    text->SetFont(font);
    root->AddEntity(text);
    return text;
  }

  CFontManager* fonts;
  CTextStyle& textStyle;
  CDimensionStyle& dimensionStyle;
};

TEST(FontManagerTest, FindOrCreateMatchesByDescription) {
  FontModel m;
  CQdFont* arial = m.Font(u"Arial");
  EXPECT_EQ(arial->GetReferenceCount(), 0);
  EXPECT_EQ(arial->GetParent(), m.fonts);
  EXPECT_NE(arial->GetPersistentId(), 0u);

  struct Case {
    const char16_t* face;
    bool bold;
    int32_t tag;
    double size;
    bool same;
  };
  // Faces match without regard to case, and sizes match within a small tolerance: a difference of
  // 0.0009 still finds the 1.0 font, while 0.0011 makes a new one.
  const Case cases[] = {
      {u"Arial", false, 0, 1.0, true},     {u"aRIAL", false, 0, 1.0, true},  {u"Arial", false, 0, 1.0009, true},
      {u"Arial", false, 0, 0.9991, true},  {u"Arial", false, 0, 1.0011, false}, {u"Arial", false, 1, 1.0, false},
      {u"Arial", true, 0, 1.0, false},     {u"Arial Black", false, 0, 1.0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(mirova::utils::mirova_ustring(c.face).ToUtf8() + " " + std::to_string(c.size));
    // Read afresh for each row, since fonts made by earlier rows stay in the pool.
    const int before = m.fonts->Count();
    CQdFont* found = m.fonts->FindOrCreateFont(c.face, false, c.bold, 12, c.tag, false, c.size);
    EXPECT_EQ(found == arial, c.same);
    EXPECT_EQ(m.fonts->Count(), before + (c.same ? 0 : 1));
    // A font's own description must lead back to that font. For the 1.0009 row this is the font of
    // size 1.0, not a second one.
    EXPECT_EQ(m.fonts->FindOrCreateFontLike(*found), found);
  }
  EXPECT_EQ(m.fonts->GetFont(-1), nullptr);
  EXPECT_EQ(m.fonts->GetFont(m.fonts->Count()), nullptr);
}

TEST(FontManagerTest, NewFontLeavesNoUndoRecord) {
  FontModel m(true);
  CUndoManager& undo = *m.model.GetUndoManager();
  CUndoOperation* operation = undo.StartOperation(1, u"Text");
  ASSERT_NE(operation, nullptr);
  CQdFont* font = m.Font(u"Arial");
  // The pool is a cache as far as undo is concerned: the font made inside the operation leaves it
  // empty, the commit returns 0, and the font stays in the pool.
  EXPECT_TRUE(operation->IsEmpty());
  EXPECT_EQ(undo.CommitOperation(), 0);
  EXPECT_TRUE(m.fonts->Contains(font));
}

TEST(FontManagerTest, ReleasingTheLastUseRemovesTheFont) {
  FontModel m;
  CQdFont* font = m.Font(u"Arial");
  CText* text = m.TextWith(font);
  EXPECT_EQ(font->GetReferenceCount(), 1);
  // The count goes from 1 to 0 and the font leaves the pool. It is the release that removes it, as
  // a new font also has a count of 0 and stays.
  text->SetFont(nullptr);
  EXPECT_EQ(m.fonts->Count(), 0);
}

TEST(FontManagerTest, RecountRepairsThePool) {
  FontModel m;
  CQdFont* styleFont = m.Font(u"Style");
  // Use by a style counts as well; otherwise the report would find three unreferenced fonts
  // instead of two.
  m.textStyle.SetFont(styleFont);
  CQdFont* shared = m.Font(u"Shared");
  m.TextWith(shared);
  m.TextWith(shared);
  // Two texts use this font, so 1 is wrong and the recount must bring it back to 2.
  shared->SetReferenceCount(1);
  // Two unreferenced fonts side by side: removing the first must not skip the second.
  CQdFont* loose1 = m.Font(u"Loose1");
  CQdFont* loose2 = m.Font(u"Loose2");
  CQdFont* lost = m.Font(u"Lost");
  m.TextWith(lost);
  // The text still refers to the font, which makes it a missing font that the repair has to put
  // back.
  m.fonts->Remove(lost);
  (void)loose1;
  (void)loose2;

  ValidityLog::Clear();
  {
    ValidityContext context;
    EXPECT_EQ(m.fonts->CheckValidity(ValidityMode::kReport, &context), ValidityResult::kFixable);
  }
  const std::string report = ValidityLog::GetText().ToUtf8();
  EXPECT_NE(report.find("Found 2 unreferenced fonts"), std::string::npos) << report;
  EXPECT_NE(report.find("Found 1 fonts with incorrect reference count"), std::string::npos) << report;
  EXPECT_NE(report.find("Found 1 missing fonts"), std::string::npos) << report;
  // Reporting changes nothing: Style, Shared, Loose1 and Loose2 are still there, and Lost is still
  // out.
  EXPECT_EQ(m.fonts->Count(), 4);

  ValidityLog::Clear();
  {
    ValidityContext context;
    EXPECT_EQ(m.fonts->CheckValidity(ValidityMode::kRepair, &context), ValidityResult::kValid);
  }
  EXPECT_NE(ValidityLog::GetText().ToUtf8().find(" - fixed"), std::string::npos);
  std::vector<CQdFont*> left;
  for (int index = 0; index < m.fonts->Count(); ++index) left.push_back(m.fonts->GetFont(index));
  // Both loose fonts are gone and the lost one is added at the end, so 4 - 2 + 1 = 3 fonts remain.
  EXPECT_EQ(left, (std::vector<CQdFont*>{styleFont, shared, lost}));
  EXPECT_EQ(shared->GetReferenceCount(), 2);
  EXPECT_EQ(lost->GetParent(), m.fonts);
  ValidityLog::Clear();
}

// The elements are looked at in parts on several threads: every text counts
// once, whichever part it falls in.
TEST(FontManagerTest, RecountFindsEveryUseWithOneThreadOrMany) {
  for (const size_t threads : {size_t{1}, size_t{4}}) {
    mirova::testing::ThreadsScope scope(threads);
    FontModel m;
    CQdFont* first = m.Font(u"First");
    CQdFont* second = m.Font(u"Second");
    // Five uses of the first font and two of the second, interleaved so that a split of the seven
    // texts can put uses of one font in several parts. A part left out or counted twice would show
    // in the totals.
    for (CQdFont* font : {first, second, first, first, second, first, first}) m.TextWith(font);
    first->SetReferenceCount(0);
    second->SetReferenceCount(0);
    ValidityLog::Clear();
    {
      ValidityContext context;
      EXPECT_EQ(m.fonts->CheckValidity(ValidityMode::kRepair, &context), ValidityResult::kValid) << threads;
    }
    EXPECT_NE(ValidityLog::GetText().ToUtf8().find("Found 2 fonts with incorrect reference count"), std::string::npos)
        << threads;
    EXPECT_EQ(first->GetReferenceCount(), 5) << threads;
    EXPECT_EQ(second->GetReferenceCount(), 2) << threads;
    ValidityLog::Clear();
  }
}

TEST(FontManagerTest, OldFormatsKeepOnlyTextAndFirstStyleFonts) {
  for (int32_t generation : {5000, 6000}) {
    SCOPED_TRACE(generation);
    FontModel m;
    CQdFont* styleFont = m.Font(u"Style");
    m.textStyle.SetFont(styleFont);
    m.textStyle.SetScreenFont(m.Font(u"Second"));
    m.Font(u"Loose");
    auto* dimension = new CDimensionLinear;
    dimension->SetFont(m.Font(u"Dimension"));
    m.root->AddEntity(dimension);
    CQdFont* textFont = m.Font(u"Text");
    m.TextWith(textFont);

    // Both scopes last to the end of the pass, so storing and loading work under the same
    // generation.
    ScopedGeneration scope(generation);
    ScopedFormatVersions versions(generation);
    const std::string bytes = Store([&](CArchive& archive) { m.fonts->Serialize(archive); });
    auto* read = new CFontManager;
    Load(bytes, [&](CArchive& archive) { read->Serialize(archive); });
    std::vector<std::string> faces;
    for (int index = 0; index < read->Count(); ++index) faces.push_back(read->GetFont(index)->GetFaceName().ToUtf8());
    // At 5000 only the text style's first font and the text's font come through. The screen font,
    // the unused font and the dimension's font are kept from 6000 on, in pool order.
    if (generation == 5000)
      EXPECT_EQ(faces, (std::vector<std::string>{"Style", "Text"}));
    else
      EXPECT_EQ(faces, (std::vector<std::string>{"Style", "Second", "Loose", "Dimension", "Text"}));
    read->Erase();
  }
}

}  // namespace
