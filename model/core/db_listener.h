// The observer of a model's changes; observers override only what they need.
#pragma once

#include <cstdint>

class CEntity;
class CVellomarModel;
class CComponentInstance;
class IEntityContainer;

// Entity event numbers of the listener dispatch.
enum EntityEvent : int32_t {
  kEntityCreated = 0,
  kEntityChanged = 1,
  kEntityErased = 2,
  kEntityAdded = 3,
  kEntityRemoved = 4,
  kModelReset = 5,
};

// Operation kinds told to listeners and posted with "Undo Notification".
enum OperationKind : int32_t {
  kOperationCommit = 0,  // also an operation starting
  kOperationAbort = 1,
  kOperationUndo = 2,
  kOperationRedo = 3,
  kOperationDiscarded = 4,  // an empty operation dropped at commit
};

class CDBListener {
 public:
  virtual ~CDBListener() = default;
  virtual void OnOperationStart(int32_t kind, int32_t code) { (void)kind, (void)code; }
  virtual void OnOperationEnd(int32_t kind, int32_t code, int32_t flags) { (void)kind, (void)code, (void)flags; }
  virtual void OnEntityCreated(CEntity* entity) { (void)entity; }
  virtual void OnEntityChanged(CEntity* entity) { (void)entity; }
  virtual void OnEntityErased(CEntity* entity) { (void)entity; }
  virtual void OnEntityAdded(CEntity* entity, IEntityContainer* container) { (void)entity, (void)container; }
  virtual void OnEntityRemoved(CEntity* entity, IEntityContainer* container) { (void)entity, (void)container; }
  virtual void OnComponentEditChanged(CVellomarModel* model, CComponentInstance* instance, bool opened) {
    (void)model, (void)instance, (void)opened;
  }
  virtual void OnModelReset(CVellomarModel* model) { (void)model; }
  virtual void OnModelDeleted(CVellomarModel* model) { (void)model; }
};
