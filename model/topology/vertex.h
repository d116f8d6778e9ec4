// A point of the model's topology where edges meet.
#pragma once

#include "model/core/entity.h"

class CVertex : public CEntity {
  MIROVA_DECLARE_DYNAMIC(CVertex)

 public:
  CVertex() = default;
  int GetType() const override;
};
