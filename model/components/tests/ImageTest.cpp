// Images: their flat placement, size, load fix-ups, side test, and
// exploding into a textured face.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "common/geometry/unit_vector3d.h"
#include "common/geometry/vector3d.h"
#include "common/serialization/dib.h"
#include "common/serialization/tests/archive_test_support.h"
#include "common/utils/feature_switches.h"
#include "model/components/material.h"
#include "model/components/material_manager.h"
#include "model/components/texture.h"
#include "model/components/tests/ComponentFixtures.h"
#include "model/core/entity_iterator.h"
#include "model/core/entity_set.h"
#include "model/core/entity_type.h"
#include "model/core/relationship.h"
#include "model/core/undo_manager.h"
#include "model/core/undo_operation.h"
#include "model/core/undo_recording.h"
#include "model/topology/face_texture_projection.h"
#include "model/topology/topology_enumerators.h"

namespace {

using componenttest::CPlane3d;
using componenttest::CPoint3d;
using componenttest::CTransform;
using componenttest::Definitions;
using mirova::serialization::testing::Load;
using mirova::serialization::testing::Store;
using mirova::geometry::CUnitVector3d;
using mirova::geometry::CVector3d;

// A 4 x 2 pixel picture on a 4 x 2 face, its material hidden in the manager
// as image materials are.
struct Picture : Definitions {
  // The tests vary only the texture's file name and the undo setting; geometry, pixels and the
  // "Photo" material are the same for every Picture.
  explicit Picture(const char16_t* file = u"/pictures/Sunset.png", bool withUndo = false) : Definitions(withUndo) {
    definition = CComponentDefinition::CreateNamed(u"Picture", DefinitionKind::kImage);
    root->GetDefinitionList()->Add(definition);
    // Corners run counterclockwise seen from +z, in step with the face's plane normal (0, 0, 1).
    CVertex* v[4] = {new CVertex(CPoint3d(0, 0, 0)), new CVertex(CPoint3d(4, 0, 0)), new CVertex(CPoint3d(4, 2, 0)),
                     new CVertex(CPoint3d(0, 2, 0))};
    CEdge* edges[4];
    for (int i = 0; i < 4; ++i) {
      // The remainder closes the ring: edge 3 runs from v[3] back to v[0], so neighbouring edges
      // share a vertex object rather than two equal points.
      edges[i] = new CEdge(v[i], v[(i + 1) % 4]);
      definition->AddEntity(edges[i]);
    }
    face = new CFace(4, edges, CPlane3d(0, 0, 1, 0));
    definition->AddEntity(face);
    // 24 bits are 3 bytes for each of the 4 x 2 pixels, 24 bytes in all. A row takes 12 bytes,
    // already a multiple of four, so it needs no padding.
    std::vector<uint8_t> pixels(4 * 2 * 3, 200);
    dib = new CDib;
    dib->CreateFromPixels(4, 2, 24, 0, pixels.data());
    material = new CMaterial;
    material->SetName(u"Photo");
    texture = new CTexture;
    texture->SetFileName(file);
    // The scales equal the face's width and height, so one repeat of the texture covers the face
    // exactly once.
    texture->SetXScale(4);
    texture->SetYScale(2);
    texture->SetDib(dib);
    material->SetTexture(texture);
    material->SetHidden(true);
    root->GetMaterialManager()->AddMaterial(material);
    face->SetMaterial(material);
    image = new CImage;
    root->AddEntity(image);
    definition->AddInstance(image);
  }
  // Plain pointers into the model for the tests to reach; the struct has no destructor of its own
  // that would free them.
  CComponentDefinition* definition;
  CFace* face;
  CDib* dib;
  CMaterial* material;
  CTexture* texture;
  CImage* image;
};

TEST(ImageTest, SizeComesFromThePixelsAndTheScale) {
  Picture p;
  // The fraction shows that the pixel width is cut, not rounded: 640.7 gives 640, and at x scale
  // 0.5 the width is 320, not 320.35.
  p.texture->SetXScale(640.7);
  p.image->SetTransform(CTransform::Scaling(0.5, 2, 1));
  EXPECT_EQ(p.image->GetPixelWidth(), 640);
  EXPECT_DOUBLE_EQ(p.image->GetXScale(), 0.5);
  EXPECT_DOUBLE_EQ(p.image->GetWidth(), 320);
  // The texture's y scale of 2 from the fixture times the placement's y scale of 2.
  EXPECT_DOUBLE_EQ(p.image->GetHeight(), 4);

  // The placement round trip: origin, normal, turn and scales come back.
  const CUnitVector3d normal(0, 1, 1);
  // A tilted normal and unequal scales make a mix-up of axes or of x and y visible in the values
  // read back.
  p.image->SetPlacement(CPoint3d(1, 2, 3), normal, 0.75, 2, 3);
  EXPECT_NEAR(p.image->GetOrigin().Distance(CPoint3d(1, 2, 3)), 0, 1e-12);
  EXPECT_NEAR(p.image->GetNormal().AngleTo(normal), 0, 1e-12);
  EXPECT_NEAR(p.image->GetRotation(), 0.75, 1e-12);
  EXPECT_NEAR(p.image->GetXScale(), 2, 1e-12);
  EXPECT_NEAR(p.image->GetYScale(), 3, 1e-12);
  // SetSize works back to scales: 640 wide over 640 pixels is x scale 1, where it was 2 before.
  // The turn set by SetPlacement has to survive the change.
  p.image->SetSize(640, 4);
  EXPECT_NEAR(p.image->GetXScale(), 1, 1e-12);
  EXPECT_NEAR(p.image->GetRotation(), 0.75, 1e-12);
}

// An open undo operation serves as the probe: it stays empty when SetSize leaves the placement
// alone and gains an entry when it does not.
TEST(ImageTest, SettingTheCurrentSizeRecordsNothing) {
  Picture p(u"a.png", true);
  UndoRecordingEnabler recording;
  CUndoManager& undo = *p.model.GetUndoManager();
  // Scales 2 and 3 on a 4 x 2 picture make it 8 x 6, the size the calls below are measured
  // against.
  p.image->SetTransform(CTransform::Scaling(2, 3, 1));
  undo.ClearHistory();
  const CTransform before = p.image->GetTransform();
  undo.StartOperation(1, u"Size");
  // Both sides are off by 0.0004, which still counts as the current size. The 0.01 in the second
  // call does not, so the limit lies between the two.
  p.image->SetSize(8.0004, 6.0004);
  // The operation has to be looked at while it is open, before the commit closes it.
  EXPECT_TRUE(undo.GetOpenOperation()->IsEmpty());
  undo.CommitOperation();
  // The tolerance is far below the factor 8.0004 / 8 = 1.00005, so even that small a rescale would
  // fail here.
  EXPECT_TRUE(p.image->GetTransform().IsEqual(before, 1e-15));
  undo.StartOperation(1, u"Size");
  p.image->SetSize(8.01, 6);
  EXPECT_FALSE(undo.GetOpenOperation()->IsEmpty());
  undo.CommitOperation();
  undo.ClearHistory();
}

// Holds a placement as a file may carry it.
struct RawInstance : CComponentInstance {
  // Goes through SetTransformField instead of SetTransform, so a tilted, stretched z axis is still
  // there when the instance is serialized.
  void SetRawTransform(const CTransform& transform) { SetTransformField(transform); }
};

// Keeps the material the load drops: out of a file the manager would own it.
struct WatchedImage : CImage {
  void SetMaterial(CMaterial* material) override {
    // Has to run before the base call, since afterwards GetMaterial no longer answers the old
    // material. Setting null when there is none leaves the field as it was.
    if (material == nullptr && GetMaterial() != nullptr) dropped = GetMaterial();
    CImage::SetMaterial(material);
  }
  CMaterial* dropped = nullptr;
};

// Writes one instance with a skewed placement and a material, then reads the same bytes twice:
// once with the round-trip switch on, where everything must stay, and once without it, where the
// image must come out flat and without a material.
TEST(ImageTest, LoadingFlattensThePlacementAndDropsAnOwnMaterial) {
  struct Case {
    const char* name;
    bool mirrored;
  };
  for (const Case& c : {Case{"plain", false}, Case{"mirrored", true}}) {
    SCOPED_TRACE(c.name);
    Picture p;
    // x and y as stored, z tilted and three long.
    const CVector3d x(2, 0, 0);
    const CVector3d y(0, 1.5, 0);
    // Its dot product with x is 0.2, so z is not square to the picture. The sign of its last part
    // sets the handedness: x cross y is (0, 0, 3), so -3 makes the placement mirrored.
    const CVector3d z = c.mirrored ? CVector3d(0.1, 0.05, -3) : CVector3d(0.1, 0.05, 3);
    auto* paint = new CMaterial;
    paint->SetName(u"Paint");
    p.root->GetMaterialManager()->AddMaterial(paint);
    // What a file holds: the instance part with the raw placement and a
    // material.
    RawInstance stored;
    stored.SetRawTransform(CTransform(x, y, z, CPoint3d(1, 2, 3)));
    stored.SetMaterial(paint);
    const std::string bytes = Store([&](mirova::mfc::CArchive& archive) { stored.Serialize(archive); });
    // The manager of p holds the paint, so the instance lets go of it once the bytes are written.
    stored.SetMaterial(nullptr);
    {
      // The round-trip switch reads it as it stands.
      FeatureSwitches::Reset();
      FeatureSwitches::Enable({"VFFRoundTripTest"}, {"VFFRoundTripTest"});
      CImage raw;
      Load(bytes, [&](mirova::mfc::CArchive& archive) { raw.Serialize(archive); });
      // The switch must be off again before the second load, or that load would skip the fix-ups
      // too.
      FeatureSwitches::Reset();
      // The load made this material and no manager took it, so the test frees it. It is declared
      // after the image and goes first, which is why the image has to let go of it below.
      std::unique_ptr<CMaterial> loaded(raw.GetMaterial());
      EXPECT_NE(loaded, nullptr);
      raw.SetMaterial(nullptr);
      EXPECT_NEAR(raw.GetTransform().TransformVector(CVector3d(0, 0, 1)).z, z.z, 1e-12);
    }
    WatchedImage read;
    Load(bytes, [&](mirova::mfc::CArchive& archive) { read.Serialize(archive); });
    EXPECT_EQ(read.GetMaterial(), nullptr);
    // A null material alone would also fit a load that never read one; the caught pointer shows
    // that it arrived and was then taken off.
    std::unique_ptr<CMaterial> dropped(read.dropped);
    EXPECT_NE(dropped, nullptr);
    const CTransform& t = read.GetTransform();
    // The images of the three unit axes are the columns of the placement, so the checks below read
    // the stored x, y and z directly.
    const CVector3d tx = t.TransformVector(CVector3d(1, 0, 0));
    const CVector3d ty = t.TransformVector(CVector3d(0, 1, 0));
    const CVector3d tz = t.TransformVector(CVector3d(0, 0, 1));
    EXPECT_NEAR(tx.x, 2, 1e-12);
    EXPECT_NEAR(ty.y, 1.5, 1e-12);
    // The z axis shrinks from about three to length one and stands square to x and y, while x and
    // y keep their stored lengths 2 and 1.5.
    EXPECT_NEAR(std::sqrt(tz.x * tz.x + tz.y * tz.y + tz.z * tz.z), 1, 1e-12);
    EXPECT_NEAR(tz.x * tx.x + tz.y * tx.y + tz.z * tx.z, 0, 1e-12);
    EXPECT_NEAR(tz.x * ty.x + tz.y * ty.y + tz.z * ty.z, 0, 1e-12);
    // Flattening must keep the side z points to: the mirrored case ends at (0, 0, -1), not at (0,
    // 0, 1).
    EXPECT_EQ(t.IsMirrored(), c.mirrored);
    EXPECT_NEAR(read.GetOrigin().Distance(CPoint3d(1, 2, 3)), 0, 1e-12);
  }
}

TEST(ImageTest, SideTest) {
  struct Case {
    bool glued, treatAsGlued, alwaysPickable, viewSide, passes;
  };
  // The rows follow one rule: the image passes when viewSide equals "glued or treated as glued",
  // and alwaysPickable passes it regardless. The last two rows would fail without that flag.
  const Case cases[] = {
      {false, false, false, false, true}, {false, false, false, true, false}, {true, false, false, true, true},
      {true, false, false, false, false}, {false, true, false, true, true},   {false, true, false, false, false},
      {false, false, true, true, true},   {true, false, true, false, true},
  };
  for (const Case& c : cases) {
    Picture p;
    if (c.glued) {
      CFace* wall = p.Square(p.root, 0);
      // Real gluing is a relationship from the wall to the image, kept apart from the flag set
      // below, so the table can test either one alone.
      p.root->GetRelationshipMap()->AddRelationship(new CRelationship(wall, p.image));
    }
    p.image->SetTreatAsGlued(c.treatAsGlued);
    p.image->SetAlwaysPickable(c.alwaysPickable);
    p.image->SetViewSide(c.viewSide);
    EXPECT_EQ(p.image->PassesSideTest(), c.passes)
        << c.glued << c.treatAsGlued << c.alwaysPickable << c.viewSide;
  }
}

TEST(ImageTest, ExplodingFindsOrMakesTheMaterial) {
  struct Case {
    const char16_t* file;
    bool shownAlready;
    // Null where the exact name is left open; the check then asks only for a name that begins with
    // "Photo" and is not "Photo" itself.
    const char16_t* expected;
  };
  const Case cases[] = {
      {u"/pictures/Sunset.png", true, u"Shown"},
      {u"  /pictures/Sunset.png ", false, u"Sunset"},
      {u"/pictures/Photo.jpg", false, nullptr},  // taken by the picture's own material
      {u"", false, u"Image"},
  };
  for (const Case& c : cases) {
    Picture p(c.file);
    CMaterial* shown = nullptr;
    if (c.shownAlready) {
      // Shares the picture's dib and, unlike the fixture's own material, is not hidden, so the
      // explode is expected to reuse it instead of making a new one.
      shown = new CMaterial;
      shown->SetName(u"Shown");
      auto* texture = new CTexture;
      texture->SetXScale(8);
      texture->SetYScale(4);
      texture->SetDib(p.dib);
      shown->SetTexture(texture);
      p.root->GetMaterialManager()->AddMaterial(shown);
    }
    // The scaling acts first, then the shift: the corner (4, 2, 0) lands on (18, 4, 0), and the
    // picture becomes 8 x 4.
    p.image->SetTransform(CTransform::Translation(CVector3d(10, 0, 0)) * CTransform::Scaling(2, 2, 1));
    CEntitySet out;
    p.image->Explode(nullptr, &out);
    p.root->EraseEntity(p.image);

    CFace* face = nullptr;
    for (CEntity* entity : out) {
      if (entity->GetType() == EntityType::kFace) face = static_cast<CFace*>(entity);
    }
    // Stops the whole test, since the checks below would follow a null pointer.
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->GetParent(), p.root);
    CMaterial* material = face->GetMaterial();
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(face->GetBackMaterial(), material);
    if (c.expected != nullptr) {
      EXPECT_EQ(material->GetName(), mirova::utils::mirova_ustring(c.expected));
    } else {
      EXPECT_NE(material->GetName(), u"Photo");
      EXPECT_EQ(material->GetName().substr(0, 5), u"Photo");
    }
    if (!c.shownAlready) {
      EXPECT_EQ(material->GetTexture()->GetDib(), p.dib);
      // A new material takes the placed size: 4 from the texture times 2 from the placement.
      EXPECT_DOUBLE_EQ(material->GetTexture()->GetXScale(), 8);
    }
    // Every corner maps onto the picture's corners, in repeats of the
    // material's texture.
    const double repeat[2] = {material->GetTexture()->GetXScale(), material->GetTexture()->GetYScale()};
    FaceTextureProjection projection;
    face->GetTextureProjection(true, projection);
    std::unique_ptr<CEnumVertex> vertices(face->NewVertexEnumerator());
    CVertex* vertex = nullptr;
    // Starts beyond any real coordinate, so the first vertex replaces all four values. With no
    // vertices they stay put and the checks below fail.
    double low[2] = {1e9, 1e9};
    double high[2] = {-1e9, -1e9};
    while (vertices && vertices->Next(vertex)) {
      CPoint3d uv;
      projection.MapPoint(vertex->GetPosition(), uv);
      // Mapped points are measured in the texture's own scale; a far corner at 8 with a scale of 8
      // is one full repeat.
      low[0] = std::min(low[0], uv.x / repeat[0]);
      low[1] = std::min(low[1], uv.y / repeat[1]);
      high[0] = std::max(high[0], uv.x / repeat[0]);
      high[1] = std::max(high[1], uv.y / repeat[1]);
    }
    EXPECT_NEAR(low[0], 0, 1e-9);
    EXPECT_NEAR(low[1], 0, 1e-9);
    EXPECT_NEAR(high[0], 1, 1e-9);
    EXPECT_NEAR(high[1], 1, 1e-9);
  }
}

}  // namespace
