// Answers the requests of one of the program's own URL schemes with JSON from a native handler.
#pragma once

#include <memory>
#include <string>

#include "common/utils/ustring.h"
#include "common/utils/variant.h"
#include "common/webengine/scheme_registry.h"
#include "common/webengine/trusted_origins.h"

namespace mirova::webengine {

// Supplied by the caller: the data behind the addresses of one scheme.
class CustomSchemeHandler {
 public:
  virtual ~CustomSchemeHandler() = default;
  // The data for the address; it may be called off the user-interface thread.
  virtual utils::Variant HandleRequest(const utils::mirova_ustring& url) = 0;

  utils::mirova_ustring schemeName;
  utils::mirova_ustring domainName;
};

// Owns one handler and turns its data into the engine's answer.
class CustomSchemeHandlerFactory {
 public:
  // `trusted` names the pages that may read the answers from another origin;
  // null trusts none.
  CustomSchemeHandlerFactory(std::unique_ptr<CustomSchemeHandler> handler, const TrustedOrigins* trusted);

  // One request: a scheme other than the handler's, or data whose JSON text
  // is empty, is not handled (the request fails). Otherwise status 200 with
  // "application/json" and the data as the engine writes it (null, bool,
  // 32-bit integer, double, string, list and object; every other kind null).
  // A requesting page from another origin reads the answer only when it is
  // trusted: "Access-Control-Allow-Origin" then names its origin, and is
  // absent for every other page.
  SchemeResponse Create(const std::string& schemeName, const std::string& url,
                        const std::string& requestingOrigin) const;

  const CustomSchemeHandler& Handler() const { return *handler_; }

 private:
  std::unique_ptr<CustomSchemeHandler> handler_;
  const TrustedOrigins* trusted_;
};

}  // namespace mirova::webengine
