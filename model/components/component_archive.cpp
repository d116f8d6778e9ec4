// The classic archive form of components, definitions and the definition
// list: the root component carries the whole model below the model header.
#include <utility>
#include <vector>

#include "common/serialization/archive.h"
#include "common/serialization/file_generation.h"
#include "common/serialization/version_map.h"
#include "common/utils/mfc/exceptions.h"
#include "common/utils/mfc/mem_file.h"
#include "model/components/component.h"
#include "model/components/component_behavior.h"
#include "model/components/component_definition.h"
#include "model/components/component_instance.h"
#include "model/components/definition_list.h"
#include "model/components/layer.h"
#include "model/components/material.h"
#include "model/components/material_manager.h"
#include "model/components/thumbnail.h"
#include "model/core/active_model.h"
#include "model/core/attribute_container.h"
#include "model/core/attribute_named.h"
#include "model/core/default_dictionaries.h"
#include "model/core/entity_set.h"
#include "model/core/entity_type.h"
#include "model/core/font_manager.h"
#include "model/core/layer_manager.h"
#include "model/core/relationship.h"
#include "model/core/undo_recording.h"
#include "model/core/vellomar_model.h"
#include "model/styles/section_plane.h"
#include "model/topology/curve.h"
#include "model/topology/edge.h"
#include "model/topology/face.h"

using mirova::mfc::CArchive;
using mirova::mfc::CArchiveException;
using mirova::utils::mirova_ustring;

namespace component_archive_detail {

int32_t ReadNonNegativeCount(CArchive& archive) {
  int32_t count = 0;
  archive >> count;
  if (count < 0) archive.ThrowException(CArchiveException::genericException);
  return count;
}

// A part the component lacks (definitions hold no managers) must come back
// empty: what a damaged record lists there could be owned elsewhere already,
// and two owners would erase it twice. The empty part goes.
template <class Part>
void ReadPart(CArchive& archive, Part*& field) {
  if (field != nullptr) {
    field->Serialize(archive);
    return;
  }
  auto* part = new Part;
  try {
    part->Serialize(archive);
  } catch (...) {
    archive.DeleteOnClose(part);
    throw;
  }
  if (part->Count() != 0) {
    // Let go of the list, never of what it names.
    archive.DeleteOnClose(part);
    archive.ThrowException(CArchiveException::genericException);
  }
  part->Erase();
}

// An absent part is written as an empty one: the form always has it.
template <class Part>
void WritePart(CArchive& archive, Part* field) {
  if (field != nullptr) {
    field->Serialize(archive);
    return;
  }
  // Erase frees what a part holds; no undo may take it in.
  UndoRecordingSuspender suspender;
  auto* empty = new Part;
  try {
    empty->Serialize(archive);
  } catch (...) {
    empty->Erase();
    throw;
  }
  empty->Erase();
}

}  // namespace component_archive_detail

// --- component --------------------------------------------------------------

void CComponent::Serialize(CArchive& archive) {
  namespace detail = component_archive_detail;
  CDrawingElement::Serialize(archive);
  if (archive.IsStoring()) {
    // Definitions store empty managers whatever they were handed.
    const bool definition = GetType() != EntityType::kComponent;
    detail::WritePart(archive, definition ? nullptr : materials_);
    detail::WritePart(archive, definition ? nullptr : layers_);
    detail::WritePart(archive, definition ? nullptr : definitions_);
    WriteArchivedContents(archive);
    return;
  }

  try {
    ReadArchivedParts(archive);
  } catch (...) {
    // What was read stays listed until the model is emptied, which erases
    // what the managers hold.
    AdoptUnownedMaterialsAndLayers();
    throw;
  }
  FinishArchivedRead();
  RemoveDuplicateDictionaries();
}

void CComponent::FinishArchivedRead() {
  if (definitions_ != nullptr) SetParent(definitions_, this);
  if (layers_ != nullptr) SetParent(layers_, this);
  if (materials_ != nullptr) SetParent(materials_, this);
  if (relationships_ != nullptr) SetParent(relationships_, this);
  AdoptUnownedMaterialsAndLayers();
  InvalidateBounds();
  CalculateMaterialUseCount(true);
}

