/*
 * Holds a style as a map from setting ids to values, with a name, a description, a thumbnail and
 * the path it was loaded from. SettingValue and ApplySetting carry single settings between such
 * values and a CRenderingOptions. A new style is filled with the defaults of the captured
 * settings, and copying and reading lay other values over them. Single values enter the map
 * through StoreProperty, which refuses empty ones and can drop the thumbnail. The style owns its
 * thumbnail, and its edge and watermark objects are duplicated when properties are copied.
 */
#include "model/styles/style.h"

#include <utility>
#include <vector>

#include "common/serialization/xml/npr_edge.h"
#include "common/serialization/xml/xml_input.h"
#include "common/serialization/xml/xml_output.h"
#include "common/serialization/zip/zip_reader.h"
#include "common/utils/image/image_buffer.h"
#include "common/utils/image/image_rep.h"
#include "common/utils/xml/xml_namespace_uris.h"
#include "model/core/active_model.h"
#include "model/core/undo_recording.h"
#include "model/scenes/rendering_options.h"
#include "model/styles/style_persister.h"
#include "model/styles/watermark_list.h"

namespace mirova {
MIROVA_IMPLEMENT_XML_CLASS(Style, Style, "style", xmlns::kStyleNamespace.data())

namespace {

IStyleThumbnailMaker* thumbnailMaker = nullptr;

// The packed colour is stored as a signed number with the same 32 bits; ApplySetting reads it back
// unsigned.
XmlVariant Colour(utils::CColor color) { return XmlVariant(static_cast<int32_t>(color.GetPacked())); }

// The object a value holds when it is of class T, else null.
template <class T>
T* ObjectOf(const XmlVariant& value) {
  if (value.GetKind() != XmlVariant::kObject) return nullptr;
  return dynamic_cast<T*>(value.GetObject());
}

// A new object value; the variant holds the only count.
XmlVariant Holding(XMLSerializableObjectBase* object) { return XmlVariant(object); }

}  // namespace

IXMLSerializableObject* Style::Create(const XmlClassInfo& info) { return CreateStyle(info); }

Style::Style() { CaptureRenderingOptions(0); }

// The defaults go in first and CopyFrom lays the other style's values over them, so a setting the
// other lacks keeps its default.
Style::Style(const Style& other) : Style() { CopyFrom(other); }

Style& Style::operator=(const Style& other) {
  if (this == &other) return *this;
  DropThumbnail();
  // CopyFrom only adds and overwrites. Without this clearing, settings that just this style had,
  // such as its own watermark list, would survive the assignment.
  properties_.clear();
  CaptureRenderingOptions(0);
  CopyFrom(other);
  return *this;
}

Style::~Style() { DropThumbnail(); }

bool Style::operator==(const Style& other) const {
  return name_.Compare(other.name_) == 0 && description_.Compare(other.description_) == 0 && IsEqual(other);
}

// An unknown id gives an empty value and no error; a stored value is never empty, so the two
// cannot be confused.
XmlVariant Style::GetProperty(int32_t id) const {
  const auto found = properties_.find(id);
  return found == properties_.end() ? XmlVariant() : found->second;
}

void Style::StoreProperty(int32_t id, const XmlVariant& value, bool dropThumbnail) {
  // An empty value is ignored and leaves the old one in place; RemoveProperty is the way to take a
  // setting out.
  if (value.GetKind() == XmlVariant::kEmpty) return;
  if (dropThumbnail) DropThumbnail();
  properties_[id] = value;
}

void Style::SetProperty(int32_t id, const XmlVariant& value) { StoreProperty(id, value, true); }

void Style::SetPropertyKeepThumbnail(int32_t id, const XmlVariant& value) { StoreProperty(id, value, false); }

bool Style::RemoveProperty(int32_t id) {
  if (properties_.erase(id) == 0) return false;
  DropThumbnail();
  return true;
}

namespace {

// The captured settings of each group, in the order they are stored.
constexpr int32_t kEdgeIds[] = {1000, 1001, 1002, 1004, 1005, 1006, 1007, 1008,
                                1009, 1010, 1011, 1012, 1014, 1015, 1016};
// An id added to one of these lists also needs a case in SettingValue, or its value comes back
// empty and is silently left out.
constexpr int32_t kFaceIds[] = {2001, 2002, 2003, 2004, 2005, 2006, 2007, 2008};
constexpr int32_t kBackgroundIds[] = {4000, 4001, 4002, 4003, 4004, 4005, 4006};
constexpr int32_t kWatermarkIds[] = {5000};
// The matched-photo settings have no group default of their own: they come
// back with the modelling aids.
constexpr int32_t kAidIds[] = {7000, 7001, 7002, 7003, 7004, 7005, 7008, 7010, 7017, 7018,
                               7011, 7012, 7013, 7014, 7015, 7016, 8000, 8001, 8002, 8003};

}  // namespace

// The cases mirror those of ApplySetting, so a new id has to go into both or it will travel one
// way only. An id without a case, such as those of the edge and watermark objects, gives an empty
// value, which StoreProperty ignores.
XmlVariant Style::SettingValue(int32_t id, const CRenderingOptions& o) {
  switch (id) {
    case kEdgeDisplayMode: return o.GetEdgeDisplayMode();
    case kEdgeType: return o.GetEdgeType();
    case kEdgeColorMode: return o.GetEdgeColorMode();
    case kExtendLines: return o.GetExtendLines();
    case kLineExtension: return o.GetLineExtension();
    case kDrawSilhouettes: return o.GetDrawSilhouettes();
    case kSilhouetteWidth: return o.GetSilhouetteWidth();
    case kDrawDepthQue: return o.GetDrawDepthQue();
    case kDepthQueWidth: return o.GetDepthQueWidth();
    case kDrawLineEnds: return o.GetDrawLineEnds();
    case kLineEndWidth: return o.GetLineEndWidth();
    case kJitterEdges: return o.GetJitterEdges();
    case kForegroundColor: return Colour(o.GetForegroundColor());
    case kDrawBackEdges: return o.GetDrawBackEdges();
    case kLineStyleEdges: return o.GetLineStyleEdges();
    case kRenderMode: return o.GetRenderMode();
    case kFaceFrontColor: return Colour(o.GetFaceFrontColor());
    case kFaceBackColor: return Colour(o.GetFaceBackColor());
    case kModelTransparency: return o.GetModelTransparency();
    case kMaterialTransparency: return o.GetMaterialTransparency();
    case kTransparencySort: return o.GetTransparencySort();
    case kTexture: return o.GetTexture();
    case kXrayOpacity: return o.GetXrayOpacity();
    case kBackgroundColor: return Colour(o.GetBackgroundColor());
    case kSkyColor: return Colour(o.GetSkyColor());
    case kDrawHorizon: return o.GetDrawHorizon();
    case kGroundColor: return Colour(o.GetGroundColor());
    case kDrawGround: return o.GetDrawGround();
    case kGroundTransparency: return o.GetGroundTransparency();
    case kDrawUnderground: return o.GetDrawUnderground();
    case kDisplayWatermarks: return o.GetDisplayWatermarks();
    case kHighlightColor: return Colour(o.GetHighlightColor());
    case kLockedColor: return Colour(o.GetLockedColor());
    case kConstructionColor: return Colour(o.GetConstructionColor());
    case kSectionActiveColor: return Colour(o.GetSectionActiveColor());
    case kSectionInactiveColor: return Colour(o.GetSectionInactiveColor());
    case kSectionDefaultCutColor: return Colour(o.GetSectionDefaultCutColor());
    case kDisplayDesignAxes: return o.GetDisplayDesignAxes();
    // The single switch reads as on when either part is on. With geometry shown and objects not,
    // it gives true, and applying that value turns both on, overwriting what the two separate ids
    // had set.
    case kDrawHidden: return o.GetDrawHiddenGeometry() || o.GetDrawHiddenObjects();
    case kDrawHiddenGeometry: return o.GetDrawHiddenGeometry();
    case kDrawHiddenObjects: return o.GetDrawHiddenObjects();
    case kDisplayColorByLayer: return o.GetDisplayColorByLayer();
    case kHideConstructionGeometry: return o.GetHideConstructionGeometry();
    case kSectionDisplayMode: return o.GetSectionDisplayMode();
    case kSectionCutWidth: return o.GetSectionCutWidth();
    case kSectionCutFilled: return o.GetSectionCutFilled();
    case kSectionDefaultFillColor: return Colour(o.GetSectionDefaultFillColor());
    case kPhotomatchDrawBackground: return o.GetPhotomatchDrawBackground();
    case kPhotomatchBackgroundOpacity: return o.GetPhotomatchBackgroundOpacity();
    case kPhotomatchDrawOverlay: return o.GetPhotomatchDrawOverlay();
    case kPhotomatchOverlayOpacity: return o.GetPhotomatchOverlayOpacity();
    default: return XmlVariant();
  }
}

// Answers whether the id is known; false leaves the options untouched.
bool Style::ApplySetting(int32_t id, const XmlVariant& v, CRenderingOptions& o) {
  const auto colour = [&v] { return utils::CColor(v.AsUInt32()); };
  switch (id) {
    // The comma runs the setter first and then yields true, so the answer says nothing about
    // whether the setter took the value.
    case kEdgeDisplayMode: return o.SetEdgeDisplayMode(v.AsInt32()), true;
    case kEdgeType: return o.SetEdgeType(v.AsInt32()), true;
    case kEdgeColorMode: return o.SetEdgeColorMode(v.AsInt32()), true;
    case kExtendLines: return o.SetExtendLines(v.AsBool()), true;
    case kLineExtension: return o.SetLineExtension(v.AsInt32()), true;
    case kDrawSilhouettes: return o.SetDrawSilhouettes(v.AsBool()), true;
    case kSilhouetteWidth: return o.SetSilhouetteWidth(v.AsInt32()), true;
    case kDrawDepthQue: return o.SetDrawDepthQue(v.AsBool()), true;
    case kDepthQueWidth: return o.SetDepthQueWidth(v.AsInt32()), true;
    case kDrawLineEnds: return o.SetDrawLineEnds(v.AsBool()), true;
    case kLineEndWidth: return o.SetLineEndWidth(v.AsInt32()), true;
    case kJitterEdges: return o.SetJitterEdges(v.AsBool()), true;
    case kForegroundColor: return o.SetForegroundColor(colour()), true;
    case kDrawBackEdges: return o.SetDrawBackEdges(v.AsBool()), true;
    case kLineStyleEdges: return o.SetLineStyleEdges(v.AsBool()), true;
    case kRenderMode: return o.SetRenderMode(v.AsInt32()), true;
    case kFaceFrontColor: return o.SetFaceFrontColor(colour()), true;
    case kFaceBackColor: return o.SetFaceBackColor(colour()), true;
    case kModelTransparency: return o.SetModelTransparency(v.AsBool()), true;
    case kMaterialTransparency: return o.SetMaterialTransparency(v.AsBool()), true;
    case kTransparencySort: return o.SetTransparencySort(v.AsInt32()), true;
    case kTexture: return o.SetTexture(v.AsBool()), true;
    case kXrayOpacity: return o.SetXrayOpacity(v.AsDouble()), true;
    case kBackgroundColor: return o.SetBackgroundColor(colour()), true;
    case kSkyColor: return o.SetSkyColor(colour()), true;
    case kDrawHorizon: return o.SetDrawHorizon(v.AsBool()), true;
    case kGroundColor: return o.SetGroundColor(colour()), true;
    case kDrawGround: return o.SetDrawGround(v.AsBool()), true;
    case kGroundTransparency: return o.SetGroundTransparency(v.AsInt32()), true;
    case kDrawUnderground: return o.SetDrawUnderground(v.AsBool()), true;
    case kDisplayWatermarks: return o.SetDisplayWatermarks(v.AsBool()), true;
    case kHighlightColor: return o.SetHighlightColor(colour()), true;
    case kLockedColor: return o.SetLockedColor(colour()), true;
    case kConstructionColor: return o.SetConstructionColor(colour()), true;
    case kSectionActiveColor: return o.SetSectionActiveColor(colour()), true;
    case kSectionInactiveColor: return o.SetSectionInactiveColor(colour()), true;
    case kSectionDefaultCutColor: return o.SetSectionDefaultCutColor(colour()), true;
    case kDisplayDesignAxes: return o.SetDisplayDesignAxes(v.AsBool()), true;
    case kDrawHidden:
      o.SetDrawHiddenGeometry(v.AsBool());
      o.SetDrawHiddenObjects(v.AsBool());
      return true;
    case kDrawHiddenGeometry: return o.SetDrawHiddenGeometry(v.AsBool()), true;
    case kDrawHiddenObjects: return o.SetDrawHiddenObjects(v.AsBool()), true;
    case kDisplayColorByLayer: return o.SetDisplayColorByLayer(v.AsBool()), true;
    case kHideConstructionGeometry: return o.SetHideConstructionGeometry(v.AsBool()), true;
    case kSectionDisplayMode: return o.SetSectionDisplayMode(v.AsInt32()), true;
    case kSectionCutWidth: return o.SetSectionCutWidth(v.AsInt32()), true;
    case kSectionCutFilled: return o.SetSectionCutFilled(v.AsBool()), true;
    case kSectionDefaultFillColor: return o.SetSectionDefaultFillColor(colour()), true;
    case kPhotomatchDrawBackground: return o.SetPhotomatchDrawBackground(v.AsBool()), true;
    case kPhotomatchBackgroundOpacity: return o.SetPhotomatchBackgroundOpacity(v.AsDouble()), true;
    case kPhotomatchDrawOverlay: return o.SetPhotomatchDrawOverlay(v.AsBool()), true;
    case kPhotomatchOverlayOpacity: return o.SetPhotomatchOverlayOpacity(v.AsDouble()), true;
    default: return false;
  }
}

// Group 0 takes in all the lists; a group without a branch here, such as 3, captures nothing. The
// values go through SetProperty, so a capture also drops the thumbnail.
void Style::CaptureSettings(const CRenderingOptions& o, int32_t group) {
  const bool all = group == 0;
  const auto capture = [&](const auto& ids) {
    for (int32_t id : ids) SetProperty(id, SettingValue(id, o));
  };
  if (all || group == 1) capture(kEdgeIds);
  if (all || group == 2) capture(kFaceIds);
  if (all || group == 4) capture(kBackgroundIds);
  if (all || group == 5) capture(kWatermarkIds);
  if (all || group == 7) capture(kAidIds);
}

// The values come from freshly built options and not from the active model, so this puts a group's
// listed settings at their defaults. Ids outside the lists are left alone.
void Style::CaptureRenderingOptions(int32_t group) {
  UndoRecordingSuspender noUndo;
  // A record of no model: it posts nothing.
  const CRenderingOptions defaults;
  CaptureSettings(defaults, group);
}

void Style::Swap(Style& other) {
  std::swap(properties_, other.properties_);
  std::swap(name_, other.name_);
  std::swap(description_, other.description_);
  std::swap(thumbnail_, other.thumbnail_);
  std::swap(loadedFromPath_, other.loadedFromPath_);
}

// Returns a group to its defaults. The edge and watermark objects have no default in the lists, so
// they are removed and not replaced.
void Style::ClearGroup(int32_t group) {
  DropThumbnail();
  if (group == 0) {
    properties_.clear();
    CaptureRenderingOptions(0);
    return;
  }
  // The ids are gathered first because erasing inside the loop over the map would invalidate the
  // iterator it stands on.
  std::vector<int32_t> ids;
  for (const auto& [id, value] : properties_)
    if (IsInGroup(id, group)) ids.push_back(id);
  for (int32_t id : ids) properties_.erase(id);
  CaptureRenderingOptions(group);
}

// The group is cleared before the copy, so settings the other style lacks end up at their defaults
// instead of keeping this style's values.
void Style::CopyGroup(const Style& other, int32_t group) {
  ClearGroup(group);
  CopyProperties(other, group, false);
}

void Style::CopyFrom(const Style& other) {
  if (this == &other) return;
  name_ = other.name_;
  description_ = other.description_;
  DropThumbnail();
  if (other.thumbnail_ != nullptr) {
    auto* copy = new imageutils::ImageRep;
    if (copy->CopyFrom(*other.thumbnail_))
      thumbnail_ = copy;
    else
      delete copy;
  }
  CopyProperties(other, 0, false);
}

// Group 0 copies all properties and takes no notice of merge; any other group goes through
// CopyProperty, where merge matters. Nothing is removed here, so callers that want no leftovers
// clear first.
void Style::CopyProperties(const Style& other, int32_t group, bool merge) {
  if (group != 0) {
    for (const auto& [id, value] : other.properties_)
      if (IsInGroup(id, group)) CopyProperty(id, value, merge);
    return;
  }
  for (const auto& [id, value] : other.properties_) {
    if (id == kNPREdge) {
      // The edge object and the watermark list are duplicated, since a variant only refers to its
      // object and both styles would otherwise edit the same one. A value of another class is
      // skipped.
      if (auto* edge = ObjectOf<NPREdge>(value)) SetProperty(id, Holding(new NPREdge(*edge)));
    } else if (id == kWatermarkList) {
      if (auto* list = ObjectOf<CWatermarkList>(value)) SetProperty(id, Holding(new CWatermarkList(*list)));
    } else {
      SetProperty(id, value);
    }
  }
}

void Style::CopyProperty(int32_t id, const XmlVariant& value, bool merge) {
  if (id == kNPREdge) {
    if (auto* edge = ObjectOf<NPREdge>(value)) SetProperty(id, Holding(new NPREdge(*edge)));
    return;
  }
  if (id == kWatermarkList) {
    auto* list = ObjectOf<CWatermarkList>(value);
    if (list == nullptr) return;
    // Without merge the list is replaced by a copy. With merge, the other list's watermarks are
    // added to this style's own, or to a new list when it has none.
    if (!merge) {
      SetProperty(id, Holding(new CWatermarkList(*list)));
      return;
    }
    if (CWatermarkList* own = FindWatermarkList()) {
      own->AddAll(list);
      return;
    }
    auto* merged = new CWatermarkList;
    merged->AddAll(list);
    SetProperty(id, Holding(merged));
    return;
  }
  // When merging, this style keeps its own choice of whether watermarks show.
  if (id == kDisplayWatermarks && merge) return;
  SetProperty(id, value);
}

// The object stays owned by the stored value, so the pointer must not be deleted and is good only
// until that property is replaced or removed.
NPREdge* Style::GetNPREdge() const {
  const auto found = properties_.find(kNPREdge);
  return found == properties_.end() ? nullptr : ObjectOf<NPREdge>(found->second);
}

CWatermarkList* Style::FindWatermarkList() const {
  const auto found = properties_.find(kWatermarkList);
  return found == properties_.end() ? nullptr : ObjectOf<CWatermarkList>(found->second);
}

bool Style::HasVisibleWatermarks() const {
  const CWatermarkList* list = FindWatermarkList();
  if (list == nullptr || list->GetCount() < 1) return false;
  // A style without the display switch counts as showing its watermarks, provided the list is not
  // empty.
  return HasProperty(kDisplayWatermarks) ? GetProperty(kDisplayWatermarks).AsBool() : true;
}

bool Style::IsEqual(const Style& other) const {
  // With equal counts one pass over the other map is enough: an id missing here reads as empty,
  // which no stored value is, so it shows up as a difference.
  if (properties_.size() != other.properties_.size()) return false;
  for (const auto& [id, theirs] : other.properties_) {
    const XmlVariant mine = GetProperty(id);
    if (mine == theirs) continue;
    // Two styles hold separate copies of their objects, so when the values differ the edge and the
    // watermarks are still compared by content.
    if (id == kNPREdge) {
      const NPREdge* a = ObjectOf<NPREdge>(mine);
      const NPREdge* b = ObjectOf<NPREdge>(theirs);
      if (a == nullptr || b == nullptr || *a != *b) return false;
    } else if (id == kWatermarkList) {
      const CWatermarkList* a = ObjectOf<CWatermarkList>(mine);
      const CWatermarkList* b = ObjectOf<CWatermarkList>(theirs);
      if (a == nullptr || b == nullptr || !a->IsEqual(*b)) return false;
    } else {
      return false;
    }
  }
  return true;
}

// Three things make a style slow: silhouettes, an edge effect with an edge display mode other than
// 0, and material transparency with a render mode other than 0 and a sort above 0. Jittered edges
// with edge display mode 0, for example, still leave it fast.
bool Style::IsFastModeling() const {
  const auto flag = [this](int32_t id) { return GetProperty(id).AsBool(); };
  const auto number = [this](int32_t id) { return GetProperty(id).AsInt32(); };
  if (flag(kDrawSilhouettes)) return false;
  if (number(kEdgeDisplayMode) != 0 &&
      (flag(kDrawDepthQue) || flag(kDrawLineEnds) || flag(kExtendLines) || flag(kJitterEdges) ||
       number(kEdgeType) == 1))
    return false;
  if (number(kRenderMode) != 0 && flag(kMaterialTransparency) && number(kTransparencySort) > 0) return false;
  return true;
}

// The image stays the style's property and is kept for later calls until it is dropped. With
// create false a missing one is just reported as null.
imageutils::ImageRep* Style::GetThumbnail(bool create) {
  if (thumbnail_ == nullptr && create && thumbnailMaker != nullptr) thumbnail_ = thumbnailMaker->MakeThumbnail(*this);
  return thumbnail_;
}

void Style::SetThumbnail(imageutils::ImageRep* image) {
  // Handing in the image already held must do nothing, or it would be deleted and then kept as a
  // dangling pointer. Any other image passes into the style's ownership.
  if (image == thumbnail_) return;
  DropThumbnail();
  thumbnail_ = image;
}

void Style::DropThumbnail() {
  delete thumbnail_;
  thumbnail_ = nullptr;
}

IStyleThumbnailMaker* Style::SetThumbnailMaker(IStyleThumbnailMaker* maker) {
  IStyleThumbnailMaker* previous = thumbnailMaker;
  thumbnailMaker = maker;
  return previous;
}

// The caller owns the returned image. A package that does not open, an empty entry and bytes that
// do not decode all give null.
imageutils::ImageRep* Style::LoadThumbnailFromPackage(const utils::mirova_ustring& packagePath) {
  zip::ZipReader reader(packagePath);
  std::vector<uint8_t> bytes;
  if (!reader.IsOpen() || !reader.ReadEntry(u"doc_thumbnail.png", bytes) || bytes.empty()) return nullptr;
  imageutils::ImageBuffer buffer;
  if (!buffer.Assign(static_cast<uint32_t>(bytes.size()), bytes.data(), false, imageutils::ImageBuffer::kDefaultQuality))
    return nullptr;
  auto* image = new imageutils::ImageRep;
  if (image->LoadFromBuffer(buffer)) return image;
  delete image;
  return nullptr;
}

bool Style::LoadFile(const utils::mirova_ustring& path, bool keepFolder) {
  StylePersister persister(this, g_activeModel, true);
  if (!persister.LoadFile(path, keepFolder)) return false;
  // The path is recorded only after a successful load, so a failure keeps the earlier one.
  loadedFromPath_ = path;
  return true;
}

bool Style::SaveFile(const utils::mirova_ustring& target, bool withThumbnail) {
  StylePersister persister(this, g_activeModel, withThumbnail);
  return persister.SavePackage(target);
}

bool Style::Write(IXMLOutput& output) {
  output.DeclareNamespace(utils::mirova_ustring(xmlns::kTypesNamespace.data()), u"t");
  output.WriteAttribute(u"name", name_);
  output.WriteAttribute(u"desc", description_);
  for (auto& [id, value] : properties_) {
    output.BeginElement(u"item");
    output.WriteAttribute(u"id", static_cast<int>(id));
    output.WriteObject(&value);
    output.EndElement(u"item");
  }
  return true;
}

// Reads on after a missing attribute or a bad item and returns false at the end, so what could be
// read is kept. The map is not cleared first: settings missing from the document keep the values
// the style had.
bool Style::Read(IXMLInput& input) {
  bool ok = true;
  utils::mirova_ustring text;
  if (input.ReadAttribute(u"name", text)) name_ = text; else ok = false;
  if (input.ReadAttribute(u"desc", text)) description_ = text; else ok = false;
  bool hasSplitHidden = false;
  if (input.BeginElement(u"item")) {
    do {
      int id = 0;
      XmlVariant value;
      if (!input.ReadAttribute(u"id", id) || !input.ReadObject(&value)) {
        ok = false;
        // In this loop continue goes to the NextElement test, so a bad item is passed over and the
        // reading moves on.
        continue;
      }
      if (id == kDrawHiddenGeometry || id == kDrawHiddenObjects) hasSplitHidden = true;
      if (value.GetKind() == XmlVariant::kEmpty) continue;
      StoreProperty(id, value, readFlag_);
    } while (input.NextElement());
    input.EndElement(u"item");
  }
  if (!hasSplitHidden) {
    // Older documents know only the one switch for both.
    const bool hidden = GetProperty(kDrawHidden).AsBool();
    // An old document with the switch on ends with both parts on. One separate id in the document
    // is enough to skip this, so its choice is not overwritten.
    SetProperty(kDrawHiddenGeometry, hidden);
    SetProperty(kDrawHiddenObjects, hidden);
  }
  return ok;
}

}  // namespace mirova
