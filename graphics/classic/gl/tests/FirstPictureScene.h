// The first picture's scene (a wall with a hole and a coloured unit cube
// placed plain and turned, built with the kernel) and numpy's prediction of
// its pixels from the camera alone, for every test that draws it end to end.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "common/geometry/transform.h"
#include "common/utils/image/image_rep.h"
#include "model/components/component_definition.h"
#include "model/components/component_instance.h"
#include "model/components/definition_list.h"
#include "model/components/material.h"
#include "model/components/material_manager.h"
#include "model/operations/tests/OperationsFixtures.h"
#include "model/scenes/rendering_options.h"
#include "model/topology/edge.h"
#include "model/topology/face.h"
#include "model/topology/loop.h"
#include "model/topology/vertex.h"
#include "testsupport/TestSupport.h"

namespace vellomar::graphics::firstpicture {

// A wall in z = 0 with a hole, and a floating unit cube of one colour placed
// twice: moved, and turned about z.
struct FirstPictureModel : operationstest::Wall {
  // The base builds the model, its root and the wall face before this body runs.
  // DescribeFirstPicture walks only the wall face, cubeFaces and placements, so geometry added
  // here without an entry there would be drawn but not predicted.
  FirstPictureModel() : Wall(false) {
    // This reference is not given back here, so balanced references taken and dropped by others
    // cannot bring the count to zero while the struct lives.
    model.AddRef();
    Hole(2, 2, 5, 5);
    material = new CMaterial;
    material->SetName(u"Brick");
    material->SetColor(mirova::utils::CColor(200, 80, 40, 255));
    root->GetMaterialManager()->AddMaterial(material);
    cube = CComponentDefinition::CreateNamed(u"Cube", DefinitionKind::kComponent);
    root->GetDefinitionList()->Add(cube);
    CVertex* v[8];
    // Corner i takes x, y and z from its bits 0, 1 and 2, so corner 6 is (0, 1, 1).
    for (int i = 0; i < 8; ++i) v[i] = new CVertex(mirova::geometry::CPoint3d(i & 1, (i >> 1) & 1, (i >> 2) & 1));
    // Each side runs counter-clockwise seen from outside. The order matters because the face
    // normal goes to numpy and decides which side gets the front colour.
    const std::vector<std::vector<int>> sides = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                                                 {1, 3, 7, 5}, {3, 2, 6, 7}, {2, 0, 4, 6}};
    for (const auto& side : sides) {
      CFace* face = operationstest::AddFace(cube, {v[side[0]], v[side[1]], v[side[2]], v[side[3]]});
      // The description gives this colour to the front of the cube's faces and the options' back
      // colour to their backs.
      face->SetMaterial(material);
      cubeFaces.push_back(face);
    }
    placements.push_back(operationstest::Move(6.5, 6.5, 1));
    // Turning about z leaves heights alone, so this copy spans z 0.5 to 1.5 and floats clear of
    // the wall at z = 0.
    placements.push_back(mirova::geometry::CTransform::Translation(mirova::geometry::CVector3d(7, 1.5, 0.5)) *
                         mirova::geometry::CTransform::Rotation(mirova::geometry::CPoint3d(0, 0, 0),
                                                                mirova::geometry::CVector3d(0, 0, 1), 0.5));
    // The instances and the prediction use the same stored transforms, so the two cannot drift
    // apart.
    for (const mirova::geometry::CTransform& placement : placements) Place(cube, root, placement);
  }

  CMaterial* material = nullptr;
  CComponentDefinition* cube = nullptr;
  // Faces of the definition, in its own coordinates: six entries however many times the cube is
  // placed.
  std::vector<CFace*> cubeFaces;
  std::vector<mirova::geometry::CTransform> placements;
};

inline std::string FirstPicturePoint(const mirova::geometry::CPoint3d& p) {
  std::ostringstream out;
  // Seventeen significant digits bring a double back exactly, so numpy computes with the same
  // coordinates as the renderer.
  out.precision(17);
  out << "[" << p.x << "," << p.y << "," << p.z << "]";
  return out.str();
}

inline std::string FirstPictureColour(mirova::utils::CColor c) {
  return "[" + std::to_string(c.GetRed()) + "," + std::to_string(c.GetGreen()) + "," + std::to_string(c.GetBlue()) +
         "]";
}

inline std::vector<mirova::geometry::CPoint3d> FirstPictureLoop(const CLoop* loop,
                                                                const mirova::geometry::CTransform& placement) {
  // A closed loop has as many corners as edge uses, so this is the room the copy needs. The first
  // corner is not repeated at the end.
  std::vector<mirova::geometry::CPoint3d> points(loop->GetEdgeUseCount());
  loop->CopyVertexPositions(points.data());
  for (mirova::geometry::CPoint3d& p : points) p = placement.TransformPoint(p);
  return points;
}

