// The model's bitmaps: finding, sharing and loading them, matched photos and
// the scenes made for them.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/serialization/dib.h"
#include "common/serialization/tests/dib_fixtures.h"
#include "common/utils/file_utils.h"
#include "model/components/background_image.h"
#include "model/components/component_definition.h"
#include "model/components/layer.h"
#include "model/components/material.h"
#include "model/components/material_manager.h"
#include "model/components/texture.h"
#include "model/core/layer_manager.h"
#include "model/core/tests/TestModel.h"
#include "model/scenes/camera.h"
#include "model/scenes/page_list.h"
#include "model/scenes/rendering_options.h"
#include "model/styles/style.h"
#include "model/styles/style_manager.h"
#include "model/styles/watermark.h"
#include "model/styles/watermark_list.h"
#include "model/styles/watermark_manager.h"
#include "testsupport/RecordingDrawingHelper.h"
#include "testsupport/TestSupport.h"

namespace {

using mirova::geometry::CPoint3d;
using mirova::geometry::CUnitVector3d;
using mirova::utils::mirova_ustring;
using testentities::TestModel;

// A model whose materials' textures go with it, also where materials do not
// own their textures.
struct ImageModel : TestModel {
  // Runs before the base destructor, while the root and the layers can still be walked. Materials
  // are gathered first from both the material manager and the layers, as each layer has a material
  // of its own.
  ~ImageModel() {
    std::vector<CMaterial*> materials;
    for (int index = 0; index < root->GetMaterialManager()->Count(); ++index)
      materials.push_back(root->GetMaterialManager()->GetAt(index));
    for (int index = 0; index < Layers().Count(); ++index)
      materials.push_back(static_cast<CLayer*>(Layers().GetAt(static_cast<unsigned>(index)))->GetMaterial());
    for (CMaterial* material : materials) {
      CTexture* texture = material != nullptr ? material->GetTexture() : nullptr;
      // A texture whose parent is its material is left to that material; erasing it here as well
      // would free it twice.
      if (texture == nullptr || texture->GetParent() == material) continue;
      // Detached before it is erased, so the material isn't left pointing at a dead texture.
      material->SetTexture(nullptr);
      texture->Erase();
    }
  }
};

class ModelImagesTest : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running without its image files.
  void SetUp() override { ASSERT_TRUE(mirova::serialization::testing::MakeImageFixtures(dir_.path())); }

  mirova_ustring Path(const std::string& name) const { return mirova_ustring((dir_ / name).string().c_str()); }
  // A bitmap of the file that no owner holds yet.
  CDib* NewDib(const std::string& name = "rgba.png") const {
    // EXPECT is used because gtest's ASSERT macros can't return from a function that has a result.
    // After a failed load the bitmap is still handed back, and the caller has to place or delete
    // it.
    auto* dib = new CDib;
    EXPECT_TRUE(dib->LoadFromFile(Path(name)));
    return dib;
  }

  // The places a model keeps bitmaps, in the order the search visits them;
  // each gets its own bitmap of the same image.
  struct Places {
    CTexture* material = nullptr;
    CTexture* tag = nullptr;
    CBackgroundImage* background = nullptr;
    CBackgroundImage* photo = nullptr;
    CWatermark* watermark = nullptr;
    CWatermark* styleWatermark = nullptr;
  };
  // All six bitmaps are loaded separately from one file: equal in content but different in
  // address, so a pointer comparison tells which place answered. The returned pointers are for
  // looking only, as the objects now hang on the model.
  Places Fill(ImageModel& m) const {
    Places places;
    auto* material = new CMaterial;
    places.material = new CTexture(u"a.png", NewDib(), 1, 1);
    material->SetTexture(places.material);
    m.root->GetMaterialManager()->AddMaterial(material);
    CLayer* tag = m.Layers().CreateNamedLayer(u"Textured");
    places.tag = new CTexture(u"b.png", NewDib(), 1, 1);
    tag->GetMaterial()->SetTexture(places.tag);
    places.background = new CBackgroundImage;
    places.background->SetImage(Path("rgba.png"), NewDib(), 0);
    m.model.SetBackgroundImage(places.background);
    places.photo = new CBackgroundImage;
    places.photo->SetImage(Path("rgba.png"), NewDib(), 0);
    auto* scene = new CViewPage(u"Photo");
    m.model.GetPageList()->InsertPage(scene);
    scene->SetBackgroundImage(places.photo);
    places.watermark = new CWatermark(u"Mark");
    places.watermark->SetImage(NewDib());
    m.model.GetWatermarkManager()->AddWatermark(places.watermark);
    places.styleWatermark = AddStyleWatermark(m, u"Listed");
    return places;
  }

