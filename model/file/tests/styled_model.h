// Styles, watermarks, guides, control points, polylines and schema packages
// added to a model built in code, and the checks its read-back copy must pass.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "common/geometry/point3d.h"
#include "common/geometry/unit_vector3d.h"
#include "common/serialization/dib.h"
#include "common/utils/image/image_buffer.h"
#include "common/utils/image/image_format.h"
#include "common/utils/image/image_rep.h"
#include "common/utils/gl/line_stipple_pattern.h"
#include "model/classification/schema.h"
#include "model/classification/schema_manager.h"
#include "model/classification/schema_zip_file.h"
#include "model/components/component.h"
#include "model/components/construction_line.h"
#include "model/components/construction_point.h"
#include "model/components/custom_control_point.h"
#include "model/components/polyline3d.h"
#include "model/core/vellomar_model.h"
#include "model/scenes/rendering_options.h"
#include "model/styles/section_plane.h"
#include "model/styles/style_manager.h"
#include "model/styles/watermark.h"
#include "model/styles/watermark_list.h"
#include "model/styles/watermark_manager.h"
#include "testsupport/TestSupport.h"

namespace styledmodel {

using mirova::utils::mirova_ustring;

// Fills a model with watermarks, styles, guides, a control point, polylines, a section plane and
// schema packages, then checks a read-back copy against them. The constructor adds the watermarks
// before the styles, because the selected style is made from the model's watermark manager.
// Pointers to the added objects and the package sizes stay in the fixture as the expected values,
// so the source model must outlive the checks. Helpers turn pictures, watermark arrangements and
// points into strings for comparing.
inline CDib* WatermarkPicture(int tone) {
  mirova::imageutils::ImageRep image;
  // The tone changes the width: 1 gives 5 by 3 pixels and 2 gives 6 by 3, so the encoded bytes
  // differ and swapped pictures are noticed.
  image.Create(4 + tone, 3, mirova::imageutils::ImageRep::kRGB);
  auto* dib = new CDib;
  EXPECT_TRUE(dib->SetImage(&image, mirova::imageutils::kFormatPng, 85));
  return dib;
}

inline std::string EncodedBytes(const CDib* dib) {
  // Two missing pictures compare equal, while a missing one differs from a stored one.
  if (dib == nullptr || dib->GetEncodedBuffer() == nullptr) return "none";
  const auto* buffer = dib->GetEncodedBuffer();
  return std::string(reinterpret_cast<const char*>(buffer->GetData()), buffer->GetLength());
}

// The names of the watermarks of an arrangement, "|" for the separator.
inline std::string Arrangement(const WatermarkEntries& entries) {
  std::string text;
  // A space follows each entry, the last one too, so expected texts end in a space.
  for (const CWatermark* watermark : entries) text += (watermark == nullptr ? "|" : watermark->GetName().ToUtf8()) + " ";
  return text;
}

inline std::string Points(const std::vector<mirova::geometry::CPoint3d>& points) {
  // std::to_string writes six decimals, so 1 becomes 1.000000 and differences far below a
  // millionth do not show. The order of the points counts, and no points give an empty text.
  std::string text;
  for (const auto& point : points)
    text += std::to_string(point.x) + "," + std::to_string(point.y) + "," + std::to_string(point.z) + " ";
  return text;
}

// What the fixture adds, kept to compare the read-back copy with.
class StyledModel {
 public:
  // Keeps a reference, not a copy: ExpectReadBack later takes expected values from this same
  // model, so changes made to it in between change what is expected.
  explicit StyledModel(CVellomarModel& model) : model_(model) {
    AddWatermarks();
    AddStyles();
    AddElements();
    AddSchemas();
  }

  // The active plane, its normal made unit length (kept only when it
  // already is, with the round-trip switch on).
  void ExpectSectionPlane(CVellomarModel& read) const {
    const CSectionPlane* plane = read.GetRootComponent()->GetActiveSectionPlane();
    ASSERT_NE(plane, nullptr);
    EXPECT_EQ(plane->GetPersistentId(), plane_->GetPersistentId());
    EXPECT_EQ(plane->GetName(), u"Cut");
    EXPECT_EQ(plane->GetSymbol(), u"A");
    const mirova::geometry::CPlane3d& cut = plane->GetPlane();
    // AddElements sets the plane 0, 3, 4, -10, whose normal has length 5. Dividing all four
    // numbers by 5 gives 0, 0.6, 0.8, -2, so the offset must be scaled along with the normal.
    EXPECT_EQ(std::to_string(cut.a) + " " + std::to_string(cut.b) + " " + std::to_string(cut.c) + " " +
                  std::to_string(cut.d),
              "0.000000 0.600000 0.800000 -2.000000");
  }

