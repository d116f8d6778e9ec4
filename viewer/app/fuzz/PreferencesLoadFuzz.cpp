// Arbitrary bytes as the shared preferences file, loaded into the program's
// settings: every setting keeps a value its readers can use.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "common/prefs/preferences.h"
#include "common/utils/gl/texture_size.h"
#include "model/core/vellomar_model.h"
#include "testsupport/FuzzDriver.h"
#include "viewer/app/preferences.h"
#include "viewer/view/view_settings.h"

// The seeds aim at the checks below: a texture size of 3 is no power of two, a shadow method of 9
// is above the range, and MaxUndo is negative. Others carry overlong, blank or non-numeric colour
// text and extreme numbers.
std::vector<std::string> MirovaFuzzSeeds() {
  return {R"({"Textures": {"MaxGLSize": 3, "RoundDownIfAbove": -7},
              "Preferences": {"FaceShadowsDrawingMethod": 9, "MaxUndo": -1, "ColorX_RGB": "1 2 3",
                              "ColorY_RGB": "99999999999999999999 -5 x", "ColorZ_RGB": "   ",
                              "EnableCheckValidity": false, "WheelStyle": 1}})",
          R"({"LODPreferences": {"MaxDrawTime": 1e308, "RequiredToolLOD": -2147483648},
              "Preferences": {"ItemBufferReductionTarget": -0.0, "AAMethod": 2147483647}})",
          R"({"Preferences": {"ColorTangent_RGB": "0 0 0", "NewModelCount": 3}, "Textures": {"MaxGLSize": 4096}})"};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Made once per process and removed at exit; the process id in the name keeps parallel runs
  // apart.
  static const struct Folder {
    Folder() : path(std::filesystem::temp_directory_path() / ("mirova-prefs-fuzz-" + std::to_string(getpid()))) {
      std::filesystem::create_directories(path);
    }
    ~Folder() {
      // The error_code overload keeps a failed removal from throwing out of the destructor.
      std::error_code ignored;
      std::filesystem::remove_all(path, ignored);
    }
    std::filesystem::path path;
  } scratch;
  static const std::string shared = (scratch.path / "Shared.json").string();
  // Opening with "wb" truncates, so no bytes of a longer earlier input remain.
  std::FILE* out = std::fopen(shared.c_str(), "wb");
  if (out == nullptr) return 0;
  std::fwrite(data, 1, size, out);
  std::fclose(out);

  mirova::prefs::SetSavePrefsFlag(false, false);
  mirova::prefs::Destroy();
  mirova::prefs::SetPaths(u"", mirova::utils::mirova_ustring(shared), u"");
  Preferences::Load();

  const int32_t method = ViewSettings::GetFaceShadowsDrawingMethod();
  if (method < 0 || method > 3) std::abort();
  const int32_t texture = mirova::gl::GetMaxTextureSize();
  // Allows -1, 0 or a power of two from 2 up: 4096 & 4095 is 0 and passes, while 3 & 2 is 2 and
  // aborts.
  if (texture < -1 || (texture > 0 && (texture < 2 || (texture & (texture - 1)) != 0))) std::abort();
  if (mirova::gl::GetTextureRoundDownIfAbove() < -1) std::abort();
  // The depth is unsigned, so a negative setting that slipped through would show as a huge value:
  // -1 becomes 4294967295.
  if (GetUndoDepth() > static_cast<uint32_t>(INT32_MAX)) std::abort();
  return 0;
}
