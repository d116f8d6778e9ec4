#include "frontkit/application.h"

#include <string>
#include <utility>
#include <vector>

#include "common/internet/online_check.h"
#include "common/prefs/preferences.h"
#include "common/utils/dpi_scale.h"
#include "common/utils/notification_center.h"
#include "frontkit/module_state.h"
#include "ui/controls/resource_loader.h"

namespace {

// Plain variables: every export runs on the host's user-interface thread.
CNotificationCenter* g_mainNotificationCenter = nullptr;
mirova::mfc::HWND g_mainWindowHandle = nullptr;
common::application::Localizer g_localizer;
const mirova::utils::IResourceModule* g_resourceModule = nullptr;

}  // namespace

namespace frontkit {

const mirova::utils::IResourceModule* GetResourceModule() { return g_resourceModule; }
void SetResourceModule(const mirova::utils::IResourceModule* module) { g_resourceModule = module; }

ModuleStateSwitch::ModuleStateSwitch()
    : previous_(mirova::controls::AfxSetLanguageResourceModule(g_resourceModule)) {}

ModuleStateSwitch::~ModuleStateSwitch() { mirova::controls::AfxSetLanguageResourceModule(previous_); }

void CleanUpWith(const std::function<void()>& shutdownOnlineCheck, const std::function<void()>& destroyPreferences) {
  common::application::SetLocalizer(nullptr);
  shutdownOnlineCheck();
  destroyPreferences();
}

}  // namespace frontkit

namespace common::application {

void SetMainNotificationCenter(CNotificationCenter& center) { g_mainNotificationCenter = &center; }
CNotificationCenter* GetMainNotificationCenter() { return g_mainNotificationCenter; }

void SetMainWindowHandle(mirova::mfc::HWND handle) { g_mainWindowHandle = handle; }
mirova::mfc::HWND GetMainWindowHandle() { return g_mainWindowHandle; }

void SetLocalizer(Localizer localizer) {
  // The old translator dies here, not when the new one is next replaced.
  Localizer previous = std::exchange(g_localizer, std::move(localizer));
}

mirova_ustring Localize(const char* text) {
  if (g_localizer) return g_localizer(text);
  return mirova_ustring(text);
}

void ConfigureDpiScaleFactor(float factor) { mirova::utils::SetDpiScaleFactor(factor); }

void CleanUp() {
  frontkit::CleanUpWith([] { mirova::internet::OnlineCheck::Shutdown(); }, [] { mirova::prefs::Destroy(); });
}

}  // namespace common::application

bool LoadFrontkitResourceDll(const char16_t* fileName) {
  if (fileName == nullptr) return false;
  frontkit::ModuleStateSwitch moduleState;
  // The earlier bundle is not freed: dialogs made from it may still be open.
  // Every bundle loaded stays for the life of the process, as a loaded
  // library would, and stays listed here.
  static auto* loaded = new std::vector<mirova::controls::ResourceBundle*>;
  mirova::controls::ResourceBundle* bundle = mirova::controls::ResourceBundle::Load(mirova::utils::mirova_ustring(fileName));
  if (bundle == nullptr) return false;
  loaded->push_back(bundle);
  g_resourceModule = bundle;
  return true;
}