  // Each ASSERT on a pointer guards the uses after it: on failure it returns from this function,
  // so the later groups of checks do not run.
  void ExpectReadBack(CVellomarModel& read) const {
    // Watermarks: the arrangement, images and settings.
    const CWatermarkManager* watermarks = read.GetWatermarkManager();
    ASSERT_NE(watermarks, nullptr);
    EXPECT_EQ(Arrangement(watermarks->GetEntries()), "Behind | Over ");
    for (const CWatermark* written : model_.GetWatermarkManager()->GetEntries()) {
      // The separator is a null entry and has no settings to compare.
      if (written == nullptr) continue;
      // Matching by name works because the two watermarks have different names.
      const CWatermark* loaded = watermarks->FindByName(written->GetName());
      ASSERT_NE(loaded, nullptr);
      EXPECT_EQ(loaded->GetPersistentId(), written->GetPersistentId());
      // Compares the encoded bytes, not the pixels, so a picture encoded anew into other bytes
      // fails even if it looks the same.
      EXPECT_EQ(EncodedBytes(loaded->GetImage()), EncodedBytes(written->GetImage()));
      EXPECT_EQ(loaded->GetFileName(), written->GetFileName());
      EXPECT_EQ(loaded->GetFileModifiedTime(), written->GetFileModifiedTime());
      EXPECT_EQ(loaded->IsTiled(), written->IsTiled());
      EXPECT_EQ(loaded->IsForBackground(), written->IsForBackground());
      EXPECT_EQ(loaded->GetScale(), written->GetScale());
      EXPECT_EQ(loaded->GetAlphaScale(), written->GetAlphaScale());
      EXPECT_EQ(loaded->GetPosition(), written->GetPosition());
      EXPECT_EQ(loaded->GetParent(), watermarks);
      EXPECT_EQ(loaded->GetRefCount(), 2u) << "the manager's, and the selected style's";
    }

    // Styles: two alike in name, the selected one listing the model's own
    // watermarks, and a working style of its own.
    const CQdxStyleManager* styles = read.GetStyleManager();
    ASSERT_NE(styles, nullptr);
    EXPECT_EQ(styles->Count(), model_.GetStyleManager()->Count());
    int twins = 0;
    // Counted by hand, since a lookup by name could not show that both styles of that name came
    // back.
    for (const CQdxStyle* style : styles->GetStyles()) twins += style->GetName() == u"Twin" ? 1 : 0;
    EXPECT_EQ(twins, 2);
    const CQdxStyle* selected = styles->GetSelectedStyle();
    ASSERT_NE(selected, nullptr);
    // The name fits both twins, so the GUID and the id tell which of them is selected.
    EXPECT_EQ(selected->GetGuid(), selected_->GetGuid());
    EXPECT_EQ(selected->GetPersistentId(), selected_->GetPersistentId());
    EXPECT_EQ(selected->GetLoadedFrom(), u"/styles/twin.style");
    EXPECT_EQ(selected->GetStyle().GetProperty(mirova::Style::kRenderMode).AsInt32(), 3);
    const CWatermarkList* list = selected->GetStyle().GetWatermarkList();
    ASSERT_NE(list, nullptr);
    // Compared by address: entry 0 is Behind, entry 1 the null separator and entry 2 Over, and the
    // two watermarks must be the very objects the manager holds.
    EXPECT_EQ(list->GetEntries(), (WatermarkEntries{watermarks->GetAt(0), nullptr, watermarks->GetAt(2)}));
    const CQdxStyle* working = styles->GetWorkingStyle();
    ASSERT_NE(working, nullptr);
    // The working style shares the selected one's name but must not be among the manager's own
    // styles.
    EXPECT_FALSE(styles->Contains(const_cast<CQdxStyle*>(working)));
    EXPECT_EQ(working->GetName(), u"Twin");
    const CWatermarkList* workingList = working->GetStyle().GetWatermarkList();
    ASSERT_NE(workingList, nullptr);
    EXPECT_EQ(Arrangement(workingList->GetEntries()), "Behind | Over ");
    EXPECT_NE(workingList->GetAt(0), watermarks->GetAt(0)) << "the working style keeps copies of its own";
    EXPECT_EQ(styles->IsActiveChanged(), model_.GetStyleManager()->IsActiveChanged());

    // Elements: found by id in the root.
    std::vector<CDrawingElement*> elements;
    read.GetRootComponent()->GetEntityList().CopyToVector(elements);
    // Gives null for an id that is not there. The dynamic_casts below pass null on, so each
    // ASSERT_NE catches both a lost element and one read back as another type.
    auto find = [&](uint64_t id) -> CDrawingElement* {
      for (CDrawingElement* element : elements)
        if (element->GetPersistentId() == id) return element;
      return nullptr;
    };
    auto* line = dynamic_cast<CConstructionLine*>(find(line_->GetPersistentId()));
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->GetStipple().GetCount(), 16u) << "only the inline 16 steps travel";
    EXPECT_EQ(line->GetStipple().GetBits16(), line_->GetStipple().GetBits16());
    EXPECT_TRUE(line->GetBoundedLine().IsEqual(line_->GetBoundedLine(), 1e-12));
    auto* point = dynamic_cast<CConstructionPoint*>(find(point_->GetPersistentId()));
    ASSERT_NE(point, nullptr);
    EXPECT_EQ(Points({point->GetPosition(), point->GetFromPosition()}), Points({{1, 2, 3}, {4, 5, 6}}));
    EXPECT_TRUE(point->HasFromPosition());
    auto* control = dynamic_cast<CCustomControlPoint*>(find(control_->GetPersistentId()));
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->GetKind(), 77);
    EXPECT_EQ(Points({control->GetPosition()}), Points({{7, 8, 9}}));
    EXPECT_EQ(control->GetYAxis().y, control_->GetYAxis().y) << "axes as stored, not made orthogonal";
    EXPECT_EQ(control->GetXAxis().x, 1.0);
    // The empty polyline gives an empty text on both sides, so its check rests on the element
    // being found with the right type.
    for (const CPolyline3d* written : {emptyPolyline_, polyline_}) {
      auto* loaded = dynamic_cast<CPolyline3d*>(find(written->GetPersistentId()));
      ASSERT_NE(loaded, nullptr);
      EXPECT_EQ(Points(loaded->GetPoints()), Points(written->GetPoints()));
    }
    ExpectSectionPlane(read);

