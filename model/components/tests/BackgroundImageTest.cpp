/*
 * Checks a background photo against results worked out apart from it: its framing and projection
 * are compared with NumPy scripts or with hand-derived fractions. The photos are small patterned
 * bitmaps built in memory, so nothing is read from disk. The archive tests store an image, or
 * assemble its record from byte fixtures, then read it back under chosen versions and use a
 * trailing marker to prove that the reader stopped at the right byte. The other tests follow
 * ownership: who frees the image, its bitmap and its textures, and how a reader holds the lock
 * while another thread swaps the bitmap.
 */
#include "model/components/background_image.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <sstream>
#include <thread>
#include <vector>

#include "common/serialization/dib.h"
#include "common/serialization/file_generation.h"
#include "common/serialization/tests/archive_test_support.h"
#include "common/serialization/tests/version_scopes.h"
#include "common/serialization/version_map.h"
#include "model/core/validity_check.h"
#include "model/scenes/camera.h"
#include "model/scenes/view_definition.h"
#include "testsupport/RecordingDrawingHelper.h"
#include "testsupport/TestSupport.h"

namespace {

using mirova::geometry::CPoint3d;
using mirova::geometry::CUnitVector3d;
using mirova::geometry::CVector3d;
using mirova::mfc::CArchive;
using mirova::serialization::testing::Doubles;
using mirova::serialization::testing::Int32;
using mirova::serialization::testing::Load;
using mirova::serialization::testing::ScopedClassVersions;
using mirova::serialization::testing::ScopedFormatVersions;
using mirova::serialization::testing::ScopedGeneration;
using mirova::serialization::testing::Store;
using mirova::utils::mirova_ustring;

// A JPEG bitmap of the given size, not yet retained.
CDib* NewDib(int32_t width, int32_t height) {
  // Rows are packed at three bytes a pixel without padding, so a 16 by 12 bitmap takes 576 bytes.
  // Casting the width first keeps the whole product in size_t.
  std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 3);
  // The cast wraps modulo 256, so byte 37 becomes 259 - 256 = 3; neighbouring bytes differ and the
  // picture is never flat.
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 7);
  // Nobody owns the bitmap yet. Hand it to SetImage or SetDib, which hold it from then on, or
  // delete it directly as OldClassVersions does.
  auto* dib = new CDib;
  dib->CreateFromPixels(width, height, 24, 0, pixels.data());
  return dib;
}

// Python defining T, the image transform for aspect b and delta (dx, dy).
const std::string kImageTransform = R"(
import numpy as np
def image_transform(b, dx, dy):
    e = 1 + 2 * abs(dy)
    tx = (0 if dx >= 0 else -2 * dx / e) - (2 * abs(dx) + b) / (2 * e)
    ty = (0 if dy >= 0 else -2 * dy / (1 - 2 * dy)) - 0.5
    return np.array([[1 / e, 0, 0, tx], [0, 1 / e, 0, ty], [0, 0, 1, 0], [0, 0, 0, 1]])
)";

// An image of the given size and principal point delta.
struct Framed {
  // The deltas are measured in image heights: dx = 0.25 on a photo 1200 pixels high stands for 300
  // pixels.
  Framed(int32_t width, int32_t height, double dx, double dy) {
    image.SetImage(u"photo.jpg", NewDib(width, height), ImageReference::kEmbedded);
    image.SetPrincipalPointDelta(dx, dy);
  }
  CBackgroundImage image;
};

