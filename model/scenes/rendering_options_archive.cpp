// The archive record of the rendering settings: what each file generation
// writes, and how every class version that was ever written reads.
#include <algorithm>
#include <cstdint>

#include "common/serialization/archive.h"
#include "common/serialization/file_generation.h"
#include "common/serialization/version_map.h"
#include "model/core/vellomar_model.h"
#include "model/scenes/rendering_options.h"

using mirova::mfc::CArchive;
using mirova::utils::CColor;

// The base class data comes first in the stream and the record second, in both directions. A read
// that throws goes through DiscardAttributesOfFailedRead before the exception is passed on.
void CRenderingOptions::Serialize(CArchive& archive) {
  CEntity::Serialize(archive);
  if (archive.IsStoring()) {
    WriteRecord(archive);
    return;
  }
  try {
    ReadRecord(archive);
  } catch (...) {
    DiscardAttributesOfFailedRead();
    throw;
  }
}

// This code writes no field tags, so position alone tells the reader what a value is. The tests
// here use the file generation being saved, while ReadRecord tests the class version, so a new
// field needs a condition in both methods and the same place in both. lineStyleEdges, for
// instance, is written from generation 19 and read from class version 38.
void CRenderingOptions::WriteRecord(CArchive& archive) const {
  const int32_t generation = GetSaveFileVersion();
  const Fields& f = f_;
  archive << f.renderMode << f.modelTransparency << f.materialTransparency << f.jitterEdges;
  if (IsVersionAtLeast19(generation)) archive << f.lineStyleEdges;
  archive << f.edgeDisplayMode;
  archive << f.backgroundColor << f.foregroundColor << f.highlightColor << f.constructionColor;
  archive << f.displayShadows << f.displayInstanceAxes << f.displayColorByLayer << f.texture << f.edgeColorMode;
  archive << f.extendLines << f.lineExtension << f.drawSilhouettes << f.silhouetteWidth;
  if (IsVersionAtLeast5(generation)) {
    archive << f.drawDepthQue << f.depthQueWidth << f.drawLineEnds << f.lineEndWidth;
    archive << f.drawProfilesOnly;
  }
  if (IsVersionAtLeast20(generation)) {
    archive << f.drawHiddenGeometry << f.drawHiddenObjects;
  } else {
    // Older generations have one switch for both, so the two are merged: geometry on and objects
    // off writes true, which ReadRecord then gives to both switches.
    archive << (f.drawHiddenGeometry || f.drawHiddenObjects);
  }
  // Holds the place of the 32-bit value that ReadRecord reads and drops from class version 8 on.
  // Leaving it out would shift the fields after it.
  archive << int32_t{0};
  archive << f.faceFrontColor << f.faceBackColor;
  archive << f.inactiveFade << f.instanceFade << f.inactiveHidden << f.instanceHidden;
  if (IsVersionAtLeast6(generation)) {
    archive << f.displayFog << f.fogColor << f.fogUseBkColor << f.fogStartDist << f.fogEndDist;
    archive << f.fogHint;
    archive << f.edgeType << f.displayDesignAxes << f.displayText << f.displayDims << f.hideConstructionGeometry;
  }
  if (IsVersionAtLeast21(generation)) archive << f.hideCustomControlPoints;
  archive << f.skyColor;
  if (IsVersionAtLeast4(generation)) archive << f.horizonColor;
  archive << f.groundColor << f.drawHorizon << f.drawGround << f.drawUnderground;
  archive << f.groundTransparency;
  archive << f.sectionActiveColor << f.sectionInactiveColor << f.sectionDefaultCutColor;
  archive << f.sectionCutWidth << f.sectionDisplayMode;
  if (IsVersionAtLeast18(generation)) archive << f.sectionDefaultFillColor << f.sectionCutFilled;
  archive << f.transparencySort;
  archive << f.hideSoftEdges << f.softEdgeLimit << f.averageSoftNormals;
  if (IsVersionAtLeast5(generation)) archive << f.lockedColor;
  if (IsVersionAtLeast6(generation)) archive << f.displayWatermarks;
  if (IsVersionAtLeast7(generation)) {
    // Generations 7 to 16 had a fixed X-ray opacity.
    archive << (IsVersionAtLeast17(generation) ? f.xrayOpacity : 0.5);
  }
  if (IsVersionAtLeast8(generation)) {
    archive << f.drawBackEdges << f.photomatchDrawBackground << f.photomatchBackgroundOpacity;
    archive << f.photomatchDrawOverlay << f.photomatchOverlayOpacity;
  }
}

