/*
 * Drives the display settings panel inside a real docking tray, on a recording backend that stands
 * in for the window system. Input goes in as mouse, key and command messages; results are read
 * from the model's rendering options, from the change codes they post, from the count of view
 * refreshes and from the recorded state of the controls. The other direction is tested by changing
 * the options directly and looking at the controls. Preferences, hooks, debug mode and the support
 * folder are process-wide, so the fixture sets them up before the tray is created and resets them
 * after it is destroyed.
 */
#include "viewer/ui/display_settings_dlg.h"

#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/prefs/preferences.h"
#include "common/utils/notification_center.h"
#include "common/utils/support_files.h"
#include "model/core/active_model.h"
#include "model/core/vellomar_model.h"
#include "model/scenes/geo_location.h"
#include "model/scenes/rendering_options.h"
#include "model/scenes/shadow_info.h"
#include "ui/framework/dialog_template.h"
#include "ui/framework/menu.h"
#include "ui/framework/messages.h"
#include "ui/framework/recording_backend.h"
#include "ui/framework/virtual_keys.h"
#include "viewer/app/base_cursors.h"
#include "viewer/ui/docking_tray_manager.h"
#include "viewer/ui/model_info_dlg.h"
#include "viewer/view/viewer_hooks.h"

namespace mirova::viewer {
namespace {

using DS = CDisplaySettingsDlg;
using utils::mirova_ustring;

// Has to match the template that the fixture registers in its member "other"; the plain panel is
// created from that.
constexpr uint32_t kLowerPanelTemplate = 9461;

// Gives the tray a second panel, so that a change in the first one's height shows in the
// arrangement of the tray.
class LowerPanelContent : public CPanelContent {
 public:
  LowerPanelContent() : CPanelContent(kLowerPanelTemplate) {}
  void GetTitle(mirova_ustring& title) const override { title = u"Other"; }
};

// Panel 0 is the display settings, panel 1 a plain one below it.
class DisplayTrayManager : public CDockingTrayManager {
 public:
  int GetMaxTrayCount() const override { return 2; }
  std::unique_ptr<CPanelContent> CreatePanelContent(int panelId) override {
    if (panelId == 0) return std::make_unique<CDisplaySettingsDlg>();
    if (panelId == 1) return std::make_unique<LowerPanelContent>();
    return nullptr;
  }
};

// The change codes the options post, in order.
class ChangeCodeRecorder : public IObserver {
 public:
  // The centre is given this object's address, so the destructor has to take it out again.
  ChangeCodeRecorder() { CNotificationCenter::GetInstance().AddObserver(kRenderingOptionsChangeNotification, this); }
  ~ChangeCodeRecorder() override { CNotificationCenter::GetInstance().RemoveObserver(this); }
  void OnNotification(const char*, void* data) override {
    codes.push_back(static_cast<const RenderingOptionsChange*>(data)->code);
  }
  // Hands over the codes and leaves the list empty, so each check sees just what was posted since
  // the last Take().
  std::vector<int32_t> Take() { return std::exchange(codes, {}); }
  std::vector<int32_t> codes;
};

class DisplaySettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Starts from fresh preferences. A stored "Expand" of false, as the details button test leaves
    // behind, would otherwise open the next panel in its short form.
    prefs::Destroy();
    prefs::SetPaths(u"", u"", u"");
    SetDebugModeEnabled(false);
    utils::SetSupportFolder(MIROVA_VIEWER_UI_DATA);
    backend.SetDialogBaseUnits({4, 8});  // one dialog unit is one pixel
    ViewerHooks::Functions hooks;
    // The hook captures the fixture, so it must not outlive it; TearDown resets the hooks.
    hooks.refreshAllViews = [this] { ++refreshes; };
    ViewerHooks::Install(hooks);
    ASSERT_TRUE(frame.Create(u"Frame", mfc::WS_OVERLAPPEDWINDOW | mfc::WS_VISIBLE, {0, 0, 900, 700}, nullptr, 0));
    ASSERT_EQ(manager.CreateTray(u"Tray", &frame, {0, 1}), 0);
    // The tray's manager owns the content; this pointer is good only until DestroyAll().
    panel = dynamic_cast<CDisplaySettingsDlg*>(manager.GetPanelContent(0));
    ASSERT_NE(panel, nullptr);
    ASSERT_NE(panel->GetSafeHwnd(), nullptr);
    // Creating the tray may already have posted codes or refreshed views, so the tests start
    // counting from here.
    recorder.Take();
    refreshes = 0;
  }
  void TearDown() override {
    // The panels go first, while the hooks, the preferences and the support folder they may use
    // are still in place.
    manager.DestroyAll();
    ViewerHooks::Reset();
    SetDebugModeEnabled(false);
    utils::SetSupportFolder(u"");
    prefs::Destroy();
  }

