// Shader-library description files from the shader folder: the bytes as the
// file, read through a fresh cache so that every input is parsed. A text the
// tables do not know throws std::out_of_range by design.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/render_device/shader_library_cache.h"
#include "common/utils/ustring.h"
#include "testsupport/FuzzDriver.h"

using namespace mirova::render_device;

// Writes each input to a description file in a scratch folder and loads it through a new
// ShaderLibraryCache. When a description comes back, the uniform layouts made from it must equal
// its own, or the run aborts. The seeds give the fuzzer one full description and one with missing
// and wrongly typed fields to mutate.
std::vector<std::string> MirovaFuzzSeeds() {
  return {R"({"name": "face_shader", "glsl": {"vertex": "f.vert", "fragment": "f.frag"},
              "hlsl": {"compute": "c.cso"}, "msl": {"vertex": "v"},
              "layout": [{"name": "frame", "usage": "Dynamic", "visibility": 3,
                          "bindings": [{"size": 64, "type": "UniformBuffer", "flags": 257,
                                        "fields": {"m": "Mat4", "c": "Vec4", "i": "IVec3"}},
                                       {"size": 0, "type": "Sampler", "flags": 1}]}]})",
          R"({"name": "x", "layout": [{"name": "s", "usage": "Static", "bindings": [{"type": "ReadOnlyTexture"}]},
                                      {"usage": "UniquePerDraw", "bindings": {"size": "big"}}]})"};
}

namespace {

// One scratch folder for the whole run, removed at exit.
const std::string& Folder() {
  static const std::string folder = [] {
    // mkdtemp writes the final name over the X characters, so this has to be a writable array.
    char pattern[] = "/tmp/shader_library_fuzz_XXXXXX";
    const char* made = mkdtemp(pattern);
    if (made == nullptr) std::abort();
    std::string path = made;
    // The exit handler cannot capture, so it reads this static copy. Being constructed before the
    // handler is registered, it is destroyed after the handler runs; folder finishes construction
    // later and is already gone by then.
    static std::string removeAtExit;
    removeAtExit = path;
    std::atexit([] {
      // The file goes first because rmdir removes only an empty directory.
      std::remove((removeAtExit + "/lib.json").c_str());
      rmdir(removeAtExit.c_str());
    });
    return path;
  }();
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = Folder() + "/lib.json";
  // Mode "wb" truncates, so nothing of a longer earlier input remains.
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) std::abort();
  if (size > 0 && std::fwrite(data, 1, size, file) != size) std::abort();
  std::fclose(file);

  ShaderLibraryCache cache;
  cache.SetShaderFolder(mirova::utils::mirova_ustring(Folder()));
  try {
    if (const ShaderLibraryDescription* description = cache.GetDescription(u"lib")) {
      auto layouts = cache.CreateUniformLayouts(u"lib");
      // An abort is how a broken rule is reported to the fuzzer.
      if (layouts == nullptr || *layouts != description->layouts) std::abort();
      // The path is discarded; the call is made only to run the lookup on parsed input.
      cache.GetStageFilePath(u"lib", ShadingLanguage::HLSL, ShaderStageKind::Compute);
    }
  } catch (const std::out_of_range&) {
  }
  return 0;
}
