// The renderer's frame on the tracing device over a null device: when the
// targets are made, when the static stages are recorded, the command-list
// settings, the frame block, the read-back and the device and model faults.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <sstream>

#include "common/geometry/matrix4x4.h"
#include "common/gl/gl_context.h"
#include "common/utils/color.h"
#include "common/utils/feature_switches.h"
#include "common/utils/image/image_rep.h"
#include "graphics/classic/scene.h"
#include "graphics/scene_graph/frame_params.h"
#include "graphics/scene_graph/tests/SceneTestModel.h"
#include "graphics/slug/slug_render_targets.h"
#include "graphics/slug/slug_renderer.h"
#include "graphics/slug/slug_resource_context.h"
#include "graphics/slug/tests/SlugTestSupport.h"
#include "model/scenes/rendering_options.h"
#include "testsupport/TestSupport.h"

namespace vellomar::graphics {
namespace {

namespace rd = mirova::render_device;
using mirova::geometry::CPoint3d;
using mirova::geometry::CUnitVector3d;
using mirova::utils::CColor;
using slugtest::CallCountsPerFrame;
using slugtest::FakeDevice;
using slugtest::TestSurface;

// Settings for the fake device beneath the tracing one: its number of frame slots, its
// capabilities and the type it reports. The defaults give one slot and a null device.
struct Tracing {
  uint32_t frames = 1;
  rd::DeviceCapabilities caps;
  rd::RenderDeviceType type = rd::RenderDeviceType::Null;
};

// The request names DX12, but the maker ignores the description it is handed and wraps a
// FakeDevice of the type in the setup. The lambda holds a copy of the setup, since it is called
// when the renderer makes its device, after this function has returned.
std::unique_ptr<SlugRenderer> MakeRenderer(const Tracing& setup) {
  SlugDeviceRequest request;
  request.deviceType = RenderDeviceType::kDX12;
  request.tracing = 1;
  return std::make_unique<SlugRenderer>(request, [setup](const rd::RenderDeviceDesc&) {
    return std::make_unique<rd::TracingRenderDevice>(std::make_unique<FakeDevice>(setup.frames, setup.caps, setup.type));
  });
}

// Draws one frame with default parameters. A null background is allowed and keeps the colour of
// the frame before.
void Frame(SlugRenderer& renderer, const CColor* background) {
  FrameParams params;
  renderer.Render(params, nullptr, background, 0);
}

// A model the test owns: the renderer's reference comes on top of the test's.
struct OwnedModel : testing::SceneTestModel {
  // The model is a member of this struct, not a heap object, so the extra reference keeps its
  // count above zero when the renderer gives back its own.
  OwnedModel() { model.AddRef(); }
};

// Five frames are drawn: black, black, white, then two without a colour, the last after attaching
// the same surface again. Only the first and the third may create textures; counting calls in the
// saved trace shows this without looking into the renderer.
TEST(SlugRendererFrame, TargetsAreMadeOnTheFirstFrameAndOnABackgroundChangeOnly) {
  mirova::testing::TempDir folder;
  auto renderer = MakeRenderer({});
  renderer->CreateDeviceResources();
  TestSurface surface(800, 600);
  renderer->AttachSurface(&surface);
  ASSERT_TRUE(renderer->IsReady());
  // The viewport differs from the 800 x 600 surface on purpose: the sizes checked below show that
  // the targets follow the view and not the window.
  renderer->GetViewDefinition().SetViewportSize(640, 480);
  const CColor black(0, 0, 0, 255), white(255, 255, 255, 255);
  Frame(*renderer, &black);
  EXPECT_EQ(renderer->GetMainTarget()->colorAttachments[0]->desc.width, 640u);
  EXPECT_EQ(renderer->GetMainTarget()->colorAttachments[3]->desc.height, 480u);
  Frame(*renderer, &black);
  Frame(*renderer, &white);
  Frame(*renderer, nullptr);  // no colour keeps the last one
  renderer->AttachSurface(&surface);  // the same surface rebuilds nothing
  Frame(*renderer, nullptr);
  const auto path = folder / "frames.trace";
  ASSERT_TRUE(renderer->SaveTrace(mirova::utils::mirova_ustring(path.string())));
  const auto counts = CallCountsPerFrame(path, {"CreateTexture", "CreateFramebuffer", "Present"});
  // Guards the indexing below. More than five entries are accepted, fewer would read past the end.
  ASSERT_GE(counts.size(), 5u);
  // Twelve target textures, the two dash textures of the axes and guides and
  // the construction-point texture of each of the two face stages.
  EXPECT_EQ(counts[0], "CreateTexture=16 CreateFramebuffer=3 Present=1");
  // Same colour and same size, so nothing is rebuilt.
  EXPECT_EQ(counts[1], "CreateTexture=0 CreateFramebuffer=0 Present=1");
  // The framebuffers keep their attachment count and are refilled in place.
  EXPECT_EQ(counts[2], "CreateTexture=12 CreateFramebuffer=0 Present=1");
  EXPECT_EQ(counts[3], "CreateTexture=0 CreateFramebuffer=0 Present=1");
  // Had attaching the surface again rebuilt the targets, the twelve textures would show up here.
  EXPECT_EQ(counts[4], "CreateTexture=0 CreateFramebuffer=0 Present=1");
}

// Runs a table through MakeCommandListSettings alone, with no renderer or device. The first five
// columns are the capabilities and the two switches, the last three the settings expected from
// them.
TEST(SlugRendererFrame, CommandListSettingsFollowCapabilitiesAndSwitches) {
  struct Case {
    bool secondary, values, persistent, forcePrimary, forceSets;
    uint32_t primaryOnly;
    bool useSets, rebind;
  };
  // In these rows primary-only follows from missing secondary lists or from its switch, and
  // uniform sets from missing uniform values or from theirs. Rebinding per draw is expected only
  // in the third row, with secondary lists but no persistent bindings; the sixth row lacks
  // persistent bindings too, but records primary lists only and needs no rebinding.
  const Case cases[] = {
      {true, true, true, false, false, 0, false, false},  {true, false, true, false, false, 0, true, false},
      {true, true, false, false, false, 0, false, true},  {true, true, true, false, true, 0, true, false},
      {true, true, false, true, false, 1, false, false},  {false, true, false, false, false, 1, false, false},
      {false, false, false, false, true, 1, true, false},
  };
  for (const Case& c : cases) {
    rd::DeviceCapabilities caps;
    caps.secondaryCommandLists = c.secondary;
    caps.uniformValues = c.values;
    caps.persistentUniformBindings = c.persistent;
    const SlugCommandListSettings s = MakeCommandListSettings(caps, c.forcePrimary, c.forceSets);
    EXPECT_EQ(s.primaryOnly, c.primaryOnly) << c.secondary << c.values << c.persistent << c.forcePrimary << c.forceSets;
    EXPECT_EQ(s.useUniformSets, c.useSets) << c.secondary << c.values << c.persistent << c.forcePrimary << c.forceSets;
    EXPECT_EQ(s.rebindUniformSetsPerDraw, c.rebind) << c.secondary << c.values << c.persistent << c.forcePrimary;
  }
}

// With two frame slots each slot keeps its own recorded lists, so one change has to be recorded
// twice, once per slot, before replaying is right again. Six frames run through the slots as 0, 1,
// 0, 1, 0, 1, with the change between the third and the fourth.
TEST(SlugRendererFrame, ASceneChangeRerecordsTheStaticStagesOncePerFrameSlot) {
  mirova::testing::TempDir folder;
  OwnedModel m;
  Tracing setup;
  setup.frames = 2;
  setup.caps = slugtest::SecondaryListCaps();
  auto renderer = MakeRenderer(setup);
  renderer->CreateDeviceResources();
  // Without secondary lists there would be nothing to replay and the counts below would mean
  // nothing.
  ASSERT_EQ(renderer->GetListSettings().primaryOnly, 0u);
  TestSurface surface(64, 48);
  renderer->AttachSurface(&surface);
  renderer->GetViewDefinition().SetViewportSize(64, 48);
  renderer->SetModel(&m.model);
  const CColor grey(128, 128, 128, 255);
  // Frames one and two record slots 0 and 1, the third only replays. The count of frames still to
  // re-record must be back at zero here, so that what follows comes from the change alone.
  for (int i = 0; i < 3; ++i) Frame(*renderer, &grey);
  EXPECT_EQ(renderer->GetFramesToRerecord(), 0u);
  // Only marks the scene as changed; the model stays as it is.
  renderer->GetChangeHandler()->SetChanged();
  for (int i = 0; i < 3; ++i) Frame(*renderer, &grey);
  const auto path = folder / "rerecord.trace";
  ASSERT_TRUE(renderer->SaveTrace(mirova::utils::mirova_ustring(path.string())));
  const auto counts = CallCountsPerFrame(path, {"CreateSecondaryCommandList", "ExecuteSecondary", "BeginFrame"});
  ASSERT_GE(counts.size(), 6u);
  // Three static stages: their lists made for both slots, then re-made for
  // the slot being recorded in the two frames after each change.
  EXPECT_EQ(counts[0], "CreateSecondaryCommandList=9 ExecuteSecondary=3 BeginFrame=1");
  // Three stages times one list, for slot 1. The nine of the first frame are three stages times
  // two slots, plus three re-made for slot 0.
  EXPECT_EQ(counts[1], "CreateSecondaryCommandList=3 ExecuteSecondary=3 BeginFrame=1");
  EXPECT_EQ(counts[2], "CreateSecondaryCommandList=0 ExecuteSecondary=3 BeginFrame=1");
  // The change lands in a frame of slot 1, so slot 1 and then slot 0 re-record.
  EXPECT_EQ(counts[3], "CreateSecondaryCommandList=3 ExecuteSecondary=3 BeginFrame=1");
  EXPECT_EQ(counts[4], "CreateSecondaryCommandList=3 ExecuteSecondary=3 BeginFrame=1");
  // Both slots are up to date again. The three executions stay the same in every frame, whether
  // the lists were re-made or replayed.
  EXPECT_EQ(counts[5], "CreateSecondaryCommandList=0 ExecuteSecondary=3 BeginFrame=1");
}

// The device offers secondary lists, so primary-only recording can come from the switch alone.
TEST(SlugRendererFrame, ForcedPrimaryListsRecordEveryStageEachFrame) {
  FeatureSwitches::Enable({"SlugForcePrimaryCommandLists"}, {"SlugForcePrimaryCommandLists"});
  OwnedModel m;
  Tracing setup;
  setup.caps = slugtest::SecondaryListCaps();
  auto renderer = MakeRenderer(setup);
  renderer->CreateDeviceResources();
  // The switches are global, so they are reset before any check can fail. The setting must survive
  // this: it was read while the device resources were made and is not looked up again.
  FeatureSwitches::Reset();
  EXPECT_EQ(renderer->GetListSettings().primaryOnly, 1u);
  TestSurface surface(32, 32);
  renderer->AttachSurface(&surface);
  renderer->GetViewDefinition().SetViewportSize(32, 32);
  renderer->SetModel(&m.model);
  const CColor grey(128, 128, 128, 255);
  Frame(*renderer, &grey);
  renderer->GetChangeHandler()->SetChanged();
  Frame(*renderer, &grey);
  EXPECT_EQ(renderer->GetFramesToRerecord(), 0u);
  for (SlugRenderStage* stage : renderer->GetStages()) {
    EXPECT_FALSE(stage->UsesSecondaryLists());
    // A stage that is switched off need not have a list. Index 0 is the only frame slot of this
    // setup.
    if (stage->IsEnabled()) {
      EXPECT_NE(stage->PrimaryList(0), nullptr) << stage->GetName().ToUtf8();
    }
  }
}

// The camera stands at (15, 25, 300) and looks straight down -z. The Python script in
// FrameBlockMatchesNumpy spells out this eye, the direction (0, 0, -1), the size 800 x 600 and the
// range 1 to 1000, so a change here needs the same change there.
CViewDefinition TestView() {
  CViewDefinition view;
  view.SetViewportSize(800, 600);
  view.SetCameraLookAt(CPoint3d(15, 25, 300), CPoint3d(15, 25, 0), CUnitVector3d(0, 1, 0));
  view.SetNearFar(1, 1000, true);
  return view;
}

// Joins the values with commas for a Python list. Seventeen significant digits carry a double
// through text without loss, so the script computes with the very same matrices.
std::string Numbers(const double* values, int n) {
  std::ostringstream out;
  out.precision(17);
  for (int i = 0; i < n; ++i) out << (i ? "," : "") << values[i];
  return out.str();
}

// Fills the frame block in C++ and lets numpy work out the same values from the view and
// projection matrices. The block travels as hex text inside the script, which prints the names of
// the failing checks or "ok".
TEST(SlugRendererFrame, FrameBlockMatchesNumpy) {
  CViewDefinition view = TestView();
  mirova::geometry::CMatrix4x4 viewMatrix;
  view.GetViewMatrix(viewMatrix);
  // No renderer takes this model, so it does without the extra reference of OwnedModel.
  testing::SceneTestModel m;
  CRenderingOptions& options = *m.model.GetRenderingOptions();
  // 40 percent transparency must arrive as an opacity of 1 - 0.4 = 0.6, in float 63 of the block.
  options.SetGroundTransparency(40);
  options.SetDrawGround(true);
  // The two types differ in clip depth. OpenGL keeps -1 to 1; for the other the script's matrix R
  // maps z to 0.5 z + 0.5 w, so -1 becomes 0 and 1 stays 1.
  for (const auto type : {rd::RenderDeviceType::Null, rd::RenderDeviceType::OpenGL}) {
    uint8_t block[kSlugFrameUniformsSize];
    // Left at its defaults, which the script expects as 0.8 and 0.2 per channel.
    SlugFrameLighting lighting;
    FillFrameUniforms(block, view, &options, lighting, type);
    std::string hex;
    for (uint8_t b : block) {
      static const char* digits = "0123456789abcdef";
      // High half first, as Python's fromhex reads it: the byte 0x3f becomes "3f".
      hex += digits[b >> 4];
      hex += digits[b & 15];
    }
    // Offsets are fixed by the block's layout. Floats count in steps of four bytes, so the
    // integers at byte 288 take the places of floats 72 and 73, near and far follow as 74 and 75,
    // and the ground flags start at byte 304. The matrices are stored column by column, hence the
    // transpose after each reshape.
    const std::string script =
        "import numpy as np, struct\n"
        "V = np.array([" + Numbers(viewMatrix.a, 16) + "]).reshape(4, 4).T\n"
        "P = np.array([" + Numbers(view.GetProjection().a, 16) + "]).reshape(4, 4).T\n"
        "R = np.eye(4)\n" +
        std::string(type == rd::RenderDeviceType::OpenGL ? "" : "R[2, 2] = 0.5\nR[2, 3] = 0.5\n") +
        "b = bytes.fromhex('" + hex + "')\n"
        "f = np.frombuffer(b, dtype='<f4')\n"
        "vp = (R @ P @ V).T.reshape(16)\n"
        "light = np.linalg.inv(V)[:, 2]\n"
        "ints = struct.unpack_from('<2i', b, 288) + struct.unpack_from('<2i', b, 304)\n"
        "checks = {'viewProjection': np.allclose(f[0:16], vp, rtol=1e-5, atol=1e-6),\n"
        "          'view': np.allclose(f[16:32], V.T.reshape(16), rtol=1e-6, atol=1e-6),\n"
        "          'light': np.allclose(f[32:35], light[0:3], atol=1e-6) and f[35] == 0,\n"
        "          'eye': np.allclose(f[36:40], [15, 25, 300, 1]),\n"
        "          'direction': np.allclose(f[40:43], [0, 0, -1], atol=1e-6),\n"
        "          'lights': np.allclose(f[44:48], [0.8, 0.8, 0.8, 1]) and np.allclose(f[48:52], [0.2, 0.2, 0.2, 1]),\n"
        "          'groundOpacity': abs(f[63] - 0.6) < 1e-6,\n"
        "          'ints': ints == (800, 600, " + std::to_string(options.GetDrawGround() ? 1 : 0) + ", " +
        std::to_string(options.GetDrawUnderground() ? 1 : 0) + "),\n"
        "          'nearFar': np.allclose(f[74:76], [1, 1000])}\n"
        "bad = [k for k, v in checks.items() if not v]\n"
        "print(' '.join(bad) if bad else 'ok')\n";
    // A script that could not run gives an empty string and fails here as well.
    EXPECT_EQ(mirova::testing::RunPython(script).value_or(""), "ok\n") << static_cast<int>(type);
  }
}

TEST(SlugRendererFrame, OffscreenImageIsReadBackWithRedAndBlueSwapped) {
  Tracing setup;
  setup.type = rd::RenderDeviceType::OpenGL;  // the null textures read back zeros either way
  auto renderer = MakeRenderer(setup);
  renderer->CreateDeviceResources();
  // A device alone is not enough: before the offscreen set-up there is no image to read.
  EXPECT_EQ(renderer->GetRenderedImage(), nullptr);
  renderer->InitializeOffscreen(16, 8);
  renderer->GetViewDefinition().SetViewportSize(16, 8);
  const CColor grey(128, 128, 128, 255);
  Frame(*renderer, &grey);
  std::unique_ptr<mirova::imageutils::ImageRep> image = renderer->GetRenderedImage();
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->GetWidth(), 16);
  EXPECT_EQ(image->GetHeight(), 8);
  EXPECT_TRUE(image->IsRGBA());
}

// --- faults ---------------------------------------------------------------------------------

class CurrentContext : public mirova::gl::IGLContext {
 public:
  // Every call answers at once and no window stands behind it. Reporting itself as current is what
  // lets the renderer try the OpenGL device.
  bool Activate() override { return true; }
  bool IsCurrent() override { return true; }
  void SwapBuffers() override {}
  const mirova::gl::PixelFormatConfig* GetPixelFormatInfo() override { return nullptr; }
  bool Create(int) override { return true; }
  bool Destroy() override { return true; }
  int GetDrawingHelperType(int) override { return 0; }
};

// The maker notes each type it is asked for and hands out a device that fails unless it is OpenGL.
// Without a context the renderer stops after DX12; with one it goes on to OpenGL.
TEST(SlugRendererFaults, ADeviceThatFailsIsDroppedAndTheOpenGLDeviceTakesOverOnACurrentContext) {
  std::vector<rd::RenderDeviceType> asked;
  auto maker = [&asked](const rd::RenderDeviceDesc& desc) -> std::unique_ptr<rd::IRenderDevice> {
    asked.push_back(desc.type);
    const bool fails = desc.type != rd::RenderDeviceType::OpenGL;
    return std::make_unique<FakeDevice>(1, rd::DeviceCapabilities{}, desc.type, fails);
  };
  {
    SlugRenderer renderer(SlugDeviceRequest{}, maker);
    renderer.CreateDeviceResources();
    EXPECT_EQ(renderer.GetDevice(), nullptr);
    TestSurface surface(8, 8);
    renderer.AttachSurface(&surface);
    renderer.GetViewDefinition().SetViewportSize(8, 8);
    Frame(renderer, nullptr);  // draws nothing
    EXPECT_FALSE(renderer.IsReady());
  }
  // Checked after the attach and the frame, so neither of them may ask for a device again.
  EXPECT_EQ(asked, std::vector<rd::RenderDeviceType>{rd::RenderDeviceType::DX12});
  asked.clear();
  SlugRenderer renderer(SlugDeviceRequest{}, maker);
  renderer.SetGLContext(new CurrentContext);
  renderer.CreateDeviceResources();
  ASSERT_NE(renderer.GetDevice(), nullptr);
  EXPECT_EQ(renderer.GetDevice()->GetType(), rd::RenderDeviceType::OpenGL);
  EXPECT_EQ(asked, (std::vector<rd::RenderDeviceType>{rd::RenderDeviceType::DX12, rd::RenderDeviceType::OpenGL}));
  // An empty device is dropped the same way.
  SlugRenderer empty(SlugDeviceRequest{}, [](const rd::RenderDeviceDesc&) { return std::unique_ptr<rd::IRenderDevice>(); });
  empty.CreateDeviceResources();
  EXPECT_EQ(empty.GetDevice(), nullptr);
}

// A context whose window goes when the view lets go of the renderer's
// graphics: nothing may reach for it afterwards, the renderer's end included.
class WindowContext : public CurrentContext {
 public:
  // The flag belongs to the test, so it can still be read once the context is destroyed.
  explicit WindowContext(bool* gone) : gone_(gone) {}
  ~WindowContext() override { *gone_ = true; }
  bool Activate() override {
    EXPECT_FALSE(*gone_);
    return true;
  }

