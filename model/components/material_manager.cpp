/*
 * Keeps materials in a list beside an index from upper-case names to materials, and adds, finds,
 * imports, purges and loads them. Membership is decided by a material's parent and live state, not
 * by a search of the list, so parent, list and index have to change together, as Add and Remove
 * do. Imports look for an equal material first and otherwise list a renamed copy. One front
 * material is held beside the list; while it is unlisted and has no other owner, the manager
 * erases it when it is replaced. Unlisted materials met while loading wait in strays_ until the
 * manager's contents go.
 */
#include "model/components/material_manager.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "common/geometry/tolerance.h"
#include "common/serialization/archive.h"
#include "common/serialization/dib.h"
#include "common/serialization/version_map.h"
#include "common/utils/mfc/exceptions.h"
#include "common/utils/name_counter.h"
#include "common/utils/notification_center.h"
#include "model/components/component.h"
#include "model/components/material.h"
#include "model/components/texture.h"
#include "model/core/active_model.h"
#include "model/core/entity_type.h"
#include "model/core/undo_recording.h"
#include "model/core/validity_check.h"
#include "model/core/vellomar_model.h"
#include "model/topology/face_texture_mapping.h"

using mirova::geometry::kTolerance;
using mirova::mfc::CArchive;
using mirova::mfc::CArchiveException;
using mirova::utils::CColor;
using mirova::utils::mirova_ustring;

// Serialize tells older layouts apart by this version: the front material is present from 2 on,
// and a further reference in 3 alone.
MIROVA_IMPLEMENT_SERIAL(CMaterialManager, CEntity, mirova::mfc::CRuntimeClass::kVersionable | 4)

namespace {

// Works on its own copy of the text. Index keys and look-ups both pass through here, which is why
// "Brick" and "BRICK" count as the same name.
mirova_ustring Upper(mirova_ustring text) {
  text.ToUpper();
  return text;
}

// How a name is shown, as CMaterial::GetDisplayName shows its own.
mirova_ustring DisplayNameOf(const mirova_ustring& name) {
  if (name.empty() || name[0] != u'*') return name;
  return mirova_ustring(u"*") + name.Mid(1);
}

mirova_ustring Numbered(const mirova_ustring& stem, int n) { return stem + mirova_ustring(std::to_string(n)); }

// A material without a positive runtime id does not count as live, so Contains is false for it
// even when its parent is this manager.
bool IsLive(const CEntity* entity) { return entity->GetRuntimeId() > 0 && !entity->IsErased(); }

}  // namespace

bool CMaterialIterator::Next(CEntity*& out) {
  // Hidden materials are stepped over unless asked for. At the end out is set to null, and further
  // calls keep returning false.
  while (next_ < materials_.size()) {
    CMaterial* material = materials_[next_++];
    if (includeHidden_ || !material->IsHidden()) {
      out = material;
      return true;
    }
  }
  out = nullptr;
  return false;
}

// Deletes just the placement, which is a plain object. Materials are entities and must have gone
// through Erase or DeleteContents before.
CMaterialManager::~CMaterialManager() { delete frontPlacement_; }

int CMaterialManager::GetType() const { return EntityType::kMaterialManager; }

// Codes posted from here: 0 added, 1 about to leave, 3 front material set, 9 whole contents about
// to go. The material can be null with 3 and is null with 9.
void CMaterialManager::Post(int32_t code, CMaterial* material) {
  MaterialNotificationPayload payload{code, material, {}};
  CNotificationCenter::GetInstance().Post(kMaterialNotification, &payload);
}

// --- container -----------------------------------------------------------------

bool CMaterialManager::Contains(CEntity* entity) const {
  // Goes by the parent, without searching the list, so the cost does not grow with the number of
  // materials. A parent set without a list entry would therefore pass for membership.
  return entity != nullptr && IsLive(entity) && entity->GetType() == EntityType::kMaterial &&
         entity->GetParent() == this;
}

