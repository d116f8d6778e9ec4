/*
 * Checks the statistics page in its two views, a list of entity kinds with their counts and a text
 * of definitions with their instances. The fixture's helpers act as a user would: they set a
 * control and then send its notification to the page. Results are read back from the controls and
 * compared with a separate CEntityStatistics or with known numbers. The view is remembered in the
 * preferences, so a later page starts in the one last chosen. Counts follow committed operations
 * between OnPageShown and OnPageHidden.
 */
#include "viewer/ui/file_stats.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "model/core/undo_manager.h"
#include "viewer/ui/tests/ModelInfoTestSupport.h"

namespace mirova::viewer {
namespace {

using testing::InfoModel;
using utils::mirova_ustring;

class FileStatsTest : public testing::ModelInfoFixture {
 protected:
  std::unique_ptr<CFileStats> MakePage() {
    auto page = std::make_unique<CFileStats>();
    EXPECT_TRUE(page->Create(CFileStats::kTemplateId, &host));
    return page;
  }
  // The list's rows as "label=count".
  static std::vector<std::string> Rows(CFileStats& page) {
    std::vector<std::string> rows;
    mfc::CListCtrl& list = page.GetList();
    // Rows come in the order the list shows them, so an index equals a StatisticsKind value just
    // as long as no column has been sorted.
    for (int i = 0; i < list.GetItemCount(); ++i)
      rows.push_back(list.GetItemText(i, 0).ToUtf8() + "=" + list.GetItemText(i, 1).ToUtf8());
    return rows;
  }
  static std::string Text(CFileStats& page) { return page.GetDlgItem(CFileStats::kText)->GetWindowText().ToUtf8(); }
  void ChooseView(CFileStats& page, int index) {
    static_cast<mfc::CComboBox*>(page.GetDlgItem(CFileStats::kView))->SetCurSel(index);
    // Setting the selection from code sends no CBN_SELCHANGE, so without this the page would not
    // learn of the new view.
    Command(page, CFileStats::kView, mfc::CBN_SELCHANGE);
  }
  void ClickNested(CFileStats& page, bool on) {
    static_cast<mfc::CButton*>(page.GetDlgItem(CFileStats::kShowNested))->SetCheck(on ? 1 : 0);
    // As with the view, SetCheck alone sends no click notification.
    Command(page, CFileStats::kShowNested, mfc::BN_CLICKED);
  }
};

TEST_F(FileStatsTest, EveryRowIsTheCollectorsCountWithAndWithoutNesting) {
  InfoModel m;
  m.AddEverything();
  // A collector of the test's own over the same root gives the numbers that the page has to match.
  CEntityStatistics expected;
  expected.SetComponent(m.root, true);
  std::unique_ptr<CFileStats> page = MakePage();
  const auto& columns = backend.Control(page->GetList().m_hWnd)->columns;
  ASSERT_EQ(columns.size(), 2u);
  EXPECT_EQ(columns[0].heading, u"Name");
  EXPECT_EQ(columns[0].width, 150);
  EXPECT_EQ(columns[1].width, 80);
  EXPECT_FALSE(Record(page->GetDlgItem(CFileStats::kPurgeUnused)).visible);
  EXPECT_FALSE(Record(page->GetDlgItem(CFileStats::kFixProblems)).visible);
  EXPECT_EQ(backend.Control(page->GetDlgItem(CFileStats::kText)->m_hWnd)->tabStops, (std::vector<int>{0, 115}));

  page->UpdateFromModel(&m.model);
  // The order matters: the loop ends with nesting on, and the instance count and the stored
  // preference checked after it rely on that.
  for (bool nested : {false, true}) {
    ClickNested(*page, nested);
    const std::vector<std::string> rows = Rows(*page);
    // Stops here on a wrong row count, since the loop below indexes the rows by kind.
    ASSERT_EQ(rows.size(), 20u);
    for (int kind = 0; kind < StatisticsKind::kModelKindCount; ++kind)
      EXPECT_EQ(rows[kind], expected.GetKindName(kind).ToUtf8() + "=" +
                                std::to_string(expected.GetKindCount(kind, nested)))
          << nested;
  }
  EXPECT_EQ(Rows(*page)[StatisticsKind::kComponentInstances], "Component Instances=11");
  // The default passed is false, so true can come just from a stored value.
  EXPECT_TRUE(prefs::Get().GetBool(u"FileStats", u"ShowSubComps", false));

  // A second model on the same page must replace the old counts, and a cube's 12 edges and 6 faces
  // are known without the collector.
  InfoModel cube;
  cube.AddCube(cube.root);
  page->UpdateFromModel(&cube.model);
  EXPECT_EQ(Rows(*page)[StatisticsKind::kEdges], "Edges=12");
  EXPECT_EQ(Rows(*page)[StatisticsKind::kFaces], "Faces=6");
}

TEST_F(FileStatsTest, EmptyModelListsEveryKindAndNoTextAndTheViewIsRemembered) {
  InfoModel m;
  {
    std::unique_ptr<CFileStats> page = MakePage();
    page->UpdateFromModel(&m.model);
    const std::vector<std::string> rows = Rows(*page);
    ASSERT_EQ(rows.size(), 20u);
    // A new model already holds its default tag and style.
    for (const std::string& row : rows) {
      if (row == "Tags=1" || row == "Styles=1") continue;
      const size_t equals = row.find('=');
      ASSERT_NE(equals, std::string::npos) << row;
      EXPECT_EQ(row.substr(equals + 1), "0") << row;
    }
    EXPECT_EQ(rows.back(), "Tag Folders=0");

    ChooseView(*page, 1);
    EXPECT_FALSE(page->IsEntityView());
    EXPECT_EQ(Text(*page), "");
    // Leaving the entity view also empties the list, which held 20 rows a moment ago.
    EXPECT_EQ(page->GetList().GetItemCount(), 0);
    EXPECT_TRUE(Record(page->GetDlgItem(CFileStats::kText)).visible);
    EXPECT_FALSE(Record(&page->GetList()).visible);
    // The default here is true, so reading false means the choice was stored while the page was
    // still open.
    EXPECT_FALSE(prefs::Get().GetBool(u"FileStats", u"ShowGeometry", true)) << "written at once";
  }
  // The first page was destroyed at the end of the block, so this one can know the text view just
  // from the preferences.
  std::unique_ptr<CFileStats> page = MakePage();
  EXPECT_FALSE(page->IsEntityView());
  EXPECT_EQ(Record(page->GetDlgItem(CFileStats::kView)).selection, 1);
  EXPECT_TRUE(Record(page->GetDlgItem(CFileStats::kText)).visible);
  EXPECT_FALSE(Record(&page->GetList()).visible);
}

TEST_F(FileStatsTest, ColumnClicksSortAscendingCountsAsNumbers) {
  InfoModel m;
  // 9 points and 10 lines tell number order from text order: as text "10" would come before "9".
  for (int i = 0; i < 9; ++i) m.root->AddEntity(new CConstructionPoint(testing::CPoint3d(i, 0, 0)));
  for (int i = 0; i < 10; ++i)
    m.root->AddEntity(new CConstructionLine(testing::CPoint3d(i, 0, 0), testing::CPoint3d(i, 1, 0)));
  std::unique_ptr<CFileStats> page = MakePage();
  page->UpdateFromModel(&m.model);
  mfc::ControlState& list = *backend.Control(page->GetList().m_hWnd);
  const auto counts = [&] {
    std::vector<int> values;
    for (int i = 0; i < page->GetList().GetItemCount(); ++i) values.push_back(page->GetList().GetItemText(i, 1).ToInt());
    return values;
  };
  // The second click on the same column must leave the order ascending, not turn it round.
  for (int click = 0; click < 2; ++click) {
    list.ClickColumn(page->GetList().m_hWnd, 1);
    const std::vector<int> sorted = counts();
    ASSERT_EQ(sorted.size(), 20u);
    EXPECT_EQ(sorted.front(), 0);
    EXPECT_TRUE(std::is_sorted(sorted.begin(), sorted.end())) << "click " << click;
    // With 20 rows, index 18 holds the 9 and index 19 the 10.
    EXPECT_EQ(sorted[sorted.size() - 2], 9);
    EXPECT_EQ(sorted.back(), 10);
  }
  list.ClickColumn(page->GetList().m_hWnd, 0);
  std::vector<std::string> labels;
  for (int i = 0; i < page->GetList().GetItemCount(); ++i) labels.push_back(page->GetList().GetItemText(i, 0).ToUtf8());
  EXPECT_TRUE(std::is_sorted(labels.begin(), labels.end()));
  // Digits come before letters, so this label leads the list.
  EXPECT_EQ(labels.front(), "3d Polylines");
}

TEST_F(FileStatsTest, TextListsDefinitionsWithInstancesNestedOnesOnlyWhenAsked) {
  InfoModel m;
  m.AddEverything();
  std::unique_ptr<CFileStats> page = MakePage();
  page->UpdateFromModel(&m.model);
  ChooseView(*page, 1);
  const std::string flat = Text(*page);
  // The line end is part of the search so that the whole count is compared; "Box\t2" alone would
  // also match a count of 20.
  EXPECT_NE(flat.find("Box\t2\r\n"), std::string::npos) << flat;
  EXPECT_NE(flat.find("Crate\t1\r\n"), std::string::npos) << flat;
  EXPECT_EQ(flat.find("Bolt"), std::string::npos) << "all its instances are nested";
  ClickNested(*page, true);
  const std::string nested = Text(*page);
  // Nesting raises Box from 2 to 5 by counting the three inside other components, and brings in
  // Bolt, which had none outside.
  EXPECT_NE(nested.find("Box\t5\r\n"), std::string::npos) << nested;
  EXPECT_NE(nested.find("Bolt\t5\r\n"), std::string::npos) << nested;
}

TEST_F(FileStatsTest, CountsAgainAfterAnOperationOnlyWhileShown) {
  InfoModel m(true);
  std::unique_ptr<CFileStats> page = MakePage();
  page->UpdateFromModel(&m.model);
  const auto edges = [&] { return page->GetList().GetItemText(StatisticsKind::kEdges, 1); };
  // Adds one edge as a complete operation, since the page counts again after an operation and not
  // on a bare AddEntity. Different x values keep the two edges apart.
  const auto addEdge = [&](double x) {
    m.model.GetUndoManager()->StartOperation(1, u"Line");
    m.root->AddEntity(new CEdge(new CVertex(testing::CPoint3d(x, 0, 0)), new CVertex(testing::CPoint3d(x, 1, 0))));
    m.model.GetUndoManager()->CommitOperation();
  };
  page->OnPageShown();
  EXPECT_TRUE(page->IsListening());
  addEdge(0);
  EXPECT_EQ(edges(), u"1");
  page->OnPageHidden();
  EXPECT_FALSE(page->IsListening());
  addEdge(2);
  // The model now has two edges, but the hidden page still shows its last count.
  EXPECT_EQ(edges(), u"1");
  page->OnPageShown();
  // Destroyed while shown, without OnPageHidden, the page must stop listening by itself; otherwise
  // the model could still notify a page whose window is gone.
  page->DestroyWindow();
  EXPECT_FALSE(page->IsListening());
}

}  // namespace
}  // namespace mirova::viewer
