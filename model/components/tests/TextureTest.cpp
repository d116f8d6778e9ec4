/*
 * Exercises CTexture from its setters to its stored forms. A fixture makes sample images in a
 * temporary directory; the tests load them into bitmaps, hand those to a texture and check what
 * comes out: notices to the parent, copies, render images, cropped exports, archive records, XML
 * and validity results. Python's colorsys, Pillow and xmllint give expected values that do not
 * come from the code under test. Bitmaps are reference-counted and the texture holds a reference,
 * so a test that keeps the raw pointer relies on the texture staying alive.
 */
#include "model/components/texture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <sstream>

#include "common/geometry/bounding_box3d.h"
#include "common/geometry/matrix3x3.h"
#include "common/serialization/dib.h"
#include "common/serialization/file_generation.h"
#include "common/serialization/tests/archive_test_support.h"
#include "common/serialization/tests/dib_fixtures.h"
#include "common/serialization/tests/version_scopes.h"
#include "common/serialization/version_map.h"
#include "common/serialization/xml/tinyxml_input.h"
#include "common/serialization/xml/tinyxml_output.h"
#include "common/utils/image/image_buffer.h"
#include "common/utils/image/image_format.h"
#include "common/utils/image/image_rep.h"
#include "common/utils/notification_center.h"
#include "common/utils/typed_value.h"
#include "model/components/tests/MaterialNotices.h"
#include "model/core/attribute_named.h"
#include "model/core/entity_type.h"
#include "model/core/validity_check.h"
#include "testsupport/TestSupport.h"

namespace {

using componenttest::MaterialNotices;
using mirova::geometry::CBoundingBox3d;
using mirova::geometry::CMatrix3x3;
using mirova::imageutils::ImageRep;
using mirova::mfc::CArchive;
using mirova::serialization::testing::Doubles;
using mirova::serialization::testing::Int32;
using mirova::serialization::testing::Load;
using mirova::serialization::testing::ScopedClassVersions;
using mirova::serialization::testing::ScopedGeneration;
using mirova::serialization::testing::Store;
using mirova::testing::TempDir;
using mirova::utils::CColor;
using mirova::utils::CTypedValue;
using mirova::utils::mirova_ustring;

class TextureTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(mirova::serialization::testing::MakeImageFixtures(dir_.path())); }
  mirova_ustring Path(const std::string& name) const { return mirova_ustring((dir_ / name).string()); }
  // The caller gets a raw pointer and passes it to a texture, which then holds the one reference.
  // EXPECT is used because the fatal ASSERT macros cannot stand in a function that returns a
  // value.
  CDib* NewDib(const std::string& name) const {
    auto* dib = new CDib;
    EXPECT_TRUE(dib->LoadFromFile(Path(name)));
    return dib;
  }
  // A texture that holds the only reference on its bitmap.
  std::unique_ptr<CTexture> Textured(CDib* dib) const {
    return std::make_unique<CTexture>(u"tex.png", dib, 1.0, 2.0);
  }
  TempDir dir_;
};