bool CMaterialManager::OwnsMaterial(const CMaterial* material) const {
  return Contains(const_cast<CMaterial*>(material));
}

void CMaterialManager::Add(CEntity* entity) {
  if (entity == nullptr || !entity->IsKindOf(&CMaterial::classCMaterial)) return;
  auto* material = static_cast<CMaterial*>(entity);
  // Adding a listed material again just renews its parent; going on would enter it in the list
  // twice.
  if (Contains(material)) {
    SetParent(material, this);
    return;
  }
  // A clash on either key leads to a numbered name. This must happen before the material's own
  // keys are entered, or it would clash with itself.
  if (nameIndex_.count(Upper(material->GetName())) != 0 || nameIndex_.count(Upper(material->GetDisplayName())) != 0)
    material->SetName(MakeUniqueName(material->GetName()));
  SetParent(material, this);
  material->SetReadUnlisted(false);
  material->RegisterPersistentId();
  IndexName(material);
  materials_.push_back(material);
  // Posted last, so receivers find the material already listed and indexed.
  Post(0, material);
}

bool CMaterialManager::Remove(CEntity* entity) {
  if (entity == nullptr) return false;
  auto* material = static_cast<CMaterial*>(entity);
  // The front reference is let go while the material is still contained. DropFrontMaterial passes
  // over contained materials, so the material survives for the caller; after the parent is cleared
  // it would count as private and be erased.
  if (material == front_) SetFrontMaterial(nullptr, nullptr);
  auto found = std::find(materials_.begin(), materials_.end(), material);
  if (found == materials_.end()) return false;
  UnindexName(material);
  materials_.erase(found);
  // Receivers still see this manager as the parent, since that link is cut afterwards. The
  // material itself is not erased; that is up to the caller.
  Post(1, material);
  SetParent(material, nullptr);
  return true;
}

void CMaterialManager::EraseAll() {
  // The list is emptied before the first notice, so code that reacts to a notice does not walk
  // over materials being erased.
  for (CMaterial* material : std::exchange(materials_, {})) {
    // The front pointer is just cleared here because the loop erases the material itself.
    if (material == front_) front_ = nullptr;
    Post(1, material);
    material->Erase();
  }
  // What is still set now was not in the list, so it needs a notice of its own. Whether it is
  // erased as well depends on its owner, which DropFrontMaterial tests.
  if (front_ != nullptr) {
    Post(1, front_);
    DropFrontMaterial();
  }
  nameIndex_.clear();
}

CEntity* CMaterialManager::GetAt(unsigned index) const { return GetAt(static_cast<int>(index)); }

CMaterial* CMaterialManager::GetAt(int index) const {
  // Valid from 0 to Count() - 1, null otherwise. The unsigned overload ends up here too, so
  // 4294967295 arrives as -1 and gives null.
  return index >= 0 && index < Count() ? materials_[static_cast<size_t>(index)] : nullptr;
}

IEntityIterator* CMaterialManager::NewIterator() { return new CMaterialIterator(materials_, false); }

IEntityIterator* CMaterialManager::NewIteratorWithHidden() { return new CMaterialIterator(materials_, true); }

void CMaterialManager::AddMaterial(CMaterial* material) { AddRecorded(material); }

// --- names ----------------------------------------------------------------------

void CMaterialManager::IndexName(CMaterial* material) {
  if (material == nullptr) return;
  // Existing keys are overwritten without a test, so the name must have been found free beforehand
  // or the earlier material can no longer be found by it.
  nameIndex_[Upper(material->GetName())] = material;
  nameIndex_[Upper(material->GetDisplayName())] = material;
}

void CMaterialManager::UnindexName(CMaterial* material) {
  if (material == nullptr) return;
  // Only the material's own keys: a stale key may name another material.
  for (const mirova_ustring& key : {Upper(material->GetName()), Upper(material->GetDisplayName())}) {
    auto found = nameIndex_.find(key);
    if (found != nameIndex_.end() && found->second == material) nameIndex_.erase(found);
  }
}

