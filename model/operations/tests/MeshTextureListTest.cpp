/*
 * Checks that a mesh texture list gives one entry number to uses of a texture that look alike, and
 * that it writes the entries out as image files or through a callback. Materials supplies the
 * textures and Painted the faces that carry them; a face goes in through AddFaceSide, and the
 * returned number is then used to query or write the entry. Numbers start at 1 in the order of
 * first adding, with 0 for no entry, so the expected values depend on the order of the calls. An
 * entry is either plain, shared by all affine uses of its texture, or distorted, keyed by texture
 * and inverse matrix with bounds that grow with its faces.
 */
#include "model/operations/mesh_texture_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "common/serialization/dib.h"
#include "common/serialization/tests/dib_fixtures.h"
#include "common/utils/image/image_rep.h"
#include "model/components/component_instance.h"
#include "model/components/layer.h"
#include "model/components/material.h"
#include "model/components/texture.h"
#include "model/topology/face_texture_coords.h"
#include "model/topology/tests/TopologyFixtures.h"
#include "testsupport/TestSupport.h"

namespace {

using mirova::geometry::CBoundingBox3d;
using mirova::geometry::CMatrix3x3;
using mirova::geometry::CPlane3d;
using mirova::testing::TempDir;
using mirova::utils::mirova_ustring;
using topologytest::Topology;

// A projective placement; `shift` tells placements apart.
CMatrix3x3 Projective(double shift = 0) {
  // Entries 2 and 5 are what make the placement projective, so they must stay non-zero. A shift of
  // 0 gives 0.1 and 0.05; a shift of 0.5 gives 0.1 and 0.55 and puts 0.5 in entry 6, which is
  // enough for a separate list entry.
  CMatrix3x3 m;
  m.m[2] = 0.1;
  m.m[5] = 0.05 + shift;
  m.m[6] = shift;
  return m;
}

// Materials whose textures carry the names the tests ask for, each
// optionally with a picture from the image fixtures; erased after the faces
// (declare first).
struct Materials {
  ~Materials() {
    for (CMaterial* material : made) material->Erase();
  }
  // Without a dib the texture has a name but no picture, which is enough for the list but not for
  // writing a file. The default scales 2 and 4 differ so that a swap of the axes would show.
  CMaterial* Textured(const char16_t* name, CDib* dib = nullptr, double xScale = 2, double yScale = 4) {
    made.push_back(new CMaterial);
    made.back()->SetTexture(new CTexture(name, dib, xScale, yScale));
    return made.back();
  }
  std::vector<CMaterial*> made;
};

// Topology with faces painted on their front.
struct Painted : Topology {
  // An axis-aligned rectangle in z = 0.
  CFace* Rectangle(double x0, double y0, double x1, double y1, CMaterial* material) {
    // The corners run counterclockwise seen from positive z, provided that x0 < x1 and y0 < y1.
    CFace* face = Face({Vertex(x0, y0), Vertex(x1, y0), Vertex(x1, y1), Vertex(x0, y1)});
    face->SetMaterial(material);
    return face;
  }
  // The front's texture placed by the matrix, which is what the list keys
  // distorted entries by once inverted.
  static CMatrix3x3 Place(CFace* face, const CMatrix3x3& matrix) {
    FaceTextureMapping side;
    side.SetMatrix(matrix, true);
    CFaceTextureCoords::SetSideMapping(face, true, side);
    return side.GetInverse();
  }
};

TEST(MeshTextureListTest, EntriesAreSharedByTextureAndPlacement) {
  Materials materials;
  CMaterial* brick = materials.Textured(u"brick.png");
  CMaterial* photo = materials.Textured(u"photo.jpg");
  Painted t;
  MeshTextureList list;

  // One plain entry for every undistorted use of a texture.
  CFace* first = t.Rectangle(0, 0, 1, 1, brick);
  CFace* second = t.Rectangle(5, 5, 6, 6, brick);
  EXPECT_EQ(list.AddFaceSide(first, true), 1);
  EXPECT_EQ(list.AddFaceSide(second, true), 1);
  EXPECT_EQ(list.AddElementMaterial(second), 1);
  EXPECT_EQ(list.FindFaceSide(second, true), 1);
  EXPECT_TRUE(list.IsPlain(1));
  // An xmin above xmax marks bounds that were never extended: plain entries do not collect the
  // extents of their faces.
  EXPECT_GT(list.GetEntry(1)->uvBounds.xmin, list.GetEntry(1)->uvBounds.xmax);
  // An affine placement is still plain.
  Painted::Place(second, CMatrix3x3::Translation(1, 2));
  EXPECT_EQ(list.AddFaceSide(second, true), 1);
  // No back material, no entry.
  EXPECT_EQ(list.AddFaceSide(first, false), 0);
  EXPECT_EQ(list.FindFaceSide(first, false), 0);
  second->SetBackMaterial(photo);
  // Finding never adds: the back has its material by now, but its number stays 0 until AddFaceSide
  // creates entry 2.
  EXPECT_EQ(list.FindFaceSide(second, false), 0);
  EXPECT_EQ(list.AddFaceSide(second, false), 2);

  // Projective placements: one entry per matrix, its bounds the union of
  // its faces' outer loops in the texture plane.
  CFace* left = t.Rectangle(0, 0, 1, 1, photo);
  CFace* right = t.Rectangle(2, -1, 3, 0.5, photo);
  CFace* other = t.Rectangle(4, 4, 5, 5, photo);
  const CMatrix3x3 placed = Painted::Place(left, Projective());
  Painted::Place(right, Projective());
  Painted::Place(other, Projective(0.5));
  // Entry 2 already holds this texture, but as a plain entry, so it does not answer for a
  // distorted front.
  EXPECT_EQ(list.FindFaceSide(left, true), 0);
  EXPECT_EQ(list.AddFaceSide(left, true), 3);
  EXPECT_EQ(list.AddFaceSide(right, true), 3);
  EXPECT_EQ(list.AddFaceSide(other, true), 4);
  EXPECT_EQ(list.FindFaceSide(right, true), 3);
  EXPECT_EQ(list.GetCount(), 4);
  const MeshTextureEntry* entry = list.GetEntry(3);
  ASSERT_NE(entry, nullptr);
  EXPECT_FALSE(entry->plain);
  EXPECT_EQ(entry->texture, photo->GetTexture());
  EXPECT_TRUE(CMatrix3x3::IsEqual(entry->matrix, placed, 1e-12));
  // The left face covers x 0 to 1 and y 0 to 1, the right one x 2 to 3 and y -1 to 0.5. Their
  // union is x 0 to 3 and y -1 to 1, including the gap between them.
  EXPECT_DOUBLE_EQ(entry->uvBounds.xmin, 0);
  EXPECT_DOUBLE_EQ(entry->uvBounds.xmax, 3);
  EXPECT_DOUBLE_EQ(entry->uvBounds.ymin, -1);
  EXPECT_DOUBLE_EQ(entry->uvBounds.ymax, 1);
  EXPECT_EQ(entry->uvBounds.zmin, 0);
  // FindEntry answers with a zero-based index and -1 for none, unlike the numbers used elsewhere:
  // index 2 is entry 3. With the last argument true it looks for the plain entry and the matrix
  // plays no part, hence index 1, which is entry 2.
  EXPECT_EQ(list.FindEntry(photo->GetTexture(), placed, false), 2);
  EXPECT_EQ(list.FindEntry(photo->GetTexture(), placed, true), 1);
  EXPECT_EQ(list.FindEntry(brick->GetTexture(), placed, false), -1);

  // The normalising matrix takes the bounds onto the unit square.
  const CMatrix3x3 unit = list.GetNormalizingMatrix(3);
  // With bounds 0 to 3 and -1 to 1, u is x / 3 and v is (y + 1) / 2, so (1.5, 0) lands on (0.5,
  // 0.5).
  for (const auto& [x, y, u, v] : {std::array<double, 4>{0, -1, 0, 0}, {3, 1, 1, 1}, {1.5, 0, 0.5, 0.5}}) {
    mirova::geometry::CPoint3d p(x, y, 1);
    unit.TransformPoint(p);
    // The points are homogeneous, so they are divided by z before comparing.
    EXPECT_NEAR(p.x / p.z, u, 1e-12);
    EXPECT_NEAR(p.y / p.z, v, 1e-12);
  }

  // The tag's and the image's textures are plain entries of their own.
  auto* tag = new CLayer;
  // A new layer already has a material, but one without a texture, and that gives no entry.
  EXPECT_EQ(list.AddTagMaterial(tag), 0);
  tag->GetMaterial()->SetTexture(new CTexture(u"tag.png", nullptr, 1, 1));
  EXPECT_EQ(list.FindTagMaterial(tag), 0);
  EXPECT_EQ(list.AddTagMaterial(tag), 5);
  EXPECT_EQ(list.FindTagMaterial(tag), 5);
  tag->Erase();
  CImage image;
  EXPECT_EQ(list.AddImage(&image), 0);
  EXPECT_EQ(list.FindImage(&image), 0);

  // Out of range.
  for (const int n : {0, 6, -1}) {
    EXPECT_EQ(list.GetTexture(n), nullptr);
    EXPECT_EQ(list.GetEntry(n), nullptr);
    EXPECT_TRUE(list.GetFileName(n).empty());
    EXPECT_FALSE(list.IsPlain(n));
    EXPECT_TRUE(list.GetNormalizingMatrix(n).IsIdentity());
  }
}

TEST(MeshTextureListTest, FileNamesAreShortenedAndNumbered) {
  struct Case {
    const char16_t* name;
    bool numbered;
    bool shortNames;
    int number;
    const char16_t* expected;
  };
  // Short names keep at most eight characters of the stem and four of the extension, with jpeg
  // turned into jpg; the last dot separates the two. A number counts towards the eight: 12 leaves
  // six characters of "concrete", giving "concre12". The number itself is never cut, so nine
  // digits push the stem out altogether.
  const Case cases[] = {
      {u"Brick_Antique_Red.JPEG", false, true, 0, u"Brick_An.jpg"},
      {u"wall.tiff", false, true, 0, u"wall.tiff"},
      {u"photo.webpx", false, true, 0, u"photo.webp"},
      {u"noextension_at_all", false, true, 0, u"noextens"},
      {u"a.b.jpeg", false, true, 0, u"a.b.jpg"},
      {u"wall.png", true, false, 12, u"wall12.png"},
      {u"concrete.png", true, true, 12, u"concre12.png"},
      {u"concrete.png", true, false, 12, u"concrete12.png"},
      {u"wall", true, true, 3, u"wall3"},
      {u"stone.jpg", true, true, 123456789, u"123456789.jpg"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(mirova_ustring(c.expected).ToUtf8());
    const mirova_ustring made =
        c.numbered ? MakeNumberedTextureFileName(c.name, c.shortNames, c.number) : MakeShortTextureFileName(c.name);
    EXPECT_EQ(made.ToUtf8(), mirova_ustring(c.expected).ToUtf8());
  }
  // Kinds that can be written keep their extension in its original case; the others become png. A
  // dot in a folder name is not taken for an extension, so "dir.x/plain" gets one appended.
  for (const auto& [name, writable] : {std::pair{u"tile.bmp", u"tile.png"}, {u"a.jpeg", u"a.jpeg"},
                                       {u"b.TIF", u"b.TIF"}, {u".gif", u".png"}, {u"dir.x/plain", u"dir.x/plain.png"}}) {
    EXPECT_EQ(CTexture::GetWritableFileName(name).ToUtf8(), mirova_ustring(writable).ToUtf8());
  }
}

class MeshTextureWriteTest : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running, so the tests can rely on the pictures
  // being there.
  void SetUp() override { ASSERT_TRUE(mirova::serialization::testing::MakeImageFixtures(images_.path())); }
  CDib* Picture() {
    auto* dib = new CDib;
    // A fatal assertion would not compile in a function that returns a value, so a failed load is
    // only recorded and the dib is returned regardless.
    EXPECT_TRUE(dib->LoadFromFile(mirova_ustring((images_ / "wide.png").string())));
    return dib;
  }
  static mirova_ustring Text(const std::filesystem::path& path) { return mirova_ustring(path.string()); }
  static std::vector<std::string> Files(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    // Directory iteration has no specified order, so the names are sorted to be comparable with a
    // fixed list.
    std::sort(names.begin(), names.end());
    return names;
  }

  TempDir images_;
};

TEST_F(MeshTextureWriteTest, TexturesAreWrittenUnderNamesNoOneHas) {
  Materials materials;
  CMaterial* plain = materials.Textured(u"/textures/wall.png", Picture());
  // Both textures reduce to "wall.png" once their folders are dropped, with either kind of slash,
  // which sets up the name clash.
  CMaterial* distorted = materials.Textured(u"C:\\photos\\wall.png", Picture());
  Painted t;
  MeshTextureList list;
  ASSERT_EQ(list.AddFaceSide(t.Rectangle(0, 0, 1, 1, plain), true), 1);
  CFace* photo = t.Rectangle(0, 0, 2, 1, distorted);
  Painted::Place(photo, Projective());
  ASSERT_EQ(list.AddFaceSide(photo, true), 2);

  TempDir fresh;
  EXPECT_TRUE(list.WriteTextures(Text(fresh.path()), false, false));
  EXPECT_EQ(list.GetFileName(1).ToUtf8(), "wall.png");
  EXPECT_EQ(list.GetFileName(2).ToUtf8(), "wall1.png");
  EXPECT_EQ(Files(fresh.path()), (std::vector<std::string>{"wall.png", "wall1.png"}));

  // A file of the name in the folder is never replaced without overwrite.
  TempDir taken;
  ASSERT_TRUE(mirova::testing::WriteFile(taken / "wall.png", "mine"));
  EXPECT_TRUE(list.WriteTextures(Text(taken.path()), false, false));
  // The name on disk is taken, so entry 1 moves on to "wall1.png" and entry 2, finding that used
  // as well, to "wall2.png". Each run assigns the names afresh, replacing those of the run before.
  EXPECT_EQ(list.GetFileName(1).ToUtf8(), "wall1.png");
  EXPECT_EQ(list.GetFileName(2).ToUtf8(), "wall2.png");
  EXPECT_EQ(mirova::testing::ReadFile(taken / "wall.png"), "mine");
  EXPECT_EQ(Files(taken.path()), (std::vector<std::string>{"wall.png", "wall1.png", "wall2.png"}));

  // With overwrite it is, even when read-only.
  TempDir replaced;
  ASSERT_TRUE(mirova::testing::WriteFile(replaced / "wall.png", "mine"));
  std::filesystem::permissions(replaced / "wall.png", std::filesystem::perms::owner_read);
  EXPECT_TRUE(list.WriteTextures(Text(replaced.path()), false, true));
  EXPECT_EQ(list.GetFileName(1).ToUtf8(), "wall.png");
  // Overwriting applies to what was in the folder beforehand, not to a name given out in the same
  // run; otherwise entry 2 would replace the picture of entry 1.
  EXPECT_EQ(list.GetFileName(2).ToUtf8(), "wall1.png");
  EXPECT_EQ(mirova::testing::ReadFile(replaced / "wall.png"), mirova::testing::ReadFile(images_ / "wide.png"));

  // A texture without picture gets its name but fails, and the rest go on.
  CMaterial* empty = materials.Textured(u"empty.png");
  ASSERT_EQ(list.AddFaceSide(t.Rectangle(0, 0, 1, 1, empty), true), 3);
  TempDir partly;
  EXPECT_FALSE(list.WriteTextures(Text(partly.path()), false, false));
  EXPECT_EQ(list.GetFileName(3).ToUtf8(), "empty.png");
  EXPECT_EQ(Files(partly.path()), (std::vector<std::string>{"wall.png", "wall1.png"}));

  // An empty list has nothing that can fail, so it reports success and leaves the folder's two
  // files alone.
  EXPECT_TRUE(MeshTextureList().WriteTextures(Text(partly.path()), true, false));
  EXPECT_EQ(Files(partly.path()).size(), 2u);
}

TEST_F(MeshTextureWriteTest, NamesFollowTheWritableKindAndShortForm) {
  struct Case {
    const char16_t* texture;
    bool shortNames;
    const char* written;
  };
  // The folder is dropped, the extension becomes a writable one, and shortening applies on top:
  // "Weathered Oak.tga" gives "Weathere.png". A name with no stem gets the number 0 as its stem.
  const Case cases[] = {
      {u"tile.bmp", false, "tile.png"},
      {u".png", false, "0.png"},
      {u"Brick_Antique_Red.JPEG", true, "Brick_An.jpg"},
      {u"folder\\Weathered Oak.tga", true, "Weathere.png"},
      {u"plain.png", true, "plain.png"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.written);
    Materials materials;
    CMaterial* material = materials.Textured(c.texture, Picture());
    Painted t;
    // A new list and folder for each case keep the entry number at 1 and rule out clashes that
    // would add a number to the name.
    MeshTextureList list;
    ASSERT_EQ(list.AddFaceSide(t.Rectangle(0, 0, 1, 1, material), true), 1);
    TempDir folder;
    list.WriteTextures(Text(folder.path()), c.shortNames, false);
    EXPECT_EQ(list.GetFileName(1).ToUtf8(), c.written);
    EXPECT_EQ(Files(folder.path()), std::vector<std::string>{c.written});
  }
}

// Plain entries reach the writer as they are; distorted ones with their
// matrix and bounds, and never with bounds that would normalise to infinity.
TEST_F(MeshTextureWriteTest, WriterSeesOnlyUsableEntries) {
  Materials materials;
  CMaterial* photo = materials.Textured(u"photo.jpg", Picture(), 2, 4);
  Painted t;
  MeshTextureList list;
  ASSERT_EQ(list.AddFaceSide(t.Rectangle(0, 0, 1, 1, photo), true), 1);
  CFace* good = t.Rectangle(0, 0, 2, 3, photo);
  const CMatrix3x3 placed = Painted::Place(good, Projective());
  ASSERT_EQ(list.AddFaceSide(good, true), 2);
  // No loops: the bounds are never extended.
  auto* bare = new CFace;
  // Made without the Face helper, so it has to be put among the topology's faces by hand.
  t.faces.push_back(bare);
  bare->SetMaterial(photo);
  Painted::Place(bare, Projective(0.25));
  ASSERT_EQ(list.AddFaceSide(bare, true), 3);
  // A sliver along y: no width.
  CFace* sliver = t.Face({t.Vertex(1, 0), t.Vertex(1, 1), t.Vertex(1, 2)});
  // Three points on one line define no plane, so it is set explicitly to z = 0.
  sliver->SetPlane(CPlane3d(0, 0, 1, 0));
  sliver->SetMaterial(photo);
  Painted::Place(sliver, Projective(0.5));
  ASSERT_EQ(list.AddFaceSide(sliver, true), 4);

  struct Call {
    CTexture* texture;
    bool hasMatrix;
    CMatrix3x3 matrix;
    CBoundingBox3d bounds;
  };
  std::vector<Call> calls;
  const MeshTextureWriter record = [&](CTexture* texture, const CMatrix3x3* matrix, const CBoundingBox3d* bounds) {
    // Matrix and bounds are copied, so the checks after WriteTexture returns do not depend on how
    // long the pointers stay valid. The flag tells a null matrix from a default one.
    calls.push_back({texture, matrix != nullptr, matrix ? *matrix : CMatrix3x3(), bounds ? *bounds : CBoundingBox3d()});
    return kTextureWritten;
  };
  EXPECT_EQ(list.WriteTexture(1, record), kTextureWritten);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].texture, photo->GetTexture());
  EXPECT_FALSE(calls[0].hasMatrix);
  EXPECT_EQ(list.WriteTexture(2, record), kTextureWritten);
  ASSERT_EQ(calls.size(), 2u);
  // The scaling holds the reciprocals of the texture's scales, 1/2 and 1/4, and is combined with
  // the inverse matrix that the entry is keyed by.
  EXPECT_TRUE(CMatrix3x3::IsEqual(calls[1].matrix, placed.Concatenate(CMatrix3x3::Scaling(0.5, 0.25)), 1e-12));
  EXPECT_DOUBLE_EQ(calls[1].bounds.xmax, 2);
  EXPECT_DOUBLE_EQ(calls[1].bounds.ymax, 3);
  // Entry 3 has bounds that were never extended and entry 4 has no width; 5 lies past the end and
  // 0 is no entry. None of them may reach the writer, so the call count stays at 2.
  for (const int n : {3, 4, 5, 0}) {
    SCOPED_TRACE(n);
    EXPECT_EQ(list.WriteTexture(n, record), kTextureNotWritten);
    EXPECT_TRUE(list.GetNormalizingMatrix(n).IsIdentity());
  }
  EXPECT_EQ(calls.size(), 2u);

  mirova::imageutils::ImageRep image;
  EXPECT_EQ(list.WriteTextureToImage(1, image), kTextureWritten);
  EXPECT_EQ(image.GetWidth(), 300);
  EXPECT_EQ(list.WriteTextureToImage(4, image), kTextureNotWritten);
  TempDir folder;
  EXPECT_EQ(list.WriteTextureToFile(2, u"", true, false), kTextureNotWritten);
  EXPECT_EQ(list.WriteTextureToFile(2, Text(folder / "rectified.png"), false, true), kTextureWritten);
  // An extension that cannot be written has a result of its own, distinct from a texture that was
  // not written, and leaves no file behind.
  EXPECT_EQ(list.WriteTextureToFile(1, Text(folder / "photo.xyz"), false, false), kTextureKindUnsupported);
  EXPECT_EQ(Files(folder.path()), std::vector<std::string>{"rectified.png"});
}

}  // namespace
