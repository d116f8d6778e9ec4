// The print dialog's decisions with the real print options of a model and a
// print view answering a fixed area and paper: true scale, sizes in units,
// sheets, enabling, the scene range and the preferences.
#include "viewer/ui/print_dialog_controller.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>

#include "common/gl/glx/glx_utils.h"
#include "common/prefs/preferences.h"
#include "model/core/tests/TestModel.h"
#include "model/scenes/camera.h"
#include "model/scenes/page_list.h"
#include "model/scenes/view_page.h"
#include "model/styles/section_plane.h"
#include "ui/framework/controls.h"
#include "ui/framework/messages.h"
#include "ui/framework/recording_backend.h"
#include "viewer/app/render_print_view.h"
#include "viewer/ui/print_dlg.h"
#include "viewer/view/print_options.h"

namespace {

using mirova::geometry::CPoint3d;
using mirova::geometry::CUnitVector3d;
using mirova::utils::mirova_ustring;
using C = PrintDialogController;

// A fixed area on letter paper, fitting at the smaller ratio.
class FixedPrintView : public CRenderPrintView {
 public:
  FixedPrintView() : CRenderPrintView(nullptr) {}
  // Read on every call, so a test can change w and h before it builds a controller.
  void GetPrintAreaSize(double& width, double& height) override {
    width = w;
    height = h;
  }
  double GetAspect() override { return w > 0 ? h / w : 1.0; }
  // The smaller ratio makes both sides fit: 17 by 11 gives min(0.5, 1) = 0.5. An empty area gives
  // 1 instead of dividing by zero.
  double ComputeFitScale() override { return w > 0 && h > 0 ? std::min(8.5 / w, 11 / h) : 1.0; }
  double GetPageWidthInches() override { return 8.5; }
  double GetPageHeightInches() override { return 11.0; }
  // Two letter sheets side by side at full size: 17 / 8.5 = 2 across and 11 / 11 = 1 down.
  double w = 17, h = 11;
};

// Puts the eye back from the origin against the direction, so (0, 0, -1) gives an eye at (0, 0,
// 10) looking down.
CCamera Looking(const CPoint3d& direction, bool perspective) {
  CCamera camera;
  const CPoint3d target(0, 0, 0);
  camera.Eye = CPoint3d(-direction.x * 10, -direction.y * 10, -direction.z * 10);
  camera.Target = target;
  // The up vector must not be parallel to the view direction, so a nearly vertical view takes y
  // instead of z.
  camera.Up = std::abs(direction.z) > 0.9 ? CUnitVector3d(0, 1, 0) : CUnitVector3d(0, 0, 1);
  camera.Perspective = perspective;
  return camera;
}

class PrintDialogControllerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* display = std::getenv("DISPLAY");
    // Skipping leaves SetUp early, but TearDown still runs. That is why initialised_ is set only
    // after a successful Initialize and guards Terminate.
    if (display == nullptr || *display == '\0') GTEST_SKIP() << "the print view needs an X display";
    ASSERT_TRUE(mirova::gl::WGLUtils::Initialize());
    initialised_ = true;
    // The preferences are shared by the whole process, so they are dropped before and after a test
    // to keep its stored units from reaching the next one.
    mirova::prefs::Destroy();
    mirova::prefs::SetPaths(u"", u"", u"");
    // The print options are reached through static calls, so defaults are put in and activated
    // here; otherwise a fit or scale set by one test could carry over.
    options_.GetValues() = CPrintOptions::Values();
    options_.Activate();
    view_ = std::make_unique<FixedPrintView>();
  }
  void TearDown() override {
    // The view goes before GL is terminated, as it may need GL while it is destroyed.
    view_.reset();
    mirova::prefs::Destroy();
    if (initialised_) mirova::gl::WGLUtils::Terminate();
  }
  // Runs InitDialog as well as the constructor. The default camera looks straight down in parallel
  // projection, a true-scale case, so tests of sizes need not pass one.
  std::unique_ptr<C> Make(const CCamera& camera = Looking(CPoint3d(0, 0, -1), false)) {
    auto controller = std::make_unique<C>(view_.get(), &model_.model, camera);
    controller->InitDialog();
    return controller;
  }

  mirova::mfc::RecordingBackend backend_;
  testentities::TestModel model_;
  CPrintOptions options_;
  std::unique_ptr<FixedPrintView> view_;
  bool initialised_ = false;
};

