// A main frame on the recording backend, as start-up makes it: an application
// whose main window it is, a fake 1920 × 1080 screen and preferences of the
// test's own for the trays.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>

#include "common/prefs/preferences.h"
#include "common/utils/dpi_scale.h"
#include "testsupport/TestSupport.h"
#include "ui/controls/screen.h"
#include "ui/framework/profile_store.h"
#include "ui/framework/recording_backend.h"
#include "ui/framework/win_app.h"
#include "viewer/main_frame.h"

namespace mirova::viewer::test {

// Refuses the window of one control id, to make a part of the frame fail.
class FailingBackend : public mfc::RecordingBackend {
 public:
  mfc::HWND CreateWindowHandle(const mfc::WindowCreateParams& params) override {
    if (failId != 0 && params.id == failId && params.parent != nullptr) return nullptr;
    return mfc::RecordingBackend::CreateWindowHandle(params);
  }
  uint32_t failId = 0;
};

class FrameFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    previousScreen_ = controls::SetScreen(&screen);
    mirova::prefs::Destroy();
    const std::filesystem::path dir = dir_.path();
    mirova::prefs::SetPaths(utils::mirova_ustring((dir / "Private.json").string()),
                            utils::mirova_ustring((dir / "Shared.json").string()), u"");
    backend.SetDialogBaseUnits({4, 8});
    // The profile in the test's folder, never the user's.
    app.Profile().SetLocation(dir.string(), u"Test", u"Viewer");
  }
  void TearDown() override {
    CloseFrame();
    mirova::prefs::SetSavePrefsFlag(false, false);
    mirova::prefs::Destroy();
    mirova::prefs::SetSavePrefsFlag(true, true);
    mirova::prefs::SetPaths(u"", u"", u"");
    controls::SetScreen(previousScreen_);
    utils::SetDpiScaleFactor(1.0f);
    // The frame sets up the toolbars' shared sizes, images and large icons.
    mfc::CMFCToolBar::SetLargeIcons(false);
    mfc::CMFCToolBar::ResetShared();
    controls::ResetToolbarImageCache();
  }
  // The frame as the document template loads it; null when creation failed.
  // The template makes it hidden and start-up shows it; the tests mostly
  // want it shown from the start.
  CMainFrame* OpenFrame(uint32_t style = mfc::WS_OVERLAPPEDWINDOW | mfc::WS_VISIBLE) {
    auto* made = new CMainFrame;
    if (!made->LoadFrame(303, style)) return nullptr;  // deleted itself
    frame = made;
    app.m_pMainWnd = frame;
    return frame;
  }
  void CloseFrame() {
    if (frame == nullptr) return;
    app.m_pMainWnd = nullptr;
    frame->DestroyWindow();  // deletes the frame
    frame = nullptr;
  }

  FailingBackend backend;
  mfc::CWinApp app{u"Viewer"};
  controls::FakeScreen screen;
  CMainFrame* frame = nullptr;

 private:
  controls::IScreen* previousScreen_ = nullptr;
  mirova::testing::TempDir dir_;
};

}  // namespace mirova::viewer::test
