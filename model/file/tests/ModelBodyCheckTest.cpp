// The whole body of a saved model as an independent script sees it: every
// tag named in the table and every leaf sized as its kind says.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <algorithm>
#include <string>
#include <vector>

#include "common/geometry/vector3d.h"
#include "model/components/component.h"
#include "model/components/component_definition.h"
#include "model/components/component_instance.h"
#include "model/components/definition_list.h"
#include "model/components/instance_path.h"
#include "model/core/back_reference_map.h"
#include "model/core/pid_manager.h"
#include "model/styles/qd_font.h"
#include "model/topology/edge_use.h"
#include "model/topology/face.h"
#include "model/topology/loop.h"
#include "model/core/entity_set.h"
#include "model/core/vellomar_model.h"
#include "model/file/qdx_tag_names.h"
#include "model/file/qdx_tags.h"
#include "model/operations/anchor_point.h"
#include "model/styles/dimension_linear.h"
#include "model/styles/dimension_radial.h"
#include "model/styles/text.h"
#include "model/topology/tests/CurveFixtures.h"
#include "model/file/fuzz/annotated_seed.h"
#include "model/file/tests/full_model.h"
#include "model/file/tests/styled_model.h"
#include "testsupport/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using mirova::utils::mirova_ustring;

// "tag kind name", one row a line; a damaged table lacks the row of the
// text's string and gives the anchor's point the kind of a double.
void WriteTagTable(const fs::path& path, bool damaged = false) {
  std::ofstream out(path);
  for (const QdxTagName& row : GetTagNameTable()) {
    if (damaged && row.tag == QdxTag::TextString) continue;
    const uint32_t kind = damaged && row.tag == QdxTag::PointRefPoint ? static_cast<uint32_t>(QdxValueKind::kDouble)
                                                                       : row.kind;
    out << row.tag << ' ' << kind << ' ' << row.name << '\n';
  }
}

std::string RunCheck(const fs::path& table, const fs::path& file, const char* mode) {
  const char* source = std::getenv("MIROVA_SOURCE_DIR");
  if (source == nullptr) return "no source dir";
  const std::string script = std::string(source) + "/model/file/tests/body_check.py";
  auto out = mirova::testing::RunPython(
      "import runpy, sys\nsys.argv = ['body_check.py'] + sys.stdin.read().split('\\n')\n"
      "runpy.run_path('" + script + "', run_name='__main__')\n",
      table.string() + "\n" + file.string() + "\n" + mode);
  return out ? *out : std::string("python failed");
}

TEST(ModelBodyCheckTest, AnAnnotatedModelHasEveryTagNamedAndEveryLeafSized) {
  mirova::testing::TempDir dir;
  WriteTagTable(dir / "tags.txt");
  topologytest::Curves curves;
  curves.Arc(2, 90.0, 4.0);
  CVellomarModel model(true);
  CComponent* root = model.GetRootComponent();
  uint64_t id = 100;
  for (CVertex* vertex : curves.vertices) vertex->SetPersistentId(id++);
  curves.edges[0]->GetCurve()->SetPersistentId(id++);
  for (CEdge* edge : curves.edges) edge->SetPersistentId(id++), root->Add(edge);
  auto* leader = new CText(u"Leader", CText::kModelLeader, AnchorPoint(curves.vertices[1]),
                           mirova::geometry::CVector3d(1, 0, 0), true);
  auto* linear = new CDimensionLinear(AnchorPoint(curves.vertices[0]), AnchorPoint(curves.edges[1]));
  auto* radial = new CDimensionRadial(curves.edges[0]);
  auto* detached = new CDimensionRadial(curves.edges[1]);
  CEntitySet none;
  detached->DetachFromSet(&none, true);
  for (CDrawingElement* annotation : std::initializer_list<CDrawingElement*>{leader, linear, radial, detached})
    annotation->SetPersistentId(id++), root->Add(annotation);
  model.SetName(u"Annotated");
  // The records are what this test reads: the fixture's hand-given ids and
  // font-less texts would not pass the check that runs before saving.
  ASSERT_EQ(model.SaveToPath(21000, mirova_ustring((dir / "annotated.qdx").string()), false), 0);
  EXPECT_EQ(RunCheck(dir / "tags.txt", dir / "annotated.qdx", ""), "ok\n");
  // The script sees what the table does not say.
  WriteTagTable(dir / "damaged.txt", true);
  const std::string faults = RunCheck(dir / "damaged.txt", dir / "annotated.qdx", "");
  EXPECT_NE(faults.find("tag 22001 has no row"), std::string::npos) << faults;
  EXPECT_NE(faults.find("PointRefPoint: 24 bytes, its kind takes 8"), std::string::npos) << faults;
  root->EraseContentsAndDefinitions();
}

