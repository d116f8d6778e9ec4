// Texts: annotations that may be attached to an entity, drawn with a font of
// the model's pool, and the model's text style.
#pragma once

#include "model/core/drawing_element.h"
#include "model/operations/anchor_point.h"

class CQdFont;

class CTextStyle : public CEntity {
  MIROVA_DECLARE_DYNAMIC(CTextStyle)

 public:
  CTextStyle() = default;
  int GetType() const override;
  // Either may be null until the style makes its defaults.
  CQdFont* GetFont() const { return font_; }
  CQdFont* GetSecondFont() const { return secondFont_; }
  // Each holds one use of its font; null drops it.
  void SetFont(CQdFont* font);
  void SetSecondFont(CQdFont* font);

 private:
  CQdFont* font_ = nullptr;
  CQdFont* secondFont_ = nullptr;
};

class CText : public CDrawingElement {
  MIROVA_DECLARE_DYNAMIC(CText)

 public:
  CText() = default;
  int GetType() const override;
  // True for an entity the text's anchor is on.
  bool IsAttachedTo(CEntity* target) const { return anchor_.RefersTo(target); }
  AnchorPoint& GetAnchor() { return anchor_; }
  const AnchorPoint& GetAnchor() const { return anchor_; }
  // May be null.
  CQdFont* GetFont() const { return font_; }
  // Holds one use of the font; null drops it.
  void SetFont(CQdFont* font);

 private:
  CQdFont* font_ = nullptr;
  AnchorPoint anchor_;
};
