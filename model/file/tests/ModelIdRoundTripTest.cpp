// Every model that opens can be saved: after a load the persistent ids are
// unique and below the next id, whatever the file left out or repeated, and
// the saved model reads back the same in both forms.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/utils/ustring.h"
#include "model/components/material.h"
#include "model/components/material_manager.h"
#include "model/core/pid_manager.h"
#include "model/core/validity_check.h"
#include "model/core/vellomar_model.h"
#include "model/file/fuzz/styled_seed.h"
#include "model/file/tests/minimal_files.h"
#include "model/file/tests/model_summary.h"
#include "testsupport/TestSupport.h"

namespace {

using filetest::MinimalCut;
using filetest::MinimalFile;
using mirova::utils::mirova_ustring;

constexpr const char* kDuplicateMessage = "has a duplicated persistent id";

int32_t LoadModelBytes(CVellomarModel& model, const std::string& bytes) {
  return model.LoadFromMemory(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), {});
}

// Unique ids, every one below the next id.
void ExpectSoundIds(CVellomarModel& model) {
  CPIDManager* ids = model.GetPIDManager();
  std::unordered_map<uint64_t, const CEntity*> owners;
  for (const CEntity* entity : ids->CollectIdCarriers()) {
    const uint64_t id = entity->GetPersistentId();
    if (id == 0) continue;
    EXPECT_LT(id, ids->GetNextId()) << entity->GetDisplayName().ToUtf8();
    const auto [at, inserted] = owners.emplace(id, entity);
    EXPECT_TRUE(inserted) << id << " held by " << at->second->GetDisplayName().ToUtf8() << " and "
                          << entity->GetDisplayName().ToUtf8();
  }
}

// A report-only validity pass: its log, which the pass leaves as it was.
std::string ReportedProblems(CVellomarModel& model) {
  ValidityLog::Clear();
  model.CheckValidity(ValidityMode::kReport, true);
  std::string log = ValidityLog::GetText().ToUtf8();
  ValidityLog::Clear();
  return log;
}

// The id of the model's material of that name; 0 without one.
uint64_t MaterialId(CVellomarModel& model, const char16_t* name) {
  CMaterialManager* materials = model.GetRootComponent()->GetMaterialManager();
  for (unsigned index = 0; index < static_cast<unsigned>(materials->Count()); ++index) {
    const auto* material = static_cast<const CMaterial*>(materials->GetAt(index));
    if (material->GetName() == mirova_ustring(name)) return material->GetPersistentId();
  }
  return 0;
}

mirova_ustring PathText(const std::filesystem::path& path) { return mirova_ustring(path.string().c_str()); }

TEST(ModelIdRoundTripTest, MinimalFilesLoadSaveAndReloadWithUniqueIds) {
  mirova::testing::TempDir dir;
  for (const MinimalFile& kind : filetest::MinimalFileKinds()) {
    SCOPED_TRACE(kind.name);
    const std::string bytes = filetest::MinimalFileBytes(kind.cut);
    ASSERT_FALSE(bytes.empty());

    CVellomarModel first(true);
    ValidityLog::Clear();
    ASSERT_EQ(LoadModelBytes(first, bytes), ModelLoadResult::kLoaded);
    // A repeat the file brought is logged as the validity check logs it.
    const std::string loadLog = ValidityLog::GetText().ToUtf8();
    EXPECT_EQ(loadLog.find(kDuplicateMessage) != std::string::npos, kind.cut == MinimalCut::kTwoEntitiesOneId)
        << loadLog;
    ExpectSoundIds(first);
    // The twin read first keeps the id.
    if (kind.cut == MinimalCut::kTwoEntitiesOneId) {
      EXPECT_EQ(MaterialId(first, u"Paint"), filetest::kFirstTwinId);
    }

    const std::filesystem::path path = dir / (std::string(kind.name) + ".qdx");
    ASSERT_EQ(first.SaveToPath(21000, PathText(path), true), 0);
    CVellomarModel second(true);
    ASSERT_EQ(second.LoadFromPath(PathText(path), {}), ModelLoadResult::kLoaded);
    EXPECT_EQ(filetest::SummarizeModel(second), filetest::SummarizeModel(first))
        << filetest::SummarizeModel(second).Describe() << "\n--\n" << filetest::SummarizeModel(first).Describe();
    ExpectSoundIds(second);
    EXPECT_EQ(ReportedProblems(second).find(kDuplicateMessage), std::string::npos);
  }
}

