// Scope guards that pop, on every way out of a scope, the matrices pushed
// on one of the drawing helper's stacks inside it.
#pragma once

#include <cstdint>

namespace mirova::gl {
class IDrawingHelper;
}

namespace vellomar::graphics {

class MatrixStateSaver {
 public:
  MatrixStateSaver(mirova::gl::IDrawingHelper* helper, uint32_t mode) : helper_(helper), mode_(mode) {}
  MatrixStateSaver(const MatrixStateSaver&) = delete;
  MatrixStateSaver& operator=(const MatrixStateSaver&) = delete;
  virtual ~MatrixStateSaver();

  // Pushes the mode's matrix and counts it.
  void Push();
  // Counts a push made by other code on the same stack.
  void RecordPush() { ++pushCount_; }
  int32_t GetPushCount() const { return pushCount_; }

 private:
  mirova::gl::IDrawingHelper* helper_;
  uint32_t mode_;
  int32_t pushCount_ = 0;
};

class ModelViewMatrixStateSaver : public MatrixStateSaver {
 public:
  explicit ModelViewMatrixStateSaver(mirova::gl::IDrawingHelper* helper) : MatrixStateSaver(helper, 5888) {}
};

class ProjectionMatrixStateSaver : public MatrixStateSaver {
 public:
  explicit ProjectionMatrixStateSaver(mirova::gl::IDrawingHelper* helper) : MatrixStateSaver(helper, 5889) {}
};

class TextureMatrixStateSaver : public MatrixStateSaver {
 public:
  explicit TextureMatrixStateSaver(mirova::gl::IDrawingHelper* helper) : MatrixStateSaver(helper, 5890) {}
};

}  // namespace vellomar::graphics
