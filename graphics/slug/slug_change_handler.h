// Keeps the GPU copies of the scene graph's drawable data in step with the
// scene graph: nodes built and released, material records and textures made
// and freed, and changes of its model's rendering options, each of which
// marks the statically recorded stages for recording again.
#pragma once

#include <unordered_map>

#include "common/utils/notification_center.h"
#include "graphics/scene_graph/material_attr_cache.h"
#include "graphics/scene_graph/scene_graph_change_handler.h"
#include "graphics/slug/slug_render_stage.h"

class CVellomarModel;

namespace vellomar::graphics {

class SlugResourceContext;
struct SectionPlaneDisplayData;

// The face style of a material record: its colour, or white over its
// texture (with a threshold that drops fully transparent texels when the
// image has any).
FaceStyleUniforms MakeMaterialStyle(const MaterialAttr& material, bool transparentImage);

// The material's face-style set in the resource context (one use more),
// written from the record, its texture bound when it has one.
mirova::render_device::IUniformSet* AcquireMaterialStyle(SlugResourceContext& resources, const MaterialAttr& material,
                                                         bool transparentImage);
// Whether an image has texels that are not opaque.
bool ImageHasTransparency(const mirova::imageutils::ImageRep* image);

// The colour alone, texture scale 1.
FaceStyleUniforms PlainFaceStyle(const mirova::utils::CColor& color);
// A section plane's label: the colour where its texture covers, texels it
// does not cover dropped.
FaceStyleUniforms MakeLabelStyle(const mirova::utils::CColor& color);
// The label's face-style set (one use more) over its coverage texture; null
// for a plane without a label.
mirova::render_device::IUniformSet* AcquireLabelStyle(SlugResourceContext& resources,
                                                      const SectionPlaneDisplayData& data);
void ReleaseLabelStyle(SlugResourceContext& resources, const SectionPlaneDisplayData& data);

class SlugSceneGraphChangeHandler : public SceneGraphChangeHandler,
                                    public MaterialAttrChangeHandler,
                                    public mirova::IObserver {
 public:
  // Listens for "Rendering Options Change" and makes the selection-state
  // sets of keys 0 and 1.
  SlugSceneGraphChangeHandler(CVellomarModel* model, SlugResourceContext* resources);
  ~SlugSceneGraphChangeHandler() override;
  SlugSceneGraphChangeHandler(const SlugSceneGraphChangeHandler&) = delete;
  SlugSceneGraphChangeHandler& operator=(const SlugSceneGraphChangeHandler&) = delete;

  void OnUpdate() override {}
  void NodeRemoved(BaseNode* node) override;
  void NodeAdded(BaseNode* node) override;

  void OnMaterialAttrReleased(MaterialAttr* record) override;
  // Made or made again: the style is acquired once more and rewritten.
  void OnMaterialAttrCreated(MaterialAttr* record) override;
  void OnTextureAttrReleased(TextureAttr* texture) override;
  void OnTextureAttrCreated(TextureAttr* texture) override;

  void OnNotification(const char* name, void* data) override;

  // The material's face-style set (one use more), written from the record.
  mirova::render_device::IUniformSet* AcquireMaterialStyle(const MaterialAttr* material);
  void ReleaseMaterialStyle(const MaterialAttr* material);
  void AcquireTexture(TextureAttr* texture);
  void ReleaseTexture(const TextureAttr* texture);

  bool IsChanged() const { return changed_; }
  void SetChanged() { changed_ = true; }
  void ClearChanged() { changed_ = false; }
  void SetResources(SlugResourceContext* resources) { resources_ = resources; }
  SlugResourceContext* GetResources() const { return resources_; }
  CVellomarModel* GetModel() const { return model_; }
  int TextureUses(const TextureAttr* texture) const;

 private:
  CVellomarModel* model_;
  SlugResourceContext* resources_;
  bool changed_ = false;
  struct TextureEntry {
    int uses = 0;
    // Noted before the image is dropped: the material styles over it need it.
    bool transparent = false;
  };
  std::unordered_map<const TextureAttr*, TextureEntry> textures_;
};

}  // namespace vellomar::graphics