TEST_F(PrintDialogControllerTest, TrueScaleForAxesAndIsometricParallelViewsOnly) {
  // The component of a unit vector that leans equally on the three axes.
  const double k = 1 / std::sqrt(3.0);
  struct Case {
    CPoint3d direction;
    bool perspective;
    bool trueScale;
    double adjustment;
  };
  // An isometric view shortens lengths along the axes by sqrt(2/3), about 0.8165, and 1 / 0.8165 =
  // 1.2247 undoes that. Signs do not matter, but a direction off by 0.00001 no longer counts, and
  // perspective rules out true scale even along an axis.
  for (const Case c : {Case{{0, 0, -1}, false, true, 1.0}, Case{{k, k, k}, false, true, 1.2247448714},
                       Case{{-k, k, -k}, false, true, 1.2247448714},
                       Case{{1, 1, 1.00001}, false, false, 1.0}, Case{{0, 0, -1}, true, false, 1.0},
                       Case{{k, k, k}, true, false, 1.0}}) {
    SCOPED_TRACE(std::to_string(c.direction.z) + (c.perspective ? " perspective" : " parallel"));
    // A value that no case expects, so an adjustment of 1.0 proves that the constructor wrote it.
    PrintOptions::SetScaleAdjustment(3.0);
    C controller(view_.get(), &model_.model, Looking(c.direction, c.perspective));
    EXPECT_EQ(controller.m_bTrueScale, c.trueScale);
    EXPECT_DOUBLE_EQ(PrintOptions::ScaleAdjustment(), c.adjustment);
  }
}

TEST_F(PrintDialogControllerTest, SheetsRoundUpOnlyPastAThousandthOfAnInchAndTakeTheIsometricFactorWithoutFit) {
  // Fitting would always give one sheet and hide the rounding.
  PrintOptions::SetFitToPage(false);
  struct Case {
    double width;
    int sheets;
  };
  // At full size 17.0009 passes two sheets of 8.5 by 0.0009 inch and stays at 2, while 17.0011
  // passes by 0.0011 and needs a third. The height of 5 fits one row, so the count is the number
  // of columns.
  for (const Case c : {Case{17.0, 2}, Case{17.0009, 2}, Case{17.0011, 3}}) {
    view_->w = c.width;
    view_->h = 5;
    std::unique_ptr<C> controller = Make();
    EXPECT_EQ(controller->m_nTileTo, c.sheets) << c.width;
    EXPECT_EQ(controller->GetText(C::kTileTo), mirova_ustring(std::to_string(c.sheets)));
  }
  const double k = 1 / std::sqrt(3.0);
  // Unadjusted, 8 inches would fit on one sheet. With the isometric factor it becomes 8 × 1.2247 =
  // 9.8, which passes 8.5.
  view_->w = 8;
  std::unique_ptr<C> isometric = Make(Looking(CPoint3d(k, k, k), false));
  EXPECT_EQ(isometric->m_nTileTo, 2) << "8 × 1.2247 passes a sheet";
  PrintOptions::SetFitToPage(true);
  // A changed option takes effect on the sheet count when Update recomputes it.
  isometric->Update();
  EXPECT_EQ(isometric->m_nTileTo, 1);
}

TEST_F(PrintDialogControllerTest, FitToPageTakesThePaperInTheAreasShape) {
  view_->w = 34;
  view_->h = 11;  // half as tall as wide: the width limits
  std::unique_ptr<C> controller = Make();
  // The ratios are 8.5 / 34 = 0.25 and 11 / 11 = 1, so the width fills the paper and the height is
  // 8.5 × 11 / 34 = 2.75.
  EXPECT_DOUBLE_EQ(controller->m_dWidth, 8.5);
  EXPECT_DOUBLE_EQ(controller->m_dHeight, 8.5 * 11 / 34);
  // The fitted scale is stated as one inch in print to 34 / 8.5 = 4 in the model.
  EXPECT_EQ(PrintOptions::SizeInPrint(), 1.0f);
  EXPECT_FLOAT_EQ(PrintOptions::SizeInModel(), static_cast<float>(34 / 8.5));
  EXPECT_EQ(controller->GetText(C::kWidth), u"8.5");
  for (const uint32_t id : {C::kWidth, C::kPrintout, C::kTileTo}) EXPECT_FALSE(controller->IsEnabled(id)) << id;
}

