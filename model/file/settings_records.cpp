// The model-wide settings records of the model body: persistent ids, component
// behaviour, drawing axes, options, camera, rendering options and shadows.
//
// Every reader takes the children in any order and skips unknown ones, so a
// setting whose leaf is missing keeps the value the object had. Values go
// straight into the fields: reading builds a new model, and the setters'
// change records and notices would only be noise.
#include <cstdint>
#include <optional>
#include <variant>

#include "common/utils/color.h"
#include "common/utils/typed_value.h"
#include "model/components/component_behavior.h"
#include "model/components/design_cs.h"
#include "model/core/pid_manager.h"
#include "model/file/qdx_tagged_archive_reader.h"
#include "model/file/qdx_tagged_archive_writer.h"
#include "model/file/qdx_tags.h"
#include "model/scenes/camera.h"
#include "model/scenes/options_manager.h"
#include "model/scenes/rendering_options.h"
#include "model/scenes/shadow_info.h"

using mirova::utils::CColor;
using mirova::utils::CTypedValue;
using mirova::utils::mirova_ustring;

// --- persistent ids ------------------------------------------------------------------

void CPIDManager::ReadTagged(QdxTaggedArchiveReader& reader) {
  // BeginTag opens the record, NextChild hands out one child tag at a time until none is left, and
  // EndTag closes it with the same tag. The record readers below share this frame, so a new one
  // should keep the three calls matched, with no early return between them.
  reader.BeginTag(QdxTag::PIDManager);
  uint16_t child = 0;
  // The stored number replaces nextId_ as it is, without being compared to the value held before.
  // If the leaf came twice, the later one would win.
  while (reader.NextChild(QdxTag::PIDManager, child))
    if (child == QdxTag::PIDManagerNextPID) nextId_ = reader.ReadTaggedId(child);
  reader.EndTag(QdxTag::PIDManager);
}

// Mirrors ReadTagged: the same outer tag with one leaf inside. The begin and end calls must name
// the same tag, since leaves written between them become the children that NextChild hands out.
void CPIDManager::WriteTagged(QdxTaggedArchiveWriter& writer) {
  writer.WriteTagBegin(QdxTag::PIDManager);
  // The id form without registering an object: 0 is a leaf of size 0.
  writer.WriteTaggedId(QdxTag::PIDManagerNextPID, nextId_);
  writer.WriteTagEnd(QdxTag::PIDManager);
}

// --- component behaviour -----------------------------------------------------------------

void CComponentBehavior::ReadTagged(QdxTaggedArchiveReader& reader) {
  reader.BeginTag(QdxTag::ComponentBehavior);
  uint16_t child = 0;
  while (reader.NextChild(QdxTag::ComponentBehavior, child)) {
    switch (child) {
      // The base entity part is a nested record, not a leaf, so the whole child goes to the shared
      // helper. WriteTagged puts it first, but the loop accepts it at any place among the leaves.
      case QdxTag::Entity: ReadTaggedEntity(reader, true); break;
      case QdxTag::ComponentBehaviorSnapTo: snapTo_ = reader.ReadTaggedInt32(child); break;
      // noScale_ sounds like a flag but is kept as a 32-bit integer, like snapTo_, while the four
      // settings after it are real bools. The read call must match the leaf type that WriteTagged
      // chose, so change both sides together.
      case QdxTag::ComponentBehaviorNoScale: noScale_ = reader.ReadTaggedInt32(child); break;
      case QdxTag::ComponentBehaviorIs2d: is2d_ = reader.ReadTaggedBool(child); break;
      case QdxTag::ComponentBehaviorCutsOpening: cutsOpening_ = reader.ReadTaggedBool(child); break;
      case QdxTag::ComponentBehaviorAlwaysFaceCamera: alwaysFaceCamera_ = reader.ReadTaggedBool(child); break;
      case QdxTag::ComponentBehaviorShadowsFaceSun: shadowsFaceSun_ = reader.ReadTaggedBool(child); break;
      default: break;
    }
  }
  reader.EndTag(QdxTag::ComponentBehavior);
}

