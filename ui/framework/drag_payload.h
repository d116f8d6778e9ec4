// Drag payloads as bytes: text between UTF-8 and UTF-16 and the local paths of a URI list.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace mirova::mfc {

// UTF-8 text as the UTF-16 bytes (little-endian) of a Unicode text payload,
// ending with a zero unit. Malformed UTF-8 gives just the zero unit.
std::vector<uint8_t> Utf8ToUnicodeTextBytes(std::string_view utf8);
// A Unicode text payload as UTF-8: up to its first zero unit; an odd last byte is ignored.
std::string UnicodeTextBytesToUtf8(const std::vector<uint8_t>& bytes);

// The local file paths of a "text/uri-list": one URI a line (CR LF or LF),
// "#" lines skipped; only "file:" URIs without a host or with "localhost",
// percent-decoded. A URI that decodes to a zero byte, a relative path or a
// bad escape is dropped.
std::vector<std::string> LocalPathsFromUriList(std::string_view uriList);

}  // namespace mirova::mfc
