// The program in this process on the test display, driven from its own
// message loop by a script of steps: the sample's first frame against an
// independent projection of its camera, a real middle-button drag, the next
// scene, File Open with a model and with a text file, and the close.
#include <gtest/gtest.h>

#include "viewer/tests/ProgramTestSupport.h"

namespace {

using namespace mirova::viewer::programtest;

// Run drives the message loop and asks the steps in the order they were added. A step that returns
// false is asked again on a later turn, so waiting is done by steps and not by sleeping. The steps
// capture these locals by reference; they must be declared before Run and stay alive until it
// returns, and most checks on them come after it.
TEST_F(ViewerProgramTest, TheSampleAppearsTurnsChangesSceneOpensAnotherModelAndCloses) {
  LoopScript script;
  int frames = 0;
  std::string first;
  std::string firstCheck;
  std::string turnedCheck;
  std::string turned;
  std::string sceneTwo;
  bool orbitDuringDrag = true;
  bool orbitGoneAfter = false;
  mfc::CPoint centre;
  NoticeCount opened(vellomar::graphics::kOnFileOpenNotification);
  int openedBefore = 0;
  RecordingBoxes boxes;
  mfc::IMessageBoxService* realBoxes = nullptr;

  // The first turns can come before start-up has made the main window, so that is tested first;
  // the frame is looked at only once there is a window.
  script.Add("first full-detail frame", [&] { return mfc::AfxGetMainWnd() != nullptr && FreshFullFrame(frames); });
  script.Add("first picture", [&] {
    first = Render("first");
    firstCheck = Silhouette(first);
    return true;
  });
  // The drag: press in the middle of the view, ten moves to the right, release.
  script.Add("press the middle button", [&] {
    GtkWidget* area = ViewerView()->GetGLViewHost()->GetDrawingArea();
    GtkAllocation a;
    gtk_widget_get_allocation(area, &a);
    // The pointer works in screen coordinates, so the middle of the drawing area is converted once
    // and kept for the drag steps, which measure their moves from it.
    centre = gtktest::OnScreen(area, a.width / 2, a.height / 2);
    gtktest::MovePointer(centre.x, centre.y);
    // The move is handled before the button goes down, so that the press finds the pointer already
    // in the view.
    gtktest::Settle();
    gtktest::Button(2, true);
    return true;
  });
  // Every move is a step of its own, so the program's loop turns between them as in a real drag.
  // The pointer ends 120 pixels right of and 30 below the press. step is captured by value because
  // the loop is long over when the steps run.
  for (int step = 1; step <= 10; ++step)
    script.Add("drag", [&, step] {
      gtktest::MovePointer(centre.x + 12 * step, centre.y + 3 * step);
      gtktest::Settle();
      // Joined with what was found before, so one move without the orbit tool leaves the flag
      // false for good.
      orbitDuringDrag = orbitDuringDrag && View()->GetToolManager()->IsActiveTool(CViewerView::kOrbitToolId);
      return true;
    });
  script.Add("release the middle button", [&] {
    gtktest::Button(2, false);
    gtktest::Settle();
    orbitGoneAfter = !View()->GetToolManager()->IsActiveTool(CViewerView::kOrbitToolId);
    return true;
  });
  // The release returns before the turned view has been drawn in full; a picture taken without
  // this wait could still show the state of the drag.
  script.Add("frame after the drag", [&] { return FreshFullFrame(frames); });
  script.Add("turned picture", [&] {
    turned = Render("turned");
    turnedCheck = Silhouette(turned);
    return true;
  });
  script.Add("Page Down", [&] {
    GtkWidget* top = gtk_widget_get_toplevel(ViewerView()->GetGLViewHost()->GetDrawingArea());
    // Keys from the X server go to the window that has the focus, so the window is brought forward
    // and the view focused before Page Down, which X calls XK_Next, is pressed.
    gtk_window_present(GTK_WINDOW(top));
    ViewerView()->SetFocus();
    gtktest::Settle();
    gtktest::Key(XK_Next, true);
    gtktest::Key(XK_Next, false);
    return true;
  });
  script.Add("scene 2 shown", [&] {
    CPageList* pages = View()->GetModel()->GetPageList();
    // The page is selected before its picture is finished, so both are needed: the second page, at
    // index 1, and a new full frame. Without the second condition the next step could save the
    // first scene's picture.
    return pages->GetSelectedPage() == pages->GetPage(1) && FreshFullFrame(frames);
  });
  script.Add("scene 2 picture", [&] {
    sceneTwo = Render("scene2");
    return true;
  });
  script.Add("File Open with the second model", [&] {
    // Taken before the open, so the next step and the final check can tell this model's notice
    // from the one the sample posted at start-up.
    openedBefore = opened.count;
    // OnFileOpen asks its dialog within the call, so the answer has to be queued before it.
    mirova::gtk::GtkTestHooks::QueueFileDialogAnswer((kBuild / "second.qdx").string());
    static_cast<CViewerApp*>(mfc::AfxGetApp())->OnFileOpen();
    return true;
  });
  script.Add("File Open with a text file", [&] {
    // Checks the open made by the step before. The second model has no scenes, which is why the
    // page list is empty and the tabs must have gone out of sight.
    EXPECT_EQ(Document()->GetPathName().ToUtf8(), (kBuild / "second.qdx").string());
    EXPECT_EQ(opened.count, openedBefore + 1);
    EXPECT_EQ(View()->GetModel()->GetPageList()->Count(), 0);
    EXPECT_FALSE(static_cast<CMainFrame*>(mfc::AfxGetMainWnd())->GetPageTabs().IsWindowVisible());
    const fs::path text = dir_ / "notes.qdx";
    EXPECT_TRUE(mirova::testing::WriteFile(text, "just some words\n"));
    mirova::gtk::GtkTestHooks::QueueFileDialogAnswer(text.string());
    // The recording service stands in only while the refused file is opened. It is put back at
    // once, so that later boxes reach the program's real service and boxes.texts holds nothing but
    // this message.
    realBoxes = mfc::AfxSetMessageBoxService(&boxes);
    static_cast<CViewerApp*>(mfc::AfxGetApp())->OnFileOpen();
    mfc::AfxSetMessageBoxService(realBoxes);
    return true;
  });
  script.Add("close", [&] {
    // Posted and not sent, so the step returns first and the window is closed by the program's own
    // loop, not underneath the script that is running.
    mfc::AfxGetMainWnd()->PostMessage(mfc::WM_CLOSE, 0, 0);
    return true;
  });

  EXPECT_EQ(Run((kBuild / "sample.qdx").string(), script), 0);
  // Asserted because a script that stopped half way leaves the pictures and flags below at their
  // starting values, and comparing those would say nothing.
  ASSERT_TRUE(script.Finished());

  EXPECT_EQ(firstCheck.rfind("match: ", 0), 0u) << firstCheck;
  EXPECT_TRUE(orbitDuringDrag);
  EXPECT_TRUE(orbitGoneAfter);
  EXPECT_FALSE(SameFile(first, turned));
  // The same check must fail after the drag. Together with the match above it shows that the
  // comparison can tell one camera from another.
  EXPECT_EQ(turnedCheck.rfind("no match: ", 0), 0u) << turnedCheck;
  EXPECT_FALSE(SameFile(first, sceneTwo));
  EXPECT_EQ(boxes.texts, std::vector<std::string>{"This does not appear to be a Vellomar model!"});
  // Still one more than before File Open: the second model was announced, the refused text file
  // was not.
  EXPECT_EQ(opened.count, openedBefore + 1);

  // The placement and the trays' layout were written, and shut-down ran its
  // steps after start-up's last.
  const std::optional<std::string> profile = mirova::testing::ReadFile(dir_ / "config" / "Vellomar" / "Viewer.ini");
  ASSERT_TRUE(profile.has_value());
  EXPECT_NE(profile->find("wp.right="), std::string::npos) << *profile;
  const std::optional<std::string> trays =
      mirova::testing::ReadFile(dir_ / "data" / "Vellomar" / "Viewer" / "PrivatePreferences.json");
  ASSERT_TRUE(trays.has_value());
  // The C++ literal holds two backslashes, which is how JSON writes the single one in the
  // section's name.
  EXPECT_NE(trays->find("Workspace\\\\Trays"), std::string::npos) << *trays;
  const auto started = std::find(steps_.begin(), steps_.end(), "started");
  ASSERT_NE(started, steps_.end());
  // The distance from "started" to the end counts that entry too, hence the 1 taken off: what
  // remains is the number of steps recorded after it. A step added to shut-down or taken from it
  // changes this number.
  EXPECT_EQ(steps_.end() - started - 1, 13);
}

// The window around the view settles after the model opens (trays, panels,
// toolbars take their sizes) and GTK redraws it, but the view's picture is
// still the one it drew: a whole frame more, at a large model, would keep the
// user waiting for nothing.
TEST_F(ViewerProgramTest, TheModelIsDrawnOnceFromItsOpeningUntilTheProgramIsIdle) {
  LoopScript script;
  int frames = 0;
  int seen = -1;
  int quietTurns = 0;
  int framesWhenIdle = -1;
  script.Add("first full-detail frame", [&] { return mfc::AfxGetMainWnd() != nullptr && FreshFullFrame(frames); });
  script.Add("idle", [&] {
    const int count = View()->GetFrameCount();
    // A new frame starts the count again, so idle means 100 turns in a row without one. seen
    // begins at -1, which no frame count equals, so the first turn just records the count.
    if (count != seen) {
      seen = count;
      quietTurns = 0;
      return false;
    }
    return ++quietTurns >= 100;
  });
  script.Add("close", [&] {
    // Read before the close is posted, so frames that closing might cause do not count.
    framesWhenIdle = View()->GetFrameCount();
    mfc::AfxGetMainWnd()->PostMessage(mfc::WM_CLOSE, 0, 0);
    return true;
  });
  EXPECT_EQ(Run((kBuild / "sample.qdx").string(), script), 0);
  EXPECT_TRUE(script.Finished());
  EXPECT_EQ(framesWhenIdle, 1);
}

TEST_F(ViewerProgramTest, AModelThatIsNotThereLeavesAnEmptyDocumentInAWindowThatCloses) {
  LoopScript script;
  int frames = 0;
  bool shown = false;
  // The question mark stands for a path that was not read. The expected path is empty, so an empty
  // start would pass even if the step had not run.
  std::string path = "?";
  script.Add("window shown", [&] {
    mfc::CWnd* main = mfc::AfxGetMainWnd();
    // Tested from left to right, so the document and the frame are asked for only when there is a
    // visible main window.
    if (main == nullptr || !main->IsWindowVisible() || Document() == nullptr || !FreshFullFrame(frames)) return false;
    shown = true;
    path = Document()->GetPathName().ToUtf8();
    main->PostMessage(mfc::WM_CLOSE, 0, 0);
    return true;
  });
  // The missing file is reported while the program starts, before a step could answer, so the
  // answer is queued ahead of Run. Clear drops it afterwards if it was not used, so it cannot
  // answer a box of the next test.
  mirova::gtk::GtkTestHooks::QueueMessageBoxAnswer(mfc::IDOK);
  EXPECT_EQ(Run((dir_ / "missing.qdx").string(), script), 0);
  mirova::gtk::GtkTestHooks::Clear();
  EXPECT_TRUE(shown);
  EXPECT_EQ(path, "");
}

TEST_F(ViewerFirstStartTest, TheLicenceIsAskedOnceAndContinueShowsTheModel) {
  LoopScript script;
  int frames = 0;
  bool continueDisabledAtFirst = false;
  bool continueEnabledAfterTick = false;
  GtkWidget* licence = nullptr;
  script.Add("licence window", [&] {
    // Kept for the next two steps, which look for their buttons inside this window.
    licence = Shown("Vellomar License Agreement");
    return licence != nullptr;
  });
  script.Add("tick the box", [&] {
    GtkWidget* proceed = FindButton(licence, "Continue");
    GtkWidget* agree = FindButton(licence, "I agree to the Vellomar License Agreement");
    if (proceed == nullptr || agree == nullptr) return false;
    // Read before the tick, since the click is what enables the button.
    continueDisabledAtFirst = !gtk_widget_is_sensitive(proceed);
    ClickOn(agree);
    return true;
  });
  script.Add("press Continue", [&] {
    GtkWidget* proceed = FindButton(licence, "Continue");
    // Waits until the tick has taken effect. The flag below can therefore become true only if
    // Continue was really enabled; otherwise the script does not finish.
    if (proceed == nullptr || !gtk_widget_is_sensitive(proceed)) return false;
    continueEnabledAfterTick = true;
    ClickOn(proceed);
    return true;
  });
  script.Add("the model shown", [&] {
    // Called on each turn of the wait, because the report may come up at any of them and would
    // hold the start until it is dealt with.
    GoPastTheRequirementReport();
    return mfc::AfxGetMainWnd() != nullptr && Document() != nullptr && FreshFullFrame(frames);
  });
  script.Add("close", [&] {
    // The start was interrupted by the licence window, and the model named on the command line
    // must still be the one that opens.
    EXPECT_EQ(Document()->GetPathName().ToUtf8(), (kBuild / "sample.qdx").string());
    mfc::AfxGetMainWnd()->PostMessage(mfc::WM_CLOSE, 0, 0);
    return true;
  });
  EXPECT_EQ(Run((kBuild / "sample.qdx").string(), script), 0);
  ASSERT_TRUE(script.Finished());
  EXPECT_TRUE(continueDisabledAtFirst);
  EXPECT_TRUE(continueEnabledAfterTick);
  const std::optional<std::string> shared = SharedPreferences2021();
  ASSERT_TRUE(shared.has_value());
  EXPECT_NE(shared->find("\"AcceptedEULA\": true"), std::string::npos) << *shared;

  // The same folders again: no licence window on the way to the model.
  LoopScript again;
  bool asked = false;
  frames = 0;  // a new view counts its frames from nothing
  again.Add("the model shown", [&] {
    // Looked for on each turn and remembered, so a licence window that shows only briefly is still
    // noticed after it has gone.
    asked = asked || Shown("Vellomar License Agreement") != nullptr;
    GoPastTheRequirementReport();
    return mfc::AfxGetMainWnd() != nullptr && Document() != nullptr && FreshFullFrame(frames);
  });
  again.Add("close", [&] {
    mfc::AfxGetMainWnd()->PostMessage(mfc::WM_CLOSE, 0, 0);
    return true;
  });
  EXPECT_EQ(Run((kBuild / "sample.qdx").string(), again), 0);
  ASSERT_TRUE(again.Finished());
  EXPECT_FALSE(asked);
}

TEST_F(ViewerFirstStartTest, ExitEndsTheStartAndAcceptsNothing) {
  LoopScript script;
  script.Add("press Exit", [&] {
    GtkWidget* licence = Shown("Vellomar License Agreement");
    // Until the licence window is up there is nothing to search, so exit stays null and the step
    // is asked again.
    GtkWidget* exit = licence != nullptr ? FindButton(licence, "Exit") : nullptr;
    if (exit == nullptr) return false;
    ClickOn(exit);
    return true;
  });
  const int status = Run((kBuild / "sample.qdx").string(), script);
  ASSERT_TRUE(script.Finished());
  EXPECT_EQ(status, 0);
  EXPECT_EQ(mfc::AfxGetMainWnd(), nullptr);
  const std::optional<std::string> shared = SharedPreferences2021();
  // Both outcomes are right: no file written, or a file without the acceptance. The message is
  // evaluated only when the check fails, which it cannot do without a file, so the dereference has
  // a value behind it.
  EXPECT_TRUE(!shared.has_value() || shared->find("AcceptedEULA") == std::string::npos) << *shared;
}

// On the screen: a click into the Shadows panel's Light box, a click into
// the view, Camera > Field of View and "50mm" Enter typed on the keyboard:
// the view takes the keys, the box keeps its value.
TEST_F(ViewerProgramTest, AClickIntoTheViewTakesTheKeysFromATrayBox) {
  LoopScript script;
  int frames = 0;
  mfc::CWnd* light = nullptr;
  std::string lightBefore = "?";
  int modelLightBefore = -1;
  std::string lightAfter;
  // -1 before and -2 after differ on purpose: if neither were read, the comparison at the end
  // would fail instead of passing on two equal starting values.
  int modelLightAfter = -2;
  bool focusInBox = false;
  bool focusInView = false;
  double fov = 0.0;
  std::string box;
  const double expected = NumpyFieldOfView(50.0);

  script.Add("first full-detail frame", [&] { return mfc::AfxGetMainWnd() != nullptr && FreshFullFrame(frames); });
  bool asked = false;
  // The assignment is the test itself: light stays null, and the step is asked again, until the
  // box is there. Later steps use the pointer it leaves.
  script.Add("the Light box shown", [&] { return (light = ShownLightBox(asked)) != nullptr; });
  script.Add("click into the Light box", [&] {
    // The text and the model's value are taken before the click, so that a change made merely by
    // entering the box would be noticed as well.
    lightBefore = light->GetWindowText().ToUtf8();
    modelLightBefore = View()->GetModel()->GetShadowInfo()->GetLight();
    ClickInto(light);
    return true;
  });
  script.Add("the box has the keys", [&] {
    focusInBox = mfc::CWnd::GetFocus() == light;
    return focusInBox;
  }, 500);
  script.Add("click into the view", [&] {
    GtkWidget* area = ViewerView()->GetGLViewHost()->GetDrawingArea();
    gtktest::Click(gtktest::OnScreen(area, gtk_widget_get_allocated_width(area) / 2,
                                     gtk_widget_get_allocated_height(area) / 2));
    return true;
  });
  // A busy machine may hand the press over a few turns of the loop later.
  script.Add("the view has the keys", [&] {
    focusInView = mfc::CWnd::GetFocus() == ViewerView();
    // The command goes out only once the view has the keys, and then once, as the step ends with
    // it. Typing before that would put the 50 into the Light box, which is just what the test
    // rules out.
    if (!focusInView) return false;
    Command(CCameraFOVTool::kId);
    return true;
  }, 500);
  script.Add("type 50mm Enter", [&] {
    for (KeySym key : {XK_5, XK_0, XK_m, XK_m, XK_Return}) {
      gtktest::Key(key, true);
      gtktest::Key(key, false);
    }
    gtktest::Settle();
    return true;
  });
  script.Add("the field of view changed", [&] {
    // A camera still at 35 has not taken the entry yet. The tolerance keeps rounding noise from
    // counting as a change.
    if (std::fabs(Camera().FOV - 35.0) < 1e-6) return false;
    fov = Camera().FOV;
    box = Pane(2);
    lightAfter = light->GetWindowText().ToUtf8();
    modelLightAfter = View()->GetModel()->GetShadowInfo()->GetLight();
    mfc::AfxGetMainWnd()->PostMessage(mfc::WM_CLOSE, 0, 0);
    return true;
  }, 500);

  EXPECT_EQ(Run((kBuild / "sample.qdx").string(), script), 0);
  ASSERT_TRUE(script.Finished());
  EXPECT_TRUE(focusInBox);
  EXPECT_TRUE(focusInView);
  EXPECT_NEAR(fov, expected, 1e-9);
  EXPECT_EQ(box, "50 mm");
  // The box and the model are compared separately: keys that went to the box could have changed
  // its text without yet reaching the model.
  EXPECT_EQ(lightAfter, lightBefore);
  EXPECT_EQ(modelLightAfter, modelLightBefore);
}

// A key typed into the Light box that takes it past 100: the range message,
// and the box shows the model's value again.
TEST_F(ViewerProgramTest, ATrayBoxTypedOutOfItsRangeTellsSoAndShowsItsValueAgain) {
  LoopScript script;
  int frames = 0;
  bool asked = false;
  mfc::CWnd* light = nullptr;
  std::string kind;
  std::string after;
  int modelLight = -1;

  script.Add("first full-detail frame", [&] { return mfc::AfxGetMainWnd() != nullptr && FreshFullFrame(frames); });
  script.Add("the Light box shown", [&] { return (light = ShownLightBox(asked)) != nullptr; });
  script.Add("type a digit at its end", [&] {
    // Set straight in the model to have a known start. End puts the caret behind the text, so the
    // 5 turns "80" into "805", which is past 100.
    View()->GetModel()->GetShadowInfo()->SetLight(80);
    ClickInto(light);
    // The range message comes up while the key is handled, inside the settling below, so its
    // answer has to be waiting.
    mirova::gtk::GtkTestHooks::QueueMessageBoxAnswer(mfc::IDOK);
    for (KeySym key : {XK_End, XK_5}) {
      gtktest::Key(key, true);
      gtktest::Key(key, false);
    }
    gtktest::Settle();
    return true;
  });
  script.Add("the box back at 80", [&] {
    kind = mirova::gtk::GtkTestHooks::LastMessageBoxKind();
    after = light->GetWindowText().ToUtf8();
    modelLight = View()->GetModel()->GetShadowInfo()->GetLight();
    // Needs both the message and the restored text. The text alone proves nothing, since the box
    // also shows 80 before the key arrives.
    if (kind.empty() || after != "80") return false;
    mfc::AfxGetMainWnd()->PostMessage(mfc::WM_CLOSE, 0, 0);
    return true;
  }, 500);

  EXPECT_EQ(Run((kBuild / "sample.qdx").string(), script), 0);
  mirova::gtk::GtkTestHooks::Clear();
  ASSERT_TRUE(script.Finished());
  EXPECT_EQ(kind, "warning");
  EXPECT_EQ(after, "80");
  EXPECT_EQ(modelLight, 80);
}

// Values typed into the view for each camera tool that takes one: good,
// out of range, unreadable and empty. None brings a message; the value box
// ends showing the camera, never the refused text.
TEST_F(ViewerProgramTest, ATypedValueMovesTheCameraOrIsRefusedAndTheBoxShowsTheCamera) {
  LoopScript script;
  int frames = 0;
  RecordingBoxes boxes;
  mfc::IMessageBoxService* realBoxes = nullptr;
  // Marks a value that must stay as it was before the typing. NaN is not equal even to itself, so
  // the checks ask isnan and do not compare with it.
  const double unchanged = std::nan("");
  // The field-of-view tool moves the eye to keep what is at the centre framed.
  const double framed = HUGE_VAL;
  struct Case {
    uint32_t tool;  // pushed when it differs from the row before's
    std::string typed;
    double fov;   // unchanged when not a number
    double eyeZ;  // unchanged when not a number
    std::string box;  // empty: the eye's height as the model's units format it
  };
  // The rows build on one another, as one camera runs through them. "200deg" is held at 120, so
  // the refused "abc" and the empty entry after it must still show "120.00 deg."; "0.5" is raised
  // to 1. "1e999" does not fit into a double and counts as unreadable. Moving or removing a row
  // changes what the rows behind it start from.
  const Case cases[] = {
      {CCameraFOVTool::kId, "50mm", NumpyFieldOfView(50.0), framed, "50 mm"},
      {CCameraFOVTool::kId, "200deg", 120.0, framed, "120.00 deg."},
      {CCameraFOVTool::kId, "abc", unchanged, unchanged, "120.00 deg."},
      {CCameraFOVTool::kId, "", unchanged, unchanged, "120.00 deg."},
      {CCameraFOVTool::kId, "35", 35.0, framed, "35.00 deg."},
      {CCameraZoomTool::kId, "0.5", 1.0, unchanged, "1.00 deg."},
      {CCameraZoomTool::kId, "28mm", NumpyFieldOfView(28.0), unchanged, "28 mm"},
      {CCameraZoomTool::kId, "mm", unchanged, unchanged, "28 mm"},
      {CCameraZoomTool::kId, "35deg", 35.0, unchanged, "35.00 deg."},
      {CCameraPanTool::kId, "abc", unchanged, unchanged, ""},
      {CCameraPanTool::kId, "1e999", unchanged, unchanged, ""},
      {CCameraPanTool::kId, "", unchanged, unchanged, ""},
      {CCameraPanTool::kId, "50", unchanged, 50.0, ""},
      {CCameraZoomWindowTool::kId, "20", unchanged, unchanged, "-"},
  };
  struct Seen {
    double fov = 0, eyeZ = 0, fovBefore = 0, eyeZBefore = 0;
    std::string box, formattedEyeZ;
  };
  // Sized before the steps are added, so each step can write to its own index and nothing is moved
  // while the script runs.
  std::vector<Seen> seen(std::size(cases));

  script.Add("first full-detail frame", [&] { return mfc::AfxGetMainWnd() != nullptr && FreshFullFrame(frames); });
  script.Add("boxes recorded", [&] {
    realBoxes = mfc::AfxSetMessageBoxService(&boxes);
    return true;
  });
  for (size_t i = 0; i < std::size(cases); ++i) {
    script.Add("type " + cases[i].typed, [&, i] {
      // The command is sent only when the tool changes. Sending it again would push a second tool
      // of the same kind, and the entry would no longer follow on from the row before.
      if (i == 0 || cases[i].tool != cases[i - 1].tool) Command(cases[i].tool);
      // The values before typing are stored because the unchanged rows have no fixed number to be
      // compared with: they inherit the camera of the row above.
      seen[i].fovBefore = Camera().FOV;
      seen[i].eyeZBefore = Camera().Eye.z;
      TypeIntoView(cases[i].typed);
      return true;
    });
    script.Add("after " + cases[i].typed, [&, i] {
      // The eye rises over half a second.
      if (View()->GetAnimation() != nullptr) return false;
      seen[i].fov = Camera().FOV;
      seen[i].eyeZ = Camera().Eye.z;
      seen[i].box = Pane(2);
      // Formatted at the same moment as the box is read and with the model's own units, so the pan
      // rows do not depend on the units the sample uses.
      seen[i].formattedEyeZ = LengthFormatterFromModel(View()->GetModel()).FormatLength(Camera().Eye.z).ToUtf8();
      return true;
    });
  }
  script.Add("close", [&] {
    // The real service returns before the window closes, so whatever shut-down might show goes
    // there, and the recorded list covers the typed values alone.
    mfc::AfxSetMessageBoxService(realBoxes);
    mfc::AfxGetMainWnd()->PostMessage(mfc::WM_CLOSE, 0, 0);
    return true;
  });

  EXPECT_EQ(Run((kBuild / "sample.qdx").string(), script), 0);
  ASSERT_TRUE(script.Finished());
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE("tool " + std::to_string(c.tool) + " typed \"" + c.typed + "\"");
    // For "50mm" the row's own number is compared; for "abc" fov is NaN, so the value read before
    // typing, 120, takes its place.
    EXPECT_NEAR(seen[i].fov, std::isnan(c.fov) ? seen[i].fovBefore : c.fov, 1e-9);
    if (c.eyeZ != framed) {
      EXPECT_NEAR(seen[i].eyeZ, std::isnan(c.eyeZ) ? seen[i].eyeZBefore : c.eyeZ, 1e-9);
    }
    if (c.box == "-") {
      EXPECT_EQ(seen[i].box, "");  // the zoom window takes no value
    } else {
      EXPECT_EQ(seen[i].box, c.box.empty() ? seen[i].formattedEyeZ : c.box);
    }
  }
  EXPECT_TRUE(boxes.texts.empty());
}