TEST_F(TextureTest, SettersRecordAndNotifyTheMaterial) {
  CTexture texture;
  EXPECT_EQ(texture.GetType(), 37);
  EXPECT_EQ(texture.GetAlpha(), 255);
  EXPECT_DOUBLE_EQ(texture.GetXScale(), 1.0 / 12);
  EXPECT_DOUBLE_EQ(texture.GetYScale(), 1.0 / 12);

  CEntity material;
  MaterialNotices notices;
  texture.SetXScale(2.0);  // no parent: no notice
  EXPECT_TRUE(notices.codes.empty());
  CEntity::SetParent(&texture, &material);
  texture.SetXScale(2.0);
  texture.SetYScale(3.0);
  texture.SetFileName(u"A.PNG");
  texture.SetFileName(u"a.png");  // equal ignoring case
  EXPECT_EQ(texture.GetFileName(), u"A.PNG");
  // Four setter calls since the parent was set leave one notice. The repeated 2.0 stores the value
  // already there, and a.png leaves A.PNG in place, so neither is a change.
  EXPECT_EQ(notices.codes, std::vector<int32_t>{2});
  EXPECT_EQ(notices.material, &material);

  CTexture snapshot(texture);
  texture.SetXScale(5.0);
  texture.Swap(&snapshot);
  EXPECT_DOUBLE_EQ(texture.GetXScale(), 2.0);
  EXPECT_DOUBLE_EQ(snapshot.GetXScale(), 5.0);
  EXPECT_EQ(notices.codes, (std::vector<int32_t>{2, 2, 4}));

  struct Case {
    double transparency;
    int alpha;
  };
  // Alpha is what the transparency leaves of 255, cut to a whole number: 0.5 gives 127.5 and so
  // 127. A transparency of 2.0 is held at alpha 0 instead of going negative.
  for (const Case& c : {Case{0.0, 255}, Case{0.5, 127}, Case{1.0, 0}, Case{2.0, 0}}) {
    texture.UpdateColorize(CColor(1, 2, 3, 255), true, c.transparency);
    EXPECT_EQ(texture.GetAlpha(), c.alpha) << c.transparency;
  }
  EXPECT_EQ(texture.GetColor(), CColor(1, 2, 3, 255));
  // While a colorize colour is set, GetColor returns that one. A default CColor switches it off,
  // and GetColor falls back to the average colour.
  texture.UpdateColorize(CColor(), false, 0);
  texture.SetAverageColor(CColor(9, 9, 9, 255));
  EXPECT_EQ(texture.GetColor(), CColor(9, 9, 9, 255));
}

TEST_F(TextureTest, BitmapsAreSharedCopiedAndLetGo) {
  CDib* dib = NewDib("rgba.png");
  auto texture = Textured(dib);
  EXPECT_EQ(dib->GetRefCount(), 1);
  EXPECT_EQ(texture->GetAverageColor(), dib->GetAverageColor());
  EXPECT_EQ(texture->GetWidth(), 4);

  // The undo snapshot keeps no bitmap.
  std::unique_ptr<CEntity> clone(texture->Clone());
  auto* snapshot = static_cast<CTexture*>(clone.get());
  EXPECT_EQ(snapshot->GetDib(), nullptr);
  EXPECT_EQ(snapshot->GetAverageColor(), texture->GetAverageColor());

  // A full copy gets a bitmap of its own with the same bytes.
  texture->UpdateColorize(CColor(10, 20, 30, 255), true, 0.5);
  // The two textures share no bitmap: the pointers differ, the images compare equal and the copy's
  // bitmap has a single reference of its own. The colorize settings come along too, seen in alpha
  // 127.
  CTexture copy;
  copy.CopyFrom(*texture);
  ASSERT_NE(copy.GetDib(), nullptr);
  EXPECT_NE(copy.GetDib(), dib);
  EXPECT_TRUE(copy.GetDib()->IsSameImage(dib));
  EXPECT_EQ(copy.GetDib()->GetRefCount(), 1);
  EXPECT_EQ(copy.GetAlpha(), 127);
  EXPECT_TRUE(copy.IsEqual(*texture));
  copy.SetFileName(u"other.png");
  EXPECT_FALSE(copy.IsEqual(*texture));

  // Equal names and sizes but other pixels.
  auto brighter = Textured(NewDib("rgba.png"));
  ImageRep* pixels = brighter->GetDib()->GetImageRep();
  ASSERT_NE(pixels, nullptr);
  pixels->GetPixels()[0] ^= 0xFF;
  EXPECT_FALSE(brighter->IsEqual(*texture));

  texture->SetDib(nullptr);  // the last reference: deleted (a leak otherwise)
  EXPECT_EQ(texture->GetAverageColor().GetPacked(), 0u);

  CTexture unreadable;
  // A CDib that has loaded nothing counts as unreadable, so the texture drops it.
  unreadable.SetDib(new CDib);
  unreadable.ReleaseUnreadableImage();
  EXPECT_EQ(unreadable.GetDib(), nullptr);
}

