/*
 * Holds one process-wide pointer that it never deletes; the destructor clears it only while it
 * still points at the dying object, so a helper installed since then stays current.
 */
#include "common/utils/gl/drawing_helper.h"

namespace mirova::gl {

namespace {
IDrawingHelper* currentHelper = nullptr;
}

IDrawingHelper::~IDrawingHelper() {
  if (currentHelper == this) currentHelper = nullptr;
}

IDrawingHelper* GetDrawingHelper() { return currentHelper; }

IDrawingHelper* SetDrawingHelper(IDrawingHelper* helper) {
  IDrawingHelper* previous = currentHelper;
  currentHelper = helper;
  return previous;
}

bool ReleaseTexture(int handle) {
  if (currentHelper == nullptr) return false;
  currentHelper->DeleteTexture(handle);
  return true;
}

}  // namespace mirova::gl
