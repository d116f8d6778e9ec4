/*
 * Gives guides their common behaviour on top of CDrawingElement: no material, a hiding switch in
 * the rendering options and a validity check. Serialize, IsVisible and CheckValidity run the
 * base's version before applying the guide's own rule. CheckValidity also serves derived guides,
 * which it tells apart by GetType.
 */
#include "model/core/construction_geometry.h"

#include "common/serialization/archive.h"
#include "model/core/design_view.h"
#include "model/core/entity_type.h"
#include "model/core/validity_check.h"
#include "model/scenes/rendering_options.h"

MIROVA_IMPLEMENT_SERIAL(CConstructionGeometry, CDrawingElement, mirova::mfc::CRuntimeClass::kVersionable | 0)

void CConstructionGeometry::Serialize(mirova::mfc::CArchive& archive) {
  CDrawingElement::Serialize(archive);
  // Has to follow the base call, since a material read from the archive would be set only by then.
  if (GetMaterial() != nullptr) SetMaterial(nullptr);
}

CEntity* CConstructionGeometry::Clone() { return new CConstructionGeometry(*this); }

int CConstructionGeometry::GetType() const { return EntityType::kConstructionGeometry; }

bool CConstructionGeometry::IsVisible(IDesignView* view) {
  if (!CDrawingElement::IsVisible(view)) return false;
  IModelView* modelView = view != nullptr ? view->GetModelView() : nullptr;
  const CRenderingOptions* options = modelView != nullptr ? modelView->GetRenderingOptions() : nullptr;
  // Only options that were found can hide a guide: with a null view both pointers stay null and
  // the base's true stands.
  return options == nullptr || !options->GetHideConstructionGeometry();
}

bool CConstructionGeometry::CanHaveMaterial() const { return false; }

void CConstructionGeometry::SetPosition(const mirova::geometry::CPoint3d& /*point*/) {}

int CConstructionGeometry::CheckValidity(int mode, ValidityContext* context) {
  int result = ValidityResult::kValid;
  if (ValidityCheck::IsSettled(this, &classCConstructionGeometry, context, result)) return result;
  try {
    result = CDrawingElement::CheckValidity(mode, context);
    if (result != ValidityResult::kValid) return ValidityNumbering::Report(this, result, context);
    // A derived guide with a valid base part leaves here without a Report; a plain one goes on to
    // the Report at the end.
    if (GetType() != EntityType::kConstructionGeometry) return ValidityResult::kValid;
  } catch (...) {
    ValidityLog::AppendMessage("Unknown Error while validating %s\n", GetDisplayName());
    result = ValidityResult::kFatal;
  }
  return ValidityNumbering::Report(this, result, context);
}

mirova::mfc::CArchive& operator>>(mirova::mfc::CArchive& archive, CConstructionGeometry*& guide) {
  guide = static_cast<CConstructionGeometry*>(archive.ReadObject(&CConstructionGeometry::classCConstructionGeometry));
  return archive;
}
