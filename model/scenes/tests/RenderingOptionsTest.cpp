/*
 * Checks the rendering settings object, CRenderingOptions, through its public getters and setters:
 * defaults, change notices, copying, swapping, resolved colours, import adjustments and validity
 * repair. A ChangeRecorder collects the code and sender of the notices posted while it exists, so
 * a test first prepares its settings and then creates the recorder. Settings attached to a model
 * post notices, while detached ones store the same values in silence, and several tests run both
 * kinds side by side. Most tests are tables of small lambdas walked by one loop, with a trace or
 * name that tells which row failed. System colours, the validity log and the selection highlight
 * switch are shared outside the settings object, so the tests set or clear them explicitly.
 */
#include "model/scenes/rendering_options.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "common/serialization/dib.h"
#include "common/serialization/tests/dib_fixtures.h"
#include "model/components/material.h"
#include "model/components/texture.h"
#include "model/core/entity_type.h"
#include "model/core/validity_check.h"
#include "model/core/vellomar_model.h"
#include "model/scenes/tests/rendering_options_support.h"
#include "testsupport/TestSupport.h"

using mirova::utils::CColor;
using mirova::utils::mirova_ustring;
using renderingtest::ChangeRecorder;
using renderingtest::FillAwayFromDefaults;
using renderingtest::kWindow;
using renderingtest::kWindowText;

namespace {

using R = CRenderingOptions;
using Codes = std::vector<int32_t>;

// Returns a double so that colours can stand in the same expected column as numbers and flags.
double Packed(CColor color) { return color.GetPacked(); }
// Packs the expected colour through CColor itself, so the tables don't depend on the order of the
// channels in the packed value.
double Rgba(int r, int g, int b, int a) { return CColor(r, g, b, a).GetPacked(); }

// Supplies settings in the two states the tests compare: attached through Owned(), or detached by
// declaring a plain R.
class RenderingOptionsTest : public renderingtest::RenderingOptionsTestBase {
 protected:
  // Settings that belong to a model, as the model's own instance does.
  std::unique_ptr<R> Owned() {
    // The caller owns the result; the model is only pointed to. Without the SetModel call the
    // setters would still store their values, but no notice would reach a recorder.
    auto options = std::make_unique<R>();
    options->SetModel(&model_);
    return options;
  }
  // Lives in the fixture and not in a test body, so it outlives the settings that point to it: a
  // test's locals are destroyed before the fixture's members.
  CVellomarModel model_{false};
};

}  // namespace

