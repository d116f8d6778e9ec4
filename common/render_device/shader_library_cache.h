// The shader-library descriptions of the shader folder: one JSON file per
// library ("<name>.json") naming each shading language's stage files and
// listing the library's uniform layouts. The cache reads a file on first
// request, keeps what it parsed for its own lifetime, and turns it into the
// records a device takes.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include "common/render_device/render_device.h"
#include "common/render_device/uniform_layout_desc.h"
#include "common/utils/ustring.h"

namespace mirova::render_device {

enum class ShadingLanguage : uint8_t {
  GLSL = 0,
  SPIRV = 1,
  HLSL = 2,
  MSL = 3,
  None = 4,
};

enum class ShaderStageKind : uint8_t {
  Compute = 0,
  Vertex = 1,
  Fragment = 2,
};

// The language whose entries a device of the type uses: DX12 HLSL, Metal
// MSL, OpenGL GLSL, Vulkan SPIR-V, anything else none.
ShadingLanguage ShadingLanguageForDevice(RenderDeviceType type);

// File names (or, for MSL, function names); empty where the file gives none.
struct StageFileNames {
  utils::mirova_ustring vertex;
  utils::mirova_ustring fragment;
  utils::mirova_ustring compute;

  const utils::mirova_ustring& Get(ShaderStageKind stage) const;
};

struct ShaderLibraryDescription {
  utils::mirova_ustring name;
  // GLSL, SPIR-V, HLSL and MSL, indexed by ShadingLanguage.
  std::array<StageFileNames, 4> stageFiles;
  // In file order: a layout's position is its set index.
  UniformLayoutDescList layouts;
};

// The Metal library file shared by every library, in the shader folder.
inline constexpr char16_t kMetalLibraryFileName[] = u"metal_shaders.metallib";

class ShaderLibraryCache {
 public:
  // Not checked; set once, before the first request.
  void SetShaderFolder(const utils::mirova_ustring& folder) { folder_ = folder; }
  const utils::mirova_ustring& GetShaderFolder() const { return folder_; }

  // The description of the named library, read on first request and kept
  // under the requested name; the pointer lives as long as the cache. Null,
  // with nothing cached, for a missing or empty file (so the next request
  // tries again) and for a file that is not a JSON object (which also gets
  // one debug-trace line). A usage, binding or field type text outside the
  // tables throws std::out_of_range and caches nothing.
  const ShaderLibraryDescription* GetDescription(const utils::mirova_ustring& name);

  // The device's library for the description's stages in the device type's
  // language; null without a description, and for Metal when the shared
  // library file cannot be read.
  std::unique_ptr<IShaderLibrary> CreateShaderLibrary(IRenderDevice* device, RenderDeviceType type,
                                                      const utils::mirova_ustring& name);
  // A program of a library made for the same name; the entry functions are
  // given for Metal only.
  std::unique_ptr<IShaderProgram> CreateShaderProgram(IShaderLibrary* library, RenderDeviceType type,
                                                      const utils::mirova_ustring& name);
  // A copy of the library's layouts for the caller; null without a description.
  std::unique_ptr<UniformLayoutDescList> CreateUniformLayouts(const utils::mirova_ustring& name);

  // The shader folder joined with the stage's file name; empty when there is
  // no description or it names no file for that stage.
  utils::mirova_ustring GetStageFilePath(const utils::mirova_ustring& name, ShadingLanguage language,
                                         ShaderStageKind stage);
  // That file's whole contents; empty when there is no such file.
  std::string ReadStageFile(const utils::mirova_ustring& name, ShadingLanguage language, ShaderStageKind stage);

 private:
  utils::mirova_ustring StageFilePath(const ShaderLibraryDescription& description, ShadingLanguage language,
                                      ShaderStageKind stage) const;
  // False only when Metal's library file cannot be read.
  bool FillShaderLibraryDesc(const ShaderLibraryDescription& description, RenderDeviceType type,
                             ShaderLibraryDesc& desc) const;

  utils::mirova_ustring folder_;
  std::unordered_map<utils::mirova_ustring, ShaderLibraryDescription> descriptions_;
};

}  // namespace mirova::render_device
