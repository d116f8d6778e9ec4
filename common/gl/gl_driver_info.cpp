#include "common/gl/gl_driver_info.h"

#include <GL/glew.h>

#include <cstring>
#include <regex>
#include <string>

namespace mirova::gl {

namespace {

constexpr size_t kHeadBytes = 256;

utils::mirova_ustring ReadString(GLenum name) {
  utils::mirova_ustring text;
  text = reinterpret_cast<const char*>(glGetString(name));
  return text;
}

}  // namespace

bool ParseGLVersion(const char* version, int* major, int* minor) {
  // Only the head is matched, anchored at the start: whatever follows the
  // numbers is accepted anyway, and matching it would make libstdc++'s
  // matcher recurse once per character of a long text.
  static const std::regex head(R"((?:OpenGL ES|WebGL)?\s*(\d+)\.(\d+))", std::regex::ECMAScript);
  // The matcher also recurses per character of white space and digits, so
  // it sees a bounded head: no driver pads its version that far.
  const std::string text(version != nullptr ? version : "", version != nullptr ? strnlen(version, kHeadBytes) : 0);
  std::smatch match;
  int parsedMajor = 0;
  int parsedMinor = 0;
  bool parsed = std::regex_search(text, match, head, std::regex_constants::match_continuous);
  if (parsed) {
    // Digits beyond an int's range are no version any driver reports.
    try {
      parsedMajor = std::stoi(match[1].str());
      parsedMinor = std::stoi(match[2].str());
    } catch (const std::out_of_range&) {
      parsed = false;
      parsedMajor = parsedMinor = 0;
    }
  }
  if (major != nullptr) *major = parsedMajor;
  if (minor != nullptr) *minor = parsedMinor;
  return parsed;
}

bool GLDriverInfo::Gather() {
  if (gathered) return true;
  version = ReadString(GL_VERSION);
  vendor = ReadString(GL_VENDOR);
  renderer = ReadString(GL_RENDERER);
  if (!ParseGLVersion(version.ToUtf8().c_str(), &versionMajor, &versionMinor)) return false;
  GLint count = 0;
  glGetIntegerv(GL_NUM_EXTENSIONS, &count);
  if (glGetStringi != nullptr) {
    for (GLint index = 0; index < count; ++index) {
      const auto* name = reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, static_cast<GLuint>(index)));
      if (name != nullptr) extensions.insert(utils::mirova_ustring(name));
    }
  }
  gathered = true;
  return true;
}

}  // namespace mirova::gl
