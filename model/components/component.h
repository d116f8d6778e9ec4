// A container of drawing elements; the model's root component also owns the definitions, materials and tags.
#pragma once

#include "model/core/drawing_element.h"
#include "model/core/ordered_set.h"

#include <memory>
#include <set>

class CComponentDefinition;
class CDefinitionList;
class CLayerManager;
class CMaterialManager;
class CRelationshipMap;
struct SmoothNormalTable;

// The configurable-component dictionary.
inline constexpr const char16_t* kConfigurableComponentDictionary = u"ZR_ConfigurableComponent";

class CComponent : public CDrawingElement {
  MIROVA_DECLARE_DYNCREATE(CComponent)

 public:
  // The root form: a definition list, a material manager and a tag manager
  // holding the default tag. The model sets itself afterwards.
  CComponent();
  CComponent(const CComponent&) = delete;
  CComponent& operator=(const CComponent&) = delete;
  // Lets go of the face normal table; the entities go through Erase.
  ~CComponent() override;

  // Erases the elements and what the root form owns.
  void Erase() override;
  int GetType() const override;
  // Every element's, and on the root form every definition's as well.
  void ReleaseDrawingCache(mirova::gl::IDrawingHelper* helper) override;
  CVellomarModel* GetModel() const override;
  void SetModel(CVellomarModel* model) { model_ = model; }

  // Null except on the root component.
  CDefinitionList* GetDefinitionList() const { return definitions_; }
  CMaterialManager* GetMaterialManager() const { return materials_; }
  CLayerManager* GetLayerManager() const { return layers_; }

  // Every component owns one for its whole life.
  CRelationshipMap* GetRelationshipMap() const { return relationships_; }

  OrderedSet<CDrawingElement*>& GetEntityList() { return entities_; }
  // The face normal table, created empty on the first request.
  SmoothNormalTable* GetExtraRecord();
  // Clears the vertex-normal bit of every face and the normal index of each
  // of its edge uses; true when some edge of the component is smooth.
  bool ResetFaceNormalIndices();
  // A closed shell: no instances, groups or images inside, every edge used
  // by exactly two faces, and at least 6 edges and 4 faces.
  bool IsSolid();
  // Becomes the element's parent.
  void AddEntity(CDrawingElement* element);
  bool RemoveEntity(CDrawingElement* element);
  // Removes the element and erases it; false when it was not listed.
  bool EraseEntity(CDrawingElement* element);
  // Erases every element and empties the definitions, relationships, tags
  // (back to the default tag), materials and attributes; the parts stay.
  virtual void EraseContents();
  // Erases the elements of the component and of each listed definition.
  void EraseContentsAndDefinitions();
  // Recounts the use of every material of the manager from the elements of
  // this component and of the definitions; each changed count is traced and,
  // when announcing, posted as "Material Notification" code 6.
  void CalculateMaterialUseCount(bool announce);
  // One use for the component's own material and each element's material.
  void CountMaterialUses();
  // Live components carry the dictionary "ZR_ConfigurableComponent".
  bool IsConfigurableComponent() const;
  // Attaches an empty such dictionary, or drops the one there is.
  void SetConfigurableComponent(bool configurable);

 protected:
  struct NoManagers {};
  // The form of definitions: no managers.
  explicit CComponent(NoManagers);

 private:
  void EraseElements(bool keepList);

  OrderedSet<CDrawingElement*> entities_;
  std::shared_ptr<SmoothNormalTable> normalTable_;
  CVellomarModel* model_ = nullptr;
  CDefinitionList* definitions_ = nullptr;
  CMaterialManager* materials_ = nullptr;
  CLayerManager* layers_ = nullptr;
  CRelationshipMap* relationships_ = nullptr;
};

// The component layer's id pass: every element of the component gets a fresh
// persistent id, in list order; each instance, group or image (mode 1 leaves
// groups out) gives its definition a new id with "PersistentIdChanged" and
// the pass descends into that definition's elements, each definition once
// per `visited`.
void AssignComponentEntityIds(CComponent* component, CPIDManager* manager, int mode,
                              std::set<CComponentDefinition*>& visited);