  CRenderingOptions& Options() { return *model.GetRenderingOptions(); }
  const mfc::RecordingBackend::Window& Record(uint32_t id) const {
    const mfc::CWnd* control = panel->GetDlgItem(id);
    // Something to return a reference to when the control is missing: the failure is reported
    // below and the test carries on with an empty record.
    static const mfc::RecordingBackend::Window none;
    const mfc::RecordingBackend::Window* record = control != nullptr ? backend.Find(control->m_hWnd) : nullptr;
    EXPECT_NE(record, nullptr) << id;
    return record != nullptr ? *record : none;
  }
  int Check(uint32_t id) const { return Record(id).check; }
  mirova_ustring Text(uint32_t id) const { return Record(id).text; }
  bool Enabled(uint32_t id) const { return Record(id).enabled; }
  // The one face-style button that is checked, 0 for none or several.
  uint32_t CheckedStyle() {
    // Counts instead of stopping at the first match, so two style buttons checked at once come out
    // as 0 and fail the comparison.
    uint32_t found = 0;
    int count = 0;
    for (uint32_t id : {DS::kWireframe, DS::kHiddenLine, DS::kShaded, DS::kTextures, DS::kMonochrome})
      if (panel->GetStyleButton(id)->IsChecked()) {
        found = id;
        ++count;
      }
    return count == 1 ? found : 0;
  }
  // A press and a release at the same point inside the button make one click.
  void ClickButton(uint32_t id) {
    mfc::HWND button = panel->GetDlgItem(id)->m_hWnd;
    backend.InjectMouse(button, mfc::WM_LBUTTONDOWN, {3, 3}, mfc::MK_LBUTTON);
    backend.InjectMouse(button, mfc::WM_LBUTTONUP, {3, 3}, 0);
  }
  // The user toggles a check box.
  void ToggleCheck(uint32_t id) {
    // BM_SETCHECK changes the mark without telling the parent, so the BN_CLICKED command that a
    // real click would send follows by hand.
    mfc::CWnd* box = panel->GetDlgItem(id);
    box->SendMessage(mfc::BM_SETCHECK, Check(id) != 0 ? 0 : 1);
    panel->SendMessage(mfc::WM_COMMAND, mfc::MAKEWPARAM(id, mfc::BN_CLICKED), reinterpret_cast<mfc::LPARAM>(box->m_hWnd));
  }
  void Select(uint32_t id, int item) {
    // CB_SETCURSEL sends no CBN_SELCHANGE either, so the panel is told separately.
    mfc::CWnd* list = panel->GetDlgItem(id);
    list->SendMessage(mfc::CB_SETCURSEL, static_cast<mfc::WPARAM>(item));
    panel->SendMessage(mfc::WM_COMMAND, mfc::MAKEWPARAM(id, mfc::CBN_SELCHANGE),
                       reinterpret_cast<mfc::LPARAM>(list->m_hWnd));
  }
  // Focus in the box, the text typed.
  void Type(uint32_t id, const mirova_ustring& text) {
    // The focus comes first: the text then counts as an edit in progress, and moving the focus
    // away later is what makes the panel check and commit it.
    panel->GetDlgItem(id)->SetFocus();
    panel->GetDlgItem(id)->SetWindowText(text);
  }
  void Key(uint32_t id, uint32_t key) { backend.InjectKeyDown(panel->GetDlgItem(id)->m_hWnd, key); }

  // The backend stands first and is therefore destroyed last, after the windows, the tray manager
  // and the model declared below it.
  mfc::RecordingBackend backend;
  CVellomarModel model{false};
  // Makes the fixture's model the active one, which is where the panel finds its options.
  ActiveModelScope scope{&model};
  ChangeCodeRecorder recorder;
  int refreshes = 0;
  const mfc::DialogTemplateRegistration other{
      mfc::DialogTemplate{kLowerPanelTemplate, u"", u"MS Shell Dlg", 8, {152, 120}, {}, mfc::WS_CHILD}};
  mfc::CWnd frame;
  DisplayTrayManager manager;
  CDisplaySettingsDlg* panel = nullptr;
};

