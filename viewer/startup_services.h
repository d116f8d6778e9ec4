// What start-up and shut-down reach outside the shell: the browser engine, the
// analytics sender, the usage ping, sign-in, frontkit's boxes and DPI scale,
// the licence prompt and the dialogs that probe the graphics card. The program
// fills the table before the application starts; every empty entry keeps the
// inert behaviour written beside it, which is what the shell's tests run on.
#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include "common/utils/ustring.h"

namespace mirova::utils {
class IAnalytics;
}

namespace mirova::viewer {

struct StartupServices {
  using Text = utils::mirova_ustring;

  // --- start-up --------------------------------------------------------------
  // The OpenGL library's process-wide state. Empty: nothing.
  std::function<void()> initializeGraphics;
  // The browser engine, started with an empty product-name suffix. Empty: nothing.
  std::function<void()> startWebEngine;
  // The application's analytics sender, made once when the application object
  // is built; it becomes the process-wide sink during start-up. Empty (or
  // null): events are dropped.
  std::function<std::shared_ptr<utils::IAnalytics>()> makeAnalyticsSender;
  // frontkit's own DPI scale. Empty: nothing.
  std::function<void(float factor)> configureDpiScaleFactor;
  // frontkit's one-button box (caption, text, button text). Empty: the
  // application's message box with an OK button.
  std::function<int(const Text& caption, const Text& text, const Text& button)> customMessageBox;
  // The start-up requirement report; IDCANCEL ends start-up. Empty: IDOK.
  std::function<int()> runRequirementReport;
  // The graphics-settings check, once the program settings are loaded. Empty: nothing.
  std::function<void()> checkGraphicsSettings;
  // The first-launch licence question over the page's path; true when accepted.
  // Empty: a Yes/No box that names the file.
  std::function<bool(const Text& pagePath)> promptToAcceptEula;
  // The usage ping (its extra parameters cleared, then sent). Empty: nothing.
  std::function<void()> sendUsagePing;
  // The "Launched Application" usage event. Empty: nothing.
  std::function<void()> logLaunchedApplication;
  // The preferences dialog, modal, without a parent. Empty: nothing.
  std::function<void()> runPreferencesDialog;

  // --- shut-down -------------------------------------------------------------
  // The "Closed Application" usage event. Empty: nothing.
  std::function<void()> logClosedApplication;
  // Waits for the sender's requests still in flight. Empty: nothing.
  std::function<void(utils::IAnalytics& sender)> cleanUpAnalytics;
  // In this order at shut-down. Empty: nothing.
  std::function<void()> destroyLoginManager;
  std::function<void()> destroyUsagePing;
  std::function<void()> shutdownWebEngine;
  std::function<void()> closeGraphicsLog;

  // --- tests -----------------------------------------------------------------
  // Hears the name of each start-up and shut-down step as it begins, so that
  // tests can check the order. The program leaves it empty.
  std::function<void(std::string_view step)> traceStep;
};

// Fills the entries whose services live in the shell's own libraries (OpenGL
// library, browser engine, usage ping and events, sign-in, the requirement
// report, the graphics check, the preferences dialog, the graphics log) and
// leaves the rest as they are; the program adds frontkit's (the analytics
// sender and its clean-up, the DPI scale, the custom box, the licence prompt).
void FillShellStartupServices(StartupServices& services);

}  // namespace mirova::viewer
