// Namespace names that XML reserves for itself.
#pragma once

namespace mirova::xmlnames {

// The namespace the prefix "xml" is bound to by definition.
inline constexpr char kXmlNamespace[] = "http://www.w3.org/XML/1998/namespace";

}  // namespace mirova::xmlnames
