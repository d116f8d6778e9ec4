// A kernel model built in code for the scene graph's tests: a unit cube in
// the root (one face red, one tagged) under an active section plane, a wall
// face with a hole, a definition "Box" placed plain, mirrored and hidden with
// its own active plane, guides, texts, a polyline, a dimension and an image.
#pragma once

#include <string>
#include <vector>

#include "common/geometry/transform.h"
#include "common/utils/color.h"
#include "graphics/scene_graph/base_node.h"
#include "graphics/scene_graph/scene_graph_change_handler.h"
#include "model/components/construction_line.h"
#include "model/components/construction_point.h"
#include "model/components/layer.h"
#include "model/components/material.h"
#include "model/components/material_manager.h"
#include "model/components/polyline3d.h"
#include "model/core/layer_manager.h"
#include "model/operations/tests/OperationsFixtures.h"
#include "model/styles/dimension_linear.h"
#include "model/styles/section_plane.h"
#include "model/styles/text.h"

namespace vellomar::graphics::testing {

using mirova::geometry::CPlane3d;
using mirova::geometry::CPoint3d;
using mirova::geometry::CTransform;
using mirova::geometry::CVector3d;

// Every announcement as "+kind" or "-kind", with the nodes themselves.
struct RecordingChangeHandler : SceneGraphChangeHandler {
  // Carries no node, so after an update events is longer than added and removed together; the
  // three lists can't be matched index by index.
  void OnUpdate() override { events.push_back("update"); }
  void NodeRemoved(BaseNode* node) override {
    // The type name is copied into the string during the call, while removed keeps just a raw
    // pointer and owns nothing.
    events.push_back(std::string("-") + node->GetTypeName());
    removed.push_back(node);
  }
  void NodeAdded(BaseNode* node) override {
    events.push_back(std::string("+") + node->GetTypeName());
    added.push_back(node);
  }
  // The three lists are emptied together so that they go on describing the same span of
  // announcements.
  void Clear() {
    events.clear();
    added.clear();
    removed.clear();
  }
  std::vector<std::string> events;
  std::vector<BaseNode*> added;
  std::vector<BaseNode*> removed;
};

// Builds the whole model in the constructor on top of the Wall fixture, which receives withUndo
// unchanged. The members are plain pointers into that model, kept so that a test can pick out one
// entity and change it or look for its node.
struct SceneTestModel : operationstest::Wall {
  explicit SceneTestModel(bool withUndo = true) : Wall(withUndo) {
    Hole(1, 1, 3, 4);

    // The cube, its corners shared by its six faces.
    CVertex* v[8];
    // Bit 0 of the index picks x, bit 1 picks y and bit 2 picks z: v[5] is binary 101, so it lies
    // at (21, 0, 1). The corner lists below rely on this numbering.
    for (int i = 0; i < 8; ++i) v[i] = new CVertex(CPoint3d(20 + (i & 1), (i >> 1) & 1, (i >> 2) & 1));
    // Each face lists its corners counterclockwise as seen from outside the cube, so by the
    // right-hand rule the normals point outward. Reordering one list would turn that face inside
    // out.
    cube.push_back(operationstest::AddFace(root, {v[0], v[2], v[3], v[1]}));  // bottom
    cube.push_back(operationstest::AddFace(root, {v[4], v[5], v[7], v[6]}));  // top
    cube.push_back(operationstest::AddFace(root, {v[0], v[1], v[5], v[4]}));
    cube.push_back(operationstest::AddFace(root, {v[1], v[3], v[7], v[5]}));
    cube.push_back(operationstest::AddFace(root, {v[3], v[2], v[6], v[7]}));
    cube.push_back(operationstest::AddFace(root, {v[2], v[0], v[4], v[6]}));
    red = new CMaterial;
    red->SetName(u"Red");
    red->SetColor(mirova::utils::CColor(255, 0, 0, 255));
    root->GetMaterialManager()->AddMaterial(red);
    // Index 2 is the side at y = 0 and index 3, tagged below, the side at x = 21; both depend on
    // the order of the push_back calls above.
    cube[2]->SetMaterial(red);
    tag = Layers().CreateNamedLayer(u"Walls");
    cube[3]->SetLayer(tag);
    // Keeps z <= 0.5: the cube is cut, the instances are not.
    rootPlane = AddPlane(root, CPlane3d(0, 0, -1, 0.5));
    root->SetActiveSectionPlane(rootPlane);

    box = CComponentDefinition::CreateNamed(u"Box", DefinitionKind::kComponent);
    root->GetDefinitionList()->Add(box);
    CVertex* b[4] = {new CVertex(CPoint3d(0, 0, 0)), new CVertex(CPoint3d(1, 0, 0)), new CVertex(CPoint3d(1, 1, 0)),
                     new CVertex(CPoint3d(0, 1, 0))};
    boxFace = operationstest::AddFace(box, {b[0], b[1], b[2], b[3]});
    // Read with the same sign rule as the root plane, this keeps x >= 0.5 in the definition's own
    // coordinates, so it halves the unit square wherever the box is placed.
    boxPlane = AddPlane(box, CPlane3d(1, 0, 0, -0.5));
    box->SetActiveSectionPlane(boxPlane);
    plain = Place(box, root, operationstest::Move(5, 20));
    // The x axis is reversed, so the box's corner (1, 1, 0) lands at (9, 21, 0). The determinant
    // is -1, which flips the winding of the box's face in the root.
    mirrored = Place(box, root, CTransform(CVector3d(-1, 0, 0), CVector3d(0, 1, 0), CVector3d(0, 0, 1), CPoint3d(10, 20, 0)));
    hidden = Place(box, root, operationstest::Move(15, 20));
    hidden->SetHidden(true);

    dashed = new CConstructionLine(CPoint3d(0, 30, 0), CPoint3d(1, 30, 0));
    dashed->SetStipple(mirova::gl::LineStipplePattern(0x00FF));
    solid = new CConstructionLine(CPoint3d(0, 31, 0), CPoint3d(1, 31, 0));
    root->AddEntity(dashed);
    root->AddEntity(solid);
    single = new CConstructionPoint(CPoint3d(0, 32, 0));
    measured = new CConstructionPoint(CPoint3d(1, 32, 0), CPoint3d(2, 32, 0));
    root->AddEntity(single);
    root->AddEntity(measured);
    texts[0] = new CText(u"North", 0, 0);
    // Equal to the first text in string and numbers but a separate entity, so content alone can't
    // tell the two apart.
    texts[1] = new CText(u"North", 0, 0);
    root->AddEntity(texts[0]);
    root->AddEntity(texts[1]);
    polyline = new CPolyline3d;
    // The last point differs from the first, so the polyline stays open: two legs of length 1
    // meeting at a right angle.
    polyline->AddPoint(CPoint3d(0, 40, 0));
    polyline->AddPoint(CPoint3d(1, 40, 0));
    polyline->AddPoint(CPoint3d(1, 41, 0));
    root->AddEntity(polyline);
    dimension = new CDimensionLinear;
    root->AddEntity(dimension);

    photo = CComponentDefinition::CreateNamed(u"Photo", DefinitionKind::kImage);
    root->GetDefinitionList()->Add(photo);
    CVertex* p[4] = {new CVertex(CPoint3d(0, 0, 0)), new CVertex(CPoint3d(2, 0, 0)), new CVertex(CPoint3d(2, 1, 0)),
                     new CVertex(CPoint3d(0, 1, 0))};
    operationstest::AddFace(photo, {p[0], p[1], p[2], p[3]});
    image = new CImage;
    root->AddEntity(image);
    // An image is hooked up step by step: it enters the root, is registered as an instance of its
    // definition, and is then moved into position.
    photo->AddInstance(image);
    image->SetTransform(operationstest::Move(30, 0));
  }

  // Gives the plane its equation before the holder receives it. It does not activate the plane;
  // both callers do that separately with SetActiveSectionPlane.
  CSectionPlane* AddPlane(CComponent* holder, const CPlane3d& equation) {
    auto* plane = new CSectionPlane;
    plane->SetPlane(equation);
    holder->AddEntity(plane);
    return plane;
  }

  std::vector<CFace*> cube;
  CMaterial* red = nullptr;
  CLayer* tag = nullptr;
  CSectionPlane* rootPlane = nullptr;
  CComponentDefinition* box = nullptr;
  CFace* boxFace = nullptr;
  CSectionPlane* boxPlane = nullptr;
  CComponentInstance* plain = nullptr;
  CComponentInstance* mirrored = nullptr;
  CComponentInstance* hidden = nullptr;
  CConstructionLine* dashed = nullptr;
  CConstructionLine* solid = nullptr;
  CConstructionPoint* single = nullptr;
  CConstructionPoint* measured = nullptr;
  CText* texts[2] = {nullptr, nullptr};
  CPolyline3d* polyline = nullptr;
  CDimensionLinear* dimension = nullptr;
  CComponentDefinition* photo = nullptr;
  CImage* image = nullptr;
};

}  // namespace vellomar::graphics::testing
