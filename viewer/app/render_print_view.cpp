/*
 * Lays a view's print area out over sheets of paper and draws each sheet as a bitmap through
 * cairo. PrepareFromViewport fixes the area, ComputePageGrid then derives scale, quality and page
 * counts, and PrintPage relies on those fields for the page named by the print info, so the calls
 * belong in that order. PrintPage points the view at one tile of the area, or at one scene when
 * scenes are printed, renders and blits it, then puts the view's camera and frustum back. The
 * rendered bitmap is kept, so that drawing the same page again need not render it again.
 */
#include "viewer/app/render_print_view.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

#include "common/geometry/bounding_box2d.h"
#include "common/prefs/preferences.h"
#include "common/utils/notification_center.h"
#include "common/utils/string_table.h"
#include "model/core/undo_recording.h"
#include "model/core/vellomar_model.h"
#include "model/scenes/camera.h"
#include "model/scenes/page_list.h"
#include "model/scenes/rendering_options.h"
#include "model/scenes/view_definition.h"
#include "model/scenes/view_page.h"
#include "ui/controls/draw/draw_context.h"
#include "ui/framework/message_box.h"
#include "ui/framework/printing.h"
#include "viewer/app/viewer_print_dialog.h"
#include "viewer/view/display_override.h"
#include "viewer/view/print_options.h"
#include "viewer/view/tile_renderer.h"
#include "viewer/view/view_extents_finder.h"
#include "viewer/view/view_size_override.h"

namespace mfc = mirova::mfc;
using mfc::CRect;
using mirova::utils::mirova_ustring;

namespace {

// Paper size in inches, used when there is no printer or it reports no size.
constexpr double kDefaultPageWidth = 8.5;
constexpr double kDefaultPageHeight = 11.0;
constexpr double kMillimetresPerInch = 25.4;
// Dots per inch above which ComputeFitScale lowers the quality adjustment.
constexpr double kResolutionLimit = 300.0;
constexpr int kDefaultPixelWidthDivisor = 600;
// Paper beyond a grid's pages by no more than this (inches) needs no further page.
constexpr double kPageTolerance = 0.001;
constexpr double kAreaMargin = 5.0;
// Bounds the page count of one side, so that a huge scale can't overflow the conversion to an
// integer.
constexpr int kMaxPagesAlong = 99999;
constexpr int kMinDevicePixels = 4;
constexpr double kBitmapDpi = 72.0;
constexpr mirova::controls::COLORREF kMessageRed = 180;  // 0x00BBGGRR

// Read from the preferences at each call. ComputeFitScale uses it as a resolution limit and
// PrintPage as a base resolution, both at print quality 3.
int PixelWidthDivisor() {
  return mirova::prefs::Get().GetInt(u"PrintOptions", u"pixelWidthDivisor", kDefaultPixelWidthDivisor);
}

// Whole pages along one side: the fraction's integer part, and one more
// for paper left over beyond the tolerance.
void GridAlong(double printedLength, double pageLength, double& fraction, int32_t& count) {
  fraction = pageLength > 0.0 ? printedLength / pageLength : 0.0;
  // A side without a usable length still gets one page. Its fraction of 0 tells PrintPage to let
  // the tile span the whole side.
  if (!std::isfinite(fraction) || fraction <= 0.0) {
    fraction = 0.0;
    count = 1;
    return;
  }
  // Capped before the cast, since a double beyond the integer's range can't be converted.
  const double whole = std::floor(std::min(fraction, static_cast<double>(kMaxPagesAlong)));
  count = static_cast<int32_t>(whole);
  // 20 inches on 8.5 inch paper give a fraction of 2.35, so 2 whole pages with 3 inches left over,
  // and the count becomes 3. At 17.0005 inches only 0.0005 is left and the count stays 2.
  if (printedLength - whole * pageLength > kPageTolerance && count < kMaxPagesAlong) ++count;
  // A length below the tolerance, such as 0.0005 inches, reaches this point with a count of 0.
  count = std::max(count, 1);
}

}  // namespace

CRenderPrintView::CRenderPrintView(IDesignView* source) : CRenderBitmapView(source, 24, 8) {
  // The page's image-size scope sets the pixel and line scales; the
  // bitmap render must not replace them by its own from the resolution.
  SetScaleByResolution(false);
}