void CComponentBehavior::WriteTagged(QdxTaggedArchiveWriter& writer) {
  // Each setting is written even when it holds its default. A record written here therefore
  // overwrites all six settings of the object that reads it, and the rule about missing leaves
  // matters only for records made elsewhere.
  writer.WriteTagBegin(QdxTag::ComponentBehavior);
  WriteTaggedEntity(writer, true);
  writer.WriteTaggedInt32(QdxTag::ComponentBehaviorSnapTo, snapTo_);
  writer.WriteTaggedInt32(QdxTag::ComponentBehaviorNoScale, noScale_);
  writer.WriteTaggedBool(QdxTag::ComponentBehaviorIs2d, is2d_);
  writer.WriteTaggedBool(QdxTag::ComponentBehaviorCutsOpening, cutsOpening_);
  writer.WriteTaggedBool(QdxTag::ComponentBehaviorAlwaysFaceCamera, alwaysFaceCamera_);
  writer.WriteTaggedBool(QdxTag::ComponentBehaviorShadowsFaceSun, shadowsFaceSun_);
  writer.WriteTagEnd(QdxTag::ComponentBehavior);
}

// --- drawing axes -------------------------------------------------------------------------

void CDesignCS::ReadTagged(QdxTaggedArchiveReader& reader) {
  reader.BeginTag(QdxTag::DesignCS);
  uint16_t child = 0;
  while (reader.NextChild(QdxTag::DesignCS, child)) {
    switch (child) {
      // The qualified call runs the base class reader on the nested DrawingElement record. Without
      // the qualifier the call would come back to this method and look for a DesignCS tag where
      // there is none.
      case QdxTag::DrawingElement: CDrawingElement::ReadTagged(reader); break;
      case QdxTag::DesignCSorigin: origin_ = reader.ReadTaggedPoint3d(child); break;
      // Unit vectors are filled in through a reference argument, while the origin comes back as a
      // return value. Each axis is read on its own, so a record holding only the x axis replaces
      // x_ and leaves y_ and z_ as they were.
      case QdxTag::DesignCSxaxis: reader.ReadTaggedUnitVector3d(child, x_); break;
      case QdxTag::DesignCSyaxis: reader.ReadTaggedUnitVector3d(child, y_); break;
      case QdxTag::DesignCSzaxis: reader.ReadTaggedUnitVector3d(child, z_); break;
      default: break;
    }
  }
  reader.EndTag(QdxTag::DesignCS);
}

void CDesignCS::WriteTagged(QdxTaggedArchiveWriter& writer) {
  writer.WriteTagBegin(QdxTag::DesignCS);
  // The base part goes out as a child inside the DesignCS tag, which is where ReadTagged expects
  // it. Writing it before WriteTagBegin would make it a sibling that the loop above never meets.
  CDrawingElement::WriteTagged(writer);
  writer.WriteTaggedPoint3d(QdxTag::DesignCSorigin, origin_);
  writer.WriteTaggedUnitVector3d(QdxTag::DesignCSxaxis, x_);
  writer.WriteTaggedUnitVector3d(QdxTag::DesignCSyaxis, y_);
  writer.WriteTaggedUnitVector3d(QdxTag::DesignCSzaxis, z_);
  writer.WriteTagEnd(QdxTag::DesignCS);
}

// --- options ------------------------------------------------------------------------------