TEST_F(PrintDialogControllerTest, AUnitChangeKeepsTheNumberAndBadLengthsKeepTheSize) {
  PrintOptions::SetFitToPage(false);
  std::unique_ptr<C> controller = Make();
  controller->SetText(C::kWidth, u"2");
  // Setting the text only fills the field; losing the focus is what commits it.
  controller->KillFocus(C::kWidth);
  EXPECT_DOUBLE_EQ(controller->m_dWidth, 2.0);
  controller->SelectUnit(C::kWidthUnit, 3);  // cm
  EXPECT_EQ(controller->GetText(C::kWidth), u"2");
  // The field still reads 2, now centimetres, and the size is kept in inches: 2 / 2.54 = 0.7874.
  // The height follows in the area's shape.
  EXPECT_NEAR(controller->m_dWidth, 0.7874015748, 1e-9);
  EXPECT_NEAR(controller->m_dHeight, 0.7874015748 * 11 / 17, 1e-9);
  // No number, zero and a length too small to print: each must leave the last good size in place.
  for (const char16_t* bad : {u"abc", u"0", u"0.0005"}) {
    controller->SetText(C::kWidth, bad);
    controller->KillFocus(C::kWidth);
    EXPECT_NEAR(controller->m_dWidth, 0.7874015748, 1e-9) << mirova_ustring(bad).ToUtf8();
  }
  // Read before the bad entry. A model length of zero would make the scale divide by zero, so it
  // is refused.
  const float model = PrintOptions::SizeInModel();
  controller->SetText(C::kModel, u"0");
  controller->KillFocus(C::kModel);
  EXPECT_EQ(PrintOptions::SizeInModel(), model) << "the stored value";
}

TEST_F(PrintDialogControllerTest, ThePrintoutAndModelUnitsKeepTheirNumbersAndResizeThePrint) {
  PrintOptions::SetFitToPage(false);
  std::unique_ptr<C> controller = Make();
  controller->SetText(C::kPrintout, u"2");
  controller->KillFocus(C::kPrintout);
  controller->SetText(C::kModel, u"40");
  controller->KillFocus(C::kModel);
  ASSERT_FLOAT_EQ(PrintOptions::SizeInPrint(), 2.0f);
  // The print size is the area times print over model: 17 × 2 / 40 = 0.85 inch.
  ASSERT_DOUBLE_EQ(controller->m_dWidth, 2.0 * 17 / 40);

  controller->SelectUnit(C::kPrintoutUnit, 3);  // cm
  EXPECT_EQ(controller->GetText(C::kPrintout), u"2");
  // The options store floats, so the tolerance is wider here than for the controller's doubles.
  EXPECT_NEAR(PrintOptions::SizeInPrint(), 0.7874015748, 1e-6);
  EXPECT_NEAR(controller->m_dWidth, 0.7874015748 * 17 / 40, 1e-6) << "the kill-focus handling ran";
  EXPECT_NEAR(controller->m_dHeight, 0.7874015748 * 11 / 40, 1e-6);

  controller->SelectUnit(C::kModelUnit, 1);  // feet
  EXPECT_EQ(controller->GetText(C::kModel), u"40");
  // 40 feet are 480 inches, so the print shrinks twelvefold although the field still shows 40.
  EXPECT_FLOAT_EQ(PrintOptions::SizeInModel(), 480.0f);
  EXPECT_NEAR(controller->m_dWidth, 0.7874015748 * 17 / 480, 1e-6);
}

