/*
 * Checks window bitmaps against small images whose pixels are known, from colour arithmetic to
 * drawing, surfaces, loading, icons and cursors. Images are filled and read back through raw rows,
 * and drawings are judged by sampling a white cairo canvas. Row order is the recurring theme: some
 * operations show the first stored row at the top and others at the bottom, so many images have
 * rows that differ. Fakes stand in for the resource module and the display, recording what the
 * code under test asks of them.
 */
#include "common/utils/image/win_bmp.h"

#include <cairo.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/utils/resource_module.h"
#include "platform/display.h"
#include "testsupport/TestSupport.h"

namespace {

using mirova::bmputils::CWinBmp;
using mirova::imageutils::ImageRep;
using mirova::utils::CColor;
using mirova::utils::IntRect;
using mirova::utils::mirova_ustring;

// The members follow the byte order of a stored pixel, since values are copied to and from image
// rows as four raw bytes. Blue comes first, so {0, 0, 255, 255} is opaque red.
struct Bgra {
  uint8_t b, g, r, a;
  bool operator==(const Bgra&) const = default;
};

// An image of the given 4-byte pixels, rows as listed.
void Fill(ImageRep& image, int32_t width, int32_t height, const std::vector<Bgra>& pixels) {
  image.Create(width, height, ImageRep::kRGBA);
  // Copies row by row through GetRow, so it does not rely on rows being adjacent in memory. The
  // vector must hold at least width × height pixels.
  for (int32_t y = 0; y < height; ++y) std::memcpy(image.GetRow(y), &pixels[static_cast<size_t>(y) * width], width * 4u);
}

Bgra PixelAt(const ImageRep& image, int32_t x, int32_t y) {
  Bgra p;
  // The step of 4 bytes fits 4-byte pixels alone; images of another type have to be read through
  // GetRow. The coordinates are not checked.
  std::memcpy(&p, image.GetRow(y) + x * 4, 4);
  return p;
}

// A white cairo canvas that the drawing operations paint into.
struct Canvas {
  cairo_surface_t* surface;
  cairo_t* cr;
  Canvas(int width, int height) {
    surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cr = cairo_create(surface);
    // Starting from white makes any pixel that a drawing leaves alone recognisable.
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
  }
  ~Canvas() {
    // The context goes first because it draws on the surface; each object gives back its own
    // reference.
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
  }
  // Red, green, blue of a pixel.
  uint32_t Rgb(int x, int y) {
    // Cairo may hold back drawing, so it must be flushed before the pixel memory is read directly.
    cairo_surface_flush(surface);
    uint32_t packed;
    std::memcpy(&packed, cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface) + x * 4, 4);
    // ARGB32 keeps alpha in the top byte of a native 32-bit word; masking it off leaves 0xRRGGBB.
    return packed & 0xFFFFFF;
  }
};

// In the packed form that Canvas::Rgb returns, red in the high byte.
constexpr uint32_t kRed = 0xFF0000, kBlue = 0x0000FF, kWhite = 0xFFFFFF;

