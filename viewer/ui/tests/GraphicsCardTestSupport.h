// The OpenGL page's test ground: a faked graphics card, a main frame with
// its document and a main view on the recording backend, and main views made
// to order for the page's rebuild.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/gl/pixel_format_config.h"
#include "common/utils/gl/texture_size.h"
#include "common/utils/notification_center.h"
#include "graphics/scene_graph/preferred_pixel_format.h"
#include "ui/framework/command_ids.h"
#include "ui/framework/document.h"
#include "ui/framework/frame_wnd.h"
#include "ui/framework/win_app.h"
#include "viewer/app/preferences.h"
#include "viewer/app/tests/FakeGraphicsCardProbe.h"
#include "viewer/app/viewer_view.h"
#include "viewer/ui/gl_init_information_dlg.h"
#include "viewer/ui/graphics_card_pp.h"
#include "viewer/ui/tests/ModelInfoTestSupport.h"
#include "viewer/view/base_doc.h"
#include "viewer/view/tests/support/RecordingRenderer.h"
#include "viewer/view/view_settings.h"

namespace mirova::viewer::testing {

// A main view over a recording renderer; it fails to open OpenGL when asked to.
class PageTestView : public CViewerView {
 public:
  // The renderer's pointer is needed twice, for the base class, which takes ownership, and for the
  // reference that tests use. Passing it through the private constructor gives both the same
  // object; the reference must not be used after the view is gone.
  PageTestView() : PageTestView(new mirova::testing::RecordingRenderer()) {}

  // Fails on each call with error 3 and does not look at the renderer's hasContext.
  bool InitializeOpenGL() override {
    SetOpenGLError(3);
    return false;
  }

  mirova::testing::RecordingRenderer& renderer;

 private:
  explicit PageTestView(mirova::testing::RecordingRenderer* raw)
      : CViewerView(std::unique_ptr<vellomar::graphics::IRenderer>(raw)), renderer(*raw) {}
};

// The document is a member of the fixture. Without auto-delete turned off, it would delete itself
// when its last view goes, though it was not allocated with new.
class PageTestDoc : public mfc::CDocument, public CBaseDoc {
 public:
  PageTestDoc() { m_bAutoDelete = false; }
};

// Keeps notices in order of arrival for as long as the object lives. It must be removed from the
// center when it dies, or the center would call a dead observer.
class Notices : public IObserver {
 public:
  Notices() {
    for (const char* name : {"ResetOpenGLNotification", "ShadowNotification"})
      CNotificationCenter::GetInstance().AddObserver(name, this);
  }
  ~Notices() override { CNotificationCenter::GetInstance().RemoveObserver(this); }
  void OnNotification(const char* name, void* data) override {
    std::string line = name;
    // Here data must point to an int32_t. A value of 6 gives the line "ShadowNotification 6".
    if (line == "ShadowNotification") line += " " + std::to_string(*static_cast<const int32_t*>(data));
    lines.push_back(line);
  }
  std::vector<std::string> lines;
};

class GraphicsCardFixture : public ModelInfoFixture {
 protected:
  void SetUp() override {
    ModelInfoFixture::SetUp();
    Reset();
    frame = new mfc::CFrameWnd();
    ASSERT_TRUE(frame->Create(u"frame", mfc::WS_OVERLAPPEDWINDOW | mfc::WS_VISIBLE, mfc::CRect(0, 0, 640, 480),
                              nullptr, 0));
    app.m_pMainWnd = frame;
    oldView = new PageTestView();
    mfc::CCreateContext context;
    // Through this context the view is attached to the document while its window is created.
    context.m_pCurrentDoc = &doc;
    ASSERT_TRUE(oldView->Create(u"", mfc::WS_CHILD | mfc::WS_VISIBLE, mfc::CRect(0, 0, 640, 480), frame,
                                mfc::AFX_IDW_PANE_FIRST, &context));
    frame->SetActiveView(oldView);
    // Installed after the first view exists, so that the list holds just the views made later. The
    // lambda reads madeFormat and madeWorks when it is called, so a test can set them at any time
    // before Apply.
    previousFactory_ = SetViewerViewFactory([this] {
      auto* view = new PageTestView();
      view->renderer.pixelFormat = madeFormat;
      view->renderer.hasContext = madeWorks;
      made.push_back(view);
      return view;
    });
  }
  void TearDown() override {
    // The lambda holds a pointer to this fixture, so the earlier factory must be back before the
    // fixture is destroyed.
    SetViewerViewFactory(previousFactory_);
    app.m_pMainWnd = nullptr;
    frame->DestroyWindow();  // with its views; the frame deletes itself
    Reset();
    ModelInfoFixture::TearDown();
  }
  // These settings live outside the fixture and outlast a test. They are reset at both ends, so a
  // test neither inherits nor leaves changes.
  static void Reset() {
    Preferences::ResetForTesting();
    ViewSettings::Reset();
    vellomar::graphics::SetPreferredPixelFormat(gl::PixelFormatConfig());
    gl::SetMaxTextureSize(-1);
    SetStartupWarnings({});
  }
  // The stored settings: sample count, fast feedback.
  void Store(int32_t samples, bool fastFeedback) {
    Preferences::SetAAMethod(samples);
    ViewSettings::SetUseFastFeedback(fastFeedback);
  }
  // The cast is unchecked: the active view must exist and be a PageTestView, as those from SetUp
  // and the factory are.
  mirova::testing::RecordingRenderer& ActiveRenderer() {
    return static_cast<PageTestView*>(frame->GetActiveView())->renderer;
  }

  vellomar::testing::ScopedFakeCard fake;
  mfc::CWinApp app;
  PageTestDoc doc;
  mfc::CFrameWnd* frame = nullptr;
  // Not owned; the view goes with the frame. A test that continues after a rebuild must point this
  // at the new view.
  PageTestView* oldView = nullptr;
  // What the next main views are made with.
  gl::PixelFormatConfig madeFormat;
  bool madeWorks = true;
  std::vector<PageTestView*> made;

 private:
  ViewerViewFactory previousFactory_;
};

}  // namespace mirova::viewer::testing
