/*
 * Finds display controllers by reading the class, vendor and device attributes of folders under a
 * PCI devices folder, and names them by scanning a text database line by line. ListDisplayDevices
 * drives the work: ReadHexFile and ParseHex turn attributes into numbers, and DescribePciDevice
 * looks these up with EntryName. Failures stay local: an unreadable attribute drops that device,
 * and a name that isn't found falls back to hex digits.
 */
#include "platform/pci_devices.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <utility>

namespace mirova::platform {

namespace {

// Eight digits are the limit because they fill 32 bits; a ninth would shift the first one out.
// "10de" builds up as 0x1, 0x10, 0x10d, 0x10de.
std::optional<unsigned> ParseHex(std::string_view text) {
  if (text.empty() || text.size() > 8) return std::nullopt;
  unsigned value = 0;
  for (const char c : text) {
    unsigned digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else {
      return std::nullopt;
    }
    value = value << 4 | digit;
  }
  return value;
}

// A sysfs attribute such as "0x030000\n".
std::optional<unsigned> ReadHexFile(const std::filesystem::path& path) {
  std::ifstream file(path);
  std::string text;
  if (!file || !std::getline(file, text)) return std::nullopt;
  while (!text.empty() && (text.back() == '\r' || text.back() == ' ')) text.pop_back();
  if (text.rfind("0x", 0) == 0) text.erase(0, 2);
  return ParseHex(text);
}

std::string Hex4(unsigned id) {
  char text[16];
  std::snprintf(text, sizeof text, "%04x", id & 0xFFFFu);
  return text;
}

// A database entry line: the id in four hex digits, two blanks, the name.
std::optional<std::string_view> EntryName(std::string_view line, unsigned id) {
  // Seven characters are four digits, two blanks and at least one of the name. The result is a
  // view into the caller's text, so it must be copied before that text goes away.
  if (line.size() < 7 || line.substr(4, 2) != "  ") return std::nullopt;
  const std::optional<unsigned> found = ParseHex(line.substr(0, 4));
  if (!found || *found != id) return std::nullopt;
  return line.substr(6);
}

}  // namespace

std::string DescribePciDevice(std::string_view database, unsigned vendorId, unsigned deviceId) {
  std::string vendor = Hex4(vendorId);
  std::string device = Hex4(deviceId);
  bool inVendor = false;
  while (!database.empty()) {
    const size_t end = database.find('\n');
    std::string_view line = database.substr(0, end);
    // The last line may lack a newline; npos + 1 would wrap to 0, remove nothing and loop for
    // ever.
    database.remove_prefix(end == std::string_view::npos ? database.size() : end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line[0] == '#') continue;
    // The device classes follow the vendors; nothing after them names a device.
    if (line.rfind("C ", 0) == 0) break;
    if (line[0] != '\t') {
      // Device ids only have meaning under their vendor, so the next unindented entry ends the
      // search and the device keeps its hex digits.
      if (inVendor) break;
      if (const auto name = EntryName(line, vendorId)) {
        vendor = *name;
        inVendor = true;
      }
    } else if (inVendor && line.size() > 1 && line[1] != '\t') {
      if (const auto name = EntryName(line.substr(1), deviceId)) {
        device = *name;
        break;
      }
    }
  }
  return vendor + " " + device;
}

std::vector<PciDisplayDevice> ListDisplayDevices(const std::string& devicesFolder, const std::string& pciIdsPath) {
  std::vector<std::filesystem::path> folders;
  std::error_code error;
  for (std::filesystem::directory_iterator it(devicesFolder, error), end; !error && it != end; it.increment(error)) {
    folders.push_back(it->path());
  }
  std::sort(folders.begin(), folders.end());

  std::vector<PciDisplayDevice> devices;
  std::optional<std::string> database;
  for (const auto& folder : folders) {
    const auto deviceClass = ReadHexFile(folder / "class");
    // The top byte of the 24-bit class is the base class: 0x030000 >> 16 gives 0x03.
    if (!deviceClass || (*deviceClass >> 16) != 0x03) continue;
    const auto vendor = ReadHexFile(folder / "vendor");
    const auto device = ReadHexFile(folder / "device");
    if (!vendor || !device) continue;
    // Read once, at the first display controller. A file that cannot be opened leaves an empty
    // string, which still counts as loaded and isn't tried again.
    if (!database) {
      std::ifstream file(pciIdsPath, std::ios::binary);
      std::ostringstream text;
      text << file.rdbuf();
      database = text.str();
    }
    devices.push_back({folder.string(), *vendor, *device, DescribePciDevice(*database, *vendor, *device)});
  }
  return devices;
}

std::vector<std::string> ListDisplayAdapters(const std::string& devicesFolder, const std::string& pciIdsPath) {
  std::vector<std::string> adapters;
  for (PciDisplayDevice& device : ListDisplayDevices(devicesFolder, pciIdsPath)) {
    adapters.push_back(std::move(device.description));
  }
  return adapters;
}

}  // namespace mirova::platform
