// The model information window's test ground: the recording backend, preferences in memory, a fake screen, and models built in code.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <utility>

#include "common/geometry/plane3d.h"
#include "common/geometry/point3d.h"
#include "common/prefs/preferences.h"
#include "model/components/component.h"
#include "model/components/construction_line.h"
#include "model/components/construction_point.h"
#include "model/components/material.h"
#include "model/components/material_manager.h"
#include "model/components/tests/ComponentFixtures.h"
#include "model/styles/dimension_linear.h"
#include "model/styles/text.h"
#include "model/topology/edge.h"
#include "model/topology/face.h"
#include "model/topology/vertex.h"
#include "ui/controls/screen.h"
#include "ui/framework/recording_backend.h"
#include "viewer/app/base_cursors.h"

namespace mirova::viewer::testing {

using mirova::geometry::CPoint3d;

// Definitions are made with Define and placed with Place (holder first: the root or a definition).
struct InfoModel : componenttest::Definitions {
  explicit InfoModel(bool withUndo = false) : Definitions(withUndo) {}

  // The unit cube at the offset: 8 vertices, 12 edges, 6 faces.
  void AddCube(CComponent* holder, double x0 = 0) {
    CVertex* v[8];
    for (int i = 0; i < 8; ++i) v[i] = new CVertex(CPoint3d(x0 + (i & 1), (i >> 1) & 1, (i >> 2) & 1));
    std::map<std::pair<CVertex*, CVertex*>, CEdge*> edges;
    const auto edge = [&](CVertex* a, CVertex* b) {
      const auto key = a < b ? std::make_pair(a, b) : std::make_pair(b, a);
      CEdge*& made = edges[key];
      if (made == nullptr) {
        made = new CEdge(a, b);
        holder->AddEntity(made);
      }
      return made;
    };
    const int faces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    for (const auto& f : faces) {
      CEdge* ring[4] = {edge(v[f[0]], v[f[1]]), edge(v[f[1]], v[f[2]]), edge(v[f[2]], v[f[3]]),
                        edge(v[f[3]], v[f[0]])};
      holder->AddEntity(new CFace(4, ring,
                                  mirova::geometry::CPlane3d(v[f[0]]->GetPosition(), v[f[1]]->GetPosition(),
                                                             v[f[2]]->GetPosition())));
    }
  }
  // A cube at the top; "Box" placed twice at the top and three times
  // inside "Crate" (placed once); "Bolt" only inside "Box"; a guide line
  // and point, a text, a dimension, two tags and two materials.
  void AddEverything() {
    AddCube(root);
    CComponentDefinition* box = Define(u"Box");
    CComponentDefinition* crate = Define(u"Crate");
    CComponentDefinition* bolt = Define(u"Bolt");
    AddCube(box, 3);
    Place(box, root);
    Place(box, root);
    Place(crate, root);
    for (int i = 0; i < 3; ++i) Place(box, crate);
    Place(bolt, box);
    root->AddEntity(new CConstructionLine(CPoint3d(0, 0, 0), CPoint3d(5, 0, 0)));
    root->AddEntity(new CConstructionPoint(CPoint3d(1, 2, 3)));
    root->AddEntity(new CText(u"Note", 0, 0));
    root->AddEntity(new CDimensionLinear);
    Layers().CreateNamedLayer(u"Walls");
    Layers().CreateNamedLayer(u"Roof");
    for (const char16_t* name : {u"Brick", u"Glass"}) {
      auto* material = new CMaterial;
      material->SetName(name);
      root->GetMaterialManager()->AddMaterial(material);
    }
  }
};

class ModelInfoFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    prefs::Destroy();
    prefs::SetPaths(u"", u"", u"");
    previousScreen_ = controls::SetScreen(&screen_);
    SetDebugModeEnabled(false);
    ASSERT_TRUE(host.Create(u"host", mfc::WS_VISIBLE, mfc::CRect(0, 0, 800, 600), nullptr, 0));
  }
  void TearDown() override {
    host.DestroyWindow();
    SetDebugModeEnabled(false);
    controls::SetScreen(previousScreen_);
    prefs::Destroy();
  }
  const mfc::RecordingBackend::Window& Record(const mfc::CWnd* window) const {
    const mfc::RecordingBackend::Window* record = window != nullptr ? backend.Find(window->m_hWnd) : nullptr;
    EXPECT_NE(record, nullptr);
    static const mfc::RecordingBackend::Window none;
    return record != nullptr ? *record : none;
  }
  // WM_COMMAND from a dialog's control, as the user's action sends it.
  static void Command(mfc::CWnd& dialog, uint32_t id, uint32_t code) {
    mfc::CWnd* control = dialog.GetDlgItem(id);
    dialog.SendMessage(mfc::WM_COMMAND, mfc::MAKEWPARAM(id, code),
                       reinterpret_cast<mfc::LPARAM>(control != nullptr ? control->m_hWnd : nullptr));
  }

  mfc::RecordingBackend backend;
  controls::FakeScreen screen_;
  controls::IScreen* previousScreen_ = nullptr;
  // Pages are made as its children.
  mfc::CWnd host;
};

}  // namespace mirova::viewer::testing