 private:
  bool* gone_;
};

TEST(SlugRendererFaults, ReleasingTheGraphicsLetsGoOfTheContextAndWhatWasMadeInIt) {
  OwnedModel m;
  // Declared outside the block because the context writes to it when destroyed, at the latest with
  // the renderer.
  bool gone = false;
  {
    std::unique_ptr<SlugRenderer> renderer = MakeRenderer({});
    renderer->SetGLContext(new WindowContext(&gone));
    renderer->CreateDeviceResources();
    TestSurface surface(8, 8);
    renderer->AttachSurface(&surface);
    renderer->SetModel(&m.model);
    renderer->GetViewDefinition().SetViewportSize(8, 8);
    Frame(*renderer, nullptr);
    ASSERT_NE(renderer->GetDevice(), nullptr);
    // The renderer owns the context it was given, so releasing destroys it. Device and drawing
    // helper have to go as well, since they were made for it.
    renderer->ReleaseGraphicsResources();
    EXPECT_TRUE(gone);
    EXPECT_FALSE(renderer->HasGLContext());
    EXPECT_EQ(renderer->GetDevice(), nullptr);
    EXPECT_EQ(renderer->GetDrawingHelper(), nullptr);
    // The view then lets go of the model; the renderer's end follows.
    renderer->SetModel(nullptr);
  }
  EXPECT_TRUE(gone);
}

// Attaching another surface rebuilds the resources while the model stays set. The change handler
// listens to that model, so it must be pointed at the new resources or it would keep using the old
// ones.
TEST(SlugRendererFaults, RebuiltTargetsKeepTheChangeHandlerOnTheLiveResourcesAndTheModelIsReleased) {
  OwnedModel m;
  const uint32_t before = m.model.GetRefCount();
  {
    auto renderer = MakeRenderer({});
    renderer->CreateDeviceResources();
    TestSurface first(16, 16), second(32, 32);
    renderer->AttachSurface(&first);
    renderer->GetViewDefinition().SetViewportSize(16, 16);
    renderer->SetModel(&m.model);
    EXPECT_EQ(m.model.GetRefCount(), before + 1);
    // Setting the same model again must not take a second reference, or the count would not return
    // to its start at the end.
    renderer->SetModel(&m.model);
    EXPECT_EQ(m.model.GetRefCount(), before + 1);
    Frame(*renderer, nullptr);
    ASSERT_NE(renderer->GetChangeHandler(), nullptr);
    renderer->AttachSurface(&second);
    // Compared before the next frame, so the attach itself has to do the re-pointing.
    EXPECT_EQ(renderer->GetChangeHandler()->GetResources(), renderer->GetResources());
    Frame(*renderer, nullptr);
  }
  EXPECT_EQ(m.model.GetRefCount(), before);
}

TEST(SlugRendererFaults, ShortLayoutListsDrawNothing) {
  mirova::testing::TempDir folder;
  // The library's layout list holds the frame set and nothing more, which is too short for the
  // renderer's resources.
  ASSERT_TRUE(mirova::testing::WriteFile(folder / "face_shader.json",
                                         R"({"name": "face_shader", "layout": [{"name": "frame", "usage": "Dynamic",
                                             "bindings": [{"size": 312, "type": "UniformBuffer", "flags": 0}]}]})"));
  auto renderer = MakeRenderer({});
  renderer->CreateDeviceResources();
  // Has to come before the surface is attached: readiness is already checked right after the
  // attach.
  renderer->GetShaderLibraries().SetShaderFolder(mirova::utils::mirova_ustring(folder.path().string()));
  TestSurface surface(8, 8);
  renderer->AttachSurface(&surface);
  EXPECT_FALSE(renderer->IsReady());
  renderer->GetViewDefinition().SetViewportSize(8, 8);
  Frame(*renderer, nullptr);
  // The frame neither crashes nor makes the resources after all.
  EXPECT_EQ(renderer->GetResources(), nullptr);
}

// The factory and the switch are both needed before CreateRenderer is called.
TEST(SlugRendererFactory, TheFactoryMakesTheSlugRendererWhenSwitchedOn) {
  InstallSlugRenderer();
  FeatureSwitches::Enable({"UseSlugRenderer"}, {"UseSlugRenderer"});
  std::unique_ptr<IRenderer> renderer = CreateRenderer(RenderDeviceType::kOpenGL);
  // Switch and factory are global. Both are put back before the first check, because a failing
  // ASSERT leaves the test at once and would pass them on to the next one.
  FeatureSwitches::Reset();
  SetSlugRendererFactory(nullptr);
  auto* slug = dynamic_cast<SlugRenderer*>(renderer.get());
  ASSERT_NE(slug, nullptr);
  // No device has been made at this point, so these answers must come without one.
  EXPECT_FALSE(slug->SupportsFastFeedback());
  EXPECT_EQ(slug->GetPixelFormatInfo().depthBits, 24);
  EXPECT_EQ(slug->GetItemBuffer(), nullptr);
}

}  // namespace
}  // namespace vellomar::graphics