// Camera commands, Escape and Exit Camera one after the other: after each,
// the tool stack, the prompt, and the Orbit and Pan commands' check states
// in the menu's update handler and on the Camera toolbar.
TEST_F(ViewerProgramTest, CameraCommandsAndEscapeKeepTheStackPromptAndButtonsTogether) {
  LoopScript script;
  int frames = 0;
  const std::string orbit = "Drag to orbit. Shift = Pan, Ctrl = suspend gravity.";
  const std::string pan = "Drag in direction to pan";
  constexpr uint32_t kEscape = 27;
  constexpr uint32_t kExitCamera = 10530;
  struct Step {
    uint32_t command;
    // Tool ids from the bottom up, without the tools found at the start; those are put in front
    // when the results are compared.
    std::vector<int32_t> stack;  // above what the program starts with
    std::string prompt;
    // 0 is unchecked, 1 checked, and 2 MFC's indeterminate state. In these rows a command shows 1
    // when its tool is on top and 2 when its tool lies beneath another one: Pan over Orbit gives 2
    // for Orbit and 1 for Pan.
    int orbitCheck, panCheck;
  };
  // Each row starts from the stack the row above left. A command given twice stacks its tool
  // twice, as in {10508, 10523, 10523}, so two Escapes are needed to come back to Orbit.
  const Step steps[] = {
      {CCameraOrbitTool::kId, {10508}, orbit, 1, 0},
      {CCameraDollyTool::kId, {10508, 10523}, pan, 2, 1},
      {kEscape, {10508}, orbit, 1, 0},
      {CCameraOrbitTool::kId, {10508, 10508}, orbit, 1, 0},
      {kEscape, {10508}, orbit, 1, 0},
      {CCameraDollyTool::kId, {10508, 10523}, pan, 2, 1},
      {kExitCamera, {10508}, orbit, 1, 0},
      {CCameraDollyTool::kId, {10508, 10523}, pan, 2, 1},
      {CCameraDollyTool::kId, {10508, 10523, 10523}, pan, 2, 1},
      {kEscape, {10508, 10523}, pan, 2, 1},
      {kEscape, {10508}, orbit, 1, 0},
  };
  std::vector<int32_t> base;
  struct Seen {
    std::vector<int32_t> stack;
    std::string prompt;
    int orbitCheck = -1, panCheck = -1, orbitButton = -1, panButton = -1;
  };
  std::vector<Seen> seen(std::size(steps));

  script.Add("first full-detail frame", [&] {
    if (mfc::AfxGetMainWnd() == nullptr || !FreshFullFrame(frames)) return false;
    // Taken once, before the first command, so the test does not depend on which tools the program
    // starts with.
    base = ToolStack();
    return true;
  });
  for (size_t i = 0; i < std::size(steps); ++i) {
    script.Add("step " + std::to_string(i), [&, i] {
      // Escape goes to the view as a typed character, the way the keyboard delivers it; the others
      // are commands.
      if (steps[i].command == kEscape) ViewerView()->SendMessage(mfc::WM_CHAR, kEscape, 1);
      else Command(steps[i].command);
      return true;
    });
    // The toolbar follows at the loop's idle time.
    script.Add("seen " + std::to_string(i), [&, i] {
      Seen& s = seen[i];
      s.orbitButton = ButtonState(CCameraOrbitTool::kId);
      s.panButton = ButtonState(CCameraDollyTool::kId);
      // The buttons lag behind the commands, so the step waits until they agree with the row and
      // reads the rest only then. Buttons that do not come to agree leave the script unfinished,
      // which is why they have no check of their own at the end.
      if (s.orbitButton != steps[i].orbitCheck || s.panButton != steps[i].panCheck) return false;
      s.stack = ToolStack();
      s.prompt = Pane(0);
      s.orbitCheck = CheckOf(CCameraOrbitTool::kId);
      s.panCheck = CheckOf(CCameraDollyTool::kId);
      return true;
    }, 200);
  }
  script.Add("close", [&] {
    mfc::AfxGetMainWnd()->PostMessage(mfc::WM_CLOSE, 0, 0);
    return true;
  });

  EXPECT_EQ(Run((kBuild / "sample.qdx").string(), script), 0);
  ASSERT_TRUE(script.Finished());
  for (size_t i = 0; i < std::size(steps); ++i) {
    SCOPED_TRACE("step " + std::to_string(i));
    // The expected stack is the one from the start with the row's tools on top, so a command or
    // Escape that touched the tools underneath would be noticed too.
    std::vector<int32_t> stack = base;
    stack.insert(stack.end(), steps[i].stack.begin(), steps[i].stack.end());
    EXPECT_EQ(seen[i].stack, stack);
    EXPECT_EQ(seen[i].prompt, steps[i].prompt);
    EXPECT_EQ(seen[i].orbitCheck, steps[i].orbitCheck);
    EXPECT_EQ(seen[i].panCheck, steps[i].panCheck);
  }
}

