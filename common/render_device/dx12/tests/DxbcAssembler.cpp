/*
 * Turns calls for single instructions into a shader model 5.0 program and packs it into a DXBC
 * container. The operand builders produce tokens and listing text side by side; the instruction
 * methods hand both to Emit, which appends to the token stream and the listing together. Assemble
 * then writes the input signature, output signature and program as chunks behind a header, and
 * fills in the sizes, offsets and checksum last. Instructions are stored in call order, so the
 * caller has to put declarations first and finish with Ret.
 */
#include "common/render_device/dx12/tests/DxbcAssembler.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace mirova::dx12::dxbc {

namespace {

// Opcodes of the tokenized program format.
enum : uint32_t {
  // The numbers are fixed by the binary format and go into the low 11 bits of an instruction's
  // first token.
  kOpAdd = 0,
  kOpDp4 = 17,
  kOpMad = 50,
  kOpMov = 54,
  kOpMul = 56,
  kOpRet = 62,
  kOpSample = 69,
  kOpUtof = 86,
  kOpDclResource = 88,
  kOpDclConstantBuffer = 89,
  kOpDclSampler = 90,
  kOpDclInput = 95,
  kOpDclInputSgv = 96,
  kOpDclInputPs = 98,
  kOpDclOutput = 101,
  kOpDclOutputSiv = 103,
  kOpDclTemps = 104,
  kOpDclThreadGroup = 155,
  kOpDclUavTyped = 156,
  kOpStoreUavTyped = 164,
};

// Operand token fields.
constexpr uint32_t kNoComponents = 0;
// These values fill bits 0 and 1 of the operand token, and the selection mode below fills bits 2
// and 3. The mask or swizzle itself starts at bit 4.
constexpr uint32_t kOneComponent = 1;
constexpr uint32_t kFourComponents = 2;
constexpr uint32_t kMaskMode = 0u << 2;
constexpr uint32_t kSwizzleMode = 1u << 2;

constexpr uint32_t kResourceDimensionTexture2D = 3;
constexpr uint32_t kReturnTypeFloat4 = 0x5555;  // four components, float each

// The index dimension says how many index tokens follow, so the caller must append exactly that
// many. A full write mask with one index gives 2 | 0xF << 4 | 1 << 20 = 0x1000F2, before the
// register type is added at bit 12.
uint32_t OperandToken(uint32_t components, uint32_t selection, RegisterType type, uint32_t indexDimension) {
  // Every index is an immediate 32-bit value (representation 0).
  return components | selection | (static_cast<uint32_t>(type) << 12) | (indexDimension << 20);
}

// Only x, y, z and w are accepted; colour letters such as r throw.
uint32_t ComponentIndex(char c) {
  switch (c) {
    case 'x': return 0;
    case 'y': return 1;
    case 'z': return 2;
    case 'w': return 3;
  }
  throw std::invalid_argument(std::string("not a component: ") + c);
}

// One bit per component, x lowest: "xz" gives 0b101. Both "zx" and "xx" throw, because each
// component must come after the one before it.
uint32_t MaskBits(const std::string& mask) {
  uint32_t bits = 0;
  uint32_t last = 0;
  for (size_t i = 0; i < mask.size(); ++i) {
    const uint32_t component = ComponentIndex(mask[i]);
    // The first component is exempt, since last starts at 0 and would otherwise reject a mask that
    // begins with x.
    if (i > 0 && component <= last) {
      throw std::invalid_argument("a write mask names its components in order: " + mask);
    }
    bits |= 1u << component;
    last = component;
  }
  if (bits == 0) {
    throw std::invalid_argument("an empty write mask");
  }
  return bits;
}

// Four components, a short swizzle repeating its last one.
std::string FullSwizzle(const std::string& swizzle) {
  if (swizzle.empty() || swizzle.size() > 4) {
    throw std::invalid_argument("a swizzle has one to four components: " + swizzle);
  }
  std::string full = swizzle;
  // "xy" becomes "xyyy" and "x" becomes "xxxx", which spreads a single component over all four.
  full.resize(4, swizzle.back());
  return full;
}

// Expects the four characters that FullSwizzle returns. Two bits per component, the first one
// lowest: "xyzw" gives 0xE4 and "xyyy" gives 0x54.
uint32_t SwizzleBits(const std::string& full) {
  uint32_t bits = 0;
  for (size_t i = 0; i < 4; ++i) {
    bits |= ComponentIndex(full[i]) << (2 * i);
  }
  return bits;
}

std::string RegisterName(RegisterType type) {
  switch (type) {
    case RegisterType::Temp: return "r";
    case RegisterType::Input: return "v";
    case RegisterType::Output: return "o";
    case RegisterType::Sampler: return "s";
    case RegisterType::Resource: return "t";
    case RegisterType::ConstantBuffer: return "cb";
    case RegisterType::UnorderedAccessView: return "u";
    // Immediates and the thread id carry no register number, and their builders write the text
    // themselves.
    case RegisterType::Immediate32:
    case RegisterType::ThreadId: break;
  }
  throw std::invalid_argument("not an indexed register file");
}

// For the listing only, rounded to six decimals; the token keeps the exact bits. Even the largest
// float needs fewer than 64 characters in this form.
std::string FloatText(float value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.6f", static_cast<double>(value));
  return text;
}

// Copying the bytes reads the representation without breaking the aliasing rules. 1.0f gives
// 0x3F800000.
uint32_t FloatBits(float value) {
  uint32_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

std::string SystemValueName(SystemValue value) {
  switch (value) {
    case SystemValue::None: return "undefined";
    case SystemValue::Position: return "position";
    case SystemValue::VertexId: return "vertex_id";
    case SystemValue::InstanceId: return "instance_id";
  }
  return "?";
}

std::string InterpolationName(Interpolation mode) {
  switch (mode) {
    case Interpolation::Constant: return "constant";
    case Interpolation::Linear: return "linear";
    case Interpolation::LinearNoPerspective: return "linear noperspective";
  }
  return "?";
}

// Writes the low byte first whatever the host's byte order. The four bytes must already exist,
// because nothing is resized here.
void PutU32(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
  for (size_t i = 0; i < 4; ++i) {
    bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
  }
}

void AppendU32(std::vector<uint8_t>& bytes, uint32_t value) {
  bytes.resize(bytes.size() + 4);
  PutU32(bytes, bytes.size() - 4, value);
}

void AppendFourCc(std::vector<uint8_t>& bytes, const char* code) {
  // Exactly four characters are taken, without the terminating zero.
  bytes.insert(bytes.end(), code, code + 4);
}

// A signature chunk's data: count, the offset of the element table (8),
// 24 bytes per element, then the names, each ending in a zero, the whole
// padded to four bytes. Name offsets count from the chunk data's start.
std::vector<uint8_t> SignatureChunk(const std::vector<SignatureElement>& elements) {
  std::vector<uint8_t> data;
  AppendU32(data, static_cast<uint32_t>(elements.size()));
  AppendU32(data, 8);
  std::vector<uint8_t> names;
  // For two elements the names start at 8 + 48 = 56. If the first is SV_Position, it takes 11
  // characters and a zero, so the second name's offset is 68.
  const size_t namesStart = 8 + 24 * elements.size();
  for (const SignatureElement& element : elements) {
    // Taken before this element's name is appended, so it points at the name's first character.
    AppendU32(data, static_cast<uint32_t>(namesStart + names.size()));
    AppendU32(data, element.semanticIndex);
    AppendU32(data, static_cast<uint32_t>(element.systemValue));
    AppendU32(data, static_cast<uint32_t>(element.componentType));
    AppendU32(data, element.reg);
    data.push_back(element.mask);
    data.push_back(element.usedMask);
    // Two filler bytes complete the element: five 32-bit values, two masks and these make the 24
    // bytes that namesStart relies on.
    data.push_back(0);
    data.push_back(0);
    names.insert(names.end(), element.semantic.begin(), element.semantic.end());
    names.push_back(0);
  }
  data.insert(data.end(), names.begin(), names.end());
  // Rounds up to a multiple of four, 77 to 80 for example, so that the next chunk starts aligned.
  data.resize((data.size() + 3) & ~size_t{3}, 0);
  return data;
}

// MD5's block function on one 64-byte block.
void Md5Block(uint32_t state[4], const uint8_t* block) {
  static const uint32_t kShifts[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                                       5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                                       4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                                       6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};
  // MD5's additive constants, computed once on first use: the absolute sine of 1 to 64 radians,
  // scaled by 2^32 and cut to an integer. The sine stays below 1 in size, so the result fits 32
  // bits.
  static const auto kSines = [] {
    std::vector<uint32_t> sines(64);
    for (size_t i = 0; i < 64; ++i) {
      sines[i] = static_cast<uint32_t>(std::floor(std::fabs(std::sin(static_cast<double>(i + 1))) * 4294967296.0));
    }
    return sines;
  }();
  uint32_t words[16];
  for (size_t i = 0; i < 16; ++i) {
    // Bytes are combined low byte first, so the result does not depend on the host's byte order or
    // on the alignment of the block.
    words[i] = uint32_t{block[4 * i]} | uint32_t{block[4 * i + 1]} << 8 | uint32_t{block[4 * i + 2]} << 16 |
               uint32_t{block[4 * i + 3]} << 24;
  }
  uint32_t a = state[0];
  uint32_t b = state[1];
  uint32_t c = state[2];
  uint32_t d = state[3];
  for (uint32_t i = 0; i < 64; ++i) {
    // f is the round's mixing function and g the message word it uses. Each round of 16 steps
    // visits all 16 words in a different order; step 17, for instance, takes word (5 × 17 + 1) %
    // 16 = 6.
    uint32_t f = 0;
    uint32_t g = 0;
    if (i < 16) {
      f = (b & c) | (~b & d);
      g = i;
    } else if (i < 32) {
      f = (d & b) | (~d & c);
      g = (5 * i + 1) % 16;
    } else if (i < 48) {
      f = b ^ c ^ d;
      g = (3 * i + 5) % 16;
    } else {
      f = c ^ (b | ~d);
      g = (7 * i) % 16;
    }
    // Has to use a before the rotation of the four variables below overwrites it.
    f += a + kSines[i] + words[g];
    a = d;
    d = c;
    c = b;
    // b still holds its old value here, which c has just received. The shifts lie between 4 and
    // 23, so neither shift reaches 32, which would be undefined.
    b += (f << kShifts[i]) | (f >> (32 - kShifts[i]));
  }
  // The result is added to the incoming state, so each block depends on those before it and blocks
  // must be processed in order.
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
}

// MD5's standard starting state, shared by the container checksum and the plain digest.
void Md5Start(uint32_t state[4]) {
  state[0] = 0x67452301u;
  state[1] = 0xefcdab89u;
  state[2] = 0x98badcfeu;
  state[3] = 0x10325476u;
}

void PutLe32(uint8_t* at, uint32_t value) {
  for (size_t i = 0; i < 4; ++i) {
    at[i] = static_cast<uint8_t>(value >> (8 * i));
  }
}

}  // namespace

// A destination selects components with a write mask. The token pair is the operand token and the
// register number, and the mask is checked before anything is built.
Operand Dst(RegisterType type, uint32_t index, const std::string& mask) {
  Operand operand;
  operand.tokens = {OperandToken(kFourComponents, kMaskMode | (MaskBits(mask) << 4), type, 1), index};
  operand.text = RegisterName(type) + std::to_string(index) + "." + mask;
  return operand;
}

// A source selects components with a swizzle, which the listing shows in its full four-letter
// form.
Operand Src(RegisterType type, uint32_t index, const std::string& swizzle) {
  const std::string full = FullSwizzle(swizzle);
  Operand operand;
  operand.tokens = {OperandToken(kFourComponents, kSwizzleMode | (SwizzleBits(full) << 4), type, 1), index};
  operand.text = RegisterName(type) + std::to_string(index) + "." + full;
  return operand;
}

// Two index tokens follow the operand token: first the buffer slot, then the vector within the
// buffer.
Operand ConstantBufferSrc(uint32_t slot, uint32_t element, const std::string& swizzle) {
  const std::string full = FullSwizzle(swizzle);
  Operand operand;
  operand.tokens = {
      OperandToken(kFourComponents, kSwizzleMode | (SwizzleBits(full) << 4), RegisterType::ConstantBuffer, 2), slot,
      element};
  operand.text = "cb" + std::to_string(slot) + "[" + std::to_string(element) + "]." + full;
  return operand;
}

// The declaration takes a mask, whereas reads through ThreadIdSrc take a swizzle. There is only
// one such register, so no index token follows.
Operand ThreadIdDeclared(const std::string& mask) {
  Operand operand;
  operand.tokens = {OperandToken(kFourComponents, kMaskMode | (MaskBits(mask) << 4), RegisterType::ThreadId, 0)};
  operand.text = "vThreadID." + mask;
  return operand;
}

Operand ThreadIdSrc(const std::string& swizzle) {
  const std::string full = FullSwizzle(swizzle);
  Operand operand;
  operand.tokens = {
      OperandToken(kFourComponents, kSwizzleMode | (SwizzleBits(full) << 4), RegisterType::ThreadId, 0)};
  operand.text = "vThreadID." + full;
  return operand;
}

// Names a whole register without selecting components, as samplers and the declarations of
// resources and images need.
Operand Slot(RegisterType type, uint32_t index) {
  Operand operand;
  operand.tokens = {OperandToken(kNoComponents, 0, type, 1), index};
  operand.text = RegisterName(type) + std::to_string(index);
  return operand;
}

// The single-value form has one value token and no swizzle; the instruction applies the value to
// all the components it works on.
Operand Immediate(float x) {
  Operand operand;
  operand.tokens = {OperandToken(kOneComponent, 0, RegisterType::Immediate32, 0), FloatBits(x)};
  operand.text = "l(" + FloatText(x) + ")";
  return operand;
}

Operand Immediate(float x, float y, float z, float w) {
  Operand operand;
  operand.tokens = {OperandToken(kFourComponents, 0, RegisterType::Immediate32, 0), FloatBits(x), FloatBits(y),
                    FloatBits(z), FloatBits(w)};
  operand.text = "l(" + FloatText(x) + ", " + FloatText(y) + ", " + FloatText(z) + ", " + FloatText(w) + ")";
  return operand;
}

ShaderAssembler::ShaderAssembler(Stage stage) : stage_(stage) {}

// Appends one instruction: its first token, then the operands in the given order, then the extra
// tokens. The operands are copied, so pointers to temporaries in the caller's expression are
// enough.
void ShaderAssembler::Emit(uint32_t opcode, uint32_t controls, const std::vector<const Operand*>& operands,
                           const std::vector<uint32_t>& extra, const std::string& text) {
  // The length includes the first token. A mov between two registers is 1 + 2 + 2 = 5 tokens, and
  // one from a four-component immediate is 1 + 2 + 5 = 8.
  size_t length = 1 + extra.size();
  for (const Operand* operand : operands) {
    length += operand->tokens.size();
  }
  // The length field has seven bits. The check comes before anything is appended, so a rejected
  // instruction leaves tokens and listing in step.
  if (length > 127) {
    throw std::invalid_argument("an instruction of more than 127 tokens");
  }
  instructions_.push_back(opcode | (controls << 11) | (static_cast<uint32_t>(length) << 24));
  for (const Operand* operand : operands) {
    instructions_.insert(instructions_.end(), operand->tokens.begin(), operand->tokens.end());
  }
  instructions_.insert(instructions_.end(), extra.begin(), extra.end());
  listing_.push_back(text);
}

void ShaderAssembler::DclInput(const Operand& reg) {
  Emit(kOpDclInput, 0, {&reg}, {}, "dcl_input " + reg.text);
}

// The system value follows the register as an extra token, while the interpolation mode of
// DclInputPs goes into the control bits of the first token.
void ShaderAssembler::DclInputSgv(const Operand& reg, SystemValue value) {
  Emit(kOpDclInputSgv, 0, {&reg}, {static_cast<uint32_t>(value)},
       "dcl_input_sgv " + reg.text + ", " + SystemValueName(value));
}

void ShaderAssembler::DclInputPs(Interpolation mode, const Operand& reg) {
  Emit(kOpDclInputPs, static_cast<uint32_t>(mode), {&reg}, {},
       "dcl_input_ps " + InterpolationName(mode) + " " + reg.text);
}

void ShaderAssembler::DclOutput(const Operand& reg) {
  Emit(kOpDclOutput, 0, {&reg}, {}, "dcl_output " + reg.text);
}

void ShaderAssembler::DclOutputSiv(const Operand& reg, SystemValue value) {
  Emit(kOpDclOutputSiv, 0, {&reg}, {static_cast<uint32_t>(value)},
       "dcl_output_siv " + reg.text + ", " + SystemValueName(value));
}

void ShaderAssembler::DclConstantBuffer(uint32_t slot, uint32_t vectors) {
  // Immediately indexed: the access-pattern control stays 0.
  Operand buffer;
  // The second index is the buffer's size in four-component vectors, not an element to read. A
  // declaration of 5 covers elements 0 to 4.
  buffer.tokens = {OperandToken(kFourComponents, kSwizzleMode | (SwizzleBits("xyzw") << 4),
                                RegisterType::ConstantBuffer, 2),
                   slot, vectors};
  Emit(kOpDclConstantBuffer, 0, {&buffer}, {},
       "dcl_constantbuffer cb" + std::to_string(slot) + "[" + std::to_string(vectors) + "], immediateIndexed");
}

void ShaderAssembler::DclResourceTexture2D(uint32_t slot) {
  const Operand resource = Slot(RegisterType::Resource, slot);
  // The texture dimension goes into the control bits and the return type follows the operand,
  // which makes 1 + 2 + 1 = 4 tokens. The typed image declaration below has the same shape.
  Emit(kOpDclResource, kResourceDimensionTexture2D, {&resource}, {kReturnTypeFloat4},
       "dcl_resource_texture2d (float,float,float,float) " + resource.text);
}

void ShaderAssembler::DclSampler(uint32_t slot) {
  const Operand sampler = Slot(RegisterType::Sampler, slot);
  Emit(kOpDclSampler, 0, {&sampler}, {}, "dcl_sampler " + sampler.text + ", mode_default");
}

void ShaderAssembler::DclUavTyped2D(uint32_t slot) {
  const Operand uav = Slot(RegisterType::UnorderedAccessView, slot);
  Emit(kOpDclUavTyped, kResourceDimensionTexture2D, {&uav}, {kReturnTypeFloat4},
       "dcl_uav_typed_texture2d (float,float,float,float) " + uav.text);
}

void ShaderAssembler::DclThreadGroup(uint32_t x, uint32_t y, uint32_t z) {
  Emit(kOpDclThreadGroup, 0, {}, {x, y, z},
       "dcl_thread_group " + std::to_string(x) + ", " + std::to_string(y) + ", " + std::to_string(z));
}

// Declares r0 up to r(count - 1); a program that uses r1 needs a count of at least 2.
void ShaderAssembler::DclTemps(uint32_t count) {
  Emit(kOpDclTemps, 0, {}, {count}, "dcl_temps " + std::to_string(count));
}

void ShaderAssembler::Mov(const Operand& dst, const Operand& src) {
  Emit(kOpMov, 0, {&dst, &src}, {}, "mov " + dst.text + ", " + src.text);
}

void ShaderAssembler::Add(const Operand& dst, const Operand& a, const Operand& b) {
  Emit(kOpAdd, 0, {&dst, &a, &b}, {}, "add " + dst.text + ", " + a.text + ", " + b.text);
}

void ShaderAssembler::Mul(const Operand& dst, const Operand& a, const Operand& b) {
  Emit(kOpMul, 0, {&dst, &a, &b}, {}, "mul " + dst.text + ", " + a.text + ", " + b.text);
}

// Computes a × b + c for each component in the destination's mask.
void ShaderAssembler::Mad(const Operand& dst, const Operand& a, const Operand& b, const Operand& c) {
  Emit(kOpMad, 0, {&dst, &a, &b, &c}, {}, "mad " + dst.text + ", " + a.text + ", " + b.text + ", " + c.text);
}

// Yields one number, written to each component in the destination's mask. A matrix product
// therefore takes one call per row, each with a single-component mask.
void ShaderAssembler::Dp4(const Operand& dst, const Operand& a, const Operand& b) {
  Emit(kOpDp4, 0, {&dst, &a, &b}, {}, "dp4 " + dst.text + ", " + a.text + ", " + b.text);
}

void ShaderAssembler::Utof(const Operand& dst, const Operand& src) {
  Emit(kOpUtof, 0, {&dst, &src}, {}, "utof " + dst.text + ", " + src.text);
}

void ShaderAssembler::Sample(const Operand& dst, const Operand& coordinate, const Operand& resource,
                             const Operand& sampler) {
  Emit(kOpSample, 0, {&dst, &coordinate, &resource, &sampler}, {},
       "sample " + dst.text + ", " + coordinate.text + ", " + resource.text + ", " + sampler.text);
}

// The image comes first, in the destination's place, followed by the texel address and the value
// to store.
void ShaderAssembler::StoreUavTyped(const Operand& uav, const Operand& address, const Operand& value) {
  Emit(kOpStoreUavTyped, 0, {&uav, &address, &value}, {},
       "store_uav_typed " + uav.text + ", " + address.text + ", " + value.text);
}

// Assemble does not add this instruction, so each program has to end with it explicitly.
void ShaderAssembler::Ret() {
  Emit(kOpRet, 0, {}, {}, "ret");
}

std::vector<uint32_t> ShaderAssembler::ProgramTokens() const {
  // Shader model 5.0: major version in bits 4-7, the stage in the high half.
  std::vector<uint32_t> tokens = {(static_cast<uint32_t>(stage_) << 16) | (5u << 4) | 0u,
                                  static_cast<uint32_t>(2 + instructions_.size())};
  // The length token above counts itself and the version token as well, hence the 2: a program
  // consisting only of ret is 3 tokens long.
  tokens.insert(tokens.end(), instructions_.begin(), instructions_.end());
  return tokens;
}

// Works on copies and leaves the assembler unchanged, so it can be called again, also after more
// instructions were added.
std::vector<uint8_t> ShaderAssembler::Assemble() const {
  std::vector<std::pair<const char*, std::vector<uint8_t>>> chunks;
  chunks.emplace_back("ISGN", SignatureChunk(inputs_));
  chunks.emplace_back("OSGN", SignatureChunk(outputs_));
  std::vector<uint8_t> program;
  for (const uint32_t token : ProgramTokens()) {
    AppendU32(program, token);
  }
  chunks.emplace_back("SHEX", std::move(program));

  // Header: magic, checksum, version 1, total size, chunk count, offsets.
  std::vector<uint8_t> bytes;
  AppendFourCc(bytes, "DXBC");
  // Leaves bytes 4 to 19 zero as room for the checksum, which can be computed only once everything
  // behind it is final.
  bytes.resize(20, 0);
  AppendU32(bytes, 1);
  AppendU32(bytes, 0);  // total size, filled in below
  AppendU32(bytes, static_cast<uint32_t>(chunks.size()));
  // The fixed header is 32 bytes long. With three chunks the offset table takes 12 more, and the
  // first chunk starts at byte 44.
  const size_t offsetsAt = bytes.size();
  bytes.resize(bytes.size() + 4 * chunks.size(), 0);
  for (size_t i = 0; i < chunks.size(); ++i) {
    // The offset points at the chunk's four-character code, which is followed by the data size
    // without these 8 bytes and then by the data.
    PutU32(bytes, offsetsAt + 4 * i, static_cast<uint32_t>(bytes.size()));
    AppendFourCc(bytes, chunks[i].first);
    AppendU32(bytes, static_cast<uint32_t>(chunks[i].second.size()));
    bytes.insert(bytes.end(), chunks[i].second.begin(), chunks[i].second.end());
  }
  // Must come before the checksum, because the size field at byte 24 lies in the range it covers.
  PutU32(bytes, 24, static_cast<uint32_t>(bytes.size()));
  // Covers everything from the version field on, leaving out the magic and the checksum itself.
  const std::array<uint32_t, 4> checksum = ContainerChecksum(bytes.data() + 20, bytes.size() - 20);
  for (size_t i = 0; i < 4; ++i) {
    PutU32(bytes, 4 + 4 * i, checksum[i]);
  }
  return bytes;
}

// Runs MD5's block function over the data but closes it differently from Md5Hex. For 100 bytes,
// the first 64 are hashed as they are; the closing block holds the bit count 800, the remaining 36
// bytes, 0x80 at position 40 and (800 >> 2) | 1 = 201 in its last word.
std::array<uint32_t, 4> ContainerChecksum(const uint8_t* bytes, size_t size) {
  const auto bits = static_cast<uint32_t>(size * 8);
  const size_t whole = size & ~size_t{63};
  std::array<uint32_t, 4> state;
  uint32_t* checksum = state.data();
  Md5Start(checksum);
  for (size_t at = 0; at < whole; at += 64) {
    Md5Block(checksum, bytes + at);
  }
  // The rest goes into closing blocks that carry the length twice: in the
  // first word and, shifted and marked, in the last.
  const size_t rest = size - whole;
  uint8_t block[64] = {};
  // With the length word in front, 55 remaining bytes put the 0x80 marker at position 59, just
  // before the last word at 60. From 56 on there is no room, so the data gets a block of its own
  // and the two length words go into another.
  if (rest >= 56) {
    std::memcpy(block, bytes + whole, rest);
    block[rest] = 0x80;
    Md5Block(checksum, block);
    // Clears the data of the previous block, since the last one must be zero between its two
    // length words.
    std::memset(block, 0, sizeof block);
    PutLe32(block, bits);
    PutLe32(block + 60, (bits >> 2) | 1);
    Md5Block(checksum, block);
  } else {
    PutLe32(block, bits);
    if (rest > 0) {
      std::memcpy(block + 4, bytes + whole, rest);
    }
    block[4 + rest] = 0x80;
    PutLe32(block + 60, (bits >> 2) | 1);
    Md5Block(checksum, block);
  }
  return state;
}

// The ordinary MD5 digest as 32 lowercase hex digits, built on the same block function and
// starting state as the container checksum.
std::string Md5Hex(const std::string& bytes) {
  uint32_t state[4];
  Md5Start(state);
  std::vector<uint8_t> padded(bytes.begin(), bytes.end());
  padded.push_back(0x80);
  // Leaves exactly 8 bytes for the length. A 55-byte input needs no zeros and fits one block,
  // while 56 bytes spill over into a second.
  while (padded.size() % 64 != 56) {
    padded.push_back(0);
  }
  const uint64_t bits = static_cast<uint64_t>(bytes.size()) * 8;
  for (size_t i = 0; i < 8; ++i) {
    padded.push_back(static_cast<uint8_t>(bits >> (8 * i)));
  }
  for (size_t at = 0; at < padded.size(); at += 64) {
    Md5Block(state, padded.data() + at);
  }
  std::string hex;
  char digits[3];
  for (const uint32_t word : state) {
    // Each state word is printed low byte first, as MD5 digests are written: 0x67452301 would read
    // 01234567.
    for (size_t i = 0; i < 4; ++i) {
      std::snprintf(digits, sizeof digits, "%02x", static_cast<unsigned>((word >> (8 * i)) & 0xFF));
      hex += digits;
    }
  }
  return hex;
}

}  // namespace mirova::dx12::dxbc
