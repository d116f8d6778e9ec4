/*
 * Keeps, edits, stores and checks a named line pattern with its length multiplier, width, colour
 * and mutability. The setters test the mutability first, then announce a change before writing the
 * field, so that whatever reacts to the announcement still finds the old value. Storing picks a
 * record layout by the generation of the file being saved and loading picks one by the class
 * version of the record, so the two sides must change together. Loading bypasses the setters, and
 * CheckValidity finds the values it can bring in that they would refuse.
 */
#include "model/styles/custom_line_style.h"

#include <utility>

#include "common/serialization/archive.h"
#include "common/serialization/file_generation.h"
#include "common/serialization/version_map.h"
#include "model/core/entity_type.h"
#include "model/core/validity_check.h"

using mirova::gl::LineStipplePattern;
using mirova::mfc::CArchive;
using mirova::utils::CColor;
using mirova::utils::mirova_ustring;

// The 4 is the class version. ReadFields branches on versions up to 4, so a new layout needs a
// higher number here and a branch there.
MIROVA_IMPLEMENT_SERIAL(CCustomLineStyle, CEntity, mirova::mfc::CRuntimeClass::kVersionable | 4)

CCustomLineStyle::CCustomLineStyle(uint8_t mutability, const mirova_ustring& name, const CLineWidth& width,
                                   const CLineStipple& stipple, double stippleScale, CColor color)
    : stipple_(stipple), stippleScale_(stippleScale), width_(width), color_(color), name_(name), mutability_(mutability) {}

CCustomLineStyle::CCustomLineStyle(const CCustomLineStyle& other)
    : CEntity(other),
      stipple_(other.stipple_),
      stippleScale_(other.stippleScale_),
      width_(other.width_),
      color_(other.color_),
      name_(other.name_),
      mutability_(other.mutability_) {}

CCustomLineStyle& CCustomLineStyle::operator=(const CCustomLineStyle& other) {
  if (this != &other) {
    stipple_ = other.stipple_;
    stippleScale_ = other.stippleScale_;
    width_ = other.width_;
    color_ = other.color_;
    name_ = other.name_;
    mutability_ = other.mutability_;
  }
  return *this;
}

// Goes through the value constructor, not the copy constructor, so the new style starts with a
// fresh entity part.
CCustomLineStyle* CCustomLineStyle::CopyAs(const mirova_ustring& name, uint8_t mutability) const {
  return new CCustomLineStyle(mutability, name, width_, stipple_, stippleScale_, color_);
}

bool CCustomLineStyle::IsEqual(const CCustomLineStyle& other) const {
  return stipple_ == other.stipple_ && name_ == other.name_ && stippleScale_ == other.stippleScale_ &&
         width_.GetWidth() == other.width_.GetWidth() && color_ == other.color_ && mutability_ == other.mutability_;
}

CEntity* CCustomLineStyle::Clone() { return new CCustomLineStyle(*this); }

void CCustomLineStyle::Swap(CEntity* other) {
  CEntity::Swap(other);
  // The cast is unchecked: other must be a CCustomLineStyle.
  auto* style = static_cast<CCustomLineStyle*>(other);
  std::swap(stipple_, style->stipple_);
  std::swap(stippleScale_, style->stippleScale_);
  std::swap(width_, style->width_);
  std::swap(name_, style->name_);
  std::swap(color_, style->color_);
  std::swap(mutability_, style->mutability_);
}

int CCustomLineStyle::GetType() const { return EntityType::kCustomLineStyle; }

bool CCustomLineStyle::SetColor(CColor color) {
  if (mutability_ == 0) return false;
  if (color != color_) {
    NotifyChanged();
    color_ = color;
  }
  // True also when the colour was already set: false means refused, not unchanged.
  return true;
}

bool CCustomLineStyle::SetStipple(const CLineStipple& stipple) {
  if (mutability_ == 0) return false;
  if (stipple != stipple_) {
    NotifyChanged();
    stipple_ = stipple;
  }
  return true;
}

bool CCustomLineStyle::SetWidth(const CLineWidth& width) {
  // Written so that a width that is no number is refused too.
  if (mutability_ == 0 || !(width.GetWidth() > 0.0)) return false;
  if (width.GetWidth() != width_.GetWidth()) {
    NotifyChanged();
    width_ = width;
  }
  return true;
}

bool CCustomLineStyle::SetStippleScale(double scale) {
  if (mutability_ == 0 || scale == 0.0) return false;
  if (scale != stippleScale_) {
    NotifyChanged();
    stippleScale_ = scale;
  }
  return true;
}

