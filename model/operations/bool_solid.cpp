#include "model/operations/bool_solid.h"

#include "model/components/component.h"
#include "model/core/entity_type.h"
#include "model/operations/face_shell.h"
#include "model/operations/shell_group.h"
#include "model/topology/face.h"

CBoolSolid::~CBoolSolid() { ClearShellGroups(); }

std::size_t CBoolSolid::BuildShellGroups(CComponent* component) {
  ClearShellGroups();
  component->ClearFaceMarks();
  // Building shells changes no list, but the faces are gathered first all
  // the same: a walk of the list is not the place to grow records.
  std::vector<CFace*> faces;
  component->GetEntityList().ForEach([&](CDrawingElement* element) {
    if (element != nullptr && element->GetType() == EntityType::kFace) faces.push_back(static_cast<CFace*>(element));
  });
  for (CFace* face : faces) {
    if (face->GetVisitMark() != 0) continue;
    auto* group = new BoolShellGroup;
    groups_.push_back(group);
    auto* shell = new FaceShell;
    group->shells.push_back(shell);
    shell->Build(component, face);
    group->CollectNeighbours(component);
  }
  return groups_.size();
}

void CBoolSolid::ClearShellGroups() {
  for (BoolShellGroup* group : groups_) delete group;
  groups_.clear();
}
