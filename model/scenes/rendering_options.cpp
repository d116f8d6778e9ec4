/*
 * Holds the display settings of a model or a scene and announces their changes. Values sit mainly
 * in one block of fields, with a few flags and the section-plane fill beside it. Setters compare
 * with the stored value, write it and post a change code, but only when the object has its own
 * model pointer. A colour whose packed value is 0 counts as unset, and the getters resolve some of
 * those from the system colours or from other settings. Copying runs through the setters, whereas
 * defaults, swapping and validity repairs write the fields directly and post no change code.
 */
#include "model/scenes/rendering_options.h"

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <utility>

#include "common/geometry/tolerance.h"
#include "common/serialization/archive.h"
#include "common/serialization/file_generation.h"
#include "common/serialization/version_map.h"
#include "common/utils/notification_center.h"
#include "common/utils/system_services.h"
#include "model/components/material.h"
#include "model/core/entity_type.h"
#include "model/core/validity_check.h"

using mirova::mfc::CArchive;
using mirova::utils::CColor;

MIROVA_IMPLEMENT_SERIAL(CRenderingOptions, CEntity,
                        mirova::mfc::CRuntimeClass::kVersionable | CRenderingOptions::kSchema)

namespace {

// Shared by the whole process rather than kept per settings object; changing it posts nothing.
bool g_selectionHighlight = true;
// Functions are kept instead of colours, so each lookup of an unset colour asks again and follows
// a change in the system.
SystemColorFunction g_windowColor = &mirova::utils::GetSystemWindowColor;
SystemColorFunction g_windowTextColor = &mirova::utils::GetSystemWindowTextColor;

// Full opacity also keeps a black system colour from having the packed value 0, which would read
// as unset.
CColor RenderingOptionsOpaque(CColor color) {
  color.SetAlpha(255);
  return color;
}

// Fully transparent black has the same packed value and cannot be told apart from unset.
bool IsUnset(CColor color) { return color.GetPacked() == 0; }

}  // namespace

// Each argument is handled by itself, and null brings back the system function for that colour.
// Nothing is posted, so views are not told to redraw.
void SetRenderingSystemColors(SystemColorFunction window, SystemColorFunction windowText) {
  g_windowColor = window != nullptr ? window : &mirova::utils::GetSystemWindowColor;
  g_windowTextColor = windowText != nullptr ? windowText : &mirova::utils::GetSystemWindowTextColor;
}

bool IsSelectionHighlightEnabled() { return g_selectionHighlight; }
void SetSelectionHighlightEnabled(bool enabled) { g_selectionHighlight = enabled; }

// --- construction and copying ---------------------------------------------------

CRenderingOptions::CRenderingOptions() { SetDefaults(); }

// The model pointer is not taken from the source. The import flags and the skip-selected flag are
// not copied either and keep their initial values.
CRenderingOptions::CRenderingOptions(const CRenderingOptions& other) : CEntity(other) {
  // The colours start unset so that the band and section-plane fill colours,
  // which are not copied, stay so.
  for (CColor* color : {&f_.backgroundColor, &f_.foregroundColor, &f_.highlightColor, &f_.lockedColor,
                        &f_.constructionColor, &f_.faceBackColor, &f_.faceFrontColor, &f_.fogColor, &f_.skyColor,
                        &f_.horizonColor, &f_.groundColor, &f_.sectionActiveColor, &f_.sectionInactiveColor,
                        &f_.sectionDefaultCutColor, &f_.sectionDefaultFillColor, &f_.bandColor,
                        &sectionPlaneFillColor_}) {
    *color = CColor();
  }
  CopyFrom(other);
}

CRenderingOptions::~CRenderingOptions() = default;

// Writes the fields directly and posts nothing, so a caller resetting settings already on display
// has to announce it. It also arms both import adjustments again.
void CRenderingOptions::SetDefaults() {
  f_ = Fields();
  sectionPlaneFillColor_ = CColor(204, 204, 204, 51);
  showViewName_ = true;
  showActiveComponentContext_ = true;
  autoTextureOnImport_ = true;
  autoTransparencyOnImport_ = true;
  hideCameraBounds_ = false;
  skipSelectedEntities_ = false;
  seeThroughSelected_ = false;
  matchPhotoEnabled_ = true;
}