TEST_F(PrintDialogControllerTest, EnablingFollowsWhatPrintsTheFitTheScaleTheSliceAndVectorMode) {
  auto* plane = new CSectionPlane;
  // The plane's normal is the z axis, so the camera looking down z faces the slice and the one
  // looking along x runs across it.
  plane->SetPlane(mirova::geometry::CPlane3d(0, 0, 1, 0));
  model_.root->Add(plane);
  model_.root->SetActiveSectionPlane(plane);
  enum Camera { kAlongAxis, kPerspectiveFacingTheSlice, kPerspectiveAcrossTheSlice };
  struct Case {
    int printWhat;
    bool fit;
    Camera camera;
    bool slice;
    bool vector;
    bool tiles, scale, size, quality;
  };
  // The results follow four rules. Tiles need the current view (0) without fit; size needs no fit;
  // quality needs vector mode off. Scale needs no fit and either a true-scale view or a
  // perspective one facing a printed slice. The rows change these conditions a few at a time.
  const Case cases[] = {
      {0, false, kAlongAxis, false, false, true, true, true, true},
      {0, true, kAlongAxis, false, false, false, false, false, true},
      {1, false, kAlongAxis, false, false, false, true, true, true},
      {0, false, kPerspectiveFacingTheSlice, false, false, true, false, true, true},
      {0, false, kPerspectiveFacingTheSlice, true, false, true, true, true, true},
      {0, true, kPerspectiveFacingTheSlice, true, false, false, false, false, true},
      {0, false, kPerspectiveAcrossTheSlice, true, false, true, false, true, true},
      {0, false, kAlongAxis, false, true, true, true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "what " << c.printWhat << " fit " << c.fit << " camera " << c.camera
                                    << " slice " << c.slice << " vector " << c.vector);
    const CPoint3d direction = c.camera == kPerspectiveAcrossTheSlice ? CPoint3d(1, 0, 0) : CPoint3d(0, 0, -1);
    std::unique_ptr<C> controller = Make(Looking(direction, c.camera != kAlongAxis));
    EXPECT_TRUE(controller->IsEnabled(C::kSectionSlice)) << "a section plane is active";
    // Set directly rather than by a click, since choosing scenes with a click turns fit on and the
    // row with scenes and no fit could not be reached.
    controller->m_nPrintWhat = c.printWhat;
    PrintOptions::SetFitToPage(c.fit);
    PrintOptions::SetSectionSlice(c.slice);
    PrintOptions::SetVectorMode(c.vector);
    // The options were changed behind the controller's back, so enabling is stale until Update.
    controller->Update();
    for (const uint32_t id : {C::kTileFrom, C::kTileTo, C::kAllTiles, C::kTilePages})
      EXPECT_EQ(controller->IsEnabled(id), c.tiles) << id;
    for (const uint32_t id : {C::kPrintout, C::kPrintoutUnit, C::kModel, C::kModelUnit, C::kScaleLabel,
                              C::kPrintoutLabel, C::kModelLabel})
      EXPECT_EQ(controller->IsEnabled(id), c.scale) << id;
    for (const uint32_t id : {C::kWidth, C::kWidthUnit, C::kHeight, C::kHeightUnit, C::kPageSizeLabel,
                              C::kWidthLabel, C::kHeightLabel})
      EXPECT_EQ(controller->IsEnabled(id), c.size) << id;
    EXPECT_EQ(controller->IsEnabled(C::kQuality), c.quality);
    EXPECT_EQ(controller->IsEnabled(C::kQualityLabel), c.quality);
  }
}

