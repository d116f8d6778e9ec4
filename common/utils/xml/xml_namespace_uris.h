// The hosts and URIs of the XML schema namespaces that the system writes and reads.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace mirova::xmlns {

// The three hosts are configuration values: every namespace URI below is built
// from them, so a change here changes the whole system consistently. Files
// written with one value are only readable while the same value is kept.
//
// The current schemas live on the former owner's product host.
inline constexpr char kFormerOwnerProductHost[] = "vellomar.mirova.com";
// Older files name the product's own web site ...
inline constexpr char kProductWebHost[] = "www.vellomar.com";
// ... or the former owner's main web site.
inline constexpr char kFormerOwnerMainHost[] = "www.mirova.com";

inline constexpr char kScheme[] = "http://";

// A NUL-terminated character array joined at compile time, so that the URIs
// are ready before static initialisation (class records register with them).
template <std::size_t... N>
constexpr std::array<char, (N + ...) - sizeof...(N) + 1> JoinLiterals(const char (&... parts)[N]) {
  std::array<char, (N + ...) - sizeof...(N) + 1> joined{};
  std::size_t at = 0;
  auto append = [&](const char* part, std::size_t size) {
    for (std::size_t i = 0; i + 1 < size; ++i) joined[at++] = part[i];
  };
  (append(parts, N), ...);
  joined[at] = '\0';
  return joined;
}

template <std::size_t N>
constexpr std::string_view View(const std::array<char, N>& text) {
  return std::string_view(text.data(), N - 1);
}

// Canonical schema namespaces of the product's own document kinds.
inline constexpr auto kMaterialNamespace =
    JoinLiterals(kScheme, kFormerOwnerProductHost, "/schemas/vellomar/1.0/material");
inline constexpr auto kNprNamespace = JoinLiterals(kScheme, kFormerOwnerProductHost, "/schemas/vellomar/1.0/npr");
inline constexpr auto kStyleNamespace = JoinLiterals(kScheme, kFormerOwnerProductHost, "/schemas/vellomar/1.0/style");
inline constexpr auto kStyleDocumentPropertiesNamespace =
    JoinLiterals(kScheme, kFormerOwnerProductHost, "/schemas/vellomar/1.0/style_document_properties");
inline constexpr auto kWatermarkListNamespace =
    JoinLiterals(kScheme, kFormerOwnerProductHost, "/schemas/vellomar/1.0/wmlist");
inline constexpr auto kMetadataNamespace =
    JoinLiterals(kScheme, kFormerOwnerProductHost, "/schemas/vellomar/1.0/metadata");
inline constexpr auto kClassificationNamespace =
    JoinLiterals(kScheme, kFormerOwnerProductHost, "/schemas/vellomar/1.0/classification");

// Current namespaces of the persistence layer's own documents.
inline constexpr auto kReferencesNamespace = JoinLiterals(kScheme, kFormerOwnerProductHost, "/schemas/1.0/references");
inline constexpr auto kDocumentPropertiesNamespace =
    JoinLiterals(kScheme, kFormerOwnerProductHost, "/schemas/1.0/documentproperties");
inline constexpr auto kPreferencesNamespace =
    JoinLiterals(kScheme, kFormerOwnerProductHost, "/schemas/1.0/preferences");
inline constexpr auto kTypesNamespace = JoinLiterals(kScheme, kFormerOwnerProductHost, "/schemas/1.0/types");

// The W3C's XML Schema instance namespace (xsi:type and friends).
inline constexpr char kXmlSchemaInstanceNamespace[] = "http://www.w3.org/2001/XMLSchema-instance";
// The W3C's XML Schema namespace itself (xs:element, xs:string and friends).
inline constexpr char kXmlSchemaNamespace[] = "http://www.w3.org/2001/XMLSchema";

}  // namespace mirova::xmlns
