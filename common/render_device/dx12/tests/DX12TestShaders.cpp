/*
 * Builds the small shader programs that the draw and dispatch tests run. Each function describes
 * its stage's inputs and outputs as signature elements, declares the registers it uses, emits its
 * instructions and returns the assembler by value for the caller to assemble. The signature and
 * the declarations are separate records of the same registers and have to be kept in step by hand.
 * Vertex and pixel shaders combine freely because both take the layout between them from one
 * helper.
 */
#include "common/render_device/dx12/tests/DX12TestShaders.h"

namespace mirova::dx12 {

using dxbc::ComponentType;
using dxbc::Dst;
using dxbc::Interpolation;
using dxbc::RegisterType;
using dxbc::ShaderAssembler;
using dxbc::SignatureElement;
using dxbc::Src;
using dxbc::SystemValue;

namespace {

// Component type and masks keep the defaults of SignatureElement; callers change them afterwards
// where a shader needs something else.
SignatureElement ElementOf(const char* semantic, uint32_t reg, SystemValue value = SystemValue::None) {
  SignatureElement element;
  element.semantic = semantic;
  element.systemValue = value;
  element.reg = reg;
  return element;
}

// What a vertex stage hands the pixel stage: the position and one float4.
void AddVaryings(ShaderAssembler& shader, bool asOutputs, uint8_t colourRead = 0xF) {
  // Registers 0 and 1 are used on both sides. A vertex shader's output signature and a pixel
  // shader's input signature have to agree on them, so a change here must suit all the shaders.
  SignatureElement position = ElementOf("SV_Position", 0, SystemValue::Position);
  SignatureElement colour = ElementOf("TEXCOORD", 1);
  if (asOutputs) {
    position.usedMask = 0;  // never-written components: none
    colour.usedMask = 0;
    shader.AddOutput(position);
    shader.AddOutput(colour);
  } else {
    position.usedMask = 0;  // the pixel stages do not read it
    // For an input the mask names the components that are read, the reverse of its meaning for an
    // output. It should match what the pixel shader declares: 0x3 goes with xy.
    colour.usedMask = colourRead;
    shader.AddInput(position);
    shader.AddInput(colour);
  }
}

void AddVertexInputs(ShaderAssembler& shader) {
  shader.AddInput(ElementOf("POSITION", 0));
  shader.AddInput(ElementOf("TEXCOORD", 1));
  shader.DclInput(Dst(RegisterType::Input, 0));
  shader.DclInput(Dst(RegisterType::Input, 1));
}

ShaderAssembler PixelShaderWithTarget(uint8_t colourRead) {
  ShaderAssembler shader(dxbc::Stage::Pixel);
  AddVaryings(shader, false, colourRead);
  SignatureElement target = ElementOf("SV_Target", 0);
  // As for the vertex outputs, zero says that no component is left unwritten, so each pixel shader
  // has to write the whole target.
  target.usedMask = 0;
  shader.AddOutput(target);
  return shader;
}

}  // namespace

ShaderAssembler PassThroughVertexShader() {
  ShaderAssembler shader(dxbc::Stage::Vertex);
  AddVertexInputs(shader);
  AddVaryings(shader, true);
  shader.DclOutputSiv(Dst(RegisterType::Output, 0), SystemValue::Position);
  shader.DclOutput(Dst(RegisterType::Output, 1));
  shader.Mov(Dst(RegisterType::Output, 0), Src(RegisterType::Input, 0));
  shader.Mov(Dst(RegisterType::Output, 1), Src(RegisterType::Input, 1));
  shader.Ret();
  return shader;
}

ShaderAssembler InstancedVertexShader() {
  ShaderAssembler shader(dxbc::Stage::Vertex);
  AddVertexInputs(shader);
  // Register 2 is the first one after the two vertex attributes.
  SignatureElement instance = ElementOf("SV_InstanceID", 2, SystemValue::InstanceId);
  instance.componentType = ComponentType::UInt;
  instance.mask = 0x1;
  instance.usedMask = 0x1;
  shader.AddInput(instance);
  AddVaryings(shader, true);
  // Five vectors: the matrix rows in elements 0 to 3 and the offset per instance in element 4.
  shader.DclConstantBuffer(0, 5);
  shader.DclInputSgv(Dst(RegisterType::Input, 2, "x"), SystemValue::InstanceId);
  shader.DclOutputSiv(Dst(RegisterType::Output, 0), SystemValue::Position);
  shader.DclOutput(Dst(RegisterType::Output, 1));
  shader.DclTemps(2);
  // The instance number arrives as an unsigned integer and must become a float before the float
  // multiplication below.
  shader.Utof(Dst(RegisterType::Temp, 0, "x"), Src(RegisterType::Input, 2, "x"));
  // With instance 2 and an offset of (0.5, 0, 0, 0), r1 becomes (1, 0, 0, 0). The offset's w is
  // scaled and added as well, so it has to be 0 to leave the position's w unchanged.
  shader.Mul(Dst(RegisterType::Temp, 1), Src(RegisterType::Temp, 0, "x"), dxbc::ConstantBufferSrc(0, 4));
  shader.Add(Dst(RegisterType::Temp, 1), Src(RegisterType::Temp, 1), Src(RegisterType::Input, 0));
  const char* rows[] = {"x", "y", "z", "w"};
  for (uint32_t row = 0; row < 4; ++row) {
    // Each dot product fills one component of the position: row 0 gives x, row 3 gives w.
    shader.Dp4(Dst(RegisterType::Output, 0, rows[row]), Src(RegisterType::Temp, 1), dxbc::ConstantBufferSrc(0, row));
  }
  shader.Mov(Dst(RegisterType::Output, 1), Src(RegisterType::Input, 1));
  shader.Ret();
  return shader;
}

ShaderAssembler VertexColourPixelShader() {
  ShaderAssembler shader = PixelShaderWithTarget(0xF);
  shader.DclInputPs(Interpolation::Linear, Dst(RegisterType::Input, 1));
  shader.DclOutput(Dst(RegisterType::Output, 0));
  shader.Mov(Dst(RegisterType::Output, 0), Src(RegisterType::Input, 1));
  shader.Ret();
  return shader;
}

ShaderAssembler ConstantColourPixelShader(float red, float green, float blue, float alpha) {
  // No input is read, yet the signature still lists both varyings so that it matches the vertex
  // stage.
  ShaderAssembler shader = PixelShaderWithTarget(0);
  shader.DclOutput(Dst(RegisterType::Output, 0));
  shader.Mov(Dst(RegisterType::Output, 0), dxbc::Immediate(red, green, blue, alpha));
  shader.Ret();
  return shader;
}

ShaderAssembler TexturedPixelShader() {
  ShaderAssembler shader = PixelShaderWithTarget(0x3);
  shader.DclSampler(0);
  shader.DclResourceTexture2D(0);
  shader.DclInputPs(Interpolation::Linear, Dst(RegisterType::Input, 1, "xy"));
  shader.DclOutput(Dst(RegisterType::Output, 0));
  shader.Sample(Dst(RegisterType::Output, 0), Src(RegisterType::Input, 1, "xy"), Src(RegisterType::Resource, 0),
                dxbc::Slot(RegisterType::Sampler, 0));
  shader.Ret();
  return shader;
}

ShaderAssembler PatternComputeShader() {
  ShaderAssembler shader(dxbc::Stage::Compute);
  shader.DclUavTyped2D(0);
  shader.DclInput(dxbc::ThreadIdDeclared("xy"));
  shader.DclTemps(1);
  shader.DclThreadGroup(4, 4, 1);
  shader.Utof(Dst(RegisterType::Temp, 0, "xy"), dxbc::ThreadIdSrc("xy"));
  // Needs the float x and y from the conversion above. Texel (3, 2) gets 2 × 16 + 3 = 35, and the
  // values stay distinct as long as x is below 16.
  shader.Mad(Dst(RegisterType::Temp, 0, "z"), Src(RegisterType::Temp, 0, "y"), dxbc::Immediate(16.0f),
             Src(RegisterType::Temp, 0, "x"));
  shader.Mov(Dst(RegisterType::Temp, 0, "w"), dxbc::Immediate(1.0f));
  shader.StoreUavTyped(Dst(RegisterType::UnorderedAccessView, 0), dxbc::ThreadIdSrc("xy"),
                       Src(RegisterType::Temp, 0));
  shader.Ret();
  return shader;
}

}  // namespace mirova::dx12
