/*
 * Owns a document's named services, draws them in name order, and tracks one current registry
 * without owning it.
 */
#include "viewer/view/model_services.h"

#include <utility>

namespace {
ModelServicesRegistry* g_currentRegistry = nullptr;
}

ModelServicesRegistry::~ModelServicesRegistry() {
  if (g_currentRegistry == this) g_currentRegistry = nullptr;
}

void ModelServicesRegistry::SetCurrent(ModelServicesRegistry* registry) { g_currentRegistry = registry; }

ModelServicesRegistry* ModelServicesRegistry::GetCurrent() { return g_currentRegistry; }

bool ModelServicesRegistry::Add(const mirova::utils::mirova_ustring& name, ModelService* service) {
  std::unique_ptr<ModelService> owned(service);
  if (owned == nullptr || services_.count(name) != 0) return false;
  // The raw pointer is kept because the move empties owned, and OnAdded must run after the service
  // is in the map.
  ModelService* added = owned.get();
  services_.emplace(name, std::move(owned));
  added->OnAdded();
  return true;
}

bool ModelServicesRegistry::Remove(const mirova::utils::mirova_ustring& name) {
  auto found = services_.find(name);
  if (found == services_.end()) return false;
  // Called before the erase, which destroys the service.
  found->second->OnRemoved();
  services_.erase(found);
  return true;
}

void ModelServicesRegistry::DrawAll(IDesignView* view) {
  for (auto& [name, service] : services_) service->Draw(view);
}