  // A watermark with its own bitmap in the list of a new listed style, or of
  // the active style when no name is given.
  CWatermark* AddStyleWatermark(ImageModel& m, const mirova_ustring& styleName) const {
    // An empty name leaves the active style selected; otherwise a new style is added to the
    // manager and the watermark goes there.
    CQdxStyleManager* styles = m.model.GetStyleManager();
    CQdxStyle* style = styles->GetActiveStyle();
    if (!styleName.empty()) {
      style = new CQdxStyle(styleName);
      styles->AddStyle(style);
    }
    auto* watermark = new CWatermark(u"Style mark");
    watermark->SetImage(NewDib());
    auto* list = new CWatermarkList;
    list->Add(watermark, false);
    // The list sits in a property of the style and is not registered with the model's watermark
    // manager, so code looking for this bitmap has to go through the styles.
    style->GetStyle().SetProperty(mirova::Style::kWatermarkList, mirova::XmlVariant(list));
    return watermark;
  }

  mirova::testing::TempDir dir_;
};

TEST_F(ModelImagesTest, TheSearchVisitsThePlacesInItsOrder) {
  ImageModel m;
  Places places = Fill(m);
  // A seventh bitmap that no place holds, so it can only be found by its content.
  std::unique_ptr<CDib> probe(NewDib());
  // Emptying the first place each time hands the answer to the next one.
  const std::vector<std::pair<std::function<CDib*()>, std::function<void()>>> order = {
      {[&] { return places.material->GetDib(); }, [&] { places.material->SetDib(nullptr); }},
      {[&] { return places.tag->GetDib(); }, [&] { places.tag->SetDib(nullptr); }},
      {[&] { return places.background->GetDib(); }, [&] { places.background->SetDib(nullptr); }},
      {[&] { return places.photo->GetDib(); }, [&] { places.photo->SetDib(nullptr); }},
      {[&] { return places.watermark->GetImage(); }, [&] { places.watermark->SetImage(nullptr); }},
      {[&] { return places.styleWatermark->GetImage(); }, [&] { places.styleWatermark->SetImage(nullptr); }},
  };
  // With index 0 the material's bitmap is expected; clearing it makes the tag's bitmap the first
  // match for index 1, and so on down to the style watermark. The getters are called inside the
  // loop, so each reads its place just before the search.
  for (size_t index = 0; index < order.size(); ++index) {
    SCOPED_TRACE(index);
    CDib* expected = order[index].first();
    ASSERT_NE(expected, nullptr);
    EXPECT_EQ(m.model.FindImageDib(probe.get()), expected);
    // Searching with a bitmap that is already held gives that same bitmap back.
    EXPECT_EQ(m.model.FindImageDib(expected), expected);
    order[index].second();
  }
  // All six places are empty by now, so even an equal image finds nothing. A null argument gives
  // null as well.
  EXPECT_EQ(m.model.FindImageDib(probe.get()), nullptr);
  EXPECT_EQ(m.model.FindImageDib(nullptr), nullptr);
}

