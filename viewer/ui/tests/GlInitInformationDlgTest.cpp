/*
 * Runs the start-up report against scripted system results and checks what it shows, what it keeps
 * as start-up warnings and what it answers. The fixture swaps the checker factory for one that
 * copies its own checker, so a test fills in results and facts before it makes a dialog. In these
 * tests results of type 3 show as errors and type 2 as warnings, while type 1 goes just into the
 * kept warnings and type 0 nowhere. RemindDay, a day number set relative to Today(), decides
 * whether warnings are due. Dialogs are held open with Open or run through DoModal with a scripted
 * button.
 */
#include "viewer/ui/gl_init_information_dlg.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ui/framework/control_state.h"
#include "viewer/ui/requirement_checker.h"
#include "viewer/ui/tests/DataFileOpener.h"
#include "viewer/ui/tests/ModelInfoTestSupport.h"

namespace mirova::viewer {
namespace {

using systemcheck::SystemResult;
using utils::mirova_ustring;
using ReportDlg = GlInitInformationDlg;

// Results as a script gives them, and the facts the texts name.
struct ScriptedChecker : IRequirementChecker {
  std::vector<SystemResult> results;
  std::string card;
  // Memory is given in KB while the report speaks of MB.
  int32_t major = 0, minor = 0, ramKB = -1, graphicsKB = -1;

  void Run(const systemcheck::ResultCallback& sink) override {
    // The sink is called directly and in script order, so the results have all arrived when Run
    // returns.
    for (const SystemResult& result : results) sink(result);
  }
  std::string GetCardName() const override { return card; }
  int32_t GetGLMajorVersion() const override { return major; }
  int32_t GetGLMinorVersion() const override { return minor; }
  int32_t GetSystemRamKB() const override { return ramKB; }
  int32_t GetGraphicsMemoryKB() const override { return graphicsKB; }
};

SystemResult Result(int32_t type, int32_t code, const char* message = nullptr) {
  // Without a message the text is built from the code, as "message 42", which shows when the
  // report falls back to the result's own text. The temporary string lives until the whole
  // expression is evaluated, so its c_str() is still valid while the result is built.
  return SystemResult(type, u"test", mirova_ustring(message != nullptr ? message : ("message " + std::to_string(code)).c_str()),
                      code);
}

class GlInitInformationDlgTest : public testing::ModelInfoFixture {
 protected:
  void SetUp() override {
    ModelInfoFixture::SetUp();
    // The warnings are kept outside the dialog and would otherwise carry over from one test to the
    // next.
    SetStartupWarnings({});
    // The old factory is kept for TearDown. The lambda copies the checker at the moment of the
    // call, so later changes to it reach new dialogs and not those already made.
    previous_ = SetRequirementCheckerFactory([this] {
      ++checkersMade;
      return std::make_unique<ScriptedChecker>(checker);
    });
  }
  void TearDown() override {
    // The scripted factory holds a pointer to this fixture, so it must be gone before the fixture
    // is destroyed.
    SetRequirementCheckerFactory(previous_);
    SetStartupWarnings({});
    ModelInfoFixture::TearDown();
  }
  // The default -99 tells a preference that was not written from a stored 0.
  static int32_t RemindDay() { return prefs::Get().GetInt(u"GlInitInformationDlg", u"RemindDay", -99); }
  static void SetRemindDay(int32_t day) { prefs::Get().SetInt(u"GlInitInformationDlg", u"RemindDay", day); }
  // The report as it shows after initialisation, the dialog kept open.
  std::unique_ptr<ReportDlg> Open() {
    auto dialog = std::make_unique<ReportDlg>();
    // Create, unlike DoModal, returns with the dialog still open, so a test can read its controls
    // and no button has to be scripted.
    EXPECT_TRUE(dialog->Create(ReportDlg::kTemplateId, nullptr));
    return dialog;
  }
  static std::string ReportText(ReportDlg& dialog) { return dialog.GetReport().GetWindowText().ToUtf8(); }

