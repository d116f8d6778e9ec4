#include "ui/controls/resource_loader.h"

#include <gio/gio.h>

#include "common/utils/image/image_buffer.h"
#include "common/utils/image/image_rep.h"

namespace mirova::controls {

namespace {

const utils::IResourceModule* g_languageModule = nullptr;

// The entry's bytes, refusing entries larger than the cap before GLib
// allocates for them (a compressed entry is inflated into a block of its
// stored size).
GBytes* LookupEntry(GResource* resource, const std::string& path) {
  gsize size = 0;
  guint32 flags = 0;
  const gboolean found = resource != nullptr
                             ? g_resource_get_info(resource, path.c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, &size, &flags, nullptr)
                             : g_resources_get_info(path.c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, &size, &flags, nullptr);
  if (!found || size > ResourceBundle::kMaxResourceBytes) return nullptr;
  return resource != nullptr ? g_resource_lookup_data(resource, path.c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr)
                             : g_resources_lookup_data(path.c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
}

}  // namespace

const ResourceBundle& ResourceBundle::Program() {
  static const ResourceBundle program(nullptr);
  return program;
}

ResourceBundle::~ResourceBundle() {
  if (resource_ != nullptr) g_resource_unref(static_cast<GResource*>(resource_));
}

ResourceBundle* ResourceBundle::Load(const utils::mirova_ustring& path) {
  const std::string file = path.ToUtf8();
  if (file.empty() || file.find('\0') != std::string::npos) return nullptr;
  GResource* resource = g_resource_load(file.c_str(), nullptr);
  return resource != nullptr ? new ResourceBundle(resource) : nullptr;
}

std::string ResourceBundle::EntryPath(const utils::mirova_ustring& name, const utils::mirova_ustring& type) {
  std::string entry = name.ToUtf8();
  if (!entry.empty() && entry[0] == '#') entry.erase(0, 1);
  return "/" + type.ToUtf8() + "/" + entry;
}

bool ResourceBundle::FindResource(const utils::mirova_ustring& name, const utils::mirova_ustring& type,
                                  std::vector<uint8_t>& bytes) const {
  const std::string path = EntryPath(name, type);
  // GLib's paths are C strings: a NUL inside would name another entry.
  if (path.find('\0') != std::string::npos) return false;
  GBytes* data = LookupEntry(static_cast<GResource*>(resource_), path);
  if (data == nullptr) return false;
  gsize size = 0;
  const auto* begin = static_cast<const uint8_t*>(g_bytes_get_data(data, &size));
  bytes.assign(begin, begin + size);
  g_bytes_unref(data);
  return true;
}

ResourceLoader::~ResourceLoader() { FreeResourceDll(); }

void ResourceLoader::LoadResourceDll(const utils::mirova_ustring& path) {
  if (path.empty()) return;
  TryLoadResourceDll(path);
}

bool ResourceLoader::TryLoadResourceDll(const utils::mirova_ustring& path) {
  ResourceBundle* bundle = ResourceBundle::Load(path);
  if (bundle == nullptr) return false;
  FreeResourceDll();
  bundle_ = bundle;
  AfxSetLanguageResourceModule(bundle_);
  return true;
}

void ResourceLoader::FreeResourceDll() {
  if (bundle_ == nullptr) return;
  if (AfxGetLanguageResourceModule() == bundle_) AfxSetLanguageResourceModule(nullptr);
  delete bundle_;
  bundle_ = nullptr;
}

const utils::IResourceModule* AfxSetLanguageResourceModule(const utils::IResourceModule* module) {
  const utils::IResourceModule* previous = g_languageModule;
  g_languageModule = module;
  return previous;
}

const utils::IResourceModule* AfxGetLanguageResourceModule() { return g_languageModule; }

const utils::IResourceModule* GetResourceModuleFor(const utils::mirova_ustring& name,
                                                   const utils::mirova_ustring& type) {
  std::vector<uint8_t> bytes;
  if (g_languageModule != nullptr && g_languageModule->FindResource(name, type, bytes)) return g_languageModule;
  if (ResourceBundle::Program().FindResource(name, type, bytes)) return &ResourceBundle::Program();
  return nullptr;
}

bool LoadImageResource(imageutils::ImageRep* image, uint16_t id, const utils::mirova_ustring& type) {
  if (image == nullptr) return false;
  try {
    const utils::mirova_ustring name("#" + std::to_string(id));
    const utils::IResourceModule* module = GetResourceModuleFor(name, type);
    std::vector<uint8_t> bytes;
    if (module == nullptr || !module->FindResource(name, type, bytes) || bytes.empty()) return false;
    imageutils::ImageBuffer buffer;
    if (!buffer.Assign(static_cast<uint32_t>(bytes.size()), bytes.data(), false, imageutils::ImageBuffer::kDefaultQuality))
      return false;
    return image->LoadFromBuffer(buffer);
  } catch (...) {
    return false;
  }
}

}  // namespace mirova::controls