// The script computes the image aspect b, the framed aspect c and two opposite image corners in
// view coordinates. For 1600x1200 with delta (0.25, 0), b = 1.3333, c = 1.3333 + 0.5 = 1.8333 and
// tx = -1.8333 / 2 = -0.9167. The image then runs from x = -0.9167, the left edge of the frame, to
// 0.4167, which leaves the extra room on the right.
TEST(BackgroundImageTest, DerivedValuesMatchNumpy) {
  struct Case {
    int32_t width, height;
    double dx, dy;
  };
  // The sign of each delta picks a branch in tx and ty, so the cases cover zero, positive and
  // negative offsets, mixed signs, and a portrait photo whose aspect is below 1.
  const Case cases[] = {{1600, 1200, 0, 0}, {1600, 1200, 0.25, 0}, {1600, 1200, -0.2, -0.1},
                        {1600, 1200, 0.1, 0.3}, {1200, 1600, -0.05, 0.2}};
  const std::string script = kImageTransform + R"(
import sys
w, h, dx, dy = map(float, sys.stdin.read().split())
b = w / h
c = (b + 2 * abs(dx)) / (1 + 2 * abs(dy)) if dx or dy else b
T = image_transform(b, dx, dy)
lo = T @ np.array([0, 0, 0, 1.0]); hi = T @ np.array([b, 1, 0, 1.0])
print(b, c, lo[0], lo[1], hi[0], hi[1])
)";
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height << " " << c.dx << "," << c.dy);
    Framed framed(c.width, c.height, c.dx, c.dy);
    const CBackgroundImage& image = framed.image;
    std::ostringstream input;
    // Seventeen significant digits carry any double through text unchanged, so the script works on
    // exactly the same inputs.
    input.precision(17);
    input << c.width << ' ' << c.height << ' ' << c.dx << ' ' << c.dy;
    const auto out = mirova::testing::RunPython(script, input.str());
    // Stops here if Python gave no output, since the next statement dereferences the optional.
    ASSERT_TRUE(out.has_value());
    std::istringstream values(*out);
    double b = 0, framedAspect = 0, x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    values >> b >> framedAspect >> x0 >> y0 >> x1 >> y1;
    EXPECT_NEAR(image.GetImageAspect(), b, 1e-12);
    EXPECT_NEAR(image.GetFramedAspect(), framedAspect, 1e-12);
    const auto t = image.GetImageTransform();
    // In its own coordinates the image spans 0 to b across and 0 to 1 up, so these two corners fix
    // both the scale and the offset of the transform.
    const CPoint3d lo = t.TransformPoint(CPoint3d(0, 0, 0));
    const CPoint3d hi = t.TransformPoint(CPoint3d(b, 1, 0));
    EXPECT_NEAR(lo.x, x0, 1e-12);
    EXPECT_NEAR(lo.y, y0, 1e-12);
    EXPECT_NEAR(hi.x, x1, 1e-12);
    EXPECT_NEAR(hi.y, y1, 1e-12);
    // The image lies inside the framed, unit-height view centred on the origin,
    // touching it on the sides away from the principal point offset.
    const double c2 = image.GetFramedAspect() / 2;
    EXPECT_GE(lo.x, -c2 - 1e-12);
    EXPECT_LE(hi.x, c2 + 1e-12);
    EXPECT_GE(lo.y, -0.5 - 1e-12);
    EXPECT_LE(hi.y, 0.5 + 1e-12);
    // A negative delta moves the contact to the opposite side. For (-0.2, -0.1), c = 1.7333 / 1.2
    // = 1.4444, tx = -0.3889 and the right edge is 1.3333 / 1.2 - 0.3889 = 0.7222, which is c / 2.
    EXPECT_NEAR(c.dx >= 0 ? lo.x : hi.x, c.dx >= 0 ? -c2 : c2, 1e-12);
    EXPECT_NEAR(c.dy >= 0 ? lo.y : hi.y, c.dy >= 0 ? -0.5 : 0.5, 1e-12);
  }
  // Without a height the image aspect is 1.
  CBackgroundImage empty;
  // The default image has no bitmap, so this also shows that the aspect is not obtained by
  // dividing by a zero height. With no delta the framed aspect is the same 1.
  EXPECT_EQ(empty.GetImageAspect(), 1.0);
  EXPECT_EQ(empty.GetFramedAspect(), 1.0);
}

