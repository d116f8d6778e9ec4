// Named services that draw extra content into every view of a document's
// model, and the registry a document keeps them in; the registry of the
// document whose model is active is the current one.
#pragma once

#include <map>
#include <memory>

#include "common/utils/ustring.h"

class IDesignView;

class ModelService {
 public:
  virtual ~ModelService() = default;
  // Told once it is in a registry, and just before it leaves one.
  virtual void OnAdded() {}
  virtual void OnRemoved() {}
  // After the model itself, in every view of the model.
  virtual void Draw(IDesignView* view) = 0;
  // Input events a service may take; nothing sends them yet.
  virtual bool OnEvent(int /*kind*/, int /*flags*/, int /*x*/, int /*y*/) { return false; }
  virtual bool OnKeyEvent(int /*kind*/, int /*key*/, int /*repeat*/, int /*flags*/) { return false; }
};

class ModelServicesRegistry {
 public:
  ModelServicesRegistry() = default;
  // Destroys every service; the current registry pointer is cleared when it
  // names this one.
  ~ModelServicesRegistry();
  ModelServicesRegistry(const ModelServicesRegistry&) = delete;
  ModelServicesRegistry& operator=(const ModelServicesRegistry&) = delete;

  static void SetCurrent(ModelServicesRegistry* registry);
  static ModelServicesRegistry* GetCurrent();

  // Takes the service. When the name is taken, the given service is
  // destroyed, the old one stays, and the answer is false.
  bool Add(const mirova::utils::mirova_ustring& name, ModelService* service);
  // False when no service has the name.
  bool Remove(const mirova::utils::mirova_ustring& name);
  // In the order of the names' UTF-16 units.
  void DrawAll(IDesignView* view);

  int GetCount() const { return static_cast<int>(services_.size()); }

 private:
  std::map<mirova::utils::mirova_ustring, std::unique_ptr<ModelService>> services_;
};