// Walks one table twice, first on a new instance and then after SetDefaults, so both routes have
// to end in the same values.
TEST_F(RenderingOptionsTest, ANewInstanceHoldsTheDefaults) {
  // Created before the settings, so it watches construction, the setters and SetDefaults. The
  // check for an empty list at the end holds because r belongs to no model.
  ChangeRecorder recorder;
  R r;
  // Getters return flags, integers, doubles or packed colours; the double result brings them to
  // one type, so a single comparison serves the whole table.
  struct Field {
    const char* name;
    std::function<double(const R&)> get;
    double expected;
  };
  // A colour that starts unset is listed as 0, which is what CColor() packs to. The background,
  // foreground, fog and horizon colours start that way, and the first three are read through their
  // GetStored getters because the plain ones resolve an unset colour to a real one. A new setting
  // needs a row here, or neither pass will notice a wrong default.
  const Field fields[] = {
      {"RenderMode", [](const R& o) { return o.GetRenderMode(); }, 2},
      {"ModelTransparency", [](const R& o) { return o.GetModelTransparency(); }, 0},
      {"MaterialTransparency", [](const R& o) { return o.GetMaterialTransparency(); }, 1},
      {"Texture", [](const R& o) { return o.GetTexture(); }, 1},
      {"EdgeDisplayMode", [](const R& o) { return o.GetEdgeDisplayMode(); }, 1},
      {"EdgeType", [](const R& o) { return o.GetEdgeType(); }, 0},
      {"DisplayDesignAxes", [](const R& o) { return o.GetDisplayDesignAxes(); }, 1},
      {"DisplayText", [](const R& o) { return o.GetDisplayText(); }, 1},
      {"DisplayDims", [](const R& o) { return o.GetDisplayDims(); }, 1},
      {"HideConstructionGeometry", [](const R& o) { return o.GetHideConstructionGeometry(); }, 0},
      {"HideCustomControlPoints", [](const R& o) { return o.GetHideCustomControlPoints(); }, 1},
      {"DisplayColorByLayer", [](const R& o) { return o.GetDisplayColorByLayer(); }, 0},
      {"EdgeColorMode", [](const R& o) { return o.GetEdgeColorMode(); }, 1},
      {"DisplayShadows", [](const R& o) { return o.GetDisplayShadows(); }, 0},
      {"DisplayInstanceAxes", [](const R& o) { return o.GetDisplayInstanceAxes(); }, 0},
      {"DrawHiddenGeometry", [](const R& o) { return o.GetDrawHiddenGeometry(); }, 0},
      {"DrawHiddenObjects", [](const R& o) { return o.GetDrawHiddenObjects(); }, 0},
      {"JitterEdges", [](const R& o) { return o.GetJitterEdges(); }, 0},
      {"LineStyleEdges", [](const R& o) { return o.GetLineStyleEdges(); }, 1},
      {"ExtendLines", [](const R& o) { return o.GetExtendLines(); }, 0},
      {"LineExtension", [](const R& o) { return o.GetLineExtension(); }, 8},
      {"DrawSilhouettes", [](const R& o) { return o.GetDrawSilhouettes(); }, 1},
      {"SilhouetteWidth", [](const R& o) { return o.GetSilhouetteWidth(); }, 3},
      {"DrawDepthQue", [](const R& o) { return o.GetDrawDepthQue(); }, 0},
      {"DepthQueWidth", [](const R& o) { return o.GetDepthQueWidth(); }, 4},
      {"DrawLineEnds", [](const R& o) { return o.GetDrawLineEnds(); }, 0},
      {"LineEndWidth", [](const R& o) { return o.GetLineEndWidth(); }, 5},
      {"DrawProfilesOnly", [](const R& o) { return o.GetDrawProfilesOnly(); }, 0},
      {"DrawBackEdges", [](const R& o) { return o.GetDrawBackEdges(); }, 0},
      {"BackgroundColor", [](const R& o) { return Packed(o.GetStoredBackgroundColor()); }, 0},
      {"ForegroundColor", [](const R& o) { return Packed(o.GetStoredForegroundColor()); }, 0},
      {"HighlightColor", [](const R& o) { return Packed(o.GetHighlightColor()); }, Rgba(255, 255, 0, 255)},
      {"LockedColor", [](const R& o) { return Packed(o.GetLockedColor()); }, Rgba(255, 0, 0, 255)},
      {"ConstructionColor", [](const R& o) { return Packed(o.GetConstructionColor()); }, Rgba(128, 128, 128, 255)},
      {"FaceBackColor", [](const R& o) { return Packed(o.GetFaceBackColor()); }, Rgba(128, 128, 200, 255)},
      {"FaceFrontColor", [](const R& o) { return Packed(o.GetFaceFrontColor()); }, Rgba(225, 225, 200, 255)},
      {"DisplayWatermarks", [](const R& o) { return o.GetDisplayWatermarks(); }, 1},
      {"DisplayFog", [](const R& o) { return o.GetDisplayFog(); }, 0},
      {"FogColor", [](const R& o) { return Packed(o.GetStoredFogColor()); }, 0},
      {"FogUseBkColor", [](const R& o) { return o.GetFogUseBkColor(); }, 1},
      {"FogStartDist", [](const R& o) { return o.GetFogStartDist(); }, -1.0},
      {"FogEndDist", [](const R& o) { return o.GetFogEndDist(); }, -1.0},
      {"FogHint", [](const R& o) { return o.GetFogHint(); }, 1},
      {"SkyColor", [](const R& o) { return Packed(o.GetSkyColor()); }, Rgba(140, 165, 255, 255)},
      {"HorizonColor", [](const R& o) { return Packed(o.GetHorizonColor()); }, 0},
      {"GroundColor", [](const R& o) { return Packed(o.GetGroundColor()); }, Rgba(63, 147, 63, 255)},
      {"DrawHorizon", [](const R& o) { return o.GetDrawHorizon(); }, 0},
      {"DrawGround", [](const R& o) { return o.GetDrawGround(); }, 0},
      {"DrawUnderground", [](const R& o) { return o.GetDrawUnderground(); }, 1},
      {"GroundTransparency", [](const R& o) { return o.GetGroundTransparency(); }, 50},
      {"InactiveFade", [](const R& o) { return o.GetInactiveFade(); }, 0.75},
      {"InstanceFade", [](const R& o) { return o.GetInstanceFade(); }, 0.5},
      {"InactiveHidden", [](const R& o) { return o.GetInactiveHidden(); }, 0},
      {"InstanceHidden", [](const R& o) { return o.GetInstanceHidden(); }, 0},
      {"SectionActiveColor", [](const R& o) { return Packed(o.GetSectionActiveColor()); }, Rgba(102, 110, 141, 255)},
      {"SectionInactiveColor", [](const R& o) { return Packed(o.GetSectionInactiveColor()); },
       Rgba(192, 192, 192, 255)},
      {"SectionDefaultCutColor", [](const R& o) { return Packed(o.GetSectionDefaultCutColor()); },
       Rgba(255, 0, 0, 255)},
      {"SectionDefaultFillColor", [](const R& o) { return Packed(o.GetSectionDefaultFillColor()); },
       Rgba(0, 0, 0, 255)},
      {"SectionCutWidth", [](const R& o) { return o.GetSectionCutWidth(); }, 4},
      {"SectionDisplayMode", [](const R& o) { return o.GetSectionDisplayMode(); }, 3},
      {"SectionCutFilled", [](const R& o) { return o.GetSectionCutFilled(); }, 0},
      {"SectionCutDrawEdges", [](const R& o) { return o.GetSectionCutDrawEdges(); }, 1},
      {"TransparencySort", [](const R& o) { return o.GetTransparencySort(); }, 0},
      {"XrayOpacity", [](const R& o) { return o.GetXrayOpacity(); }, 0.65},
      {"HideSoftEdges", [](const R& o) { return o.GetHideSoftEdges(); }, 1},
      {"SoftEdgeLimit", [](const R& o) { return o.GetSoftEdgeLimit(); }, M_PI / 9},
      {"AverageSoftNormals", [](const R& o) { return o.GetAverageSoftNormals(); }, 1},
      {"BandColor", [](const R& o) { return Packed(o.GetBandColor()); }, Rgba(0, 0, 0, 127)},
      {"PhotomatchDrawBackground", [](const R& o) { return o.GetPhotomatchDrawBackground(); }, 1},
      {"PhotomatchBackgroundOpacity", [](const R& o) { return o.GetPhotomatchBackgroundOpacity(); }, 1.0},
      {"PhotomatchDrawOverlay", [](const R& o) { return o.GetPhotomatchDrawOverlay(); }, 1},
      {"PhotomatchOverlayOpacity", [](const R& o) { return o.GetPhotomatchOverlayOpacity(); }, 0.8},
      {"SectionPlaneFillColor", [](const R& o) { return Packed(o.GetSectionPlaneFillColor()); },
       Rgba(204, 204, 204, 51)},
      {"ShowViewName", [](const R& o) { return o.GetShowViewName(); }, 1},
      {"ShowActiveComponentContext", [](const R& o) { return o.GetShowActiveComponentContext(); }, 1},
      {"AutoTextureOnImport", [](const R& o) { return o.GetAutoTextureOnImport(); }, 1},
      {"AutoTransparencyOnImport", [](const R& o) { return o.GetAutoTransparencyOnImport(); }, 1},
      {"HideCameraBounds", [](const R& o) { return o.GetHideCameraBounds(); }, 0},
      {"SkipSelectedEntities", [](const R& o) { return o.GetSkipSelectedEntities(); }, 0},
  };
  // EXPECT_DOUBLE_EQ allows a few units in the last place, which suits derived values such as M_PI
  // / 9 and still tells whole numbers apart.
  for (const Field& f : fields) EXPECT_DOUBLE_EQ(f.get(r), f.expected) << f.name;
  // A new instance is detached until SetModel is called, and that is why it can be filled and
  // reset without notices.
  EXPECT_EQ(r.GetOwningModel(), nullptr);
  EXPECT_EQ(r.GetType(), EntityType::kRenderingOptions);
  EXPECT_STREQ(R::classCRenderingOptions.m_lpszClassName, "CRenderingOptions");
  // The class record holds the schema number combined with the versionable flag in one word, so
  // the expected value has to be built from both.
  EXPECT_EQ(R::classCRenderingOptions.m_wSchema,
            mirova::mfc::CRuntimeClass::kVersionable | static_cast<uint32_t>(R::kSchema));
  // This switch is a free function and not a member of r; its initial state is checked here
  // together with the other defaults.
  EXPECT_TRUE(IsSelectionHighlightEnabled());

  // SetDefaults brings back what the setters changed, run-time state included.
  FillAwayFromDefaults(r);
  // These values differ from the table, where the view name is 1, the skip flag 0 and the plane
  // fill (204, 204, 204, 51). If SetDefaults missed one of them, the second pass would fail on
  // that row.
  r.SetShowViewName(false);
  r.SetSkipSelectedEntities(true);
  r.SetSectionPlaneFillColor(CColor());
  r.SetDefaults();
  for (const Field& f : fields) EXPECT_DOUBLE_EQ(f.get(r), f.expected) << "after SetDefaults: " << f.name;
  EXPECT_TRUE(recorder.codes.empty());
}