void CComponent::WriteArchivedContents(CArchive& archive) {
  const bool withControlPoints = IsVersionAtLeast21(GetSaveFileVersion());
  archive << static_cast<int32_t>(Count() - (withControlPoints ? 0 : CountCustomControlPoints()));
  entities_.ForEach([&](CDrawingElement* entity) {
    if (!withControlPoints && entity->GetType() == EntityType::kCustomControlPoint) return;
    archive.WriteObject(entity);
  });
  component_archive_detail::WritePart(archive, relationships_);
  // A plane that is not among the entities would come back owned by nobody.
  CSectionPlane* plane = activeSectionPlane_ != nullptr && Contains(activeSectionPlane_) ? activeSectionPlane_ : nullptr;
  archive.WriteObject(plane);
}

void CComponent::CopyContentsOf(CComponentDefinition* definition) {
  namespace detail = component_archive_detail;
  if (definition == nullptr || definitions_ == nullptr || materials_ == nullptr || layers_ == nullptr) return;
  // The definitions it places, at any depth, in their list's order.
  CEntitySet used;
  definition->CollectUsedDefinitions(used, true);
  used.Remove(definition);
  std::vector<CComponentDefinition*> placed;
  CVellomarModel* source = definition->GetModel();
  CDefinitionList* sourceList = source != nullptr && source->GetRootComponent() != nullptr
                                    ? source->GetRootComponent()->GetDefinitionList()
                                    : nullptr;
  if (sourceList != nullptr) {
    for (int index = 0; index < sourceList->Count(); ++index) {
      CComponentDefinition* listed = sourceList->GetDefinition(index);
      if (used.Remove(listed)) placed.push_back(listed);
    }
  }
  for (CEntity* rest : used) placed.push_back(static_cast<CComponentDefinition*>(rest));

  // Written as the newest generation, read with the current class versions.
  mirova::mfc::CMemFile file;
  SetSaveFileVersion(kNewestFileGeneration);
  try {
    CArchive out(&file, CArchive::store);
    // The materials and tags the copies use are written inline: their
    // first mention is the whole object, and reading lists them here.
    CDefinitionList::WriteDefinitions(out, definition, placed);
    definition->WriteArchivedContents(out);
    out.Close();
  } catch (...) {
    SetSaveFileVersion(kDefaultSaveFileVersion);
    throw;
  }
  SetSaveFileVersion(kDefaultSaveFileVersion);
  file.Seek(0, mirova::mfc::CFile::begin);
  CArchive in(&file, CArchive::load);
  try {
    definitions_->Serialize(in);
    ReadArchivedEntities(in);
    detail::ReadPart(in, relationships_);
    ReadArchivedActivePlane(in);
  } catch (...) {
    AdoptUnownedMaterialsAndLayers();
    throw;
  }
  FinishArchivedRead();
}

void CComponent::ReadArchivedParts(CArchive& archive) {
  namespace detail = component_archive_detail;
  const uint32_t schema = GetClassVersion(&classCComponent);
  if (schema >= 9) {
    detail::ReadPart(archive, materials_);
    detail::ReadPart(archive, layers_);
    detail::ReadPart(archive, definitions_);
    ReadArchivedEntities(archive);
    detail::ReadPart(archive, relationships_);
    ReadArchivedActivePlane(archive);
    if (schema == 10) {
      CFontManager* fonts = g_activeModel != nullptr ? g_activeModel->GetFontManager() : nullptr;
      if (fonts == nullptr) archive.ThrowException(CArchiveException::genericException);
      fonts->Serialize(archive);
    }
  } else {
    ReadArchivedEntities(archive);
    if (schema < 7) {
      mirova::geometry::CTransform pending;
      archive >> pending;
      pendingTransform_ = pending;
    }
    if (schema >= 1) detail::ReadPart(archive, relationships_);
    if (schema >= 2) detail::ReadPart(archive, definitions_);
    if (schema >= 3 && schema <= 5) {
      int32_t hasMaterial = 0;
      archive >> hasMaterial;
      if (hasMaterial != 0) {
        CMaterial* material = nullptr;
        archive >> material;
        TakeReadMaterial(material, material != nullptr && !archive.LastReadWasReference());
      }
    }
    if (schema >= 4) detail::ReadPart(archive, materials_);
    if (schema >= 5) detail::ReadPart(archive, layers_);
    if (schema >= 8) ReadArchivedActivePlane(archive);
  }
}

