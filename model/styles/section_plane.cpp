#include "model/styles/section_plane.h"

#include <cstdio>

#include "common/geometry/tolerance.h"
#include "common/utils/string_table.h"
#include "model/components/component.h"
#include "model/core/entity_type.h"

MIROVA_IMPLEMENT_SERIAL(CSectionPlane, CDrawingElement, mirova::mfc::CRuntimeClass::kVersionable | 0)

using mirova::utils::mirova_ustring;

int CSectionPlane::GetType() const { return EntityType::kSectionPlane; }

CSectionPlane::~CSectionPlane() {
  if (activeIn_ != nullptr) activeIn_->ForgetSectionPlane(this);
}

void CSectionPlane::SetPlane(const mirova::geometry::CPlane3d& plane) {
  if (plane_.IsEqual(plane, true, mirova::geometry::kTolerance)) return;
  NotifyChanged();
  plane_ = plane;
  ClearSlice();
}

void CSectionPlane::ClearSlice() { ++sliceClears_; }

int32_t CSectionPlane::AssignNumber(int32_t n) {
  if (!needsNumber_) return n;
  NotifyChanged();
  char digits[16];
  std::snprintf(digits, sizeof digits, "%d", n);
  symbol_ = mirova_ustring(digits);
  name_ = mirova::utils::GetString("Section") + mirova_ustring(u" ") + symbol_;
  needsNumber_ = false;
  return n + 1;
}
