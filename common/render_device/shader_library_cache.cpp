/*
 * Turns the JSON shader descriptions of one folder into the sources, paths, bytes and function
 * names that a device builds from. The static helpers walk a parsed document from its root through
 * layouts and bindings to fields, with tables that turn its texts into enumeration values. Public
 * calls that take a library name go through GetDescription first, which answers from the map or
 * reads, parses and stores. The shading language picked from the device type then decides which
 * part of the device's record is filled. The map is changed without a lock, so calls on one cache
 * must not overlap between threads.
 */
#include "common/render_device/shader_library_cache.h"

#include <cstdlib>
#include <string>
#include <unordered_map>
#include <utility>

#include "common/utils/debug_trace.h"
#include "common/utils/file_utils.h"
#include "common/utils/json_document.h"
#include "common/utils/path_utils.h"

namespace mirova::render_device {

using utils::JsonValue;
using utils::mirova_ustring;

namespace {

// The texts of the files, matched exactly (case included); at() throws
// std::out_of_range for anything else, an empty text too.
UniformUpdateRate UpdateRateFromText(const std::string& text) {
  // Built on the first call and kept for the later ones.
  static const std::unordered_map<std::string, UniformUpdateRate> table = {
      {"Dynamic", UniformUpdateRate::Dynamic},
      {"Static", UniformUpdateRate::Static},
      {"UniquePerDraw", UniformUpdateRate::UniquePerDraw},
  };
  return table.at(text);
}

// Matches as exactly as the update rates do: "sampler" is not "Sampler" and throws.
UniformBindingKind BindingKindFromText(const std::string& text) {
  static const std::unordered_map<std::string, UniformBindingKind> table = {
      {"UniformBuffer", UniformBindingKind::UniformBuffer},
      {"DynamicUniformBuffer", UniformBindingKind::DynamicUniformBuffer},
      {"Sampler", UniformBindingKind::Sampler},
      {"ShaderStorageBuffer", UniformBindingKind::ShaderStorageBuffer},
      {"ReadOnlyTexture", UniformBindingKind::ReadOnlyTexture},
      {"ReadWriteTexture", UniformBindingKind::ReadWriteTexture},
  };
  return table.at(text);
}

UniformFieldType FieldTypeFromText(const std::string& text) {
  static const std::unordered_map<std::string, UniformFieldType> table = {
      {"Float", UniformFieldType::Float}, {"Vec2", UniformFieldType::Vec2},   {"Vec3", UniformFieldType::Vec3},
      {"Vec4", UniformFieldType::Vec4},   {"Int", UniformFieldType::Int},     {"IVec2", UniformFieldType::IVec2},
      {"IVec3", UniformFieldType::IVec3}, {"IVec4", UniformFieldType::IVec4}, {"Mat2", UniformFieldType::Mat2},
      {"Mat3", UniformFieldType::Mat3},   {"Mat4", UniformFieldType::Mat4},
  };
  return table.at(text);
}

// A key that is absent leaves its name empty, and that emptiness is what later code tests to learn
// that a stage does not exist.
void ReadStageFileNames(JsonValue& language, StageFileNames& names) {
  if (language.HasMember(u"fragment")) names.fragment = language[u"fragment"].GetString();
  if (language.HasMember(u"vertex")) names.vertex = language[u"vertex"].GetString();
  if (language.HasMember(u"compute")) names.compute = language[u"compute"].GetString();
}

// Size, type and flags are read without asking whether they exist; only "fields" is optional, and
// without it the binding's field list stays empty.
UniformBindingDesc ReadBinding(JsonValue& value) {
  UniformBindingDesc binding;
  binding.size = value[u"size"].GetInt();
  binding.kind = BindingKindFromText(value[u"type"].GetString().ToUtf8());
  // Stored in 8 bits: 257 reads as 1.
  binding.flags = static_cast<uint8_t>(value[u"flags"].GetInt());
  // Here "fields" is an object, not an array: the member name is the field's name and the member
  // value its type text, so {"tint": "Vec4"} gives one field, tint, of type Vec4. Member order
  // becomes field order.
  if (value.HasMember(u"fields")) {
    JsonValue& fields = value[u"fields"];
    const uint32_t count = fields.MemberCount();
    binding.fields.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
      binding.fields.push_back(
          {fields.GetMemberName(i).ToUtf8(), FieldTypeFromText(fields.GetMemberValue(i).GetString().ToUtf8())});
    }
  }
  return binding;
}

UniformLayoutDesc ReadLayout(JsonValue& value) {
  UniformLayoutDesc layout;
  layout.name = value[u"name"].GetString().ToUtf8();
  layout.updateRate = UpdateRateFromText(value[u"usage"].GetString().ToUtf8());
  // The default applies only when the key is absent; a written 0 stays 0. The value is cut to 8
  // bits, so 256 also ends as 0.
  layout.visibility =
      value.HasMember(u"visibility") ? static_cast<uint8_t>(value[u"visibility"].GetInt()) : kUniformVisibilityAll;
  JsonValue& bindings = value[u"bindings"];
  const uint32_t count = bindings.Size();
  layout.bindings.reserve(count);
  for (uint32_t i = 0; i < count; ++i) layout.bindings.push_back(ReadBinding(bindings[i]));
  return layout;
}

ShaderLibraryDescription ReadDescription(utils::JsonDocument& document) {
  ShaderLibraryDescription description;
  description.name = document[u"name"].GetString();
  // The slot comes from the enumeration value, not from the position in this list: "spirv" stands
  // third here but fills stageFiles[1]. A language the file leaves out keeps three empty names.
  const std::pair<const char16_t*, ShadingLanguage> languages[] = {
      {u"glsl", ShadingLanguage::GLSL},
      {u"msl", ShadingLanguage::MSL},
      {u"spirv", ShadingLanguage::SPIRV},
      {u"hlsl", ShadingLanguage::HLSL},
  };
  for (const auto& [key, language] : languages) {
    if (document.HasMember(key)) {
      ReadStageFileNames(document[key], description.stageFiles[static_cast<size_t>(language)]);
    }
  }
  JsonValue& layouts = document[u"layout"];
  const uint32_t count = layouts.Size();
  description.layouts.reserve(count);
  for (uint32_t i = 0; i < count; ++i) description.layouts.push_back(ReadLayout(layouts[i]));
  return description;
}

}  // namespace

