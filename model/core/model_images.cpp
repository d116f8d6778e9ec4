// The bitmaps a model holds: finding and sharing equal ones, matched photos
// and the drawing caches kept for them.
#include <cmath>
#include <cstdio>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "common/serialization/dib.h"
#include "common/utils/file_utils.h"
#include "common/utils/path_utils.h"
#include "model/components/background_image.h"
#include "model/components/component.h"
#include "model/components/layer.h"
#include "model/components/material.h"
#include "model/components/material_manager.h"
#include "model/components/texture.h"
#include "model/core/layer_manager.h"
#include "model/core/pid_manager.h"
#include "model/core/undo_recording.h"
#include "model/core/vellomar_model.h"
#include "model/scenes/camera.h"
#include "model/scenes/page_list.h"
#include "model/styles/style.h"
#include "model/styles/style_manager.h"
#include "model/scenes/rendering_options.h"
#include "model/styles/watermark.h"
#include "model/styles/watermark_list.h"
#include "model/styles/watermark_manager.h"

using mirova::utils::mirova_ustring;

namespace {

// Accepts null because ImageMaterials may list null entries; callers need only test the texture.
CTexture* ModelImagesTextureOf(const CMaterial* material) { return material != nullptr ? material->GetTexture() : nullptr; }

// Every bitmap-carrying material: the root component's, then the tags'.
std::vector<CMaterial*> ImageMaterials(const CComponent* root) {
  // The list may hold nulls: a missing tag is pushed as null, and so is whatever GetAt or
  // GetMaterial returns.
  std::vector<CMaterial*> materials;
  if (root == nullptr) return materials;
  if (const CMaterialManager* manager = root->GetMaterialManager())
    for (int index = 0; index < manager->Count(); ++index) materials.push_back(manager->GetAt(index));
  if (const CLayerManager* layers = root->GetLayerManager())
    for (int index = 0; index < layers->Count(); ++index) {
      const auto* layer = static_cast<const CLayer*>(layers->GetAt(static_cast<unsigned>(index)));
      materials.push_back(layer != nullptr ? layer->GetMaterial() : nullptr);
    }
  return materials;
}

// A photo set on several pages appears once for each of them, so a caller that must handle it once
// has to remove the repeats itself.
std::vector<CBackgroundImage*> ScenePhotos(const CPageList* pages) {
  std::vector<CBackgroundImage*> photos;
  for (int index = 0; pages != nullptr && index < pages->Count(); ++index) {
    const CViewPage* page = pages->GetPage(index);
    if (page != nullptr && page->GetBackgroundImage() != nullptr) photos.push_back(page->GetBackgroundImage());
  }
  return photos;
}

// The settings a matched photo is seen with; each setter posts its change.
void ShowPhotoMatchSettings(CRenderingOptions& options) {
  options.SetDisplayDesignAxes(true);
  options.SetDrawGround(false);
  options.SetDrawHorizon(false);
  options.SetDisplayFog(false);
}

// The watermarks of each listed style, in the manager's order, then those of
// the active style when asked.
std::vector<CWatermark*> StyleWatermarks(const CQdxStyleManager* styles, bool withActive) {
  // With withActive set, a watermark held by both the active style and a listed one comes twice;
  // ShareIdenticalImages puts the result in a set for that reason.
  std::vector<CWatermark*> watermarks;
  if (styles == nullptr) return watermarks;
  auto addFrom = [&watermarks](const CQdxStyle* style) {
    const CWatermarkList* list = style != nullptr ? style->GetStyle().GetWatermarkList() : nullptr;
    for (int index = 0; list != nullptr && index < list->GetCount(); ++index)
      if (CWatermark* watermark = list->GetAt(index)) watermarks.push_back(watermark);
  };
  for (const CQdxStyle* style : styles->GetStyles()) addFrom(style);
  if (withActive) addFrom(styles->GetActiveStyle());
  return watermarks;
}

}  // namespace

