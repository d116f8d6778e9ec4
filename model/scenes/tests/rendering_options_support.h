// What the rendering-settings tests share: a recorder of "Rendering Options
// Change", a fixed pair of system colours, and settings that differ from the
// defaults in every field.
#pragma once

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "common/utils/notification_center.h"
#include "model/scenes/rendering_options.h"

namespace renderingtest {

using mirova::utils::CColor;

// Alpha 0 on purpose: the settings must answer them opaque.
inline constexpr CColor kWindow(250, 240, 230, 0);
// The two colours share no component value, so a test that reads the window colour where the text
// colour belongs fails instead of passing by luck.
inline constexpr CColor kWindowText(5, 15, 25, 0);

// SetRenderingSystemColors takes function pointers, so the constants are wrapped in functions that
// answer them.
inline CColor FixedWindow() { return kWindow; }
inline CColor FixedWindowText() { return kWindowText; }

// Installs the fixed system colours for each test.
class RenderingOptionsTestBase : public ::testing::Test {
 protected:
  // A fixture that overrides SetUp or TearDown must call these too. Otherwise the fixed colours
  // are not installed, or stay in place for the tests that follow.
  void SetUp() override { SetRenderingSystemColors(&FixedWindow, &FixedWindowText); }
  void TearDown() override { SetRenderingSystemColors(nullptr, nullptr); }
};

// Registered with the notification center for exactly as long as it lives, so a test sees the
// changes made between its construction and its destruction.
class ChangeRecorder : public mirova::IObserver {
 public:
  ChangeRecorder() { CNotificationCenter::GetInstance().AddObserver(kRenderingOptionsChangeNotification, this); }
  ~ChangeRecorder() override { CNotificationCenter::GetInstance().RemoveObserver(this); }
  void OnNotification(const char*, void* data) override {
    // The payload arrives untyped. The cast holds because the recorder registers for this one
    // notification name only.
    const auto* change = static_cast<const RenderingOptionsChange*>(data);
    codes.push_back(change->code);
    senders.push_back(change->options);
  }
  void Clear() {
    codes.clear();
    senders.clear();
  }
  // Entry i of both lists comes from the same notice. The senders are bare pointers, good for
  // comparing identity; the recorder does not keep the options alive.
  std::vector<int32_t> codes;
  std::vector<CRenderingOptions*> senders;
};

// Every field away from its default (a copy stays silent while it is filled).
inline void FillAwayFromDefaults(CRenderingOptions& r) {
  // A field added to the settings needs a line here with a value other than its default, or a test
  // that counts on every field differing will miss it.
  r.SetRenderMode(3);
  r.SetModelTransparency(true);
  r.SetMaterialTransparency(false);
  r.SetTexture(false);
  r.SetEdgeDisplayMode(2);
  r.SetEdgeType(1);
  r.SetDisplayDesignAxes(false);
  r.SetDisplayText(false);
  r.SetDisplayDims(false);
  r.SetHideConstructionGeometry(true);
  r.SetHideCustomControlPoints(false);
  r.SetDisplayColorByLayer(true);
  r.SetEdgeColorMode(2);
  r.SetDisplayShadows(true);
  r.SetDisplayInstanceAxes(true);
  r.SetDrawHiddenGeometry(true);  // objects stay hidden
  r.SetJitterEdges(true);
  r.SetLineStyleEdges(false);
  r.SetExtendLines(true);
  r.SetLineExtension(12);
  r.SetDrawSilhouettes(false);
  r.SetSilhouetteWidth(6);
  r.SetDrawDepthQue(true);
  r.SetDepthQueWidth(7);
  r.SetDrawLineEnds(true);
  r.SetLineEndWidth(9);
  r.SetDrawProfilesOnly(true);
  r.SetDrawBackEdges(true);
  // The colour components run on from 1 to 48 across the fields, so no two colours are equal and
  // two mixed-up fields show.
  r.SetBackgroundColor(CColor(1, 2, 3, 255));
  r.SetForegroundColor(CColor(4, 5, 6, 255));
  r.SetHighlightColor(CColor(7, 8, 9, 255));
  r.SetLockedColor(CColor(10, 11, 12, 255));
  r.SetConstructionColor(CColor(13, 14, 15, 255));
  r.SetFaceBackColor(CColor(16, 17, 18, 255));
  r.SetFaceFrontColor(CColor(19, 20, 21, 255));
  r.SetDisplayWatermarks(false);
  r.SetDisplayFog(true);
  r.SetFogColor(CColor(22, 23, 24, 255));
  r.SetFogUseBkColor(false);
  r.SetFogStartDist(12.5);
  r.SetFogEndDist(80.25);
  r.SetFogHint(3);
  r.SetSkyColor(CColor(25, 26, 27, 255));
  r.SetHorizonColor(CColor(28, 29, 30, 255));
  r.SetGroundColor(CColor(31, 32, 33, 255));
  r.SetDrawHorizon(true);
  r.SetDrawGround(true);
  r.SetDrawUnderground(false);
  r.SetGroundTransparency(70);
  r.SetInactiveFade(0.25);
  r.SetInstanceFade(0.125);
  r.SetInactiveHidden(true);
  r.SetInstanceHidden(true);
  r.SetSectionActiveColor(CColor(34, 35, 36, 255));
  r.SetSectionInactiveColor(CColor(37, 38, 39, 255));
  r.SetSectionDefaultCutColor(CColor(40, 41, 42, 255));
  r.SetSectionDefaultFillColor(CColor(43, 44, 45, 255));
  r.SetSectionCutWidth(9);
  r.SetSectionDisplayMode(2);
  r.SetSectionCutFilled(true);
  r.SetSectionCutDrawEdges(false);
  r.SetTransparencySort(2);
  r.SetXrayOpacity(0.3);
  r.SetHideSoftEdges(false);
  r.SetSoftEdgeLimit(0.5);
  r.SetAverageSoftNormals(false);
  // The one colour here that is not opaque: its alpha of 49 shows whether alpha is kept.
  r.SetBandColor(CColor(46, 47, 48, 49));
  r.SetPhotomatchDrawBackground(false);
  r.SetPhotomatchBackgroundOpacity(0.4);
  r.SetPhotomatchDrawOverlay(false);
  r.SetPhotomatchOverlayOpacity(0.6);
}

}  // namespace renderingtest