TEST(BackgroundImageTest, ViewExtents) {
  // b = 4/3; with delta (0.25, 0) c = 4/3 + 0.5 and the image centre sits
  // 0.25 left of the view centre.
  const double b = 4.0 / 3.0, c = b + 0.5;
  // Here x is the aspect of the view being filled; the remaining fields are the three outputs
  // expected from GetViewExtents.
  struct Case {
    double dx, x, scale, centerX, centerY;
  };
  // All rows fit two rules. The scale is the larger of x and b over c, capped at 1. The centre is
  // the image centre, -0.25 for dx = 0.25, divided by half the larger of x and c. For x = 1.5 that
  // gives 1.5 / 1.8333 = 0.818 and -0.25 / 0.9167 = -0.273.
  const Case cases[] = {
      {0, 2.0, 1.0, 0, 0},                     // wider than c (= b)
      {0, 1.0, b / b, 0, 0},                   // narrower than c and b: full width
      {0.25, 2.0, 1.0, -0.5 / 2.0, 0},         // x >= c >= b
      {0.25, 1.5, 1.5 / c, -0.5 / c, 0},       // b <= x < c
      {0.25, 1.0, b / c, -0.5 / c, 0},         // x < b < c
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(::testing::Message() << k.dx << " @ " << k.x);
    Framed framed(1600, 1200, k.dx, 0);
    double scale = 0, cx = 0, cy = 0;
    framed.image.GetViewExtents(k.x, scale, cx, cy);
    EXPECT_NEAR(scale, k.scale, 1e-12);
    EXPECT_NEAR(cx, k.centerX, 1e-12);
    EXPECT_NEAR(cy, k.centerY, 1e-12);
  }
  // A vertical offset moves the centre vertically, scaled by x / c when narrower.
  Framed raised(1600, 1200, 0, 0.25);
  double scale = 0, cx = 0, cy = 0;
  // With dy = 0.25 the frame is 1.5 image heights tall, so the image shrinks to 1 / 1.5 and its
  // centre lies at 0.3333 - 0.5 = -0.1667.
  const double p2y = 0.5 / 1.5 - 0.5;  // c = b / 1.5 = 8 / 9
  raised.image.GetViewExtents(1.0, scale, cx, cy);
  EXPECT_NEAR(cy, 2 * p2y, 1e-12);
  // A view of aspect 0.5 is narrower than c = 0.8889, so the centre shrinks by 0.5625, from
  // -0.3333 to -0.1875.
  raised.image.GetViewExtents(0.5, scale, cx, cy);
  EXPECT_NEAR(cy, 2 * p2y * 0.5 / (8.0 / 9.0), 1e-12);
}

