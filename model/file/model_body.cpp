/*
 * Writes a model's body as one tagged record and reads it back into an existing model. Most parts
 * sit in a wrapper tag around a single class record: WriteModelBody emits the wrappers in a fixed
 * order, while ReadModelBody takes them in the order the file has them and finds each in a table.
 * The model must already own most of the parts that are read into; the attribute container and the
 * background images are created on demand. During a read the model is the active one with its
 * notices suppressed, and passes that need the complete body run after the last child.
 */
#include "model/file/model_body.h"

#include <algorithm>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "common/serialization/dib.h"
#include "common/utils/block_pool.h"
#include "model/components/background_image.h"
#include "model/components/component.h"
#include "model/components/component_behavior.h"
#include "model/components/definition_list.h"
#include "model/components/design_cs.h"
#include "model/components/material_manager.h"
#include "model/core/active_model.h"
#include "model/core/attribute_container.h"
#include "model/core/entity_type.h"
#include "model/core/font_manager.h"
#include "model/core/layer_manager.h"
#include "model/core/line_style_manager.h"
#include "model/core/pid_manager.h"
#include "model/core/vellomar_model.h"
#include "model/file/dib_record.h"
#include "model/file/model_metadata.h"
#include "model/file/qdx_tagged_archive_reader.h"
#include "model/file/qdx_tagged_archive_writer.h"
#include "model/file/qdx_tags.h"
#include "model/scenes/camera.h"
#include "model/scenes/options_manager.h"
#include "model/scenes/page_list.h"
#include "model/scenes/rendering_options.h"
#include "model/scenes/shadow_info.h"
#include "model/scenes/view_page.h"
#include "model/styles/dimension.h"
#include "model/styles/style_manager.h"
#include "model/styles/text.h"
#include "model/styles/watermark_manager.h"