// Each setter that finds a difference posts its own code, and the final post covers the fields
// written without a setter. Real numbers closer than the tolerance keep the target's value.
CRenderingOptions& CRenderingOptions::CopyFrom(const CRenderingOptions& other) {
  const Fields& o = other.f_;
  // Must come before the edge display mode. Render mode 0 forces edge mode 1, so copying mode 0
  // with edge mode 2 in the reverse order would lose the 2; and a target still in mode 0 would
  // refuse an edge mode of 0.
  SetRenderMode(o.renderMode);
  SetModelTransparency(o.modelTransparency);
  SetMaterialTransparency(o.materialTransparency);
  SetTexture(o.texture);
  SetEdgeDisplayMode(o.edgeDisplayMode);
  SetDisplayColorByLayer(o.displayColorByLayer);
  SetEdgeColorMode(o.edgeColorMode);
  SetEdgeType(o.edgeType);
  SetDisplayDesignAxes(o.displayDesignAxes);
  SetDisplayText(o.displayText);
  SetDisplayDims(o.displayDims);
  f_.displayShadows = o.displayShadows;
  SetDisplayInstanceAxes(o.displayInstanceAxes);
  SetDrawHiddenGeometry(o.drawHiddenGeometry);
  SetDrawHiddenObjects(o.drawHiddenObjects);
  SetJitterEdges(o.jitterEdges);
  SetLineStyleEdges(o.lineStyleEdges);
  SetExtendLines(o.extendLines);
  SetLineExtension(o.lineExtension);
  SetDrawSilhouettes(o.drawSilhouettes);
  SetSilhouetteWidth(o.silhouetteWidth);
  SetDrawDepthQue(o.drawDepthQue);
  SetDepthQueWidth(o.depthQueWidth);
  SetDrawLineEnds(o.drawLineEnds);
  SetLineEndWidth(o.lineEndWidth);
  SetDrawProfilesOnly(o.drawProfilesOnly);
  SetDrawBackEdges(o.drawBackEdges);
  // The raw fields are copied, not the getters' answers. An unset colour therefore stays unset in
  // the copy and keeps following the system colours.
  SetBackgroundColor(o.backgroundColor);
  SetForegroundColor(o.foregroundColor);
  SetHighlightColor(o.highlightColor);
  SetLockedColor(o.lockedColor);
  SetConstructionColor(o.constructionColor);
  SetFaceFrontColor(o.faceFrontColor);
  SetFaceBackColor(o.faceBackColor);
  SetDisplayWatermarks(o.displayWatermarks);
  SetDisplayFog(o.displayFog);
  SetFogColor(o.fogColor);
  SetFogUseBkColor(o.fogUseBkColor);
  SetFogStartDist(o.fogStartDist);
  SetFogEndDist(o.fogEndDist);
  SetFogHint(o.fogHint);
  SetSkyColor(o.skyColor);
  // Written without a setter, so observers learn of a new horizon colour only from the final post.
  f_.horizonColor = o.horizonColor;
  SetGroundColor(o.groundColor);
  SetDrawHorizon(o.drawHorizon);
  SetDrawGround(o.drawGround);
  SetDrawUnderground(o.drawUnderground);
  SetGroundTransparency(o.groundTransparency);
  SetInactiveFade(o.inactiveFade);
  SetInstanceFade(o.instanceFade);
  SetInactiveHidden(o.inactiveHidden);
  SetInstanceHidden(o.instanceHidden);
  SetSectionActiveColor(o.sectionActiveColor);
  SetSectionInactiveColor(o.sectionInactiveColor);
  SetSectionDefaultCutColor(o.sectionDefaultCutColor);
  SetSectionDefaultFillColor(o.sectionDefaultFillColor);
  // This setter and the x-ray one limit their values, so a source value out of range arrives
  // limited instead of unchanged.
  SetSectionCutWidth(o.sectionCutWidth);
  SetSectionDisplayMode(o.sectionDisplayMode);
  f_.sectionCutDrawEdges = o.sectionCutDrawEdges;
  SetSectionCutFilled(o.sectionCutFilled);
  SetXrayOpacity(o.xrayOpacity);
  SetTransparencySort(o.transparencySort);
  f_.hideSoftEdges = o.hideSoftEdges;
  f_.softEdgeLimit = o.softEdgeLimit;
  f_.averageSoftNormals = o.averageSoftNormals;
  SetPhotomatchDrawBackground(o.photomatchDrawBackground);
  SetPhotomatchBackgroundOpacity(o.photomatchBackgroundOpacity);
  SetPhotomatchDrawOverlay(o.photomatchDrawOverlay);
  SetPhotomatchOverlayOpacity(o.photomatchOverlayOpacity);
  showViewName_ = other.showViewName_;
  SetHideConstructionGeometry(o.hideConstructionGeometry);
  SetHideCustomControlPoints(o.hideCustomControlPoints);
  showActiveComponentContext_ = other.showActiveComponentContext_;
  hideCameraBounds_ = other.hideCameraBounds_;
  seeThroughSelected_ = other.seeThroughSelected_;
  matchPhotoEnabled_ = other.matchPhotoEnabled_;
  // Comes last, so that an observer rereading everything on this code finds the complete copy.
  Post(RenderingChange::kAll);
  return *this;
}

