// The path of a picked entity: the instances, groups and images from the root
// down to it, then the entity itself.
#pragma once

#include <vector>

#include "common/geometry/transform.h"

class CDrawingElement;
class CInstancePath;
class IDesignView;

class EntityPathVector : public std::vector<CDrawingElement*> {
 public:
  using std::vector<CDrawingElement*>::vector;

  int Count() const { return static_cast<int>(size()); }
  // Null when the path is empty; otherwise the index must be valid.
  CDrawingElement* GetAt(int index) const { return empty() ? nullptr : (*this)[index]; }
  CDrawingElement* First() const { return empty() ? nullptr : front(); }
  CDrawingElement* Last() const { return empty() ? nullptr : back(); }
  // A new path, owned by the caller, holding the entries in order.
  CInstancePath* ToInstancePath() const;
  // From the last entry's space to the root's: the placements of the
  // instances, groups and images before the last entry, outermost first.
  mirova::geometry::CTransform GetTransform() const;
  // The same with each instance as the view draws it (face-camera
  // components turned toward the view).
  mirova::geometry::CTransform GetTransform(IDesignView* view) const;
};