// Fields that the stored version lacks keep the value they had before the read, unless a branch
// sets a substitute, as for lineStyleEdges. The order of the tests is the order of the stream, so
// moving one puts the versions it covers out of step.
void CRenderingOptions::ReadRecord(CArchive& archive) {
  const uint32_t s = GetClassVersion(&classCRenderingOptions);
  Fields& f = f_;
  archive >> f.renderMode;
  // Mode 0 is both off, 1 the model alone and 2 the materials alone; another value leaves both
  // switches as they were. Version 16 stores materialTransparency further on in the record, and
  // from version 22 the two switches stand side by side.
  if (s >= 17 && s <= 21) {
    // These versions kept one transparency mode for both switches.
    int32_t transparency = 0;
    archive >> transparency;
    if (transparency == 0) {
      f.modelTransparency = false;
      f.materialTransparency = false;
    } else if (transparency == 1) {
      f.modelTransparency = true;
      f.materialTransparency = false;
    } else if (transparency == 2) {
      f.modelTransparency = false;
      f.materialTransparency = true;
    }
  } else {
    archive >> f.modelTransparency;
  }
  if (s >= 22) archive >> f.materialTransparency;
  archive >> f.jitterEdges;
  if (s >= 38) {
    archive >> f.lineStyleEdges;
  } else {
    f.lineStyleEdges = true;
  }
  // Before version 9 the mode was a plain switch, so true reads as 1 and false as 0.
  if (s >= 9) {
    archive >> f.edgeDisplayMode;
  } else {
    bool edges = false;
    archive >> edges;
    f.edgeDisplayMode = edges ? 1 : 0;
  }
  archive >> f.backgroundColor >> f.foregroundColor >> f.highlightColor;
  if (s >= 11) archive >> f.constructionColor;
  if (s >= 1) archive >> f.displayShadows;
  // The texture switch stands here in version 2 and further down from version 6 on; versions 0, 1
  // and 3 to 5 store none.
  if (s == 2) archive >> f.texture;
  if (s >= 4) archive >> f.displayInstanceAxes;
  if (s >= 5) archive >> f.displayColorByLayer;
  // Comes after the version 2 read of texture, so mode 4 turns texturing on even where that record
  // stored the switch as off.
  if (s <= 5 && f.renderMode == 4) {
    // Mode 4 was textured shading before texturing became a switch.
    f.renderMode = 2;
    f.texture = true;
  }
  if (s >= 6) archive >> f.texture >> f.edgeColorMode;
  if (s >= 7) archive >> f.extendLines >> f.lineExtension >> f.drawSilhouettes >> f.silhouetteWidth;
  if (s >= 26) archive >> f.drawDepthQue >> f.depthQueWidth >> f.drawLineEnds >> f.lineEndWidth;
  if (s >= 28) archive >> f.drawProfilesOnly;
  if (s >= 39) {
    archive >> f.drawHiddenGeometry >> f.drawHiddenObjects;
  } else if (s >= 7) {
    bool hidden = false;
    archive >> hidden;
    f.drawHiddenGeometry = hidden;
    f.drawHiddenObjects = hidden;
  }
  if (s >= 8) {
    int32_t reserved = 0;
    archive >> reserved;
  }
  if (s >= 10) archive >> f.faceFrontColor >> f.faceBackColor;
  if (s >= 12) archive >> f.inactiveFade >> f.instanceFade >> f.inactiveHidden >> f.instanceHidden;
  if (s >= 13) {
    if (s >= 29) archive >> f.displayFog >> f.fogColor >> f.fogUseBkColor >> f.fogStartDist >> f.fogEndDist;
    if (s >= 30) archive >> f.fogHint;
    if (s >= 31) {
      archive >> f.edgeType >> f.displayDesignAxes >> f.displayText >> f.displayDims >> f.hideConstructionGeometry;
    }
    if (s >= 40) archive >> f.hideCustomControlPoints;
    // Version 13 stores the switches as 32-bit numbers: 0 is off, 1 or 2 is on and -1 is skipped.
    // It has no horizon colour and leaves f.horizonColor alone, whereas versions 14 to 23 reset it
    // to a default-built colour.
    if (s == 13) {
      // A colour of 0 or a switch of -1 leaves its setting as it is.
      CColor sky, ground;
      archive >> sky >> ground;
      if (sky.GetPacked() != 0) f.skyColor = sky;
      if (ground.GetPacked() != 0) f.groundColor = ground;
      for (bool* flag : {&f.drawHorizon, &f.drawGround, &f.drawUnderground}) {
        int32_t value = 0;
        archive >> value;
        if (value != -1) *flag = value != 0;
      }
    } else {
      archive >> f.skyColor;
      if (s >= 24) {
        archive >> f.horizonColor;
      } else {
        f.horizonColor = CColor();
      }
      archive >> f.groundColor >> f.drawHorizon >> f.drawGround >> f.drawUnderground;
    }
    archive >> f.groundTransparency;
    if (s >= 15) {
      archive >> f.sectionActiveColor >> f.sectionInactiveColor >> f.sectionDefaultCutColor;
      archive >> f.sectionCutWidth >> f.sectionDisplayMode;
      // Brings a stored width into 1 to 20: 0 becomes 1 and 35 becomes 20. WriteRecord does not
      // clamp.
      f.sectionCutWidth = std::clamp(f.sectionCutWidth, 1, 20);
    }
    if (s >= 37) archive >> f.sectionDefaultFillColor >> f.sectionCutFilled;
    // Version 17 stores nothing at this point, 18 has a plain sort switch that becomes mode 1 or
    // 0, and from 19 on the mode itself is stored.
    if (s == 16) {
      archive >> f.materialTransparency;
    } else if (s == 18) {
      bool sorted = false;
      archive >> sorted;
      f.transparencySort = sorted ? 1 : 0;
    } else if (s >= 19) {
      archive >> f.transparencySort;
      if (s >= 20) archive >> f.hideSoftEdges >> f.softEdgeLimit;
      if (s >= 21) archive >> f.averageSoftNormals;
    }
  }
  // Must stay after the reads above: versions 20 to 22 do store hideSoftEdges, but their value is
  // read to keep the stream in step and then replaced by true.
  if (s <= 22) {
    f.hideSoftEdges = true;
    f.averageSoftNormals = true;
  }
  if (s < 13) return;
  // Versions 23 and 24 end with one byte that has no setting; it is read so that the stream stands
  // at the end of the record.
  if (s == 23 || s == 24) {
    uint8_t ignored = 0;
    archive >> ignored;
  }
  if (s >= 27) archive >> f.lockedColor;
  if (s >= 32) archive >> f.displayWatermarks;
  if (s == 33) {
    // This version kept the model's mipmap switch here.
    bool mipmapping = false;
    archive >> mipmapping;
    // The value goes to the model, not to f. Without a model it is dropped, but its place in the
    // stream has been read either way.
    if (CVellomarModel* model = GetModel()) model->SetMipmapping(mipmapping);
    return;
  }
  if (s == 34) return;
  // Matches generation 7 in WriteRecord, as version 36 below matches generation 8.
  if (s >= 35) archive >> f.xrayOpacity;
  if (s >= 36) {
    archive >> f.drawBackEdges >> f.photomatchDrawBackground >> f.photomatchBackgroundOpacity;
    archive >> f.photomatchDrawOverlay >> f.photomatchOverlayOpacity;
  }
}
