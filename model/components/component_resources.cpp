/*
 * Finds and swaps the materials, layers, fonts and line styles that a component and its contents
 * refer to, and hands out persistent ids anew. The replace and remap methods share one walk: the
 * component's own reference where it has one, then its entities, then the listed definitions
 * through the same method. A merge builds old-to-new maps from the source's managers, sends the
 * source through those remaps, and only then moves the definitions and empties the source. Id
 * assignment works apart from this, descending into definitions before it numbers the entities
 * that use them.
 */
#include <algorithm>
#include <memory>
#include <set>

#include "model/components/component.h"
#include "model/components/component_definition.h"
#include "model/components/component_instance.h"
#include "model/components/definition_list.h"
#include "model/components/layer.h"
#include "model/components/material.h"
#include "model/components/material_manager.h"
#include "model/core/layer_manager.h"
#include "model/core/line_style_manager.h"
#include "model/core/pid_manager.h"
#include "model/core/vellomar_model.h"
#include "model/scenes/rendering_options.h"
#include "model/styles/custom_line_style.h"
#include "model/styles/dimension.h"
#include "model/styles/text.h"
#include "model/topology/curve.h"
#include "model/topology/edge.h"
#include "model/topology/vertex.h"
#include "model/core/entity_type.h"
#include "model/topology/face.h"

namespace {

CFace* ComponentResourcesAsFace(CDrawingElement* element) {
  return element != nullptr && element->GetType() == EntityType::kFace ? static_cast<CFace*>(element) : nullptr;
}

// A lookup that inserts what the map lacks, with null.
template <class T>
T* MapValue(std::map<T*, T*>& map, T* key) {
  // A remap therefore clears any reference its caller's map does not mention, and the caller finds
  // that key in the map afterwards.
  return map[key];
}

// Leaving out self matters when a definition stands in its own list: the callbacks call the same
// method again, which would otherwise never return.
template <class Fn>
void ForEachListedDefinition(CDefinitionList* definitions, CComponent* self, Fn&& fn) {
  if (definitions == nullptr) return;
  for (int index = 0; index < definitions->Count(); ++index)
    if (CComponentDefinition* definition = definitions->GetDefinition(index); definition != nullptr && definition != self)
      fn(definition);
}

}  // namespace

// The list is added to, not cleared, and it is handed down to the definitions, so a material stays
// unique across the whole walk. A face with brick on both sides adds brick once, in the place
// where it was first met.
void CComponent::CollectMaterials(std::vector<CMaterial*>& out) {
  auto note = [&out](CMaterial* material) {
    if (material != nullptr && std::find(out.begin(), out.end(), material) == out.end()) out.push_back(material);
  };
  note(GetMaterial());
  entities_.ForEach([&](CDrawingElement* element) {
    if (element == nullptr) return;
    note(element->GetMaterial());
    if (CFace* face = ComponentResourcesAsFace(element)) note(face->GetBackMaterial());
  });
  ForEachListedDefinition(definitions_, this, [&](CComponentDefinition* definition) { definition->CollectMaterials(out); });
}

// Compares by pointer, so a null old matches everything that has no material and paints it with
// the replacement. The result is true whether or not anything matched.
bool CComponent::ReplaceMaterial(CMaterial* old, CMaterial* replacement) {
  if (GetMaterial() == old) SetMaterial(replacement);
  entities_.ForEach([&](CDrawingElement* element) {
    if (element == nullptr) return;
    if (element->GetMaterial() == old) element->SetMaterial(replacement);
    // The two sides of a face are tested apart: with A in front and C behind, replacing A by B
    // leaves C where it is.
    if (CFace* face = ComponentResourcesAsFace(element); face != nullptr && face->GetBackMaterial() == old)
      face->SetBackMaterial(replacement);
  });
  ForEachListedDefinition(definitions_, this,
                          [&](CComponentDefinition* definition) { definition->ReplaceMaterial(old, replacement); });
  return true;
}

