// Every test shader read back twice: by vkd3d's own shader compiler, which
// checks the container (its checksum included) and translates the program
// to SPIR-V, and by a Python reader of our own (dxbc_decode.py).
#include "common/render_device/dx12/tests/DxbcAssembler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <vkd3d_shader.h>

#include "common/render_device/dx12/tests/DX12TestShaders.h"
#include "testsupport/TestSupport.h"

namespace mirova::dx12 {
namespace {

using dxbc::RegisterType;

// Builds the shaders in one table, assembles them to container bytes and holds those bytes against
// two independent readers. CompileToSpirV hands them to vkd3d and turns the outcome into a string,
// so an empty string is the pass value the tests compare with. DecodedByPython runs a script over
// the same bytes, and its printed text must equal what Expected builds from the assembler's own
// records. Separate tests check the compression against published MD5 values, the checksum across
// container lengths, and the refusal of altered bytes.
struct NamedShader {
  const char* name;
  std::function<dxbc::ShaderAssembler()> make;
};

// The entries hold factories, so a test gets a new assembler from each call to make. The
// constant-colour shader takes arguments, hence the lambda that fixes them.
const NamedShader kShaders[] = {
    {"pass-through vertex", PassThroughVertexShader},
    {"instanced vertex", InstancedVertexShader},
    {"vertex-colour pixel", VertexColourPixelShader},
    {"constant-colour pixel", [] { return ConstantColourPixelShader(0.25f, 0.5f, 0.75f, 1.0f); }},
    {"textured pixel", TexturedPixelShader},
    {"pattern compute", PatternComputeShader},
};

// vkd3d's verdict on the bytes: empty when it compiled them to SPIR-V,
// else its messages.
std::string CompileToSpirV(const std::vector<uint8_t>& bytes, size_t* spirvWords = nullptr) {
  // Value-initialised, so the chain pointer, the options and the other fields not set below reach
  // vkd3d as null or zero.
  vkd3d_shader_compile_info info{};
  info.type = VKD3D_SHADER_STRUCTURE_TYPE_COMPILE_INFO;
  info.source.code = bytes.data();
  info.source.size = bytes.size();
  info.source_type = VKD3D_SHADER_SOURCE_DXBC_TPF;
  info.target_type = VKD3D_SHADER_TARGET_SPIRV_BINARY;
  info.log_level = VKD3D_SHADER_LOG_WARNING;
  vkd3d_shader_code spirv{};
  char* messages = nullptr;
  const int result = vkd3d_shader_compile(&info, &spirv, &messages);
  std::string verdict;
  if (result != VKD3D_OK) {
    // The "error" prefix keeps a failure from looking like the empty success verdict when vkd3d
    // gives no message. spirvWords is left untouched here, so callers should start it at zero.
    verdict = "error " + std::to_string(result) + ": " + (messages != nullptr ? messages : "");
  } else {
    const auto* words = static_cast<const uint32_t*>(spirv.code);
    // A SPIR-V module opens with a header of five words, 20 bytes, and the first word is its magic
    // number. The size is tested first so that words[0] is read only when it exists.
    if (spirv.size < 20 || words[0] != 0x07230203u) {
      verdict = "no SPIR-V module";
    }
    if (spirvWords != nullptr) {
      *spirvWords = spirv.size / 4;
    }
    // Only a successful compile hands over code to release, while the messages below can come with
    // either outcome and are freed after the verdict has copied them.
    vkd3d_shader_free_shader_code(&spirv);
  }
  vkd3d_shader_free_messages(messages);
  return verdict;
}

// The inputs are 0, 3 and 43 bytes long, so each fits one padded block. A failure here points at
// the compression itself, not at the container's own closing blocks.
TEST(DxbcAssemblerTest, TheCompressionGivesMd5) {
  EXPECT_EQ(dxbc::Md5Hex(""), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(dxbc::Md5Hex("abc"), "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(dxbc::Md5Hex("The quick brown fox jumps over the lazy dog"), "9e107d9d372bb6826bd81d3542a419d6");
}

TEST(DxbcAssemblerTest, Vkd3dAcceptsEveryShader) {
  for (const NamedShader& shader : kShaders) {
    SCOPED_TRACE(shader.name);
    const dxbc::ShaderAssembler assembler = shader.make();
    size_t words = 0;
    EXPECT_EQ(CompileToSpirV(assembler.Assemble(), &words), "");
    // Five words are the bare SPIR-V header, so a larger count means that instructions followed
    // it.
    EXPECT_GT(words, 5u);

    // vkd3d's reading of the input signature.
    const std::vector<uint8_t> bytes = assembler.Assemble();
    // The code structure only points into bytes, which therefore has to be a named vector that
    // outlives the parse.
    const vkd3d_shader_code code = {bytes.data(), bytes.size()};
    vkd3d_shader_signature signature{};
    char* messages = nullptr;
    ASSERT_EQ(vkd3d_shader_parse_input_signature(&code, &signature, &messages), VKD3D_OK);
    vkd3d_shader_free_messages(messages);
    // This must stop the test on a mismatch, because the loop indexes the assembler's inputs by
    // vkd3d's count.
    ASSERT_EQ(signature.element_count, assembler.GetInputs().size());
    for (size_t i = 0; i < signature.element_count; ++i) {
      const dxbc::SignatureElement& written = assembler.GetInputs()[i];
      EXPECT_STREQ(signature.elements[i].semantic_name, written.semantic.c_str());
      EXPECT_EQ(signature.elements[i].register_index, written.reg);
      // The written mask is a single byte, so only the low byte of vkd3d's wider field is
      // compared.
      EXPECT_EQ(signature.elements[i].mask & 0xFF, written.mask);
      EXPECT_EQ(static_cast<uint32_t>(signature.elements[i].sysval_semantic),
                static_cast<uint32_t>(written.systemValue));
    }
    vkd3d_shader_free_shader_signature(&signature);
  }
}

// The checksum's closing blocks differ as the container's length leaves
// more or less than 56 bytes after the last whole block: programs growing
// by one instruction at a time cover every remainder of four bytes.
TEST(DxbcAssemblerTest, TheChecksumHoldsForEveryRemainder) {
  // Sizes are whole dwords, so the remainders modulo 64 can be 0, 4, 8 up to 60, sixteen in all.
  // Sixteen programs reach them all only if one mov adds an odd number of dwords; an even number
  // would repeat remainders and fail the final count.
  std::vector<size_t> remainders;
  for (uint32_t moves = 0; moves < 16; ++moves) {
    dxbc::ShaderAssembler shader(dxbc::Stage::Pixel);
    dxbc::SignatureElement target;
    target.semantic = "SV_Target";
    // For an output this mask names components never written. Zero fits because the last mov
    // writes all four.
    target.usedMask = 0;
    shader.AddOutput(target);
    shader.DclOutput(dxbc::Dst(RegisterType::Output, 0));
    shader.DclTemps(1);
    for (uint32_t i = 0; i < moves; ++i) {
      shader.Mov(dxbc::Dst(RegisterType::Temp, 0, "x"), dxbc::Immediate(static_cast<float>(i)));
    }
    shader.Mov(dxbc::Dst(RegisterType::Output, 0), dxbc::Immediate(1, 0, 0, 1));
    shader.Ret();
    const std::vector<uint8_t> bytes = shader.Assemble();
    // The checksum covers what follows the first 20 bytes, the 4-byte tag and the 16-byte
    // checksum. A container of 180 bytes, for example, leaves 160, which is two whole blocks and a
    // remainder of 32.
    remainders.push_back((bytes.size() - 20) % 64);
    EXPECT_EQ(CompileToSpirV(bytes), "") << moves << " moves";
  }
  // Sorting comes first because std::unique drops only neighbouring duplicates.
  std::sort(remainders.begin(), remainders.end());
  remainders.erase(std::unique(remainders.begin(), remainders.end()), remainders.end());
  EXPECT_EQ(remainders.size(), 16u);
}

TEST(DxbcAssemblerTest, Vkd3dRefusesADamagedContainer) {
  const std::vector<uint8_t> good = PassThroughVertexShader().Assemble();
  // Offsets 4 and 19 are the first and last bytes of the stored checksum, and the third lies in
  // the data it covers. Flipping one bit on either side must make the two disagree, and the
  // message has to name the checksum, so a refusal for another reason does not pass.
  for (const size_t at : {size_t{4}, size_t{19}, good.size() - 8}) {
    SCOPED_TRACE(at);
    std::vector<uint8_t> damaged = good;
    damaged[at] ^= 0x10;
    EXPECT_NE(CompileToSpirV(damaged).find("checksum"), std::string::npos);
  }
}

// The Python reader's account: chunk codes, the signatures' elements, then
// the program as a listing, one item a line.
std::string DecodedByPython(const std::vector<uint8_t>& bytes) {
  testing::TempDir folder;
  const std::filesystem::path file = folder / "shader.dxbc";
  if (!testing::WriteFile(file, std::string(bytes.begin(), bytes.end()))) {
    // This text and the fallback at the end are returned in place of a listing, so a broken setup
    // shows up as a failed comparison with its cause in the output.
    return "not written";
  }
  // The environment variable gives the source root when it is set; otherwise the script is looked
  // for beside this source file, by its compile-time path.
  const char* source = std::getenv("MIROVA_SOURCE_DIR");
  const std::string scripts = source ? std::string(source) + "/common/render_device/dx12/tests"
                                     : std::filesystem::path(__FILE__).parent_path().string();
  const auto output = testing::RunPython(
      "import sys\nsys.path.insert(0, '" + scripts + "')\nimport dxbc_decode\n"
      "d = dxbc_decode.decode(open('" + file.string() + "', 'rb').read())\n"
      "print('chunks', *d['chunks'])\n"
      "for code in ('ISGN', 'OSGN'):\n"
      "    for e in d[code]:\n"
      "        print(code, *e)\n"
      "print('\\n'.join(d['listing']))\n");
  return output.value_or("python3 did not run");
}

// Builds the text the script should print, so the order of fields, the single spaces and the
// newline after each item must match the print calls above. System values and component types
// appear as numbers: a Float position element prints 1 and then 3.
std::string Expected(const dxbc::ShaderAssembler& shader) {
  std::ostringstream text;
  text << "chunks ISGN OSGN SHEX\n";
  const auto elements = [&](const char* code, const std::vector<dxbc::SignatureElement>& list) {
    for (const dxbc::SignatureElement& e : list) {
      // The masks are widened to int because a uint8_t would be streamed as a character.
      text << code << " " << e.semantic << " " << e.semanticIndex << " " << static_cast<uint32_t>(e.systemValue)
           << " " << static_cast<uint32_t>(e.componentType) << " " << e.reg << " " << int{e.mask} << " "
           << int{e.usedMask} << "\n";
    }
  };
  elements("ISGN", shader.GetInputs());
  elements("OSGN", shader.GetOutputs());
  switch (shader.GetStage()) {
    case dxbc::Stage::Vertex: text << "vs_5_0\n"; break;
    case dxbc::Stage::Pixel: text << "ps_5_0\n"; break;
    case dxbc::Stage::Compute: text << "cs_5_0\n"; break;
  }
  for (const std::string& line : shader.Listing()) {
    text << line << "\n";
  }
  return text.str();
}

TEST(DxbcAssemblerTest, OurPythonReaderReadsBackWhatWasWritten) {
  for (const NamedShader& shader : kShaders) {
    SCOPED_TRACE(shader.name);
    const dxbc::ShaderAssembler assembler = shader.make();
    EXPECT_EQ(DecodedByPython(assembler.Assemble()), Expected(assembler));
  }
  // One listing in full, as it was meant.
  const std::vector<std::string> compute = {
      "dcl_uav_typed_texture2d (float,float,float,float) u0",
      "dcl_input vThreadID.xy",
      "dcl_temps 1",
      "dcl_thread_group 4, 4, 1",
      "utof r0.xy, vThreadID.xyyy",
      "mad r0.z, r0.yyyy, l(16.000000), r0.xxxx",
      "mov r0.w, l(1.000000)",
      "store_uav_typed u0.xyzw, vThreadID.xyyy, r0.xyzw",
      "ret",
  };
  // The comparison above takes its expectation from the assembler's own listing, so this literal
  // fixes the wording independently. In it, thread (2, 3) gets r0.z = 3 * 16 + 2 = 50, and the
  // two-component swizzle shows as xyyy, its last component repeated.
  EXPECT_EQ(PatternComputeShader().Listing(), compute);
}

}  // namespace
}  // namespace mirova::dx12