// Searches in a fixed order and returns the first match: textures, the model's background image,
// scene photos, the watermark manager, then the listed styles without the active one. The result
// still belongs to its holder, and no reference is added for the caller.
CDib* CVellomarModel::FindImageDib(const CDib* dib) const {
  if (dib == nullptr) return nullptr;
  // The pointer test comes first, so a bitmap the model already holds matches itself without its
  // pixels being compared.
  auto matches = [dib](CDib* held) { return held != nullptr && (held == dib || held->IsSameImage(dib)); };
  for (CMaterial* material : ImageMaterials(rootComponent_)) {
    const CTexture* texture = ModelImagesTextureOf(material);
    if (texture != nullptr && matches(texture->GetDib())) return texture->GetDib();
  }
  if (backgroundImage_ != nullptr && matches(backgroundImage_->GetDib())) return backgroundImage_->GetDib();
  for (const CBackgroundImage* photo : ScenePhotos(pageList_))
    if (matches(photo->GetDib())) return photo->GetDib();
  for (int index = 0; watermarkManager_ != nullptr && index < watermarkManager_->GetCount(); ++index) {
    const CWatermark* watermark = watermarkManager_->GetAt(index);
    if (watermark != nullptr && matches(watermark->GetImage())) return watermark->GetImage();
  }
  for (const CWatermark* watermark : StyleWatermarks(styleManager_, false))
    if (matches(watermark->GetImage())) return watermark->GetImage();
  return nullptr;
}

// The result is either a bitmap the model already holds or a new one that nobody holds yet, and
// the caller cannot tell which. It must therefore not be deleted outright; RefreshPhotoMatchImages
// brackets its use with Retain and Release. An empty path or a failed read gives null.
CDib* CVellomarModel::LoadImageFile(const mirova_ustring& path, bool share) const {
  if (path.empty()) return nullptr;
  auto dib = std::make_unique<CDib>();
  if (!dib->LoadFromFile(path)) return nullptr;
  if (share) {
    CDib* found = FindImageDib(dib.get());
    // Returning here destroys the freshly read copy through the unique_ptr.
    if (found != nullptr && found != dib.get()) return found;
  }
  return dib.release();
}

// Works in two passes: it first lists each holder with its bitmap and decides the replacements,
// then applies them. No holder changes while bitmaps are still being compared, so the pointers in
// the records stay usable throughout the comparison.
void CVellomarModel::ShareIdenticalImages() {
  struct Record {
    CDib* dib;
    CTexture* texture = nullptr;
    CBackgroundImage* image = nullptr;
    CWatermark* watermark = nullptr;
    CDib* replacement = nullptr;
  };
  std::vector<Record> records;
  for (CMaterial* material : ImageMaterials(rootComponent_)) {
    CTexture* texture = ModelImagesTextureOf(material);
    if (texture == nullptr) continue;
    // Unreadable images are dropped before the record is made, so they never take part in the
    // comparison; the watermarks below are treated likewise.
    texture->ReleaseUnreadableImage();
    if (texture->GetDib() != nullptr) records.push_back({texture->GetDib(), texture});
  }
  // The set keeps a photo that is both the model's background image and a scene's, or is used by
  // several scenes, from being recorded twice. It is ordered by address, so which of two equal
  // photos keeps its bitmap is not fixed.
  std::set<CBackgroundImage*> images;
  if (backgroundImage_ != nullptr) images.insert(backgroundImage_);
  for (CBackgroundImage* photo : ScenePhotos(pageList_)) images.insert(photo);
  for (CBackgroundImage* image : images)
    if (image->GetDib() != nullptr) records.push_back({image->GetDib(), nullptr, image});
  std::set<CWatermark*> watermarks;
  for (int index = 0; watermarkManager_ != nullptr && index < watermarkManager_->GetCount(); ++index)
    if (CWatermark* watermark = watermarkManager_->GetAt(index)) watermarks.insert(watermark);
  for (CWatermark* watermark : StyleWatermarks(styleManager_, true)) watermarks.insert(watermark);
  for (CWatermark* watermark : watermarks) {
    watermark->DropInvalidImage();
    if (watermark->GetImage() != nullptr) records.push_back({watermark->GetImage(), nullptr, nullptr, watermark});
  }

  // The earliest holder of an image supplies the bitmap for the later ones, so textures win over
  // photos and photos over watermarks. With bitmaps P, Q, P and R, where R equals P, the third
  // record is marked with its own P and the fourth is given P, while Q stays alone.
  for (size_t i = 0; i < records.size(); ++i)
    for (size_t j = i + 1; j < records.size(); ++j) {
      // A record settled by an earlier match is left alone, so replacements lead straight to the
      // first holder and form no chains.
      if (records[j].replacement != nullptr) continue;
      if (records[j].dib == records[i].dib)
        records[j].replacement = records[j].dib;
      else if (records[j].dib->IsSameImage(records[i].dib))
        records[j].replacement = records[i].dib;
    }
  for (const Record& record : records) {
    // A replacement equal to the record's own bitmap only marks it as settled; there is nothing to
    // set.
    if (record.replacement == nullptr || record.replacement == record.dib) continue;
    if (record.texture != nullptr) record.texture->SetDib(record.replacement);
    if (record.image != nullptr) {
      // The notice goes out while the image still has its old bitmap.
      record.image->NotifyChanged(true);
      record.image->SetDib(record.replacement);
    }
    if (record.watermark != nullptr) record.watermark->SetImage(record.replacement);
  }
}

