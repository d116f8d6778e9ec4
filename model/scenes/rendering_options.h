// The display settings every renderer, scene and style reads: face and edge
// styles, colours, fog, fading around an edited component, sections, X-ray,
// soft edges and matched photos.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "common/utils/color.h"
#include "model/core/entity.h"

class QdxTaggedArchiveReader;
class QdxTaggedArchiveWriter;

namespace mirova::utils {
class CTypedValue;
}  // namespace mirova::utils
class CMaterial;
class CRenderingOptions;
template <class Owner>
class IAccessorMethods;

// Posted with a RenderingOptionsChange, only for a model's own settings.
inline constexpr const char* kRenderingOptionsChangeNotification = "Rendering Options Change";
struct RenderingOptionsChange {
  int32_t code = 0;
  CRenderingOptions* options = nullptr;
};

// The codes of "Rendering Options Change": which setting changed.
namespace RenderingChange {
inline constexpr int32_t kAll = 0;
inline constexpr int32_t kRenderMode = 1;
inline constexpr int32_t kTexture = 3;
inline constexpr int32_t kEdgeDisplayMode = 4;
inline constexpr int32_t kEdgeColorMode = 5;
inline constexpr int32_t kJitterEdges = 6;
inline constexpr int32_t kLineStyleEdges = 7;
inline constexpr int32_t kDrawSilhouettes = 9;
inline constexpr int32_t kSilhouetteWidth = 10;
inline constexpr int32_t kDisplayInstanceAxes = 11;
inline constexpr int32_t kBackgroundColor = 12;
inline constexpr int32_t kForegroundColor = 13;
inline constexpr int32_t kHighlightColor = 14;
inline constexpr int32_t kConstructionColor = 15;
inline constexpr int32_t kDisplayColorByLayer = 16;
inline constexpr int32_t kExtendLines = 18;
inline constexpr int32_t kLineExtension = 19;
inline constexpr int32_t kDisplayFog = 20;
inline constexpr int32_t kFogColor = 23;
inline constexpr int32_t kFogDistance = 24;
inline constexpr int32_t kFogHint = 25;
inline constexpr int32_t kSectionDisplayMode = 26;
inline constexpr int32_t kSectionPlanesHidden = 27;  // right after 26
inline constexpr int32_t kDrawHidden = 28;
inline constexpr int32_t kDrawHiddenGeometry = 29;
inline constexpr int32_t kDrawHiddenObjects = 30;
inline constexpr int32_t kFade = 31;
inline constexpr int32_t kTransparencySort = 32;
inline constexpr int32_t kDrawDepthQue = 33;
inline constexpr int32_t kDrawLineEnds = 34;
inline constexpr int32_t kDepthQueWidth = 35;
inline constexpr int32_t kLineEndWidth = 36;
inline constexpr int32_t kDrawProfilesOnly = 37;
inline constexpr int32_t kLockedColor = 38;
inline constexpr int32_t kDisplayDesignAxes = 39;
inline constexpr int32_t kFaceColor = 40;
inline constexpr int32_t kEdgeType = 41;
inline constexpr int32_t kModelTransparency = 42;
inline constexpr int32_t kMaterialTransparency = 43;
inline constexpr int32_t kSectionActiveColor = 44;
inline constexpr int32_t kSectionInactiveColor = 45;
inline constexpr int32_t kSectionDefaultCutColor = 46;
inline constexpr int32_t kSectionDefaultFillColor = 47;
inline constexpr int32_t kSectionCutWidth = 48;
inline constexpr int32_t kSectionCutFilled = 49;
inline constexpr int32_t kHideConstructionGeometry = 50;
inline constexpr int32_t kSkyColor = 51;
inline constexpr int32_t kGroundColor = 52;
inline constexpr int32_t kDrawHorizon = 53;
inline constexpr int32_t kDrawGround = 54;
inline constexpr int32_t kDrawUnderground = 55;
inline constexpr int32_t kGroundTransparency = 56;
inline constexpr int32_t kDisplayText = 57;
inline constexpr int32_t kDisplayDims = 58;
inline constexpr int32_t kFogUseBkColor = 59;
inline constexpr int32_t kDisplayWatermarks = 60;
inline constexpr int32_t kXrayOpacity = 61;
inline constexpr int32_t kDrawBackEdges = 62;
inline constexpr int32_t kPhotomatchDrawBackground = 63;
inline constexpr int32_t kPhotomatchBackgroundOpacity = 64;
inline constexpr int32_t kPhotomatchDrawOverlay = 65;
inline constexpr int32_t kPhotomatchOverlayOpacity = 66;
inline constexpr int32_t kHideCustomControlPoints = 67;
}  // namespace RenderingChange
inline constexpr int32_t kSectionPlanesHiddenCode = RenderingChange::kSectionPlanesHidden;

