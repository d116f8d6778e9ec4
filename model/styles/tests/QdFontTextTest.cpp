// Annotation texts with a font: where anchor codes put the rectangle, the
// readable turn, keeping screen text in front of a plane, and the transform
// pushes and pops of drawing and picking.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "common/geometry/plane3d.h"
#include "common/geometry/transform.h"
#include "common/utils/int_rect.h"
#include "model/styles/gl_text_image_cache.h"
#include "model/styles/qd_font.h"
#include "model/styles/tests/annotation_view_fake.h"

namespace {

using annotationtest::AnnotationView;
using annotationtest::RecordingPickHelper;
using mirova::geometry::CPlane3d;
using mirova::geometry::CPoint3d;
using mirova::geometry::CTransform;
using mirova::geometry::CUnitVector3d;
using mirova::geometry::CVector3d;
using mirova::utils::CColor;

// Checks how CQdFont places, draws, measures and picks text in a view. PlaceScreenText is at the
// centre: it pushes two transforms, fills X and Y with the sides of the text's rectangle, and
// leaves the popping to its caller; if it fails, it has already undone its own push. Drawing and
// picking build on it and pop again. The fake view logs pushes, pops, colours and offsets, and its
// helper records the graphics calls, so the tests compare logs, stack depth and transformed
// corners instead of pixels.
struct QdFontTextEraseEntity {
  void operator()(CEntity* entity) const { entity->Erase(); }
};
using QdFontTextFontPtr = std::unique_ptr<CQdFont, QdFontTextEraseEntity>;

// The face is fixed because these tests depend on sizes and not on glyphs. On the default view 10
// points come to 13 pixels, the height with which the picking test measures its rectangle.
QdFontTextFontPtr QdFontTextMakeFont(int32_t pointSize, bool useWorldSize = false, double worldSize = 10.0) {
  QdFontTextFontPtr font(new CQdFont);
  CQdFont::FontDescription description;
  description.faceName = u"DejaVu Sans";
  description.height = pointSize;
  font->Set(description, useWorldSize, worldSize);
  return font;
}

// Compares with a small tolerance, as turning by M_PI / 2 and scaling by square roots leave
// rounding errors in the coordinates.
void QdFontTextExpectPoint(const CPoint3d& got, const CPoint3d& expected) {
  EXPECT_NEAR(got.x, expected.x, 1e-9);
  EXPECT_NEAR(got.y, expected.y, 1e-9);
  EXPECT_NEAR(got.z, expected.z, 1e-9);
}

class QdFontTextTest : public ::testing::Test {
 protected:
  // The renderer's cache is reached through a static call and outlives a single test, so it is
  // released after each one.
  void TearDown() override { TextRenderer::ReleaseCache(); }
};

// For codes 0 to 8 the remainder by 3 picks the left, centre or right of the text and the quotient
// picks bottom, middle or top. Code 7 is 1 and 2: half of the width 40 to the left and the full
// height 20 down, so (-20, -20). Codes 9 and 10 take the middle of the first line, at the left and
// at the right; 11 and -1 act like 0.
TEST_F(QdFontTextTest, AnchorCodesPutTheRectangleAroundTheAnchor) {
  struct Case {
    int32_t code;
    const char16_t* text;
    double height;
    CVector3d offset;  // of the lower left corner from the anchor
  };
  const Case cases[] = {
      {0, u"a", 20, {0, 0, 0}},       {1, u"a", 20, {-20, 0, 0}},    {2, u"a", 20, {-40, 0, 0}},
      {3, u"a", 20, {0, -10, 0}},     {4, u"a", 20, {-20, -10, 0}},  {5, u"a", 20, {-40, -10, 0}},
      {6, u"a", 20, {0, -20, 0}},     {7, u"a", 20, {-20, -20, 0}},  {8, u"a", 20, {-40, -20, 0}},
      {9, u"a", 20, {0, -10, 0}},     {10, u"a", 20, {-40, -10, 0}}, {11, u"a", 20, {0, 0, 0}},
      {-1, u"a", 20, {0, 0, 0}},
      // The middle of the first of three lines: 50 above the bottom.
      {9, u"a\nb\\nc", 60, {0, -50, 0}}, {10, u"a\nb\nc", 60, {-40, -50, 0}},
  };
  const QdFontTextFontPtr font = QdFontTextMakeFont(10);
  const CPoint3d anchor(5, 5, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    // A new view for each row, because a successful placement leaves its two transforms on the
    // stack.
    AnnotationView view;
    CVector3d X, Y;
    // The width of 40 and the height are handed in, so the expected offsets do not depend on the
    // font's real metrics. The text serves to count the lines for codes 9 and 10.
    ASSERT_TRUE(font->PlaceScreenText(&view, anchor, c.text, c.code, 0, true, nullptr, false, 40, c.height, X, Y));
    EXPECT_EQ(view.stack.Depth(), 2u);
    EXPECT_EQ(X, CVector3d(40, 0, 0));
    EXPECT_EQ(Y, CVector3d(0, c.height, 0));
    const CTransform& placement = view.GetTransform();
    // In the placed frame the origin is the lower left corner of the text, and X and Y span the
    // rectangle from there.
    QdFontTextExpectPoint(placement.TransformPoint(CPoint3d()), anchor + c.offset);
    QdFontTextExpectPoint(placement.TransformPoint(CPoint3d(40, c.height, 0)), anchor + c.offset + X + Y);
  }
  // A font without a point size puts the first line's top at the anchor.
  const QdFontTextFontPtr sizeless = QdFontTextMakeFont(0);
  // With a point size the same call would give -50, half a line of 20 less; without one the full
  // height of 60 is taken off.
  EXPECT_EQ(sizeless->GetAlignmentOffset({40, 0, 0}, {0, 60, 0}, 9, 3), CVector3d(0, -60, 0));
}

// The anchor (5, 0, 0) is turned to (0, 5, 0) and then moved to (10, 5, 0). The text's x axis runs
// along model y and its y axis along negative model x, because here the text follows the frame
// instead of facing the screen.
TEST_F(QdFontTextTest, InFrameTextLiesInTheFramesPlaneAndDrawsInModelSpace) {
  AnnotationView view;
  // The caller's frame: turned a quarter about z, then moved.
  const CTransform frame =
      CTransform::Translation({10, 0, 0}) * CTransform::Rotation(CPoint3d(), CVector3d(0, 0, 1), M_PI / 2);
  view.PushTransform(frame, true);
  // Drops the entry for the caller's own push, so that the log below holds just what the placement
  // did.
  view.log.clear();
  const QdFontTextFontPtr font = QdFontTextMakeFont(10);
  CVector3d X, Y;
  ASSERT_TRUE(font->PlaceScreenText(&view, CPoint3d(5, 0, 0), u"a", 0, 0, false, nullptr, false, 40, 20, X, Y));
  EXPECT_EQ(view.log, (std::vector<std::string>{"push apply", "push apply"}));
  EXPECT_EQ(view.stack.Depth(), 3u);
  const CTransform& placement = view.GetTransform();
  QdFontTextExpectPoint(placement.TransformPoint(CPoint3d()), CPoint3d(10, 5, 0));
  QdFontTextExpectPoint(placement.TransformPoint(CPoint3d(40, 0, 0)), CPoint3d(10, 45, 0));   // along the frame's x
  QdFontTextExpectPoint(placement.TransformPoint(CPoint3d(0, 20, 0)), CPoint3d(-10, 5, 0));   // along the frame's y
  // The two pops that a caller owes after a placement; after them the caller's frame must be on
  // top again, unchanged.
  view.PopTransform(true);
  view.PopTransform(true);
  EXPECT_TRUE(view.GetTransform().IsEqual(frame));
}

// FlipForReadability decides from the camera which axes to reverse. Seen from behind, text along x
// runs to the left and is mirrored, and reversing x alone cures both. Upside down it needs both
// axes, which is a half turn. Text running down the screen is turned so that it runs up, while
// text already running up is left as it is.
TEST_F(QdFontTextTest, ReadableTextNeverReadsMirroredOrUpsideDown) {
  struct Case {
    const char* what;
    CPoint3d eye;
    CUnitVector3d up;
    double sx, sy;
  };
  const Case cases[] = {
      {"from above", {0, 0, 100}, {0, 1, 0}, 1, 1},
      {"from behind the plane", {0, 0, -100}, {0, 1, 0}, -1, 1},  // mirrored, then right to left
      {"right to left", {0, 0, 100}, {0, -1, 0}, -1, -1},
      {"running down the screen", {0, 0, 100}, {-1, 0, 0}, -1, -1},
      {"running up the screen", {0, 0, 100}, {1, 0, 0}, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AnnotationView view;
    view.definition.SetCameraLookAt(c.eye, CPoint3d(), c.up);
    // Both factors are passed by reference and must hold a value before the call; starting from 1,
    // they come back as plain signs.
    double sx = 1.0, sy = 1.0;
    CQdFont::FlipForReadability(&view, CPoint3d(), sx, sy);
    EXPECT_EQ(sx, c.sx);
    EXPECT_EQ(sy, c.sy);
  }
  // Placed: the turned text still starts at the anchor but runs the other way.
  AnnotationView view;
  view.definition.SetCameraLookAt(CPoint3d(0, 0, 100), CPoint3d(), CUnitVector3d(0, -1, 0));
  const QdFontTextFontPtr font = QdFontTextMakeFont(10);
  CVector3d X, Y;
  ASSERT_TRUE(font->PlaceScreenText(&view, CPoint3d(), u"a", 0, 0, false, nullptr, true, 40, 20, X, Y));
  // Both axes are reversed about the anchor, so the corner at (40, 20) lands at (-40, -20).
  QdFontTextExpectPoint(view.GetTransform().TransformPoint(CPoint3d(40, 20, 0)), CPoint3d(-40, -20, 0));
  // Screen-facing text is never turned: seen from behind, it runs along the camera's x.
  view.stack = CTransformStack();
  view.definition.SetCameraLookAt(CPoint3d(0, 0, -100), CPoint3d(), CUnitVector3d(0, 1, 0));
  // Readability is requested here too, but has no effect: from behind, the camera's x axis is the
  // model's negative x, and the corner lies at (-40, 20) because the text faces the screen.
  ASSERT_TRUE(font->PlaceScreenText(&view, CPoint3d(), u"a", 0, 0, true, nullptr, true, 40, 20, X, Y));
  QdFontTextExpectPoint(view.GetTransform().TransformPoint(CPoint3d(40, 20, 0)), CPoint3d(-40, 20, 0));
}

// ClipTextToPlane moves the origin toward the eye until the whole rectangle is in front of the
// plane. Which side is in front depends on the eye and not on the normal, so a plane and its
// reverse give the same result. If the line from a corner never meets the plane, the answer is
// false and the origin stays as it was.
TEST_F(QdFontTextTest, ScreenTextComesInFrontOfThePlaneButNoNearerThanTheLimit) {
  // Makes (0, r, r) a unit normal, so that the distances in the plane equations are true lengths.
  const double r = std::sqrt(0.5);
  struct Case {
    const char* what;
    bool perspective;
    double farPlane;
    CPoint3d origin;
    CPlane3d plane;
    bool placed;
    CPoint3d moved;
  };
  // The far corner (40, 20, 0) is sqrt(1600 + 400 + 10000) from the eye at (0, 0, 100). The plane
  // z = 5 cuts off 5 of the 100 units of depth, so the corner travels 5 hundredths of that line,
  // about 5.48.
  const double slant = 5.0 * std::sqrt(12000.0) / 100.0;
  // In the slanted rows the lower corners, at y = 0, must rise from z = -30 to 0, while the upper
  // ones, at y = 20, need only reach -20. The larger move, 30, counts for the whole text, so that
  // it keeps its shape.
  const Case cases[] = {
      {"parallel plane ahead", false, 210, {0, 0, 0}, CPlane3d(0, 0, 1, -5), true, {0, 0, 5}},
      {"its reverse", false, 210, {0, 0, 0}, CPlane3d(0, 0, -1, 5), true, {0, 0, 5}},
      // The lower corners run deepest into the slanted plane y + z = 0.
      {"slanted", false, 210, {0, 0, -30}, CPlane3d(0, r, r, 0), true, {0, 0, 0}},
      // Near 10, far 10010: never nearer to the eye than 110, at z = -10.
      {"slanted, held back", false, 10010, {0, 0, -30}, CPlane3d(0, r, r, 0), true, {0, 0, -10}},
      {"already in front", false, 210, {0, 0, 0}, CPlane3d(0, 0, 1, 5), true, {0, 0, 0}},
      {"along the line of sight", false, 210, {0, 0, 0}, CPlane3d(1, 0, 0, -100), false, {0, 0, 0}},
      // The far corner's line runs to the eye; the origin moves as far toward it.
      {"perspective", true, 210, {0, 0, 0}, CPlane3d(0, 0, 1, -5), true, {0, 0, slant}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AnnotationView view;
    view.definition.SetPerspective(c.perspective);
    view.definition.SetNearFar(10.0, c.farPlane, true);
    // A copy, because the call changes the origin it is given.
    CPoint3d origin = c.origin;
    EXPECT_EQ(CQdFont::ClipTextToPlane(&view, c.plane, {40, 0, 0}, {0, 20, 0}, origin), c.placed);
    QdFontTextExpectPoint(origin, c.moved);
  }

  // Placed through a frame, with the plane given in the frame.
  AnnotationView view;
  view.PushTransform(CTransform::Translation({0, 0, -30}), true);
  view.log.clear();
  const QdFontTextFontPtr font = QdFontTextMakeFont(10);
  CVector3d X, Y;
  // In the frame this is y + z = 30. The frame lies 30 lower in z, so in model space it becomes y
  // + z = 0, the slanted plane of the table, and the text must again end at z = 0.
  const CPlane3d inFrame(0, r, r, -30 * r);
  ASSERT_TRUE(font->PlaceScreenText(&view, CPoint3d(), u"a", 0, 0, true, &inFrame, false, 40, 20, X, Y));
  QdFontTextExpectPoint(view.GetTransform().TransformPoint(CPoint3d()), CPoint3d(0, 0, 0));
  QdFontTextExpectPoint(view.GetTransform().TransformPoint(CPoint3d(40, 20, 0)), CPoint3d(40, 20, 0));
  EXPECT_EQ(view.stack.Depth(), 3u);
  // Takes off the two transforms of the placement, so that the next call starts from the caller's
  // frame alone.
  view.PopTransform(true);
  view.PopTransform(true);

  // A plane the corner's line never meets: nothing stays pushed.
  view.log.clear();
  const CPlane3d sideways(1, 0, 0, -100);
  EXPECT_FALSE(font->PlaceScreenText(&view, CPoint3d(), u"a", 0, 0, true, &sideways, false, 40, 20, X, Y));
  // The first transform is pushed before the plane is tried, so the failure has to pop it; a
  // caller that gets false must not pop anything itself.
  EXPECT_EQ(view.log, (std::vector<std::string>{"push apply", "pop apply"}));
  // What remains is the frame this test pushed.
  EXPECT_EQ(view.stack.Depth(), 1u);
}

// The order in the log is the contract: both transforms first, then the colour, then the depth
// offset around the drawing, and everything pushed is popped in reverse.
TEST_F(QdFontTextTest, DrawingPlacesFramesAndTextAndRestoresTheState) {
  AnnotationView view;
  view.drawColor = CColor(255, 0, 0, 255);
  const QdFontTextFontPtr font = QdFontTextMakeFont(10);
  const CColor blue(0, 0, 255, 255);
  // The last argument is the text cache. Without one the call makes its own and frees the texture
  // before it returns.
  font->DrawScreenText(&view, CPoint3d(3, 4, 0), u"Ab", 0, 0, &blue, true, true, true, nullptr, false, nullptr);

  EXPECT_EQ(view.log, (std::vector<std::string>{"push apply", "push apply", "colour " + std::to_string(blue.GetPacked()),
                                                "offset 1 -2.500000 -2.500000", "offset pop", "pop apply",
                                                "pop apply"}));
  EXPECT_EQ(view.stack.Depth(), 0u);
  // Unlike the transforms and the offset, the colour is not put back: the view's red is gone after
  // the call.
  EXPECT_EQ(view.drawColor, blue);
  auto& helper = view.helper;
  const std::vector<std::string> names = helper.Names();
  ASSERT_GE(names.size(), 7u);
  // The frame first: a line loop around the text's rectangle.
  const auto begins = helper.Named("Begin");
  ASSERT_FALSE(begins.empty());
  // 2 is OpenGL's value for a line loop, which closes the frame from the fourth corner back to the
  // first.
  EXPECT_EQ(begins[0].args[0], 2.0);
  const auto vertices = helper.Named("Vertex");
  ASSERT_GE(vertices.size(), 4u);
  // The frame is drawn before the text, so the first four vertices are its corners, running
  // counter-clockwise from the lower left. They are in the placed frame and therefore start at
  // zero although the anchor is at (3, 4, 0).
  const CPoint3d corner[4] = {{vertices[0].args[0], vertices[0].args[1], vertices[0].args[2]},
                              {vertices[1].args[0], vertices[1].args[1], vertices[1].args[2]},
                              {vertices[2].args[0], vertices[2].args[1], vertices[2].args[2]},
                              {vertices[3].args[0], vertices[3].args[1], vertices[3].args[2]}};
  QdFontTextExpectPoint(corner[0], CPoint3d());
  EXPECT_GT(corner[1].x, 0.0);
  EXPECT_EQ(corner[1].y, 0.0);
  EXPECT_GT(corner[3].y, 0.0);
  EXPECT_EQ(corner[3].x, 0.0);
  QdFontTextExpectPoint(corner[2], CPoint3d(corner[1].x, corner[3].y, 0));
  // The text drawn with texture replace, which is then put back; the
  // temporary cache's texture goes with it.
  const auto replaces = helper.Named("SetTextureReplaceMode");
  ASSERT_EQ(replaces.size(), 2u);
  EXPECT_EQ(replaces[0].args[0], 1.0);
  EXPECT_EQ(replaces[1].args[0], 0.0);
  ASSERT_EQ(helper.textures.size(), 1u);
  EXPECT_EQ(helper.deleted.size(), 1u);
  // The texture may go only after the quad that uses it has been drawn.
  EXPECT_EQ(helper.Names().back(), "DeleteTexture");
}

// A null pointer makes no colour call at all. A colour of zero does reach the view and is logged
// once, but the view goes on drawing in red.
TEST_F(QdFontTextTest, AGivenColourOfZeroOrNoneKeepsTheViewsColour) {
  const CColor red(255, 0, 0, 255);
  const CColor zero;
  const QdFontTextFontPtr font = QdFontTextMakeFont(10);
  for (const CColor* colour : {static_cast<const CColor*>(nullptr), &zero}) {
    AnnotationView view;
    view.drawColor = red;
    font->DrawText(&view, CPoint3d(), u"Ab", 0, 0, false, colour, false, true);
    EXPECT_EQ(view.drawColor, red);
    EXPECT_EQ(view.Count("colour"), colour != nullptr ? 1 : 0);
    EXPECT_EQ(view.Count("offset 1"), 1);
    EXPECT_TRUE(view.helper.Named("Begin").size() >= 1u);  // the texture's quad, no frame
  }
}

// A cache passed in belongs to the caller. The first frame creates the texture, the second finds
// the text and size unchanged and draws from it, and neither call deletes it.
TEST_F(QdFontTextTest, AGivenCacheIsKeptAndReusedAcrossFrames) {
  AnnotationView view;
  const QdFontTextFontPtr font = QdFontTextMakeFont(10);
  CGLTextImageCache cache;
  for (int frame = 0; frame < 2; ++frame)
    font->DrawScreenText(&view, CPoint3d(), u"Ab", 4, 0, nullptr, false, true, true, nullptr, false, &cache);
  EXPECT_EQ(view.helper.textures.size(), 1u);
  EXPECT_TRUE(view.helper.deleted.empty());
  EXPECT_GT(cache.GetWidth(), 0);
  // The caller must release the texture itself, and needs the helper that created it to do so.
  cache.Release(&view.helper);

  // Prepared for another anchor without drawing: a new image, nothing pushed.
  view.log.clear();
  view.helper.Clear();
  const QdFontTextFontPtr larger = QdFontTextMakeFont(20);
  larger->PrepareTextCache(u"Ab", 0, static_cast<IDesignView*>(&view), CPoint3d(), &cache);
  // 20 points are 26.67 pixels, rounded to 27. The key holds the pixel height, so the larger font
  // cannot be served with the image of the smaller one.
  EXPECT_EQ(cache.GetKey().height, 27);
  EXPECT_TRUE(view.log.empty());
  EXPECT_TRUE(view.helper.Named("Begin").empty());
  // Preparing creates the texture ahead of time, so that a later draw with the same text and size
  // can use it.
  EXPECT_EQ(view.helper.Named("CreateTexture").size(), 1u);
  cache.Release(&view.helper);
}

// The two cases end at different stages. A font without a size can still be placed, with an empty
// rectangle, so both transforms come and go; behind the eye the placement itself is refused after
// its first push.
TEST_F(QdFontTextTest, TextWithoutHeightDrawsNothingVisible) {
  // A default font: no image, an empty rectangle placed and popped again.
  AnnotationView view;
  const QdFontTextFontPtr sizeless(new CQdFont);
  sizeless->DrawScreenText(&view, CPoint3d(), u"Ab", 0, 0, nullptr, false, true, true, nullptr, false, nullptr);
  EXPECT_TRUE(view.helper.textures.empty());
  EXPECT_EQ(view.Count("push"), 2);
  EXPECT_EQ(view.Count("pop"), 2);

  // A world size behind the eye: no image and no placement.
  AnnotationView perspective;
  perspective.definition.SetPerspective(true);
  const QdFontTextFontPtr world = QdFontTextMakeFont(10, true, 2.0);
  // The eye is at z = 100, so the anchor at 150 lies behind it. A frame is asked for as well, and
  // it must not be drawn either.
  world->DrawScreenText(&perspective, CPoint3d(0, 0, 150), u"Ab", 0, 0, nullptr, true, true, true, nullptr, false,
                        nullptr);
  EXPECT_TRUE(perspective.helper.textures.empty());
  EXPECT_TRUE(perspective.helper.Named("Begin").empty());
  EXPECT_EQ(perspective.log, (std::vector<std::string>{"push apply", "pop apply"}));
}

// GetTextBounds places the measured size around the anchor by the same codes as a placement and
// converts pixels to model units. On this view one pixel is one unit, so the centred box reaches
// half the width and half the height to each side.
TEST_F(QdFontTextTest, BoundsOfScreenTextAtTheAnchor) {
  AnnotationView view;  // one model unit a pixel, x and y as the model's
  const QdFontTextFontPtr font = QdFontTextMakeFont(10);
  const auto box = font->MeasureText(&view, u"Ab", CPoint3d());
  // The measured box starts at 0, so its maximum is the width itself.
  const double width = box.xmax;
  const double height = box.ymax;
  ASSERT_GT(width, 0.0);

  const auto centred = font->GetTextBounds(&view, u"Ab", CPoint3d(10, 10, 0), CQdFont::kCentre);
  EXPECT_DOUBLE_EQ(centred.xmin, 10 - width / 2);
  EXPECT_DOUBLE_EQ(centred.xmax, 10 + width / 2);
  EXPECT_DOUBLE_EQ(centred.ymin, 10 - height / 2);
  EXPECT_DOUBLE_EQ(centred.ymax, 10 + height / 2);
  EXPECT_EQ(centred.zmin, 0.0);
  EXPECT_EQ(centred.zmax, 0.0);

  // Twice the pixel length doubles the box.
  view.scales.values[0] = 2.0;
  const QdFontTextFontPtr scaled = QdFontTextMakeFont(10);
  const auto wide = scaled->MeasureText(&view, u"Ab", CPoint3d());
  const auto upperRight = scaled->GetTextBounds(&view, u"Ab", CPoint3d(), CQdFont::kUpperRight);
  // MeasureText answers in pixels and the bounds are in model units, 2 to the pixel at this scale.
  // The anchor is the upper right corner, so the box extends into the negative and ends at 0.
  EXPECT_DOUBLE_EQ(upperRight.xmin, -2 * wide.xmax);
  EXPECT_DOUBLE_EQ(upperRight.ymin, -2 * wide.ymax);
  EXPECT_DOUBLE_EQ(upperRight.xmax, 0.0);

  // No height: a box of the anchor alone.
  const QdFontTextFontPtr sizeless(new CQdFont);
  // The inverted box that MeasureText gives for a font without height must not get through; the
  // result is a valid box of no size at (1, 2, 3).
  const auto point = sizeless->GetTextBounds(&view, u"Ab", CPoint3d(1, 2, 3), CQdFont::kCentre);
  EXPECT_EQ(point.xmin, 1.0);
  EXPECT_EQ(point.xmax, 1.0);
  EXPECT_EQ(point.zmax, 3.0);
}

// PickText places the text, takes the four corners of the rectangle out of the placed frame, pops
// its transforms and passes the corners to the pick helper, whose answer it returns. With popExtra
// it pops one more transform, the one its caller had pushed.
TEST_F(QdFontTextTest, PickingHandsTheRectangleToTheQuadPickAndBalancesTheStack) {
  const QdFontTextFontPtr font = QdFontTextMakeFont(10);
  mirova::utils::IntRect rect;
  ASSERT_TRUE(TextRenderer::MeasureText(u"Ab", 0, font->GetDescription(13), rect));
  const CVector3d diagonal(rect.right - rect.left, rect.bottom - rect.top, 0);
  // Stands for the object being picked; just its address is compared.
  CEntity entity;
  for (bool popExtra : {false, true}) {
    SCOPED_TRACE(popExtra);
    AnnotationView view;
    RecordingPickHelper picker(view);
    picker.answer = 7;
    view.PushTransform(CTransform::Translation({0, 0, 10}), true);  // the caller's own frame
    EXPECT_EQ(font->PickText(&picker, &entity, CPoint3d(1, 2, 0), u"Ab", 0, 0, true, false, popExtra), 7);
    EXPECT_EQ(picker.picked, &entity);
    // One push is the caller's, two are those of the placement.
    EXPECT_EQ(view.Count("push"), 3);
    EXPECT_EQ(view.Count("pop"), popExtra ? 3 : 2);
    EXPECT_EQ(view.stack.Depth(), popExtra ? 0u : 1u);
    // In the frame the caller is left in.
    ASSERT_EQ(picker.quad.size(), 4u);
    // The corners refer to the frame that is on top after the call. If the caller's frame stays,
    // the anchor is (1, 2, 0) in it; if it is popped, the shift by 10 has to be in the points
    // themselves.
    const CPoint3d anchor = popExtra ? CPoint3d(1, 2, 10) : CPoint3d(1, 2, 0);
    QdFontTextExpectPoint(picker.quad[0], anchor);
    QdFontTextExpectPoint(picker.quad[1], anchor + CVector3d(diagonal.x, 0, 0));
    QdFontTextExpectPoint(picker.quad[2], anchor + diagonal);
    QdFontTextExpectPoint(picker.quad[3], anchor + CVector3d(0, diagonal.y, 0));
  }

  // Not placed (behind the eye): the extra frame is still popped, and 0.
  AnnotationView view;
  view.definition.SetPerspective(true);
  RecordingPickHelper picker(view);
  view.PushTransform(CTransform(), true);
  // The failed placement pops its own push and PickText pops the caller's, two in all. The extra
  // pop must happen on this path as well, or the stack would be left one too deep after a miss.
  EXPECT_EQ(font->PickText(&picker, &entity, CPoint3d(0, 0, 150), u"Ab", 0, 0, true, false, true), 0);
  EXPECT_EQ(picker.picked, nullptr);
  EXPECT_EQ(view.stack.Depth(), 0u);
  EXPECT_EQ(view.Count("pop"), 2);
}

}  // namespace
