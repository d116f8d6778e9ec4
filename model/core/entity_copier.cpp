/*
 * Duplicates entities by writing them into an in-memory archive and reading them back as new
 * objects. BuildSharedSet first decides what the copies keep referring to instead of duplicating,
 * such as materials, layers, fonts and anchor targets. Copy and Paste map that set into their
 * archives before anything else, so a reference to a shared entity resolves to the original. Copy
 * must run before Paste, and the shared set and bytes must stay unchanged between them. The free
 * functions at the end wrap the pair and turn exceptions into an empty result.
 */
#include "model/core/entity_copier.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "common/serialization/archive.h"
#include "common/serialization/file_generation.h"
#include "common/utils/feature_switches.h"
#include "common/utils/mfc/exceptions.h"
#include "common/utils/mfc/mem_file.h"
#include "model/components/component.h"
#include "model/components/component_instance.h"
#include "model/components/definition_list.h"
#include "model/components/material_manager.h"
#include "model/core/entity.h"
#include "model/core/entity_iterator.h"
#include "model/core/entity_type.h"
#include "model/core/font_manager.h"
#include "model/core/layer_manager.h"
#include "model/core/relationship.h"
#include "model/core/vellomar_model.h"
#include "model/styles/dimension.h"
#include "model/styles/text.h"
#include "model/topology/curve_load_registry.h"

namespace {

constexpr int kArchiveBufferSize = 4096;
constexpr size_t kMemoryFileGrowth = 1024;

bool IsDimension(int type) {
  return type == EntityType::kDimension || type == EntityType::kDimensionLinear ||
         type == EntityType::kDimensionRadial;
}

// The code below casts entities of these types to CComponent, so a type added here must derive
// from it.
bool IsComponentLike(int type) {
  return type == EntityType::kComponent || type == EntityType::kComponentDefinition;
}

// Copies write with the newest generation; everything else expects the
// default back, also when the archive code throws.
class CopyGenerationScope {
 public:
  CopyGenerationScope() { SetSaveFileVersion(kNewestFileGeneration); }
  // Sets the default rather than the value found on entry, so a generation chosen by the caller
  // does not outlast a Copy or Paste.
  ~CopyGenerationScope() { SetSaveFileVersion(kDefaultSaveFileVersion); }
  CopyGenerationScope(const CopyGenerationScope&) = delete;
  CopyGenerationScope& operator=(const CopyGenerationScope&) = delete;
};

// A local static is built on first use, so a factory can be registered while other globals are
// still being initialized.
CopierFactory& TaggedCopierFactory() {
  static CopierFactory factory;
  return factory;
}

}  // namespace

// Gathers just the iterators; BuildSharedSet rewinds and walks them for each copy. With a null
// model there are none, and the shared set then comes from anchors alone.
CCopierImplBase::CCopierImplBase(CVellomarModel* model, int32_t mode) : mode_(mode) {
  if (model == nullptr) return;
  CComponent* root = model->GetRootComponent();
  // Null iterators are dropped here because BuildSharedSet dereferences each source unchecked.
  auto add = [this](IEntityIterator* iterator) {
    if (iterator != nullptr) sharedSources_.emplace_back(iterator);
  };
  if (root != nullptr) {
    if (root->GetMaterialManager() != nullptr) add(root->GetMaterialManager()->NewIterator());
    if (root->GetDefinitionList() != nullptr) add(root->GetDefinitionList()->NewIterator());
    if (root->GetLayerManager() != nullptr) add(root->GetLayerManager()->NewIterator());
  }
  if (model->GetFontManager() != nullptr) add(model->GetFontManager()->NewIterator());
}

CCopierImplBase::~CCopierImplBase() = default;

void CCopierImplBase::ResetCommon() {
  count_ = 0;
  copyMap_.clear();
  sharedSet_.Clear();
}

