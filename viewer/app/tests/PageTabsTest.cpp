// The scene tabs on the recording backend: the tab model's insert, move and
// select rules, and the tabs following a model's scene list through its notices.
#include "viewer/app/page_tabs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/core/active_model.h"
#include "model/core/vellomar_model.h"
#include "model/scenes/page_list.h"
#include "model/scenes/view_page.h"
#include "ui/framework/messages.h"
#include "ui/framework/recording_backend.h"
#include "viewer/app/viewer_view.h"

namespace {

namespace mfc = mirova::mfc;
using mirova::utils::mirova_ustring;

// A tab item with a name and a description of its own.
class Item : public ITabInfo {
 public:
  explicit Item(const char* name, const char* description = "") : name_(name), description_(description) {}
  mirova_ustring GetTabText() override { return mirova_ustring(name_); }
  // Falls back to the name when there is no description.
  mirova_ustring GetTabTooltip() override { return mirova_ustring(description_.empty() ? name_ : description_); }
  std::string name_;
  std::string description_;
};

// The parent the strip reports to: every notification's code and item data.
class Parent : public mfc::CWnd {
 public:
  // Reads the notification as a scene tab click, the form in which the strip sends both its
  // selection changes and its clicks.
  bool OnNotify(mfc::WPARAM, mfc::LPARAM lParam, mfc::LRESULT*) override {
    const auto* notice = reinterpret_cast<const NMSCENETABCLICK*>(lParam);
    seen.push_back({notice->hdr.code, notice->itemData});
    return true;
  }
  struct Seen {
    uint32_t code;
    void* data;
  };
  std::vector<Seen> seen;
};

class TabBarTest : public ::testing::Test {
 protected:
  void SetUp() override {
    parent.Create(u"frame", mfc::WS_OVERLAPPEDWINDOW, mfc::CRect(0, 0, 600, 400), nullptr, 0);
    ASSERT_TRUE(tabs.Create(&parent, mfc::WS_CHILD, CTabBar::kTabControlId));
  }
  // The strip is a child of the parent window, so it goes first.
  void TearDown() override {
    tabs.DestroyWindow();
    parent.DestroyWindow();
  }
  // The tab texts in order, the selected one in brackets, highlighted ones starred.
  std::string Shown(const CTabBar& bar) const {
    // Every tab is followed by a space, the last one too, which is why the expected texts end in
    // one.
    std::string out;
    for (int i = 0; i < bar.GetItemCount(); ++i) {
      std::string text = bar.GetItemText(i).ToUtf8();
      if (bar.IsHighlighted(i)) text += "*";
      out += i == bar.GetCurSel() ? "[" + text + "]" : text;
      out += " ";
    }
    return out;
  }

  mfc::RecordingBackend backend;
  Parent parent;
  CTabBar tabs;
  Item a{"A"}, b{"B"}, c{"C"}, d{"D"};
};

// An index past the end or below zero means the end: 99 with one tab gives 1, and -4 with two
// gives 2. Each new tab takes over both selection and highlight, and a null item is refused with
// -1.
TEST_F(TabBarTest, InsertClampsTheIndexAndSelectsOnlyTheNewTab) {
  EXPECT_EQ(tabs.InsertItem(nullptr, 0), -1);
  EXPECT_EQ(tabs.InsertItem(&a, 0), 0);
  EXPECT_EQ(tabs.InsertItem(&b, 99), 1);
  EXPECT_EQ(tabs.InsertItem(&c, -4), 2);
  EXPECT_EQ(Shown(tabs), "A B [C*] ");
  EXPECT_EQ(tabs.InsertItem(&d, 1), 1);
  EXPECT_EQ(Shown(tabs), "A [D*] B C ");
  EXPECT_EQ(tabs.FindItem(&b), 2);
  EXPECT_EQ(tabs.FindItem(nullptr), -1);
}

// The cases run on the same strip, each starting from the order the one before left, so they
// cannot be reordered. Moving 3 to 0 pushes the selected B from index 1 to 2; moving 2 to 3 then
// takes B itself along.
TEST_F(TabBarTest, MoveKeepsTheHighlightOnTheSelectedTab) {
  for (Item* item : {&a, &b, &c, &d}) tabs.InsertItem(item, -1);
  tabs.SelectItem(1);  // B
  struct Case {
    int from;
    int to;
    int answer;
    const char* shown;
  };
  const Case cases[] = {
      {-1, 0, -1, "A [B*] C D "},  // a negative index
      {2, 2, 2, "A [B*] C D "},    // nowhere to go
      {9, 0, -1, "A [B*] C D "},   // no tab there
      {3, 0, 0, "D A [B*] C "},    // another tab moves past the selected one
      {2, 3, 3, "D A C [B*] "},    // the selected tab itself moves
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.from) + " to " + std::to_string(c.to));
    EXPECT_EQ(tabs.MoveItem(c.from, c.to), c.answer);
    EXPECT_EQ(Shown(tabs), c.shown);
  }
}

