/*
 * Holds the process-wide transport in a mutex-guarded slot and makes the libsoup one when a caller
 * finds the slot empty.
 */
#include "common/internet/http_transport.h"

#include <mutex>
#include <utility>

#include "common/internet/soup_http_transport.h"

namespace mirova::internet {

namespace {

std::mutex g_transportMutex;

std::shared_ptr<IHttpTransport>& TransportSlot() {
  static std::shared_ptr<IHttpTransport> transport;
  return transport;
}

}  // namespace

void SetHttpTransport(std::shared_ptr<IHttpTransport> transport) {
  std::lock_guard lock(g_transportMutex);
  TransportSlot() = std::move(transport);
}

std::shared_ptr<IHttpTransport> GetHttpTransport() {
  std::lock_guard lock(g_transportMutex);
  std::shared_ptr<IHttpTransport>& transport = TransportSlot();
  // Made under the lock, so simultaneous first callers share one transport; after a null was set,
  // the next call makes a new one.
  if (!transport) transport = std::make_shared<SoupHttpTransport>();
  return transport;
}

}  // namespace mirova::internet
