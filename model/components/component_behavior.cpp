/*
 * Holds the placement values of a component behaviour, carries them through the archive and checks
 * them. Saving picks its fields by the save file generation, while loading goes by the class
 * version and then by the version of the program that wrote the file. Those versions come from
 * outside the object, so they must describe the file before Serialize runs. Setters and CopyValues
 * go through Store, which notifies before it changes a field; Serialize and Swap assign directly.
 */
#include "model/components/component_behavior.h"

#include <utility>

#include "common/serialization/archive.h"
#include "common/serialization/file_generation.h"
#include "common/serialization/version_info.h"
#include "common/serialization/version_map.h"
#include "model/components/component_definition.h"
#include "model/core/entity_type.h"
#include "model/core/validity_check.h"

// The 5 is the class version, the newest layout that Serialize tests for when it loads.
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

namespace {

// Bit 0 faces the camera; bit 1, the sun, only beside it.
uint8_t FlagByte(bool faceCamera, bool faceSun) {
  // The sun flag is dropped when the camera flag is off: camera false with sun true gives 0, not
  // 2.
  if (!faceCamera) return 0;
  return static_cast<uint8_t>(faceSun ? 3 : 1);
}

}  // namespace

void CComponentBehavior::Serialize(mirova::mfc::CArchive& archive) {
  CEntity::Serialize(archive);
  if (archive.IsStoring()) {
    const int32_t generation = GetSaveFileVersion();
    const bool known = generation == 3000 || generation == 4000 || generation == 5000 || generation == 6000 ||
                       IsVersionAtLeast7(generation);
    // An unlisted generation gets the entity part alone.
    if (!known) return;
    // The stream order differs from the field order in the class; the load branch reads in this
    // same order.
    archive << is2d_ << cutsOpening_ << snapTo_;
    if (generation == 3000) return;
    if (generation == 4000) {
      archive << alwaysFaceCamera_;
      return;
    }
    archive << FlagByte(alwaysFaceCamera_, shadowsFaceSun_);
    if (generation == 5000 || generation == 6000) return;
    archive << noScale_;
    return;
  }
  const uint32_t version = GetClassVersion(&classCComponentBehavior);
  if (version < 3) {
    // The oldest behaviours were all flat.
    is2d_ = true;
    archive >> cutsOpening_;
    // Version 1 data holds neither a snap value nor flags, so reading on would consume what
    // belongs to the next object.
    if (version < 2) {
      alwaysFaceCamera_ = false;
      shadowsFaceSun_ = false;
      return;
    }
  } else {
    archive >> is2d_ >> cutsOpening_;
  }
  archive >> snapTo_;
  if (version < 4) {
    alwaysFaceCamera_ = false;
    shadowsFaceSun_ = false;
    return;
  }
  uint8_t flags = 0;
  archive >> flags;
  alwaysFaceCamera_ = (flags & 1) != 0;
  const CVersionInfo& writer = GetFileVersionInfo();
  if (writer.GetMajor() <= 4) {
    shadowsFaceSun_ = false;
  } else if (alwaysFaceCamera_) {
    // Early 5.0 builds wrote bit 0 alone for both flags.
    const bool earlyFive = writer.GetMajor() == 5 && writer.GetMinor() == 0 && writer.GetBuild() <= 150;
    // A flag byte of 1 from 5.0 build 150 turns the sun flag on, from build 151 it leaves it off;
    // 3 turns it on for both.
    shadowsFaceSun_ = earlyFive || (flags & 2) != 0;
  }
  // Older data has no such value, and the field keeps what it held.
  if (version >= 5) archive >> noScale_;
}

// The copy keeps the same owner, so GetModel on it goes through the same definition.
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

// Snap values 0 to 3 pass; -1 becomes 4294967295 unsigned and fails. The after-load mode skips
// this range test.
int CComponentBehavior::CheckValidity(int mode, ValidityContext* context) {
  int result = 0;
  if (ValidityCheck::IsSettled(this, GetThisClass(), context, result)) return result;
  result = CEntity::CheckValidity(mode, context);
  if (result != 0) return ValidityNumbering::Report(this, result, context);
  // Compared unsigned, so negative kinds fail as well.
  if (mode != ValidityMode::kAfterLoad && static_cast<uint32_t>(snapTo_) > 3) {
    ValidityLog::AppendMessage("Snap-to for %s is not valid", GetDisplayName());
    // The repair goes through Store, so it is notified like an edit.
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

void CComponentBehavior::CopyValues(const CComponentBehavior& other) {
  Store(is2d_, other.is2d_);
  Store(snapTo_, other.snapTo_);
  Store(cutsOpening_, other.cutsOpening_);
  Store(alwaysFaceCamera_, other.alwaysFaceCamera_);
  Store(shadowsFaceSun_, other.shadowsFaceSun_);
  noScale_ = other.noScale_;
}

void CComponentBehavior::Reset() {
  // Notifies once, ahead of the assignments, even if the values are already at their defaults.
  NotifyChanged(true);
  is2d_ = false;
  snapTo_ = 0;
  cutsOpening_ = false;
  noScale_ = 0;
  alwaysFaceCamera_ = false;
  shadowsFaceSun_ = false;
}

mirova::mfc::CArchive& operator>>(mirova::mfc::CArchive& archive, CComponentBehavior*& behavior) {
  behavior = static_cast<CComponentBehavior*>(archive.ReadObject(CComponentBehavior::GetThisClass()));
  return archive;
}