TEST(BackgroundImageTest, ViewportExtents) {
  Framed framed(1600, 1200, 0, 0);
  // The outputs start at 1, so the zeros expected below can only come from the call having written
  // them.
  double l = 1, r = 1, b = 1, t = 1;
  CViewDefinition none;
  // A viewport without width has aspect 0. The extents must then all be zero, because the
  // narrow-view branch divides by the aspect.
  none.SetViewportSize(0, 100);
  ASSERT_EQ(none.GetAspect(), 0.0);
  framed.image.GetViewportExtents(none, l, r, b, t);
  EXPECT_EQ(std::vector<double>({l, r, b, t}), std::vector<double>(4, 0.0));

  CViewDefinition view(CPoint3d(0, 0, 10), CPoint3d(0, 0, 0), CUnitVector3d(0, 1, 0));
  // Wider view than image: full height, the view's width.
  view.SetViewportSize(200, 100);
  framed.image.GetViewportExtents(view, l, r, b, t);
  // The view is 2 wide for a height of 1, and each side is half of that, measured from the centre.
  EXPECT_NEAR(l, -1.0, 1e-12);
  EXPECT_NEAR(r, 1.0, 1e-12);
  EXPECT_NEAR(b, -0.5, 1e-12);
  EXPECT_NEAR(t, 0.5, 1e-12);
  // Narrower view: the image's width, the height grown to c / a.
  view.SetViewportSize(100, 100);
  framed.image.GetViewportExtents(view, l, r, b, t);
  // At aspect 1 the width stays 4/3 and the height becomes (4/3) / 1, so both half extents are
  // 2/3.
  EXPECT_NEAR(r, 2.0 / 3.0, 1e-12);
  EXPECT_NEAR(t, (4.0 / 3.0) / 2, 1e-12);

  // Pan and zoom scale each side by the view's bound over its nominal extent.
  view.SetViewportSize(200, 100);
  view.SetImagePanZoom(true, 2.0, 0.5, -0.25);
  double bounds[4], extents[4];
  view.GetFrustumBounds(bounds[0], bounds[1], bounds[2], bounds[3]);
  view.GetFrustumExtents(extents[0], extents[1], extents[2], extents[3], false);
  // If left and right were scaled alike, an implementation applying one common factor could pass
  // the checks below.
  ASSERT_NE(bounds[0] / extents[0], bounds[1] / extents[1]) << "pan and zoom must change the sides unevenly";
  framed.image.GetViewportExtents(view, l, r, b, t);
  // Each expected side is the nominal one from the first 200x100 case times its own ratio, so the
  // four sides must not be mixed up.
  EXPECT_NEAR(l, -1.0 * bounds[0] / extents[0], 1e-12);
  EXPECT_NEAR(r, 1.0 * bounds[1] / extents[1], 1e-12);
  EXPECT_NEAR(b, -0.5 * bounds[2] / extents[2], 1e-12);
  EXPECT_NEAR(t, 0.5 * bounds[3] / extents[3], 1e-12);
}

TEST(BackgroundImageTest, ProjectionMatchesPinholeCamera) {
  Framed framed(1600, 1200, 0.1, -0.05);
  CCamera camera(CPoint3d(3, -4, 2), CPoint3d(0.5, 1, 0.25), CUnitVector3d(0, 0, 1));
  camera.FOV = 40;
  // The image sets the camera to 2D and gives it the framed aspect, here (1.3333 + 0.2) / 1.1 =
  // 1.3939. The projection is built from the camera in that state.
  framed.image.ApplyToCamera(camera);
  EXPECT_TRUE(camera.Is2D);
  EXPECT_DOUBLE_EQ(camera.AspectRatio, framed.image.GetFramedAspect());
  PhotoMatchProjection projection;
  CBackgroundImage::BuildPhotoMatchProjection(projection, framed.image, camera);

  const std::vector<CPoint3d> points = {{0.5, 1, 0.25}, {1, 2, 1}, {-1, 0, 0}, {2, 3, -1}};
  std::ostringstream input;
  // The aspect 4/3 printed with the default six digits would be off by about 3e-6, far beyond the
  // 1e-9 tolerance.
  input.precision(17);
  // The two deltas repeat those given to Framed above and must be changed together with them.
  input << camera.FOV << ' ' << framed.image.GetImageAspect() << " 0.1 -0.05";
  for (const CPoint3d& p : points) input << ' ' << p.x << ' ' << p.y << ' ' << p.z;
  // The script builds a right-handed camera basis and projects by dividing by depth. FOV is the
  // full vertical angle in degrees: a point 20 degrees above the axis gives f * tan(20) = 1,
  // halved to 0.5, the top of the unit-height view. Image coordinates follow by applying the
  // inverse of the image transform.
  const auto out = mirova::testing::RunPython(kImageTransform + R"(
import sys
v = list(map(float, sys.stdin.read().split()))
fov, b, dx, dy = v[:4]
eye, target, up = np.array([3, -4, 2.0]), np.array([0.5, 1, 0.25]), np.array([0, 0, 1.0])
d = (target - eye) / np.linalg.norm(target - eye)
right = np.cross(d, up); right /= np.linalg.norm(right)
upv = np.cross(right, d)
f = 1 / np.tan(np.radians(fov) / 2)
T = image_transform(b, dx, dy)
for i in range(4, len(v), 3):
    q = np.array(v[i:i + 3]) - eye
    view = np.array([f * q @ right / (q @ d) / 2, f * q @ upv / (q @ d) / 2, 0, 1])
    img = np.linalg.inv(T) @ view
    print(view[0], view[1], img[0], img[1])
)",
                                                 input.str());
  ASSERT_TRUE(out.has_value());
  std::istringstream values(*out);
  // The script prints one line per point in input order, so results and points pair up by
  // position.
  for (const CPoint3d& p : points) {
    double vx = 0, vy = 0, ix = 0, iy = 0;
    values >> vx >> vy >> ix >> iy;
    const CPoint3d view = projection.Project(p);
    const CPoint3d image = projection.ProjectToImage(p);
    EXPECT_NEAR(view.x, vx, 1e-9);
    EXPECT_NEAR(view.y, vy, 1e-9);
    EXPECT_NEAR(image.x, ix, 1e-9);
    EXPECT_NEAR(image.y, iy, 1e-9);
  }
  // The target lands on the view centre; a point in the eye plane is left
  // unprojected rather than divided by zero.
  EXPECT_NEAR(projection.Project(camera.Target).x, 0, 1e-12);
  const CPoint3d flat = projection.Project(camera.Eye + CVector3d(0, 0, 1));
  EXPECT_TRUE(std::isfinite(flat.x) && std::isfinite(flat.y));
}

