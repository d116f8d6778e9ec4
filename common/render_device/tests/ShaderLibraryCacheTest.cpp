/*
 * Tests a cache that reads shader descriptions from JSON files in one folder and answers requests
 * by name. A test writes files into a temporary folder, asks the cache, and checks the parsed
 * description or what reaches the device. Two recording doubles over the null device and library
 * keep the last request passed to them, which shows the sources, paths or function names chosen
 * for each device type. The shader folder has to be set before the first request, which the
 * fixture does in its constructor.
 */
#include "common/render_device/shader_library_cache.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

#include "common/render_device/null/null_objects.h"
#include "common/render_device/null/null_render_device.h"
#include "testsupport/TestSupport.h"

namespace mirova::render_device {
namespace {

using utils::mirova_ustring;

// Keeps what the cache hands the device and its libraries.
class RecordingDevice : public NullRenderDevice {
 public:
  RecordingDevice() : NullRenderDevice(1) {}
  // Counts and copies the request before the base class handles it, so a test can tell a call that
  // was never made from one with an empty record.
  std::unique_ptr<IShaderLibrary> CreateShaderLibrary(const ShaderLibraryDesc& desc) override {
    ++libraries;
    lastLibrary = desc;
    return NullRenderDevice::CreateShaderLibrary(desc);
  }
  int libraries = 0;
  ShaderLibraryDesc lastLibrary;
};

class RecordingLibrary : public NullShaderLibrary {
 public:
  std::unique_ptr<IShaderProgram> CreateProgram(const ShaderProgramDesc& desc) override {
    lastProgram = desc;
    return NullShaderLibrary::CreateProgram(desc);
  }
  // Empty until CreateProgram is called, which lets a test prove that the cache turned a request
  // down before reaching the library.
  std::optional<ShaderProgramDesc> lastProgram;
};

class ShaderLibraryCacheTest : public ::testing::Test {
 protected:
  ShaderLibraryCacheTest() { cache.SetShaderFolder(mirova_ustring(folder.path().string())); }

  // ASSERT_TRUE returns from this helper only: a failed write is reported, but the calling test
  // goes on.
  void Write(const std::string& name, const std::string& text) {
    ASSERT_TRUE(mirova::testing::WriteFile(folder / name, text));
  }
  mirova_ustring InFolder(const std::string& name) const { return mirova_ustring((folder / name).string()); }

  mirova::testing::TempDir folder;
  ShaderLibraryCache cache;
};

// One description that exercises several rules together: field names out of alphabetical order, a
// layout without visibility, flags above 8 bits, a compute name beside two graphics functions, and
// stages left out of some languages. Several tests depend on these details, so a change here can
// break more than one.
const char kFaceShader[] = R"({
  "name": "face_shader",
  "glsl": {"vertex": "face.vert", "fragment": "face.frag"},
  "hlsl": {"vertex": "face_vs.cso", "fragment": "face_ps.cso"},
  "spirv": {"vertex": "face_vs.spv"},
  "msl": {"vertex": "face_vertex", "fragment": "face_fragment", "compute": "unused"},
  "layout": [
    {"name": "frame", "usage": "Dynamic",
     "bindings": [{"size": 312, "type": "UniformBuffer", "flags": 0,
                   "fields": {"viewProj": "Mat4", "zeta": "Float", "alpha": "Vec3", "count": "IVec2"}}]},
    {"name": "style", "usage": "UniquePerDraw", "visibility": 3,
     "bindings": [{"size": 0, "type": "Sampler", "flags": 257},
                  {"size": 16, "type": "ReadOnlyTexture", "flags": 0}]}
  ]
})";

