// The base of the model's guides (construction lines and points): drawing elements without a material.
#pragma once

#include "model/core/drawing_element.h"

namespace mirova::geometry {
class CPoint3d;
}

class CConstructionGeometry : public CDrawingElement {
  MIROVA_DECLARE_DYNCREATE(CConstructionGeometry)

 public:
  CConstructionGeometry() = default;
  CConstructionGeometry(const CDrawingElement& other) : CDrawingElement(other) {}
  CConstructionGeometry& operator=(const CConstructionGeometry&) = delete;

  // A material found after the base fields is dropped in either direction.
  void Serialize(mirova::mfc::CArchive& archive) override;
  // The base block of the guide records of the model file (the element
  // block inside). Defined with the file format.
  void ReadTaggedBase(QdxTaggedArchiveReader& reader);
  void WriteTaggedBase(QdxTaggedArchiveWriter& writer);
  CEntity* Clone() override;
  int CheckValidity(int mode, ValidityContext* context) override;
  int GetType() const override;
  // False also while the view's options hide guides.
  bool IsVisible(IDesignView* view) override;
  bool CanHaveMaterial() const override;
  // Lines set their defining point and points their position; the base
  // has neither.
  virtual void SetPosition(const mirova::geometry::CPoint3d& point);
};

// An object reference of class CConstructionGeometry or derived; null allowed.
mirova::mfc::CArchive& operator>>(mirova::mfc::CArchive& archive, CConstructionGeometry*& guide);