TEST_F(TextureTest, RenderImages) {
  const uint8_t grey[] = {0, 60, 120, 180, 240, 255};
  auto* greyDib = new CDib;
  ASSERT_TRUE(greyDib->CreateFromPixels(3, 2, 8, 0, grey));
  struct Case {
    const char* name;
    CDib* dib;
    bool powerOfTwo, forceAlpha;
    int32_t alpha;
    int32_t width, height;
    bool owned;
    int32_t bytesPerPixel;
  };
  // Sizes go up to the next power of two: 300 x 200 becomes 512 x 256. The strip, 3000 x 100, is
  // held to 1024 on its long side, and its height comes down with it to 32 rather than up to 128.
  // An image that already fits and needs no other alpha or pixel format is returned as it is, so
  // owned is false.
  const Case cases[] = {
      {"300x200", NewDib("wide.png"), true, false, -1, 512, 256, true, 4},
      {"3000x100", NewDib("strip.png"), true, false, -1, 1024, 32, true, 4},
      {"256x256 RGBA", NewDib("square.png"), true, false, -1, 256, 256, false, 4},
      {"RGB as it is", NewDib("wide.png"), false, false, -1, 300, 200, false, 3},
      {"RGB forced to alpha", NewDib("wide.png"), false, true, -1, 300, 200, true, 4},
      {"half alpha", NewDib("square.png"), false, false, 128, 256, 256, true, 4},
      {"grey", greyDib, false, false, -1, 3, 2, true, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto texture = Textured(c.dib);
    bool owned = false;
    ImageRep* image = texture->GetRenderImage(c.alpha, c.powerOfTwo, c.forceAlpha, owned);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(owned, c.owned);
    // When owned is false the pointer is the bitmap's own image, when it is true a separate one.
    // Just the second may be deleted below; deleting the first would pull the image out from under
    // the texture.
    EXPECT_EQ(image == c.dib->GetImageRep(), !c.owned);
    EXPECT_EQ(image->GetWidth(), c.width);
    EXPECT_EQ(image->GetHeight(), c.height);
    EXPECT_EQ(image->GetBytesPerPixel(), c.bytesPerPixel);
    if (c.alpha == 128) {
      EXPECT_EQ(image->GetPixelColor(0, 0).GetAlpha(), 128);
    }
    if (owned) delete image;
  }
  bool owned = true;
  EXPECT_EQ(CTexture().GetRenderImage(-1, true, false, owned), nullptr);
  EXPECT_FALSE(owned);
}

// The colour shift and its application, against Python's colorsys.
TEST_F(TextureTest, ColorizedRenderingMatchesColorsys) {
  // B, G, R rows of six pixels chosen to wrap the hue and clamp the lightness.
  const int pixels[6][3] = {{255, 0, 0}, {0, 128, 255}, {10, 200, 30}, {240, 240, 240}, {5, 5, 5}, {200, 100, 150}};
  // The table holds red, green, blue, while the bitmap wants blue first, so each triple is turned
  // round: {0, 128, 255} becomes 255, 128, 0.
  uint8_t bgr[18];
  for (int i = 0; i < 6; ++i)
    for (int k = 0; k < 3; ++k) bgr[i * 3 + k] = static_cast<uint8_t>(pixels[i][2 - k]);
  struct Case {
    CColor average, target;
    bool relativeHue;
  };
  // In the first row the average has hue 0 and the target hue 240, with equal lightness and
  // saturation, so the shift is 240, 0, 0. The pixel {0, 128, 255} has a hue near 209.9; plus 240
  // that is 449.9, which wraps to 89.9.
  const Case cases[] = {
      {CColor(200, 50, 50, 255), CColor(50, 50, 200, 255), true},    // hue +240 wraps
      {CColor(200, 50, 50, 255), CColor(50, 200, 50, 255), false},   // hue replaced
      {CColor(30, 30, 30, 255), CColor(255, 200, 0, 255), true},     // grey average
      {CColor(200, 50, 50, 255), CColor(128, 128, 128, 255), true},  // grey target
      {CColor(250, 240, 240, 255), CColor(40, 0, 0, 255), true},     // lightness clamps at 0.01
      {CColor(20, 0, 40, 255), CColor(255, 250, 255, 255), true},    // and at 1
  };
  // The script prints the expected shift on its first line and then red, green and blue for each
  // pixel. A grey target with a coloured average shifts saturation by -1, which the clamp turns
  // into plain grey; a grey average has no hue or saturation to subtract, so a coloured target's
  // own are used.
  const char* script = R"(import sys, colorsys
v = [int(x) for x in sys.stdin.read().split()]
avg, tgt, rel, px = v[0:3], v[3:6], v[6], [v[7 + 3 * i:10 + 3 * i] for i in range(6)]
hls = lambda c: colorsys.rgb_to_hls(*[x / 255.0 for x in c])
grey = lambda c: c[0] == c[1] == c[2]
ha, la, sa = hls(avg); ht, lt, st = hls(tgt)
h, l, s = ht * 360, lt - la, st
if grey(tgt): h, s = 0, (0 if grey(avg) else -1)
elif not grey(avg):
    s = st - sa
    if rel: h = ht * 360 - ha * 360
print('%.9f %.9f %.9f' % (h, l, s))
for c in px:
    ph, pl, ps = hls(c)
    ph = -1 if grey(c) else ph * 360  # grey pixels have hue -1 in the image layer
    nh = (ph + h if rel else h) % 360
    ns = min(max(ps + s, 0), 1); nl = min(max(pl + l, 0.01), 1)
    if ns < 0.001: out = [255 if nl >= 1 else int(nl * 255)] * 3
    else: out = [x * 255 for x in colorsys.hls_to_rgb(nh / 360, nl, ns)]
    print(' '.join('%.3f' % x for x in out))
)";
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.average.GetPacked()) + " -> " + std::to_string(c.target.GetPacked()));
    auto* dib = new CDib;
    ASSERT_TRUE(dib->CreateFromPixels(6, 1, 24, 0, bgr));
    auto texture = Textured(dib);
    // Set after the bitmap is attached, because building the texture takes the average from the
    // bitmap. The shift is measured from this colour, not from the six pixels.
    texture->SetAverageColor(c.average);
    texture->UpdateColorize(c.target, c.relativeHue, 0.0);

    std::ostringstream input;
    for (CColor color : {c.average, c.target})
      input << color.GetRed() << ' ' << color.GetGreen() << ' ' << color.GetBlue() << ' ';
    // With the pixels after it this makes 25 numbers: 3 for the average, 3 for the target, this
    // flag and 18 for the pixels, in the order in which the script slices them.
    input << (c.relativeHue ? 1 : 0);
    for (const auto& p : pixels) input << ' ' << p[0] << ' ' << p[1] << ' ' << p[2];
    const auto expected = mirova::testing::RunPython(script, input.str());
    ASSERT_TRUE(expected.has_value());
    std::istringstream lines(*expected);
    double hue = 0, lightness = 0, saturation = 0;
    // The three shift values must be taken off first; the pixel loop reads on from the same
    // stream.
    lines >> hue >> lightness >> saturation;
    double h = 0, l = 0, s = 0;
    texture->GetColorShift(h, l, s, c.target, c.relativeHue);
    EXPECT_NEAR(h, hue, 1e-6);
    EXPECT_NEAR(l, lightness, 1e-6);
    EXPECT_NEAR(s, saturation, 1e-6);

    bool owned = false;
    std::unique_ptr<ImageRep> image(texture->GetRenderImage(-1, false, false, owned));
    ASSERT_NE(image, nullptr);
    ASSERT_TRUE(owned);
    ASSERT_TRUE(image->IsRGBA());
    for (int i = 0; i < 6; ++i) {
      double r = 0, g = 0, b = 0;
      lines >> r >> g >> b;
      const CColor got = image->GetPixelColor(i, 0);
      // The script prints fractions while the image holds whole numbers from 0 to 255, so one step
      // of difference is allowed.
      EXPECT_NEAR(got.GetRed(), r, 1.0) << "pixel " << i;
      EXPECT_NEAR(got.GetGreen(), g, 1.0) << "pixel " << i;
      EXPECT_NEAR(got.GetBlue(), b, 1.0) << "pixel " << i;
      EXPECT_EQ(got.GetAlpha(), 255);
    }
  }
}