// The walk tool on the keyboard: Up pressed and released at once (within
// one turn of the loop) moves the eye one step; Up held moves it on.
TEST_F(ViewerProgramTest, InTheWalkToolATappedKeyTakesAStepAndAHeldKeyWalks) {
  LoopScript script;
  int frames = 0;
  mirova::geometry::CPoint3d start, tapped, held;
  mirova::geometry::CPoint3d heldFrom, last;
  int heldSteps = 0;
  bool walkingAfterTap = true;

  script.Add("first full-detail frame", [&] { return mfc::AfxGetMainWnd() != nullptr && FreshFullFrame(frames); });
  script.Add("the walk tool, the pointer in the view", [&] {
    GtkWidget* area = ViewerView()->GetGLViewHost()->GetDrawingArea();
    gtk_window_present(GTK_WINDOW(gtk_widget_get_toplevel(area)));
    Command(CCameraWalkTool::kId);
    // The keys walk once the mouse is away from the last press.
    const mfc::CPoint at = gtktest::OnScreen(area, gtk_widget_get_allocated_width(area) / 2,
                                             gtk_widget_get_allocated_height(area) / 3);
    gtktest::MovePointer(at.x, at.y);
    ViewerView()->SetFocus();
    gtktest::Settle();
    // If the tool is not yet active the whole step is repeated, the command included.
    return View()->GetToolManager()->IsActiveTool(CCameraWalkTool::kId);
  });
  script.Add("tap Up", [&] {
    start = Camera().Eye;
    // Press and release are both sent before the loop is settled, so the program meets them
    // together. A walk that looked only at whether the key is down later would miss the tap.
    gtktest::Key(XK_Up, true);
    gtktest::Key(XK_Up, false);
    gtktest::Settle();
    tapped = Camera().Eye;
    // No animation after the release means that the walk has ended; otherwise the eye would drift
    // on after a tap.
    walkingAfterTap = View()->GetAnimation() != nullptr;
    return true;
  });
  script.Add("hold Up", [&] {
    heldFrom = last = Camera().Eye;
    gtktest::Key(XK_Up, true);
    return true;
  });
  script.Add("walking on", [&] {
    // Counts the turns in which the eye had moved since the last look. Turns without movement are
    // passed over and do not reset the count, as the loop may turn faster than the view walks.
    if (Camera().Eye.Distance(last) > 0.0) ++heldSteps;
    last = Camera().Eye;
    return heldSteps >= 3;
  });
  script.Add("release Up", [&] {
    gtktest::Key(XK_Up, false);
    gtktest::Settle();
    held = Camera().Eye;
    mfc::AfxGetMainWnd()->PostMessage(mfc::WM_CLOSE, 0, 0);
    return true;
  });

  EXPECT_EQ(Run((kBuild / "sample.qdx").string(), script), 0);
  ASSERT_TRUE(script.Finished());
  // One step, level, and the walk over; held, the eye went on step after
  // step (walls of the sample may shorten the steps).
  const double tap = start.Distance(tapped);
  EXPECT_GT(tap, 1e-6);
  // The allowance grows with the length of the step, with a small fixed part for rounding, so the
  // check holds whatever units or step size the sample has.
  EXPECT_NEAR(tapped.z, start.z, 1e-6 * tap + 1e-9);
  EXPECT_FALSE(walkingAfterTap);
  EXPECT_GE(heldSteps, 3);
  EXPECT_GT(heldFrom.Distance(held), 0.0);
}

