// The gatherer over system trees made by the test, with the renderer and
// screen it is told; and on the test display, against glxinfo.
#include "common/gl_information/linux/system_information_linux.h"

#include <gtest/gtest.h>
#include <sys/utsname.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "common/gl_information/tests/SystemCheckTestSupport.h"
#include "testsupport/TestSupport.h"

namespace mirova::systemcheck {
namespace {

namespace fs = std::filesystem;
namespace glx = platform::glx;
using testing::ExpectedResult;
using testing::ResultLog;

// The table test expects this one text with each outcome that did not pass, whether it came from
// the system's part or the display's.
constexpr const char* kFailureDetails =
    "Something went wrong while retrieving the system information from your computer. This may cause tests "
    "regarding System RAM, Windows version and/or graphics card memory to fail.";

// A gatherer that reads the tree and is told its renderer and screen.
class TreeInformation : public SystemInformationLinux {
 public:
  // The overrides below answer from the stored values in place of the base's queries, so what a
  // test sees does not depend on the X display of the computer it runs on.
  TreeInformation(ProgressCallback progress, ResultCallback result, const fs::path& root,
                  std::optional<glx::RendererInfo> renderer, std::optional<glx::ScreenInfo> screen)
      : SystemInformationLinux(std::move(progress), std::move(result), root.string()),
        renderer_(std::move(renderer)),
        screen_(screen) {}

 protected:
  std::optional<glx::RendererInfo> QueryRenderer() const override { return renderer_; }
  std::optional<glx::ScreenInfo> QueryScreen() const override { return screen_; }

