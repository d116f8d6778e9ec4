// The scenes of the model body: what each scene captures, written by its
// flags and read by what the record holds.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "common/utils/image/image_rep.h"
#include "model/components/background_image.h"
#include "model/components/design_cs.h"
#include "model/components/layer.h"
#include "model/components/layer_group.h"
#include "model/core/drawing_element.h"
#include "model/core/entity_type.h"
#include "model/file/qdx_tagged_archive_reader.h"
#include "model/file/qdx_tagged_archive_writer.h"
#include "model/file/qdx_tags.h"
#include "model/scenes/rendering_options.h"
#include "model/scenes/shadow_info.h"
#include "model/scenes/view_page.h"
#include "model/styles/section_plane.h"
#include "model/styles/style_manager.h"

namespace {

// Writes and reads the tagged record of a scene page. On writing, the page's flags decide which
// captured parts go out; on reading, the flags are just stored and the children present in the
// record decide what is set, in whatever order they come. Rendering options, shadow info and the
// design coordinate system are nested inside the record and belong to the page, while the style,
// layers, hidden elements, section planes and background image are references to entities the
// reader must already be able to find.
constexpr char16_t kSceneThumbnailsFolder[] = u"scene_thumbnails";

// Null entries are dropped, so the array can be shorter than the list. An entity without a
// persistent id stops the write, because 0 could not be resolved on reading. For entities with ids
// 9, null and 4 the array is 4, 9 when ascending and 9, 4 otherwise.
template <class T>
void WriteIds(QdxTaggedArchiveWriter& writer, uint16_t tag, const std::vector<T*>& list, bool ascending) {
  std::vector<uint64_t> ids;
  for (const T* entity : list) {
    if (entity == nullptr) continue;
    if (entity->GetPersistentId() == 0) writer.Fail("Unassigned PID when writing entity.");
    ids.push_back(entity->GetPersistentId());
  }
  // Ids are sorted rather than pointers, so the order does not depend on where the entities lie in
  // memory.
  if (ascending) std::sort(ids.begin(), ids.end());
  writer.WriteTaggedReferenceIDVector(tag, ids);
}

// A container holding the object's record, empty without one.
template <class T>
void WriteHeld(QdxTaggedArchiveWriter& writer, uint16_t tag, T* object) {
  // The container goes out even for a null object; ReadHeld turns such an empty container back
  // into null.
  writer.WriteTagBegin(tag);
  if (object != nullptr) object->WriteTagged(writer);
  writer.WriteTagEnd(tag);
}

// The one object of a container, read into a new object; null when the
// container holds none.
template <class T>
T* ReadHeld(QdxTaggedArchiveReader& reader, uint16_t tag, uint16_t recordTag) {
  // Declared outside the try so that the handler can erase a half-read object; the caller owns it
  // once it is returned.
  T* read = nullptr;
  reader.BeginTag(tag);
  try {
    uint16_t child = 0;
    while (reader.NextChild(tag, child)) {
      if (child != recordTag) continue;
      // Checked before the next allocation, which would otherwise overwrite the pointer and lose
      // the first object.
      if (read != nullptr) reader.Fail("Too many tags found inside a wrapper tag");
      read = new T;
      read->ReadTagged(reader);
    }
    reader.EndTag(tag);
  } catch (...) {
    if (read != nullptr) read->Erase();
    throw;
  }
  return read;
}

// The entities of a reference array, each of the type or refused with the
// message; with skipReleased, an entity the reader let go is passed over.
template <class T>
std::vector<T*> ReadTypedList(QdxTaggedArchiveReader& reader, uint16_t tag, int type, const char* message,
                              bool skipReleased = false) {
  std::vector<void*> listed;
  reader.ReadTaggedReferenceVector(tag, listed);
  std::vector<T*> out;
  for (void* object : listed) {
    // A cast from void* adjusts nothing, so the entries must have been stored as CEntity pointers
    // for this to be valid.
    auto* entity = static_cast<CEntity*>(object);
    if (entity == nullptr && skipReleased) continue;
    // A null entity ends up as a null typed pointer here, so without skipReleased an unresolved id
    // is refused just like an entity of the wrong type.
    T* typed = entity != nullptr && entity->GetType() == type ? dynamic_cast<T*>(entity) : nullptr;
    if (typed == nullptr) reader.Fail(message);
    out.push_back(typed);
  }
  return out;
}

}  // namespace

// Forms a container of its own inside the derived page's record; CViewPage::WriteTagged puts it
// first.
void CVellomarPage::WriteTaggedBase(QdxTaggedArchiveWriter& writer) {
  writer.WriteTagBegin(QdxTag::VellomarPage);
  WriteTaggedEntity(writer, true);
  writer.WriteTaggedUString(QdxTag::VellomarPageName, name_);
  writer.WriteTaggedUString(QdxTag::VellomarPageDescription, description_);
  writer.WriteTagEnd(QdxTag::VellomarPage);
}

