/*
 * Checks the list of scenes: where insertions and moves land, what they post, how new names are
 * numbered, which scene a slideshow shows, and how the validity check runs. The notice tests build
 * lettered scenes in their own model, act on the list and compare the recorded (code, scene)
 * pairs. The codes are 0 for an insertion, 1 for a removal, 2 for a move, 3 for a selection and 5
 * for a repost or an emptied list. Notification centre, suppression switch and transition option
 * are shared, so each change to them has to be undone.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "common/utils/notification_center.h"
#include "model/core/active_model.h"
#include "model/core/validity_check.h"
#include "model/core/vellomar_model.h"
#include "model/scenes/page_list.h"
#include "model/scenes/scene_options.h"
#include "model/scenes/view_page.h"

using mirova::utils::mirova_ustring;

namespace {

// Every "Page Notification" as (code, scene).
class PageNotices : public mirova::IObserver {
 public:
  PageNotices() { CNotificationCenter::GetInstance().AddObserver(kPageNotification, this); }
  ~PageNotices() override { CNotificationCenter::GetInstance().RemoveObserver(this); }
  void OnNotification(const char*, void* data) override {
    const auto* payload = static_cast<const PageNotification*>(data);
    EXPECT_EQ(payload->extra, 0);
    seen.emplace_back(payload->code, payload->page);
  }
  std::vector<std::pair<int32_t, CViewPage*>> seen;
};

// A list of scenes named A, B, C... in a model of its own.
struct Scenes {
  // The scope takes the address of the model, so `model` has to be declared ahead of `scope`;
  // declaration order decides, not the initialiser list.
  explicit Scenes(int count) : scope(&model) {
    for (int index = 0; index < count; ++index) {
      page.push_back(new CViewPage(mirova_ustring(std::string(1, static_cast<char>('A' + index)))));
      list().InsertPage(page.back());
    }
  }
  CPageList& list() { return *model.GetPageList(); }
  std::string Order() {
    std::string order;
    for (int index = 0; index < list().Count(); ++index) order += list().GetPage(index)->GetName().ToUtf8();
    return order;
  }
  CVellomarModel model{true};
  ActiveModelScope scope;
  std::vector<CViewPage*> page;
};

using Notices = std::vector<std::pair<int32_t, CViewPage*>>;

}  // namespace

TEST(PageListTest, InsertAndMoveKeepOrderAndAnswerThePosition) {
  struct Case {
    const char* action;
    int32_t index;
    int32_t answer;
    const char* order;
    bool posts;
  };
  // The list starts as ABC and the subject is N or B. An insertion at -1 or past the end appends,
  // 7 giving position 3. A move is clamped at both ends instead, so 99 gives 2 and -5 gives 0.
  // Moving B to its own place 1 posts nothing.
  const Case cases[] = {
      {"insert", -1, 3, "ABCN", true},  {"insert", 3, 3, "ABCN", true},  {"insert", 0, 0, "NABC", true},
      {"insert", 1, 1, "ANBC", true},   {"insert", 7, 3, "ABCN", true},  {"move", 1, 1, "ABC", false},
      {"move", 99, 2, "ACB", true},     {"move", 0, 0, "BAC", true},     {"move", -5, 0, "BAC", true},
  };
  for (const Case& c : cases) {
    Scenes s(3);
    // Made after the scenes, so their three insertions are not recorded, and destroyed before
    // them, so it hears nothing of their teardown.
    PageNotices notices;
    const bool insert = std::string(c.action) == "insert";
    CViewPage* subject = insert ? new CViewPage(u"N") : s.page[1];
    const int32_t answer = insert ? s.list().InsertPage(subject, c.index) : s.list().MovePage(subject, c.index);
    SCOPED_TRACE(std::string(c.action) + " " + std::to_string(c.index));
    EXPECT_EQ(answer, c.answer);
    EXPECT_EQ(s.Order(), c.order);
    EXPECT_EQ(notices.seen, (c.posts ? Notices{{insert ? 0 : 2, subject}} : Notices{}));
    EXPECT_EQ(subject->GetParent(), &s.list());
  }
  CPageList empty;
  CViewPage lone(u"L");
  // A scene that is not listed cannot be moved, and the answer is -1.
  EXPECT_EQ(empty.MovePage(&lone, 0), -1);
}

TEST(PageListTest, RemovalAndSelectionPostTheirCodes) {
  Scenes s(3);
  s.list().SetSelectedPage(s.page[1]);
  EXPECT_EQ(s.list().GetSelectedPage(), s.page[1]);
  PageNotices notices;
  EXPECT_EQ(s.list().RemovePage(s.page[1]), s.page[1]);
  // Removing the selected scene posts the removal first, then the cleared selection. The scene
  // comes back without a parent and is the caller's to delete.
  EXPECT_EQ(notices.seen, (Notices{{1, s.page[1]}, {3, nullptr}}));
  EXPECT_EQ(s.list().GetSelectedPage(), nullptr);
  EXPECT_EQ(s.page[1]->GetParent(), nullptr);
  EXPECT_EQ(s.Order(), "AC");
  delete s.page[1];

  // An unselected scene leaves quietly; a scene passed to the selection that
  // is not listed clears it and is still reported.
  s.list().SetSelectedPage(s.page[0]);
  notices.seen.clear();
  EXPECT_EQ(s.list().RemovePage(s.page[2]), s.page[2]);
  EXPECT_EQ(notices.seen, (Notices{{1, s.page[2]}}));
  delete s.page[2];
  CViewPage stranger(u"X");
  notices.seen.clear();
  s.list().SetSelectedPage(&stranger);
  // Nothing is selected any more, yet clearing again still posts a 3.
  s.list().SetSelectedPage(nullptr);
  EXPECT_EQ(notices.seen, (Notices{{3, &stranger}, {3, nullptr}}));
  EXPECT_EQ(s.list().GetSelectedPage(), nullptr);
  EXPECT_EQ(s.list().IndexOf(&stranger), -1);
  EXPECT_EQ(s.list().IndexOf(s.page[0]), 0);
}

TEST(PageListTest, SuppressedNoticesLeaveOnlyTheRepostStart) {
  Scenes s(2);
  s.list().SetSelectedPage(s.page[1]);
  PageNotices notices;
  s.list().RepostAll();
  EXPECT_EQ(notices.seen, (Notices{{5, nullptr}, {0, s.page[0]}, {0, s.page[1]}, {3, s.page[1]}}));

  notices.seen.clear();
  // The switch answers its former value, kept here to be put back. While it is on, the insertion
  // and the selection take effect silently, and RepostAll posts its opening 5 alone.
  const bool was = SuppressPageNotifications(true);
  s.list().InsertPage(new CViewPage(u"C"));
  s.list().SetSelectedPage(s.page[0]);
  s.list().RepostAll();
  EXPECT_TRUE(SuppressPageNotifications(was));
  EXPECT_EQ(notices.seen, (Notices{{5, nullptr}}));

  notices.seen.clear();
  s.list().RemoveAll();
  // Emptying the list posts a single 5, with no 1 per scene and no 3 for the dropped selection.
  EXPECT_EQ(notices.seen, (Notices{{5, s.page[0]}}));
  EXPECT_EQ(s.list().Count(), 0);
  EXPECT_EQ(s.list().GetSelectedPage(), nullptr);
}

TEST(PageListTest, MakeUniqueNameNumbersFromCountOnwards) {
  struct Case {
    std::vector<const char16_t*> names;
    const char16_t* base;
    const char16_t* expected;
  };
  // The first number tried is the count plus one: with two scenes that is 3, and as 3 and 4 are
  // taken the answer is 5. A base without a place for the number gets it at the end, and a "#" at
  // the very start is no such place.
  const Case cases[] = {
      {{u"Scene 3", u"Scene 4"}, u"Scene #", u"Scene 5"},
      {{}, u"View", u"View1"},
      {{}, u"#Take", u"#Take1"},
      {{u"A"}, u"#x#", u"2x2"},  // a later "#" makes every one a place for the number
      {{u"P2", u"P3"}, u"P", u"P4"},
  };
  for (const Case& c : cases) {
    CPageList list;
    for (const char16_t* name : c.names) list.InsertPage(new CViewPage(name));
    EXPECT_EQ(list.MakeUniqueName(c.base), mirova_ustring(c.expected)) << mirova_ustring(c.base).ToUtf8();
    list.RemoveAll();
  }
  CPageList full;
  for (int index = 0; index < 999; ++index) full.InsertPage(new CViewPage(u"S"));
  // With 999 scenes the first number would be 1000; the answer is an empty name instead.
  EXPECT_TRUE(full.MakeUniqueName(u"S").empty());
  full.RemoveAll();
}

TEST(PageListTest, SlideshowTiming) {
  Scenes s(3);
  for (CViewPage* page : s.page) {
    page->SetDelayTime(1.0);
    page->SetTransitionTime(1.5);
    page->SetFlags(PAGE_USE_CAMERA);
  }
  s.page[1]->SetShowInSlideshow(false);
  struct Case {
    double t;
    CViewPage* page;
    double fraction;
  };
  // The first scene takes 1.0 s of delay and 1.5 s of transition, so 1.75 gives (1.75 - 1.0) / 1.5
  // = 0.5. The hidden second scene is skipped at 2.5, and 2.4995 already counts as there. Times
  // past the end stay on the last scene.
  const Case cases[] = {
      {0.5, s.page[0], 0.0}, {1.75, s.page[0], 0.5}, {2.6, s.page[2], 0.0}, {2.4995, s.page[2], 0.0},
      {10, s.page[2], 0.0},
  };
  for (const Case& c : cases) {
    double fraction = -1;
    EXPECT_EQ(s.list().GetPageAtTime(c.t, fraction), c.page) << c.t;
    EXPECT_DOUBLE_EQ(fraction, c.fraction) << c.t;
  }
  EXPECT_EQ(s.list().GetNextSlideshowPage(nullptr), s.page[0]);
  EXPECT_EQ(s.list().GetNextSlideshowPage(s.page[0]), s.page[2]);
  EXPECT_EQ(s.list().GetNextSlideshowPage(s.page[2]), nullptr);

  // Transitions count in the length only where a scene wants one.
  const bool shown = CPageOptions::GetShowTransition();
  CPageOptions::SetShowTransition(true);
  // Two delays of 1.0 and one transition of 1.5. Without flags on the last scene the transition
  // drops out, leaving 2.0, while GetPageAtTime still counts it.
  EXPECT_DOUBLE_EQ(s.list().GetSlideshowLength(), 3.5);
  s.page[2]->SetFlags(0);
  EXPECT_DOUBLE_EQ(s.list().GetSlideshowLength(), 2.0);
  double fraction = -1;
  EXPECT_EQ(s.list().GetPageAtTime(1.75, fraction), s.page[0]);
  EXPECT_DOUBLE_EQ(fraction, 0.5);
  CPageOptions::SetShowTransition(shown);

  CPageList empty;
  // A value no timing would give, to show that an empty list leaves the fraction untouched.
  fraction = 7;
  EXPECT_EQ(empty.GetPageAtTime(1, fraction), nullptr);
  EXPECT_EQ(fraction, 7);
  EXPECT_EQ(empty.GetSlideshowLength(), 0);
}

namespace {

// A scene whose own check answers a fixed result.
class JudgedScene : public CViewPage {
 public:
  JudgedScene(const char16_t* name, int answer) : CViewPage(name), answer_(answer) {}
  int CheckValidity(int, ValidityContext*) override {
    ++asked;
    return answer_;
  }
  int asked = 0;

 private:
  int answer_;
};

}  // namespace

TEST(PageListTest, ValidityStopsAtAnUnusableSceneAndNotesAFixableOne) {
  struct Case {
    int first, last;  // the scenes' own answers; the last is checked first
    int result;
    int firstAsked;
  };
  // An answer of 1 is noted and the check goes on to the first scene; 2 or 3 ends it, so the first
  // scene is not asked.
  for (const Case c : {Case{0, 0, 0, 1}, Case{1, 0, 1, 1}, Case{0, 2, 2, 0}, Case{1, 3, 3, 0}}) {
    CVellomarModel model(true);
    ActiveModelScope scope(&model);
    auto* first = new JudgedScene(u"A", c.first);
    model.GetPageList()->InsertPage(first);
    model.GetPageList()->InsertPage(new JudgedScene(u"B", c.last));
    ValidityContext context;
    EXPECT_EQ(model.GetPageList()->CheckValidity(ValidityMode::kReport, &context), c.result) << c.first << c.last;
    EXPECT_EQ(first->asked, c.firstAsked);
    ValidityLog::Clear();
  }
}
