/*
 * Checks a model's file page twice over: through the getters of a page without a window, and
 * through the recorded state of its controls once the dialog is created. A test sets values on an
 * InfoModel and hands the model to CFilePP by constructor or UpdateFromModel. The results are
 * compared with literals or, for sizes, with what Python prints for the same files. After changing
 * a model the tests update the page or make a new one before reading it.
 */
#include "viewer/ui/file_pp.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/utils/guid.h"
#include "model/components/component_behavior.h"
#include "viewer/ui/tests/ModelInfoTestSupport.h"

namespace mirova::viewer {
namespace {

using testing::InfoModel;
using utils::mirova_ustring;

// The size texts of the files as Python's os.path.getsize and its own
// formatting give them, one a line (one run: Python is slow to start).
std::vector<std::string> PythonSizeTexts(const std::vector<std::filesystem::path>& files) {
  // The script stands in single quotes for the shell, so it can hold double quotes and a line
  // break but no single quote. The break is needed because Python takes no "for" after "import
  // ...;" on one line. A file of 1536 bytes gives "1.50KB (1536 Bytes)".
  std::string command = "python3 -c 'import os,sys\nfor f in sys.argv[1:]: n=os.path.getsize(f); "
                        "print(\"%.2fKB (%d Bytes)\" % (n / 1024, n))'";
  // The quotes keep a path with spaces in one argument; the path itself must hold no single quote.
  for (const std::filesystem::path& file : files) command += " '" + file.string() + "'";
  std::vector<std::string> texts;
  // When the command cannot run, the list comes back short or empty, so callers check its size
  // before indexing.
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
      std::string line = buffer;
      if (!line.empty() && line.back() == '\n') line.pop_back();
      texts.push_back(line);
    }
    ::pclose(pipe);
  }
  return texts;
}