// --- entity ---------------------------------------------------------------------

void CRenderingOptions::Erase() { CEntity::Erase(); }

// Goes through the copy constructor, so the clone has the same gaps: its band and section-plane
// fill colours are unset.
CEntity* CRenderingOptions::Clone() { return new CRenderingOptions(*this); }

// Exchanges the field block only; the flags beside it, the section-plane fill and the model
// pointers stay where they are. With an entity of another type just the base part is swapped. No
// change code is posted.
void CRenderingOptions::Swap(CEntity* other) {
  CEntity::Swap(other);
  if (auto* settings = mirova::mfc::DynamicDowncast<CRenderingOptions>(other)) std::swap(f_, settings->f_);
}

// The fallback serves lookups only. Post tests the object's own pointer, so settings that reach a
// model just through the base class stay silent.
CVellomarModel* CRenderingOptions::GetModel() const { return model_ != nullptr ? model_ : CEntity::GetModel(); }

int CRenderingOptions::GetType() const { return EntityType::kRenderingOptions; }

// --- resolved values --------------------------------------------------------------

CColor CRenderingOptions::GetDefaultBackgroundColor() { return RenderingOptionsOpaque(g_windowColor()); }

CColor CRenderingOptions::GetDefaultForegroundColor() { return RenderingOptionsOpaque(g_windowTextColor()); }

// Always answers a usable colour. Code that must know whether one was set has to look at the field
// itself.
CColor CRenderingOptions::GetBackgroundColor() const {
  return IsUnset(f_.backgroundColor) ? GetDefaultBackgroundColor() : f_.backgroundColor;
}

CColor CRenderingOptions::GetForegroundColor() const {
  return IsUnset(f_.foregroundColor) ? GetDefaultForegroundColor() : f_.foregroundColor;
}

// Ignores the flag that ties the fog to the background; GetEffectiveFogColor honours it.
CColor CRenderingOptions::GetFogColor() const { return IsUnset(f_.fogColor) ? GetBackgroundColor() : f_.fogColor; }

CColor CRenderingOptions::GetEffectiveFogColor() const {
  return f_.fogUseBkColor || IsUnset(f_.fogColor) ? GetBackgroundColor() : f_.fogColor;
}

CColor CRenderingOptions::GetEffectiveHorizonColor() const {
  if (!IsUnset(f_.horizonColor)) return f_.horizonColor;
  const CColor sky = f_.skyColor;
  // Three quarters white and one quarter sky, as fractions from 0.75 to 1: a component of 100
  // gives 0.25 * 0.392 + 0.75 = 0.848. The alpha is blended the same way, so it never falls below
  // 0.75.
  auto blend = [](int component) { return 0.25 * (component / 255.0) + 0.75; };
  return CColor(blend(sky.GetRed()), blend(sky.GetGreen()), blend(sky.GetBlue()), blend(sky.GetAlpha()));
}

bool CRenderingOptions::UsesEdgeDisplay() const {
  // Edge type 1 and render mode 0 each rule it out. Render mode 1 counts even with edge display
  // mode 0, while the other modes need a nonzero one.
  return f_.edgeType != 1 && f_.renderMode != 0 && (f_.edgeDisplayMode != 0 || f_.renderMode == 1);
}

bool CRenderingOptions::HasEdgeEffects(int32_t mask) const {
  // True as soon as one effect that the mask asks for is on; an empty mask answers false. The edge
  // type counts as an effect only with the value 1.
  return ((mask & EdgeEffect::kSilhouettes) != 0 && f_.drawSilhouettes) ||
         ((mask & EdgeEffect::kExtendLines) != 0 && f_.extendLines) ||
         ((mask & EdgeEffect::kJitter) != 0 && f_.jitterEdges) ||
         ((mask & EdgeEffect::kDepthQue) != 0 && f_.drawDepthQue) ||
         ((mask & EdgeEffect::kLineEnds) != 0 && f_.drawLineEnds) ||
         ((mask & EdgeEffect::kEdgeType) != 0 && f_.edgeType == 1);
}