bool CMaterialManager::IsNameAvailable(const mirova_ustring& name) const {
  return nameIndex_.count(Upper(name)) == 0 && nameIndex_.count(Upper(DisplayNameOf(name))) == 0;
}

mirova_ustring CMaterialManager::MakeUniqueName(const mirova_ustring& base) const {
  // An empty name becomes "*", the start of an automatic name, so the result is not empty.
  const mirova_ustring name = base.empty() ? mirova_ustring(u"*") : base;
  if (IsNameAvailable(name)) return name;
  // Numbering starts again from the bare stem: if "Brick7" and "Brick1" are taken, the answer for
  // "Brick7" is "Brick2", not "Brick8". The result keeps the stem's own case, though the tests use
  // capitals.
  const mirova_ustring stem = mirova::utils::StripTrailingDigits(name);
  const mirova_ustring upperStem = Upper(stem);
  const mirova_ustring upperDisplayStem = Upper(DisplayNameOf(stem));
  // The index holds two keys a material, so a free number comes soon.
  for (int n = 1;; ++n) {
    // Digits have no case, so the stems are converted once and the number is appended to them on
    // each round.
    if (nameIndex_.count(Numbered(upperStem, n)) == 0 && nameIndex_.count(Numbered(upperDisplayStem, n)) == 0)
      return Numbered(stem, n);
  }
}

bool CMaterialManager::RenameMaterial(CMaterial* material, const mirova_ustring& name) {
  // False for null, an empty name or a foreign material. True does not promise the exact name: if
  // it is taken, a numbered one is given.
  if (material == nullptr || name.empty() || !Contains(material)) return false;
  if (name == material->GetName()) return true;
  // Takes the material's own keys out of the way, so that a change of case alone is not treated as
  // a clash.
  UnindexName(material);
  material->SetName(MakeUniqueName(name));
  // Needed even though SetName keeps the index itself. If "Brick1" is to become "Brick" and that
  // is taken, the free name found is "Brick1" again; SetName returns early, and this line puts the
  // keys back.
  IndexName(material);
  return true;
}

// --- look-ups -------------------------------------------------------------------

CMaterial* CMaterialManager::FindByName(const mirova_ustring& name) const {
  if (name.empty()) return nullptr;
  // Both the name and the shown name are keys, so either one finds the material, in any case.
  auto found = nameIndex_.find(Upper(name));
  return found != nameIndex_.end() ? found->second : nullptr;
}

CMaterial* CMaterialManager::FindEqual(const CMaterial* material) const {
  if (material == nullptr) return nullptr;
  // The first match in list order wins. IsEqual ignores trailing counters, so the material found
  // can bear another number than the one asked about.
  for (CMaterial* listed : materials_)
    if (listed->IsEqual(*material)) return listed;
  return nullptr;
}

CMaterial* CMaterialManager::FindByDib(const CDib* dib, bool compareContent) const {
  if (dib == nullptr) return nullptr;
  for (CMaterial* material : materials_) {
    CDib* own = material->GetTextureDib();
    // Identity is tested first, so the images are compared just when that fails and the caller
    // asked for it.
    if (own == dib || (compareContent && own != nullptr && own->IsSameImage(dib))) return material;
  }
  return nullptr;
}

CMaterial* CMaterialManager::FindByTextureFile(const mirova_ustring& name) const {
  if (name.empty()) return nullptr;
  for (CMaterial* material : materials_)
    if (material->HasTextureImage() && material->GetTexture()->GetFileName().CompareNoCase(name) == 0) return material;
  return nullptr;
}

CMaterial* CMaterialManager::FindByEntityLabel(const mirova_ustring& text) const {
  if (text.empty()) return nullptr;
  for (CMaterial* material : materials_)
    if (material->CEntity::GetDisplayName().CompareNoCase(text) == 0) return material;
  return nullptr;
}

