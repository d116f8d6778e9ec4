/*
 * Drives the drag manager with fake dialogs that are little more than rectangles, and checks how
 * they dock into a column, leave it and snap to the desktop or the main window. The manager queues
 * its moves and hands them over as a batch; the fixture's batch runner records the batch and
 * applies it to the fakes, so both can be checked. Some tests run a whole drag through Drag,
 * others prepare one with Would and call a single snapping step. Reset separates the cases that
 * share one manager.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/controls/screen.h"
#include "ui/controls/sticky_drag_manager.h"

namespace mirova::controls {
namespace {

using mfc::CPoint;
using mfc::CRect;

// SetSticky records its writes in order and leaves storedSticky alone, so a test can check the
// last write as well as the whole sequence.
class FakeToolDialog : public IStickyDialog {
 public:
  FakeToolDialog(CRect r, int minWidth = 0, bool fixed = false) : rect(r), minimum(minWidth), fixedWidth(fixed) {}
  CRect GetRect() const override { return rect; }
  int GetWidth() const override { return rect.Width(); }
  int GetMinWidth() const override { return minimum; }
  bool IsFixedWidth() const override { return fixedWidth; }
  void SetSticky(bool sticky) override { stickyWrites.push_back(sticky); }
  bool GetStoredSticky() const override { return storedSticky; }
  void MoveTo(CPoint p) override { rect.OffsetRect(p.x - rect.left, p.y - rect.top); }
  void Resize(int width, int height) override {
    rect.right = rect.left + width;
    rect.bottom = rect.top + height;
    ++resizes;
  }
  CPoint TopLeft() const { return rect.TopLeft(); }

  CRect rect;
  int minimum;
  bool fixedWidth;
  bool storedSticky = false;
  std::vector<bool> stickyWrites;
  int resizes = 0;
};

class StickyDragManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // SetScreen swaps a pointer shared beyond this fixture. TearDown has to put the previous one
    // back, since screen_ dies with the fixture.
    previous_ = SetScreen(&screen_);
    manager_.SetMainWindowRectSource([this] { return main_; });
    // Without the MoveTo loop the batches would be recorded but the fakes would stay where they
    // were.
    manager_.SetBatchRunner([this](const std::vector<CStickyDragManager::Move>& batch) {
      batches_.push_back(batch);
      for (const auto& move : batch) move.dialog->MoveTo(move.topLeft);
    });
  }
  void TearDown() override { SetScreen(previous_); }

  // A column of the dialogs, top to bottom, as they stand.
  void Dock(std::initializer_list<FakeToolDialog*> dialogs) {
    // All dialogs are registered before the first is inserted. Applying the moves and clearing the
    // batches at the end lets a test count just the batches of its own drag.
    for (FakeToolDialog* d : dialogs) manager_.AddDialog(d);
    int i = 0;
    for (FakeToolDialog* d : dialogs) manager_.InsertAt(d, i++);
    manager_.ApplyMoves();
    batches_.clear();
  }
  // A drag of the dialog by its caption, `by` away from where it was pressed.
  void Drag(FakeToolDialog& dialog, CPoint by) {
    const CPoint grab(10, 10);
    // The grab point is an offset inside the dialog, the press point a screen position. For a
    // dialog at (100, 100) and a drag by (50, 30), the press is at (110, 110), the cursor ends at
    // (160, 140) and the dialog belongs at (150, 130).
    const CPoint press = dialog.TopLeft() + grab;
    manager_.SetDragged(&dialog);
    manager_.BeginDrag(press, grab);
    CRect rect;
    manager_.DragTo(press + by, &rect);
    EXPECT_EQ(rect, dialog.rect);
  }
  // A drag prepared up to the step's first queued move, for the snapping steps.
  void Would(FakeToolDialog& dialog, CPoint topLeft) {
    manager_.SetDragged(&dialog);
    // Cursor minus grab offset gives back topLeft, so the manager sees the dialog as wanted there
    // while its own rectangle has not moved.
    manager_.BeginDrag(topLeft + CPoint(5, 5), CPoint(5, 5));
  }

  FakeScreen screen_;
  IScreen* previous_ = nullptr;
  CRect main_{600, 100, 1400, 800};
  CStickyDragManager manager_;
  std::vector<std::vector<CStickyDragManager::Move>> batches_;
  // b_ starts at the bottom of a_ with the same left edge and width, so the two already stand as a
  // column.
  FakeToolDialog a_{{100, 100, 300, 300}};
  FakeToolDialog b_{{100, 300, 300, 450}};
};

TEST_F(StickyDragManagerTest, AFloatingDialogJoinsTheColumnFrom19PixelsButNot20) {
  for (const int off : {19, 20}) {
    SCOPED_TRACE(off);
    manager_.Reset();
    a_ = FakeToolDialog({100, 100, 300, 300});
    b_ = FakeToolDialog({100, 300, 300, 450});
    FakeToolDialog c({800, 600, 1000, 700});
    Dock({&a_, &b_});
    manager_.AddDialog(&c);
    ASSERT_EQ(manager_.GetFloating().size(), 1u);
    // Left edge `off` pixels right of the column's, top 10 below the last dialog's bottom.
    Drag(c, CPoint(100 + off - 800, 460 - 600));
    ASSERT_EQ(batches_.size(), 1u);
    // Released at (119, 460), the dialog is pulled to the column's left edge and the last dialog's
    // bottom, (100, 450). At (120, 460) it stays where it was dropped.
    if (off == 19) {
      EXPECT_EQ(manager_.GetColumn(), (std::vector<IStickyDialog*>{&a_, &b_, &c}));
      EXPECT_EQ(c.TopLeft(), CPoint(100, 450));
      EXPECT_EQ(c.stickyWrites, std::vector<bool>{true});
    } else {
      EXPECT_EQ(manager_.GetColumn().size(), 2u);
      EXPECT_EQ(c.TopLeft(), CPoint(120, 460));
      EXPECT_TRUE(c.stickyWrites.empty());
    }
    batches_.clear();
  }
}

TEST_F(StickyDragManagerTest, DraggingTheTopDialogMovesTheColumnInOneBatch) {
  Dock({&a_, &b_});
  Drag(a_, CPoint(50, 30));
  EXPECT_EQ(a_.TopLeft(), CPoint(150, 130));
  EXPECT_EQ(b_.TopLeft(), CPoint(150, 330));
  ASSERT_EQ(batches_.size(), 1u);
  EXPECT_EQ(batches_[0].size(), 2u);
}

TEST_F(StickyDragManagerTest, ASidewaysPullOf20TakesADialogOutAndClosesTheGap) {
  FakeToolDialog c({100, 450, 300, 550});
  Dock({&a_, &b_, &c});
  Drag(b_, CPoint(20, 0));
  // Taking out b_, which is 150 high, moves c up from 450 to 300, the bottom of a_.
  EXPECT_EQ(manager_.GetColumn(), (std::vector<IStickyDialog*>{&a_, &c}));
  EXPECT_EQ(b_.TopLeft(), CPoint(120, 300));
  EXPECT_EQ(c.TopLeft(), CPoint(100, 300)) << "the gap closes";
  EXPECT_EQ(b_.stickyWrites.back(), false);

  // Pulled by 19 it stays docked, re-placed in its slot.
  FakeToolDialog d({100, 300, 300, 400});
  manager_.Reset();
  Dock({&a_, &d, &c});
  Drag(d, CPoint(19, 0));
  EXPECT_TRUE(manager_.IsDocked(&d));
  EXPECT_EQ(d.TopLeft(), CPoint(100, 300));
}

TEST_F(StickyDragManagerTest, TouchingFloatingDialogsFormAColumnAndAColumnOfOneDissolves) {
  FakeToolDialog d({500, 100, 700, 250}), e({502, 250, 702, 400});
  manager_.AddDialog(&d);
  manager_.AddDialog(&e);
  ASSERT_TRUE(manager_.GetColumn().empty());
  // Registering alone docks nothing, even for touching dialogs; the drag does. Dropped at (502,
  // 255), e lands at the left edge and bottom of d.
  Drag(e, CPoint(0, 5));
  EXPECT_EQ(manager_.GetColumn(), (std::vector<IStickyDialog*>{&d, &e}));
  EXPECT_EQ(e.TopLeft(), CPoint(500, 250)) << "placed directly below";

  manager_.Reset();
  d.stickyWrites.clear();
  manager_.AddDialog(&d);
  manager_.InsertAt(&d, 0);
  ASSERT_EQ(manager_.GetColumn().size(), 1u);
  manager_.SetDragged(&d);
  // Beginning the drag is enough to dissolve the column, before any movement. The two sticky
  // writes are the insertion and the dissolving.
  manager_.BeginDrag(CPoint(510, 110), CPoint(10, 10));
  EXPECT_TRUE(manager_.GetColumn().empty());
  EXPECT_EQ(manager_.GetFloating(), std::vector<IStickyDialog*>{&d});
  EXPECT_EQ(d.stickyWrites, (std::vector<bool>{true, false}));
}

TEST_F(StickyDragManagerTest, FindDockIndex) {
  EXPECT_EQ(manager_.FindDockIndex(&a_), 0) << "empty column";
  Dock({&a_, &b_});
  // The column spans 100 to 300 across, with tops at 100 and 300 and its bottom at 450. A left
  // edge 30 off rules docking out. A top at 95 goes before a_, one at 110 after it, and 460 is
  // near enough to 450 to append. While arranging, a dialog 250 below the column still gets an
  // index instead of -1.
  struct Case {
    const char* name;
    CRect rect;
    bool arranging;
    int index;
  } const cases[] = {
      {"left not near", {130, 100, 330, 200}, false, -1},
      {"tops near, above", {100, 95, 300, 195}, false, 0},
      {"tops near, below", {110, 110, 310, 210}, false, 1},
      {"bottom near the top's top", {100, -10, 300, 90}, false, 0},
      {"top near the last's bottom", {100, 460, 300, 560}, false, 2},
      {"far below", {100, 900, 300, 1000}, false, -1},
      {"arranging", {100, 700, 300, 800}, true, 1},
  };
  for (const Case& c : cases) {
    FakeToolDialog dialog(c.rect);
    manager_.SetArranging(c.arranging);
    EXPECT_EQ(manager_.FindDockIndex(&dialog), c.index) << c.name;
  }
}

TEST_F(StickyDragManagerTest, PlaceAtTheTopAndSmallMoves) {
  // Near the screen's bottom the top dialog sits on it, also alone.
  FakeToolDialog low({100, 1050, 300, 1150});
  Dock({&low});
  EXPECT_TRUE(manager_.PlaceAt(&low, 0));
  ASSERT_EQ(manager_.GetQueue().size(), 1u);
  // The height is 100, so a top of 980 puts the bottom at 1080; the left edge is kept.
  EXPECT_EQ(manager_.GetQueue()[0].topLeft, CPoint(100, 980));
  manager_.ApplyMoves();

  // Elsewhere, alone it stays; with a second it goes directly above it.
  manager_.Reset();
  FakeToolDialog top({110, 50, 310, 250});
  Dock({&top});
  EXPECT_FALSE(manager_.PlaceAt(&top, 0));
  EXPECT_TRUE(manager_.GetQueue().empty());
  manager_.Reset();
  Dock({&top, &b_});
  // Docking may have moved both, so the rectangles are set back by hand. The top dialog is 200
  // high and has to end at 300, which gives a top of 100, and it takes over the left edge of b_.
  b_.rect = {100, 300, 300, 450};
  top.rect = {110, 50, 310, 250};
  EXPECT_TRUE(manager_.PlaceAt(&top, 0));
  EXPECT_EQ(manager_.GetQueue().back().topLeft, CPoint(100, 100));
  manager_.ApplyMoves();

  // A 1-pixel change is no change; a fixed-width dialog then is not queued.
  FakeToolDialog fixed({101, 301, 301, 401}, 0, true), loose({101, 301, 301, 401}, 100);
  for (FakeToolDialog* d : {&fixed, &loose}) {
    manager_.Reset();
    a_.rect = {100, 100, 300, 300};
    Dock({&a_});
    manager_.InsertAt(d, 1);
    manager_.ApplyMoves();
    // The slot below a_ is (100, 300), and this puts the dialog one pixel off it in both
    // directions. The loose one is queued at its present position, (101, 301), not at the slot.
    d->rect = {101, 301, 301, 401};
    EXPECT_EQ(manager_.PlaceAt(d, 1), d == &loose);
    if (d == &loose) {
      EXPECT_EQ(manager_.GetQueue().back().topLeft, CPoint(101, 301));
    }
  }
}

TEST_F(StickyDragManagerTest, ClampToDesktopWithOneAndTwoMonitors) {
  // The dialog is 200 by 150 on a 1920 by 1080 desktop, so the furthest left edge is 1720 and the
  // furthest top 930. Edges snap from 10 or 15 pixels inside as well as from outside, even from
  // -100. With a second monitor that same point is left alone and nothing is queued.
  struct Case {
    CPoint would;
    bool twoMonitors;
    bool snapped;
    CPoint result;
  } const cases[] = {
      {{1725, 500}, false, true, {1720, 500}}, {{10, 500}, false, true, {0, 500}},
      {{500, 15}, false, true, {500, 0}},      {{500, 1000}, false, true, {500, 930}},
      {{500, -30}, false, true, {500, 0}},     {{-100, 500}, false, true, {0, 500}},
      {{-100, 500}, true, false, {-100, 500}}, {{500, 500}, false, false, {500, 500}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.would.x) + "," + std::to_string(c.would.y) + (c.twoMonitors ? " two" : " one"));
    screen_.monitors = {CRect(0, 0, 1920, 1080)};
    if (c.twoMonitors) screen_.monitors.push_back(CRect(1920, 0, 3840, 1080));
    FakeToolDialog dialog({0, 0, 200, 150});
    Would(dialog, c.would);
    EXPECT_EQ(manager_.ClampToDesktop(), c.snapped);
    if (c.snapped) {
      ASSERT_EQ(manager_.GetQueue().size(), 1u);
      EXPECT_EQ(manager_.GetQueue()[0].topLeft, c.result);
    } else {
      EXPECT_TRUE(manager_.GetQueue().empty());
    }
    manager_.Reset();
  }
}

TEST_F(StickyDragManagerTest, SnapToTheMainWindowsEdges) {
  // The main window spans 600 to 1400 across and 100 to 800 down. With a width of 200, a left edge
  // of 390 puts the right edge at 590, 10 short of 600, and it snaps; 380 leaves a distance of 20,
  // which is too far.
  struct Case {
    CPoint would;
    bool snapped;
    CPoint result;
  } const cases[] = {
      {{390, 300}, true, {400, 300}},   // right edge near the main window's left
      {{1410, 300}, true, {1400, 300}},  // left edge near its right
      {{1000, 790}, true, {1000, 800}},  // top near its bottom
      {{100, 100}, false, {100, 100}},
      {{380, 300}, false, {380, 300}},  // 20 off
  };
  for (const Case& c : cases) {
    FakeToolDialog dialog({0, 0, 200, 150});
    Would(dialog, c.would);
    EXPECT_EQ(manager_.SnapToMainWindow(), c.snapped) << c.would.x;
    if (c.snapped) {
      // The check above does not stop the test, so at() is used: it throws on an empty queue where
      // [] would read past the end.
      EXPECT_EQ(manager_.GetQueue().at(0).topLeft, c.result);
    }
    manager_.Reset();
  }
}

TEST_F(StickyDragManagerTest, EqualiseWidths) {
  FakeToolDialog wide({100, 300, 350, 450}, 180);
  // The widths start at 200 and 250, so a_ grows and the other is not resized. Once both are
  // fixed, the column takes the minimum of its top dialog, 180, even though both widths are
  // already equal.
  a_.minimum = 180;
  Dock({&a_, &wide});
  manager_.EqualiseWidths();
  EXPECT_EQ(a_.GetWidth(), 250) << "the largest";
  EXPECT_EQ(wide.resizes, 0);

  manager_.EqualiseWidths();
  EXPECT_EQ(a_.resizes, 1) << "all equal: nothing";

  a_.fixedWidth = wide.fixedWidth = true;
  manager_.EqualiseWidths();
  EXPECT_EQ(a_.GetWidth(), 180) << "all fixed: the top's minimum";
  EXPECT_EQ(wide.GetWidth(), 180);
}

TEST_F(StickyDragManagerTest, StoredDialogsDockByTheirTopAndStickyIsWrittenOnEveryChange) {
  FakeToolDialog p({100, 400, 300, 500}), q({100, 100, 300, 250}), r({900, 100, 1100, 200});
  p.storedSticky = q.storedSticky = true;
  manager_.SetArranging(true);
  for (FakeToolDialog* d : {&p, &q, &r}) manager_.AddDialog(d);
  // p is registered first but stands lower, so the order comes from the tops, 100 before 400. It
  // then closes up to the bottom of q at 250, and r stays floating because its stored flag is
  // false.
  manager_.DockStoredDialogs();
  EXPECT_EQ(manager_.GetColumn(), (std::vector<IStickyDialog*>{&q, &p}));
  EXPECT_EQ(manager_.GetFloating(), std::vector<IStickyDialog*>{&r});
  EXPECT_EQ(p.TopLeft(), CPoint(100, 250)) << "placed below";
  EXPECT_EQ(q.stickyWrites, std::vector<bool>{true});

  manager_.UndockAll();
  EXPECT_TRUE(manager_.GetColumn().empty());
  EXPECT_EQ(manager_.GetFloating().size(), 3u);
  // This includes r, which was never docked: its last write is false too.
  for (FakeToolDialog* d : {&p, &q, &r}) EXPECT_EQ(d->stickyWrites.back(), false);

  manager_.RemoveDialog(&r);
  EXPECT_EQ(manager_.GetRegistered().size(), 2u);
  EXPECT_EQ(manager_.GetFloating().size(), 2u);
}

}  // namespace
}  // namespace mirova::controls
