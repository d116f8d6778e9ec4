/*
 * Exercises loading a screen effect from disk: the XML form with version, parameters and sources,
 * the plain form where the whole file is one shader, and the refusals with their exact messages.
 * The fixture holds a scratch folder, one effect and one error string, and LoadFile writes a text
 * into that folder before loading it, so relative file names in the text resolve beside it.
 * Several tests load the same effect again and again, which also shows that a load clears what the
 * one before it left. A separate observer counts the notices that a load posts through the
 * notification center.
 */
#include "model/core/screen_effect.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "common/utils/image/image_rep.h"
#include "common/utils/notification_center.h"
#include "testsupport/TestSupport.h"

namespace {

using mirova::utils::mirova_ustring;

mirova_ustring ScreenEffectTestPath(const std::filesystem::path& path) { return mirova_ustring(path.string()); }

// Counts the loaded notices and keeps the last payload.
class ScreenEffectTestObserver : public mirova::IObserver {
 public:
  // The notification center is shared by the whole process and outlives this object. The
  // destructor takes the observer out again, or later loads would notify an object that is gone.
  ScreenEffectTestObserver() { CNotificationCenter::GetInstance().AddObserver(kScreenEffectLoadedNotice, this); }
  ~ScreenEffectTestObserver() override { CNotificationCenter::GetInstance().RemoveObserver(this); }
  void OnNotification(const char*, void* payload) override {
    ++count;
    last = payload;
  }
  int count = 0;
  void* last = nullptr;
};

class ScreenEffectTest : public ::testing::Test {
 protected:
  // Loads `text` from a file of that name in the scratch folder.
  bool LoadFile(const std::string& name, const std::string& text) {
    // The extension in `name` decides how the text is read: an .sfx file is parsed as XML, while a
    // .glsl file is taken whole as a shader. A failed write is reported but does not stop the load
    // that follows.
    EXPECT_TRUE(mirova::testing::WriteFile(dir / name, text));
    return effect.Load(ScreenEffectTestPath(dir / name), error);
  }

  mirova::testing::TempDir dir;
  ScreenEffect effect;
  mirova_ustring error;
};

TEST_F(ScreenEffectTest, EveryFailureGivesItsMessageAndLeavesTheEffectReset) {
  struct Case {
    const char* text;
    const char* message;
  };
  // The part after the dot of a version is a whole number, so 0.10 means ten and is refused. A bad
  // minor number is reported by itself ("10", "3"), whereas a bad major number brings the whole
  // string ("1.0"). An unknown element such as `other` ends the walk, so the source behind it is
  // not reached and counts as missing. A colour reports the first of red, green and blue that is
  // absent.
  const Case cases[] = {
      {"<other/>", "Missing effect node."},
      {"not xml at all", "Missing effect node."},
      {"<effect version=\"0.10\"><source>x</source></effect>", "Invalid version string: 10"},
      {"<effect version=\"1.0\"><source>x</source></effect>", "Invalid version string: 1.0"},
      {"<effect version=\"0.3\"><source>x</source></effect>", "Invalid version string: 3"},
      {"<effect version=\"0.2\"/>", "Missing valid source node."},
      {"<effect><parameter name=\"a\" type=\"int\" value=\"1\"/></effect>", "Missing valid source node."},
      {"<effect><other/><source>x</source></effect>", "Missing valid source node."},
      {"<effect><parameter type=\"int\" value=\"1\"/><source>x</source></effect>", "Parameter missing name."},
      {"<effect><parameter name=\"p\" value=\"1\"/><source>x</source></effect>", "Parameter p missing type."},
      {"<effect><parameter name=\"p\" type=\"int\" value=\"z\"/><source>x</source></effect>",
       "Parameter p does not have valid int value."},
      {"<effect><parameter name=\"p\" type=\"float\"/><source>x</source></effect>",
       "Parameter p does not have valid float value."},
      {"<effect><parameter name=\"p\" type=\"color\" green=\"1\" blue=\"1\"/><source>x</source></effect>",
       "Parameter p has invalid red value."},
      {"<effect><parameter name=\"p\" type=\"color\" red=\"1\" blue=\"1\"/><source>x</source></effect>",
       "Parameter p has invalid green value."},
      {"<effect><parameter name=\"p\" type=\"color\" red=\"1\" green=\"1\"/><source>x</source></effect>",
       "Parameter p has invalid blue value."},
      {"<effect><parameter name=\"p\" type=\"image\"/><source>x</source></effect>", "Parameter p has invalid file."},
      {"<effect><parameter name=\"p\" type=\"matrix\"/><source>x</source></effect>",
       "Parameter p does not have valid type."},
      {"<effect><parameter name=\"p\" type=\"int\" value=\"1\"><hidden>maybe</hidden></parameter>"
       "<source>x</source></effect>",
       "Parameter p does not have a valid hidden flag."},
      {"<effect><source file=\"missing.glsl\"/></effect>", "Cannot locate shader source file missing.glsl"},
      {"<effect><source></source></effect>", "Source node does not have valid data."},
      {"<effect><source>x<extra/></source></effect>", "Invalid source child element extra"},
      {"<effect><source>x<input type=\"normal\"/></source></effect>", "Invalid shader input type normal"},
      {"<effect><source>x<input type=\"depth\" mipmap=\"yes\"/></source></effect>", "Invalid mipmap type value yes"},
  };
  // All cases share one effect, so each load starts from the state that the failure before it left
  // behind.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_FALSE(LoadFile("e.sfx", c.text));
    EXPECT_EQ(error.ToUtf8(), c.message);
    EXPECT_TRUE(effect.sources.empty());
    EXPECT_TRUE(effect.parameters.empty());
    EXPECT_TRUE(effect.path.empty());
    EXPECT_EQ(effect.majorVersion, 0);
    // The text with version 0.2 and no source gets past the version check and fails later. Finding
    // 1 here shows that the minor number was put back and did not stay at 2.
    EXPECT_EQ(effect.minorVersion, 1);
  }
  EXPECT_FALSE(effect.Load(ScreenEffectTestPath(dir / "absent.sfx"), error));
  EXPECT_EQ(error.ToUtf8(), "File not found.");
}