TEST(WinBmpDisabledTest, GreysAgainstTheBackground) {
  const CColor background(10, 20, 30, 40);
  struct Case {
    Bgra before;
    Bgra after;
  };
  // The grey is half the luminance plus 128, so the result stays in the light half: 128 gives 64 +
  // 128 = 192, and red gives 27 + 128 = 155. In the last row 128 × 128/255 + 10 × 127/255 is about
  // 69.2, cut to 69; all three channels move towards the background's red, and the result is
  // opaque.
  const Case cases[] = {
      {{255, 255, 255, 255}, {255, 255, 255, 255}},  // L 255, 255 × 0.5 + 128 truncated
      {{0, 0, 0, 255}, {128, 128, 128, 255}},
      {{128, 128, 128, 255}, {192, 192, 192, 255}},
      {{0, 0, 255, 255}, {155, 155, 155, 255}},  // pure red: L = 54
      {{1, 2, 3, 0}, {30, 20, 10, 40}},           // transparent: the background, alpha included
      // Half transparent black: grey 128 moved about halfway towards the background's red 10.
      {{0, 0, 0, 128}, {69, 69, 69, 255}},
  };
  for (const Case& c : cases) {
    CWinBmp image;
    Fill(image, 1, 1, {c.before});
    image.MakeDisabled(background);
    EXPECT_EQ(PixelAt(image, 0, 0), c.after) << int(c.before.r) << "," << int(c.before.a);
  }

  CWinBmp untouched;
  Fill(untouched, 1, 1, {{0, 0, 255, 255}});
  // A default-constructed colour as background leaves the image as it is, so red stays red.
  untouched.MakeDisabled(CColor());
  EXPECT_EQ(PixelAt(untouched, 0, 0), (Bgra{0, 0, 255, 255}));

  // Three-byte pixels are opaque; padded rows are walked row by row.
  CWinBmp rgb;
  rgb.Create(3, 2, ImageRep::kRGB);
  // Three pixels of three bytes make 9 bytes of content per row; whatever padding follows is
  // neither set nor checked.
  for (int32_t y = 0; y < 2; ++y) std::memset(rgb.GetRow(y), 0, 9);
  rgb.MakeDisabled(background);
  for (int32_t y = 0; y < 2; ++y)
    for (int32_t i = 0; i < 9; ++i) EXPECT_EQ(rgb.GetRow(y)[i], 128) << y << "," << i;
}

TEST(WinBmpGeometryTest, FitsImagesAndScalesHotspots) {
  struct FitCase {
    int32_t width, height;
    bool keepAspect;
    IntRect expected;
  };
  // For 100 × 50 in a 200 × 200 square the smaller scale is 200 / 100 = 2, giving 200 × 100, and
  // the spare 100 rows are split evenly into 50 above and 50 below. Without the aspect the whole
  // rectangle is used.
  const FitCase fits[] = {
      {100, 50, true, {0, 50, 200, 150}},
      {50, 100, true, {50, 0, 150, 200}},
      {100, 100, true, {0, 0, 200, 200}},
      {100, 50, false, {0, 0, 200, 200}},
  };
  for (const FitCase& c : fits) {
    const IntRect r = mirova::bmputils::FitImageRect({0, 0, 200, 200}, c.width, c.height, c.keepAspect);
    // Comparing the edges as vectors makes a failure print all four at once.
    EXPECT_EQ((std::vector<int32_t>{r.left, r.top, r.right, r.bottom}),
              (std::vector<int32_t>{c.expected.left, c.expected.top, c.expected.right, c.expected.bottom}));
  }

  struct HotspotCase {
    int32_t size, thirtySeconds, pixels;
  };
  // The position is size × thirtySeconds / 32 in whole pixels, rounded down: 33 × 16 / 32 = 16.5
  // gives 16, and 24 × 31 / 32 = 23.25 gives 23.
  const HotspotCase hotspots[] = {{32, 16, 16}, {48, 16, 24}, {33, 16, 16}, {32, 0, 0}, {24, 31, 23}};
  for (const HotspotCase& c : hotspots)
    EXPECT_EQ(mirova::bmputils::HotspotPixels(c.size, c.thirtySeconds), c.pixels) << c.size << "," << c.thirtySeconds;
}

