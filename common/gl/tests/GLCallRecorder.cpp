/*
 * Logs GL calls and still passes each one on to the driver. Calls made through GLEW's pointers are
 * caught by recorders that the constructor puts in and the destructor takes out. Core functions
 * are caught by definitions at the end, which find the library's own with dlsym and stay in place
 * for the whole process. Both routes write to one log under one flag, so two recordings cannot
 * overlap.
 */
#include "common/gl/tests/GLCallRecorder.h"

#include <GL/glew.h>
#include <dlfcn.h>

#include <initializer_list>

namespace mirova::gl::testing {
namespace {

// The core entry points are defined for the whole run, so this flag is what keeps calls outside a
// recording from being logged.
bool recording = false;
const char* versionText = nullptr;
// A static inside the function is built on first use, whatever the order in which other files'
// statics are set up. The log outlives a recording; the next constructor empties it.
std::vector<GLCall>& Log() {
  static std::vector<GLCall> log;
  return log;
}

void Record(const char* name, std::initializer_list<double> arguments) {
  if (recording) Log().push_back({name, arguments});
}

// RTLD_NEXT looks past this executable for the next definition of the name. Calling the function
// by name would come straight back to the definition here and recurse.
template <class F>
F Next(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

// GLEW's pointers in effect before the recording.
PFNGLUSEPROGRAMPROC realUseProgram;
PFNGLBLENDFUNCSEPARATEPROC realBlendFuncSeparate;
PFNGLBLENDEQUATIONSEPARATEPROC realBlendEquationSeparate;
PFNGLACTIVETEXTUREPROC realActiveTexture;
PFNGLUNIFORMMATRIX4FVPROC realUniformMatrix4fv;
PFNGLBINDFRAMEBUFFERPROC realBindFramebuffer;
PFNGLGETUNIFORMLOCATIONPROC realGetUniformLocation;

void GLAPIENTRY RecordUseProgram(GLuint program) {
  // The explicit double is required: braces forbid the narrowing from a non-constant integer. A
  // double holds every 32-bit integer and float exactly, so logged values compare with ==.
  Record("glUseProgram", {double(program)});
  realUseProgram(program);
}
void GLAPIENTRY RecordBlendFuncSeparate(GLenum a, GLenum b, GLenum c, GLenum d) {
  Record("glBlendFuncSeparate", {double(a), double(b), double(c), double(d)});
  realBlendFuncSeparate(a, b, c, d);
}
void GLAPIENTRY RecordBlendEquationSeparate(GLenum a, GLenum b) {
  Record("glBlendEquationSeparate", {double(a), double(b)});
  realBlendEquationSeparate(a, b);
}
void GLAPIENTRY RecordActiveTexture(GLenum unit) {
  Record("glActiveTexture", {double(unit)});
  realActiveTexture(unit);
}
void GLAPIENTRY RecordUniformMatrix4fv(GLint location, GLsizei count, GLboolean transpose, const GLfloat* values) {
  // Only location and count are logged; the transpose flag and the matrix itself are not.
  Record("glUniformMatrix4fv", {double(location), double(count)});
  realUniformMatrix4fv(location, count, transpose, values);
}
void GLAPIENTRY RecordBindFramebuffer(GLenum target, GLuint name) {
  Record("glBindFramebuffer", {double(target), double(name)});
  realBindFramebuffer(target, name);
}

GLint GLAPIENTRY RecordGetUniformLocation(GLuint program, const GLchar* name) {
  // The uniform's name does not fit a list of numbers, so only the program is kept.
  Record("glGetUniformLocation", {double(program)});
  return realGetUniformLocation(program, name);
}

}  // namespace

GLCallRecording::GLCallRecording() {
  Log().clear();
  // The pointers must be saved before they are replaced. If a second recording started during this
  // one, it would save the recorders as the real functions and they would call themselves.
  realUseProgram = glUseProgram;
  realBlendFuncSeparate = glBlendFuncSeparate;
  realBlendEquationSeparate = glBlendEquationSeparate;
  realActiveTexture = glActiveTexture;
  realUniformMatrix4fv = glUniformMatrix4fv;
  realBindFramebuffer = glBindFramebuffer;
  realGetUniformLocation = glGetUniformLocation;
  glUseProgram = RecordUseProgram;
  glBlendFuncSeparate = RecordBlendFuncSeparate;
  glBlendEquationSeparate = RecordBlendEquationSeparate;
  glActiveTexture = RecordActiveTexture;
  glUniformMatrix4fv = RecordUniformMatrix4fv;
  glBindFramebuffer = RecordBindFramebuffer;
  glGetUniformLocation = RecordGetUniformLocation;
  recording = true;
}

GLCallRecording::~GLCallRecording() {
  recording = false;
  versionText = nullptr;
  glUseProgram = realUseProgram;
  glBlendFuncSeparate = realBlendFuncSeparate;
  glBlendEquationSeparate = realBlendEquationSeparate;
  glActiveTexture = realActiveTexture;
  glUniformMatrix4fv = realUniformMatrix4fv;
  glBindFramebuffer = realBindFramebuffer;
  glGetUniformLocation = realGetUniformLocation;
}

// This is the live log, not a copy: later GL calls add to it and Clear empties it.
const std::vector<GLCall>& GLCallRecording::Calls() const { return Log(); }

std::vector<GLCall> GLCallRecording::Calls(const std::string& name) const {
  std::vector<GLCall> found;
  for (const GLCall& call : Log())
    if (call.name == name) found.push_back(call);
  return found;
}

void GLCallRecording::Clear() { Log().clear(); }

// Only the pointer is kept, so the text must stay alive until it is replaced or the recording
// ends.
void GLCallRecording::SetVersionText(const char* text) { versionText = text; }

}  // namespace mirova::gl::testing

// The core entry points, which GLEW does not route through pointers.
#define MIROVA_FORWARD(name, Params, Args, ...)                  \
  extern "C" void GLAPIENTRY name Params {                      \
    using Fn = void(GLAPIENTRY*) Params;                        \
    static const Fn next = mirova::gl::testing::Next<Fn>(#name); \
    mirova::gl::testing::Record(#name, {__VA_ARGS__});          \
    next Args;                                                  \
  }

// GLEW reads the version too, so a replaced text reaches it as well.
extern "C" const GLubyte* GLAPIENTRY glGetString(GLenum name) {
  using Fn = const GLubyte*(GLAPIENTRY*)(GLenum);
  static const Fn next = mirova::gl::testing::Next<Fn>("glGetString");
  if (name == GL_VERSION && mirova::gl::testing::recording && mirova::gl::testing::versionText != nullptr)
    return reinterpret_cast<const GLubyte*>(mirova::gl::testing::versionText);
  return next(name);
}

// The arguments after the third are what gets logged: glEnable(GL_BLEND) leaves the entry glEnable
// with the single number GL_BLEND, then calls the library's function.
MIROVA_FORWARD(glEnable, (GLenum cap), (cap), double(cap))
MIROVA_FORWARD(glDisable, (GLenum cap), (cap), double(cap))
MIROVA_FORWARD(glLineWidth, (GLfloat width), (width), double(width))
MIROVA_FORWARD(glDepthFunc, (GLenum func), (func), double(func))
MIROVA_FORWARD(glDepthMask, (GLboolean flag), (flag), double(flag))
MIROVA_FORWARD(glPolygonOffset, (GLfloat factor, GLfloat units), (factor, units), double(factor), double(units))
MIROVA_FORWARD(glPolygonMode, (GLenum face, GLenum mode), (face, mode), double(face), double(mode))
MIROVA_FORWARD(glCullFace, (GLenum mode), (mode), double(mode))
MIROVA_FORWARD(glFrontFace, (GLenum mode), (mode), double(mode))
MIROVA_FORWARD(glBindTexture, (GLenum target, GLuint texture), (target, texture), double(target), double(texture))
MIROVA_FORWARD(glViewport, (GLint x, GLint y, GLsizei w, GLsizei h), (x, y, w, h), double(x), double(y), double(w),
               double(h))
MIROVA_FORWARD(glClearColor, (GLfloat r, GLfloat g, GLfloat b, GLfloat a), (r, g, b, a), double(r), double(g),
               double(b), double(a))
MIROVA_FORWARD(glClear, (GLbitfield mask), (mask), double(mask))
