/*
 * Checks the credits page against a real model and a recording window backend. Each test fills an
 * InfoModel with definitions and contributors, creates the page on the fixture's host window,
 * calls UpdateFromModel and reads back the authors line, the two-column list and the tip. The
 * later tests leave the model call out: they drag a column, or post notices through the
 * process-wide notification centre and watch whether the rows are rebuilt at once, at the next
 * paint or not at all. A page has to have its window before any of this works.
 */
#include "viewer/ui/credits_prop_page.h"

#include <memory>
#include <string>
#include <vector>

#include "model/core/contributor_manager.h"
#include "ui/framework/control_state.h"
#include "ui/framework/tool_tips.h"
#include "viewer/ui/tests/ModelInfoTestSupport.h"

namespace mirova::viewer {
namespace {

using testing::InfoModel;
using utils::mirova_ustring;

class CreditsPropPageTest : public testing::ModelInfoFixture {
 protected:
  // EXPECT rather than ASSERT, because a fatal assertion returns without a value and so cannot
  // stand in a function that returns one. A failed creation is reported and the test goes on with
  // the page.
  std::unique_ptr<CreditsPropPage> MakePage() {
    auto page = std::make_unique<CreditsPropPage>();
    EXPECT_TRUE(page->Create(CreditsPropPage::kTemplateId, &host));
    return page;
  }
  // The list's texts as the list view asks the page for them.
  static std::vector<std::string> Shown(CreditsPropPage& page) {
    // Goes through the list control instead of GetRows(), so the path by which the page supplies
    // its texts is tested as well.
    std::vector<std::string> rows;
    mfc::CListCtrl& list = page.GetList();
    for (int i = 0; i < list.GetItemCount(); ++i)
      rows.push_back(list.GetItemText(i, 0).ToUtf8() + ": " + list.GetItemText(i, 1).ToUtf8());
    return rows;
  }
  static std::string AuthorsLine(CreditsPropPage& page) {
    return page.GetDlgItem(CreditsPropPage::kModelAuthors)->GetWindowText().ToUtf8();
  }
  // The payload is the address of this call's own parameter, so it is valid only until Post
  // returns; an observer has to read the code during the call.
  static void Notify(const char* name, int32_t code) { CNotificationCenter::GetInstance().Post(name, &code); }
};

TEST_F(CreditsPropPageTest, ModelWithoutContributorsHasUnknownAuthorsAndNoRows) {
  InfoModel m;
  m.Define(u"Plain");
  std::unique_ptr<CreditsPropPage> page = MakePage();
  // The text from before a model is read says "Authors", the one written by UpdateFromModel
  // "Author(s)"; the two are compared separately for that reason.
  EXPECT_EQ(page->GetInitialAuthorsText(), u"Authors: Unknown");
  EXPECT_FALSE(Record(page->GetDlgItem(CreditsPropPage::kClaimCredit)).visible);
  EXPECT_FALSE(Record(page->GetDlgItem(CreditsPropPage::kHeadingButton)).visible);
  page->UpdateFromModel(&m.model);
  EXPECT_EQ(AuthorsLine(*page), "Author(s): Unknown");
  EXPECT_EQ(page->GetList().GetItemCount(), 0);
  EXPECT_FALSE(Record(page->GetDlgItem(CreditsPropPage::kClaimCredit)).enabled);
}

TEST_F(CreditsPropPageTest, ComponentRowsSortedByNameWithTheirAuthors) {
  InfoModel m;
  // Defined out of alphabetical order, so that the sorted rows cannot come from the order of
  // definition. "anonymous" gets no contributor and must not produce a row.
  CComponentDefinition* beam = m.Define(u"beam");
  CComponentDefinition* arch = m.Define(u"Arch");
  CComponentDefinition* column = m.Define(u"column");
  m.Define(u"anonymous");
  ASSERT_TRUE(m.model.AddEntityContributor(u"1", u"A", beam));
  ASSERT_TRUE(m.model.AddEntityContributor(u"2", u"B", beam));
  ASSERT_TRUE(m.model.AddEntityContributor(u"3", u"Cy", arch));
  ASSERT_TRUE(m.model.AddEntityContributor(u"4", u"Di", column));
  std::unique_ptr<CreditsPropPage> page = MakePage();
  page->UpdateFromModel(&m.model);
  // Names most recent first, joined as in the authors line.
  EXPECT_EQ(Shown(*page), (std::vector<std::string>{"Arch: Cy", "beam: B, A", "column: Di"}));

  // A short buffer gets the text cut to fit.
  char16_t buffer[3] = {u'x', u'x', u'x'};
  // cchTextMax counts the terminating zero, so a size of 3 leaves room for two characters and
  // "Arch" arrives as "Ar". The buffer starts filled with 'x' so that an untouched one would show.
  mfc::LVITEM item;
  item.mask = mfc::LVIF_TEXT;
  item.iItem = 0;
  item.pszText = buffer;
  item.cchTextMax = 3;
  page->GetList().SendMessage(mfc::LVM_GETITEM, 0, reinterpret_cast<mfc::LPARAM>(&item));
  EXPECT_EQ(mirova_ustring(buffer), u"Ar");
}

TEST_F(CreditsPropPageTest, LongAuthorListIsCutWithTheWholeListAsTip) {
  InfoModel m;
  std::vector<std::string> names;
  // Ten names of 12 characters and two of 13 make 146 without separators, well past the 80 that
  // the line may hold.
  for (int i = 0; i < 12; ++i) {
    names.push_back("Contributor" + std::to_string(i));
    ASSERT_TRUE(m.model.AddModelContributor(mirova_ustring(std::to_string(i)), mirova_ustring(names.back())));
  }
  std::unique_ptr<CreditsPropPage> page = MakePage();
  page->UpdateFromModel(&m.model);
  const std::string line = AuthorsLine(*page);
  ASSERT_EQ(line.rfind("Author(s): ", 0), 0u) << line;
  // 11 is the length of "Author(s): ", so the limit of 80 applies to the names and the closing "
  // more." together, not to the label.
  EXPECT_LE(line.size() - 11, 80u) << line;
  EXPECT_EQ(line.substr(line.size() - 6), " more.") << line;
  EXPECT_NE(line.find(" + "), std::string::npos) << line;
  const std::string tip = page->GetAuthorsTip().ToUtf8();
  for (const std::string& name : names) EXPECT_NE(tip.find(name), std::string::npos) << name;
  // The tip control keeps the whole list (the framework shows its first 79 characters).
  auto* authors = dynamic_cast<controls::StaticEx*>(page->GetDlgItem(CreditsPropPage::kModelAuthors));
  // Both pointers are dereferenced below, hence the fatal checks.
  ASSERT_NE(authors, nullptr);
  ASSERT_NE(authors->GetTip(), nullptr);
  mirova_ustring kept;
  authors->GetTip()->GetText(kept, authors, CreditsPropPage::kModelAuthors);
  EXPECT_EQ(kept, page->GetAuthorsTip());
}

// On creation the second column is the client width less the first column and 32. After a drag the
// reserve is 16, and a first column 50 wider than the client would give -66, which is held at 0.
TEST_F(CreditsPropPageTest, SecondColumnTakesTheRestOfTheListNeverLessThanNothing) {
  std::unique_ptr<CreditsPropPage> page = MakePage();
  mfc::CListCtrl& list = page->GetList();
  mfc::CRect client;
  list.GetClientRect(&client);
  const int first = list.GetColumnWidth(0);
  EXPECT_GT(first, 16);
  EXPECT_EQ(list.GetColumnWidth(1), client.Width() - first - 32);
  mfc::ControlState& state = *backend.Control(list.m_hWnd);
  const struct {
    int width;
    int second;
  } cases[] = {{100, client.Width() - 100 - 16}, {client.Width() + 50, 0}};
  for (const auto& c : cases) {
    // Plays the end of a header drag on the first column; the page answers by resizing the second.
    state.EndColumnTrack(list.m_hWnd, 0, c.width);
    EXPECT_EQ(list.GetColumnWidth(1), c.second) << c.width;
  }
}

TEST_F(CreditsPropPageTest, NoticesRebuildOrDisableAsTheirCodesSay) {
  InfoModel m;
  CComponentDefinition* arch = m.Define(u"Arch");
  ASSERT_TRUE(m.model.AddEntityContributor(u"1", u"A", arch));
  std::unique_ptr<CreditsPropPage> page = MakePage();
  page->UpdateFromModel(&m.model);
  ASSERT_EQ(page->GetRows().size(), 1u);

  // Removals in a burst: one rebuild, at the next paint.
  CComponentDefinition* beam = m.Define(u"beam");
  ASSERT_TRUE(m.model.AddEntityContributor(u"2", u"B", beam));
  // Code 1 only marks the page for a rebuild: after three notices the list still has its one old
  // row, and the single paint below brings in the second.
  for (int i = 0; i < 3; ++i) Notify(kComponentNotification, 1);
  EXPECT_TRUE(page->IsRefreshOnPaintPending());
  EXPECT_EQ(page->GetRows().size(), 1u);
  page->SendMessage(mfc::WM_PAINT);
  EXPECT_FALSE(page->IsRefreshOnPaintPending());
  EXPECT_EQ(page->GetRows().size(), 2u);
  CComponentDefinition* column = m.Define(u"column");
  ASSERT_TRUE(m.model.AddEntityContributor(u"3", u"C", column));
  page->SendMessage(mfc::WM_PAINT);
  EXPECT_EQ(page->GetRows().size(), 2u) << "a paint without notices rebuilds nothing";
  // Code 0 rebuilds during the notice, with no paint in between.
  Notify(kComponentNotification, 0);
  EXPECT_EQ(page->GetRows().size(), 3u);

  mfc::CWnd* claim = page->GetDlgItem(CreditsPropPage::kClaimCredit);
  const struct {
    int32_t code;
    bool enabled;
  } cases[] = {{0, true}, {1, true}, {2, false}, {3, false}, {4, false}, {5, true}};
  for (const auto& c : cases) {
    // Enabled again before each code, so the result depends on that code alone and not on the one
    // before: 2, 3 and 4 disable the button, 0, 1 and 5 leave it as it is.
    claim->EnableWindow(true);
    Notify(kContributorNotification, c.code);
    EXPECT_EQ(claim->IsWindowEnabled(), c.enabled) << c.code;
  }

  // Without a window the page hears nothing.
  page->DestroyWindow();
  Notify(kComponentNotification, 1);
  EXPECT_FALSE(page->IsRefreshOnPaintPending());
}

}  // namespace
}  // namespace mirova::viewer