// --- setters ----------------------------------------------------------------------

void CRenderingOptions::Post(int32_t code) {
  // Settings without a model, such as standalone copies, can be changed freely without disturbing
  // observers.
  if (model_ == nullptr) return;
  // The payload is a local, so observers must not keep its address beyond the post.
  RenderingOptionsChange payload{code, this};
  CNotificationCenter::GetInstance().Post(kRenderingOptionsChangeNotification, &payload);
}

template <class T>
bool CRenderingOptions::Change(T& field, T value, int32_t code) {
  // Real numbers are compared with the stored value under a tolerance, so rounding noise posts
  // nothing. NaN fails that test and is stored and posted, which is why CheckValidity looks for
  // it.
  if constexpr (std::is_floating_point_v<T>) {
    if (std::fabs(field - value) < mirova::geometry::kTolerance) return false;
  } else {
    if (field == value) return false;
  }
  // Stored before posting, so that an observer reading the setting back sees the new value.
  field = value;
  Post(code);
  return true;
}

// Together with SetEdgeDisplayMode this keeps render mode 0 from being left with edge mode 0. From
// mode 2 with edge mode 0, setting mode 0 yields edge mode 1 and posts the edge code first, then
// the render code. The mode's range is not tested here; CheckValidity does that.
void CRenderingOptions::SetRenderMode(int32_t mode) {
  if (mode == f_.renderMode) return;
  f_.renderMode = mode;
  if (mode == 0 && f_.edgeDisplayMode != 1) {
    f_.edgeDisplayMode = 1;
    Post(RenderingChange::kEdgeDisplayMode);
  }
  Post(RenderingChange::kRenderMode);
}

void CRenderingOptions::SetEdgeDisplayMode(int32_t mode) {
  // The request is dropped without a notice, as mode 0 needs its edges.
  if (f_.renderMode == 0 && mode == 0) return;
  Change(f_.edgeDisplayMode, mode, RenderingChange::kEdgeDisplayMode);
}

// Sets both flags before a single post. Calling the two separate setters would post twice and show
// observers a state with only one of them changed.
void CRenderingOptions::SetDrawHidden(bool on) {
  if (f_.drawHiddenGeometry == on && f_.drawHiddenObjects == on) return;
  f_.drawHiddenGeometry = on;
  f_.drawHiddenObjects = on;
  Post(RenderingChange::kDrawHidden);
}

void CRenderingOptions::SetSectionCutWidth(int32_t width) {
  if (width == f_.sectionCutWidth) return;
  // Keeps the width between 1 and 20: a request for 0 stores 1, and one for 50 stores 20.
  f_.sectionCutWidth = std::clamp(width, 1, 20);
  Post(RenderingChange::kSectionCutWidth);
}

void CRenderingOptions::SetXrayOpacity(double opacity) {
  // NaN is kept out as well: it fails both comparisons of a clamp.
  const double clamped = opacity > 0.8 ? 0.8 : (opacity >= 0.2 ? opacity : 0.2);
  // The limited value is what gets compared, so asking for 0.95 when 0.8 is stored changes and
  // posts nothing.
  Change(f_.xrayOpacity, clamped, RenderingChange::kXrayOpacity);
}

// Common path of the three section setters below, so the extra notice for hidden planes cannot be
// missed by any of them.
void CRenderingOptions::ChangeSectionDisplay(int32_t mode) {
  const int32_t old = f_.sectionDisplayMode;
  if (mode == old) return;
  f_.sectionDisplayMode = mode;
  Post(RenderingChange::kSectionDisplayMode);
  // Only the step from shown to hidden posts this second code; showing the planes or changing just
  // the cuts posts the general one alone.
  if ((old & kSectionDisplayPlanes) != 0 && (mode & kSectionDisplayPlanes) == 0) {
    Post(RenderingChange::kSectionPlanesHidden);
  }
}

// Takes the mode whole, including bits that the two functions below would mask out.
void CRenderingOptions::SetSectionDisplayMode(int32_t mode) { ChangeSectionDisplay(mode); }

