// The bodies of the bridge messages as GLib variants of type "av", for both
// processes: entries are int "i", bool "b", string "s", double "d", null
// "mv", list "av" and dictionary "a{sv}". Decoding checks each message's
// layout and refuses any body that does not fit it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/webengine/process_channel.h"

typedef struct _GVariant GVariant;

namespace mirova::webengine {

class ProcessMessageCodec {
 public:
  // Containers nested deeper than this are refused.
  static constexpr int kMaxDepth = 32;

  // A new, non-floating reference, to be unreffed by the caller. Kinds the
  // bridge does not carry (8-, 16- and 64-bit integers, floats, times,
  // key-value pairs) go as null.
  static GVariant* EncodeBody(const ProcessMessage& message);
  // Nothing for an unknown name, a body that is not a normal-form "av", an
  // entry of another type than the layout's, or too few entries.
  static std::optional<ProcessMessage> DecodeBody(const std::string& name, GVariant* body);

  // The same over the body's serialised bytes.
  static std::vector<uint8_t> Serialize(const ProcessMessage& message);
  static std::optional<ProcessMessage> Deserialize(const std::string& name, const void* data, size_t size);

  // Whether the arguments fit the layout of the message's name.
  static bool FitsLayout(const ProcessMessage& message);
};

}  // namespace mirova::webengine