CMaterial* CMaterialManager::FindMatching(CColor color, double transparency, int transparencyMode,
                                          const mirova_ustring& textureFile, double xScale, double yScale,
                                          bool hiddenInManager) const {
  // Mode 0 wants materials with transparency switched off and ignores the amount; mode 1 wants it
  // switched on and the amount equal within the tolerance. Other modes match nothing.
  if (transparencyMode != 0 && transparencyMode != 1) return nullptr;
  for (CMaterial* material : materials_) {
    const CTexture* texture = material->GetTexture();
    const mirova_ustring file = texture != nullptr ? texture->GetFileName() : mirova_ustring();
    // Either both have a file name or neither has one, so an empty argument skips materials whose
    // texture names a file.
    if (file.empty() != textureFile.empty() || (!file.empty() && file.CompareNoCase(textureFile) != 0)) continue;
    if (transparencyMode == 0 && material->GetUseTransparency()) continue;
    // Written as a negated "less than", so a NaN amount fails to match; "greater or equal" would
    // let it through. The scale test below is built the same way.
    if (transparencyMode == 1 && (!material->GetUseTransparency() ||
                                  !(std::fabs(material->GetTransparency() - transparency) < kTolerance)))
      continue;
    if (material->GetColor().GetRGB() != color.GetRGB()) continue;
    // A material without a texture counts as 0 by 0. Callers looking for a plain colour must
    // therefore pass 0.0 for both scales.
    const double x = texture != nullptr ? texture->GetXScale() : 0.0;
    const double y = texture != nullptr ? texture->GetYScale() : 0.0;
    if (!(std::fabs(x - xScale) < kTolerance) || !(std::fabs(y - yScale) < kTolerance)) continue;
    if (material->IsHiddenInManager() != hiddenInManager) continue;
    return material;
  }
  return nullptr;
}

CMaterial* CMaterialManager::GetOrCreateColorMaterial(CColor color) {
  // Reuses any visible listed material of this colour that has no texture file and no transparency
  // in use, whatever its name is.
  if (CMaterial* found = FindMatching(color, 0.0, 0, mirova_ustring(), 0.0, 0.0, false)) return found;
  auto* material = new CMaterial;
  material->SetColor(color);
  // Gives the first free name of the row "*", "*1", "*2" and so on, before the material is listed.
  material->SetName(MakeUniqueName(mirova_ustring(u"*")));
  AddMaterial(material);
  return material;
}

CMaterial* CMaterialManager::AddCopyOf(CMaterial* material, bool renameByName) {
  auto* copy = new CMaterial;
  // A deep copy with its own texture. The use count is not copied, so the new material starts at 0
  // and can be purged until something uses it.
  copy->CopyFrom(*material);
  // The shown name is tested in both cases; the flag adds the test of the stored name.
  const bool taken = (renameByName && FindByName(copy->GetName()) != nullptr) ||
                     FindByName(copy->GetDisplayName()) != nullptr;
  if (taken) copy->SetName(MakeUniqueName(copy->GetName()));
  AddMaterial(copy);
  return copy;
}

CMaterial* CMaterialManager::ImportMaterial(CMaterial* material, bool reuseEqual) {
  if (material == nullptr) return nullptr;
  // The result is the material to use from now on, and it can differ from the argument: itself if
  // listed, an equal one if reuse is wanted, otherwise a new copy. The argument is neither listed
  // nor erased.
  if (Contains(material)) return material;
  if (reuseEqual) {
    if (CMaterial* equal = FindEqual(material)) return equal;
  }
  return AddCopyOf(material, true);
}

CMaterial* CMaterialManager::ImportCopy(CMaterial* material) {
  if (material == nullptr) return nullptr;
  // There is no test for membership first, so a listed material can be answered with an equal one
  // that stands earlier in the list.
  if (CMaterial* equal = FindEqual(material)) return equal;
  return AddCopyOf(material, false);
}

// --- front material -------------------------------------------------------------