void CRenderingOptions::SetSectionDisplayBits(int32_t mask, bool on) {
  // Bits other than planes and cuts are dropped from the mask, so they can be neither set nor
  // cleared here and keep their state.
  const int32_t bits = mask & (kSectionDisplayPlanes | kSectionDisplayCuts);
  ChangeSectionDisplay(on ? (f_.sectionDisplayMode | bits) : (f_.sectionDisplayMode & ~bits));
}

void CRenderingOptions::ToggleSectionDisplay(int32_t mask) {
  // Flips the named bits independently: with planes on and cuts off, a mask of both gives planes
  // off and cuts on, and also posts the planes-hidden code.
  ChangeSectionDisplay(f_.sectionDisplayMode ^ (mask & (kSectionDisplayPlanes | kSectionDisplayCuts)));
}

// Change deduces one type from both the field and the value, so the type given here must match the
// field's exactly. Nothing is range-checked, and an unset colour passed in makes the field unset
// again.
#define MIROVA_RENDERING_SETTER(Name, Type, field, code) \
  void CRenderingOptions::Set##Name(Type value) { Change(f_.field, value, RenderingChange::code); }

// Some settings share a code: both face colours, the two fog distances, and the four fade and
// hidden settings. An observer of such a code has to reread the whole group.
MIROVA_RENDERING_SETTER(ModelTransparency, bool, modelTransparency, kModelTransparency)
MIROVA_RENDERING_SETTER(MaterialTransparency, bool, materialTransparency, kMaterialTransparency)
MIROVA_RENDERING_SETTER(Texture, bool, texture, kTexture)
MIROVA_RENDERING_SETTER(EdgeType, int32_t, edgeType, kEdgeType)
MIROVA_RENDERING_SETTER(DisplayDesignAxes, bool, displayDesignAxes, kDisplayDesignAxes)
MIROVA_RENDERING_SETTER(DisplayText, bool, displayText, kDisplayText)
MIROVA_RENDERING_SETTER(DisplayDims, bool, displayDims, kDisplayDims)
MIROVA_RENDERING_SETTER(HideConstructionGeometry, bool, hideConstructionGeometry, kHideConstructionGeometry)
MIROVA_RENDERING_SETTER(HideCustomControlPoints, bool, hideCustomControlPoints, kHideCustomControlPoints)
MIROVA_RENDERING_SETTER(DisplayColorByLayer, bool, displayColorByLayer, kDisplayColorByLayer)
MIROVA_RENDERING_SETTER(EdgeColorMode, int32_t, edgeColorMode, kEdgeColorMode)
MIROVA_RENDERING_SETTER(DisplayInstanceAxes, bool, displayInstanceAxes, kDisplayInstanceAxes)
MIROVA_RENDERING_SETTER(DrawHiddenGeometry, bool, drawHiddenGeometry, kDrawHiddenGeometry)
MIROVA_RENDERING_SETTER(DrawHiddenObjects, bool, drawHiddenObjects, kDrawHiddenObjects)
MIROVA_RENDERING_SETTER(JitterEdges, bool, jitterEdges, kJitterEdges)
MIROVA_RENDERING_SETTER(LineStyleEdges, bool, lineStyleEdges, kLineStyleEdges)
MIROVA_RENDERING_SETTER(ExtendLines, bool, extendLines, kExtendLines)
MIROVA_RENDERING_SETTER(LineExtension, int32_t, lineExtension, kLineExtension)
MIROVA_RENDERING_SETTER(DrawSilhouettes, bool, drawSilhouettes, kDrawSilhouettes)
MIROVA_RENDERING_SETTER(SilhouetteWidth, int32_t, silhouetteWidth, kSilhouetteWidth)
MIROVA_RENDERING_SETTER(DrawDepthQue, bool, drawDepthQue, kDrawDepthQue)
MIROVA_RENDERING_SETTER(DepthQueWidth, int32_t, depthQueWidth, kDepthQueWidth)
MIROVA_RENDERING_SETTER(DrawLineEnds, bool, drawLineEnds, kDrawLineEnds)
MIROVA_RENDERING_SETTER(LineEndWidth, int32_t, lineEndWidth, kLineEndWidth)
MIROVA_RENDERING_SETTER(DrawProfilesOnly, bool, drawProfilesOnly, kDrawProfilesOnly)
MIROVA_RENDERING_SETTER(DrawBackEdges, bool, drawBackEdges, kDrawBackEdges)
MIROVA_RENDERING_SETTER(BackgroundColor, CColor, backgroundColor, kBackgroundColor)
MIROVA_RENDERING_SETTER(ForegroundColor, CColor, foregroundColor, kForegroundColor)
MIROVA_RENDERING_SETTER(HighlightColor, CColor, highlightColor, kHighlightColor)
MIROVA_RENDERING_SETTER(LockedColor, CColor, lockedColor, kLockedColor)
MIROVA_RENDERING_SETTER(ConstructionColor, CColor, constructionColor, kConstructionColor)
MIROVA_RENDERING_SETTER(FaceBackColor, CColor, faceBackColor, kFaceColor)
MIROVA_RENDERING_SETTER(FaceFrontColor, CColor, faceFrontColor, kFaceColor)
MIROVA_RENDERING_SETTER(DisplayWatermarks, bool, displayWatermarks, kDisplayWatermarks)
MIROVA_RENDERING_SETTER(DisplayFog, bool, displayFog, kDisplayFog)
MIROVA_RENDERING_SETTER(FogColor, CColor, fogColor, kFogColor)
MIROVA_RENDERING_SETTER(FogUseBkColor, bool, fogUseBkColor, kFogUseBkColor)
MIROVA_RENDERING_SETTER(FogStartDist, double, fogStartDist, kFogDistance)
MIROVA_RENDERING_SETTER(FogEndDist, double, fogEndDist, kFogDistance)
MIROVA_RENDERING_SETTER(FogHint, int32_t, fogHint, kFogHint)
MIROVA_RENDERING_SETTER(SkyColor, CColor, skyColor, kSkyColor)
MIROVA_RENDERING_SETTER(GroundColor, CColor, groundColor, kGroundColor)
MIROVA_RENDERING_SETTER(DrawHorizon, bool, drawHorizon, kDrawHorizon)
MIROVA_RENDERING_SETTER(DrawGround, bool, drawGround, kDrawGround)
MIROVA_RENDERING_SETTER(DrawUnderground, bool, drawUnderground, kDrawUnderground)
MIROVA_RENDERING_SETTER(GroundTransparency, int32_t, groundTransparency, kGroundTransparency)
MIROVA_RENDERING_SETTER(InactiveFade, double, inactiveFade, kFade)
MIROVA_RENDERING_SETTER(InstanceFade, double, instanceFade, kFade)
MIROVA_RENDERING_SETTER(InactiveHidden, bool, inactiveHidden, kFade)
MIROVA_RENDERING_SETTER(InstanceHidden, bool, instanceHidden, kFade)
MIROVA_RENDERING_SETTER(SectionActiveColor, CColor, sectionActiveColor, kSectionActiveColor)
MIROVA_RENDERING_SETTER(SectionInactiveColor, CColor, sectionInactiveColor, kSectionInactiveColor)
MIROVA_RENDERING_SETTER(SectionDefaultCutColor, CColor, sectionDefaultCutColor, kSectionDefaultCutColor)
MIROVA_RENDERING_SETTER(SectionDefaultFillColor, CColor, sectionDefaultFillColor, kSectionDefaultFillColor)
MIROVA_RENDERING_SETTER(SectionCutFilled, bool, sectionCutFilled, kSectionCutFilled)
MIROVA_RENDERING_SETTER(TransparencySort, int32_t, transparencySort, kTransparencySort)
MIROVA_RENDERING_SETTER(PhotomatchDrawBackground, bool, photomatchDrawBackground, kPhotomatchDrawBackground)
MIROVA_RENDERING_SETTER(PhotomatchBackgroundOpacity, double, photomatchBackgroundOpacity,
                        kPhotomatchBackgroundOpacity)
