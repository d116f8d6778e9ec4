/*
 * Lends the program's web context and custom schemes to loaded libraries through a table of plain
 * C values. Asking for the table, or setting a handler through it, first starts the engine if its
 * start was waiting. Each later request of a handed-over scheme goes through RelaySchemeRequest,
 * which checks the origin before the library is asked and copies its answer.
 */
#include "common/webengine/engine_host_entry.h"

#include "common/webengine/trusted_origins.h"
#include "common/webengine/web_engine.h"
#include "common/webengine/webkit/webkit_engine.h"

namespace mirova::webengine {

namespace {

WebKitEngine* ProgramWebKitEngine() {
  // A library's page view is the first need of an engine whose start waits.
  GetWebEngine().EnsureStarted();
  // Null when there is no engine or it is of another kind; both callers turn that into a refusal.
  return dynamic_cast<WebKitEngine*>(GetWebEngine().GetEngine());
}

bool SetLibrarySchemeHandler(const char* scheme, VellomarSchemeRequest request, void* data) {
  WebKitEngine* engine = ProgramWebKitEngine();
  if (engine == nullptr || scheme == nullptr || request == nullptr || !engine->ServesScheme(scheme)) return false;
  // Only the two pointers are captured, so the library's function and data must stay valid while
  // the handler is installed.
  engine->SetSchemeRequestHandler(scheme, [request, data](const std::string& url, const std::string& origin) {
    return RelaySchemeRequest(request, data, url, origin);
  });
  return true;
}

}  // namespace

const VellomarWebEngineHost* GetProgramWebEngineHost() {
  static VellomarWebEngineHost host{};
  WebKitEngine* engine = ProgramWebKitEngine();
  if (engine == nullptr || engine->GetWebContext() == nullptr) return nullptr;
  // Refilled on each successful call, always at the same address.
  host = {sizeof(VellomarWebEngineHost), engine->GetWebContext(), SetLibrarySchemeHandler};
  return &host;
}

SchemeResponse RelaySchemeRequest(VellomarSchemeRequest request, void* data, const std::string& url,
                                  const std::string& origin) {
  // The program's data (the user's files, say) is for its own pages: a page
  // elsewhere that asks never gets as far as the handler.
  static const TrustedOrigins readers = ProgramPages();
  // Lives on this call's stack, so the handler must reply before it returns.
  struct Reply {
    SchemeResponse response;
    const std::string& origin;
  } reply{{}, origin};
  if (request == nullptr || (!origin.empty() && !readers.IsTrusted(origin))) return reply.response;
  const bool answered = request(
      data, url.c_str(), origin.c_str(),
      [](void* replyData, const char* mimeType, const char* body, size_t length, const char* allowOrigin) {
        auto& answer = *static_cast<Reply*>(replyData);
        // A second reply replaces the first, headers included.
        answer.response = {true, mimeType != nullptr ? mimeType : "",
                           body != nullptr ? std::string(body, length) : std::string(), {}};
        // The match is exact text: a "*" from the handler is dropped.
        if (allowOrigin != nullptr && !answer.origin.empty() && answer.origin == allowOrigin)
          answer.response.headers.emplace_back("Access-Control-Allow-Origin", allowOrigin);
      },
      &reply);
  // Returning false discards even a reply already given.
  if (!answered) reply.response = {};
  return reply.response;
}

}  // namespace mirova::webengine
