#version 430
// Lit as the classic face program lights: ambient of the scene and the light,
// plus the light's diffuse term on whichever side of the face is seen. Text
// faces take their coverage from the texture's one channel; selected faces go
// through the highlight table.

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

struct FaceStyle {
  vec4 color;
  vec2 textureScale;
  int textured;
  float alphaThreshold;
  int textFlag;
  int materialFlag;
};

layout(std140, binding = 2) uniform FrontStyle { FaceStyle style; } front;
layout(std140, binding = 4) uniform BackStyle { FaceStyle style; } back;
layout(std140, binding = 6) uniform Selection { int selected; } selection;

// Texture units follow the index of the set that holds the sampler.
layout(binding = 1) uniform sampler3D highlightTable;
layout(binding = 2) uniform sampler2D frontTexture;
layout(binding = 3) uniform sampler2D backTexture;

in vec3 worldPosition;
in vec3 worldNormal;
in vec2 texcoord;

layout(location = 0) out vec4 outColor;
layout(location = 1) out vec4 outPosition;
layout(location = 2) out vec4 outNormal;
layout(location = 3) out vec4 outSelection;

vec4 StyleColor(FaceStyle style, sampler2D image) {
  // Text textures hold one coverage channel, their top row first: the top
  // of a quad (v = 1) shows it.
  if (style.textFlag != 0)
    return vec4(style.color.rgb, style.color.a * texture(image, vec2(texcoord.x, 1.0 - texcoord.y)).r);
  if (style.textured == 0) return style.color;
  // Texture coordinates are model lengths; the texture repeats once per its
  // size.
  vec2 size = vec2(style.textureScale.x != 0.0 ? style.textureScale.x : 1.0,
                   style.textureScale.y != 0.0 ? style.textureScale.y : 1.0);
  vec2 coordinate = texcoord / size;
  // A material's coordinates run up the image while its rows, top first,
  // run down the texture.
  if (style.materialFlag != 0) coordinate.y = -coordinate.y;
  vec4 texel = texture(image, coordinate);
  return vec4(texel.rgb * style.color.rgb, texel.a * style.color.a);
}

void main() {
  vec4 color = gl_FrontFacing ? StyleColor(front.style, frontTexture) : StyleColor(back.style, backTexture);
  float threshold = gl_FrontFacing ? front.style.alphaThreshold : back.style.alphaThreshold;
  if (color.a < threshold || color.a <= 0.0) discard;
  vec3 normal = normalize(gl_FrontFacing ? worldNormal : -worldNormal);
  bool text = gl_FrontFacing ? front.style.textFlag != 0 : back.style.textFlag != 0;
  if (!text) {
    float diffuse = max(dot(normal, normalize(frame.lightDirection.xyz)), 0.0);
    vec3 light = frame.sceneAmbient.rgb + frame.lightAmbient.rgb + frame.lightDiffuse.rgb * diffuse;
    color.rgb = clamp(color.rgb * light, 0.0, 1.0);
  }
  // The table's 32 texels a side hold the colours 0, 1/31 ... 1 at their
  // centres; sampling there keeps 0 and 1 off the wrapped neighbour.
  if (selection.selected != 0) color.rgb = texture(highlightTable, (color.rgb * 31.0 + 0.5) / 32.0).rgb;
  outColor = color;
  outPosition = vec4(worldPosition, 1.0);
  outNormal = vec4(normal, 0.0);
  outSelection = vec4(float(selection.selected), 0.0, 0.0, 1.0);
}