// The camera of a picture, as numpy is given it.
struct FirstPictureCamera {
  // The size must be filled in by the caller. The up vector and field of view are not here because
  // the description fixes them at (0, 0, 1) and 30.
  int width = 0;
  int height = 0;
  bool perspective = true;
  mirova::geometry::CPoint3d eye;
  mirova::geometry::CPoint3d target;
  // The visible height of a parallel view.
  double orthoHeight = 1.0;
};

// The scene as numpy is given it: camera, light, every face on both sides
// and every edge, in model coordinates.
inline std::string DescribeFirstPicture(const FirstPictureModel& scene, const FirstPictureCamera& camera) {
  using mirova::geometry::CPoint3d;
  using mirova::geometry::CTransform;
  const CRenderingOptions& options = *scene.model.GetRenderingOptions();
  std::ostringstream doc;
  doc.precision(17);
  // The up vector, the field of view and the light levels are constants, not read from the
  // renderer. A change to any of them there must be repeated here, or the predicted pixels no
  // longer match.
  doc << "{\"width\":" << camera.width << ",\"height\":" << camera.height
      << ",\"perspective\":" << (camera.perspective ? "true" : "false") << ",\"eye\":" << FirstPicturePoint(camera.eye)
      << ",\"target\":" << FirstPicturePoint(camera.target) << ",\"up\":[0,0,1],\"fov\":30,\"height3d\":"
      << camera.orthoHeight << ",\"sceneAmbient\":0.2,\"lightAmbient\":0.2,\"lightDiffuse\":0.8,\"polygons\":[";
  bool firstPolygon = true;
  // Edges are gathered aside while the polygons are written, because the polygons array has to be
  // closed before the edges array can start.
  std::string edges;
  auto addFace = [&](const CFace* face, const CTransform& placement, mirova::utils::CColor front) {
    doc << (firstPolygon ? "" : ",") << "{\"outer\":[";
    firstPolygon = false;
    const std::vector<CPoint3d> outer = FirstPictureLoop(face->GetOuterLoop(), placement);
    for (size_t i = 0; i < outer.size(); ++i) doc << (i ? "," : "") << FirstPicturePoint(outer[i]);
    doc << "],\"holes\":[";
    // Loop 0 is taken to be the outer loop, already written above, so holes start at 1.
    for (int l = 1; l < face->GetLoopCount(); ++l) {
      const std::vector<CPoint3d> hole = FirstPictureLoop(face->GetLoopAt(l), placement);
      doc << (l > 1 ? "," : "") << "[";
      for (size_t i = 0; i < hole.size(); ++i) doc << (i ? "," : "") << FirstPicturePoint(hole[i]);
      doc << "]";
    }
    // The normal is the difference of two placed points, which cancels the translation. With a
    // move by (6.5, 6.5, 1), the normal (0, 0, 1) becomes (6.5, 6.5, 2) - (6.5, 6.5, 1) = (0, 0,
    // 1). This holds for moves and turns, but not for uneven scaling.
    const CPoint3d n0 = placement.TransformPoint(CPoint3d(0, 0, 0));
    const mirova::geometry::CUnitVector3d normal = face->GetNormal();
    const CPoint3d n1 = placement.TransformPoint(CPoint3d(normal.x, normal.y, normal.z));
    doc << "],\"normal\":" << FirstPicturePoint(CPoint3d(n1.x - n0.x, n1.y - n0.y, n1.z - n0.z))
        << ",\"front\":" << FirstPictureColour(front) << ",\"back\":" << FirstPictureColour(options.GetFaceBackColor())
        << "}";
    for (int l = 0; l < face->GetLoopCount(); ++l) {
      const std::vector<CPoint3d> loop = FirstPictureLoop(face->GetLoopAt(l), placement);
      // The index wraps to close the loop: four corners give 0-1, 1-2, 2-3 and 3-0. An edge shared
      // by two faces is listed once for each, so a cube gives 24 segments for its 12 edges.
      for (size_t i = 0; i < loop.size(); ++i)
        edges += std::string(edges.empty() ? "" : ",") + "[" + FirstPicturePoint(loop[i]) + "," +
                 FirstPicturePoint(loop[(i + 1) % loop.size()]) + "]";
    }
  };
  // The wall lies directly in the root, hence the identity placement. With six faces for each of
  // two cubes the document holds 13 polygons.
  addFace(scene.face, CTransform(), options.GetFaceFrontColor());
  for (const CTransform& placement : scene.placements)
    for (const CFace* face : scene.cubeFaces) addFace(face, placement, scene.material->GetColor());
  doc << "],\"edges\":[" << edges << "]}";
  return doc.str();
}

