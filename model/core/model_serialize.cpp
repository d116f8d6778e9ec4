// The classic model stream: the model's own items in a fixed order, each part
// of the model serialising itself in between.
#include <algorithm>
#include <ctime>
#include <memory>
#include <utility>
#include <vector>

#include "common/serialization/archive.h"
#include "common/serialization/dib.h"
#include "common/serialization/file_generation.h"
#include "common/serialization/model_header.h"
#include "common/serialization/version_info.h"
#include "common/serialization/version_map.h"
#include "common/utils/feature_switches.h"
#include "common/utils/mfc/exceptions.h"
#include "common/utils/notification_center.h"
#include "model/classification/schema.h"
#include "model/classification/schema_file.h"
#include "model/classification/schema_manager.h"
#include "model/classification/schema_zip_file.h"
#include "model/components/background_image.h"
#include "model/components/component.h"
#include "model/components/component_behavior.h"
#include "model/components/component_definition.h"
#include "model/components/definition_list.h"
#include "model/components/design_cs.h"
#include "model/components/material.h"
#include "model/components/material_manager.h"
#include "model/core/active_model.h"
#include "model/core/attribute_container.h"
#include "model/core/entity_type.h"
#include "model/core/font_manager.h"
#include "model/core/line_style_manager.h"
#include "model/core/pid_manager.h"
#include "model/core/undo_recording.h"
#include "model/core/vellomar_model.h"
#include "model/scenes/camera.h"
#include "model/scenes/options_manager.h"
#include "model/scenes/page_list.h"
#include "model/scenes/rendering_options.h"
#include "model/scenes/shadow_info.h"
#include "model/scenes/view_page.h"
#include "model/styles/dimension.h"
#include "model/styles/style_manager.h"
#include "model/styles/text.h"
#include "model/styles/watermark_manager.h"
#include "model/topology/curve_load_registry.h"
#include "model/topology/vertex.h"

using mirova::mfc::CArchive;
using mirova::mfc::CArchiveException;
using mirova::utils::mirova_ustring;

// Holds a name only while a model is being read or written. SerializeScope empties it at the end
// instead of restoring an earlier name, so a nested serialisation would leave the outer one
// without it.
mirova_ustring g_serializingArchiveName;

namespace {

constexpr const char16_t* kRoundTripPath = u"We should not see this in production code!";

// What a model read puts back on every way out, the exceptions included.
class LoadScope {
 public:
  // Each initialiser changes a setting and keeps what it was, so the members must stay declared in
  // this order. Page notices are touched only for a model without undo.
  LoadScope(CVellomarModel& model, bool hasUndo, bool noUndo)
      : model_(model),
        suspender_(hasUndo),
        noticesWereSuppressed_(std::exchange(model.entityNoticesSuppressed, true)),
        pagesSuppressed_(noUndo),
        pageNoticesWere_(noUndo ? SuppressPageNotifications(true) : false) {}
  ~LoadScope() {
    // A file's class versions must not outlive its read.
    if (installedMap) SetCurrentVersionMap(nullptr);
    if (pagesSuppressed_) SuppressPageNotifications(pageNoticesWere_);
    model_.entityNoticesSuppressed = noticesWereSuppressed_;
  }
  LoadScope(const LoadScope&) = delete;
  LoadScope& operator=(const LoadScope&) = delete;

  // Set only once the map is installed; the returns before that point leave the current map as it
  // was.
  bool installedMap = false;

 private:
  CVellomarModel& model_;
  UndoRecordingSuspender suspender_;
  bool noticesWereSuppressed_;
  bool pagesSuppressed_;
  bool pageNoticesWere_;
};

// Empties the archive name and restores the previously active model.
class SerializeScope {
 public:
  // The active model is switched for the whole read or write, since the parts serialised in
  // between may ask for it.
  SerializeScope(CVellomarModel* model, const CArchive& archive) : active_(model) {
    g_serializingArchiveName = archive.GetFileName();
  }
  ~SerializeScope() { g_serializingArchiveName.clear(); }
  SerializeScope(const SerializeScope&) = delete;
  SerializeScope& operator=(const SerializeScope&) = delete;

