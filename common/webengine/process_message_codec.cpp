/*
 * Turns bridge messages into GLib variants or their bytes and back. Encoding walks the arguments
 * recursively and boxes each value in a "v", so that entries of different kinds fit one "av"; it
 * does not look at the message's layout. Decoding checks the name, the body's type and its normal
 * form first, then rebuilds the values, and last holds them against the table of layouts, so the
 * caller gets a whole fitting message or nothing. Serialize and Deserialize add only the step
 * between a variant and its bytes.
 */
#include "common/webengine/process_message_codec.h"

#include <glib.h>

#include <cstring>
#include <map>

#include "common/webengine/bridge_messages.h"

namespace mirova::webengine {

using mirova::utils::mirova_ustring;
using mirova::utils::Variant;

namespace {

enum class Entry { kInt, kBool, kString, kValue };

// The shape of one message: argument i is checked against fixed[i], and against `rest` once the
// fixed entries are used up.
struct Layout {
  std::vector<Entry> fixed;
  // Fewer entries than this are refused; entries past the fixed ones must
  // be of `rest`, or there must be none.
  size_t minimum = 0;
  bool hasRest = false;
  Entry rest = Entry::kValue;
};

const Layout* FindLayout(const std::string& name) {
  // Built on the first call and never changed afterwards, so the pointers handed out stay valid. A
  // new message needs a row here, or FitsLayout and both decoding functions refuse it.
  static const std::map<std::string, Layout> layouts = {
      {kSetupActionsMessage, {{}, 0, false}},
      {kAddMessage, {{}, 0, true, Entry::kString}},
      // The action name may be missing: the router reads it as empty.
      {kCallMessage,
       {{Entry::kInt, Entry::kInt, Entry::kInt, Entry::kInt, Entry::kBool, Entry::kString}, 5, true, Entry::kValue}},
      {kCancelMessage, {{Entry::kInt}, 1, false}},
      {kCompletedMessage, {{Entry::kInt, Entry::kInt, Entry::kValue}, 3, false}},
      {kProgressMessage, {{Entry::kInt, Entry::kInt, Entry::kInt}, 3, false}},
      {kRequestDomParsingMessage, {{Entry::kString, Entry::kString}, 2, false}},
      {kReplyDomParsingMessage, {{Entry::kString}, 1, false}},
      {kFocusedNodeChangedMessage, {{Entry::kBool}, 1, false}},
      {kConsoleMessage, {{Entry::kString, Entry::kString, Entry::kInt}, 3, false}},
  };
  const auto found = layouts.find(name);
  return found == layouts.end() ? nullptr : &found->second;
}

// Depth counts the value itself: an argument is at 1 and the elements of a list argument at 2.
// With a limit of 32, a number inside 31 nested lists passes and one inside 32 does not.
bool IsEngineValue(const Variant& value, int depth) {
  if (depth > ProcessMessageCodec::kMaxDepth) return false;
  switch (value.GetType()) {
    case Variant::kEmpty:
    case Variant::kBool:
    case Variant::kInt32:
    case Variant::kDouble:
    case Variant::kString:
      return true;
    case Variant::kVector:
      for (const Variant& element : value.GetVector()) {
        if (!IsEngineValue(element, depth + 1)) return false;
      }
      return true;
    case Variant::kDictionary:
      for (const auto& [key, element] : value.GetDictionary()) {
        if (!IsEngineValue(element, depth + 1)) return false;
      }
      return true;
    default:
      return false;
  }
}

bool Fits(Entry entry, const Variant& value) {
  switch (entry) {
    case Entry::kInt:
      return value.GetType() == Variant::kInt32;
    case Entry::kBool:
      return value.GetType() == Variant::kBool;
    case Entry::kString:
      return value.GetType() == Variant::kString;
    case Entry::kValue:
      return IsEngineValue(value, 1);
  }
  return false;
}

// GVariant strings hold no NUL and only valid UTF-8: the text is cut at a
// NUL unit and anything invalid replaced.
GVariant* NewString(const mirova_ustring& text) {
  // The cut comes before the validation, since g_utf8_validate also fails on a NUL within the
  // given length; "a\0b" goes out as "a".
  std::string utf8 = text.ToUtf8();
  const size_t nul = utf8.find('\0');
  if (nul != std::string::npos) utf8.resize(nul);
  if (g_utf8_validate(utf8.data(), static_cast<gssize>(utf8.size()), nullptr)) {
    return g_variant_new_string(utf8.c_str());
  }
  gchar* valid = g_utf8_make_valid(utf8.data(), static_cast<gssize>(utf8.size()));
  // Takes over the buffer that g_utf8_make_valid allocated, so it must not be freed here.
  return g_variant_new_take_string(valid);
}

// The type has to be named because there is no child to infer it from; the result is an empty
// "mv".
GVariant* NewNull() { return g_variant_new_maybe(G_VARIANT_TYPE_VARIANT, nullptr); }

// Returns a floating reference, which the enclosing box or builder takes over, so nothing is
// unreffed here. A value beyond the depth limit is replaced by null, which ends the recursion;
// Decode counts depth the same way and refuses a body that has an entry there.
GVariant* Encode(const Variant& value, int depth) {
  if (depth > ProcessMessageCodec::kMaxDepth) return NewNull();
  switch (value.GetType()) {
    case Variant::kBool:
      return g_variant_new_boolean(value.AsBool());
    case Variant::kInt32:
      return g_variant_new_int32(value.AsInt32());
    case Variant::kDouble:
      return g_variant_new_double(value.AsDouble());
    case Variant::kString:
      return NewString(value.GetString());
    case Variant::kVector: {
      GVariantBuilder builder;
      g_variant_builder_init(&builder, G_VARIANT_TYPE("av"));
      for (const Variant& element : value.GetVector()) {
        g_variant_builder_add_value(&builder, g_variant_new_variant(Encode(element, depth + 1)));
      }
      return g_variant_builder_end(&builder);
    }
    case Variant::kDictionary: {
      GVariantBuilder builder;
      g_variant_builder_init(&builder, G_VARIANT_TYPE("a{sv}"));
      for (const auto& [key, element] : value.GetDictionary()) {
        g_variant_builder_add_value(
            &builder, g_variant_new_dict_entry(NewString(key), g_variant_new_variant(Encode(element, depth + 1))));
      }
      return g_variant_builder_end(&builder);
    }
    default:
      return NewNull();
  }
}

// The text belongs to the variant, so callers must read it before they drop their reference.
mirova_ustring ReadString(GVariant* value) {
  gsize length = 0;
  const gchar* text = g_variant_get_string(value, &length);
  return mirova_ustring(text, length);
}

// The value inside one "v"; false for a type the bridge does not carry.
bool Decode(GVariant* value, int depth, Variant& out) {
  // `out` is written only on success: a list or dictionary is built aside and assigned once every
  // element has decoded.
  if (depth > ProcessMessageCodec::kMaxDepth) return false;
  const GVariantType* type = g_variant_get_type(value);
  if (g_variant_type_equal(type, G_VARIANT_TYPE_INT32)) {
    out = static_cast<int32_t>(g_variant_get_int32(value));
  } else if (g_variant_type_equal(type, G_VARIANT_TYPE_BOOLEAN)) {
    out = static_cast<bool>(g_variant_get_boolean(value));
  } else if (g_variant_type_equal(type, G_VARIANT_TYPE_DOUBLE)) {
    out = g_variant_get_double(value);
  } else if (g_variant_type_equal(type, G_VARIANT_TYPE_STRING)) {
    out = ReadString(value);
  } else if (g_variant_type_equal(type, G_VARIANT_TYPE("mv"))) {
    // Only the empty maybe is null.
    if (g_variant_n_children(value) != 0) return false;
    out.Clear();
  } else if (g_variant_type_equal(type, G_VARIANT_TYPE("av"))) {
    const size_t count = g_variant_n_children(value);
    mirova::utils::VariantVector list;
    list.reserve(count);
    for (size_t i = 0; i < count; ++i) {
      GVariant* boxed = g_variant_get_child_value(value, i);
      GVariant* inner = g_variant_get_variant(boxed);
      list.emplace_back();
      const bool ok = Decode(inner, depth + 1, list.back());
      // Both getters returned new references. They are dropped before `ok` is tested, so that a
      // refused element does not leak them.
      g_variant_unref(inner);
      g_variant_unref(boxed);
      if (!ok) return false;
    }
    out = list;
  } else if (g_variant_type_equal(type, G_VARIANT_TYPE("a{sv}"))) {
    const size_t count = g_variant_n_children(value);
    mirova::utils::VariantDictionary dictionary;
    for (size_t i = 0; i < count; ++i) {
      GVariant* entry = g_variant_get_child_value(value, i);
      GVariant* key = g_variant_get_child_value(entry, 0);
      GVariant* boxed = g_variant_get_child_value(entry, 1);
      GVariant* inner = g_variant_get_variant(boxed);
      Variant element;
      const bool ok = Decode(inner, depth + 1, element);
      // The key is read while its variant is still referenced. If a key occurs twice in the body,
      // the later entry replaces the earlier one.
      if (ok) dictionary[ReadString(key)] = std::move(element);
      g_variant_unref(inner);
      g_variant_unref(boxed);
      g_variant_unref(key);
      g_variant_unref(entry);
      if (!ok) return false;
    }
    out = dictionary;
  } else {
    return false;
  }
  return true;
}

}  // namespace

// A call message shows the three limits: four entries are too few, five pass without a name, and
// from the seventh on (index 6, past the six fixed ones) each may be any value the engine carries.
bool ProcessMessageCodec::FitsLayout(const ProcessMessage& message) {
  const Layout* layout = FindLayout(message.name);
  if (layout == nullptr) return false;
  const std::vector<Variant>& arguments = message.arguments;
  if (arguments.size() < layout->minimum) return false;
  if (!layout->hasRest && arguments.size() > layout->fixed.size()) return false;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const Entry entry = i < layout->fixed.size() ? layout->fixed[i] : layout->rest;
    if (!Fits(entry, arguments[i])) return false;
  }
  return true;
}

