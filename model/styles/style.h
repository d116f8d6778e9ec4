// A named set of display settings (faces, edges, background, watermarks) that a scene can apply.
#pragma once

#include <cstdint>
#include <map>

#include "common/serialization/xml/xml_class_info.h"
#include "common/serialization/xml/xml_serializable_object.h"
#include "common/serialization/xml/xml_variant.h"
#include "common/utils/ustring.h"

class CRenderingOptions;
class CWatermarkList;
class CVellomarModel;

namespace mirova::imageutils {
class ImageRep;
}

namespace mirova {

class NPREdge;
class Style;

// Makes a preview picture of a style; a host program may install one.
class IStyleThumbnailMaker {
 public:
  virtual ~IStyleThumbnailMaker() = default;
  // A new image the caller owns, or null.
  virtual imageutils::ImageRep* MakeThumbnail(Style& style) = 0;
};

// Properties are numbered settings; the thousands give their group.
class Style : public XMLSerializableObjectBase {
 public:
  using PropertyMap = std::map<int32_t, XmlVariant>;

  enum Id : int32_t {
    kEdgeDisplayMode = 1000,
    kEdgeType = 1001,
    kEdgeColorMode = 1002,
    kExtendLines = 1004,
    kLineExtension = 1005,
    kDrawSilhouettes = 1006,
    kSilhouetteWidth = 1007,
    kDrawDepthQue = 1008,
    kDepthQueWidth = 1009,
    kDrawLineEnds = 1010,
    kLineEndWidth = 1011,
    kJitterEdges = 1012,
    kNPREdge = 1013,
    kForegroundColor = 1014,
    kDrawBackEdges = 1015,
    kLineStyleEdges = 1016,
    kRenderMode = 2001,
    kFaceFrontColor = 2002,
    kFaceBackColor = 2003,
    kModelTransparency = 2004,
    kMaterialTransparency = 2005,
    kTransparencySort = 2006,
    kTexture = 2007,
    kXrayOpacity = 2008,
    kBackgroundColor = 4000,
    kSkyColor = 4001,
    kDrawHorizon = 4002,
    kGroundColor = 4003,
    kDrawGround = 4004,
    kGroundTransparency = 4005,
    kDrawUnderground = 4006,
    kDisplayWatermarks = 5000,
    kWatermarkList = 5001,
    kHighlightColor = 7000,
    kLockedColor = 7001,
    kConstructionColor = 7002,
    kSectionActiveColor = 7003,
    kSectionInactiveColor = 7004,
    kSectionDefaultCutColor = 7005,
    kDisplayDesignAxes = 7008,
    kDrawHidden = 7010,
    kDisplayColorByLayer = 7011,
    kHideConstructionGeometry = 7012,
    kSectionDisplayMode = 7013,
    kSectionCutWidth = 7014,
    kSectionCutFilled = 7015,
    kSectionDefaultFillColor = 7016,
    kDrawHiddenGeometry = 7017,
    kDrawHiddenObjects = 7018,
    kPhotomatchDrawBackground = 8000,
    kPhotomatchBackgroundOpacity = 8001,
    kPhotomatchDrawOverlay = 8002,
    kPhotomatchOverlayOpacity = 8003,
  };

  Style();
  Style(const Style& other);
  Style& operator=(const Style& other);
  ~Style() override;

  // Names and descriptions by code unit, then IsEqual.
  bool operator==(const Style& other) const;
  bool operator!=(const Style& other) const { return !(*this == other); }

  static int32_t GroupOf(int32_t id) { return id / 1000; }
  static bool IsInGroup(int32_t id, int32_t group) { return group * 1000 <= id && id <= group * 1000 + 999; }

  const utils::mirova_ustring& GetName() const { return name_; }
  void SetName(const utils::mirova_ustring& name) { name_ = name; }
  const utils::mirova_ustring& GetDescription() const { return description_; }
  void SetDescription(const utils::mirova_ustring& description) { description_ = description; }
  const utils::mirova_ustring& GetLoadedFromPath() const { return loadedFromPath_; }

  // An empty value when the id is absent.
  XmlVariant GetProperty(int32_t id) const;
  bool HasProperty(int32_t id) const { return properties_.count(id) != 0; }
  // An empty value changes nothing; otherwise the thumbnail goes.
  void SetProperty(int32_t id, const XmlVariant& value);
  void SetPropertyKeepThumbnail(int32_t id, const XmlVariant& value);
  bool RemoveProperty(int32_t id);
  const PropertyMap& GetProperties() const { return properties_; }
  size_t GetPropertyCount() const { return properties_.size(); }

  // Stores the default of every setting of the group (0: all groups).
  void CaptureRenderingOptions(int32_t group);
  // Stores the record's value of every setting of the group (0: all groups).
  void CaptureSettings(const CRenderingOptions& options, int32_t group);
  // The record's value of a captured setting; empty for other ids.
  static XmlVariant SettingValue(int32_t id, const CRenderingOptions& options);
  // Calls the setter of the setting (both hidden switches for 7010); false
  // for ids that name no setting.
  static bool ApplySetting(int32_t id, const XmlVariant& value, CRenderingOptions& options);
  // Exchanges names, properties and thumbnails.
  void Swap(Style& other);
  void ClearGroup(int32_t group);
  void CopyGroup(const Style& other, int32_t group);
  void CopyFrom(const Style& other);
  void CopyProperties(const Style& other, int32_t group, bool merge);
  void CopyProperty(int32_t id, const XmlVariant& value, bool merge);

  NPREdge* GetNPREdge() const;
  CWatermarkList* FindWatermarkList() const;
  CWatermarkList* GetWatermarkList() const { return FindWatermarkList(); }
  bool HasVisibleWatermarks() const;
  bool IsEqual(const Style& other) const;
  bool IsFastModeling() const;

  // The cached preview; made by the installed maker when asked to.
  imageutils::ImageRep* GetThumbnail(bool create);
  // Takes the image over.
  void SetThumbnail(imageutils::ImageRep* image);
  void DropThumbnail();
  // The package's "doc_thumbnail.png" decoded, or null.
  static imageutils::ImageRep* LoadThumbnailFromPackage(const utils::mirova_ustring& packagePath);
  // Returns the previous maker; the caller keeps ownership.
  static IStyleThumbnailMaker* SetThumbnailMaker(IStyleThumbnailMaker* maker);

  // Style documents (packages), through the active model.
  bool LoadFile(const utils::mirova_ustring& path, bool keepFolder);
  bool SaveFile(const utils::mirova_ustring& target, bool withThumbnail);

  static IXMLSerializableObject* Create(const XmlClassInfo& info);
  MIROVA_DECLARE_XML_CLASS()
  bool Write(IXMLOutput& output) override;
  // False when "name", "desc" or an item cannot be read; the rest still loads.
  bool Read(IXMLInput& input) override;

 private:
  void StoreProperty(int32_t id, const XmlVariant& value, bool dropThumbnail);

  PropertyMap properties_;
  utils::mirova_ustring name_;
  utils::mirova_ustring description_;
  imageutils::ImageRep* thumbnail_ = nullptr;
  bool readFlag_ = true;
  utils::mirova_ustring loadedFromPath_;
};

}  // namespace mirova