  ScriptedChecker checker;
  int checkersMade = 0;
  RequirementCheckerFactory previous_;
};

TEST_F(GlInitInformationDlgTest, NothingDueClosesByItselfAndKeepsWarningsForLater) {
  struct Case {
    const char* name;
    std::vector<SystemResult> results;
    int32_t remindIn;  // days from today; 0 none set
    std::string warnings;
  };
  // In each case nothing is due to be shown, yet the texts of type 1 and type 2 results must still
  // be kept for later.
  const Case cases[] = {
      {"no results", {}, 0, ""},
      {"passed and empty messages", {Result(0, 0), SystemResult(2, u"quiet", u"", 20)}, 0, ""},
      {"warnings reminded later",
       {Result(2, 99, "Soon")},
       5,
       "The following warnings were found when launching Vellomar:\n\n- Soon\n\nUpdating your graphics card drivers "
       "might fix the problem. \n\n"},
      {"logged only",
       {Result(1, 98, "Quiet note"), Result(1, 97, "Another")},
       0,
       "The following warnings were found when launching Vellomar:\n\n- Quiet note\n- Another\n\nUpdating your "
       "graphics card drivers might fix the problem. \n\n"},
  };
  for (const Case& c : cases) {
    // Asked first, as start-up does, the report makes no window at all.
    for (const bool checkedFirst : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (checkedFirst ? ", checked first" : ""));
      // Cleared in each round, since text left by the round before could make the check below
      // pass.
      SetStartupWarnings({});
      // A day 5 ahead puts the warnings off; 0 stands for no reminder.
      SetRemindDay(c.remindIn == 0 ? 0 : ReportDlg::Today() + c.remindIn);
      checker.results = c.results;
      // The backend goes on recording dialogs through the loop, so each round compares with the
      // count at its own start.
      const size_t dialogsBefore = backend.Dialogs().size();
      ReportDlg dialog;
      if (checkedFirst) {
        // False means there is nothing to show, and the caller need not open the dialog.
        EXPECT_FALSE(dialog.Check());
        EXPECT_EQ(backend.Dialogs().size(), dialogsBefore);
        EXPECT_EQ(dialog.m_hWnd, nullptr);
      } else {
        // Without the check the dialog is made and closes itself; its 0 differs from both IDOK and
        // IDCANCEL, which the buttons give.
        EXPECT_EQ(dialog.DoModal(), 0);
        ASSERT_GT(backend.Dialogs().size(), dialogsBefore);
        EXPECT_TRUE(backend.Dialogs().back().scripted) << "no user was asked";
      }
      EXPECT_EQ(GetStartupWarnings().ToUtf8(), c.warnings);
      EXPECT_EQ(HasStartupWarnings(), !c.warnings.empty());
    }
  }
}

TEST_F(GlInitInformationDlgTest, AReportCheckedFirstRunsTheTestsOnceAndShowsTheSame) {
  struct Case {
    const char* name;
    std::vector<SystemResult> results;
  };
  const Case cases[] = {
      {"errors", {Result(3, 22), Result(3, 17), Result(2, 20)}},
      {"warnings", {Result(2, 99, "Same"), Result(1, 98, "Logged")}},
  };
  // Day 0 has long passed, so warnings are due in both cases.
  SetRemindDay(0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    checker.results = c.results;
    SetStartupWarnings({});
    // Opened without Check, this dialog is the pattern that the checked one must equal.
    std::unique_ptr<ReportDlg> plain = Open();
    const mirova_ustring warnings = GetStartupWarnings();

    // Cleared again so that the comparison below shows what Check itself set, not what the plain
    // dialog left.
    SetStartupWarnings({});
    // The plain dialog has already made a checker, so the count starts afresh.
    checkersMade = 0;
    ReportDlg checked;
    EXPECT_TRUE(checked.Check());
    EXPECT_EQ(GetStartupWarnings(), warnings) << "set before the window is made";
    ASSERT_TRUE(checked.Create(ReportDlg::kTemplateId, nullptr));
    // Create must reuse the results of Check; a second run of the tests would make this 2.
    EXPECT_EQ(checkersMade, 1);
    EXPECT_EQ(checked.GetWindowText(), plain->GetWindowText());
    EXPECT_EQ(ReportText(checked), ReportText(*plain));
    for (const uint32_t id : {ReportDlg::kContinue, ReportDlg::kRemindLater, ReportDlg::kExit}) {
      EXPECT_EQ(Record(checked.GetDlgItem(id)).visible, Record(plain->GetDlgItem(id)).visible) << id;
      EXPECT_EQ(Record(checked.GetDlgItem(id)).text, Record(plain->GetDlgItem(id)).text) << id;
    }
  }
}

TEST_F(GlInitInformationDlgTest, AFatalErrorHidesTheLesserOnesAndLeavesOnlyExit) {
  // Codes 17 and 8 are the ones listed, in the order they came. Code 22 is left out although it is
  // also of type 3, and so is the warning with code 20.
  checker.results = {Result(3, 22), Result(3, 17), Result(3, 8), Result(2, 20)};
  // 1536 * 1024 KB reads as 1536 MB in the text, below the 2 GB required.
  checker.ramKB = 1536 * 1024;
  std::unique_ptr<ReportDlg> dialog = Open();
  EXPECT_EQ(dialog->GetWindowText(), u"Vellomar Errors");
  EXPECT_FALSE(Record(dialog->GetDlgItem(ReportDlg::kContinue)).visible);
  EXPECT_FALSE(Record(dialog->GetDlgItem(ReportDlg::kRemindLater)).visible);
  EXPECT_TRUE(Record(dialog->GetDlgItem(ReportDlg::kExit)).visible);
  EXPECT_EQ(ReportText(*dialog),
            "The following errors were found when launching Vellomar:\n\n"
            "- Hardware acceleration is unsupported or has been disabled on your graphics card. Vellomar requires "
            "that you use a hardware accelerated graphics card.\n"
            "- Your computer's system RAM is 1536 MB. Vellomar requires 2 GB or more of system RAM.\n"
            "\nUnfortunately, these errors will prevent Vellomar from running. \n\n"
            "See this Help Center article for more information.");
  // The warning is still kept for the graphics dialogs.
  EXPECT_NE(GetStartupWarnings().find(u"- Your graphics card has a color buffer other than 24 bits."),
            mirova_ustring::npos);
}

TEST_F(GlInitInformationDlgTest, WarningsDueAreListedOnceWithTheReminderBox) {
  // The repeated warning must appear once, both in the report and in the kept text; the type 1
  // result joins the kept text alone.
  checker.results = {Result(2, 99, "Same"), Result(2, 99, "Same"), Result(1, 98, "Logged")};
  // The reminder day itself already counts as due, the edge between this and a day still ahead.
  SetRemindDay(ReportDlg::Today());
  std::unique_ptr<ReportDlg> dialog = Open();
  EXPECT_EQ(dialog->GetWindowText(), u"Vellomar Warnings");
  EXPECT_TRUE(Record(dialog->GetDlgItem(ReportDlg::kContinue)).visible);
  EXPECT_EQ(Record(dialog->GetDlgItem(ReportDlg::kRemindLater)).text, u"Remind me in 30 days");
  EXPECT_EQ(ReportText(*dialog),
            "The following warnings were found when launching Vellomar:\n\n- Same\n\n"
            "See this Help Center article for more information.");
  EXPECT_EQ(GetStartupWarnings().ToUtf8(),
            "The following warnings were found when launching Vellomar:\n\n- Same\n- Logged\n\nUpdating your graphics "
            "card drivers might fix the problem. \n\n");
}

TEST_F(GlInitInformationDlgTest, CodesReadAsTheirOwnTextsWithAndWithoutTheCardsName) {
  struct Case {
    int32_t code;
    const char* card;
    std::string text;
  };
  // A known card name goes in quotes before "graphics card", and an empty one leaves the sentence
  // without it. Texts that do not mention the card, such as that of code 23, ignore the name, and
  // code 42 falls back to the message given with the result.
  const Case cases[] = {
      {5, "", "Tests that exercise your graphics card's capabilities have failed."},
      {5, "Cardo 9", "Tests that exercise your \"Cardo 9\" graphics card's capabilities have failed."},
      {9, "", "Your computer's system RAM is 3000 MB. Vellomar recommends 4 GB or more of system RAM. Performance may "
              "be significantly impacted."},
      {11, "Cardo 9", "Your \"Cardo 9\" graphics card has 128 MB of graphics card memory. Vellomar requires a graphics "
                      "card that has 256 MB or more of memory."},
      {12, "", "Your graphics card has 128 MB of graphics card memory. Vellomar recommends that your graphics card "
               "have 1024 MB or more of RAM. Performance may be significantly impacted."},
      {16, "Cardo 9", "Your \"Cardo 9\" graphics card's OpenGL version is 2.1. Vellomar requires a graphics card that "
                      "supports OpenGL 3.1 or better."},
      // A percent sign in the name is no placeholder.
      {15, "100%d", "Your \"100%d\" graphics card's OpenGL version is 2.1. Vellomar requires a graphics card that "
                    "supports OpenGL 3.1 or better."},
      {20, "", "Your graphics card has a color buffer other than 24 bits. Vellomar recommends a 24 bit color buffer "
               "for your graphics card. You may see display issues with your current configuration."},
      {22, "Cardo 9", "Your \"Cardo 9\" graphics card has a depth buffer that is less than 24 bits. Vellomar "
                      "recommends a 24 bit or more depth buffer for your graphics card. You may see display issues "
                      "with your current configuration."},
      {24, "", "Your graphics card has a stencil buffer that is less than 8 bits. Shadows may display incorrectly on "
               "your current configuration."},
      {23, "Cardo 9", "Stencil buffer information is missing."},
      {42, "Cardo 9", "message 42"},
  };
  checker.ramKB = 3000 * 1024;
  // 132072 KB is about 128.98 MB and must read as 128: the part below a whole MB is cut off, not
  // rounded.
  checker.graphicsKB = 128 * 1024 + 1000;
  checker.major = 2;
  checker.minor = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    checker.card = c.card;
    // Type 2 for each code, so the wording depends on the code and the facts alone.
    checker.results = {Result(2, c.code)};
    std::unique_ptr<ReportDlg> dialog = Open();
    // The blank lines around it are part of the search, so the text must match in full and be the
    // sole entry in the list.
    EXPECT_NE(ReportText(*dialog).find("\n\n- " + c.text + "\n\n"), std::string::npos) << ReportText(*dialog);
  }
}