ShadingLanguage ShadingLanguageForDevice(RenderDeviceType type) {
  switch (type) {
    case RenderDeviceType::DX12: return ShadingLanguage::HLSL;
    case RenderDeviceType::Metal: return ShadingLanguage::MSL;
    case RenderDeviceType::OpenGL: return ShadingLanguage::GLSL;
    case RenderDeviceType::Vulkan: return ShadingLanguage::SPIRV;
    default: return ShadingLanguage::None;
  }
}

// Any value other than Vertex and Fragment gets the compute name. The reference points into this
// record and lasts no longer than it.
const mirova_ustring& StageFileNames::Get(ShaderStageKind stage) const {
  switch (stage) {
    case ShaderStageKind::Vertex: return vertex;
    case ShaderStageKind::Fragment: return fragment;
    default: return compute;
  }
}

const ShaderLibraryDescription* ShaderLibraryCache::GetDescription(const mirova_ustring& name) {
  if (const auto found = descriptions_.find(name); found != descriptions_.end()) return &found->second;

  const mirova_ustring path = utils::JoinPath(folder_, name + mirova_ustring(u".json"));
  std::string text;
  // A file that cannot be read and an empty one both end here without a trace line.
  if (!utils::ReadFileToString(path, text) || text.empty()) return nullptr;

  // A broken file is said once per request and never cached: a mended file
  // is read on the next request.
  const auto refuse = [&path](const std::string& reason) {
    utils::DebugTrace(u"Shader library description \"%s\" cannot be read: %S\n", path, reason);
    return nullptr;
  };
  // The text has at least one byte by now, so an empty result is taken as a failed conversion.
  const mirova_ustring converted(text.data(), text.size());
  if (converted.empty()) return refuse("The file is not UTF-8 text.");
  const utils::JsonDocument::Ptr document(utils::JsonDocument::Create());
  if (!document->Parse(converted)) return refuse(document->GetParseError());
  if (!document->GetRoot().IsObject()) return refuse("The root is not an object.");
  ShaderLibraryDescription description = ReadDescription(*document);
  // Stored only once the whole document has been read, so an exception from a table leaves the map
  // as it was. The key is the requested name, not the "name" inside the file. Growth of an
  // unordered_map does not move its elements, and nothing here erases any, so pointers handed out
  // earlier stay valid.
  return &descriptions_.emplace(name, std::move(description)).first->second;
}

mirova_ustring ShaderLibraryCache::StageFilePath(const ShaderLibraryDescription& description,
                                                 ShadingLanguage language, ShaderStageKind stage) const {
  // None has the value 4 while stageFiles has slots 0 to 3, so it must be turned away before the
  // indexing below.
  if (language == ShadingLanguage::None) return {};
  const mirova_ustring& file = description.stageFiles[static_cast<size_t>(language)].Get(stage);
  // An empty name is kept from JoinPath, since callers read an empty path as "no such stage" and a
  // joined folder would look like a file.
  return file.empty() ? mirova_ustring() : utils::JoinPath(folder_, file);
}

mirova_ustring ShaderLibraryCache::GetStageFilePath(const mirova_ustring& name, ShadingLanguage language,
                                                    ShaderStageKind stage) {
  const ShaderLibraryDescription* description = GetDescription(name);
  return description ? StageFilePath(*description, language, stage) : mirova_ustring();
}

