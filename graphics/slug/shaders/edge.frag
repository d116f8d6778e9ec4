#version 430
// The style's colour, masked by its stipple pattern when dashed: the pattern
// texture repeats every stippleLength pixels along the segment.

layout(std140, binding = 1) uniform LineStyle {
  vec4 color;
  float width;
  float stippleLength;
  int dashed;
} lineStyle;
layout(std140, binding = 3) uniform Selection { int selected; } selection;

layout(binding = 1) uniform sampler2D stipple;

in float alongPixels;
in vec3 worldPosition;

layout(location = 0) out vec4 outColor;
layout(location = 1) out vec4 outPosition;
layout(location = 2) out vec4 outNormal;
layout(location = 3) out vec4 outSelection;

void main() {
  if (lineStyle.dashed != 0 && lineStyle.stippleLength > 0.0) {
    float s = fract(alongPixels / lineStyle.stippleLength);
    if (texture(stipple, vec2(s, 0.5)).r < 0.5) discard;
  }
  outColor = lineStyle.color;
  outPosition = vec4(worldPosition, 1.0);
  outNormal = vec4(0.0);
  outSelection = vec4(float(selection.selected), 0.0, 0.0, 1.0);
}
