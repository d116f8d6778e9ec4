// A container of drawing elements; the model's root component also owns the definitions, materials and tags.
#pragma once

#include "model/core/drawing_element.h"
#include "model/core/ordered_set.h"

class CDefinitionList;
class CLayerManager;
class CMaterialManager;
class CRelationshipMap;

class CComponent : public CDrawingElement {
  MIROVA_DECLARE_DYNCREATE(CComponent)

 public:
  // The root form: a definition list, a material manager and a tag manager
  // holding the default tag. The model sets itself afterwards.
  CComponent();
  CComponent(const CComponent&) = delete;
  CComponent& operator=(const CComponent&) = delete;
  ~CComponent() override = default;

  // Erases the elements and what the root form owns.
  void Erase() override;
  int GetType() const override;
  CVellomarModel* GetModel() const override;
  void SetModel(CVellomarModel* model) { model_ = model; }

  // Null except on the root component.
  CDefinitionList* GetDefinitionList() const { return definitions_; }
  CMaterialManager* GetMaterialManager() const { return materials_; }
  CLayerManager* GetLayerManager() const { return layers_; }

  // Every component owns one for its whole life.
  CRelationshipMap* GetRelationshipMap() const { return relationships_; }

  OrderedSet<CDrawingElement*>& GetEntityList() { return entities_; }
  // A closed shell: no instances, groups or images inside, every edge used
  // by exactly two faces, and at least 6 edges and 4 faces.
  bool IsSolid();
  // Becomes the element's parent.
  void AddEntity(CDrawingElement* element);
  bool RemoveEntity(CDrawingElement* element);
  // Removes the element and erases it; false when it was not listed.
  bool EraseEntity(CDrawingElement* element);

 protected:
  struct NoManagers {};
  // The form of definitions: no managers.
  explicit CComponent(NoManagers);

 private:
  OrderedSet<CDrawingElement*> entities_;
  CVellomarModel* model_ = nullptr;
  CDefinitionList* definitions_ = nullptr;
  CMaterialManager* materials_ = nullptr;
  CLayerManager* layers_ = nullptr;
  CRelationshipMap* relationships_ = nullptr;
};
