#version 430
// Second pass: the overlay colour image, the resolved colour with the outline
// of the selection (selected around a pixel that is not) in the highlight
// colour.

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

layout(binding = 0, rgba8) uniform readonly image2D resolvedColor;
layout(binding = 1, rgba32f) uniform readonly image2D overlaySelection;
layout(binding = 2, rgba8) uniform image2D overlayColor;

void main() {
  ivec2 pixel = ivec2(gl_GlobalInvocationID.xy);
  if (any(greaterThanEqual(pixel, imageSize(resolvedColor)))) return;
  vec4 color = imageLoad(resolvedColor, pixel);
  vec4 selected = imageLoad(overlaySelection, pixel);
  if (selected.g > 0.5 && selected.r < 0.5) color = vec4(frame.highlightColor.rgb, 1.0);
  imageStore(overlayColor, pixel, color);
}