namespace {

// The options of one provider; null drops them (a provider of a newer
// program). A key takes the first value that follows it: keys met before
// that value are passed over.
void ReadProviderData(QdxTaggedArchiveReader& reader, COptionsProvider* provider) {
  reader.BeginTag(QdxTag::OptionsProviderData);
  // An optional keeps "no key waiting" apart from a key that happens to be an empty string, which
  // a plain string could not do.
  std::optional<mirova_ustring> key;
  uint16_t child = 0;
  while (reader.NextChild(QdxTag::OptionsProviderData, child)) {
    if (child == QdxTag::OptionsProviderOptionName) {
      // With the children name A, name B, value 1, value 2, A is kept and B is passed over because
      // a key is already waiting. Value 1 then goes to A, and value 2 finds no key and is passed
      // over too.
      if (!key) key = reader.ReadTaggedUString(child);
    } else if (child == QdxTag::TypedValue) {
      if (!key) continue;
      // The value is read even when the provider is null. The pairing of keys and values therefore
      // runs the same way whether or not the options are kept, and only the SetValue call is left
      // out.
      CTypedValue value;
      value.ReadTagged(reader);
      if (provider != nullptr) provider->SetValue(*key, value);
      // Frees the slot for the next name. Without this the first key would stay in place, later
      // names would be passed over, and each following value would overwrite that one option.
      key.reset();
    }
  }
  reader.EndTag(QdxTag::OptionsProviderData);
}

}  // namespace

void COptionsManager::ReadTagged(QdxTaggedArchiveReader& reader) {
  // The record nests four levels deep: the manager, its provider list, one provider, and that
  // provider's name and data. Each level has its own loop and its own child variable, so an inner
  // loop can't disturb the tag the outer one is working on.
  reader.BeginTag(QdxTag::OptionsManager);
  uint16_t child = 0;
  while (reader.NextChild(QdxTag::OptionsManager, child)) {
    // Continuing without reading leaves the unknown child to the next NextChild call, which moves
    // past it.
    if (child != QdxTag::OptionsManagerProviders) continue;
    reader.BeginTag(child);
    uint16_t item = 0;
    while (reader.NextChild(QdxTag::OptionsManagerProviders, item)) {
      if (item != QdxTag::OptionsProvider) continue;
      reader.BeginTag(item);
      // Reset for each provider record, so data can't land in the provider of the record before.
      // The name has to come ahead of the data: data met while this is still null is read and
      // dropped. WriteTagged keeps that order.
      COptionsProvider* provider = nullptr;
      uint16_t part = 0;
      while (reader.NextChild(QdxTag::OptionsProvider, part)) {
        // The provider is looked up by name among those this manager knows, and none is created
        // here. A lookup that gives null is passed on as it is, and ReadProviderData then reads
        // the pairs without storing them.
        if (part == QdxTag::OptionsProviderName) provider = GetProvider(reader.ReadTaggedUString(part));
        else if (part == QdxTag::OptionsProviderData) ReadProviderData(reader, provider);
      }
      reader.EndTag(QdxTag::OptionsProvider);
    }
    reader.EndTag(QdxTag::OptionsManagerProviders);
  }
  reader.EndTag(QdxTag::OptionsManager);
}

void COptionsManager::WriteTagged(QdxTaggedArchiveWriter& writer) {
  writer.WriteTagBegin(QdxTag::OptionsManager);
  writer.WriteTagBegin(QdxTag::OptionsManagerProviders);
  for (int index = 0; index < GetProviderCount(); ++index) {
    COptionsProvider* provider = GetProviderAt(index);
    // An empty slot gets no record at all, so the number of provider records can be smaller than
    // GetProviderCount(). The reader goes by names and not by position, so the gap does no harm to
    // the matching.
    if (provider == nullptr) continue;
    writer.WriteTagBegin(QdxTag::OptionsProvider);
    writer.WriteTaggedUString(QdxTag::OptionsProviderName, provider->GetName());
    // The data tag is written even when no key passes the test below. Such a provider reads back
    // as a name with no pairs, and its options keep the values they had.
    writer.WriteTagBegin(QdxTag::OptionsProviderData);
    for (int key = 0; key < provider->GetKeyCount(); ++key) {
      const mirova_ustring name = provider->GetKeyName(key);
      // A key the provider does not want stored leaves out both its name and its value. Skipping
      // only one of the two would shift the pairs that follow, because the reader joins a value to
      // the name waiting before it.
      if (!provider->ShouldStoreKey(name)) continue;
      // The name must directly precede its value, since that order is all that ties them together
      // in the file. There is no index or count to check it against.
      writer.WriteTaggedUString(QdxTag::OptionsProviderOptionName, name);
      provider->GetValue(name).WriteTagged(writer);
    }
    writer.WriteTagEnd(QdxTag::OptionsProviderData);
    writer.WriteTagEnd(QdxTag::OptionsProvider);
  }
  writer.WriteTagEnd(QdxTag::OptionsManagerProviders);
  writer.WriteTagEnd(QdxTag::OptionsManager);
}

