#include "model/components/component_instance.h"

#include <utility>
#include <vector>

#include "model/components/component_definition.h"
#include "model/core/entity_type.h"
#include "model/core/relationship.h"

MIROVA_IMPLEMENT_SERIAL(CComponentInstance, CDrawingElement, mirova::mfc::CRuntimeClass::kVersionable | 6)
MIROVA_IMPLEMENT_SERIAL(CGroup, CComponentInstance, mirova::mfc::CRuntimeClass::kVersionable | 1)
MIROVA_IMPLEMENT_SERIAL(CImage, CComponentInstance, mirova::mfc::CRuntimeClass::kVersionable | 1)

CComponentInstance::CComponentInstance() { guid_.Create(); }

CComponentInstance::CComponentInstance(const CComponentInstance& other)
    : CDrawingElement(other),
      definition_(other.definition_),
      transform_(other.transform_),
      name_(other.name_),
      guid_(other.guid_) {}

CEntity* CComponentInstance::Clone() { return new CComponentInstance(*this); }

int CComponentInstance::GetType() const { return EntityType::kComponentInstance; }

void CComponentInstance::Swap(CEntity* other) {
  CDrawingElement::Swap(other);
  auto* that = dynamic_cast<CComponentInstance*>(other);
  if (that == nullptr) return;
  std::swap(definition_, that->definition_);
  std::swap(transform_, that->transform_);
  std::swap(name_, that->name_);
  std::swap(guid_, that->guid_);
}

void CComponentInstance::Erase() {
  if (definition_ != nullptr) definition_->RemoveInstance(this);
  CDrawingElement::Erase();
}

void CComponentInstance::OnErase() {
  // The pointer stays: a redo or undo that brings the instance back rejoins.
  if (definition_ != nullptr) definition_->ForgetInstance(this);
}

void CComponentInstance::OnRestore() {
  if (definition_ != nullptr) definition_->RejoinInstance(this);
}

void CComponentInstance::SetDefinition(CComponentDefinition* definition) {
  NotifyChanged(true);
  definition_ = definition;
}

void CComponentInstance::SetTransform(const mirova::geometry::CTransform& transform) {
  NotifyChanged(true);
  transform_ = transform;
  NormalizeTransform();
  ReleaseRelatedDrawingCaches();
}

void CComponentInstance::NormalizeTransform() {
  transform_.OrthonormalizeIfRigid();
}

bool CComponentInstance::IsOnlyInstance() const {
  return definition_ != nullptr && definition_->GetInstanceCount() == 1;
}

void CComponentInstance::ReleaseRelatedDrawingCaches() {
  std::vector<CRelationship*> glued;
  CollectRelationshipsTo(glued);
  for (CRelationship* relationship : glued) {
    CEntity* host = relationship != nullptr ? relationship->GetFirst() : nullptr;
    if (host != nullptr && host->IsDrawingElement()) static_cast<CDrawingElement*>(host)->ReleaseDrawingCache(nullptr);
  }
}

CEntity* CGroup::Clone() { return new CGroup(*this); }

int CGroup::GetType() const { return EntityType::kGroup; }

CEntity* CImage::Clone() { return new CImage(*this); }

int CImage::GetType() const { return EntityType::kImage; }