TEST(WinBmpIconTest, MaskedIconPlanes) {
  CWinBmp image;
  // Opaque red, transparent, half-transparent black.
  Fill(image, 3, 1, {{0, 0, 255, 255}, {9, 9, 9, 0}, {0, 0, 0, 128}});
  const uint32_t background = 0x204060;
  std::vector<uint32_t> colors, mask;

  mirova::bmputils::BuildMaskedIconPlanes(image, false, background, colors, mask);
  // These colours have red in the lowest byte, so the background 0x204060 is red 0x60, green 0x40,
  // blue 0x20. Half-transparent black keeps 127/255 of it: 0x60 is 96, and 96 × 127/255 = 47.8 is
  // cut to 47, or 0x2F.
  EXPECT_EQ(colors, (std::vector<uint32_t>{0x0000FF, background, 0x0F1F2F}));
  // The mask has no levels between: a pixel is masked out when its alpha is 0, and the
  // half-transparent one counts as solid because it is already blended.
  EXPECT_EQ(mask, (std::vector<uint32_t>{0, 0xFFFFFF, 0}));

  mirova::bmputils::BuildMaskedIconPlanes(image, true, background, colors, mask);
  // The flag changes the fully transparent pixel alone, from the background to 0; blending still
  // uses the background. The vectors still hold the first call's result, so the function must
  // replace their contents and not append.
  EXPECT_EQ(colors, (std::vector<uint32_t>{0x0000FF, 0, 0x0F1F2F}));
  EXPECT_EQ(mask, (std::vector<uint32_t>{0, 0xFFFFFF, 0}));

  // The icon itself: mask white becomes transparent, the hotspot rides along.
  GdkPixbuf* icon = image.CreateMaskedIcon(false, background, 2, 0);
  ASSERT_NE(icon, nullptr);
  const uint8_t* p = gdk_pixbuf_get_pixels(icon);
  EXPECT_EQ((std::vector<int>{p[0], p[1], p[2], p[3]}), (std::vector<int>{255, 0, 0, 255}));
  // The masked pixel keeps the background colour under an alpha of 0, now in RGBA order.
  EXPECT_EQ((std::vector<int>{p[4], p[5], p[6], p[7]}), (std::vector<int>{0x60, 0x40, 0x20, 0}));
  // The hotspot travels as a text option on the pixbuf, which is why it is compared as a string.
  EXPECT_STREQ(gdk_pixbuf_get_option(icon, "x_hot"), "2");
  // The caller owns the returned icon and must release it.
  g_object_unref(icon);

  CWinBmp empty;
  // An image that was never created has no pixels to convert, and each of these makers answers
  // with null.
  EXPECT_EQ(empty.CreateMaskedIcon(false, background, 0, 0), nullptr);
  EXPECT_EQ(empty.CreateDIBSection(), nullptr);
  EXPECT_EQ(empty.CreateCursor(0, 0), nullptr);
}

TEST(WinBmpDrawTest, RowOrderOfTheDrawingOperations) {
  CWinBmp image;
  Fill(image, 1, 2, {{0, 0, 255, 255}, {255, 0, 0, 255}});  // stored: red, then blue
  {
    // DrawToDC shows the rows bottom row first, at the image's own size.
    Canvas canvas(4, 4);
    ASSERT_TRUE(image.DrawToDC(canvas.cr, {1, 1, 3, 3}, false));
    EXPECT_EQ(canvas.Rgb(1, 1), kBlue);
    EXPECT_EQ(canvas.Rgb(1, 2), kRed);
    // The 1 × 2 image fills just one column of the 2 × 2 rectangle when it is not stretched, so
    // the second column stays white.
    EXPECT_EQ(canvas.Rgb(2, 1), kWhite);
  }
  {
    // Stretched into the rectangle.
    Canvas canvas(4, 4);
    ASSERT_TRUE(image.DrawToDC(canvas.cr, {0, 0, 4, 4}, true));
    EXPECT_EQ(canvas.Rgb(3, 0), kBlue);
    EXPECT_EQ(canvas.Rgb(3, 3), kRed);
  }
  {
    // Draw shows them top row first.
    Canvas canvas(2, 4);
    // The image is scaled from 1 × 2 to 2 × 4, so each stored row covers two canvas rows.
    ASSERT_TRUE(image.Draw(canvas.cr, {0, 0, 2, 4}, mirova::bmputils::kSourceCopy));
    EXPECT_EQ(canvas.Rgb(0, 0), kRed);
    EXPECT_EQ(canvas.Rgb(1, 3), kBlue);
    EXPECT_FALSE(image.Draw(canvas.cr, {0, 0, 0, 4}, mirova::bmputils::kSourceCopy));  // nothing drawn
    EXPECT_FALSE(image.Draw(canvas.cr, {0, 0, 2, 4}, 0x12345678));
    // A cairo context that has met an error stays in that state and ignores later drawing, so a
    // refused call must not have put it there.
    EXPECT_EQ(cairo_status(canvas.cr), CAIRO_STATUS_SUCCESS);
  }
  CWinBmp invalid;
  Canvas canvas(2, 2);
  // A drawing call on an image without pixels reports failure instead of counting as an empty
  // success.
  EXPECT_FALSE(invalid.DrawToDC(canvas.cr, {0, 0, 2, 2}, true));
  EXPECT_FALSE(invalid.DrawFitted(canvas.cr, {0, 0, 2, 2}, true));
}