// Settings files as a user may find them after a crash, a full disk or a
// hand edit: the program reaches its main window within its budget of loop
// turns every time, keeps a copy of a damaged preferences file beside it
// before anything else runs, and the next start reads what this one saved.
TEST_F(ViewerProgramTest, DamagedSettingsFilesNeitherStopNorHideFromTheStart) {
  const fs::path privateFile = dir_ / "data" / "Vellomar" / "Viewer" / "PrivatePreferences.json";
  const fs::path sharedFile = dir_ / "config" / "Vellomar" / "Viewer" / "SharedPreferences.json";
  const fs::path profile = dir_ / "config" / "Vellomar" / "Viewer.ini";
  // Seconds divided by 86400 give days since 1970; 3650 more put the reminder about ten years
  // ahead, so the requirement report does not come up during the starts.
  const int later = static_cast<int>(std::time(nullptr) / 86400) + 3650;
  // What the preset holds, as whole sections a damaged file can keep.
  const std::string shared = "{\"Common\": {\"AcceptedEULA\": true}, \"GlInitInformationDlg\": {\"RemindDay\": " +
                             std::to_string(later) + "}";
  struct Case {
    const char* name;
    fs::path file;
    std::string bytes;  // empty: a folder in the file's place
    bool badCopy;
    bool again;  // start a second time, on what the first start saved
  };
  // Only unreadable files get a copy. A count of 2147483647 is valid JSON with an absurd value, so
  // badCopy is false there, while 1e400 does not fit into a double and makes the file count as
  // damaged. The binary rows pass their length, since a string built from the literal alone would
  // end at its first zero byte.
  const Case cases[] = {
      {"a tray count of 2^31 - 1", privateFile, R"({"Workspace\\Trays": {"Count": 2147483647}})", false, true},
      {"a pane count of 2^31 - 1", privateFile,
       R"({"Workspace\\Trays": {"Count": 1}, "Workspace\\Trays\\Tray-0": {"Id": 104, "PaneCount": 2147483647}})",
       false, false},
      {"private file cut short", privateFile, R"({"Workspace\\Trays": {"Count": 1}, "Workspace\\Trays\\Tray-0": {"Na)",
       true, true},
      {"private file of binary", privateFile, std::string("\x89PNG\r\n\x1a\n\0\0\xff", 11), true, false},
      {"private folder", privateFile, "", false, false},
      {"shared file cut short", sharedFile, shared + ", \"Units\": {\"Len", true, true},
      {"shared number out of range", sharedFile, shared + ", \"Units\": {\"x\": 1e400}}", true, false},
      {"profile of binary", profile, std::string("\0\xff[MainFrame\nwp.right=\x80\x81\n", 22), true, false},
      {"profile with absurd placement", profile,
       "[MainFrame]\nwp.showCmd=2147483647\nwp.left=-2147483648\nwp.right=2147483647\nwp.top=7\nwp.bottom=-7\n", false,
       false},
      {"profile folder", profile, "", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir_ / "config");
    fs::remove_all(dir_ / "data");
    // Run after both folders are removed, so a row starts from the presets alone and not from what
    // the row before saved or damaged.
    PresetPreferences();
    if (c.bytes.empty()) {
      // The preset may have put a file here, and a folder cannot be created over a file, so it is
      // removed first.
      fs::remove(c.file);
      fs::create_directories(c.file);
    } else {
      ASSERT_TRUE(mirova::testing::WriteFile(c.file, c.bytes));
    }
    // The ending is added to the whole file name, so PrivatePreferences.json gets
    // PrivatePreferences.json.bad beside it.
    const fs::path badCopy = c.file.string() + ".bad";
    // The second start finds the folders as the first one left them. The copy from the first start
    // is still there, so the same expectation holds both times.
    for (int start = 0; start < (c.again ? 2 : 1); ++start) {
      SCOPED_TRACE(start == 0 ? "first start" : "next start");
      LoopScript script;
      int frames = 0;
      bool copiedBeforeTheWindow = false;
      script.Add("main window", [&] {
        mfc::CWnd* main = mfc::AfxGetMainWnd();
        if (main == nullptr || !main->IsWindowVisible() || !FreshFullFrame(frames)) return false;
        // Looked for while the program is still running and before the close is posted, so a copy
        // made only at shut-down would not count.
        copiedBeforeTheWindow = fs::exists(badCopy);
        main->PostMessage(mfc::WM_CLOSE, 0, 0);
        return true;
      });
      EXPECT_EQ(Run((kBuild / "second.qdx").string(), script), 0);
      ASSERT_TRUE(script.Finished());
      EXPECT_EQ(copiedBeforeTheWindow, c.badCopy);
      if (c.badCopy) {
        // ReadFile gives an optional, and an empty one is not equal to any text, so a missing copy
        // fails here as well as an altered one.
        EXPECT_EQ(mirova::testing::ReadFile(badCopy), c.bytes) << "the damaged file, as it was";
      }
    }
    if (c.again) {
      // The next start found a sound file: what was saved reads as JSON.
      const auto saved = mirova::testing::RunPython(
          "import json, sys\nprint(type(json.load(open(sys.stdin.read()))).__name__)\n", c.file.string());
      EXPECT_EQ(saved.value_or("python failed"), "dict\n");
    }
  }
}

