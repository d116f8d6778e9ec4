// frontkit's resource module and the scoped switch to it around the exports that load resources.
#pragma once

#include <functional>

#include "common/utils/resource_module.h"

namespace frontkit {

// The language bundle loaded last by LoadFrontkitResourceDll, or null.
const mirova::utils::IResourceModule* GetResourceModule();
void SetResourceModule(const mirova::utils::IResourceModule* module);

// Makes frontkit's resource module the current language module for its
// life and gives the caller's back on every exit, exceptions included.
class ModuleStateSwitch {
 public:
  ModuleStateSwitch();
  ~ModuleStateSwitch();
  ModuleStateSwitch(const ModuleStateSwitch&) = delete;
  ModuleStateSwitch& operator=(const ModuleStateSwitch&) = delete;

 private:
  const mirova::utils::IResourceModule* previous_;
};

// frontkit's dialogs are windows of the host's backend, the process's one; a
// host that has opened no window yet gets the GTK backend made here, once.
// Without a display nothing changes and dialogs fail to show.
void EnsureDialogBackend();

// CleanUp's steps with the online check's and the preferences' ends given,
// so that their order can be watched.
void CleanUpWith(const std::function<void()>& shutdownOnlineCheck, const std::function<void()>& destroyPreferences);

}  // namespace frontkit