TEST_F(TabBarTest, SelectDeleteAndTextUpdates) {
  for (Item* item : {&a, &b, &c}) tabs.InsertItem(item, -1);
  tabs.SelectItem(0);
  EXPECT_EQ(Shown(tabs), "[A*] B C ");
  tabs.SelectItem(-1);
  EXPECT_EQ(Shown(tabs), "A B C ");
  // There is no tab 7, and the strip stays without a selection.
  tabs.SelectItem(7);
  EXPECT_EQ(tabs.GetCurSel(), -1);

  // The strip holds a pointer to the item, so the new name is fetched from it when the text is
  // updated.
  b.name_ = "Bee";
  EXPECT_TRUE(tabs.UpdateItemText(1));
  EXPECT_FALSE(tabs.UpdateItemText(5));
  EXPECT_EQ(Shown(tabs), "A Bee C ");

  // C is selected at index 2. Deleting the first tab shifts it to 1, and the selection has to
  // shift with it.
  tabs.SelectItem(2);
  EXPECT_TRUE(tabs.DeleteItem(0));
  EXPECT_EQ(Shown(tabs), "Bee [C*] ");
  // Only two tabs are left, so index 2 is just past the end.
  EXPECT_FALSE(tabs.DeleteItem(2));
  tabs.DeleteAllItems();
  EXPECT_EQ(tabs.GetItemCount(), 0);
  EXPECT_EQ(tabs.GetCurSel(), -1);
}

TEST_F(TabBarTest, TooltipIsTheDescriptionElseTheName) {
  Item described("Plan", "From above");
  tabs.InsertItem(&a, -1);
  tabs.InsertItem(&described, -1);
  EXPECT_EQ(tabs.GetTooltipText(0).ToUtf8(), "A");
  EXPECT_EQ(tabs.GetTooltipText(1).ToUtf8(), "From above");
  EXPECT_TRUE(tabs.GetTooltipText(2).empty());
}

// The first click on tab 0 sends a selection change and a click, the second only a click, and the
// click beside the tabs a click without an item: four notices in all. The last one leaves the
// selection alone.
TEST_F(TabBarTest, ClickSelectsAndTellsTheParentTheItem) {
  tabs.InsertItem(&a, -1);
  tabs.InsertItem(&b, -1);
  tabs.OnTabClicked(0);
  tabs.OnTabClicked(0);
  tabs.OnTabClicked(-1);
  ASSERT_EQ(parent.seen.size(), 4u);
  EXPECT_EQ(parent.seen[0].code, CTabBar::kSelChangeCode);
  EXPECT_EQ(parent.seen[1].code, CTabBar::kClickCode);
  // Item data travels as a bare pointer, so it has to be compared as the same base type it was
  // stored as.
  EXPECT_EQ(parent.seen[1].data, static_cast<ITabInfo*>(&a));
  EXPECT_EQ(parent.seen[2].code, CTabBar::kClickCode);  // the current tab: a click only
  EXPECT_EQ(parent.seen[3].data, nullptr);
  EXPECT_EQ(tabs.GetCurSel(), 0);
}

// The width is simply as large as it can be, so the bar fills its row. The height is only bounded,
// not fixed to one value.
TEST_F(TabBarTest, FixedSizeStretchesAndFitsALine) {
  const mfc::CSize size = tabs.CalcFixedSize();
  EXPECT_EQ(size.cx, 32767);
  EXPECT_GE(size.cy, 16);
  EXPECT_LE(size.cy, 40);
}