void CMaterialManager::ReplacePlacement(const FaceTextureMapping* placement) {
  // The manager keeps its own copy with the pins cleared, so the caller's object stays the
  // caller's. Null removes the stored placement.
  if (placement == frontPlacement_) return;
  FaceTextureMapping* stored = nullptr;
  if (placement != nullptr) {
    stored = new FaceTextureMapping(*placement);
    stored->ClearPins();
  }
  delete std::exchange(frontPlacement_, stored);
}

void CMaterialManager::SetFrontMaterial(CMaterial* material, const FaceTextureMapping* placement) {
  // Dropped just when another one takes its place; setting the same private material again would
  // otherwise erase it and store the dead pointer.
  if (material != front_) DropFrontMaterial();
  front_ = material;
  // Runs on each call, so a null placement also clears one that was set earlier for the same
  // material.
  ReplacePlacement(placement);
  Post(3, front_);
}

void CMaterialManager::SetFrontPlacement(const FaceTextureMapping* placement) { ReplacePlacement(placement); }

CMaterial* CMaterialManager::GetFrontMaterial(bool ensureListed) {
  // The import runs first, while the private material still exists. SetFrontMaterial then drops
  // that one and takes the listed result, so the pointer returned can differ from the one set
  // before. The stored placement is cleared as well.
  if (ensureListed && front_ != nullptr && !Contains(front_)) SetFrontMaterial(ImportMaterial(front_, true), nullptr);
  return front_;
}

CMaterial* CMaterialManager::GetListedFrontMaterial() const { return Contains(front_) ? front_ : nullptr; }

void CMaterialManager::DropFrontMaterial() {
  // The pointer is cleared before anything else, so code run by Erase no longer finds the material
  // as the front one.
  CMaterial* front = std::exchange(front_, nullptr);
  // A material another owner holds is not private to the manager.
  if (front == nullptr || Contains(front) || (front->GetParent() != nullptr && front->GetParent() != this)) return;
  // The private material was not part of the model's list, so its end is kept out of undo
  // recording, and entity notices are held back too.
  UndoRecordingSuspender suspender(true);
  CVellomarModel* model = g_activeModel;
  // The earlier value is kept because a caller may already have switched the notices off;
  // restoring plain false would turn them on too early.
  const bool wasSuppressed = model != nullptr && model->entityNoticesSuppressed;
  if (model != nullptr) model->entityNoticesSuppressed = true;
  front->Erase();
  if (model != nullptr) model->entityNoticesSuppressed = wasSuppressed;
}

CMaterialManager* GetActiveMaterialManager() {
  // Null comes back without an active model and without a root component, so callers have to test
  // the result.
  const CComponent* root = g_activeModel != nullptr ? g_activeModel->GetRootComponent() : nullptr;
  return root != nullptr ? root->GetMaterialManager() : nullptr;
}

// --- use counts and purging -----------------------------------------------------

void CMaterialManager::ResetUseCounts() {
  for (CMaterial* material : materials_) material->ResetUseCount();
}

int CMaterialManager::CountUsed() const {
  return static_cast<int>(
      std::count_if(materials_.begin(), materials_.end(), [](const CMaterial* m) { return m->GetUseCount() > 0; }));
}

int CMaterialManager::CountListed(bool includeHidden) const {
  return static_cast<int>(std::count_if(materials_.begin(), materials_.end(),
                                        [&](const CMaterial* m) { return includeHidden || !m->IsHidden(); }));
}

bool CMaterialManager::HasUnusedMaterials() const {
  // Uses the same conditions as Purge(false), including that the front material is spared even
  // with a count of 0.
  return std::any_of(materials_.begin(), materials_.end(),
                     [&](const CMaterial* m) { return m != front_ && m->GetUseCount() == 0; });
}

int CMaterialManager::Purge(bool hiddenOnly) {
  // Collected first, because removing a material changes the list that is being walked.
  std::vector<CMaterial*> unused;
  for (CMaterial* material : materials_)
    if (material->GetUseCount() == 0 && material != front_ && (!hiddenOnly || material->IsHidden()))
      unused.push_back(material);
  int erased = 0;
  for (CMaterial* material : unused) {
    // A material that could not be removed is neither erased nor counted, so the result is the
    // number really erased.
    if (!RemoveRecorded(material)) continue;
    material->Erase();
    ++erased;
  }
  return erased;
}

