#include "model/components/material.h"

#include <utility>

#include "common/serialization/archive.h"
#include "common/serialization/xml/xml_class_info.h"
#include "common/utils/notification_center.h"
#include "common/utils/xml/xml_namespace_uris.h"
#include "model/components/texture.h"
#include "model/core/entity_type.h"

using mirova::utils::CColor;

MIROVA_IMPLEMENT_SERIAL(CMaterial, CEntity, mirova::mfc::CRuntimeClass::kVersionable | 12)
MIROVA_IMPLEMENT_XML_CLASS(CMaterial, Material, "material", mirova::xmlns::kMaterialNamespace.data())

CMaterial::CMaterial(const CMaterial& source)
    : CEntity(source),
      IXMLSerializableObject(),
      name_(source.name_),
      color_(source.color_),
      type_(source.type_),
      texture_(source.texture_),
      hidden_(source.hidden_),
      useCount_(source.useCount_) {}

CEntity* CMaterial::Clone() { return new CMaterial(*this); }

void CMaterial::Swap(CEntity* other) {
  auto* material = static_cast<CMaterial*>(other);
  std::swap(name_, material->name_);
  std::swap(color_, material->color_);
  std::swap(type_, material->type_);
  std::swap(texture_, material->texture_);
  std::swap(hidden_, material->hidden_);
  CEntity::Swap(other);
}

int CMaterial::GetType() const { return EntityType::kMaterial; }

void CMaterial::SetName(const mirova::utils::mirova_ustring& name) {
  if (name == name_) return;
  NotifyChanged(true);
  name_ = name;
}

void CMaterial::SetColor(CColor color) {
  if (color == color_) return;
  NotifyChanged(true);
  color_ = color;
}

void CMaterial::SetMaterialType(Type type) {
  if (type == type_) return;
  NotifyChanged(true);
  type_ = type;
}

void CMaterial::SetTexture(CTexture* texture) {
  if (texture == texture_) return;
  NotifyChanged(true);
  texture_ = texture;
}

void CMaterial::SetHidden(bool hidden) {
  if (hidden == hidden_) return;
  NotifyChanged(true);
  hidden_ = hidden;
}

void CMaterial::CopyFrom(const CMaterial& other) {
  if (&other == this) return;
  NotifyChanged(true);
  name_ = other.name_;
  color_ = other.color_;
  type_ = other.type_;
  texture_ = other.texture_;
}

void CMaterial::PostUseNotice() {
  MaterialNotificationPayload payload{6, this, {}};
  CNotificationCenter::GetInstance().Post(kMaterialNotification, &payload);
}

void CMaterial::AddUse(bool notify) {
  ++useCount_;
  if (notify) PostUseNotice();
}

void CMaterial::DropUse(bool notify) {
  if (useCount_ > 0) --useCount_;
  if (notify) PostUseNotice();
}

void CMaterial::ResetUseCount() {
  NotifyChanged(true);
  useCount_ = 0;
}

bool CMaterial::IsPlainColor() const { return type_ == kColor || texture_ == nullptr || texture_->GetDib() == nullptr; }

CColor CMaterial::GetDisplayColor() const { return IsPlainColor() ? color_ : texture_->GetColor(); }

// Nothing is stored yet; the element is written empty and read content is skipped.
bool CMaterial::Write(mirova::IXMLOutput& /*output*/) { return true; }
bool CMaterial::Read(mirova::IXMLInput& /*input*/) { return true; }

bool CMaterial::WriteReplacement(mirova::IXMLOutput& /*output*/) { return true; }
mirova::IXMLSerializableObject* CMaterial::ReadReplacement(mirova::IXMLInput& /*input*/) { return nullptr; }
bool CMaterial::IsWrittenInline(const mirova::utils::mirova_ustring& /*filter*/) { return true; }

mirova::mfc::CArchive& operator>>(mirova::mfc::CArchive& archive, CMaterial*& material) {
  material = static_cast<CMaterial*>(archive.ReadObject(&CMaterial::classCMaterial));
  return archive;
}