TEST(WinBmpDrawTest, DrawFittedKeepsTheAspect) {
  CWinBmp image;
  Fill(image, 100, 50, std::vector<Bgra>(5000, Bgra{0, 0, 255, 255}));
  Canvas canvas(200, 200);
  ASSERT_TRUE(image.DrawFitted(canvas.cr, {0, 0, 200, 200}, true));
  // 200 × 100, 50 pixels below the top.
  EXPECT_EQ(canvas.Rgb(100, 49), kWhite);
  // The samples lie on both sides of each edge: rows 50 and 149 are the first and last inside, 49
  // and 150 the nearest outside.
  EXPECT_EQ(canvas.Rgb(0, 50), kRed);
  EXPECT_EQ(canvas.Rgb(199, 149), kRed);
  EXPECT_EQ(canvas.Rgb(100, 150), kWhite);
}

TEST(WinBmpDrawTest, RemapIsPermanentInDrawAndLeavesFittedDrawsAlone) {
  const std::vector<Bgra> pixels = {{0, 0, 255, 255}, {0, 255, 0, 255}};
  CWinBmp image;
  Fill(image, 2, 1, pixels);
  // The first colour is the one to replace, the second its replacement, and the third is given to
  // every other pixel: red becomes black and green becomes white.
  image.SetColorRemap(CColor(255, 0, 0, 255), CColor(0, 0, 0, 255), CColor(255, 255, 255, 255));

  // A fitted draw shows the remap on its copy only, and shows it every time.
  for (int i = 0; i < 2; ++i) {
    Canvas canvas(2, 1);
    ASSERT_TRUE(image.DrawFitted(canvas.cr, {0, 0, 2, 1}, false));
    EXPECT_EQ(canvas.Rgb(0, 0), 0u);
    EXPECT_EQ(canvas.Rgb(1, 0), kWhite);
    // The stored pixel is still red, which is what lets the second pass find it and give the same
    // picture.
    EXPECT_EQ(PixelAt(image, 0, 0), pixels[0]);
  }

  Canvas canvas(2, 1);
  ASSERT_TRUE(image.Draw(canvas.cr, {0, 0, 2, 1}, mirova::bmputils::kSourceCopy));
  // Unlike a fitted draw, Draw writes the remapped colours into the stored pixels and uses up the
  // request.
  EXPECT_EQ(PixelAt(image, 0, 0), (Bgra{0, 0, 0, 255}));
  EXPECT_EQ(PixelAt(image, 1, 0), (Bgra{255, 255, 255, 255}));
  // Nothing is pending any more: black stays black rather than turning white.
  ASSERT_TRUE(image.Draw(canvas.cr, {0, 0, 2, 1}, mirova::bmputils::kSourceCopy));
  EXPECT_EQ(PixelAt(image, 0, 0), (Bgra{0, 0, 0, 255}));
}

TEST(WinBmpDrawTest, FadeAndAdjustmentChangeOnlyTheDrawing) {
  CWinBmp image;
  Fill(image, 4, 4, std::vector<Bgra>(16, Bgra{0, 0, 0, 255}));
  // The fade depends on position, so an evenly black image shows where it acts.
  image.SetFade(1.0);
  Canvas canvas(4, 4);
  ASSERT_TRUE(image.DrawFitted(canvas.cr, {0, 0, 4, 4}, false));
  // Faded fully: the stored lower right turns white (shown at the top right,
  // rows bottom row first); the left column stays.
  EXPECT_EQ(canvas.Rgb(3, 0), kWhite);
  EXPECT_EQ(canvas.Rgb(0, 0), 0u);
  EXPECT_EQ(canvas.Rgb(3, 3), 0u);
  // This is the stored pixel shown as white at the top right: the fade was applied to a copy.
  EXPECT_EQ(PixelAt(image, 3, 3), (Bgra{0, 0, 0, 255}));

  // A hue set to 120 degrees turns red green.
  CWinBmp red;
  Fill(red, 1, 1, {{0, 0, 255, 255}});
  red.SetColorAdjustment(120, 0, 0, false);
  Canvas adjusted(1, 1);
  ASSERT_TRUE(red.DrawFitted(adjusted.cr, {0, 0, 1, 1}, true));
  EXPECT_EQ(adjusted.Rgb(0, 0), 0x00FF00u);
  // The adjustment likewise leaves the stored red alone.
  EXPECT_EQ(PixelAt(red, 0, 0), (Bgra{0, 0, 255, 255}));
}

