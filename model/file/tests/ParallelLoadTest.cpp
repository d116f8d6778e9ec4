// A model read with one thread and with several is the same model: the same
// validity findings in the same order, the same elements, numbers and links,
// and the same bytes when it is saved again; sound or damaged, small or a
// grid of 10^4 faces. A body that fails fails the same way.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/serialization/tagged_archive_exception.h"
#include "common/serialization/zip/zip_entry_stream.h"
#include "common/serialization/zip/zip_file_functions.h"
#include "common/serialization/zip/zip_writer.h"
#include "common/utils/mfc/mem_file.h"
#include "common/utils/parallel_parts.h"
#include "common/serialization/model_file_probe.h"
#include "model/core/active_model.h"
#include "model/core/entity.h"
#include "model/core/entity_type.h"
#include "model/core/validity_check.h"
#include "model/file/tests/full_model.h"
#include "testsupport/ThreadsScope.h"
#include "model/file/tests/grid_model.h"
#include "model/file/tests/minimal_files.h"
#include "model/file/model_body.h"
#include "model/file/qdx_tagged_archive_reader.h"
#include "model/file/qdx_tags.h"
#include "model/file/model_file_loader.h"
#include "model/file/tests/model_summary.h"
#include "model/file/record_links.h"
#include "model/file/vff_zip_reader.h"
#include "model/components/material.h"
#include "model/components/material_manager.h"
#include "model/topology/edge.h"
#include "model/topology/edge_use.h"
#include "model/topology/face.h"
#include "model/topology/loop.h"
#include "model/topology/vertex.h"

namespace {

using mirova::testing::ThreadsScope;

// The links the reader makes, by the runtime numbers of what they join:
// each edge's ends and its ring of uses, each vertex's edges in order, each
// face's loops with their uses and convex flags, and the materials' uses.
std::string LinksOf(CVellomarModel& model) {
  std::string text;
  const auto number = [&](const CEntity* entity) {
    text += entity != nullptr ? std::to_string(entity->GetRuntimeId()) : "-";
    text += ' ';
  };
  CComponent* root = model.GetRootComponent();
  if (root == nullptr) return text;
  root->GetEntityList().ForEach([&](CDrawingElement* element) {
    number(element);
    if (element->GetType() == EntityType::kEdge) {
      const auto* edge = static_cast<const CEdge*>(element);
      text += "ends ";
      for (const CVertex* vertex : {edge->GetStartVertex(), edge->GetEndVertex()}) {
        number(vertex);
        for (int index = 0; vertex != nullptr && index < vertex->GetEdgeCount(); ++index)
          number(vertex->GetEdgeAt(index));
      }
      text += "ring ";
      const CEdgeUse* first = edge->GetFirstUse();
      const CEdgeUse* use = first;
      for (int walked = 0; use != nullptr && walked < 64; ++walked) {
        number(use);
        use = use->GetPartner();
        if (use == first) break;
      }
    } else if (element->GetType() == EntityType::kFace) {
      const auto* face = static_cast<const CFace*>(element);
      number(face->GetBackMaterial());
      for (int index = 0; index < face->GetLoopCount(); ++index) {
        const CLoop* loop = face->GetLoopAt(index);
        number(loop);
        text += loop->IsConvex() ? "convex " : "not ";
        loop->ForEachEdgeUse([&](CEdgeUse* use) {
          number(use);
          return true;
        });
      }
    }
    number(element->GetMaterial());
    text += '\n';
  });
  if (CMaterialManager* materials = root->GetMaterialManager())
    for (int index = 0; index < materials->Count(); ++index)
      text += "uses " + std::to_string(materials->GetAt(index)->GetUseCount()) + "\n";
  return text;
}

struct Outcome {
  int32_t loaded = -1;
  int checked = -1;
  std::string findings;
  filetest::ModelSummary summary;
  std::string links;
  int32_t nextNumber = 0;
  std::string saved;
  // Records the read took in parts on threads of their own.
  size_t inParts = 0;
};

// The file read, then the repairing pass a load runs, then saved again.
Outcome ReadCheckAndSave(const std::string& bytes, size_t threads) {
  ThreadsScope scope(threads);
  // The runs' findings name entities by runtime id: each read numbers its
  // entities from the same start.
  ResetEntityNumbering();
  Outcome outcome;
  CVellomarModel model(true);
  ActiveModelScope active(&model);
  const size_t inPartsBefore = componentkinds::RecordsReadInParts();
  outcome.loaded = model.LoadFromMemory(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), {});
  outcome.inParts = componentkinds::RecordsReadInParts() - inPartsBefore;
  outcome.links = LinksOf(model);
  outcome.nextNumber = GetNextRuntimeId();
  ValidityLog::Clear();
  outcome.checked = model.CheckValidity(ValidityMode::kRepair, true);
  outcome.findings = ValidityLog::GetText().ToUtf8();
  ValidityLog::Clear();
  outcome.summary = filetest::SummarizeModel(model);
  outcome.saved = filetest::ZipFileOf(model);
  return outcome;
}