// With a map of A to B, an entity painted A gets B, while one painted C is set to null and the map
// gains C with null. Unpainted entities are passed over, so no null key enters the map.
bool CComponent::RemapMaterials(std::map<CMaterial*, CMaterial*>& map) {
  if (CMaterial* own = GetMaterial()) SetMaterial(MapValue(map, own));
  entities_.ForEach([&](CDrawingElement* element) {
    if (element == nullptr) return;
    if (CMaterial* material = element->GetMaterial()) element->SetMaterial(MapValue(map, material));
    if (CFace* face = ComponentResourcesAsFace(element))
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
  // The component's own layer is looked up without the default-layer test the entities get, so the
  // map's entry decides. MergeResourcesFrom enters the default layer with null.
  if (!HasNoLayer()) SetLayer(MapValue(map, GetLayer()));
  entities_.ForEach([&](CDrawingElement* element) {
    if (element == nullptr || element->HasNoLayer()) return;
    CLayer* layer = element->GetLayer();
    // Entities on the default layer keep it and add no key to the map.
    if (layer == nullptr || layer->IsDefaultLayer()) return;
    element->SetLayer(MapValue(map, layer));
  });
  ForEachListedDefinition(definitions_, this, [&](CComponentDefinition* definition) { definition->RemapLayers(map); });
  return true;
}

bool CComponent::RemapFonts(std::map<CQdFont*, CQdFont*>& map) {
  entities_.ForEach([&](CDrawingElement* element) {
    if (element == nullptr) return;
    const int type = element->GetType();
    if (type == EntityType::kText) {
      auto* text = static_cast<CText*>(element);
      // A text without a font of its own is left so, and puts no null key in the map.
      if (CQdFont* font = text->GetOwnFont()) text->SetFont(MapValue(map, font), true);
    } else if (type == EntityType::kDimension || type == EntityType::kDimensionLinear ||
               type == EntityType::kDimensionRadial) {
      auto* dimension = static_cast<CDimension*>(element);
      if (CQdFont* font = dimension->GetFont()) dimension->SetFont(MapValue(map, font), true);
    }
  });
  ForEachListedDefinition(definitions_, this, [&](CComponentDefinition* definition) { definition->RemapFonts(map); });
  return true;
}

// Exchanges a line style the manager does not hold for one it does, trying the same name, then the
// same stipple pattern, then a new copy. If both copies are refused, the layer ends with null.
void CComponent::ConvertLayerLineStyle(CLineStyleManager* manager, CLayer* layer) {
  if (manager == nullptr || layer == nullptr || layer->IsDefaultLayer()) return;
  CCustomLineStyle* pattern = layer->GetLineStyle();
  if (pattern == nullptr || manager->Contains(pattern)) return;
  // The name wins over the pattern: a style of the same name is taken without comparing stipples.
  CCustomLineStyle* style = manager->FindStyleByName(pattern->GetName());
  if (style == nullptr) style = manager->FindStyleByPattern(pattern->GetStipple().GetPatternKey());
  // A refused style is deleted and one more is offered under a fresh name.
  for (int attempt = 0; style == nullptr && attempt < 2; ++attempt) {
    const mirova::utils::mirova_ustring name =
        attempt == 0 ? pattern->GetName() : manager->UniqueStyleName(pattern->GetName());
    std::unique_ptr<CCustomLineStyle> made(pattern->CopyAs(name, 1));
    // Ownership is let go only once the manager has accepted the style; until then made deletes it
    // at the end of the turn.
    if (manager->AddStyle(made.get())) style = made.release();
  }
  layer->SetLineStyle(style);
}

void CComponent::ConvertLayerLineStyles(CLineStyleManager* manager) {
  if (manager == nullptr) return;
  if (layers_ != nullptr)
    for (int index = 0; index < layers_->Count(); ++index)
      ConvertLayerLineStyle(manager, static_cast<CLayer*>(layers_->GetAt(static_cast<unsigned>(index))));
  // Goes down only through components held directly as entities; the definition list is not
  // walked.
  entities_.ForEach([&](CDrawingElement* element) {
    if (element != nullptr && EntityType::IsComponent(element->GetType()) && element != this)
      static_cast<CComponent*>(element)->ConvertLayerLineStyles(manager);
  });
}

void CComponent::MergeResourcesFrom(CComponent* target, CComponent* source) {
  if (target == nullptr || source == nullptr || target == source) return;
  std::map<CLayer*, CLayer*> layerMap;
  CLayerManager* targetLayers = target->GetLayerManager();
  if (CLayerManager* sourceLayers = source->GetLayerManager(); sourceLayers != nullptr && targetLayers != nullptr) {
    for (int index = 0; index < sourceLayers->Count(); ++index) {
      auto* layer = static_cast<CLayer*>(sourceLayers->GetAt(static_cast<unsigned>(index)));
      // Unused layers get no copy and no map entry, whereas materials below are imported whether
      // used or not.
      if (layer == nullptr || !sourceLayers->IsLayerUsed(layer, source)) continue;
      layerMap[layer] = layer->IsDefaultLayer() ? nullptr : targetLayers->FindOrCopyLayer(layer);
    }
  }
  std::map<CMaterial*, CMaterial*> materialMap;
  CMaterialManager* targetMaterials = target->GetMaterialManager();
  CMaterialManager* sourceMaterials = source->GetMaterialManager();
  if (sourceMaterials != nullptr && targetMaterials != nullptr) {
    CVellomarModel* model = target->GetModel();
    CRenderingOptions* options = model != nullptr ? model->GetRenderingOptions() : nullptr;
    for (int index = 0; index < sourceMaterials->Count(); ++index) {
      CMaterial* material = sourceMaterials->GetAt(index);
      if (material == nullptr) continue;
      CMaterial* imported = targetMaterials->ImportCopy(material);
      materialMap[material] = imported;
      if (options != nullptr && imported != nullptr) {
        options->ApplyTransparentMaterial(imported);
        options->ApplyTexturedMaterial(imported, false);
      }
    }
  }
  // Remapped before the definitions move: afterwards the source no longer
  // reaches them, and they would keep the source's materials, which go below.
  if (!layerMap.empty()) source->RemapLayers(layerMap);
  // An empty map must not be run: every material looked up in it would come back null.
  if (!materialMap.empty()) source->RemapMaterials(materialMap);
  if (CDefinitionList* definitions = target->GetDefinitionList()) definitions->MergeFrom(source, true);
  if (CLayerManager* sourceLayers = source->GetLayerManager()) sourceLayers->EraseAllButFirst();
  if (sourceMaterials != nullptr) sourceMaterials->DeleteContents();
}

namespace {

// The visited set is shared by the whole recursion, so a definition placed ten times is numbered
// once.
void ReassignIds(OrderedSet<CDrawingElement*>& entities, CPIDManager* manager, int skipGroups,
                 std::set<CComponentDefinition*>& visited) {
  if (manager == nullptr || entities.Count() == 0) return;
  std::vector<CDrawingElement*> ordered;
  entities.ForEach([&](CDrawingElement* element) {
    if (element != nullptr) ordered.push_back(element);
  });
  for (CDrawingElement* element : ordered) {
    const int type = element->GetType();
    if (type != EntityType::kComponentInstance && type != EntityType::kGroup && type != EntityType::kImage) continue;
    CComponentDefinition* definition = static_cast<CComponentInstance*>(element)->GetDefinition();
    if (definition == nullptr || visited.count(definition) != 0) continue;
    // Marked before the descent, so a definition that contains itself ends the recursion.
    visited.insert(definition);
    // Holds for the outermost list only, since the recursion passes 0. The group itself still gets
    // an id below; its definition and contents do not.
    if (type == EntityType::kGroup && skipGroups == 1) continue;
    manager->ForceAssignPersistentId(definition);
    OrderedSet<CDrawingElement*> inner = definition->GetEntityList();
    ReassignIds(inner, manager, 0, visited);
  }
  // New ids are handed out in the order of the old ones, and equal ids keep their list order: 9,
  // 4, 4 is served as second, third, first.
  std::stable_sort(ordered.begin(), ordered.end(), [](const CDrawingElement* a, const CDrawingElement* b) {
    return a->GetPersistentId() < b->GetPersistentId();
  });
  std::set<CEntity*> given;
  // Ends and curves are shared between edges, and each must be numbered once. A closed loop of
  // four straight edges offers twelve entities here, of which eight are assigned.
  auto give = [&](CEntity* entity) {
    if (entity != nullptr && given.insert(entity).second) manager->ForceAssignPersistentId(entity);
  };
  for (CDrawingElement* element : ordered) {
    give(element);
    if (element->GetType() != EntityType::kEdge) continue;
    auto* edge = static_cast<CEdge*>(element);
    give(edge->GetStartVertex());
    give(edge->GetEndVertex());
    give(edge->GetCurve());
  }
}

}  // namespace

void ReassignPersistentIds(OrderedSet<CDrawingElement*> entities, CPIDManager* manager, int skipGroups) {
  std::set<CComponentDefinition*> visited;
  ReassignIds(entities, manager, skipGroups, visited);
}