// Numpy's first picture (first_picture_expected.py), rows bottom first: the
// face pixels with their colours, the background pixels and the edge pixels.
struct FirstPicturePrediction {
  std::map<std::pair<int, int>, mirova::utils::CColor> faces;
  std::vector<std::pair<int, int>> background;
  std::vector<std::pair<int, int>> edges;
};

// Empty, with a failure recorded, when python3 with numpy cannot run it.
inline std::optional<FirstPicturePrediction> PredictFirstPicture(const FirstPictureModel& scene,
                                                                 const FirstPictureCamera& camera) {
  const char* source = std::getenv("MIROVA_SOURCE_DIR");
  if (source == nullptr) {
    ADD_FAILURE() << "MIROVA_SOURCE_DIR is not set";
    return std::nullopt;
  }
  const std::string script = std::string(source) + "/graphics/classic/gl/tests/first_picture_expected.py";
  // The script runs under the name __main__, so that its main block executes as if started from
  // the command line.
  const auto expected = mirova::testing::RunPython(
      "import runpy\nrunpy.run_path('" + script + "', run_name='__main__')\n", DescribeFirstPicture(scene, camera));
  if (!expected.has_value()) {
    ADD_FAILURE() << "python3 with numpy is needed";
    return std::nullopt;
  }
  FirstPicturePrediction prediction;
  std::istringstream lines(*expected);
  std::string kind;
  // Each record is a letter and a pixel, and "I" records carry three colour values more. Whatever
  // is neither "I" nor "B" is taken as an edge, so a new kind of record needs its own branch
  // before the else.
  while (lines >> kind) {
    int x = 0, y = 0;
    lines >> x >> y;
    if (kind == "I") {
      int r = 0, g = 0, b = 0;
      lines >> r >> g >> b;
      prediction.faces[{x, y}] = mirova::utils::CColor(r, g, b, 255);
    } else if (kind == "B") {
      prediction.background.emplace_back(x, y);
    } else {
      prediction.edges.emplace_back(x, y);
    }
  }
  return prediction;
}

// Every pixel numpy predicts against the image (rows bottom first), within 3
// per channel: faces exactly, the background in the clear colour, edges
// within a pixel.
inline void CompareWithFirstPicture(const mirova::imageutils::ImageRep& image, const FirstPictureModel& scene,
                                    const FirstPictureCamera& camera, mirova::utils::CColor clear) {
  using mirova::utils::CColor;
  const auto prediction = PredictFirstPicture(scene, camera);
  // A failed ASSERT leaves only this function; the calling test is marked as failed but runs on.
  ASSERT_TRUE(prediction.has_value());
  const CColor edge = scene.model.GetRenderingOptions()->GetForegroundColor();
  // The prediction counts rows from the bottom and the image from the top: with a height of 150,
  // row 0 is image row 149.
  auto pixel = [&](int x, int y) { return image.GetPixelColor(x, camera.height - 1 - y); };
  auto near = [](CColor c, CColor expected) {
    return std::abs(c.GetRed() - expected.GetRed()) <= 3 && std::abs(c.GetGreen() - expected.GetGreen()) <= 3 &&
           std::abs(c.GetBlue() - expected.GetBlue()) <= 3;
  };
  int wrongFaces = 0, wrongBackground = 0, missedEdges = 0;
  for (const auto& [place, colour] : prediction->faces) {
    const auto [x, y] = place;
    // The counter rises for every wrong pixel, but only the first five are reported one by one.
    if (!near(pixel(x, y), colour) && wrongFaces++ < 5)
      ADD_FAILURE() << "face pixel " << x << "," << y << " is " << std::hex << pixel(x, y).GetPacked() << std::dec
                    << ", expected " << colour.GetRed() << " " << colour.GetGreen() << " " << colour.GetBlue();
  }
  for (const auto& [x, y] : prediction->background) wrongBackground += !near(pixel(x, y), clear);
  for (const auto& [x, y] : prediction->edges) {
    bool found = false;
    // Searches the 3x3 block around the predicted pixel, and both loops stop at the first match.
    for (int dy = -1; dy <= 1 && !found; ++dy)
      for (int dx = -1; dx <= 1 && !found; ++dx) found = near(pixel(x + dx, y + dy), edge);
    missedEdges += !found;
  }
  // Without these minimums an empty or nearly empty prediction would pass with no wrong pixels at
  // all.
  EXPECT_GT(prediction->faces.size(), 2000u);
  EXPECT_GT(prediction->background.size(), 2000u);
  EXPECT_GT(prediction->edges.size(), 20u);
  EXPECT_EQ(wrongFaces, 0);
  EXPECT_EQ(wrongBackground, 0);
  EXPECT_EQ(missedEdges, 0);
}

}  // namespace vellomar::graphics::firstpicture
