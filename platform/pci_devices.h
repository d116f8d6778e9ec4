// The graphics adapters on the PCI bus as sysfs lists them, named from the
// pci.ids database: the stand-in for the device-installation service.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace mirova::platform {

inline constexpr const char* kPciDevicesFolder = "/sys/bus/pci/devices";
inline constexpr const char* kPciIdsPath = "/usr/share/misc/pci.ids";

// "<vendor> <device>" for the ids, each name taken from the database text
// (the pci.ids format) when it has one, else the id in four hex digits.
std::string DescribePciDevice(std::string_view database, unsigned vendorId, unsigned deviceId);

// A display controller (PCI class 0x03xxxx) as sysfs lists it.
struct PciDisplayDevice {
  // Its folder below the devices folder, where the rest of its attributes are.
  std::string folder;
  unsigned vendorId = 0;
  unsigned deviceId = 0;
  // DescribePciDevice of its ids.
  std::string description;
};

// The display controllers below the devices folder, in the order of their
// bus addresses. A device whose class, vendor or device cannot be read is
// left out; a missing database leaves the hex ids.
std::vector<PciDisplayDevice> ListDisplayDevices(const std::string& devicesFolder = kPciDevicesFolder,
                                                 const std::string& pciIdsPath = kPciIdsPath);

// The descriptions of ListDisplayDevices.
std::vector<std::string> ListDisplayAdapters(const std::string& devicesFolder = kPciDevicesFolder,
                                             const std::string& pciIdsPath = kPciIdsPath);

}  // namespace mirova::platform