 private:
  // Empty plays a display that gives no renderer, just as an empty screen_ plays one without a
  // default screen.
  std::optional<glx::RendererInfo> renderer_;
  std::optional<glx::ScreenInfo> screen_;
};

// ASSERT_TRUE returns from the function it stands in, which is why this one returns void. A failed
// write is recorded, but the caller carries on with an incomplete tree.
void Write(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  ASSERT_TRUE(mirova::testing::WriteFile(path, text)) << path;
}

// Relative on purpose of the joins below: with a leading slash, root / kDevice would discard the
// root and name the real system's directory.
constexpr const char* kDevice = "sys/bus/pci/devices/0000:01:00.0";

// A computer with an AMD card: os-release, cpuinfo (with a registered sign),
// meminfo, three memory blocks online and one offline, a host bridge and the
// card with its driver and video memory, and a pci.ids that names the card.
void MakeFullTree(const fs::path& root) {
  Write(root / "etc/os-release", "NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nID=debian\n");
  Write(root / "proc/sys/kernel/osrelease", "6.1.0-18-amd64\n");
  // The two bytes after "Xeon" are the registered sign in UTF-8, and the space behind them ends
  // the hex escape. kFull expects the name without the sign, and from the first processor, not
  // from "Something else".
  Write(root / "proc/cpuinfo",
        "processor\t: 0\nvendor_id\t: GenuineIntel\nmodel name\t: Intel(R) Xeon\xc2\xae Gold 6130 CPU @ 2.10GHz\n\n"
        "processor\t: 1\nmodel name\t: Something else\n");
  // Counts only when there are no memory blocks to add up: the full tree expects 393216 KB from
  // the blocks, and the case without them expects this 16318432.
  Write(root / "proc/meminfo", "MemTotal:       16318432 kB\nMemFree:         1048576 kB\n");
  // A hexadecimal number of bytes without a prefix: 0x8000000 is 134217728 bytes or 131072 KB, so
  // the three blocks that are online make 393216 KB.
  Write(root / "sys/devices/system/memory/block_size_bytes", "8000000\n");
  Write(root / "sys/devices/system/memory/auto_online_blocks", "online\n");
  // The block numbers have gaps, so the size cannot be told from the highest number. Counting the
  // offline memory7 would give 524288 KB instead of 393216. The first element is spelled std::pair
  // because the bare braces after it take their type from it.
  for (const auto& [block, online] : {std::pair{"memory0", "1"}, {"memory1", "1"}, {"memory7", "0"}, {"memory32", "1"}}) {
    Write(root / "sys/devices/system/memory" / block / "online", std::string(online) + "\n");
  }
  // The class begins with 06, a bridge, where a display device has 03. The bridge also has a name
  // in pci.ids, so picking the wrong device would show in adapterType.
  Write(root / "sys/bus/pci/devices/0000:00:00.0/class", "0x060000\n");
  Write(root / "sys/bus/pci/devices/0000:00:00.0/vendor", "0x8086\n");
  Write(root / "sys/bus/pci/devices/0000:00:00.0/device", "0x1237\n");
  Write(root / kDevice / "class", "0x030000\n");
  Write(root / kDevice / "vendor", "0x1002\n");
  Write(root / kDevice / "device", "0x73bf\n");
  // In bytes: 17163091968 / 1024 is the 16760832 KB of kFull. The renderer's 16384 MB would be
  // 16777216 KB, so the expected number also tells which of the two sources was used.
  Write(root / kDevice / "mem_info_vram_total", "17163091968\n");
  // The link needs the device's directory, which the writes above have made. Its target does not
  // exist in the tree, so the driver's name has to come from the last part of the link's own text.
  fs::create_directory_symlink("../../../bus/pci/drivers/amdgpu", root / kDevice / "driver");
  Write(root / "usr/share/misc/pci.ids",
        "# tiny\n8086  Intel Corporation\n\t1237  440FX - 82441FX PMC [Natoma]\n"
        "1002  Advanced Micro Devices, Inc. [AMD/ATI]\n\t73bf  Navi 21 [Radeon RX 6800/6800 XT / 6900 XT]\n");
}

// The renderer that goes with the full tree. Its device string becomes the adapter's description,
// its vendor the driver, and its version the driver version with "Mesa " in front.
glx::RendererInfo AmdRenderer() {
  glx::RendererInfo renderer;
  renderer.accelerated = true;
  renderer.vendor = "AMD";
  renderer.device = "AMD Radeon RX 6800 XT (navi21, LLVM 15.0.6, DRM 3.49, 6.1.0-18-amd64)";
  renderer.videoMemoryMB = 16384;
  renderer.version = "22.3.6";
  return renderer;
}

// The gathered members a case compares. kFull and the empty tree's case fill them by position, so
// a reordered field must be moved there too; two swapped strings would still compile.
struct Members {
  std::string osVersion, processor;
  int32_t installedRamKB;
  std::string adapterType, adapterDescription;
  int32_t adapterRamKB;
  std::string installedDrivers, driverVersion, resolution, bitsPerPixel, driver;
};

// A run delivers these in a fixed order: system RAM, whole system, graphics RAM, whole display.
// When there is nothing to describe, kGpuFailed comes straight after the system's outcome.
const ExpectedResult kRamParsed{0, 0, "Parsed system RAM information."};
const ExpectedResult kRamUnknown{3, 3, "System RAM information is specfied in an unknown format."};
const ExpectedResult kSystemParsed{0, 0, "Parsed all system information."};
const ExpectedResult kSystemPartly{2, 0, "Parsed system information, but some elements were not found."};
const ExpectedResult kGpuRamParsed{0, 0, "GPU RAM information parsed successfully."};
const ExpectedResult kGpuRamUnknown{3, 3, "GPU RAM information is in an unrecognizable format."};
const ExpectedResult kGpuParsed{0, 0, "Parsed all GPU information."};
const ExpectedResult kGpuPartly{2, 0, "Parsed GPU information, but some elements were not found."};
const ExpectedResult kGpuFailed{3, 3, "GPU information parsing failed."};

const Members kFull = {"Debian GNU/Linux 12 (bookworm) (Linux 6.1.0-18-amd64)",
                       "Intel(R) Xeon Gold 6130 CPU @ 2.10GHz",
                       393216,
                       "Advanced Micro Devices, Inc. [AMD/ATI] Navi 21 [Radeon RX 6800/6800 XT / 6900 XT]",
                       "AMD Radeon RX 6800 XT (navi21, LLVM 15.0.6, DRM 3.49, 6.1.0-18-amd64)",
                       16760832,
                       "amdgpu",
                       "Mesa 22.3.6",
                       "2560 x 1440",
                       "24",
                       "AMD"};

// Each case starts from the full tree, changes it and states only the members that differ from
// kFull. All members are compared every time, so a fallback that disturbs another member is
// noticed.
TEST(SystemInformationLinuxTest, GathersEachMemberFromItsSourceOrItsFallback) {
  struct Case {
    const char* name;
    // Null leaves the full tree as it is; a null expect likewise leaves kFull as it is.
    std::function<void(const fs::path&)> change;  // of the full tree
    std::optional<glx::RendererInfo> renderer;
    std::optional<glx::ScreenInfo> screen;
    std::function<void(Members&)> expect;  // of the full tree's members
    std::vector<ExpectedResult> results;
    // The amounts told, in order. A run whose display part fails stops at 45 and does not tell the
    // 5.
    std::vector<int> progress;
  };
  const glx::ScreenInfo screen{2560, 1440, 24};
  const std::vector<Case> cases = {
      {"full tree", nullptr, AmdRenderer(), screen, nullptr,
       {kRamParsed, kSystemParsed, kGpuRamParsed, kGpuParsed}, {45, 5}},
      {"no memory blocks", [](const fs::path& root) { fs::remove_all(root / "sys/devices/system/memory"); },
       AmdRenderer(), screen, [](Members& m) { m.installedRamKB = 16318432; },
       {kRamParsed, kSystemParsed, kGpuRamParsed, kGpuParsed}, {45, 5}},
      {"3 TB of memory blocks",
       [](const fs::path& root) {
         // 1536 blocks of 2 GB: 3 * 2^30 KB, beyond a 32-bit size.
         const fs::path memory = root / "sys/devices/system/memory";
         fs::remove_all(memory);
         // 0x80000000 bytes is 2147483648, one more than a signed 32-bit number holds, so the
         // block size alone already needs a wider type.
         Write(memory / "block_size_bytes", "80000000\n");
         // Each block is 2097152 KB and all of them 3221225472 KB. The member is expected to stop
         // at 2147483647; cut to 32 bits the sum would turn into -1073741824.
         for (int block = 0; block < 1536; ++block) Write(memory / ("memory" + std::to_string(block)) / "online", "1\n");
       },
       AmdRenderer(), screen, [](Members& m) { m.installedRamKB = 2147483647; },
       {kRamParsed, kSystemParsed, kGpuRamParsed, kGpuParsed}, {45, 5}},
      {"no display device", [](const fs::path& root) { fs::remove_all(root / kDevice); }, AmdRenderer(), screen,
       [](Members& m) {
         // The type and the installed driver are read from the device's directory and have no
         // other source. The description and driver version come from the renderer and stay, so
         // the outcome is "partly".
         m.adapterType.clear();
         m.adapterRamKB = 16384 * 1024;  // the renderer's video memory
         m.installedDrivers.clear();
       },
       {kRamParsed, kSystemParsed, kGpuRamParsed, kGpuPartly}, {45, 5}},
      {"a software renderer and no card", [](const fs::path& root) { fs::remove_all(root / kDevice); },
       [] {
         glx::RendererInfo renderer;
         renderer.accelerated = false;
         renderer.vendor = "Mesa";
         renderer.device = "llvmpipe (LLVM 15.0.6, 256 bits)";
         renderer.videoMemoryMB = 15936;
         renderer.version = "22.3.6";
         return renderer;
       }(),
       screen,
       [](Members& m) {
         // The same members are empty as in the case before, yet the outcome is kGpuParsed: with a
         // renderer that is not accelerated, a missing card does not count as a missing element.
         m.adapterType.clear();
         m.adapterDescription = "llvmpipe (LLVM 15.0.6, 256 bits)";
         m.adapterRamKB = 15936 * 1024;
         m.installedDrivers.clear();
         m.driver = "Mesa";
       },
       {kRamParsed, kSystemParsed, kGpuRamParsed, kGpuParsed}, {45, 5}},
      {"no renderer, no names, no video memory",
       [](const fs::path& root) {
         // Without the names the ids themselves are shown, stripped of their 0x: "1002 73bf".
         fs::remove(root / "usr/share/misc/pci.ids");
         fs::remove(root / kDevice / "mem_info_vram_total");
         // The module is found by the name in the device's driver link, so this file answers for
         // the driver version once no renderer does.
         Write(root / "sys/module/amdgpu/version", "5.18.13\n");
       },
       std::nullopt, std::nullopt,
       [](Members& m) {
         // With no renderer to describe the card, the description repeats the type.
         m.adapterType = m.adapterDescription = "1002 73bf";
         // Both sources of video memory are gone, and -1 stands for unknown.
         m.adapterRamKB = -1;
         m.driverVersion = "5.18.13";  // the module's
         m.resolution = m.bitsPerPixel = m.driver = "";
       },
       {kRamParsed, kSystemParsed, kGpuRamUnknown, kGpuPartly}, {45, 5}},
      {"a renderer that gives no version or memory",
       [](const fs::path& root) { fs::remove(root / kDevice / "mem_info_vram_total"); },
       [] {
         glx::RendererInfo renderer = AmdRenderer();
         renderer.version.clear();
         renderer.videoMemoryMB.reset();
         return renderer;
       }(),
       screen,
       [](Members& m) {
         m.adapterRamKB = -1;
         // The last step of the fallback: the renderer gives no version and this tree has no
         // version file for the module, so the release in osrelease is used.
         m.driverVersion = "6.1.0-18-amd64";  // the kernel's
       },
       {kRamParsed, kSystemParsed, kGpuRamUnknown, kGpuPartly}, {45, 5}},
      {"empty tree", [](const fs::path& root) { fs::remove_all(root), fs::create_directories(root); }, std::nullopt,
       std::nullopt, [](Members& m) { m = {"", "", -1, "", "", -1, "", "", "", "", ""}; },
       {kRamUnknown, kSystemPartly, kGpuFailed}, {45}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    mirova::testing::TempDir dir;
    // A directory below the temporary one, so that the empty tree's case can remove and remake its
    // root without touching the directory that TempDir holds.
    const fs::path root = dir / "root";
    MakeFullTree(root);
    if (c.change) c.change(root);
    // The log and the progress list are declared before the gatherer because its callbacks write
    // into them, and so they outlive it.
    ResultLog results;
    std::vector<int> progress;
    TreeInformation info([&](int amount) { progress.push_back(amount); return false; }, results.Callback(), root,
                         c.renderer, c.screen);
    // The folder does not exist and need not: nothing is written, and the returned path is empty
    // even when parts fail.
    EXPECT_TRUE(info.Run(u"/unused").empty());

    Members expected = kFull;
    if (c.expect) c.expect(expected);
    EXPECT_EQ(info.osVersion, expected.osVersion);
    EXPECT_EQ(info.processor, expected.processor);
    EXPECT_EQ(info.installedRamKB, expected.installedRamKB);
    EXPECT_EQ(info.adapterType, expected.adapterType);
    EXPECT_EQ(info.adapterDescription, expected.adapterDescription);
    EXPECT_EQ(info.adapterRamKB, expected.adapterRamKB);
    EXPECT_EQ(info.installedDrivers, expected.installedDrivers);
    EXPECT_EQ(info.driverVersion, expected.driverVersion);
    EXPECT_EQ(info.resolution, expected.resolution);
    EXPECT_EQ(info.bitsPerPixel, expected.bitsPerPixel);
    EXPECT_EQ(info.driver, expected.driver);

    testing::ExpectOutcomes(results.results, c.results);
    // A passed outcome (type 0) must carry no details; a warning or an error must carry the common
    // text.
    for (const SystemResult& result : results.results) {
      EXPECT_EQ(result.details.ToUtf8(), result.type == 0 ? "" : kFailureDetails) << result.message.ToUtf8();
    }
    EXPECT_EQ(progress, c.progress);
  }
}

// The callback answers true at its first call, after the system's part. What was gathered until
// then stays, and the display's members keep their starting values, -1 for the memory, although a
// card and a renderer are there.
TEST(SystemInformationLinuxTest, TheProgressCallbackAbandonsTheRunAfterTheSystemPart) {
  mirova::testing::TempDir dir;
  MakeFullTree(dir.path());
  ResultLog results;
  std::vector<int> progress;
  TreeInformation info([&](int amount) { progress.push_back(amount); return true; }, results.Callback(), dir.path(),
                       AmdRenderer(), glx::ScreenInfo{2560, 1440, 24});
  EXPECT_TRUE(info.Run(u"").empty());
  EXPECT_EQ(progress, std::vector<int>{45});
  // An assertion that ends the test, since the next line reads the second element.
  ASSERT_EQ(results.results.size(), 2u);
  EXPECT_EQ(results.results[1].message.ToUtf8(), "Parsed all system information.");
  EXPECT_EQ(info.installedRamKB, 393216);
  EXPECT_TRUE(info.adapterType.empty());
  EXPECT_EQ(info.adapterRamKB, -1);
}

TEST(SystemInformationLinuxTest, ARunKeepsWhatItDoesNotFindAgainAndTakesTheScaleFactor) {
  mirova::testing::TempDir dir;
  MakeFullTree(dir.path());
  // Both callbacks are null, so this also shows that a run needs neither of them.
  TreeInformation info(nullptr, nullptr, dir.path(), AmdRenderer(), glx::ScreenInfo{2560, 1440, 24});
  info.dpiScaleFactor = 3.0f;
  info.Run(u"");
  EXPECT_EQ(info.dpiScaleFactor, 1.0f);  // the factor nobody set
  // The same object runs again without its source for the processor. The name from the first run
  // must survive rather than be cleared.
  fs::remove(dir / "proc/cpuinfo");
  info.Run(u"");
  EXPECT_EQ(info.processor, kFull.processor);
}

// glxinfo's account of the display: its GL strings and the renderer query's version.
struct GlxInfo {
  std::string vendor, renderer, version;
};

// Nothing when the command gives no output to read. A line that is not found leaves its field
// empty, which the comparisons in the test then show.
std::optional<GlxInfo> RunGlxinfo() {
  const std::optional<std::string> text = testing::CommandOutput("glxinfo -B 2>/dev/null");
  if (!text) return std::nullopt;
  GlxInfo info;
  std::istringstream lines(*text);
  for (std::string line; std::getline(lines, line);) {
    // rfind with position 0 tests only the start of the line. "    Version: 22.3.6" gives
    // "22.3.6"; the four spaces belong to the prefix, as glxinfo indents that line.
    auto take = [&](const std::string& prefix, std::string& value) {
      if (line.rfind(prefix, 0) == 0) value = line.substr(prefix.size());
    };
    take("OpenGL vendor string: ", info.vendor);
    take("OpenGL renderer string: ", info.renderer);
    take("    Version: ", info.version);
  }
  return info;
}

// Goes through SystemInformation::Create and the real root, so the default queries of the display
// are what is tested, with glxinfo as the independent witness.
TEST(SystemInformationLinuxTest, OnTheTestDisplayTheRendererAndScreenAreTheDisplaysOwn) {
  const std::optional<GlxInfo> glxinfo = RunGlxinfo();
  if (!glxinfo) GTEST_SKIP() << "needs an X display and glxinfo (mesa-utils)";
  ResultLog results;
  std::unique_ptr<SystemInformation> info = SystemInformation::Create(nullptr, results.Callback());
  EXPECT_TRUE(info->Run(u"").empty());

  EXPECT_EQ(info->adapterDescription, glxinfo->renderer);
  EXPECT_EQ(info->driver, glxinfo->vendor);
  EXPECT_EQ(info->driverVersion, "Mesa " + glxinfo->version);
  // The test script's Xvfb.
  EXPECT_EQ(info->resolution, "1280 x 1024");
  EXPECT_EQ(info->bitsPerPixel, "24");

  utsname names{};
  ASSERT_EQ(uname(&names), 0);
  const std::string kernel = std::string(" (Linux ") + names.release + ")";
  // Must hold before the subtraction below: the sizes are unsigned, and a shorter osVersion would
  // wrap to a huge offset at which substr throws.
  ASSERT_GE(info->osVersion.size(), kernel.size());
  EXPECT_EQ(info->osVersion.substr(info->osVersion.size() - kernel.size()), kernel);
  EXPECT_GT(info->installedRamKB, 0);
  EXPECT_GT(info->adapterRamKB, 0);
  // The release read from procfs below the default root has to agree with what the uname call
  // says.
  EXPECT_EQ(SystemInformationLinux::KernelRelease(), names.release);
}

// Run in a process without a display (see CMakeLists.txt): the system's part
// is still gathered, and the display's part tells what it lacks.
TEST(SystemInformationLinuxWithoutDisplayTest, TheScreenAndRendererAreMissingAndNothingElseFails) {
  if (std::getenv("DISPLAY") != nullptr) GTEST_SKIP() << "runs only without a display";
  ResultLog results;
  std::unique_ptr<SystemInformation> info = SystemInformation::Create(nullptr, results.Callback());
  info->Run(u"");
  EXPECT_TRUE(info->resolution.empty());
  EXPECT_TRUE(info->bitsPerPixel.empty());
  EXPECT_TRUE(info->driver.empty());
  EXPECT_GT(info->installedRamKB, 0);
  // Three outcomes when the display's part fails at once, four when a card is found and its memory
  // is judged as well.
  ASSERT_GE(results.results.size(), 3u);
  EXPECT_EQ(results.results[0].message.ToUtf8(), kRamParsed.message);
  // Without a display device on this computer there is nothing at all to describe.
  const std::string last = results.results.back().message.ToUtf8();
  // Which of the two depends on the computer: a display device without a renderer is described in
  // part, and with neither the part fails.
  EXPECT_TRUE(last == kGpuPartly.message || last == kGpuFailed.message) << last;
}

}  // namespace
}  // namespace mirova::systemcheck
