/*
 * Picks the renderer a view draws with. CreateRenderer reads its switch on each call, then either
 * runs the installed factory or builds the classic renderer. The factory pointer is a single
 * global, so SetSlugRendererFactory has to run before CreateRenderer for the newer renderer to be
 * found.
 */
#include "graphics/classic/renderer.h"

#include "common/utils/debug_trace.h"
#include "common/utils/feature_switches.h"
#include "graphics/classic/classic_renderer.h"

namespace vellomar::graphics {

namespace rendererdetail {

SlugRendererFactory g_slugFactory = nullptr;

}  // namespace rendererdetail

IRenderer::~IRenderer() = default;

void SetSlugRendererFactory(SlugRendererFactory factory) { rendererdetail::g_slugFactory = factory; }

int GetSlugDeviceKind() {
  return FeatureSwitches::IsEnabled("SlugUseOpenGL") ? RenderDeviceType::kOpenGL : RenderDeviceType::kDX12;
}

std::unique_ptr<IRenderer> CreateRenderer(int deviceKind) {
  if (FeatureSwitches::IsEnabled("UseSlugRenderer")) {
    if (rendererdetail::g_slugFactory != nullptr) {
      SlugDeviceRequest request;
      // The device kind matters on this path only; the classic renderer below is built without it.
      request.deviceType = static_cast<uint8_t>(deviceKind);
      request.tracing = 0;
      return rendererdetail::g_slugFactory(request);
    }
    mirova::utils::DebugTrace(u"CreateRenderer: no Slug renderer is installed; using the classic renderer.\n");
  }
  return std::make_unique<ClassicRenderer>();
}

}  // namespace vellomar::graphics