// A model with something of every kind the body holds: none of the body's
// children is empty, every tag is named and every leaf sized; read back, the
// annotations name what they named and are registered with it again.
TEST(ModelBodyCheckTest, AModelWithEveryFeatureFillsEveryChildOfTheBody) {
  mirova::testing::TempDir dir;
  WriteTagTable(dir / "tags.txt");
  topologytest::Curves arcs;
  filetest::FullModel full;
  CVellomarModel& model = full.model;
  styledmodel::StyledModel styled(model);
  fuzzseed::AddAnnotations(model, arcs, 7000);
  model.SetBackgroundImage(full.photo);
  // Inside A, a dimension from a face of C, reached through B's instance in A
  // and C's instance in B, to a vertex of that face; a text with a font of its own.
  CComponentInstance* inA = nullptr;
  CComponentInstance* inB = nullptr;
  for (int index = 0; index < full.b->GetInstanceCount(); ++index)
    if (full.b->GetInstance(index)->GetParent() == full.a) inA = full.b->GetInstance(index);
  for (int index = 0; index < full.c->GetInstanceCount(); ++index)
    if (full.c->GetInstance(index)->GetParent() == full.b) inB = full.c->GetInstance(index);
  ASSERT_TRUE(inA != nullptr && inB != nullptr);
  CFace* face = nullptr;
  std::vector<CDrawingElement*> ofC;
  full.c->GetEntityList().CopyToVector(ofC);
  for (CDrawingElement* element : ofC)
    if (face == nullptr) face = dynamic_cast<CFace*>(element);
  ASSERT_NE(face, nullptr);
  CInstancePath toFace;
  toFace.Push(inA);
  toFace.Push(inB);
  toFace.Push(face);
  AnchorPoint onFace;
  onFace.Set(AnchorPoint::kOnFace, mirova::geometry::CPoint3d(0.5, 0.5, 0), toFace, CInstancePath());
  CInstancePath toVertex = toFace;
  toVertex.Pop();
  CVertex* corner = face->GetOuterLoop()->GetFirstEdgeUse()->GetStartVertex();
  toVertex.Push(corner);
  AnchorPoint onVertex;
  onVertex.Set(AnchorPoint::kVertex, mirova::geometry::CPoint3d(), toVertex, CInstancePath());
  auto* nested = new CDimensionLinear(onFace, onVertex);
  full.a->Add(nested);
  model.GetPIDManager()->AssignPersistentId(nested);
  auto* lettered = new CText(u"Lettered", 0.5, 0.5);
  lettered->SetFont(full.font, false);
  model.GetRootComponent()->Add(lettered);
  model.GetPIDManager()->AssignPersistentId(lettered);

  const fs::path file = dir / "everything.qdx";
  ASSERT_EQ(model.SaveToPath(21000, mirova_ustring(file.string()), false), 0);
  EXPECT_EQ(RunCheck(dir / "tags.txt", file, "full"), "ok\n");

  CVellomarModel read(true);
  ASSERT_EQ(read.LoadFromPath(mirova_ustring(file.string()), {}), 0);
  CComponentDefinition* readA = read.GetRootComponent()->GetDefinitionList()->FindByName(u"A");
  ASSERT_NE(readA, nullptr);
  CDimensionLinear* readNested = nullptr;
  std::vector<CDrawingElement*> ofA;
  readA->GetEntityList().CopyToVector(ofA);
  for (CDrawingElement* element : ofA)
    if (readNested == nullptr) readNested = dynamic_cast<CDimensionLinear*>(element);
  ASSERT_NE(readNested, nullptr);
  const CInstancePath& path = readNested->GetStartRef().GetFirstPath();
  ASSERT_EQ(path.GetInstanceCount(), 2);
  EXPECT_EQ(path.GetInstances()[0]->GetPersistentId(), inA->GetPersistentId());
  EXPECT_EQ(path.GetInstances()[1]->GetPersistentId(), inB->GetPersistentId());
  ASSERT_NE(path.GetLeaf(), nullptr);
  EXPECT_EQ(path.GetLeaf()->GetPersistentId(), face->GetPersistentId());
  ASSERT_NE(readNested->GetEndRef().GetLeaf(), nullptr);
  EXPECT_EQ(readNested->GetEndRef().GetLeaf()->GetPersistentId(), corner->GetPersistentId());
  const CBackReferenceMap::Entry* entry = read.GetBackReferenceMap()->FindEntry(path.GetLeaf());
  ASSERT_NE(entry, nullptr);
  EXPECT_NE(std::find(entry->referrers.begin(), entry->referrers.end(), readNested), entry->referrers.end());
  ASSERT_NE(read.GetTextStyle()->GetFontIfAny(), nullptr);
  EXPECT_EQ(read.GetTextStyle()->GetFontIfAny()->GetFaceName(), mirova_ustring(u"Serif"));
  std::vector<CDrawingElement*> ofRoot;
  read.GetRootComponent()->GetEntityList().CopyToVector(ofRoot);
  const CText* readLettered = nullptr;
  for (CDrawingElement* element : ofRoot)
    if (element->GetPersistentId() == lettered->GetPersistentId()) readLettered = dynamic_cast<CText*>(element);
  ASSERT_NE(readLettered, nullptr);
  ASSERT_NE(readLettered->GetOwnFont(), nullptr);
  EXPECT_EQ(readLettered->GetOwnFont()->GetFaceName(), mirova_ustring(u"Serif"));
  styled.ExpectReadBack(read);
}

}  // namespace