TEST(BackgroundImageTest, SharingAndSetters) {
  // Without an open undo operation an erased image is deleted at once.
  struct Watched : CBackgroundImage {
    explicit Watched(bool& deleted) : deleted(deleted) {}
    ~Watched() override { deleted = true; }
    // The flag must outlive the image, which writes to it while being destroyed; each loop pass
    // therefore declares it first.
    bool& deleted;
  };
  // Dropping the last reference and dropping one that was never taken both answer 0, not -1, and
  // both free the image. Afterwards the pointer dangles, so only the flag is read.
  for (int32_t start : {1, 0}) {
    bool deleted = false;
    auto* image = new Watched(deleted);
    for (int32_t i = 0; i < start; ++i) image->AddReference();
    EXPECT_EQ(image->DropReference(), 0);
    EXPECT_TRUE(deleted) << start;
  }
  CBackgroundImage shared;
  EXPECT_EQ(shared.AddReference(), 1);
  EXPECT_EQ(shared.AddReference(), 2);
  // This image lives on the stack, so the count must not reach 0 here: that would delete an object
  // that was not made by new.
  EXPECT_EQ(shared.DropReference(), 1);
  EXPECT_FALSE(shared.IsErased());

  CBackgroundImage image;
  // Values outside 0 to 1 are ignored and the initial 1 stays. NaN needs its own case because it
  // compares false with both limits.
  for (double bad : {1.5, -0.1, std::nan("")}) image.SetOpacity(bad);
  EXPECT_EQ(image.GetOpacity(), 1.0);
  image.SetOpacity(0.25);
  EXPECT_EQ(image.GetOpacity(), 0.25);
  image.SetPrincipalPointDelta(0.0004, 0);
  EXPECT_EQ(image.GetPrincipalPointDelta().x, 0.0) << "within the tolerance";
  image.SetPrincipalPoint(0.75, 0.5);  // image centre (0.5, 0.5) for aspect 1
  EXPECT_NEAR(image.GetPrincipalPointDelta().x, 0.25, 1e-12);
  EXPECT_NEAR(image.GetPrincipalPoint().x, 0.75, 1e-12);
  image.AppendGripPoint(CPoint3d(1, 2, 3));
  // Index 1 is one past the single point and -1 is negative; both calls must leave the list as it
  // was.
  image.SetGripPoint(1, CPoint3d(9, 9, 9));
  image.SetGripPoint(-1, CPoint3d(9, 9, 9));
  ASSERT_EQ(image.GetGripPoints().size(), 1u);
  EXPECT_EQ(image.GetGripPoints()[0], CPoint3d(1, 2, 3));

  // Only a preview is kept in state 2, and it is what is displayed.
  image.SetImage(u"p.jpg", NewDib(400, 300), ImageReference::kPreviewOnly);
  ASSERT_NE(image.GetPreviewDib(), nullptr);
  EXPECT_FALSE(image.IsFullImageEmbedded());
  EXPECT_LE(image.GetPreviewDib()->GetWidth(), ImageReference::kPreviewSize);
  {
    ScopedGeneration generation(21000);
    const std::string bytes = Store([&](CArchive& archive) { image.Serialize(archive); });
    ScopedFormatVersions versions(21000);
    CBackgroundImage read;
    Load(bytes, [&](CArchive& archive) { read.Serialize(archive); });
    // No full bitmap was stored, so after reading the display falls back to the preview.
    EXPECT_EQ(read.GetDib(), nullptr);
    ASSERT_NE(read.GetDisplayDib(), nullptr);
    EXPECT_EQ(read.GetDisplayDib(), read.GetPreviewDib());
  }

  // The undo copy keeps the settings and the state, without bitmaps.
  CBackgroundImage copy(image);
  EXPECT_EQ(copy.GetFileName(), u"p.jpg");
  EXPECT_EQ(copy.GetState(), ImageReference::kPreviewOnly);
  EXPECT_EQ(copy.GetDisplayDib(), nullptr);
  EXPECT_EQ(copy.GetOpacity(), 0.25);
  EXPECT_EQ(copy.GetCachedWidth(), 0);
}