// Each setter of the common rule posts its own code once, carrying the
// settings; the same value again posts nothing.
TEST_F(RenderingOptionsTest, EverySetterPostsItsCodeOnceAndNothingForAnEqualValue) {
  // The same lambda runs twice on one object, so it has to set a fixed value; one that toggled
  // would post again on the second call.
  struct Case {
    std::function<void(R&)> set;
    // Codes are not unique to a setter: both fog distances post 24, the two fades and two hidden
    // flags post 31, and both face colours post 40.
    int32_t code;
  };
  // Each value has to differ from the default, because an equal one posts nothing. Line extension
  // starts at 8, so the row uses 9. The section display row goes from 3 to 1, which keeps the
  // planes and posts 26 alone; a value that turned the planes off would add 27 and break the rule
  // of one code per row.
  const Case cases[] = {
      {[](R& r) { r.SetRenderMode(3); }, 1},
      {[](R& r) { r.SetTexture(false); }, 3},
      {[](R& r) { r.SetEdgeDisplayMode(2); }, 4},
      {[](R& r) { r.SetEdgeColorMode(0); }, 5},
      {[](R& r) { r.SetJitterEdges(true); }, 6},
      {[](R& r) { r.SetLineStyleEdges(false); }, 7},
      {[](R& r) { r.SetDrawSilhouettes(false); }, 9},
      {[](R& r) { r.SetSilhouetteWidth(5); }, 10},
      {[](R& r) { r.SetDisplayInstanceAxes(true); }, 11},
      {[](R& r) { r.SetBackgroundColor(CColor(1, 2, 3, 255)); }, 12},
      {[](R& r) { r.SetForegroundColor(CColor(1, 2, 3, 255)); }, 13},
      {[](R& r) { r.SetHighlightColor(CColor(1, 2, 3, 255)); }, 14},
      {[](R& r) { r.SetConstructionColor(CColor(1, 2, 3, 255)); }, 15},
      {[](R& r) { r.SetDisplayColorByLayer(true); }, 16},
      {[](R& r) { r.SetExtendLines(true); }, 18},
      {[](R& r) { r.SetLineExtension(9); }, 19},
      {[](R& r) { r.SetDisplayFog(true); }, 20},
      {[](R& r) { r.SetFogColor(CColor(1, 2, 3, 255)); }, 23},
      {[](R& r) { r.SetFogStartDist(5.0); }, 24},
      {[](R& r) { r.SetFogEndDist(50.0); }, 24},
      {[](R& r) { r.SetFogHint(2); }, 25},
      {[](R& r) { r.SetSectionDisplayMode(1); }, 26},
      {[](R& r) { r.SetDrawHiddenGeometry(true); }, 29},
      {[](R& r) { r.SetDrawHiddenObjects(true); }, 30},
      {[](R& r) { r.SetInactiveFade(0.5); }, 31},
      {[](R& r) { r.SetInstanceFade(0.25); }, 31},
      {[](R& r) { r.SetInactiveHidden(true); }, 31},
      {[](R& r) { r.SetInstanceHidden(true); }, 31},
      {[](R& r) { r.SetTransparencySort(2); }, 32},
      {[](R& r) { r.SetDrawDepthQue(true); }, 33},
      {[](R& r) { r.SetDrawLineEnds(true); }, 34},
      {[](R& r) { r.SetDepthQueWidth(6); }, 35},
      {[](R& r) { r.SetLineEndWidth(6); }, 36},
      {[](R& r) { r.SetDrawProfilesOnly(true); }, 37},
      {[](R& r) { r.SetLockedColor(CColor(1, 2, 3, 255)); }, 38},
      {[](R& r) { r.SetDisplayDesignAxes(false); }, 39},
      {[](R& r) { r.SetFaceFrontColor(CColor(1, 2, 3, 255)); }, 40},
      {[](R& r) { r.SetFaceBackColor(CColor(1, 2, 3, 255)); }, 40},
      {[](R& r) { r.SetEdgeType(1); }, 41},
      {[](R& r) { r.SetModelTransparency(true); }, 42},
      {[](R& r) { r.SetMaterialTransparency(false); }, 43},
      {[](R& r) { r.SetSectionActiveColor(CColor(1, 2, 3, 255)); }, 44},
      {[](R& r) { r.SetSectionInactiveColor(CColor(1, 2, 3, 255)); }, 45},
      {[](R& r) { r.SetSectionDefaultCutColor(CColor(1, 2, 3, 255)); }, 46},
      {[](R& r) { r.SetSectionDefaultFillColor(CColor(1, 2, 3, 255)); }, 47},
      {[](R& r) { r.SetSectionCutWidth(7); }, 48},
      {[](R& r) { r.SetSectionCutFilled(true); }, 49},
      {[](R& r) { r.SetHideConstructionGeometry(true); }, 50},
      {[](R& r) { r.SetSkyColor(CColor(1, 2, 3, 255)); }, 51},
      {[](R& r) { r.SetGroundColor(CColor(1, 2, 3, 255)); }, 52},
      {[](R& r) { r.SetDrawHorizon(true); }, 53},
      {[](R& r) { r.SetDrawGround(true); }, 54},
      {[](R& r) { r.SetDrawUnderground(false); }, 55},
      {[](R& r) { r.SetGroundTransparency(20); }, 56},
      {[](R& r) { r.SetDisplayText(false); }, 57},
      {[](R& r) { r.SetDisplayDims(false); }, 58},
      {[](R& r) { r.SetFogUseBkColor(false); }, 59},
      {[](R& r) { r.SetDisplayWatermarks(false); }, 60},
      {[](R& r) { r.SetXrayOpacity(0.4); }, 61},
      {[](R& r) { r.SetDrawBackEdges(true); }, 62},
      {[](R& r) { r.SetPhotomatchDrawBackground(false); }, 63},
      {[](R& r) { r.SetPhotomatchBackgroundOpacity(0.5); }, 64},
      {[](R& r) { r.SetPhotomatchDrawOverlay(false); }, 65},
      {[](R& r) { r.SetPhotomatchOverlayOpacity(0.5); }, 66},
      {[](R& r) { r.SetHideCustomControlPoints(false); }, 67},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    // Fresh settings for each row keep the starting point at the defaults, whatever the row before
    // it changed.
    auto options = Owned();
    // Made after the settings are attached and renewed for each row, so the list holds nothing but
    // what this row's setter posts.
    ChangeRecorder recorder;
    c.set(*options);
    // The braces matter: Codes{24} is a list holding the one value 24, while Codes(24) would be 24
    // zeros.
    EXPECT_EQ(recorder.codes, Codes{c.code});
    // Has to be an ASSERT, since the next check reads senders[0], which must not be touched when
    // the list is empty.
    ASSERT_EQ(recorder.senders.size(), 1u);
    EXPECT_EQ(recorder.senders[0], options.get());
    // The recorder is not cleared in between, so a second notice for the equal value would show up
    // as a second entry.
    c.set(*options);
    EXPECT_EQ(recorder.codes, Codes{c.code});
  }
}

