// A view that draws dimensions through a recording helper, with the drawing
// mode and the section cut a test sets.
#pragma once

#include "model/styles/tests/annotation_view_fake.h"
#include "model/styles/tests/recording_text_helper.h"

namespace annotationtest {

class DimensionView : public AnnotationView {
 public:
  ITextDrawingHelper* GetTextDrawingHelper() override { return &text; }
  int GetPassMask(const CEntity* /*element*/) override { return passMask; }
  bool HasDrawingContext() override { return context; }
  int GetDisplayMode() override { return drawingMode; }
  // Points of the current frame below the plane z = cutBelow are cut away.
  bool IsCutAwayBySection(const CPoint3d& point) override {
    return cutting && GetTransform().TransformPoint(point).z < cutBelow;
  }

  RecordingTextHelper text{this};
  int passMask = IModelView::kAnnotationPass;
  bool context = true;
  int drawingMode = 0;
  bool cutting = false;
  double cutBelow = 0.0;
};

}  // namespace annotationtest
