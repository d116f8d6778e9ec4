// The scenes' object-archive form.
#include <algorithm>
#include <memory>
#include <vector>

#include "common/serialization/archive.h"
#include "common/serialization/file_generation.h"
#include "common/serialization/version_map.h"
#include "common/utils/feature_switches.h"
#include "common/utils/image/image_rep.h"
#include "common/utils/mfc/exceptions.h"
#include "model/components/background_image.h"
#include "model/components/design_cs.h"
#include "model/components/layer.h"
#include "model/components/layer_group.h"
#include "model/core/active_model.h"
#include "model/core/drawing_element.h"
#include "model/core/entity_type.h"
#include "model/core/vellomar_model.h"
#include "model/scenes/rendering_options.h"
#include "model/scenes/shadow_info.h"
#include "model/scenes/view_page.h"
#include "model/styles/section_plane.h"
#include "model/styles/style_archive.h"
#include "model/styles/style_manager.h"

using mirova::mfc::CArchive;
using mirova::mfc::CArchiveException;

namespace {

// The count is signed in the file. A negative one is refused here, before a loop can start on it,
// and a zero gives an empty list because the callers' loops do not run.
int32_t ReadListCount(CArchive& archive) {
  int32_t count = 0;
  archive >> count;
  if (count < 0) archive.ThrowException(CArchiveException::badIndex);
  return count;
}

// The count includes null entries, since each entry gets one WriteObject call. The two have to
// agree, or the reader would lose its place in the stream.
template <class T>
void WriteList(CArchive& archive, const std::vector<T*>& list) {
  archive << static_cast<int32_t>(list.size());
  for (const T* item : list) archive.WriteObject(item);
}

// Bit 0 of the tag's flag word: hidden in scenes by default.
bool ViewPageArchiveSceneDefaultHidden(const CLayer* tag) {
  return tag != nullptr && (tag->GetBehavior() & LayerBehavior::kFollowsHidden) != 0;
}

// Looks at the direct parent alone. A null element or one without a parent counts as outside, and
// so stays in the lists written for older generations.
bool InsideDefinition(const CDrawingElement* element) {
  const CEntity* parent = element != nullptr ? element->GetParent() : nullptr;
  return parent != nullptr && parent->GetType() == EntityType::kComponentDefinition;
}

// The reading side branches on this class version, the writing side on GetSaveFileVersion. The
// scales differ: the tag folders are written from generation 21 on and read from class version 15
// on.
uint32_t ViewPageVersion() { return GetClassVersion(&CViewPage::classCViewPage); }

}  // namespace

void CVellomarPage::Serialize(CArchive& archive) {
  CEntity::Serialize(archive);
  if (archive.IsStoring())
    archive << name_ << description_;
  else
    archive >> name_ >> description_;
}

void CViewPage::Serialize(CArchive& archive) {
  CVellomarPage::Serialize(archive);
  if (archive.IsStoring())
    StoreBody(archive);
  else
    LoadBody(archive);
}

// With 0x10 alone the flags become 0x190. With 0x180 but no 0x10 they become 0, and 0x90 stays as
// it is because one kind is already named.
void CViewPage::SyncHiddenSubflags() {
  const int32_t kinds = PAGE_USE_HIDDEN_GEOMETRY | PAGE_USE_HIDDEN_OBJECTS;
  if ((flags_ & PAGE_USE_HIDDEN) == 0)
    flags_ &= ~kinds;
  else if ((flags_ & kinds) == 0)
    flags_ |= kinds;
}

