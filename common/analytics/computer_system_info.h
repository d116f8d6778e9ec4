// The computer's manufacturer and model, as the firmware's DMI tables name them.
#pragma once

#include "common/utils/ustring.h"

namespace mirova::analytics {

using utils::mirova_ustring;

struct ComputerSystemInfo {
  mirova_ustring manufacturer = u"*UNKNOWN*";
  mirova_ustring model = u"*UNKNOWN*";
};

// Where the kernel publishes the DMI identity.
inline constexpr const char* kDmiFolder = "/sys/class/dmi/id";

// Reads "sys_vendor" and "product_name" of the folder, each on its own: no
// folder gives "*UNKNOWN*" for both; a file missing, unreadable or blank
// gives "Not set" for it. Never fails.
ComputerSystemInfo QueryComputerSystemInfo(const mirova_ustring& dmiFolder = mirova_ustring(kDmiFolder));

// One file's text, trimmed, or "Not set".
mirova_ustring ReadDmiProperty(const mirova_ustring& dmiFolder, const mirova_ustring& name);

}  // namespace mirova::analytics
