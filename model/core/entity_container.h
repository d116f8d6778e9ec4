// A list of entities that owns its members' parent link, walkable by generic code.
#pragma once

class CEntity;
class IEntityIterator;

class IEntityContainer {
 public:
  virtual ~IEntityContainer() = default;
  virtual int Count() const = 0;
  virtual bool IsEmpty() const { return Count() == 0; }
  // False for null and for entities of another class than the members'.
  virtual bool Contains(CEntity* entity) const = 0;
  // Ignores entities of the wrong class and members; becomes the entity's
  // parent.
  virtual void Add(CEntity* entity) = 0;
  // Takes the entity out and clears its parent, never erasing it; answers
  // whether it was a member.
  virtual bool Remove(CEntity* entity) = 0;
  // Erases every member and empties the list.
  virtual void EraseAll() = 0;
  // Null when the index is not below Count.
  virtual CEntity* GetAt(unsigned index) const = 0;
  // A cursor on the first member; the caller deletes it.
  virtual IEntityIterator* NewIterator() = 0;

  // Add and Remove that keep the open undo operation informed: the addition
  // is recorded before it is made, the removal after it succeeded.
  void AddRecorded(CEntity* entity);
  bool RemoveRecorded(CEntity* entity);
};