// A file the reader refuses, of each kind a user meets: the message is
// shown once, and the open model, its picture, its path and the window's
// title stay as they were.
TEST_F(ViewerProgramTest, ARefusedFileLeavesTheOpenModelItsPictureAndItsTitleAsTheyWere) {
  const std::optional<std::string> sample = mirova::testing::ReadFile(kBuild / "sample.qdx");
  ASSERT_TRUE(sample.has_value());
  // Makes sure that the cuts at 40 and at 3000 bytes, and the one 30 bytes before the end, really
  // shorten the file and differ from one another.
  ASSERT_GT(sample->size(), 4000u);
  // The sample's container without its model part, written again by Python's zipfile.
  const fs::path noBody = dir_ / "no-model-part.qdx";
  // The archive begins at the first PK signature. What stands in front of it is copied unchanged
  // and the entries are written anew without model.dat, so the container itself stays well formed
  // and the reader fails on the missing part. "written" is printed last, so its absence shows that
  // an earlier line failed.
  const std::string python = "import io, zipfile\ndata = open('" + (kBuild / "sample.qdx").string() +
                             "', 'rb').read()\nat = data.find(b'PK\\x03\\x04')\nassert at >= 0\n"
                             "source = zipfile.ZipFile(io.BytesIO(data[at:]))\nout = io.BytesIO()\n"
                             "with zipfile.ZipFile(out, 'w') as target:\n"
                             "    for info in source.infolist():\n"
                             "        if info.filename != 'model.dat':\n"
                             "            target.writestr(info, source.read(info))\n"
                             "open('" + noBody.string() + "', 'wb').write(data[:at] + out.getvalue())\nprint('written')\n";
  const std::optional<std::string> made = mirova::testing::RunPython(python);
  ASSERT_TRUE(made.has_value() && made->find("written") != std::string::npos) << made.value_or("python failed");
  struct Bad {
    const char* name;
    std::string bytes;
  };
  const Bad bads[] = {
      {"empty", ""},
      {"text", "just some words\n"},
      {"cut in the header", sample->substr(0, 40)},
      {"cut at 3000 bytes", sample->substr(0, 3000)},
      {"cut before its end", sample->substr(0, sample->size() - 30)},
  };
  std::vector<fs::path> files;
  for (const Bad& bad : bads) {
    files.push_back(dir_ / (std::string(bad.name) + ".qdx"));
    ASSERT_TRUE(mirova::testing::WriteFile(files.back(), bad.bytes));
  }
  files.push_back(noBody);
  // Any of the three will do, since which one a cut file gets depends on how far the reader came.
  // What counts is that the user is told once, and in one of these words.
  const std::set<std::string> partMessages = {"This does not appear to be a Vellomar model!", "Unexpected file format.",
                                              "This model failed file integrity checks and cannot be opened."};

  LoopScript script;
  int frames = 0;
  std::string before;
  std::string title;
  std::string path;
  const CVellomarModel* model = nullptr;
  script.Add("window shown", [&] { return Shown(frames); });
  // Everything a refusal might disturb is recorded once, before the first bad file, and each later
  // step compares with it. Damage that builds up over several refusals therefore shows as well.
  script.Add("the model as it is", [&] {
    before = Render("before");
    title = mfc::AfxGetMainWnd()->GetWindowText().ToUtf8();
    path = Document()->GetPathName().ToUtf8();
    model = View()->GetModel();
    return true;
  });
  for (size_t i = 0; i < files.size(); ++i) {
    script.Add("open " + files[i].filename().string(), [&, i] {
      // The recorder lives only as long as this step, so the real service must be back in place
      // before the step returns.
      RecordingBoxes boxes;
      mirova::gtk::GtkTestHooks::QueueFileDialogAnswer(files[i].string());
      mfc::IMessageBoxService* real = mfc::AfxSetMessageBoxService(&boxes);
      static_cast<CViewerApp*>(mfc::AfxGetApp())->OnFileOpen();
      mfc::AfxSetMessageBoxService(real);
      SCOPED_TRACE(files[i].filename().string());
      EXPECT_EQ(boxes.texts.size(), 1u);
      for (const std::string& text : boxes.texts) EXPECT_EQ(partMessages.count(text), 1u) << text;
      EXPECT_EQ(Document()->GetPathName().ToUtf8(), path);
      EXPECT_EQ(mfc::AfxGetMainWnd()->GetWindowText().ToUtf8(), title);
      // The view and the document each hold on to the model, and both are asked: a refusal that
      // swapped only one of them would leave the window showing something the document no longer
      // has.
      EXPECT_EQ(View()->GetModel(), model);
      EXPECT_EQ(&static_cast<CViewerDoc*>(Document())->GetModel(), model);
      EXPECT_EQ(model->GetPageList()->Count(), 2);
      EXPECT_EQ(Frame()->GetPageTabs().GetItemCount(), 2);
      EXPECT_TRUE(SameFile(before, Render("after-" + std::to_string(i)))) << "the view shows the model it showed";
      return true;
    });
  }
  script.Add("close", [&] {
    mfc::AfxGetMainWnd()->PostMessage(mfc::WM_CLOSE, 0, 0);
    return true;
  });
  EXPECT_EQ(Run((kBuild / "sample.qdx").string(), script), 0);
  EXPECT_TRUE(script.Finished());
}

// Three models opened, the program started again: the File menu lists them
// newest first; one that is gone is dropped when chosen; Exit from the menu
// ends the program as the close button does, writing what it keeps.
TEST_F(ViewerProgramTest, RecentFilesOutliveARestartAndExitWritesTheSettings) {
  // A copy in the test's own folder, because this model is deleted later on and second.qdx is
  // shared with other tests.
  const fs::path third = dir_ / "third.qdx";
  fs::copy_file(kBuild / "second.qdx", third);
  {
    LoopScript script;
    int frames = 0;
    script.Add("window shown", [&] { return Shown(frames); });
    for (const fs::path& model : {kBuild / "second.qdx", third})
      script.Add("open " + model.filename().string(), [&, model] {
        mirova::gtk::GtkTestHooks::QueueFileDialogAnswer(model.string());
        static_cast<CViewerApp*>(mfc::AfxGetApp())->OnFileOpen();
        return Document()->GetPathName().ToUtf8() == model.string();
      });
    script.Add("the menu lists them", [&] {
      const std::vector<std::string> entries = RecentFileEntries();
      // The sample named at the start counts as well as the two opened from the dialog, which
      // makes three.
      EXPECT_EQ(entries.size(), 3u);
      return true;
    });
    script.Add("close", [&] {
      mfc::AfxGetMainWnd()->PostMessage(mfc::WM_CLOSE, 0, 0);
      return true;
    });
    ASSERT_EQ(Run((kBuild / "sample.qdx").string(), script), 0);
    ASSERT_TRUE(script.Finished());
  }
  const std::string traysBefore =
      mirova::testing::ReadFile(dir_ / "data" / "Vellomar" / "Viewer" / "PrivatePreferences.json").value_or("");
  // With the file gone, the trays found at the end can only have been written by the second run,
  // the one that leaves through Exit.
  fs::remove(dir_ / "data" / "Vellomar" / "Viewer" / "PrivatePreferences.json");

  LoopScript script;
  int frames = 0;
  std::vector<std::string> listed;
  std::vector<std::string> afterGone;
  std::string pathAfterGone = "?";
  script.Add("window shown", [&] { return Shown(frames); });
  script.Add("the File menu opens", [&] {
    listed = RecentFileEntries();
    return true;
  });
  RecordingBoxes boxes;
  script.Add("the newest, which is gone, is chosen", [&] {
    // Deleted only now, after the menu has listed it, so that the entry exists and the file does
    // not.
    fs::remove(third);
    mfc::IMessageBoxService* realBoxes = mfc::AfxSetMessageBoxService(&boxes);
    // The first entry is the newest, third.qdx. The message is sent and not posted, so the box has
    // been shown and the list updated when the next lines read them.
    Frame()->SendMessage(mfc::WM_COMMAND, mfc::ID_FILE_MRU_FILE1, 0);
    mfc::AfxSetMessageBoxService(realBoxes);
    afterGone = RecentFileEntries();
    pathAfterGone = Document()->GetPathName().ToUtf8();
    return true;
  });
  script.Add("Exit", [&] {
    // As the menu item sends it.
    Frame()->SendMessage(mfc::WM_COMMAND, mfc::ID_APP_EXIT, 0);
    return true;
  });
  // No model is named this time, so the document starts empty. That is why the path after the
  // failed choice is expected to be empty.
  EXPECT_EQ(RunWith({}, script), 0);
  ASSERT_TRUE(script.Finished());

  auto endsWith = [](const std::string& text, const std::string& end) {
    // The sizes are compared first, because subtracting a longer end from a shorter text would
    // wrap around to a huge position.
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
  };
  ASSERT_EQ(listed.size(), 3u);
  // An entry reads as its place counted from 0, the shortcut counted from 1, and then the name: "0
  // &1 " starts the newest. The checks leave open how the path is shortened in between.
  EXPECT_TRUE(listed[0].rfind("0 &1 ", 0) == 0 && endsWith(listed[0], "third.qdx")) << listed[0];
  EXPECT_TRUE(listed[1].rfind("1 &2 ", 0) == 0 && endsWith(listed[1], "second.qdx")) << listed[1];
  EXPECT_TRUE(listed[2].rfind("2 &3 ", 0) == 0 && endsWith(listed[2], "sample.qdx")) << listed[2];
  ASSERT_EQ(afterGone.size(), 2u);
  EXPECT_TRUE(endsWith(afterGone[0], "second.qdx")) << afterGone[0];
  EXPECT_TRUE(endsWith(afterGone[1], "sample.qdx")) << afterGone[1];
  EXPECT_EQ(pathAfterGone, "");
  EXPECT_EQ(boxes.texts, std::vector<std::string>{"Vellomar could not open " + third.string() + ".\n\nIt does not exist."});

  // Exit wrote what a close writes: the list, the placement, the toolbars and the trays.
  const std::string recent = ProfileSection("Recent File List");
  // With third.qdx dropped, second.qdx has moved up, so it must be File1 in what Exit wrote.
  EXPECT_NE(recent.find("File1=" + (kBuild / "second.qdx").string()), std::string::npos) << recent;
  EXPECT_NE(ProfileSection("MainFrame").find("wp.right="), std::string::npos);
  EXPECT_NE(ProfileSection("Toolbars-ToolBar-362").find("Visible=1"), std::string::npos);
  const std::optional<std::string> trays =
      mirova::testing::ReadFile(dir_ / "data" / "Vellomar" / "Viewer" / "PrivatePreferences.json");
  ASSERT_TRUE(trays.has_value());
  EXPECT_NE(trays->find("Workspace\\\\Trays"), std::string::npos) << *trays;
  EXPECT_NE(traysBefore.find("Workspace\\\\Trays"), std::string::npos);
}

// However often the program starts and closes, the window comes back where
// and as large as it was: the placement it writes is the one it read.
TEST_F(ViewerProgramTest, FiveStartsAndClosesKeepThePlacementToTheByte) {
  std::vector<std::string> placements;
  std::vector<mfc::CSize> sizes;
  for (int cycle = 0; cycle < 5; ++cycle) {
    LoopScript script;
    int frames = 0;
    script.Add("window shown", [&] { return Shown(frames); });
    script.Add("close", [&] {
      // Asked while the window still exists; after Run there is none to measure.
      sizes.push_back(ServerSize());
      mfc::AfxGetMainWnd()->PostMessage(mfc::WM_CLOSE, 0, 0);
      return true;
    });
    ASSERT_EQ(Run((kBuild / "sample.qdx").string(), script), 0);
    ASSERT_TRUE(script.Finished());
    // Read after Run has returned, as the placement is written on the way out.
    placements.push_back(ProfileSection("MainFrame"));
  }
  for (int cycle = 0; cycle < 5; ++cycle) {
    SCOPED_TRACE(cycle);
    // Compared with the first and not with the one before, so a drift of a single pixel per start
    // cannot hide.
    EXPECT_EQ(placements[static_cast<size_t>(cycle)], placements[0]);
    EXPECT_EQ(sizes[static_cast<size_t>(cycle)], mfc::CSize(1024, 768));
  }
  EXPECT_NE(placements[0].find("wp.right=1024\n"), std::string::npos) << placements[0];
  EXPECT_NE(placements[0].find("wp.bottom=768\n"), std::string::npos) << placements[0];
}

