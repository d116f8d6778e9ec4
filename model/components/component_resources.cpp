#include <algorithm>

#include "model/components/component.h"
#include "model/components/component_definition.h"
#include "model/components/definition_list.h"
#include "model/components/layer.h"
#include "model/components/material.h"
#include "model/core/entity_type.h"
#include "model/topology/face.h"

namespace {

CFace* AsFace(CDrawingElement* element) {
  return element != nullptr && element->GetType() == EntityType::kFace ? static_cast<CFace*>(element) : nullptr;
}

// A lookup that inserts what the map lacks, with null.
template <class T>
T* MapValue(std::map<T*, T*>& map, T* key) {
  return map[key];
}

template <class Fn>
void ForEachListedDefinition(CDefinitionList* definitions, CComponent* self, Fn&& fn) {
  if (definitions == nullptr) return;
  for (int index = 0; index < definitions->Count(); ++index)
    if (CComponentDefinition* definition = definitions->GetDefinition(index); definition != nullptr && definition != self)
      fn(definition);
}

}  // namespace

void CComponent::CollectMaterials(std::vector<CMaterial*>& out) {
  auto note = [&out](CMaterial* material) {
    if (material != nullptr && std::find(out.begin(), out.end(), material) == out.end()) out.push_back(material);
  };
  note(GetMaterial());
  entities_.ForEach([&](CDrawingElement* element) {
    if (element == nullptr) return;
    note(element->GetMaterial());
    if (CFace* face = AsFace(element)) note(face->GetBackMaterial());
  });
  ForEachListedDefinition(definitions_, this, [&](CComponentDefinition* definition) { definition->CollectMaterials(out); });
}

bool CComponent::ReplaceMaterial(CMaterial* old, CMaterial* replacement) {
  if (GetMaterial() == old) SetMaterial(replacement);
  entities_.ForEach([&](CDrawingElement* element) {
    if (element == nullptr) return;
    if (element->GetMaterial() == old) element->SetMaterial(replacement);
    if (CFace* face = AsFace(element); face != nullptr && face->GetBackMaterial() == old)
      face->SetBackMaterial(replacement);
  });
  ForEachListedDefinition(definitions_, this,
                          [&](CComponentDefinition* definition) { definition->ReplaceMaterial(old, replacement); });
  return true;
}

bool CComponent::RemapMaterials(std::map<CMaterial*, CMaterial*>& map) {
  if (CMaterial* own = GetMaterial()) SetMaterial(MapValue(map, own));
  entities_.ForEach([&](CDrawingElement* element) {
    if (element == nullptr) return;
    if (CMaterial* material = element->GetMaterial()) element->SetMaterial(MapValue(map, material));
    if (CFace* face = AsFace(element))
      if (CMaterial* back = face->GetBackMaterial()) face->SetBackMaterial(MapValue(map, back));
  });
  ForEachListedDefinition(definitions_, this, [&](CComponentDefinition* definition) { definition->RemapMaterials(map); });
  return true;
}

bool CComponent::ReplaceLayer(CLayer* old, CLayer* replacement) {
  auto replace = [&](CDrawingElement* element) {
    if (element->GetLayer() == old) element->SetLayer(replacement);
  };
  replace(this);
  entities_.ForEach([&](CDrawingElement* element) {
    if (element != nullptr) replace(element);
  });
  ForEachListedDefinition(definitions_, this,
                          [&](CComponentDefinition* definition) { definition->ReplaceLayer(old, replacement); });
  return true;
}

bool CComponent::RemapLayers(std::map<CLayer*, CLayer*>& map) {
  if (!HasNoLayer()) SetLayer(MapValue(map, GetLayer()));
  entities_.ForEach([&](CDrawingElement* element) {
    if (element == nullptr || element->HasNoLayer()) return;
    CLayer* layer = element->GetLayer();
    if (layer == nullptr || layer->IsDefaultLayer()) return;
    element->SetLayer(MapValue(map, layer));
  });
  ForEachListedDefinition(definitions_, this, [&](CComponentDefinition* definition) { definition->RemapLayers(map); });
  return true;
}
