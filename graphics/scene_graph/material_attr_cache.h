// Per-material drawing attributes (colour with its alpha, transparency class
// and GL texture) computed once under the current rendering options, and the
// two records of faces without a material. Records that must go are queued
// and freed at the start of the next frame, when the drawing helper that made
// their textures is current.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "common/utils/color.h"
#include "common/utils/ustring.h"

namespace mirova::gl {
class IDrawingHelper;
}
namespace mirova::imageutils {
class ImageRep;
}
class CLayer;
class CMaterial;
class CRenderingOptions;
class CVellomarModel;
struct LayerChangedPayload;
struct MaterialNotificationPayload;
struct RenderingOptionsChange;

namespace vellomar::graphics {

struct TextureAttr {
  TextureAttr() = default;
  TextureAttr(const TextureAttr&) = delete;
  TextureAttr& operator=(const TextureAttr&) = delete;
  ~TextureAttr();

  // 0 when no drawing helper made one.
  unsigned int glTexture = 0;
  // The texture's size in model units.
  double width = 1.0;
  double height = 1.0;
  // The uploaded image, kept only when the cache keeps images.
  mirova::imageutils::ImageRep* image = nullptr;
  // The image was made for this record and is deleted with it.
  uint8_t ownsImage = 0;
};

struct MaterialAttr {
  // Empty for the two defaults.
  mirova::utils::mirova_ustring name;
  // With the alpha to draw with.
  mirova::utils::CColor color;
  uint8_t hasTexture = 0;
  std::unique_ptr<TextureAttr> texture;
  // Drawn as transparent (depth-sorted or peeled).
  uint8_t blended = 0;
  uint8_t writesDepth = 1;
  uint8_t fullyTransparent = 0;
};

// Told of the cache's records and textures; the newer renderer makes its own
// textures from TextureAttr::image here.
class MaterialAttrChangeHandler {
 public:
  virtual ~MaterialAttrChangeHandler() = default;
  // Kept for the interface's shape; the cache never calls it.
  virtual void OnMaterialAttrChanged(MaterialAttr* /*record*/) {}
  // Before the record is freed.
  virtual void OnMaterialAttrReleased(MaterialAttr* record) = 0;
  virtual void OnMaterialAttrCreated(MaterialAttr* record) = 0;
  virtual void OnTextureAttrReleased(TextureAttr* texture) = 0;
  virtual void OnTextureAttrCreated(TextureAttr* texture) = 0;
};

class MaterialAttrCache {
 public:
  // The option bytes: the image option handed to the texture's image
  // conversion, and whether converted images are kept for the listener.
  struct Options {
    uint8_t imageOption = 0;
    uint8_t keepImages = 0;
  };
  explicit MaterialAttrCache(const Options* options = nullptr);
  MaterialAttrCache(const MaterialAttrCache&) = delete;
  MaterialAttrCache& operator=(const MaterialAttrCache&) = delete;
  // Frees every record, queued or not.
  ~MaterialAttrCache();

  void AttachModel(CVellomarModel* model);
  // At the start of each frame.
  void SetDrawingHelper(mirova::gl::IDrawingHelper* helper) { drawingHelper_ = helper; }
  void SetListener(MaterialAttrChangeHandler* listener) { listener_ = listener; }

  // Null for a null material; else the material's record, built on first use.
  MaterialAttr* Get(CMaterial* material);
  // Index 1 for front faces, 0 for back faces; built on first use.
  MaterialAttr* GetDefault(int index);
  void RemoveMaterial(CMaterial* material);
  void ReleaseAll();
  void ReleaseDefaults();
  // Frees every queued record now, with its texture.
  void FlushPending();
  void Clear();
  void QueueRelease(MaterialAttr* record);

  // The reactions to the model's notices.
  void OnRenderingOptionsChange(const RenderingOptionsChange& notice);
  void OnMaterialChange(const MaterialNotificationPayload& notice);
  void OnLayerChange(const LayerChangedPayload& notice);

  // The alpha factor the options put on every face: 1, or under
  // "ModelTransparency" the clamped face factor with "TransparencySort" 2 and
  // 0.5 otherwise.
  double GetModelAlphaFactor() const;

  size_t GetRecordCount() const { return records_.size(); }
  size_t GetPendingCount() const { return pendingRelease_.size(); }
  bool HasRecord(CMaterial* material) const { return records_.count(material) != 0; }

 private:
  void BuildRecord(CMaterial* material, MaterialAttr* record);
  void MakeTexture(CMaterial* material, MaterialAttr* record, int32_t alpha);

  uint8_t imageOption_ = 0;
  uint8_t keepImages_ = 0;
  CVellomarModel* model_ = nullptr;
  CRenderingOptions* options_ = nullptr;
  mirova::gl::IDrawingHelper* drawingHelper_ = nullptr;
  std::map<CMaterial*, MaterialAttr*> records_;
  MaterialAttr* defaults_[2] = {nullptr, nullptr};
  std::vector<MaterialAttr*> pendingRelease_;
  MaterialAttrChangeHandler* listener_ = nullptr;
};

}  // namespace vellomar::graphics
