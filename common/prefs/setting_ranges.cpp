#include "common/prefs/setting_ranges.h"

#include <cstdint>
#include <algorithm>
#include <array>
#include <cstdio>
#include <mutex>

namespace mirova::prefs {
namespace {

constexpr double kMostInt = INT32_MAX;
constexpr double kLow = kLowestCoordinate;
constexpr double kHigh = kHighestCoordinate;
// The largest texture, render buffer or off-screen context side any GL driver offers.
constexpr double kLargestBuffer = 16384;

// Ranges are as wide as the program can use and no wider than the code that
// takes the value can bear; counts keep every value they took before.
constexpr SettingRange kRanges[] = {
    // Program preferences, read at start-up.
    {u"Textures", u"MaxGLSize", -1, 65536},
    {u"Textures", u"RoundDownIfAbove", -1, 65536},
    {u"Preferences", u"WheelStyle", 0, 1},
    {u"Preferences", u"ItemBufferMaxSize", 1, kLargestBuffer},
    {u"Preferences", u"ItemBufferReductionTarget", 0, 1},
    {u"Preferences", u"ItemBufferCheckPad", 0, 64},
    {u"Preferences", u"ItemBufferTestInterval", 1, 1000},
    {u"Preferences", u"ItemBufferTestIntervalSlow", 1, 1000},
    // A feature smaller than this many pixels is not drawn: beyond a few
    // dozen whole models vanish.
    {u"Preferences", u"MinFeatureCullingSizeInPixels", 0, 64},
    {u"Preferences", u"HLRItemBufferMaxSize", 1, kLargestBuffer},
    {u"Preferences", u"NewModelCount", 0, kMostInt},
    {u"Preferences", u"DisplayTabs", 0, 1},
    {u"Preferences", u"MaxUndo", 0, kMostInt},
    {u"Preferences", u"MaxContextSize", 0, kLargestBuffer},
    {u"Preferences", u"AAMethod", 0, 16},
    {u"Preferences", u"FaceShadowsDrawingMethod", 0, 3},
    {u"LODPreferences", u"MaxDrawTime", 0.001, 10},
    {u"LODPreferences", u"RequiredToolLOD", 0, 255},
    {u"LODPreferences", u"RequiredCameraLOD", 0, 255},
    {u"LODPreferences", u"FullDetailRenderDelayMin", 0, 600},
    {u"LODPreferences", u"FullDetailRenderDelayMax", 0, 600},
    // The display scale: beyond 4 the toolbars and views no longer fit a
    // screen, and their buffers grow with its square. 0 (the default) means
    // the screen's own scale.
    {u"HighDpiDebug", u"DpiScaleFactor", 0.5, 4},
    {u"Preferences\\Graphics", u"CtxDbgMaxGLVersionMajor", -1, 99},
    {u"Preferences\\Graphics", u"CtxDbgMaxGLVersionMinor", -1, 99},
    {u"Tools", u"FovDisplayMode", 0, 1},
    {u"GlInitInformationDlg", u"RemindDay", 0, kMostInt},
    {u"PrintOptions", u"drawingUnits", 0, 4},
    {u"PrintOptions", u"modelUnits", 0, 4},
    {u"PrintOptions", u"widthUnits", 0, 4},
    {u"PrintOptions", u"heightUnits", 0, 4},
    {u"PrintOptions", u"printWidth", 0, 100000},
    {u"PrintOptions", u"printHeight", 0, 100000},
    {u"PrintOptions", u"pixelWidthDivisor", 0, 10000},  // below 1: 300 dots an inch
    // The tray arrangement.
    {u"Workspace\\Trays", u"Count", 0, 10},
    {u"Workspace\\Trays\\Tray-*", u"Id", 104, 113},
    {u"Workspace\\Trays\\Tray-*", u"PaneCount", 0, 14},
    {u"Workspace\\Trays\\Tray-*\\Pane-*", u"PaneId", -1, 65535},
    {u"Workspace\\Trays\\*", u"previously_floated", 0, 1},
    {u"Workspace\\Trays\\Dialogs\\*", u"height", -1, kHigh},
    // Dialog places (every dialog names its own section); -1 is "none".
    {u"*", u"x", kLow, kHigh},
    {u"*", u"y", kLow, kHigh},
    {u"*", u"cx", -1, kHigh},
    {u"*", u"cy", -1, kHigh},
    {u"*", u"curPage", -1, 1000},
    {u"WebCommonDialog_*", u"Left", kLow, kHigh},
    {u"WebCommonDialog_*", u"Top", kLow, kHigh},
    {u"WebCommonDialog_*", u"Width", 0, kHigh},
    {u"WebCommonDialog_*", u"Height", 0, kHigh},
    // The window framework's profile (Viewer.ini): the main window's
    // placement, the trays' places and the toolbars.
    {u"*", u"wp.showCmd", 0, 11},
    {u"*", u"wp.flags", 0, 7},
    {u"*", u"wp.ptMinPosition.x", kLow, kHigh},
    {u"*", u"wp.ptMinPosition.y", kLow, kHigh},
    {u"*", u"wp.ptMaxPosition.x", kLow, kHigh},
    {u"*", u"wp.ptMaxPosition.y", kLow, kHigh},
    {u"*", u"wp.left", kLow, kHigh},
    {u"*", u"wp.right", kLow, kHigh},
    {u"*", u"wp.top", kLow, kHigh},
    {u"*", u"wp.bottom", kLow, kHigh},
    {u"Trays-*", u"Place", 0, 4},
    {u"Trays-*", u"Alignment", 0, 0xF000},
    {u"Trays-*", u"AutoHide", 0, 1},
    {u"Trays-*", u"Visible", 0, 1},
    {u"Trays-*", u"FloatLeft", kLow, kHigh},
    {u"Trays-*", u"FloatTop", kLow, kHigh},
    {u"Trays-*", u"FloatRight", kLow, kHigh},
    {u"Trays-*", u"FloatBottom", kLow, kHigh},
    {u"Trays-*", u"Width", 0, kHigh},
    // A tab names its container by a control id (0: no tab).
    {u"Trays-*", u"TabGroup", 0, 65535},
    {u"Trays-*", u"TabIndex", 0, 1000},
    {u"Trays-*", u"TabActive", 0, 1},
    {u"*-ToolBar-*", u"Visible", -1, 1},
};

// Numeric keys that keep every value of their type: none yet. A key goes
// here only with the reason no bound would be right.
constexpr std::array<UnrangedSetting, 0> kUnranged{};

// "*" matches any run of characters, everything else itself.
bool Matches(std::u16string_view pattern, std::u16string_view text) {
  size_t p = 0, t = 0, star = std::u16string_view::npos, resume = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == u'*') {
      star = p++;
      resume = t;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (star != std::u16string_view::npos) {
      p = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == u'*') ++p;
  return p == pattern.size();
}

}  // namespace

const SettingRange* FindSettingRange(std::u16string_view section, std::u16string_view key) {
  for (const SettingRange& range : kRanges)
    if (key == range.key && Matches(range.section, section)) return &range;
  return nullptr;
}

bool InSettingRange(const SettingRange* range, double value) {
  return range == nullptr || (value >= range->lowest && value <= range->highest);
}


namespace {

std::mutex& UnrangedMutex() {
  static std::mutex mutex;
  return mutex;
}

std::vector<std::string>& Unranged() {
  static std::vector<std::string> keys;
  return keys;
}

}  // namespace

const SettingRange* NoteNumericRead(std::u16string_view section, std::u16string_view key) {
  const SettingRange* range = FindSettingRange(section, key);
  if (range != nullptr) return range;
  for (const UnrangedSetting& unranged : kUnranged)
    if (key == unranged.key && Matches(unranged.section, section)) return nullptr;
  const std::string name = utils::mirova_ustring(section.data(), section.size()).ToUtf8() + " / " +
                           utils::mirova_ustring(key.data(), key.size()).ToUtf8();
  std::lock_guard lock(UnrangedMutex());
  if (std::find(Unranged().begin(), Unranged().end(), name) == Unranged().end()) Unranged().push_back(name);
  return nullptr;
}

std::vector<std::string> UnrangedNumericReads() {
  std::lock_guard lock(UnrangedMutex());
  return Unranged();
}

void ForgetUnrangedNumericReads() {
  std::lock_guard lock(UnrangedMutex());
  Unranged().clear();
}

std::span<const UnrangedSetting> DeliberatelyUnrangedSettings() {
  return kUnranged;
}

std::string FormatSettingNumber(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

utils::mirova_ustring RefusedValueMessage(std::u16string_view section, std::u16string_view key,
                                          const std::string& valueText) {
  const SettingRange* range = FindSettingRange(section, key);
  const utils::mirova_ustring takes =
      range == nullptr ? utils::mirova_ustring(u"whole numbers of 32 bits")
                       : utils::mirova_ustring(FormatSettingNumber(range->lowest) + " to " +
                                               FormatSettingNumber(range->highest));
  return u"holds " + utils::mirova_ustring(valueText) + u" for \"" + utils::mirova_ustring(key.data(), key.size()) + u"\" in \"" +
         utils::mirova_ustring(section.data(), section.size()) + u"\", which takes " + takes + u"; the default is used";
}

std::span<const SettingRange> SettingRanges() { return kRanges; }

}  // namespace mirova::prefs
