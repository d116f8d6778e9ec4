// Writes the demonstration models the build places beside the viewer: the
// sample (two boxes, a textured and a painted one, the second placed as a
// turned component, a label, a section plane and two scenes), a second model
// of one cube, and a JSON account of the sample's first scene that the
// picture tests project on their own.
//
// usage: vellomar-make-sample <output folder>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "common/geometry/plane3d.h"
#include "common/geometry/point3d.h"
#include "common/geometry/transform.h"
#include "common/geometry/unit_vector3d.h"
#include "common/geometry/vector3d.h"
#include "common/serialization/dib.h"
#include "common/utils/color.h"
#include "common/utils/image/image_format.h"
#include "common/utils/image/image_rep.h"
#include "model/components/component.h"
#include "model/components/component_definition.h"
#include "model/components/component_instance.h"
#include "model/components/definition_list.h"
#include "model/components/material.h"
#include "model/components/material_manager.h"
#include "model/components/texture.h"
#include "model/core/vellomar_model.h"
#include "model/operations/anchor_point.h"
#include "model/scenes/camera.h"
#include "model/scenes/page_list.h"
#include "model/scenes/rendering_options.h"
#include "model/scenes/shadow_info.h"
#include "model/scenes/view_page.h"
#include "model/styles/section_plane.h"
#include "model/styles/text.h"
#include "model/topology/edge.h"
#include "model/topology/face.h"
#include "model/topology/vertex.h"

namespace {

using mirova::geometry::CPlane3d;
using mirova::geometry::CPoint3d;
using mirova::geometry::CTransform;
using mirova::geometry::CUnitVector3d;
using mirova::geometry::CVector3d;
using mirova::utils::CColor;

// The zip-based container of the current generation.
constexpr int32_t kFormatCode = 21000;
// Light blue: no shade of the boxes' materials, edges or lighting comes near it.
const CColor kBackground(210, 230, 250, 255);

// Corners are in model coordinates, already placed, and keep the winding of the face they came
// from.
struct Triangle {
  CPoint3d corners[3];
};

// An axis-aligned box of six faces in the component, each face's loop
// counter-clockwise about its outward normal; the faces' triangles, placed by
// the transform, go to the list.
void AddBox(CComponent* holder, const CPoint3d& low, const CPoint3d& high, CMaterial* material,
            const CTransform& placement, std::vector<Triangle>& triangles) {
  // The bits of a corner's index choose its place: bit 0 high x, bit 1 high y, bit 2 high z.
  // Corner 5 is binary 101, so it lies at high x, low y, high z. The side table below relies on
  // this numbering, and on low being below high on each axis; otherwise the outward normals would
  // point inward.
  CVertex* v[8];
  for (int i = 0; i < 8; ++i)
    v[i] = new CVertex(CPoint3d((i & 1) ? high.x : low.x, (i & 2) ? high.y : low.y, (i & 4) ? high.z : low.z));
  struct Side {
    int corners[4];
    double nx, ny, nz;
  };
  // The top, {4, 5, 7, 6}, runs low-low, high-low, high-high, low-high in x and y, which is
  // counter-clockwise seen from above. The bottom runs the other way round, as it is seen from
  // below.
  const Side sides[] = {{{0, 2, 3, 1}, 0, 0, -1}, {{4, 5, 7, 6}, 0, 0, 1}, {{0, 1, 5, 4}, 0, -1, 0},
                        {{2, 6, 7, 3}, 0, 1, 0},  {{0, 4, 6, 2}, -1, 0, 0}, {{1, 3, 7, 5}, 1, 0, 0}};
  for (const Side& side : sides) {
    CEdge* ring[4];
    for (int i = 0; i < 4; ++i) {
      CVertex* from = v[side.corners[i]];
      CVertex* to = v[side.corners[(i + 1) % 4]];
      // Neighbouring faces share an edge, so one made by an earlier side is used again and only a
      // new one is added to the component. The box ends with 12 edges instead of 24. The second
      // side to reach an edge crosses it in the opposite direction to the one it was made in.
      ring[i] = from->FindEdgeTo(to);
      if (ring[i] == nullptr) {
        ring[i] = new CEdge(from, to);
        holder->Add(ring[i]);
      }
    }
    const CPoint3d on = v[side.corners[0]]->GetPosition();
    auto* face = new CFace(4, ring, CPlane3d(on, CUnitVector3d(side.nx, side.ny, side.nz)));
    holder->Add(face);
    face->SetMaterial(material);
    // The four-cornered face is cut along the diagonal from corner 0 to corner 2, both halves
    // keeping its winding, so a box adds 12 triangles. The transform goes only into these; the
    // vertices in the component stay unplaced.
    const int fan[2][3] = {{0, 1, 2}, {0, 2, 3}};
    for (const auto& indices : fan) {
      Triangle triangle;
      for (int i = 0; i < 3; ++i) triangle.corners[i] = placement.TransformPoint(v[side.corners[indices[i]]]->GetPosition());
      triangles.push_back(triangle);
    }
  }
}

// A small brick pattern, stored as PNG in the model.
CDib* BrickPicture() {
  // Bricks are 16 pixels wide and 8 high, so 32 holds two bricks across and four rows down, and
  // the picture repeats without a seam.
  constexpr int kSize = 32;
  std::vector<uint8_t> rgba(kSize * kSize * 4);
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      const int row = y / 8;
      // Odd rows move by half a brick. At y = 1 the upright joints fall at x = 0 and 16; at y = 9,
      // row 1, x = 8 gives (8 + 8) % 16 = 0, so they fall at 8 and 24.
      const int shifted = (x + (row % 2) * 8) % 16;
      const bool mortar = y % 8 == 0 || shifted == 0;
      uint8_t* pixel = &rgba[static_cast<size_t>((y * kSize + x) * 4)];
      pixel[0] = mortar ? 150 : 170;
      pixel[1] = mortar ? 140 : 70;
      pixel[2] = mortar ? 130 : 50;
      pixel[3] = 255;
    }
  mirova::imageutils::ImageRep image;
  image.CreateFromRGBAPixels(kSize, kSize, rgba.data());
  auto* dib = new CDib;
  dib->SetImage(&image, mirova::imageutils::kFormatPng, 90);
  return dib;
}

