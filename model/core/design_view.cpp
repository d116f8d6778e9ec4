#include "model/core/design_view.h"

#include "common/geometry/transform.h"
#include "model/scenes/view_definition.h"

using mirova::geometry::CPoint3d;

namespace {

CPoint3d InModelSpace(IModelView& view, const CPoint3d& point) {
  const IDrawingBase* base = view.GetDrawingBase();
  return base != nullptr ? base->GetTransform().TransformPoint(point) : point;
}

}  // namespace

double IModelView::ModelLengthOfPixels(double count, const CPoint3d& point) {
  const CViewDefinition* definition = GetViewDefinition();
  if (definition == nullptr) return 0.0;
  return definition->PixelsToModelLength(count, InModelSpace(*this, point)) * GetUiScale();
}

mirova::geometry::CVector3d IModelView::GetPixelVector(double count, const CPoint3d& point) {
  const double length = ModelLengthOfPixels(count, point);
  return {length, length, length};
}

CPoint3d IModelView::ProjectToScreen(const CPoint3d& point) {
  const CViewDefinition* definition = GetViewDefinition();
  if (definition == nullptr) return point;
  CPoint3d screen;
  definition->WorldToScreen(InModelSpace(*this, point), screen);
  return screen;
}

CPoint3d IModelView::UnprojectFromScreen(const CPoint3d& screen) {
  const CViewDefinition* definition = GetViewDefinition();
  CPoint3d model;
  if (definition == nullptr || !definition->ScreenToModel(screen, model)) return screen;
  const IDrawingBase* base = GetDrawingBase();
  return base != nullptr ? base->GetInverseTransform().TransformPoint(model) : model;
}