TEST_F(PrintDialogControllerTest, ScenesPrintFittedWithoutExtentsAndNoScenesDisableTheChoice) {
  std::unique_ptr<C> none = Make();
  EXPECT_TRUE(none->m_bNoScenes);
  for (const uint32_t id : {C::kCurrentView, C::kScenes, C::kSceneFrom, C::kSceneTo})
    EXPECT_FALSE(none->IsEnabled(id)) << id;

  // The first controller was built without pages, so a new one is made below to pick up the count.
  model_.model.GetPageList()->InsertPage(new CViewPage(u"One"));
  model_.model.GetPageList()->InsertPage(new CViewPage(u"Two"));
  // Turned off first, so that finding it on after the click shows the click did it.
  PrintOptions::SetFitToPage(false);
  std::unique_ptr<C> two = Make();
  EXPECT_EQ(two->m_nSceneTo, 2);
  two->Click(C::kScenes);
  EXPECT_EQ(two->m_nPrintWhat, 1);
  EXPECT_TRUE(PrintOptions::FitToPage());
  EXPECT_FALSE(PrintOptions::ModelExtents());
  EXPECT_FALSE(two->IsEnabled(C::kFitToPage));
  EXPECT_FALSE(two->IsEnabled(C::kModelExtents));
  // The box is disabled but ticked, so the user still sees that scenes print fitted.
  EXPECT_TRUE(two->GetCheck(C::kFitToPage));

  struct Range {
    const char16_t* from;
    const char16_t* to;
    bool ok;
  };
  // Valid means 1 <= from <= to <= number of scenes. With two scenes, 0 is too low, 2 to 1 is
  // reversed and 3 is too high; a single valid range lies among them.
  for (const Range r : {Range{u"0", u"1", false}, Range{u"1", u"2", true}, Range{u"2", u"1", false},
                        Range{u"1", u"3", false}}) {
    two->SetText(C::kSceneFrom, r.from);
    two->SetText(C::kSceneTo, r.to);
    EXPECT_EQ(two->ValidateSceneRange(), r.ok);
  }
  // One message for each of the three refused ranges, and none for the valid one.
  ASSERT_EQ(backend_.MessageBoxes().size(), 3u);
  EXPECT_EQ(backend_.MessageBoxes()[0].text, u"Invalid Scene Page Range.\nValid range 1 to 2.");
}

TEST_F(PrintDialogControllerTest, PreferencesHoldUnitsAndSizeAndBadIndicesReadAsInches) {
  // Stored before the controller is made, because it reads its units on the way up.
  mirova::prefs::Get().SetInt(u"PrintOptions", u"widthUnits", -1);
  mirova::prefs::Get().SetInt(u"PrintOptions", u"heightUnits", 9);
  mirova::prefs::Get().SetInt(u"PrintOptions", u"modelUnits", 4);
  std::unique_ptr<C> controller = Make();
  EXPECT_EQ(controller->GetUnit(C::kWidthUnit), 0);
  EXPECT_EQ(controller->GetUnit(C::kHeightUnit), 0);
  EXPECT_EQ(controller->GetUnit(C::kModelUnit), 4);
  controller->SelectUnit(C::kPrintoutUnit, 2);
  mirova::prefs::IPreferences& prefs = mirova::prefs::Get();
  // Picking one unit writes them all back. The default of -1 shows a missing key, and the bad -1
  // and 9 are now stored as the corrected 0.
  EXPECT_EQ(prefs.GetInt(u"PrintOptions", u"drawingUnits", -1), 2);
  EXPECT_EQ(prefs.GetInt(u"PrintOptions", u"modelUnits", -1), 4);
  EXPECT_EQ(prefs.GetInt(u"PrintOptions", u"widthUnits", -1), 0);
  EXPECT_EQ(prefs.GetInt(u"PrintOptions", u"heightUnits", -1), 0);
  EXPECT_DOUBLE_EQ(prefs.GetDouble(u"PrintOptions", u"printWidth", 0), controller->m_dWidth);
  EXPECT_DOUBLE_EQ(prefs.GetDouble(u"PrintOptions", u"printHeight", 0), controller->m_dHeight);
}

TEST_F(PrintDialogControllerTest, AnAreaWithoutSizeLeavesNoInfinityAnywhere) {
  // The worst case for the ratios: both sides are zero, so any unguarded division gives infinity
  // or NaN.
  view_->w = 0;
  view_->h = 0;
  for (const bool fit : {true, false}) {
    PrintOptions::SetFitToPage(fit);
    std::unique_ptr<C> controller = Make();
    // Typed under fit too, although the field is disabled then, to send a length through both
    // paths.
    controller->SetText(C::kWidth, u"3");
    controller->KillFocus(C::kWidth);
    EXPECT_TRUE(std::isfinite(controller->m_dWidth) && std::isfinite(controller->m_dHeight));
    // The view answers 1 for an empty area, so the height takes the width's value instead of a
    // NaN.
    EXPECT_EQ(controller->m_dAspect, 1.0);
    EXPECT_EQ(controller->m_nTileTo, 1);
    for (const uint32_t id : {C::kWidth, C::kHeight, C::kPrintout, C::kModel}) {
      // A bad number could reach the screen even when the stored size is finite, so the texts are
      // searched as well.
      const std::string shown = controller->GetText(id).ToUtf8();
      EXPECT_EQ(shown.find("inf"), std::string::npos) << shown;
      EXPECT_EQ(shown.find("nan"), std::string::npos) << shown;
    }
    // A non-finite value saved here would come back the next time the dialog opens.
    EXPECT_TRUE(std::isfinite(mirova::prefs::Get().GetDouble(u"PrintOptions", u"printWidth", 0)));
    EXPECT_TRUE(std::isfinite(PrintOptions::SizeInModel()));
  }
}

}  // namespace