 private:
  ActiveModelScope active_;
};

// A negative count can only come from a damaged stream and ends the read. Zero is valid and makes
// the callers' loops read nothing.
int32_t ReadCount(CArchive& archive) {
  int32_t count = 0;
  archive >> count;
  if (count < 0) archive.ThrowException(CArchiveException::genericException);
  return count;
}

// Reads whole 32-bit values only, so bytes must be a multiple of four; with 10 it would pass over
// 8.
void Skip(CArchive& archive, int bytes) {
  for (; bytes >= 4; bytes -= 4) {
    int32_t ignored = 0;
    archive >> ignored;
  }
}

// An object the model owns from now on: a second mention of an earlier
// object would give two owners one object.
template <class T>
T* ReadOwnedObject(CArchive& archive, const mirova::mfc::CRuntimeClass* classRecord) {
  // Null is a valid result and is not treated as a second mention, so callers must test for it.
  mirova::mfc::CObject* object = archive.ReadObject(classRecord);
  if (object != nullptr && archive.LastReadWasReference()) archive.ThrowException(CArchiveException::genericException);
  return static_cast<T*>(object);
}

CDib* ReadOwnedDib(CArchive& archive) {
  mirova::mfc::CObject* object = archive.ReadObject(&CDib::classCDib);
  if (object != nullptr && archive.LastReadWasReference()) archive.ThrowException(CArchiveException::genericException);
  return static_cast<CDib*>(object);
}

// A bitmap read from the stream that holds no image goes once the archive
// closes, since later records may still name it.
CDib* KeepValidDib(CArchive& archive, CDib* dib) {
  if (dib == nullptr || dib->IsValid()) return dib;
  archive.DeleteOnClose(dib);
  return nullptr;
}

}  // namespace

void CVellomarModel::Serialize(CArchive& archive) {
  // Writing needs a generation, so a plain store is refused. A read ignores the generation handed
  // on below, since the file states its own versions.
  if (archive.IsStoring()) throw CArchiveException(CArchiveException::genericException);
  Serialize(archive, kDefaultSaveFileVersion);
}

void CVellomarModel::Serialize(CArchive& archive, int32_t generation) {
  // Set before anything is read: Load replaces it when it turns a file away, but an exception
  // leaves it standing, so the status means something only when the call returns normally.
  loadStatus = kLoadRead;
  SerializeScope scope(this, archive);
  if (archive.IsStoring()) {
    Store(archive, generation);
  } else {
    Load(archive);
  }
}

