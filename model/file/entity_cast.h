// Casts of the entities a body's records name, for the millions of them a
// load resolves.
#pragma once

#include "model/core/entity.h"

// The entity as T when it is one, null otherwise (and for null). The type
// code that only T answers settles it without a dynamic_cast, which compares
// class names across libraries and showed in the load of every face, edge
// and vertex; T's subclasses answer codes of their own and are cast as before.
template <class T>
T* CastByTypeCode(CEntity* entity, int typeCode) {
  if (entity == nullptr) return nullptr;
  if (entity->GetType() == typeCode) return static_cast<T*>(entity);
  return dynamic_cast<T*>(entity);
}
