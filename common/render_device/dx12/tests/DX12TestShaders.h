// The shaders of the Direct3D 12 device's draw and dispatch tests, written
// with our own assembler. Vertices are a float4 position (POSITION) and a
// float4 colour, which rides in the texture-coordinate attribute (TEXCOORD):
// the device's vertex semantics have no colour of their own.
#pragma once

#include "common/render_device/dx12/tests/DxbcAssembler.h"

namespace mirova::dx12 {

// Position and colour passed through.
dxbc::ShaderAssembler PassThroughVertexShader();
// position' = cb0[0..3] (rows) × (position + instance × cb0[4]); colour passed through.
dxbc::ShaderAssembler InstancedVertexShader();
// The colour interpolated from the vertices.
dxbc::ShaderAssembler VertexColourPixelShader();
// One colour everywhere.
dxbc::ShaderAssembler ConstantColourPixelShader(float red, float green, float blue, float alpha);
// t0 sampled through s0 at the colour's first two components.
dxbc::ShaderAssembler TexturedPixelShader();
// Writes (x, y, 16 y + x, 1) at texel (x, y) of the float4 image u0, in
// groups of 4 × 4 threads.
dxbc::ShaderAssembler PatternComputeShader();

}  // namespace mirova::dx12