TEST_F(ShaderLibraryCacheTest, DescriptionKeepsTheFileOrder) {
  Write("face_shader.json", kFaceShader);
  const ShaderLibraryDescription* description = cache.GetDescription(u"face_shader");
  ASSERT_NE(description, nullptr);
  EXPECT_EQ(description->name, mirova_ustring(u"face_shader"));
  // Stage names are kept as written, without the folder; a stage the file leaves out is an empty
  // string, not an error.
  const auto& glsl = description->stageFiles[static_cast<size_t>(ShadingLanguage::GLSL)];
  EXPECT_EQ(glsl.vertex, mirova_ustring(u"face.vert"));
  EXPECT_EQ(glsl.fragment, mirova_ustring(u"face.frag"));
  EXPECT_TRUE(glsl.compute.empty());
  EXPECT_EQ(description->stageFiles[static_cast<size_t>(ShadingLanguage::SPIRV)].vertex,
            mirova_ustring(u"face_vs.spv"));
  EXPECT_EQ(description->stageFiles[static_cast<size_t>(ShadingLanguage::MSL)].compute, mirova_ustring(u"unused"));

  // The fields must come back as viewProj, zeta, alpha, count; a reader that sorted its keys would
  // put alpha first and fail here. The sampler's flags of 257 become 257 - 256 = 1.
  const UniformLayoutDescList expected = {
      {"frame",
       UniformUpdateRate::Dynamic,
       kUniformVisibilityAll,  // absent: every stage
       {{312,
         UniformBindingKind::UniformBuffer,
         0,
         {{"viewProj", UniformFieldType::Mat4},
          {"zeta", UniformFieldType::Float},
          {"alpha", UniformFieldType::Vec3},
          {"count", UniformFieldType::IVec2}}}}},
      {"style",
       UniformUpdateRate::UniquePerDraw,
       3,
       // "flags" is kept in 8 bits; a binding without "fields" has none.
       {{0, UniformBindingKind::Sampler, 1, {}}, {16, UniformBindingKind::ReadOnlyTexture, 0, {}}}},
  };
  EXPECT_EQ(description->layouts, expected);

  // Callers get copies of their own.
  auto layouts = cache.CreateUniformLayouts(u"face_shader");
  ASSERT_NE(layouts, nullptr);
  EXPECT_EQ(*layouts, expected);
  (*layouts)[0].name = "changed";
  // The copy was renamed above, yet the cached layout keeps its old name, so one caller's edit
  // cannot reach another.
  EXPECT_EQ(cache.GetDescription(u"face_shader")->layouts[0].name, "frame");
}

TEST_F(ShaderLibraryCacheTest, FileIsReadOnceAndAMissingOneOnEveryRequest) {
  // The null results here and for the empty file must leave no entry behind, or the lookup after
  // the last write would still answer null.
  EXPECT_EQ(cache.GetDescription(u"edge_shader"), nullptr);
  EXPECT_EQ(cache.CreateUniformLayouts(u"edge_shader"), nullptr);
  Write("edge_shader.json", "");  // empty: not cached either
  EXPECT_EQ(cache.GetDescription(u"edge_shader"), nullptr);

  // Appearing later, the file is found on the next request.
  Write("edge_shader.json", R"({"name": "edge_shader", "layout": []})");
  const ShaderLibraryDescription* first = cache.GetDescription(u"edge_shader");
  ASSERT_NE(first, nullptr);
  // Read once: the file gone, requests still answer from the cache, same object.
  std::filesystem::remove(folder / "edge_shader.json");
  // Comparing pointers shows more than equal contents would: the description was not parsed again,
  // and the address given out earlier still holds after a later request.
  EXPECT_EQ(cache.GetDescription(u"edge_shader"), first);
  EXPECT_NE(cache.CreateUniformLayouts(u"edge_shader"), nullptr);
}

