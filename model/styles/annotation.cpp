#include "model/core/entity_type.h"
#include "model/core/vellomar_model.h"
#include "model/styles/dimension.h"
#include "model/styles/qd_font.h"
#include "model/styles/text.h"

MIROVA_IMPLEMENT_DYNAMIC(CTextStyle, CEntity)
MIROVA_IMPLEMENT_DYNAMIC(CText, CDrawingElement)

void ReplaceFontUse(CQdFont*& held, CQdFont* font) {
  if (held == font) return;
  if (font != nullptr) font->AddReference();
  CQdFont* old = held;
  held = font;
  if (old != nullptr) old->Release();
}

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
