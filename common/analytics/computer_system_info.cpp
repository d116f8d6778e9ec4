/*
 * Reads the machine's manufacturer and model from text files in a DMI folder given by the caller.
 * A missing folder leaves the result at its defaults, while a single unreadable or empty file
 * yields "Not set" for that property.
 */
#include "common/analytics/computer_system_info.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

namespace mirova::analytics {
namespace {

// DMI strings are short; more than this is not a name.
constexpr std::streamsize kMaxDmiBytes = 4096;

std::filesystem::path ToPath(const mirova_ustring& text) { return std::filesystem::path(text.ToUtf8()); }

}  // namespace

mirova_ustring ReadDmiProperty(const mirova_ustring& dmiFolder, const mirova_ustring& name) {
  const mirova_ustring notSet = u"Not set";
  std::ifstream file(ToPath(dmiFolder) / ToPath(name), std::ios::binary);
  if (!file) return notSet;
  std::string bytes(kMaxDmiBytes, '\0');
  // A file shorter than the buffer sets eofbit and failbit but not badbit, so bad() lets it
  // through and gcount() gives the real length.
  file.read(bytes.data(), kMaxDmiBytes);
  if (file.bad()) return notSet;
  bytes.resize(static_cast<size_t>(file.gcount()));
  mirova_ustring text(bytes);
  text.Trim();
  return text.empty() ? notSet : text;
}

ComputerSystemInfo QueryComputerSystemInfo(const mirova_ustring& dmiFolder) {
  ComputerSystemInfo info;
  std::error_code error;
  // The error_code overload reports failure as false instead of throwing.
  if (!std::filesystem::is_directory(ToPath(dmiFolder), error)) return info;
  info.manufacturer = ReadDmiProperty(dmiFolder, u"sys_vendor");
  info.model = ReadDmiProperty(dmiFolder, u"product_name");
  return info;
}

}  // namespace mirova::analytics