// Called when the derived page's loop meets this container. A name or description missing from the
// record leaves the member as it was.
void CVellomarPage::ReadTaggedBase(QdxTaggedArchiveReader& reader) {
  reader.BeginTag(QdxTag::VellomarPage);
  uint16_t child = 0;
  while (reader.NextChild(QdxTag::VellomarPage, child)) {
    switch (child) {
      case QdxTag::Entity: ReadTaggedEntity(reader, true); break;
      case QdxTag::VellomarPageName: name_ = reader.ReadTaggedUString(child); break;
      case QdxTag::VellomarPageDescription: description_ = reader.ReadTaggedUString(child); break;
      default: break;
    }
  }
  reader.EndTag(QdxTag::VellomarPage);
}

// Parts under a Uses check are left out entirely when their flag is off. The style, slideshow
// settings, tab text, times and background image are written whatever the flags say.
void CViewPage::WriteTagged(QdxTaggedArchiveWriter& writer) {
  writer.WriteTagBegin(QdxTag::ViewPage);
  WriteTaggedBase(writer);
  // The signed flags travel as the same 32 bits: -1 is written as 4294967295 and cast back to -1
  // on reading.
  writer.WriteTaggedUInt32(QdxTag::ViewPageFlags, static_cast<uint32_t>(flags_));
  if (Uses(PAGE_USE_CAMERA)) {
    writer.WriteTagBegin(QdxTag::ViewPageCamera);
    camera_.WriteTagged(writer);
    writer.WriteTagEnd(QdxTag::ViewPageCamera);
  }
  if (Uses(PAGE_USE_HIDDEN)) WriteIds(writer, QdxTag::ViewPageHiddenElementPIDRefs, hiddenElements_, true);
  writer.WriteTaggedEntityReference(QdxTag::ViewPageStylePIDRef, style_);
  if (Uses(PAGE_USE_RENDERING_OPTIONS)) WriteHeld(writer, QdxTag::ViewPageRenderingOptions, renderingOptions_);
  if (Uses(PAGE_USE_SHADOWINFO)) WriteHeld(writer, QdxTag::ViewPageShadowInfo, shadowInfo_);
  if (Uses(PAGE_USE_DESIGNCS)) WriteHeld(writer, QdxTag::ViewPageDesignCS, designCS_);
  if (Uses(PAGE_USE_LAYER_VISIBILITY)) {
    // One flag covers both arrays, and both keep the order of the page's lists.
    WriteIds(writer, QdxTag::ViewPageLayerPIDRefs, layers_, false);
    WriteIds(writer, QdxTag::ViewPageLayerGroupPIDRefs, layerGroups_, false);
  }
  if (Uses(PAGE_USE_SECTION_PLANES)) WriteIds(writer, QdxTag::ViewPageSectionPlanePIDRefs, sectionPlanes_, false);
  writer.WriteTaggedBool(QdxTag::ViewPageShowInSlideshow, showInSlideshow_);
  writer.WriteTaggedUString(QdxTag::ViewPageTabText, tabText_);
  writer.WriteTaggedDouble(QdxTag::ViewPageTransitionTime, transitionTime_);
  writer.WriteTaggedDouble(QdxTag::ViewPageDelayTime, delayTime_);
  writer.WriteTaggedEntityReference(QdxTag::ViewPageBackgroundImagePIDRef, backgroundImage_);
  writer.WriteTaggedBool(QdxTag::ViewPageUseSceneThumbnail, useSceneThumbnail_);
  // Depends on an image being there, not on useSceneThumbnail_, so a thumbnail that is switched
  // off is still kept in the file.
  if (sceneThumbnail_ != nullptr)
    writer.WriteTaggedImageRep(QdxTag::ViewPageSceneThumbnail, sceneThumbnail_, kSceneThumbnailsFolder, name_);
  writer.WriteTagEnd(QdxTag::ViewPage);
}

