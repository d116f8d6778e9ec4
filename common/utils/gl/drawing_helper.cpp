#include "common/utils/gl/drawing_helper.h"

namespace mirova::gl {

namespace {
IDrawingHelper* currentHelper = nullptr;
}

IDrawingHelper* GetDrawingHelper() { return currentHelper; }

IDrawingHelper* SetDrawingHelper(IDrawingHelper* helper) {
  IDrawingHelper* previous = currentHelper;
  currentHelper = helper;
  return previous;
}

}  // namespace mirova::gl
