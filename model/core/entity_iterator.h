// A forward cursor over a collection of entities.
#pragma once

class CEntity;

class IEntityIterator {
 public:
  virtual ~IEntityIterator() = default;
  // Back on the first member.
  virtual void Reset() = 0;
  // The next member and true; null and false when none is left.
  virtual bool Next(CEntity*& out) = 0;
};