TEST_F(ScreenEffectTest, VersionsInputsAndTheWalkOrder) {
  // Covers three kinds of source: without an input, with one input, and with several inputs of
  // which the last has no type. The last two elements test where reading stops.
  ASSERT_TRUE(LoadFile("e.sfx",
                       "<effect version=\"0.2\">"
                       "<source>plain</source>"
                       "<source>deep<input type=\"depth\" mipmap=\"true\"/></source>"
                       "<source>both<input type=\"original_color\" mipmap=\"false\"/><input type=\"color\"/>"
                       "<input/></source>"
                       "<parameter name=\"late\" type=\"int\" value=\"1\"/>"
                       "<source>after a parameter</source>"
                       "</effect>"))
      << error.ToUtf8();
  EXPECT_TRUE(error.empty());
  EXPECT_EQ(effect.minorVersion, 2);
  EXPECT_EQ(effect.path, ScreenEffectTestPath(dir / "e.sfx"));
  // The walk ends at the parameter: it and the source after it are not read.
  EXPECT_TRUE(effect.parameters.empty());
  ASSERT_EQ(effect.sources.size(), 3u);
  const ScreenEffectSource& plain = effect.sources[0];
  // A source without an input element reads colour by default, hence 1, 0, 0.
  EXPECT_EQ(plain.text, "plain");
  EXPECT_EQ(std::vector<int>({plain.inputColor, plain.inputOriginalColor, plain.inputDepth}),
            std::vector<int>({1, 0, 0}));
  // Naming an input replaces the default: this source asks for depth alone, so its colour flag is
  // 0.
  const ScreenEffectSource& deep = effect.sources[1];
  EXPECT_EQ(std::vector<int>({deep.inputColor, deep.inputOriginalColor, deep.inputDepth, deep.mipmapDepth}),
            std::vector<int>({0, 0, 1, 1}));
  // Inputs add up within a source, so colour and original colour are both on. The input without a
  // type is accepted and does not turn depth on.
  const ScreenEffectSource& both = effect.sources[2];
  EXPECT_EQ(std::vector<int>({both.inputColor, both.inputOriginalColor, both.inputDepth, both.mipmapOriginalColor}),
            std::vector<int>({1, 1, 0, 0}));

  ASSERT_TRUE(LoadFile("v1.sfx", "<effect version=\"0.1\"><source>void main() {}</source></effect>"));
  EXPECT_EQ(effect.minorVersion, 1);
  // A root without a version loads as 0.1, the same pair that a failed load leaves.
  ASSERT_TRUE(LoadFile("none.sfx", "<effect><source>s</source></effect>"));
  EXPECT_EQ(effect.majorVersion, 0);
  EXPECT_EQ(effect.minorVersion, 1);
}