namespace {

TEST_F(PrintDialogControllerTest, TheTabShowsTheControllerAndSavingChecksTheSceneRange) {
  // Without this the sheet count would be 1 and the tile fields disabled.
  PrintOptions::SetFitToPage(false);
  model_.model.GetPageList()->InsertPage(new CViewPage(u"One"));
  std::unique_ptr<CViewerPrintDialog> made = CPrintDlg::Make(view_.get(), 0);
  auto* dialog = dynamic_cast<CPrintDlg*>(made.get());
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->m_nIDCustomTemplate, CPrintDlg::kTemplateId);
  EXPECT_EQ(dialog->m_pCustomTab, &dialog->GetTab());
  dialog->SetPreview(true);
  EXPECT_EQ(dialog->m_strTitle, u"Print Preview");
  // The controller reports the same title on initialisation that SetPreview gave the dialog.
  EXPECT_EQ(dialog->GetController().InitDialog(), u"Print Preview");
  dialog->SetPreview(false);
  EXPECT_EQ(dialog->m_strTitle, u"");
  mirova::mfc::CWnd host;
  ASSERT_TRUE(host.Create(u"host", mirova::mfc::WS_OVERLAPPEDWINDOW, mirova::mfc::CRect(0, 0, 600, 400), nullptr, 0));
  CPrintDlgTab& tab = dialog->GetTab();
  ASSERT_TRUE(tab.Create(CPrintDlg::kTemplateId, &host));
  EXPECT_FALSE(tab.GetDlgItem(C::kSectionSlice)->IsWindowVisible());
  // The area is 17 wide on 8.5 inch paper, so the field starts at two sheets.
  EXPECT_EQ(tab.GetDlgItem(C::kTileTo)->GetWindowText(), u"2");
  EXPECT_TRUE(tab.GetDlgItem(C::kTileTo)->IsWindowEnabled());

  // Typing a width sets the height in the area's shape.
  tab.GetDlgItem(C::kWidth)->SetWindowText(u"17");
  // The focus notice is sent by hand, because setting the text alone does not commit the width. 17
  // × 11 / 17 gives the height of 11.
  tab.SendMessage(mirova::mfc::WM_COMMAND, mirova::mfc::MAKEWPARAM(C::kWidth, mirova::mfc::EN_KILLFOCUS), 0);
  EXPECT_EQ(tab.GetDlgItem(C::kHeight)->GetWindowText(), u"11");

  tab.SendMessage(mirova::mfc::WM_COMMAND, mirova::mfc::MAKEWPARAM(C::kScenes, mirova::mfc::BN_CLICKED), 0);
  EXPECT_TRUE(dialog->IsScenePrinting());
  EXPECT_FALSE(tab.GetDlgItem(C::kFitToPage)->IsWindowEnabled());
  // The model has a single scene, so 2 is out of range and saving the tab must fail with one
  // message.
  tab.GetDlgItem(C::kSceneTo)->SetWindowText(u"2");
  EXPECT_FALSE(tab.UpdateData(true));
  ASSERT_EQ(backend_.MessageBoxes().size(), 1u);
  EXPECT_EQ(backend_.MessageBoxes()[0].text, u"Invalid Scene Page Range.\nValid range 1 to 1.");
  uint32_t first = 0, last = 0;
  // Without fit the range would cover two sheets; choosing scenes turned fit on.
  dialog->GetPageRange(first, last);
  EXPECT_EQ(first, 1u);
  EXPECT_EQ(last, 1u) << "scenes print fitted: one sheet";
  tab.DestroyWindow();
  host.DestroyWindow();
}

}  // namespace