TEST(WinBmpSurfaceTest, SurfacesRoundTripThroughTheImage) {
  CWinBmp image;
  Fill(image, 2, 2, {{10, 20, 30, 255}, {200, 100, 50, 128}, {0, 0, 0, 0}, {255, 255, 255, 255}});
  cairo_surface_t* surface = image.CreateDIBSection();
  ASSERT_NE(surface, nullptr);
  EXPECT_EQ(cairo_image_surface_get_format(surface), CAIRO_FORMAT_ARGB32);

  ImageRep back;
  ASSERT_TRUE(back.LoadFromBitmap(surface));
  // The surface belongs to the caller and is released before the pixels are checked, so the loaded
  // image must have its own copy.
  cairo_surface_destroy(surface);
  ASSERT_EQ(back.GetPixelType(), ImageRep::kRGBA);
  // Rows come back bottom row first; straight alpha within rounding.
  EXPECT_EQ(PixelAt(back, 0, 1), (Bgra{10, 20, 30, 255}));
  // Cairo stores colour multiplied by alpha in 8 bits, which loses precision: 200 × 128/255 is
  // about 100, and 100 × 255/128 gives 199.2. Hence the tolerance of 1 on colours, while alpha
  // itself comes back exactly.
  const Bgra half = PixelAt(back, 1, 1);
  EXPECT_NEAR(half.b, 200, 1);
  EXPECT_NEAR(half.g, 100, 1);
  EXPECT_NEAR(half.r, 50, 1);
  EXPECT_EQ(half.a, 128);
  EXPECT_EQ(PixelAt(back, 0, 0), (Bgra{0, 0, 0, 0}));

  // A null bitmap changes nothing; one that is not an image empties the image.
  EXPECT_TRUE(back.LoadFromBitmap(nullptr));
  // A recording surface stores drawing commands and has no pixel memory to read from.
  cairo_surface_t* recording = cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, nullptr);
  EXPECT_FALSE(back.LoadFromBitmap(recording));
  EXPECT_FALSE(back.IsValid());
  cairo_surface_destroy(recording);
}

TEST(WinBmpSurfaceTest, BitmapHandlesDropAnAlphaThatIsAllZero) {
  struct Case {
    const char* name;
    std::vector<Bgra> pixels;
    int32_t pixelType;
  };
  // An alpha channel of nothing but zeros is taken as absent and the image becomes three-byte; a
  // single alpha of 1 is enough to keep it.
  const Case cases[] = {
      {"all zero", {{0, 0, 0, 0}, {0, 0, 0, 0}}, ImageRep::kRGB},
      {"one byte set", {{0, 0, 0, 0}, {9, 9, 9, 1}}, ImageRep::kRGBA},
  };
  for (const Case& c : cases) {
    CWinBmp image;
    Fill(image, 2, 1, c.pixels);
    cairo_surface_t* surface = image.CreateDIBSection();
    ASSERT_NE(surface, nullptr);
    ImageRep back;
    EXPECT_TRUE(back.FromBitmapHandle(surface)) << c.name;
    cairo_surface_destroy(surface);
    EXPECT_EQ(back.GetPixelType(), c.pixelType) << c.name;
  }
  ImageRep empty;
  // Null is a failure here, whereas LoadFromBitmap accepts it and reports success.
  EXPECT_FALSE(empty.FromBitmapHandle(nullptr));
}