namespace {

// A body this large builds its objects over some megabytes of the pools' chunks.
constexpr uint64_t kBodyWorthChunksAhead = uint64_t{1} << 20;

// The body's wrappers with the class record each holds, in writing order
// after the metadata. 513, 514 and the leaves 524, 525 and 527 stand apart.
struct Wrapper {
  // The tag names the slot in the body, and classTag names the one kind of child ReadWrapper
  // accepts inside it. Children with another tag are passed over.
  uint16_t tag;
  uint16_t classTag;
};
constexpr uint16_t kAttributeContainerClass = QdxTag::AttributeContainer;
// The order matters to the reader. CLineStyleManager::ReadTagged detaches the old dash patterns
// from the model's tags and erases them, so with the patterns written ahead of the tags, the tag
// records are read when the new patterns are already in place.
constexpr Wrapper kLeadingWrappers[] = {
    {QdxTag::VellomarModelAttributes, kAttributeContainerClass},
    {QdxTag::VellomarModelOptions, 25000},
    {QdxTag::VellomarModelPIDS, 1000},
    {QdxTag::VellomarModelCamera, 13500},
    {QdxTag::VellomarModelRenderingOptions, 29500},
    {QdxTag::VellomarModelShadowInfo, 26000},
    {QdxTag::VellomarModelDesignCS, 18000},
    {QdxTag::VellomarModelLineStyles, 16500},
    {QdxTag::VellomarModelMaterials, 12500},
    {QdxTag::VellomarModelLayers, 15000},
    {QdxTag::VellomarModelFonts, 20000},
    {QdxTag::VellomarModelTextStyle, 22500},
    {QdxTag::VellomarModelDimensionStyle, 24500},
};
// This is a bare class tag rather than a Wrapper because the background image list may hold
// several records, whereas ReadWrapper fails on the second one.
constexpr uint16_t kBackgroundImageClass = 10500;
constexpr Wrapper kWatermarks = {QdxTag::VellomarModelWatermarks, 11500};
constexpr Wrapper kDefinitions = {QdxTag::VellomarModelComponents, 6000};
constexpr Wrapper kRoot = {QdxTag::VellomarModelRoot, QdxTag::Component};
constexpr Wrapper kStyles = {QdxTag::VellomarModelStyles, 27000};
constexpr Wrapper kPages = {QdxTag::VellomarModelPages, 28000};
constexpr Wrapper kBehavior = {QdxTag::VellomarModelComponentBehavior, 7000};

// The reader's lookup table. It names the 13 leading wrappers one by one, so an entry added to
// kLeadingWrappers alone would be written but passed over on reading, until it is listed here as
// well.
constexpr Wrapper kAllWrappers[] = {
    kLeadingWrappers[0], kLeadingWrappers[1], kLeadingWrappers[2], kLeadingWrappers[3], kLeadingWrappers[4],
    kLeadingWrappers[5], kLeadingWrappers[6], kLeadingWrappers[7], kLeadingWrappers[8], kLeadingWrappers[9],
    kLeadingWrappers[10], kLeadingWrappers[11], kLeadingWrappers[12], kWatermarks, kDefinitions, kRoot, kStyles,
    kPages, kBehavior,
};

// Whether the model has the part a wrapper's class record is read into.
bool HasPart(const CVellomarModel& model, uint16_t tag) {
  // Materials, tags and definitions hang off the root component, so the root is tested before the
  // manager. A false result is no error in itself: ReadWrapper fails only when a class record
  // turns up for the absent part, and an empty wrapper reads without complaint.
  switch (tag) {
    case QdxTag::VellomarModelOptions: return model.GetOptionsManager() != nullptr;
    case QdxTag::VellomarModelPIDS: return model.GetPIDManager() != nullptr;
    case QdxTag::VellomarModelRenderingOptions: return model.GetRenderingOptions() != nullptr;
    case QdxTag::VellomarModelShadowInfo: return model.GetShadowInfo() != nullptr;
    case QdxTag::VellomarModelDesignCS: return model.GetDesignAxes() != nullptr;
    case QdxTag::VellomarModelLineStyles: return model.GetLineStyleManager() != nullptr;
    case QdxTag::VellomarModelMaterials:
      return model.GetRootComponent() != nullptr && model.GetRootComponent()->GetMaterialManager() != nullptr;
    case QdxTag::VellomarModelLayers:
      return model.GetRootComponent() != nullptr && model.GetRootComponent()->GetLayerManager() != nullptr;
    case QdxTag::VellomarModelComponents:
      return model.GetRootComponent() != nullptr && model.GetRootComponent()->GetDefinitionList() != nullptr;
    case QdxTag::VellomarModelRoot: return model.GetRootComponent() != nullptr;
    case QdxTag::VellomarModelFonts: return model.GetFontManager() != nullptr;
    case QdxTag::VellomarModelTextStyle: return model.GetTextStyle() != nullptr;
    case QdxTag::VellomarModelDimensionStyle: return model.GetDimensionStyle() != nullptr;
    case QdxTag::VellomarModelWatermarks: return model.GetWatermarkManager() != nullptr;
    case QdxTag::VellomarModelStyles: return model.GetStyleManager() != nullptr;
    case QdxTag::VellomarModelPages: return model.GetPageList() != nullptr;
    case QdxTag::VellomarModelComponentBehavior: return model.GetBehavior() != nullptr;
    default: return true;  // the camera is always there
  }
}

// Reads the class record of a wrapper into its model part, the root's
// elements apart (ReadWrapper).
void ReadClassRecord(CVellomarModel& model, QdxTaggedArchiveReader& reader, uint16_t wrapperTag) {
  // The pointers are used untested, which holds only because ReadWrapper has asked HasPart first.
  // A new case here therefore needs its own case there too, since HasPart answers true for tags it
  // does not know.
  switch (wrapperTag) {
    case QdxTag::VellomarModelOptions: model.GetOptionsManager()->ReadTagged(reader); break;
    case QdxTag::VellomarModelPIDS: model.GetPIDManager()->ReadTagged(reader); break;
    case QdxTag::VellomarModelCamera: model.GetCamera().ReadTagged(reader); break;
    case QdxTag::VellomarModelRenderingOptions: model.GetRenderingOptions()->ReadTagged(reader); break;
    case QdxTag::VellomarModelShadowInfo: model.GetShadowInfo()->ReadTagged(reader); break;
    case QdxTag::VellomarModelDesignCS: model.GetDesignAxes()->ReadTagged(reader); break;
    case QdxTag::VellomarModelComponentBehavior: model.GetBehavior()->ReadTagged(reader); break;
    case QdxTag::VellomarModelTextStyle: model.GetTextStyle()->ReadTagged(reader); break;
    case QdxTag::VellomarModelDimensionStyle: model.GetDimensionStyle()->ReadTagged(reader); break;
    case QdxTag::VellomarModelLineStyles: model.GetLineStyleManager()->ReadTagged(reader); break;
    case QdxTag::VellomarModelMaterials: model.GetRootComponent()->GetMaterialManager()->ReadTagged(reader); break;
    case QdxTag::VellomarModelLayers: model.GetRootComponent()->GetLayerManager()->ReadTagged(reader); break;
    case QdxTag::VellomarModelFonts: model.GetFontManager()->ReadTagged(reader); break;
    case QdxTag::VellomarModelComponents: model.GetRootComponent()->GetDefinitionList()->ReadTagged(reader); break;
    case QdxTag::VellomarModelPages: model.GetPageList()->ReadTagged(reader); break;
    case QdxTag::VellomarModelWatermarks: model.GetWatermarkManager()->ReadTagged(reader); break;
    case QdxTag::VellomarModelStyles: model.GetStyleManager()->ReadTagged(reader); break;
    default: break;
  }
}

// A wrapper with the class record of its model part, for the parts that
// have one; the others stay empty.
void WriteWrapper(CVellomarModel& model, QdxTaggedArchiveWriter& writer, uint16_t tag) {
  // The begin and end tags are written even when the part is null. ReadWrapper then counts no
  // records and leaves its own model's part as it was.
  writer.WriteTagBegin(tag);
  switch (tag) {
    case QdxTag::VellomarModelAttributes:
      if (CAttributeContainer* attributes = model.GetAttributeContainer()) attributes->WriteTagged(writer);
      break;
    case QdxTag::VellomarModelOptions:
      if (COptionsManager* options = model.GetOptionsManager()) options->WriteTagged(writer);
      break;
    case QdxTag::VellomarModelPIDS:
      if (CPIDManager* ids = model.GetPIDManager()) ids->WriteTagged(writer);
      break;
    case QdxTag::VellomarModelCamera: model.GetCamera().WriteTagged(writer); break;
    case QdxTag::VellomarModelRenderingOptions:
      if (CRenderingOptions* options = model.GetRenderingOptions()) options->WriteTagged(writer);
      break;
    case QdxTag::VellomarModelShadowInfo:
      if (CShadowInfo* shadows = model.GetShadowInfo()) shadows->WriteTagged(writer);
      break;
    case QdxTag::VellomarModelDesignCS:
      if (CDesignCS* axes = model.GetDesignAxes()) axes->WriteTagged(writer);
      break;
    case QdxTag::VellomarModelComponentBehavior:
      if (CComponentBehavior* behavior = model.GetBehavior()) behavior->WriteTagged(writer);
      break;
    case QdxTag::VellomarModelTextStyle:
      if (CTextStyle* style = model.GetTextStyle()) style->WriteTagged(writer);
      break;
    case QdxTag::VellomarModelDimensionStyle:
      if (CDimensionStyle* style = model.GetDimensionStyle()) style->WriteTagged(writer);
      break;
    case QdxTag::VellomarModelLineStyles:
      if (CLineStyleManager* styles = model.GetLineStyleManager()) styles->WriteTagged(writer);
      break;
    case QdxTag::VellomarModelFonts:
      if (CFontManager* fonts = model.GetFontManager()) fonts->WriteTagged(writer);
      break;
    case QdxTag::VellomarModelPages:
      if (CPageList* pages = model.GetPageList()) pages->WriteTagged(writer);
      break;
    case QdxTag::VellomarModelMaterials:
    case QdxTag::VellomarModelLayers:
    case QdxTag::VellomarModelComponents:
      // These three parts are reached through the root component, so they share one null test, and
      // a model without a root gets three empty wrappers.
      if (CComponent* root = model.GetRootComponent()) {
        if (tag == QdxTag::VellomarModelMaterials && root->GetMaterialManager() != nullptr)
          root->GetMaterialManager()->WriteTagged(writer);
        if (tag == QdxTag::VellomarModelLayers && root->GetLayerManager() != nullptr)
          root->GetLayerManager()->WriteTagged(writer);
        if (tag == QdxTag::VellomarModelComponents && root->GetDefinitionList() != nullptr)
          root->GetDefinitionList()->WriteTagged(writer);
      }
      break;
    case QdxTag::VellomarModelWatermarks:
      if (CWatermarkManager* watermarks = model.GetWatermarkManager()) watermarks->WriteTagged(writer);
      break;
    case QdxTag::VellomarModelStyles:
      if (CQdxStyleManager* styles = model.GetStyleManager()) styles->WriteTagged(writer);
      break;
    default: break;
  }
  writer.WriteTagEnd(tag);
}

// The parts whose record erases what the part held: a second one in the body
// would erase tags, dash patterns, fonts or styles that earlier records
// already hold by pointer.
bool ReplacesContents(uint16_t tag) {
  // CLayerManager and CLineStyleManager call EraseAll when read, and CFontManager swaps its old
  // list out. Materials, definitions and scenes are missing here because their readers add to the
  // list that is already there.
  return tag == QdxTag::VellomarModelLayers || tag == QdxTag::VellomarModelLineStyles ||
         tag == QdxTag::VellomarModelFonts || tag == QdxTag::VellomarModelStyles;
}

// One wrapper that takes at most one class record; `filled` holds the parts
// of ReplacesContents read so far in the body.
void ReadWrapper(CVellomarModel& model, QdxTaggedArchiveReader& reader, const Wrapper& wrapper,
                 std::set<uint16_t>& filled) {
  reader.BeginTag(wrapper.tag);
  // Found out once up front but acted on only at the first matching record.
  const bool hasPart = HasPart(model, wrapper.tag);
  // The last arc radius walks the root's millions of elements back to the
  // last arc, and finds none where no edge read follows an arc.
  bool arcsMayBeListed = model.GetRootComponent() != nullptr && !model.GetRootComponent()->IsEmpty();
  // Counts the class records of this wrapper only; repeats across wrappers with the same tag are
  // caught through `filled`.
  int records = 0;
  uint16_t child = 0;
  while (reader.NextChild(wrapper.tag, child)) {
    if (child != wrapper.classTag) continue;
    if (!hasPart) reader.Fail("Null object pointer on read");
    // Two limits in one test. Two records in one wrapper take the count to 2 and fail for any
    // part. A second tags wrapper with a single record has a count of 1, but the insert finds its
    // tag already in `filled` and fails as well. Two materials wrappers with one record each pass,
    // as ReplacesContents is false for them.
    if (++records > 1 || (ReplacesContents(wrapper.tag) && !filled.insert(wrapper.tag).second))
      reader.Fail("Too many tags found inside a wrapper tag");
    if (wrapper.tag == QdxTag::VellomarModelRoot) {
      // The read has to stay on the left of ||. With the operands swapped, a root that already had
      // contents would make the flag true, and the short circuit would skip reading the elements
      // altogether.
      arcsMayBeListed = model.GetRootComponent()->ReadRootEntitiesTagged(reader) || arcsMayBeListed;
    } else {
      ReadClassRecord(model, reader, wrapper.tag);
    }
  }
  reader.EndTag(wrapper.tag);
  // The root component's managers and definition list belong to it.
  if (CComponent* root = model.GetRootComponent()) {
    // Stays null for wrappers other than these three and for a root that lacks the manager. The
    // parent is set whether or not the wrapper held a record.
    CEntity* part = nullptr;
    if (wrapper.tag == QdxTag::VellomarModelMaterials) part = root->GetMaterialManager();
    if (wrapper.tag == QdxTag::VellomarModelLayers) part = root->GetLayerManager();
    if (wrapper.tag == QdxTag::VellomarModelComponents) part = root->GetDefinitionList();
    if (part != nullptr) CEntity::SetParent(part, root);
    // Contents kept in a frame of their own move into place once read.
    if (wrapper.tag == QdxTag::VellomarModelRoot) {
      // The elements move first and the arc radius is taken afterwards, so it comes from the
      // geometry as it finally stands. For a root that was empty before and whose read reports no
      // arc, the walk is skipped and the radius becomes 0.0. An empty root wrapper comes through
      // here too.
      root->TransformEntities();
      model.lastArcRadius = arcsMayBeListed ? root->GetLastArcRadius() : 0.0;
    }
  }
}

// The attribute container of the model: a wrapper without one leaves the
// model without one.
void ReadAttributes(CVellomarModel& model, QdxTaggedArchiveReader& reader) {
  reader.BeginTag(QdxTag::VellomarModelAttributes);
  int records = 0;
  uint16_t child = 0;
  while (reader.NextChild(QdxTag::VellomarModelAttributes, child)) {
    if (child != kAttributeContainerClass) continue;
    if (++records > 1) reader.Fail("Too many tags found inside a wrapper tag");
    CAttributeContainer* container = model.GetAttributeContainer();
    // A new container goes to the model before it is read, so the model already holds it if the
    // read fails half-way. An existing container is read into again rather than replaced.
    if (container == nullptr) {
      container = new CAttributeContainer;
      model.SetAttributeContainer(container);
    }
    container->ReadTagged(reader);
  }
  reader.EndTag(QdxTag::VellomarModelAttributes);
  // SetAttributeContainer hands back the container it replaces, and the caller has to erase it.
  // This happens only when a wrapper was present without a record; a body with no such wrapper
  // leaves the container alone.
  if (records == 0) {
    if (CAttributeContainer* old = model.SetAttributeContainer(nullptr)) old->Erase();
  }
}

// The scenes' matched photos, then the active background image when no scene
// holds it: 514 may only name an image written here.
std::vector<CBackgroundImage*> BackgroundImagesToWrite(const CVellomarModel& model) {
  // Each image is listed once, in the order first met, because scenes may share a photo. Scenes
  // with photos A, B and A and an active image C give A, B, C; with B active the list is just A,
  // B. Scenes without a photo add nothing.
  std::vector<CBackgroundImage*> images;
  const CPageList* pages = model.GetPageList();
  // The null test sits in the loop condition, so a model without a scene list goes straight on to
  // the active image.
  for (int index = 0; pages != nullptr && index < pages->Count(); ++index) {
    const CViewPage* page = pages->GetPage(index);
    CBackgroundImage* photo = page != nullptr ? page->GetBackgroundImage() : nullptr;
    if (photo != nullptr && std::find(images.begin(), images.end(), photo) == images.end()) images.push_back(photo);
  }
  CBackgroundImage* active = model.GetBackgroundImage();
  if (active != nullptr && std::find(images.begin(), images.end(), active) == images.end()) images.push_back(active);
  return images;
}

// Holds each background image read from 513 until the body is read: those
// that nothing claimed by then (the active image, the scenes) are erased.
class ReadBackgroundImages {
 public:
  ReadBackgroundImages() = default;
  ~ReadBackgroundImages() {
    // Gives back the reference taken in Read. An image that the model or a scene has taken a
    // reference to in the meantime outlives this.
    for (CBackgroundImage* image : images_) image->DropReference();
  }
  ReadBackgroundImages(const ReadBackgroundImages&) = delete;
  ReadBackgroundImages& operator=(const ReadBackgroundImages&) = delete;