void CVellomarModel::Store(CArchive& archive, int32_t generation) {
  // A code that names no generation would write a stream its own version map
  // contradicts.
  if (generation < kNewestFileGeneration && !IsFileGeneration(generation))
    throw CArchiveException(CArchiveException::genericException, archive.GetFileName());
  // The save version is shared state that other parts consult; the destructor puts the default
  // back even when a part throws in mid-write.
  struct GenerationScope {
    explicit GenerationScope(int32_t code) { SetSaveFileVersion(code); }
    ~GenerationScope() { SetSaveFileVersion(kDefaultSaveFileVersion); }
  } generationScope(generation);
  const int32_t g = generation;

  archive << mirova_ustring(kModelHeader);
  *versionInfo_ = CVersionInfo(g);
  versionInfo_->Serialize(archive);
  // Created at the first save and kept from then on, so later saves carry the same identifier.
  if (guid_.IsNull()) guid_.Create();
  archive << guid_;
  // With the switch on, the path and the time are constants, so two saves of one model do not
  // differ in these fields.
  if (FeatureSwitches::IsEnabled("VFFRoundTripTest")) {
    archive << mirova_ustring(kRoundTripPath) << int32_t{0};
  } else {
    archive << filePath << static_cast<int32_t>(std::time(nullptr));
  }
  // Codes above the newest known generation pass the test at the top and are written with the
  // newest map.
  archive.WriteObject(CVersionMap::GetFormatMap(std::min(g, kNewestFileGeneration)));
  // Load skips these eight bytes, and the four that follow from generation 6 on, without looking
  // at them; they must stay for the later fields to line up.
  archive << int32_t{1} << int32_t{1200};
  if (IsVersionAtLeast6(g)) archive << int32_t{0};
  // The eight bytes are written even without an id manager, as 0, because a reader expects them
  // from the version alone.
  if (IsVersionAtLeast17(g)) archive << static_cast<int64_t>(pidManager_ != nullptr ? pidManager_->GetNextId() : 0);
  archive.WriteObject(thumbnail_);
  archive << static_cast<uint8_t>(thumbnailFlag_ ? 1 : 0);
  // The stream has no way to say that the behavior is missing, so an empty one is made if need be.
  if (behavior_ == nullptr) behavior_ = new CComponentBehavior(nullptr);
  behavior_->Serialize(archive);
  archive << GetDescription();
  // From generation 7 the options come here; older streams carry them after the design axes.
  // Exactly one of the two places is used in a save.
  if (IsVersionAtLeast7(g)) {
    optionsManager_->Serialize(archive);
    UpdateModelFlags();
    archive.WriteObject(attributes_);
    archive.WriteObject(secondThumbnail_);
  }
  if (IsVersionAtLeast4(g)) {
    archive.WriteObject(camera_);
  } else {
    camera_->WriteInline(archive);
  }
  // The rendering options carry the shadow switch in the file. It is copied in before they are
  // written, and Load copies it back into the shadow settings.
  renderingOptions_->SetDisplayShadows(shadowInfo_->GetDisplayShadows());
  renderingOptions_->Serialize(archive);
  // An empty list of loose vertices: Load reads a count here and that many vertices after it.
  archive << int32_t{0};
  if (IsVersionAtLeast6(g)) archive << int32_t{validated ? 1 : 0};
  rootComponent_->Serialize(archive);
  shadowInfo_->Serialize(archive);
  if (IsVersionAtLeast4(g)) {
    pageList_->Serialize(archive);
  } else {
    // Before generation 4 the scenes are a bare count followed by the pages, which Load reads in
    // its branch for files without a scene list record.
    archive << static_cast<int32_t>(pageList_->Count());
    for (int index = 0; index < pageList_->Count(); ++index) archive.WriteObject(pageList_->GetPage(index));
  }
  designAxes_->Serialize(archive);
  // Sixteen zeros make the 64 bytes that Load skips after the design axes.
  for (int index = 0; index < 16; ++index) archive << int32_t{0};
  if (!IsVersionAtLeast7(g)) optionsManager_->Serialize(archive);
  dimensionStyle_->Serialize(archive);
  textStyle_->Serialize(archive);
  fontManager_->Serialize(archive);
  if (IsVersionAtLeast19(g)) lineStyleManager_->Serialize(archive);
  if (IsVersionAtLeast6(g)) {
    archive.WriteObject(backgroundImage_);
    styleManager_->Serialize(archive);
    watermarkManager_->Serialize(archive);
  }
  if (IsVersionAtLeast7(g)) archive << photoImageMode << static_cast<uint8_t>(mipmapping_ ? 1 : 0);
  if (IsVersionAtLeast14(g)) {
    std::vector<CSchema*> schemas;
    if (schemaManager_ != nullptr) schemaManager_->CollectActiveSchemas(schemas);
    // Filtered before the size is written, so the count matches the packages that follow. A schema
    // that is disabled or has no package is not saved.
    std::erase_if(schemas, [](const CSchema* schema) { return !schema->IsEnabled() || schema->GetZipFile() == nullptr; });
    archive << static_cast<int32_t>(schemas.size());
    for (const CSchema* schema : schemas) archive.WriteObject(schema->GetZipFile());
  }
  if (IsVersionAtLeast18(g)) archive << nextSectionPlaneNumber;
}