void CCustomLineStyle::Serialize(CArchive& archive) {
  CEntity::Serialize(archive);
  if (archive.IsStoring()) {
    const int32_t generation = GetSaveFileVersion();
    // These generations carry the entity record twice. For class versions up to 2 the loading side
    // takes the second one through ReadRepeatedBaseRecord.
    if (generation <= 19000) CEntity::Serialize(archive);
    if (!IsVersionAtLeast19(generation)) return;
    archive << name_ << stipple_.GetSourceText() << width_.GetWidth() << stippleScale_;
    // The older layout has one double in place of the colour and the mutability; ReadFields reads
    // it into ignored for versions 2 and 3.
    if (IsVersionAtLeast21(generation))
      archive << color_ << mutability_;
    else
      archive << 1.0;
    return;
  }
  const uint32_t version = GetClassVersion(&classCCustomLineStyle);
  try {
    if (version <= 2) ReadRepeatedBaseRecord(archive);
    ReadFields(archive, version);
  } catch (...) {
    DiscardAttributesOfFailedRead();
    throw;
  }
}

void CCustomLineStyle::ReadFields(CArchive& archive, uint32_t version) {
  archive >> name_;
  // Up to version 1 the pattern is stored as 16 bits, later as the stipple's source text.
  if (version <= 1) {
    uint16_t bits16 = 0;
    archive >> bits16;
    stipple_ = CLineStipple(LineStipplePattern(bits16));
  } else {
    mirova_ustring text;
    archive >> text;
    stipple_ = CLineStipple(text);
  }
  double width = 0.0;
  archive >> width;
  width_ = CLineWidth(width);
  // A field that the record's version lacks keeps its value, which for the scale is 1.0 in a newly
  // made style.
  if (version >= 2) archive >> stippleScale_;
  if (version == 2 || version == 3) {
    double ignored = 0.0;
    archive >> ignored;
  } else if (version >= 4) {
    archive >> color_ >> mutability_;
  }
}

// The result goes to the numbering map, as every entity's does, so that the
// manager's pass and a direct check of the style agree on it.
int CCustomLineStyle::CheckValidity(int mode, ValidityContext* context) {
  int result = ValidityResult::kValid;
  try {
    if (ValidityCheck::IsSettled(this, &classCCustomLineStyle, context, result)) return result;
    result = CEntity::CheckValidity(mode, context);
    // A fault in the entity part ends the check, so the style's own fields are neither checked nor
    // repaired.
    if (result != ValidityResult::kValid) return ValidityNumbering::Report(this, result, context);
    if (name_.empty()) {
      ValidityLog::AppendMessage("The Dash Pattern name (%d) is empty", GetRuntimeId());
      ValidityCheck::RepairOrMark(mode, result, [&] {
        NotifyChanged();
        name_ = mirova::utils::GetString("Unnamed Line Style");
      });
    }
    // A stipple without a pattern passes; the fault is a pattern that has no definition.
    if (stipple_.HasPattern() && !stipple_.HasDefinition()) {
      ValidityLog::AppendMessage("Dash Pattern %s has an invalid definition", name_);
      ValidityCheck::RepairOrMark(mode, result, [&] {
        NotifyChanged();
        stipple_.SetPattern(CLineStipple::DefaultPattern());
      });
    }
    if (stippleScale_ == 0.0) {
      ValidityLog::AppendMessage("Dash Pattern %s has an invalid length multiplier of %lf", name_, stippleScale_);
      ValidityCheck::RepairOrMark(mode, result, [&] {
        NotifyChanged();
        stippleScale_ = 1.0;
      });
    }
    // Looser than SetWidth: 0 passes, since a default-constructed style has that width.
    if (width_.GetWidth() < 0.0) {
      ValidityLog::AppendMessage("Dash Pattern %s has an invalid width of %lf", name_, width_.GetWidth());
      ValidityCheck::RepairOrMark(mode, result, [&] {
        NotifyChanged();
        width_ = CLineWidth::Default();
      });
    }
  } catch (...) {
    ValidityLog::AppendMessage("Unknown Error while validating %s\n", GetDisplayName());
    result = ValidityResult::kFatal;
  }
  return ValidityNumbering::Report(this, result, context);
}

CArchive& operator>>(CArchive& archive, CCustomLineStyle*& style) {
  style = static_cast<CCustomLineStyle*>(archive.ReadObject(&CCustomLineStyle::classCCustomLineStyle));
  return archive;
}