// Bits of SectionDisplayMode.
inline constexpr int32_t kSectionDisplayPlanes = 1;
inline constexpr int32_t kSectionDisplayCuts = 2;

// Bits of HasEdgeEffects.
namespace EdgeEffect {
inline constexpr int32_t kSilhouettes = 1;
inline constexpr int32_t kExtendLines = 2;
inline constexpr int32_t kJitter = 4;
inline constexpr int32_t kDepthQue = 8;
inline constexpr int32_t kLineEnds = 16;
inline constexpr int32_t kEdgeType = 32;
}  // namespace EdgeEffect

// Where the unset background and edge colours come from: the desktop theme,
// unless a test installs a fixed pair. Null functions restore the theme.
using SystemColorFunction = mirova::utils::CColor (*)();
void SetRenderingSystemColors(SystemColorFunction window, SystemColorFunction windowText);

// Only the model's own instance (Model set) announces changes: a scene's or
// a style's copy changes silently. Nothing records undo; a caller that needs
// undo records the entity first.
class CRenderingOptions : public CEntity {
  MIROVA_DECLARE_DYNCREATE(CRenderingOptions)

 public:
  static constexpr int32_t kSchema = 40;

  using AccessorTable = std::map<std::string, std::unique_ptr<IAccessorMethods<CRenderingOptions>>, std::less<>>;

  CRenderingOptions();
  // A silent copy that belongs to no model; the import switches start
  // pending, as in a new instance.
  CRenderingOptions(const CRenderingOptions& other);
  CRenderingOptions& operator=(const CRenderingOptions&) = delete;
  ~CRenderingOptions() override;

  // --- entity ----------------------------------------------------------------
  void Serialize(mirova::mfc::CArchive& archive) override;
  void Erase() override;
  CEntity* Clone() override;
  // Exchanges the stored settings (not the run-time state); no notice.
  void Swap(CEntity* other) override;
  CVellomarModel* GetModel() const override;
  int CheckValidity(int mode, ValidityContext* context) override;
  int GetType() const override;
  // The tagged record of the model file.
  void ReadTagged(QdxTaggedArchiveReader& reader);
  void WriteTagged(QdxTaggedArchiveWriter& writer);

  // Set by the model for its own instance.
  void SetModel(CVellomarModel* model) { model_ = model; }

  // --- copying ---------------------------------------------------------------
  // Every field to its default, run-time state included; silent.
  void SetDefaults();
  // Field by field through the setters' rules, then code 0.
  CRenderingOptions& CopyFrom(const CRenderingOptions& other);

  // --- resolved values ---------------------------------------------------------
  // The system colours that stand in for unset ones, alpha 255.
  static mirova::utils::CColor GetDefaultBackgroundColor();
  static mirova::utils::CColor GetDefaultForegroundColor();
  // The stored colour, or the system window colour when unset.
  mirova::utils::CColor GetBackgroundColor() const;
  // The stored colour, or the system window-text colour when unset.
  mirova::utils::CColor GetForegroundColor() const;
  // The stored fog colour, or the background colour when unset.
  mirova::utils::CColor GetFogColor() const;
  // What the fog is drawn with.
  mirova::utils::CColor GetEffectiveFogColor() const;
  // The stored horizon, or a quarter of the sky over white.
  mirova::utils::CColor GetEffectiveHorizonColor() const;
  bool UsesEdgeDisplay() const;
  // Any of the EdgeEffect bits asked for is on.
  bool HasEdgeEffects(int32_t mask) const;

  // --- import adjustments ------------------------------------------------------
  // The first transparent material merged into the model turns material
  // transparency on; later ones change nothing.
  void ApplyTransparentMaterial(const CMaterial* material);
  // The first textured material switches to textured display.
  void ApplyTexturedMaterial(const CMaterial* material, bool force);