MIROVA_RENDERING_SETTER(PhotomatchDrawOverlay, bool, photomatchDrawOverlay, kPhotomatchDrawOverlay)
MIROVA_RENDERING_SETTER(PhotomatchOverlayOpacity, double, photomatchOverlayOpacity, kPhotomatchOverlayOpacity)

#undef MIROVA_RENDERING_SETTER

// --- import adjustments ---------------------------------------------------------------

void CRenderingOptions::ApplyTransparentMaterial(const CMaterial* material) {
  // Works once: the first transparent material turns transparency on and clears the flag, so later
  // materials do not undo a user's choice to switch it off. Opaque or null materials leave the
  // flag armed.
  if (material == nullptr || !autoTransparencyOnImport_ || !material->IsTransparent()) return;
  SetMaterialTransparency(true);
  autoTransparencyOnImport_ = false;
}

void CRenderingOptions::ApplyTexturedMaterial(const CMaterial* material, bool force) {
  if (!autoTextureOnImport_) return;
  // Forcing skips the test of the material, even a null one, but not the flag above, so it too has
  // no effect after the first time.
  if (!force && (material == nullptr || !material->HasTextureImage())) return;
  // Without the edge rule of SetRenderMode: mode 2 draws its edges anyway.
  Change(f_.renderMode, 2, RenderingChange::kRenderMode);
  // Needed besides the render mode, as the texture setting is a separate field.
  SetTexture(true);
  autoTextureOnImport_ = false;
}