// Modes 2 and 3 look at the texture flag to choose between shaded and textured, while mode 4
// counts as textured even without it. GetFaceStyle() gives 2 for both looks, so the checked button
// is compared too.
TEST_F(DisplaySettingsTest, FaceStyleIsReadFromTheRenderModeAndTexture) {
  struct Case {
    int32_t mode;
    bool texture;
    int style;
    uint32_t checked;
  };
  const Case cases[] = {
      {0, false, 0, DS::kWireframe},   {0, true, 0, DS::kWireframe},    {1, false, 1, DS::kHiddenLine},
      {1, true, 1, DS::kHiddenLine},   {2, false, 2, DS::kShaded},      {2, true, 2, DS::kTextures},
      {3, false, 2, DS::kShaded},      {3, true, 2, DS::kTextures},     {4, false, 2, DS::kTextures},
      {4, true, 2, DS::kTextures},     {5, false, 3, DS::kMonochrome},  {5, true, 3, DS::kMonochrome},
  };
  // Set once and left on, so that an unchecked X-ray button in mode 0 can come only from the
  // panel's own rule.
  Options().SetModelTransparency(true);
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "mode " << c.mode << " texture " << c.texture);
    Options().SetRenderMode(c.mode);
    Options().SetTexture(c.texture);
    panel->UpdateFromOptions();
    EXPECT_EQ(panel->GetFaceStyle(), c.style);
    EXPECT_EQ(CheckedStyle(), c.checked);
    // X-ray is on throughout, yet in wireframe its button is off and disabled.
    CSVGFlatButton* xray = panel->GetStyleButton(DS::kXray);
    EXPECT_EQ(xray->IsWindowEnabled(), c.mode != 0);
    EXPECT_EQ(xray->IsChecked(), c.mode != 0);
  }
}

TEST_F(DisplaySettingsTest, EdgeColourAndQualityMapBothWaysAndLengthsAreClampedOnReading) {
  struct ColorCase {
    int32_t mode;
    int item;
  };
  // Items and modes are not numbered alike: mode 1 is item 0 and mode 0 is item 1. An unknown mode
  // such as 7 shows as item 0.
  for (const ColorCase& c : {ColorCase{1, 0}, ColorCase{0, 1}, ColorCase{2, 2}, ColorCase{7, 0}}) {
    Options().SetEdgeColorMode(c.mode);
    panel->UpdateFromOptions();
    EXPECT_EQ(Record(DS::kEdgeColor).selection, c.item) << "mode " << c.mode;
  }
  for (const ColorCase& c : {ColorCase{0, 1}, ColorCase{1, 0}, ColorCase{2, 2}}) {
    Select(DS::kEdgeColor, c.item);
    EXPECT_EQ(Options().GetEdgeColorMode(), c.mode) << "item " << c.item;
  }
  EXPECT_EQ(Record(DS::kEdgeColor).items,
            (std::vector<mirova_ustring>{u"All same", u"By material", u"By axis"}));

  // Four sort values share two items when read: 0 and 1 give item 0, 2 and 3 give item 1. Choosing
  // an item writes back only 0 or 2.
  for (const ColorCase& c : {ColorCase{0, 0}, ColorCase{1, 0}, ColorCase{2, 1}, ColorCase{3, 1}}) {
    Options().SetTransparencySort(c.mode);
    panel->UpdateFromOptions();
    EXPECT_EQ(Record(DS::kQuality).selection, c.item) << "sort " << c.mode;
  }
  Select(DS::kQuality, 0);
  EXPECT_EQ(Options().GetTransparencySort(), 0);
  Select(DS::kQuality, 1);
  EXPECT_EQ(Options().GetTransparencySort(), 2);

  // One value outside the range for each box: the extension has a lower bound of 0, the two widths
  // run from 1 to 20, so 0 shows as 1 and 25 as 20, and the endpoint length stops at 99.
  Options().SetLineExtension(-3);
  Options().SetSilhouetteWidth(0);
  Options().SetDepthQueWidth(25);
  Options().SetLineEndWidth(120);
  panel->UpdateFromOptions();
  EXPECT_EQ(Text(DS::kExtensionLength), u"0");
  EXPECT_EQ(Text(DS::kProfileWidth), u"1");
  EXPECT_EQ(Text(DS::kDepthCueWidth), u"20");
  EXPECT_EQ(Text(DS::kEndpointLength), u"99");
  for (uint32_t box : {DS::kExtensionLength, DS::kProfileWidth, DS::kDepthCueWidth, DS::kEndpointLength})
    EXPECT_FALSE(panel->IsBoxPending(box)) << "the panel's own text is no edit";
}

