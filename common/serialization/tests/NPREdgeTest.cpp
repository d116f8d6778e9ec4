/*
 * Tests the stroke set of an edge style: its XML form, its textures, its preview and its setters.
 * A stroke is held in memory as an alpha image and is stored as a grey one, so the tests look at
 * the first byte and the alpha byte to see which form an image is in. Small fakes stand in for the
 * binary store and the drawing helper; they hand out ids and texture names counting from 1, which
 * shows the order of the calls.
 */
#include "common/serialization/xml/npr_edge.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/serialization/dib.h"
#include "common/serialization/xml/tinyxml_input.h"
#include "common/serialization/xml/tinyxml_output.h"
#include "common/utils/gl/drawing_helper.h"
#include "common/utils/image/image_format.h"
#include "common/utils/image/image_rep.h"
#include "testsupport/RecordingDrawingHelper.h"

namespace mirova {
namespace {

using utils::mirova_ustring;

const std::string kNPREdgeNs = "http://vellomar.mirova.com/schemas/vellomar/1.0/npr";

// A 1 x 1 white stroke pixel with the given alpha.
CDib* Stroke(uint8_t alpha) {
  const uint8_t rgba[] = {255, 255, 255, alpha};
  imageutils::ImageRep image;
  EXPECT_TRUE(image.CreateFromRGBAPixels(1, 1, rgba));
  auto* dib = new CDib;
  EXPECT_TRUE(dib->SetImage(&image, imageutils::kFormatPng, 4));
  return dib;
}

// In the stored grey form this byte carries the stroke; in the alpha form it is 255 for the white
// strokes used here.
uint8_t FirstByte(CDib* dib) { return dib->GetImageRep()->GetPixels()[0]; }
uint8_t Alpha(CDib* dib) { return dib->GetImageRep()->GetPixels()[3]; }

// Wraps the body in a doc element and enters it, since the edge reads its attributes and children
// from the element that is current.
std::unique_ptr<tinyxml_input> NPREdgeParse(const std::string& body, const std::string& attributes) {
  const std::string text = "<doc xmlns:n='" + kNPREdgeNs + "' " + attributes + ">" + body + "</doc>";
  std::unique_ptr<tinyxml_input> input(CreateXmlInputFromText(text.c_str()));
  EXPECT_TRUE(input->BeginElement(u"doc"));
  return input;
}

const std::string kOneLength = "<n:lengths><n:length>100</n:length></n:lengths>";

TEST(NPREdgeTest, ReadsCurrentAndLegacyAttributesAndRefusesBadCounts) {
  struct Case {
    const char* attributes;
    std::string body;
    bool result;
    double dropout;
    double fade;
    int32_t numProtos;
  };
  // The expected values hold after failed reads too. 2200 pixels make a dropout length of 1.0, so
  // minLength 22 gives 0.01, which is also the default. When both are present, dropoutLength wins
  // over minLength. A refused value leaves the field as it was: numProtos -3 leaves 0 and
  // dropoutLength 2 leaves 0.01. With minLength 0 the dropout length does become 0, but the read
  // fails and the fade factor stays at 1.5.
  const Case cases[] = {
      {"minLength='22' fadeLength='33' width='4' numProtos='1'", kOneLength, true, 0.01, 1.5, 1},
      {"dropoutLength='0.5' fadeFactor='2' minLength='1' width='4' numProtos='3'", kOneLength, true, 0.5, 2, 3},
      {"width='4' numProtos='2'", kOneLength, true, 0.01, 1.5, 2},
      {"numProtos='2'", kOneLength, false, 0.01, 1.5, 2},                      // no width
      {"width='4'", kOneLength, false, 0.01, 1.5, 0},                          // no numProtos
      {"width='4' numProtos='2'", "<n:lengths/>", false, 0.01, 1.5, 2},         // no length
      {"width='4' numProtos='0'", kOneLength, false, 0.01, 1.5, 0},            // nothing to index
      {"width='4' numProtos='-3'", kOneLength, false, 0.01, 1.5, 0},
      {"dropoutLength='2' width='4' numProtos='1'", kOneLength, false, 0.01, 1.5, 1},
      {"minLength='0' fadeLength='33' width='4' numProtos='1'", kOneLength, false, 0, 1.5, 1},
      {"fadeFactor='0.5' width='4' numProtos='1'", kOneLength, false, 0.01, 1.5, 1},
  };
  for (const auto& c : cases) {
    NPREdge edge;
    auto input = NPREdgeParse(c.body, c.attributes);
    EXPECT_EQ(edge.Read(*input), c.result) << c.attributes;
    EXPECT_DOUBLE_EQ(edge.GetDropoutLength(), c.dropout) << c.attributes;
    EXPECT_DOUBLE_EQ(edge.GetFadeFactor(), c.fade) << c.attributes;
    EXPECT_EQ(edge.GetNumProtos(), c.numProtos) << c.attributes;
  }
  NPREdge edge;
  auto input = NPREdgeParse("<n:lengths><n:length>100</n:length><n:length>250</n:length></n:lengths>",
                     "width='7' useHalo='0' haloLength='3' numProtos='1'");
  EXPECT_TRUE(edge.Read(*input));
  EXPECT_EQ(edge.GetLengths(), (std::vector<int32_t>{100, 250}));
  EXPECT_EQ(edge.GetWidth(), 7);
  EXPECT_FALSE(edge.GetUseHalo());
  EXPECT_EQ(edge.GetHaloLength(), 3);
}

// Records what the edge asks to store; stores everything.
class RecordingBinaryWriter : public IXMLOutputBinaryWriter {
 public:
  bool WriteBinary(const mirova_ustring& hint, CDib* image, uint32_t& id, mirova_ustring& path) override {
    hints.push_back(hint.ToUtf8());
    // Taken at the moment of the call, because the edge turns the image back to alpha afterwards.
    greyWhenStored.push_back(FirstByte(image));
    // The size after the push, so the first image gets id 1.
    id = static_cast<uint32_t>(hints.size());
    path = hint;
    return true;
  }
  std::vector<std::string> hints;
  std::vector<int> greyWhenStored;
};

TEST(NPREdgeTest, WritesStrokesPrototypeByPrototypeAsGreyImages) {
  NPREdge edge;
  edge.SetNumProtos(2);
  edge.SetLengths({100, 200});
  // Images are ordered by length and then by prototype: index = length index * 2 + prototype.
  // Indexes 0 and 1 belong to length 100, 2 and 3 to length 200.
  edge.SetImages({Stroke(10), Stroke(20), Stroke(30), Stroke(40), Stroke(50)});  // the fifth is never used
  RecordingBinaryWriter store;
  std::ostringstream stream;
  std::unique_ptr<tinyxml_output> output(CreateXmlOutputToStream(&stream, u"doc", u"", u""));
  output->SetBinaryWriter(&store);
  EXPECT_TRUE(edge.Write(*output));
  EXPECT_TRUE(output->Commit());
  EXPECT_EQ(store.hints, (std::vector<std::string>{"Stroke_0_100.png", "Stroke_1_100.png", "Stroke_0_200.png",
                                                   "Stroke_1_200.png"}));
  // The stored grey is 255 minus alpha: 10 becomes 245 and 40 becomes 215.
  EXPECT_EQ(store.greyWhenStored, (std::vector<int>{245, 235, 225, 215}));
  // In memory the strokes are alpha again.
  EXPECT_EQ(Alpha(edge.GetImage(0)), 10);
  EXPECT_EQ(FirstByte(edge.GetImage(0)), 255);
  const std::string text = stream.str();
  const size_t dropout = text.find("dropoutLength=");
  const size_t protos = text.find("numProtos=");
  EXPECT_TRUE(dropout != std::string::npos && protos != std::string::npos && dropout < protos) << text;

  // Read back with a reader that hands out the stored images.
  class Reader : public IXMLInputBinaryReader {
   public:
    CDib* ReadBinary(uint32_t id, const mirova_ustring&) override {
      CDib* dib = Stroke(0);
      dib->ConvertAlphaToMask();  // as in the file: opaque grey
      ids.push_back(id);
      return dib;
    }
    std::vector<uint32_t> ids;
  } reader;
  std::unique_ptr<tinyxml_input> input(CreateXmlInputFromText(text.c_str()));
  input->SetBinaryReader(&reader);
  ASSERT_TRUE(input->BeginElement(u"doc"));
  NPREdge read;
  EXPECT_TRUE(read.Read(*input));
  // Equality does not look at the images: here one edge has five with different alphas and the
  // other has four with alpha 0.
  EXPECT_TRUE(read == edge);
  EXPECT_EQ(reader.ids, (std::vector<uint32_t>{1, 2, 3, 4}));
  ASSERT_EQ(read.GetImages().size(), 4u);
  // The reader handed out opaque grey, so alpha 0 here shows that the edge converted the image
  // back while reading.
  EXPECT_EQ(Alpha(read.GetImage(3)), 0);

  // Without a binary store no image can be read: the read fails.
  std::unique_ptr<tinyxml_input> bare(CreateXmlInputFromText(text.c_str()));
  ASSERT_TRUE(bare->BeginElement(u"doc"));
  NPREdge partial;
  EXPECT_FALSE(partial.Read(*bare));
  // The failed read keeps what it had parsed before it came to the images.
  EXPECT_EQ(partial.GetLengths().size(), 2u);
}

// Names textures 1, 2, 3 and so on, and insists on the settings strokes need: linear filtering and
// repetition, without mipmaps.
class FakeDrawingHelper : public mirova::testing::RecordingDrawingHelper {
 public:
  int32_t CreateTexture(const imageutils::ImageRep* pixels, bool mipmaps, bool linear, bool repeat) override {
    EXPECT_NE(pixels, nullptr);
    EXPECT_FALSE(mipmaps);
    EXPECT_TRUE(linear && repeat);
    return ++created;
  }
  void DeleteTexture(int32_t name) override { deleted.push_back(name); }
  int32_t created = 0;
  std::vector<int32_t> deleted;
};

TEST(NPREdgeTest, TexturesArePickedByNearestLengthAndChecked) {
  NPREdge edge;
  edge.SetNumProtos(2);
  edge.SetLengths({100, 200, 300});
  edge.SetImages({Stroke(1), Stroke(2), Stroke(3), Stroke(4)});  // none for length 300
  EXPECT_EQ(edge.GetTextureId(150, 0), 0u);  // no textures yet
  FakeDrawingHelper helper;
  edge.CreateTextures(helper);
  edge.CreateTextures(helper);  // only once
  // Three lengths with two prototypes would need six textures, but one is made for each image
  // present.
  EXPECT_EQ(helper.created, 4);
  struct Case {
    double length;
    uint32_t index;
    uint32_t texture;
  };
  // The texture name is one more than the image index. Length 151.5 is nearest to 200, length
  // index 1, so prototype 0 gives image 2 and texture 3. Lengths outside the range go to the
  // nearest end; at 300 there are no images, so the answer is 0.
  const Case cases[] = {
      {150, 5, 2},  // tie between 100 and 200: the first; prototype 5 mod 2 = 1
      {151.5, 0, 3},
      {-1e300, 4, 1},
      {290, 1, 0},  // length 300 has no bitmaps
      {1e6, 0, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(edge.GetTextureId(c.length, c.index), c.texture) << c.length;

  FakeDrawingHelper current;
  // Given null, the edge releases its textures through the current drawing helper, so one is
  // installed for the call. The previous one is put back at once, as this one is a local object.
  gl::IDrawingHelper* previous = gl::SetDrawingHelper(&current);
  edge.ReleaseTextures(nullptr);
  gl::SetDrawingHelper(previous);
  EXPECT_EQ(current.deleted, (std::vector<int32_t>{1, 2, 3, 4}));
  EXPECT_FALSE(edge.HasTextures());
  EXPECT_EQ(edge.GetTextureId(150, 5), 0u);
}

TEST(NPREdgeTest, PreviewSettersEqualityAndItemBufferDefaults) {
  NPREdge edge;
  EXPECT_EQ(edge.GetPreviewImage(), nullptr);
  edge.SetNumProtos(1);
  edge.SetLengths({128, 384});
  edge.SetImages({Stroke(100), Stroke(200)});
  CDib* preview = edge.GetPreviewImage();
  ASSERT_NE(preview, nullptr);
  // Alpha 100 gives 255 - 100 = 155, so the preview is in the grey form.
  EXPECT_EQ(FirstByte(preview), 155);  // length 128: both are 128 from 256, the first wins
  // The preview is kept: a second call returns the same object.
  EXPECT_EQ(edge.GetPreviewImage(), preview);

  NPREdge copy(edge);
  EXPECT_TRUE(copy == edge);
  // A copy has images of its own with the same pixels, so neither edge depends on the other's.
  EXPECT_NE(copy.GetImage(0), edge.GetImage(0));
  EXPECT_EQ(Alpha(copy.GetImage(1)), 200);
  // Dropout lengths are compared with a tolerance: 0.0105 still equals the default 0.01, while
  // 0.02 does not.
  EXPECT_TRUE(copy.SetDropoutLength(0.0105));
  EXPECT_TRUE(copy == edge);
  EXPECT_TRUE(copy.SetDropoutLength(0.02));
  EXPECT_FALSE(copy == edge);

  EXPECT_TRUE(edge.SetDropoutLengthPixels(2200));
  EXPECT_EQ(edge.GetDropoutLength(), 1.0);
  // 2201 / 2200 is just above 1.0, the largest length allowed, so the call is refused and the old
  // value stays.
  EXPECT_FALSE(edge.SetDropoutLengthPixels(2201));
  EXPECT_EQ(edge.GetDropoutLength(), 1.0);
  EXPECT_FALSE(edge.SetFadeFactor(0.99));
  // The fade length is taken relative to the dropout length, here 1.0, so 3.0 gives a factor of
  // 3.0. A length of 0.5 would give a factor below 1 and is refused.
  EXPECT_TRUE(edge.SetFadeLength(3.0));
  EXPECT_EQ(edge.GetFadeFactor(), 3.0);
  EXPECT_FALSE(edge.SetFadeLength(0.5));

  EXPECT_EQ(NPREdge::GetItemBufferMaxSize(), 800);
  EXPECT_EQ(NPREdge::GetItemBufferCheckPad(), 1);
  EXPECT_EQ(NPREdge::GetItemBufferReductionTarget(), 0.5);
  EXPECT_EQ(NPREdge::GetItemBufferTestInterval(), 8);
  EXPECT_EQ(NPREdge::GetItemBufferTestIntervalSlow(), 1);
  EXPECT_FALSE(NPREdge::GetPostItemBufferNotification());
}

}  // namespace
}  // namespace mirova