// A new tray and the print preview make room inside the window, never
// around it; the window can be made smaller than it is, and laid out again
// at its new size it keeps the scene tabs and the status bar in view.
TEST_F(ViewerProgramTest, TheWindowKeepsItsSizeForTraysAndThePreviewAndLaysItselfOutWhenSmaller) {
  LoopScript script;
  int frames = 0;
  mfc::CSize start;
  mfc::CSize afterTray;
  mfc::CSize inPreview;
  mfc::CSize afterPreview;
  XSizeHints hints{};
  long supplied = 0;
  bool previewShown = false;
  script.Add("window shown", [&] { return Shown(frames); });
  script.Add("size at the start", [&] {
    gtktest::Settle();
    start = ServerSize();
    return true;
  });
  script.Add("Window > New Tray", [&] {
    // The dialog runs inside the command below, so its answers are queued ahead of it: tick
    // Display Settings, then press Add.
    mirova::gtk::GtkTestHooks::DialogAnswer answer;
    answer.dialogId = mirova::viewer::CNewTrayDialog::kTemplateId;
    answer.actions.push_back({mirova::gtk::GtkTestHooks::ControlAction::kCheck,
                              mirova::viewer::CNewTrayDialog::kDisplaySettings, {}, 1});
    answer.press = mirova::viewer::CNewTrayDialog::kAdd;
    mirova::gtk::GtkTestHooks::QueueDialogAnswer(answer);
    Frame()->SendMessage(mfc::WM_COMMAND, 10634, 0);
    return true;
  });
  script.Add("the tray is there", [&] {
    gtktest::Settle();
    // One tray is there from the start, so two means that the new one was added. The full frame
    // shows that the view has taken its new size too.
    if (Frame()->GetTrayManager().GetTrayCount() != 2 || !FreshFullFrame(frames)) return false;
    afterTray = ServerSize();
    return true;
  });
  script.Add("File > Print Preview", [&] {
    // The print dialog that comes first is answered with its Print button.
    g_timeout_add(20, [](gpointer) -> gboolean {
      GtkWidget* dialog = nullptr;
      GList* tops = gtk_window_list_toplevels();
      for (GList* at = tops; at != nullptr && dialog == nullptr; at = at->next)
        if (GTK_IS_DIALOG(at->data) && gtk_widget_get_mapped(GTK_WIDGET(at->data))) dialog = GTK_WIDGET(at->data);
      // GTK hands over the list but not the widgets in it, so only the list is freed.
      g_list_free(tops);
      if (dialog == nullptr) return G_SOURCE_CONTINUE;
      gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
      return G_SOURCE_REMOVE;
    }, nullptr);
    Frame()->SendMessage(mfc::WM_COMMAND, 57609, 0);
    return true;
  });
  script.Add("in the preview", [&] {
    gtktest::Settle();
    // In the preview the frame's active view is a different one, so the cast to the viewer's view
    // gives null; the step after the preview waits for the cast to succeed again.
    previewShown = dynamic_cast<CViewerView*>(Frame()->GetActiveView()) == nullptr;
    inPreview = ServerSize();
    Frame()->SendMessage(mfc::WM_COMMAND, mfc::AFX_ID_PREVIEW_CLOSE, 0);
    return true;
  });
  script.Add("after the preview", [&] {
    gtktest::Settle();
    if (dynamic_cast<CViewerView*>(Frame()->GetActiveView()) == nullptr) return false;
    afterPreview = ServerSize();
    return true;
  });
  script.Add("size hints", [&] {
    GtkWidget* top = Toplevel();
    XGetWMNormalHints(gtktest::XDisplay(), GDK_WINDOW_XID(gtk_widget_get_window(top)), &hints, &supplied);
    gtk_window_resize(GTK_WINDOW(top), 800, 600);
    return true;
  });
  script.Add("laid out at 800 x 600", [&] {
    gtktest::Settle();
    // The resize is a request that the window manager and the server answer later, so the step
    // waits until the server reports the new size.
    if (ServerSize() != mfc::CSize(800, 600)) return false;
    mfc::CRect client;
    Frame()->GetClientRect(&client);
    // The server's size comes first and the frame's layout follows. A client area as high as the
    // whole window is still the old one, since the menu takes its share of the 600.
    if (client.Height() >= 600) return false;
    mfc::CRect status, tabs, view;
    Frame()->GetStatusBar().GetWindowRect(&status);
    Frame()->GetPageTabs().GetWindowRect(&tabs);
    ViewerView()->GetClientRect(&view);
    mfc::CPoint origin(0, 0);
    Frame()->ClientToScreen(&origin);
    // GetClientRect starts at 0,0 while the bars report screen coordinates, so the client area is
    // moved to its place on the screen before they are compared.
    const mfc::CRect area(origin.x, origin.y, origin.x + client.Width(), origin.y + client.Height());
    EXPECT_TRUE(Frame()->GetStatusBar().IsWindowVisible());
    EXPECT_TRUE(Frame()->GetPageTabs().IsWindowVisible());
    EXPECT_EQ(status.bottom, area.bottom);
    EXPECT_GE(status.top, area.top);
    EXPECT_EQ(tabs.bottom, status.top) << "the scene tabs lie below the view, over the status bar";
    EXPECT_GT(tabs.top, area.top);
    EXPECT_GT(view.Height(), 0);
    mfc::AfxGetMainWnd()->PostMessage(mfc::WM_CLOSE, 0, 0);
    return true;
  });
  EXPECT_EQ(Run((kBuild / "sample.qdx").string(), script), 0);
  ASSERT_TRUE(script.Finished());
  EXPECT_EQ(start, mfc::CSize(1024, 768));
  EXPECT_EQ(afterTray, start);
  EXPECT_TRUE(previewShown);
  EXPECT_EQ(inPreview, start);
  EXPECT_EQ(afterPreview, start);
  // The smallest size in the hints means something only if the flag says it was supplied, so this
  // is asserted before the two numbers are read.
  ASSERT_NE(supplied & PMinSize, 0);
  EXPECT_LT(hints.min_width, 800);
  EXPECT_LT(hints.min_height, 600);
}

// A tray pinned to auto-hide by its caption's button, slid out from its tab at
// the window's edge and sent back in by a click into the view; floated by
// its float button into a window of its own and docked again by the same
// button; the place it was left in is its place at the next start. GTK
// warns of nothing on the way.
TEST_F(ViewerProgramTest, ATrayPinsSlidesOutGoesInAtAClickFloatsDocksAndKeepsItsPlace) {
  unsigned warnings = 0;
  const std::vector<const char*> domains = {"Gtk", "Gdk", "GLib-GObject"};
  std::vector<guint> handlers;
  // The handler ids are kept in the order of the domains, as GLib needs both to remove one. The
  // handlers write into warnings and so must be removed before it goes, which is done at the end
  // of the test.
  for (const char* domain : domains)
    handlers.push_back(g_log_set_handler(
        domain, GLogLevelFlags(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING),
        [](const gchar*, GLogLevelFlags, const gchar* message, gpointer count) {
          ++*static_cast<unsigned*>(count);
          std::fprintf(stderr, "GTK says: %s\n", message);
        },
        &warnings));
  // Fetched anew at each use: the second run has a frame and trays of its own, and a pointer kept
  // from the first would lead to a tray that is gone.
  auto tray = [] { return Frame()->GetTrayManager().GetTray(0); };
  auto host = [] { return &mirova::gtk::GtkBackend::Instance()->Panes(); };
  auto mapped = [](GtkWidget* widget) { return widget != nullptr && gtk_widget_get_mapped(widget); };
  bool suspendedWhileOut = false;
  bool slidOutAfterTab = false;
  bool inAfterClick = false;
  bool floatedAlone = false;
  bool dockedAgain = false;
  {
    LoopScript script;
    int frames = 0;
    script.Add("window shown", [&] { return Shown(frames); });
    script.Add("the pin in the tray's caption", [&] {
      GtkWidget* pin = host()->GetAutoHideButton(tray());
      if (!mapped(pin)) return false;
      gtk_button_clicked(GTK_BUTTON(pin));
      return true;
    });
    script.Add("its tab at the edge, hovered", [&] {
      gtktest::Settle();
      GtkWidget* edge = host()->GetEdgeButton(tray());
      // A button that has just been made is still without a useful size; its middle would not be a
      // place the pointer can hit.
      if (!tray()->IsAutoHideMode() || !mapped(edge) || gtk_widget_get_allocated_height(edge) < 4) return false;
      const mfc::CPoint at = gtktest::OnScreen(edge, gtk_widget_get_allocated_width(edge) / 2,
                                               gtk_widget_get_allocated_height(edge) / 2);
      // The pointer first goes 200 pixels to the left, so that it really enters the button
      // afterwards. Had it rested there already, no crossing would be reported and the tray would
      // stay in.
      gtktest::MovePointer(at.x - 200, at.y);
      gtktest::Settle();
      gtktest::MovePointer(at.x, at.y);
      return true;
    });
    script.Add("slid out", [&] {
      if (tray()->GetSlide() == mfc::PaneSlide::kSliding) suspendedWhileOut = true;
      if (tray()->GetSlide() != mfc::PaneSlide::kOut) return false;
      slidOutAfterTab = tray()->IsWindowVisible();
      return true;
    }, 1000);
    script.Add("a click into the view", [&] {
      GtkWidget* area = ViewerView()->GetGLViewHost()->GetDrawingArea();
      gtktest::Click(gtktest::OnScreen(area, 20, gtk_widget_get_allocated_height(area) / 2));
      return true;
    });
    script.Add("slid in", [&] {
      if (tray()->GetSlide() != mfc::PaneSlide::kIn) return false;
      // Once the tray is in, the view must be drawing again; a suspension left over from the slide
      // would freeze its picture.
      inAfterClick = !ViewerView()->IsDrawingSuspended();
      return true;
    }, 1000);
    script.Add("unpinned, then floated by its button", [&] {
      // Unpinned first, since a tray on auto-hide has to be docked again before it can be floated.
      gtk_button_clicked(GTK_BUTTON(host()->GetAutoHideButton(tray())));
      gtk_button_clicked(GTK_BUTTON(host()->GetFloatButton(tray())));
      return true;
    });
    script.Add("in a window of its own", [&] {
      gtktest::Settle();
      GtkWidget* window = host()->GetFloatingWindow(tray());
      if (!tray()->IsFloating() || !mapped(window)) return false;
      // Two things make it a window of its own: it is a utility window to the window manager, and
      // the tray's box has it as its top-level, so the contents have moved there and not just an
      // empty shell.
      floatedAlone = gtk_window_get_type_hint(GTK_WINDOW(window)) == GDK_WINDOW_TYPE_HINT_UTILITY &&
                     gtk_widget_get_toplevel(host()->GetPaneBox(tray())) == window;
      return true;
    }, 1000);
    script.Add("docked by the same button", [&] {
      gtk_button_clicked(GTK_BUTTON(host()->GetFloatButton(tray())));
      gtktest::Settle();
      // The floating window must be gone as well; a docked tray that left it behind would show an
      // empty window.
      dockedAgain = tray()->IsDocked() && host()->GetFloatingWindow(tray()) == nullptr;
      return true;
    });
    script.Add("pinned again, and closed", [&] {
      // Left pinned and not docked, because docked is how the first start found it and would not
      // show whether the place was restored.
      gtk_button_clicked(GTK_BUTTON(host()->GetAutoHideButton(tray())));
      mfc::AfxGetMainWnd()->PostMessage(mfc::WM_CLOSE, 0, 0);
      return true;
    });
    ASSERT_EQ(Run((kBuild / "sample.qdx").string(), script), 0);
    ASSERT_TRUE(script.Finished());
  }
  EXPECT_TRUE(suspendedWhileOut || slidOutAfterTab);
  EXPECT_TRUE(slidOutAfterTab);
  EXPECT_TRUE(inAfterClick);
  EXPECT_TRUE(floatedAlone);
  EXPECT_TRUE(dockedAgain);
  bool pinnedAtStart = false;
  {
    LoopScript script;
    int frames = 0;
    script.Add("window shown", [&] { return Shown(frames); });
    script.Add("as it was left", [&] {
      pinnedAtStart = tray()->IsAutoHideMode() && tray()->GetSlide() == mfc::PaneSlide::kIn &&
                      host()->GetEdgeButton(tray()) != nullptr;
      mfc::AfxGetMainWnd()->PostMessage(mfc::WM_CLOSE, 0, 0);
      return true;
    });
    ASSERT_EQ(Run((kBuild / "sample.qdx").string(), script), 0);
    ASSERT_TRUE(script.Finished());
  }
  EXPECT_TRUE(pinnedAtStart);
  for (size_t i = 0; i < handlers.size(); ++i)
    g_log_remove_handler(domains[i], handlers[i]);
  EXPECT_EQ(warnings, 0u);
}

