/*
 * Runs DriverCacheWantsOff over a table of invented environments and file systems. World supplies
 * the two callbacks the function works through and records the folder it got an answer for, so a
 * row checks both the verdict and the place it was based on.
 */
#include "platform/driver_disk_cache.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace mirova::platform {
namespace {

// An environment and file systems of the test's making: each folder listed
// exists, with the free room given.
struct World {
  std::map<std::string, std::string> environment;
  std::map<std::string, uint64_t> folders;
  std::string asked;  // the folder whose room was told

  // The callbacks capture this, so the World must stay alive and in place while the returned
  // inputs are in use.
  DriverCacheInputs Inputs() {
    DriverCacheInputs inputs;
    inputs.getEnvironment = [this](const char* name) -> const char* {
      const auto found = environment.find(name);
      return found == environment.end() ? nullptr : found->second.c_str();
    };
    inputs.freeRoom = [this](const std::string& folder, uint64_t& room) {
      const auto found = folders.find(folder);
      // A folder that isn't listed fails like a missing one and leaves asked untouched; asked
      // therefore names the last folder that gave an answer.
      if (found == folders.end()) return false;
      asked = folder;
      room = found->second;
      return true;
    };
    return inputs;
  }
};

TEST(DriverDiskCacheTest, TheCacheIsOffOnlyWhereItsFileSystemIsFullAndTheUserChoseNothing) {
  constexpr uint64_t kFull = 0;
  // The 64-bit operand matters: 10 << 30 is 10,737,418,240, too large for a 32-bit int.
  constexpr uint64_t kPlenty = uint64_t{10} << 30;
  struct Case {
    const char* what;
    std::map<std::string, std::string> environment;
    std::map<std::string, uint64_t> folders;
    bool off;
    // Empty when no free room was obtained, either because the environment settled the matter or
    // because no folder answered.
    const char* asked;
  };
  // In the first row /home/u/.cache doesn't exist, so its nearest existing parent decides, and the
  // plenty at / doesn't count. The two rows around kLeastRoomForDriverCache pin the limit: one
  // byte less turns the cache off, the exact amount keeps it on.
  const Case cases[] = {
      {"a full home, no cache folder yet", {{"HOME", "/home/u"}}, {{"/home/u", kFull}, {"/", kPlenty}}, true,
       "/home/u"},
      {"room at home", {{"HOME", "/home/u"}}, {{"/home/u", kPlenty}}, false, "/home/u"},
      {"just below the least room", {{"HOME", "/h"}}, {{"/h/.cache", kLeastRoomForDriverCache - 1}}, true,
       "/h/.cache"},
      {"exactly the least room", {{"HOME", "/h"}}, {{"/h/.cache", kLeastRoomForDriverCache}}, false, "/h/.cache"},
      {"the cache home is where the cache goes",
       {{"HOME", "/h"}, {"XDG_CACHE_HOME", "/c/x"}},
       {{"/c", kFull}, {"/h", kPlenty}},
       true,
       "/c"},
      {"a relative cache home counts for nothing",
       {{"HOME", "/h"}, {"XDG_CACHE_HOME", "c"}},
       {{"/h", kFull}},
       true,
       "/h"},
      {"the user turned it off or on", {{"HOME", "/h"}, {"MESA_SHADER_CACHE_DISABLE", "false"}}, {{"/h", kFull}},
       false, ""},
      {"the user placed it", {{"HOME", "/h"}, {"MESA_SHADER_CACHE_DIR", "/big"}}, {{"/h", kFull}}, false, ""},
      {"the older names count too", {{"HOME", "/h"}, {"MESA_GLSL_CACHE_DISABLE", "0"}}, {{"/h", kFull}}, false, ""},
      {"no home known", {}, {{"/", kFull}}, false, ""},
      {"nothing can be told of the file systems", {{"HOME", "/h"}}, {}, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    World world{c.environment, c.folders, {}};
    EXPECT_EQ(DriverCacheWantsOff(world.Inputs()), c.off);
    EXPECT_EQ(world.asked, c.asked);
  }
}

}  // namespace
}  // namespace mirova::platform
