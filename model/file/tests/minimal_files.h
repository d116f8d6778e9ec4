// Small zip-based model files written by our own tagged writer, each with
// one thing cut from its body that a model otherwise supplies itself (the
// default tag, a manager's list, the next-id record), or with ids a damaged
// file may bring. The kept parts are numbered from 1, geometry first, so that
// the file's ids are the ones a new model gives its own parts.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "common/geometry/point3d.h"
#include "common/utils/mfc/mem_file.h"
#include "model/components/component.h"
#include "model/components/component_definition.h"
#include "model/components/construction_point.h"
#include "model/components/definition_list.h"
#include "model/components/layer.h"
#include "model/components/material.h"
#include "model/components/material_manager.h"
#include "model/core/entity_type.h"
#include "model/core/layer_manager.h"
#include "model/core/pid_manager.h"
#include "model/core/vellomar_model.h"
#include "model/file/model_body.h"
#include "model/file/model_file_loader.h"
#include "model/file/qdx_tagged_archive_writer.h"
#include "model/file/qdx_tags.h"
#include "model/scenes/page_list.h"
#include "model/scenes/view_page.h"
#include "model/styles/style_manager.h"
#include "model/topology/face.h"
#include "model/topology/tests/TopologyFixtures.h"

namespace filetest {

// --- cutting records out of a written body -----------------------------------------

struct TaggedRecord {
  uint16_t tag;
  size_t begin;    // the tag
  size_t payload;  // after the size
  size_t end;
};

// The records one after another in [from, to); empty when they do not fit.
inline std::vector<TaggedRecord> RecordsIn(const std::string& bytes, size_t from, size_t to) {
  std::vector<TaggedRecord> records;
  while (from + 6 <= to) {
    uint16_t tag = 0;
    uint32_t size = 0;
    std::memcpy(&tag, bytes.data() + from, 2);
    std::memcpy(&size, bytes.data() + from + 2, 4);
    if (size > to - from - 6) return {};
    records.push_back(TaggedRecord{tag, from, from + 6, from + 6 + size});
    from += 6 + size;
  }
  return records;
}

// Removes the records with `tag` (those holding `marker`, or all) from the
// container that `path` reaches from the body's top, taking the first record
// of each tag on the way, and mends the sizes of the containers around them.
// Answers how many went.
inline int CutRecords(std::string& body, const std::vector<uint16_t>& path, uint16_t tag,
                      const std::string& marker = {}) {
  std::vector<size_t> sizeFields;
  size_t from = 0;
  size_t to = body.size();
  for (const uint16_t step : path) {
    bool found = false;
    for (const TaggedRecord& record : RecordsIn(body, from, to)) {
      if (record.tag != step) continue;
      sizeFields.push_back(record.begin + 2);
      from = record.payload;
      to = record.end;
      found = true;
      break;
    }
    if (!found) return 0;
  }
  int cut = 0;
  const std::vector<TaggedRecord> records = RecordsIn(body, from, to);
  for (auto at = records.rbegin(); at != records.rend(); ++at) {
    if (at->tag != tag) continue;
    if (!marker.empty() && body.substr(at->begin, at->end - at->begin).find(marker) == std::string::npos) continue;
    const size_t length = at->end - at->begin;
    body.erase(at->begin, length);
    for (const size_t field : sizeFields) {
      uint32_t size = 0;
      std::memcpy(&size, body.data() + field, 4);
      size -= static_cast<uint32_t>(length);
      std::memcpy(body.data() + field, &size, 4);
    }
    ++cut;
  }
  return cut;
}

// Every occurrence of one id's bytes replaced by another's of the same
// length; for the classic form, which keeps ids only where their entities are.
inline int ReplaceIdBytes(std::string& bytes, uint64_t from, uint64_t to, size_t length) {
  const std::string a(reinterpret_cast<const char*>(&from), length);
  const std::string b(reinterpret_cast<const char*>(&to), length);
  int replaced = 0;
  for (size_t at = bytes.find(a); at != std::string::npos; at = bytes.find(a, at + length)) {
    bytes.replace(at, length, b);
    ++replaced;
  }
  return replaced;
}

// The model saved in the zip-based form, its body edited before it is
// stored; empty when the save or the edit fails. The body's external parts
// (tag colours, pictures) are in the zip already, also those of cut records.
template <class Edit>
std::string FileWithEditedBody(CVellomarModel& model, Edit&& edit) {
  mirova::mfc::CMemFile file(1024);
  bool edited = false;
  if (!WriteVffContainer(file, [&](QdxTaggedArchiveWriter& writer) {
        WriteModelBody(model, writer);
        const std::vector<uint8_t> written = writer.TakeOutput();
        std::string body(written.begin(), written.end());
        edited = edit(body);
        writer.WriteBytes(body.data(), body.size());
      }) ||
      !edited)
    return {};
  std::string bytes(file.GetLength(), '\0');
  file.Seek(0, mirova::mfc::CFile::begin);
  file.Read(bytes.data(), static_cast<uint32_t>(bytes.size()));
  return bytes;
}

// The model's bytes in the zip-based form; empty when it does not save.
inline std::string ZipFileOf(CVellomarModel& model) {
  mirova::mfc::CMemFile file(1024);
  if (model.SaveVffFile(21000, file) != 0) return {};
  std::string bytes(file.GetLength(), '\0');
  file.Seek(0, mirova::mfc::CFile::begin);
  file.Read(bytes.data(), static_cast<uint32_t>(bytes.size()));
  return bytes;
}

// The model's bytes in the classic form of the code; empty when it does not save.
inline std::string ClassicFileOf(CVellomarModel& model, int32_t code = 20000) {
  mirova::mfc::CMemFile file(1024);
  if (model.SaveClassicFormat(code, file) != 0) return {};
  std::string bytes(file.GetLength(), '\0');
  file.Seek(0, mirova::mfc::CFile::begin);
  file.Read(bytes.data(), static_cast<uint32_t>(bytes.size()));
  return bytes;
}

// The entity's own-id record for one id replaced by one for another of the
// same length: references to the id stay as they were.
inline int ReplaceOwnIdRecord(std::string& body, uint64_t from, uint64_t to, size_t length) {
  const auto record = [&](uint64_t id) {
    std::string bytes(6, '\0');
    const uint16_t tag = QdxTag::EntityPID;
    const uint32_t size = static_cast<uint32_t>(length);
    std::memcpy(bytes.data(), &tag, 2);
    std::memcpy(bytes.data() + 2, &size, 4);
    return bytes + std::string(reinterpret_cast<const char*>(&id), length);
  };
  const std::string a = record(from);
  const std::string b = record(to);
  int replaced = 0;
  for (size_t at = body.find(a); at != std::string::npos; at = body.find(a, at + a.size())) {
    body.replace(at, a.size(), b);
    ++replaced;
  }
  return replaced;
}

// --- the small model ---------------------------------------------------------------

// Two ids of five bytes each that no other field of the small model holds.
inline constexpr uint64_t kFirstTwinId = 0x5A5A5A5A5AULL;
inline constexpr uint64_t kSecondTwinId = 0x3C3C3C3C3CULL;
inline constexpr uint64_t kHighId = (uint64_t{1} << 31) + 7;

// A square on the default tag, an unplaced definition with a square, two
// unused materials, an unused tag, a scene and two guide points.
struct SmallModel {
  SmallModel() {
    CComponent* root = model.GetRootComponent();
    Square(root, 0);
    definition = CComponentDefinition::CreateNamed(u"Spare", 0);
    root->GetDefinitionList()->Add(definition);
    Square(definition, 5);
    for (CMaterial** made : {&paint, &stain}) {
      *made = new CMaterial;
      (*made)->SetName(made == &paint ? u"Paint" : u"Stain");
      root->GetMaterialManager()->AddMaterial(*made);
    }
    walls = root->GetLayerManager()->CreateNamedLayer(u"Walls");
    model.GetPageList()->InsertPage(new CViewPage(u"Front"), -1);
    first = new CConstructionPoint(mirova::geometry::CPoint3d(1, 2, 3));
    second = new CConstructionPoint(mirova::geometry::CPoint3d(4, 5, 6));
    root->Add(first);
    root->Add(second);
    NumberGeometryFirst();
  }

