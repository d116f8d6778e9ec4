/*
 * Gathers the facts about a Linux computer in two stages, first the system (name, processor,
 * memory) and then the display (card, video memory, driver, screen). Each stage reads files below
 * a configurable root, and the second also asks GLX about the renderer and the screen. What is
 * found goes into the object's fields, and results are delivered along the way, with a closing one
 * that tells whether everything was found. A missing element does not stop a stage, except that
 * the display stage ends early when neither a card nor a renderer is known.
 */
#include "common/gl_information/linux/system_information_linux.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <utility>
#include <vector>

#include "common/gl_information/linux/system_files.h"
#include "common/utils/dpi_scale.h"
#include "platform/pci_devices.h"

namespace mirova::systemcheck {

namespace fs = std::filesystem;
using namespace linux_files;

namespace {

constexpr const char16_t* kSystemInformationLinuxFailureDetails =
    u"Something went wrong while retrieving the system information from your computer. This may cause tests "
    u"regarding System RAM, Windows version and/or graphics card memory to fail.";

// Every file read here is a short description; a longer one is cut off.
constexpr size_t kMaxFileBytes = 1 << 20;

std::optional<std::string> ReadFileText(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  // Files of procfs and sysfs report no size: read until the end or the limit.
  std::string text;
  char buffer[4096];
  // The last read usually fills only part of the buffer and sets the stream's fail state, so the
  // loop goes by the number of bytes received and not by the stream's state.
  while (text.size() < kMaxFileBytes && file.read(buffer, sizeof buffer).gcount() > 0) {
    text.append(buffer, static_cast<size_t>(file.gcount()));
  }
  // Reaching the end sets the fail bit but not the bad bit, so only a real read error throws the
  // text away.
  if (file.bad()) return std::nullopt;
  if (text.size() > kMaxFileBytes) text.resize(kMaxFileBytes);
  return text;
}

uint64_t SaturatingProduct(uint64_t a, uint64_t b) {
  uint64_t product;
  return __builtin_mul_overflow(a, b, &product) ? UINT64_MAX : product;
}

// The name of the kernel module behind the device's "driver" link.
std::string DriverName(const fs::path& deviceFolder) {
  std::error_code error;
  // The link is read but not followed, and only its last part counts: "../../bus/pci/drivers/abc"
  // gives "abc".
  const fs::path target = fs::read_symlink(deviceFolder / "driver", error);
  if (error) return {};
  const std::string name = target.filename().string();
  // The name later becomes part of a path below sys/module, where a dot entry would lead to
  // another folder.
  return name == "." || name == ".." ? std::string() : name;
}

}  // namespace

std::unique_ptr<SystemInformation> SystemInformation::Create(ProgressCallback progressCallback,
                                                              ResultCallback resultCallback) {
  return std::make_unique<SystemInformationLinux>(std::move(progressCallback), std::move(resultCallback));
}

SystemInformationLinux::SystemInformationLinux(ProgressCallback progressCallback, ResultCallback resultCallback,
                                               std::string root)
    : SystemInformation(std::move(progressCallback), std::move(resultCallback)),
      failureDetails(kSystemInformationLinuxFailureDetails),
      root_(std::move(root)) {}

// The path must not begin with a slash, because joining an absolute path would replace the root.
std::optional<std::string> SystemInformationLinux::ReadSystemFile(const std::string& relativePath) const {
  return ReadFileText(fs::path(root_) / relativePath);
}

std::string SystemInformationLinux::KernelRelease(const std::string& root) {
  const std::optional<std::string> text = ReadFileText(fs::path(root) / "proc/sys/kernel/osrelease");
  return text ? FirstLine(*text) : std::string();
}

std::optional<platform::glx::RendererInfo> SystemInformationLinux::QueryRenderer() const {
  return platform::glx::QueryRenderer();
}

std::optional<platform::glx::ScreenInfo> SystemInformationLinux::QueryScreen() const {
  return platform::glx::QueryDefaultScreen();
}

// The answers are in the fields and the delivered results; the returned string is empty in every
// case. The folder is not used.
mirova_ustring SystemInformationLinux::Run(const mirova_ustring& /*folder*/) {
  dpiScaleFactor = utils::GetDpiScaleFactor();
  GatherSystem();
  // A callback that returns true ends the run here, before anything about the display is gathered.
  if (progressCallback && progressCallback(45)) return {};
  if (GatherDisplay() && progressCallback) progressCallback(5);
  return {};
}

void SystemInformationLinux::GatherSystem() {
  // The distribution's name, then the kernel's release.
  const std::string release = KernelRelease(root_);
  std::optional<std::string> osRelease = ReadSystemFile("etc/os-release");
  // The second location is tried only when the first file cannot be read, not when it merely lacks
  // the name.
  if (!osRelease) osRelease = ReadSystemFile("usr/lib/os-release");
  if (osRelease || !release.empty()) {
    // A file without the name stands for plain "Linux", as os-release prescribes.
    std::string name = osRelease ? OsReleaseValue(*osRelease, "PRETTY_NAME").value_or("Linux") : "Linux";
    // With the release 6.1.0 the text becomes, for example, "Debian GNU/Linux 12 (bookworm) (Linux
    // 6.1.0)".
    if (!release.empty()) name += " (Linux " + release + ")";
    osVersion = StripNonAscii(name);
  }
  const bool versionFound = osRelease || !release.empty();

  bool processorFound = false;
  if (const auto cpuinfo = ReadSystemFile("proc/cpuinfo")) {
    if (const auto model = CpuModelName(*cpuinfo)) {
      processor = StripNonAscii(*model);
      processorFound = true;
    }
  }

  // The memory blocks that are online add up to the installed memory;
  // MemTotal leaves out what the firmware and the kernel keep.
  std::optional<uint64_t> memoryKB;
  const fs::path memoryFolder = fs::path(root_) / "sys/devices/system/memory";
  if (const auto blockText = ReadFileText(memoryFolder / "block_size_bytes")) {
    const std::optional<uint64_t> blockBytes = ParseHexAttribute(*blockText);
    uint64_t onlineBlocks = 0;
    std::error_code error;
    // Uses the forms that report errors through a code, so a folder that is missing or becomes
    // unreadable ends the loop without an exception.
    for (fs::directory_iterator it(memoryFolder, error), end; !error && it != end; it.increment(error)) {
      const std::string name = it->path().filename().string();
      // Only names such as "memory12" are blocks; a bare "memory" or one followed by anything but
      // digits is passed over.
      if (name.rfind("memory", 0) != 0 || !ParseDecimalAttribute(name.substr(6))) continue;
      const std::optional<std::string> online = ReadFileText(it->path() / "online");
      if (online && FirstLine(*online) == "1") ++onlineBlocks;
    }
    // A block size of "8000000" is hexadecimal for 134217728 bytes, so 64 online blocks give
    // 8388608 KB. Without a usable size or any online block the value stays empty and MemTotal is
    // used instead.
    if (blockBytes && *blockBytes > 0 && onlineBlocks > 0) memoryKB = SaturatingProduct(onlineBlocks, *blockBytes) / 1024;
  }
  if (!memoryKB) {
    if (const auto meminfo = ReadSystemFile("proc/meminfo")) memoryKB = MemTotalKB(*meminfo);
  }
  if (memoryKB) {
    installedRamKB = ClampKB(*memoryKB);
    Deliver(SystemResult(SystemResult::kPassed, u"Parsed system RAM information.", {}));
  } else {
    Deliver(SystemResult(SystemResult::kError, u"System RAM information is specfied in an unknown format.",
                         failureDetails, SystemResult::kStatusSystemInformationFailed));
  }

  // Missing memory has already been delivered as an error, and this closing warning then follows
  // it.
  if (versionFound && processorFound && memoryKB) {
    Deliver(SystemResult(SystemResult::kPassed, u"Parsed all system information.", {}));
  } else {
    Deliver(SystemResult(SystemResult::kWarning, u"Parsed system information, but some elements were not found.",
                         failureDetails));
  }
}

bool SystemInformationLinux::GatherDisplay() {
  const fs::path root(root_);
  // The path of the id list is made relative first; joined as an absolute path it would drop the
  // root.
  const std::vector<platform::PciDisplayDevice> devices = platform::ListDisplayDevices(
      (root / "sys/bus/pci/devices").string(), (root / fs::path(platform::kPciIdsPath).relative_path()).string());
  const std::optional<platform::glx::RendererInfo> renderer = QueryRenderer();
  if (devices.empty() && !renderer) {
    Deliver(SystemResult(SystemResult::kError, u"GPU information parsing failed.", failureDetails,
                         SystemResult::kStatusSystemInformationFailed));
    return false;
  }
  // Points into the list above, so it is valid only as long as that list is neither changed nor
  // destroyed. With several cards, the first one is described.
  const platform::PciDisplayDevice* device = devices.empty() ? nullptr : &devices.front();

  bool typeFound = false;
  if (device != nullptr) {
    adapterType = StripNonAscii(device->description);
    typeFound = true;
  }

  bool descriptionFound = true;
  // The renderer's own name for the device is preferred, and the card's description from the PCI
  // list fills in when there is none.
  if (renderer && !renderer->device.empty()) {
    adapterDescription = StripNonAscii(renderer->device);
  } else if (typeFound) {
    adapterDescription = adapterType;
  } else {
    descriptionFound = false;
  }

  std::optional<uint64_t> videoKB;
  if (device != nullptr) {
    if (const auto text = ReadFileText(fs::path(device->folder) / "mem_info_vram_total")) {
      if (const auto bytes = ParseDecimalAttribute(*text)) videoKB = *bytes / 1024;
    }
  }
  // The card's own file has priority, and the renderer's figure is used only when that gave no
  // number. It is in MB, so 8192 becomes 8388608 KB.
  if (!videoKB && renderer && renderer->videoMemoryMB) videoKB = SaturatingProduct(*renderer->videoMemoryMB, 1024);
  if (videoKB) {
    adapterRamKB = ClampKB(*videoKB);
    Deliver(SystemResult(SystemResult::kPassed, u"GPU RAM information parsed successfully.", {}));
  } else {
    Deliver(SystemResult(SystemResult::kError, u"GPU RAM information is in an unrecognizable format.", failureDetails,
                         SystemResult::kStatusSystemInformationFailed));
  }

  const std::string driverName = device != nullptr ? DriverName(device->folder) : std::string();
  const bool driversFound = !driverName.empty();
  if (driversFound) installedDrivers = StripNonAscii(driverName);

  // The sources are tried in order: the renderer's version, the version of the kernel module, then
  // the kernel's release.
  std::string version;
  if (renderer && !renderer->version.empty()) {
    version = "Mesa " + renderer->version;
  } else if (const auto moduleVersion = driversFound ? ReadSystemFile("sys/module/" + driverName + "/version")
                                                     : std::nullopt) {
    version = FirstLine(*moduleVersion);
  }
  // Also catches a module whose version file exists but has an empty first line.
  if (version.empty()) version = KernelRelease(root_);
  const bool versionFound = !version.empty();
  if (versionFound) driverVersion = StripNonAscii(version);

  const std::optional<platform::glx::ScreenInfo> screen = QueryScreen();
  if (screen) {
    resolution = std::to_string(screen->width) + " x " + std::to_string(screen->height);
    bitsPerPixel = std::to_string(screen->depth);
  }

  const bool vendorFound = renderer && !renderer->vendor.empty();
  if (vendorFound) driver = StripNonAscii(renderer->vendor);

  // A software renderer on a computer without a display controller (Mesa's
  // llvmpipe on a server or in a container) has no card whose type and
  // kernel driver could be found: they do not exist, and are not missing.
  const bool noCard = device == nullptr && renderer && renderer->accelerated == false;
  // Having no card excuses only the type and the kernel driver. The description, video memory,
  // version, screen and vendor are still required for a pass.
  if ((typeFound || noCard) && descriptionFound && videoKB && (driversFound || noCard) && versionFound && screen &&
      vendorFound) {
    Deliver(SystemResult(SystemResult::kPassed, u"Parsed all GPU information.", {}));
  } else {
    Deliver(SystemResult(SystemResult::kWarning, u"Parsed GPU information, but some elements were not found.",
                         failureDetails));
  }
  // True means that a card or a renderer was found, even if the closing result was a warning; the
  // caller then reports its last progress step.
  return true;
}

}  // namespace mirova::systemcheck