GVariant* ProcessMessageCodec::EncodeBody(const ProcessMessage& message) {
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE("av"));
  for (const Variant& argument : message.arguments) {
    g_variant_builder_add_value(&builder, g_variant_new_variant(Encode(argument, 1)));
  }
  // The builder's result is floating; sinking it gives the caller a reference of its own.
  return g_variant_ref_sink(g_variant_builder_end(&builder));
}

// The body stays the caller's: no reference to it is taken over or dropped.
std::optional<ProcessMessage> ProcessMessageCodec::DecodeBody(const std::string& name, GVariant* body) {
  if (body == nullptr || FindLayout(name) == nullptr) return std::nullopt;
  // GLib reads default values out of malformed data instead of failing, so the normal-form check
  // has to precede any reading. The type check ensures that Decode yields a list, which GetVector
  // below relies on.
  if (!g_variant_is_of_type(body, G_VARIANT_TYPE("av")) || !g_variant_is_normal_form(body)) return std::nullopt;
  ProcessMessage message{name, {}};
  Variant list;
  // The body itself is depth 0, which puts its entries at depth 1, as in EncodeBody.
  if (!Decode(body, 0, list)) return std::nullopt;
  message.arguments = std::move(list.GetVector());
  if (!FitsLayout(message)) return std::nullopt;
  return message;
}

std::vector<uint8_t> ProcessMessageCodec::Serialize(const ProcessMessage& message) {
  GVariant* body = EncodeBody(message);
  const auto* data = static_cast<const uint8_t*>(g_variant_get_data(body));
  // The data belongs to the body, so it is copied before the unref. A message without arguments
  // gives no bytes at all.
  std::vector<uint8_t> bytes(data, data + g_variant_get_size(body));
  g_variant_unref(body);
  return bytes;
}

std::optional<ProcessMessage> ProcessMessageCodec::Deserialize(const std::string& name, const void* data,
                                                               size_t size) {
  // An unknown name is refused before the bytes are copied.
  if (FindLayout(name) == nullptr) return std::nullopt;
  GBytes* bytes = g_bytes_new(data, size);
  // FALSE marks the bytes as not known to be in normal form, so the check in DecodeBody really
  // examines them. The variant holds its own reference to the bytes, which is why ours can go
  // right after.
  GVariant* body = g_variant_ref_sink(g_variant_new_from_bytes(G_VARIANT_TYPE("av"), bytes, FALSE));
  g_bytes_unref(bytes);
  std::optional<ProcessMessage> message = DecodeBody(name, body);
  g_variant_unref(body);
  return message;
}

}  // namespace mirova::webengine
