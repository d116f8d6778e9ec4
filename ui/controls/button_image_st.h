// An owner-drawn button showing a picture in place of the icon, greyed while disabled.
#pragma once

#include <cstdint>
#include <memory>

#include "ui/controls/button_st.h"

namespace mirova::controls {

class CButtonImageST : public CButtonST {
 public:
  CButtonImageST() = default;
  ~CButtonImageST() override;

  // The image resource, blended into the active background, and its
  // disabled copy; no image when the resource cannot be loaded.
  void LoadFaceImages(int resourceId, const utils::mirova_ustring& resourceType);
  void SetImageStretch(int stretch);
  int GetImageStretch() const { return stretch_; }
  virtual void ReleaseImages();

  const bmputils::CWinBmp* GetImage() const { return image_.get(); }
  const bmputils::CWinBmp* GetDisabledImage() const { return disabledImage_.get(); }

  void PaintGlyph(DrawContext& dc, const utils::mirova_ustring& caption, const mfc::CRect& item,
                  mfc::CRect* captionRect, bool pressed, bool disabled) override;

 private:
  int32_t stretch_ = 0;
  std::unique_ptr<bmputils::CWinBmp> image_;
  std::unique_ptr<bmputils::CWinBmp> disabledImage_;
};

}  // namespace mirova::controls
