// A named dash pattern that tags draw their edges with, with a length
// multiplier, a width and a colour.
#pragma once

#include <cstdint>

#include "common/utils/color.h"
#include "common/utils/ustring.h"
#include "model/core/entity.h"
#include "model/styles/line_stipple.h"

class CLineWidth {
 public:
  CLineWidth() = default;
  explicit CLineWidth(double width) : width_(width) {}
  virtual ~CLineWidth() = default;
  CLineWidth(const CLineWidth&) = default;
  CLineWidth& operator=(const CLineWidth&) = default;

  double GetWidth() const { return width_; }

 private:
  double width_ = 0.0;
};

class CCustomLineStyle : public CEntity {
  MIROVA_DECLARE_DYNCREATE(CCustomLineStyle)

 public:
  CCustomLineStyle() = default;
  // An editable flag of 0 makes the style read-only to its setters.
  CCustomLineStyle(uint8_t editable, const mirova::utils::mirova_ustring& name, const CLineWidth& width,
                   const CLineStipple& stipple, double scale, mirova::utils::CColor color);
  // The undo snapshot: every field.
  CCustomLineStyle(const CCustomLineStyle& other);
  CCustomLineStyle& operator=(const CCustomLineStyle&) = delete;
  ~CCustomLineStyle() override = default;

  // A new style with this one's pattern, scale, width and colour.
  CCustomLineStyle* CopyWithName(const mirova::utils::mirova_ustring& name, uint8_t editable) const;

  void Serialize(mirova::mfc::CArchive& archive) override;
  CEntity* Clone() override;
  void Swap(CEntity* other) override;
  bool TakesPersistentId() const override { return true; }
  int CheckValidity(int mode, ValidityContext* context) override;
  int GetType() const override;

  const CLineStipple& GetStipple() const { return stipple_; }
  double GetScale() const { return scale_; }
  const CLineWidth& GetWidth() const { return width_; }
  mirova::utils::CColor GetColor() const { return color_; }
  const mirova::utils::mirova_ustring& GetName() const { return name_; }
  uint8_t GetEditable() const { return editable_; }

 private:
  void ReadFields(mirova::mfc::CArchive& archive, uint32_t version);

  CLineStipple stipple_;
  double scale_ = 1.0;
  CLineWidth width_;
  mirova::utils::CColor color_;
  mirova::utils::mirova_ustring name_;
  uint8_t editable_ = 0;
};

// An object reference of class CCustomLineStyle or derived; null allowed.
mirova::mfc::CArchive& operator>>(mirova::mfc::CArchive& archive, CCustomLineStyle*& style);
