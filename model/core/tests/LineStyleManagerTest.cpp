/*
 * Exercises the line style manager: its built-in styles, its naming rules, the repair of empty
 * names and its stored form. Tests work through a fixture that fills a heap manager with the
 * built-ins and erases it at scope end. Styles are heap objects too: one that the manager accepts
 * goes with it, while one that is refused or removed has no parent and must be erased by the test.
 * The storing tests set the generation and format versions before any bytes are written and keep
 * them in force until loading is done.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/serialization/tests/archive_test_support.h"
#include "common/serialization/tests/version_scopes.h"
#include "model/core/line_style_manager.h"
#include "model/core/tests/TestModel.h"
#include "model/core/validity_check.h"
#include "model/styles/custom_line_style.h"

namespace {

using mirova::gl::LineStipplePattern;
using mirova::mfc::CArchive;
using mirova::serialization::testing::Load;
using mirova::serialization::testing::ScopedFormatVersions;
using mirova::serialization::testing::ScopedGeneration;
using mirova::serialization::testing::Store;
using mirova::utils::CColor;
using mirova::utils::mirova_ustring;
using testentities::TestModel;

// Names come back in index order, so comparing two results checks count and order as well as
// spelling.
std::vector<std::string> LineStyleManagerNames(const CLineStyleManager& manager) {
  std::vector<std::string> names;
  for (int index = 0; index < manager.Count(); ++index)
    names.push_back(manager.GetStyle(static_cast<unsigned>(index))->GetName().ToUtf8());
  return names;
}

// The width of 2.0 and the scale of 0.5 differ from the 1.0 of the built-ins, so a lost value
// can't pass for a kept one.
CCustomLineStyle* NewStyle(const char16_t* name, const char* lengths = "4.0, -2.0") {
  return new CCustomLineStyle(1, name, CLineWidth(2.0), CLineStipple(mirova_ustring(lengths)), 0.5,
                              CColor(10, 20, 30, 255));
}

// Erased with its styles at scope end.
struct Manager {
  // The member initializer below runs before this body, so the pointer is already set here.
  Manager() { manager->CreateDefaultLineStyles(); }
  ~Manager() { manager->Erase(); }
  CLineStyleManager* operator->() const { return manager; }
  CLineStyleManager& operator*() const { return *manager; }
  CLineStyleManager* manager = new CLineStyleManager;
};

TEST(LineStyleManagerTest, BuiltInPatterns) {
  Manager styles;
  EXPECT_EQ(LineStyleManagerNames(*styles), (std::vector<std::string>{"Solid Basic", "Short dash", "Dash", "Dot", "Dash dot",
                                                       "Dash double-dot", "Dash triple-dot", "Double-dash dot",
                                                       "Double-dash double-dot", "Double-dash triple-dot",
                                                       "Long-dash dash", "Long-dash double-dash"}));
  for (int index = 0; index < styles->Count(); ++index) {
    const CCustomLineStyle* style = styles->GetStyle(static_cast<unsigned>(index));
    EXPECT_EQ(style->GetMutability(), 0);
    EXPECT_EQ(style->GetStippleScale(), 1.0);
    EXPECT_EQ(style->GetWidth().GetWidth(), 1.0);
    EXPECT_EQ(style->GetColor().GetPacked(), CColor(0, 0, 0, 255).GetPacked());
    EXPECT_EQ(style->GetParent(), styles.manager);
  }
  // The lookup has to match the whole name, as several other built-ins contain "Dash" too.
  const CCustomLineStyle* dash = styles->FindStyleByName(u"Dash");
  ASSERT_NE(dash, nullptr);
  // The key's count agrees with the dash array: 12 + 6 = 18.
  EXPECT_EQ(dash->GetStipple().GetDashArrayText().ToUtf8(), "[ 12 6 ] 0");
  EXPECT_EQ(dash->GetStipple().GetPatternKey().GetCount(), 18u);
  EXPECT_EQ(styles->FindStyleByPattern(LineStipplePattern(LineStipplePattern::kSolid)),
            styles->FindStyleByName(u"Solid Basic"));
  // A style named "Dot" exists, yet this pattern finds nothing: the pattern decides, not a similar
  // name.
  EXPECT_EQ(styles->FindStyleByPattern(LineStipplePattern(LineStipplePattern::kDots)), nullptr);
  // Twelve styles take the indices 0 to 11, so 12 is the first one past the end and gives null.
  EXPECT_EQ(styles->GetStyle(12), nullptr);

  // Filling again replaces what the manager holds.
  styles->AddStyle(NewStyle(u"Mine"));
  // Appending instead of replacing would leave 12 + 1 + 12 = 25 styles.
  styles->CreateDefaultLineStyles();
  EXPECT_EQ(styles->Count(), 12);
  EXPECT_FALSE(styles->HasStyleNamed(u"Mine"));
}

TEST(LineStyleManagerTest, NamesAreExactAndUnique) {
  Manager styles;
  // A built-in already has this name. The refusal leaves the parent unset, so the style is still
  // the test's to erase.
  CCustomLineStyle* upper = NewStyle(u"Dash");
  EXPECT_FALSE(styles->AddStyle(upper));
  EXPECT_EQ(upper->GetParent(), nullptr);
  upper->Erase();
  CCustomLineStyle* unnamed = NewStyle(u"");
  EXPECT_FALSE(styles->AddStyle(unnamed));
  unnamed->Erase();
  // An entity that is no line style is refused. This one lives on the stack, so a manager that
  // kept it would be left with a dangling pointer.
  CEntity other;
  EXPECT_FALSE(styles->AddStyle(&other));

  // Differs from the built-in "Dash" by case alone, which is enough to count as another name.
  CCustomLineStyle* lower = NewStyle(u"dash");
  EXPECT_TRUE(styles->AddStyle(lower));
  EXPECT_EQ(styles->FindStyleByName(u"dash"), lower);
  EXPECT_EQ(lower->GetParent(), styles.manager);

  // A taken name gets a number counted up from 0: "Dash0" first, then "Dash1" once "Dash0" is
  // taken as well. A free name comes back unchanged.
  EXPECT_EQ(styles->UniqueStyleName(u"Dash").ToUtf8(), "Dash0");
  EXPECT_EQ(styles->UniqueStyleName(u"Free").ToUtf8(), "Free");
  styles->AddStyle(NewStyle(u"Dash0"));
  EXPECT_EQ(styles->UniqueStyleName(u"Dash").ToUtf8(), "Dash1");

  EXPECT_TRUE(styles->Remove(lower));
  EXPECT_EQ(lower->GetParent(), nullptr);
  EXPECT_FALSE(styles->Remove(lower));
  lower->Erase();
}

TEST(LineStyleManagerTest, EmptyNamesRepairedFromTheEnd) {
  TestModel m;
  Manager styles;
  CCustomLineStyle* first = NewStyle(u"");
  CCustomLineStyle* second = NewStyle(u"");
  // AppendStyle takes the empty names that AddStyle refuses; the two styles land at the indices 12
  // and 13.
  styles->AppendStyle(first);
  styles->AppendStyle(second);
  ValidityLog::Clear();
  {
    ValidityContext context;
    EXPECT_EQ(styles->CheckValidity(ValidityMode::kReport, &context), ValidityResult::kFixable);
  }
  {
    ValidityContext context;
    EXPECT_EQ(styles->CheckValidity(ValidityMode::kRepair, &context), ValidityResult::kValid);
  }
  // The numbering shows the order of repair: index 13 came first and got the plain "DashPattern#",
  // then index 12 found that taken and got "DashPattern#0".
  const CCustomLineStyle* repairedFirst = styles->GetStyle(12);
  const CCustomLineStyle* repairedSecond = styles->GetStyle(13);
  EXPECT_EQ(repairedSecond->GetName().ToUtf8(), "DashPattern#");
  EXPECT_EQ(repairedFirst->GetName().ToUtf8(), "DashPattern#0");
  EXPECT_EQ(repairedFirst->GetMutability(), 1);
  EXPECT_EQ(repairedFirst->GetStippleScale(), 0.5);
  EXPECT_EQ(repairedFirst->GetParent(), styles.manager);
  EXPECT_NE(ValidityLog::GetText().ToUtf8().find("The Dash Pattern name"), std::string::npos);
  // The log is static, so its text would otherwise carry over into later tests.
  ValidityLog::Clear();
}

TEST(LineStyleManagerTest, StoredFormReadsBack) {
  for (int32_t generation : {19000, 20000, 21000}) {
    SCOPED_TRACE(generation);
    ScopedGeneration scope(generation);
    ScopedFormatVersions versions(generation);
    Manager styles;
    styles->AddStyle(NewStyle(u"Mine", "3.0, -1.0, 1.0, -1.0"));
    const std::string bytes = Store([&](CArchive& archive) { styles->Serialize(archive); });
    // This manager starts with the built-ins as well, so equal name lists also prove that reading
    // replaces them instead of adding to them.
    Manager read;
    Load(bytes, [&](CArchive& archive) { read->Serialize(archive); });
    ASSERT_EQ(LineStyleManagerNames(*read), LineStyleManagerNames(*styles));
    const CCustomLineStyle* mine = read->FindStyleByName(u"Mine");
    EXPECT_TRUE(mine->GetStipple() == styles->FindStyleByName(u"Mine")->GetStipple());
    EXPECT_EQ(mine->GetStippleScale(), 0.5);
    EXPECT_EQ(mine->GetWidth().GetWidth(), 2.0);
    // Colour and the mutability travel from 21000 on.
    EXPECT_EQ(mine->GetMutability(), generation >= 21000 ? 1 : 0);
  }
}

TEST(LineStyleManagerTest, NullStyleReferenceIsSkipped) {
  ScopedGeneration scope(21000);
  ScopedFormatVersions versions(21000);
  CCustomLineStyle* kept = NewStyle(u"Kept");
  // Writes by hand the layout that the manager reads: the entity part, a count, then that many
  // object references. The three are a null and the same style twice, which together must yield
  // one entry.
  const std::string bytes = Store([&](CArchive& archive) {
    CEntity entity;
    entity.Serialize(archive);
    archive << int32_t{3};
    archive.WriteObject(nullptr);
    archive.WriteObject(kept);
    archive.WriteObject(kept);
  });
  // Erased before loading, so the style found later can only come from the bytes.
  kept->Erase();
  Manager read;
  Load(bytes, [&](CArchive& archive) { read->Serialize(archive); });
  EXPECT_EQ(LineStyleManagerNames(*read), (std::vector<std::string>{"Kept"}));
  EXPECT_EQ(read->FindStyleByName(u"Missing"), nullptr);
  // The built-in solid style is gone too, since reading replaced the defaults.
  EXPECT_EQ(read->FindStyleByPattern(LineStipplePattern(LineStipplePattern::kSolid)), nullptr);
  ValidityContext context;
  // The style read alone has no persistent id yet; the list itself is sound.
  EXPECT_LT(read->CheckValidity(ValidityMode::kReport, &context), ValidityResult::kUnusable);
  ValidityLog::Clear();
}

}  // namespace
