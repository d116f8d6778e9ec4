// A record of the GL calls the code under test makes, for what pixels
// cannot show: the test executable defines the core entry points itself and
// forwards them to the driver, and GLEW's pointers are swapped for
// recorders while a recording is alive.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace mirova::gl::testing {

struct GLCall {
  std::string name;
  std::vector<double> arguments;
  bool operator==(const GLCall& other) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const GLCall& call) {
  out << call.name << "(";
  for (size_t i = 0; i < call.arguments.size(); ++i) out << (i ? ", " : "") << call.arguments[i];
  return out << ")";
}

// Records from construction to destruction; one at a time. Needs a current
// context (GLEW's pointers are loaded).
class GLCallRecording {
 public:
  GLCallRecording();
  ~GLCallRecording();
  GLCallRecording(const GLCallRecording&) = delete;
  GLCallRecording& operator=(const GLCallRecording&) = delete;

  const std::vector<GLCall>& Calls() const;
  // The calls of that name.
  std::vector<GLCall> Calls(const std::string& name) const;
  void Clear();
  // The GL_VERSION text glGetString answers while the recording lives;
  // null gives the driver's again.
  void SetVersionText(const char* text);
};

}  // namespace mirova::gl::testing