// Plain settings: no axes, planes, sky, ground, fog or shadows, one
// background colour; the cut shows only where a scene activates the plane.
void PlainSettings(CVellomarModel& model) {
  // The background is the same constant that WriteCamera puts in the JSON, so the picture and its
  // account agree.
  CRenderingOptions* options = model.GetRenderingOptions();
  options->SetBackgroundColor(kBackground);
  options->SetDisplayDesignAxes(false);
  options->SetDrawHorizon(false);
  options->SetDrawGround(false);
  options->SetDisplayFog(false);
  options->SetTexture(true);
  options->SetDisplayShadows(false);
  model.GetShadowInfo()->SetDisplayShadows(false);
}

// Up is z, so the eye must not stand straight above or below the target, where the view direction
// and up would coincide. The scenes and the second model differ only in eye and target.
CCamera Camera(const CPoint3d& eye, const CPoint3d& target) {
  CCamera camera;
  camera.Set(eye, target, CUnitVector3d(0, 0, 1), 1.0, 1000.0, true, 35.0, 1.0);
  return camera;
}

// Given both to a scene's constructor and to its update, so that what a scene is said to hold and
// what is copied into it are the same parts.
constexpr int32_t kSceneParts = PAGE_USE_CAMERA | PAGE_USE_RENDERING_OPTIONS | PAGE_USE_SHADOWINFO | PAGE_USE_SECTION_PLANES;

// Seventeen significant digits are enough to read any double back unchanged; the stream's default
// of six would turn the cosine of 30 degrees into 0.866025. Whole values stay short: 40 is written
// as 40.
std::string Number(double value) {
  std::ostringstream out;
  out << std::setprecision(17) << value;
  return out.str();
}

std::string Point(const CPoint3d& p) { return "[" + Number(p.x) + ", " + Number(p.y) + ", " + Number(p.z) + "]"; }

// Filled by WriteSample while it builds the model and read by WriteCamera, so the JSON describes
// the values that went into the model file.
struct Sample {
  std::vector<Triangle> triangles;
  CPoint3d anchor;
  CVector3d leader;
  std::u16string labelText;
  CCamera camera;
};