// A stored image of every field, read back as the given generation's map lists it.
TEST(BackgroundImageTest, ArchiveRoundTrips) {
  // The generations lie on both sides of the gates: 6000 has neither principal point delta nor K1,
  // 7000 adds both, and 8000 adds the source. Fields that are not stored must read back as 0.
  for (int32_t generation : {6000, 7000, 8000, 21000}) {
    SCOPED_TRACE(generation);
    CBackgroundImage image;
    image.SetImage(u"/photos/p.jpg", NewDib(16, 12), ImageReference::kEmbedded);
    image.SetVisible(false);
    image.SetOpacity(0.5);
    image.AppendGripPoint(CPoint3d(1, 2, 3));
    image.AppendGripPoint(CPoint3d(-4, 5, -6));
    // These numbers are exact in binary, which lets the checks after reading compare with
    // EXPECT_EQ.
    image.SetPrincipalPointDelta(0.125, -0.25);
    image.SetRadialDistortionK1(-0.125);
    image.SetSource(3);
    std::string bytes;
    {
      ScopedGeneration scope(generation);
      bytes = Store([&](CArchive& archive) {
        image.Serialize(archive);
        // The marker follows the image directly. A reader that consumed a byte too many or too few
        // would not find it next.
        archive << uint8_t('Z');
      });
    }
    ScopedFormatVersions versions(generation);
    CBackgroundImage read;
    bool atEnd = false;
    Load(bytes, [&](CArchive& archive) {
      read.Serialize(archive);
      uint8_t marker = 0;
      archive >> marker;
      atEnd = marker == 'Z';
    });
    EXPECT_TRUE(atEnd);
    EXPECT_EQ(read.GetFileName(), u"/photos/p.jpg");
    EXPECT_FALSE(read.IsVisible());
    EXPECT_EQ(read.GetOpacity(), 0.5);
    EXPECT_EQ(read.GetGripPoints(), image.GetGripPoints());
    ASSERT_NE(read.GetDib(), nullptr);
    // The image that was read is the only holder of its bitmap; a higher count would keep the
    // bitmap from being freed.
    EXPECT_EQ(read.GetDib()->GetRefCount(), 1);
    EXPECT_EQ(read.GetCachedWidth(), 16);
    const bool modern = generation >= 7000;
    EXPECT_EQ(read.GetPrincipalPointDelta().x, modern ? 0.125 : 0.0);
    EXPECT_EQ(read.GetRadialDistortionK1(), modern ? -0.125 : 0.0);
    EXPECT_EQ(read.GetSource(), generation >= 8000 ? 3 : 0);
  }
}