// An unknown or absent enum text raises out_of_range, whereas unreadable JSON gives null and a
// message. Matching is case-sensitive: "dynamic" and "vec4" fail where "Dynamic" and "Vec4" are
// accepted.
TEST_F(ShaderLibraryCacheTest, UnknownTextsThrowAndCacheNothing) {
  struct Case {
    const char* what;
    std::string layout;
  };
  const Case cases[] = {
      {"lower-case usage", R"({"name": "a", "usage": "dynamic", "bindings": []})"},
      {"absent usage", R"({"name": "a", "bindings": []})"},
      {"unknown binding type", R"({"name": "a", "usage": "Static", "bindings": [{"size": 4, "type": "Buffer"}]})"},
      {"unknown field type",
       R"({"name": "a", "usage": "Static", "bindings": [{"size": 4, "type": "UniformBuffer", "fields": {"x": "vec4"}}]})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case needs its own cache, because the mended bad.json cached in one round would answer
    // the next request and hide its exception.
    ShaderLibraryCache fresh;
    fresh.SetShaderFolder(mirova_ustring(folder.path().string()));
    Write("bad.json", R"({"name": "bad", "layout": [)" + c.layout + "]}");
    EXPECT_THROW(fresh.GetDescription(u"bad"), std::out_of_range);
    // Nothing was cached: the mended file is read on the next request.
    Write("bad.json", R"({"name": "bad", "layout": []})");
    EXPECT_NE(fresh.GetDescription(u"bad"), nullptr);
  }
}

TEST_F(ShaderLibraryCacheTest, BrokenJsonIsSaidAndNotCached) {
  struct Case {
    std::string text;
    std::string reason;
  };
  // Offsets count from zero. In the first text the string "layout" begins at 18, right after
  // "broken" and a space; the second text is 30 characters long, so its error lies at the very
  // end. The third is valid JSON with the wrong root, and the last starts with bytes that UTF-8
  // does not allow.
  const Case cases[] = {
      {R"({"name": "broken" "layout": []})", "Missing a comma or '}' after an object member. (offset 18)"},
      {R"({"name": "broken", "layout": [)", "Invalid value. (offset 30)"},
      {R"([{"name": "broken"}])", "The root is not an object."},
      {"\xFF\xFE{}", "The file is not UTF-8 text."},
  };
  // The same cache serves every round. Had the first failure been remembered, the later reasons
  // would never be printed.
  for (const Case& c : cases) {
    Write("broken.json", c.text);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(cache.GetDescription(u"broken"), nullptr);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Shader library description \"" +
                                                            (folder / "broken.json").string() +
                                                            "\" cannot be read: " + c.reason + "\n");
  }
  // A broken description stops the request before the device is involved, so the library count
  // stays zero.
  RecordingDevice device;
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(cache.CreateShaderLibrary(&device, RenderDeviceType::OpenGL, u"broken"), nullptr);
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(device.libraries, 0);
  Write("broken.json", R"({"name": "broken", "layout": []})");
  EXPECT_NE(cache.GetDescription(u"broken"), nullptr);
}