// Extends the request and fills sharedSet_. The steps depend on their order: relationships join
// first so that the closure covers them, and anchors are detached before the remaining ones are
// collected. The request must hold no null entries.
void CCopierImplBase::BuildSharedSet(std::vector<CEntity*>& request) {
  // The relationships whose two ends are both copied travel with them.
  if (!request.empty()) {
    // The first entity's parent stands for the whole request: relationships kept in another
    // parent's map are not picked up.
    CEntity* parent = request.front()->GetParent();
    if (parent != nullptr && IsComponentLike(parent->GetType())) {
      CEntitySet requested;
      requested.InsertVector(request);
      std::vector<CEntity*> relationships;
      if (CRelationshipMap* map = static_cast<CComponent*>(parent)->GetRelationshipMap()) {
        std::unique_ptr<IEntityIterator> it(map->NewIterator());
        CEntity* entity = nullptr;
        while (it && it->Next(entity)) {
          if (entity == nullptr || entity->GetType() != EntityType::kRelationship) continue;
          auto* relationship = static_cast<CRelationship*>(entity);
          // With A and B requested, a relationship A-B is taken along, while A-C stays behind.
          if (requested.Contains(relationship->GetFirst()) && requested.Contains(relationship->GetSecond())) {
            relationships.push_back(relationship);
          }
        }
      }
      // Appending keeps the requested entities in front, which CopyEntity relies on. The caller's
      // vector grows: three entities with two relationships make five.
      request.insert(request.end(), relationships.begin(), relationships.end());
    }
  }

  // Anchors reaching outside what is copied are written as plain points.
  {
    CEntitySet closure;
    // Nothing is erased here; the erase protocol serves to gather each entity with what belongs to
    // it.
    for (CEntity* entity : request) entity->CollectForErase(&closure);
    for (CEntity* entity : request) {
      const int type = entity->GetType();
      if (IsDimension(type)) {
        static_cast<CDimension*>(entity)->DetachFromSet(&closure, true);
      } else if (type == EntityType::kText) {
        static_cast<CText*>(entity)->DetachFromSet(&closure, true);
      }
    }
  }

  // What the remaining anchors hang on stays shared.
  CEntitySet anchored;
  auto collectAnchored = [&anchored](CEntity* entity) {
    const int type = entity->GetType();
    if (IsDimension(type)) {
      static_cast<CDimension*>(entity)->CollectReferencedEntities(&anchored, false);
    } else if (type == EntityType::kText) {
      static_cast<CText*>(entity)->CollectReferencedEntities(&anchored, false);
    }
  };
  // A component copied alone is no dimension or text itself, so the entities it contains are
  // searched for anchors instead.
  if (request.size() == 1 && IsComponentLike(request.front()->GetType())) {
    std::unique_ptr<IEntityIterator> it(static_cast<CComponent*>(request.front())->NewIterator());
    CEntity* child = nullptr;
    while (it && it->Next(child)) {
      if (child != nullptr) collectAnchored(child);
    }
  } else {
    for (CEntity* entity : request) collectAnchored(entity);
  }

  sharedSet_.Assign(anchored);
  for (auto& source : sharedSources_) {
    source->Reset();
    CEntity* entity = nullptr;
    while (source->Next(entity)) {
      if (entity != nullptr) sharedSet_.Insert(entity);
    }
  }
  // Must come last. A requested definition also sits in the definition list; left in the shared
  // set, it would be written as a reference and come back as the original, not a copy.
  sharedSet_.RemoveVector(request);
}

// --- the binary archive's copier --------------------------------------------------

CCopierImplMFC::CCopierImplMFC(CVellomarModel* model, int32_t mode) : CCopierImplBase(model, mode) {}

CCopierImplMFC::~CCopierImplMFC() = default;

void CCopierImplMFC::Reset() {
  ResetCommon();
  memoryFile_.reset();
  indexMap_.clear();
}

int CCopierImplMFC::Copy(std::vector<CEntity*>& entities) {
  CopyGenerationScope generation;
  Reset();
  memoryFile_ = std::make_unique<mirova::mfc::CMemFile>(kMemoryFileGrowth);
  mirova::mfc::CArchive archive(memoryFile_.get(), mirova::mfc::CArchive::store, kArchiveBufferSize);
  BuildSharedSet(entities);
  // Mapping gives each shared entity an index without writing its contents. Paste must map the
  // same entities in the same order, or the indices in the stream would name other objects.
  for (CEntity* shared : sharedSet_) archive.MapObject(shared);
  // Taken after BuildSharedSet, so the count includes the relationships it appended.
  count_ = static_cast<int32_t>(entities.size());
  archive << count_;
  for (CEntity* entity : entities) archive.WriteObject(entity);
  // The store map belongs to the local archive, so its indices are kept for Paste to pair
  // originals with copies.
  if (const auto* storeMap = archive.GetStoreMap()) {
    for (const auto& [pointer, index] : *storeMap) indexMap_[pointer] = static_cast<int64_t>(index);
  }
  archive.Close();
  return count_;
}