class FilePPTest : public testing::ModelInfoFixture {
 protected:
  void SetUp() override {
    ModelInfoFixture::SetUp();
    // The process id keeps test processes that run at the same time out of each other's folder.
    folder_ = std::filesystem::temp_directory_path() / ("file_pp_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override {
    std::filesystem::remove_all(folder_);
    ModelInfoFixture::TearDown();
  }
  std::unique_ptr<CFilePP> MakePage(CVellomarModel* model) {
    auto page = std::make_unique<CFilePP>(model);
    // EXPECT rather than ASSERT, because a gtest ASSERT cannot stand in a function that returns a
    // value.
    EXPECT_TRUE(page->Create(CFilePP::kTemplateId, &host));
    return page;
  }
  std::filesystem::path folder_;
};

TEST_F(FilePPTest, NeverSavedModelAndNoModel) {
  InfoModel m;
  m.model.SetName(u"House");
  m.model.SetDescription(u"Two floors");
  m.model.SetThumbnailFlag(false);
  // Create is not called, so these getters must answer without any controls.
  CFilePP page(&m.model);
  EXPECT_EQ(page.GetLocationText(), u"(Never saved)");
  EXPECT_EQ(page.GetSizeText(), u"");
  EXPECT_EQ(page.GetFileName(), u"");
  EXPECT_EQ(page.GetIdText(), u"(Unassigned)");
  EXPECT_EQ(page.GetNameText(), u"House");
  EXPECT_EQ(page.GetDescriptionText(), u"Two floors");
  EXPECT_FALSE(page.GetThumbnailFlag());

  utils::Guid guid;
  guid.Create();
  m.model.SetGuid(guid);
  page.UpdateFromModel(&m.model);
  EXPECT_EQ(page.GetIdText(), guid.ToString());

  // Without a model the ID is empty, not "(Unassigned)", and the thumbnail flag goes back to true
  // although the last model had it off.
  page.UpdateFromModel(nullptr);
  EXPECT_EQ(page.GetLocationText(), u"(Never saved)");
  EXPECT_EQ(page.GetIdText(), u"");
  EXPECT_EQ(page.GetNameText(), u"");
  EXPECT_TRUE(page.GetThumbnailFlag());
  EXPECT_EQ(page.GetGlueIndex(), 0);
  EXPECT_EQ(page.GetModel(), nullptr);
}

TEST_F(FilePPTest, SavedModelShowsItsFolderAndTheSizeOfItsFile) {
  InfoModel m;
  m.AddCube(m.root);
  const std::filesystem::path file = folder_ / "house.qdx";
  ASSERT_EQ(m.model.SaveToPath(21000, mirova_ustring(file.string()), false), 0);
  // The page takes folder, name and size from filePath, so the test sets it explicitly.
  m.model.filePath = mirova_ustring(file.string());
  // Past 2 GB the byte count stays whole (a sparse file).
  const std::filesystem::path big = folder_ / "big.qdx";
  { std::FILE* f = std::fopen(big.c_str(), "wb"); ASSERT_NE(f, nullptr); std::fclose(f); }
  // 3ull << 30 is 3221225472 bytes, more than a signed 32-bit int holds; the expected text is
  // "3145728.00KB (3221225472 Bytes)". The ull suffix keeps the shift itself from overflowing.
  std::filesystem::resize_file(big, 3ull << 30);
  const std::vector<std::string> expected = PythonSizeTexts({file, big});
  ASSERT_EQ(expected.size(), 2u);

  CFilePP page(&m.model);
  EXPECT_EQ(page.GetFileName(), u"house.qdx");
  EXPECT_EQ(page.GetLocationText(), mirova_ustring(folder_.string() + "/"));
  EXPECT_EQ(page.GetSizeText().ToUtf8(), expected[0]);
  m.model.filePath = mirova_ustring(big.string());
  page.UpdateFromModel(&m.model);
  EXPECT_EQ(page.GetSizeText().ToUtf8(), expected[1]);

  // A path that ends in a folder names no file: no location. A file that
  // cannot be read has no size, not the last one shown.
  const struct {
    const char* path;
    const char16_t* location;
  } cases[] = {{"/tmp/models/", u""}, {"/no/such/folder/house.qdx", u"/no/such/folder/"}};
  // The page still holds the size of the big file when the loop starts, so an empty size text
  // shows that the old one was dropped.
  for (const auto& c : cases) {
    m.model.filePath = mirova_ustring(c.path);
    page.UpdateFromModel(&m.model);
    EXPECT_EQ(page.GetLocationText(), c.location) << c.path;
    EXPECT_EQ(page.GetSizeText(), u"") << c.path;
  }
}

TEST_F(FilePPTest, GlueIndexIsTheGlueTypeAfterNoneWhileGluing) {
  InfoModel m;
  CComponentBehavior* behavior = m.model.GetBehavior();
  ASSERT_NE(behavior, nullptr);
  const struct {
    bool glues;
    int snapTo;
    int index;
  } cases[] = {{false, 2, 0}, {true, 0, 1}, {true, 1, 2}, {true, 2, 3}, {true, 3, 4}};
  // While gluing the index is snapTo + 1, so 2 gives 3; without gluing it is 0 even though snapTo
  // is 2.
  for (const auto& c : cases) {
    behavior->SetIs2d(c.glues);
    behavior->SetSnapTo(c.snapTo);
    CFilePP page(&m.model);
    EXPECT_EQ(page.GetGlueIndex(), c.index) << c.glues << " " << c.snapTo;
  }
  behavior->SetCutsOpening(true);
  behavior->SetShadowsFaceSun(true);
  CFilePP page(&m.model);
  EXPECT_TRUE(page.GetCutOpening());
  EXPECT_TRUE(page.GetShadowsFaceSun());
  EXPECT_FALSE(page.GetAlwaysFaceCamera());
}

TEST_F(FilePPTest, ControlsShowTheValuesReadOnlyAndTheIdRowOnlyInDebugMode) {
  InfoModel m;
  m.model.SetName(u"House");
  m.model.GetBehavior()->SetIs2d(true);
  m.model.GetBehavior()->SetSnapTo(2);
  for (bool debug : {false, true}) {
    // The mode is set before the page is made, and the ID row's visibility is checked before any
    // update.
    SetDebugModeEnabled(debug);
    std::unique_ptr<CFilePP> page = MakePage(&m.model);
    EXPECT_EQ(Record(page->GetDlgItem(CFilePP::kIdLabel)).visible, debug);
    EXPECT_EQ(Record(page->GetDlgItem(CFilePP::kId)).visible, debug);
    const auto& glue = Record(page->GetDlgItem(CFilePP::kGlueTo));
    ASSERT_EQ(glue.items.size(), 5u);
    EXPECT_EQ(glue.items[4], u"Sloped");
    // Entry 0 is none, so snapTo 2 selects entry 3 of the five.
    EXPECT_EQ(glue.selection, 3);
    EXPECT_TRUE(Record(page->GetDlgItem(CFilePP::kName)).enabled) << "only a set-model disables";

    page->UpdateFromModel(&m.model);
    EXPECT_EQ(Record(page->GetDlgItem(CFilePP::kName)).text, u"House");
    EXPECT_EQ(Record(page->GetDlgItem(CFilePP::kLocation)).text, u"(Never saved)");
    EXPECT_EQ(Record(page->GetDlgItem(CFilePP::kId)).text, u"(Unassigned)");
    EXPECT_EQ(Record(page->GetDlgItem(CFilePP::kRedefineThumbnail)).check, 1);
    // The update makes these controls read-only by disabling them, while the location control
    // stays enabled.
    for (uint32_t id : {CFilePP::kGlueTo, CFilePP::kCutOpening, CFilePP::kRedefineThumbnail, CFilePP::kName,
                        CFilePP::kDescription, CFilePP::kAlwaysFaceCamera, CFilePP::kShadowsFaceSun})
      EXPECT_FALSE(Record(page->GetDlgItem(id)).enabled) << id;
    EXPECT_TRUE(Record(page->GetDlgItem(CFilePP::kLocation)).enabled);
    for (uint32_t id : {CFilePP::kGeneralHeading, CFilePP::kAlignmentHeading}) {
      const auto* heading = dynamic_cast<const controls::CLabel*>(page->GetDlgItem(id));
      ASSERT_NE(heading, nullptr) << id;
      // 700 is the Windows weight for bold text.
      EXPECT_EQ(heading->GetLogFont().lfWeight, 700) << id;
    }
  }
}

}  // namespace
}  // namespace mirova::viewer