  // --- by key ------------------------------------------------------------------
  // Empty for an unknown key.
  mirova::utils::CTypedValue GetValueByName(std::string_view key) const;
  // False, with nothing changed, for an unknown key or a value that does not
  // convert to the key's type.
  bool SetValueByName(std::string_view key, mirova::utils::CTypedValue value);
  // Filled with every key whenever it is found empty.
  static AccessorTable& GetAccessorTable();

  // --- setters that post -------------------------------------------------------
  // Mode 0 draws edges: it brings the edge display back first (code 4).
  void SetRenderMode(int32_t mode);
  void SetModelTransparency(bool on);
  void SetMaterialTransparency(bool on);
  void SetTexture(bool on);
  // Refuses 0 under render mode 0.
  void SetEdgeDisplayMode(int32_t mode);
  void SetEdgeType(int32_t type);
  void SetDisplayDesignAxes(bool on);
  void SetDisplayText(bool on);
  void SetDisplayDims(bool on);
  void SetHideConstructionGeometry(bool on);
  void SetHideCustomControlPoints(bool on);
  void SetDisplayColorByLayer(bool on);
  void SetEdgeColorMode(int32_t mode);
  void SetDisplayInstanceAxes(bool on);
  // Both hidden flags at once (code 28).
  void SetDrawHidden(bool on);
  void SetDrawHiddenGeometry(bool on);
  void SetDrawHiddenObjects(bool on);
  void SetJitterEdges(bool on);
  void SetLineStyleEdges(bool on);
  void SetExtendLines(bool on);
  void SetLineExtension(int32_t pixels);
  void SetDrawSilhouettes(bool on);
  void SetSilhouetteWidth(int32_t pixels);
  void SetDrawDepthQue(bool on);
  void SetDepthQueWidth(int32_t width);
  void SetDrawLineEnds(bool on);
  void SetLineEndWidth(int32_t width);
  void SetDrawProfilesOnly(bool on);
  void SetDrawBackEdges(bool on);
  void SetBackgroundColor(mirova::utils::CColor color);
  void SetForegroundColor(mirova::utils::CColor color);
  void SetHighlightColor(mirova::utils::CColor color);
  void SetLockedColor(mirova::utils::CColor color);
  void SetConstructionColor(mirova::utils::CColor color);
  void SetFaceBackColor(mirova::utils::CColor color);
  void SetFaceFrontColor(mirova::utils::CColor color);
  void SetDisplayWatermarks(bool on);
  void SetDisplayFog(bool on);
  void SetFogColor(mirova::utils::CColor color);
  void SetFogUseBkColor(bool on);
  void SetFogStartDist(double distance);
  void SetFogEndDist(double distance);
  void SetFogHint(int32_t hint);
  void SetSkyColor(mirova::utils::CColor color);
  void SetGroundColor(mirova::utils::CColor color);
  void SetDrawHorizon(bool on);
  void SetDrawGround(bool on);
  void SetDrawUnderground(bool on);
  void SetGroundTransparency(int32_t transparency);
  void SetInactiveFade(double fade);
  void SetInstanceFade(double fade);
  void SetInactiveHidden(bool on);
  void SetInstanceHidden(bool on);
  void SetSectionActiveColor(mirova::utils::CColor color);
  void SetSectionInactiveColor(mirova::utils::CColor color);
  void SetSectionDefaultCutColor(mirova::utils::CColor color);
  void SetSectionDefaultFillColor(mirova::utils::CColor color);
  // Stored within 1 to 20; a request that differs from the stored width
  // posts even when the clamp gives the old width back.
  void SetSectionCutWidth(int32_t width);
  // The three post 26, then 27 when the section planes went from shown to
  // hidden.
  void SetSectionDisplayMode(int32_t mode);
  // Sets or clears the mask's bits among the two section bits.
  void SetSectionDisplayBits(int32_t mask, bool on);
  void ToggleSectionDisplay(int32_t mask);
  void SetSectionCutFilled(bool on);
  void SetTransparencySort(int32_t sort);
  // Clamped to 0.2 to 0.8 first.
  void SetXrayOpacity(double opacity);
  void SetPhotomatchDrawBackground(bool on);
  void SetPhotomatchBackgroundOpacity(double opacity);
  void SetPhotomatchDrawOverlay(bool on);
  void SetPhotomatchOverlayOpacity(double opacity);