// The order of reads must mirror the file exactly, so even a part that is no longer wanted is read
// and dropped. Two versions steer it: n is the program version that wrote the file, s the version
// of the model class taken from the file's map.
void CVellomarModel::Load(CArchive& archive) {
  LoadScope loadScope(*this, undoManager_ != nullptr, noUndo_);

  mirova_ustring header;
  archive >> header;
  if (!IsModelHeader(header)) {
    loadStatus = kLoadNotAModel;
    return;
  }
  versionInfo_->Serialize(archive);
  // A file from a later major version is turned away here, before any of the model's contents are
  // replaced.
  if (versionInfo_->GetMajor() > CVersionInfo::kRunningMajor) {
    loadStatus = kLoadNewerProgram;
    return;
  }
  SetFileVersionInfo(*versionInfo_);
  const uint32_t n = versionInfo_->GetVersionNumber();
  if (n >= 1046) archive >> guid_ >> filePath;
  int32_t writtenAt = 0;
  archive >> writtenAt;

  CVersionMap* map = nullptr;
  // The map is itself the first versioned object; for files too old to carry one, an empty map
  // stands in.
  if (n >= 1022) {
    mirova::mfc::CObject* object = archive.ReadObject(&CVersionMap::classCVersionMap);
    if (object != nullptr && archive.LastReadWasReference()) archive.ThrowException(CArchiveException::genericException);
    map = static_cast<CVersionMap*>(object);
  }
  if (map == nullptr) map = new CVersionMap;
  if (IsVersionMapNewer(map)) {
    // Not installed yet, so it has to be deleted by hand on this way out.
    delete map;
    loadStatus = kLoadNewerProgram;
    return;
  }
  SetCurrentVersionMap(map);
  loadScope.installedMap = true;
  // Can be asked only now, because the answer comes from the map just installed.
  const uint32_t s = GetClassVersion(&classCVellomarModel);

  if (s >= 7) Skip(archive, 8);
  if (s >= 18) Skip(archive, 4);
  if (pidManager_ != nullptr) {
    if (s >= 26) {
      int64_t next = 0;
      archive >> next;
      pidManager_->SetNextId(static_cast<uint64_t>(next));
      // Line styles are stored from version 29 on, so files of versions 26 to 28 also ask for a
      // pass over those. Still older files hold no next id and have all ids assigned anew.
      pidManager_->RequestPass(s <= 28 ? CPIDManager::kLineStyles | CPIDManager::kFillIn : CPIDManager::kFillIn, 0);
    } else {
      pidManager_->RequestPass(CPIDManager::kReassignAll | CPIDManager::kFillIn, 0);
    }
  } else if (s >= 26) {
    // The stored id has no taker, but its eight bytes must be passed over.
    Skip(archive, 8);
  }
  if (s >= 4) {
    SetThumbnail(KeepValidDib(archive, ReadOwnedDib(archive)));
    uint8_t flag = 0;
    archive >> flag;
    thumbnailFlag_ = flag != 0;
  }
  if (n >= 1055) behavior_->Serialize(archive);
  // Kept aside until the attribute container has been replaced, so that SetDescription works on
  // the model with its new container.
  mirova_ustring description;
  if (n >= 1059) archive >> description;
  if (s >= 21) {
    optionsManager_->Serialize(archive);
    // The new container is read completely before the old one is erased, so an exception during
    // the read leaves the model with its old attributes.
    CAttributeContainer* attributes = ReadOwnedObject<CAttributeContainer>(archive, &CAttributeContainer::classCAttributeContainer);
    if (attributes_ != nullptr) attributes_->Erase();
    attributes_ = attributes;
  } else if (attributes_ != nullptr) {
    // A file without model attributes still replaces the model, so the earlier ones must not
    // remain.
    std::exchange(attributes_, nullptr)->Erase();
  }
  if (!description.empty()) SetDescription(description);
  SetSecondThumbnail(s >= 21 ? ReadOwnedDib(archive) : nullptr);
  camera_->ReadFromArchive(archive, s <= 10);
  if (n >= 1023) renderingOptions_->Serialize(archive);
  for (int32_t count = ReadCount(archive); count > 0; --count) {
    CVertex* vertex = nullptr;
    ReadVertexRef(archive, vertex);
    // Loose vertices belong to nothing, yet later records may refer to them, so they live until
    // the archive closes. A repeated mention is not queued again, as that would delete one vertex
    // twice.
    if (vertex != nullptr && !archive.LastReadWasReference()) archive.DeleteOnClose(vertex);
  }

  bool sceneListRead = false;
  // The oldest files list the elements directly instead of storing a root component, so they skip
  // the flag, shadow and scene records as well.
  if (s == 0) {
    for (int32_t count = ReadCount(archive); count > 0; --count) {
      if (auto* element = ReadOwnedObject<CDrawingElement>(archive, &CDrawingElement::classCDrawingElement)) rootComponent_->AddEntity(element);
    }
  } else {
    if (s >= 17) {
      int32_t flag = 0;
      archive >> flag;
      validated = flag != 0;
    } else {
      validated = false;
    }
    // Records left by an earlier read would otherwise be resolved together with those of this one.
    CurveLoadRegistry::GetRecords().DeleteAll();
    try {
      rootComponent_->Serialize(archive);
    } catch (...) {
      // The records name what the failed read leaves behind.
      CurveLoadRegistry::GetRecords().DeleteAll();
      throw;
    }
    // Waits until the whole root has been read, since the records may name entities that appear
    // later in the stream.
    CurveLoadRegistry::Resolve(true);
    if (s >= 2) {
      shadowInfo_->Serialize(archive);
      shadowInfo_->SetDisplayShadowsQuiet(renderingOptions_->GetDisplayShadows());
    }
    if (s >= 12) {
      pageList_->Serialize(archive);
      sceneListRead = true;
    }
  }
  // Covers files whose scenes are a plain count and pages. These do not say which scene was
  // selected, so none is.
  if (!sceneListRead && n >= 1043) {
    for (int32_t count = ReadCount(archive); count > 0; --count) {
      if (auto* page = ReadOwnedObject<CViewPage>(archive, &CViewPage::classCViewPage)) pageList_->InsertPage(page, -1);
    }
    pageList_->SetSelectedPage(nullptr);
  }
  // These strings are read only to move past them.
  if (n >= 1047 && s < 6) {
    for (int32_t count = ReadCount(archive); count > 0; --count) {
      mirova_ustring dropped;
      archive >> dropped;
    }
  }
  if (n >= 1054 && s < 3) ReadOldMaterials(archive);
  if (n >= 1154) designAxes_->Serialize(archive);
  if (n >= 1199) Skip(archive, 64);
  if (s >= 5 && s <= 20) optionsManager_->Serialize(archive);
  if (s >= 8) {
    dimensionStyle_->Serialize(archive);
    // Dimensions of files before dimensions had styles take the model's.
    if (GetClassVersion(&CDimension::classCDimension) == 0) ApplyDimensionStyleToAll();
  }
  if (s >= 9) {
    if (s >= 10) textStyle_->Serialize(archive);
    fontManager_->Serialize(archive);
    if (s >= 29) lineStyleManager_->Serialize(archive);
    // Among the versions that get here, 9 to 12 and 14 store no background image; reading one from
    // them would put the rest of the stream out of step.
    if (s >= 29 || s == 13 || s >= 15) {
      CBackgroundImage* image = ReadOwnedObject<CBackgroundImage>(archive, &CBackgroundImage::classCBackgroundImage);
      if (image != nullptr) {
        if (backgroundImage_ != nullptr) std::exchange(backgroundImage_, nullptr)->DropReference();
        backgroundImage_ = image;
        // The model takes a reference of its own, matching the DropReference made when the image
        // is replaced.
        image->AddReference();
        image->ApplyToCamera(*camera_);
      }
    }
  }
  // A file may carry a text style without fonts, or none at all: texts need one.
  EnsureTextStyleFont();
  if (s >= 14) {
    {
      // The inner block ends the silence as soon as the styles are read, so the watermarks below
      // are read with notices working again.
      std::unique_ptr<CNotificationCenter::ScopedDisable> quiet;
      if (noUndo_) quiet = std::make_unique<CNotificationCenter::ScopedDisable>();
      styleManager_->Serialize(archive);
    }
    if (s >= 16) {
      // The watermark notices of this read are no change of the working style.
      const bool changed = styleManager_->IsActiveChanged();
      watermarkManager_->Serialize(archive);
      styleManager_->SetActiveChanged(changed);
    }
  }
  if (s >= 20) {
    archive >> photoImageMode;
    if (s >= 22) {
      uint8_t flag = 0;
      archive >> flag;
      mipmapping_ = flag != 0;
    } else {
      // Version 20 has the mode but no mipmapping flag and gets false; 21 has no flag either but
      // gets true; from 22 the flag is stored.
      mipmapping_ = s == 21;
    }
  } else if (s >= 14) {
    photoImageMode = 0;
    if (s == 19) {
      uint8_t flag = 0;
      archive >> flag;
      // Version 19 held a flag instead of a mode: set becomes mode 0, clear becomes mode 2.
      // Versions 14 to 18 have neither and keep 0.
      photoImageMode = flag != 0 ? 0 : 2;
    }
    mipmapping_ = false;
  } else {
    // Files before version 14 hold no styles, so the manager starts from the model's own settings.
    // A model without undo goes without this step.
    if (!noUndo_) styleManager_->InitFromModel();
    photoImageMode = 0;
    mipmapping_ = false;
  }
  if (s == 23) {
    for (int32_t count = ReadCount(archive); count > 0; --count) {
      // Version 23 stored schemas in a form that is not kept; each object is read to stay in step
      // and deleted at once.
      delete ReadOwnedObject<CSchemaFile>(archive, &CSchemaFile::classCSchemaFile);
    }
  } else if (s >= 24) {
    for (int32_t count = ReadCount(archive); count > 0; --count) {
      CSchemaZipFile* package = ReadOwnedObject<CSchemaZipFile>(archive, &CSchemaZipFile::classCSchemaZipFile);
      if (package == nullptr) continue;
      // The schema takes the package, also when it fails.
      if (CSchema* schema = CSchema::CreateFromZipFile(package)) schemaManager_->AddSchema(schema);
    }
  }
  if (s >= 28) {
    int32_t stored = 0;
    archive >> stored;
    // The number only goes up: a model already at 5 that reads a stored 3 stays at 5, so numbers
    // handed out are not used again.
    nextSectionPlaneNumber = std::max(nextSectionPlaneNumber, stored);
  }
  FinishClassicLoad(archive, s);
}

