#include "ui/controls/resource_loader.h"

#include <fcntl.h>
#include <gio/gio.h>
#include <sys/stat.h>

#include <cstring>

#include "common/utils/image/image_buffer.h"
#include "common/utils/image/image_rep.h"
#include "platform/file_descriptor.h"

namespace mirova::controls {

namespace {

const utils::IResourceModule* g_languageModule = nullptr;

// The largest bundle file we read.
constexpr uint64_t kMaxBundleBytes = uint64_t{512} << 20;

uint32_t Le32(const uint8_t* p) { return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24; }

// GLib reads a bundle as trusted data: a value of another type than its
// entries' or a loop of nameless parents crashes or hangs its look-ups. So
// every entry is checked first, with GVariant's own untrusted reading: the
// value's bytes must be in normal form (then trusted reading sees the same)
// and hold (size, flags, bytes). The table's own bounds GLib checks itself.
bool IsSoundBundle(const uint8_t* data, size_t size) {
  constexpr size_t kHeader = 24, kHashHeader = 8, kItem = 24;
  if (size < kHeader || std::memcmp(data, "GVariant", 8) != 0 || Le32(data + 8) != 0) return false;
  const uint32_t rootStart = Le32(data + 16), rootEnd = Le32(data + 20);
  if (rootStart > rootEnd || rootEnd > size || rootStart % 4 != 0 || rootEnd - rootStart < kHashHeader) return true;
  // The root table as GLib lays it out (it finds nothing when these do not fit).
  const uint8_t* table = data + rootStart;
  uint64_t left = rootEnd - rootStart - kHashHeader;
  const uint64_t bloomBytes = uint64_t{Le32(table) & ((1u << 27) - 1)} * 4;
  if (bloomBytes > left) return true;
  left -= bloomBytes;
  const uint64_t bucketBytes = uint64_t{Le32(table + 4)} * 4;
  if (bucketBytes > left) return true;
  left -= bucketBytes;
  const uint8_t* items = table + kHashHeader + bloomBytes + bucketBytes;
  const uint64_t count = left / kItem;
  for (uint64_t i = 0; i < count; ++i) {
    const uint8_t* item = items + i * kItem;
    const uint32_t parent = Le32(item + 4);
    const uint16_t keySize = static_cast<uint16_t>(item[12] | item[13] << 8);
    // A name's parts each take at least one byte: the walk up ends.
    if (keySize == 0 && parent != 0xFFFFFFFFu) return false;
    if (item[14] != 'v') continue;
    const uint32_t start = Le32(item + 16), end = Le32(item + 20);
    if (start > end || end > size || start % 8 != 0) continue;  // GLib finds nothing there
    GVariant* boxed = g_variant_new_from_data(G_VARIANT_TYPE_VARIANT, data + start, end - start, FALSE, nullptr, nullptr);
    g_variant_ref_sink(boxed);
    bool sound = g_variant_is_normal_form(boxed);
    if (sound) {
      GVariant* value = g_variant_get_variant(boxed);
      sound = g_variant_is_of_type(value, G_VARIANT_TYPE("(uuay)"));
      g_variant_unref(value);
    }
    g_variant_unref(boxed);
    if (!sound) return false;
  }
  return true;
}

// The whole file, when it is a regular file no larger than the cap.
GBytes* ReadBundleFile(const std::string& path) {
  const platform::FileDescriptor fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.IsValid()) return nullptr;
  struct stat info {};
  if (fstat(fd.Get(), &info) != 0 || !S_ISREG(info.st_mode) || static_cast<uint64_t>(info.st_size) > kMaxBundleBytes) {
    return nullptr;
  }
  const size_t size = static_cast<size_t>(info.st_size);
  auto* buffer = static_cast<uint8_t*>(g_malloc(size > 0 ? size : 1));
  size_t done = 0;
  if (platform::ReadFull(fd.Get(), buffer, size, &done) != 0 || done != size) {
    g_free(buffer);
    return nullptr;
  }
  return g_bytes_new_take(buffer, size);
}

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
  GBytes* bytes = ReadBundleFile(file);
  if (bytes == nullptr) return nullptr;
  gsize size = 0;
  const auto* data = static_cast<const uint8_t*>(g_bytes_get_data(bytes, &size));
  GResource* resource = IsSoundBundle(data, size) ? g_resource_new_from_data(bytes, nullptr) : nullptr;
  g_bytes_unref(bytes);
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
