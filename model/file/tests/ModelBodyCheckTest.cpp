// The whole body of a saved model as an independent script sees it: every
// tag named in the table and every leaf sized as its kind says.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "common/geometry/vector3d.h"
#include "model/components/component.h"
#include "model/core/entity_set.h"
#include "model/core/vellomar_model.h"
#include "model/file/qdx_tag_names.h"
#include "model/file/qdx_tags.h"
#include "model/operations/anchor_point.h"
#include "model/styles/dimension_linear.h"
#include "model/styles/dimension_radial.h"
#include "model/styles/text.h"
#include "model/topology/tests/CurveFixtures.h"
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
  ASSERT_TRUE(model.SaveAs(mirova_ustring((dir / "annotated.qdx").string()), 21000));
  EXPECT_EQ(RunCheck(dir / "tags.txt", dir / "annotated.qdx", ""), "ok\n");
  // The script sees what the table does not say.
  WriteTagTable(dir / "damaged.txt", true);
  const std::string faults = RunCheck(dir / "damaged.txt", dir / "annotated.qdx", "");
  EXPECT_NE(faults.find("tag 22001 has no row"), std::string::npos) << faults;
  EXPECT_NE(faults.find("PointRefPoint: 24 bytes, its kind takes 8"), std::string::npos) << faults;
  root->EraseContentsAndDefinitions();
}

}  // namespace