void CViewPage::StoreBody(CArchive& archive) {
  const int32_t c = GetSaveFileVersion();
  // The reader learns from these bits which blocks follow, so a bit without its object is cleared
  // before the flags are written. The blocks below rely on this when they use the pointers without
  // a test. The cleared bits stay cleared in the scene after the save.
  if (renderingOptions_ == nullptr) flags_ &= ~PAGE_USE_RENDERING_OPTIONS;
  if (shadowInfo_ == nullptr) flags_ &= ~PAGE_USE_SHADOWINFO;
  if (designCS_ == nullptr) flags_ &= ~PAGE_USE_DESIGNCS;
  archive << flags_;
  if (Uses(PAGE_USE_CAMERA)) {
    if (IsVersionAtLeast4(c))
      archive.WriteObject(&camera_);
    else if (c == 3000)
      camera_.Serialize(archive);
  }
  if (Uses(PAGE_USE_RENDERING_OPTIONS)) {
    // The settings carry a shadow switch of their own, which is brought in line before they are
    // written. The flag test comes first and keeps a null shadowInfo_ from being used.
    renderingOptions_->SetDisplayShadows(Uses(PAGE_USE_SHADOWINFO) && shadowInfo_->GetDisplayShadows());
    renderingOptions_->Serialize(archive);
    if (IsVersionAtLeast6(c)) archive.WriteObject(style_);
  }
  if (Uses(PAGE_USE_SHADOWINFO)) {
    shadowInfo_->Serialize(archive);
    archive << static_cast<uint8_t>(shadowInfo_->GetDisplayShadows() ? 1 : 0);
  }
  if (Uses(PAGE_USE_DESIGNCS)) {
    designCS_->Serialize(archive);
    // The switch for showing the axes belongs to the rendering options, not to the axes. A scene
    // without options of its own writes the active model's switch, and 0 when there is no model
    // either.
    const CRenderingOptions* options = renderingOptions_;
    if (options == nullptr && g_activeModel != nullptr) options = g_activeModel->GetRenderingOptions();
    archive << static_cast<uint8_t>(options != nullptr && options->GetDisplayDesignAxes() ? 1 : 0);
  }
  if (Uses(PAGE_USE_HIDDEN)) {
    // A filtered copy, so that saving for an older generation leaves the scene's own list whole
    // and the count written matches the elements that follow.
    std::vector<CDrawingElement*> hidden;
    for (CDrawingElement* element : hiddenElements_)
      if (IsVersionAtLeast20(c) || !InsideDefinition(element)) hidden.push_back(element);
    // Ordering by persistent id makes the written order independent of the order in memory. Null
    // entries sort as id 0.
    if (FeatureSwitches::IsEnabled("VFFRoundTripTest"))
      std::stable_sort(hidden.begin(), hidden.end(), [](const CDrawingElement* a, const CDrawingElement* b) {
        return (a != nullptr ? a->GetPersistentId() : 0) < (b != nullptr ? b->GetPersistentId() : 0);
      });
    WriteList(archive, hidden);
  }
  if (Uses(PAGE_USE_LAYER_VISIBILITY)) {
    if (IsVersionAtLeast4(c)) {
      WriteList(archive, layers_);
      if (IsVersionAtLeast21(c)) WriteList(archive, layerGroups_);
    } else if (c == 3000) {
      // Generation 3000 gets just the tags that are hidden in scenes by default, not the scene's
      // whole list.
      std::vector<CLayer*> hiddenByDefault;
      std::copy_if(layers_.begin(), layers_.end(), std::back_inserter(hiddenByDefault), ViewPageArchiveSceneDefaultHidden);
      WriteList(archive, hiddenByDefault);
    }
  }
  if (Uses(PAGE_USE_SECTION_PLANES)) WriteList(archive, sectionPlanes_);
  archive << static_cast<uint8_t>(showInSlideshow_ ? 1 : 0);
  // This byte stands between the slideshow switch and the times, the place where ReadBody takes
  // the watermark switch for class versions 6 to 10.
  if (c == 3000 || c == 4000 || c == 5000) archive << uint8_t{1};
  if (IsVersionAtLeast4(c)) archive << transitionTime_ << delayTime_;
  if (IsVersionAtLeast6(c)) archive.WriteObject(backgroundImage_);
  if (IsVersionAtLeast8(c)) {
    archive << static_cast<uint8_t>(useSceneThumbnail_ ? 1 : 0);
    // The presence byte tells the reader whether image data follows.
    archive << static_cast<uint8_t>(sceneThumbnail_ != nullptr ? 1 : 0);
    if (sceneThumbnail_ != nullptr) mirova::SerializeImage(archive, sceneThumbnail_);
  }
}

void CViewPage::LoadBody(CArchive& archive) {
  // Objects first met here have no other owner until a later record claims
  // them; when the read fails none will.
  std::vector<mirova::mfc::CObject*> fresh;
  try {
    ReadBody(archive, fresh);
  } catch (...) {
    // Each object is taken out of the scene's fields before the archive gets it for deletion, so
    // the scene is not left pointing at it. The exception then goes on to the caller.
    for (mirova::mfc::CObject* object : fresh) {
      if (object == style_) style_ = nullptr;
      std::erase(hiddenElements_, object);
      std::erase(layers_, object);
      std::erase(layerGroups_, object);
      std::erase(sectionPlanes_, object);
      archive.DeleteOnClose(object);
    }
    throw;
  }
}