// One device records all the requests in turn, so each block looks at its latest call. Checking
// that another language's fields are empty shows that nothing is left over from the call before.
TEST_F(ShaderLibraryCacheTest, EachDeviceTypeGetsItsLanguagesRecord) {
  Write("face_shader.json", kFaceShader);
  Write("face.vert", "void main() { gl_Position = vec4(0.0); }\n");
  Write("face.frag", "void main() {}\n");
  RecordingDevice device;

  // OpenGL: the GLSL texts, read whole; no compute stage, no compute text.
  ASSERT_NE(cache.CreateShaderLibrary(&device, RenderDeviceType::OpenGL, u"face_shader"), nullptr);
  EXPECT_EQ(device.lastLibrary.vertexSource, "void main() { gl_Position = vec4(0.0); }\n");
  EXPECT_EQ(device.lastLibrary.fragmentSource, "void main() {}\n");
  EXPECT_EQ(device.lastLibrary.computeSource, "");
  EXPECT_TRUE(device.lastLibrary.vertexBlobPath.empty());

  // DX12: the blob paths, not read here.
  ASSERT_NE(cache.CreateShaderLibrary(&device, RenderDeviceType::DX12, u"face_shader"), nullptr);
  EXPECT_EQ(device.lastLibrary.vertexBlobPath, InFolder("face_vs.cso"));
  EXPECT_EQ(device.lastLibrary.fragmentBlobPath, InFolder("face_ps.cso"));
  EXPECT_TRUE(device.lastLibrary.computeBlobPath.empty());
  EXPECT_TRUE(device.lastLibrary.vertexSource.empty());

  // Vulkan and the null device: an empty record.
  for (const RenderDeviceType type : {RenderDeviceType::Vulkan, RenderDeviceType::Null}) {
    // A marker in the old record: if the cache did not call the device, the text would survive and
    // the check below would fail.
    device.lastLibrary.vertexSource = "stale";
    ASSERT_NE(cache.CreateShaderLibrary(&device, type, u"face_shader"), nullptr);
    EXPECT_TRUE(device.lastLibrary.vertexSource.empty());
    EXPECT_TRUE(device.lastLibrary.vertexBlobPath.empty());
    EXPECT_TRUE(device.lastLibrary.libraryBytes.empty());
  }

  // Metal: the shared library file's bytes; without the file, no library and no device call.
  const int before = device.libraries;
  EXPECT_EQ(cache.CreateShaderLibrary(&device, RenderDeviceType::Metal, u"face_shader"), nullptr);
  EXPECT_EQ(device.libraries, before);
  // The length is given because the text contains a zero byte, at which a plain C string would
  // end: four letters, 0 and 1 make 6 bytes.
  Write("metal_shaders.metallib", std::string("MTLB\0\x01", 6));
  ASSERT_NE(cache.CreateShaderLibrary(&device, RenderDeviceType::Metal, u"face_shader"), nullptr);
  EXPECT_EQ(device.lastLibrary.libraryBytes, (std::vector<uint8_t>{'M', 'T', 'L', 'B', 0, 1}));

  EXPECT_EQ(cache.CreateShaderLibrary(&device, RenderDeviceType::OpenGL, u"missing"), nullptr);
}

// For DX12 a compute entry takes over: the vertex and fragment paths are dropped although the
// description names both. The Metal function names in the next test follow the opposite
// preference.
TEST_F(ShaderLibraryCacheTest, HlslComputeEntryMakesAComputeLibrary) {
  Write("cull.json", R"({"name": "cull", "hlsl": {"vertex": "v.cso", "fragment": "f.cso", "compute": "c.cso"},
                         "layout": []})");
  RecordingDevice device;
  ASSERT_NE(cache.CreateShaderLibrary(&device, RenderDeviceType::DX12, u"cull"), nullptr);
  EXPECT_EQ(device.lastLibrary.computeBlobPath, InFolder("c.cso"));
  EXPECT_TRUE(device.lastLibrary.vertexBlobPath.empty());
  EXPECT_TRUE(device.lastLibrary.fragmentBlobPath.empty());
}

// For Metal the graphics pair wins when both names are present, so face_shader ignores "unused".
// blur has a vertex name but no fragment name, so the vertex name is dropped and only blur_kernel
// is passed on. For the other device types all three names stay empty.
TEST_F(ShaderLibraryCacheTest, ProgramsNameTheirFunctionsForMetalOnly) {
  Write("face_shader.json", kFaceShader);
  Write("blur.json", R"({"name": "blur", "msl": {"vertex": "only_vertex", "compute": "blur_kernel"}, "layout": []})");
  struct Case {
    const char16_t* library;
    RenderDeviceType type;
    ShaderProgramDesc expected;
  };
  const Case cases[] = {
      {u"face_shader", RenderDeviceType::Metal, {"face_vertex", "face_fragment", ""}},
      // Without both graphics functions the compute function is given.
      {u"blur", RenderDeviceType::Metal, {"", "", "blur_kernel"}},
      {u"face_shader", RenderDeviceType::DX12, {}},
      {u"face_shader", RenderDeviceType::OpenGL, {}},
      {u"face_shader", RenderDeviceType::Null, {}},
      {u"face_shader", RenderDeviceType::Vulkan, {}},
  };
  for (const Case& c : cases) {
    // A new library for each row, so lastProgram cannot come from an earlier one.
    RecordingLibrary library;
    ASSERT_NE(cache.CreateShaderProgram(&library, c.type, c.library), nullptr);
    ASSERT_TRUE(library.lastProgram.has_value());
    EXPECT_EQ(library.lastProgram->vertexFunction, c.expected.vertexFunction);
    EXPECT_EQ(library.lastProgram->fragmentFunction, c.expected.fragmentFunction);
    EXPECT_EQ(library.lastProgram->computeFunction, c.expected.computeFunction);
  }
  RecordingLibrary library;
  EXPECT_EQ(cache.CreateShaderProgram(&library, RenderDeviceType::Metal, u"missing"), nullptr);
  EXPECT_FALSE(library.lastProgram.has_value());
}

