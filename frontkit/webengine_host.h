// What the viewer hands frontkit of its web engine: frontkit's views live
// on the viewer's web context, and the viewer's custom schemes pass
// requests to frontkit's handlers. The viewer exports the entry by name;
// frontkit looks it up in the process.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

typedef struct _WebKitWebContext WebKitWebContext;

// Answers a request: the MIME type, the body, and the value of the
// "Access-Control-Allow-Origin" header, or null for none.
typedef void (*VellomarSchemeReply)(void* replyData, const char* mimeType, const char* body, size_t length,
                                    const char* allowOrigin);
// One request of a scheme handed to frontkit, with the requesting page's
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

namespace frontkit {
inline constexpr const char* kWebEngineHostEntryName = "vellomar_webengine_host";
}  // namespace frontkit
