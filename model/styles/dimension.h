// Dimensions: annotations that measure the entities they are attached to,
// drawn with a font of the model's pool and a dimension style.
#pragma once

#include "model/core/drawing_element.h"

class CQdFont;

// The model's dimension style: the font of dimensions without their own.
class CDimensionStyle : public CEntity {
  MIROVA_DECLARE_DYNAMIC(CDimensionStyle)

 public:
  CDimensionStyle() = default;
  int GetType() const override;
  // Null until the style has one.
  CQdFont* GetFont() const { return font_; }
  // Holds one use of the font; null drops it.
  void SetFont(CQdFont* font);

 private:
  CQdFont* font_ = nullptr;
};

class CDimension : public CDrawingElement {
  MIROVA_DECLARE_DYNAMIC(CDimension)

 public:
  CDimension() = default;
  int GetType() const override;
  // Whether the dimension accepts the entity as what it is attached to.
  virtual bool IsAttachedTo(CEntity* target) const;
  // Its own font, else the model's dimension style's.
  CQdFont* GetFont() const;
  CQdFont* GetOwnFont() const { return font_; }
  // Holds one use of the font; null drops it.
  void SetFont(CQdFont* font);

 private:
  CQdFont* font_ = nullptr;
};

class CDimensionLinear : public CDimension {
  MIROVA_DECLARE_DYNAMIC(CDimensionLinear)

 public:
  int GetType() const override;
};

class CDimensionRadial : public CDimension {
  MIROVA_DECLARE_DYNAMIC(CDimensionRadial)

 public:
  int GetType() const override;
};

// Moves a counted use from one font to another.
void ReplaceFontUse(CQdFont*& held, CQdFont* font);
