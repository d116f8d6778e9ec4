/*
 * Loads one picture resource twice, as a normal and a disabled face, and paints the one that fits
 * the button's state. The hot background is worked into both faces at load time, so after changing
 * that colour LoadFaceImages must run again for the picture to match. The base class still draws
 * background, border and caption around it.
 */
#include "ui/controls/button_image_st.h"

#include "common/utils/color.h"
#include "common/utils/image/win_bmp.h"
#include "ui/controls/resource_loader.h"

namespace mirova::controls {
namespace {

utils::CColor OpaqueColor(COLORREF color) {
  return utils::CColor(static_cast<int>(GetRValue(color)), static_cast<int>(GetGValue(color)),
                       static_cast<int>(GetBValue(color)), 255);
}

std::unique_ptr<bmputils::CWinBmp> LoadFace(int id, const utils::mirova_ustring& type) {
  auto image = std::make_unique<bmputils::CWinBmp>();
  // The range check comes before the cast, which would otherwise wrap an id such as 65537 to 1.
  if (id <= 0 || id > 0xFFFF || !LoadImageResource(image.get(), static_cast<uint16_t>(id), type)) return nullptr;
  return image;
}

}  // namespace

CButtonImageST::~CButtonImageST() { ReleaseImages(); }

void CButtonImageST::ReleaseImages() {
  image_.reset();
  disabledImage_.reset();
}

void CButtonImageST::LoadFaceImages(int resourceId, const utils::mirova_ustring& resourceType) {
  ReleaseImages();
  const utils::CColor background = OpaqueColor(GetHotBackground());
  image_ = LoadFace(resourceId, resourceType);
  if (image_ != nullptr) image_->BlendIntoBackground(background);
  // Loaded afresh because the first copy has already been blended.
  disabledImage_ = LoadFace(resourceId, resourceType);
  if (disabledImage_ != nullptr) disabledImage_->MakeDisabled(background);
}

void CButtonImageST::SetImageStretch(int stretch) {
  stretch_ = stretch;
  Invalidate();
}

void CButtonImageST::PaintGlyph(DrawContext& dc, const utils::mirova_ustring&, const mfc::CRect& item, mfc::CRect*,
                                bool, bool disabled) {
  const bmputils::CWinBmp* image = disabled ? disabledImage_.get() : image_.get();
  if (image == nullptr || !image->IsValid()) return;
  if (stretch_ != 0) {
    // Stretching fills the item except for a one-pixel margin on each side.
    dc.DrawImage(*image, {item.left + 1, item.top + 1, item.right - 1, item.bottom - 1}, true);
    return;
  }
  // Centres at natural size: a 32-pixel image in a 100-pixel item starts 34 pixels in.
  const int x = item.left + (item.Width() - image->GetWidth()) / 2;
  const int y = item.top + (item.Height() - image->GetHeight()) / 2;
  dc.DrawImage(*image, {x, y, x + image->GetWidth(), y + image->GetHeight()}, false);
}

}  // namespace mirova::controls