// Toolbars hidden or shown stay so at the next start.
TEST_F(ViewerProgramTest, ToolbarsShownAndHiddenStaySoAfterARestart) {
  // One digit per toolbar in the order of the ids, so a state can be compared as a single text:
  // "11110" has the first four visible and the last hidden.
  auto state = [] {
    std::string shown;
    for (uint32_t id : {303u, 360u, 355u, 362u, 103u})
      shown += Frame()->GetToolbar(id).IsWindowVisible() ? "1" : "0";
    return shown;
  };
  std::string first, changed, again;
  {
    LoopScript script;
    int frames = 0;
    script.Add("window shown", [&] { return Shown(frames); });
    script.Add("hide Views, show Shadows", [&] {
      first = state();
      // Both commands switch between shown and hidden, so Views goes and Shadows comes: "11110"
      // turns into "11101", with the other three untouched.
      Frame()->SendMessage(mfc::WM_COMMAND, 10537, 0);
      Frame()->SendMessage(mfc::WM_COMMAND, 10546, 0);
      changed = state();
      mfc::AfxGetMainWnd()->PostMessage(mfc::WM_CLOSE, 0, 0);
      return true;
    });
    ASSERT_EQ(Run((kBuild / "sample.qdx").string(), script), 0);
    ASSERT_TRUE(script.Finished());
  }
  LoopScript script;
  int frames = 0;
  script.Add("window shown", [&] { return Shown(frames); });
  script.Add("as they were left", [&] {
    again = state();
    mfc::AfxGetMainWnd()->PostMessage(mfc::WM_CLOSE, 0, 0);
    return true;
  });
  ASSERT_EQ(Run((kBuild / "sample.qdx").string(), script), 0);
  ASSERT_TRUE(script.Finished());
  EXPECT_EQ(first, "11110") << "Standard, Camera, Styles, Views shown; Shadows hidden";
  EXPECT_EQ(changed, "11101");
  EXPECT_EQ(again, changed);
}

// The toolbar buttons of the main window that take a click, once brought up
// to date with the commands as the loop's idle time does.
int SensitiveToolButtons() {
  int count = 0;
  mfc::CWnd* main = mfc::AfxGetMainWnd();
  GtkWidget* top = main != nullptr ? mirova::gtk::GtkBackend::Instance()->GetToplevelWidget(main->m_hWnd) : nullptr;
  if (top == nullptr) return 0;
  // Runs before the count, as the buttons otherwise still show the state of the last idle time.
  mirova::gtk::GtkBackend::Instance()->RunIdleUpdaters();
  std::vector<GtkWidget*> stack{top};
  while (!stack.empty()) {
    GtkWidget* widget = stack.back();
    stack.pop_back();
    // Sensitivity includes that of the parents, so disabling a whole toolbar takes its buttons out
    // of the count. Buttons on hidden toolbars are not mapped and do not count either.
    if (GTK_IS_TOOL_BUTTON(widget) && gtk_widget_is_sensitive(widget) && gtk_widget_get_mapped(widget)) ++count;
    if (GTK_IS_CONTAINER(widget)) {
      GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
      for (GList* at = children; at != nullptr; at = at->next) stack.push_back(GTK_WIDGET(at->data));
      // The children are returned in a new list, which is freed here; the widgets stay with their
      // container.
      g_list_free(children);
    }
  }
  return count;
}

// Asks pdfinfo and reads the number behind "Pages:", where atoi skips the blanks. pages is -1 when
// the file is missing or has no such line, as with one that is still being written, so the
// function can be asked again each turn until the PDF is complete. The path is quoted because the
// names contain spaces.
bool PdfPages(const fs::path& pdf, int& pages) {
  pages = -1;
  if (!fs::exists(pdf)) return false;
  std::string out;
  if (FILE* pipe = popen(("pdfinfo '" + pdf.string() + "' 2>/dev/null").c_str(), "r")) {
    char buffer[512];
    while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
    pclose(pipe);
  }
  const size_t at = out.find("Pages:");
  if (at != std::string::npos) pages = std::atoi(out.c_str() + at + 6);
  return pages > 0;
}

// Printing as CI's machines meet it, without a print server: the print
// dialog's file printer writes the PDF; a file that cannot be written and a
// cancel each end with the toolbars back; the preview shows the sheets with
// no printer and its Print button prints; the window then closes.
TEST_F(ViewerProgramTest, PrintsToAFileFailsOrCancelsPreviewsAndCloses) {
  // Without pdfinfo no PDF would ever be found complete and the script would wait in vain, so the
  // test is skipped.
  if (std::system("command -v pdfinfo >/dev/null 2>&1") != 0) GTEST_SKIP() << "needs poppler-utils";
  LoopScript script;
  int frames = 0;
  int sensitive = 0;
  mfc::CRect frameRect;
  RecordingBoxes boxes;
  mfc::IMessageBoxService* realBoxes = nullptr;
  const fs::path printed = dir_ / "sample print.pdf";
  const fs::path fromPreview = dir_ / "from preview.pdf";
  // Posted, so the step that gives the command returns first and printing starts from the
  // program's loop, with the script free to go on and watch it.
  auto command = [](uint32_t id) { mfc::AfxGetMainWnd()->PostMessage(mfc::WM_COMMAND, id, 0); };
  auto toolbarsBack = [&] { return ViewerView() != nullptr && SensitiveToolButtons() == sensitive; };
  bool ownOptions = false;
  std::vector<std::string> afterEach;

  script.Add("first full-detail frame", [&] { return mfc::AfxGetMainWnd() != nullptr && FreshFullFrame(frames); });
  script.Add("the toolbars at rest", [&] {
    realBoxes = mfc::AfxSetMessageBoxService(&boxes);
    // The count at rest is the measure for every later "toolbars back". At least one button must
    // take a click, or a program with all of them disabled would pass.
    sensitive = SensitiveToolButtons();
    CVellomarModel* model = View()->GetModel();
    ownOptions = CPrintOptions::GetCurrent() != nullptr && model != nullptr && model->GetOptionsManager() != nullptr &&
                 model->GetOptionsManager()->GetProvider(u"PrintOptions") == CPrintOptions::GetCurrent();
    return sensitive > 0;
  });
  script.Add("Print to a file", [&] {
    mirova::gtk::GtkTestHooks::QueuePrintDialogAnswer(printed.string());
    command(57607);
    return true;
  });
  script.Add("the PDF written", [&] {
    int pages = 0;
    return PdfPages(printed, pages);
  });
  script.Add("the toolbars back after the print", toolbarsBack);
  script.Add("Print to a folder that is not there", [&] {
    mirova::gtk::GtkTestHooks::QueuePrintDialogAnswer((dir_ / "missing" / "x.pdf").string());
    command(57607);
    return true;
  });
  // Waits for both: the box may be up while the print job is still being wound up and the toolbars
  // are disabled.
  script.Add("the failure told", [&] { return !boxes.texts.empty() && toolbarsBack(); });
  script.Add("Print cancelled", [&] {
    // Kept here, before the cancel, so the text is surely that of the failed print.
    afterEach.push_back(boxes.texts.back());
    mirova::gtk::GtkTestHooks::QueuePrintDialogAnswer("");
    command(57607);
    return true;
  });
  script.Add("back after the cancel", [&] { return toolbarsBack(); });
  script.Add("Print Preview", [&] {
    command(57609);
    return true;
  });
  script.Add("the first sheet previewed", [&] {
    auto* frame = dynamic_cast<mfc::CFrameWnd*>(mfc::AfxGetMainWnd());
    auto* preview = frame != nullptr ? dynamic_cast<mfc::CPreviewView*>(frame->GetActiveView()) : nullptr;
    // Exactly sheet 1 has been drawn. That the preview is the active view does not mean it has
    // painted anything yet.
    return preview != nullptr && preview->DrawnPages() == std::vector<uint32_t>{1};
  });
  script.Add("Print from the preview", [&] {
    mirova::gtk::GtkTestHooks::QueuePrintDialogAnswer(fromPreview.string());
    auto* frame = dynamic_cast<mfc::CFrameWnd*>(mfc::AfxGetMainWnd());
    // Sent to the preview and not to the main window, as its Print button belongs to the preview.
    frame->GetActiveView()->PostMessage(mfc::WM_COMMAND, mfc::AFX_ID_PREVIEW_PRINT, 0);
    return true;
  });
  script.Add("the preview's PDF written", [&] {
    int pages = 0;
    return PdfPages(fromPreview, pages);
  });
  script.Add("the toolbars back after the preview's print", toolbarsBack);
  script.Add("Print Preview again", [&] {
    // Taken again just before the second preview, so what is compared later is the effect of
    // opening and closing it alone.
    mfc::AfxGetMainWnd()->GetWindowRect(&frameRect);
    command(57609);
    return true;
  });
  script.Add("previewed again", [&] {
    auto* frame = dynamic_cast<mfc::CFrameWnd*>(mfc::AfxGetMainWnd());
    auto* preview = frame != nullptr ? dynamic_cast<mfc::CPreviewView*>(frame->GetActiveView()) : nullptr;
    if (preview == nullptr || preview->DrawnPages().empty()) return false;
    preview->PostMessage(mfc::WM_COMMAND, mfc::AFX_ID_PREVIEW_CLOSE, 0);
    return true;
  });
  script.Add("the frame as it was", [&] {
    mfc::CRect now;
    mfc::AfxGetMainWnd()->GetWindowRect(&now);
    return now == frameRect && ViewerView() != nullptr && toolbarsBack();
  });
  script.Add("close", [&] {
    mfc::AfxSetMessageBoxService(realBoxes);
    mfc::AfxGetMainWnd()->PostMessage(mfc::WM_CLOSE, 0, 0);
    return true;
  });

  EXPECT_EQ(Run((kBuild / "sample.qdx").string(), script), 0);
  mirova::gtk::GtkTestHooks::Clear();
  ASSERT_TRUE(script.Finished());
  EXPECT_TRUE(ownOptions) << "the model carries its own print options";
  int pages = 0;
  EXPECT_TRUE(PdfPages(printed, pages));
  EXPECT_EQ(pages, 1);
  EXPECT_TRUE(PdfPages(fromPreview, pages));
  EXPECT_EQ(pages, 1);
  ASSERT_EQ(afterEach.size(), 1u);
  EXPECT_EQ(afterEach[0].rfind("Could not start print job.", 0), 0u) << afterEach[0];
  // The recorder was in place from before the first print until the close, so one text means that
  // the failed print was the only thing told.
  EXPECT_EQ(boxes.texts.size(), 1u) << "a cancel and a preview tell nothing";
}

}  // namespace