  // --- silent setters: no comparison, no notice ----------------------------------
  void SetHorizonColor(mirova::utils::CColor color) { f_.horizonColor = color; }
  void SetBandColor(mirova::utils::CColor color) { f_.bandColor = color; }
  void SetSectionCutDrawEdges(bool on) { f_.sectionCutDrawEdges = on; }
  void SetShowViewName(bool on) { showViewName_ = on; }
  void SetDisplayShadows(bool on) { f_.displayShadows = on; }
  void SetHideSoftEdges(bool on) { f_.hideSoftEdges = on; }
  void SetSoftEdgeLimit(double radians) { f_.softEdgeLimit = radians; }
  void SetAverageSoftNormals(bool on) { f_.averageSoftNormals = on; }
  void SetSectionPlaneFillColor(mirova::utils::CColor color) { sectionPlaneFillColor_ = color; }
  void SetShowActiveComponentContext(bool on) { showActiveComponentContext_ = on; }
  void SetHideCameraBounds(bool on) { hideCameraBounds_ = on; }
  void SetSkipSelectedEntities(bool on) { skipSelectedEntities_ = on; }
  // Selected faces draw translucent and selected edges vanish (off at start).
  void SetSeeThroughSelected(bool on) { seeThroughSelected_ = on; }
  // The matched photo takes part in drawing (on at start); while it does,
  // faces get no shadows.
  void SetMatchPhotoEnabled(bool on) { matchPhotoEnabled_ = on; }