// The same outcome with several threads as with one. A file that lacks a
// part the load makes afresh (with the time it was made) saves differently
// from one second to the next even on one thread: its bytes are compared
// only where asked.
enum class Findings { kNone, kSome, kEither };

// Answers the fewest records any of the many-thread reads took in parts.
size_t ExpectSameWithOneAndManyThreads(const std::string& bytes, Findings expected, bool repeatable,
                                       std::initializer_list<size_t> threadCounts = {2, 3, 8}) {
  if (bytes.empty()) {
    ADD_FAILURE() << "no file";
    return 0;
  }
  const Outcome one = ReadCheckAndSave(bytes, 1);
  EXPECT_EQ(one.inParts, 0u);
  if (one.loaded != 0) {
    ADD_FAILURE() << "loaded " << one.loaded;
    return 0;
  }
  if (expected != Findings::kEither) {
    EXPECT_EQ(one.findings.empty(), expected == Findings::kNone) << one.findings;
  }
  if (repeatable) {
    EXPECT_TRUE(ReadCheckAndSave(bytes, 1).saved == one.saved) << "one thread saves differently";
  }
  size_t fewestInParts = SIZE_MAX;
  for (const size_t threads : threadCounts) {
    SCOPED_TRACE(threads);
    const Outcome many = ReadCheckAndSave(bytes, threads);
    EXPECT_EQ(many.loaded, one.loaded);
    EXPECT_EQ(many.checked, one.checked);
    EXPECT_EQ(many.findings, one.findings);
    EXPECT_EQ(many.summary, one.summary) << many.summary.Describe() << "\n" << one.summary.Describe();
    EXPECT_TRUE(many.links == one.links) << "links differ";
    EXPECT_EQ(many.nextNumber, one.nextNumber);
    if (repeatable) {
      EXPECT_TRUE(many.saved == one.saved) << "saved bytes differ";
    }
    fewestInParts = std::min(fewestInParts, many.inParts);
  }
  return fewestInParts;
}

std::vector<CFace*> GridFacesOf(CComponent* component) {
  std::vector<CFace*> faces;
  component->GetEntityList().ForEach([&](CDrawingElement* element) {
    if (element->GetType() == EntityType::kFace) faces.push_back(static_cast<CFace*>(element));
  });
  return faces;
}

struct GridCase {
  const char* name;
  // Faces by their share of the list whose plane is turned over: found
  // "oriented wrong" and mended by the load's pass.
  std::vector<double> turned;
};