CRenderPrintView::~CRenderPrintView() = default;

// --- the run's state ------------------------------------------------------------------------

int CRenderPrintView::GetPageIndex() {
  // The print info counts pages from 1, the grid and the scene list from 0.
  return printInfo_ != nullptr ? static_cast<int>(printInfo_->m_nCurPage) - 1 : 0;
}

bool CRenderPrintView::IsPreview() { return printInfo_ != nullptr && printInfo_->m_bPreview; }

CRect CRenderPrintView::GetDrawRect() {
  // The preview draws each page on a device of the page's own size at
  // screen resolution, so its rectangle needs no conversion.
  return printInfo_ != nullptr ? printInfo_->m_rectDraw : CRect(0, 0, 0, 0);
}

bool CRenderPrintView::IsScenePrinting() {
  if (printInfo_ == nullptr) return false;
  // The cast gives null for another kind of dialog and for no dialog at all; both mean that the
  // view is printed, not the scenes.
  const auto* dialog = dynamic_cast<const CViewerPrintDialog*>(printInfo_->m_pPD.get());
  return dialog != nullptr && dialog->IsScenePrinting();
}

bool CRenderPrintView::GetPrinterCaps(mfc::DeviceCaps& caps) {
  // The application's printer: the print service's current one.
  mfc::IPrintService* service = mfc::AfxGetPrintService();
  if (service == nullptr) return false;
  const mfc::PrinterInfo printer = service->DefaultPrinter();
  // A printer without a name means there is no default printer. The caller's caps are written only
  // when the answer is true.
  if (printer.name.empty()) return false;
  caps = printer.Caps();
  return true;
}

bool CRenderPrintView::GetPrinterPageSizeMm(int& widthMm, int& heightMm) {
  mfc::DeviceCaps caps;
  if (!GetPrinterCaps(caps)) return false;
  // Passes on what the printer reports, even 0, so callers must check the size as well as the
  // answer.
  widthMm = caps.widthMm;
  heightMm = caps.heightMm;
  return true;
}

void CRenderPrintView::UpdatePageSize() {
  // The defaults go in first, so that a printer that has gone away doesn't leave its page size
  // behind. A sheet of 210 by 297 mm becomes about 8.27 by 11.69 inches.
  pageWidth_ = kDefaultPageWidth;
  pageHeight_ = kDefaultPageHeight;
  int widthMm = 0, heightMm = 0;
  if (GetPrinterPageSizeMm(widthMm, heightMm) && widthMm > 0 && heightMm > 0) {
    pageWidth_ = widthMm / kMillimetresPerInch;
    pageHeight_ = heightMm / kMillimetresPerInch;
  }
}

// --- the layout -----------------------------------------------------------------------------

bool CRenderPrintView::PrepareFromViewport(const CRect& viewport) {
  // Stored first, because ComputePrintArea scales its margins by the viewport's size.
  viewport_ = viewport;
  if (CRenderingOptions* options = GetRenderingOptions()) {
    // A width of 0 stands for silhouettes switched off. Without rendering options both widths keep
    // their earlier values.
    profileWidth_ = options->GetDrawSilhouettes() ? options->GetSilhouetteWidth() : 0.0;
    sectionCutWidth_ = options->GetSectionCutWidth();
  }
  return ComputePrintArea();
}