TEST_F(DisplaySettingsTest, XrayAndBackEdgesExcludeEachOther) {
  ClickButton(DS::kBackEdges);
  EXPECT_TRUE(Options().GetDrawBackEdges());
  EXPECT_EQ(recorder.Take(), (std::vector<int32_t>{RenderingChange::kDrawBackEdges}));
  ClickButton(DS::kXray);
  EXPECT_TRUE(Options().GetModelTransparency());
  EXPECT_FALSE(Options().GetDrawBackEdges());
  EXPECT_TRUE(panel->GetStyleButton(DS::kXray)->IsChecked());
  EXPECT_FALSE(panel->GetStyleButton(DS::kBackEdges)->IsChecked());
  ClickButton(DS::kBackEdges);
  EXPECT_TRUE(Options().GetDrawBackEdges());
  EXPECT_FALSE(Options().GetModelTransparency());
  // For each click the option being switched on is posted first, then the one it pushes out.
  // Observers see both on for a moment between the two codes.
  EXPECT_EQ(recorder.Take(), (std::vector<int32_t>{RenderingChange::kModelTransparency, RenderingChange::kDrawBackEdges,
                                                   RenderingChange::kDrawBackEdges,
                                                   RenderingChange::kModelTransparency}));
  // One refresh for each of the three clicks, although two of them changed two options.
  EXPECT_EQ(refreshes, 3);

  // Back edges only while edges are drawn.
  EXPECT_TRUE(panel->GetStyleButton(DS::kBackEdges)->IsWindowEnabled());
  // With the edges off, the back edges button is both disabled and shown unchecked, even though
  // the option was switched on by the last click.
  ToggleCheck(DS::kEdges);
  EXPECT_EQ(Options().GetEdgeDisplayMode(), 0);
  EXPECT_FALSE(panel->GetStyleButton(DS::kBackEdges)->IsWindowEnabled());
  EXPECT_FALSE(panel->GetStyleButton(DS::kBackEdges)->IsChecked());
  ToggleCheck(DS::kEdges);
  EXPECT_TRUE(panel->GetStyleButton(DS::kBackEdges)->IsWindowEnabled());
}

