// The model's rendering settings that the kernel reads, addressed by key.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "common/utils/color.h"

class CRenderingOptions;

// Posted with a RenderingOptionsChange; code 27: section planes stopped
// being displayed.
inline constexpr const char* kRenderingOptionsChangeNotification = "Rendering Options Change";
struct RenderingOptionsChange {
  int32_t code = 0;
  CRenderingOptions* options = nullptr;
};
inline constexpr int32_t kSectionPlanesHiddenCode = 27;

// Soft edges are hidden (on by default); smooth edges join their faces into
// one surface (on by default).
inline constexpr const char* kHideSoftEdgesOption = "HideSoftEdges";
inline constexpr const char* kSmoothEdgesOption = "SmoothEdges";

// Unknown keys answer false, 0.0 and colour 0.
class CRenderingOptions {
 public:
  // Every setting at its default.
  CRenderingOptions();
  void SetDefaults();
  void CopyFrom(const CRenderingOptions& other);

  bool GetBool(const std::string& key) const;
  double GetDouble(const std::string& key) const;
  // As stored: 0 for an unset colour.
  mirova::utils::CColor GetColor(const std::string& key) const;
  void SetBool(const std::string& key, bool value);
  void SetDouble(const std::string& key, double value);
  void SetColor(const std::string& key, mirova::utils::CColor color);

  // Typed forms of the keys dimensions read: "DisplayDims" (on by default),
  // "DrawHiddenGeometry", "HighlightColor" and "LockedColor".
  bool GetDisplayDims() const { return GetBool("DisplayDims"); }
  void SetDisplayDims(bool on) { SetBool("DisplayDims", on); }
  bool GetDrawHiddenGeometry() const { return GetBool("DrawHiddenGeometry"); }
  void SetDrawHiddenGeometry(bool on) { SetBool("DrawHiddenGeometry", on); }
  mirova::utils::CColor GetHighlightColor() const { return GetColor("HighlightColor"); }
  mirova::utils::CColor GetLockedColor() const { return GetColor("LockedColor"); }

  // "ForegroundColor", or the system window-text colour when unset.
  mirova::utils::CColor GetForegroundColor() const;
  // "BackgroundColor", or the system window colour when unset.
  mirova::utils::CColor GetBackgroundColor() const;

 private:
  std::map<std::string, bool> bools_;
  std::map<std::string, double> doubles_;
  std::map<std::string, mirova::utils::CColor> colors_;
};

// The component-highlight switch, on at start: while on, the entities inside
// a selected instance also draw in the highlight colour.
bool IsSelectionHighlightEnabled();
void SetSelectionHighlightEnabled(bool enabled);
