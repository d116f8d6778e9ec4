// Gives one component instance (or image) a definition of its own.
#pragma once

#include "model/core/entity_copier.h"

class CComponentInstance;
class CEntity;
class CVellomarModel;

class CComponentController {
 public:
  CComponentController(CVellomarModel* model, CComponentInstance* instance);
  virtual ~CComponentController();
  CComponentController(const CComponentController&) = delete;
  CComponentController& operator=(const CComponentController&) = delete;

  // Copies the instance's definition, moves the instance over to the copy
  // and lets the texts and dimensions attached through the instance follow
  // the copied geometry. Unless forced, an instance that already is its
  // definition's only one keeps it. True when the instance got a new one.
  bool MakeUnique(bool force);
  // The copy the last copy made of the entity, or null.
  CEntity* FindCopy(CEntity* source) const;

  static bool MakeInstanceUnique(CVellomarModel* model, CComponentInstance* instance);
  static bool MakeImageUnique(CVellomarModel* model, CComponentInstance* image);

 private:
  void ReattachAnnotations();

  CVellomarModel* model_;
  CComponentInstance* instance_;
  CopierHolder copier_;
};