TEST_F(ShaderLibraryCacheTest, StageFilesByLanguageAndStage) {
  Write("face_shader.json", kFaceShader);
  Write("face.frag", "fragment text");
  EXPECT_EQ(cache.GetStageFilePath(u"face_shader", ShadingLanguage::GLSL, ShaderStageKind::Fragment),
            InFolder("face.frag"));
  EXPECT_EQ(cache.ReadStageFile(u"face_shader", ShadingLanguage::GLSL, ShaderStageKind::Fragment), "fragment text");
  // Named but missing, not named, no description: nothing to read.
  EXPECT_EQ(cache.ReadStageFile(u"face_shader", ShadingLanguage::GLSL, ShaderStageKind::Vertex), "");
  // A stage without a name must give an empty path, not the bare folder, so a caller can test the
  // result for emptiness.
  EXPECT_TRUE(cache.GetStageFilePath(u"face_shader", ShadingLanguage::GLSL, ShaderStageKind::Compute).empty());
  EXPECT_TRUE(cache.GetStageFilePath(u"face_shader", ShadingLanguage::None, ShaderStageKind::Vertex).empty());
  EXPECT_TRUE(cache.GetStageFilePath(u"missing", ShadingLanguage::GLSL, ShaderStageKind::Vertex).empty());
  EXPECT_EQ(cache.ReadStageFile(u"missing", ShadingLanguage::GLSL, ShaderStageKind::Vertex), "");

  struct Case {
    RenderDeviceType type;
    ShadingLanguage language;
  };
  // The last row casts 9, which is above Vulkan's 4 and matches none of the device types; the
  // mapping must fall back on None.
  const Case cases[] = {{RenderDeviceType::DX12, ShadingLanguage::HLSL},
                        {RenderDeviceType::Metal, ShadingLanguage::MSL},
                        {RenderDeviceType::OpenGL, ShadingLanguage::GLSL},
                        {RenderDeviceType::Null, ShadingLanguage::None},
                        {RenderDeviceType::Vulkan, ShadingLanguage::SPIRV},
                        {static_cast<RenderDeviceType>(9), ShadingLanguage::None}};
  for (const Case& c : cases) EXPECT_EQ(ShadingLanguageForDevice(c.type), c.language);
}

// The library is keyed by the name it was asked for; a file whose "name"
// differs still gets its own sources.
TEST_F(ShaderLibraryCacheTest, KeyedByTheRequestedName) {
  Write("pass_0_shader.json", R"({"name": "other", "glsl": {"vertex": "p.vert"}, "layout": []})");
  Write("p.vert", "pass vertex");
  const ShaderLibraryDescription* description = cache.GetDescription(u"pass_0_shader");
  ASSERT_NE(description, nullptr);
  EXPECT_EQ(description->name, mirova_ustring(u"other"));
  // There is no other.json, and the name inside a loaded file does not serve as a second key.
  EXPECT_EQ(cache.GetDescription(u"other"), nullptr);
  RecordingDevice device;
  ASSERT_NE(cache.CreateShaderLibrary(&device, RenderDeviceType::OpenGL, u"pass_0_shader"), nullptr);
  EXPECT_EQ(device.lastLibrary.vertexSource, "pass vertex");
}

}  // namespace
}  // namespace mirova::render_device
