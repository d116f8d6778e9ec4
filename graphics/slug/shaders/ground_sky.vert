#version 430
// The sky cube around the eye: positions only, drawn at the far plane so
// everything else lies in front of it.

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

layout(location = 0) in vec3 inPosition;

out vec3 direction;

void main() {
  direction = inPosition;
  vec4 position = frame.viewProjection * vec4(frame.eye.xyz + inPosition, 1.0);
  gl_Position = position.xyww;
}