void CComponent::AdoptUnownedMaterialsAndLayers() {
  if (materials_ == nullptr || layers_ == nullptr) return;
  CMaterial* front = materials_->GetFrontMaterial(false);
  auto adoptMaterial = [&](CMaterial* material) {
    // The manager's own private front material is held already.
    if (material == nullptr || material->GetParent() != nullptr || material == front) return;
    materials_->AddMaterial(material);
  };
  auto adoptElement = [&](CDrawingElement* element) {
    if (element == nullptr) return;
    adoptMaterial(element->GetMaterial());
    if (element->GetType() == EntityType::kFace) adoptMaterial(static_cast<CFace*>(element)->GetBackMaterial());
    if (element->HasNoLayer()) return;
    CLayer* layer = element->GetLayer();
    if (layer == nullptr || layer->GetParent() != nullptr) return;
    // The manager keeps one default tag: a second one listed under its name
    // would stand for it.
    if (layer->IsDefaultLayer()) layer->SetName(layers_->UniqueName(layer->GetDisplayName()));
    layers_->Add(layer);
  };
  std::vector<CComponent*> components{this};
  if (definitions_ != nullptr) {
    for (int index = 0; index < definitions_->Count(); ++index) components.push_back(definitions_->GetDefinition(index));
  }
  for (CComponent* component : components) {
    if (component == nullptr) continue;
    adoptElement(component);
    component->entities_.ForEach(adoptElement);
  }
}

void CComponent::ReadArchivedEntities(CArchive& archive) {
  const int32_t count = component_archive_detail::ReadNonNegativeCount(archive);
  // Each entity takes at least a null tag.
  archive.CheckAvailable(static_cast<uint64_t>(count), 2);
  entities_.Clear();
  annotations_.Clear();
  sectionPlanes_.clear();
  for (int32_t index = 0; index < count; ++index) {
    CDrawingElement* element = nullptr;
    ReadDrawingElementRef(archive, element);
    if (element == nullptr || element->CEntity::GetParent() != nullptr) continue;
    // Components are never listed as entities: one named here could be this
    // very component, which would then contain itself.
    if (EntityType::IsComponent(element->GetType())) {
      // A new one owns what it brought; nothing reads on after the throw.
      if (!archive.LastReadWasReference()) element->Erase();
      archive.ThrowException(CArchiveException::genericException);
    }
    if (!entities_.Insert(element)) continue;
    SetParent(element, this);
    const int type = element->GetType();
    if (IsAnnotationType(type)) annotations_.Insert(element);
    if (type == EntityType::kSectionPlane) sectionPlanes_.push_back(static_cast<CSectionPlane*>(element));
  }
  MarkBoundsValid();
}

void CComponent::ReadArchivedActivePlane(CArchive& archive) {
  CSectionPlane* plane = nullptr;
  archive >> plane;
  if (plane == nullptr) return;
  // The plane is one of the entities read before; anything else is named by
  // damaged data and is not followed.
  if (!archive.LastReadWasReference()) {
    archive.DeleteOnClose(plane);
    return;
  }
  if (!Contains(plane)) return;
  UnlinkActivePlane();
  LinkActivePlane(plane);
}