  // --- getters: the stored values ----------------------------------------------
  int32_t GetRenderMode() const { return f_.renderMode; }
  bool GetModelTransparency() const { return f_.modelTransparency; }
  bool GetMaterialTransparency() const { return f_.materialTransparency; }
  bool GetTexture() const { return f_.texture; }
  int32_t GetEdgeDisplayMode() const { return f_.edgeDisplayMode; }
  int32_t GetEdgeType() const { return f_.edgeType; }
  bool GetDisplayDesignAxes() const { return f_.displayDesignAxes; }
  bool GetDisplayText() const { return f_.displayText; }
  bool GetDisplayDims() const { return f_.displayDims; }
  bool GetHideConstructionGeometry() const { return f_.hideConstructionGeometry; }
  bool GetHideCustomControlPoints() const { return f_.hideCustomControlPoints; }
  bool GetDisplayColorByLayer() const { return f_.displayColorByLayer; }
  int32_t GetEdgeColorMode() const { return f_.edgeColorMode; }
  bool GetDisplayShadows() const { return f_.displayShadows; }
  bool GetDisplayInstanceAxes() const { return f_.displayInstanceAxes; }
  bool GetDrawHiddenGeometry() const { return f_.drawHiddenGeometry; }
  bool GetDrawHiddenObjects() const { return f_.drawHiddenObjects; }
  // Either hidden flag.
  bool GetDrawHidden() const { return f_.drawHiddenGeometry || f_.drawHiddenObjects; }
  bool GetJitterEdges() const { return f_.jitterEdges; }
  bool GetLineStyleEdges() const { return f_.lineStyleEdges; }
  bool GetExtendLines() const { return f_.extendLines; }
  int32_t GetLineExtension() const { return f_.lineExtension; }
  bool GetDrawSilhouettes() const { return f_.drawSilhouettes; }
  int32_t GetSilhouetteWidth() const { return f_.silhouetteWidth; }
  bool GetDrawDepthQue() const { return f_.drawDepthQue; }
  int32_t GetDepthQueWidth() const { return f_.depthQueWidth; }
  bool GetDrawLineEnds() const { return f_.drawLineEnds; }
  int32_t GetLineEndWidth() const { return f_.lineEndWidth; }
  bool GetDrawProfilesOnly() const { return f_.drawProfilesOnly; }
  bool GetDrawBackEdges() const { return f_.drawBackEdges; }
  // As stored: 0 when unset (GetBackgroundColor and GetForegroundColor resolve).
  mirova::utils::CColor GetStoredBackgroundColor() const { return f_.backgroundColor; }
  mirova::utils::CColor GetStoredForegroundColor() const { return f_.foregroundColor; }
  mirova::utils::CColor GetHighlightColor() const { return f_.highlightColor; }
  mirova::utils::CColor GetLockedColor() const { return f_.lockedColor; }
  mirova::utils::CColor GetConstructionColor() const { return f_.constructionColor; }
  mirova::utils::CColor GetFaceBackColor() const { return f_.faceBackColor; }
  mirova::utils::CColor GetFaceFrontColor() const { return f_.faceFrontColor; }
  bool GetDisplayWatermarks() const { return f_.displayWatermarks; }
  bool GetDisplayFog() const { return f_.displayFog; }
  mirova::utils::CColor GetStoredFogColor() const { return f_.fogColor; }
  bool GetFogUseBkColor() const { return f_.fogUseBkColor; }
  double GetFogStartDist() const { return f_.fogStartDist; }
  double GetFogEndDist() const { return f_.fogEndDist; }
  int32_t GetFogHint() const { return f_.fogHint; }
  mirova::utils::CColor GetSkyColor() const { return f_.skyColor; }
  // As stored: 0 when unset (GetEffectiveHorizonColor resolves).
  mirova::utils::CColor GetHorizonColor() const { return f_.horizonColor; }
  mirova::utils::CColor GetGroundColor() const { return f_.groundColor; }
  bool GetDrawHorizon() const { return f_.drawHorizon; }
  bool GetDrawGround() const { return f_.drawGround; }
  bool GetDrawUnderground() const { return f_.drawUnderground; }
  int32_t GetGroundTransparency() const { return f_.groundTransparency; }
  double GetInactiveFade() const { return f_.inactiveFade; }
  double GetInstanceFade() const { return f_.instanceFade; }
  bool GetInactiveHidden() const { return f_.inactiveHidden; }
  bool GetInstanceHidden() const { return f_.instanceHidden; }
  mirova::utils::CColor GetSectionActiveColor() const { return f_.sectionActiveColor; }
  mirova::utils::CColor GetSectionInactiveColor() const { return f_.sectionInactiveColor; }
  mirova::utils::CColor GetSectionDefaultCutColor() const { return f_.sectionDefaultCutColor; }
  mirova::utils::CColor GetSectionDefaultFillColor() const { return f_.sectionDefaultFillColor; }
  int32_t GetSectionCutWidth() const { return f_.sectionCutWidth; }
  int32_t GetSectionDisplayMode() const { return f_.sectionDisplayMode; }
  bool GetDisplaySectionPlanes() const { return (f_.sectionDisplayMode & kSectionDisplayPlanes) != 0; }
  bool GetDisplaySectionCuts() const { return (f_.sectionDisplayMode & kSectionDisplayCuts) != 0; }
  bool GetSectionCutFilled() const { return f_.sectionCutFilled; }
  bool GetSectionCutDrawEdges() const { return f_.sectionCutDrawEdges; }
  int32_t GetTransparencySort() const { return f_.transparencySort; }
  double GetXrayOpacity() const { return f_.xrayOpacity; }
  bool GetHideSoftEdges() const { return f_.hideSoftEdges; }
  double GetSoftEdgeLimit() const { return f_.softEdgeLimit; }
  bool GetAverageSoftNormals() const { return f_.averageSoftNormals; }
  mirova::utils::CColor GetBandColor() const { return f_.bandColor; }
  bool GetPhotomatchDrawBackground() const { return f_.photomatchDrawBackground; }
  double GetPhotomatchBackgroundOpacity() const { return f_.photomatchBackgroundOpacity; }
  bool GetPhotomatchDrawOverlay() const { return f_.photomatchDrawOverlay; }
  double GetPhotomatchOverlayOpacity() const { return f_.photomatchOverlayOpacity; }
  mirova::utils::CColor GetSectionPlaneFillColor() const { return sectionPlaneFillColor_; }
  // The model whose own settings these are; null for a copy.
  CVellomarModel* GetOwningModel() const { return model_; }
  bool GetShowViewName() const { return showViewName_; }
  bool GetShowActiveComponentContext() const { return showActiveComponentContext_; }
  bool GetAutoTextureOnImport() const { return autoTextureOnImport_; }
  bool GetAutoTransparencyOnImport() const { return autoTransparencyOnImport_; }
  bool GetHideCameraBounds() const { return hideCameraBounds_; }
  bool GetSkipSelectedEntities() const { return skipSelectedEntities_; }
  bool GetSeeThroughSelected() const { return seeThroughSelected_; }
  bool GetMatchPhotoEnabled() const { return matchPhotoEnabled_; }

