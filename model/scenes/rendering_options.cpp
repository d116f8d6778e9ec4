#include "model/scenes/rendering_options.h"

using mirova::utils::CColor;

namespace {

bool g_selectionHighlight = true;

// The system colours of a default desktop theme: black text on white.
constexpr CColor kSystemWindowText(0, 0, 0, 255);
constexpr CColor kSystemWindow(255, 255, 255, 255);

template <class Map, class Value>
Value Find(const Map& map, const std::string& key, Value fallback) {
  const auto found = map.find(key);
  return found != map.end() ? found->second : fallback;
}

}  // namespace

CRenderingOptions::CRenderingOptions() { SetDefaults(); }

void CRenderingOptions::SetDefaults() {
  bools_ = {{"DisplayColorByLayer", false}, {"DrawHiddenGeometry", false}, {"DrawHiddenObjects", false},
            {"InactiveHidden", false},      {"InstanceHidden", false},     {"HideConstructionGeometry", false},
            {"DisplaySectionPlanes", true}, {"DisplaySectionCuts", true},   {kHideSoftEdgesOption, true},
            {kSmoothEdgesOption, true},     {"DisplayDims", true}};
  doubles_ = {{"InactiveFade", 0.75}, {"InstanceFade", 0.5}};
  colors_ = {{"ForegroundColor", CColor()},
             {"BackgroundColor", CColor()},
             {"HighlightColor", CColor(255, 255, 0, 255)},
             {"LockedColor", CColor(255, 0, 0, 255)}};
}

void CRenderingOptions::CopyFrom(const CRenderingOptions& other) {
  bools_ = other.bools_;
  doubles_ = other.doubles_;
  colors_ = other.colors_;
}

bool CRenderingOptions::GetBool(const std::string& key) const { return Find(bools_, key, false); }
double CRenderingOptions::GetDouble(const std::string& key) const { return Find(doubles_, key, 0.0); }
CColor CRenderingOptions::GetColor(const std::string& key) const { return Find(colors_, key, CColor()); }
void CRenderingOptions::SetBool(const std::string& key, bool value) { bools_[key] = value; }
void CRenderingOptions::SetDouble(const std::string& key, double value) { doubles_[key] = value; }
void CRenderingOptions::SetColor(const std::string& key, CColor color) { colors_[key] = color; }

CColor CRenderingOptions::GetForegroundColor() const {
  const CColor color = GetColor("ForegroundColor");
  return color.GetPacked() != 0 ? color : kSystemWindowText;
}

CColor CRenderingOptions::GetBackgroundColor() const {
  const CColor color = GetColor("BackgroundColor");
  return color.GetPacked() != 0 ? color : kSystemWindow;
}

bool IsSelectionHighlightEnabled() { return g_selectionHighlight; }
void SetSelectionHighlightEnabled(bool enabled) { g_selectionHighlight = enabled; }