// The cases run in order and each starts from what the one before left. Shaded follows monochrome,
// so it posts both a mode and a texture code; textured follows shaded, where the mode is already
// 2, and posts the texture code alone.
TEST_F(DisplaySettingsTest, EachControlWritesItsOptionThroughItsSetter) {
  namespace RC = RenderingChange;
  struct Case {
    uint32_t id;
    std::vector<int32_t> codes;
    // Tells whether the option holds its new value. For the ones that start out on, such as
    // profiles and dashes, that means off.
    std::function<bool(const CRenderingOptions&)> holds;
  };
  const Case cases[] = {
      {DS::kHiddenLine, {RC::kRenderMode}, [](auto& o) { return o.GetRenderMode() == 1; }},
      {DS::kWireframe, {RC::kRenderMode}, [](auto& o) { return o.GetRenderMode() == 0; }},
      {DS::kMonochrome, {RC::kRenderMode}, [](auto& o) { return o.GetRenderMode() == 5; }},
      {DS::kShaded, {RC::kRenderMode, RC::kTexture}, [](auto& o) { return o.GetRenderMode() == 2 && !o.GetTexture(); }},
      {DS::kTextures, {RC::kTexture}, [](auto& o) { return o.GetRenderMode() == 2 && o.GetTexture(); }},
      {DS::kProfiles, {RC::kDrawSilhouettes}, [](auto& o) { return !o.GetDrawSilhouettes(); }},
      {DS::kDepthCue, {RC::kDrawDepthQue}, [](auto& o) { return o.GetDrawDepthQue(); }},
      {DS::kExtension, {RC::kExtendLines}, [](auto& o) { return o.GetExtendLines(); }},
      {DS::kEndpoints, {RC::kDrawLineEnds}, [](auto& o) { return o.GetDrawLineEnds(); }},
      {DS::kJitter, {RC::kJitterEdges}, [](auto& o) { return o.GetJitterEdges(); }},
      {DS::kDashes, {RC::kLineStyleEdges}, [](auto& o) { return !o.GetLineStyleEdges(); }},
      {DS::kEdges, {RC::kEdgeDisplayMode}, [](auto& o) { return o.GetEdgeDisplayMode() == 0; }},
      {DS::kTransparency, {RC::kMaterialTransparency}, [](auto& o) { return !o.GetMaterialTransparency(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    // Only style buttons are found by GetStyleButton(); for other ids it gives null, and the
    // control is toggled as a check box.
    if (panel->GetStyleButton(c.id) != nullptr) ClickButton(c.id);
    else ToggleCheck(c.id);
    EXPECT_TRUE(c.holds(Options()));
    // Compares the whole list, so an extra code from a setter called without need fails as well.
    EXPECT_EQ(recorder.Take(), c.codes);
  }
  EXPECT_EQ(CheckedStyle(), DS::kTextures);
  // The depth cue was switched on in the table and the profiles off, so one width box must be
  // enabled and the other disabled.
  EXPECT_TRUE(Enabled(DS::kDepthCueWidth)) << "a box follows its check box";
  EXPECT_FALSE(Enabled(DS::kProfileWidth));

  ToggleCheck(DS::kSunShading);
  EXPECT_TRUE(model.GetShadowInfo()->GetUseSunForAllShading());
  // Each of the 13 cases refreshed the views once, and the sun shading box adds one more: 14.
  EXPECT_EQ(refreshes, static_cast<int>(std::size(cases)) + 1);

  // Wireframe keeps its edges, and the check box says so.
  ClickButton(DS::kWireframe);
  ToggleCheck(DS::kEdges);
  EXPECT_EQ(Options().GetEdgeDisplayMode(), 1);
  EXPECT_EQ(Check(DS::kEdges), 1);
}

TEST_F(DisplaySettingsTest, AnOutOfRangeWidthIsRefusedWhenTheBoxIsLeft) {
  Type(DS::kProfileWidth, u"25");
  EXPECT_TRUE(panel->IsBoxPending(DS::kProfileWidth));
  // Moving the focus to another control is what triggers the range check on the pending 25.
  panel->GetDlgItem(DS::kJitter)->SetFocus();
  ASSERT_EQ(backend.MessageBoxes().size(), 1u);
  EXPECT_NE(backend.MessageBoxes()[0].text.ToUtf8().find("1 and 20"), std::string::npos);
  // The refused number stays in the box for correction while the option keeps its 3, and no change
  // code is posted.
  EXPECT_EQ(Options().GetSilhouetteWidth(), 3);
  EXPECT_EQ(Text(DS::kProfileWidth), u"25");
  EXPECT_TRUE(recorder.Take().empty());
  EXPECT_EQ(mfc::CWnd::GetFocus(), panel->GetDlgItem(DS::kProfileWidth)) << "the range check hands the focus back";
}

// A length box can be typed in only while its check box is on. Setting the three options here
// enables the boxes through the panel's own observing; the profiles are on by default.
TEST_F(DisplaySettingsTest, EnterCommitsAndEscapeTakesBack) {
  Options().SetDrawDepthQue(true);
  Options().SetExtendLines(true);
  Options().SetDrawLineEnds(true);
  ASSERT_TRUE(Enabled(DS::kDepthCueWidth) && Enabled(DS::kExtensionLength) && Enabled(DS::kEndpointLength));
  Type(DS::kDepthCueWidth, u"7");
  Key(DS::kDepthCueWidth, mfc::VK_RETURN);
  EXPECT_EQ(Options().GetDepthQueWidth(), 7);
  EXPECT_FALSE(panel->IsBoxPending(DS::kDepthCueWidth));
  EXPECT_TRUE(panel->IsWindowVisible()) << "the panel stays";

  Type(DS::kDepthCueWidth, u"9");
  // Escape puts back the value last committed, 7, and clears the pending mark, so leaving the box
  // afterwards has nothing to write.
  Key(DS::kDepthCueWidth, mfc::VK_ESCAPE);
  EXPECT_EQ(Text(DS::kDepthCueWidth), u"7");
  EXPECT_EQ(Options().GetDepthQueWidth(), 7);
  EXPECT_FALSE(panel->IsBoxPending(DS::kDepthCueWidth));
  panel->GetDlgItem(DS::kJitter)->SetFocus();
  EXPECT_EQ(Options().GetDepthQueWidth(), 7) << "nothing pending is left to commit";
  // Drops the codes from the set-up and the first commit, leaving only those of the Enter below.
  recorder.Take();

  // All four pending (the texts changed while the focus stayed put):
  // Enter commits endpoint, depth cue, extension, profile.
  panel->GetDlgItem(DS::kDepthCueWidth)->SetFocus();
  struct Typed {
    uint32_t id;
    const char16_t* text;
  };
  // Typed in a different order from the one in which Enter commits, so the recorded codes show a
  // fixed order and not that of typing.
  for (const Typed& t : {Typed{DS::kProfileWidth, u"6"}, Typed{DS::kExtensionLength, u"13"},
                         Typed{DS::kEndpointLength, u"14"}, Typed{DS::kDepthCueWidth, u"8"}})
    panel->GetDlgItem(t.id)->SetWindowText(t.text);
  Key(DS::kDepthCueWidth, mfc::VK_RETURN);
  namespace RC = RenderingChange;
  EXPECT_EQ(recorder.Take(), (std::vector<int32_t>{RC::kLineEndWidth, RC::kDepthQueWidth, RC::kLineExtension,
                                                   RC::kSilhouetteWidth}));
  EXPECT_EQ(Options().GetSilhouetteWidth(), 6);
  EXPECT_EQ(Options().GetLineExtension(), 13);
  EXPECT_EQ(Options().GetLineEndWidth(), 14);
  EXPECT_EQ(Options().GetDepthQueWidth(), 8);
}

// The cases build on one another. The texture case goes back to mode 2 first, because hidden line
// ignores the texture, and the back edges case switches the edges on again after an earlier case
// turned them off. Out-of-range values must arrive clamped: 30 as 20, -2 as 0, 0 as 1 and 150 as
// 99.
TEST_F(DisplaySettingsTest, ChangesMadeElsewhereReachTheControls) {
  struct Case {
    const char* what;
    std::function<void(CRenderingOptions&, CShadowInfo&)> change;
    std::function<bool()> shown;
  };
  // The quality list is enabled while either X-ray or material transparency is on. It stays
  // enabled when the transparency case turns the latter off, since X-ray is still on from the case
  // before, and is disabled once the back edges case turns X-ray off too.
  const Case cases[] = {
      {"render mode", [](auto& o, auto&) { o.SetRenderMode(1); }, [&] { return CheckedStyle() == DS::kHiddenLine; }},
      {"texture", [](auto& o, auto&) { o.SetRenderMode(2), o.SetTexture(false); },
       [&] { return CheckedStyle() == DS::kShaded; }},
      {"edge display", [](auto& o, auto&) { o.SetEdgeDisplayMode(0); },
       [&] { return Check(DS::kEdges) == 0 && !panel->GetStyleButton(DS::kBackEdges)->IsWindowEnabled(); }},
      {"edge colour", [](auto& o, auto&) { o.SetEdgeColorMode(2); },
       [&] { return Record(DS::kEdgeColor).selection == 2; }},
      {"jitter", [](auto& o, auto&) { o.SetJitterEdges(true); }, [&] { return Check(DS::kJitter) == 1; }},
      {"dashes", [](auto& o, auto&) { o.SetLineStyleEdges(false); }, [&] { return Check(DS::kDashes) == 0; }},
      {"extension", [](auto& o, auto&) { o.SetExtendLines(true); },
       [&] { return Check(DS::kExtension) == 1 && Enabled(DS::kExtensionLength); }},
      {"profiles", [](auto& o, auto&) { o.SetDrawSilhouettes(false); },
       [&] { return Check(DS::kProfiles) == 0 && !Enabled(DS::kProfileWidth); }},
      {"profile width", [](auto& o, auto&) { o.SetSilhouetteWidth(30); },
       [&] { return Text(DS::kProfileWidth) == u"20"; }},
      {"extension length", [](auto& o, auto&) { o.SetLineExtension(-2); },
       [&] { return Text(DS::kExtensionLength) == u"0"; }},
      {"sort with transparency on", [](auto& o, auto&) { o.SetTransparencySort(2); },
       [&] { return Record(DS::kQuality).selection == 1; }},
      {"depth cue", [](auto& o, auto&) { o.SetDrawDepthQue(true); }, [&] { return Check(DS::kDepthCue) == 1; }},
      {"endpoints", [](auto& o, auto&) { o.SetDrawLineEnds(true); }, [&] { return Check(DS::kEndpoints) == 1; }},
      {"depth cue width", [](auto& o, auto&) { o.SetDepthQueWidth(0); },
       [&] { return Text(DS::kDepthCueWidth) == u"1"; }},
      {"endpoint length", [](auto& o, auto&) { o.SetLineEndWidth(150); },
       [&] { return Text(DS::kEndpointLength) == u"99"; }},
      {"x-ray", [](auto& o, auto&) { o.SetModelTransparency(true); },
       [&] { return panel->GetStyleButton(DS::kXray)->IsChecked(); }},
      {"transparency", [](auto& o, auto&) { o.SetMaterialTransparency(false); },
       [&] { return Check(DS::kTransparency) == 0 && Enabled(DS::kQuality); }},
      {"sort with transparency off", [](auto& o, auto&) { o.SetTransparencySort(0); },
       [&] { return Record(DS::kQuality).selection == 0; }},
      {"back edges", [](auto& o, auto&) { o.SetModelTransparency(false), o.SetEdgeDisplayMode(1), o.SetDrawBackEdges(true); },
       [&] { return panel->GetStyleButton(DS::kBackEdges)->IsChecked() && !Enabled(DS::kQuality); }},
      {"sun shading", [](auto&, auto& s) { s.SetUseSunForAllShading(true); },
       [&] { return Check(DS::kSunShading) == 1; }},
      {"all at once", [](auto& o, auto&) { o.CopyFrom(CRenderingOptions()); },
       [&] { return CheckedStyle() == DS::kTextures && Check(DS::kJitter) == 0 && Text(DS::kProfileWidth) == u"3"; }},
  };
  for (const Case& c : cases) {
    // No call to UpdateFromOptions() here: the controls have to follow from the notices that the
    // setters post.
    c.change(Options(), *model.GetShadowInfo());
    EXPECT_TRUE(c.shown()) << c.what;
  }

  // An unlisted code leaves the panel alone; a listed one reads.
  {
    // While this object lives the setter's notice goes nowhere, so the option is on and the check
    // box still off. That gap shows which of the two codes below makes the panel read.
    CNotificationCenter::ScopedDisable quiet;
    Options().SetJitterEdges(true);
  }
  // Posted by hand with a code that the panel does not act on; the stale check box must stay as it
  // is.
  RenderingOptionsChange unlisted{RenderingChange::kDisplayInstanceAxes, &Options()};
  CNotificationCenter::GetInstance().Post(kRenderingOptionsChangeNotification, &unlisted);
  EXPECT_EQ(Check(DS::kJitter), 0);
  RenderingOptionsChange jitter{RenderingChange::kJitterEdges, &Options()};
  CNotificationCenter::GetInstance().Post(kRenderingOptionsChangeNotification, &jitter);
  EXPECT_EQ(Check(DS::kJitter), 1);
}

TEST_F(DisplaySettingsTest, AHiddenPanelIgnoresChangesAndReadsEverythingWhenShownAgain) {
  panel->ShowWindow(mfc::SW_HIDE);
  Options().SetJitterEdges(true);
  Options().SetRenderMode(5);
  // Even the request to read everything again is ignored while the panel is hidden.
  CNotificationCenter::GetInstance().Post(geoutils::kResynchUINotification, nullptr);
  EXPECT_EQ(Check(DS::kJitter), 0);
  EXPECT_EQ(CheckedStyle(), DS::kTextures);
  // Showing the panel reads all options again, which makes up for the notices it let pass.
  panel->ShowWindow(mfc::SW_SHOW);
  EXPECT_EQ(Check(DS::kJitter), 1);
  EXPECT_EQ(CheckedStyle(), DS::kMonochrome);

  // Shutting the interface down ends the observing too.
  CNotificationCenter::GetInstance().Post(kTerminateUINotification, nullptr);
  // The panel is visible again, so only the end of its observing can explain that the check box
  // stays on after the option went off.
  Options().SetJitterEdges(false);
  EXPECT_EQ(Check(DS::kJitter), 1);
}

// The full panel is 177 high. The short form ends at the bottom of the kShortFormEnd control, at
// 113, so the tray's total must shrink by the same 64.
TEST_F(DisplaySettingsTest, TheDetailsButtonCutsThePanelAtTheEndOfTheShortForm) {
  CDockingTrayDialog& trayDialog = manager.GetTray(0)->GetDialog();
  const int fullTotal = trayDialog.GetTotalSize().cy;
  mfc::CRect window, end;
  panel->GetWindowRect(&window);
  panel->GetDlgItem(DS::kShortFormEnd)->GetWindowRect(&end);
  EXPECT_EQ(window.Height(), 177);
  EXPECT_EQ(panel->GetToolTipText(DS::kDetails), u"Hide Details");
  EXPECT_EQ(panel->GetDetailsButton().GetState(), CDetailsButton::kDetailsShown);

  ClickButton(DS::kDetails);
  EXPECT_FALSE(panel->IsExpanded());
  panel->GetWindowRect(&window);
  EXPECT_EQ(window.Height(), end.bottom - window.top);
  EXPECT_EQ(window.Height(), 113);
  EXPECT_EQ(trayDialog.GetTotalSize().cy, fullTotal - (177 - 113)) << "the tray arranged its panels";
  EXPECT_EQ(panel->GetDetailsButton().GetState(), CDetailsButton::kDetailsHidden);
  EXPECT_EQ(panel->GetToolTipText(DS::kDetails), u"Show Details");
  // The default passed is true, so a false can come only from a value that the click stored.
  EXPECT_FALSE(prefs::Get().GetBool(u"Workspace\\Trays\\Dialogs\\Display Settings", u"Expand", true));

  // The short form is kept by the next panel made.
  manager.DestroyAll();
  ASSERT_EQ(manager.CreateTray(u"Again", &frame, {0}), 0);
  auto* again = dynamic_cast<CDisplaySettingsDlg*>(manager.GetPanelContent(0));
  ASSERT_NE(again, nullptr);
  again->GetWindowRect(&window);
  EXPECT_EQ(window.Height(), 113);
  EXPECT_EQ(again->GetDetailsButton().GetState(), CDetailsButton::kDetailsHidden);
  // ClickButton() works on this member, which still points at the destroyed panel until it is set
  // here.
  panel = again;
  ClickButton(DS::kDetails);
  again->GetWindowRect(&window);
  EXPECT_EQ(window.Height(), 177);
}

TEST_F(DisplaySettingsTest, TheSizeKeepsTheDetailsButtonAtTheRightEdge) {
  // Only the width changes. The button keeps its width of 12 and moves so that its right side is
  // at 260, and the separators end there too.
  panel->MoveWindow(mfc::CRect(0, 0, 260, 177));
  mfc::CRect button, separator;
  panel->GetDlgItem(DS::kDetails)->GetWindowRect(&button);
  panel->ScreenToClient(&button);
  EXPECT_EQ(button.right, 260);
  EXPECT_EQ(button.Width(), 12);
  for (uint32_t id : {DS::kStyleSeparator, DS::kShortFormEnd, DS::kFacesSeparator}) {
    panel->GetDlgItem(id)->GetWindowRect(&separator);
    panel->ScreenToClient(&separator);
    EXPECT_EQ(separator.right, 260) << id;
  }
}

TEST_F(DisplaySettingsTest, TheDebugMenuTogglesTheFlagsQuietly) {
  const mfc::HWND window = panel->m_hWnd;
  backend.ClearLog();
  backend.InjectMouse(window, mfc::WM_RBUTTONUP, {40, 150}, 0);
  // With debug mode off a right click must not open a menu, so no log line may begin with "popup".
  for (const std::string& line : backend.Log()) EXPECT_NE(line.rfind("popup", 0), 0u) << line;

  SetDebugModeEnabled(true);
  // One flag on and one off, so the check marks can be told apart from a menu that marks both or
  // neither.
  Options().SetHideSoftEdges(true);
  Options().SetAverageSoftNormals(false);
  mfc::CMenu menu;
  ASSERT_TRUE(panel->BuildDebugMenu(menu));
  ASSERT_EQ(menu.GetMenuItemCount(), 2);
  EXPECT_EQ(menu.GetMenuItemID(0), DS::kHideSoftEdges);
  EXPECT_NE(menu.GetMenuState(0) & mfc::MF_CHECKED, 0u);
  EXPECT_EQ(menu.GetMenuItemID(1), DS::kAverageNormals);
  EXPECT_EQ(menu.GetMenuState(1) & mfc::MF_CHECKED, 0u);

  recorder.Take();
  // The answer has to be queued before the right click, because the menu is opened and answered
  // while that message is handled.
  backend.QueuePopupAnswer(DS::kAverageNormals);
  backend.InjectMouse(window, mfc::WM_RBUTTONUP, {40, 150}, 0);
  EXPECT_TRUE(Options().GetAverageSoftNormals());
  backend.QueuePopupAnswer(DS::kHideSoftEdges);
  backend.InjectMouse(window, mfc::WM_RBUTTONUP, {40, 150}, 0);
  EXPECT_FALSE(Options().GetHideSoftEdges());
  // The two flags are written without a change code, so the views are refreshed by the panel
  // itself, once for each choice.
  EXPECT_TRUE(recorder.Take().empty());
  EXPECT_EQ(refreshes, 2);
}

TEST_F(DisplaySettingsTest, WithoutAModelTheControlsKeepTheirValues) {
  // Options() still reads the fixture's own model, which is no longer the active one, so any write
  // that reached it would show.
  SetActiveModel(nullptr);
  ClickButton(DS::kWireframe);
  ToggleCheck(DS::kJitter);
  CNotificationCenter::GetInstance().Post(geoutils::kResynchUINotification, nullptr);
  // The click on wireframe must not leave that button checked, since there was no option to
  // change.
  EXPECT_EQ(CheckedStyle(), DS::kTextures);
  EXPECT_EQ(Options().GetRenderMode(), 2);
  EXPECT_FALSE(Options().GetJitterEdges());
  EXPECT_EQ(refreshes, 0);
  // Puts back the active model that the fixture's scope set, before the tear-down begins.
  SetActiveModel(&model);
}

}  // namespace
}  // namespace mirova::viewer
