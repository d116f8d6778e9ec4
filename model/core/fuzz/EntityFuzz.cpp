// Feeds damaged archive bytes to the entity reader: one CEntity reference is
// read under the version map of the generation the first byte picks (and,
// from the first byte too, a CEntity version no generation writes). Every
// input ends in an entity or an archive exception; what was read is checked,
// repaired, written again and erased, and nothing is left behind.
#include <algorithm>
#include <string>
#include <vector>

#include "common/geometry/point3d.h"
#include "common/geometry/transform.h"
#include "common/geometry/vector3d.h"
#include "common/serialization/file_generation.h"
#include "common/serialization/tests/archive_test_support.h"
#include "common/serialization/version_map.h"
#include "common/utils/mfc/exceptions.h"
#include "common/utils/typed_value.h"
#include "model/core/attribute.h"
#include "model/core/attribute_named.h"
#include "model/components/background_image.h"
#include "model/components/layer.h"
#include "model/components/thumbnail.h"
#include "model/components/layer_group.h"
#include "model/components/material.h"
#include "model/core/construction_geometry.h"
#include "model/core/drawing_element.h"
#include "model/core/entity.h"
#include "model/core/font_manager.h"
#include "model/core/layer_manager.h"
#include "model/core/line_style_manager.h"
#include "model/core/relationship.h"
#include "model/core/validity_check.h"
#include "model/styles/custom_line_style.h"
#include "model/styles/qd_font.h"
#include "testsupport/FuzzDriver.h"

using mirova::geometry::CPoint3d;
using mirova::geometry::CTransform;
using mirova::geometry::CVector3d;
using mirova::mfc::CArchive;
using mirova::mfc::CArchiveException;
using mirova::mfc::CMemFile;
using mirova::serialization::testing::Store;
using mirova::utils::CTypedValue;

