#include "model/topology/section_plane_slice.h"

#include "model/components/component.h"
#include "model/core/active_model.h"
#include "model/core/vellomar_model.h"
#include "model/scenes/rendering_options.h"

namespace {

CSectionPlaneSlice* NewPlainSlice(CComponent* component) { return new CSectionPlaneSlice(component); }

CSectionPlaneSlice::Factory g_factory = &NewPlainSlice;

}  // namespace

CSectionPlaneSlice* CSectionPlaneSlice::Create(CComponent* component) { return g_factory(component); }

CSectionPlaneSlice::Factory CSectionPlaneSlice::SetFactory(Factory factory) {
  const Factory previous = g_factory;
  g_factory = factory != nullptr ? factory : &NewPlainSlice;
  return previous;
}

void CSectionPlaneSlice::Compute(CSectionPlane* /*plane*/) {
  CVellomarModel* model = component_ != nullptr ? component_->GetModel() : nullptr;
  if (model == nullptr) model = g_activeModel;
  const CRenderingOptions* options = model != nullptr ? model->GetRenderingOptions() : nullptr;
  // The cut of the faces comes from the face slicing, which fills the two
  // lists; until it is in place a slice holds no lines and no fill.
  cutPoints_.clear();
  fillTriangles_.clear();
  filled_ = options != nullptr && options->GetSectionCutFilled();
}
