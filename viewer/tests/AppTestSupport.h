// An application object for tests: its main view draws through a recording
// renderer, its program folder is the test's, and every step and service call
// lands in one list.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "viewer/app/viewer_view.h"
#include "viewer/tests/ShellTestSupport.h"
#include "viewer/viewer_app.h"

namespace mirova::viewer::testing {

class ShellTestView : public CViewerView {
  MIROVA_DECLARE_DYNCREATE(ShellTestView)
 public:
  ShellTestView();
  // The recording renderer always has a context: the failure is set here.
  void OnInitialUpdate() override;
  // The OpenGL error the next views report (0: none).
  static int failWith;
};

class TestViewerApp : public CViewerApp {
 public:
  TestViewerApp(StartupServices services, mirova_ustring folder)
      : CViewerApp(std::move(services)), programFolder(std::move(folder)) {}
  mirova_ustring programFolder;
  bool damagedBarState = false;

 protected:
  void LoadBarState(const mirova_ustring& section) override {
    if (damagedBarState) throw std::runtime_error("damaged toolbar layout");
    CViewerApp::LoadBarState(section);
  }
  const mfc::CRuntimeClass* GetViewClass() const override { return MIROVA_RUNTIME_CLASS(ShellTestView); }
  mirova_ustring GetProgramFolder() const override { return programFolder; }
};

class AppFixture : public ShellFixture {
 public:
  fs::path ProgramFolder() const { return dir / "program"; }

 protected:
  void SetUp() override;
  void TearDown() override;

  // Services that note their calls in `calls` as "+name", and a trace of the
  // steps as their names; the licence is accepted.
  StartupServices NotingServices();
  // Steps only, in order.
  std::vector<std::string> Steps() const;
  // The app, its command line, and a program folder with "eula.html".
  TestViewerApp& MakeApp(std::vector<mirova_ustring> arguments = {}, StartupServices services = {});
  std::vector<std::string> calls;
  std::unique_ptr<TestViewerApp> app;
};

}  // namespace mirova::viewer::testing
