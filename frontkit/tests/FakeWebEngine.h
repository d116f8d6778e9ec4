// The engine web views run on in tests: browsers appear when the test says
// so and tasks run when it drains them.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include "common/webengine/client_handler.h"
#include "common/webengine/testing/fake_browser.h"
#include "frontkit/custom_scheme_handler.h"
#include "frontkit/web_view.h"

namespace frontkit::testing {

// Puts itself in place as the process's web view engine for as long as it lives. A view's request
// for a browser is only written down; the browser arrives when the test calls Appear, and queued
// tasks run when the shared runner is drained.
class FakeWebEngine {
 public:
  FakeWebEngine() {
    mirova::webengine::WebViewEngine engine;
    engine.uiRunner = runner;
    engine.createBrowser = [this](mirova::mfc::HWND parent,
                                  const std::shared_ptr<mirova::webengine::internal::ClientHandler>& handler, int x,
                                  int y, int width, int height) {
      // Recorded before the answer, so a request refused through accept still shows. The three
      // lists grow together and share their indexes.
      parents.push_back(parent);
      handlers.push_back(handler);
      rects.push_back({x, y, width, height});
      return accept;
    };
    engine.registerScheme = [this](std::shared_ptr<mirova::webengine::CustomSchemeHandlerFactory> factory) {
      schemes.push_back(std::move(factory));
      return true;
    };
    // Tasks run first and the hook after them, which lets a test step in while a view is waiting
    // on the loop.
    engine.runLoopOnce = [this] {
      runner->Drain();
      if (onLoopTurn) onLoopTurn();
    };
    engine.replyWait = std::chrono::milliseconds(100);
    mirova::webengine::SetWebViewEngine(engine);
  }
  // The installed functions capture this object, so they must be gone before it is.
  ~FakeWebEngine() { mirova::webengine::SetWebViewEngine({}); }
  FakeWebEngine(const FakeWebEngine&) = delete;
  FakeWebEngine& operator=(const FakeWebEngine&) = delete;

  // The engine reports the browser made for the last view.
  void Appear() {
    // A view must have asked for a browser first, since back() on an empty list is undefined.
    handlers.back()->OnAfterCreated(browser);
    runner->Drain();
  }

  std::shared_ptr<mirova::webengine::testing::ManualTaskRunner> runner =
      std::make_shared<mirova::webengine::testing::ManualTaskRunner>();
  std::shared_ptr<mirova::webengine::testing::FakeBrowser> browser =
      std::make_shared<mirova::webengine::testing::FakeBrowser>(7);
  std::vector<mirova::mfc::HWND> parents;
  std::vector<std::shared_ptr<mirova::webengine::internal::ClientHandler>> handlers;
  std::vector<std::vector<int>> rects;
  std::vector<std::shared_ptr<mirova::webengine::CustomSchemeHandlerFactory>> schemes;
  std::function<void()> onLoopTurn;
  bool accept = true;
};

}  // namespace frontkit::testing