// Builds the model, notes in `out` what the first scene shows, and returns whether the save
// succeeded. Triangles are appended, so `out` should come in empty.
bool WriteSample(const std::filesystem::path& file, Sample& out) {
  CVellomarModel model(false);
  CComponent* root = model.GetRootComponent();
  CMaterialManager* materials = root->GetMaterialManager();

  auto* brick = new CMaterial;
  brick->SetName(u"Brick");
  brick->SetTexture(new CTexture(u"brick.png", BrickPicture(), 8.0, 8.0));
  brick->SetType(CMaterial::kTextured);
  materials->AddMaterial(brick);
  auto* paint = new CMaterial;
  paint->SetName(u"Paint");
  paint->SetColor(CColor(70, 150, 80, 255));
  materials->AddMaterial(paint);

  AddBox(root, CPoint3d(0, 0, 0), CPoint3d(40, 30, 25), brick, CTransform(), out.triangles);

  CComponentDefinition* block = CComponentDefinition::CreateNamed(u"Block", DefinitionKind::kComponent);
  root->GetDefinitionList()->Add(block);
  // The rotation takes radians, hence 30 * pi / 180, about 0.524. This one transform places both
  // the listed triangles and the instance; if the two differed, the JSON would no longer match the
  // drawn block.
  const CTransform turned = CTransform::Translation(CVector3d(60, 5, 0)) *
                            CTransform::Rotation(CPoint3d(0, 0, 0), CVector3d(0, 0, 1), 30.0 * std::numbers::pi / 180.0);
  AddBox(block, CPoint3d(0, 0, 0), CPoint3d(20, 20, 35), paint, turned, out.triangles);
  CComponentInstance* instance = block->CreateInstance();
  root->Add(instance);
  instance->SetTransform(turned);
  instance->SetName(u"Turned block");

  // The anchor is the textured box's top corner at high x and low y, and the leader runs from it
  // towards negative y and upwards, the side the first scene's eye is on.
  out.anchor = CPoint3d(40, 0, 25);
  out.leader = CVector3d(0, -15, 20);
  out.labelText = u"Sample";
  auto* label = new CText(mirova::utils::mirova_ustring(out.labelText), CText::kModelLeader, AnchorPoint(out.anchor),
                          out.leader, false);
  // The style must have its font before GetFont is asked for it on the next line.
  model.GetTextStyle()->EnsureDefaultFont();
  label->SetFont(model.GetTextStyle()->GetFont(), false);
  root->Add(label);

  auto* plane = new CSectionPlane;
  // x = 20 is halfway through the textured box, which spans 0 to 40. The plane is added here but
  // cuts nothing until a scene makes it active.
  plane->SetPlane(CPlane3d(CPoint3d(20, 0, 0), CUnitVector3d(-1, 0, 0)));
  plane->SetName(u"Middle");
  root->Add(plane);

  // Done before any scene is made, so both scenes take over these settings.
  PlainSettings(model);
  CPageList* pages = model.GetPageList();

  // Scene 2 first, from the far side, cutting through the textured box.
  CRenderingOptions* options = model.GetRenderingOptions();
  options->SetSectionDisplayBits(kSectionDisplayPlanes | kSectionDisplayCuts, true);
  root->SetActiveSectionPlane(plane);
  model.SetCamera(Camera(CPoint3d(-60, 120, 70), CPoint3d(40, 15, 15)));
  auto* cut = new CViewPage(u"Cut", u"", kSceneParts);
  pages->InsertPage(cut, -1);
  // The update copies the model's present state into the scene, so the section plane, display bits
  // and camera must all be set before it.
  cut->UpdateFromModel(&model, nullptr, nullptr, kSceneParts, false);

  // Scene 1, which the model also shows when it opens.
  root->SetActiveSectionPlane(nullptr);
  // Only the planes bit is cleared; the cuts bit stays as set for the other scene, but with no
  // active plane there is nothing to cut.
  options->SetSectionDisplayBits(kSectionDisplayPlanes, false);
  model.SetCamera(Camera(CPoint3d(140, -110, 90), CPoint3d(45, 15, 15)));
  auto* overview = new CViewPage(u"Overview", u"", kSceneParts);
  // Index 0 puts this scene ahead of the one already in the list, giving the order Overview, Cut.
  pages->InsertPage(overview, 0);
  overview->UpdateFromModel(&model, nullptr, nullptr, kSceneParts, false);
  pages->SetSelectedPage(overview);
  // Read back from the scene rather than built again, so the JSON carries the camera the scene
  // really holds.
  out.camera = overview->GetCamera();
  return model.SaveAs(mirova::utils::mirova_ustring(file.string()), kFormatCode);
}

