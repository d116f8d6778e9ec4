/*
 * Turns each inserted value into text and sends it to the debug trace. Numbers and raw strings
 * pass through one formatting helper, while ready strings and the fixed notice for objects go
 * straight to the trace. Each insertion returns the context, so insertions can be chained.
 */
#include "common/utils/mfc/dump_context.h"

#include "common/utils/debug_trace.h"

namespace mirova::mfc {

// The template can be defined here because it is private and its callers are the members below.
template <class T>
CDumpContext& CDumpContext::Write(const char16_t* format, const T& value) {
  utils::mirova_ustring text;
  text.Format(format, value);
  // The formatted text is traced as it stands, never read as a format again.
  utils::DebugTraceText(text);
  return *this;
}

// Widened to match %d, so the value 65 is traced as digits and not as a letter.
CDumpContext& CDumpContext::operator<<(int8_t value) { return Write(u"%d", static_cast<int32_t>(value)); }
CDumpContext& CDumpContext::operator<<(int16_t value) { return Write(u"%d", static_cast<int32_t>(value)); }
CDumpContext& CDumpContext::operator<<(int32_t value) { return Write(u"%d", value); }
CDumpContext& CDumpContext::operator<<(long value) { return Write(u"%ld", value); }
CDumpContext& CDumpContext::operator<<(float value) { return Write(u"%f", static_cast<double>(value)); }
CDumpContext& CDumpContext::operator<<(double value) { return Write(u"%lf", value); }
// Null becomes an empty string, so the formatter is not handed a null pointer.
CDumpContext& CDumpContext::operator<<(const char* utf8) { return Write(u"%S", utf8 ? utf8 : ""); }
CDumpContext& CDumpContext::operator<<(const char16_t* text) { return Write(u"%s", text ? text : u""); }

CDumpContext& CDumpContext::operator<<(const utils::mirova_ustring& text) {
  utils::DebugTraceText(text);
  return *this;
}

CDumpContext& CDumpContext::operator<<(const CObject*) {
  utils::DebugTraceText(u"Only available in Debug build");
  return *this;
}

CDumpContext& CDumpContext::operator<<(const CObject&) {
  utils::DebugTraceText(u"Only available in Debug build");
  return *this;
}

CDumpContext& CDumpContext::DumpAsHex(uint32_t value) { return Write(u"%x", value); }

}  // namespace mirova::mfc
