// The screen-effect stage: the model's effect turned into shader passes
// (rebuilt when the effect is loaded again) and run over the finished frame.
#include <string>

#include "common/geometry/matrix4x4.h"
#include "common/gl/gl_context.h"
#include "common/gl/screen_effect_chain.h"
#include "common/utils/gl/drawing_helper.h"
#include "graphics/classic/render_context.h"
#include "graphics/classic/render_stages.h"
#include "graphics/classic/renderer.h"
#include "model/core/screen_effect.h"
#include "model/core/vellomar_model.h"
#include "model/scenes/view_definition.h"

namespace vellomar::graphics {

namespace {

// Gives the effect's own code FragColor, which turns a pixel position into a texture coordinate:
// with a size of 800 by 600, position (200, 150) reads at (0.25, 0.25). The block is added only
// when the source asks for the colour input.
constexpr const char* kScreenEffectStageColorBlock =
    "\n"
    "// Fragment shader color buffer access\n"
    "uniform sampler2D s_ColorTex;\n"
    "uniform vec2 u_ColorSize;\n"
    "vec4 FragColor(vec2 fragCoord) {\n"
    "  vec2 uv = fragCoord.xy / u_ColorSize;\n"
    "  return TEXTURE_2D(s_ColorTex, uv);\n"
    "}\n";

constexpr const char* kScreenEffectStageOriginalColorBlock =
    "\n"
    "// Fragment shader original color buffer access\n"
    "uniform sampler2D s_OriginalColorTex;\n"
    "uniform vec2 u_OriginalColorSize;\n"
    "vec4 FragOriginalColor(vec2 fragCoord) {\n"
    "  vec2 uv = fragCoord.xy / u_OriginalColorSize;\n"
    "  return TEXTURE_2D(s_OriginalColorTex, uv);\n"
    "}\n";

constexpr const char* kScreenEffectStageDepthBlock =
    "\n"
    "// Fragment shader depth buffer access\n"
    "uniform sampler2D s_DepthTex;\n"
    "uniform vec2 u_DepthSize;\n"
    "uniform mat4 u_ProjectionMatrix;\n"
    "uniform mat4 u_InverseProjectionMatrix;\n"
    "uniform float u_NearPlaneDepth;\n"
    "uniform float u_FarPlaneDepth;\n"
    "uniform mat4 u_ViewMatrix;\n"
    "uniform mat4 u_InverseViewMatrix;\n"
    "\n"
    "float FragDepth(vec2 fragCoord) {\n"
    "  vec2 uv = fragCoord.xy / u_DepthSize;\n"
    "  return TEXTURE_2D(s_DepthTex, uv).r;\n"
    "}\n"
    "vec3 WindowSpace(vec2 fragCoord) {\n"
    "  return vec3(fragCoord.x, fragCoord.y, FragDepth(fragCoord));\n"
    "}\n"
    "// Assumes a viewport at (0, 0) and a depth range of 0 to 1.\n"
    "vec4 CalcEyeFromWindow(vec3 windowSpace) {\n"
    "  vec3 ndc;\n"
    "  ndc.xy = 2.0 * windowSpace.xy / u_DepthSize - 1.0;\n"
    "  ndc.z = 2.0 * windowSpace.z - 1.0;\n"
    "  float T2 = u_ProjectionMatrix[3][2];\n"
    "  float T1 = u_ProjectionMatrix[2][2];\n"
    "  vec4 clip;\n"
    "  if (u_ProjectionMatrix[3][3] == 0.0) {\n"
    "    // Perspective\n"
    "    float E1 = u_ProjectionMatrix[2][3];\n"
    "    clip.w = T2 / (ndc.z - T1 / E1);\n"
    "    clip.xyz = ndc * clip.w;\n"
    "  } else {\n"
    "    // Orthographic\n"
    "    clip.xyz = ndc;\n"
    "    clip.w = 1.0;\n"
    "  }\n"
    "  return u_InverseProjectionMatrix * clip;\n"
    "}\n"
    "float FragEyeDepth(vec2 fragCoord) {\n"
    "  return abs(CalcEyeFromWindow(WindowSpace(fragCoord)).z);\n"
    "}\n";

// Goes after the effect's own text, because GLSL wants ShadeFragment declared before main calls
// it.
constexpr const char* kScreenEffectStageMainBlock =
    "\n"
    "// Fragment shader main.  User must supply \"ShadeFragment\" function.\n"
    "void main() {\n"
    "  OUTPUT_FRAG_COLOR = ShadeFragment(gl_FragCoord.xy);\n"
    "}\n";

// Writes the declarations that let the effect's code use a parameter by name. The types must agree
// with the setters used in ScreenEffectStageAddParameter. A type not listed adds no text.
void ScreenEffectStageAppendParameter(std::string& text, const EffectParameter& parameter) {
  const std::string& name = parameter.name;
  switch (parameter.type) {
    case EffectParameter::kInt:
      text += "uniform int " + name + ";\n";
      break;
    case EffectParameter::kFloat:
      text += "uniform float " + name + ";\n";
      break;
    case EffectParameter::kColor:
      text += "uniform vec4 " + name + ";\n";
      break;
    case EffectParameter::kImage: {
      const std::string sampler = mirova::gl::MakeEffectSamplerName(name);
      const std::string size = mirova::gl::MakeEffectSizeName(name);
      text += "uniform sampler2D " + sampler + ";\n";
      text += "uniform vec2 " + size + ";\n";
      // An image also gets a lookup function named after it. Dividing by the image size maps one
      // pixel to one texel, and y is negated: for a 128 by 128 image, (64, 32) becomes (0.5,
      // -0.25), which a repeating texture reads at 0.75.
      text += "vec4 " + name + "Color(vec2 frag) {\n";
      text += "  vec2 uv = frag / " + size + ";\n";
      text += "   uv.y = -uv.y;\n";
      text += "  return TEXTURE_2D(" + sampler + ", uv);\n";
      text += "}\n";
      break;
    }
    default:
      break;
  }
}

// Gives one pass the parameter's value as it is now.
void ScreenEffectStageAddParameter(mirova::gl::ScreenEffectChain& passes, const EffectParameter& parameter,
                                   int32_t pass) {
  // The type tag decides the static_cast, with no check at run time, so the tag must match the
  // object's real class.
  switch (parameter.type) {
    case EffectParameter::kInt:
      passes.AddIntParameter(parameter.name, static_cast<const EffectParameterInt&>(parameter).value, pass);
      break;
    case EffectParameter::kFloat:
      passes.AddFloatParameter(parameter.name, static_cast<const EffectParameterFloat&>(parameter).value, pass);
      break;
    case EffectParameter::kColor:
      passes.AddColorParameter(parameter.name, static_cast<const EffectParameterColor&>(parameter).value, pass);
      break;
    case EffectParameter::kImage:
      // An image that does not upload leaves its sampler reading nothing.
      passes.AddTextureParameter(parameter.name, static_cast<const EffectParameterImage&>(parameter).image.get(),
                                 pass);
      break;
    default:
      break;
  }
}

}  // namespace

// Minor version 1 sources are complete shaders and come back unchanged. For others the text is
// assembled so that each name is declared before its use: input blocks, parameter uniforms, the
// effect's code, then main.
std::string BuildScreenEffectText(const ScreenEffect& effect, const ScreenEffectSource& source) {
  if (effect.minorVersion == 1) return source.text;
  std::string text;
  if (source.inputColor != 0) text += kScreenEffectStageColorBlock;
  if (source.inputOriginalColor != 0) text += kScreenEffectStageOriginalColorBlock;
  if (source.inputDepth != 0) text += kScreenEffectStageDepthBlock;
  if (!effect.parameters.empty()) {
    text += "// Parameter uniforms\n";
    for (const auto& parameter : effect.parameters) ScreenEffectStageAppendParameter(text, *parameter);
  }
  text += source.text;
  text += kScreenEffectStageMainBlock;
  return text;
}

// Accepts versions 0.1 and 0.2 only. A 0.1 pass gets the colour input and nothing else; a 0.2 pass
// takes its inputs and mipmap choices from the source record. The flags are positional: three
// inputs, then three mipmaps in the same order.
bool BuildScreenEffectPass(ScreenEffectRenderStage& stage, const ScreenEffect& effect,
                           const ScreenEffectSource& source) {
  if (effect.majorVersion != 0) return false;
  if (effect.minorVersion == 1)
    return stage.GetPasses().AddPass(source.text, true, false, false, false, false, false);
  if (effect.minorVersion != 2) return false;
  return stage.GetPasses().AddPass(BuildScreenEffectText(effect, source), source.inputColor != 0,
                                   source.inputOriginalColor != 0, source.inputDepth != 0, source.mipmapColor != 0,
                                   source.mipmapOriginalColor != 0, source.mipmapDepth != 0);
}

ScreenEffectRenderStage::ScreenEffectRenderStage()
    : TimedRenderStage(StageEntry::kScreenEffect), passes_(std::make_unique<mirova::gl::ScreenEffectChain>()) {
  CNotificationCenter& center = CNotificationCenter::GetInstance();
  center.AddObserver(kScreenEffectLoadedNotice, this);
  center.AddObserver(kScreenEffectEditedNotice, this);
}

ScreenEffectRenderStage::~ScreenEffectRenderStage() { CNotificationCenter::GetInstance().RemoveObserver(this); }

void ScreenEffectRenderStage::OnNotification(const char* name, void* payload) {
  const std::string notice = name != nullptr ? name : "";
  if (notice == kScreenEffectLoadedNotice) {
    // Only marks the passes as stale. They are cleared and rebuilt in the next LoadEffect, usually
    // from Draw.
    reloadPending_ = 1;
    return;
  }
  if (notice != kScreenEffectEditedNotice || payload == nullptr) return;
  const auto& edit = *static_cast<const ScreenEffectEdit*>(payload);
  if (edit.effect == nullptr || edit.parameter == nullptr) return;
  const EffectParameter& parameter = *edit.parameter;
  const auto sources = static_cast<int32_t>(edit.effect->sources.size());
  // Parameters are stored per pass, so an edited value goes to every pass of the effect. Numbers
  // and colours take effect without recompiling.
  for (int32_t pass = 0; pass < sources; ++pass) {
    switch (parameter.type) {
      case EffectParameter::kInt:
        passes_->SetIntParameter(parameter.name, static_cast<const EffectParameterInt&>(parameter).value, pass);
        break;
      case EffectParameter::kFloat:
        passes_->SetFloatParameter(parameter.name, static_cast<const EffectParameterFloat&>(parameter).value, pass);
        break;
      case EffectParameter::kColor:
        passes_->SetColorParameter(parameter.name, static_cast<const EffectParameterColor&>(parameter).value, pass);
        break;
      case EffectParameter::kImage:
        passes_->SetTextureSizeParameter(parameter.name,
                                         static_cast<const EffectParameterImage&>(parameter).image.get(), pass);
        break;
      default:
        break;
    }
  }
  // A new picture needs a new texture: the passes are built again.
  if (parameter.type == EffectParameter::kImage) reloadPending_ = 1;
}

bool ScreenEffectRenderStage::ShouldRender(const RenderContext& /*context*/) {
  // A pending reload counts too, because Draw is where the rebuild happens: an effect loaded while
  // there are no passes would otherwise not get there.
  return passes_->GetPassCount() > 0 || reloadPending_ != 0;
}

void ScreenEffectRenderStage::ReleaseResources() { passes_->Clear(); }

// Does nothing when passes exist and no reload is pending, so it can be called every frame. True
// does not mean there is something to draw: a null model or an effect without sources also
// succeeds, with no passes. The error text is set only when compiling fails.
bool ScreenEffectRenderStage::LoadEffect(CVellomarModel* model, mirova::utils::mirova_ustring& error) {
  if (reloadPending_ != 0) ReleaseResources();
  if (passes_->GetPassCount() == 0 && model != nullptr) {
    const ScreenEffect& effect = model->GetScreenEffect();
    const auto count = static_cast<int32_t>(effect.sources.size());
    for (int32_t pass = 0; pass < count; ++pass) {
      // The passes built so far go as well: half an effect is never run.
      if (!BuildScreenEffectPass(*this, effect, effect.sources[static_cast<size_t>(pass)])) {
        ReleaseResources();
        return false;
      }
      // Every pass gets its own copy of all parameters, before it is compiled under the same
      // index.
      for (const auto& parameter : effect.parameters) ScreenEffectStageAddParameter(*passes_, *parameter, pass);
      std::string log;
      if (!passes_->CompilePass(log, pass)) {
        error = mirova::utils::mirova_ustring(log);
        ReleaseResources();
        // Clearing the flag stops a shader that does not compile from being tried again each
        // frame; the next loaded notice sets it again.
        reloadPending_ = 0;
        return false;
      }
    }
  }
  reloadPending_ = 0;
  return true;
}

void ScreenEffectRenderStage::Draw(const RenderContext& context) {
  mirova::utils::mirova_ustring ignored;
  // Loading comes before the pass count is read, since it may create or remove passes. A compile
  // error is dropped here; callers who want the text call LoadEffect themselves.
  LoadEffect(context.model, ignored);
  if (passes_->GetPassCount() == 0 || context.drawingHelper == nullptr) return;
  mirova::gl::IGLContext* glContext = context.drawingHelper->GetGLContext();
  mirova::gl::GLStateCache* cache = glContext != nullptr ? glContext->GetStateCache() : nullptr;
  if (cache == nullptr) return;
  // The matrices and plane distances serve the depth functions of the shader text, so they are set
  // only when a pass reads depth. They are sent on each draw because the camera can move between
  // frames.
  if (passes_->NeedsDepth() && context.viewDefinition != nullptr) {
    const CViewDefinition& view = *context.viewDefinition;
    passes_->SetProjection(view.GetProjection().a, view.GetNearPlane(), view.GetFarPlane());
    mirova::geometry::CMatrix4x4 viewMatrix;
    view.GetViewMatrix(viewMatrix);
    passes_->SetView(viewMatrix.a);
  }
  passes_->Render(*cache);
}

}  // namespace vellomar::graphics
