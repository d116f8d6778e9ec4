#include "model/styles/custom_line_style.h"

#include <utility>

#include "common/serialization/archive.h"
#include "common/serialization/file_generation.h"
#include "common/serialization/version_map.h"
#include "model/core/entity_type.h"
#include "model/core/validity_check.h"

using mirova::mfc::CArchive;
using mirova::utils::CColor;
using mirova::utils::mirova_ustring;

MIROVA_IMPLEMENT_SERIAL(CCustomLineStyle, CEntity, mirova::mfc::CRuntimeClass::kVersionable | 4)

CCustomLineStyle::CCustomLineStyle(uint8_t editable, const mirova_ustring& name, const CLineWidth& width,
                                   const CLineStipple& stipple, double scale, CColor color)
    : stipple_(stipple), scale_(scale), width_(width), color_(color), name_(name), editable_(editable) {}

CCustomLineStyle::CCustomLineStyle(const CCustomLineStyle& other)
    : CEntity(other),
      stipple_(other.stipple_),
      scale_(other.scale_),
      width_(other.width_),
      color_(other.color_),
      name_(other.name_),
      editable_(other.editable_) {}

CCustomLineStyle* CCustomLineStyle::CopyWithName(const mirova_ustring& name, uint8_t editable) const {
  return new CCustomLineStyle(editable, name, width_, stipple_, scale_, color_);
}

CEntity* CCustomLineStyle::Clone() { return new CCustomLineStyle(*this); }

void CCustomLineStyle::Swap(CEntity* other) {
  CEntity::Swap(other);
  auto* style = static_cast<CCustomLineStyle*>(other);
  std::swap(stipple_, style->stipple_);
  std::swap(scale_, style->scale_);
  std::swap(width_, style->width_);
  std::swap(name_, style->name_);
  std::swap(color_, style->color_);
  std::swap(editable_, style->editable_);
}

int CCustomLineStyle::GetType() const { return EntityType::kCustomLineStyle; }

void CCustomLineStyle::Serialize(CArchive& archive) {
  CEntity::Serialize(archive);
  if (archive.IsStoring()) {
    const int32_t generation = GetSaveFileVersion();
    if (generation <= 19000) CEntity::Serialize(archive);
    if (!IsVersionAtLeast19(generation)) return;
    archive << name_ << stipple_.GetSourceText() << width_.GetWidth() << scale_;
    if (IsVersionAtLeast21(generation))
      archive << color_ << editable_;
    else
      archive << 1.0;
    return;
  }
  const uint32_t version = GetClassVersion(&classCCustomLineStyle);
  try {
    if (version <= 2) CEntity::Serialize(archive);
    ReadFields(archive, version);
  } catch (...) {
    DiscardAttributesOfFailedRead();
    throw;
  }
}

void CCustomLineStyle::ReadFields(CArchive& archive, uint32_t version) {
  archive >> name_;
  if (version <= 1) {
    uint16_t bits16 = 0;
    archive >> bits16;
    stipple_ = CLineStipple(mirova::gl::LineStipplePattern(bits16));
  } else {
    mirova_ustring text;
    archive >> text;
    stipple_ = CLineStipple(text);
  }
  double width = 0.0;
  archive >> width;
  width_ = CLineWidth(width);
  if (version >= 2) archive >> scale_;
  if (version == 2 || version == 3) {
    double ignored = 0.0;
    archive >> ignored;
  } else if (version >= 4) {
    archive >> color_ >> editable_;
  }
}

int CCustomLineStyle::CheckValidity(int mode, ValidityContext* context) {
  int result = ValidityResult::kValid;
  if (ValidityCheck::IsSettled(this, &classCCustomLineStyle, context, result)) return result;
  return ValidityNumbering::Report(this, CEntity::CheckValidity(mode, context), context);
}

CArchive& operator>>(CArchive& archive, CCustomLineStyle*& style) {
  style = static_cast<CCustomLineStyle*>(archive.ReadObject(&CCustomLineStyle::classCCustomLineStyle));
  return archive;
}