  void Square(CComponent* holder, double offset) {
    CFace* face = parts.Face({parts.Vertex(offset, 0), parts.Vertex(offset + 1, 0), parts.Vertex(offset + 1, 1),
                              parts.Vertex(offset, 1)});
    for (size_t index = parts.edges.size() - 4; index < parts.edges.size(); ++index) holder->Add(parts.edges[index]);
    holder->Add(face);
  }

  // Ids from 1: the elements, vertices and curves, then the model's own parts.
  void NumberGeometryFirst() {
    CPIDManager* ids = model.GetPIDManager();
    std::vector<CEntity*> carriers = ids->CollectIdCarriers();
    std::stable_partition(carriers.begin(), carriers.end(), [](CEntity* entity) {
      const int type = entity->GetType();
      return type == EntityType::kEdge || type == EntityType::kFace || type == EntityType::kVertex ||
             type == EntityType::kConstructionPoint;
    });
    uint64_t next = 1;
    for (CEntity* entity : carriers) entity->SetPersistentId(next++);
    ids->SetNextId(next);
  }

  topologytest::Topology parts;
  CVellomarModel model{true};
  CComponentDefinition* definition = nullptr;
  CMaterial *paint = nullptr, *stain = nullptr;
  CLayer* walls = nullptr;
  CConstructionPoint *first = nullptr, *second = nullptr;
};

// What a minimal file leaves out or brings.
enum class MinimalCut {
  kDefaultTag,
  kTagList,
  kDefaultStyle,
  kStyleList,
  kMaterialList,
  kSceneList,
  kDefinitionList,
  kNextIdRecord,
  kTwoEntitiesOneId,
  kIdAbove2To31,
};

struct MinimalFile {
  const char* name;
  MinimalCut cut;
};

inline const std::vector<MinimalFile>& MinimalFileKinds() {
  static const std::vector<MinimalFile> kinds = {
      {"no default tag", MinimalCut::kDefaultTag},
      {"no tag list", MinimalCut::kTagList},
      {"no default style", MinimalCut::kDefaultStyle},
      {"no style list", MinimalCut::kStyleList},
      {"no material list", MinimalCut::kMaterialList},
      {"no scene list", MinimalCut::kSceneList},
      {"no definition list", MinimalCut::kDefinitionList},
      {"no next id record", MinimalCut::kNextIdRecord},
      {"two entities under one id", MinimalCut::kTwoEntitiesOneId},
      {"an id above 2^31", MinimalCut::kIdAbove2To31},
  };
  return kinds;
}

// The small model as the cut wants it before writing: the twin ids and the
// high id (the writer refuses a repeated id), and another tag current when
// the default tag goes.
inline void PrepareIds(SmallModel& small, MinimalCut cut) {
  if (cut == MinimalCut::kTwoEntitiesOneId) {
    small.paint->SetPersistentId(kFirstTwinId);
    small.stain->SetPersistentId(kSecondTwinId);
    small.model.GetPIDManager()->SetNextId(kFirstTwinId + 1);
  } else if (cut == MinimalCut::kIdAbove2To31) {
    small.first->SetPersistentId(kHighId);
    small.model.GetPIDManager()->SetNextId(kHighId + 1);
  } else if (cut == MinimalCut::kDefaultTag) {
    small.model.GetRootComponent()->GetLayerManager()->SetCurrentLayer(small.walls);
  }
}

// Makes the cut in a written body of the small model; false when it found
// nothing to cut.
inline bool MakeCut(SmallModel& small, MinimalCut cut, std::string& body) {
  const uint16_t top = QdxTag::VellomarModel;
  switch (cut) {
    case MinimalCut::kDefaultTag: {
      const std::string name = small.model.GetRootComponent()->GetLayerManager()->GetDefaultLayer()->GetName().ToUtf8();
      return CutRecords(body, {top, QdxTag::VellomarModelLayers, QdxTag::LayerManager, QdxTag::LayerManagerLayers},
                        QdxTag::Layer, name) == 1;
    }
    case MinimalCut::kTagList: return CutRecords(body, {top}, QdxTag::VellomarModelLayers) == 1;
    case MinimalCut::kDefaultStyle: {
      // The style a new model makes, and the manager's choice of it.
      const std::vector<uint16_t> manager = {top, QdxTag::VellomarModelStyles, QdxTag::QdxStyleManager};
      std::vector<uint16_t> styles = manager;
      styles.push_back(QdxTag::QdxStyleManagerStyles);
      return CutRecords(body, styles, QdxTag::QdxStyle) == 1 &&
             CutRecords(body, manager, QdxTag::QdxStyleManagerSelectedStylePIDRef) == 1;
    }
    case MinimalCut::kStyleList: return CutRecords(body, {top}, QdxTag::VellomarModelStyles) == 1;
    case MinimalCut::kMaterialList: return CutRecords(body, {top}, QdxTag::VellomarModelMaterials) == 1;
    case MinimalCut::kSceneList: return CutRecords(body, {top}, QdxTag::VellomarModelPages) == 1;
    case MinimalCut::kDefinitionList: return CutRecords(body, {top}, QdxTag::VellomarModelComponents) == 1;
    case MinimalCut::kNextIdRecord: return CutRecords(body, {top}, QdxTag::VellomarModelPIDS) == 1;
    case MinimalCut::kTwoEntitiesOneId: return ReplaceOwnIdRecord(body, kSecondTwinId, kFirstTwinId, 5) == 1;
    case MinimalCut::kIdAbove2To31: return true;
  }
  return false;
}

inline std::string MinimalFileBytes(MinimalCut cut) {
  SmallModel small;
  PrepareIds(small, cut);
  return FileWithEditedBody(small.model, [&](std::string& body) { return MakeCut(small, cut, body); });
}

}  // namespace filetest
