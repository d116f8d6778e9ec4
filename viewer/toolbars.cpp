/*
 * Sets the shared toolbar image sizes for the screen's scale, registers an SVG file for each image
 * id and creates single toolbars from their table entries.
 */
#include "viewer/toolbars.h"

#include <cmath>

#include "common/utils/dpi_scale.h"
#include "common/utils/string_table.h"
#include "common/utils/support_files.h"
#include "common/utils/system_info.h"
#include "viewer/app/svg_icons.h"

namespace mirova::viewer {

using utils::mirova_ustring;

namespace {
constexpr const char16_t* kUnknownIcon = u"tb_unknown.svg";
constexpr const char16_t* kStandardImageFolder = u"Images/";
constexpr float kBaseDpi = 96.0f;
}  // namespace

void PrepareToolbarImages() {
  const int size = utils::ScaleForDpi(kToolbarImageSize);
  mfc::CMFCToolBar::SetSizes(mfc::CSize(size, size), mfc::CSize(size, size));
  // Our lists have no ratio of their own: the large sizes carry it.
  const int large = static_cast<int>(std::lround(size * kLargeImageRatio));
  // At scale 1 the image size is 24 and 24 * 1.34 = 32.16 gives 32; at 1.5 it is 36 and gives 48.
  mfc::CMFCToolBar::SetLargeSizes(mfc::CSize(large, large), mfc::CSize(large, large));
  mfc::CMFCToolBar::SetLargeIcons(true);
}

mirova_ustring ResolveToolbarIconPath(const mirova_ustring& fileName) {
  // An empty path means not found, and each later lookup runs just when the ones before it came
  // back empty.
  mirova_ustring path = FindIconFile(fileName);
  if (path.empty()) path = FindIconFile(kUnknownIcon);
  if (path.empty() && UsingAlternateImageFolder()) path = utils::FindSupportFile(kUnknownIcon, kStandardImageFolder);
  return path;
}

void RegisterToolbarIcons() {
  // A screen at 144 dpi gives 144 / 96 = 1.5. An icon whose path stays empty is still passed on
  // under its id.
  const float scale = static_cast<float>(utils::GetScreenDpi()) / kBaseDpi;
  for (const ToolbarIcon& icon : kToolbarIcons)
    controls::AddSvgImage(icon.imageId, ResolveToolbarIconPath(icon.file), scale);
}

bool CreateViewerToolbar(controls::CToolBarWrapper& bar, mfc::CWnd* frame, const ToolbarSpec& spec) {
  // The wrapper records each command's image as the command's default image.
  return bar.CreateBar(frame, spec.id, utils::GetString(spec.name), spec.count, spec.buttons);
}

}  // namespace mirova::viewer