TEST_F(ScreenEffectTest, AnyOtherFileIsOneWholeShaderReadingColour) {
  // The text is well-formed XML with an effect root, yet it is kept as it stands. The choice
  // therefore rests on the file name and not on the content.
  ASSERT_TRUE(LoadFile("invert.glsl", "<effect>not parsed</effect>"));
  ASSERT_EQ(effect.sources.size(), 1u);
  EXPECT_EQ(effect.sources[0].text, "<effect>not parsed</effect>");
  EXPECT_EQ(effect.sources[0].inputColor, 1);
  EXPECT_EQ(effect.sources[0].inputDepth, 0);
  // A shader loaded directly has no separate source file, so its file path is empty and GetFiles
  // lists nothing. The effect's own path is not part of that list.
  EXPECT_TRUE(effect.sources[0].filePath.empty());
  EXPECT_EQ(effect.minorVersion, 1);
  EXPECT_TRUE(effect.GetFiles().empty());
}

TEST_F(ScreenEffectTest, ParametersKeepTheirValuesAndFilesResolveBesideTheEffect) {
  mirova::imageutils::ImageRep noise;
  // The size 3 by 2 lets the width check below show that this image was really decoded.
  noise.Create(3, 2, mirova::imageutils::ImageRep::kRGB);
  ASSERT_TRUE(noise.SaveToFile(ScreenEffectTestPath(dir / "noise.png")));
  ASSERT_TRUE(mirova::testing::WriteFile(dir / "shade.glsl", "vec4 ShadeFragment(vec2 f) { return vec4(1.0); }"));
  // The parameters stand before the source because the walk ends at a parameter that follows one.
  // The texts cover valid values, an invalid maximum and an unknown child, which is passed over.
  ASSERT_TRUE(LoadFile("e.sfx",
                       "<effect version=\"0.2\">"
                       "<parameter name=\"count\" type=\"int\" value=\"3\"><uiname>Count</uiname>"
                       "<description>How many</description><hidden>1</hidden><min>1</min><max>x</max>"
                       "<enum value=\"2\" uiname=\"Two\"/><unknown/></parameter>"
                       "<parameter name=\"scale\" type=\"float\" value=\"0.25\"><min>-1.5</min><max>2</max></parameter>"
                       "<parameter name=\"tint\" type=\"color\" red=\"0.5\" green=\"1\" blue=\"0\"/>"
                       "<parameter name=\"noise\" type=\"image\" file=\"noise.png\"/>"
                       "<source file=\"shade.glsl\"/>"
                       "</effect>"))
      << error.ToUtf8();
  ASSERT_EQ(effect.parameters.size(), 4u);
  // The static casts here and below check nothing at run time. They rely on the parameters keeping
  // the order of the text: int, float, color, image. Reordering the text means reordering the
  // casts.
  const auto& count = static_cast<const EffectParameterInt&>(*effect.parameters[0]);
  EXPECT_EQ(count.name, "count");
  EXPECT_EQ(count.type, EffectParameter::kInt);
  EXPECT_EQ(count.value, 3);
  EXPECT_EQ(count.uiname.ToUtf8(), "Count");
  EXPECT_EQ(count.description.ToUtf8(), "How many");
  EXPECT_TRUE(count.hidden);
  EXPECT_EQ(count.min, 1);
  EXPECT_EQ(count.max, INT32_MAX);  // an invalid text leaves the default
  ASSERT_EQ(count.enumValues.size(), 1u);
  EXPECT_EQ(count.enumValues[0].value, 2);
  EXPECT_EQ(count.enumValues[0].uiname.ToUtf8(), "Two");
  const auto& scale = static_cast<const EffectParameterFloat&>(*effect.parameters[1]);
  EXPECT_EQ(scale.value, 0.25f);
  EXPECT_EQ(scale.min, -1.5f);
  EXPECT_EQ(scale.max, 2.0f);
  // Channels are given from 0 to 1 and stored from 0 to 255: 0.5 * 255 = 127.5 becomes 128, and 1
  // becomes 255.
  const auto& tint = static_cast<const EffectParameterColor&>(*effect.parameters[2]);
  // Rounded, and opaque without an alpha.
  EXPECT_EQ(tint.value.GetRed(), 128);
  EXPECT_EQ(tint.value.GetGreen(), 255);
  EXPECT_EQ(tint.value.GetBlue(), 0);
  EXPECT_EQ(tint.value.GetAlpha(), 255);
  const auto& image = static_cast<const EffectParameterImage&>(*effect.parameters[3]);
  EXPECT_EQ(image.file, ScreenEffectTestPath(dir / "noise.png"));
  ASSERT_NE(image.image, nullptr);
  EXPECT_EQ(image.image->GetWidth(), 3);
  ASSERT_EQ(effect.sources.size(), 1u);
  EXPECT_EQ(effect.sources[0].text, "vec4 ShadeFragment(vec2 f) { return vec4(1.0); }");
  // Source files come before image files in the list, although the parameters stand first in the
  // text.
  EXPECT_EQ(effect.GetFiles(),
            std::vector<mirova_ustring>({ScreenEffectTestPath(dir / "shade.glsl"), ScreenEffectTestPath(dir / "noise.png")}));

  // The file exists but holds shader text, so it is the decoding that fails. The message names the
  // resolved path, unlike a missing shader source, which is reported as written in the effect.
  EXPECT_FALSE(LoadFile("bad.sfx", "<effect><parameter name=\"n\" type=\"image\" file=\"shade.glsl\"/>"
                                   "<source>x</source></effect>"));
  EXPECT_EQ(error, u"Unable to load image " + ScreenEffectTestPath(dir / "shade.glsl") + u".");
}