// --- camera ---------------------------------------------------------------------------------

void CCamera::ReadTagged(QdxTaggedArchiveReader& reader) {
  // The camera has no Entity child, unlike the behaviour, rendering and shadow records, so its
  // leaves are the whole record. They go straight into the public-style fields, and no leaf is
  // interpreted in the light of another, which is why their order does not matter.
  reader.BeginTag(QdxTag::Camera);
  uint16_t child = 0;
  while (reader.NextChild(QdxTag::Camera, child)) {
    switch (child) {
      case QdxTag::CameraEye: Eye = reader.ReadTaggedPoint3d(child); break;
      case QdxTag::CameraTarget: Target = reader.ReadTaggedPoint3d(child); break;
      // Up is read as a unit vector through a reference argument, while Eye and Target are points
      // returned by value. The writer uses the matching leaf kinds.
      case QdxTag::CameraUp: reader.ReadTaggedUnitVector3d(child, Up); break;
      case QdxTag::CameraNear: Near = reader.ReadTaggedDouble(child); break;
      case QdxTag::CameraFar: Far = reader.ReadTaggedDouble(child); break;
      case QdxTag::CameraPerspective: Perspective = reader.ReadTaggedBool(child); break;
      case QdxTag::CameraFOV: FOV = reader.ReadTaggedDouble(child); break;
      case QdxTag::CameraHeight: Height = reader.ReadTaggedDouble(child); break;
      case QdxTag::CameraAspectRatio: AspectRatio = reader.ReadTaggedDouble(child); break;
      case QdxTag::CameraFOVIsHeight: FOVIsHeight = reader.ReadTaggedBool(child); break;
      case QdxTag::CameraFixedFOV: FixedFOV = reader.ReadTaggedBool(child); break;
      case QdxTag::CameraDescription: Description = reader.ReadTaggedUString(child); break;
      case QdxTag::CameraImageWidth: ImageWidth = reader.ReadTaggedDouble(child); break;
      case QdxTag::CameraIs2D: Is2D = reader.ReadTaggedBool(child); break;
      case QdxTag::Camera2DScale: Scale2D = reader.ReadTaggedDouble(child); break;
      case QdxTag::Camera2DXCenter: XCenter2D = reader.ReadTaggedDouble(child); break;
      case QdxTag::Camera2DYCenter: YCenter2D = reader.ReadTaggedDouble(child); break;
      default: break;
    }
  }
  reader.EndTag(QdxTag::Camera);
}

