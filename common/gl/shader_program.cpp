/*
 * Carries one GL program from source text to use: Build creates it, names attribute locations,
 * compiles and attaches both stages, links, checks the locations and drops the shader objects. The
 * flag linked_ ties the steps together: only a successful Link sets it, and Use and DeleteShaders
 * refuse without it. Failed compiles, links and validations leave GL's message in infoLog_. Link
 * also records the active attributes, which MatchesAttributes later compares with the attributes a
 * vertex helper supplies. The static functions query or dump any program by its GL name, and every
 * GL call needs a current context.
 */
#include "common/gl/shader_program.h"

#include <GL/glew.h>

#include <algorithm>
#include <bitset>
#include <cstdio>

#include "common/gl/log_printf.h"
#include "common/gl/shader_source.h"
#include "common/gl/vertex_attrib_helper.h"
#include "common/utils/debug_trace.h"

namespace mirova::gl {

namespace {

// The %S here is handed std::string and plain char pointers alike, so standard printf, where %S
// means a wide string, could not take this format.
constexpr const char* kInfoLogFormat = "program_id %d info_log {\n%S}\n";

std::vector<GLuint> GetAttachedShaders(GLuint programId) {
  const GLint count = ShaderProgram::GetProgramParameter(programId, GL_ATTACHED_SHADERS);
  if (count <= 0) return {};
  std::vector<GLuint> shaders(static_cast<size_t>(count));
  GLsizei written = 0;
  glGetAttachedShaders(programId, count, &written, shaders.data());
  // GL reports how many names it wrote; trimming to that keeps unused zero entries out of the
  // callers' loops.
  shaders.resize(written > 0 ? static_cast<size_t>(written) : 0);
  return shaders;
}

}  // namespace

ShaderProgram::~ShaderProgram() { Release(); }

// Refuses while a live program is held, so Release must come before a second Build. That also
// holds after a failed Build, which leaves programId_ set and the log readable through
// PrintInfoLog.
bool ShaderProgram::Build(const char* vertexText, const char* fragmentText, std::vector<AttributeBinding> bindings) {
  if (programId_ != 0 && glIsProgram(programId_) == GL_TRUE) return false;
  if (!Create()) return false;
  // Locations named here take effect only at the next link, so this must stay ahead of Link; the
  // shaders need not be attached yet.
  BindAttribLocations(bindings);
  if (!CompileShader(GL_VERTEX_SHADER, vertexText)) return false;
  if (!CompileShader(GL_FRAGMENT_SHADER, fragmentText)) return false;
  if (!Link()) return false;
  for (const AttributeBinding& binding : bindings) {
    if (binding.name == nullptr) continue;
    const GLint location = glGetAttribLocation(programId_, binding.name);
    if (location == -1) {
      // GL drops an attribute that the program does not use.
      utils::DebugTrace("program_id %d attribute %S bound to -1\n", programId_, binding.name);
      continue;
    }
    // A location written in the shader wins over a bound one: with layout(location = 2) in the
    // text and 0 in the binding, the vertex data would feed the wrong input, so Build fails.
    if (location != binding.index) {
      utils::DebugTrace("program_id %d attribute %S expected at %d but bound to %d\n", programId_, binding.name,
                        binding.index, location);
      return false;
    }
  }
  // Skipped when InitializeUniformsBeforeBuild already ran, so the values set since then are not
  // overwritten by the initial ones.
  if (!uniformsKept_) InitializeUniforms();
  // The linked program keeps its own executable and no longer needs the shader objects. Afterwards
  // nothing is attached, so the shader source getters return empty strings.
  if (linked_) DeleteShaders();
  return true;
}

// Lets a caller set uniform values ahead of Build: the initial values go in now, and the flag
// makes Build leave them alone. Nothing in these functions clears the flag, Release included.
void ShaderProgram::InitializeUniformsBeforeBuild() {
  InitializeUniforms();
  uniformsKept_ = true;
}

// Binds the one attribute to location 0. A null name binds nothing and is skipped by the check as
// well.
bool ShaderProgram::Build(const char* vertexText, const char* fragmentText, const char* attributeName) {
  return Build(vertexText, fragmentText, std::vector<AttributeBinding>{{attributeName, 0}});
}

// The two assembled strings are locals that outlive the Build call, which keeps the c_str pointers
// valid while GL reads them. The vertex text is expected to call its position a_Vertex, which goes
// to location 0.
bool ShaderProgram::CompileWithPreamble(const std::string& vertexText, const std::string& fragmentText) {
  const std::string vertex = BuildVertexShaderSource({GetShaderStandardDefines(kShaderStageVertex), vertexText});
  const std::string fragment =
      BuildFragmentShaderSource({GetShaderStandardDefines(kShaderStageFragment), fragmentText});
  return Build(vertex.c_str(), fragment.c_str(), "a_Vertex");
}

bool ShaderProgram::Create() {
  programId_ = glCreateProgram();
  linked_ = false;
  infoLog_.clear();
  ResetUniforms();
  return programId_ != 0;
}

// Attaches the shader before compiling it, which GL allows, so a shader that fails to compile
// stays attached and its source can still be fetched for inspection.
bool ShaderProgram::CompileShader(uint32_t type, const char* text) {
  linked_ = false;
  infoLog_.clear();
  // GL reads the text through the pointer; there is nothing to compile.
  if (text == nullptr) return false;
  const GLuint shader = glCreateShader(type);
  if (shader == 0) return false;
  glAttachShader(programId_, shader);
  glShaderSource(shader, 1, &text, nullptr);
  glCompileShader(shader);
  if (GetShaderParameter(shader, GL_COMPILE_STATUS) == 1) return true;
  const GLint length = GetShaderParameter(shader, GL_INFO_LOG_LENGTH);
  if (length > 0) {
    infoLog_.resize(static_cast<size_t>(length));
    GLsizei written = 0;
    glGetShaderInfoLog(shader, length, &written, infoLog_.data());
    // GL's length counts the terminating null and `written` does not: a 20-character log reports
    // 21, and the string is cut back to 20.
    infoLog_.resize(written > 0 ? static_cast<size_t>(written) : 0);
    if (!infoLog_.empty()) LogPrintf(kInfoLogFormat, programId_, infoLog_);
  }
  return false;
}

void ShaderProgram::ReadProgramInfoLog() {
  const GLint length = GetProgramParameter(programId_, GL_INFO_LOG_LENGTH);
  if (length <= 0) return;
  infoLog_.resize(static_cast<size_t>(length));
  GLsizei written = 0;
  glGetProgramInfoLog(programId_, length, &written, infoLog_.data());
  infoLog_.resize(written > 0 ? static_cast<size_t>(written) : 0);
  if (!infoLog_.empty()) LogPrintf(kInfoLogFormat, programId_, infoLog_);
}

// Needs both stages compiled and attached. The recorded attributes are cleared first, so a failed
// link leaves none from an earlier one.
bool ShaderProgram::Link() {
  linked_ = false;
  infoLog_.clear();
  attributes_.clear();
  glLinkProgram(programId_);
  linked_ = GetProgramParameter(programId_, GL_LINK_STATUS) == 1;
  if (!linked_) {
    ReadProgramInfoLog();
    return false;
  }
  // Linking assigns uniform locations afresh, so uniforms can be tied to the program only after it
  // succeeds.
  BindUniforms();
  attributes_ = GetActiveAttributes(programId_);
  return true;
}

// GL judges the program against the state current at the call, such as the bound textures, so the
// answer holds only for a draw made with that same state.
bool ShaderProgram::Validate() {
  infoLog_.clear();
  glValidateProgram(programId_);
  if (GetProgramParameter(programId_, GL_VALIDATE_STATUS) == 1) return true;
  ReadProgramInfoLog();
  return false;
}

void ShaderProgram::BindAttribLocations(const std::vector<AttributeBinding>& bindings) {
  for (const AttributeBinding& binding : bindings)
    if (binding.name != nullptr) glBindAttribLocation(programId_, binding.index, binding.name);
  // The new locations are not in force until a link, so Use refuses the program until Link runs
  // again.
  linked_ = false;
}

void ShaderProgram::BindAttribLocation(const char* name) {
  if (name != nullptr) glBindAttribLocation(programId_, 0, name);
  linked_ = false;
}

// On false the previously current program stays in use, so a caller must check before it sets
// uniforms or draws.
bool ShaderProgram::Use() {
  if (!linked_) return false;
  glUseProgram(programId_);
  return true;
}

void ShaderProgram::Unuse() { glUseProgram(0); }

bool ShaderProgram::DeleteShaders() {
  if (!linked_) return false;
  for (GLuint shader : GetAttachedShaders(programId_)) {
    // GL only marks an attached shader for deletion; detaching first lets it go at once.
    glDetachShader(programId_, shader);
    glDeleteShader(shader);
  }
  infoLog_.clear();
  return true;
}

void ShaderProgram::Release() {
  if (programId_ != 0) {
    // Must run while programId_ and linked_ still hold, since it finds the shaders through the
    // program and does nothing when unlinked.
    DeleteShaders();
    glDeleteProgram(programId_);
  }
  programId_ = 0;
  linked_ = false;
  infoLog_.clear();
}

bool ShaderProgram::PrintInfoLog() const {
  if (infoLog_.empty()) return false;
  LogPrintf(kInfoLogFormat, programId_, infoLog_);
  return true;
}

std::string ShaderProgram::GetAttachedShaderSource(uint32_t type, bool numbered) const {
  const char* source = GetShaderSource(FindAttachedShader(programId_, type), nullptr);
  if (source == nullptr) return {};
  return numbered ? AddLineNumbers(source) : std::string(source);
}

std::string ShaderProgram::GetVertexShaderSource(bool numbered) const {
  return GetAttachedShaderSource(GL_VERTEX_SHADER, numbered);
}

std::string ShaderProgram::GetFragmentShaderSource(bool numbered) const {
  return GetAttachedShaderSource(GL_FRAGMENT_SHADER, numbered);
}

int32_t ShaderProgram::GetCurrentProgramId() {
  GLint id = 0;
  glGetIntegerv(GL_CURRENT_PROGRAM, &id);
  return id;
}

// GL writes nothing on an error, so a bad id or parameter reads as 0, which the callers here take
// as failure or as an empty list.
int32_t ShaderProgram::GetProgramParameter(uint32_t programId, uint32_t parameter) {
  GLint value = 0;
  glGetProgramiv(programId, parameter, &value);
  return value;
}

int32_t ShaderProgram::GetShaderParameter(uint32_t shaderId, uint32_t parameter) {
  GLint value = 0;
  glGetShaderiv(shaderId, parameter, &value);
  return value;
}

bool ShaderProgram::IsProgram(uint32_t programId) { return programId != 0 && glIsProgram(programId) == GL_TRUE; }

bool ShaderProgram::IsShader(uint32_t shaderId) { return shaderId != 0 && glIsShader(shaderId) == GL_TRUE; }

uint32_t ShaderProgram::FindAttachedShader(uint32_t programId, uint32_t type) {
  if (!IsProgram(programId)) return 0;
  for (GLuint shader : GetAttachedShaders(programId))
    if (static_cast<uint32_t>(GetShaderParameter(shader, GL_SHADER_TYPE)) == type) return shader;
  return 0;
}

// The text lives in one static buffer shared by all calls, so the pointer holds only until the
// next call; copy it before asking for another shader. Null means no such shader or no source.
// `type` may be null, and is filled even when the shader turns out to have no source.
const char* ShaderProgram::GetShaderSource(uint32_t shaderId, uint32_t* type) {
  static std::string buffer;
  if (!IsShader(shaderId)) return nullptr;
  if (type != nullptr) *type = static_cast<uint32_t>(GetShaderParameter(shaderId, GL_SHADER_TYPE));
  const GLint length = GetShaderParameter(shaderId, GL_SHADER_SOURCE_LENGTH);
  if (length <= 0) return nullptr;
  buffer.assign(static_cast<size_t>(length), '\0');
  GLsizei written = 0;
  glGetShaderSource(shaderId, length, &written, buffer.data());
  buffer.resize(written > 0 ? static_cast<size_t>(written) : 0);
  return buffer.c_str();
}

std::vector<ActiveAttribute> ShaderProgram::GetActiveAttributes(uint32_t programId) {
  std::vector<ActiveAttribute> attributes;
  if (!IsProgram(programId)) return attributes;
  const GLint count = GetProgramParameter(programId, GL_ACTIVE_ATTRIBUTES);
  const GLint maxLength = GetProgramParameter(programId, GL_ACTIVE_ATTRIBUTE_MAX_LENGTH);
  if (count <= 0 || maxLength <= 0) return attributes;
  std::string name(static_cast<size_t>(maxLength), '\0');
  for (GLint i = 0; i < count; ++i) {
    GLsizei length = 0;
    GLint size = 0;
    GLenum type = 0;
    glGetActiveAttrib(programId, static_cast<GLuint>(i), maxLength, &length, &size, &type, name.data());
    ActiveAttribute attribute;
    attribute.name.assign(name.data(), length > 0 ? static_cast<size_t>(length) : 0);
    // A built-in input such as gl_Vertex is listed as active but has no location, so it gets -1.
    attribute.location = glGetAttribLocation(programId, attribute.name.c_str());
    attribute.type = type;
    attribute.size = size;
    attributes.push_back(std::move(attribute));
  }
  return attributes;
}

void ShaderProgram::DumpActiveAttributes(uint32_t programId) {
  const std::vector<ActiveAttribute> attributes = GetActiveAttributes(programId);
  LogPrintf("program_id %d : %d active attribs\n", programId, static_cast<int32_t>(attributes.size()));
  for (const ActiveAttribute& attribute : attributes)
    LogPrintf("\tloc %d name %S type %S count %d\n", attribute.location, attribute.name,
              GetGLTypeName(attribute.type), attribute.size);
}

void ShaderProgram::DumpActiveUniforms(uint32_t programId) {
  const GLint count = GetProgramParameter(programId, GL_ACTIVE_UNIFORMS);
  LogPrintf("program_id %d : %d active uniforms\n", programId, count);
  const GLint maxLength = GetProgramParameter(programId, GL_ACTIVE_UNIFORM_MAX_LENGTH);
  if (count <= 0 || maxLength <= 0) return;
  std::string name(static_cast<size_t>(maxLength), '\0');
  for (GLint i = 0; i < count; ++i) {
    GLint size = 0;
    GLenum type = 0;
    // No length is asked for below, so the name is read up to its null; refilling with zeros keeps
    // the previous name out of it.
    name.assign(static_cast<size_t>(maxLength), '\0');
    glGetActiveUniform(programId, static_cast<GLuint>(i), maxLength, nullptr, &size, &type, name.data());
    const GLint location = glGetUniformLocation(programId, name.c_str());
    LogPrintf("\tloc %d name %S type %S count %d\n", location, name.c_str(), GetGLTypeName(type), size);
  }
}

void ShaderProgram::DumpShaders(uint32_t programId) {
  LogPrintf("program_id %d : %d shaders\n", programId, GetProgramParameter(programId, GL_ATTACHED_SHADERS));
  for (GLuint shader : GetAttachedShaders(programId)) {
    LogPrintf("%S %d source (\n", GetShaderTypeName(GetShaderParameter(shader, GL_SHADER_TYPE)), shader);
    // The numbered copy is made before the next pass overwrites the shared source buffer; a null
    // source prints as nothing.
    LogPrintf("%S", AddLineNumbers(GetShaderSource(shader, nullptr)));
    LogPrintf(")\n");
  }
}

void ShaderProgram::PrintShaderSource(const char* text, bool numbered) {
  LogPrintf("%S", numbered ? AddLineNumbers(text) : std::string(text != nullptr ? text : ""));
}

// Numbers from 1, as compilers count lines in their messages. "a\n\nb" gives three lines, the
// second empty; a final newline adds no further line, while a last line without one gains it.
std::string ShaderProgram::AddLineNumbers(const char* text) {
  std::string numbered;
  if (text == nullptr) return numbered;
  const std::string source(text);
  int line = 1;
  for (size_t start = 0; start < source.size(); ++line) {
    size_t end = source.find('\n', start);
    if (end == std::string::npos) end = source.size();
    // Room for the largest int: ten digits, the colon, the space and the null take 13.
    char number[16];
    std::snprintf(number, sizeof(number), "%5d: ", line);
    numbered += number;
    numbered.append(source, start, end - start);
    numbered += '\n';
    start = end + 1;
  }
  return numbered;
}

const char* ShaderProgram::GetShaderTypeName(uint32_t type) {
  switch (type) {
    case GL_FRAGMENT_SHADER: return "GL_FRAGMENT_SHADER";
    case GL_VERTEX_SHADER: return "GL_VERTEX_SHADER";
    default: return "UNKNOWN";
  }
}

// Only the dumps use these names. A type without a case, such as GL_UNSIGNED_INT, prints as
// UNKNOWN.
const char* ShaderProgram::GetGLTypeName(uint32_t type) {
  switch (type) {
    case GL_INT: return "GL_INT";
    case GL_FLOAT: return "GL_FLOAT";
    case GL_FLOAT_VEC2: return "GL_FLOAT_VEC2";
    case GL_FLOAT_VEC3: return "GL_FLOAT_VEC3";
    case GL_FLOAT_VEC4: return "GL_FLOAT_VEC4";
    case GL_INT_VEC2: return "GL_INT_VEC2";
    case GL_INT_VEC3: return "GL_INT_VEC3";
    case GL_INT_VEC4: return "GL_INT_VEC4";
    case GL_BOOL: return "GL_BOOL";
    case GL_BOOL_VEC2: return "GL_BOOL_VEC2";
    case GL_BOOL_VEC3: return "GL_BOOL_VEC3";
    case GL_BOOL_VEC4: return "GL_BOOL_VEC4";
    case GL_FLOAT_MAT2: return "GL_FLOAT_MAT2";
    case GL_FLOAT_MAT3: return "GL_FLOAT_MAT3";
    case GL_FLOAT_MAT4: return "GL_FLOAT_MAT4";
    case GL_SAMPLER_2D: return "GL_SAMPLER_2D";
    case GL_SAMPLER_CUBE: return "GL_SAMPLER_CUBE";
    default: return "UNKNOWN";
  }
}

// Flattens a GLSL type and array length into a scalar type and a count: a vec3 array of 2 gives
// GL_FLOAT and 3 * 2 = 6, a single mat2x3 gives 6.
void ShaderProgram::GetAttributeComponents(uint32_t type, int32_t size, uint32_t& baseType, int32_t& components) {
  struct Entry {
    GLenum type;
    GLenum base;
    int32_t per;
  };
  static constexpr Entry kTable[] = {
      {GL_INT, GL_INT, 1},
      {GL_UNSIGNED_INT, GL_UNSIGNED_INT, 1},
      {GL_FLOAT, GL_FLOAT, 1},
      {GL_FLOAT_VEC2, GL_FLOAT, 2},
      {GL_FLOAT_VEC3, GL_FLOAT, 3},
      {GL_FLOAT_VEC4, GL_FLOAT, 4},
      {GL_FLOAT_MAT2, GL_FLOAT, 4},
      {GL_INT_VEC2, GL_INT, 2},
      {GL_INT_VEC3, GL_INT, 3},
      {GL_INT_VEC4, GL_INT, 4},
      {GL_FLOAT_MAT3, GL_FLOAT, 9},
      {GL_FLOAT_MAT4, GL_FLOAT, 16},
      {GL_FLOAT_MAT2x3, GL_FLOAT, 6},
      {GL_FLOAT_MAT3x2, GL_FLOAT, 6},
      {GL_FLOAT_MAT2x4, GL_FLOAT, 8},
      {GL_FLOAT_MAT4x2, GL_FLOAT, 8},
      {GL_FLOAT_MAT3x4, GL_FLOAT, 12},
      {GL_FLOAT_MAT4x3, GL_FLOAT, 12},
  };
  for (const Entry& entry : kTable) {
    if (entry.type == type) {
      baseType = entry.base;
      components = entry.per * size;
      return;
    }
  }
  // For a type outside the table baseType keeps the caller's value, so the caller must set it
  // beforehand.
  components = size;
}

// True when every active attribute pairs with an entry of its own that has the same location,
// scalar type and component count; an active vec3 at location 2 needs index 2, GL_FLOAT and 3.
// Spare entries do no harm, null ones are skipped, and only the first 64 are looked at, the width
// of the bitset. With no recorded attributes, as before a link, the answer is true.
bool ShaderProgram::MatchesAttributes(const std::vector<VertexAttributeBase*>& vertexAttributes) const {
  constexpr size_t kTracked = 64;
  std::bitset<kTracked> matched;
  const size_t tracked = std::min(vertexAttributes.size(), kTracked);
  for (const ActiveAttribute& active : attributes_) {
    uint32_t baseType = 0;
    int32_t components = 0;
    GetAttributeComponents(active.type, active.size, baseType, components);
    bool found = false;
    for (size_t i = 0; i < tracked && !found; ++i) {
      const VertexAttributeBase* attribute = vertexAttributes[i];
      if (matched[i] || attribute == nullptr) continue;
      if (static_cast<int32_t>(attribute->index) == active.location && attribute->componentType == baseType &&
          attribute->components == components) {
        matched[i] = true;
        found = true;
      }
    }
    if (!found) return false;
  }
  return true;
}

}  // namespace mirova::gl
