// Carries HTTP requests over libsoup 3, the library the web engine runs on.
#pragma once

#include <memory>

#include "common/internet/http_transport.h"

namespace mirova::internet {

// All transfers share one process-wide session (60 s I/O time-out) on the
// main context. Requests with kHttpFlagCookies take their "Cookie" header
// from the process-wide cookie store and give the response's cookies back to
// it. Requests for credentials are refused.
class SoupHttpTransport final : public IHttpTransport {
 public:
  std::shared_ptr<IHttpCall> Start(const HttpRequestData& request, std::shared_ptr<IHttpSink> sink) override;
};

}  // namespace mirova::internet