namespace {

// The first byte of an input is an index into this table, taken modulo its length. Reordering or
// inserting entries therefore changes what stored inputs mean.
constexpr int32_t kGenerations[] = {3000,  4000,  5000,  6000,  7000,  8000,  13000, 14000,
                                    15000, 16000, 17000, 18000, 19000, 20000, 21000};
constexpr int kGenerationCount = sizeof kGenerations / sizeof kGenerations[0];

CEntity* EntityWithDictionaries() {
  auto* entity = new CEntity;
  auto* dictionary = new CAttributeNamed(u"Location Snapshot");
  dictionary->SetValue(u"text", CTypedValue("abc"));
  dictionary->SetValue(u"number", CTypedValue(2.5));
  dictionary->SetValue(u"list", CTypedValue(std::vector<CTypedValue>{CTypedValue(CPoint3d(1, 2, 3)),
                                                                     CTypedValue(CVector3d(0, 0, 1))}));
  dictionary->SetSystemFlag(1);
  auto* nested = new CAttributeNamed(u"Nested");
  nested->SetValue(u"Pelmar Earth Terrain", CTypedValue(7));
  dictionary->AddAttribute(nested);
  entity->AddAttribute(dictionary);
  entity->AddAttribute(new CAttribute);
  return entity;
}

// Offers the same "Shared" dictionary to two holders, "Inner" and the top one, so the stored form
// has to deal with one object reached by two paths.
CEntity* SharedDictionary() {
  auto* dictionary = new CAttributeNamed(u"parametric_attributes");
  auto* shared = new CAttributeNamed(u"Shared");
  shared->SetValue(u"k", CTypedValue(1));
  auto* inner = new CAttributeNamed(u"Inner");
  inner->AddAttribute(shared);
  dictionary->AddAttribute(inner);
  dictionary->AddAttribute(shared);
  return dictionary;
}

// The material and the tag are made here without an owner; EraseWithOrphans later collects both
// from the element.
CEntity* DrawingElementWithMaterialAndTag() {
  auto* element = new CDrawingElement;
  element->SetHidden(true);
  element->SetFlagBit3(true);
  element->SetFlagBit5(true);
  auto* material = new CMaterial;
  material->SetColor(mirova::utils::CColor(10, 20, 30, 255));
  element->SetMaterial(material);
  auto* tag = new CLayer;
  tag->SetName(u"Walls");
  element->SetLayer(tag);
  return element;
}

CEntity* Guide() {
  auto* guide = new CConstructionGeometry;
  guide->SetFlagBit2(false);
  return guide;
}

// The default tag is made first because the manager treats the front of its list as the default.
// "Walls" is then both the current tag and a folder's member, so the archive meets it from several
// places.
CEntity* TagManagerWithFolder() {
  auto* manager = new CLayerManager;
  manager->EnsureDefaultLayer();
  CLayer* walls = manager->CreateNamedLayer(u"Walls");
  manager->CreateNamedLayer(u"Roof");
  manager->SetCurrentLayer(walls);
  auto* folder = new CLayerGroup;
  folder->SetName(u"Outside");
  manager->AddFolderToRoot(folder, nullptr);
  folder->AddLayer(walls);
  return manager;
}

// Covers three shapes of relation: two different ends, the same entity at both ends, and an empty
// second end. The two plain entities get no owner here, so they are erased as orphans.
CEntity* RelationshipsWithASelfRelation() {
  auto* map = new CRelationshipMap;
  auto* host = new CEntity;
  auto* dependant = new CEntity;
  map->AddRelationship(new CRelationship(host, dependant));
  map->AddRelationship(new CRelationship(dependant, dependant));
  map->AddRelationship(new CRelationship(dependant, nullptr));
  return map;
}

CEntity* LineStyleManagerWithOwnStyle() {
  auto* manager = new CLineStyleManager;
  manager->CreateDefaultLineStyles();
  manager->AddStyle(new CCustomLineStyle(1, u"Mine", CLineWidth(2.0), CLineStipple(mirova::utils::mirova_ustring("3.0, -1.0")),
                                         0.5, mirova::utils::CColor(1, 2, 3, 255)));
  return manager;
}

// The two descriptions differ, so the pool makes two fonts; equal ones would have been shared.
CEntity* FontManagerWithFonts() {
  auto* manager = new CFontManager;
  manager->FindOrCreateFont(u"Arial", false, true, 12, 0, false, 1.0);
  manager->FindOrCreateFont(u"Tahoma", true, false, 10, 0, true, 2.5);
  return manager;
}

// One line per stored class: a fresh object that shows its stored form.
using SeedMaker = CEntity* (*)();
CEntity* BackgroundImage() {
  auto* image = new CBackgroundImage;
  image->SetOpacity(0.5);
  return image;
}

CEntity* Thumbnail() { return new CThumbnail; }

// MirovaFuzzSeeds calls each maker once per chosen generation and erases the result through
// EraseWithOrphans. A maker whose entity refers to further unowned objects needs a matching branch
// there, or they leak.
const SeedMaker kSeedMakers[] = {
    &EntityWithDictionaries,
    &SharedDictionary,
    &DrawingElementWithMaterialAndTag,
    &Guide,
    &TagManagerWithFolder,
    &RelationshipsWithASelfRelation,
    &LineStyleManagerWithOwnStyle,
    &FontManagerWithFonts,
    &BackgroundImage,
    &Thumbnail,
};

// A drawing element or a tag folder read alone refers to a material and tags
// that nothing else owns; a model's managers would.
void EraseWithOrphans(CEntity* entity) {
  // The orphans are gathered before the entity is erased, because its pointers to them cannot be
  // read afterwards.
  std::vector<CEntity*> orphans;
  if (entity->IsKindOf(&CDrawingElement::classCDrawingElement)) {
    auto* element = static_cast<CDrawingElement*>(entity);
    if (element->GetMaterial() != nullptr) {
      // Erased below, not with the element's last use.
      element->GetMaterial()->SetReadUnlisted(false);
      orphans.push_back(element->GetMaterial());
    }
    if (!element->HasNoLayer()) orphans.push_back(element->GetLayer());
  }
  if (entity->IsKindOf(&CLayerGroup::classCLayerGroup)) {
    std::vector<CLayer*> layers;
    static_cast<CLayerGroup*>(entity)->CollectLayers(layers);
    for (CLayer* layer : layers) {
      // The tag outlives the folder for a moment, so its link back to the folder is cut first.
      layer->SetFolder(nullptr);
      // An entity may be met more than once, and the search keeps it from being erased twice.
      if (std::find(orphans.begin(), orphans.end(), layer) == orphans.end()) orphans.push_back(layer);
    }
  }
  if (entity->IsKindOf(&CRelationshipMap::classCRelationshipMap)) {
    auto* map = static_cast<CRelationshipMap*>(entity);
    // Dropped relationships are no longer reached through the map's index, yet their ends may
    // still need erasing, so both groups are searched.
    std::vector<CRelationship*> relationships = map->GetDroppedRelationships();
    for (int index = 0; index < map->Count(); ++index)
      relationships.push_back(static_cast<CRelationship*>(map->GetAt(static_cast<unsigned>(index))));
    for (CRelationship* relationship : relationships) {
      for (CEntity* end : {relationship->GetFirst(), relationship->GetSecond()})
        // Relationships and maps among the ends are the map's own or the
        // ones it dropped, which go with it.
        if (end != nullptr && end->GetParent() == nullptr && !end->IsKindOf(&CRelationship::classCRelationship) &&
            !end->IsKindOf(&CRelationshipMap::classCRelationshipMap) &&
            std::find(orphans.begin(), orphans.end(), end) == orphans.end())
          orphans.push_back(end);
    }
  }
  entity->Erase();
  // An orphan that has a parent by now belongs to that parent and is left to it.
  for (CEntity* orphan : orphans)
    if (orphan->GetParent() == nullptr) orphan->Erase();
}

// Splits one byte into two choices. With 15 generations, selector 34 gives 34 % 15 = 4, generation
// 7000, and 34 / 15 % 6 = 2, so CEntity is read as version 2. Selector 4 gives the same generation
// with 0, which leaves the map's own CEntity entry alone. The map is a copy, so the generation's
// shared map is not altered.
void SetVersionMap(uint8_t selector) {
  auto* map = new CVersionMap(*CVersionMap::GetFormatMap(kGenerations[selector % kGenerationCount]));
  if (const int entityVersion = selector / kGenerationCount % 6) map->AddEntry("CEntity", entityVersion);
  SetCurrentVersionMap(map);
}

}  // namespace