TEST(ScreenEffectPathTest, AbsolutePathsStandAndRelativeOnesJoinTheEffectFolder) {
  EXPECT_EQ(ResolveEffectPath(u"/fx/a/e.sfx", u"/other/s.glsl"), mirova_ustring(u"/other/s.glsl"));
  EXPECT_EQ(ResolveEffectPath(u"/fx/a/e.sfx", u"sub/s.glsl"), mirova_ustring(u"/fx/a/sub/s.glsl"));
  // An effect path without a folder part leaves the relative name unchanged.
  EXPECT_EQ(ResolveEffectPath(u"e.sfx", u"s.glsl"), mirova_ustring(u"s.glsl"));
}

TEST_F(ScreenEffectTest, ALoadPostsTheNoticeAtLeastTwiceWhateverItsOutcome) {
  for (const char* text : {"<effect><source>x</source></effect>", "<broken"}) {
    // Made anew for each text, so the count starts at zero. The result of the load is ignored
    // because the first text loads and the second does not, and both must post.
    ScreenEffectTestObserver observer;
    LoadFile("e.sfx", text);
    EXPECT_GE(observer.count, 2);
    EXPECT_EQ(observer.last, &effect);
  }
}

TEST_F(ScreenEffectTest, APipeOrADeviceIsRefusedWithoutWaiting) {
  // Opening a pipe for reading normally waits for a writer, and /dev/zero never comes to an end.
  // Either would hang a load that simply read the file, so both must be refused beforehand,
  // whether named by a source, by an image parameter or as the effect itself.
  const std::filesystem::path fifo = dir / "pipe.glsl";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_FALSE(LoadFile("e.sfx", "<effect><source file=\"pipe.glsl\"/></effect>"));
  EXPECT_EQ(error.ToUtf8(), "Cannot locate shader source file pipe.glsl");
  EXPECT_FALSE(LoadFile("z.sfx", "<effect><source file=\"/dev/zero\"/></effect>"));
  EXPECT_EQ(error.ToUtf8(), "Cannot locate shader source file /dev/zero");
  EXPECT_FALSE(LoadFile("i.sfx", "<effect><parameter name=\"n\" type=\"image\" file=\"pipe.glsl\"/>"
                                 "<source>x</source></effect>"));
  EXPECT_EQ(error, u"Unable to load image " + ScreenEffectTestPath(fifo) + u".");
  // Loading the pipe directly gives the same message as an absent file, although the pipe exists.
  EXPECT_FALSE(effect.Load(ScreenEffectTestPath(fifo), error));
  EXPECT_EQ(error.ToUtf8(), "File not found.");
  // A file over the limit is refused as well.
  EXPECT_FALSE(LoadFile("big.glsl", std::string(ScreenEffect::kMaxFileBytes + 1, ' ')));
  EXPECT_EQ(error.ToUtf8(), "File not found.");
}

}  // namespace
