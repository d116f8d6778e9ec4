// A small assembler of shader model 5.0 programs into DXBC containers, so
// that the Direct3D 12 device's tests can draw without an HLSL compiler
// (none ships on this platform). It writes the tokenized program format and
// the container (input and output signatures, the program chunk and the
// container checksum) for the handful of declarations and instructions the
// tests' shaders use, and keeps a listing of what it wrote.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace mirova::dx12::dxbc {

enum class Stage : uint32_t { Pixel = 0, Vertex = 1, Compute = 5 };

// Operand types of the tokenized format.
enum class RegisterType : uint32_t {
  Temp = 0,
  Input = 1,
  Output = 2,
  Immediate32 = 4,
  Sampler = 6,
  Resource = 7,
  ConstantBuffer = 8,
  UnorderedAccessView = 30,
  ThreadId = 32,
};

// System values, as signatures and declarations name them.
enum class SystemValue : uint32_t { None = 0, Position = 1, VertexId = 6, InstanceId = 8 };

enum class ComponentType : uint32_t { UInt = 1, SInt = 2, Float = 3 };

enum class Interpolation : uint32_t { Constant = 1, Linear = 2, LinearNoPerspective = 4 };

// One operand: its tokens and how a listing shows it.
struct Operand {
  std::vector<uint32_t> tokens;
  std::string text;
};

// A destination with a write mask ("xyzw", "x", "xy", ...).
Operand Dst(RegisterType type, uint32_t index, const std::string& mask = "xyzw");
// A source read through a swizzle of one to four components ("xyzw",
// "xxxx", "xy": a short swizzle repeats its last component).
Operand Src(RegisterType type, uint32_t index, const std::string& swizzle = "xyzw");
// cb<slot>[<element>] through a swizzle.
Operand ConstantBufferSrc(uint32_t slot, uint32_t element, const std::string& swizzle = "xyzw");
// The compute thread's id in the dispatch (vThreadID), masked or swizzled.
Operand ThreadIdDeclared(const std::string& mask);
Operand ThreadIdSrc(const std::string& swizzle);
// A register with no components: a resource, sampler or UAV slot.
Operand Slot(RegisterType type, uint32_t index);
Operand Immediate(float x);
Operand Immediate(float x, float y, float z, float w);

// One element of an input or output signature.
struct SignatureElement {
  std::string semantic;
  uint32_t semanticIndex = 0;
  SystemValue systemValue = SystemValue::None;
  ComponentType componentType = ComponentType::Float;
  uint32_t reg = 0;
  uint8_t mask = 0xF;       // components present
  uint8_t usedMask = 0xF;   // components read (inputs) or never written (outputs)
};

class ShaderAssembler {
 public:
  explicit ShaderAssembler(Stage stage);

  void AddInput(const SignatureElement& element) { inputs_.push_back(element); }
  void AddOutput(const SignatureElement& element) { outputs_.push_back(element); }

  // Declarations.
  void DclInput(const Operand& reg);
  void DclInputSgv(const Operand& reg, SystemValue value);
  void DclInputPs(Interpolation mode, const Operand& reg);
  void DclOutput(const Operand& reg);
  void DclOutputSiv(const Operand& reg, SystemValue value);
  void DclConstantBuffer(uint32_t slot, uint32_t vectors);
  void DclResourceTexture2D(uint32_t slot);
  void DclSampler(uint32_t slot);
  void DclUavTyped2D(uint32_t slot);
  void DclThreadGroup(uint32_t x, uint32_t y, uint32_t z);
  void DclTemps(uint32_t count);

  // Instructions.
  void Mov(const Operand& dst, const Operand& src);
  void Add(const Operand& dst, const Operand& a, const Operand& b);
  void Mul(const Operand& dst, const Operand& a, const Operand& b);
  void Mad(const Operand& dst, const Operand& a, const Operand& b, const Operand& c);
  void Dp4(const Operand& dst, const Operand& a, const Operand& b);
  void Utof(const Operand& dst, const Operand& src);
  void Sample(const Operand& dst, const Operand& coordinate, const Operand& resource, const Operand& sampler);
  void StoreUavTyped(const Operand& uav, const Operand& address, const Operand& value);
  void Ret();

  Stage GetStage() const { return stage_; }
  const std::vector<SignatureElement>& GetInputs() const { return inputs_; }
  const std::vector<SignatureElement>& GetOutputs() const { return outputs_; }

  // The program chunk's tokens: version, length, then the instructions.
  std::vector<uint32_t> ProgramTokens() const;
  // The container: ISGN, OSGN and SHEX, checksum filled in.
  std::vector<uint8_t> Assemble() const;
  // One line per declaration and instruction, as a disassembler writes them.
  const std::vector<std::string>& Listing() const { return listing_; }

 private:
  void Emit(uint32_t opcode, uint32_t controls, const std::vector<const Operand*>& operands,
            const std::vector<uint32_t>& extra, const std::string& text);

  Stage stage_;
  std::vector<SignatureElement> inputs_;
  std::vector<SignatureElement> outputs_;
  std::vector<uint32_t> instructions_;
  std::vector<std::string> listing_;
};

// The container's checksum: MD5's compression over the bytes after the
// checksum field, with the format's own closing blocks in place of MD5's
// padding; the four state words, as stored in the header.
std::array<uint32_t, 4> ContainerChecksum(const uint8_t* bytes, size_t size);

// Plain MD5 of the bytes (hex), from the same compression: checks it.
std::string Md5Hex(const std::string& bytes);

}  // namespace mirova::dx12::dxbc
