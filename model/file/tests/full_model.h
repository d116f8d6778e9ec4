// A model built in code with something of every kind the model body holds
// below its annotations: nested definitions, groups and images, thumbnails,
// textured materials, tags in folders, fonts, dash patterns and scenes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/geometry/plane3d.h"
#include "common/geometry/point3d.h"
#include "common/geometry/unit_vector3d.h"
#include "common/geometry/transform.h"
#include "common/geometry/vector3d.h"
#include "common/serialization/dib.h"
#include "common/utils/color.h"
#include "common/utils/image/image_format.h"
#include "common/utils/image/image_rep.h"
#include "model/components/background_image.h"
#include "model/components/component.h"
#include "model/components/component_behavior.h"
#include "model/components/component_definition.h"
#include "model/components/component_instance.h"
#include "model/components/definition_list.h"
#include "model/components/image_reference.h"
#include "model/components/layer.h"
#include "model/components/layer_group.h"
#include "model/components/material.h"
#include "model/components/material_manager.h"
#include "model/components/texture.h"
#include "model/components/thumbnail.h"
#include "model/core/font_manager.h"
#include "model/core/layer_manager.h"
#include "model/core/line_style_manager.h"
#include "model/core/pid_manager.h"
#include "model/core/vellomar_model.h"
#include "model/scenes/page_list.h"
#include "model/scenes/view_page.h"
#include "model/styles/custom_line_style.h"
#include "model/styles/line_stipple.h"
#include "model/styles/qd_font.h"
#include "model/styles/section_plane.h"
#include "model/styles/style_manager.h"
#include "model/styles/text.h"
#include "model/topology/face.h"
#include "model/topology/tests/TopologyFixtures.h"