// Returns whether a photo's stored file time differed from the disk, which is not the same as
// whether a bitmap was reloaded. A missing file counts as time 0, so its disappearance is reported
// once and then stays quiet.
bool CVellomarModel::RefreshPhotoMatchImages() {
  bool changed = false;
  for (CBackgroundImage* photo : ScenePhotos(pageList_)) {
    const mirova_ustring path = photo->GetFileName();
    const bool exists = !path.empty() && mirova::utils::FileExists(path);
    const int64_t time = exists ? mirova::utils::GetFileModifiedTime(path) : 0;
    if (time != photo->GetFileTime()) {
      photo->SetFileTime(time);
      changed = true;
    }
    if (photo->GetState() != ImageReference::kPreviewOnly || !exists) continue;
    // A bitmap is read again only when there is none or the file is newer than the last load. With
    // load time 100, file time 100 is skipped, while 150 reloads and makes the load time 150.
    if (photo->GetDib() != nullptr && time <= photo->GetLoadTime()) continue;
    CDib* dib = LoadImageFile(path, true);
    // The load time stays as it was after a failed read, so the next refresh tries again.
    if (dib == nullptr) continue;
    dib->Retain();  // a bitmap no one holds yet goes with the release below
    photo->NotifyChanged(true);
    photo->SetDib(dib);
    dib->Release();
    // Reloaded once per change of the file, not on every refresh.
    photo->SetLoadTime(time);
  }
  return changed;
}

void CVellomarModel::SetBackgroundImage(CBackgroundImage* image) {
  // The new reference is taken before the old one is dropped. Setting the image already held thus
  // goes from one reference to two and back, never through zero.
  if (image != nullptr) image->AddReference();
  CBackgroundImage* old = std::exchange(backgroundImage_, image);
  if (old != nullptr) old->DropReference();
}

void CVellomarModel::ReleaseDrawingCaches(mirova::gl::IDrawingHelper* helper) {
  if (rootComponent_ == nullptr || rootComponent_->GetMaterialManager() == nullptr) return;
  rootComponent_->ReleaseDrawingCache(helper);
  if (watermarkManager_ != nullptr) watermarkManager_->ReleaseDrawingCaches(helper);
  if (backgroundImage_ != nullptr) backgroundImage_->ReleaseGLImage(helper);
  for (CBackgroundImage* photo : ScenePhotos(pageList_)) photo->ReleaseGLImage(helper);
  if (styleManager_ != nullptr) styleManager_->ReleaseDrawingCache(helper);
}

CViewPage* CVellomarModel::AddPhotoMatchScene(const mirova_ustring& path, const PhotoCamera* camera,
                                              const mirova_ustring& name) {
  // Mode -1 takes the model's photoImageMode; the zero offsets and focal value leave the principal
  // point unset and the field of view to the camera argument, if there is one.
  return AddPhotoMatchScene(path, camera, name, -1, 0.0, 0.0, 0.0, 1, 0.0, 1);
}

