// The private preferences file as found on disk, read by the tray manager at
// start-up: whatever it claims, no more trays and panels are made than the
// file holds and the program ever writes, and what is made saves and loads
// back the same.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "common/prefs/preferences.h"
#include "testsupport/FuzzDriver.h"
#include "ui/framework/dialog_template.h"
#include "ui/framework/recording_backend.h"
#include "viewer/ui/docking_tray_manager.h"

using mirova::utils::mirova_ustring;
using mirova::viewer::CDockingTray;
using mirova::viewer::CDockingTrayManager;
using mirova::viewer::CPanelContent;

std::vector<std::string> MirovaFuzzSeeds() {
  return {
      R"({"Workspace\\Trays": {"Count": 2147483647}})",
      R"({"Workspace\\Trays": {"Count": 2},
          "Workspace\\Trays\\Tray-0": {"Name": "A", "Id": 104, "PaneCount": 2147483647},
          "Workspace\\Trays\\Tray-0\\Pane-0": {"PaneId": 1, "Minimized": true},
          "Workspace\\Trays\\Tray-0\\Pane-1": {"PaneId": 0, "Expanded": false},
          "Workspace\\Trays\\Tray-1": {"Name": "B", "Id": 105, "PaneCount": 1},
          "Workspace\\Trays\\Tray-1\\Pane-0": {"PaneId": 1}})",
      R"({"Workspace\\Trays": {"Count": 3}, "Workspace\\Trays\\Tray-1": {"Name": "B", "Id": 113}})",
  };
}

namespace {

constexpr uint32_t kContentTemplate = 9401;

class Content : public CPanelContent {
 public:
  Content() : CPanelContent(kContentTemplate) {}
  void GetTitle(mirova_ustring& title) const override { title = u"Panel"; }
};

// Panels 0 to 2, as the tests' manager has them; the default tray holds 0.
class Manager : public CDockingTrayManager {
 public:
  int GetMaxTrayCount() const override { return 3; }
  void CreateDefaultTrays(mirova::mfc::CWnd* frame, bool) override {
    CDockingTray* tray = NewTrayWindow(u"Default Tray", kDefaultTrayId, frame);
    if (tray == nullptr) return;
    DockNewTray(tray, frame);
    trays_.emplace_back(tray);
    AddPanelToTray(tray, 0, false);
  }
  std::unique_ptr<CPanelContent> CreatePanelContent(int panelId) override {
    return panelId >= 0 && panelId <= 2 ? std::make_unique<Content>() : nullptr;
  }
};

void Check(bool condition) {
  if (!condition) std::abort();
}

// The trays by name, each with its panel ids.
std::vector<std::string> Layout(const Manager& manager) {
  std::vector<std::string> layout;
  for (int index = 0; index < manager.GetTrayCount(); ++index) {
    CDockingTray* tray = manager.GetTray(index);
    Check(tray->GetPanelCount() <= CDockingTrayManager::kMostStoredPanes);
    std::string line = tray->GetWindowText().ToUtf8();
    for (auto* panel = tray->GetDialog().GetFirstPanel(); panel != nullptr; panel = panel->next)
      line += " " + std::to_string(panel->GetPanelId());
    layout.push_back(line);
  }
  Check(!layout.empty() && static_cast<int>(layout.size()) <= CDockingTrayManager::kMostStoredTrays);
  return layout;
}

const std::string& Folder() {
  static const std::string folder = [] {
    char name[] = "/tmp/tray-layout-fuzz-XXXXXX";
    Check(mkdtemp(name) != nullptr);
    return std::string(name);
  }();
  return folder;
}

void UseFiles() {
  mirova::prefs::SetPaths(mirova_ustring(Folder() + "/Private.json"), mirova_ustring(Folder() + "/Shared.json"), u"");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  mirova::prefs::SetSavePrefsFlag(false, false);
  mirova::prefs::Destroy();
  const std::string path = Folder() + "/Private.json";
  FILE* file = std::fopen(path.c_str(), "wb");
  Check(file != nullptr);
  Check(std::fwrite(data, 1, size, file) == size);
  std::fclose(file);
  std::remove((path + ".bad").c_str());
  UseFiles();

  // One window system and frame for every input, kept to the process's end:
  // they must not go before what the framework tears down at exit.
  static mirova::mfc::RecordingBackend* backend = new mirova::mfc::RecordingBackend;
  static const auto* content = new mirova::mfc::DialogTemplateRegistration{mirova::mfc::DialogTemplate{
      kContentTemplate, u"", u"MS Shell Dlg", 8, {220, 80}, {}, mirova::mfc::WS_CHILD}};
  static mirova::mfc::CWnd* frame = [] {
    auto* window = new mirova::mfc::CWnd;
    Check(window->Create(u"Frame", mirova::mfc::WS_OVERLAPPEDWINDOW | mirova::mfc::WS_VISIBLE,
                         mirova::mfc::CRect(0, 0, 900, 700), nullptr, 0));
    return window;
  }();
  (void)backend;
  (void)content;
  auto manager = std::make_unique<Manager>();
  manager->LoadTrays(frame, false);
  const std::vector<std::string> loaded = Layout(*manager);

  // What was made saves and loads back as it is.
  manager->SaveTrays();
  mirova::prefs::SetSavePrefsFlag(true, false);
  mirova::prefs::Destroy();
  UseFiles();
  manager->DestroyAll();
  manager = std::make_unique<Manager>();
  manager->LoadTrays(frame, false);
  Check(Layout(*manager) == loaded);
  manager->DestroyAll();
  mirova::prefs::SetSavePrefsFlag(false, false);
  mirova::prefs::Destroy();
  mirova::prefs::SetSavePrefsFlag(true, true);
  return 0;
}
