// A GLSL program of the drawing path: built from a vertex and a fragment
// text with checked attribute locations, its uniforms bound after each link
// and uploaded before each draw; and the diagnostic dumps of programs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace mirova::gl {

class VertexAttributeBase;

// One active vertex attribute, as GL reports it.
struct ActiveAttribute {
  std::string name;
  int32_t location = -1;
  uint32_t type = 0;
  int32_t size = 0;
};

// A location asked for an attribute; the name is not owned and must outlive
// the build.
struct AttributeBinding {
  const char* name;
  int32_t index;
};

class ShaderProgram {
 public:
  ShaderProgram() = default;
  // Releases the program; its context must be current.
  virtual ~ShaderProgram();
  ShaderProgram(const ShaderProgram&) = delete;
  ShaderProgram& operator=(const ShaderProgram&) = delete;

  // Every uniform back to location -1 and pending.
  virtual void ResetUniforms() = 0;
  // Every uniform looks its name up in the freshly linked program.
  virtual void BindUniforms() = 0;
  // Every uniform Apply'd.
  virtual void UploadUniforms() = 0;
  // The defaults, once a build succeeded.
  virtual void InitializeUniforms() {}
  // The defaults now, and builds from here on keep the values set since:
  // for a program built at its first draw whose owner sets its state before.
  void InitializeUniformsBeforeBuild();

  // Creates, binds the attributes, compiles both stages, links and checks
  // the bindings, then drops the shader objects. Refused while a program
  // exists: Release it first. After a false return the program object
  // stays until Release.
  bool Build(const char* vertexText, const char* fragmentText, std::vector<AttributeBinding> bindings);
  // The same with the one attribute at location 0.
  bool Build(const char* vertexText, const char* fragmentText, const char* attributeName);
  // Each text after the version line and its stage's standard defines, with
  // a_Vertex at location 0: for small programs that need no shared library.
  bool CompileWithPreamble(const std::string& vertexText, const std::string& fragmentText);

  bool Create();
  // type is GL_VERTEX_SHADER or GL_FRAGMENT_SHADER. The shader is attached
  // before compiling, so a failed one stays attached until Release.
  bool CompileShader(uint32_t type, const char* text);
  bool Link();
  // Leaves the linked flag as it is.
  bool Validate();
  void BindAttribLocations(const std::vector<AttributeBinding>& bindings);
  void BindAttribLocation(const char* name);
  // False, and no GL call, while not linked.
  bool Use();
  static void Unuse();
  void ApplyUniformsThunk() { UploadUniforms(); }
  bool DeleteShaders();
  // Deletes the shaders and the program; the active attributes stay.
  void Release();
  // Logs the info log when there is one; whether there was.
  bool PrintInfoLog() const;

  uint32_t GetProgramId() const { return programId_; }
  bool IsLinked() const { return linked_; }
  const std::string& GetInfoLog() const { return infoLog_; }
  const std::vector<ActiveAttribute>& GetAttributes() const { return attributes_; }
  // Whether every active attribute finds its own helper attribute at its
  // location with its base type and component count; no active attribute
  // gives true.
  bool MatchesAttributes(const std::vector<VertexAttributeBase*>& vertexAttributes) const;
  // The attached shader's source of that stage, numbered when asked; empty
  // when none is attached (always so after a build).
  std::string GetVertexShaderSource(bool numbered) const;
  std::string GetFragmentShaderSource(bool numbered) const;

  static int32_t GetCurrentProgramId();
  // 0 when GL writes nothing.
  static int32_t GetProgramParameter(uint32_t programId, uint32_t parameter);
  static int32_t GetShaderParameter(uint32_t shaderId, uint32_t parameter);
  static bool IsProgram(uint32_t programId);
  static bool IsShader(uint32_t shaderId);
  // The first attached shader of the stage type, else 0.
  static uint32_t FindAttachedShader(uint32_t programId, uint32_t type);
  // The source in one process-wide buffer, valid until the next call; null
  // for no shader or no source. The type is written when asked.
  static const char* GetShaderSource(uint32_t shaderId, uint32_t* type);
  static std::vector<ActiveAttribute> GetActiveAttributes(uint32_t programId);
  static void DumpActiveAttributes(uint32_t programId);
  static void DumpActiveUniforms(uint32_t programId);
  static void DumpShaders(uint32_t programId);
  static void PrintShaderSource(const char* text, bool numbered);
  // Each line as its number right-aligned in 5, ": ", the line and "\n".
  static std::string AddLineNumbers(const char* text);
  static const char* GetShaderTypeName(uint32_t type);
  static const char* GetGLTypeName(uint32_t type);
  // The base type and component count of an attribute of that GL type and
  // array size; an unknown type leaves the base type as given.
  static void GetAttributeComponents(uint32_t type, int32_t size, uint32_t& baseType, int32_t& components);

 protected:
  uint32_t programId_ = 0;
  bool linked_ = false;
  std::string infoLog_;
  std::vector<ActiveAttribute> attributes_;
  bool uniformsKept_ = false;

 private:
  // Logs the program's info log after a failed link or validation.
  void ReadProgramInfoLog();
  std::string GetAttachedShaderSource(uint32_t type, bool numbered) const;
};

// The base of programs with uniforms of their own and nothing more.
class BaseShaderProgram : public ShaderProgram {};

}  // namespace mirova::gl