// With no description or no stage name the path is empty and nothing is opened; the caller sees
// the same empty string in both cases.
std::string ShaderLibraryCache::ReadStageFile(const mirova_ustring& name, ShadingLanguage language,
                                              ShaderStageKind stage) {
  std::string bytes;
  const mirova_ustring path = GetStageFilePath(name, language, stage);
  if (!path.empty()) utils::ReadFileToString(path, bytes);
  return bytes;
}

// Writes only the members of the device's language and clears none, so the caller passes a freshly
// made record.
bool ShaderLibraryCache::FillShaderLibraryDesc(const ShaderLibraryDescription& description, RenderDeviceType type,
                                               ShaderLibraryDesc& desc) const {
  switch (ShadingLanguageForDevice(type)) {
    case ShadingLanguage::GLSL: {
      // The stages of the description in hand: a file whose "name" differs
      // from its file name still gets its own sources.
      const std::pair<ShaderStageKind, std::string*> stages[] = {{ShaderStageKind::Vertex, &desc.vertexSource},
                                                                  {ShaderStageKind::Fragment, &desc.fragmentSource},
                                                                  {ShaderStageKind::Compute, &desc.computeSource}};
      for (const auto& [stage, source] : stages) {
        const mirova_ustring path = StageFilePath(description, ShadingLanguage::GLSL, stage);
        // The result of the read is not looked at; this branch returns true either way.
        if (!path.empty()) utils::ReadFileToString(path, *source);
      }
      return true;
    }
    // Only paths are handed over; no blob is opened here.
    case ShadingLanguage::HLSL:
      // A compute stage makes a compute library; its other stages are not given.
      if (description.stageFiles[static_cast<size_t>(ShadingLanguage::HLSL)].compute.empty()) {
        desc.vertexBlobPath = StageFilePath(description, ShadingLanguage::HLSL, ShaderStageKind::Vertex);
        desc.fragmentBlobPath = StageFilePath(description, ShadingLanguage::HLSL, ShaderStageKind::Fragment);
      } else {
        desc.computeBlobPath = StageFilePath(description, ShadingLanguage::HLSL, ShaderStageKind::Compute);
      }
      return true;
    // The bytes are the same for every description; which functions a program uses is settled in
    // CreateShaderProgram.
    case ShadingLanguage::MSL: {
      uint64_t size = 0;
      char* bytes = utils::ReadFileContents(utils::JoinPath(folder_, kMetalLibraryFileName), &size);
      if (bytes == nullptr) return false;
      desc.libraryBytes.assign(bytes, bytes + size);
      // The buffer belongs to this function and is released with free once its bytes have been
      // copied.
      std::free(bytes);
      return true;
    }
    // SPIR-V and None arrive here: the record stays untouched and the call succeeds, so a Null
    // device is given an empty description.
    default:
      return true;
  }
}

// The description is looked up before the device is tested, so a call with a null device still
// loads and caches it. The type is taken as given and not compared with the device's own.
std::unique_ptr<IShaderLibrary> ShaderLibraryCache::CreateShaderLibrary(IRenderDevice* device, RenderDeviceType type,
                                                                        const mirova_ustring& name) {
  const ShaderLibraryDescription* description = GetDescription(name);
  if (description == nullptr || device == nullptr) return nullptr;
  ShaderLibraryDesc desc;
  if (!FillShaderLibraryDesc(*description, type, desc)) return nullptr;
  return device->CreateShaderLibrary(desc);
}

std::unique_ptr<IShaderProgram> ShaderLibraryCache::CreateShaderProgram(IShaderLibrary* library,
                                                                        RenderDeviceType type,
                                                                        const mirova_ustring& name) {
  const ShaderLibraryDescription* description = GetDescription(name);
  if (description == nullptr || library == nullptr) return nullptr;
  ShaderProgramDesc desc;
  if (type == RenderDeviceType::Metal) {
    const StageFileNames& functions = description->stageFiles[static_cast<size_t>(ShadingLanguage::MSL)];
    // A complete vertex and fragment pair wins over a compute function, the reverse of the HLSL
    // choice above. With "vertex" and "compute" but no "fragment", only the compute function is
    // passed on; with "vertex" alone, all three names stay empty.
    if (!functions.vertex.empty() && !functions.fragment.empty()) {
      desc.vertexFunction = functions.vertex.ToUtf8();
      desc.fragmentFunction = functions.fragment.ToUtf8();
    } else if (!functions.compute.empty()) {
      desc.computeFunction = functions.compute.ToUtf8();
    }
  }
  return library->CreateProgram(desc);
}

std::unique_ptr<UniformLayoutDescList> ShaderLibraryCache::CreateUniformLayouts(const mirova_ustring& name) {
  const ShaderLibraryDescription* description = GetDescription(name);
  if (description == nullptr) return nullptr;
  // Pipeline descriptions hold the list by bare pointer, so the caller keeps this copy alive while
  // they use it. A library without layouts gives an empty list, not null.
  return std::make_unique<UniformLayoutDescList>(description->layouts);
}

}  // namespace mirova::render_device
