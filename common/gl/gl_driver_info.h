// What one OpenGL context's driver says about itself, read once while the
// context is current.
#pragma once

#include <set>

#include "common/utils/ustring.h"

namespace mirova::gl {

struct GLDriverInfo {
  bool gathered = false;
  int versionMajor = 0;
  int versionMinor = 0;
  utils::mirova_ustring version;
  utils::mirova_ustring vendor;
  utils::mirova_ustring renderer;
  std::set<utils::mirova_ustring> extensions;

  // Reads the strings and extensions of the current context; later calls
  // answer true at once. False, and not gathered, when the version text
  // does not parse.
  bool Gather();
};

// The leading "major.minor" of a GL_VERSION text, after an optional
// "OpenGL ES" or "WebGL" and white space. False, with both set to 0, when
// the text does not start so.
bool ParseGLVersion(const char* version, int* major, int* minor);

}  // namespace mirova::gl
