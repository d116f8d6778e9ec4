/*
 * Copies stored preferences into the settings of the layers that use them. Load usually hands the
 * reader the value in force as the default, so a missing key writes back what was already there.
 * Values with no other layer to hold them stay in g_programValues, which the small accessors read
 * and change. Saving goes the other way: SaveGraphicsSettings collects the live values, so it
 * should run after Load, or the built-in defaults would replace the stored ones.
 */
#include "viewer/app/preferences.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "common/prefs/preferences.h"
#include "common/serialization/xml/npr_edge.h"
#include "common/utils/color.h"
#include "common/utils/culling_size.h"
#include "common/utils/gl/texture_size.h"
#include "graphics/classic/hidden_line_item_buffer.h"
#include "model/core/validity_check.h"
#include "model/core/vellomar_model.h"
#include "model/operations/merge_controller.h"
#include "model/scenes/rendering_options.h"
#include "viewer/app/default_location.h"
#include "viewer/view/view_settings.h"

namespace Preferences {
namespace {

using mirova::utils::CColor;
using mirova::utils::mirova_ustring;

constexpr const char16_t* kPreferences = u"Preferences";
constexpr const char16_t* kTextures = u"Textures";
constexpr const char16_t* kLod = u"LODPreferences";

// Settings kept here because no other layer stores them. The initialisers are also the fallbacks
// of the first Load: a missing "DisplayTabs" leaves true.
struct ProgramValues {
  int32_t newModelCount = 0;
  bool displayTabs = true;
  int32_t aaMethod = 0;
  bool validateGraphicsCardPrefs = false;
};

ProgramValues g_programValues;

// "%d %d %d" of the colour's red, green and blue.
mirova_ustring FormatColor(CColor color) {
  // Exactly one space between the numbers, because ParseColor splits at each space and a second
  // one would add an empty part.
  return mirova_ustring(std::to_string(color.GetRed()) + " " + std::to_string(color.GetGreen()) + " " +
                        std::to_string(color.GetBlue()));
}

// Three numbers split at single spaces, each cut to its low byte; the
// current colour when the text has another number of parts or all three
// bytes are 0, so black is never taken.
CColor ParseColor(const mirova_ustring& text, CColor current) {
  // Starts with one empty part, so empty text gives one part, not three, and the current colour is
  // kept.
  std::vector<std::string> parts(1);
  for (const char c : text.ToUtf8()) {
    if (c == ' ') {
      // A third space would start a fourth part, so "1 2 3 " with its trailing space is rejected
      // as well.
      if (parts.size() == 3) return current;
      parts.emplace_back();
    } else {
      parts.back() += c;
    }
  }
  // Two adjacent spaces count as an empty part that reads as 0: "255  0" has three parts and gives
  // 255, 0, 0.
  if (parts.size() != 3) return current;
  int bytes[3];
  for (int i = 0; i < 3; ++i) {
    // strtoll saturates where atoi's overflow is undefined; either way only the low byte counts.
    bytes[i] = static_cast<int>(std::strtoll(parts[i].c_str(), nullptr, 10) & 0xFF);
  }
  // The test comes after the cut to low bytes. "300 0 0" becomes 44, 0, 0 and is taken, while "256
  // 0 0" becomes 0, 0, 0 and keeps the current colour.
  if (bytes[0] == 0 && bytes[1] == 0 && bytes[2] == 0) return current;
  return CColor(bytes[0], bytes[1], bytes[2], 255);
}

// Takes the getter and setter of one accent colour, so that a single routine serves all five.
void LoadColor(const mirova::prefs::IPreferences& prefs, const char16_t* key, CColor (*get)(double),
               void (*set)(CColor)) {
  // The current colour serves twice: as text it is the default for a missing key, and as a colour
  // it is the answer when the stored text can't be used.
  const CColor current = get(1.0);
  set(ParseColor(prefs.GetString(kPreferences, key, FormatColor(current)), current));
}

void LoadMaxTextureSize(const mirova::prefs::IPreferences& prefs) {
  // The foundation ignores a size that is not 0, -1 or a power of two.
  mirova::gl::SetMaxTextureSize(prefs.GetInt(kTextures, u"MaxGLSize", mirova::gl::GetMaxTextureSize()));
}

void LoadValidityOptions(const mirova::prefs::IPreferences& prefs) {
  // Starts from the settings in force, so that fields not read here survive the write at the end.
  CheckValidity::Settings settings = CheckValidity::GetSettings();
  // This option and the next fall back to fixed values, true and false. The third falls back to
  // its current value.
  settings.enabled = prefs.GetBool(kPreferences, u"EnableCheckValidity", true);
  settings.notifyAfterFix = prefs.GetBool(kPreferences, u"NotifyAfterFix", false);
  settings.checkAfterEachOperation =
      prefs.GetBool(kPreferences, u"EnableTransactionCV", settings.checkAfterEachOperation);
  CheckValidity::SetSettings(settings);
}

}  // namespace

void Load() {
  LoadDefaultLocation();
  const mirova::prefs::IPreferences& prefs = mirova::prefs::Get();
  SetIntersectEdgesPreference(prefs.GetBool(kPreferences, u"IntersectEdges", GetIntersectEdgesPreference()));
  SetSelectionHighlightEnabled(
      prefs.GetBool(kPreferences, u"UseNewComponentHighlight", IsSelectionHighlightEnabled()));
  LoadMaxTextureSize(prefs);
  // The foundation ignores values below -1.
  mirova::gl::SetTextureRoundDownIfAbove(
      prefs.GetInt(kTextures, u"RoundDownIfAbove", mirova::gl::GetTextureRoundDownIfAbove()));

  // Without this test a missing section would still set the validity options to their fixed
  // fallbacks.
  if (prefs.SectionExists(kPreferences)) {
    LoadValidityOptions(prefs);
    LoadColor(prefs, u"ColorX_RGB", CColor::GetAccentRed, CColor::SetAccentRed);
    LoadColor(prefs, u"ColorY_RGB", CColor::GetAccentGreen, CColor::SetAccentGreen);
    LoadColor(prefs, u"ColorZ_RGB", CColor::GetAccentBlue, CColor::SetAccentBlue);
    LoadColor(prefs, u"ColorParallelPerpendicular_RGB", CColor::GetAccentMagenta, CColor::SetAccentMagenta);
    LoadColor(prefs, u"ColorTangent_RGB", CColor::GetAccentCyan, CColor::SetAccentCyan);
  }

  ViewSettings::SetWheelStyle(prefs.GetInt(kPreferences, u"WheelStyle", ViewSettings::GetWheelStyle()));
  using mirova::NPREdge;
  NPREdge::SetItemBufferMaxSize(prefs.GetInt(kPreferences, u"ItemBufferMaxSize", NPREdge::GetItemBufferMaxSize()));
  NPREdge::SetItemBufferReductionTarget(
      prefs.GetDouble(kPreferences, u"ItemBufferReductionTarget", NPREdge::GetItemBufferReductionTarget()));
  NPREdge::SetItemBufferCheckPad(prefs.GetInt(kPreferences, u"ItemBufferCheckPad", NPREdge::GetItemBufferCheckPad()));
  NPREdge::SetItemBufferTestInterval(
      prefs.GetInt(kPreferences, u"ItemBufferTestInterval", NPREdge::GetItemBufferTestInterval()));
  NPREdge::SetItemBufferTestIntervalSlow(
      prefs.GetInt(kPreferences, u"ItemBufferTestIntervalSlow", NPREdge::GetItemBufferTestIntervalSlow()));

  mirova::utils::SetMinFeatureCullingSize(
      prefs.GetInt(kPreferences, u"MinFeatureCullingSizeInPixels", mirova::utils::GetMinFeatureCullingSize()));
  vellomar::graphics::SetHiddenLineItemBufferSize(
      prefs.GetInt(kPreferences, u"HLRItemBufferMaxSize", vellomar::graphics::GetHiddenLineItemBufferSize()));
  g_programValues.newModelCount = prefs.GetInt(kPreferences, u"NewModelCount", g_programValues.newModelCount);
  g_programValues.displayTabs = prefs.GetBool(kPreferences, u"DisplayTabs", g_programValues.displayTabs);
  // A negative depth would turn into an undo log without limit.
  const int32_t maxUndo = prefs.GetInt(kPreferences, u"MaxUndo", static_cast<int32_t>(GetUndoDepth()));
  // A depth of 0 passes and is set; a negative number leaves the present depth alone.
  if (maxUndo >= 0) SetUndoDepth(static_cast<uint32_t>(maxUndo));

  ViewSettings::SetUseFastFeedback(prefs.GetBool(kPreferences, u"UseFastFeedback", ViewSettings::GetUseFastFeedback()));
  g_programValues.aaMethod = prefs.GetInt(kPreferences, u"AAMethod", g_programValues.aaMethod);
  g_programValues.validateGraphicsCardPrefs =
      prefs.GetBool(kPreferences, u"ValidateGraphicsCardPrefs", g_programValues.validateGraphicsCardPrefs);
  // Reads the same key again, now with the size in force as the default, so a missing key still
  // changes nothing.
  LoadMaxTextureSize(prefs);
  ViewSettings::SetMaxContextSize(prefs.GetInt(kPreferences, u"MaxContextSize", ViewSettings::GetMaxContextSize()));

  // The level-of-detail keys have a section of their own and are read whether or not "Preferences"
  // exists.
  ViewSettings::SetMaxDrawTime(prefs.GetDouble(kLod, u"MaxDrawTime", ViewSettings::GetMaxDrawTime()));
  ViewSettings::SetRequiredToolLOD(prefs.GetInt(kLod, u"RequiredToolLOD", ViewSettings::GetRequiredToolLOD()));
  ViewSettings::SetRequiredCameraLOD(prefs.GetInt(kLod, u"RequiredCameraLOD", ViewSettings::GetRequiredCameraLOD()));
  ViewSettings::SetFullDetailRenderDelayMin(
      prefs.GetDouble(kLod, u"FullDetailRenderDelayMin", ViewSettings::GetFullDetailRenderDelayMin()));
  ViewSettings::SetFullDetailRenderDelayMax(
      prefs.GetDouble(kLod, u"FullDetailRenderDelayMax", ViewSettings::GetFullDetailRenderDelayMax()));
  // The view settings take a method outside 0 to 3 as 0.
  ViewSettings::SetFaceShadowsDrawingMethod(
      prefs.GetInt(kPreferences, u"FaceShadowsDrawingMethod", ViewSettings::GetFaceShadowsDrawingMethod()));
}

int32_t GetInt(const mirova_ustring& key, int32_t defaultValue) {
  // Asks the preferences object each time rather than the values Load copied, so a change made
  // through SetAAMethod shows here only after SaveGraphicsSettings.
  return mirova::prefs::Get().GetInt(kPreferences, key, defaultValue);
}

void SaveGraphicsSettings() {
  mirova::prefs::IPreferences& prefs = mirova::prefs::Get();
  prefs.SetBool(kPreferences, u"UseFastFeedback", ViewSettings::GetUseFastFeedback());
  prefs.SetInt(kPreferences, u"AAMethod", g_programValues.aaMethod);
  // The texture size belongs to the "Textures" section, where LoadMaxTextureSize looks for it; the
  // other three go to "Preferences".
  prefs.SetInt(kTextures, u"MaxGLSize", mirova::gl::GetMaxTextureSize());
  prefs.SetBool(kPreferences, u"ValidateGraphicsCardPrefs", g_programValues.validateGraphicsCardPrefs);
}

void SetMaxTextureSize(int32_t size) {
  mirova::gl::SetMaxTextureSize(size);
  // Writes the size read back, not the argument. If 2048 is in force and 1000 is asked for, the
  // foundation ignores 1000 and 2048 is stored.
  mirova::prefs::Get().SetInt(kTextures, u"MaxGLSize", mirova::gl::GetMaxTextureSize());
}

void SetValidateGraphicsCardPrefs(bool validate) { g_programValues.validateGraphicsCardPrefs = validate; }
bool GetValidateGraphicsCardPrefs() { return g_programValues.validateGraphicsCardPrefs; }

int32_t GetAAMethod() { return g_programValues.aaMethod; }
// Changes the value in memory only, without a range check; SaveGraphicsSettings stores it.
void SetAAMethod(int32_t method) { g_programValues.aaMethod = method; }

bool GetDisplayTabs() { return g_programValues.displayTabs; }

void GetNewModelCount(int32_t& count, int32_t& secondCount) {
  count = g_programValues.newModelCount;
  secondCount = 0;
}

// Resets this struct alone. Settings that Load passed on to other layers keep their values.
void ResetForTesting() { g_programValues = ProgramValues(); }

}  // namespace Preferences
