// Test HTTP servers listen on the loopback address at a port of the
// system's choosing, so runs in parallel never meet.
#pragma once

#include <libsoup/soup.h>

#include <gtest/gtest.h>

namespace mirova::testing {

// The port the server now listens on; 0, with a test failure, when it cannot.
inline int ListenOnLoopback(SoupServer* server) {
  GError* error = nullptr;
  EXPECT_TRUE(soup_server_listen_local(server, 0, SOUP_SERVER_LISTEN_IPV4_ONLY, &error))
      << (error != nullptr ? error->message : "");
  if (error != nullptr) g_error_free(error);
  int port = 0;
  GSList* uris = soup_server_get_uris(server);
  if (uris != nullptr) port = g_uri_get_port(static_cast<GUri*>(uris->data));
  g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
  return port;
}

}  // namespace mirova::testing