// Steps that need the whole model in place. Those that depend on the file's versions come before
// the version map is dropped, and the archive is still open for bitmaps to be handed to it.
void CVellomarModel::FinishClassicLoad(CArchive& archive, uint32_t s) {
  if (secondThumbnail_ != nullptr && !secondThumbnail_->IsValid()) {
    // Left to the archive and not deleted here, because the archive may still refer to the object.
    archive.DeleteOnClose(secondThumbnail_);
    secondThumbnail_ = nullptr;
  }
  RefreshPhotoMatchImages();
  if (pidManager_ != nullptr) pidManager_->FinishLoad();
  if (s < 28 && !noUndo_) NumberSectionPlanes(rootComponent_, nextSectionPlaneNumber);
  if (ViewPageClassVersionBelow13()) CollectSceneHiddenObjects();
  // Comes after the photos have been refreshed, so bitmaps just reloaded from disk take part in
  // the sharing as well.
  ShareIdenticalImages();
  DropStaleStyleDrawingObjects();
  SetCurrentVersionMap(nullptr);
  // Old archives keep a component's contents in a frame of their own.
  if (rootComponent_ != nullptr) rootComponent_->TransformEntities();
  lastArcRadius = rootComponent_ != nullptr ? rootComponent_->GetLastArcRadius() : 0.0;
  EnsureGeoReferenceKeys();
  // A check made by another major version does not count for this one, so the model is marked as
  // not validated.
  if (versionInfo_->GetMajor() != CVersionInfo::kRunningMajor) validated = false;
}