// Appends the copies to whatever the vector already holds and answers how many were added. Without
// a preceding Copy, or after an empty one, it answers 0.
int CCopierImplMFC::Paste(std::vector<CEntity*>& out) {
  CopyGenerationScope generation;
  if (!memoryFile_ || count_ == 0) return 0;
  memoryFile_->Seek(0, mirova::mfc::CFile::begin);
  mirova::mfc::CArchive archive(memoryFile_.get(), mirova::mfc::CArchive::load, kArchiveBufferSize);
  for (CEntity* shared : sharedSet_) archive.MapObject(shared);
  // Emptied before reading, so that Resolve below works on the records of this paste and not on
  // earlier ones.
  CurveLoadRegistry::GetRecords().DeleteAll();
  int32_t n = 0;
  archive >> n;
  // Checked before the conversion to unsigned below, where -1 would become a huge count.
  if (n < 0) throw std::length_error("vector::reserve");
  // The count comes from our own bytes, but the archive still checks every
  // object it reads; reserve no more than the data could hold.
  out.reserve(out.size() + static_cast<size_t>(std::min<uint64_t>(n, archive.GetRemainingBytes())));
  int appended = 0;
  for (int32_t i = 0; i < n; ++i) {
    CEntity* copy = nullptr;
    archive >> copy;
    // Null objects are skipped and not counted: five read with one null answer 4.
    if (copy == nullptr) continue;
    // Reaches the top-level copies only; instances nested inside them do not pass through here.
    RenewInstanceGuid(copy);
    out.push_back(copy);
    ++appended;
  }
  CurveLoadRegistry::Resolve(false);
  // Pairs each original with the object loaded at the same index. Shared entities were mapped at
  // equal indices on both sides, so they pair with themselves.
  for (const auto& [pointer, index] : indexMap_) {
    // Class records share the index space; only objects are entities.
    copyMap_[static_cast<CEntity*>(const_cast<void*>(pointer))] =
        static_cast<CEntity*>(archive.GetLoadedAt(static_cast<uint64_t>(index)));
  }
  archive.Close();
  return appended;
}

// --- choice and holder operations ---------------------------------------------------

void RegisterTaggedCopierFactory(CopierFactory factory) { TaggedCopierFactory() = std::move(factory); }

// The no-op switch wins over the other one. The tagged copier also needs a registered factory,
// otherwise the choice falls through to the binary copier; the mode reaches only that last one.
CopierHolder CreateCopier(CVellomarModel* model, int mode) {
  if (FeatureSwitches::IsEnabled("CCopierUsesNoop")) return std::make_unique<CCopierImplNoop>();
  if (FeatureSwitches::IsEnabled("CCopierUsesVFF") && TaggedCopierFactory()) {
    return CopierHolder(TaggedCopierFactory()(model));
  }
  return std::make_unique<CCopierImplMFC>(model, mode);
}

namespace {

// Runs the body and answers the given fallback if it throws. Archive exceptions arrive as
// pointers, so they need their own branch: the catch-all could not hand the object to the guard.
template <class F>
auto Guarded(F&& body, decltype(body()) failed) {
  try {
    return body();
  } catch (mirova::mfc::CException* e) {
    mirova::mfc::ExceptionGuard guard(e);
  } catch (...) {
  }
  return failed;
}

}  // namespace

// Relationships are appended behind the entity, so the first pasted object is its copy.
CEntity* CopyEntity(CopierHolder& copier, CEntity* entity) {
  if (!copier) return nullptr;
  return Guarded(
      [&]() -> CEntity* {
        std::vector<CEntity*> entities{entity};
        copier->Copy(entities);
        entities.clear();
        copier->Paste(entities);
        return entities.empty() ? nullptr : entities.front();
      },
      static_cast<CEntity*>(nullptr));
}

// Replaces the originals in the vector with their copies. A result of 0 does not mean an empty
// vector: when Copy throws, the request is still in it.
int CopyEntitiesInPlace(CopierHolder& copier, std::vector<CEntity*>& entities) {
  if (!copier) return 0;
  return Guarded(
      [&]() -> int {
        copier->Copy(entities);
        entities.clear();
        return copier->Paste(entities);
      },
      0);
}

// The static empty map keeps the returned reference valid for an empty holder. Otherwise the map
// is filled by Paste and cleared by the next Copy.
const std::map<CEntity*, CEntity*>& GetCopyMap(const CopierHolder& copier) {
  static const std::map<CEntity*, CEntity*> kNone;
  return copier ? copier->GetCopyMap() : kNone;
}

std::string GetCopierName(const CopierHolder& copier) { return copier ? copier->GetName() : std::string(); }

void DeleteCopier(CopierHolder& copier) { copier.reset(); }

// The type test must precede the cast; the entity may not be null, which Paste checks beforehand.
void RenewInstanceGuid(CEntity* entity) {
  const int type = entity->GetType();
  if (type == EntityType::kComponentInstance || type == EntityType::kGroup || type == EntityType::kImage) {
    static_cast<CComponentInstance*>(entity)->RenewGuid();
  }
}
