// The view that prints: an off-screen copy of the main view that lays the
// print area out over one or more sheets, renders each sheet's part of it
// into a 32-bit bitmap and stretches that onto the printer's or the
// preview's page. Printing and previewing keep a bitmap each, rendered again
// only when the page changes or a job begins.
#pragma once

#include <cstdint>
#include <memory>

#include "common/utils/ustring.h"
#include "ui/framework/wnd.h"
#include "viewer/view/render_bitmap_view.h"

namespace mirova::mfc {
class CPrintInfo;
}

// What the print dialog shows of the layout.
struct PrintPageGrid {
  double scale = 1.0;
  double pagesAcross = 1.0;
  double pagesDown = 1.0;
  int32_t pagesAcrossCount = 1;
  int32_t pagesDownCount = 1;
  double profileWidth = 0.0;
  double sectionCutWidth = 0.0;
};

class CRenderPrintView : public CRenderBitmapView {
 public:
  // Bitmap pixels per device pixel by "PrintQuality" 0 to 4.
  static constexpr double kPrintQualityFactors[5] = {0.5, 1.0, 1.0, 1.0, 0.25};
  // Limits of one page bitmap.
  static constexpr uint64_t kMaxBitmapBytes = uint64_t{1} << 30;

  // Shares the source's model and camera.
  explicit CRenderPrintView(IDesignView* source);
  ~CRenderPrintView() override;

  // The run's state and the page's device context (neither owned).
  void SetPrintInfo(mirova::mfc::CPrintInfo* info) { printInfo_ = info; }
  mirova::mfc::CPrintInfo* GetPrintInfo() const { return printInfo_; }
  void SetDC(mirova::mfc::CDC* dc) { dc_ = dc; }
  mirova::mfc::CDC* GetDC() const { return dc_; }

  // --- the print view's own operations ------------------------------------------
  // A 2-pixel black frame with the text in red, centred on one line.
  virtual void DrawMessageFrame(const mirova::mfc::CRect& rect, const mirova::utils::mirova_ustring& text);
  // The bitmap (rows bottom first, 4 bytes a pixel, blue first) stretched into
  // the rectangle over white, pixel for pixel without smoothing.
  virtual void BlitBitmap(const mirova::mfc::CRect& rect, int width, int height, const uint8_t* pixels);
  // The current page less 1; 0 without print information.
  virtual int GetPageIndex();
  virtual bool IsPreview();
  virtual mirova::mfc::CRect GetDrawRect();
  virtual bool IsScenePrinting();
  // False when no printer device context can be made.
  virtual bool GetPrinterPageSizeMm(int& widthMm, int& heightMm);
  virtual void SetRenderPending(bool pending) { renderPending_ = pending; }
  // False when the print area cannot be found.
  virtual bool PrepareFromViewport(const mirova::mfc::CRect& viewport);
  // Answers the page count.
  virtual int ComputePageGrid();
  virtual PrintPageGrid GetPageGrid();
  virtual double GetQualityFactor() { return qualityFactor_; }
  // Answers whether printing may go on.
  virtual bool PrintPage();
  virtual void GetPrintAreaSize(double& width, double& height);
  virtual void GetPrintAreaBounds(double& left, double& right, double& bottom, double& top);
  // Paper inches per model unit at which the area fits one page; lowers
  // "QualityAdjustment" for a printer finer than the resolution limit.
  virtual double ComputeFitScale();
  // The area's height over its width.
  virtual double GetAspect();
  virtual double ComputeScale();
  virtual int GetPageCount() { return pagesAcrossCount_ * pagesDownCount_; }
  virtual double GetPageWidthInches() { return pageWidth_; }
  virtual double GetPageHeightInches() { return pageHeight_; }
  virtual bool ComputePrintArea();
  virtual bool RenderAndDrawPage(const mirova::mfc::CRect& rect, int page);
  virtual bool DrawPageBitmap(const mirova::mfc::CRect& rect, int page);
  // Null when the bitmap would pass kMaxBitmapBytes, cannot be allocated or
  // cannot be rendered.
  virtual std::unique_ptr<uint8_t[]> RenderBitmap(const mirova::mfc::CRect& rect, int& width, int& height);

  bool IsRenderPending() const { return renderPending_; }
  int GetCachedPage() const { return cachedPage_; }
  const mirova::mfc::CRect& GetViewportRect() const { return viewport_; }

 protected:
  // The printer's size in millimetres and resolution; false without one.
  bool GetPrinterCaps(mirova::mfc::DeviceCaps& caps);
  // From the printer when there is one, else 8.5 by 11.
  void UpdatePageSize();

 private:
  struct PageBitmap {
    std::unique_ptr<uint8_t[]> pixels;
    int width = 0;
    int height = 0;
  };

  mirova::mfc::CRect viewport_{0, 0, 0, 0};
  double area_[4] = {0.0, 0.0, 0.0, 0.0};  // left, right, bottom, top
  double profileWidth_ = 0.0;
  double sectionCutWidth_ = 0.0;
  double pageWidth_ = 8.5;
  double pageHeight_ = 11.0;
  double scale_ = 1.0;
  double pagesAcross_ = 1.0;
  double pagesDown_ = 1.0;
  int32_t pagesAcrossCount_ = 1;
  int32_t pagesDownCount_ = 1;
  double qualityFactor_ = 1.0;
  bool renderPending_ = false;
  int cachedPage_ = -1;
  PageBitmap previewBitmap_;
  PageBitmap printBitmap_;
  mirova::mfc::CPrintInfo* printInfo_ = nullptr;
  mirova::mfc::CDC* dc_ = nullptr;
};
