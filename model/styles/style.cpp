#include "model/styles/style.h"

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

Style::Style(const Style& other) : Style() { CopyFrom(other); }

Style& Style::operator=(const Style& other) {
  if (this == &other) return *this;
  DropThumbnail();
  properties_.clear();
  CaptureRenderingOptions(0);
  CopyFrom(other);
  return *this;
}

Style::~Style() { DropThumbnail(); }

bool Style::operator==(const Style& other) const {
  return name_.Compare(other.name_) == 0 && description_.Compare(other.description_) == 0 && IsEqual(other);
}

XmlVariant Style::GetProperty(int32_t id) const {
  const auto found = properties_.find(id);
  return found == properties_.end() ? XmlVariant() : found->second;
}

void Style::StoreProperty(int32_t id, const XmlVariant& value, bool dropThumbnail) {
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

void Style::CaptureRenderingOptions(int32_t group) {
  UndoRecordingSuspender noUndo;
  // A record of no model: it posts nothing.
  const CRenderingOptions o;
  const bool all = group == 0;
  if (all || group == 1) {
    SetProperty(kEdgeDisplayMode, o.GetEdgeDisplayMode());
    SetProperty(kEdgeType, o.GetEdgeType());
    SetProperty(kEdgeColorMode, o.GetEdgeColorMode());
    SetProperty(kExtendLines, o.GetExtendLines());
    SetProperty(kLineExtension, o.GetLineExtension());
    SetProperty(kDrawSilhouettes, o.GetDrawSilhouettes());
    SetProperty(kSilhouetteWidth, o.GetSilhouetteWidth());
    SetProperty(kDrawDepthQue, o.GetDrawDepthQue());
    SetProperty(kDepthQueWidth, o.GetDepthQueWidth());
    SetProperty(kDrawLineEnds, o.GetDrawLineEnds());
    SetProperty(kLineEndWidth, o.GetLineEndWidth());
    SetProperty(kJitterEdges, o.GetJitterEdges());
    SetProperty(kForegroundColor, Colour(o.GetForegroundColor()));
    SetProperty(kDrawBackEdges, o.GetDrawBackEdges());
    SetProperty(kLineStyleEdges, o.GetLineStyleEdges());
  }
  if (all || group == 2) {
    SetProperty(kRenderMode, o.GetRenderMode());
    SetProperty(kFaceFrontColor, Colour(o.GetFaceFrontColor()));
    SetProperty(kFaceBackColor, Colour(o.GetFaceBackColor()));
    SetProperty(kModelTransparency, o.GetModelTransparency());
    SetProperty(kMaterialTransparency, o.GetMaterialTransparency());
    SetProperty(kTransparencySort, o.GetTransparencySort());
    SetProperty(kTexture, o.GetTexture());
    SetProperty(kXrayOpacity, o.GetXrayOpacity());
  }
  if (all || group == 4) {
    SetProperty(kBackgroundColor, Colour(o.GetBackgroundColor()));
    SetProperty(kSkyColor, Colour(o.GetSkyColor()));
    SetProperty(kDrawHorizon, o.GetDrawHorizon());
    SetProperty(kGroundColor, Colour(o.GetGroundColor()));
    SetProperty(kDrawGround, o.GetDrawGround());
    SetProperty(kGroundTransparency, o.GetGroundTransparency());
    SetProperty(kDrawUnderground, o.GetDrawUnderground());
  }
  if (all || group == 5) SetProperty(kDisplayWatermarks, o.GetDisplayWatermarks());
  if (all || group == 7) {
    SetProperty(kHighlightColor, Colour(o.GetHighlightColor()));
    SetProperty(kLockedColor, Colour(o.GetLockedColor()));
    SetProperty(kConstructionColor, Colour(o.GetConstructionColor()));
    SetProperty(kSectionActiveColor, Colour(o.GetSectionActiveColor()));
    SetProperty(kSectionInactiveColor, Colour(o.GetSectionInactiveColor()));
    SetProperty(kSectionDefaultCutColor, Colour(o.GetSectionDefaultCutColor()));
    SetProperty(kDisplayDesignAxes, o.GetDisplayDesignAxes());
    SetProperty(kDrawHidden, o.GetDrawHiddenGeometry() || o.GetDrawHiddenObjects());
    SetProperty(kDrawHiddenGeometry, o.GetDrawHiddenGeometry());
    SetProperty(kDrawHiddenObjects, o.GetDrawHiddenObjects());
    SetProperty(kDisplayColorByLayer, o.GetDisplayColorByLayer());
    SetProperty(kHideConstructionGeometry, o.GetHideConstructionGeometry());
    SetProperty(kSectionDisplayMode, o.GetSectionDisplayMode());
    SetProperty(kSectionCutWidth, o.GetSectionCutWidth());
    SetProperty(kSectionCutFilled, o.GetSectionCutFilled());
    SetProperty(kSectionDefaultFillColor, Colour(o.GetSectionDefaultFillColor()));
    // The matched-photo settings have no group default of their own.
    SetProperty(kPhotomatchDrawBackground, o.GetPhotomatchDrawBackground());
    SetProperty(kPhotomatchBackgroundOpacity, o.GetPhotomatchBackgroundOpacity());
    SetProperty(kPhotomatchDrawOverlay, o.GetPhotomatchDrawOverlay());
    SetProperty(kPhotomatchOverlayOpacity, o.GetPhotomatchOverlayOpacity());
  }
}

void Style::ClearGroup(int32_t group) {
  DropThumbnail();
  if (group == 0) {
    properties_.clear();
    CaptureRenderingOptions(0);
    return;
  }
  std::vector<int32_t> ids;
  for (const auto& [id, value] : properties_)
    if (IsInGroup(id, group)) ids.push_back(id);
  for (int32_t id : ids) properties_.erase(id);
  CaptureRenderingOptions(group);
}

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

void Style::CopyProperties(const Style& other, int32_t group, bool merge) {
  if (group != 0) {
    for (const auto& [id, value] : other.properties_)
      if (IsInGroup(id, group)) CopyProperty(id, value, merge);
    return;
  }
  for (const auto& [id, value] : other.properties_) {
    if (id == kNPREdge) {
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
  if (id == kDisplayWatermarks && merge) return;
  SetProperty(id, value);
}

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
  return HasProperty(kDisplayWatermarks) ? GetProperty(kDisplayWatermarks).AsBool() : true;
}

bool Style::IsEqual(const Style& other) const {
  if (properties_.size() != other.properties_.size()) return false;
  for (const auto& [id, theirs] : other.properties_) {
    const XmlVariant mine = GetProperty(id);
    if (mine == theirs) continue;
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

imageutils::ImageRep* Style::GetThumbnail(bool create) {
  if (thumbnail_ == nullptr && create && thumbnailMaker != nullptr) thumbnail_ = thumbnailMaker->MakeThumbnail(*this);
  return thumbnail_;
}

void Style::SetThumbnail(imageutils::ImageRep* image) {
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
    SetProperty(kDrawHiddenGeometry, hidden);
    SetProperty(kDrawHiddenObjects, hidden);
  }
  return ok;
}

}  // namespace mirova
