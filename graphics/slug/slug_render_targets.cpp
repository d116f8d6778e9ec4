/*
 * Creates the textures the renderer draws into, ties them into framebuffers and describes the
 * passes over them. Each texture and framebuffer exists once per frame in flight, and the same
 * slot index picks matching ones. After Recreate replaces textures, RebuildFramebuffers has to run
 * before the next pass, since framebuffers are given plain texture pointers.
 */
#include "graphics/slug/slug_render_targets.h"

#include <string>

namespace vellomar::graphics {

namespace rd = mirova::render_device;

void SlugRenderTexture::Recreate(rd::IRenderDevice* device, uint32_t width, uint32_t height) {
  desc.width = width;
  desc.height = height;
  const uint32_t frames = device->GetFramesInFlight();
  perFrame.resize(frames);
  for (uint32_t i = 0; i < frames; ++i) {
    // The suffix goes on a copy, so desc.name stays clean for the next size change:
    // ColorTarget_Image gives ColorTarget_Image0, ColorTarget_Image1 and so on.
    rd::TextureDesc slot = desc;
    slot.name = desc.name + mirova::utils::mirova_ustring(std::to_string(i));
    perFrame[i] = device->CreateTexture(slot);
  }
}

void SlugRenderTarget::RebuildFramebuffers(rd::IRenderDevice* device) {
  const uint32_t frames = device->GetFramesInFlight();
  framebuffers.resize(frames);
  const auto count = static_cast<uint32_t>(colorAttachments.size());
  for (uint32_t i = 0; i < frames; ++i) {
    // A framebuffer is kept while its attachment count still fits, but its attachments are set
    // every time because the textures may be new.
    if (framebuffers[i] == nullptr || framebuffers[i]->GetColorAttachmentCount() != count)
      framebuffers[i] = device->CreateFramebuffer(count);
    for (uint32_t j = 0; j < count; ++j) framebuffers[i]->SetColorAttachment(j, colorAttachments[j]->GetTexture(i));
    framebuffers[i]->SetDepthAttachment(depthAttachment != nullptr ? depthAttachment->GetTexture(i) : nullptr);
  }
}

void SlugRenderTarget::MakeRenderPassDesc(rd::RenderPassDesc& out, bool withResolve, uint32_t frameIndex) const {
  out = rd::RenderPassDesc{};
  for (auto& entry : out.colorAttachments) entry = {true, {0, 0, 0, 0}, nullptr};
  out.clearDepth = true;
  out.depthClearValue = 1.0f;
  out.framebuffer = frameIndex < framebuffers.size() ? framebuffers[frameIndex].get() : nullptr;
  // The first colour attachment sets the drawing area, so the attachments of a target are expected
  // to share one size.
  if (!colorAttachments.empty()) {
    const rd::TextureDesc& first = colorAttachments[0]->desc;
    out.viewport = {0, 0, first.width, first.height};
    out.scissor = {0, 0, static_cast<int32_t>(first.width), static_cast<int32_t>(first.height)};
  }
  out.minDepth = 0.0f;
  out.maxDepth = 1.0f;
  for (size_t k = 0; k < colorAttachments.size() && k < rd::kMaxRenderPassColorAttachments; ++k) {
    out.colorAttachments[k].clearColor = colorAttachments[k]->desc.clearColor;
    // Resolves pair up by index: with four colour and one resolve attachment, only attachment 0 is
    // resolved and the rest keep a null target.
    if (withResolve && k < resolveAttachments.size())
      out.colorAttachments[k].resolveTarget = resolveAttachments[k]->GetTexture(frameIndex);
  }
}

namespace SlugTargetTextures {

namespace {
// Multisampled textures all use 4 samples, so attachments built from this base agree with each
// other.
rd::TextureDesc TargetBase(rd::TextureFormat format, bool multisampled) {
  rd::TextureDesc desc;
  desc.format = format;
  desc.usageFlags = 1;
  desc.layers = 1;
  desc.dimension = 0;
  desc.sampleCount = multisampled ? 4 : 1;
  desc.renderTarget = true;
  desc.depthClearValue = 1.0f;
  return desc;
}
}  // namespace

rd::TextureDesc MultisampledColor(rd::TextureFormat format) {
  rd::TextureDesc desc = TargetBase(format, true);
  desc.name = u"MultisampledColorTarget_Image";
  return desc;
}

// Takes a single sample, as a resolve destination must, and allows storage access as well.
rd::TextureDesc ResolvedColor(rd::TextureFormat format) {
  rd::TextureDesc desc = TargetBase(format, false);
  desc.storage = true;
  desc.name = u"ColorTarget_Image";
  return desc;
}

rd::TextureDesc Float4(const char16_t* name, bool multisampled, float clearZ, bool storage, uint32_t width,
                       uint32_t height) {
  rd::TextureDesc desc = TargetBase(rd::TextureFormat::RGBA32F, multisampled);
  // clearZ goes into the third channel, so a value of 1 clears to (0, 0, 1, 0).
  desc.clearColor = {0, 0, clearZ, 0};
  desc.storage = storage;
  desc.width = width;
  desc.height = height;
  desc.name = name;
  return desc;
}

rd::TextureDesc Depth(bool multisampled) {
  rd::TextureDesc desc = TargetBase(rd::TextureFormat::Depth32F, multisampled);
  // The base marks every texture as a colour target, which has to be undone for depth.
  desc.renderTarget = false;
  desc.depthTarget = true;
  desc.name = u"DepthTarget";
  return desc;
}

}  // namespace SlugTargetTextures

}  // namespace vellomar::graphics
