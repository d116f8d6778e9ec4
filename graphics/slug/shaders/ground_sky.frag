#version 430
// Sky above the horizon blending into the horizon colour when the sky is
// drawn (its alpha says so), and the ground below it when drawn (its alpha
// is its opacity).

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

in vec3 direction;

layout(location = 0) out vec4 outColor;

void main() {
  float up = normalize(direction).z;
  vec3 sky = mix(frame.horizonColor.rgb, frame.skyColor.rgb, clamp(up * 4.0, 0.0, 1.0));
  if (up < 0.0 && frame.drawGround != 0) {
    vec3 ground = mix(sky, frame.groundColor.rgb, frame.groundColor.a);
    outColor = vec4(ground, 1.0);
  } else if (frame.skyColor.a > 0.5) {
    outColor = vec4(sky, 1.0);
  } else {
    // No sky: the clear colour stays.
    discard;
  }
}
