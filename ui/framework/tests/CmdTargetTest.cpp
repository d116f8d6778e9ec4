/*
 * Checks how a command id travels through message maps to its handlers. RangeTarget maps one
 * single id and one range of ids, each with a command handler and an update handler, while
 * DerivedTarget replaces the command handler of the single id. The tests send commands through
 * OnCmdMsg and updates through CCmdUI::DoUpdate, then read what the handlers left in the target or
 * in the CCmdUI.
 */
#include "ui/framework/cmd_target.h"

#include <gtest/gtest.h>

#include <vector>

#include "ui/framework/cmd_ui.h"

namespace mirova::mfc {
namespace {

class RangeTarget : public CCmdTarget {
 public:
  std::vector<uint32_t> seen;
  int plain = 0;
  int check = 1;

  void OnPlain() { ++plain; }
  void OnRange(uint32_t id) { seen.push_back(id); }
  void OnUpdatePlain(CCmdUI* ui) {
    ui->Enable(false);
    ui->SetCheck(check);
    ui->SetText(u"Plain");
  }
  void OnUpdateRange(CCmdUI* ui) { ui->SetCheck(ui->m_nID == 50001 ? 1 : 0); }

  MIROVA_DECLARE_MESSAGE_MAP()
};

MIROVA_BEGIN_MESSAGE_MAP(RangeTarget, CCmdTarget)
  MIROVA_ON_COMMAND(100, OnPlain)
  MIROVA_ON_UPDATE_COMMAND_UI(100, OnUpdatePlain)
  MIROVA_ON_COMMAND_RANGE(50000, 53000, OnRange)
  MIROVA_ON_UPDATE_COMMAND_UI_RANGE(50000, 53000, OnUpdateRange)
MIROVA_END_MESSAGE_MAP()

// A derived map is searched before its base's, and the base's still answers.
class DerivedTarget : public RangeTarget {
 public:
  int derivedPlain = 0;
  void OnDerivedPlain() { ++derivedPlain; }
  MIROVA_DECLARE_MESSAGE_MAP()
};

MIROVA_BEGIN_MESSAGE_MAP(DerivedTarget, RangeTarget)
  MIROVA_ON_COMMAND(100, OnDerivedPlain)
MIROVA_END_MESSAGE_MAP()

TEST(CmdTargetTest, RangeHandlerSeesEachIdInsideTheRangeOnly) {
  RangeTarget target;
  // 50000 and 53000 are the bounds written in the map, so both ends belong to the range. 49999 and
  // 53001 answer false and add nothing to seen.
  for (uint32_t id : {50000u, 51234u, 53000u}) EXPECT_TRUE(target.OnCmdMsg(id, CN_COMMAND, nullptr, nullptr));
  EXPECT_FALSE(target.OnCmdMsg(53001, CN_COMMAND, nullptr, nullptr));
  EXPECT_FALSE(target.OnCmdMsg(49999, CN_COMMAND, nullptr, nullptr));
  EXPECT_EQ(target.seen, (std::vector<uint32_t>{50000, 51234, 53000}));
}

TEST(CmdTargetTest, DerivedMapWinsAndHandlerLookupDoesNotRun) {
  DerivedTarget target;
  EXPECT_TRUE(target.OnCmdMsg(100, CN_COMMAND, nullptr, nullptr));
  EXPECT_EQ(target.derivedPlain, 1);
  EXPECT_EQ(target.plain, 0);
  EXPECT_TRUE(target.OnCmdMsg(51000, CN_COMMAND, nullptr, nullptr));  // from the base's map
  // With an AFX_CMDHANDLERINFO the call only asks who would handle the id: it answers true and
  // fills in the target, and derivedPlain stays at 1 because the handler does not run.
  AFX_CMDHANDLERINFO info;
  EXPECT_TRUE(target.OnCmdMsg(100, CN_COMMAND, nullptr, &info));
  EXPECT_EQ(info.pTarget, &target);
  EXPECT_EQ(target.derivedPlain, 1);
}

TEST(CmdTargetTest, UpdateHandlerSetsEnableCheckAndText) {
  // The value 2 shows that the check state is passed on as a number and not reduced to on or off.
  for (int check : {0, 1, 2}) {
    RangeTarget target;
    target.check = check;
    CCmdUI ui(100);
    EXPECT_TRUE(ui.DoUpdate(&target, true));
    EXPECT_FALSE(ui.IsEnabled());
    EXPECT_EQ(ui.GetCheck(), check);
    ASSERT_TRUE(ui.HasText());
    EXPECT_EQ(ui.GetText(), u"Plain");
  }
  RangeTarget target;
  CCmdUI ranged(50001);
  EXPECT_TRUE(ranged.DoUpdate(&target, true));
  EXPECT_EQ(ranged.GetCheck(), 1);
  EXPECT_TRUE(ranged.IsEnabled());  // a handler exists, and the update left enable alone
}

TEST(CmdTargetTest, IdWithoutHandlerIsDisabledOnlyWhenAsked) {
  RangeTarget target;
  // No map entry covers 7, so DoUpdate answers false both times; its second argument alone decides
  // whether the item ends up disabled.
  CCmdUI asked(7);
  EXPECT_FALSE(asked.DoUpdate(&target, true));
  EXPECT_FALSE(asked.IsEnabled());
  CCmdUI notAsked(7);
  EXPECT_FALSE(notAsked.DoUpdate(&target, false));
  EXPECT_TRUE(notAsked.IsEnabled());
}

}  // namespace
}  // namespace mirova::mfc