void CCamera::WriteTagged(QdxTaggedArchiveWriter& writer) {
  // All camera values are written whatever the mode. The 2D scale and centre go out even when Is2D
  // is false, and both FOV and Height go out whatever Perspective says, so switching mode after
  // loading finds the stored values of the other mode.
  writer.WriteTagBegin(QdxTag::Camera);
  writer.WriteTaggedPoint3d(QdxTag::CameraEye, Eye);
  writer.WriteTaggedPoint3d(QdxTag::CameraTarget, Target);
  writer.WriteTaggedUnitVector3d(QdxTag::CameraUp, Up);
  writer.WriteTaggedDouble(QdxTag::CameraNear, Near);
  writer.WriteTaggedDouble(QdxTag::CameraFar, Far);
  writer.WriteTaggedBool(QdxTag::CameraPerspective, Perspective);
  // The field of view comes before the height, out of tag order.
  writer.WriteTaggedDouble(QdxTag::CameraFOV, FOV);
  // The reader picks leaves by tag, so the order here changes the bytes of the file but not the
  // camera that is read back.
  writer.WriteTaggedDouble(QdxTag::CameraHeight, Height);
  writer.WriteTaggedDouble(QdxTag::CameraAspectRatio, AspectRatio);
  writer.WriteTaggedBool(QdxTag::CameraFOVIsHeight, FOVIsHeight);
  writer.WriteTaggedBool(QdxTag::CameraFixedFOV, FixedFOV);
  writer.WriteTaggedUString(QdxTag::CameraDescription, Description);
  writer.WriteTaggedDouble(QdxTag::CameraImageWidth, ImageWidth);
  writer.WriteTaggedBool(QdxTag::CameraIs2D, Is2D);
  writer.WriteTaggedDouble(QdxTag::Camera2DScale, Scale2D);
  writer.WriteTaggedDouble(QdxTag::Camera2DXCenter, XCenter2D);
  writer.WriteTaggedDouble(QdxTag::Camera2DYCenter, YCenter2D);
  writer.WriteTagEnd(QdxTag::Camera);
}

// --- rendering options ----------------------------------------------------------------------

namespace {

// A pointer to one member of Fields, in one of the four types a leaf can have. The alternative the
// variant holds also tells which read or write call to use, so the table needs no separate type
// code. A member of a fifth type does not compile until it is added here.
template <class Fields>
using FieldPointer = std::variant<bool Fields::*, int32_t Fields::*, double Fields::*, CColor Fields::*>;

// Joins a leaf's tag to the member that holds its value. Reading and writing both walk a table of
// these, so a new option is one new entry in the list below and not a change in two methods.
template <class Fields>
struct RenderingField {
  uint16_t tag;
  FieldPointer<Fields> field;
};

}  // namespace

