// The stand-in for one element of a kind this program does not know, read only for its element block.
#pragma once

#include "model/core/drawing_element.h"

// Lives for one step of the reader: it takes the element's id and material
// use, then gives both up and is erased, so that references to it read as
// none.
class FutureDrawingElement : public CDrawingElement {
 public:
  FutureDrawingElement() = default;
};