bool CRenderPrintView::ComputePrintArea() {
  CViewDefinition* definition = GetViewDefinition();
  if (definition == nullptr) return false;
  // The order in area_ is left, right, bottom, top, and the index arithmetic below and in
  // PrintPage depends on it.
  definition->GetFrustumBounds(area_[0], area_[1], area_[2], area_[3]);
  if (!PrintOptions::ModelExtents()) return true;

  // Answers false when the model has no usable screen bounds; area_ then still holds the plain
  // frustum.
  CViewExtentsFinder finder(this);
  mirova::geometry::CBoundingBox2d extents;
  if (!finder.ComputeScreenBounds(extents, nullptr) || extents.xmin > extents.xmax || extents.ymin > extents.ymax)
    return false;
  double margin = kAreaMargin;
  if (CRenderingOptions* options = GetRenderingOptions(); options != nullptr && options->GetExtendLines())
    margin += options->GetLineExtension();
  const double width = extents.xmax - extents.xmin;
  const double height = extents.ymax - extents.ymin;
  // Turns the margin into the area's units, but never makes it smaller than the margin itself.
  // With a margin of 5 and a viewport 800 wide, an extent of 2000 gives 12.5, while an extent of
  // 100 gives 0.625 and is raised to 5.
  const double horizontal = viewport_.Width() > 0 ? std::max(width * margin / viewport_.Width(), margin) : margin;
  const double vertical = viewport_.Height() > 0 ? std::max(height * margin / viewport_.Height(), margin) : margin;
  // Sides beyond the model come in to it and its margin; sides it reaches past stay.
  if (area_[0] < extents.xmin) area_[0] = extents.xmin - horizontal;
  // Each side is judged on its own: with a right side at 500, a model ending at 300 and a margin
  // of 5, the side moves to 305.
  if (area_[1] > extents.xmax) area_[1] = extents.xmax + horizontal;
  if (area_[2] < extents.ymin) area_[2] = extents.ymin - vertical;
  if (area_[3] > extents.ymax) area_[3] = extents.ymax + vertical;
  return true;
}

void CRenderPrintView::GetPrintAreaBounds(double& left, double& right, double& bottom, double& top) {
  // With model extents the answer is the area stored by ComputePrintArea. Otherwise it is the
  // frustum at this moment, which PrintPage changes while it draws.
  if (PrintOptions::ModelExtents()) {
    left = area_[0];
    right = area_[1];
    bottom = area_[2];
    top = area_[3];
    return;
  }
  // Without a view definition the area is empty, which gives an aspect and a fit scale of 1.
  left = right = bottom = top = 0.0;
  if (const CViewDefinition* definition = GetViewDefinitionConst())
    definition->GetFrustumBounds(left, right, bottom, top);
}

void CRenderPrintView::GetPrintAreaSize(double& width, double& height) {
  double left = 0, right = 0, bottom = 0, top = 0;
  GetPrintAreaBounds(left, right, bottom, top);
  width = right - left;
  height = top - bottom;
}

double CRenderPrintView::GetAspect() {
  double width = 0, height = 0;
  GetPrintAreaSize(width, height);
  return width > 0.0 ? height / width : 1.0;
}

// Besides answering the scale, this refreshes the page size and may set the quality adjustment in
// the print options.
double CRenderPrintView::ComputeFitScale() {
  double width = 0, height = 0;
  GetPrintAreaSize(width, height);
  double limit = kResolutionLimit;
  // At quality 3 the preference can raise the limit above 300 but not lower it.
  if (PrintOptions::PrintQuality() == 3) limit = std::max(kResolutionLimit, static_cast<double>(PixelWidthDivisor()));
  pageWidth_ = kDefaultPageWidth;
  pageHeight_ = kDefaultPageHeight;
  mfc::DeviceCaps caps;
  if (GetPrinterCaps(caps)) {
    if (caps.widthMm > 0 && caps.heightMm > 0) {
      pageWidth_ = caps.widthMm / kMillimetresPerInch;
      pageHeight_ = caps.heightMm / kMillimetresPerInch;
    }
    // A 1200 dpi printer with a limit of 300 gets an adjustment of 0.25. At or below the limit the
    // present adjustment is left as it is.
    if (caps.dpiX > limit) PrintOptions::SetQualityAdjustment(limit / caps.dpiX);
  }
  // A side of no length fits at any scale.
  double fit = std::numeric_limits<double>::infinity();
  // The tighter side decides: an area of 100 by 50 on 8.5 by 11 inch paper allows 0.085 and 0.22,
  // so the scale is 0.085.
  if (width > 0.0) fit = pageWidth_ / width;
  if (height > 0.0) fit = std::min(fit, pageHeight_ / height);
  return std::isfinite(fit) ? fit : 1.0;
}

double CRenderPrintView::ComputeScale() {
  // Scenes are always fitted to the page, whatever scale the options hold.
  if (PrintOptions::FitToPage() || IsScenePrinting()) return ComputeFitScale();
  // Printed inches per unit of the model: 1 in print for 4 in the model, with an adjustment of 1,
  // gives 0.25.
  const double scale = PrintOptions::ScaleAdjustment() * PrintOptions::SizeInPrint() / PrintOptions::SizeInModel();
  // A scale of no model length means nothing to print at: fit the page instead.
  return std::isfinite(scale) && scale > 0.0 ? scale : ComputeFitScale();
}