// The leaves in writing order; there is no 29514, and 29568, 29569 and 29570
// came later than their neighbours.
#define MIROVA_RENDERING_FIELDS(F)                                                      \
  F(RenderMode, renderMode) F(EnableTransparency, modelTransparency)                    \
  F(MaterialTransparency, materialTransparency) F(EnableTexture, texture)               \
  F(EdgeDisplayMode, edgeDisplayMode) F(EdgeType, edgeType)                             \
  F(DisplayDesignAxes, displayDesignAxes) F(DisplayText, displayText)                   \
  F(DisplayDims, displayDims) F(HideConstructionGeometry, hideConstructionGeometry)     \
  F(ColorByLayer, displayColorByLayer) F(EdgeColorMode, edgeColorMode)                  \
  F(DisplayInstanceAxes, displayInstanceAxes) F(DrawHiddenGeometry, drawHiddenGeometry) \
  F(DrawHiddenObjects, drawHiddenObjects) F(JitterEdges, jitterEdges)                   \
  F(LineStyleEdges, lineStyleEdges) F(ExtendLines, extendLines)                         \
  F(LineExtension, lineExtension) F(DrawSilhouettes, drawSilhouettes)                   \
  F(SilhouetteWidth, silhouetteWidth) F(DrawDepthQue, drawDepthQue)                     \
  F(DepthQueWidth, depthQueWidth) F(DrawLineEnds, drawLineEnds)                         \
  F(LineEndWidth, lineEndWidth) F(DrawProfilesOnly, drawProfilesOnly)                   \
  F(DrawBackEdges, drawBackEdges) F(BackgroundColor, backgroundColor)                   \
  F(ForegroundColor, foregroundColor) F(HighlightColor, highlightColor)                 \
  F(LockedColor, lockedColor) F(ConstructionColor, constructionColor)                   \
  F(FaceFrontColor, faceFrontColor) F(FaceBackColor, faceBackColor)                     \
  F(DisplayWatermarks, displayWatermarks) F(DisplayFog, displayFog)                     \
  F(FogColor, fogColor) F(FogUseBkColor, fogUseBkColor)                                 \
  F(FogStartDist, fogStartDist) F(FogEndDist, fogEndDist) F(FogHint, fogHint)           \
  F(SkyColor, skyColor) F(HorizonColor, horizonColor) F(GroundColor, groundColor)       \
  F(DrawHorizon, drawHorizon) F(DrawGround, drawGround)                                 \
  F(DrawUnderground, drawUnderground) F(GroundTransparency, groundTransparency)         \
  F(InactiveFade, inactiveFade) F(InstanceFade, instanceFade)                           \
  F(InactiveHidden, inactiveHidden) F(InstanceHidden, instanceHidden)                   \
  F(SectionActiveColor, sectionActiveColor) F(SectionInactiveColor, sectionInactiveColor) \
  F(SectionDefaultCutColor, sectionDefaultCutColor)                                     \
  F(SectionDefaultFillColor, sectionDefaultFillColor)                                   \
  F(SectionCutWidth, sectionCutWidth) F(SectionDisplayMode, sectionDisplayMode)         \
  F(SectionCutFilled, sectionCutFilled) F(TransparencySort, transparencySort)           \
  F(XrayOpacity, xrayOpacity) F(HideSoftEdges, hideSoftEdges)                           \
  F(SoftEdgeLimit, softEdgeLimit) F(AverageSoftNormals, averageSoftNormals)             \
  F(PhotomatchDrawBackground, photomatchDrawBackground)                                 \
  F(PhotomatchBackgroundOpacity, photomatchBackgroundOpacity)                           \
  F(bPhotomatchDrawOverlay, photomatchDrawOverlay)                                      \
  F(PhotomatchOverlayOpacity, photomatchOverlayOpacity)                                 \
  F(HideCustomControlPoints, hideCustomControlPoints)

// Turns one list entry into one table row: F(RenderMode, renderMode) becomes
// {QdxTag::RenderingOptionsRenderMode, &Fields::renderMode}, with the comma that separates it from
// the next. The first argument is pasted onto the tag prefix, so it must match the tag's spelling
// exactly, as in bPhotomatchDrawOverlay with its small b. Fields is looked up where the macro is
// expanded.
#define MIROVA_RENDERING_ENTRY(name, member) {QdxTag::RenderingOptions##name, &Fields::member},

void CRenderingOptions::ReadTagged(QdxTaggedArchiveReader& reader) {
  // Built once, on the first call, and constant from then on. The table stands inside the method
  // because the rows name Fields, which has its meaning in the scope of this class.
  static const RenderingField<Fields> kFields[] = {MIROVA_RENDERING_FIELDS(MIROVA_RENDERING_ENTRY)};
  reader.BeginTag(QdxTag::RenderingOptions);
  uint16_t child = 0;
  while (reader.NextChild(QdxTag::RenderingOptions, child)) {
    // The entity part is a nested record with no row in the table, so it is dealt with before the
    // search.
    if (child == QdxTag::Entity) {
      ReadTaggedEntity(reader, true);
      continue;
    }
    // A plain search by tag. A child that matches no row leaves the loop unread and is passed over
    // by the next NextChild call, just like the default case in the other readers.
    for (const RenderingField<Fields>& entry : kFields) {
      if (entry.tag != child) continue;
      // std::visit calls the lambda with the pointer type the row holds, so the lambda is compiled
      // once for each of the four types.
      std::visit(
          [&](auto pointer) {
            // A reference is needed, because a copy would take the value and lose it. decltype
            // then gives a reference type such as bool&, and decay strips it to bool. Without that
            // step none of the comparisons would hold and each field would fall into the colour
            // branch.
            auto& field = f_.*pointer;
            using T = std::decay_t<decltype(field)>;
            // The branches are chosen at compile time, since a colour can't be assigned to a bool
            // field and the unused calls must not be compiled. The last branch stands for CColor
            // without testing for it, so a further type in FieldPointer needs a branch of its own
            // ahead of it.
            if constexpr (std::is_same_v<T, bool>) field = reader.ReadTaggedBool(child);
            else if constexpr (std::is_same_v<T, int32_t>) field = reader.ReadTaggedInt32(child);
            else if constexpr (std::is_same_v<T, double>) field = reader.ReadTaggedDouble(child);
            else field = reader.ReadTaggedColor(child);
          },
          entry.field);
      // Ends the search through the table, not the loop over the children. Its leaf has been read
      // by now, so going on could only try to read it a second time.
      break;
    }
  }
  reader.EndTag(QdxTag::RenderingOptions);
}