TEST_F(ModelImagesTest, EqualBitmapsEndUpSharingTheFirst) {
  ImageModel m;
  auto* first = new CMaterial;
  CDib* kept = NewDib();
  first->SetTexture(new CTexture(u"a.png", kept, 1, 1));
  auto* second = new CMaterial;
  second->SetTexture(new CTexture(u"b.png", NewDib(), 1, 1));
  auto* other = new CMaterial;
  CDib* different = NewDib("rgb.jpg");
  other->SetTexture(new CTexture(u"c.jpg", different, 1, 1));
  // The order of adding matters: the first material comes ahead of the second, so its bitmap is
  // the one that stays.
  for (CMaterial* material : {first, second, other}) m.root->GetMaterialManager()->AddMaterial(material);
  auto* watermark = new CWatermark(u"Mark");
  watermark->SetImage(NewDib());
  m.model.GetWatermarkManager()->AddWatermark(watermark);
  CWatermark* listed = AddStyleWatermark(m, u"Listed");
  // The empty name puts this watermark into the active style, so both a listed and the active
  // style are covered.
  CWatermark* active = AddStyleWatermark(m, u"");

  m.model.ShareIdenticalImages();
  EXPECT_EQ(second->GetTexture()->GetDib(), kept);
  EXPECT_EQ(watermark->GetImage(), kept);
  EXPECT_EQ(listed->GetImage(), kept);
  EXPECT_EQ(active->GetImage(), kept);
  // Five holders share it: the textures of the first and second material, the manager's watermark,
  // and the watermarks of the listed and the active style.
  EXPECT_EQ(kept->GetRefCount(), 5);
  // Another image has no equal in the model and keeps its own bitmap.
  EXPECT_EQ(other->GetTexture()->GetDib(), different);
}

TEST_F(ModelImagesTest, AStyleDocumentReadForTheModelTakesItsEqualBitmaps) {
  ImageModel m;
  auto* watermark = new CWatermark(u"Mark");
  CDib* held = NewDib();
  watermark->SetImage(held);
  m.model.GetWatermarkManager()->AddWatermark(watermark);
  mirova::Style style;
  auto* paper = new CWatermark(u"Paper");
  // Equal in content to the held bitmap but a separate object, so sharing after the load can't be
  // a leftover from building the style.
  paper->SetImage(NewDib());
  auto* list = new CWatermarkList;
  list->Add(paper, false);
  style.SetProperty(mirova::Style::kWatermarkList, mirova::XmlVariant(list));
  const mirova_ustring package = Path("paper.style");
  ASSERT_TRUE(style.SaveFile(package, false));

  // Without a model the document's own bitmap is kept.
  for (CVellomarModel* model : {&m.model, static_cast<CVellomarModel*>(nullptr)}) {
    SCOPED_TRACE(model != nullptr);
    // Declared ahead of the style that is read, so the style is destroyed first, while this model
    // is still the active one.
    ActiveModelScope active(model);
    mirova::Style back;
    ASSERT_TRUE(back.LoadFile(package, false));
    const CWatermarkList* read = back.FindWatermarkList();
    ASSERT_NE(read, nullptr);
    const CWatermark* readPaper = nullptr;
    // Entries of the list may be null, so they are passed over and the last real watermark is
    // taken.
    for (int index = 0; index < read->GetCount(); ++index)
      if (read->GetAt(index) != nullptr) readPaper = read->GetAt(index);
    ASSERT_NE(readPaper, nullptr);
    const CDib* image = readPaper->GetImage();
    ASSERT_NE(image, nullptr);
    // Compares two truth values: the pointer must be the model's bitmap exactly when a model is
    // active. The content has to be equal in both rounds.
    EXPECT_EQ(image == held, model != nullptr);
    EXPECT_TRUE(image->IsSameImage(held));
  }
  // The styles read in the loop are gone, and with them the reference taken in the first round;
  // the watermark's own is left.
  EXPECT_EQ(held->GetRefCount(), 1);
}

TEST_F(ModelImagesTest, LoadingAnImageReusesAnEqualBitmapWhenAsked) {
  ImageModel m;
  auto* watermark = new CWatermark(u"Mark");
  CDib* held = NewDib();
  watermark->SetImage(held);
  m.model.GetWatermarkManager()->AddWatermark(watermark);

  // The result is the bitmap the watermark already holds, so it must not go into a unique_ptr like
  // the new ones below.
  EXPECT_EQ(m.model.LoadImageFile(Path("rgba.png"), true), held);
  std::unique_ptr<CDib> fresh(m.model.LoadImageFile(Path("rgba.png"), false));
  ASSERT_NE(fresh, nullptr);
  EXPECT_NE(fresh.get(), held);
  // Reuse is asked for, but no equal image is in the model, so a new bitmap comes back and belongs
  // to the caller.
  std::unique_ptr<CDib> other(m.model.LoadImageFile(Path("rgb.jpg"), true));
  EXPECT_NE(other, nullptr);
  // An empty path, a file without image data and a missing file all end in null instead of a blank
  // bitmap.
  EXPECT_EQ(m.model.LoadImageFile(u"", true), nullptr);
  ASSERT_TRUE(mirova::testing::WriteFile(dir_ / "text.png", "no image here"));
  EXPECT_EQ(m.model.LoadImageFile(Path("text.png"), true), nullptr);
  EXPECT_EQ(m.model.LoadImageFile(Path("missing.png"), true), nullptr);
}

