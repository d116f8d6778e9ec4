// The GLSL of the renderer's shader libraries, as the descriptions copied
// beside the test program name it: every stage file exists and glslang (an
// independent GLSL front end) accepts it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "common/render_device/shader_library_cache.h"
#include "common/utils/app_folders.h"
#include "common/utils/path_utils.h"
#include "testsupport/TestSupport.h"

namespace vellomar::graphics {
namespace {

namespace rd = mirova::render_device;

::testing::AssertionResult SlugShaderFileCompiles(const std::string& path) {
  // Holds the log until the function returns, so the message below can still read it; the folder
  // is unique to this call.
  mirova::testing::TempDir dir;
  const auto log = dir / "log.txt";
  // The quotes keep paths with spaces whole, and both output streams go to the log so that a
  // failure can show the compiler's messages.
  const std::string command = "glslangValidator '" + path + "' > '" + log.string() + "' 2>&1";
  if (std::system(command.c_str()) == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << mirova::testing::ReadFile(log).value_or("");
}

TEST(SlugShaderTextTest, EveryStageFileOfEveryLibraryCompiles) {
  // Without the tool every file would appear to fail, so its absence skips the test.
  if (std::system("glslangValidator --version > /dev/null 2>&1") != 0) GTEST_SKIP() << "needs glslangValidator";
  rd::ShaderLibraryCache libraries;
  libraries.SetShaderFolder(mirova::utils::JoinPath(mirova::utils::GetModuleFolder(), u"Shaders"));
  struct Library {
    const char16_t* name;
    // True for a vertex and fragment pair, false for a single compute stage.
    bool graphics;
  };
  const Library names[] = {{u"face_shader", true},
                           {u"edge_shader", true},
                           {u"ground_sky_shader", true},
                           {u"pass_0_shader", false},
                           {u"pass_1_shader", false}};
  for (const Library& library : names) {
    SCOPED_TRACE(mirova::utils::mirova_ustring(library.name).ToUtf8());
    ASSERT_NE(libraries.GetDescription(library.name), nullptr);
    const std::vector<rd::ShaderStageKind> stages =
        library.graphics ? std::vector{rd::ShaderStageKind::Vertex, rd::ShaderStageKind::Fragment}
                         : std::vector{rd::ShaderStageKind::Compute};
    for (rd::ShaderStageKind stage : stages) {
      // No stage is passed to glslangValidator, which then takes it from the file's extension, so
      // the names in the descriptions matter.
      const std::string path =
          libraries.GetStageFilePath(library.name, rd::ShadingLanguage::GLSL, stage).ToUtf8();
      ASSERT_FALSE(path.empty());
      ASSERT_TRUE(std::filesystem::exists(path)) << path;
      // A file that fails to compile is reported and the loop goes on; a missing one ends the
      // test.
      EXPECT_TRUE(SlugShaderFileCompiles(path)) << path;
    }
  }
}

}  // namespace
}  // namespace vellomar::graphics