TEST_F(TextureTest, CropRecords) {
  const CMatrix3x3 quarter = CMatrix3x3::Scaling(0.25, 1.0);
  const CBoundingBox3d unit(0, 1, 0, 1, 0, 0);
  const CBoundingBox3d half(0, 0.5, 0, 0.5, 0, 0);
  const CMatrix3x3 identity;
  struct Case {
    const char* name;
    const CMatrix3x3* matrix;
    const CBoundingBox3d* box;
    double uMax, vMax;
    bool needsTransform;
  };
  // The matrix scales the box to give the part used: the unit box scaled by 0.25 in width has uMax
  // 0.25 and vMax 1. With no box both stay 1, even though the quarter matrix alone already asks
  // for a transform.
  const Case cases[] = {
      {"nothing", nullptr, nullptr, 1, 1, false},
      {"identity", &identity, nullptr, 1, 1, false},
      {"placement alone", &quarter, nullptr, 1, 1, true},
      {"quarter of the width", &quarter, &unit, 0.25, 1, true},
      {"half box", nullptr, &half, 0.5, 0.5, true},
      {"unit box", &identity, &unit, 1, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TextureCrop crop = TextureCrop::Compute(c.matrix, c.box);
    EXPECT_DOUBLE_EQ(crop.uMax, c.uMax);
    EXPECT_DOUBLE_EQ(crop.vMax, c.vMax);
    EXPECT_EQ(crop.needsTransform, c.needsTransform);
  }
}

TEST_F(TextureTest, ExportsCropAndPlace) {
  auto texture = Textured(NewDib("big.jpg"));  // 1024 x 64
  const CMatrix3x3 quarter = CMatrix3x3::Scaling(0.25, 1.0);
  const CMatrix3x3 identity;
  const CBoundingBox3d unit(0, 1, 0, 1, 0, 0);
  const CBoundingBox3d half(0, 0.5, 0, 0.5, 0, 0);
  ImageRep out;
  ASSERT_EQ(texture->RenderToImage(out, &quarter, &unit, false), 0);
  EXPECT_EQ(out.GetWidth(), 256);
  EXPECT_EQ(out.GetHeight(), 64);
  // The first quarter of the image, left to right.
  ImageRep* full = texture->GetDib()->GetImageRep();
  // The part kept is rendered at the scale of the source, so pixel (10, 5) must be nearly the same
  // in both; the margin of 8 leaves room for resampling.
  EXPECT_NEAR(out.GetPixelColor(10, 5).GetRed(), full->GetPixelColor(10, 5).GetRed(), 8);
  ASSERT_EQ(texture->RenderToImage(out, &identity, &half, false), 0);
  EXPECT_EQ(out.GetWidth(), 1024);  // the identity renders the whole image
  ASSERT_EQ(texture->RenderToImage(out, nullptr, nullptr, true), 0);
  EXPECT_EQ(out.GetWidth(), 1024);
  EXPECT_EQ(CTexture().RenderToImage(out, nullptr, nullptr, false), 2);

  struct Case {
    const char* name;
    const CMatrix3x3* matrix;
    bool powerOfTwo;
    int32_t status;
  };
  // Status 0 is a written file, 1 the answer to a .tga name, 2 the answer to a path in a folder
  // that the test does not make. Each row gets the unit box, which takes in the whole image, so
  // same.jpg has nothing to crop.
  const Case cases[] = {
      {"same.jpg", nullptr, false, 0}, {"pow.jpg", &quarter, true, 0}, {"stored.jpg", &quarter, false, 0},
      {"x.tga", nullptr, false, 1},    {"none/x.jpg", &quarter, true, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(texture->WriteTextureFile(Path(c.name), c.matrix, &unit, c.powerOfTwo), c.status);
  }
  EXPECT_EQ(CTexture().WriteTextureFile(Path("empty.jpg"), nullptr, nullptr, false), 2);
  // Nothing to change: the stored bytes themselves.
  EXPECT_EQ(mirova::testing::ReadFile(dir_ / "same.jpg"), mirova::testing::ReadFile(dir_ / "big.jpg"));

  // The JPEG quality: 35 for power-of-two exports (the image layer encodes
  // quality 35 with libjpeg's quality 50 tables), else the stored quality.
  const auto tables = mirova::testing::RunPython(
      "import sys, io\nfrom PIL import Image\nd = sys.stdin.read()\n"
      "def q(n):\n  b = io.BytesIO(); Image.new('RGB', (8, 8)).save(b, 'JPEG', quality=n); "
      "return Image.open(b).quantization\n"
      "pow, stored = Image.open(d + '/pow.jpg'), Image.open(d + '/stored.jpg')\n"
      "print(pow.size, pow.quantization == q(50), stored.quantization == q(75))\n",
      dir_.path().string());
  // A JPEG file holds quantization tables and not the quality number, so the script compares
  // tables with those of images saved at known qualities. The size 256 x 64 is the quarter crop,
  // already a power of two each way.
  EXPECT_EQ(tables.value_or(""), "(256, 64) True True\n");
}

TEST_F(TextureTest, ArchiveForms) {
  struct Case {
    int32_t generation, textureVersion, dibVersion, entityVersion;
  };
  // Each row pairs a generation for writing with class versions for reading. The stored bytes are
  // bare records, so the reader is told which versions they have, and the two must match.
  for (const Case& c : {Case{21000, 6, 3, 5}, Case{6000, 6, 3, 3}, Case{5000, 4, 2, 3}, Case{3000, 4, 2, 2}}) {
    SCOPED_TRACE(c.generation);
    auto texture = Textured(NewDib("rgb.jpg"));
    texture->SetAverageColor(CColor(1, 2, 3, 4));
    std::string bytes;
    {
      ScopedGeneration generation(c.generation);
      bytes = Store([&](CArchive& archive) { texture->Serialize(archive); });
    }
    ScopedClassVersions versions(
        {{"CTexture", c.textureVersion}, {"CDib", c.dibVersion}, {"CEntity", c.entityVersion}});
    CTexture read;
    Load(bytes, [&](CArchive& archive) { read.Serialize(archive); });
    EXPECT_DOUBLE_EQ(read.GetXScale(), 1.0);
    EXPECT_DOUBLE_EQ(read.GetYScale(), 2.0);
    EXPECT_EQ(read.GetFileName(), u"tex.png");
    EXPECT_EQ(read.GetAverageColor(), CColor(1, 2, 3, 4));
    ASSERT_NE(read.GetDib(), nullptr);
    EXPECT_EQ(read.GetDib()->GetRefCount(), 1);
    EXPECT_EQ(read.GetDib()->GetEncodedKind(), mirova::imageutils::kFormatJpeg);
    EXPECT_EQ(read.GetWidth(), 16);
  }

  // The colorize colour takes the average colour's place.
  CTexture colorized;
  colorized.SetAverageColor(CColor(1, 1, 1, 1));
  colorized.UpdateColorize(CColor(7, 8, 9, 10), false, 0);
  const std::string bytes = Store([&](CArchive& archive) { colorized.Serialize(archive); });
  // The record of this texture without a bitmap ends in the colour: red, green, blue and alpha as
  // 7, 8, 9, 10, not the average's four ones.
  EXPECT_EQ(bytes.substr(bytes.size() - 4), std::string("\x07\x08\x09\x0a"));

  // Version 3 keeps two more values, skipped; version 0 has no colour.
  const std::string name = Store([](CArchive& archive) { archive << mirova_ustring(u"t.jpg"); });
  struct Old {
    int32_t version;
    std::string record;
    uint32_t colour;
  };
  const Old olds[] = {
      {3, std::string(1, '\0') + Doubles({3, 4}) + name + Int32(0x11223344) + Int32(-1) + Int32(-1), 0x11223344},
      {0, Int32(0) + Doubles({3, 4}) + name, 0},
  };
  for (const Old& o : olds) {
    SCOPED_TRACE(o.version);
    ScopedClassVersions versions({{"CTexture", o.version}, {"CDib", 2}});
    CTexture read;
    bool atEnd = false;
    std::string record = o.record;
    // In version 0 a null object stands where the bitmap goes. The four zero bytes at the front of
    // the row hold its place and are cut off here by substr(4).
    if (o.version == 0) record = Store([](CArchive& archive) { archive.WriteObject(nullptr); }) + record.substr(4);
    // The Z behind the record shows that the read stopped in the right place. If version 3's two
    // extra values were left unread, the marker would take a byte of the first -1 instead.
    Load(record + "Z", [&](CArchive& archive) {
      read.Serialize(archive);
      uint8_t marker = 0;
      archive >> marker;
      atEnd = marker == 'Z';
    });
    EXPECT_TRUE(atEnd);
    EXPECT_DOUBLE_EQ(read.GetXScale(), 3);
    EXPECT_EQ(read.GetFileName(), u"t.jpg");
    EXPECT_EQ(read.GetAverageColor().GetPacked(), o.colour);
    EXPECT_EQ(read.GetDib(), nullptr);
  }
}

// Keeps written bitmaps by id, as a document package would.
class MemoryImages : public mirova::IXMLOutputBinaryWriter, public mirova::IXMLInputBinaryReader {
 public:
  // The map keeps the texture's own bitmap, not a copy, so the texture must outlive the reads. Ids
  // start at 1 and follow the number stored.
  bool WriteBinary(const mirova_ustring& nameHint, CDib* image, uint32_t& id, mirova_ustring& path) override {
    id = static_cast<uint32_t>(images.size() + 1);
    images[id] = image;
    path = nameHint;
    names.push_back(nameHint);
    return true;
  }
  // Hands out a new copy that the caller takes over, so the texture read back shares no bitmap
  // with the one written. An id that was not written gives null.
  CDib* ReadBinary(uint32_t id, const mirova_ustring&) override {
    auto found = images.find(id);
    if (found == images.end()) return nullptr;
    auto* copy = new CDib;
    copy->CopyFrom(*found->second);
    return copy;
  }
  std::map<uint32_t, CDib*> images;
  std::vector<mirova_ustring> names;
};

TEST_F(TextureTest, XmlRoundTrip) {
  struct Case {
    const char* fileName;
    const char* imageName;
  };
  // A name whose format cannot hold the image is stored as PNG; an unnamed
  // texture's image still gets a name of its own.
  for (const Case& c : {Case{"/pics/wood.jpg", "wood.jpg"}, Case{"/pics/wood.xyz", "wood.png"}, Case{"", "texture.png"}}) {
    SCOPED_TRACE(c.fileName);
    auto texture = Textured(NewDib("rgb.jpg"));
    texture->SetFileName(mirova_ustring(c.fileName));
    texture->SetXScale(0.1);
    texture->SetAverageColor(CColor(0xFFEEDDCCu));
    auto* info = new CAttributeNamed(u"Info");
    // The angle brackets have to be escaped on the way out and restored on the way in.
    info->SetValue(u"by", CTypedValue("<me>"));
    texture->AddAttribute(info);

    MemoryImages images;
    std::ostringstream stream;
    std::unique_ptr<mirova::tinyxml_output> output(mirova::CreateXmlOutputToStream(&stream, u"doc", u"", u""));
    output->SetBinaryWriter(&images);
    ASSERT_TRUE(output->WriteObject(texture.get()));
    ASSERT_TRUE(output->Commit());
    ASSERT_EQ(images.names.size(), 1u);
    // The folder is left out of the image's name but stays in the texture's, which is checked in
    // full after reading.
    EXPECT_EQ(images.names[0].ToUtf8(), c.imageName);

    ASSERT_TRUE(mirova::testing::WriteFile(dir_ / "t.xml", stream.str()));
    const auto checked = mirova::testing::RunPython(
        "import sys, subprocess\nf = sys.stdin.read()\n"
        "x = lambda q: subprocess.run(['xmllint', '--xpath', q, f], capture_output=True, text=True, check=True).stdout\n"
        "t = '//*[local-name()=\"texture\"]'\n"
        "print(x('string(' + t + '/@avgColor)').strip(), x('string(' + t + '/@xScale)').strip(), "
        "x('count(' + t + '/*[local-name()=\"images\"]/*[local-name()=\"image\"])').strip())\n",
        (dir_ / "t.xml").string());
    // 4293844428 is 0xFFEEDDCC in decimal, and 0.1 is written with 17 significant digits, enough
    // to read the same double back, which the exact comparison below relies on.
    EXPECT_EQ(checked.value_or(""), "4293844428 0.10000000000000001 1\n") << stream.str();

    std::unique_ptr<mirova::tinyxml_input> input(mirova::CreateXmlInputFromText(stream.str().c_str()));
    input->SetBinaryReader(&images);
    ASSERT_TRUE(input->BeginElement(u"doc"));
    mirova::IXMLSerializableObject* object = nullptr;
    ASSERT_TRUE(input->ReadObject(&object));
    // Takes the object over before the checks, so it is freed even if one of them ends the test.
    std::unique_ptr<mirova::IXMLSerializableObject> owned(object);
    auto* read = dynamic_cast<CTexture*>(object);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->GetFileName(), mirova_ustring(c.fileName));
    EXPECT_EQ(read->GetXScale(), 0.1);
    EXPECT_EQ(read->GetAverageColor(), CColor(0xFFEEDDCCu));
    ASSERT_NE(read->GetDib(), nullptr);
    EXPECT_TRUE(read->GetDib()->IsSameImage(texture->GetDib()));
    EXPECT_EQ(read->GetDib()->GetRefCount(), 1);
    auto* readInfo = static_cast<CAttributeNamed*>(read->FindAttribute(EntityType::kAttributeNamed, u"Info"));
    ASSERT_NE(readInfo, nullptr);
    EXPECT_EQ(readInfo->GetValue(u"by").GetString(), mirova_ustring(u"<me>"));
    read->RemoveAttribute(readInfo);
    texture->RemoveAttribute(info);
  }
}

// Repair names an unnamed texture after its bitmap's format and resets
// unusable repeat sizes; a bitmap in a kind the model does not keep makes
// the texture unusable.
TEST_F(TextureTest, Validity) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    const char* fileName;
    const char* image;  // null: no bitmap
    double xScale, yScale;
    // Mode 0 reports, 1 repairs and 2 is the check after loading. In these rows a result of 1
    // means that a fault was reported and left in place, 0 that the texture passed or was
    // repaired.
    int mode;
    int result;
    const char* fileNameAfter;
    std::vector<const char*> messages;
  };
  // Repair takes the ending from the bitmap's format, .jpg or .gif, and leaves it off where there
  // is no bitmap. Zero, NaN and infinity are unusable scales; mode 2 lets zeros through without a
  // message.
  const Case cases[] = {
      {"valid", "tex", "rgb.jpg", 1, 2, 0, 0, "tex", {}},
      {"name reported", "", "rgb.jpg", 1, 2, 0, 1, "", {"Texture file name for CTexture ("}},
      {"name from jpeg", "", "rgb.jpg", 1, 2, 1, 0, "Texture.jpg", {"Texture file name for", " - fixed"}},
      {"name from gif", "", "img.gif", 1, 2, 1, 0, "Texture.gif", {" - fixed"}},
      {"name without bitmap", "", nullptr, 1, 2, 1, 0, "Texture", {" - fixed"}},
      {"scales reported", "tex", nullptr, 0, nan, 0, 1, "tex", {"The X scale for", "The Y scale for"}},
      {"scales fixed", "tex", nullptr, std::numeric_limits<double>::infinity(), 0, 1, 0, "tex",
       {"The X scale for", "The Y scale for", " - fixed"}},
      {"scales after load", "tex", nullptr, 0, 0, 2, 0, "tex", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The log is shared by the rows, so it is emptied before each one; otherwise the empty-log
    // check would see an earlier row's messages.
    ValidityLog::Clear();
    CTexture texture(mirova_ustring(c.fileName), c.image ? NewDib(c.image) : nullptr,
                     c.xScale, c.yScale);
    ValidityContext context;
    EXPECT_EQ(texture.CheckValidity(c.mode, &context), c.result);
    EXPECT_EQ(texture.GetFileName(), mirova_ustring(c.fileNameAfter));
    const std::string log = ValidityLog::GetText().ToUtf8();
    if (c.messages.empty()) {
      EXPECT_EQ(log, "");
    }
    for (const char* message : c.messages) EXPECT_NE(log.find(message), std::string::npos) << log;
    if (c.mode == 1) {
      // An unusable scale becomes 1.0 and a good one is kept: infinity and 0 both end as 1.0,
      // while 1 and 2 stay.
      EXPECT_EQ(texture.GetXScale(), c.xScale == 0 || !std::isfinite(c.xScale) ? 1.0 : c.xScale);
      EXPECT_EQ(texture.GetYScale(), c.yScale == 0 || !std::isfinite(c.yScale) ? 1.0 : c.yScale);
    }
  }

  ValidityLog::Clear();
}

}  // namespace