TEST(WinBmpSurfaceTest, CopiesAsWindowBitmapsAreRGBA) {
  ImageRep grey;
  grey.Create(3, 2, ImageRep::kGrey);
  ASSERT_TRUE(grey.IsValid());
  // The copy is handed over to the caller, so the smart pointer has to delete it.
  std::unique_ptr<CWinBmp> copy(ImageRep::CopyAsWinBmp(grey));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->GetPixelType(), ImageRep::kRGBA);
  EXPECT_EQ(copy->GetWidth(), 3);
  // An invalid source gives null and not an empty bitmap.
  EXPECT_EQ(ImageRep::CopyAsWinBmp(ImageRep()), nullptr);
}

// Resources of one type, by name.
class FakeResources : public mirova::utils::IResourceModule {
 public:
  // Keyed by name alone; the requested type is recorded but does not affect the lookup.
  std::map<std::string, std::string> entries;
  // Mutable because the lookup is const yet has to note each request.
  mutable std::vector<std::string> asked;
  bool FindResource(const mirova_ustring& name, const mirova_ustring& type,
                    std::vector<uint8_t>& bytes) const override {
    // Noted before the search, so failed requests are recorded too.
    asked.push_back(type.ToUtf8() + "/" + name.ToUtf8());
    auto found = entries.find(name.ToUtf8());
    if (found == entries.end()) return false;
    bytes.assign(found->second.begin(), found->second.end());
    return true;
  }
};

// Two rows made by Pillow: red, green above blue, half-transparent white.
std::string PngFromPillow() {
  const auto hex = mirova::testing::RunPython(R"(
import io
from PIL import Image
image = Image.new("RGBA", (2, 2))
image.putdata([(255, 0, 0, 255), (0, 255, 0, 255), (0, 0, 255, 255), (255, 255, 255, 128)])
out = io.BytesIO()
image.save(out, "PNG")
print(out.getvalue().hex())
)");
  // Without a result from Python the text is empty, which the caller must check before using it.
  if (!hex) return {};
  std::string bytes;
  // Takes two digits at a time, so "89" becomes the byte 0x89, and stops at the first character
  // that is not a digit, such as the newline print adds.
  for (size_t i = 0; i + 1 < hex->size() && std::isxdigit(static_cast<unsigned char>((*hex)[i])); i += 2)
    bytes.push_back(static_cast<char>(std::stoi(hex->substr(i, 2), nullptr, 16)));
  return bytes;
}

TEST(WinBmpLoadTest, ResourcesLoadBottomRowFirstAndFilesTopRowFirst) {
  const std::string png = PngFromPillow();
  ASSERT_FALSE(png.empty());
  FakeResources resources;
  resources.entries["#101"] = png;

  CWinBmp fromResource;
  // A numeric identifier is looked up under its text form, so 101 asks for "#101".
  ASSERT_TRUE(fromResource.LoadFromResource(101, u"PNG", &resources));
  EXPECT_EQ(resources.asked.back(), "PNG/#101");
  EXPECT_EQ(fromResource.GetBitsPerPixel(), 32);
  EXPECT_EQ(PixelAt(fromResource, 0, 0), (Bgra{255, 0, 0, 255}));  // blue: the bottom row
  EXPECT_EQ(PixelAt(fromResource, 0, 1), (Bgra{0, 0, 255, 255}));  // red

  mirova::testing::TempDir dir;
  const auto path = dir.path() / "two.png";
  ASSERT_TRUE(mirova::testing::WriteFile(path, png));
  CWinBmp fromFile;
  ASSERT_TRUE(fromFile.LoadFromFile(mirova_ustring(path.string())));
  // The same bytes as above now have red in row 0, so the row order depends on how the image was
  // loaded and not on its content.
  EXPECT_EQ(PixelAt(fromFile, 0, 0), (Bgra{0, 0, 255, 255}));
  EXPECT_EQ(PixelAt(fromFile, 1, 1), (Bgra{255, 255, 255, 128}));

  // Failures leave an empty image and null handles.
  CWinBmp missing;
  EXPECT_FALSE(missing.LoadFromResource(7, u"PNG", &resources));
  EXPECT_FALSE(missing.IsValid());
  // The entry for 101 exists, so this failure comes from the null module alone.
  EXPECT_FALSE(missing.LoadFromResource(101, u"PNG", nullptr));
  // Found but not decodable: the load must fail at a later step than a missing name does.
  resources.entries["#8"] = "not an image";
  EXPECT_FALSE(missing.LoadFromResource(8, u"PNG", &resources));
  EXPECT_EQ(mirova::bmputils::LoadIconFromResource(7, u"PNG", 0, &resources), nullptr);
  EXPECT_EQ(mirova::bmputils::LoadIconFromFile(u"/nonexistent/icon.png", false), nullptr);
  EXPECT_EQ(mirova::bmputils::LoadCursorFromFile(u"/nonexistent/cursor.png", 16, 16), nullptr);

  // Icons show the rows top row first, over the colour where transparent.
  GdkPixbuf* icon = mirova::bmputils::LoadIconFromResource(101, u"PNG", 0x000000, &resources);
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(gdk_pixbuf_get_pixels(icon)[0], 255);  // red at the top left
  g_object_unref(icon);
  GdkPixbuf* disabled = mirova::bmputils::LoadScaledIconFromResource(101, u"PNG", &resources, 4, 4, false);
  ASSERT_NE(disabled, nullptr);
  EXPECT_EQ(gdk_pixbuf_get_width(disabled), 4);
  const uint8_t* p = gdk_pixbuf_get_pixels(disabled);
  // The top left of the source is pure red, so three equal channels show that the icon was greyed
  // on its way.
  EXPECT_TRUE(p[0] == p[1] && p[1] == p[2]);  // grey
  g_object_unref(disabled);
}