int CRenderPrintView::ComputePageGrid() {
  // Must come before the quality factor, because fitting the page may change the quality
  // adjustment that the factor includes.
  scale_ = ComputeScale();
  // Keeps the option inside the factor table.
  const int quality = std::clamp(PrintOptions::PrintQuality(), 0, 4);
  qualityFactor_ = IsPreview() ? 1.0 : kPrintQualityFactors[quality] * PrintOptions::QualityAdjustment();
  // A scale taken from the options doesn't pass through ComputeFitScale, so the page size has to
  // be refreshed here.
  UpdatePageSize();
  double width = 0, height = 0;
  GetPrintAreaSize(width, height);
  GridAlong(scale_ * width, pageWidth_, pagesAcross_, pagesAcrossCount_);
  GridAlong(scale_ * height, pageHeight_, pagesDown_, pagesDownCount_);
  return GetPageCount();
}

PrintPageGrid CRenderPrintView::GetPageGrid() {
  // Filled by position, so the order must match the fields of PrintPageGrid.
  return {scale_, pagesAcross_, pagesDown_, pagesAcrossCount_, pagesDownCount_, profileWidth_, sectionCutWidth_};
}

// --- a page ---------------------------------------------------------------------------------

bool CRenderPrintView::PrintPage() {
  const int page = GetPageIndex();
  const CRect target = GetDrawRect();
  CViewDefinition* definition = GetViewDefinition();
  // The preview doesn't report failure to its caller, here or at the end of the function.
  if (definition == nullptr) return IsPreview();
  const bool scenes = IsScenePrinting();

  // Frustum, explicit flag and camera are copied before anything below changes them; the end of
  // the function puts them back.
  double saved[4] = {0, 0, 0, 0};
  definition->GetFrustumBounds(saved[0], saved[1], saved[2], saved[3]);
  const bool savedExplicit = definition->HasExplicitFrustum();
  const CCamera savedCamera = definition->GetCamera();
  double area[4] = {saved[0], saved[1], saved[2], saved[3]};
  if (PrintOptions::ModelExtents()) std::copy(area_, area_ + 4, area);

  // Lives until the function returns, so it covers the restoring steps as well as the temporary
  // changes.
  UndoRecordingSuspender suspend;
  CVellomarModel* model = GetModel();
  CViewPage viewState(u"", u"", PAGE_USE_ALL);
  CPageList* scenesList = model != nullptr ? model->GetPageList() : nullptr;
  // Remembered now because the scene branch selects the scene it prints.
  CViewPage* selectedScene = scenesList != nullptr ? scenesList->GetSelectedPage() : nullptr;
  // Used both to show the scene being printed and, with viewState, to bring the user's view back.
  const auto takeSceneCamera = [this](CViewPage& scene) {
    scene.Activate(this);
    CCamera camera;
    scene.GetCameraForView(camera, this);
    SetCamera(camera, 0.0);
  };
  const auto restoreViewState = [&] {
    if (!scenes || model == nullptr) return;
    takeSceneCamera(viewState);
    if (scenesList != nullptr) scenesList->SetSelectedPage(selectedScene);
  };

  double tile[4] = {area[0], area[1], area[2], area[3]};
  double excessX = 0.0, excessY = 0.0;
  // A local copy, since a scene computes a scale of its own and the grid's scale_ must stay as it
  // is for the other pages.
  double scale = scale_;
  bool firstColumn = true, bottomRow = true;
  if (scenes) {
    // When scenes are printed the page index is the position in the scene list, not a cell of the
    // grid.
    CViewPage* scene = scenesList != nullptr ? scenesList->GetPage(page) : nullptr;
    if (model != nullptr && scene != nullptr) {
      viewState.SetModel(model);
      // The current view has to be captured before the scene is activated, or the scene itself
      // would be restored later.
      viewState.UpdateFromView(this, PAGE_USE_ALL, false);
      scenesList->SetSelectedPage(scene);
      takeSceneCamera(*scene);
      PrepareFrame();
      // Read only after the scene's camera is in place, so that area and tile describe the scene
      // and not the former view.
      definition->GetFrustumBounds(area[0], area[1], area[2], area[3]);
      std::copy(area, area + 4, tile);
    }
    UpdatePageSize();
    const double width = area[1] - area[0], height = area[3] - area[2];
    scale = std::min(height > 0.0 ? pageHeight_ / height : 1.0, width > 0.0 ? pageWidth_ / width : 1.0);
    // The paper left over, in the area's units. For one page of 8.5 by 11 inches and a scene of
    // 100 by 50 the scale is 0.085, so nothing is left across and about 79.4 down.
    excessX = pagesAcrossCount_ * pageWidth_ / scale - width;
    excessY = pagesDownCount_ * pageHeight_ / scale - height;
  } else {
    // Pages run along a row first: with 3 across, page index 4 is column 1 of row 1.
    const int column = pagesAcrossCount_ > 0 ? page % pagesAcrossCount_ : 0;
    const int row = pagesAcrossCount_ > 0 ? page / pagesAcrossCount_ : 0;
    const double width = area[1] - area[0], height = area[3] - area[2];
    // The part of the area one sheet covers. At a scale of 0.25 an area 80 wide takes 2.35 pages
    // of 8.5 inches, so a tile is 34 wide and three of them exceed the area by 22.
    const double tileWidth = pagesAcross_ > 0.0 ? width / pagesAcross_ : width;
    excessX = pagesAcrossCount_ * tileWidth - width;
    const double left = area[0] - excessX / 2 + column * tileWidth;
    // Half the excess lies on each side, so the outer tiles are cut back to the area. For an area
    // from 0 to 80 the three tiles are 0 to 23, 23 to 57 and 57 to 80.
    tile[0] = std::clamp(left, area[0], area[1]);
    tile[1] = std::clamp(left + tileWidth, area[0], area[1]);
    // Rows count from the top.
    const int fromBottom = pagesDownCount_ - row - 1;
    const double tileHeight = pagesDown_ > 0.0 ? height / pagesDown_ : height;
    excessY = pagesDownCount_ * tileHeight - height;
    const double bottom = area[2] - excessY / 2 + fromBottom * tileHeight;
    tile[2] = std::clamp(bottom, area[2], area[3]);
    tile[3] = std::clamp(bottom + tileHeight, area[2], area[3]);
    firstColumn = column == 0;
    bottomRow = fromBottom == 0;
  }
  definition->SetExplicitFrustum(true, tile[0], tile[1], tile[2], tile[3]);
  double frustum[4] = {0, 0, 0, 0};
  // The bounds are read back from the definition, so the view gets those in force.
  definition->GetFrustumBounds(frustum[0], frustum[1], frustum[2], frustum[3]);
  SetFrustumBounds(frustum[0], frustum[1], frustum[2], frustum[3]);

  // Device pixels per inch.
  double dpiX = 300.0, dpiY = 300.0;
  mfc::DeviceCaps printer;
  if (GetPrinterCaps(printer)) {
    if (IsPreview()) {
      UpdatePageSize();
      // The preview's resolution follows from its rectangle: 850 pixels for 8.5 inches give 100
      // per inch.
      dpiX = target.Width() / pageWidth_;
      dpiY = target.Height() / pageHeight_;
    } else {
      // The job's own device is the printer; its resolution is exact.
      const mfc::DeviceCaps& device = dc_ != nullptr && dc_->GetCaps().dpiX > 0 ? dc_->GetCaps() : printer;
      dpiX = device.dpiX;
      dpiY = device.dpiY;
    }
  }
  const int quality = PrintOptions::PrintQuality();
  // The resolution at which lines keep their plain width; lineScale divides by it, so a divisor
  // below 1 is replaced by 300.
  double baseResolution = 100.0;
  if (quality == 2) baseResolution = 300.0;
  if (quality == 3) {
    const int divisor = PixelWidthDivisor();
    baseResolution = divisor < 1 ? 300.0 : divisor;
  }

  // Rounds down and keeps the result between 4 and half the integer range. A length that isn't
  // finite becomes 4, because it can't be cast.
  const auto devicePixels = [](double length) {
    const double pixels = std::floor(length);
    return pixels < kMinDevicePixels || !std::isfinite(pixels) ? kMinDevicePixels
           : pixels > std::numeric_limits<int>::max() / 2 ? std::numeric_limits<int>::max() / 2
                                                           : static_cast<int>(pixels);
  };
  // The width is cut to a multiple of 4, so 1023 becomes 1020.
  const int deviceWidth = std::max(devicePixels((tile[1] - tile[0]) * scale * dpiX) / 4 * 4, kMinDevicePixels);
  const int deviceHeight = devicePixels((tile[3] - tile[2]) * scale * dpiY);
  // The bitmap may be coarser than the device: a factor of 0.5 turns 1020 device pixels into 510,
  // which BlitBitmap stretches again.
  const int bitmapWidth = std::max(static_cast<int>(deviceWidth * qualityFactor_), 1);
  const int bitmapHeight = std::max(static_cast<int>(deviceHeight * qualityFactor_), 1);
  SetImageSize(bitmapWidth, bitmapHeight);

  // With a factor of 1, 600 dots per inch and a base of 300, lines are drawn twice as wide.
  double lineScale = qualityFactor_ * std::max(dpiX, dpiY) / baseResolution;
  CRenderingOptions* options = GetRenderingOptions();
  // Edge type 1 replaces that scale by one that ignores the base resolution: 600 dots per inch at
  // a factor of 0.5 give about 4.17.
  if (scale > 0.0 && options != nullptr && options->GetEdgeType() == 1)
    lineScale = dpiX * qualityFactor_ / 72.0 * (IsPreview() ? 0.63 : 1.0);
  ViewSizeOverride imageSize;
  imageSize.Begin(this, bitmapWidth, bitmapHeight, lineScale, true);

  // The image sits at the bottom of its rectangle; the grid's outer pages
  // take half the paper left over.
  CRect rect = target;
  // Only the first column moves in; later ones start at the sheet's left edge so that neighbouring
  // sheets join. An excess of 22 at scale 0.25 and 300 dots per inch shifts it by 825 pixels.
  if ((firstColumn || scenes) && excessX > kPageTolerance)
    rect.left += static_cast<int>(excessX * scale * dpiX / 2.0);
  rect.right = rect.left + deviceWidth;
  // Device rows grow downwards, so the bottom row is lifted by subtracting; the top then follows
  // from the height.
  if ((bottomRow || scenes) && excessY > kPageTolerance)
    rect.bottom -= static_cast<int>(excessY * scale * dpiY / 2.0);
  rect.top = rect.bottom - deviceHeight;

  const bool drawn = RenderAndDrawPage(rect, page);
  if (!drawn) {
    if (IsPreview()) {
      DrawMessageFrame(target, mirova::utils::GetString("Unable to preview this view."));
    } else {
      mfc::AfxMessageBox(mirova::utils::GetString("Print Error: Insufficient memory."), mfc::MB_OK);
    }
  }
  // Comes before the saved camera and frustum are set, because it sets a camera itself and would
  // overwrite them.
  restoreViewState();
  imageSize.End();
  definition->SetCamera(savedCamera);
  definition->SetExplicitFrustum(savedExplicit, saved[0], saved[1], saved[2], saved[3]);
  SetFrustumBounds(saved[0], saved[1], saved[2], saved[3]);
  return drawn || IsPreview();
}