    // Schemas: one per title, the package bytes and file names kept.
    const CSchemaManager* schemas = read.GetSchemaManager();
    ASSERT_NE(schemas, nullptr);
    std::vector<CSchema*> active;
    schemas->CollectActiveSchemas(active);
    // Stops here on any other count, since the loop below indexes the three expected rows.
    ASSERT_EQ(active.size(), 3u);
    // Folder and name of each path set in AddSchemas, in the order added: x/A.QDC gives x and A,
    // with the extension dropped and the case kept, and b.qdc has an empty folder. The two
    // packages named b must both remain.
    const char* const expected[][2] = {{"x", "A"}, {"", "b"}, {"y", "b"}};
    for (size_t index = 0; index < active.size(); ++index) {
      const CSchemaZipFile* package = active[index]->GetZipFile();
      ASSERT_NE(package, nullptr);
      EXPECT_EQ(package->GetFolder().ToUtf8(), expected[index][0]);
      EXPECT_EQ(package->GetName().ToUtf8(), expected[index][1]);
      // Sizes were recorded in the order the schemas were added, so the same index pairs a package
      // with its source.
      EXPECT_EQ(package->GetSize(), schemaSizes_[index]);
    }
  }

 private:
  // The background flag also picks the scale, position and tiling, so the two watermarks differ in
  // these and settings read into the wrong one are noticed.
  void AddWatermark(const char16_t* name, bool background, CDib* image) {
    auto* watermark = new CWatermark(name);
    if (image != nullptr) watermark->SetImage(image);
    watermark->SetForBackground(background);
    watermark->SetFileInfo(mirova_ustring(u"/pictures/") + name + u".png", true, 1'600'000'000);
    watermark->SetScale(background ? 0.25 : 0.75);
    watermark->SetAlphaScale(0.5);
    watermark->SetPosition(background ? 2 : 6);
    watermark->SetTiled(background);
    model_.GetWatermarkManager()->AddWatermark(watermark);
  }

  // The expected arrangement depends on these names and flags: the background one stands before
  // the separator, the other after it.
  void AddWatermarks() {
    AddWatermark(u"Behind", true, WatermarkPicture(1));
    AddWatermark(u"Over", false, WatermarkPicture(2));
  }

  void AddStyles() {
    CQdxStyleManager* styles = model_.GetStyleManager();
    selected_ = CQdxStyleManager::CreateStyleFromRenderingOptions(*model_.GetRenderingOptions(),
                                                                  model_.GetWatermarkManager());
    selected_->SetName(u"Twin");
    selected_->SetLoadedFrom(u"/styles/twin.style");
    selected_->GetStyle().SetProperty(mirova::Style::kRenderMode, 3);
    styles->AddStyle(selected_);
    auto* twin = new CQdxStyle(u"Twin");
    styles->AddStyle(twin);
    // Named again after adding, so that the name is Twin whatever AddStyle does with a name
    // already taken; the check counts on two.
    twin->SetName(u"Twin");
    // Activates the first of the twins, not the one added last; the checks expect it as the
    // selected style.
    styles->SetActiveStyle(selected_, false);
  }

  void AddElements() {
    CComponent* root = model_.GetRootComponent();
    // Ids run on in the order of the adds, from 9000 for the line to 9005 for the section plane.
    // The checks find the elements by the ids of the kept pointers.
    uint64_t id = 9000;
    auto add = [&](CDrawingElement* element) {
      element->SetPersistentId(id++);
      root->Add(element);
    };
    line_ = new CConstructionLine(mirova::geometry::CPoint3d(0, 0, 0), mirova::geometry::CPoint3d(3, 4, 0));
    // 24 steps: longer than the record's 16.
    mirova::gl::LineStipplePattern longer(static_cast<uint16_t>(0x3C3C));
    // Three bytes of eight steps each make up the 24.
    const uint8_t bits[3] = {0x0F, 0xF0, 0x0F};
    longer.SetBits(bits, 24);
    line_->SetStipple(longer);
    add(line_);
    point_ = new CConstructionPoint(mirova::geometry::CPoint3d(1, 2, 3), mirova::geometry::CPoint3d(4, 5, 6));
    add(point_);
    // The x and y axes are not perpendicular: their dot product is 0.6. Squared up against x, the
    // y axis would become 0, 1, 0, so reading back 0.8 shows that it was left as stored.
    control_ = new CCustomControlPoint(
        mirova::geometry::CPoint3d(7, 8, 9), mirova::geometry::CUnitVector3d(1, 0, 0),
        mirova::geometry::CUnitVector3d(0.6, 0.8, 0), mirova::geometry::CUnitVector3d(0, 0, 1), 77);
    add(control_);
    emptyPolyline_ = new CPolyline3d;
    add(emptyPolyline_);
    polyline_ = new CPolyline3d;
    // Gives 0,0,0 then 1,1,-1 then 2,4,-2 then 3,9,-3 then 4,16,-4. From the third point on the
    // coordinates all differ, so swapped axes or reordered points show.
    for (int i = 0; i < 5; ++i) polyline_->AddPoint(mirova::geometry::CPoint3d(i, i * i, -i));
    add(polyline_);
    plane_ = new CSectionPlane;
    plane_->SetPlane(mirova::geometry::CPlane3d(0, 3, 4, -10));
    plane_->SetName(u"Cut");
    plane_->SetSymbol(u"A");
    add(plane_);
    // ExpectSectionPlane reaches the plane only as the root's active one, so without this call it
    // would find none of this fixture's.
    root->SetActiveSectionPlane(plane_);
  }

  void AddSchemas() {
    struct Source {
      const char* name;
      const char16_t* path;
    };
    // The first field names the schema file and ends its target namespace, giving Na, Nb and Nc;
    // the second is the path the package gets afterwards.
    const Source sources[] = {{"a", u"x/A.QDC"}, {"b", u"b.qdc"}, {"c", u"y/b.qdc"}};
    for (const Source& source : sources) {
      const std::filesystem::path xsd = dir_ / (std::string(source.name) + ".xsd");
      const std::string text = R"(<xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema" targetNamespace="N)" +
                               std::string(source.name) + R"("><xs:element name="Wall"/></xs:schema>)";
      ASSERT_TRUE(mirova::testing::WriteFile(xsd, text));
      int32_t code = -1;
      CSchema* schema = CSchema::CreateFromFile(mirova_ustring(xsd.string()), nullptr, nullptr, &code);
      ASSERT_NE(schema, nullptr) << code;
      ASSERT_NE(schema->GetZipFile(), nullptr);
      // Replaces the package's path, so the folder and name checked later come from the table
      // above and not from the temporary directory.
      schema->GetZipFile()->SetPath(source.path);
      schemaSizes_.push_back(schema->GetZipFile()->GetSize());
      model_.GetSchemaManager()->AddSchema(schema);
    }
  }

  CVellomarModel& model_;
  // Holds the schema files that AddSchemas writes and then loads.
  mirova::testing::TempDir dir_;
  // This and the element pointers below are set while adding and not deleted here; they are valid
  // only as long as the model keeps the objects.
  CQdxStyle* selected_ = nullptr;
  CConstructionLine* line_ = nullptr;
  CConstructionPoint* point_ = nullptr;
  CCustomControlPoint* control_ = nullptr;
  CPolyline3d* emptyPolyline_ = nullptr;
  CPolyline3d* polyline_ = nullptr;
  CSectionPlane* plane_ = nullptr;
  std::vector<int64_t> schemaSizes_;
};

}  // namespace styledmodel