TEST(ModelIdRoundTripTest, MinimalFilesRoundTripThroughTheClassicForm) {
  for (const MinimalFile& kind : filetest::MinimalFileKinds()) {
    SCOPED_TRACE(kind.name);
    CVellomarModel first(true);
    ASSERT_EQ(LoadModelBytes(first, filetest::MinimalFileBytes(kind.cut)), ModelLoadResult::kLoaded);
    const std::string classic = filetest::ClassicFileOf(first);
    ASSERT_FALSE(classic.empty());
    CVellomarModel second(true);
    ASSERT_EQ(LoadModelBytes(second, classic), ModelLoadResult::kLoaded);
    EXPECT_EQ(filetest::SummarizeModel(second), filetest::SummarizeModel(first))
        << filetest::SummarizeModel(second).Describe() << "\n--\n" << filetest::SummarizeModel(first).Describe();
    ExpectSoundIds(second);
    EXPECT_EQ(ReportedProblems(second).find(kDuplicateMessage), std::string::npos);
  }
}

// Classic files written with the repeated and the high id themselves.
TEST(ModelIdRoundTripTest, ClassicFilesWithARepeatedOrAHighIdLoadAndSave) {
  for (const MinimalCut cut : {MinimalCut::kTwoEntitiesOneId, MinimalCut::kIdAbove2To31}) {
    SCOPED_TRACE(static_cast<int>(cut));
    filetest::SmallModel small;
    filetest::PrepareIds(small, cut);
    std::string classic = filetest::ClassicFileOf(small.model);
    ASSERT_FALSE(classic.empty());
    if (cut == MinimalCut::kTwoEntitiesOneId) {
      ASSERT_EQ(filetest::ReplaceIdBytes(classic, filetest::kSecondTwinId, filetest::kFirstTwinId, 5), 1);
    }

    CVellomarModel first(true);
    ValidityLog::Clear();
    ASSERT_EQ(LoadModelBytes(first, classic), ModelLoadResult::kLoaded);
    EXPECT_EQ(ValidityLog::GetText().ToUtf8().find(kDuplicateMessage) != std::string::npos,
              cut == MinimalCut::kTwoEntitiesOneId);
    ExpectSoundIds(first);
    if (cut == MinimalCut::kTwoEntitiesOneId) {
      EXPECT_EQ(MaterialId(first, u"Paint"), filetest::kFirstTwinId);
    }
    for (const bool zip : {true, false}) {
      const std::string saved = zip ? filetest::ZipFileOf(first)
                                    : filetest::ClassicFileOf(first);
      ASSERT_FALSE(saved.empty());
      CVellomarModel second(true);
      ASSERT_EQ(LoadModelBytes(second, saved), ModelLoadResult::kLoaded);
      EXPECT_EQ(filetest::SummarizeModel(second), filetest::SummarizeModel(first));
      ExpectSoundIds(second);
    }
  }
}

// The parts a new model makes for itself move above the file's ids, and
// the file's own entities keep theirs.
TEST(ModelIdRoundTripTest, TheModelsOwnPartsGiveWayToTheFilesIds) {
  filetest::SmallModel small;
  std::unordered_map<uint64_t, std::string> written;
  for (const CEntity* entity : small.model.GetPIDManager()->CollectIdCarriers())
    if (entity->GetType() == EntityType::kVertex) written.emplace(entity->GetPersistentId(), "vertex");
  filetest::PrepareIds(small, MinimalCut::kDefaultTag);
  const std::string bytes = filetest::FileWithEditedBody(small.model, [&](std::string& body) {
    return filetest::MakeCut(small, MinimalCut::kDefaultTag, body);
  });
  CVellomarModel read(true);
  ASSERT_EQ(LoadModelBytes(read, bytes), ModelLoadResult::kLoaded);
  size_t vertices = 0;
  for (const CEntity* entity : read.GetPIDManager()->CollectIdCarriers()) {
    if (entity->GetType() != EntityType::kVertex) continue;
    ++vertices;
    EXPECT_TRUE(written.contains(entity->GetPersistentId())) << entity->GetPersistentId();
  }
  EXPECT_EQ(vertices, written.size());
  ExpectSoundIds(read);
}

// Edits may repeat an id or leave one out; the save mends them.
TEST(ModelIdRoundTripTest, ASaveMendsIdsThatEditsRepeated) {
  for (const bool zip : {true, false}) {
    SCOPED_TRACE(zip ? "zip" : "classic");
    filetest::SmallModel small;
    small.second->SetPersistentId(small.first->GetPersistentId());
    small.definition->SetPersistentId(0);
    const std::string saved = zip ? filetest::ZipFileOf(small.model)
                                  : filetest::ClassicFileOf(small.model);
    ASSERT_FALSE(saved.empty());
    ExpectSoundIds(small.model);
    EXPECT_NE(small.definition->GetPersistentId(), 0u);
    CVellomarModel read(true);
    ASSERT_EQ(LoadModelBytes(read, saved), ModelLoadResult::kLoaded);
    EXPECT_EQ(filetest::SummarizeModel(read), filetest::SummarizeModel(small.model));
  }
}