int CMaterialManager::PurgeUnused() { return Purge(false); }

int CMaterialManager::PurgeUnusedHidden() { return Purge(true); }

void CMaterialManager::SetParentOfAll() {
  for (CMaterial* material : materials_) SetParent(material, this);
}

// --- whole manager --------------------------------------------------------------

void CMaterialManager::Reset() {
  // Just a private front material is erased here. The listed ones are let go without Erase, unlike
  // in EraseAll and DeleteContents.
  DropFrontMaterial();
  materials_.clear();
  nameIndex_.clear();
}

void CMaterialManager::CopyFrom(const CMaterialManager& other) {
  if (&other == this) return;
  materials_.clear();
  nameIndex_.clear();
  const std::vector<CMaterial*> theirs = other.materials_;
  for (CMaterial* material : theirs) AddMaterial(material);
  front_ = other.front_;
  IndexName(front_);
}

void CMaterialManager::Erase() {
  // Comes before the list is taken apart: a listed front material is still recognised by its
  // parent here and is left to the loop, so it is not erased twice.
  DropFrontMaterial();
  for (CMaterial* material : std::exchange(materials_, {})) material->Erase();
  nameIndex_.clear();
  for (CMaterial* material : std::exchange(strays_, {})) material->Erase();
  CEntity::Erase();
}

void CMaterialManager::DeleteContents() {
  const CComponent* owner = dynamic_cast<const CComponent*>(GetParent());
  const CVellomarModel* model = owner != nullptr ? owner->GetModel() : nullptr;
  // The notice goes out just for the manager of the model's root component, and before anything is
  // erased, so receivers can still let go of the materials.
  if (model != nullptr && model->GetRootComponent() == owner) Post(9, nullptr);
  DropFrontMaterial();
  for (CMaterial* material : std::exchange(materials_, {}))
    if (IsLive(material)) material->Erase();
  for (CMaterial* material : std::exchange(strays_, {})) material->Erase();
  // Set to null as well, since the destructor deletes the same pointer later.
  delete std::exchange(frontPlacement_, nullptr);
  nameIndex_.clear();
}

// --- archive --------------------------------------------------------------------

void CMaterialManager::DiscardUnlistedRead(CArchive& archive, CMaterial* material) {
  // Keeps a material that was read but not listed, so it can be erased with the manager. It is
  // entered in strays_ at most once, or it would be erased twice; one that has a parent is left to
  // that owner.
  if (material == nullptr || Contains(material)) return;
  // A listed material may only be named again, never a stray one.
  if (archive.LastReadWasReference()) archive.ThrowException(CArchiveException::genericException);
  // Later records may still name it: it goes with the manager.
  if (material->GetParent() == nullptr && std::find(strays_.begin(), strays_.end(), material) == strays_.end())
    strays_.push_back(material);
}