  void Read(QdxTaggedArchiveReader& reader, uint16_t tag) {
    reader.BeginTag(tag);
    uint16_t child = 0;
    while (reader.NextChild(tag, child)) {
      if (child != kBackgroundImageClass) continue;
      auto* image = new CBackgroundImage;
      // The reference is taken and the image listed before its record is read, so an image whose
      // read fails half-way is still let go by the destructor.
      image->AddReference();
      images_.push_back(image);
      image->ReadTagged(reader);
    }
    reader.EndTag(tag);
  }

 private:
  std::vector<CBackgroundImage*> images_;
};

void ReadActiveBackgroundImage(CVellomarModel& model, QdxTaggedArchiveReader& reader) {
  // A null entity and one of another type fail alike. The static_cast below has no check of its
  // own and rests on this test, and on Fail not returning.
  CEntity* entity = reader.ReadTaggedEntityReference(QdxTag::VellomarModelActiveBackgroundImage);
  if (entity == nullptr || entity->GetType() != EntityType::kBackgroundImage)
    reader.Fail("Cast attempt to wrong entity type");
  model.SetBackgroundImage(static_cast<CBackgroundImage*>(entity));
}

// The model active and quiet while its body is read, put back on every way out.
class BodyReadScope {
 public:
  explicit BodyReadScope(CVellomarModel& model)
      : model_(model),
        active_(&model),
        quiet_(!model.HasUndo()),
        pagesWere_(quiet_ ? SuppressPageNotifications(true) : false),
        entitiesWere_(std::exchange(model.entityNoticesSuppressed, true)) {}
  ~BodyReadScope() {
    // Both flags go back to the values they had before, not simply to false, so a read nested in
    // another quiet stretch does not end it early. The destructor body runs before the members are
    // destroyed, so the model is still the active one at this point.
    model_.entityNoticesSuppressed = entitiesWere_;
    if (quiet_) SuppressPageNotifications(pagesWere_);
  }
  BodyReadScope(const BodyReadScope&) = delete;
  BodyReadScope& operator=(const BodyReadScope&) = delete;