bool CRenderPrintView::RenderAndDrawPage(const CRect& rect, int page) {
  DisplayOverride keepEverything(GetModel(), 0);
  bool drawn = false;
  {
    // Notices are held back only for this block and are on again before the display override is
    // restored.
    CNotificationCenter::ScopedDisable holdNotices;
    // Drawing the same page again reuses its bitmap. Only the page number is compared, so any
    // other change that affects the image needs renderPending_ set.
    if (page != cachedPage_) renderPending_ = true;
    drawn = DrawPageBitmap(rect, page);
    if (drawn) ResetGraphics();
  }
  keepEverything.Restore();
  return drawn;
}

bool CRenderPrintView::DrawPageBitmap(const CRect& rect, int page) {
  PageBitmap& bitmap = IsPreview() ? previewBitmap_ : printBitmap_;
  if (renderPending_) {
    // Frees the old pixels before the new buffer is allocated, so two full pages aren't held at
    // once.
    bitmap = PageBitmap();
    bitmap.pixels = RenderBitmap(rect, bitmap.width, bitmap.height);
    // Cleared even when rendering failed, so the failed page isn't tried again until another page
    // is drawn or the flag is set.
    renderPending_ = false;
    cachedPage_ = page;
  }
  if (bitmap.pixels == nullptr) return false;
  BlitBitmap(rect, bitmap.width, bitmap.height, bitmap.pixels.get());
  return true;
}