void CRenderingOptions::WriteTagged(QdxTaggedArchiveWriter& writer) {
  // Comes from the same list as the reader's table, so the two agree on tags and types without
  // further care.
  static const RenderingField<Fields> kFields[] = {MIROVA_RENDERING_FIELDS(MIROVA_RENDERING_ENTRY)};
  writer.WriteTagBegin(QdxTag::RenderingOptions);
  WriteTaggedEntity(writer, true);
  // The order of the list is the order of the leaves in the file. Moving an entry changes what is
  // written but not what can be read, since the reader searches by tag.
  for (const RenderingField<Fields>& entry : kFields) {
    std::visit(
        [&](auto pointer) {
          // The reference is const here, so decay has to remove the const as well before the type
          // can be compared with bool, int32_t or double.
          const auto& field = f_.*pointer;
          using T = std::decay_t<decltype(field)>;
          // Must choose the same leaf kind for each type as the reader does. The colour again
          // takes the last branch.
          if constexpr (std::is_same_v<T, bool>) writer.WriteTaggedBool(entry.tag, field);
          else if constexpr (std::is_same_v<T, int32_t>) writer.WriteTaggedInt32(entry.tag, field);
          else if constexpr (std::is_same_v<T, double>) writer.WriteTaggedDouble(entry.tag, field);
          else writer.WriteTaggedColor(entry.tag, field);
        },
        entry.field);
  }
  writer.WriteTagEnd(QdxTag::RenderingOptions);
}

#undef MIROVA_RENDERING_ENTRY
#undef MIROVA_RENDERING_FIELDS

// --- shadows --------------------------------------------------------------------------------

