// A model assembled by hand around a root component, and a view the drawing elements can ask.
#pragma once

#include "model/components/component.h"
#include "model/components/instance_path.h"
#include "model/core/active_model.h"
#include "model/core/design_view.h"
#include "model/core/layer_manager.h"
#include "model/core/vellomar_model.h"
#include "model/scenes/rendering_options.h"

namespace testentities {

// Active while it lives, with its tag manager's notices on.
struct TestModel {
  explicit TestModel(bool withUndo = false)
      : model(withUndo), scope(&model), root(model.GetRootComponent()) {
    root->GetLayerManager()->SetNoticesOn(true);
  }
  CLayerManager& Layers() const { return *root->GetLayerManager(); }

  CVellomarModel model;
  ActiveModelScope scope;
  CComponent* root;
};

// Answers what a test sets; the last drawing colour is kept.
class TestView : public IDesignView, public IModelView {
 public:
  IModelView* GetModelView() override { return this; }
  const CInstancePath& GetInstancePath() const override { return path; }
  int GetEditContextKind() const override { return editKind; }
  bool IsExcludedByEditContext(const CEntity* entity) const override { return entity == excluded; }
  CLayer* GetInheritedLayer() const override { return inheritedLayer; }
  CMaterial* GetInheritedMaterial() const override { return inheritedMaterial; }
  const CRenderingOptions* GetRenderingOptions() const override { return &options; }
  void SetDrawColor(mirova::utils::CColor color) override {
    if (color.GetPacked() != 0) drawColor = color;
  }

  CInstancePath path;
  int editKind = 0;
  const CEntity* excluded = nullptr;
  CLayer* inheritedLayer = nullptr;
  CMaterial* inheritedMaterial = nullptr;
  CRenderingOptions options;
  mirova::utils::CColor drawColor;
};

}  // namespace testentities