void CComponent::DiscardContentsOfFailedRead() {
  std::vector<CDrawingElement*> read;
  entities_.ForEach([&](CDrawingElement* entity) { read.push_back(entity); });
  entities_.Clear();
  annotations_.Clear();
  sectionPlanes_.clear();
  UnlinkActivePlane();
  activeSectionPlane_ = nullptr;
  if (relationships_ != nullptr) std::exchange(relationships_, nullptr)->Erase();
  for (CDrawingElement* entity : read) entity->Erase();
  if (definitions_ != nullptr) std::exchange(definitions_, nullptr)->Erase();
  if (layers_ != nullptr) std::exchange(layers_, nullptr)->Erase();
  if (materials_ != nullptr) std::exchange(materials_, nullptr)->Erase();
}

void CComponent::RemoveDuplicateDictionaries() {
  CAttributeContainer* container = GetAttributeContainer();
  if (container == nullptr) return;
  bool keptModelId = false;
  bool keptShadowInfo = false;
  std::vector<CAttribute*> duplicates;
  for (int index = container->GetCount() - 1; index >= 0; --index) {
    CAttribute* attribute = container->GetAt(index);
    if (attribute == nullptr || attribute->GetType() != EntityType::kAttributeNamed) continue;
    const mirova_ustring& name = static_cast<CAttributeNamed*>(attribute)->GetName();
    bool* kept = name == u"3DKastrelly" ? &keptModelId : name == u"TempShadowInfo" ? &keptShadowInfo : nullptr;
    if (kept == nullptr) continue;
    if (*kept) duplicates.push_back(attribute);
    *kept = true;
  }
  for (CAttribute* attribute : duplicates) RemoveAttribute(attribute);
}

// From the last element back, over the set's records in place: nothing here
// changes the set, and a copy of a model's millions of elements shows in a
// load.
double CComponent::GetLastArcRadius() {
  for (size_t index = entities_.RecordCount(); index-- > 0;) {
    const auto& record = entities_.RecordAt(index);
    if (record.removed || record.key->GetType() != EntityType::kEdge) continue;
    const CArcCurve* arc = static_cast<CEdge*>(record.key)->GetArcCurve();
    if (arc != nullptr && arc->GetArc().IsValid()) return arc->GetArc().radius;
  }
  return 0.0;
}

int CComponent::CountCustomControlPoints() {
  int count = 0;
  entities_.ForEach([&](CDrawingElement* entity) { count += entity->GetType() == EntityType::kCustomControlPoint; });
  return count;
}

CArchive& operator>>(CArchive& archive, CComponent*& component) {
  component = static_cast<CComponent*>(archive.ReadObject(&CComponent::classCComponent));
  return archive;
}

// --- definition ---------------------------------------------------------------

void CComponentDefinition::Serialize(CArchive& archive) {
  if (archive.IsStoring()) {
    const int32_t generation = GetSaveFileVersion();
    std::vector<CAttributeNamed*> hidden;
    if (!IsVersionAtLeast18(generation)) hidden = HideDictionaryForOldFormat(this, kDefinitionDictionaryName);
    std::vector<CAttributeNamed*> schemaTypes;
    if (!IsVersionAtLeast14(generation)) schemaTypes = HideDictionaryForOldFormat(this, u"AppliedSchemaTypes");
    try {
      CComponent::Serialize(archive);
    } catch (...) {
      SetDictionariesPersistent(this, schemaTypes);
      SetDictionariesPersistent(this, hidden);
      throw;
    }
    SetDictionariesPersistent(this, schemaTypes);
    SetDictionariesPersistent(this, hidden);
    archive << guid_ << name_ << description_ << loadedFrom_;
    archive.WriteInt64AsInt32(loadTime_);
    archive << static_cast<uint8_t>(modified_ ? 1 : 0);
    // Contents are stored relative to the origin.
    archive << mirova::geometry::CPoint3d(0, 0, 0);
    if (behavior_ == nullptr) behavior_ = new CComponentBehavior(this);
    behavior_->Serialize(archive);
    archive << kind_;
    archive.WriteObject(thumbnail_);
    return;
  }

  try {
    ReadArchivedDefinition(archive);
  } catch (...) {
    DiscardContentsOfFailedRead();
    if (behavior_ != nullptr) std::exchange(behavior_, nullptr)->Erase();
    if (thumbnail_ != nullptr) std::exchange(thumbnail_, nullptr)->Erase();
    DiscardElementOfFailedRead();
    throw;
  }
}