// The validity check's own handling of a repeated id: reported only, or
// repaired with an id no one holds.
TEST(ModelIdRoundTripTest, TheValidityCheckReportsOrRepairsARepeatedId) {
  filetest::SmallModel small;
  const uint64_t shared = small.first->GetPersistentId();
  small.second->SetPersistentId(shared);
  const std::string report = ReportedProblems(small.model);
  EXPECT_NE(report.find(kDuplicateMessage), std::string::npos);
  EXPECT_EQ(small.second->GetPersistentId(), shared);

  ValidityLog::Clear();
  small.model.CheckValidity(ValidityMode::kRepair, true);
  EXPECT_NE(ValidityLog::GetText().ToUtf8().find(std::string(kDuplicateMessage) + " - fixed"), std::string::npos);
  ValidityLog::Clear();
  EXPECT_NE(small.first->GetPersistentId(), small.second->GetPersistentId());
  ExpectSoundIds(small.model);
  EXPECT_EQ(ReportedProblems(small.model).find(kDuplicateMessage), std::string::npos);
}

}  // namespace

namespace {

// XML parts cannot hold a NUL: every form reads a text up to its first one,
// so that a model reads back the same from either.
TEST(ModelIdRoundTripTest, TextsEndAtTheirFirstNulInEitherForm) {
  filetest::SmallModel small;
  const mirova_ustring cut(u"Paint\0ed", 8);
  small.paint->SetName(cut);
  small.walls->SetName(mirova_ustring(u"Walls\0x", 7));
  for (CQdxStyle* style : small.model.GetStyleManager()->GetStyles()) style->SetName(mirova_ustring(u"Sty\0le", 6));
  const std::string zip = filetest::ZipFileOf(small.model);
  const std::string classic = filetest::ClassicFileOf(small.model);
  CVellomarModel fromZip(true);
  CVellomarModel fromClassic(true);
  ASSERT_EQ(LoadModelBytes(fromZip, zip), ModelLoadResult::kLoaded);
  ASSERT_EQ(LoadModelBytes(fromClassic, classic), ModelLoadResult::kLoaded);
  const filetest::ModelSummary summary = filetest::SummarizeModel(fromZip);
  EXPECT_EQ(summary, filetest::SummarizeModel(fromClassic)) << summary.Describe();
  EXPECT_EQ(summary.materials, (std::vector<std::string>{"Paint", "Stain"}));
  EXPECT_EQ(summary.styles, (std::vector<std::string>{"Sty"}));
  EXPECT_NE(std::find(summary.tags.begin(), summary.tags.end(), "Walls"), summary.tags.end());
}

}  // namespace

namespace {

// A working style changed since it was chosen, with watermarks: the zip-based
// reader brings the chosen style in line with it, and so does the classic
// one, or a classic file would read back changed from its zip-based save.
TEST(ModelIdRoundTripTest, BothReadersBringTheChosenStyleInLineWithTheWorkingOne) {
  filetest::SmallModel small;
  fuzzseed::AddStyledParts(small.model, 5000);
  CQdxStyleManager* styles = small.model.GetStyleManager();
  ASSERT_NE(styles->GetWorkingStyle(), nullptr);
  styles->GetWorkingStyle()->SetName(u"Changed");
  styles->SetActiveChanged(true);
  CVellomarModel fromClassic(true);
  ASSERT_EQ(LoadModelBytes(fromClassic, filetest::ClassicFileOf(small.model)), ModelLoadResult::kLoaded);
  CVellomarModel fromZip(true);
  ASSERT_EQ(LoadModelBytes(fromZip, filetest::ZipFileOf(small.model)), ModelLoadResult::kLoaded);
  const filetest::ModelSummary summary = filetest::SummarizeModel(fromClassic);
  EXPECT_NE(std::find(summary.styles.begin(), summary.styles.end(), "Changed"), summary.styles.end())
      << summary.Describe();
  EXPECT_EQ(filetest::SummarizeModel(fromZip), summary);
  CVellomarModel again(true);
  ASSERT_EQ(LoadModelBytes(again, filetest::ZipFileOf(fromClassic)), ModelLoadResult::kLoaded);
  EXPECT_EQ(filetest::SummarizeModel(again), summary);
}

}  // namespace
