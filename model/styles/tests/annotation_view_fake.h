// A view that annotation texts can be sized, placed, drawn and picked in: a
// real camera, a real transform stack, and a log of the calls that change
// drawing state.
#pragma once

#include <string>
#include <vector>

#include "common/geometry/transform.h"
#include "model/core/design_view.h"
#include "model/core/tests/TestModel.h"
#include "model/core/transform_stack.h"
#include "model/scenes/view_definition.h"
#include "testsupport/RecordingDrawingHelper.h"

namespace annotationtest {

using mirova::geometry::CPoint3d;
using mirova::geometry::CTransform;
using mirova::geometry::CUnitVector3d;

class AnnotationView : public testentities::TestView {
 public:
  // A parallel camera looking down -z at the origin from (0, 0, 100), y up,
  // over a 100 by 100 pixel viewport: one model unit a pixel.
  AnnotationView() : definition(CPoint3d(0, 0, 100), CPoint3d(0, 0, 0), CUnitVector3d(0, 1, 0)) {
    definition.SetPerspective(false);
    definition.SetHeight(100.0);
    definition.SetViewportSize(100, 100);
    definition.SetNearFar(10.0, 210.0, true);
    viewDefinition = &definition;
  }

  mirova::gl::IDrawingHelper* GetDrawingHelper() override { return &helper; }
  void PushPolygonOffset(bool on, float factor, float units) override {
    log.push_back("offset " + std::to_string(on) + " " + std::to_string(factor) + " " + std::to_string(units));
  }
  void PopPolygonOffset() override { log.push_back("offset pop"); }
  void SetColor(mirova::utils::CColor color) override {
    log.push_back("colour " + std::to_string(color.GetPacked()));
    TestView::SetColor(color);
  }

  void PushTransform(const CTransform& transform) override { stack.Push(transform); }
  void PopTransform() override { stack.Pop(); }
  bool HasTransform() const override { return stack.Depth() > 0; }
  void PushTransform(const CTransform& transform, bool apply) override {
    log.push_back(apply ? "push apply" : "push");
    stack.Push(transform);
  }
  void PopTransform(bool apply) override {
    log.push_back(apply ? "pop apply" : "pop");
    stack.Pop();
  }
  const CTransform& GetTransform() const override { return stack.Top(); }
  const CTransform& GetInverseTransform() const override { return stack.InverseTop(); }

  // The log's entries that start with the word.
  int Count(const std::string& word) const {
    int count = 0;
    for (const std::string& entry : log)
      if (entry.rfind(word, 0) == 0) ++count;
    return count;
  }

  CViewDefinition definition;
  mirova::testing::RecordingDrawingHelper helper;
  CTransformStack stack;
  std::vector<std::string> log;
};

// Picks through an annotation view; keeps the corners of each quadrilateral.
class RecordingPickHelper : public IPickHelper {
 public:
  explicit RecordingPickHelper(AnnotationView& view) : view_(view) {}
  const CTransform& GetTransform() const override { return view_.GetTransform(); }
  IDesignView* GetView() override { return &view_; }
  int PickQuad(CEntity* entity, const CPoint3d corners[4]) override {
    picked = entity;
    quad.assign(corners, corners + 4);
    return answer;
  }

  CEntity* picked = nullptr;
  std::vector<CPoint3d> quad;
  int answer = 1;

 private:
  AnnotationView& view_;
};

}  // namespace annotationtest