void CShadowInfo::ReadTagged(QdxTaggedArchiveReader& reader) {
  reader.BeginTag(QdxTag::ShadowInfo);
  uint16_t child = 0;
  while (reader.NextChild(QdxTag::ShadowInfo, child)) {
    switch (child) {
      // As in the other records with an entity part, the nested record goes to the shared helper
      // and the loop then carries on with the leaves.
      case QdxTag::Entity: ReadTaggedEntity(reader, true); break;
      // The 32-bit form of the time stamp, as the writer keeps it.
      case QdxTag::ShadowInfoTime: shadowTime_ = CLocalTime(reader.ReadTaggedTime(child).GetSeconds()); break;
      case QdxTag::ShadowInfoDaylightSavings: daylightSavings_ = reader.ReadTaggedBool(child); break;
      case QdxTag::ShadowInfoCity: city_ = reader.ReadTaggedUString(child); break;
      case QdxTag::ShadowInfoCountry: country_ = reader.ReadTaggedUString(child); break;
      case QdxTag::ShadowInfoLongitude: longitude_ = reader.ReadTaggedDouble(child); break;
      case QdxTag::ShadowInfoLatitude: latitude_ = reader.ReadTaggedDouble(child); break;
      case QdxTag::ShadowInfoTzOffset: tzOffset_ = reader.ReadTaggedDouble(child); break;
      // The north direction is stored as a vector and filled in through the reference, not
      // returned.
      case QdxTag::ShadowInfoNorthDir: reader.ReadTaggedUnitVector3d(child, northDirection_); break;
      case QdxTag::ShadowInfoDisplayShadows: displayShadows_ = reader.ReadTaggedBool(child); break;
      case QdxTag::ShadowInfoDisplayNorth: displayNorth_ = reader.ReadTaggedBool(child); break;
      case QdxTag::ShadowInfoDisplayOnAllFaces: displayOnAllFaces_ = reader.ReadTaggedBool(child); break;
      case QdxTag::ShadowInfoDisplayOnGroundPlane: displayOnGroundPlane_ = reader.ReadTaggedBool(child); break;
      case QdxTag::ShadowInfoEdgesCastShadows: edgesCastShadows_ = reader.ReadTaggedBool(child); break;
      // light_ and dark_ are 32-bit integers among mostly bool and double leaves, and the writer
      // uses the same kind.
      case QdxTag::ShadowInfoLight: light_ = reader.ReadTaggedInt32(child); break;
      case QdxTag::ShadowInfoDark: dark_ = reader.ReadTaggedInt32(child); break;
      case QdxTag::ShadowInfoUseSunForAllShading: useSunForAllShading_ = reader.ReadTaggedBool(child); break;
      default: break;
    }
  }
  // The derived values follow whatever the record held, before anyone uses them.
  ComputeSunDirection();
  // The three calculations wait until the loop is over because the leaves may come in any order.
  // Done inside a case, they could run with a new time but the old latitude. They also run when
  // the record held no leaves at all.
  ComputeSunRise();
  ComputeSunSet();
  reader.EndTag(QdxTag::ShadowInfo);
}

void CShadowInfo::WriteTagged(QdxTaggedArchiveWriter& writer) {
  // The sun's direction, rise and set are not written. ReadTagged works them out again from the
  // stored fields, so a new derived value needs a call there and no leaf here.
  writer.WriteTagBegin(QdxTag::ShadowInfo);
  WriteTaggedEntity(writer, true);
  // Goes through seconds, the reverse of the reader, which builds a CLocalTime from the seconds of
  // the time it reads. Both sides must stay with the same unit.
  writer.WriteTaggedTime(QdxTag::ShadowInfoTime, mirova::utils::Time(shadowTime_.GetSeconds()));
  writer.WriteTaggedBool(QdxTag::ShadowInfoDaylightSavings, daylightSavings_);
  writer.WriteTaggedUString(QdxTag::ShadowInfoCity, city_);
  writer.WriteTaggedUString(QdxTag::ShadowInfoCountry, country_);
  writer.WriteTaggedDouble(QdxTag::ShadowInfoLongitude, longitude_);
  writer.WriteTaggedDouble(QdxTag::ShadowInfoLatitude, latitude_);
  writer.WriteTaggedDouble(QdxTag::ShadowInfoTzOffset, tzOffset_);
  writer.WriteTaggedUnitVector3d(QdxTag::ShadowInfoNorthDir, northDirection_);
  writer.WriteTaggedBool(QdxTag::ShadowInfoDisplayShadows, displayShadows_);
  writer.WriteTaggedBool(QdxTag::ShadowInfoDisplayNorth, displayNorth_);
  writer.WriteTaggedBool(QdxTag::ShadowInfoDisplayOnAllFaces, displayOnAllFaces_);
  writer.WriteTaggedBool(QdxTag::ShadowInfoDisplayOnGroundPlane, displayOnGroundPlane_);
  writer.WriteTaggedBool(QdxTag::ShadowInfoEdgesCastShadows, edgesCastShadows_);
  writer.WriteTaggedInt32(QdxTag::ShadowInfoLight, light_);
  writer.WriteTaggedInt32(QdxTag::ShadowInfoDark, dark_);
  writer.WriteTaggedBool(QdxTag::ShadowInfoUseSunForAllShading, useSunForAllShading_);
  writer.WriteTagEnd(QdxTag::ShadowInfo);
}