void CViewPage::ReadBody(CArchive& archive, std::vector<mirova::mfc::CObject*>& fresh) {
  // Has to be called before the next read, because LastReadWasReference speaks of the latest one.
  // A reference means the object was met earlier in the archive, so it is not listed as fresh.
  const auto note = [&](mirova::mfc::CObject* object) {
    if (object != nullptr && !archive.LastReadWasReference()) fresh.push_back(object);
    return object;
  };
  const uint32_t v = ViewPageVersion();
  archive >> flags_;
  if (Uses(PAGE_USE_CAMERA)) camera_.ReadFromArchive(archive, v < 7);
  if (Uses(PAGE_USE_RENDERING_OPTIONS)) {
    if (renderingOptions_ == nullptr) renderingOptions_ = new CRenderingOptions;
    renderingOptions_->Serialize(archive);
    if (v >= 10) style_ = static_cast<CQdxStyle*>(note(archive.ReadObject(&CQdxStyle::classCQdxStyle)));
  }
  if (Uses(PAGE_USE_SHADOWINFO)) {
    if (shadowInfo_ == nullptr) shadowInfo_ = new CShadowInfo;
    shadowInfo_->Serialize(archive);
    if (v >= 2) {
      uint8_t display = 0;
      archive >> display;
      shadowInfo_->SetDisplayShadowsQuiet(display != 0);
    }
  }
  if (Uses(PAGE_USE_DESIGNCS)) {
    if (designCS_ == nullptr) designCS_ = new CDesignCS;
    designCS_->Serialize(archive);
    SetParent(designCS_, this);
    // The byte is read even when there are no rendering options to take it, which keeps the stream
    // in step.
    uint8_t display = 0;
    archive >> display;
    if (renderingOptions_ != nullptr) renderingOptions_->SetDisplayDesignAxes(display != 0);
  }
  // This changes the two sub-flags alone, so the test of the hidden flag below still sees the bit
  // as stored.
  SyncHiddenSubflags();
  hiddenElements_.clear();
  if (Uses(PAGE_USE_HIDDEN)) {
    for (int32_t count = ReadListCount(archive); count > 0; --count)
      if (auto* element =
              static_cast<CDrawingElement*>(note(archive.ReadObject(&CDrawingElement::classCDrawingElement))))
        InsertHidden(element);
  }
  layers_.clear();
  if (v >= 1 && Uses(PAGE_USE_LAYER_VISIBILITY)) {
    for (int32_t count = ReadListCount(archive); count > 0; --count) {
      CLayer* tag = nullptr;
      archive >> tag;
      note(tag);
      if (tag != nullptr) layers_.push_back(tag);
    }
  }
  if (v >= 15) {
    layerGroups_.clear();
    if (Uses(PAGE_USE_LAYER_VISIBILITY)) {
      for (int32_t count = ReadListCount(archive); count > 0; --count) {
        CLayerGroup* folder = nullptr;
        archive >> folder;
        note(folder);
        if (folder != nullptr) layerGroups_.push_back(folder);
      }
    }
  }
  sectionPlanes_.clear();
  if (Uses(PAGE_USE_SECTION_PLANES) && v >= 4) {
    // Version 4 holds a single plane without a count in front; from version 5 on a count comes
    // first.
    const int32_t count = v == 4 ? 1 : ReadListCount(archive);
    for (int32_t index = 0; index < count; ++index) {
      // A whole object of another class is skipped; any other failure leaves
      // the stream at an unknown place and so ends the read.
      mirova::mfc::CObject* object = archive.ReadObject(nullptr);
      auto* plane = mirova::mfc::DynamicDowncast<CSectionPlane>(object);
      if (object != nullptr && plane == nullptr) {
        if (!archive.LastReadWasReference()) archive.DeleteOnClose(object);
        continue;
      }
      if (plane == nullptr) continue;
      // Version 4 planes are taken even without a parent. In later versions a plane without one is
      // left out, and it is handed over for deletion just when this read created it.
      if (v == 4 || plane->GetParent() != nullptr) {
        sectionPlanes_.push_back(static_cast<CSectionPlane*>(note(plane)));
      } else if (!archive.LastReadWasReference()) {
        // A plane that no component holds is of no use to the scene.
        archive.DeleteOnClose(plane);
      }
    }
  }
  if (v >= 3) archive >> showInSlideshow_;
  if (v >= 6 && v <= 10) {
    uint8_t display = 0;
    archive >> display;
    if (renderingOptions_ != nullptr) renderingOptions_->SetDisplayWatermarks(display != 0);
  }
  // Negative times stand for the scene options' defaults. Files below version 8 keep both at -1,
  // and version 8 brings the transition time but not the delay.
  transitionTime_ = -1.0;
  delayTime_ = -1.0;
  if (v >= 8) archive >> transitionTime_;
  if (v >= 9) archive >> delayTime_;
  if (v >= 10) {
    CBackgroundImage* image = nullptr;
    archive >> image;
    // The photo acts on the camera, so this has to come after the camera has been read.
    SetBackgroundImage(image);
    if (image != nullptr) image->ApplyToCamera(camera_);
  }
  if (v >= 12) {
    archive >> useSceneThumbnail_;
    delete std::exchange(sceneThumbnail_, nullptr);
    uint8_t present = 0;
    archive >> present;
    if (present != 0) {
      // The unique_ptr frees the image when reading it throws or when it turns out invalid; in
      // both cases the scene is left without a thumbnail.
      auto image = std::make_unique<mirova::imageutils::ImageRep>();
      mirova::SerializeImage(archive, image.get());
      if (image->IsValid()) sceneThumbnail_ = image.release();
    }
  } else if (backgroundImage_ != nullptr) {
    // Reached below version 12, where no thumbnail is stored. Versions 10 and 11 can bring a
    // photo, and such a scene does not use a thumbnail.
    useSceneThumbnail_ = false;
  }
}

CArchive& operator>>(CArchive& archive, CViewPage*& page) {
  page = static_cast<CViewPage*>(archive.ReadObject(&CViewPage::classCViewPage));
  return archive;
}

bool ViewPageClassVersionBelow13() { return ViewPageVersion() < 13; }
