#include "model/components/component_behavior.h"

#include <utility>

#include "model/components/component_definition.h"
#include "model/core/entity_type.h"
#include "model/core/validity_check.h"

MIROVA_IMPLEMENT_SERIAL(CComponentBehavior, CEntity, mirova::mfc::CRuntimeClass::kVersionable | 5)

CComponentBehavior::CComponentBehavior(const CComponentBehavior& other)
    : CEntity(other),
      is2d_(other.is2d_),
      snapTo_(other.snapTo_),
      cutsOpening_(other.cutsOpening_),
      noScale_(other.noScale_),
      alwaysFaceCamera_(other.alwaysFaceCamera_),
      shadowsFaceSun_(other.shadowsFaceSun_),
      owner_(other.owner_) {}

CEntity* CComponentBehavior::Clone() { return new CComponentBehavior(*this); }

void CComponentBehavior::Swap(CEntity* other) {
  auto* behavior = static_cast<CComponentBehavior*>(other);
  CEntity::Swap(other);
  std::swap(is2d_, behavior->is2d_);
  std::swap(snapTo_, behavior->snapTo_);
  std::swap(cutsOpening_, behavior->cutsOpening_);
  std::swap(noScale_, behavior->noScale_);
  std::swap(alwaysFaceCamera_, behavior->alwaysFaceCamera_);
  std::swap(shadowsFaceSun_, behavior->shadowsFaceSun_);
}

CVellomarModel* CComponentBehavior::GetModel() const {
  return owner_ != nullptr ? owner_->GetModel() : CEntity::GetModel();
}

int CComponentBehavior::CheckValidity(int mode, ValidityContext* context) {
  int result = 0;
  if (ValidityCheck::IsSettled(this, GetThisClass(), context, result)) return result;
  result = CEntity::CheckValidity(mode, context);
  if (result != 0) return ValidityNumbering::Report(this, result, context);
  // Compared unsigned, so negative kinds fail as well.
  if (mode != ValidityMode::kAfterLoad && static_cast<uint32_t>(snapTo_) > 3) {
    ValidityLog::AppendMessage("Snap-to for %s is not valid", GetDisplayName());
    ValidityCheck::RepairOrMark(mode, result, [this] { Store(snapTo_, 0); });
  }
  return ValidityNumbering::Report(this, result, context);
}

int CComponentBehavior::GetType() const { return EntityType::kComponentBehavior; }

void CComponentBehavior::SetIs2d(bool value) { Store(is2d_, value); }
void CComponentBehavior::SetSnapTo(int32_t value) { Store(snapTo_, value); }
void CComponentBehavior::SetCutsOpening(bool value) { Store(cutsOpening_, value); }
void CComponentBehavior::SetAlwaysFaceCamera(bool value) { Store(alwaysFaceCamera_, value); }
void CComponentBehavior::SetShadowsFaceSun(bool value) { Store(shadowsFaceSun_, value); }

void CComponentBehavior::Reset() {
  NotifyChanged(true);
  is2d_ = false;
  snapTo_ = 0;
  cutsOpening_ = false;
  noScale_ = 0;
  alwaysFaceCamera_ = false;
  shadowsFaceSun_ = false;
}