// The scene tabs of a model with scenes A, B, C.
class PageTabsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    parent.Create(u"frame", mfc::WS_OVERLAPPEDWINDOW, mfc::CRect(0, 0, 600, 400), nullptr, 0);
    // The tabs are created before the scenes are inserted, so they are filled by the list's
    // notices and not by direct calls.
    ASSERT_TRUE(tabs.Create(&parent, mfc::WS_CHILD, CTabBar::kTabControlId));
    for (const char16_t* name : {u"A", u"B", u"C"}) {
      pages.push_back(new CViewPage(name));
      list().InsertPage(pages.back());
    }
  }
  // Closes the tabs while the model is still alive, since the model is a member declared earlier
  // and destroyed later.
  void TearDown() override {
    tabs.DestroyWindow();
    parent.DestroyWindow();
  }
  CPageList& list() { return *model.GetPageList(); }
  std::string Shown() const {
    std::string out;
    for (int i = 0; i < tabs.GetItemCount(); ++i) {
      const std::string text = tabs.GetItemText(i).ToUtf8();
      out += (i == tabs.GetCurSel() ? "[" + text + "]" : text) + " ";
    }
    return out;
  }

  mfc::RecordingBackend backend;
  // The model must come before the scope that makes it the active one, and both before the tabs
  // that listen to it.
  CVellomarModel model{true};
  ActiveModelScope scope{&model};
  Parent parent;
  CPageTabs tabs;
  // Borrowed pointers: the list owns the scenes in it, and a test that removes one has to delete
  // it.
  std::vector<CViewPage*> pages;
};

// Takes the tabs through insert, move, select, rename and remove, changing only the model's side.
// A selected scene stays selected when it moves.
TEST_F(PageTabsTest, FollowsTheSceneList) {
  EXPECT_EQ(Shown(), "A B [C] ");
  list().MovePage(pages[2], 0);
  EXPECT_EQ(Shown(), "[C] A B ");
  list().SetSelectedPage(pages[1]);
  EXPECT_EQ(Shown(), "C A [B] ");
  pages[0]->SetName(u"Front");
  // The rename is announced by hand with notice 4, upon which the tab shows the new name.
  PostPageNotification(pages[0], 4);
  EXPECT_EQ(Shown(), "C Front [B] ");
  // B was the selected scene, and after its removal no tab takes over the selection.
  list().RemovePage(pages[1]);
  EXPECT_EQ(Shown(), "C Front ");
  delete pages[1];
}

// Moving a tab changes the strip alone: it reads B C A while the list still has A B C. Reposting
// must bring back the list's order with B selected and highlighted.
TEST_F(PageTabsTest, RepostRebuildsInSceneOrderWithTheSelection) {
  list().SetSelectedPage(pages[1]);
  tabs.MoveItem(0, 2);  // out of step with the list
  list().RepostAll();
  EXPECT_EQ(Shown(), "A [B] C ");
  EXPECT_TRUE(tabs.IsHighlighted(1));
  EXPECT_FALSE(tabs.IsHighlighted(2));
}

// A null scene is refused with -1. The scene C is third in the list but lands at 0, as the strip
// has just been emptied.
TEST_F(PageTabsTest, AddPageAndTheClickCarryTheScene) {
  EXPECT_EQ(tabs.AddPage(nullptr), -1);
  tabs.DeleteAllItems();
  EXPECT_EQ(tabs.AddPage(pages[2]), 0);  // index past the tabs: appended
  EXPECT_EQ(Shown(), "[C] ");
  tabs.OnTabClicked(0);
  ASSERT_FALSE(parent.seen.empty());
  // The view reads the scene back as an entity.
  EXPECT_EQ(static_cast<CEntity*>(parent.seen.back().data), static_cast<CEntity*>(pages[2]));
}

TEST_F(PageTabsTest, ADestroyedBarHearsNoMoreNotices) {
  {
    // The inner block ends the bar's life before the list changes, so a notice still sent to it
    // would reach a dead object.
    CPageTabs other;
    ASSERT_TRUE(other.Create(&parent, mfc::WS_CHILD, CTabBar::kTabControlId));
    other.DestroyWindow();
  }
  // The remaining bar still gets the notice and selects the new scene; the list owns the page from
  // here on.
  list().InsertPage(new CViewPage(u"D"));
  EXPECT_EQ(Shown(), "A B C [D] ");
}

}  // namespace
