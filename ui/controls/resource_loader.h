// The per-language resource bundle and the search order of resource look-ups:
// the language's bundle first, then the program's own.
#pragma once

#include <cstdint>

#include "common/utils/resource_module.h"
#include "common/utils/ustring.h"

namespace mirova::imageutils {
class ImageRep;
}

namespace mirova::controls {

// A resource bundle (GResource): resource "#N" of type T is the entry "/T/N",
// any other name "/T/name". An entry whose stored size exceeds
// kMaxResourceBytes is not found: a damaged bundle must not make us allocate
// what its header claims.
class ResourceBundle : public utils::IResourceModule {
 public:
  static constexpr uint64_t kMaxResourceBytes = uint64_t{64} << 20;

  // The bundles compiled into the program (mirova_add_resource_bundle with
  // PROGRAM), which register themselves at start.
  static const ResourceBundle& Program();

  ~ResourceBundle() override;
  ResourceBundle(const ResourceBundle&) = delete;
  ResourceBundle& operator=(const ResourceBundle&) = delete;

  // The bundle file, or null when it cannot be read or is no bundle.
  static ResourceBundle* Load(const utils::mirova_ustring& path);

  bool FindResource(const utils::mirova_ustring& name, const utils::mirova_ustring& type,
                    std::vector<uint8_t>& bytes) const override;

  // "/T/N" for "#N", "/T/name" otherwise.
  static std::string EntryPath(const utils::mirova_ustring& name, const utils::mirova_ustring& type);

 private:
  explicit ResourceBundle(void* resource) : resource_(resource) {}
  void* resource_;  // GResource; null: the program's registered bundles
};

// The language's bundle for the life of the program: while loaded it is the
// first place every resource look-up searches.
class ResourceLoader {
 public:
  ResourceLoader() = default;
  virtual ~ResourceLoader();
  ResourceLoader(const ResourceLoader&) = delete;
  ResourceLoader& operator=(const ResourceLoader&) = delete;

  // Nothing for an empty path; otherwise as TryLoadResourceDll.
  void LoadResourceDll(const utils::mirova_ustring& path);
  // Loads the bundle and makes it the current language module; a failure
  // leaves the loader empty and the current module as it was.
  bool TryLoadResourceDll(const utils::mirova_ustring& path);
  // Frees the bundle; look-ups go to the program's resources again.
  void FreeResourceDll();

  bool IsLoaded() const { return bundle_ != nullptr; }

 private:
  ResourceBundle* bundle_ = nullptr;
};

// The current language module (null: none); answers the previous one.
const utils::IResourceModule* AfxSetLanguageResourceModule(const utils::IResourceModule* module);
const utils::IResourceModule* AfxGetLanguageResourceModule();

// The module that holds the resource: the language's, else the program's;
// null when neither has it.
const utils::IResourceModule* GetResourceModuleFor(const utils::mirova_ustring& name,
                                                   const utils::mirova_ustring& type);

// Decodes resource "#id" of the type from the module that holds it. False
// without an image, for a missing resource, a failed decode or an exception.
bool LoadImageResource(imageutils::ImageRep* image, uint16_t id, const utils::mirova_ustring& type);

}  // namespace mirova::controls
