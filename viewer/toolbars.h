// The main window's toolbars: their buttons, the icon of each image id, and
// the icons' registration, which runs once before the first toolbar exists.
#pragma once

#include <cstdint>
#include <iterator>

#include "common/utils/ustring.h"
#include "ui/controls/tool_bar_wrapper.h"

namespace mirova::viewer {

// Docking sides (the framework's alignment bits).
inline constexpr uint32_t kDockTop = 0x2000;
inline constexpr uint32_t kDockBottom = 0x8000;
inline constexpr uint32_t kDockAny = 0xF000;

struct ToolbarIcon {
  uint32_t imageId;
  const char16_t* file;
};

// Every toolbar image, in registration order.
inline constexpr ToolbarIcon kToolbarIcons[] = {
    {439, u"tb_open.svg"},        {442, u"tb_print.svg"},        {444, u"tb_modelinfo.svg"},
    {400, u"tb_orbit.svg"},       {402, u"tb_pan.svg"},          {393, u"tb_zoom.svg"},
    {391, u"tb_zoomwindow.svg"},  {396, u"tb_zoomextents.svg"},  {389, u"tb_previousview.svg"},
    {475, u"tb_nextview.svg"},    {397, u"tb_walk.svg"},         {403, u"tb_lookaround.svg"},
    {432, u"tb_xray.svg"},        {480, u"tb_backedges.svg"},    {424, u"tb_wireframe.svg"},
    {427, u"tb_hiddenline.svg"},  {428, u"tb_shaded.svg"},       {430, u"tb_textures.svg"},
    {473, u"tb_monochrome.svg"},  {450, u"tb_isoview.svg"},      {456, u"tb_topview.svg"},
    {448, u"tb_frontview.svg"},   {454, u"tb_rightview.svg"},    {446, u"tb_backview.svg"},
    {453, u"tb_leftview.svg"},    {459, u"tb_shadowtoggle.svg"},
};

using controls::ToolBarButtonRecord;

inline constexpr ToolBarButtonRecord kStandardButtons[] = {
    {57601, 439}, {0, 0}, {57607, 442}, {0, 0}, {10538, 444},
};
inline constexpr ToolBarButtonRecord kCameraButtons[] = {
    {10508, 400}, {10523, 402}, {10509, 393}, {10526, 391},
    {10527, 396}, {10529, 389}, {10525, 403}, {10520, 397},
};
inline constexpr ToolBarButtonRecord kStylesButtons[] = {
    {10513, 432}, {10619, 480}, {0, 0}, {10510, 424}, {10511, 427}, {10512, 428}, {10539, 430}, {10593, 473},
};
inline constexpr ToolBarButtonRecord kViewsButtons[] = {
    {10507, 450}, {10501, 456}, {10502, 448}, {10503, 454}, {10505, 446}, {10504, 453},
};
// The second and third buttons become the date and time sliders.
inline constexpr ToolBarButtonRecord kShadowsButtons[] = {
    {1213, 459}, {10632, 459}, {10633, 459},
};

struct ToolbarSpec {
  uint32_t id;
  const char* name;  // English key of the localised name
  const ToolBarButtonRecord* buttons;
  uint32_t count;
  uint32_t dockSides;
};

// In the order the frame makes them.
inline constexpr ToolbarSpec kToolbars[] = {
    {303, "Standard", kStandardButtons, std::size(kStandardButtons), kDockAny},
    {360, "Camera", kCameraButtons, std::size(kCameraButtons), kDockAny},
    {355, "Styles", kStylesButtons, std::size(kStylesButtons), kDockAny},
    {362, "Views", kViewsButtons, std::size(kViewsButtons), kDockAny},
    {103, "Shadows", kShadowsButtons, std::size(kShadowsButtons), kDockTop | kDockBottom},
};

inline constexpr double kLargeImageRatio = 1.34;
inline constexpr int kToolbarImageSize = 24;

// Sizes of every toolbar's buttons and images for the screen, large icons
// on, and the shared image lists ready for the current button face.
void PrepareToolbarImages();
// Each icon of the table, in order, under its image id.
void RegisterToolbarIcons();
// The icon in the image folder, else "tb_unknown.svg" there, else (while
// the alternate folder is in use) "tb_unknown.svg" in "Images/"; may be empty.
utils::mirova_ustring ResolveToolbarIconPath(const utils::mirova_ustring& fileName);
// Makes the toolbar with its buttons; each command's image also becomes
// the command's default image, so its menu item shows the same icon. The
// frame docks it on the spec's sides.
bool CreateViewerToolbar(controls::CToolBarWrapper& bar, mfc::CWnd* frame, const ToolbarSpec& spec);

}  // namespace mirova::viewer