std::unique_ptr<uint8_t[]> CRenderPrintView::RenderBitmap(const CRect& rect, int& width, int& height) {
  // The rectangle has the device size from PrintPage, so this gives the same size as the image
  // override there.
  width = std::max(static_cast<int>(rect.Width() * qualityFactor_), 1);
  height = std::max(static_cast<int>(rect.Height() * qualityFactor_), 1);
  // Counted in 64 bits: 40000 by 40000 pixels of 4 bytes are 6.4 billion bytes, too many for 32.
  const uint64_t bytes = static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * 4u;
  if (bytes > kMaxBitmapBytes) return nullptr;
  // A failed allocation gives null instead of an exception, and PrintPage then shows its message.
  std::unique_ptr<uint8_t[]> pixels(new (std::nothrow) uint8_t[bytes]);
  if (pixels == nullptr) return nullptr;
  // Rows bottom first, as the page blit reads them.
  if (!RenderToBufferAtResolution(width, height, 4, width * 4, 0, TilePixelFormat::kBGRA,
                                  TilePixelFormat::kUnsignedByte, true, kBitmapDpi, 1.0, 1.0, 1.0, pixels.get(), 0))
    return nullptr;
  return pixels;
}

// --- drawing on the page ----------------------------------------------------------------------

void CRenderPrintView::BlitBitmap(const CRect& rect, int width, int height, const uint8_t* pixels) {
  auto* cr = static_cast<cairo_t*>(dc_ != nullptr ? dc_->GetCairoContext() : nullptr);
  if (cr == nullptr || pixels == nullptr || width <= 0 || height <= 0 || rect.Width() <= 0 || rect.Height() <= 0)
    return;
  cairo_save(cr);
  cairo_rectangle(cr, rect.left, rect.top, rect.Width(), rect.Height());
  // The source operator below would also replace what lies outside the image; the clip confines it
  // to the rectangle.
  cairo_clip(cr);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  // The blue-first bytes are cairo's own pixel order on this machine's byte order.
  cairo_surface_t* image = cairo_image_surface_create_for_data(const_cast<uint8_t*>(pixels), CAIRO_FORMAT_RGB24,
                                                               width, height, width * 4);
  // Bottom row first: the image's first row goes to the rectangle's bottom.
  cairo_translate(cr, rect.left, rect.bottom);
  // Stretches the bitmap to the rectangle, 510 columns over 1020 pixels being a factor of 2, and
  // the negative height makes its rows climb from the bottom edge.
  cairo_scale(cr, static_cast<double>(rect.Width()) / width, -static_cast<double>(rect.Height()) / height);
  cairo_set_source_surface(cr, image, 0, 0);
  // The filter belongs to the current source, so it can only be set after the surface has become
  // that source.
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  // Drops only this function's reference; the context holds its own until the restore brings the
  // earlier source back.
  cairo_surface_destroy(image);
  cairo_restore(cr);
}

void CRenderPrintView::DrawMessageFrame(const CRect& rect, const mirova_ustring& text) {
  auto* cr = static_cast<cairo_t*>(dc_ != nullptr ? dc_->GetCairoContext() : nullptr);
  if (cr == nullptr) return;
  mirova::controls::DrawContext draw(cr);
  constexpr int kPen = 2;
  // The four bars lie inside the rectangle, so the frame isn't cut off at the edge of the page.
  draw.FillSolidRect(rect.left, rect.top, rect.Width(), kPen, 0);
  draw.FillSolidRect(rect.left, rect.bottom - kPen, rect.Width(), kPen, 0);
  draw.FillSolidRect(rect.left, rect.top, kPen, rect.Height(), 0);
  draw.FillSolidRect(rect.right - kPen, rect.top, kPen, rect.Height(), 0);
  draw.SetTextColor(kMessageRed);
  draw.SetBkMode(mirova::controls::TRANSPARENT);
  // A copy, because DrawText takes a pointer to a rectangle and the caller's is const.
  CRect inside = rect;
  draw.DrawText(text, &inside,
                mirova::controls::DT_CENTER | mirova::controls::DT_VCENTER | mirova::controls::DT_SINGLELINE);
}