// A bare cube with no material and no scenes, seen through the model's own camera, which looks at
// the cube's centre. AddBox needs a triangle list, but nothing reads this one.
bool WriteSecond(const std::filesystem::path& file) {
  CVellomarModel model(false);
  std::vector<Triangle> unused;
  AddBox(model.GetRootComponent(), CPoint3d(0, 0, 0), CPoint3d(30, 30, 30), nullptr, CTransform(), unused);
  PlainSettings(model);
  model.SetCamera(Camera(CPoint3d(90, -70, 60), CPoint3d(15, 15, 15)));
  return model.SaveAs(mirova::utils::mirova_ustring(file.string()), kFormatCode);
}

// Writes the JSON by hand from what WriteSample left in the sample, so it must run after it. The
// whole text is put together in memory first, then written in one go.
bool WriteCamera(const std::filesystem::path& file, const Sample& sample) {
  const CCamera& camera = sample.camera;
  std::ostringstream json;
  json << "{\n"
       << "  \"eye\": " << Point(camera.Eye) << ",\n"
       << "  \"target\": " << Point(camera.Target) << ",\n"
       << "  \"up\": [" << Number(camera.Up.x) << ", " << Number(camera.Up.y) << ", " << Number(camera.Up.z) << "],\n"
       << "  \"fov\": " << Number(camera.FOV) << ",\n"
       << "  \"fov_is_height\": " << (camera.FOVIsHeight ? "true" : "false") << ",\n"
       << "  \"background\": [" << kBackground.GetRed() << ", " << kBackground.GetGreen() << ", "
       << kBackground.GetBlue() << "],\n"
       << "  \"label\": {\"anchor\": " << Point(sample.anchor) << ", \"leader\": [" << Number(sample.leader.x)
       << ", " << Number(sample.leader.y) << ", " << Number(sample.leader.z) << "]},\n"
       << "  \"triangles\": [\n";
  for (size_t i = 0; i < sample.triangles.size(); ++i) {
    const Triangle& t = sample.triangles[i];
    json << "    [" << Point(t.corners[0]) << ", " << Point(t.corners[1]) << ", " << Point(t.corners[2]) << "]"
         << (i + 1 < sample.triangles.size() ? ",\n" : "\n");
  }
  json << "  ]\n}\n";
  std::ofstream stream(file, std::ios::binary | std::ios::trunc);
  stream << json.str();
  // Flushing pushes the buffered text out before the state is tested, so a file that could not be
  // opened and a write that failed both come back as false.
  return static_cast<bool>(stream.flush());
}

}  // namespace

// Exit code 2 means wrong usage, 1 a file that could not be written, 0 that all three are in
// place. The first failure ends the run, leaving files written before it where they are.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
    return 2;
  }
  const std::filesystem::path folder(argv[1]);
  // With an error code passed in, a folder that cannot be made raises no exception; the first
  // write into it then fails and is reported. A folder that already exists is no error.
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  Sample sample;
  if (!WriteSample(folder / "sample.qdx", sample)) {
    std::fprintf(stderr, "could not write %s\n", (folder / "sample.qdx").c_str());
    return 1;
  }
  if (!WriteSecond(folder / "second.qdx")) {
    std::fprintf(stderr, "could not write %s\n", (folder / "second.qdx").c_str());
    return 1;
  }
  if (!WriteCamera(folder / "sample-camera.json", sample)) {
    std::fprintf(stderr, "could not write %s\n", (folder / "sample-camera.json").c_str());
    return 1;
  }
  return 0;
}