// Stores each maker's entity under seven generations, which gives 70 seeds for the ten makers. A
// fresh entity is made for each one, since it is erased after storing.
std::vector<std::string> MirovaFuzzSeeds() {
  std::vector<std::string> seeds;
  for (SeedMaker make : kSeedMakers) {
    for (int index : {0, 3, 4, 8, 9, 10, 14}) {
      CEntity* entity = make();
      SetSaveFileVersion(kGenerations[index]);
      // The leading byte is the generation's index. It stays below 15, so SetVersionMap adds no
      // CEntity override and the seed is read under the generation it was written for.
      seeds.push_back(std::string(1, static_cast<char>(index)) +
                      Store([&](CArchive& archive) { archive.WriteObject(entity); }));
      // The save version is shared state; it goes back to the default before anything else is
      // stored.
      SetSaveFileVersion(kDefaultSaveFileVersion);
      EraseWithOrphans(entity);
    }
  }
  return seeds;
}

// Reads one entity, then puts it through both validity modes, a transform, a store and the final
// erase. An input without a first byte has no generation to pick and ends at once.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  SetVersionMap(data[0]);
  // The bytes are copied because the memory file wants a pointer it may write through, while the
  // input is const. An input of one byte gives an empty archive.
  std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  CEntity* entity = nullptr;
  try {
    CMemFile file(reinterpret_cast<uint8_t*>(bytes.data()), bytes.size(), 0);
    // Without this flag the archive's destructor would flush, which is not wanted while an
    // exception is passing through.
    CArchive archive(&file, CArchive::load | CArchive::bNoFlushOnDelete);
    archive >> entity;
  } catch (CArchiveException* e) {
    mirova::mfc::ExceptionGuard guard(e);
  }
  // The map is reset after a failed read too, so the next input does not start under this one's
  // versions.
  SetCurrentVersionMap(nullptr);
  // Null means that the read threw before giving an entity, or that the archive held a null
  // reference.
  if (entity == nullptr) return 0;

  for (int mode : {0, 1}) {
    // Each mode gets a new context, so the second pass does not take over results noted by the
    // first.
    ValidityContext context;
    entity->CheckValidity(mode, &context);
  }
  ValidityLog::Clear();
  entity->Transform(CTransform::Scaling(2, 2, 2));
  // Written under the generation the first byte picked. The stored bytes are dropped, as only the
  // run through the writer matters.
  SetSaveFileVersion(kGenerations[data[0] % kGenerationCount]);
  Store([&](CArchive& archive) { archive.WriteObject(entity); });
  SetSaveFileVersion(kDefaultSaveFileVersion);
  EraseWithOrphans(entity);
  return 0;
}
