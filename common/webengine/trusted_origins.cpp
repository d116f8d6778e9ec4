/*
 * Decides whether the page at an address may run native actions, by matching it against four
 * lists. IsTrusted tries the scheme list on the raw text first, then parses the address: file
 * addresses are reduced to a decoded path and compared with the files and folders, others by their
 * base with the origins. The Add methods fill the lists, and an address that matches nothing is
 * refused.
 */
#include "common/webengine/trusted_origins.h"

#include <algorithm>
#include <cctype>

#include "common/internet/url_parts.h"
#include "common/utils/app_folders.h"
#include "common/webengine/client_app.h"

namespace mirova::webengine {

using mirova::internet::UrlParts;
using mirova::utils::mirova_ustring;

namespace {

// The decoded path of a local file address; empty when it is not one, or
// when it holds "." or ".." segments or a NUL that could walk out of a folder.
std::string LocalFilePath(const UrlParts& parts) {
  if (parts.scheme != u"file" || (!parts.host.empty() && parts.host != u"localhost")) return {};
  // Decoded before the segment check, so "%2e%2e" is seen as "..".
  const std::string path = mirova::internet::UrlDecode(parts.path).ToUtf8();
  if (path.empty() || path[0] != '/' || path.find('\0') != std::string::npos) return {};
  size_t start = 1;
  while (start <= path.size()) {
    // Without another slash, end is the length: "/a/.." gives "a" from 1 to 2, then ".." from 3 to
    // 5, and is refused.
    const size_t end = std::min(path.find('/', start), path.size());
    const std::string segment = path.substr(start, end - start);
    if (segment == "." || segment == "..") return {};
    start = end + 1;
  }
  return path;
}

std::string FolderPrefix(const mirova_ustring& folder) {
  std::string prefix = folder.ToUtf8();
  // The closing slash keeps "/opt/app" from matching "/opt/apple/x".
  if (prefix.empty() || prefix.back() != '/') prefix += '/';
  return prefix;
}

}  // namespace

void TrustedOrigins::AddScheme(const std::string& scheme) { schemes_.push_back(scheme); }

void TrustedOrigins::AddOrigin(const std::string& origin) {
  const UrlParts parts(mirova_ustring(origin.c_str()));
  if (!parts.scheme.empty() && !parts.host.empty()) origins_.push_back(parts.GetBase().ToUtf8());
}

void TrustedOrigins::AddFolder(const mirova_ustring& folder) {
  // An empty folder would become "/" and match every local path.
  if (!folder.empty()) folders_.push_back(FolderPrefix(folder));
}

void TrustedOrigins::AddFile(const mirova_ustring& path) {
  if (!path.empty()) files_.push_back(path.ToUtf8());
}

void TrustedOrigins::Clear() {
  schemes_.clear();
  origins_.clear();
  folders_.clear();
  files_.clear();
}

bool TrustedOrigins::IsTrusted(const std::string& url) const {
  // Schemes first: a "client:" address need not parse as a full URL.
  const size_t colon = url.find(':');
  if (colon != std::string::npos) {
    std::string scheme = url.substr(0, colon);
    // Only the address is lowered, so schemes have to be added in lower case.
    std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::tolower(c); });
    if (std::find(schemes_.begin(), schemes_.end(), scheme) != schemes_.end()) return true;
  }
  const UrlParts parts(mirova_ustring(url.data(), url.size()));
  if (parts.scheme.empty()) return false;
  if (parts.scheme == u"file") {
    const std::string path = LocalFilePath(parts);
    if (path.empty()) return false;
    if (std::find(files_.begin(), files_.end(), path) != files_.end()) return true;
    return std::any_of(folders_.begin(), folders_.end(),
                       [&](const std::string& folder) { return path.compare(0, folder.size(), folder) == 0; });
  }
  if (parts.host.empty()) return false;
  // Both sides go through GetBase, so they are compared in one form.
  const std::string base = parts.GetBase().ToUtf8();
  return std::find(origins_.begin(), origins_.end(), base) != origins_.end();
}

TrustedOrigins ProgramPages() {
  TrustedOrigins pages;
  pages.AddScheme(internal::ClientApp::kSchemeName);
  pages.AddFolder(mirova::utils::GetModuleFolder());
  return pages;
}

}  // namespace mirova::webengine
