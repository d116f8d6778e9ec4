/*
 * Pops at destruction as many matrices as Push and RecordPush counted; with a null helper it
 * neither pushes nor pops.
 */
#include "graphics/classic/matrix_state_saver.h"

#include "common/utils/gl/drawing_helper.h"

namespace vellomar::graphics {

MatrixStateSaver::~MatrixStateSaver() {
  if (helper_ == nullptr) return;
  for (; pushCount_ > 0; --pushCount_) helper_->PopMatrix(mode_);
}

void MatrixStateSaver::Push() {
  if (helper_ == nullptr) return;
  helper_->PushMatrix(mode_);
  ++pushCount_;
}

}  // namespace vellomar::graphics