// Old class versions from byte fixtures made by Python's struct.
TEST(BackgroundImageTest, OldClassVersions) {
  const std::string name = Store([](CArchive& archive) { archive << mirova_ustring(u"old.jpg"); });
  const std::string dib = Store([](CArchive& archive) {
    CDib* bitmap = NewDib(8, 6);
    bitmap->Serialize(archive);
    delete bitmap;
  });
  const std::string nullObject = Store([](CArchive& archive) { archive.WriteObject(nullptr); });
  // Python's output arrives as text, so the packed bytes travel as hex digits and are decoded
  // here. The '<' means little-endian without padding: "Bdi3d" is 1 + 8 + 4 + 24 = 37 bytes.
  const auto fixture = [](const std::string& format, const std::string& values) {
    const auto out = mirova::testing::RunPython(
        "import struct, sys\nsys.stdout.write(struct.pack('<" + format + "', " + values + ").hex())\n");
    // A lambda that returns a value cannot use ASSERT_TRUE, so the loop below tests the optional
    // itself and yields an empty string on failure.
    EXPECT_TRUE(out.has_value());
    std::string bytes;
    for (size_t i = 0; out && i + 1 < out->size(); i += 2) bytes += char(std::stoi(out->substr(i, 2), nullptr, 16));
    return bytes;
  };
  // visible, opacity 1.5, one grip point.
  const std::string common = fixture("Bdi3d", "1, 1.5, 1, 1.0, 2.0, 3.0");
  struct Case {
    int32_t version;
    std::string record;
    int32_t width;
  };
  // Version 0 puts a flag byte before an optional bitmap, while version 1 writes an object, here
  // null. The record for version 8 is assembled inside the loop.
  const Case cases[] = {
      {0, name + common + fixture("B", "1") + dib, 8},
      {0, name + common + fixture("B", "0"), 0},
      {1, name + common + nullObject, 0},
      // Delta, a positive K1, a skipped int32 and two point pairs that are dropped.
      {8, std::string(), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    std::string record = c.record;
    if (c.version == 8) {
      CBackgroundImage part;
      std::string imagePart = Store([&](CArchive& archive) { part.GetImageReference().Store(archive); });
      // Three doubles are the delta and the fourth is K1. Then 7 is the skipped integer and 2 the
      // number of pairs: 2 pairs of 2 points with 3 coordinates take the 12 doubles.
      record = imagePart + common + fixture("3dd", "0.1, 0.2, 0.0, 0.2") + fixture("ii", "7, 2") +
               fixture("12d", "1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12");
    }
    ScopedClassVersions versions({{"CBackgroundImage", c.version}, {"CDib", 3}, {"CEntity", 5}});
    CBackgroundImage read;
    const std::string entity = Store([](CArchive& archive) {
      CBackgroundImage blank;
      ScopedGeneration generation(21000);
      // The qualified call writes the base class part alone, which precedes the fields of the
      // image in each record.
      blank.CEntity::Serialize(archive);
    });
    bool atEnd = false;
    Load(entity + record + "Z", [&](CArchive& archive) {
      read.Serialize(archive);
      uint8_t marker = 0;
      archive >> marker;
      atEnd = marker == 'Z';
    });
    EXPECT_TRUE(atEnd);
    // Loading accepts an opacity that SetOpacity would refuse; CheckValidity below deals with it.
    EXPECT_EQ(read.GetOpacity(), 1.5);
    ASSERT_EQ(read.GetGripPoints().size(), 1u);
    EXPECT_EQ(read.GetGripPoints()[0], CPoint3d(1, 2, 3));
    EXPECT_EQ(read.GetSource(), 0);
    if (c.version < 2) {
      EXPECT_EQ(read.GetFileName(), u"old.jpg");
      EXPECT_EQ(read.GetCachedWidth(), c.width);
    } else {
      EXPECT_NEAR(read.GetPrincipalPointDelta().y, 0.2, 1e-15);
      // This old version stores K1 with the opposite sign, so 0.2 is read as -0.2.
      EXPECT_EQ(read.GetRadialDistortionK1(), -0.2);
    }
    // The opacity is reported, and set to 1 only when repairing.
    EXPECT_EQ(read.CheckValidity(ValidityMode::kReport, nullptr), ValidityResult::kFixable);
    EXPECT_EQ(read.GetOpacity(), 1.5);
    EXPECT_EQ(read.CheckValidity(ValidityMode::kRepair, nullptr), ValidityResult::kValid);
    EXPECT_EQ(read.GetOpacity(), 1.0);
  }
}

TEST(BackgroundImageTest, UploadsRgbaTilesOnce) {
  mirova::testing::RecordingDrawingHelper helper;
  CBackgroundImage image;
  EXPECT_FALSE(image.EnsureUploaded(&helper)) << "nothing to upload";
  image.SetImage(u"p.jpg", NewDib(40, 20), ImageReference::kEmbedded);
  ASSERT_TRUE(image.EnsureUploaded(&helper));
  ASSERT_EQ(helper.textures.size(), 1u);
  // This is a copy, so it stays usable when a later upload makes the list of textures grow.
  const auto tile = helper.textures[0];
  // The tile is larger than the image: 40 by 20 goes into 64 by 32, the next powers of two.
  EXPECT_EQ(tile.width, 64);
  EXPECT_EQ(tile.height, 32);
  EXPECT_EQ(tile.pixelType, mirova::imageutils::ImageRep::kRGBA);
  // A pixel beyond the image is filled with 255 in every byte, alpha included;
  // the image's own pixels are opaque.
  const uint8_t* last = &tile.pixels[static_cast<size_t>(31) * tile.rowBytes + 63 * 4];
  EXPECT_EQ(std::vector<uint8_t>(last, last + 4), std::vector<uint8_t>(4, 255));
  EXPECT_EQ(tile.pixels[3], 255);
  // The result tells whether an upload took place, so false here means that the existing texture
  // is kept.
  EXPECT_FALSE(image.EnsureUploaded(&helper)) << "already uploaded";
  EXPECT_EQ(helper.textures.size(), 1u);

  // A change of visibility rebuilds the tiles through the context.
  image.SetVisible(false);
  EXPECT_TRUE(image.EnsureUploaded(&helper));
  EXPECT_EQ(helper.deleted, std::vector<int32_t>({tile.name}));
  image.ReleaseGLImage(&helper);
  EXPECT_FALSE(image.GetGLImage().HasTexture());
}

TEST(BackgroundImageTest, ReaderUnderLockNeverSeesAFreedBitmap) {
  CBackgroundImage image;
  image.SetDib(NewDib(8, 8));
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    // The width cycles through 8, 9 and 10 while each call replaces the bitmap the reader may just
    // have fetched.
    for (int i = 0; i < 200; ++i) image.SetDib(NewDib(8 + i % 3, 8));
    stop = true;
  });
  int reads = 0;
  // The second condition secures at least one read even when the writer finishes before this loop
  // starts.
  while (!stop || reads == 0) {
    image.Lock();
    CDib* dib = image.GetDib();
    // The pointer is used only between Lock and Unlock. The count of 1 shows that the reader takes
    // no reference, so the lock alone keeps the bitmap alive.
    if (dib != nullptr) reads += dib->GetWidth() > 0 && dib->GetRefCount() == 1;
    image.Unlock();
  }
  writer.join();
  EXPECT_GT(reads, 0);
}

}  // namespace