TEST_F(GlInitInformationDlgTest, TheButtonsStoreTheReminderAndAnswerStartUp) {
  struct Case {
    const char* name;
    bool tick;
    uint32_t press;
    intptr_t result;
    int32_t remindIn;  // days from today; 0 stores 0
  };
  const Case cases[] = {
      {"continue reminding later", true, ReportDlg::kContinue, mfc::IDOK, 30},
      {"continue", false, ReportDlg::kContinue, mfc::IDOK, 0},
      {"exit", false, ReportDlg::kExit, mfc::IDCANCEL, 0},
  };
  checker.results = {Result(2, 20)};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Yesterday makes the warning due, and as it is not 0, a 0 found afterwards must have been
    // written by the dialog.
    SetRemindDay(ReportDlg::Today() - 1);
    std::vector<mfc::RecordingBackend::ControlAction> actions;
    if (c.tick) actions.push_back(mfc::RecordingBackend::ControlAction::Check(ReportDlg::kRemindLater));
    // DoModal does not return until a button is pressed, so the tick and the press are scripted
    // beforehand.
    backend.ScriptDialog(ReportDlg::kTemplateId, actions, c.press);
    ReportDlg dialog;
    EXPECT_EQ(dialog.DoModal(), c.result);
    // Continue with the box ticked stores today + 30; without the tick, Continue and Exit both
    // store 0.
    EXPECT_EQ(RemindDay(), c.remindIn == 0 ? 0 : ReportDlg::Today() + c.remindIn);
  }
  // Errors still show while the warnings are silenced.
  SetRemindDay(ReportDlg::Today() + 30);
  // The reminder day is now 30 days ahead, which would hold back code 20 alone; the type 3 result
  // still opens the report.
  checker.results = {Result(2, 20), Result(3, 17)};
  backend.ScriptDialog(ReportDlg::kTemplateId, {}, ReportDlg::kExit);
  ReportDlg errors;
  EXPECT_EQ(errors.DoModal(), mfc::IDCANCEL);
}

