// A model assembled by hand around a root component, and a view the drawing elements can ask.
#pragma once

#include "model/components/component.h"
#include "model/components/instance_path.h"
#include "model/core/active_model.h"
#include "model/core/tests/TestView.h"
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

}  // namespace testentities