 private:
  // The stored settings; Swap exchanges them whole. Everything after them is
  // run-time state.
  struct Fields {
    int32_t renderMode = 2;
    bool modelTransparency = false;
    bool materialTransparency = true;
    bool texture = true;
    int32_t edgeDisplayMode = 1;
    int32_t edgeType = 0;
    bool displayDesignAxes = true;
    bool displayText = true;
    bool displayDims = true;
    bool hideConstructionGeometry = false;
    bool hideCustomControlPoints = true;
    bool displayColorByLayer = false;
    int32_t edgeColorMode = 1;
    bool displayShadows = false;
    bool displayInstanceAxes = false;
    bool drawHiddenGeometry = false;
    bool drawHiddenObjects = false;
    bool jitterEdges = false;
    bool lineStyleEdges = true;
    bool extendLines = false;
    int32_t lineExtension = 8;
    bool drawSilhouettes = true;
    int32_t silhouetteWidth = 3;
    bool drawDepthQue = false;
    int32_t depthQueWidth = 4;
    bool drawLineEnds = false;
    int32_t lineEndWidth = 5;
    bool drawProfilesOnly = false;
    bool drawBackEdges = false;
    mirova::utils::CColor backgroundColor;
    mirova::utils::CColor foregroundColor;
    mirova::utils::CColor highlightColor{255, 255, 0, 255};
    mirova::utils::CColor lockedColor{255, 0, 0, 255};
    mirova::utils::CColor constructionColor{128, 128, 128, 255};
    mirova::utils::CColor faceBackColor{128, 128, 200, 255};
    mirova::utils::CColor faceFrontColor{225, 225, 200, 255};
    bool displayWatermarks = true;
    bool displayFog = false;
    mirova::utils::CColor fogColor;
    bool fogUseBkColor = true;
    double fogStartDist = -1.0;
    double fogEndDist = -1.0;
    int32_t fogHint = 1;
    mirova::utils::CColor skyColor{140, 165, 255, 255};
    mirova::utils::CColor horizonColor;
    mirova::utils::CColor groundColor{63, 147, 63, 255};
    bool drawHorizon = false;
    bool drawGround = false;
    bool drawUnderground = true;
    int32_t groundTransparency = 50;
    double inactiveFade = 0.75;
    double instanceFade = 0.5;
    bool inactiveHidden = false;
    bool instanceHidden = false;
    mirova::utils::CColor sectionActiveColor{102, 110, 141, 255};
    mirova::utils::CColor sectionInactiveColor{192, 192, 192, 255};
    mirova::utils::CColor sectionDefaultCutColor{255, 0, 0, 255};
    mirova::utils::CColor sectionDefaultFillColor{0, 0, 0, 255};
    int32_t sectionCutWidth = 4;
    int32_t sectionDisplayMode = 3;
    bool sectionCutFilled = false;
    bool sectionCutDrawEdges = true;
    int32_t transparencySort = 0;
    double xrayOpacity = 0.65;
    bool hideSoftEdges = true;
    double softEdgeLimit = 0.3490658503988659;  // 20 degrees
    bool averageSoftNormals = true;
    mirova::utils::CColor bandColor{0, 0, 0, 127};
    bool photomatchDrawBackground = true;
    double photomatchBackgroundOpacity = 1.0;
    bool photomatchDrawOverlay = true;
    double photomatchOverlayOpacity = 0.8;
  };

  void Post(int32_t code);
  // The common rule of the setters: an equal value changes nothing (doubles
  // within the model tolerance); answers whether the value was stored.
  template <class T>
  bool Change(T& field, T value, int32_t code);
  void ChangeSectionDisplay(int32_t mode);
  void ReadRecord(mirova::mfc::CArchive& archive);
  void WriteRecord(mirova::mfc::CArchive& archive) const;

  Fields f_;
  mirova::utils::CColor sectionPlaneFillColor_{204, 204, 204, 51};
  CVellomarModel* model_ = nullptr;
  bool showViewName_ = true;
  bool showActiveComponentContext_ = true;
  bool autoTextureOnImport_ = true;
  bool autoTransparencyOnImport_ = true;
  bool hideCameraBounds_ = false;
  bool skipSelectedEntities_ = false;
  bool seeThroughSelected_ = false;
  bool matchPhotoEnabled_ = true;
};

// The component-highlight switch, on at start: while on, the entities inside
// a selected instance also draw in the highlight colour.
bool IsSelectionHighlightEnabled();
void SetSelectionHighlightEnabled(bool enabled);