// Meant for a freshly made page: layers, layer groups and section planes are appended to what the
// lists hold, and members whose child is absent keep their values.
void CViewPage::ReadTagged(QdxTaggedArchiveReader& reader) {
  reader.BeginTag(QdxTag::ViewPage);
  uint16_t child = 0;
  while (reader.NextChild(QdxTag::ViewPage, child)) {
    switch (child) {
      case QdxTag::VellomarPage: ReadTaggedBase(reader); break;
      // Bits this program gives no meaning go back out unchanged.
      case QdxTag::ViewPageFlags: flags_ = static_cast<int32_t>(reader.ReadTaggedUInt32(child)); break;
      // The camera is a member read in place, not a new object, so ReadHeld does not fit; the read
      // flag does the work of its null check. An empty container leaves the camera unchanged.
      case QdxTag::ViewPageCamera: {
        reader.BeginTag(child);
        bool read = false;
        uint16_t inner = 0;
        while (reader.NextChild(QdxTag::ViewPageCamera, inner)) {
          if (inner != QdxTag::Camera) continue;
          if (read) reader.Fail("Too many tags found inside a wrapper tag");
          camera_.ReadTagged(reader);
          read = true;
        }
        reader.EndTag(QdxTag::ViewPageCamera);
        break;
      }
      case QdxTag::ViewPageHiddenElementPIDRefs: {
        std::vector<void*> listed;
        reader.ReadTaggedReferenceVector(child, listed);
        for (void* object : listed) {
          // An element of a kind passed over while reading is gone: so is its place here.
          auto* entity = static_cast<CEntity*>(object);
          if (entity == nullptr) continue;
          // Any kind of drawing element may be hidden, so the test is on the base class and not on
          // one type code as in ReadTypedList.
          auto* element = entity->IsDrawingElement() ? dynamic_cast<CDrawingElement*>(entity) : nullptr;
          if (element == nullptr) reader.Fail("Non-drawing element in scene hidden entites");
          InsertHidden(element);
        }
        break;
      }
      case QdxTag::ViewPageStylePIDRef: {
        CEntity* entity = reader.ReadTaggedEntityReference(child);
        auto* style = entity != nullptr && entity->GetType() == EntityType::kQdxStyle ? dynamic_cast<CQdxStyle*>(entity)
                                                                                      : nullptr;
        // A reference that resolves to nothing fails here too, unlike a null entry among the
        // hidden elements.
        if (style == nullptr) reader.Fail("Cast attempt to wrong entity type");
        style_ = style;
        break;
      }
      case QdxTag::ViewPageRenderingOptions:
        // ReadHeld finishes before the exchange, so if it throws the page still holds its old
        // object. An empty container sets the member to null, and the old object is erased either
        // way.
        if (CRenderingOptions* old = std::exchange(
                renderingOptions_, ReadHeld<CRenderingOptions>(reader, child, QdxTag::RenderingOptions)))
          old->Erase();
        break;
      case QdxTag::ViewPageShadowInfo:
        if (CShadowInfo* old = std::exchange(shadowInfo_, ReadHeld<CShadowInfo>(reader, child, QdxTag::ShadowInfo)))
          old->Erase();
        break;
      case QdxTag::ViewPageDesignCS:
        if (CDesignCS* old = std::exchange(designCS_, ReadHeld<CDesignCS>(reader, child, QdxTag::DesignCS)))
          old->Erase();
        // The design coordinate system also needs the page as its parent; an empty container
        // leaves nothing to attach.
        if (designCS_ != nullptr) SetParent(designCS_, this);
        break;
      case QdxTag::ViewPageLayerPIDRefs:
        // The whole array is checked before the loop starts, so one bad entry fails the read with
        // no layer added.
        for (CLayer* layer :
             ReadTypedList<CLayer>(reader, child, EntityType::kLayer, "Non-layer entity found in scene layers"))
          layers_.push_back(layer);
        break;
      case QdxTag::ViewPageLayerGroupPIDRefs:
        for (CLayerGroup* folder : ReadTypedList<CLayerGroup>(reader, child, EntityType::kLayerGroup,
                                                             "Non-layer group entity found in scene layer groups"))
          layerGroups_.push_back(folder);
        break;
      case QdxTag::ViewPageSectionPlanePIDRefs:
        // A plane that no component holds is of no use to the scene; the
        // component reader lets such a plane go, and its id reads as none.
        for (CSectionPlane* plane : ReadTypedList<CSectionPlane>(
                 reader, child, EntityType::kSectionPlane, "Non-section plane entity found in scene", true)) {
          // A plane can resolve and still have no parent, so skipping nulls is not enough.
          // Components must have taken their planes before scenes are read, or the planes would be
          // dropped here.
          if (plane->GetParent() != nullptr) sectionPlanes_.push_back(plane);
        }
        break;
      case QdxTag::ViewPageShowInSlideshow: showInSlideshow_ = reader.ReadTaggedBool(child); break;
      case QdxTag::ViewPageTabText: tabText_ = reader.ReadTaggedUString(child); break;
      case QdxTag::ViewPageTransitionTime: transitionTime_ = reader.ReadTaggedDouble(child); break;
      case QdxTag::ViewPageDelayTime: delayTime_ = reader.ReadTaggedDouble(child); break;
      case QdxTag::ViewPageBackgroundImagePIDRef: {
        CEntity* entity = reader.ReadTaggedEntityReference(child);
        auto* image = entity != nullptr && entity->GetType() == EntityType::kBackgroundImage
                          ? dynamic_cast<CBackgroundImage*>(entity)
                          : nullptr;
        if (image == nullptr) reader.Fail("Cast attempt to wrong entity type");
        SetBackgroundImage(image);
        break;
      }
      case QdxTag::ViewPageUseSceneThumbnail: useSceneThumbnail_ = reader.ReadTaggedBool(child); break;
      // The release gives up the reader's ownership, leaving the image to the setter.
      case QdxTag::ViewPageSceneThumbnail: SetSceneThumbnail(reader.ReadTaggedImageRep(child).release()); break;
      default: break;
    }
  }
  reader.EndTag(QdxTag::ViewPage);
}