 private:
  CVellomarModel& model_;
  ActiveModelScope active_;
  // Members are initialized in declaration order, and the initializer of pagesWere_ reads this
  // one, so it must stay above it. It is true for a model without undo; otherwise page
  // notifications are left untouched, both here and in the destructor.
  bool quiet_;
  bool pagesWere_;
  bool entitiesWere_;
};

const Wrapper* FindWrapper(uint16_t tag) {
  // Compares the wrapper's own tag, not classTag. Null means the tag is no wrapper, and
  // ReadModelBody then passes the child over. The pointer leads into a constant table, so it stays
  // valid.
  for (const Wrapper& wrapper : kAllWrappers)
    if (wrapper.tag == tag) return &wrapper;
  return nullptr;
}

}  // namespace

void WriteModelBody(CVellomarModel& model, QdxTaggedArchiveWriter& writer) {
  writer.WriteTagBegin(QdxTag::VellomarModel);
  WriteModelMetadata(writer, model);
  for (const Wrapper& wrapper : kLeadingWrappers) WriteWrapper(model, writer, wrapper.tag);
  // The images are written before the reference to the active one, so the entity it names has
  // already been read when ReadActiveBackgroundImage looks it up. The scenes, which share these
  // images, follow further down.
  writer.WriteTagBegin(QdxTag::VellomarModelBackgroundImages);
  for (CBackgroundImage* image : BackgroundImagesToWrite(model)) image->WriteTagged(writer);
  writer.WriteTagEnd(QdxTag::VellomarModelBackgroundImages);
  writer.WriteTaggedEntityReference(QdxTag::VellomarModelActiveBackgroundImage, model.GetBackgroundImage());
  WriteWrapper(model, writer, kWatermarks.tag);
  // The definitions go ahead of the root's elements because instances name their definition by id.
  WriteWrapper(model, writer, kDefinitions.tag);
  // The root is written here directly: WriteWrapper has no case for its tag and would leave the
  // wrapper empty.
  writer.WriteTagBegin(kRoot.tag);
  if (CComponent* root = model.GetRootComponent()) root->Write(writer);
  writer.WriteTagEnd(kRoot.tag);
  writer.WriteTaggedBool(QdxTag::VellomarModelUseMipMaps, model.GetMipmapping());
  writer.WriteTaggedInt32(QdxTag::VellomarModelNextSectionPlaneId, model.nextSectionPlaneNumber);
  WriteWrapper(model, writer, kStyles.tag);
  // The scenes come after the tags, styles and background images, so those records are read by the
  // time the scenes are.
  WriteWrapper(model, writer, kPages.tag);
  WriteModelSchemas(model, writer);
  WriteWrapper(model, writer, kBehavior.tag);
  writer.WriteTaggedInt32(QdxTag::VellomarModelNewImageReferenceState, model.newImageReferenceState);
  writer.WriteTagEnd(QdxTag::VellomarModel);
}

