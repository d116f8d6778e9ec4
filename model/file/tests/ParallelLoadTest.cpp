// A model read with one thread and with several is the same model: the same
// validity findings in the same order, the same elements, and the same bytes
// when it is saved again; sound or damaged, small or a grid of 10^4 faces.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "common/serialization/tagged_archive_exception.h"
#include "common/serialization/zip/zip_entry_stream.h"
#include "common/serialization/zip/zip_file_functions.h"
#include "common/serialization/zip/zip_writer.h"
#include "common/utils/mfc/mem_file.h"
#include "common/utils/parallel_parts.h"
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
#include "model/file/tests/model_summary.h"
#include "model/file/vff_zip_reader.h"

namespace {

using mirova::testing::ThreadsScope;

struct Outcome {
  int32_t loaded = -1;
  int checked = -1;
  std::string findings;
  filetest::ModelSummary summary;
  std::string saved;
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
  outcome.loaded = model.LoadFromMemory(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), {});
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

void ExpectSameWithOneAndManyThreads(const std::string& bytes, Findings expected, bool repeatable,
                                     std::initializer_list<size_t> threadCounts = {2, 3, 8}) {
  ASSERT_FALSE(bytes.empty());
  const Outcome one = ReadCheckAndSave(bytes, 1);
  ASSERT_EQ(one.loaded, 0);
  if (expected != Findings::kEither) {
    EXPECT_EQ(one.findings.empty(), expected == Findings::kNone) << one.findings;
  }
  if (repeatable) {
    ASSERT_TRUE(ReadCheckAndSave(bytes, 1).saved == one.saved) << "one thread saves differently";
  }
  for (const size_t threads : threadCounts) {
    SCOPED_TRACE(threads);
    const Outcome many = ReadCheckAndSave(bytes, threads);
    EXPECT_EQ(many.loaded, one.loaded);
    EXPECT_EQ(many.checked, one.checked);
    EXPECT_EQ(many.findings, one.findings);
    EXPECT_EQ(many.summary, one.summary) << many.summary.Describe() << "\n" << one.summary.Describe();
    if (repeatable) {
      EXPECT_TRUE(many.saved == one.saved) << "saved bytes differ";
    }
  }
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
    ExpectSameWithOneAndManyThreads(filetest::ZipFileOf(model), grid.turned.empty() ? Findings::kNone : Findings::kSome,
                                    true);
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

// A read and checked grid holds no key index for its element list (at a
// million faces a third of the list's room) until something looks an
// element up; the first lookup then finds each element the list holds, and
// the list stays the one the file gave.
TEST(ParallelLoadTest, AReadGridIndexesItsElementListOnlyWhenAnElementIsLookedUp) {
  CVellomarModel source(true);
  {
    ActiveModelScope active(&source);
    gridmodel::BuildGridModel(source, gridmodel::GridSize::ForFaces(10'000));
  }
  const std::string bytes = filetest::ZipFileOf(source);
  for (const size_t threads : {size_t{1}, size_t{2}}) {
    SCOPED_TRACE(threads);
    ThreadsScope scope(threads);
    CVellomarModel model(true);
    ActiveModelScope active(&model);
    ASSERT_EQ(model.LoadFromMemory(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), {}), 0);
    EXPECT_EQ(model.CheckValidity(ValidityMode::kRepair, true), ValidityResult::kValid);
    CComponent* root = model.GetRootComponent();
    OrderedSet<CDrawingElement*>& list = root->GetEntityList();
    EXPECT_FALSE(list.IndexBuilt());
    std::vector<CDrawingElement*> elements;
    list.CopyToVector(elements);
    ASSERT_EQ(elements.size(), source.GetRootComponent()->GetEntityList().Count());
    EXPECT_FALSE(list.IndexBuilt());
    for (CDrawingElement* element : elements) ASSERT_TRUE(root->Contains(element));
    EXPECT_TRUE(list.IndexBuilt());
    EXPECT_EQ(list.Count(), elements.size());
    EXPECT_EQ(filetest::SummarizeModel(model), filetest::SummarizeModel(source));
  }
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
// leaves a run with a finding as it was for the run's own pass.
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
    EXPECT_TRUE(ValidityNumbering::SettleInParallel(&context, {&edges, &faces}));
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
    EXPECT_FALSE(ValidityNumbering::SettleInParallel(&context, {&edges, &faces}));
    EXPECT_EQ(context.idOwners.at(faces[7]->GetPersistentId()), edges[0]);
    EXPECT_EQ(context.idOwners.at(faces[8]->GetPersistentId()), nullptr);
    EXPECT_EQ(context.idOwners.at(edges[5]->GetPersistentId()), nullptr);
  }
  {
    static_cast<CFace*>(faces[faces.size() / 2])->ReversePlane();
    ValidityContext context;
    prepare(context);
    EXPECT_FALSE(ValidityNumbering::SettleInParallel(&context, {&edges, &faces}));
    EXPECT_TRUE(context.idOwners.empty());
    EXPECT_FALSE(ValidityLog::HasText());
  }
}

}  // namespace
