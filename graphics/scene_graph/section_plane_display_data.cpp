/*
 * Generates the vertices for a section plane's rectangle, dashed border and arrow symbol, and
 * renders its label to an image. Everything is laid out flat at z 0 in plane coordinates, with the
 * symbol centred on the origin and sized from the component's box, not from the rectangle. Build
 * drives the static helpers, which append to the caches it has just initialised.
 */
#include "graphics/scene_graph/section_plane_display_data.h"

#include <cmath>
#include <numbers>

#include "common/geometry/bounding_box2d.h"
#include "common/geometry/bounding_box3d.h"
#include "common/gl/texture_utils.h"
#include "common/utils/dpi_scale.h"
#include "common/utils/image/image_rep.h"
#include "graphics/scene_graph/text_drawing_helper.h"

namespace vellomar::graphics {

namespace {

constexpr double kDegrees = std::numbers::pi / 180.0;
// Degrees per circle segment. 48 steps close the circle, and the fan limits 45, 135 and 180 are
// whole multiples, so fans and outline share their points.
constexpr double kStep = 7.5;
// The dashes' breaks along a side, as fractions of its length.
constexpr double kDashBreaks[] = {0, 0.4125, 0.4375, 0.4625, 0.4875, 0.5125, 0.5375, 0.5625, 0.5875, 1};

void Add(mirova::gl::VertexCache& cache, double x, double y) {
  cache.AddPosition(static_cast<float>(x), static_cast<float>(y), 0.0f);
}

void AddCirclePoint(mirova::gl::VertexCache& cache, double r, double degrees) {
  Add(cache, r * std::cos(degrees * kDegrees), r * std::sin(degrees * kDegrees));
}

// Triangles (apex, previous, current) over one run of angles; the first is
// degenerate.
void AddFan(mirova::gl::VertexCache& cache, double r, double apexX, double apexY, double from, double to) {
  // Both ends are included: 0 to 45 gives seven triangles, the first without area. The small
  // tolerance keeps the last angle in.
  double previous = from;
  for (double a = from; a <= to + 1e-9; a += kStep) {
    Add(cache, apexX, apexY);
    AddCirclePoint(cache, r, previous);
    AddCirclePoint(cache, r, a);
    previous = a;
  }
}

}  // namespace

SectionPlaneDisplayData::SectionPlaneDisplayData() : labelImage(std::make_unique<mirova::imageutils::ImageRep>()) {}

SectionPlaneDisplayData::~SectionPlaneDisplayData() {
  labelImage.reset();
  labelTextureInfo.reset();
  if (labelTexture != 0) {
    mirova::gl::DeleteTexture(labelTexture);
    labelTexture = 0;
  }
}

void SectionPlaneDisplayData::Build(const mirova::geometry::CBoundingBox3d& box,
                                    const mirova::geometry::CBoundingBox2d& rectangle,
                                    const mirova::geometry::CTransform& frame,
                                    const mirova::utils::mirova_ustring& text, bool active) {
  planeFrame = frame;

  face.Init(0, mirova::gl::kTriangleFan, false);
  Add(face, rectangle.xmin, rectangle.ymin);
  Add(face, rectangle.xmax, rectangle.ymin);
  Add(face, rectangle.xmax, rectangle.ymax);
  Add(face, rectangle.xmin, rectangle.ymax);

  outline.Init(0, mirova::gl::kLines, false);
  AddDashedSide(outline, rectangle.xmin, rectangle.ymin, rectangle.xmax, rectangle.ymin);
  AddDashedSide(outline, rectangle.xmax, rectangle.ymin, rectangle.xmax, rectangle.ymax);
  AddDashedSide(outline, rectangle.xmax, rectangle.ymax, rectangle.xmin, rectangle.ymax);
  AddDashedSide(outline, rectangle.xmin, rectangle.ymax, rectangle.xmin, rectangle.ymin);

  const bool empty = box.xmin > box.xmax || box.ymin > box.ymax || box.zmin > box.zmax;
  const double diagonal = empty ? 0.0 : box.GetDiagonal();
  // The symbol's half width is a fortieth of the diagonal: a diagonal of 100 gives 2.5 and a
  // radius of about 1.77. An empty box shrinks the symbol to a point.
  const double h = diagonal * 0.05 * 0.5;
  symbolRadius = h / std::sqrt(2.0);

  symbolLines.Init(0, mirova::gl::kLines, false);
  symbolDiameter.Init(0, mirova::gl::kLines, false);
  AddSymbolOutline(h, symbolLines, symbolDiameter);

  if (active) {
    symbolFill.Init(0, mirova::gl::kTriangles, false);
    AddSymbolFill(h, symbolFill);
  }

  if (!text.empty()) {
    RenderTextToAlphaImage(text, mirova::utils::ScaleForDpi(72), true, false, labelImage.get());
    labelTextureInfo = std::make_unique<SectionPlaneLabelInfo>();
    // A bare pointer into labelImage, so the image must stay in place as long as the info is in
    // use.
    labelTextureInfo->image = labelImage.get();
    labelReady = true;
  }
}

void SectionPlaneDisplayData::AddDashedSide(mirova::gl::VertexCache& cache, double x0, double y0, double x1,
                                            double y1) {
  // Consecutive pairs of breaks make the dashes. A side of length 80 gets 0 to 33, 35 to 37, 39 to
  // 41, 43 to 45 and 47 to 80.
  for (double t : kDashBreaks) Add(cache, x0 + t * (x1 - x0), y0 + t * (y1 - y0));
}

void SectionPlaneDisplayData::AddSymbolOutline(double h, mirova::gl::VertexCache& lines,
                                               mirova::gl::VertexCache& diameter) {
  // This is the distance from the origin to the slanted sides, so the circle touches them at 45
  // and 135 degrees.
  const double r = h / std::sqrt(2.0);
  Add(lines, -h, 0);
  Add(lines, 0, h);
  Add(lines, 0, h);
  Add(lines, h, 0);
  Add(lines, h, 0);
  Add(lines, r, 0);
  for (int step = 1; step <= 48; ++step) {
    const double a = step * kStep;
    AddCirclePoint(lines, r, a - kStep);
    AddCirclePoint(lines, r, a);
    // Halfway round, at step 24, the left base line from the circle to the corner is added. It
    // goes in as a full pair, so the pairing of later segments holds.
    if (std::abs(a - 180.0) < 0.001) {
      AddCirclePoint(lines, r, 180.0);
      Add(lines, -h, 0);
    }
  }
  Add(diameter, -r, 0);
  Add(diameter, r, 0);
}

void SectionPlaneDisplayData::AddSymbolFill(double h, mirova::gl::VertexCache& fill) {
  const double r = h / std::sqrt(2.0);
  // The fans meet at the touching points, 45 and 135 degrees, so each corner covers just the area
  // between its two sides and the circle.
  AddFan(fill, r, h, 0, 0, 45);
  AddFan(fill, r, 0, h, 45, 135);
  AddFan(fill, r, -h, 0, 135, 180);
}

}  // namespace vellomar::graphics