void CMaterialManager::Serialize(CArchive& archive) {
  if (archive.IsStoring()) {
    CEntity::Serialize(archive);
    archive << static_cast<int32_t>(materials_.size());
    for (CMaterial* material : materials_) archive.WriteObject(material);
    // A private front material is not stored; null is written in its place, so the reader still
    // finds its reference.
    archive.WriteObject(Contains(front_) ? front_ : nullptr);
    return;
  }
  const uint32_t version = GetClassVersion(&classCMaterialManager);
  // Version 0 streams carry no base class record, so reading one would shift all that follows.
  if (version != 0) CEntity::Serialize(archive);
  int32_t count = 0;
  archive >> count;
  // Checked before the cast to unsigned below, where a negative count would become a huge one.
  if (count < 0) archive.ThrowException(CArchiveException::genericException);
  // Each entry takes at least a two-byte tag.
  archive.CheckAvailable(static_cast<uint64_t>(count), 2);
  // What was read stays listed on failure: elements read before may use it.
  for (int32_t index = 0; index < count; ++index) {
    CMaterial* material = nullptr;
    archive >> material;
    if (material == nullptr) continue;
    // A repeated reference to a listed material must keep its name; it would otherwise find itself
    // in the index and be renumbered.
    if (!Contains(material) && FindByName(material->GetName()) != nullptr)
      material->SetName(MakeUniqueName(material->GetName()));
    AddMaterial(material);
  }
  if (version >= 2) {
    CMaterial* front = nullptr;
    archive >> front;
    // The front material must be one of those just listed. Any other new object goes to strays_
    // and the manager ends up without a front material.
    if (front != nullptr && !Contains(front)) {
      DiscardUnlistedRead(archive, front);
      front = nullptr;
    }
    if (front != front_) DropFrontMaterial();
    front_ = front;
  }
  if (version == 3) {
    CMaterial* extra = nullptr;
    archive >> extra;
    // This reference is read to move past it and is not kept. References are filtered out here
    // because DiscardUnlistedRead throws on an unlisted one.
    if (extra != nullptr && !Contains(extra) && !archive.LastReadWasReference()) DiscardUnlistedRead(archive, extra);
  }
}

int CMaterialManager::CheckValidity(int mode, ValidityContext* context) {
  int result = ValidityResult::kValid;
  if (ValidityCheck::IsSettled(this, &classCMaterialManager, context, result)) return result;
  try {
    result = CEntity::CheckValidity(mode, context);
    if (result != ValidityResult::kValid) return ValidityNumbering::Report(this, result, context);
    // Counts down with an unsigned index: the test runs before the decrement, so three entries are
    // visited as 2, 1, 0, and an empty list not at all.
    for (size_t index = materials_.size(); index-- > 0;) {
      CMaterial* material = materials_[index];
      if (material == nullptr || !material->IsKindOf(&CMaterial::classCMaterial)) {
        ValidityLog::AppendMessage("The material %d in %s is not valid\n", static_cast<int>(index), GetDisplayName());
        if (material != nullptr) ValidityNumbering::SetResult(context, material, ValidityResult::kFatal);
        return ValidityNumbering::Report(this, ValidityResult::kFatal, context);
      }
      // Without a context just the presence and class of each entry are checked, not the materials
      // themselves.
      if (context == nullptr) continue;
      const int materialResult = material->CheckValidity(mode, context);
      if (materialResult >= ValidityResult::kUnusable) return ValidityNumbering::Report(this, materialResult, context);
      result = CombineValidityResults(result, materialResult);
    }
    // A private front material is not checked; it is not stored either.
    if (Contains(front_)) {
      if (!front_->IsKindOf(&CMaterial::classCMaterial)) {
        ValidityLog::AppendMessage("The front material for %s is not valid\n", GetDisplayName());
        return ValidityNumbering::Report(this, ValidityResult::kFatal, context);
      }
      if (context != nullptr) {
        const int frontResult = front_->CheckValidity(mode, context);
        if (frontResult >= ValidityResult::kUnusable) return ValidityNumbering::Report(this, frontResult, context);
        result = CombineValidityResults(result, frontResult);
      }
    }
    // The placement is not examined in kAfterLoad mode; Serialize does not read one.
    if (mode != ValidityMode::kAfterLoad && frontPlacement_ != nullptr && !frontPlacement_->IsValid()) {
      ValidityLog::AppendMessage("The texture info for %s is not valid\n", GetDisplayName());
      return ValidityNumbering::Report(this, ValidityResult::kUnusable, context);
    }
  } catch (...) {
    ValidityLog::AppendMessage("Unknown Error while validating %s\n", GetDisplayName());
    result = ValidityResult::kFatal;
  }
  return ValidityNumbering::Report(this, result, context);
}

mirova::mfc::CArchive& operator>>(mirova::mfc::CArchive& archive, CMaterialManager*& manager) {
  manager = static_cast<CMaterialManager*>(archive.ReadObject(&CMaterialManager::classCMaterialManager));
  return archive;
}
