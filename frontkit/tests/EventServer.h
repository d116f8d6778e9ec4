// A local HTTP server on the main context that takes the analytics sender's events.
#pragma once

#include <libsoup/soup.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>
#include "testsupport/LoopbackSoupServer.h"

namespace frontkit::testing {

// Records each request before answering it as mode says: 200, 404, or no answer while the message
// is paused. Handle runs only while the main context is iterated, so a test has to keep that
// turning to see its requests.
class EventServer {
 public:
  enum class Mode { kAnswer, kMissing, kPause };
  struct Request {
    std::string method, path, contentType, body;
    int headerCount = 0;
  };

  EventServer() : server_(soup_server_new(nullptr, nullptr)) {
    port_ = mirova::testing::ListenOnLoopback(server_);
    soup_server_add_handler(server_, nullptr, Handle, this, nullptr);
  }
  ~EventServer() {
    Close();
    g_object_unref(server_);
  }
  // A copy would release the same server a second time, and the registered handler would still
  // point at the first object.
  EventServer(const EventServer&) = delete;
  EventServer& operator=(const EventServer&) = delete;

  // Releases the paused messages before disconnecting, and empties the list so that the
  // destructor's call after an explicit Close does not unpause them again.
  void Close() {
    for (SoupServerMessage* paused : paused_) soup_server_message_unpause(paused);
    paused_.clear();
    soup_server_disconnect(server_);
  }

  std::string Base() const { return "http://127.0.0.1:" + std::to_string(port_); }
  int Port() const { return port_; }

  Mode mode = Mode::kAnswer;
  std::vector<Request> requests;

 private:
  static void Handle(SoupServer*, SoupServerMessage* message, const char* path, GHashTable*, gpointer data) {
    auto* self = static_cast<EventServer*>(data);
    Request record;
    record.method = soup_server_message_get_method(message);
    record.path = path;
    SoupMessageHeaders* headers = soup_server_message_get_request_headers(message);
    const char* type = soup_message_headers_get_one(headers, "Content-Type");
    record.contentType = type ? type : "";
    SoupMessageBody* body = soup_server_message_get_request_body(message);
    GBytes* bytes = soup_message_body_flatten(body);
    gsize size = 0;
    const auto* text = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    // Copied with its length, so zero bytes inside the body survive. An empty body may give null
    // data, and then nothing is taken from the empty literal.
    record.body.assign(text ? text : "", size);
    g_bytes_unref(bytes);
    self->requests.push_back(record);
    if (self->mode == Mode::kPause) {
      // Without the pause libsoup would finish the message on return; this way the client waits
      // until Close.
      soup_server_message_pause(message);
      self->paused_.push_back(message);
      return;
    }
    soup_server_message_set_status(message, self->mode == Mode::kMissing ? 404 : 200, nullptr);
    soup_server_message_set_response(message, "text/plain", SOUP_MEMORY_COPY, "", 0);
  }

  SoupServer* server_;
  int port_ = 0;
  std::vector<SoupServerMessage*> paused_;
};

}  // namespace frontkit::testing
