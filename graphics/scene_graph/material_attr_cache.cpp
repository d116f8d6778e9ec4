/*
 * Builds drawing records on demand from a material and the attached model's rendering options, and
 * hands out the same pointer until a change retires the record. A retired record leaves the map or
 * its default slot at once but stays alive in a queue until FlushPending deletes its GL texture,
 * tells the listener and frees it. AttachModel and SetDrawingHelper belong before the first
 * lookup, because a record fixes the options and the texture at the moment it is built. Change
 * notices only retire records; the next lookup builds new ones.
 */
#include "graphics/scene_graph/material_attr_cache.h"

#include <cstdlib>

#include "common/utils/gl/drawing_helper.h"
#include "common/utils/image/image_rep.h"
#include "model/components/layer.h"
#include "model/components/material.h"
#include "model/components/texture.h"
#include "model/core/entity_type.h"
#include "model/core/vellomar_model.h"
#include "model/scenes/rendering_options.h"

namespace vellomar::graphics {

using mirova::utils::CColor;

TextureAttr::~TextureAttr() {
  if (ownsImage != 0) delete image;
}

MaterialAttrCache::MaterialAttrCache(const Options* options) {
  if (options != nullptr) {
    imageOption_ = options->imageOption;
    keepImages_ = options->keepImages;
  }
}

// The flush calls the listener and the drawing helper if they are set, so both must outlive the
// cache or be reset to null beforehand.
MaterialAttrCache::~MaterialAttrCache() {
  ReleaseAll();
  FlushPending();
}

// Records already built are left alone and keep the values of the options they were built under
// until something releases them.
void MaterialAttrCache::AttachModel(CVellomarModel* model) {
  model_ = model;
  options_ = model != nullptr ? model->GetRenderingOptions() : nullptr;
}

double MaterialAttrCache::GetModelAlphaFactor() const {
  if (options_ == nullptr || !options_->GetModelTransparency()) return 1.0;
  return options_->GetTransparencySort() == 2 ? options_->GetXrayOpacity() : 0.5;
}

MaterialAttr* MaterialAttrCache::Get(CMaterial* material) {
  if (material == nullptr) return nullptr;
  // The key is the material's address, so RemoveMaterial has to run before a material is freed;
  // otherwise a new one at the same address would find the old record.
  if (auto found = records_.find(material); found != records_.end()) return found->second;
  auto record = std::make_unique<MaterialAttr>();
  BuildRecord(material, record.get());
  MaterialAttr* stored = records_.emplace(material, record.release()).first->second;
  // Told only after the record is stored, so a lookup from inside the callback finds it. The
  // texture notice from MakeTexture comes earlier, before the record can be looked up.
  if (listener_ != nullptr) listener_->OnMaterialAttrCreated(stored);
  return stored;
}

MaterialAttr* MaterialAttrCache::GetDefault(int index) {
  if (index != 0 && index != 1) return nullptr;
  if (defaults_[index] != nullptr) return defaults_[index];
  auto record = std::make_unique<MaterialAttr>();
  if (options_ != nullptr) {
    // Mode 1 paints both sides in the background colour; the separate front and back colours apply
    // in the other modes.
    CColor color = options_->GetRenderMode() == 1
                       ? options_->GetBackgroundColor()
                       : (index == 1 ? options_->GetFaceFrontColor() : options_->GetFaceBackColor());
    if (options_->GetModelTransparency()) {
      color.SetAlpha(GetModelAlphaFactor());
      record->blended = 1;
      record->writesDepth = 0;
    }
    record->color = color;
  }
  defaults_[index] = record.release();
  if (listener_ != nullptr) listener_->OnMaterialAttrCreated(defaults_[index]);
  return defaults_[index];
}

void MaterialAttrCache::BuildRecord(CMaterial* material, MaterialAttr* record) {
  // Without options the record keeps its field defaults, and Get stores it all the same.
  if (options_ == nullptr || material == nullptr || record == nullptr) return;
  record->name = material->GetName();
  CColor color = material->GetDisplayColor();

  const double factor = GetModelAlphaFactor();
  double alpha = 1.0;
  if (options_->GetMaterialTransparency() && material->GetUseTransparency()) alpha = 1.0 - material->GetTransparency();
  // The two transparencies multiply. A material transparency of 0.25 gives 0.75, and a model
  // factor of 0.5 brings that down to 0.375.
  color.SetAlpha(alpha * factor);

  // Materials carry no flag of their own that forces texturing, so the face
  // style decides.
  const int32_t mode = options_->GetRenderMode();
  const bool textured = material->HasTextureImage() && mode != 0 && mode != 1 && mode != 5 && options_->GetTexture();
  if (!textured && mode == 1) {
    // Only the colour is swapped for the background; the alpha worked out above is carried over.
    const int keptAlpha = color.GetAlpha();
    color = options_->GetBackgroundColor();
    color.SetAlpha(keptAlpha);
  }

  // Model transparency is tested first because it turns depth writing off even for opaque
  // materials. Under material transparency alone, a blended material still writes depth if it
  // reports itself opaque.
  if (options_->GetModelTransparency()) {
    record->blended = 1;
    record->writesDepth = 0;
  } else if (options_->GetMaterialTransparency() && material->IsTransparent()) {
    record->blended = 1;
    record->writesDepth = material->IsOpaque() ? 1 : 0;
  }
  record->fullyTransparent = material->IsFullyTransparent() ? 1 : 0;
  record->color = color;

  if (textured) {
    int32_t textureAlpha = options_->GetMaterialTransparency() ? material->GetTexture()->GetAlpha() : 255;
    // Texture alpha runs from 0 to 255 and is cut down to a whole number: 255 at a factor of 0.5
    // becomes 127.
    if (options_->GetModelTransparency()) textureAlpha = static_cast<int32_t>(textureAlpha * factor);
    MakeTexture(material, record, textureAlpha);
  }
}

void MaterialAttrCache::MakeTexture(CMaterial* material, MaterialAttr* record, int32_t alpha) {
  CTexture* source = material->GetTexture();
  bool owned = false;
  mirova::imageutils::ImageRep* image = source->GetRenderImage(alpha, true, imageOption_ != 0, owned);
  // With no image the record stays untextured and its plain colour remains in use.
  if (image == nullptr) return;
  record->hasTexture = 1;
  record->texture = std::make_unique<TextureAttr>();
  TextureAttr* texture = record->texture.get();
  if (drawingHelper_ != nullptr) {
    const bool mipmaps = model_ != nullptr && model_->GetMipmapping();
    // The helper may return a negative number; its sign is dropped before the value is stored as
    // an unsigned texture name.
    texture->glTexture = static_cast<unsigned int>(std::abs(drawingHelper_->CreateTexture(image, mipmaps, true, true)));
  }
  // The upload above must come first, since an image made for this call may be deleted here. If it
  // is not kept, the listener sees a null image.
  if (owned) {
    if (keepImages_ != 0) {
      texture->image = image;
      texture->ownsImage = 1;
    } else {
      delete image;
    }
  } else {
    // A borrowed image is noted whatever keepImages_ says; ownsImage stays 0, so the destructor
    // leaves it to its owner.
    texture->image = image;
  }
  if (listener_ != nullptr) listener_->OnTextureAttrCreated(texture);
  texture->width = source->GetXScale();
  texture->height = source->GetYScale();
}

// The queue owns what it is given and deletes each entry, so a record must be queued once only and
// taken out of the map or default slot by the caller.
void MaterialAttrCache::QueueRelease(MaterialAttr* record) {
  if (record != nullptr) pendingRelease_.push_back(record);
}

void MaterialAttrCache::RemoveMaterial(CMaterial* material) {
  auto found = records_.find(material);
  // Null is never stored as a key, so a null material ends here; OnLayerChange relies on that for
  // tags without a material.
  if (found == records_.end()) return;
  QueueRelease(found->second);
  records_.erase(found);
}

void MaterialAttrCache::ReleaseAll() {
  for (auto& [material, record] : records_) QueueRelease(record);
  records_.clear();
  ReleaseDefaults();
}

void MaterialAttrCache::ReleaseDefaults() {
  // Taken by reference so that the slot itself is nulled and the next GetDefault builds a new
  // record.
  for (MaterialAttr*& record : defaults_) {
    QueueRelease(record);
    record = nullptr;
  }
}

void MaterialAttrCache::FlushPending() {
  // Listeners may look at the cache while told, so the queue is taken first.
  std::vector<MaterialAttr*> pending;
  pending.swap(pendingRelease_);
  // Records that a listener releases during this loop land in the emptied queue and wait for the
  // next flush.
  for (MaterialAttr* record : pending) {
    if (record->texture != nullptr) {
      if (record->texture->glTexture != 0 && drawingHelper_ != nullptr)
        drawingHelper_->DeleteTexture(static_cast<int>(record->texture->glTexture));
      // The listener hears of the texture while its attributes still exist, and of the record only
      // afterwards.
      if (listener_ != nullptr) listener_->OnTextureAttrReleased(record->texture.get());
      record->texture.reset();
    }
    if (listener_ != nullptr) listener_->OnMaterialAttrReleased(record);
    delete record;
  }
}

// Pointers handed out earlier die here, whereas after ReleaseAll alone they stay valid until the
// next flush.
void MaterialAttrCache::Clear() {
  ReleaseAll();
  FlushPending();
}

void MaterialAttrCache::OnRenderingOptionsChange(const RenderingOptionsChange& notice) {
  switch (notice.code) {
    case RenderingChange::kRenderMode:
    case RenderingChange::kTexture:
    case RenderingChange::kTransparencySort:
    case RenderingChange::kModelTransparency:
    case RenderingChange::kMaterialTransparency:
    case RenderingChange::kXrayOpacity:
      ReleaseAll();
      break;
    case RenderingChange::kBackgroundColor:
      // The background colour enters records only in mode 1, so in other modes they can stay.
      if (options_ != nullptr && options_->GetRenderMode() == 1) ReleaseAll();
      break;
    case RenderingChange::kFaceColor:
      // Face colours are used by the two default records alone; those of materials are kept.
      ReleaseDefaults();
      break;
    default:
      break;
  }
}

void MaterialAttrCache::OnMaterialChange(const MaterialNotificationPayload& notice) {
  // Codes 1, 2 and 4 get through. The type check after it guards the cast to CMaterial.
  if (notice.code < 1 || notice.code > 4 || notice.code == 3) return;
  if (notice.material == nullptr || notice.material->GetType() != EntityType::kMaterial) return;
  RemoveMaterial(static_cast<CMaterial*>(notice.material));
}

void MaterialAttrCache::OnLayerChange(const LayerChangedPayload& notice) {
  if (notice.code == 1 && notice.layer != nullptr) RemoveMaterial(notice.layer->GetMaterial());
}

}  // namespace vellomar::graphics