// The setters with rules of their own, on the model's instance and on a copy
// that belongs to no model: both store alike, only the first posts.
TEST_F(RenderingOptionsTest, SettersWithTheirOwnRules) {
  // One row is played on attached settings and on a detached copy of them, so the expected value
  // applies to both and the codes to the attached one alone.
  struct Case {
    const char* name;
    // Brings the settings to the row's starting point before the recorder exists, so what it posts
    // doesn't count towards the row's codes.
    std::function<void(R&)> before;  // not recorded
    std::function<void(R&)> set;
    // Some rows fold two fields into one number, the first times 10 plus the second: 10 in the
    // first row means edge display mode 1 and render mode 0, and 11 means both hidden flags are
    // on.
    std::function<double(const R&)> stored;
    double expected;
    // The order counts. Going to render mode 0 with the edges hidden posts 4 for the edges and
    // then 1 for the mode; turning the section planes off posts 26 and then 27.
    Codes codes;
  };
  // For rows that start from the defaults.
  auto none = [](R&) {};
  // The order of clamping and comparing differs between setters. Cut width 25 on a stored 20
  // differs, so 48 is posted although the clamp gives 20 again; x-ray 0.95 on a stored 0.8 is
  // clamped to 0.8 first, found equal and posts nothing. Fog start ignores a change of 0.0009 and
  // takes one of 0.0011. Section display starts at 3, planes as bit 1 and cuts as bit 2, so hiding
  // the planes leaves 2. Higher bits such as 0xFC are masked away.
  const Case cases[] = {
      {"mode 0 brings the edges back first", [](R& r) { r.SetEdgeDisplayMode(0); }, [](R& r) { r.SetRenderMode(0); },
       [](const R& r) { return r.GetEdgeDisplayMode() * 10 + r.GetRenderMode(); }, 10, {4, 1}},
      {"mode 0 with edges shown", none, [](R& r) { r.SetRenderMode(0); },
       [](const R& r) { return r.GetEdgeDisplayMode() * 10 + r.GetRenderMode(); }, 10, {1}},
      {"no edges refused under mode 0", [](R& r) { r.SetRenderMode(0); }, [](R& r) { r.SetEdgeDisplayMode(0); },
       [](const R& r) { return r.GetEdgeDisplayMode(); }, 1, {}},
      {"fog start within the tolerance", [](R& r) { r.SetFogStartDist(10.0); },
       [](R& r) { r.SetFogStartDist(10.0009); }, [](const R& r) { return r.GetFogStartDist(); }, 10.0, {}},
      {"fog start just beyond the tolerance", [](R& r) { r.SetFogStartDist(10.0); },
       [](R& r) { r.SetFogStartDist(10.0011); }, [](const R& r) { return r.GetFogStartDist(); }, 10.0011, {24}},
      {"both hidden flags", none, [](R& r) { r.SetDrawHidden(true); },
       [](const R& r) { return r.GetDrawHiddenGeometry() * 10 + r.GetDrawHiddenObjects(); }, 11, {28}},
      {"both hidden flags already on", [](R& r) { r.SetDrawHidden(true); }, [](R& r) { r.SetDrawHidden(true); },
       [](const R& r) { return r.GetDrawHidden(); }, 1, {}},
      {"one hidden flag on, both off", [](R& r) { r.SetDrawHiddenObjects(true); }, [](R& r) { r.SetDrawHidden(false); },
       [](const R& r) { return r.GetDrawHiddenGeometry() * 10 + r.GetDrawHiddenObjects(); }, 0, {28}},
      {"cut width 0", none, [](R& r) { r.SetSectionCutWidth(0); }, [](const R& r) { return r.GetSectionCutWidth(); },
       1, {48}},
      {"cut width 99", none, [](R& r) { r.SetSectionCutWidth(99); },
       [](const R& r) { return r.GetSectionCutWidth(); }, 20, {48}},
      {"cut width clamped to the old width", [](R& r) { r.SetSectionCutWidth(20); },
       [](R& r) { r.SetSectionCutWidth(25); }, [](const R& r) { return r.GetSectionCutWidth(); }, 20, {48}},
      {"x-ray 1.0", none, [](R& r) { r.SetXrayOpacity(1.0); }, [](const R& r) { return r.GetXrayOpacity(); }, 0.8,
       {61}},
      {"x-ray 0.0", none, [](R& r) { r.SetXrayOpacity(0.0); }, [](const R& r) { return r.GetXrayOpacity(); }, 0.2,
       {61}},
      {"x-ray clamped before the comparison", [](R& r) { r.SetXrayOpacity(0.8); },
       [](R& r) { r.SetXrayOpacity(0.95); }, [](const R& r) { return r.GetXrayOpacity(); }, 0.8, {}},
      {"x-ray NaN", none, [](R& r) { r.SetXrayOpacity(std::nan("")); },
       [](const R& r) { return r.GetXrayOpacity(); }, 0.2, {61}},
      {"hiding the planes", none, [](R& r) { r.ToggleSectionDisplay(kSectionDisplayPlanes); },
       [](const R& r) { return r.GetSectionDisplayMode(); }, 2, {26, 27}},
      {"hiding the cuts", none, [](R& r) { r.ToggleSectionDisplay(kSectionDisplayCuts); },
       [](const R& r) { return r.GetSectionDisplayMode(); }, 1, {26}},
      {"bits clear the planes", none, [](R& r) { r.SetSectionDisplayBits(kSectionDisplayPlanes, false); },
       [](const R& r) { return r.GetSectionDisplayMode(); }, 2, {26, 27}},
      {"bits clear the cuts", none, [](R& r) { r.SetSectionDisplayBits(kSectionDisplayCuts, false); },
       [](const R& r) { return r.GetSectionDisplayMode(); }, 1, {26}},
      {"bits set what is set", none, [](R& r) { r.SetSectionDisplayBits(3, true); },
       [](const R& r) { return r.GetSectionDisplayMode(); }, 3, {}},
      {"bits beyond the two are ignored", [](R& r) { r.SetSectionDisplayMode(0); },
       [](R& r) { r.SetSectionDisplayBits(0xFC, true); }, [](const R& r) { return r.GetSectionDisplayMode(); }, 0, {}},
      {"showing the planes again", [](R& r) { r.SetSectionDisplayMode(0); },
       [](R& r) { r.ToggleSectionDisplay(3); }, [](const R& r) { return r.GetSectionDisplayMode(); }, 3, {26}},
      {"a whole word", none, [](R& r) { r.SetSectionDisplayMode(0); },
       [](const R& r) { return r.GetSectionDisplayMode(); }, 0, {26, 27}},
      {"horizon", none, [](R& r) { r.SetHorizonColor(CColor(1, 2, 3, 4)); },
       [](const R& r) { return Packed(r.GetHorizonColor()); }, Rgba(1, 2, 3, 4), {}},
      {"band", none, [](R& r) { r.SetBandColor(CColor()); }, [](const R& r) { return Packed(r.GetBandColor()); }, 0,
       {}},
      {"cut edges", none, [](R& r) { r.SetSectionCutDrawEdges(false); },
       [](const R& r) { return r.GetSectionCutDrawEdges(); }, 0, {}},
      {"view name", none, [](R& r) { r.SetShowViewName(false); }, [](const R& r) { return r.GetShowViewName(); }, 0,
       {}},
      {"soft edges", none,
       [](R& r) {
         // Four setters share this row because none of them posts. Each value differs from its
         // default, so the empty code list tests all four, though only the limit is read back.
         r.SetHideSoftEdges(false);
         r.SetSoftEdgeLimit(0.1);
         r.SetAverageSoftNormals(false);
         r.SetDisplayShadows(true);
       },
       [](const R& r) { return r.GetSoftEdgeLimit(); }, 0.1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto owned = Owned();
    c.before(*owned);
    // Taken after the preparation, so the copy starts from the same values as the original and
    // differs from it in having no model.
    R copy(*owned);
    // Placed after the preparation and the copy; any earlier and the codes posted by the
    // preparation would be mixed into the row's list.
    ChangeRecorder recorder;
    c.set(*owned);
    EXPECT_DOUBLE_EQ(c.stored(*owned), c.expected);
    EXPECT_EQ(recorder.codes, c.codes);
    // Empties the list, so that the last check of the loop judges the detached copy alone.
    recorder.Clear();
    c.set(copy);
    EXPECT_DOUBLE_EQ(c.stored(copy), c.expected);
    EXPECT_TRUE(recorder.codes.empty());
  }
}

// CopyFrom between two model instances: one notice per differing field in
// the copy's order, code 0 last; what is not copied stays.
TEST_F(RenderingOptionsTest, CopyFromPostsEachDifferenceInOrderThenEverything) {
  auto source = Owned();
  auto target = Owned();
  // The source keeps edge display mode 1, so this makes the target differ in it and also puts the
  // hidden edges in the way of render mode 0.
  target->SetEdgeDisplayMode(0);
  // A value of the target's own, distinct from both the default and the source's (1, 1, 1, 1), so
  // the later check can tell which of the three survived.
  target->SetBandColor(CColor(9, 9, 9, 9));
  source->SetRenderMode(0);
  source->SetTexture(false);
  // Shadows are copied without a notice, as are the horizon colour, the soft edge switch and the
  // component context flag set below. They differ here so that the expected codes also prove this
  // silence.
  source->SetDisplayShadows(true);
  source->SetFogStartDist(10.0);
  source->SetSkyColor(CColor(1, 2, 3, 255));
  source->SetHorizonColor(CColor(4, 5, 6, 255));
  source->SetSectionDisplayMode(2);
  source->SetXrayOpacity(0.3);
  source->SetHideSoftEdges(false);
  source->SetHideCustomControlPoints(false);
  source->SetShowActiveComponentContext(false);
  // This colour and the two settings after it are not carried over by CopyFrom; they differ from
  // the target so that a copy would be noticed.
  source->SetBandColor(CColor(1, 1, 1, 1));
  source->SetSectionPlaneFillColor(CColor(2, 2, 2, 2));
  source->SetSkipSelectedEntities(true);

  // Both objects belong to a model and their setters post, so the recorder has to wait until the
  // preparation is done.
  ChangeRecorder recorder;
  // CopyFrom returns a reference to its target, which allows chaining; comparing addresses rules
  // out a returned copy.
  EXPECT_EQ(&target->CopyFrom(*source), target.get());
  // Traced: 4 shows the target's edges, 1 is the render mode, 3 the texture, 24 the fog start, 51
  // the sky, 26 and 27 the section display going from 3 to 2 and so losing its planes, 61 the
  // x-ray opacity, 67 the control points, and 0 closes the copy. The extra parentheses keep the
  // macro from splitting its arguments at the commas inside the braces.
  EXPECT_EQ(recorder.codes, (Codes{4, 1, 3, 24, 51, 26, 27, 61, 67, 0}));
  // The closing notice names the target as its sender, not the settings copied from.
  EXPECT_EQ(recorder.senders.back(), target.get());
  EXPECT_EQ(target->GetRenderMode(), 0);
  EXPECT_EQ(target->GetEdgeDisplayMode(), 1);
  // From here to the component context flag come the fields that changed although no code in the
  // list stands for them.
  EXPECT_TRUE(target->GetDisplayShadows());
  EXPECT_EQ(target->GetHorizonColor(), CColor(4, 5, 6, 255));
  EXPECT_FALSE(target->GetHideSoftEdges());
  EXPECT_FALSE(target->GetShowActiveComponentContext());
  // The fields left out of the copy: the target keeps its own band colour, and the other two still
  // hold their defaults.
  EXPECT_EQ(target->GetBandColor(), CColor(9, 9, 9, 9));
  EXPECT_EQ(target->GetSectionPlaneFillColor(), CColor(204, 204, 204, 51));
  EXPECT_FALSE(target->GetSkipSelectedEntities());

  // Nothing differs any more: code 0 alone.
  recorder.Clear();
  // Code 0 is posted even when no field changed, so a listener can't take it as proof of a
  // difference.
  target->CopyFrom(*source);
  EXPECT_EQ(recorder.codes, Codes{0});
}

// Copies belong to no model and never post; the colours that are not copied
// stay unset, and the import switches start pending as in a new instance.
TEST_F(RenderingOptionsTest, CopiesAndClonesAreSilentAndStartTheirOwnRunTimeState) {
  auto source = Owned();
  FillAwayFromDefaults(*source);
  // Counts as transparent through the use flag together with an opacity below 1.
  CMaterial* transparent = new CMaterial;
  transparent->SetUseTransparency(true);
  transparent->SetTransparency(0.5);
  // Uses up the source's pending transparency switch; the forced call after it does the same for
  // the texture switch without needing a material.
  source->ApplyTransparentMaterial(transparent);
  source->ApplyTexturedMaterial(nullptr, true);
  source->SetSkipSelectedEntities(true);
  // The copies are expected to have both switches pending again. That shows something only if the
  // source's are already used up, so the test stops here otherwise.
  ASSERT_FALSE(source->GetAutoTextureOnImport());
  ASSERT_FALSE(source->GetAutoTransparencyOnImport());

  ChangeRecorder recorder;
  R copy(*source);
  // Clone hands back a new object as a CEntity pointer, and the caller has to release it.
  std::unique_ptr<CEntity> clone(source->Clone());
  // Confirms that the clone has the full settings type. The pointer is borrowed; clone stays the
  // owner.
  auto* cloned = dynamic_cast<R*>(clone.get());
  // Stops the test before the loop would dereference a null pointer.
  ASSERT_NE(cloned, nullptr);
  for (R* r : {&copy, cloned}) {
    EXPECT_EQ(r->GetOwningModel(), nullptr);
    // The two colours come out unset and not at their defaults, (0, 0, 0, 127) for the band and
    // (204, 204, 204, 51) for the plane fill, so a copy differs here from both its source and a
    // new instance.
    EXPECT_EQ(r->GetBandColor(), CColor());
    EXPECT_EQ(r->GetSectionPlaneFillColor(), CColor());
    EXPECT_TRUE(r->GetAutoTextureOnImport());
    EXPECT_TRUE(r->GetAutoTransparencyOnImport());
    EXPECT_FALSE(r->GetSkipSelectedEntities());
    EXPECT_EQ(r->GetRenderMode(), 2);  // the adjustment above
    // This and the values below come from FillAwayFromDefaults, so the numbers have to change
    // together with that helper.
    EXPECT_EQ(r->GetLineExtension(), 12);
    EXPECT_EQ(r->GetHorizonColor(), CColor(28, 29, 30, 255));
    EXPECT_EQ(r->GetSectionDisplayMode(), 2);
    EXPECT_DOUBLE_EQ(r->GetXrayOpacity(), 0.3);
    EXPECT_DOUBLE_EQ(r->GetSoftEdgeLimit(), 0.5);
    EXPECT_FALSE(r->GetHideCustomControlPoints());
    // Real changes, from 2 to 1 and from 2 to 0, which would post on attached settings; the empty
    // list after the loop shows that a copy does not inherit the model.
    r->SetRenderMode(1);
    r->SetSectionDisplayMode(0);
  }
  EXPECT_TRUE(recorder.codes.empty());
  // The material was made with plain new and is released through its own Erase.
  transparent->Erase();
}

// Both objects are attached, so the silence comes from Swap itself and not from a missing model.
// CopyFrom, in contrast, posts.
TEST_F(RenderingOptionsTest, SwapExchangesTheStoredSettingsSilently) {
  auto a = Owned();
  auto b = Owned();
  // Only b is changed, so after the swap a must show these values and b the defaults: render mode
  // 2 and overlay opacity 0.8.
  b->SetRenderMode(4);
  b->SetSkyColor(CColor(1, 2, 3, 255));
  b->SetPhotomatchOverlayOpacity(0.1);
  b->SetShowViewName(false);
  ChangeRecorder recorder;
  a->Swap(b.get());
  EXPECT_EQ(a->GetRenderMode(), 4);
  EXPECT_EQ(a->GetSkyColor(), CColor(1, 2, 3, 255));
  EXPECT_DOUBLE_EQ(a->GetPhotomatchOverlayOpacity(), 0.1);
  EXPECT_EQ(b->GetRenderMode(), 2);
  EXPECT_DOUBLE_EQ(b->GetPhotomatchOverlayOpacity(), 0.8);
  // Run-time state is not part of the swap.
  EXPECT_TRUE(a->GetShowViewName());
  // Each object keeps the view name flag it had before: true for a, false for b.
  EXPECT_FALSE(b->GetShowViewName());
  EXPECT_TRUE(recorder.codes.empty());
}

// Follows each colour from the unset state, through its fallback, to a value of its own. The steps
// build on one object, so their order matters.
TEST_F(RenderingOptionsTest, ResolvedColours) {
  R r;
  // Unset background and edge colours come from the system, opaque.
  EXPECT_EQ(r.GetBackgroundColor(), CColor(250, 240, 230, 255));
  // The foreground falls back to a different system colour than the background, so a mix-up of the
  // two would show.
  EXPECT_EQ(r.GetForegroundColor(), CColor(5, 15, 25, 255));
  // An unset fog colour resolves to the background, which is itself unset here and so ends at the
  // system colour.
  EXPECT_EQ(r.GetFogColor(), CColor(250, 240, 230, 255));
  EXPECT_EQ(r.GetEffectiveFogColor(), CColor(250, 240, 230, 255));
  // An unset horizon is derived from the sky, one quarter sky and three quarters white, rounded
  // down. From the sky (140, 165, 255): (140 + 3 * 255) / 4 gives 226, (165 + 765) / 4 gives 232,
  // and 255 stays 255.
  EXPECT_EQ(r.GetEffectiveHorizonColor(), CColor(226, 232, 255, 255));
  // Resolving does not write back: the stored horizon is still unset and goes on following the
  // sky.
  EXPECT_EQ(r.GetHorizonColor(), CColor());

  // An alpha of 0 shows that the fourth channel is blended like the others: 765 / 4 gives 191. The
  // blue 100 becomes 865 / 4, which is 216.
  r.SetSkyColor(CColor(0, 255, 100, 0));
  EXPECT_EQ(r.GetEffectiveHorizonColor(), CColor(191, 255, 216, 191));
  // A horizon that is set is returned as it stands, its low alpha included, and the sky no longer
  // matters.
  r.SetHorizonColor(CColor(1, 2, 3, 4));
  EXPECT_EQ(r.GetEffectiveHorizonColor(), CColor(1, 2, 3, 4));

  // Once set, these colours keep their own alpha; being made opaque applies to the system colours
  // alone.
  r.SetBackgroundColor(CColor(10, 20, 30, 40));
  r.SetForegroundColor(CColor(50, 60, 70, 80));
  EXPECT_EQ(r.GetBackgroundColor(), CColor(10, 20, 30, 40));
  EXPECT_EQ(r.GetForegroundColor(), CColor(50, 60, 70, 80));
  // The fallback is looked up at each call, so the unset fog colour follows the new background at
  // once.
  EXPECT_EQ(r.GetFogColor(), CColor(10, 20, 30, 40));
  r.SetFogColor(CColor(90, 91, 92, 255));
  EXPECT_EQ(r.GetFogColor(), CColor(90, 91, 92, 255));
  EXPECT_EQ(r.GetEffectiveFogColor(), CColor(10, 20, 30, 40));  // the fog follows the background
  // While this switch is on, the effective fog colour is the background even though a fog colour
  // is set; turning it off lets the fog's own colour through.
  r.SetFogUseBkColor(false);
  EXPECT_EQ(r.GetEffectiveFogColor(), CColor(90, 91, 92, 255));
  // With the switch off but no fog colour set, the background is the fallback again.
  r.SetFogColor(CColor());
  EXPECT_EQ(r.GetEffectiveFogColor(), CColor(10, 20, 30, 40));

  // Without an injected pair the theme answers, opaque as well.
  SetRenderingSystemColors(nullptr, nullptr);
  // The theme's colours depend on the machine, so the alpha is the one channel that can be checked
  // against a fixed number.
  EXPECT_EQ(R().GetBackgroundColor().GetAlpha(), 255);
  EXPECT_EQ(R::GetDefaultForegroundColor().GetAlpha(), 255);
}

// Covers the two questions that combine several edge settings: whether edges are displayed, and
// whether any effect out of a mask is on.
TEST_F(RenderingOptionsTest, EdgeDisplayAndEdgeEffects) {
  struct Display {
    int32_t renderMode, edgeDisplayMode, edgeType;
    bool uses;
  };
  // The rows fit one rule: edge type 0, a render mode other than 0, and either a nonzero edge
  // display mode or render mode 1. So {1, 0, 0} says yes although its edge display mode is 0,
  // while {2, 0, 0} says no.
  const Display displays[] = {{2, 1, 0, true},  {2, 0, 0, false}, {1, 0, 0, true},  {0, 1, 0, false},
                              {2, 1, 1, false}, {3, 2, 0, true},  {1, 1, 1, false}};
  for (const Display& d : displays) {
    R r;
    r.SetRenderMode(d.renderMode);
    // Comes after the render mode, under whose mode 0 a value of 0 is refused. A row with both at
    // 0 would therefore be tested with edge display mode 1 instead.
    r.SetEdgeDisplayMode(d.edgeDisplayMode);
    r.SetEdgeType(d.edgeType);
    EXPECT_EQ(r.UsesEdgeDisplay(), d.uses) << d.renderMode << " " << d.edgeDisplayMode << " " << d.edgeType;
  }

  // Pairs a mask bit with the one setter that should raise it.
  struct Effect {
    int32_t mask;
    std::function<void(R&)> on;
  };
  const Effect effects[] = {
      {EdgeEffect::kSilhouettes, [](R& r) { r.SetDrawSilhouettes(true); }},
      {EdgeEffect::kExtendLines, [](R& r) { r.SetExtendLines(true); }},
      {EdgeEffect::kJitter, [](R& r) { r.SetJitterEdges(true); }},
      {EdgeEffect::kDepthQue, [](R& r) { r.SetDrawDepthQue(true); }},
      {EdgeEffect::kLineEnds, [](R& r) { r.SetDrawLineEnds(true); }},
      {EdgeEffect::kEdgeType, [](R& r) { r.SetEdgeType(1); }},
  };
  for (const Effect& e : effects) {
    SCOPED_TRACE(e.mask);
    R r;
    // Silhouettes are on by default and would make the question about all bits true in each row.
    // Turning them off gives a start with no effect at all; the silhouette row turns them on
    // again.
    r.SetDrawSilhouettes(false);
    // 63 is the six lowest bits together, which covers the six effects in the table.
    EXPECT_FALSE(r.HasEdgeEffects(63));
    e.on(r);
    EXPECT_TRUE(r.HasEdgeEffects(e.mask));
    EXPECT_TRUE(r.HasEdgeEffects(63));
    // Asks for the other five bits, to show that the setter raised its own effect and no other.
    EXPECT_FALSE(r.HasEdgeEffects(63 & ~e.mask));
  }
}

// The first transparent and the first textured material merged into a model
// switch its display once; later ones change nothing.
TEST_F(RenderingOptionsTest, ImportAdjustmentsHappenOnce) {
  // Holds the generated image files, since a textured material needs a picture that can really be
  // loaded.
  mirova::testing::TempDir dir;
  ASSERT_TRUE(mirova::serialization::testing::MakeImageFixtures(dir.path()));
  auto* dib = new CDib;
  ASSERT_TRUE(dib->LoadFromFile(mirova_ustring((dir / "rgb.jpg").string())));
  auto* textured = new CMaterial;
  textured->SetTexture(new CTexture(u"rgb.jpg", dib, 2.0, 3.0));
  textured->SetType(CMaterial::kTextured);
  // If the picture were missing, the material would not count as textured and the later checks
  // would fail for an unrelated reason, so the test stops here.
  ASSERT_TRUE(textured->HasTextureImage());
  auto* transparent = new CMaterial;
  transparent->SetUseTransparency(true);
  transparent->SetTransparency(0.4);
  // Has neither texture nor transparency and serves as the material that must change nothing.
  auto* plain = new CMaterial;

  auto r = Owned();
  // The three settings are put opposite to what the adjustments produce, so that each adjustment
  // is a real change and posts its code.
  r->SetMaterialTransparency(false);
  r->SetRenderMode(1);
  r->SetTexture(false);
  ChangeRecorder recorder;

  // Neither kind: nothing happens and both stay pending.
  r->ApplyTransparentMaterial(nullptr);
  r->ApplyTransparentMaterial(plain);
  r->ApplyTexturedMaterial(nullptr, false);
  r->ApplyTexturedMaterial(plain, false);
  // Transparency doesn't make a material textured; the texture switch must stay pending for this
  // one.
  r->ApplyTexturedMaterial(transparent, false);
  EXPECT_TRUE(recorder.codes.empty());
  EXPECT_TRUE(r->GetAutoTextureOnImport());
  EXPECT_TRUE(r->GetAutoTransparencyOnImport());

  r->ApplyTransparentMaterial(transparent);
  r->ApplyTexturedMaterial(textured, false);
  // 43 comes from the transparent material. The textured one then posts 1 for the render mode
  // going from 1 to 2 and 3 for the texture being turned on.
  EXPECT_EQ(recorder.codes, (Codes{43, 1, 3}));
  EXPECT_TRUE(r->GetMaterialTransparency());
  EXPECT_EQ(r->GetRenderMode(), 2);
  EXPECT_TRUE(r->GetTexture());
  // Both switches are now used up, and this is what makes the later calls do nothing.
  EXPECT_FALSE(r->GetAutoTextureOnImport());
  EXPECT_FALSE(r->GetAutoTransparencyOnImport());

  // The user changes the display; the next materials leave it so.
  r->SetMaterialTransparency(false);
  r->SetRenderMode(0);
  r->SetTexture(false);
  recorder.Clear();
  r->ApplyTransparentMaterial(transparent);
  // Called with the force flag on purpose: forcing stands in for a missing texture, but does not
  // revive a switch that is used up.
  r->ApplyTexturedMaterial(textured, true);
  EXPECT_TRUE(recorder.codes.empty());
  EXPECT_EQ(r->GetRenderMode(), 0);

  // Forced, even without a material; mode 2 skips the rule of mode 0.
  auto forced = Owned();
  forced->SetEdgeDisplayMode(0);
  recorder.Clear();
  forced->ApplyTexturedMaterial(nullptr, true);
  EXPECT_TRUE(recorder.codes.empty());  // mode 2 and the texture were on already
  // The switch is spent even though the call found nothing to change, so a later textured import
  // will not adjust the display either.
  EXPECT_FALSE(forced->GetAutoTextureOnImport());
  EXPECT_EQ(forced->GetEdgeDisplayMode(), 0);

  for (CMaterial* m : {textured, transparent, plain}) m->Erase();
}

// Runs the damaged settings through the three modes: reporting finds the fault and leaves it,
// repairing fixes it, and the mode used after loading passes over it.
TEST_F(RenderingOptionsTest, ValidityChecksReportAndRepair) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* name;
    // The setters used here store values outside the valid range, so the damage can be done
    // without reaching into private fields.
    std::function<void(R&)> damage;
    // The first entry opens the log; the number of entries is the number of faults reported.
    // Repairing may log fewer, as the row with both fog distances shows.
    std::vector<const char*> messages;  // in report mode
    // Serves both ways: it must be true after a repair and false after the two modes that leave
    // the settings alone.
    std::function<bool(const R&)> repaired;
  };
  // A repaired value is not necessarily the default: both fades go to 0 and not to 0.75 and 0.5,
  // and the soft edge limit goes to 0 and not to M_PI / 9.
  const Case cases[] = {
      {"render mode", [](R& r) { r.SetRenderMode(6); }, {"The rendering mode for "},
       [](const R& r) { return r.GetRenderMode() == 2; }},
      {"negative render mode", [](R& r) { r.SetRenderMode(-1); }, {"The rendering mode for "},
       [](const R& r) { return r.GetRenderMode() == 2; }},
      {"edge display", [](R& r) { r.SetEdgeDisplayMode(3); }, {"The display style for "},
       [](const R& r) { return r.GetEdgeDisplayMode() == 1; }},
      {"edge colour", [](R& r) { r.SetEdgeColorMode(-2); }, {"The edge color mode for "},
       [](const R& r) { return r.GetEdgeColorMode() == 1; }},
      {"edge type", [](R& r) { r.SetEdgeType(2); }, {"The face color mode for "},
       [](const R& r) { return r.GetEdgeType() == 0; }},
      {"fog start",
       [nan](R& r) {
         // Fog is on and its end distance is a valid 30, so the check can see that a bad start
         // resets both distances and turns the fog off.
         r.SetDisplayFog(true);
         r.SetFogEndDist(30);
         r.SetFogStartDist(nan);
       },
       {"The fog density for "},
       [](const R& r) { return r.GetFogStartDist() == -1.0 && r.GetFogEndDist() == -1.0 && !r.GetDisplayFog(); }},
      {"fog end",
       [inf](R& r) {
         // The start distance is still at its default of -1.0, so this row looks at the end
         // distance and the fog switch.
         r.SetDisplayFog(true);
         r.SetFogEndDist(inf);
       },
       {"The fog density for "},
       [](const R& r) { return r.GetFogEndDist() == -1.0 && !r.GetDisplayFog(); }},
      {"both fog distances",
       [nan, inf](R& r) {
         // Reporting finds two faults here, but repairing logs one: fixing the start puts both
         // distances back to -1.0, so the end is already valid when its turn comes.
         r.SetFogStartDist(nan);
         r.SetFogEndDist(-inf);
       },
       {"The fog density for ", "The fog density for "},
       [](const R& r) { return r.GetFogStartDist() == -1.0 && r.GetFogEndDist() == -1.0; }},
      {"inactive fade", [](R& r) { r.SetInactiveFade(1.0011); }, {"The inactive fade setting for "},
       [](const R& r) { return r.GetInactiveFade() == 0; }},
      {"instance fade", [nan](R& r) { r.SetInstanceFade(nan); }, {"The instance fade setting for "},
       [](const R& r) { return r.GetInstanceFade() == 0; }},
      {"transparency sort", [](R& r) { r.SetTransparencySort(3); }, {"The transparency sort setting for "},
       [](const R& r) { return r.GetTransparencySort() == 0; }},
      {"soft edge limit", [inf](R& r) { r.SetSoftEdgeLimit(-inf); }, {"The soft edge limit for "},
       [](const R& r) { return r.GetSoftEdgeLimit() == 0; }},
  };
  // Counts occurrences by searching on from one character past the last hit, until find returns
  // npos.
  auto count = [](const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (int mode : {ValidityMode::kReport, ValidityMode::kRepair, ValidityMode::kAfterLoad}) {
      SCOPED_TRACE(mode);
      // New settings and new damage for each mode, since a repair in one round would leave the
      // next with nothing to find.
      R r;
      c.damage(r);
      // The log is shared by all checks and not tied to a context, so it has to be emptied or the
      // text of the previous round would still be in it.
      ValidityLog::Clear();
      ValidityContext context;
      const int result = r.CheckValidity(mode, &context);
      const std::string log = ValidityLog::GetText().ToUtf8();
      // Built from the object's own display name, so the test doesn't depend on how that name is
      // worded.
      const std::string first = std::string(c.messages[0]) + r.GetDisplayName().ToUtf8() + " is not valid";
      // Results are keyed by the object's address. The at() call throws if the check left no
      // entry, which fails the test as well.
      EXPECT_EQ(context.results.at(&r), result);
      if (mode == ValidityMode::kAfterLoad) {
        // Valid is the answer although the damage is still there, so a caller can't read this
        // mode's result as proof of sound settings.
        EXPECT_EQ(result, ValidityResult::kValid);
        EXPECT_TRUE(log.empty()) << log;
        EXPECT_FALSE(c.repaired(r));
      } else if (mode == ValidityMode::kReport) {
        EXPECT_EQ(result, ValidityResult::kFixable);
        // Position 0 means that the log starts with the expected message, with nothing logged
        // before it.
        EXPECT_EQ(log.find(first), 0u) << log;
        EXPECT_EQ(count(log, " is not valid"), c.messages.size()) << log;
        EXPECT_FALSE(c.repaired(r));
      } else {
        // The result describes the state after the repair, so a fixed fault counts as valid and
        // not as fixable.
        EXPECT_EQ(result, ValidityResult::kValid);
        // Compares the whole log, so a second line or a leftover report would fail here.
        EXPECT_EQ(log, first + " - fixed\n");
        EXPECT_TRUE(c.repaired(r));
        // Once repaired, a second run finds nothing.
        ValidityLog::Clear();
        // Needs a context of its own, because the first one already holds an answer for r and
        // would return it without a new look at the settings.
        ValidityContext again;
        EXPECT_EQ(r.CheckValidity(ValidityMode::kReport, &again), ValidityResult::kValid);
        EXPECT_FALSE(ValidityLog::HasText());
      }
      // The run remembers its answer.
      EXPECT_EQ(r.CheckValidity(ValidityMode::kReport, &context), result);
    }
  }
  ValidityLog::Clear();
  // The defaults must pass the check themselves, including the fog distances of -1.0, which lie
  // outside any real range but mean no fault.
  R fresh;
  ValidityContext context;
  EXPECT_EQ(fresh.CheckValidity(ValidityMode::kReport, &context), ValidityResult::kValid);
  EXPECT_FALSE(ValidityLog::HasText());
}

TEST_F(RenderingOptionsTest, TheSelectionHighlightSwitch) {
  EXPECT_TRUE(IsSelectionHighlightEnabled());
  SetSelectionHighlightEnabled(false);
  EXPECT_FALSE(IsSelectionHighlightEnabled());
  // Ends with the switch on again, as it was found, because the state is shared and the defaults
  // test expects it on.
  SetSelectionHighlightEnabled(true);
  EXPECT_TRUE(IsSelectionHighlightEnabled());
}

// Looks at GetModel with and without an owner; a loose object answers null, so callers have to be
// ready for that.
TEST_F(RenderingOptionsTest, GetModelPrefersTheOwningModel) {
  R loose;
  EXPECT_EQ(loose.GetModel(), nullptr);
  auto owned = Owned();
  EXPECT_EQ(owned->GetModel(), &model_);
}