CViewPage* CVellomarModel::AddPhotoMatchScene(const mirova_ustring& path, const PhotoCamera* camera,
                                              const mirova_ustring& name, int32_t mode, double u, double v,
                                              double f, int32_t scaleKind, double w, int32_t kind) {
  // Covers the whole method, so neither the new scene nor the changed rendering options are
  // recorded for undo.
  UndoRecordingSuspender suspend;
  if (path.empty() || !mirova::utils::FileExists(path)) return nullptr;
  CDib* dib = LoadImageFile(path, true);
  // The failing returns come before any image or page is created, so a failed call leaves the
  // scene list and the rendering options untouched.
  if (dib == nullptr) return nullptr;

  auto* image = new CBackgroundImage;
  if (pidManager_ != nullptr) pidManager_->AssignPersistentId(image);
  image->SetImage(path, dib, mode == -1 ? photoImageMode : mode);
  image->SetSource(kind);
  const int64_t fileTime = mirova::utils::FileExists(path) ? mirova::utils::GetFileModifiedTime(path) : 0;

  const double width = dib->GetWidth();
  const double height = dib->GetHeight();
  // Brings u, v and f to fractions of the image width. Kind 0 divides by the width: in a 4000 by
  // 3000 image a u of 40 becomes 0.01. Kind 2 starts from fractions of the height: 0.02 becomes
  // 0.02 * 3000 / 4000 = 0.015. Other kinds are taken as they are.
  if (scaleKind == 0 && width > 0) {
    u /= width;
    v /= width;
    f /= width;
  } else if (scaleKind == 2 && width > 0) {
    u *= height / width;
    v *= height / width;
    f *= height / width;
  }
  if (u != 0 || v != 0) image->SetPrincipalPointDelta(u, v);
  double derivedFieldOfView = 0.0;
  // The angle in degrees, worked out after f was scaled to the image width. With v at 0 and f at 1
  // it is 2 * atan(0.5), about 53.13 degrees.
  if (f != 0) derivedFieldOfView = 2.0 * std::atan2((2.0 * std::fabs(v) + 1.0) * 0.5, f) * 57.29577951308232;
  image->SetRadialDistortionK1(w);
  // Both times start equal, so the next refresh neither reports the photo as changed nor reads it
  // again unless the file becomes newer.
  image->SetFileTime(fileTime);
  image->SetLoadTime(fileTime);
  image->SetVisible(true);

  mirova_ustring sceneName = name.empty() ? mirova::utils::GetFileName(path, true) : name;
  if (pageList_->FindPageByName(sceneName) != nullptr) {
    const mirova_ustring base = sceneName;
    // Each try starts from the untouched base, so suffixes do not pile up: with Front and Front#2
    // taken, the scene becomes Front#3.
    for (int number = 2; pageList_->FindPageByName(sceneName) != nullptr; ++number) {
      char suffix[16];
      std::snprintf(suffix, sizeof suffix, "#%d", number);
      sceneName = base + mirova_ustring(suffix);
    }
  }
  const int32_t flags = kind == 1 ? 33 : 9;
  auto* page = new CViewPage(sceneName, mirova_ustring(), flags);
  page->UpdateFromModel(this, nullptr, nullptr, flags, true);
  page->SetUseSceneThumbnail(false);
  page->SetBackgroundImage(image);
  page->SetWatermarkTransitionOff(true);
  // These are the model's own rendering options, so the change applies to the open model and not
  // just to the new page.
  ShowPhotoMatchSettings(*renderingOptions_);

  CCamera& view = page->GetCamera();
  if (camera != nullptr) {
    view.SetLookAt(camera->eye, camera->target, camera->up);
    view.FOV = camera->fieldOfView;
  }
  // A focal value takes precedence over the field of view the camera brought.
  if (f != 0) view.FOV = derivedFieldOfView;
  view.AspectRatio = image->GetFramedAspect();
  view.SetPerspective(true);
  view.SetImagePanZoom(true, 1.0, 0.0, 0.0);

  pageList_->InsertPage(page, -1);
  pageList_->SetSelectedPage(page);
  return page;
}
