#version 430
// Each line segment arrives as a quad of six corners: position the segment's
// start, normal its end, texture coordinate (u, v, 1) the corner. The corner
// is placed in screen space, u along the segment and v across it, the quad
// as wide in pixels as the style says.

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

layout(std140, binding = 1) uniform LineStyle {
  vec4 color;
  float width;
  float stippleLength;
  int dashed;
} lineStyle;

uniform mat4 model;
uniform vec4 plane0;
uniform vec4 plane1;
uniform vec4 plane2;
uniform vec4 plane3;
uniform vec4 plane4;
uniform vec4 plane5;
uniform int count;

layout(location = 0) in vec3 inStart;
layout(location = 1) in vec3 inCorner;
layout(location = 2) in vec3 inEnd;

// Pixels along the segment from its start, for the stipple pattern.
out float alongPixels;
out vec3 worldPosition;

out gl_PerVertex {
  vec4 gl_Position;
  float gl_ClipDistance[6];
};

float ClipDistance(int index, vec4 plane, vec4 world) {
  return index < count ? dot(plane, world) : 1.0;
}

void main() {
  vec4 worldStart = model * vec4(inStart, 1.0);
  vec4 worldEnd = model * vec4(inEnd, 1.0);
  vec2 viewport = vec2(max(frame.viewportSize, ivec2(1)));
  vec4 start = frame.viewProjection * worldStart;
  vec4 end = frame.viewProjection * worldEnd;
  // Screen positions in pixels; w kept away from zero so a segment through
  // the eye plane still gives a direction.
  vec2 startPixels = start.xy / max(abs(start.w), 1e-6) * 0.5 * viewport;
  vec2 endPixels = end.xy / max(abs(end.w), 1e-6) * 0.5 * viewport;
  vec2 along = endPixels - startPixels;
  float segmentPixels = max(length(along), 1e-6);
  vec2 across = vec2(-along.y, along.x) / segmentPixels;
  vec4 world = mix(worldStart, worldEnd, inCorner.x);
  vec4 position = mix(start, end, inCorner.x);
  // A pixel wider than the style: after the multisample resolve the pixels
  // the line crosses come out wholly in its colour, wherever it lies between
  // pixel centres, as an aliased line of the style's width would.
  vec2 offsetPixels = across * (inCorner.y - 0.5) * (max(lineStyle.width, 1.0) + 1.0);
  position.xy += offsetPixels / (0.5 * viewport) * position.w;
  gl_Position = position;
  alongPixels = inCorner.x * segmentPixels;
  worldPosition = world.xyz;
  gl_ClipDistance[0] = ClipDistance(0, plane0, world);
  gl_ClipDistance[1] = ClipDistance(1, plane1, world);
  gl_ClipDistance[2] = ClipDistance(2, plane2, world);
  gl_ClipDistance[3] = ClipDistance(3, plane3, world);
  gl_ClipDistance[4] = ClipDistance(4, plane4, world);
  gl_ClipDistance[5] = ClipDistance(5, plane5, world);
}