TEST_F(GlInitInformationDlgTest, TheLinkOpensOnlyAWebAddressFromTheDataFile) {
  testing::ScopedDataFileOpener data;
  checker.results = {Result(2, 20)};
  std::unique_ptr<ReportDlg> dialog = Open();
  const std::string text = ReportText(*dialog);
  // Searching the converted string gives a position in UTF-16 units, not in UTF-8 bytes.
  const int link = static_cast<int>(mirova_ustring(text).find(u"this Help Center"));
  mfc::ControlState* state = backend.Control(dialog->GetReport().m_hWnd);
  ASSERT_NE(state, nullptr);

  // The two addresses that must not open come first, with the web address last as proof that the
  // click works.
  for (const char* url : {"javascript:alert(1)", "", "https://help.example/en/contextinit"}) {
    SCOPED_TRACE(url);
    // The data file changes while the dialog stays open, so the address has to be read at the
    // click.
    ASSERT_TRUE(data.WriteDataFile(std::string("CONTEXT_INITIALIZATION=") + url));
    // Two characters past the start lies inside the link. The click counts as handled even when no
    // address is opened.
    EXPECT_TRUE(state->ClickLink(dialog->GetReport().m_hWnd, link + 2));
  }
  // One entry for three clicks: the first two opened nothing, and a multiset would also show an
  // address opened twice.
  EXPECT_EQ(data.Opened(1), (std::multiset<std::string>{"https://help.example/en/contextinit\n"}));
}

}  // namespace
}  // namespace mirova::viewer