// Goes through the root and the whole definition list, including definitions that are placed
// nowhere.
void CVellomarModel::ApplyDimensionStyleToAll() {
  auto applyIn = [this](CComponent* component) {
    if (component == nullptr) return;
    // Dimensions are gathered first and styled afterwards, so the element list is not being walked
    // while they change.
    std::vector<CDimension*> dimensions;
    component->GetEntityList().ForEach([&](CDrawingElement* element) {
      const int type = element != nullptr ? element->GetType() : -1;
      if (type == EntityType::kDimension || type == EntityType::kDimensionLinear || type == EntityType::kDimensionRadial)
        dimensions.push_back(static_cast<CDimension*>(element));
    });
    for (CDimension* dimension : dimensions) dimension->ApplyStyle(dimensionStyle_);
  };
  applyIn(rootComponent_);
  const CDefinitionList* definitions = rootComponent_ != nullptr ? rootComponent_->GetDefinitionList() : nullptr;
  for (int index = 0; definitions != nullptr && index < definitions->Count(); ++index)
    applyIn(definitions->GetDefinition(index));
}

void CVellomarModel::ReadOldMaterials(CArchive& archive) {
  // A temporary manager takes the old list, and both ways out of this method erase it, the
  // exception included.
  auto* old = new CMaterialManager;
  try {
    old->Serialize(archive);
  } catch (...) {
    old->Erase();
    throw;
  }
  CMaterialManager* materials = rootComponent_->GetMaterialManager();
  std::vector<CMaterial*> moved;
  // A copy is needed because removing materials from the manager shifts the indices of the rest.
  for (int index = 0; index < old->Count(); ++index) moved.push_back(old->GetAt(index));
  // Taken out before the temporary manager is erased, so that its end does not reach materials
  // that now belong to the root.
  for (CMaterial* material : moved) old->Remove(material);
  if (materials != nullptr) {
    for (CMaterial* material : moved) materials->AddMaterial(material);
  } else {
    // Without a manager to take them, the materials have no owner left and are erased here.
    for (CMaterial* material : moved) material->Erase();
  }
  old->Erase();
}

mirova::mfc::CArchive& operator>>(mirova::mfc::CArchive& archive, CVellomarModel*& model) {
  model = static_cast<CVellomarModel*>(archive.ReadObject(&CVellomarModel::classCVellomarModel));
  return archive;
}
