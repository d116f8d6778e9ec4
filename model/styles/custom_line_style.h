// A named dash pattern that tags draw their edges with, with a length
// multiplier, a width and a colour.
#pragma once

#include <cstdint>

#include "common/utils/color.h"
#include "common/utils/ustring.h"
#include "model/core/entity.h"
#include "model/styles/line_stipple.h"
#include "model/styles/line_width.h"

class QdxTaggedArchiveReader;
class QdxTaggedArchiveWriter;
class CCustomLineStyle : public CEntity {
  MIROVA_DECLARE_DYNCREATE(CCustomLineStyle)

 public:
  // No name, the default stipple, scale 1, width 0, no colour, read-only.
  CCustomLineStyle() = default;
  // A mutability of 0 makes the style read-only to its setters.
  CCustomLineStyle(uint8_t mutability, const mirova::utils::mirova_ustring& name, const CLineWidth& width,
                   const CLineStipple& stipple, double stippleScale, mirova::utils::CColor color);
  // The undo snapshot: every field.
  CCustomLineStyle(const CCustomLineStyle& other);
  // The style's own fields; the entity part stays.
  CCustomLineStyle& operator=(const CCustomLineStyle& other);
  ~CCustomLineStyle() override = default;

  // A new style with this one's stipple, scale, width and colour.
  CCustomLineStyle* CopyAs(const mirova::utils::mirova_ustring& name, uint8_t mutability) const;
  // Every field exactly; names and stipple texts by letter case too.
  bool IsEqual(const CCustomLineStyle& other) const;

  void Serialize(mirova::mfc::CArchive& archive) override;
  // Records of the model body (model/file).
  void ReadTagged(QdxTaggedArchiveReader& reader);
  void WriteTagged(QdxTaggedArchiveWriter& writer);
  CEntity* Clone() override;
  void Swap(CEntity* other) override;
  bool TakesPersistentId() const override { return true; }
  int CheckValidity(int mode, ValidityContext* context) override;
  int GetType() const override;

  // The setters refuse (false) on a read-only style, and announce a change
  // only when the value differs.
  bool SetColor(mirova::utils::CColor color);
  bool SetStipple(const CLineStipple& stipple);
  // Refused for a width that is not above 0.
  bool SetWidth(const CLineWidth& width);
  bool SetWidth(double width) { return SetWidth(CLineWidth(width)); }
  // Refused for 0.
  bool SetStippleScale(double scale);

  const CLineStipple& GetStipple() const { return stipple_; }
  double GetStippleScale() const { return stippleScale_; }
  const CLineWidth& GetWidth() const { return width_; }
  mirova::utils::CColor GetColor() const { return color_; }
  const mirova::utils::mirova_ustring& GetName() const { return name_; }
  uint8_t GetMutability() const { return mutability_; }

 private:
  void ReadFields(mirova::mfc::CArchive& archive, uint32_t version);

  CLineStipple stipple_;
  double stippleScale_ = 1.0;
  CLineWidth width_;
  mirova::utils::CColor color_;
  mirova::utils::mirova_ustring name_;
  uint8_t mutability_ = 0;
};

// An object reference of class CCustomLineStyle or derived; null allowed.
mirova::mfc::CArchive& operator>>(mirova::mfc::CArchive& archive, CCustomLineStyle*& style);