// Keeps what the cursor maker hands the window system.
class CursorRecorder final : public mirova::platform::DisplayBackend {
 public:
  int ScreenDpi() override { return 96; }
  int WindowDpi(void*) override { return 96; }
  void* MonitorAtPoint(int, int) override { return nullptr; }
  int MonitorCount() override { return 1; }
  void VirtualScreenSize(int&, int&) override {}
  void PrimaryMonitorSize(int&, int&) override {}
  bool WindowBackgroundColor(uint32_t&) override { return false; }
  bool WindowTextColor(uint32_t&) override { return false; }
  // Reads the first pixel during the call, since the recorder takes no reference to the pixbuf and
  // cannot count on it afterwards.
  void* CursorFromPixbuf(void* pixbuf, int x, int y) override {
    auto* image = static_cast<GdkPixbuf*>(pixbuf);
    const uint8_t* p = gdk_pixbuf_get_pixels(image);
    firstPixel = {p[0], p[1], p[2], p[3]};
    hotspots.emplace_back(x, y);
    // Any non-null handle would do; its own address lets the test recognise that the result was
    // passed through.
    return this;
  }
  std::vector<int> firstPixel;
  std::vector<std::pair<int, int>> hotspots;
};

TEST(WinBmpCursorTest, CursorsShowTheBottomRowFirstWithTheHotspotInside) {
  CWinBmp image;
  std::vector<Bgra> pixels(32 * 32, Bgra{0, 0, 0, 255});
  // Placed in the last stored row so that it comes first only if the rows are turned over. Its
  // four bytes all differ, so a swapped channel or a multiplied alpha would show.
  pixels[31 * 32] = Bgra{0x30, 0x20, 0x10, 0x80};  // first pixel of the last row, BGRA
  Fill(image, 32, 32, pixels);
  // This needs no display to be registered, so it depends on other tests clearing theirs.
  EXPECT_EQ(image.CreateCursor(0, 0), nullptr);  // no display yet

  CursorRecorder display;
  mirova::platform::SetDisplayBackend(&display);
  for (int32_t hotspot : {0, 16, 32}) EXPECT_EQ(image.CreateCursor(hotspot, hotspot), static_cast<void*>(&display));
  // The recorder is a local object, so it must be unregistered before it goes out of scope and
  // leaves a dangling pointer behind.
  mirova::platform::SetDisplayBackend(nullptr);
  EXPECT_EQ(display.firstPixel, (std::vector<int>{0x10, 0x20, 0x30, 0x80}));  // RGBA, straight alpha
  // 32/32 names the far edge, which the window system wants inside the image.
  EXPECT_EQ(display.hotspots, (std::vector<std::pair<int, int>>{{0, 0}, {16, 16}, {31, 31}}));
}

}  // namespace
