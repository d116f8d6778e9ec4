// What the program hands the libraries it loads of its web engine: their
// views live on the program's web context, and the program's custom schemes
// pass requests to their handlers. The program exports the entry by name; a
// library looks it up in the process. Plain C, as it crosses libraries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/webengine/scheme_registry.h"

extern "C" {

typedef struct _WebKitWebContext WebKitWebContext;

// Answers a request: the MIME type, the body, and the value of the
// "Access-Control-Allow-Origin" header, or null for none.
typedef void (*VellomarSchemeReply)(void* replyData, const char* mimeType, const char* body, size_t length,
                                    const char* allowOrigin);
// One request of a scheme handed to a library, with the requesting page's
// origin (empty when unknown). Returns false, without replying, to fail it.
typedef bool (*VellomarSchemeRequest)(void* data, const char* url, const char* origin, VellomarSchemeReply reply,
                                      void* replyData);

struct VellomarWebEngineHost {
  // sizeof(VellomarWebEngineHost) as the host was built: later fields are
  // read only when it covers them.
  uint32_t size;
  WebKitWebContext* context;
  // From now on requests of the scheme go to `request`; false when the host
  // does not serve the scheme.
  bool (*setSchemeHandler)(const char* scheme, VellomarSchemeRequest request, void* data);
};

// The entry's type; null when the host's engine has not started.
typedef const VellomarWebEngineHost* (*VellomarWebEngineHostEntry)(void);

}  // extern "C"

namespace mirova::webengine {

inline constexpr const char* kWebEngineHostEntryName = "vellomar_webengine_host";

// The program's side of the entry: the table of its running WebKit engine,
// whose setSchemeHandler relays each request as RelaySchemeRequest does;
// null before the engine has started.
const VellomarWebEngineHost* GetProgramWebEngineHost();

// Hands one request to a library's handler. A request that names an origin
// reaches the handler only when that origin is one of the program's own
// pages; any other (a web page, an opaque "null") fails unasked, whatever the
// handler would answer. The answer keeps the handler's
// "Access-Control-Allow-Origin" only when it names the request's origin.
SchemeResponse RelaySchemeRequest(VellomarSchemeRequest request, void* data, const std::string& url,
                                  const std::string& origin);

}  // namespace mirova::webengine
