/*
 * Tests whether the graphics card can run the renderers and writes up what was found. RunTests
 * drives the work: it has the platform class make a context, stores the driver's strings, checks
 * the version, reads extensions and limits, then tries the shader programs and a framebuffer.
 * Outcomes go to the result callback as they happen, while the values read stay in the members.
 * Report later turns those members into text. The OpenGL queries need a current context, so
 * InitializeGL has to succeed before any of them runs.
 */
#include "common/gl_information/gl_information.h"

#include <GL/glew.h>

#include <iomanip>
#include <sstream>
#include <utility>

#include "common/gl/depth_peel_shaders.h"
#include "common/gl/face_shader_program.h"
#include "common/gl/gl_driver_info.h"
#include "common/gl/line_shader_program.h"
#include "common/gl/log_printf.h"
#include "common/gl/offscreen_framebuffer.h"
#include "common/gl/saaw_shader_program.h"
#include "common/gl/uber_shader.h"
#include "common/prefs/preferences.h"

namespace mirova::systemcheck {

using gl::LogPrintf;

namespace {

constexpr const char16_t* kGraphicsSection = u"Preferences\\Graphics";

// Delivered with its %s still in place; nothing on the way to the callback fills it in.
constexpr const char16_t* kFailureDetails = u"Tests that exercise your %s graphics card's capabilities have failed.";
constexpr const char16_t* kVersionDetails =
    u"Your %s graphics card's OpenGL version is %d.%d. Vellomar requires a graphics card that supports OpenGL 3.1 "
    u"or better.";

// Values start in this column, counted from 1 after each line break.
constexpr int kValueColumn = 46;

// A driver text, empty when the driver gives none.
std::string DriverText(const GLubyte* text) { return text != nullptr ? reinterpret_cast<const char*>(text) : ""; }

// Starts a new line and pads the label to 45 characters, so the value written next begins in
// column 46. A longer label would not be cut but would push its value to the right. The longest
// limit names have 43 characters, 44 with the colon, which leaves one blank.
void PaddedLabel(std::ostringstream& out, const std::string& label) {
  out << '\n' << std::left << std::setw(kValueColumn - 1) << label << std::setw(0);
}

// Returns a reference either to the argument or to the static text, so the argument must outlive
// the use of the result.
const std::string& TextOrNA(const std::string& text) {
  static const std::string kNA = "N/A";
  return text.empty() ? kNA : text;
}

}  // namespace

// The row order ties this table to `limits`: RunTests stores the value of row i in limits[i] and
// Report prints it beside the name of row i.
const std::array<GlInformation::Limit, GlInformation::kLimitCount>& GlInformation::LimitTable() {
// The # operator takes the argument before macro expansion, so the name stays the GL_ spelling
// while the second use becomes its number.
#define MIROVA_LIMIT(enumerant) Limit{#enumerant, enumerant}
  // A row too many does not compile, but a row too few would leave a null name at the end, from
  // which Report would build a std::string. Change kLimitCount together with the rows.
  static const std::array<Limit, kLimitCount> kTable = {
      MIROVA_LIMIT(GL_SHADER_STORAGE_BUFFER_BINDING),
      MIROVA_LIMIT(GL_MAX_FRAMEBUFFER_WIDTH),
      MIROVA_LIMIT(GL_MAX_FRAMEBUFFER_HEIGHT),
      MIROVA_LIMIT(GL_MAX_FRAMEBUFFER_LAYERS),
      MIROVA_LIMIT(GL_MAX_FRAMEBUFFER_SAMPLES),
      MIROVA_LIMIT(GL_MAX_RENDERBUFFER_SIZE),
      MIROVA_LIMIT(GL_RENDERBUFFER_BINDING),
      MIROVA_LIMIT(GL_MAX_COMPUTE_UNIFORM_BLOCKS),
      MIROVA_LIMIT(GL_MAX_COMPUTE_UNIFORM_COMPONENTS),
      MIROVA_LIMIT(GL_MAX_COMBINED_COMPUTE_UNIFORM_COMPONENTS),
      MIROVA_LIMIT(GL_MAX_COMBINED_FRAGMENT_UNIFORM_COMPONENTS),
      MIROVA_LIMIT(GL_MAX_COMBINED_GEOMETRY_UNIFORM_COMPONENTS),
      MIROVA_LIMIT(GL_MAX_COMBINED_UNIFORM_BLOCKS),
      MIROVA_LIMIT(GL_MAX_COMBINED_VERTEX_UNIFORM_COMPONENTS),
      MIROVA_LIMIT(GL_MAX_FRAGMENT_UNIFORM_COMPONENTS),
      MIROVA_LIMIT(GL_MAX_FRAGMENT_UNIFORM_VECTORS),
      MIROVA_LIMIT(GL_MAX_FRAGMENT_UNIFORM_BLOCKS),
      MIROVA_LIMIT(GL_MAX_GEOMETRY_UNIFORM_BLOCKS),
      MIROVA_LIMIT(GL_MAX_GEOMETRY_UNIFORM_COMPONENTS),
      MIROVA_LIMIT(GL_MAX_UNIFORM_BUFFER_BINDINGS),
      MIROVA_LIMIT(GL_MAX_UNIFORM_BLOCK_SIZE),
      MIROVA_LIMIT(GL_MAX_UNIFORM_LOCATIONS),
      MIROVA_LIMIT(GL_MAX_VERTEX_UNIFORM_COMPONENTS),
      MIROVA_LIMIT(GL_MAX_VERTEX_UNIFORM_VECTORS),
      MIROVA_LIMIT(GL_MAX_VERTEX_UNIFORM_BLOCKS),
      MIROVA_LIMIT(GL_MAX_TEXTURE_BUFFER_SIZE),
      MIROVA_LIMIT(GL_MAX_TEXTURE_SIZE),
  };
#undef MIROVA_LIMIT
  return kTable;
}

GlInformation::GlInformation(ProgressCallback progressCallback, ResultCallback resultCallback)
    : progressCallback(std::move(progressCallback)),
      resultCallback(std::move(resultCallback)),
      failureDetails(kFailureDetails) {
  // The array has no initializer of its own; -1 is what Report shows as N/A when the limits were
  // never queried.
  limits.fill(-1);
}

GlInformation::~GlInformation() = default;

void GlInformation::Deliver(const SystemResult& result) const { CallHelper(resultCallback, result); }

// A failed setup or version check ends the run early, without a progress call. After that a failed
// shader no longer stops anything: the framebuffer is still tried, and both outcomes are combined
// in the return value.
bool GlInformation::RunTests() {
  LogPrintf("GlInformation: Starting graphics capabilities tests.\n");
  if (!InitializeGL()) {
    // These stand in for the tests that cannot run without a context.
    for (const char16_t* message :
         {u"Compiling UberShader failed.", u"Compiling OIT Simple Depth shader failed.",
          u"Compiling OIT Simple Peel shader failed.", u"Compiling Face shader failed.",
          u"Compiling Line shader failed."}) {
      Deliver(SystemResult(SystemResult::kError, message, failureDetails, SystemResult::kStatusShaderProgramFailed));
    }
    Deliver(SystemResult(SystemResult::kError, u"Creating an FBO failed.", failureDetails,
                         SystemResult::kStatusFramebufferFailed));
    // The flag starts out false, so a setup that failed before it could be set gets this result
    // too.
    if (!hardwareAccelerated) {
      Deliver(SystemResult(SystemResult::kError, u"No hardware acceleration.", failureDetails,
                           SystemResult::kStatusNoHardwareAcceleration));
    }
    return false;
  }
  LogPrintf("GlInformation: OpenGL initialized for capabilities checks.\n");

  // Copied now because Report makes no OpenGL call and may run when the context is gone.
  glVendor = DriverText(glGetString(GL_VENDOR));
  glRenderer = DriverText(glGetString(GL_RENDERER));
  glVersion = DriverText(glGetString(GL_VERSION));
  LogPrintf("GlInformation: GL renderer information:\n");
  LogPrintf("  GL_VENDOR: %S\n", glVendor);
  LogPrintf("GL_RENDERER: %S\n", glRenderer);
  LogPrintf(" GL_VERSION: %S\n", glVersion);

  // The callback is passed by value, so CheckGLVersion may move from its copy while the member
  // stays usable for the results that follow.
  if (!CheckGLVersion(resultCallback, glVersion, glMajorVersion, glMinorVersion)) return false;

  // A driver that does not know this query leaves the count at 0, and the loop below then adds
  // nothing.
  int32_t extensionCount = 0;
  QueryInteger(GL_NUM_EXTENSIONS, extensionCount);
  // A driver below 3.0 has no indexed names; only a version override lets one get here.
  if (glGetStringi != nullptr) {
    for (int32_t index = 0; index < extensionCount; ++index) {
      extensions.push_back(DriverText(glGetStringi(GL_EXTENSIONS, static_cast<GLuint>(index))));
    }
  }

  for (size_t row = 0; row < kLimitCount; ++row) QueryInteger(LimitTable()[row].enumerant, limits[row]);

  const bool shadersOk = TestShaders();
  if (progressCallback) progressCallback(5);

  LogPrintf("GlInformation: Creating FBO\n");
  gl::OffscreenFramebuffer framebuffer;
  const bool created = framebuffer.Create(1024, 1024, true, true, true);
  // The preference turns a framebuffer that was created into a failure; it is read only when
  // creation worked.
  const bool fboOk = created && !prefs::Get().GetBool(kGraphicsSection, u"CtxDbgNoFBO", false);
  if (fboOk) {
    Deliver(SystemResult(SystemResult::kPassed, u"FBO requirement succeeded.", {}, SystemResult::kStatusPassed));
  } else {
    Deliver(SystemResult(SystemResult::kError, u"FBO requirement failed.", failureDetails,
                         SystemResult::kStatusFramebufferFailed));
  }
  if (progressCallback) progressCallback(10);
  LogPrintf("GlInformation: All tests run\n");
  // Tests the handle and not fboOk, so a framebuffer rejected only by the preference is released
  // as well.
  if (framebuffer.framebuffer != 0) framebuffer.Release();
  return shadersOk && fboOk;
}

// Each of the three exits hands over one result and returns, which is why the callback can be
// moved at each of them. The version is written to major and minor even when the check fails.
bool GlInformation::CheckGLVersion(ResultCallback callback, const std::string& version, int32_t& major,
                                   int32_t& minor) {
  LogPrintf("Checking GL version:>>%S<<\n", version);
  int parsedMajor = 0;
  int parsedMinor = 0;
  const bool parsed = gl::ParseGLVersion(version.c_str(), &parsedMajor, &parsedMinor);
  major = parsedMajor;
  minor = parsedMinor;
  if (!parsed) {
    CallHelper(std::move(callback),
               SystemResult(SystemResult::kError, u"OpenGL version is in an unrecognizable format or is missing.",
                            kVersionDetails, SystemResult::kStatusVersionUnreadable));
    return false;
  }
  prefs::IPreferences& preferences = prefs::Get();
  // An override replaces the parsed number, and any value from 0 up counts; -1 means not set. Each
  // half is replaced on its own: a 4.6 driver with only the major override at 3 is treated as 3.6
  // and passes, while overrides of 3 and 0 give 3.0 and fail.
  const int32_t debugMajor = preferences.GetInt(kGraphicsSection, u"CtxDbgMaxGLVersionMajor", -1);
  if (debugMajor >= 0) major = debugMajor;
  const int32_t debugMinor = preferences.GetInt(kGraphicsSection, u"CtxDbgMaxGLVersionMinor", -1);
  if (debugMinor >= 0) minor = debugMinor;
  if (major < 3 || (major == 3 && minor < 1)) {
    CallHelper(std::move(callback),
               SystemResult(SystemResult::kError, u"OpenGL version does not meet the minimum requirement.",
                            kVersionDetails, SystemResult::kStatusVersionTooLow));
    return false;
  }
  CallHelper(std::move(callback),
             SystemResult(SystemResult::kPassed, u"OpenGL version requirement succeeded.",
                          u"Graphics card OpenGL requirement has been met!", SystemResult::kStatusPassed));
  return true;
}

// Needs the current context and loaded entry points. A failure only clears `ok`, so every program
// is tried and reported.
bool GlInformation::TestShaders() {
  bool ok = true;
  std::vector<std::unique_ptr<gl::ShaderProgram>> programs;
  // Compiled, then bound only when that worked: at most one failure each.
  auto test = [&]<class Program>(const char* className, const char16_t* name) {
    LogPrintf("GlInformation: Compiling %S\n", className);
    auto program = std::make_unique<Program>();
    const mirova_ustring resultName(name);
    if (!program->Compile()) {
      Deliver(SystemResult(SystemResult::kError, u"Compiling " + resultName + u" failed.", failureDetails,
                           SystemResult::kStatusShaderProgramFailed));
      ok = false;
    } else if (!program->Use()) {
      Deliver(SystemResult(SystemResult::kError, resultName + u" UseProgram() failed.", failureDetails,
                           SystemResult::kStatusShaderProgramFailed));
      ok = false;
    } else {
      Deliver(SystemResult(SystemResult::kPassed, u"Compiled " + resultName + u".", {}, SystemResult::kStatusPassed));
    }
    // Kept even after a failure, so all the programs stay alive until the loop at the end destroys
    // them while the context is still current.
    programs.push_back(std::move(program));
  };
  // Program appears in no parameter of the lambda and cannot be deduced, hence the explicit
  // operator() call.
  test.operator()<gl::UberShader>("UberShader", u"UberShader");
  test.operator()<gl::OITSimpleDepthPeelLayerShader>("OITSimpleDepthPeelLayerShader", u"OIT Simple Depth shader");
  test.operator()<gl::OITSimpleDepthPeelLayerBlendShader>("OITSimpleDepthPeelLayerBlendShader",
                                                         u"OIT Simple Peel shader");
  test.operator()<gl::FaceShaderProgram>("FaceShaderProgram", u"Face shader");
  test.operator()<gl::LineShaderProgram>("LineShaderProgram", u"Line shader");
  test.operator()<gl::SaawShaderProgram>("SaawShaderProgram", u"SAAW shader");

  LogPrintf("GlInformation: Processing debug override.\n");
  // Comes after the real tests, so the forced failure is one more result beside theirs and makes
  // the whole shader test fail.
  if (prefs::Get().GetBool(kGraphicsSection, u"CtxDbgShaderCompilationFailed", false)) {
    Deliver(SystemResult(SystemResult::kError, u"Debug shader compilation failure triggered.", failureDetails,
                         SystemResult::kStatusShaderProgramFailed));
    ok = false;
  }
  LogPrintf("GlInformation: All shaders compiled\n");
  // The programs' own destructors release them, the last made first.
  while (!programs.empty()) programs.pop_back();
  return ok;
}

void GlInformation::QueryInteger(uint32_t enumerant, int32_t& value) {
  GLint read = 0;
  glGetIntegerv(enumerant, &read);
  value = read;
}

// The quotes are part of what is put in: with the renderer llvmpipe and the placeholder %s, "Your
// %s card" becomes "Your "llvmpipe" card".
mirova_ustring GlInformation::FillRendererName(const mirova_ustring& text, const mirova_ustring& placeholder,
                                               const mirova_ustring& fallback) const {
  if (glRenderer.empty()) return fallback;
  mirova_ustring filled = text;
  filled.Replace(placeholder, u"\"" + mirova_ustring(glRenderer) + u"\"");
  return filled;
}

mirova_ustring GlInformation::QuotedRendererPrefix() const {
  if (glRenderer.empty()) return {};
  return u"\"" + mirova_ustring(glRenderer) + u"\" ";
}

// An unknown renderer removes the placeholder. Since the prefix brings its own blank, a
// placeholder of "%s " turns "Your %s card" into "Your card" and leaves no double blank.
mirova_ustring GlInformation::InsertQuotedRendererPrefix(const mirova_ustring& text,
                                                         const mirova_ustring& placeholder) const {
  mirova_ustring inserted = text;
  inserted.Replace(placeholder, QuotedRendererPrefix());
  return inserted;
}

// Works at any stage, even after a failed setup: empty strings and limits still at -1 come out as
// N/A. The text begins with a line break because PaddedLabel writes one before each label.
std::string GlInformation::Report() const {
  std::ostringstream out;
  PaddedLabel(out, "GL_VENDOR:");
  out << TextOrNA(glVendor);
  PaddedLabel(out, "GL_RENDERER:");
  out << TextOrNA(glRenderer);
  PaddedLabel(out, "GL_VERSION:");
  out << TextOrNA(glVersion);
  out << "\nOpenGL Extensions:";
  for (const std::string& name : extensions) out << '\n' << std::string(kValueColumn - 1, ' ') << name;
  for (size_t row = 0; row < kLimitCount; ++row) {
    PaddedLabel(out, std::string(LimitTable()[row].name) + ":");
    // A limit the driver refused was stored as 0 and prints as 0; N/A stands for one that was not
    // queried.
    if (limits[row] == -1) {
      out << "N/A";
    } else {
      out << limits[row];
    }
  }
  // The buffer depths have no N/A form; one that was not learnt prints as -1.
  PaddedLabel(out, "Color buffer bits:");
  out << colorBits;
  PaddedLabel(out, "Depth buffer bits:");
  out << depthBits;
  out << '\n';
  return out.str();
}

}  // namespace mirova::systemcheck
