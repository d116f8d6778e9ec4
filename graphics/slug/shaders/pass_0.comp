#version 430
// First pass: the overlay selection image, the resolved selection widened by
// one pixel so the second pass can find the boundary of what is selected.

layout(local_size_x = 32, local_size_y = 16) in;

layout(std140, binding = 0) uniform Frame {
  mat4 viewProjection;
  mat4 view;
  vec4 lightDirection;
  vec4 eye;
  vec4 viewDirection;
  vec4 lightDiffuse;
  vec4 lightAmbient;
  vec4 sceneAmbient;
  vec4 highlightColor;
  vec4 groundColor;
  vec4 horizonColor;
  vec4 skyColor;
  ivec2 viewportSize;
  vec2 nearFar;
  int drawGround;
  int drawUnderground;
} frame;

layout(binding = 0, rgba32f) uniform readonly image2D resolvedSelection;
layout(binding = 1, rgba32f) uniform image2D overlaySelection;

void main() {
  ivec2 pixel = ivec2(gl_GlobalInvocationID.xy);
  ivec2 size = imageSize(resolvedSelection);
  if (any(greaterThanEqual(pixel, size))) return;
  float own = imageLoad(resolvedSelection, pixel).r;
  float around = own;
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx) {
      ivec2 p = clamp(pixel + ivec2(dx, dy), ivec2(0), size - 1);
      around = max(around, imageLoad(resolvedSelection, p).r);
    }
  imageStore(overlaySelection, pixel, vec4(own, around, 0.0, 1.0));
}
