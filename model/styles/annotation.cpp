#include "model/core/entity_type.h"
#include "model/core/vellomar_model.h"
#include "model/styles/dimension.h"
#include "model/styles/qd_font.h"
#include "model/styles/text.h"

MIROVA_IMPLEMENT_DYNAMIC(CDimensionStyle, CEntity)
MIROVA_IMPLEMENT_DYNAMIC(CDimension, CDrawingElement)
MIROVA_IMPLEMENT_DYNAMIC(CDimensionLinear, CDimension)
MIROVA_IMPLEMENT_DYNAMIC(CDimensionRadial, CDimension)
MIROVA_IMPLEMENT_DYNAMIC(CTextStyle, CEntity)
MIROVA_IMPLEMENT_DYNAMIC(CText, CDrawingElement)

void ReplaceFontUse(CQdFont*& held, CQdFont* font) {
  if (held == font) return;
  if (font != nullptr) font->AddReference();
  CQdFont* old = held;
  held = font;
  if (old != nullptr) old->Release();
}

int CDimensionStyle::GetType() const { return EntityType::kDimensionStyle; }

void CDimensionStyle::SetFont(CQdFont* font) {
  NotifyChanged(true);
  ReplaceFontUse(font_, font);
}

int CDimension::GetType() const { return EntityType::kDimension; }

bool CDimension::IsAttachedTo(CEntity*) const { return false; }

CQdFont* CDimension::GetFont() const {
  if (font_ != nullptr) return font_;
  const CVellomarModel* model = GetModel();
  const CDimensionStyle* style = model != nullptr ? model->GetDimensionStyle() : nullptr;
  return style != nullptr ? style->GetFont() : nullptr;
}

void CDimension::SetFont(CQdFont* font) {
  NotifyChanged(true);
  ReplaceFontUse(font_, font);
}

int CDimensionLinear::GetType() const { return EntityType::kDimensionLinear; }

int CDimensionRadial::GetType() const { return EntityType::kDimensionRadial; }

int CTextStyle::GetType() const { return EntityType::kTextStyle; }

void CTextStyle::SetFont(CQdFont* font) {
  NotifyChanged(true);
  ReplaceFontUse(font_, font);
}

void CTextStyle::SetSecondFont(CQdFont* font) {
  NotifyChanged(true);
  ReplaceFontUse(secondFont_, font);
}

int CText::GetType() const { return EntityType::kText; }

void CText::SetFont(CQdFont* font) {
  NotifyChanged(true);
  ReplaceFontUse(font_, font);
}