// --- validity -----------------------------------------------------------------------

int CRenderingOptions::CheckValidity(int mode, ValidityContext* context) {
  int result = ValidityResult::kValid;
  try {
    // An object already settled in this context answers its earlier result without being tested
    // again.
    if (ValidityCheck::IsSettled(this, &classCRenderingOptions, context, result)) return result;
    result = CEntity::CheckValidity(mode, context);
    // A faulty base part or the check after loading ends here, before the fields below are looked
    // at.
    if (result != ValidityResult::kValid || mode == ValidityMode::kAfterLoad) {
      return ValidityNumbering::Report(this, result, context);
    }
    // Logs a fault even when it is not repaired; RepairOrMark decides by the mode whether the
    // repair runs or only the result is marked. NotifyChanged comes first, while the old value
    // still stands.
    auto check = [&](bool faulty, const char* message, auto&& repair) {
      if (!faulty) return;
      ValidityLog::AppendMessage(message, GetDisplayName());
      ValidityCheck::RepairOrMark(mode, result, [&] {
        NotifyChanged(true);
        repair();
      });
    };
    // The cast turns negative values into very large ones, so one comparison covers both ends: -1
    // becomes 4294967295 and exceeds any limit used here.
    auto above = [](int32_t value, uint32_t limit) { return static_cast<uint32_t>(value) > limit; };
    // Resets both distances and turns the fog off. If both were faulty, a repair by the first
    // check lets the second pass, so the message appears once.
    auto resetFog = [this] {
      f_.fogStartDist = -1.0;
      f_.fogEndDist = -1.0;
      f_.displayFog = false;
    };
    // Allows 0.001 of slack at either end for rounding. The test for finite numbers is needed
    // because NaN would pass both comparisons.
    auto badFade = [](double fade) { return !std::isfinite(fade) || fade < -0.001 || fade > 1.001; };
    // The repairs write the fields directly, so no rendering change code is posted and the edge
    // rule of SetRenderMode does not run.
    check(above(f_.renderMode, 5), "The rendering mode for %s is not valid", [this] { f_.renderMode = 2; });
    check(above(f_.edgeDisplayMode, 2), "The display style for %s is not valid", [this] { f_.edgeDisplayMode = 1; });
    check(above(f_.edgeColorMode, 2), "The edge color mode for %s is not valid", [this] { f_.edgeColorMode = 1; });
    check(above(f_.edgeType, 1), "The face color mode for %s is not valid", [this] { f_.edgeType = 0; });
    check(!std::isfinite(f_.fogStartDist), "The fog density for %s is not valid", resetFog);
    check(!std::isfinite(f_.fogEndDist), "The fog density for %s is not valid", resetFog);
    check(badFade(f_.inactiveFade), "The inactive fade setting for %s is not valid", [this] { f_.inactiveFade = 0; });
    check(badFade(f_.instanceFade), "The instance fade setting for %s is not valid", [this] { f_.instanceFade = 0; });
    check(above(f_.transparencySort, 2), "The transparency sort setting for %s is not valid",
          [this] { f_.transparencySort = 0; });
    // Only NaN and infinity count as faults; no range is applied to the limit.
    check(!std::isfinite(f_.softEdgeLimit), "The soft edge limit for %s is not valid", [this] { f_.softEdgeLimit = 0; });
  } catch (...) {
    // An exception from a check or a repair ends the remaining tests. Repairs already made stay,
    // and the fatal result is still reported below.
    ValidityLog::AppendMessage("Unknown Error while validating %s\n", GetDisplayName());
    result = ValidityResult::kFatal;
  }
  return ValidityNumbering::Report(this, result, context);
}
