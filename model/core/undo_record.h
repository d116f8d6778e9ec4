// What an undo operation keeps of one changed entity, and of one component opened or closed for editing.
#pragma once

class CComponentInstance;
class CEntity;
class CVellomarModel;

// The entity and a copy of its state from before its first change in the
// operation (its Clone); undo and redo swap the two. A plain value, kept by
// the million in the operation's list: the operation deletes the copy.
class CUndoRecord {
 public:
  // Takes the copy now when asked.
  CUndoRecord(CEntity* entity, bool copy);

  // Takes the copy unless there is one.
  void MakeSnapshot();
  // Deletes the copy and forgets the entity.
  void Forget();

  CEntity* GetEntity() const { return entity_; }
  CEntity* GetSnapshot() const { return snapshot_; }

 private:
  CEntity* entity_;
  CEntity* snapshot_ = nullptr;  // deleted, never erased
};

// A component instance opened (or closed) for editing in a model.
class CUndoOpenClose {
 public:
  CUndoOpenClose(CVellomarModel* model, CComponentInstance* instance, bool opened)
      : model(model), instance(instance), opened(opened) {}
  CUndoOpenClose(const CUndoOpenClose&) = default;
  CUndoOpenClose& operator=(const CUndoOpenClose&) = default;
  virtual ~CUndoOpenClose() = default;

  CVellomarModel* model;
  CComponentInstance* instance;
  bool opened;
};
