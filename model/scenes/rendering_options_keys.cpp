// The rendering settings by key name: each key reaches its setting through
// the same getter and setter the typed interface uses.
#include <memory>
#include <string>

#include "model/scenes/accessor_methods.h"
#include "model/scenes/rendering_options.h"

using mirova::utils::CColor;
using mirova::utils::CTypedValue;

namespace {

using R = CRenderingOptions;
using Table = CRenderingOptions::AccessorTable;

// Puts one accessor into the table, which owns it through the unique_ptr. Assigning through
// operator[] means that a key registered twice keeps the later accessor and destroys the earlier
// one. The caller has to name T, since it cannot be deduced from the Getter and Setter types; this
// also lets a lambda without captures convert to them.
template <class T>
void Register(Table& table, const char* key, typename CAccessorMethods<R, T>::Getter getter,
              typename CAccessorMethods<R, T>::Setter setter) {
  table[key] = std::make_unique<CAccessorMethods<R, T>>(getter, setter);
}

// Member getters and setters as the plain functions the accessors hold.
template <class T, T (R::*Get)() const>
T Read(const R& options) {
  // Get is a template argument and not a run-time value, so each member getter has its own plain
  // function and no member pointer needs storing.
  return (options.*Get)();
}
// Bridges the const T& that the accessor passes and the member setters, which take T by value. A
// member setter with another signature does not match Set and fails to compile.
template <class T, void (R::*Set)(T)>
void Write(R& options, const T& value) {
  (options.*Set)(value);
}

// Ties one getter and one setter to a key. The compiler checks their types but not that they
// belong together: GetDrawGround paired with SetDrawHorizon would compile, so compare both names
// when adding a line to Fill. Int, Double and Color follow the same pattern for their types.
template <bool (R::*Get)() const, void (R::*Set)(bool)>
void Bool(Table& table, const char* key) {
  Register<bool>(table, key, &Read<bool, Get>, &Write<bool, Set>);
}
template <int32_t (R::*Get)() const, void (R::*Set)(int32_t)>
void Int(Table& table, const char* key) {
  Register<int32_t>(table, key, &Read<int32_t, Get>, &Write<int32_t, Set>);
}
template <double (R::*Get)() const, void (R::*Set)(double)>
void Double(Table& table, const char* key) {
  Register<double>(table, key, &Read<double, Get>, &Write<double, Set>);
}
template <CColor (R::*Get)() const, void (R::*Set)(CColor)>
void Color(Table& table, const char* key) {
  Register<CColor>(table, key, &Read<CColor, Get>, &Write<CColor, Set>);
}

// These strings are what GetValueByName and SetValueByName look up, so after a rename the old name
// finds nothing. The order of the lines does not matter as long as the keys differ.
void Fill(Table& t) {
  Int<&R::GetRenderMode, &R::SetRenderMode>(t, "RenderMode");
  Int<&R::GetEdgeDisplayMode, &R::SetEdgeDisplayMode>(t, "EdgeDisplayMode");
  Int<&R::GetEdgeColorMode, &R::SetEdgeColorMode>(t, "EdgeColorMode");
  Int<&R::GetEdgeType, &R::SetEdgeType>(t, "EdgeType");
  Int<&R::GetTransparencySort, &R::SetTransparencySort>(t, "TransparencySort");
  Bool<&R::GetDrawBackEdges, &R::SetDrawBackEdges>(t, "DrawBackEdges");
  Int<&R::GetLineExtension, &R::SetLineExtension>(t, "LineExtension");
  Int<&R::GetSilhouetteWidth, &R::SetSilhouetteWidth>(t, "SilhouetteWidth");
  Int<&R::GetDepthQueWidth, &R::SetDepthQueWidth>(t, "DepthQueWidth");
  Int<&R::GetLineEndWidth, &R::SetLineEndWidth>(t, "LineEndWidth");
  Double<&R::GetFogStartDist, &R::SetFogStartDist>(t, "FogStartDist");
  Double<&R::GetFogEndDist, &R::SetFogEndDist>(t, "FogEndDist");
  Int<&R::GetGroundTransparency, &R::SetGroundTransparency>(t, "GroundTransparency");
  Int<&R::GetSectionCutWidth, &R::SetSectionCutWidth>(t, "SectionCutWidth");
  // A key does not imply a field of the same name in the archive record: WriteRecord writes none
  // called sectionCutDrawEdges, showViewName or bandColor.
  Bool<&R::GetSectionCutDrawEdges, &R::SetSectionCutDrawEdges>(t, "SectionCutDrawEdges");
  Bool<&R::GetSectionCutFilled, &R::SetSectionCutFilled>(t, "SectionCutFilled");
  Bool<&R::GetModelTransparency, &R::SetModelTransparency>(t, "ModelTransparency");
  Bool<&R::GetMaterialTransparency, &R::SetMaterialTransparency>(t, "MaterialTransparency");
  Bool<&R::GetTexture, &R::SetTexture>(t, "Texture");
  Bool<&R::GetJitterEdges, &R::SetJitterEdges>(t, "JitterEdges");
  Bool<&R::GetDisplayInstanceAxes, &R::SetDisplayInstanceAxes>(t, "DisplayInstanceAxes");
  Bool<&R::GetDisplayColorByLayer, &R::SetDisplayColorByLayer>(t, "DisplayColorByLayer");
  Bool<&R::GetDrawHorizon, &R::SetDrawHorizon>(t, "DrawHorizon");
  Bool<&R::GetDrawGround, &R::SetDrawGround>(t, "DrawGround");
  Bool<&R::GetDrawUnderground, &R::SetDrawUnderground>(t, "DrawUnderground");
  Bool<&R::GetExtendLines, &R::SetExtendLines>(t, "ExtendLines");
  Bool<&R::GetDrawSilhouettes, &R::SetDrawSilhouettes>(t, "DrawSilhouettes");
  Bool<&R::GetDrawDepthQue, &R::SetDrawDepthQue>(t, "DrawDepthQue");
  Bool<&R::GetDrawLineEnds, &R::SetDrawLineEnds>(t, "DrawLineEnds");
  Bool<&R::GetDrawProfilesOnly, &R::SetDrawProfilesOnly>(t, "DrawProfilesOnly");
  Bool<&R::GetDrawHidden, &R::SetDrawHidden>(t, "DrawHidden");
  Bool<&R::GetDrawHiddenGeometry, &R::SetDrawHiddenGeometry>(t, "DrawHiddenGeometry");
  Bool<&R::GetDrawHiddenObjects, &R::SetDrawHiddenObjects>(t, "DrawHiddenObjects");
  Bool<&R::GetInactiveHidden, &R::SetInactiveHidden>(t, "InactiveHidden");
  Double<&R::GetInactiveFade, &R::SetInactiveFade>(t, "InactiveFade");
  Bool<&R::GetInstanceHidden, &R::SetInstanceHidden>(t, "InstanceHidden");
  Double<&R::GetInstanceFade, &R::SetInstanceFade>(t, "InstanceFade");
  Bool<&R::GetDisplayWatermarks, &R::SetDisplayWatermarks>(t, "DisplayWatermarks");
  Bool<&R::GetDisplayFog, &R::SetDisplayFog>(t, "DisplayFog");
  Bool<&R::GetFogUseBkColor, &R::SetFogUseBkColor>(t, "FogUseBkColor");
  Bool<&R::GetHideConstructionGeometry, &R::SetHideConstructionGeometry>(t, "HideConstructionGeometry");
  Bool<&R::GetShowViewName, &R::SetShowViewName>(t, "ShowViewName");
  Bool<&R::GetDisplayDims, &R::SetDisplayDims>(t, "DisplayDims");
  Bool<&R::GetDisplayText, &R::SetDisplayText>(t, "DisplayText");
  Bool<&R::GetDisplayDesignAxes, &R::SetDisplayDesignAxes>(t, "DisplayDesignAxes");
  // SetSectionDisplayBits takes a mask besides the switch, so it does not fit the setter type that
  // Bool expects, and a lambda supplies the mask. Setting this key to true calls
  // SetSectionDisplayBits(kSectionDisplayPlanes, true).
  Register<bool>(
      t, "DisplaySectionPlanes", [](const R& r) { return r.GetDisplaySectionPlanes(); },
      [](R& r, const bool& on) { r.SetSectionDisplayBits(kSectionDisplayPlanes, on); });
  // Shares its setter with the key above, so the mask is what keeps the two apart; it has to name
  // the same part as the getter.
  Register<bool>(
      t, "DisplaySectionCuts", [](const R& r) { return r.GetDisplaySectionCuts(); },
      [](R& r, const bool& on) { r.SetSectionDisplayBits(kSectionDisplayCuts, on); });
  Color<&R::GetBackgroundColor, &R::SetBackgroundColor>(t, "BackgroundColor");
  Color<&R::GetForegroundColor, &R::SetForegroundColor>(t, "ForegroundColor");
  Color<&R::GetGroundColor, &R::SetGroundColor>(t, "GroundColor");
  Color<&R::GetSkyColor, &R::SetSkyColor>(t, "SkyColor");
  Color<&R::GetHorizonColor, &R::SetHorizonColor>(t, "HorizonColor");
  Color<&R::GetHighlightColor, &R::SetHighlightColor>(t, "HighlightColor");
  Color<&R::GetConstructionColor, &R::SetConstructionColor>(t, "ConstructionColor");
  Color<&R::GetFaceFrontColor, &R::SetFaceFrontColor>(t, "FaceFrontColor");
  Color<&R::GetFaceBackColor, &R::SetFaceBackColor>(t, "FaceBackColor");
  Color<&R::GetFogColor, &R::SetFogColor>(t, "FogColor");
  Color<&R::GetSectionActiveColor, &R::SetSectionActiveColor>(t, "SectionActiveColor");
  Color<&R::GetSectionInactiveColor, &R::SetSectionInactiveColor>(t, "SectionInactiveColor");
  Color<&R::GetSectionDefaultCutColor, &R::SetSectionDefaultCutColor>(t, "SectionDefaultCutColor");
  Color<&R::GetSectionDefaultFillColor, &R::SetSectionDefaultFillColor>(t, "SectionDefaultFillColor");
  Color<&R::GetBandColor, &R::SetBandColor>(t, "BandColor");
  Color<&R::GetLockedColor, &R::SetLockedColor>(t, "LockedColor");
}

}  // namespace

// The table is a function-local static, so it exists from the first call on, even if that call
// comes from another file's static initialiser. Objects share it, because an accessor holds
// functions and is handed the object on use.
CRenderingOptions::AccessorTable& CRenderingOptions::GetAccessorTable() {
  static AccessorTable table;
  if (table.empty()) Fill(table);
  return table;
}

// An unknown key gives a default-built CTypedValue and no error.
CTypedValue CRenderingOptions::GetValueByName(std::string_view key) const {
  const AccessorTable& table = GetAccessorTable();
  const auto found = table.find(key);
  // The null test covers an entry without an accessor, which operator[] can create because
  // GetAccessorTable hands the table out as non-const.
  return found != table.end() && found->second != nullptr ? found->second->GetValue(*this) : CTypedValue();
}

// Returns false for an unknown key and otherwise the accessor's own answer.
bool CRenderingOptions::SetValueByName(std::string_view key, CTypedValue value) {
  const AccessorTable& table = GetAccessorTable();
  const auto found = table.find(key);
  // The chain stops at the first failed test, so value is moved from only once an accessor has
  // been found.
  return found != table.end() && found->second != nullptr && found->second->SetValue(*this, std::move(value));
}