TEST_F(ModelImagesTest, AChangedFileIsRecordedAndReloadedOnlyForLinkedPhotos) {
  ImageModel m;
  // A copy is used because the file gets overwritten later, while NewDib still has to read the
  // original fixture.
  const std::filesystem::path file = dir_ / "photo.png";
  std::filesystem::copy_file(dir_ / "rgba.png", file);
  const mirova_ustring path(file.string().c_str());
  auto addPhoto = [&](const char16_t* name, int32_t mode) {
    auto* photo = new CBackgroundImage;
    photo->SetImage(path, NewDib(), mode);
    // A recorded time of 1 can't match the real time of the file, so both photos count as changed
    // at the first refresh.
    photo->SetFileTime(1);
    photo->SetLoadTime(1);
    auto* scene = new CViewPage(name);
    m.model.GetPageList()->InsertPage(scene);
    scene->SetBackgroundImage(photo);
    return photo;
  };
  CBackgroundImage* kept = addPhoto(u"Kept", 0);
  CBackgroundImage* linked = addPhoto(u"Linked", 2);
  CDib* keptBefore = kept->GetDib();
  // The new content is 300 wide, which makes a reload visible in the width.
  std::filesystem::copy_file(dir_ / "wide.png", file, std::filesystem::copy_options::overwrite_existing);

  EXPECT_TRUE(m.model.RefreshPhotoMatchImages());
  const int64_t time = mirova::utils::GetFileModifiedTime(path);
  EXPECT_EQ(kept->GetFileTime(), time);
  EXPECT_EQ(linked->GetFileTime(), time);
  // Mode 0 takes over the new file time but keeps its bitmap, while mode 2 loads the file again.
  // Both times are recorded, which is why a second refresh has nothing to report.
  EXPECT_EQ(kept->GetDib(), keptBefore);
  ASSERT_NE(linked->GetDib(), nullptr);
  EXPECT_EQ(linked->GetDib()->GetWidth(), 300);
  // Nothing changed since.
  EXPECT_FALSE(m.model.RefreshPhotoMatchImages());
}

TEST_F(ModelImagesTest, AMatchedPhotoSceneTakesAFreeNameTheImageAndItsCamera) {
  ImageModel m;
  EXPECT_EQ(m.model.AddPhotoMatchScene(Path("missing.png"), nullptr, u""), nullptr);
  ASSERT_TRUE(mirova::testing::WriteFile(dir_ / "text.png", "no image here"));
  EXPECT_EQ(m.model.AddPhotoMatchScene(Path("text.png"), nullptr, u""), nullptr);
  // Neither failed call may leave a half-made scene in the list.
  EXPECT_EQ(m.model.GetPageList()->Count(), 0);

  // With an empty name the scene is called after the file, without its folder.
  CViewPage* named = m.model.AddPhotoMatchScene(Path("wide.png"), nullptr, u"");
  ASSERT_NE(named, nullptr);
  EXPECT_EQ(named->GetName(), mirova_ustring(u"wide.png"));
  EXPECT_EQ(named->GetFlags(), 33);
  EXPECT_FALSE(named->GetUseSceneThumbnail());
  ASSERT_NE(named->GetBackgroundImage(), nullptr);
  EXPECT_EQ(named->GetBackgroundImage()->GetFileName(), Path("wide.png"));
  EXPECT_NE(named->GetBackgroundImage()->GetPersistentId(), 0u);
  EXPECT_EQ(m.model.GetPageList()->GetSelectedPage(), named);
  EXPECT_TRUE(named->GetCamera().Perspective);
  EXPECT_TRUE(named->GetCamera().Is2D);
  const CRenderingOptions* options = m.model.GetRenderingOptions();
  EXPECT_TRUE(options->GetDisplayDesignAxes());
  EXPECT_FALSE(options->GetDrawGround());
  EXPECT_FALSE(options->GetDrawHorizon());
  EXPECT_FALSE(options->GetDisplayFog());

  // With "Photo" and "Photo#2" both taken, the next request for "Photo" has to become "Photo#3".
  m.model.GetPageList()->InsertPage(new CViewPage(u"Photo"));
  m.model.GetPageList()->InsertPage(new CViewPage(u"Photo#2"));
  // The first point comes back as the camera's eye and the last number as its field of view.
  const CVellomarModel::PhotoCamera record{CPoint3d(5, 6, 7), CPoint3d(0, 0, 0), CUnitVector3d(0, 0, 1), 40.0};
  CViewPage* third = m.model.AddPhotoMatchScene(Path("wide.png"), &record, u"Photo");
  ASSERT_NE(third, nullptr);
  EXPECT_EQ(third->GetName(), mirova_ustring(u"Photo#3"));
  EXPECT_EQ(third->GetCamera().Eye, CPoint3d(5, 6, 7));
  EXPECT_DOUBLE_EQ(third->GetCamera().FOV, 40.0);
  // The scene named after the file, the two inserted here and "Photo#3" make four.
  EXPECT_EQ(m.model.GetPageList()->Count(), 4);
}