namespace filetest {

// A picture of the kind, encoded as the model keeps it.
inline CDib* Picture(int32_t kind, int32_t width = 6, int32_t height = 4) {
  mirova::imageutils::ImageRep image;
  image.Create(width, height, mirova::imageutils::ImageRep::kRGB);
  // Fills the buffer with a repeating ramp, so that neighbouring bytes differ. The cast keeps the
  // low byte: offset 37 gives 259, which is stored as 3.
  for (uint32_t at = 0; at < image.GetPixelDataSize(); ++at) image.GetPixels()[at] = static_cast<uint8_t>(at * 7);
  auto* dib = new CDib;
  dib->SetImage(&image, kind, 85);
  return dib;
}

// The constructor builds the whole model, and the public pointers let a test reach the pieces
// without searching for them. Order matters: materials and tags come first because Square and
// Place take them, definitions exist before they are placed, and the root's faces exist before the
// last scene hides them. Define, Square and Place do the repeated work.
struct FullModel {
  FullModel() {
    CComponent* root = model.GetRootComponent();
    CMaterialManager* materials = root->GetMaterialManager();
    CLayerManager* tags = root->GetLayerManager();

    // Materials: a textured one on faces, a plain one on instances, the
    // picture of the image definition.
    textured = new CMaterial;
    textured->SetName(u"Brick");
    textured->SetTexture(new CTexture(u"/textures/brick.png", Picture(mirova::imageutils::kFormatPng), 2.0, 3.0));
    textured->SetType(CMaterial::kTextured);
    materials->AddMaterial(textured);
    // Has no texture, so both sorts of material are present.
    plain = new CMaterial;
    plain->SetName(u"Paint");
    materials->AddMaterial(plain);
    picture = new CMaterial;
    picture->SetName(u"Photo");
    picture->SetTexture(new CTexture(u"/photos/front.jpg", Picture(mirova::imageutils::kFormatJpeg), 4.0, 3.0));
    picture->SetType(CMaterial::kTextured);
    materials->AddMaterial(picture);
    materials->SetFrontMaterial(plain, nullptr);

    // Dash patterns and tags in folders, the second tag current.
    dashes = new CCustomLineStyle(1, u"Dots", CLineWidth(2.0), CLineStipple(u"1,2"), 1.5,
                                  mirova::utils::CColor(10, 20, 30, 255));
    model.GetLineStyleManager()->AddStyle(dashes);
    walls = tags->CreateNamedLayer(u"Walls");
    roof = tags->CreateNamedLayer(u"Roof");
    // Makes the tag depend on the dash pattern, while Walls stays without one.
    roof->SetLineStyle(dashes);
    outer = new CLayerGroup(u"Outside");
    inner = new CLayerGroup(u"Upper");
    tags->AddFolderToRoot(outer, model.GetPIDManager());
    // The receiver is the parent, so Upper goes into Outside. After the next two lines Outside
    // holds Walls and Upper, and Upper holds Roof.
    outer->MoveFolderInto(inner, model.GetPIDManager());
    outer->AddLayer(walls);
    inner->AddLayer(roof);
    tags->SetCurrentLayer(roof);
    font = model.GetFontManager()->FindOrCreateFont(u"Serif", true, false, 12, 0, true, 0.25);
    // Puts the font to use in the model's text style, so it is more than an entry in the font
    // manager.
    model.GetTextStyle()->SetFont(font, false);

    // The root places A, A places B, B places C (once mirrored); D is
    // placed nowhere. The list order is not the writing order.
    a = Define(u"A", DefinitionKind::kComponent);
    unused = Define(u"D", DefinitionKind::kComponent);
    c = Define(u"C", DefinitionKind::kComponent);
    b = Define(u"B", DefinitionKind::kComponent);
    group = Define(u"G", DefinitionKind::kGroup);
    image = Define(u"I", DefinitionKind::kImage);
    // C alone gets a description, a source path and the other settings below; the remaining
    // definitions keep what they were created with.
    c->SetDescription(u"innermost");
    c->SetLoadedFrom(u"/library/c.qdx");
    c->SetModified(true);
    c->SetLoadTime(1'000'000'000);
    c->GetBehavior()->SetSnapTo(3);
    // The offsets lie ten apart and each square is one wide, so no two squares touch or share an
    // edge.
    Square(c, 0, textured, walls);
    Square(image, 10, picture, nullptr);
    Square(group, 20, nullptr, roof);
    // The three root squares cover a material without a tag, a tag without a material, and
    // neither. They become rootFaces 0, 1 and 2 in this order, which the scene below relies on.
    Square(root, 30, textured, nullptr);
    Square(root, 40, nullptr, walls);
    Square(root, 50, nullptr, nullptr);
    Place(c, b, mirova::geometry::CTransform::Translation(mirova::geometry::CVector3d(1, 2, 3)), plain);
    // A factor of -1 on x alone turns the handedness round, so this placement cannot be expressed
    // as a rotation and a move.
    Place(c, b, mirova::geometry::CTransform::Scaling(-1, 1, 1), nullptr)->SetName(u"mirrored");
    Place(b, a, mirova::geometry::CTransform(), nullptr);
    Place(a, root, mirova::geometry::CTransform::Translation(mirova::geometry::CVector3d(5, 0, 0)), textured);
    groupInstance = Place(group, root, mirova::geometry::CTransform(), nullptr);
    imageInstance = Place(image, root, mirova::geometry::CTransform::Scaling(2, 2, 2), nullptr);

    // A thumbnail with a picture, one whose bitmap holds none, and none.
    CCamera camera = a->GetThumbnail()->GetCamera();
    camera.Eye = mirova::geometry::CPoint3d(7, 8, 9);
    a->GetThumbnail()->SetCamera(camera);
    a->GetThumbnail()->SetDib(Picture(mirova::imageutils::kFormatPng));
    b->GetThumbnail()->SetDib(new CDib);
    c->SetThumbnail(nullptr);

    // Scenes: each flag alone, then one that captures everything.
    CPageList* pages = model.GetPageList();
    // Runs through the flags 1, 2, 4 and so on up to 64, giving the scenes Bit0 to Bit6.
    for (int bit = 0; bit < 7; ++bit) {
      auto* page = new CViewPage(u"Bit" + mirova::utils::mirova_ustring(std::to_string(bit)), u"", 1 << bit);
      pages->InsertPage(page, -1);
    }
    all = new CViewPage(u"All", u"everything", PAGE_USE_ALL);
    pages->InsertPage(all, -1);
    // Captures the model's state first; the settings made by hand below then go on top of it.
    all->UpdateFromModel(&model, nullptr, nullptr, PAGE_USE_ALL, false);
    style = CQdxStyleManager::CreateStyleFromRenderingOptions(*model.GetRenderingOptions(), model.GetWatermarkManager());
    style->SetName(u"Scene style");
    model.GetStyleManager()->AddStyle(style);
    // The style, the photo and the dash pattern are each given an id explicitly, the style before
    // the scene takes it.
    model.GetPIDManager()->AssignPersistentId(style);
    all->SetStyle(style);
    plane = new CSectionPlane;
    plane->SetPlane(mirova::geometry::CPlane3d(mirova::geometry::CPoint3d(0, 0, 2), mirova::geometry::CUnitVector3d(0, 0, 1)));
    plane->SetName(u"Cut");
    // The plane becomes part of the root before the scene lists it.
    model.GetRootComponent()->Add(plane);
    all->SetSectionPlanes({plane});
    // Hidden in an order that is not by id.
    all->SetElementHidden(rootFaces[2], true);
    all->SetElementHidden(rootFaces[0], true);
    all->SetElementHidden(rootFaces[1], true);
    all->SetElementHidden(groupInstance, true);
    all->SetLayerVisible(roof, false);
    all->SetLayerVisible(walls, false);
    // Only the nested folder is hidden; Outside is left as captured.
    all->SetLayerGroupVisible(inner, false);
    all->SetShowInSlideshow(false);
    all->SetTransitionTime(2.5);
    all->SetDelayTime(0.5);
    // The flag is off although a picture is set just below, so the scene carries a thumbnail it
    // does not use.
    all->SetUseSceneThumbnail(false);
    auto* thumbnail = new mirova::imageutils::ImageRep;
    // Five by three, unlike the six by four that Picture makes by default, so the two cannot be
    // taken for each other.
    thumbnail->Create(5, 3, mirova::imageutils::ImageRep::kRGB);
    all->SetSceneThumbnail(thumbnail);
    photo = new CBackgroundImage;
    photo->SetImage(u"/photos/site.jpg", Picture(mirova::imageutils::kFormatJpeg), ImageReference::kEmbedded);
    model.GetPIDManager()->AssignPersistentId(photo);
    all->SetBackgroundImage(photo);
    pages->SetSelectedPage(all);

    // A tag's record names its dash pattern by persistent id, so the pattern used by Roof needs
    // one before the model is written.
    model.GetPIDManager()->AssignPersistentId(dashes);
    // One thumbnail is PNG and the other JPEG, so a mix-up of the two would show in the format.
    model.SetThumbnail(Picture(mirova::imageutils::kFormatPng));
    model.SetSecondThumbnail(Picture(mirova::imageutils::kFormatJpeg));
  }

  CComponentDefinition* Define(const char16_t* name, int32_t kind) {
    CComponentDefinition* definition = CComponentDefinition::CreateNamed(name, kind);
    // Every definition goes into the root's list, however deep it is placed later; being in the
    // list places nothing, as D shows.
    model.GetRootComponent()->GetDefinitionList()->Add(definition);
    return definition;
  }

  // A unit square at x = offset in the component.
  CFace* Square(CComponent* holder, double offset, CMaterial* material, CLayer* layer) {
    CFace* face = parts.Face({parts.Vertex(offset, 0), parts.Vertex(offset + 1, 0), parts.Vertex(offset + 1, 1),
                              parts.Vertex(offset, 1)});
    // Takes the last four edges of parts, counting on Face to have just appended this square's
    // own. On the second call parts holds eight edges and the loop adds 4 to 7. A square that
    // reused an earlier edge would break this.
    for (int index = static_cast<int>(parts.edges.size()) - 4; index < static_cast<int>(parts.edges.size()); ++index)
      holder->Add(parts.edges[index]);
    holder->Add(face);
    if (material != nullptr) face->SetMaterial(material);
    if (layer != nullptr) face->SetLayer(layer);
    // Faces inside definitions are left out, so the indexes count only the root's squares.
    if (holder == model.GetRootComponent()) rootFaces.push_back(face);
    return face;
  }

  // The first argument is what is placed and the second is where: Place(c, b, ...) puts C inside
  // B. A null material leaves the instance without one of its own.
  CComponentInstance* Place(CComponentDefinition* definition, CComponent* holder,
                            const mirova::geometry::CTransform& transform, CMaterial* material) {
    CComponentInstance* instance = definition->CreateInstance();
    holder->Add(instance);
    instance->SetTransform(transform);
    if (material != nullptr) instance->SetMaterial(material);
    return instance;
  }

  // Declared first: the model lets go of its elements before the fixture
  // erases what is left.
  topologytest::Topology parts;
  // Members are destroyed in reverse order of declaration, so the model goes before parts. Moving
  // this line above parts would turn that round.
  CVellomarModel model{true};
  // These pointers are set in the constructor's body, after the null defaults here have been
  // applied. The struct itself deletes none of them, and they are of use only while the model
  // lives.
  CMaterial *textured = nullptr, *plain = nullptr, *picture = nullptr;
  CCustomLineStyle* dashes = nullptr;
  CLayer *walls = nullptr, *roof = nullptr;
  CLayerGroup *outer = nullptr, *inner = nullptr;
  CQdFont* font = nullptr;
  CComponentDefinition *a = nullptr, *b = nullptr, *c = nullptr, *unused = nullptr, *group = nullptr,
                       *image = nullptr;
  CComponentInstance *groupInstance = nullptr, *imageInstance = nullptr;
  // In the order of the Square calls on the root: x = 30, 40, 50.
  std::vector<CFace*> rootFaces;
  CViewPage* all = nullptr;
  CQdxStyle* style = nullptr;
  CSectionPlane* plane = nullptr;
  CBackgroundImage* photo = nullptr;
};

}  // namespace filetest