void ReadModelBody(CVellomarModel& model, QdxTaggedArchiveReader& reader) {
  reader.BeginTag(QdxTag::VellomarModel);
  // Must stand before the first part is read: CLineStyleManager::ReadTagged, for one, finds the
  // tags it has to detach through the active model.
  BodyReadScope scope(model);
  // The objects of a large body are built in fresh pages, whose first
  // writes another thread can take on; the tables of the read too.
  std::optional<mirova::utils::ChunksMadeAhead> pagesAhead;
  // The threshold is 1 << 20, or 1048576: a reader size of 1048575 goes without, and 1048576 makes
  // chunks ahead. The optional lets the helper be built under a condition and still last until the
  // function ends.
  if (reader.GetSize() >= kBodyWorthChunksAhead) pagesAhead.emplace();
  // Needs a name to last through the whole read; an unnamed temporary would be gone at the end of
  // this line.
  const PersistentIdsRead::TableKept idsTable(reader);
  // The styles take their fonts from the body's own records; a body without
  // them leaves the styles to make their defaults when first asked.
  if (CDimensionStyle* dimensions = model.GetDimensionStyle()) dimensions->SetFont(nullptr, false);
  // A text style has two fonts to let go of, one of them for the screen. This happens ahead of the
  // loop because CFontManager::ReadTagged, reached from there, erases the old fonts that have no
  // holder left.
  if (CTextStyle* texts = model.GetTextStyle()) {
    texts->SetFont(nullptr, false);
    texts->SetScreenFont(nullptr, false);
  }
  // Declared after the scope and therefore destroyed before it, so images nobody claimed are
  // dropped while the model is still active and quiet.
  ReadBackgroundImages backgroundImages;
  // Lives for the whole body rather than one wrapper, which is how ReadWrapper notices a second
  // wrapper for the same part.
  std::set<uint16_t> filled;
  uint16_t child = 0;
  // Children are handled as they come and no order is enforced. Whatever depends on an earlier
  // record relies on the order WriteModelBody uses.
  while (reader.NextChild(QdxTag::VellomarModel, child)) {
    switch (child) {
      case QdxTag::VellomarModelAttributes: ReadAttributes(model, reader); break;
      case QdxTag::VellomarModelBackgroundImages: backgroundImages.Read(reader, child); break;
      case QdxTag::VellomarModelActiveBackgroundImage: ReadActiveBackgroundImage(model, reader); break;
      case QdxTag::VellomarModelClassificationSchemas: ReadModelSchemas(model, reader); break;
      case QdxTag::VellomarModelUseMipMaps: model.SetMipmapping(reader.ReadTaggedBool(child)); break;
      case QdxTag::VellomarModelNextSectionPlaneId: model.nextSectionPlaneNumber = reader.ReadTaggedInt32(child); break;
      case QdxTag::VellomarModelNewImageReferenceState:
        model.newImageReferenceState = reader.ReadTaggedInt32(child);
        break;
      case QdxTag::VellomarModelMetadataPath:
      case QdxTag::VellomarModelMetadataBuffer: {
        ModelMetadataRecord record = ReadModelMetadata(reader, child);
        // The validity mark survives only for library major version 21; a record from 20 or 22
        // loses it. The change is made before ApplyModelMetadata so that the model receives the
        // adjusted record.
        if (record.libraryMajorVersion != 21) record.validityChecked = false;
        ApplyModelMetadata(record, model);
        break;
      }
      default:
        // The attribute wrapper is in the table too, but its own case above catches it first. A
        // tag the table does not know is passed over without an error.
        if (const Wrapper* wrapper = FindWrapper(child)) ReadWrapper(model, reader, *wrapper, filled);
        break;
    }
  }
  // The completion passes: images shared, the watermarks in line with the styles.
  model.ShareIdenticalImages();
  // Runs after the loop, when styles, scenes and images are all in, whatever order the file had
  // them in.
  model.DropStaleStyleDrawingObjects();
  if (CQdxStyleManager* styles = model.GetStyleManager()) {
    // A file without styles gets them from its rendering settings, as the
    // classic form does: no model is without a style to save.
    if (styles->GetStyles().empty()) styles->InitFromModel();
    // Comes after InitFromModel, so that watermarks are also brought in line with styles that were
    // only just made.
    styles->SyncWatermarks();
  }
  reader.EndTag(QdxTag::VellomarModel);
}

std::unique_ptr<CDib> ReadWrappedDib(QdxTaggedArchiveReader& reader, uint16_t wrapperTag, uint16_t classTag) {
  // Stays null when the wrapper holds no matching record, so callers must expect a null result. It
  // also marks that an image has been read, which makes a second record fail, and it frees the
  // image if the read is broken off by an exception.
  std::unique_ptr<CDib> dib;
  reader.BeginTag(wrapperTag);
  uint16_t child = 0;
  while (reader.NextChild(wrapperTag, child)) {
    if (child != classTag) continue;
    if (dib != nullptr) reader.Fail("Too many tags found inside a wrapper tag");
    dib = std::make_unique<CDib>();
    // ReadDibRecord needs somewhere to put a path; it is not passed on to the caller.
    mirova::utils::mirova_ustring path;
    ReadDibRecord(reader, *dib, path);
  }
  reader.EndTag(wrapperTag);
  return dib;
}
