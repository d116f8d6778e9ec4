// The shell's test ground: the recording backend, the preferences and the
// profile in temporary XDG folders, the application's message box, and model
// files written by our own writer (also newer and damaged ones).
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/prefs/preferences.h"
#include "common/serialization/tests/archive_test_support.h"
#include "common/utils/ustring.h"
#include "model/core/vellomar_model.h"
#include "model/scenes/page_list.h"
#include "model/scenes/view_page.h"
#include "testsupport/TestSupport.h"
#include "ui/framework/recording_backend.h"
#include "viewer/app/message_box_ui.h"

namespace mirova::viewer::testing {

namespace fs = std::filesystem;
using utils::mirova_ustring;

inline mirova_ustring U(const fs::path& path) { return mirova_ustring(path.string().c_str()); }

class ShellFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    prefs::Destroy();
    prefs::SetPaths(u"", u"", u"");
    SetMessageBoxUI();
  }
  void TearDown() override {
    SetMessageBoxService(nullptr);
    prefs::Destroy();
    prefs::SetSavePrefsFlag(true, true);
  }

  // A model with the description and the named scenes (the last selected),
  // saved by the writer in the zip-based form.
  fs::path WriteModel(const std::string& name, const mirova_ustring& description,
                      std::initializer_list<const char16_t*> scenes = {}) {
    CVellomarModel model(true);
    model.SetDescription(description);
    CViewPage* last = nullptr;
    for (const char16_t* scene : scenes) {
      last = new CViewPage(scene);
      model.GetPageList()->InsertPage(last);
    }
    if (last != nullptr) model.GetPageList()->SetSelectedPage(last);
    const fs::path path = dir / name;
    EXPECT_TRUE(model.SaveAs(U(path), 21000));
    return path;
  }
  fs::path WriteBytes(const std::string& name, const std::string& bytes) {
    EXPECT_TRUE(mirova::testing::WriteFile(dir / name, bytes));
    return dir / name;
  }
  // Read by a program that claims to be far newer: refused.
  fs::path WriteNewerModel(const std::string& name) {
    return WriteBytes(name, serialization::testing::Store([](mfc::CArchive& archive) {
                        archive << mirova_ustring(u"Vellomar Model") << mirova_ustring(u"{99.0.0}") << int32_t{0};
                      }));
  }
  // The classic form cut in half: the read fails.
  fs::path WriteDamagedModel(const std::string& name) {
    const fs::path whole = WriteClassic(name);
    const std::string bytes = *mirova::testing::ReadFile(whole);
    return WriteBytes(name, bytes.substr(0, bytes.size() / 2));
  }
  // A zip-based file whose header no longer matches its entries.
  fs::path WriteTamperedModel(const std::string& name) {
    std::string bytes = *mirova::testing::ReadFile(WriteModel(name, u"tampered"));
    const size_t record = bytes.find("VFF");
    EXPECT_NE(record, std::string::npos);
    // "VFF", size, major and minor, then the entries' checksum.
    bytes[record + 9] = static_cast<char>(bytes[record + 9] ^ 0x5A);
    return WriteBytes(name, bytes);
  }
  // Paths a model cannot be opened from, each with the reason the user is
  // told: missing, a folder, and (not for the superuser, who reads any
  // file) a file without read permission.
  struct Unreadable {
    fs::path path;
    const char* reason;
  };
  std::vector<Unreadable> UnreadableModels() {
    fs::create_directories(dir / "folder.qdx");
    const fs::path locked = WriteBytes("locked.qdx", "model");
    fs::permissions(locked, fs::perms::none);
    std::vector<Unreadable> models = {{dir / "missing.qdx", "It does not exist."},
                                      {dir / "folder.qdx", "It is a folder, not a file."}};
    if (geteuid() != 0) models.push_back({locked, "You do not have permission to open it."});
    return models;
  }
  fs::path WriteClassic(const std::string& name) {
    CVellomarModel model(true);
    model.SetDescription(u"classic");
    const fs::path path = dir / name;
    EXPECT_TRUE(model.SaveAs(U(path), 20000));
    return path;
  }

  mfc::RecordingBackend backend;
  mirova::testing::TempDir dir;
  mirova::testing::ScopedEnvironment config{"XDG_CONFIG_HOME", (dir.path() / "config").c_str()};
  mirova::testing::ScopedEnvironment data{"XDG_DATA_HOME", (dir.path() / "data").c_str()};
};

}  // namespace mirova::viewer::testing