namespace {

// Each dialog of the program's template table as the template lays it out,
// in a window of its own (a page or panel inside a plain top-level window),
// once shown; what LayoutProblems finds, each line headed by the template's
// id.
std::vector<std::string> TemplateLayoutProblems() {
  std::vector<std::string> problems;
  mirova::gtk::GtkBackend& backend = *mirova::gtk::GtkBackend::Instance();
  for (uint32_t id : mfc::DialogTemplates::Ids()) {
    const mfc::DialogTemplate* layout = mfc::DialogTemplates::Find(id);
    // A template with the child style cannot stand alone on the desktop, so it gets a plain window
    // as its parent. The others are made without one.
    const bool child = (layout->style & mfc::WS_CHILD) != 0;
    mfc::CWnd host;
    if (child && !host.CreateEx(0, u"Host", mfc::WS_OVERLAPPEDWINDOW, mfc::CRect(40, 40, 900, 900), nullptr, 0)) {
      // Noted as a problem and passed over, so one template that cannot be made neither ends the
      // walk nor goes unnoticed.
      problems.push_back(std::to_string(id) + ": no window for the page");
      continue;
    }
    mfc::CDialog dialog;
    if (!dialog.Create(id, child ? &host : nullptr)) {
      problems.push_back(std::to_string(id) + ": not made");
      continue;
    }
    dialog.ShowWindow(mfc::SW_SHOW);
    if (child) host.ShowWindow(mfc::SW_SHOW);
    GtkWidget* body = backend.GetClientWidget(dialog.m_hWnd);
    // Until the dialog can be drawn its controls have no final sizes, and a layout measured
    // earlier would report problems that are not on the screen.
    gtktest::PumpUntil([&] { return body != nullptr && gtk_widget_is_drawable(body) != FALSE; });
    gtktest::Settle();
    for (const std::string& problem : mirova::viewer::testing::LayoutProblems(dialog, backend, layout))
      problems.push_back(std::to_string(id) + ": " + problem);
    // The dialog goes before its host, since destroying the parent first would take the child with
    // it.
    dialog.DestroyWindow();
    if (child) host.DestroyWindow();
  }
  return problems;
}

}  // namespace

// Every dialog and page the program has, at the default font and at one and
// a half times its size: no text cut, no control over another.
TEST_F(ViewerProgramTest, EveryDialogTemplateReadsWholeAtTwoFontSizes) {
  LoopScript script;
  int frames = 0;
  std::vector<std::string> normal, large;
  size_t templates = 0;
  script.Add("window shown", [&] { return Shown(frames); });
  script.Add("each template at both sizes", [&] {
    templates = mfc::DialogTemplates::Ids().size();
    normal = TemplateLayoutProblems();
    GdkScreen* screen = gdk_screen_get_default();
    const double resolution = gdk_screen_get_resolution(screen);
    // The font size follows the screen's resolution: 144 instead of 96 makes the text half as
    // large again. The resolution belongs to the whole process, so it is put back before the
    // program goes on to close.
    gdk_screen_set_resolution(screen, 96.0 * 1.5);
    large = TemplateLayoutProblems();
    gdk_screen_set_resolution(screen, resolution);
    mfc::AfxGetMainWnd()->PostMessage(mfc::WM_CLOSE, 0, 0);
    return true;
  });
  EXPECT_EQ(Run((kBuild / "sample.qdx").string(), script), 0);
  ASSERT_TRUE(script.Finished());
  // Guards against an empty table, for which both lists of problems would be empty as well.
  EXPECT_GE(templates, 15u) << "the program's own dialogs are in the table";
  EXPECT_EQ(normal, std::vector<std::string>{});
  EXPECT_EQ(large, std::vector<std::string>{}) << "at one and a half times the font";
}

// The Shadows panel stays whole in its tray after the toolbars change rows,
// its controls inside the window; and a window made short cuts the Camera
// column at the status bar rather than drawing it over the bar.
TEST_F(ViewerProgramTest, TheTrayStaysWholeAfterAToolbarToggleAndTheCameraColumnEndsAtTheStatusBar) {
  LoopScript script;
  int frames = 0;
  bool asked = false;
  std::vector<std::string> problems, outside;
  mfc::CRect camera, status;
  int cameraShownBottom = 0;
  script.Add("window shown", [&] { return Shown(frames); });
  script.Add("the Shadows panel shown", [&] { return ShownLightBox(asked) != nullptr; });
  script.Add("Standard off and on again, Shadows on", [&] {
    // The same command twice hides the toolbar and shows it again. The settling in between lets
    // the rows be laid out without it; otherwise both changes could merge into none.
    Command(10531);
    gtktest::Settle();
    Command(10531);
    Command(10546);
    return true;
  });
  script.Add("the panel in its tray", [&] {
    gtktest::Settle();
    auto* shadows = dynamic_cast<mirova::viewer::CShadowPS*>(Frame()->GetTrayManager().GetPanelContent(1));
    mirova::gtk::GtkBackend& backend = *mirova::gtk::GtkBackend::Instance();
    problems = mirova::viewer::testing::LayoutProblems(*shadows, backend);
    GtkWidget* top = Toplevel();
    // What the panel's windows show of it: the least right edge among them.
    int right = gtk_widget_get_allocated_width(top);
    for (GtkWidget* at = backend.GetClientWidget(shadows->m_hWnd); at != nullptr && at != top;
         at = gtk_widget_get_parent(at)) {
      int x = 0, y = 0;
      gtk_widget_translate_coordinates(at, top, gtk_widget_get_allocated_width(at), 0, &x, &y);
      right = std::min(right, x);
    }
    for (mfc::CWnd* control : shadows->GetChildren()) {
      GtkWidget* widget = backend.GetClientWidget(control->m_hWnd);
      if (!control->IsWindowVisible() || widget == nullptr) continue;
      int x = 0, y = 0;
      gtk_widget_translate_coordinates(widget, top, gtk_widget_get_allocated_width(widget), 0, &x, &y);
      // x is the control's right edge in the window's coordinates, the same as the limit above, so
      // a larger one means that the control is cut off.
      if (x > right) outside.push_back(std::to_string(control->GetDlgCtrlID()) + " ends at " + std::to_string(x));
    }
    gtk_window_resize(GTK_WINDOW(top), 900, 330);
    return true;
  });
  script.Add("a short window", [&] {
    gtktest::Settle();
    if (ServerSize() != mfc::CSize(900, 330)) return false;
    Frame()->GetToolbar(360).GetWindowRect(&camera);
    Frame()->GetStatusBar().GetWindowRect(&status);
    GtkWidget* bar = mirova::gtk::GtkBackend::Instance()->GetClientWidget(Frame()->GetToolbar(360).m_hWnd);
    GtkWidget* strip = mirova::gtk::GtkBackend::Instance()->GetClientWidget(Frame()->GetStatusBar().m_hWnd);
    int x = 0, y = 0;
    // Translates the bottom edge of the Camera column into the status bar's coordinates, where 0
    // is the bar's top: a positive value would mean that the column reaches into the bar.
    gtk_widget_translate_coordinates(bar, strip, 0, gtk_widget_get_allocated_height(bar), &x, &y);
    cameraShownBottom = y;
    mfc::AfxGetMainWnd()->PostMessage(mfc::WM_CLOSE, 0, 0);
    return true;
  });
  EXPECT_EQ(Run((kBuild / "sample.qdx").string(), script), 0);
  ASSERT_TRUE(script.Finished());
  EXPECT_EQ(problems, std::vector<std::string>{});
  EXPECT_EQ(outside, std::vector<std::string>{}) << "controls past the window's right edge";
  // The rectangles the frame works with and the widgets GTK draws are checked separately, because
  // the first can be right while the picture on the screen still overlaps.
  EXPECT_LE(camera.bottom, status.top);
  EXPECT_LE(cameraShownBottom, 0) << "the column on the screen ends above the status bar";
}
