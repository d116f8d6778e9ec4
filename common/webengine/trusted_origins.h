// The pages a web view lets run native actions: whole schemes (the
// program's own "client:" pages), web origins, and local files inside
// given folders or given exactly.
#pragma once

#include <string>
#include <vector>

#include "common/utils/ustring.h"

namespace mirova::webengine {

class TrustedOrigins {
 public:
  // "client" trusts every "client:" address.
  void AddScheme(const std::string& scheme);
  // Scheme, host and port, such as "https://example.com:8443".
  void AddOrigin(const std::string& origin);
  // Local files below the folder.
  void AddFolder(const mirova::utils::mirova_ustring& folder);
  void AddFile(const mirova::utils::mirova_ustring& path);
  void Clear();

  // False for anything that cannot be parsed or names a local path with
  // "." or ".." segments.
  bool IsTrusted(const std::string& url) const;

 private:
  std::vector<std::string> schemes_;
  std::vector<std::string> origins_;
  std::vector<std::string> folders_;
  std::vector<std::string> files_;
};

// The program's own pages: every "client:" page and the local files of the
// folder its code was loaded from.
TrustedOrigins ProgramPages();

}  // namespace mirova::webengine
