// Registration of the program's own URL schemes with the engine, and the
// answer a scheme handler gives to one request.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace mirova::webengine {

// Options of a custom scheme; they combine.
constexpr int32_t kSchemeOptionLocal = 2;
constexpr int32_t kSchemeOptionCorsEnabled = 16;

class ISchemeRegistry {
 public:
  virtual ~ISchemeRegistry() = default;
  // False when the engine refuses the scheme.
  virtual bool AddCustomScheme(const std::string& scheme, int32_t options) = 0;
};

// What a handler answers for one request of a custom scheme.
struct SchemeResponse {
  bool handled = false;  // false: the request fails as not found
  std::string mimeType;
  std::string body;
  // Extra response headers, in order (for example the ones a cross-origin
  // page needs to read the answer).
  std::vector<std::pair<std::string, std::string>> headers;
};

}  // namespace mirova::webengine