TEST_F(ModelImagesTest, TheFieldOfViewFollowsTheScaledFocalValue) {
  // The image is 300 wide and 200 high.
  struct Case {
    int32_t scaleKind;
    double v, f, fieldOfView;
  };
  // Twice the arc tangent of half the extent over the focal value, turned from radians to degrees.
  // For v = 0.25 and f = 2 the half extent is (0.5 + 1) * 0.5 = 0.75, and 2 * atan(0.375) is about
  // 41.1 degrees. The sign of v drops out.
  auto degrees = [](double v, double f) { return 2 * std::atan2((2 * std::fabs(v) + 1) * 0.5, f) * 57.29577951308232; };
  // The kinds differ in the scale of v and f. Kind 1 uses them as they are, kind 0 divides by the
  // width (75 / 300 = 0.25, 600 / 300 = 2), and kind 2 divides by width over height, 300 / 200 =
  // 1.5 (0.375 / 1.5 = 0.25, 3 / 1.5 = 2). A focal value of 0 would turn the formula into 180
  // degrees, so that case is set apart.
  const Case cases[] = {
      {1, 0.25, 2.0, degrees(0.25, 2.0)},
      {1, -0.25, 2.0, degrees(0.25, 2.0)},
      {0, 75.0, 600.0, degrees(0.25, 2.0)},
      {2, 0.375, 3.0, degrees(0.25, 2.0)},
      {1, 0.25, 0.0, 30.0},  // no focal value: the camera keeps its own
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scaleKind);
    ImageModel m;
    // Set before the scene is made, since this is the value the case without a focal value falls
    // back to.
    m.model.GetCamera().FOV = 30.0;
    CViewPage* scene =
        m.model.AddPhotoMatchScene(Path("wide.png"), nullptr, u"", -1, 0.0, c.v, c.f, c.scaleKind, 0.0, 0);
    ASSERT_NE(scene, nullptr);
    EXPECT_NEAR(scene->GetCamera().FOV, c.fieldOfView, 1e-9);
    EXPECT_EQ(scene->GetFlags(), 9);
  }
}

TEST_F(ModelImagesTest, DrawingCachesNeedAMaterialManager) {
  ImageModel m;
  // Textures and watermarks are in place, so a silent helper isn't just the result of an empty
  // model.
  Fill(m);
  mirova::testing::RecordingDrawingHelper helper;
  // A root without managers, as definitions are.
  CComponent* root = m.model.SetRootComponent(new CComponentDefinition);
  m.model.ReleaseDrawingCaches(&helper);
  EXPECT_TRUE(helper.calls.empty());
  // SetRootComponent hands back the root it replaces, here the bare definition, which the test
  // then erases. The next call runs on a model without a root.
  m.model.SetRootComponent(nullptr)->Erase();
  m.model.ReleaseDrawingCaches(&helper);
  EXPECT_TRUE(helper.calls.empty());
  // The first swap gave the original root to the test, so it has to go back before the model is
  // torn down.
  m.model.SetRootComponent(root);
  m.model.ReleaseDrawingCaches(&helper);
}

}  // namespace