void CComponentDefinition::ReadArchivedDefinition(CArchive& archive) {
  CComponent::Serialize(archive);
  const uint32_t version = GetClassVersion(&classCComponentDefinition);
  archive >> guid_;
  if (version > 2) archive >> name_ >> description_;
  if (version > 3) {
    archive >> loadedFrom_;
  } else {
    const int32_t count = component_archive_detail::ReadNonNegativeCount(archive);
    archive.CheckAvailable(static_cast<uint64_t>(count), 4);
    for (int32_t index = 0; index < count; ++index) archive >> loadedFrom_;
  }
  archive.ReadInt32AsInt64(loadTime_);
  if (version > 8) archive >> modified_;
  if (version > 4) {
    mirova::geometry::CPoint3d dropped;
    archive >> dropped;
  }
  insertionPoint_ = mirova::geometry::CPoint3d(0, 0, 0);
  if (version < 6) {
    instances_.clear();
    const int32_t count = component_archive_detail::ReadNonNegativeCount(archive);
    archive.CheckAvailable(static_cast<uint64_t>(count), 2);
    for (int32_t index = 0; index < count; ++index) {
      // Each instance joins its definition while it is read.
      CComponentInstance* instance = nullptr;
      archive >> instance;
    }
  }
  if (version > 1) {
    if (behavior_ == nullptr) behavior_ = new CComponentBehavior(this);
    behavior_->Serialize(archive);
  }
  if (version < 7) SetLayerField(nullptr);
  if (version > 7) archive >> kind_;
  if (version < 11 && kind_ == DefinitionKind::kComponent &&
      FindAttribute(EntityType::kAttributeNamed, kDefinitionDictionaryName) == nullptr)
    ApplyDefaultAttributes();
  if (version > 9) {
    if (thumbnail_ != nullptr) std::exchange(thumbnail_, nullptr)->Erase();
    CThumbnail* thumbnail = nullptr;
    archive >> thumbnail;
    // A thumbnail has one owner: one named a second time is damaged data.
    if (thumbnail != nullptr && archive.LastReadWasReference())
      archive.ThrowException(CArchiveException::genericException);
    thumbnail_ = thumbnail;
    if (thumbnail_ != nullptr) SetParent(thumbnail_, this);
  }
  if (thumbnail_ == nullptr) {
    thumbnail_ = new CThumbnail;
    SetParent(thumbnail_, this);
    thumbnail_->ResetCamera();
  }
}

CArchive& operator>>(CArchive& archive, CComponentDefinition*& definition) {
  definition = static_cast<CComponentDefinition*>(archive.ReadObject(&CComponentDefinition::classCComponentDefinition));
  return archive;
}

// --- definition list ------------------------------------------------------------

void CDefinitionList::WriteDefinitions(CArchive& archive, CComponent* root,
                                       const std::vector<CComponentDefinition*>& definitions) {
  archive << static_cast<int32_t>(definitions.size());
  if (definitions.empty()) return;
  const std::vector<CComponentDefinition*> ordered = root != nullptr ? SortForWrite(root, definitions) : definitions;
  for (CComponentDefinition* definition : ordered) archive.WriteObject(definition);
}

void CDefinitionList::Serialize(CArchive& archive) {
  if (archive.IsStoring()) {
    WriteDefinitions(archive, dynamic_cast<CComponent*>(GetParent()), definitions_);
    return;
  }
  const int32_t count = component_archive_detail::ReadNonNegativeCount(archive);
  archive.CheckAvailable(static_cast<uint64_t>(count), 2);
  definitions_.clear();
  for (int32_t index = 0; index < count; ++index) {
    CComponentDefinition* definition = nullptr;
    archive >> definition;
    // Old forms list the definitions after the instances that read them
    // first; one another list owns already stays there.
    if (definition == nullptr || Contains(definition) || definition->CEntity::GetParent() != nullptr) continue;
    definitions_.push_back(definition);
    SetParent(definition, this);
    definition->RegisterPersistentId();
  }
}
