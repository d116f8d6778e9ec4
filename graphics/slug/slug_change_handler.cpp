/*
 * Keeps device resources in step with the scene graph: vertex buffers, style records and textures
 * are prepared when nodes, materials and textures appear, and given up when they go. The resource
 * pools are keyed by the address of the model object, so a release has to come with the same
 * object as the matching acquire. Textures are also counted here, since several users can share
 * one. Changes to the scene, and to the rendering options of this handler's model, raise a common
 * changed flag.
 */
#include "graphics/slug/slug_change_handler.h"

#include <cstring>

#include "common/gl/vertex_cache.h"
#include "common/utils/image/image_rep.h"
#include "graphics/scene_graph/base_node.h"
#include "graphics/scene_graph/group_node.h"
#include "graphics/scene_graph/section_plane_display_data.h"
#include "graphics/scene_graph/section_plane_node.h"
#include "graphics/slug/slug_overlay_stages.h"
#include "graphics/slug/slug_resource_context.h"
#include "model/components/layer.h"
#include "model/core/vellomar_model.h"
#include "model/scenes/rendering_options.h"
#include "model/styles/custom_line_style.h"

namespace vellomar::graphics {

namespace rd = mirova::render_device;

namespace {

// Texels at or below it are dropped from textured faces.
constexpr float kTransparentTexelThreshold = 1.0f / 255.0f;

}  // namespace

// A single pixel that is not fully opaque is enough. A missing image, or one without an alpha
// channel, counts as opaque.
bool ImageHasTransparency(const mirova::imageutils::ImageRep* image) {
  if (image == nullptr || !image->IsRGBA()) return false;
  int64_t opaque = 0, transparent = 0, partial = 0;
  image->CountAlphaClasses(opaque, transparent, partial);
  return transparent + partial > 0;
}

// The set is taken under the material's address, which ReleaseMaterialStyle later uses to give it
// back. Find only looks the texture up and does not create it, so the texture has to be acquired
// before its material for the sampler to receive it.
rd::IUniformSet* AcquireMaterialStyle(SlugResourceContext& resources, const MaterialAttr& material,
                                      bool transparentImage) {
  rd::IUniformSet* set = resources.faceSetPoolA.Take(&material);
  WriteUniformRecord(set, MakeMaterialStyle(material, transparentImage));
  if (set != nullptr && material.hasTexture != 0 && material.texture != nullptr)
    if (rd::ITextureSampler* sampler = set->GetSampler(1))
      sampler->SetBinding({resources.textures.Find(material.texture.get()), 0});
  return set;
}

// The texture scale is set to 1 in both directions, and fields not written here keep their
// defaults. It is also the base for MakeLabelStyle.
FaceStyleUniforms PlainFaceStyle(const mirova::utils::CColor& color) {
  FaceStyleUniforms style;
  style.color[0] = color.GetRedF();
  style.color[1] = color.GetGreenF();
  style.color[2] = color.GetBlueF();
  style.color[3] = color.GetAlphaF();
  style.textureScale[0] = style.textureScale[1] = 1.0f;
  return style;
}

// The threshold of 1/255 drops the empty background around the letters, so the label does not
// cover what is behind it with a solid rectangle.
FaceStyleUniforms MakeLabelStyle(const mirova::utils::CColor& color) {
  FaceStyleUniforms style = PlainFaceStyle(color);
  style.textured = 1;
  style.textFlag = 1;
  style.alphaThreshold = kTransparentTexelThreshold;
  return style;
}

// The label texture is obtained before a set is taken, so a plane without label data or without a
// texture leaves no entry in the pool. ReleaseLabelStyle depends on this: an entry under the
// display data's address tells it that there is a label to give up.
rd::IUniformSet* AcquireLabelStyle(SlugResourceContext& resources, const SectionPlaneDisplayData& data) {
  if (data.labelTextureInfo == nullptr) return nullptr;
  rd::ITexture* texture = resources.labelTextures.Get(&data);
  if (texture == nullptr) return nullptr;
  rd::IUniformSet* set = resources.faceSetPoolB.Take(&data);
  WriteUniformRecord(set, MakeLabelStyle(mirova::utils::CColor(0, 0, 0, 255)));
  if (rd::ITextureSampler* sampler = set != nullptr ? set->GetSampler(1) : nullptr) sampler->SetBinding({texture, 0});
  return set;
}

// Planes that never got a label are passed over here, so callers need not know which ones had one.
void ReleaseLabelStyle(SlugResourceContext& resources, const SectionPlaneDisplayData& data) {
  if (resources.faceSetPoolB.Find(&data) == nullptr) return;
  resources.faceSetPoolB.Release(&data);
  resources.labelTextures.Retire(&data);
}

// A textured material gets white instead of its own colour, and its scale holds the image size: a
// 512 by 256 image gives 512 and 256. The alpha threshold is above zero only for an image with
// transparency, so an opaque image keeps a threshold of 0. Without a texture the material's colour
// is used and the scale stays 1.
FaceStyleUniforms MakeMaterialStyle(const MaterialAttr& material, bool transparentImage) {
  FaceStyleUniforms style;
  style.materialFlag = 1;
  style.textureScale[0] = style.textureScale[1] = 1.0f;
  if (material.hasTexture != 0 && material.texture != nullptr) {
    style.color[0] = style.color[1] = style.color[2] = style.color[3] = 1.0f;
    style.textured = 1;
    style.textureScale[0] = static_cast<float>(material.texture->width);
    style.textureScale[1] = static_cast<float>(material.texture->height);
    style.alphaThreshold = transparentImage ? kTransparentTexelThreshold : 0.0f;
  } else {
    style.color[0] = material.color.GetRedF();
    style.color[1] = material.color.GetGreenF();
    style.color[2] = material.color.GetBlueF();
    style.color[3] = material.color.GetAlphaF();
  }
  return style;
}

SlugSceneGraphChangeHandler::SlugSceneGraphChangeHandler(CVellomarModel* model, SlugResourceContext* resources)
    : model_(model), resources_(resources) {
  CNotificationCenter::GetInstance().AddObserver(kRenderingOptionsChangeNotification, this);
  if (resources_ != nullptr) {
    resources_->SelectionSet(false);
    resources_->SelectionSet(true);
  }
}

// The notification centre must not go on calling a handler that has been destroyed.
SlugSceneGraphChangeHandler::~SlugSceneGraphChangeHandler() { CNotificationCenter::GetInstance().RemoveObserver(this); }

// Does the device work when a node arrives instead of when it is first drawn. Whatever is acquired
// here under some address has its counterpart in NodeRemoved, so a new node kind needs a case in
// both. The changed flag is raised even when there is no node or no resource context.
void SlugSceneGraphChangeHandler::NodeAdded(BaseNode* node) {
  changed_ = true;
  if (node == nullptr || resources_ == nullptr) return;
  switch (node->GetType()) {
    case NodeKind::kEdgeGroup: {
      auto* group = static_cast<EdgeGroup*>(node);
      resources_->lineVertexBuffers.Get(&group->GetLines());
      const CLayer* layer = group->GetProperty().layer;
      if (const CCustomLineStyle* lineStyle = layer != nullptr ? layer->GetLineStyle() : nullptr) {
        const mirova::utils::CColor c = lineStyle->GetColor();
        const float color[4] = {c.GetRedF(), c.GetGreenF(), c.GetBlueF(), c.GetAlphaF()};
        // The record is keyed by the line style, not by the group, so groups on layers with the
        // same style refer to the same key. Each added group makes one Take, to be matched by one
        // Release when it is removed.
        WriteUniformRecord(resources_->lineStyleSets.Take(lineStyle),
                           MakeLineStyle(color, static_cast<float>(lineStyle->GetWidth().GetWidth()), 1.0f, 0));
      }
      return;
    }
    case NodeKind::kFaceGroup: {
      auto* group = static_cast<FaceGroup*>(node);
      resources_->faceVertexBuffers.Get(&group->GetFrontFaces());
      resources_->faceVertexBuffers.Get(&group->GetBackFaces());
      return;
    }
    case NodeKind::kSectionPlaneGroup:
      for (SectionPlaneNode& plane : static_cast<SectionPlaneGroup*>(node)->GetItems())
        if (SectionPlaneDisplayData* data = plane.GetDisplayData()) {
          // Empty caches get no buffer, so a plane without, say, a diameter symbol costs nothing
          // for it.
          for (mirova::gl::VertexCache* lines : {&data->outline, &data->symbolLines, &data->symbolDiameter})
            if (lines->GetVertexCount() > 0) resources_->lineVertexBuffers.Get(lines);
          if (data->symbolFill.GetVertexCount() > 0) resources_->faceVertexBuffers.Get(&data->symbolFill);
          AcquireLabelStyle(*resources_, *data);
        }
      return;
    case NodeKind::kTextGroup: {
      auto* group = static_cast<TextGroup*>(node);
      if (group->GetItems().empty() || group->GetItems().front() == nullptr) return;
      // The first item stands for the whole group and is the key of its style. It therefore has to
      // be the same item when the group is removed.
      WriteUniformRecord(resources_->faceSetPoolB.Take(group->GetItems().front()), MakeTextStyle());
      return;
    }
    default: return;
  }
}

// Must run while the node's contents still exist, because the caches, layer and items are read
// here to find the keys.
void SlugSceneGraphChangeHandler::NodeRemoved(BaseNode* node) {
  changed_ = true;
  if (node == nullptr || resources_ == nullptr) return;
  switch (node->GetType()) {
    case NodeKind::kEdgeGroup: {
      auto* group = static_cast<EdgeGroup*>(node);
      resources_->lineVertexBuffers.Retire(&group->GetLines());
      const CLayer* layer = group->GetProperty().layer;
      // The style is looked up again through the layer, so it matches the earlier Take only while
      // the group still has the layer and style it was added with.
      if (const CCustomLineStyle* lineStyle = layer != nullptr ? layer->GetLineStyle() : nullptr)
        resources_->lineStyleSets.Release(lineStyle);
      return;
    }
    case NodeKind::kFaceGroup: {
      auto* group = static_cast<FaceGroup*>(node);
      resources_->faceVertexBuffers.Retire(&group->GetFrontFaces());
      resources_->faceVertexBuffers.Retire(&group->GetBackFaces());
      return;
    }
    case NodeKind::kSectionPlaneGroup:
      // Buffers are keyed by their caches, which go with the nodes.
      for (SectionPlaneNode& plane : static_cast<SectionPlaneGroup*>(node)->GetItems())
        if (SectionPlaneDisplayData* data = plane.GetDisplayData()) {
          // Retire is called for every cache, including those that were empty on arrival and for
          // which NodeAdded requested no buffer.
          for (mirova::gl::VertexCache* lines : {&data->outline, &data->symbolLines, &data->symbolDiameter})
            resources_->lineVertexBuffers.Retire(lines);
          resources_->faceVertexBuffers.Retire(&data->symbolFill);
          ReleaseLabelStyle(*resources_, *data);
        }
      return;
    case NodeKind::kTextGroup: {
      auto* group = static_cast<TextGroup*>(node);
      if (group->GetItems().empty() || group->GetItems().front() == nullptr) return;
      resources_->faceSetPoolB.Release(group->GetItems().front());
      // NodeAdded only prepares the style of a text; its texture is retired here under the same
      // key, the first item.
      resources_->textTextures.Retire(group->GetItems().front());
      return;
    }
    default: return;
  }
}

// The stored flag is preferred because AcquireTexture may already have deleted the image.
// Examining the texture again would then find a null image and report it as opaque. The image is
// scanned only for a texture that has no entry yet.
rd::IUniformSet* SlugSceneGraphChangeHandler::AcquireMaterialStyle(const MaterialAttr* material) {
  if (material == nullptr || resources_ == nullptr) return nullptr;
  bool transparent = false;
  if (material->hasTexture != 0 && material->texture != nullptr) {
    const TextureAttr* attr = material->texture.get();
    const auto found = textures_.find(attr);
    transparent = found != textures_.end() ? found->second.transparent : ImageHasTransparency(attr->image);
  }
  // The qualifier is needed: inside the class the plain name would find this method and not the
  // free function.
  return graphics::AcquireMaterialStyle(*resources_, *material, transparent);
}

void SlugSceneGraphChangeHandler::ReleaseMaterialStyle(const MaterialAttr* material) {
  if (material != nullptr && resources_ != nullptr) resources_->faceSetPoolA.Release(material);
}

// Counts one more user of the texture. The transparency scan runs for the first user only, and it
// must come before the image can be deleted below, as the answer cannot be worked out afterwards.
void SlugSceneGraphChangeHandler::AcquireTexture(TextureAttr* texture) {
  if (texture == nullptr) return;
  TextureEntry& entry = textures_[texture];
  if (++entry.uses == 1) entry.transparent = ImageHasTransparency(texture->image);
  if (resources_ != nullptr) resources_->textures.Get(texture);
  // Once on the device, an image made for the record is needed no more.
  if (texture->image != nullptr && texture->ownsImage != 0 && resources_ != nullptr &&
      resources_->textures.Find(texture) != nullptr) {
    delete texture->image;
    texture->image = nullptr;
    texture->ownsImage = 0;
  }
}

// Only the last release retires the device texture: with two users the count goes from 2 to 1 and
// nothing else happens, and the next call erases the entry. A texture that was never acquired is
// ignored.
void SlugSceneGraphChangeHandler::ReleaseTexture(const TextureAttr* texture) {
  const auto found = textures_.find(texture);
  if (found == textures_.end()) return;
  if (--found->second.uses > 0) return;
  textures_.erase(found);
  if (resources_ != nullptr) resources_->textures.Retire(texture);
}

int SlugSceneGraphChangeHandler::TextureUses(const TextureAttr* texture) const {
  const auto found = textures_.find(texture);
  return found != textures_.end() ? found->second.uses : 0;
}

// The set is given back now because its key is the address of the record being released.
void SlugSceneGraphChangeHandler::OnMaterialAttrReleased(MaterialAttr* record) {
  ReleaseMaterialStyle(record);
  changed_ = true;
}

// The returned set is not needed here. The call fills the record in the pool, where it can be
// found by the material's address.
void SlugSceneGraphChangeHandler::OnMaterialAttrCreated(MaterialAttr* record) {
  AcquireMaterialStyle(record);
  changed_ = true;
}

void SlugSceneGraphChangeHandler::OnTextureAttrReleased(TextureAttr* texture) {
  ReleaseTexture(texture);
  changed_ = true;
}

void SlugSceneGraphChangeHandler::OnTextureAttrCreated(TextureAttr* texture) {
  AcquireTexture(texture);
  changed_ = true;
}

// The notification centre is shared, so a change of options may belong to another model. Only a
// change to the very options object of this handler's model raises the flag. Names are compared by
// content, since equal strings need not share an address.
void SlugSceneGraphChangeHandler::OnNotification(const char* name, void* data) {
  if (name == nullptr || std::strcmp(name, kRenderingOptionsChangeNotification) != 0 || data == nullptr) return;
  const auto* change = static_cast<const RenderingOptionsChange*>(data);
  if (model_ != nullptr && change->options != nullptr && change->options == model_->GetRenderingOptions())
    changed_ = true;
}

}  // namespace vellomar::graphics
