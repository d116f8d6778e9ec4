#version 430
// Faces in model space (normal, texture coordinate, position), placed by the
// instance's model matrix and cut by up to six clip planes.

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

// Set per draw by value, not through a buffer.
uniform mat4 model;
uniform mat4 normalMatrix;
uniform int kind;
uniform vec4 plane0;
uniform vec4 plane1;
uniform vec4 plane2;
uniform vec4 plane3;
uniform vec4 plane4;
uniform vec4 plane5;
uniform int count;

layout(location = 0) in vec3 inPosition;
layout(location = 1) in vec3 inTexcoord;
layout(location = 2) in vec3 inNormal;

out vec3 worldPosition;
out vec3 worldNormal;
out vec2 texcoord;

out gl_PerVertex {
  vec4 gl_Position;
  float gl_ClipDistance[6];
};

float ClipDistance(int index, vec4 plane, vec4 world) {
  // Planes past the count keep everything.
  return index < count ? dot(plane, world) : 1.0;
}

void main() {
  texcoord = inTexcoord.xy;
  vec2 viewport = vec2(max(frame.viewportSize, ivec2(1)));
  // Quads of fixed size on screen: the model matrix holds the place in its
  // translation and the size in pixels on its diagonal.
  vec2 pixels = vec2(model[0].x, model[1].y);
  if (kind == 3) {
    // Text: placed in clip space, hanging from its top left corner at the
    // place, as a first line is placed.
    worldPosition = vec3(0.0);
    worldNormal = vec3(0.0, 0.0, 1.0);
    gl_Position = vec4(model[3].xy + (inPosition.xy * 0.5 - vec2(-0.5, 0.5)) * pixels * 2.0 / viewport, 0.0, 1.0);
    for (int i = 0; i < 6; ++i) gl_ClipDistance[i] = 1.0;
    return;
  }
  vec4 world = kind == 1 ? vec4(model[3].xyz, 1.0) : model * vec4(inPosition, 1.0);
  worldPosition = world.xyz;
  worldNormal = mat3(normalMatrix) * inNormal;
  gl_Position = frame.viewProjection * world;
  if (kind == 1) {
    // A point sprite, centred on its point.
    gl_Position.xy += inPosition.xy * pixels / viewport * gl_Position.w;
    worldNormal = vec3(0.0, 0.0, 1.0);
  }
  gl_ClipDistance[0] = ClipDistance(0, plane0, world);
  gl_ClipDistance[1] = ClipDistance(1, plane1, world);
  gl_ClipDistance[2] = ClipDistance(2, plane2, world);
  gl_ClipDistance[3] = ClipDistance(3, plane3, world);
  gl_ClipDistance[4] = ClipDistance(4, plane4, world);
  gl_ClipDistance[5] = ClipDistance(5, plane5, world);
}