TEST(ParallelLoadTest, AGridReadsChecksAndSavesTheSameWithOneThreadOrMany) {
  const GridCase cases[] = {
      {"sound", {}},
      {"one face turned in the last share", {0.9}},
      {"faces turned in several shares", {0.0, 0.34, 0.5, 0.99}},
  };
  for (const GridCase& grid : cases) {
    SCOPED_TRACE(grid.name);
    CVellomarModel model(true);
    ActiveModelScope active(&model);
    gridmodel::BuildGridModel(model, gridmodel::GridSize::ForFaces(10'000));
    const std::vector<CFace*> faces = GridFacesOf(model.GetRootComponent());
    for (const double share : grid.turned)
      faces[static_cast<size_t>(share * static_cast<double>(faces.size() - 1))]->ReversePlane();
    // Vertices, edges and faces: all of them in parts.
    EXPECT_GT(ExpectSameWithOneAndManyThreads(filetest::ZipFileOf(model),
                                              grid.turned.empty() ? Findings::kNone : Findings::kSome, true),
              faces.size());
  }
}

TEST(ParallelLoadTest, TheTestModelsReadTheSameWithOneThreadOrMany) {
  {
    SCOPED_TRACE("full model");
    filetest::FullModel full;
    ActiveModelScope active(&full.model);
    ExpectSameWithOneAndManyThreads(filetest::ZipFileOf(full.model), Findings::kNone, true);
  }
  for (const filetest::MinimalFile& kind : filetest::MinimalFileKinds()) {
    SCOPED_TRACE(kind.name);
    ExpectSameWithOneAndManyThreads(filetest::MinimalFileBytes(kind.cut), Findings::kEither, false, {4});
  }
}

// --- damaged meshes ------------------------------------------------------------------

// The records of one kind block of the root component in a written body.
std::vector<filetest::TaggedRecord> RootRecords(const std::string& body, uint16_t block) {
  size_t from = 0;
  size_t to = body.size();
  const std::initializer_list<uint16_t> path = {QdxTag::VellomarModel, QdxTag::VellomarModelRoot, QdxTag::Component,
                                                block};
  for (const uint16_t step : path) {
    bool found = false;
    for (const filetest::TaggedRecord& record : filetest::RecordsIn(body, from, to)) {
      if (record.tag != step) continue;
      from = record.payload;
      to = record.end;
      found = true;
      break;
    }
    if (!found) return {};
  }
  return filetest::RecordsIn(body, from, to);
}

// The first record the tags lead to from inside a record.
std::optional<filetest::TaggedRecord> Inside(const std::string& body, filetest::TaggedRecord record,
                                             std::initializer_list<uint16_t> path) {
  for (const uint16_t step : path) {
    bool found = false;
    for (const filetest::TaggedRecord& child : filetest::RecordsIn(body, record.payload, record.end)) {
      if (child.tag != step) continue;
      record = child;
      found = true;
      break;
    }
    if (!found) return std::nullopt;
  }
  return record;
}

const std::initializer_list<uint16_t> kOwnId = {QdxTag::DrawingElement, QdxTag::Entity, QdxTag::EntityPID};
const std::initializer_list<uint16_t> kFirstUsesEdge = {QdxTag::FaceLoops, QdxTag::Loop, QdxTag::LoopEdgeUses,
                                                        QdxTag::EdgeUse, QdxTag::EdgeUseEdgePIDRef};

// The id leaf at `to` takes the id of the leaf at `from`, which must be as long.
bool CopyId(std::string& body, const std::optional<filetest::TaggedRecord>& from,
            const std::optional<filetest::TaggedRecord>& to) {
  if (!from || !to || from->end - from->payload != to->end - to->payload) return false;
  body.replace(to->payload, to->end - to->payload, body.substr(from->payload, from->end - from->payload));
  return true;
}

// The record's size field grown by one byte.
bool GrowSize(std::string& body, const std::optional<filetest::TaggedRecord>& record) {
  if (!record) return false;
  uint32_t size = 0;
  std::memcpy(&size, body.data() + record->begin + 2, 4);
  ++size;
  std::memcpy(body.data() + record->begin + 2, &size, 4);
  return true;
}

// Of the records from `first` on, the first whose leaf on the path is as
// long as `like`.
std::optional<filetest::TaggedRecord> LeafAsLong(const std::string& body,
                                                 const std::vector<filetest::TaggedRecord>& records, size_t first,
                                                 std::initializer_list<uint16_t> path,
                                                 const std::optional<filetest::TaggedRecord>& like) {
  for (size_t index = first; like && index < records.size(); ++index) {
    const std::optional<filetest::TaggedRecord> leaf = Inside(body, records[index], path);
    if (leaf && leaf->end - leaf->payload == like->end - like->payload) return leaf;
  }
  return std::nullopt;
}

struct BodyRead {
  std::string failure;
  std::string log;
  filetest::ModelSummary summary;
  std::string links;
  int32_t nextNumber = 0;
  size_t inParts = 0;
};

// The body of a model file read as a load reads it, inflated beside the
// reading when there are threads, up to where it fails.
BodyRead ReadBody(const std::string& file, size_t threads) {
  ThreadsScope scope(threads);
  ResetEntityNumbering();
  std::string bytes = file;
  mirova::mfc::CMemFile memory(reinterpret_cast<uint8_t*>(bytes.data()), bytes.size());
  BodyRead read;
  if (ProbeModelFile(memory) != kModelFileVff) {
    read.failure = "not a model file";
    return read;
  }
  VffOpenResult opened = OpenVffContainer(memory, VffZipReader::BodyRead::kStreamed);
  if (opened.status != 0) {
    read.failure = "not opened";
    return read;
  }
  CVellomarModel model(true);
  ActiveModelScope active(&model);
  QdxTaggedArchiveReader& reader = *opened.reader->GetModelReader();
  const size_t before = componentkinds::RecordsReadInParts();
  try {
    ReadModelBody(model, reader);
  } catch (const mirova::tagged_archive::TaggedArchiveException& failure) {
    read.failure = failure.what();
  }
  opened.reader->FinishBody();
  read.inParts = componentkinds::RecordsReadInParts() - before;
  read.log = reader.GetLog().ToUtf8();
  read.summary = filetest::SummarizeModel(model);
  read.links = LinksOf(model);
  read.nextNumber = GetNextRuntimeId();
  return read;
}

// A mesh whose records are damaged here and there, in any part the threads
// may take: its body fails with the same message, log and numbers, leaving
// the same model, with one thread or many.
TEST(ParallelLoadTest, ADamagedMeshFailsTheSameWithOneThreadOrMany) {
  CVellomarModel source(true);
  ActiveModelScope active(&source);
  gridmodel::BuildGridModel(source, gridmodel::GridSize::ForFaces(10'000));
  using Records = std::vector<filetest::TaggedRecord>;
  struct Case {
    const char* name;
    const char* failure;
    bool (*damage)(std::string& body);
  };
  const Case cases[] = {
      {"a use names an id never read", nullptr,
       [](std::string& body) {
         const Records faces = RootRecords(body, QdxTag::ComponentFaces);
         const std::optional<filetest::TaggedRecord> edge = Inside(body, faces[faces.size() * 3 / 5], kFirstUsesEdge);
         if (!edge || edge->end == edge->payload) return false;
         for (size_t at = edge->payload; at < edge->end; ++at) body[at] = static_cast<char>(0xFF);
         return true;
       }},
      {"a use names a vertex", "Cast attempt to wrong entity type",
       [](std::string& body) {
         const Records faces = RootRecords(body, QdxTag::ComponentFaces);
         const std::optional<filetest::TaggedRecord> edge = Inside(body, faces[faces.size() / 2 + 7], kFirstUsesEdge);
         const Records vertices = RootRecords(body, QdxTag::ComponentVertices);
         return CopyId(body, LeafAsLong(body, vertices, 0, {QdxTag::Entity, QdxTag::EntityPID}, edge), edge);
       }},
      {"an edge starts at itself", "Cast attempt to wrong entity type",
       [](std::string& body) {
         const Records edges = RootRecords(body, QdxTag::ComponentEdges);
         for (size_t index = edges.size() * 7 / 10; index < edges.size(); ++index)
           if (CopyId(body, Inside(body, edges[index], kOwnId),
                      Inside(body, edges[index], {QdxTag::EdgeStartVertexPIDRef})))
             return true;
         return false;
       }},
      {"a face's loops run past the face", "Nested tag size too large",
       [](std::string& body) {
         const Records faces = RootRecords(body, QdxTag::ComponentFaces);
         return GrowSize(body, Inside(body, faces[faces.size() / 3], {QdxTag::FaceLoops}));
       }},
      {"a vertex position a byte too long", "Invalid size encountered",
       [](std::string& body) {
         const Records vertices = RootRecords(body, QdxTag::ComponentVertices);
         return GrowSize(body, Inside(body, vertices[vertices.size() / 2], {QdxTag::VertexPosition}));
       }},
      // The first keeps the id; the element list then names one it never read.
      {"a face takes the id of a face in an earlier part", "Found a referenced object which wasn't already read",
       [](std::string& body) {
         const Records faces = RootRecords(body, QdxTag::ComponentFaces);
         const std::optional<filetest::TaggedRecord> late = Inside(body, faces[faces.size() * 4 / 5], kOwnId);
         return CopyId(body, LeafAsLong(body, faces, faces.size() / 10, kOwnId, late), late);
       }},
      {"the last face runs past its block", "Nested tag size too large",
       [](std::string& body) {
         const Records faces = RootRecords(body, QdxTag::ComponentFaces);
         return GrowSize(body, faces.back());
       }},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.name);
    const std::string file = filetest::FileWithEditedBody(source, each.damage);
    ASSERT_FALSE(file.empty());
    const BodyRead one = ReadBody(file, 1);
    ASSERT_FALSE(one.failure.empty());
    if (each.failure != nullptr) {
      EXPECT_EQ(one.failure, each.failure);
    }
    for (const size_t threads : {2u, 3u, 8u}) {
      SCOPED_TRACE(threads);
      const BodyRead many = ReadBody(file, threads);
      EXPECT_EQ(many.failure, one.failure);
      EXPECT_EQ(many.log, one.log);
      EXPECT_EQ(many.summary, one.summary) << many.summary.Describe() << "\n" << one.summary.Describe();
      EXPECT_TRUE(many.links == one.links) << "links differ";
      EXPECT_EQ(many.nextNumber, one.nextNumber);
      // The records before the damage were read in parts.
      EXPECT_GT(many.inParts, 1000u);
    }
  }
}

// A grid of 10^4 faces as a model file, and its loads with one thread and
// with two.
class ReadGrid {
 public:
  ReadGrid() {
    ActiveModelScope active(&source_);
    gridmodel::BuildGridModel(source_, gridmodel::GridSize::ForFaces(10'000));
    bytes_ = filetest::ZipFileOf(source_);
  }
  CVellomarModel& Source() { return source_; }
  // check(model) for each load, the model active.
  template <class Check>
  void ForEachLoad(Check check) {
    for (const size_t threads : {size_t{1}, size_t{2}}) {
      SCOPED_TRACE(threads);
      ThreadsScope scope(threads);
      CVellomarModel model(true);
      ActiveModelScope active(&model);
      ASSERT_EQ(model.LoadFromMemory(reinterpret_cast<const uint8_t*>(bytes_.data()), bytes_.size(), {}), 0);
      check(model);
    }
  }

 private:
  CVellomarModel source_{true};
  std::string bytes_;
};

// A read and checked grid holds no key index for its element list (at a
// million faces a third of the list's room) until something looks an
// element up; the first lookup then finds each element the list holds, and
// the list stays the one the file gave.
TEST(ParallelLoadTest, AReadGridIndexesItsElementListOnlyWhenAnElementIsLookedUp) {
  ReadGrid grid;
  grid.ForEachLoad([&](CVellomarModel& model) {
    EXPECT_EQ(model.CheckValidity(ValidityMode::kRepair, true), ValidityResult::kValid);
    CComponent* root = model.GetRootComponent();
    OrderedSet<CDrawingElement*>& list = root->GetEntityList();
    EXPECT_FALSE(list.IndexBuilt());
    std::vector<CDrawingElement*> elements;
    list.CopyToVector(elements);
    ASSERT_EQ(elements.size(), grid.Source().GetRootComponent()->GetEntityList().Count());
    EXPECT_FALSE(list.IndexBuilt());
    for (CDrawingElement* element : elements) ASSERT_TRUE(root->Contains(element));
    EXPECT_TRUE(list.IndexBuilt());
    EXPECT_EQ(list.Count(), elements.size());
    EXPECT_EQ(filetest::SummarizeModel(model), filetest::SummarizeModel(grid.Source()));
  });
}

// A read mesh's vertices mostly end with five or six edges; their edge
// lists hold room for six, not the growth rule's eight (at a million faces
// 8 MB), whether the links are made from one thread's records or many.
TEST(ParallelLoadTest, AReadGridsVertexListsHoldNoMoreRoomThanTheirEdgesRoundedToAnEvenCount) {
  ReadGrid grid;
  grid.ForEachLoad([](CVellomarModel& model) {
    std::map<int, int> vertices;  // edges -> vertices
    model.GetRootComponent()->GetEntityList().ForEach([&](CDrawingElement* element) {
      if (element->GetType() != EntityType::kEdge) return;
      auto* edge = static_cast<CEdge*>(element);
      for (const CVertex* vertex : {edge->GetStartVertex(), edge->GetEndVertex()}) {
        if (!vertex->IsFirstEdge(edge)) continue;
        const int count = vertex->GetEdgeCount();
        ++vertices[count];
        ASSERT_EQ(vertex->GetEdges().GetCapacity(), count <= 4 ? 4 : count + count % 2) << count;
      }
    });
    EXPECT_GT(vertices[6], 4'000);
  });
}

// The zip records of "model.dat" in a model file: its local header, its
// central directory record and the start of its compressed data.
struct BodyEntry {
  size_t local = std::string::npos;
  size_t central = std::string::npos;
  size_t data = 0;
  uint32_t compressed = 0;
};

uint32_t LittleEndianAt(const std::string& bytes, size_t at, int width) {
  uint32_t value = 0;
  for (int i = width - 1; i >= 0; --i) value = value << 8 | static_cast<uint8_t>(bytes[at + i]);
  return value;
}

void PutLittleEndian32(std::string& bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

BodyEntry FindBodyEntry(const std::string& file) {
  BodyEntry entry;
  const std::string name = "model.dat";
  for (size_t at = file.find("PK\x03\x04"); at != std::string::npos; at = file.find("PK\x03\x04", at + 4))
    if (file.compare(at + 30, name.size(), name) == 0) {
      entry.local = at;
      break;
    }
  for (size_t at = file.find("PK\x01\x02"); at != std::string::npos; at = file.find("PK\x01\x02", at + 4))
    if (file.compare(at + 46, name.size(), name) == 0) {
      entry.central = at;
      break;
    }
  if (entry.local == std::string::npos || entry.central == std::string::npos) return entry;
  entry.data = entry.local + 30 + LittleEndianAt(file, entry.local + 26, 2) + LittleEndianAt(file, entry.local + 28, 2);
  entry.compressed = LittleEndianAt(file, entry.central + 20, 4);
  return entry;
}

// A body whose data is damaged fails its load with the same result whether
// it was read whole first or inflated beside its reading, which waits for
// no byte that never comes; the model is left without what was read.
TEST(ParallelLoadTest, ADamagedBodyFailsTheSameWithOneThreadOrMany) {
  CVellomarModel source(true);
  {
    ActiveModelScope active(&source);
    gridmodel::BuildGridModel(source, gridmodel::GridSize::ForFaces(10'000));
  }
  const std::string sound = filetest::ZipFileOf(source);
  const BodyEntry body = FindBodyEntry(sound);
  ASSERT_NE(body.local, std::string::npos);
  ASSERT_GT(body.compressed, 4096u);
  struct Case {
    const char* name;
    void (*damage)(std::string& file, const BodyEntry& body);
  };
  const Case cases[] = {
      {"compressed data cut short",
       [](std::string& file, const BodyEntry& entry) {
         PutLittleEndian32(file, entry.central + 20, entry.compressed / 2);
         PutLittleEndian32(file, entry.local + 18, entry.compressed / 2);
       }},
      {"deflate data garbled mid-way",
       [](std::string& file, const BodyEntry& entry) {
         for (size_t at = entry.data + entry.compressed / 2; at < entry.data + entry.compressed / 2 + 64; ++at)
           file[at] = static_cast<char>(0xFF);
       }},
      {"data longer than recorded",
       [](std::string& file, const BodyEntry& entry) {
         const uint32_t recorded = LittleEndianAt(file, entry.central + 24, 4);
         PutLittleEndian32(file, entry.central + 24, recorded - 1000);
         PutLittleEndian32(file, entry.local + 22, recorded - 1000);
       }},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.name);
    std::string damaged = sound;
    each.damage(damaged, body);
    int32_t oneThread = -1;
    for (const size_t threads : {1u, 2u, 8u}) {
      SCOPED_TRACE(threads);
      ThreadsScope scope(threads);
      CVellomarModel model(true);
      ActiveModelScope active(&model);
      const int32_t loaded =
          model.LoadFromMemory(reinterpret_cast<const uint8_t*>(damaged.data()), damaged.size(), {});
      if (threads == 1) oneThread = loaded;
      EXPECT_EQ(loaded, oneThread);
      EXPECT_TRUE(loaded == ModelLoadResult::kCannotOpen || loaded == ModelLoadResult::kChecksumMismatch) << loaded;
      EXPECT_EQ(filetest::SummarizeModel(model).kinds[static_cast<int>(EntityType::kFace)], 0);
    }
  }
}

// A body some times larger than the window its inflate keeps ahead of the
// reading: a sound one reads the same as on one thread, and one whose
// reading fails near its start ends, the rest inflated without a reader.
TEST(ParallelLoadTest, ABodyLargerThanTheInflatesWindowReadsThroughOrEndsEarly) {
  {
    CVellomarModel model(true);
    ActiveModelScope active(&model);
    gridmodel::BuildGridModel(model, gridmodel::GridSize::ForFaces(100'000));
    ExpectSameWithOneAndManyThreads(filetest::ZipFileOf(model), Findings::kNone, true, {2});
  }
  // The model's record with a child of the wrong size first, then a child
  // no reader knows, which fills the body past the window.
  const uint32_t filler = static_cast<uint32_t>(3 * mirova::zip::ZipEntryStream::kWindow);
  QdxTaggedArchiveWriter body;
  body.WriteTagBegin(QdxTag::VellomarModel);
  body.WriteTaggedInt32(QdxTag::VellomarModelUseMipMaps, 1);
  body.WriteTaggedByteRange(9999, std::vector<uint8_t>(filler, 7));
  body.WriteTagEnd(QdxTag::VellomarModel);
  const std::vector<uint8_t> bytes = body.TakeOutput();
  mirova::mfc::CMemFile file;
  {
    mirova::zip::CFileZipAdapter adapter(&file, 0);
    mirova::zip::ZipWriter writer(&adapter);
    ASSERT_TRUE(writer.WriteEntry(u"model.dat", bytes.data(), bytes.size(), mirova::zip::ZipWriter::kFastest));
    ASSERT_TRUE(writer.Close());
  }
  for (const size_t threads : {1u, 2u}) {
    SCOPED_TRACE(threads);
    ThreadsScope scope(threads);
    file.Seek(0, mirova::mfc::CFile::begin);
    mirova::zip::CFileZipAdapter adapter(&file, 0);
    std::unique_ptr<VffZipReader> zip = VffZipReader::Open(&adapter, VffZipReader::BodyRead::kStreamed);
    ASSERT_NE(zip, nullptr);
    ASSERT_TRUE(zip->HasModelBody());
    CVellomarModel model(true);
    EXPECT_THROW(ReadModelBody(model, *zip->GetModelReader()), mirova::tagged_archive::TaggedArchiveException);
    EXPECT_TRUE(zip->FinishBody());
  }
}

// The threads' pass takes the edges and faces of a sound grid whole, and
// leaves a run with a finding as it was for the run's own pass; lists in
// pieces (as threads that gathered them hand them on) are checked through
// every piece.
TEST(ParallelLoadTest, TheThreadsSettleOnlyWhatTheyFoundSound) {
  ThreadsScope scope(4);
  CVellomarModel model(true);
  ActiveModelScope active(&model);
  gridmodel::BuildGridModel(model, gridmodel::GridSize::ForFaces(2'000));
  std::vector<CEntity*> edges;
  std::vector<CEntity*> faces;
  model.GetRootComponent()->GetEntityList().ForEach([&](CDrawingElement* element) {
    if (element->GetType() == EntityType::kEdge) edges.push_back(element);
    if (element->GetType() == EntityType::kFace) faces.push_back(element);
  });
  // The list cut in two pieces at `at`.
  const auto cut = [](const std::vector<CEntity*>& list, size_t at) {
    return EntityPieces{std::span(list).first(at), std::span(list).subspan(at)};
  };
  // Room as the model's own run takes it.
  const auto prepare = [&](ValidityContext& context) {
    const size_t elements = edges.size() + faces.size();
    context.pidManager = model.GetPIDManager();
    context.results.reserve(3 * elements);
    context.idOwners.reserve(elements + elements / 4);
  };
  {
    ValidityContext context;
    prepare(context);
    EXPECT_TRUE(ValidityNumbering::SettleInParallel(&context, {cut(edges, 5), cut(faces, faces.size() / 3)}));
    // Every id the edges and faces reach is the run's now.
    EXPECT_EQ(context.idOwners.at(faces.back()->GetPersistentId()), faces.back());
    EXPECT_EQ(context.idOwners.at(edges.front()->GetPersistentId()), edges.front());
    // The run's pass finds them owned by themselves.
    EXPECT_TRUE(context.idOwners.Claim(faces[3]->GetPersistentId(), faces[3]));
    EXPECT_FALSE(context.idOwners.Claim(faces[3]->GetPersistentId(), faces[4]));
  }
  {
    // An id the run gave another entity before: every claim of the threads
    // is taken back, that one stays.
    ValidityContext context;
    prepare(context);
    ASSERT_TRUE(context.idOwners.Claim(faces[7]->GetPersistentId(), edges[0]));
    EXPECT_FALSE(ValidityNumbering::SettleInParallel(&context, {{edges}, {faces}}));
    EXPECT_EQ(context.idOwners.at(faces[7]->GetPersistentId()), edges[0]);
    EXPECT_EQ(context.idOwners.at(faces[8]->GetPersistentId()), nullptr);
    EXPECT_EQ(context.idOwners.at(edges[5]->GetPersistentId()), nullptr);
  }
  {
    static_cast<CFace*>(faces[faces.size() / 2])->ReversePlane();
    ValidityContext context;
    prepare(context);
    EXPECT_FALSE(ValidityNumbering::SettleInParallel(&context, {{edges}, cut(faces, faces.size() / 3)}));
    EXPECT_TRUE(context.idOwners.empty());
    EXPECT_FALSE(ValidityLog::HasText());
  }
}

}  // namespace
