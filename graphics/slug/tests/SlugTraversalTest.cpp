// The render traversal over kernel models: the instance uniforms it writes
// (against numpy), the faces of mirrored instances, the pool indices of two
// walks, the nested section planes, and the two uniform modes.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

#include "common/gl/vertex_cache.h"
#include "common/render_device/shader_library_cache.h"
#include "common/utils/app_folders.h"
#include "common/utils/path_utils.h"
#include "graphics/classic/scene.h"
#include "graphics/scene_graph/material_attr_cache.h"
#include "graphics/scene_graph/tests/SceneTestModel.h"
#include "graphics/slug/slug_drawing_helper.h"
#include "graphics/slug/slug_render_traversal.h"
#include "graphics/slug/slug_resource_context.h"
#include "graphics/slug/tests/SlugTestSupport.h"
#include "model/core/tests/TestModel.h"
#include "model/scenes/view_definition.h"
#include "testsupport/TestSupport.h"

namespace vellomar::graphics {
namespace {

namespace rd = mirova::render_device;
using mirova::geometry::CPoint3d;
using mirova::geometry::CUnitVector3d;

// Writes every call as a word: "set<index>", "values<index>", "buffer", "draw<count>".
class LoggingList : public rd::IPrimaryCommandList {
 public:
  // The log is borrowed and must outlive the list. Overrides with empty bodies add no word, so
  // pipeline binds and render passes do not show up in the order a test compares.
  explicit LoggingList(std::vector<std::string>* log) : log_(log) {}
  void SetName(const mirova::utils::mirova_ustring&) override {}
  void BindUniformSet(rd::IUniformSet*, uint32_t setIndex, uint32_t) override {
    log_->push_back("set" + std::to_string(setIndex));
  }
  void SetUniformValues(const rd::UniformLayoutDesc&, uint32_t setIndex, const void*) override {
    log_->push_back("values" + std::to_string(setIndex));
  }
  void BindVertexBuffer(rd::IVertexBuffer*) override { log_->push_back("buffer"); }
  void Draw(uint32_t count, uint32_t, uint32_t) override { log_->push_back("draw" + std::to_string(count)); }
  // Logged under a word of its own: six indices give "indexed6", which cannot be mistaken for the
  // "draw6" of a plain draw.
  void DrawIndexed(uint32_t count, uint32_t, int32_t, uint32_t) override {
    log_->push_back("indexed" + std::to_string(count));
  }
  void DrawIndirect(rd::IUniformBuffer*, uint64_t, uint32_t) override {}
  void DrawIndexedIndirect(rd::IUniformBuffer*, uint64_t, uint32_t) override {}
  void Dispatch(uint32_t, uint32_t, uint32_t) override {}
  void End() override {}
  void BeginRenderPass(const rd::RenderPassDesc&) override {}
  void BindComputePipeline(rd::IComputePipeline*) override {}
  void BindGraphicsPipeline(rd::IGraphicsPipeline*) override {}
  void ExecuteSecondary(rd::ISecondaryCommandList*) override {}
  void CopyTexture(rd::ITexture*, rd::ITexture*) override {}
  void CopyTextureToSurface(rd::ITexture*) override {}
  void CopyTextureToReadback(rd::ITexture*) override {}
  void EndRenderPass() override {}
  // Empties the whole shared log, including words written by other lists of the same device.
  void Reset() override { log_->clear(); }

 private:
  std::vector<std::string>* log_;
};

// Keeps every allocation it makes so that their names can be read later.
class NamingDevice : public slugtest::FakeDevice {
 public:
  explicit NamingDevice(uint32_t frames) : FakeDevice(frames, rd::DeviceCapabilities{}) {}
  std::unique_ptr<rd::IUniformSetAllocation> CreateUniformSetAllocation(const rd::UniformLayoutDesc& layout,
                                                                        uint32_t count) override {
    auto allocation = FakeDevice::CreateUniformSetAllocation(layout, count);
    // Only a borrowed pointer is kept, as the caller owns the allocation. The entries can be read
    // only while those owners are alive.
    made.push_back(allocation.get());
    return allocation;
  }
  // Allocations of the stacks for a layout.
  size_t CountStackAllocations(const char* layout) const {
    size_t n = 0;
    // The name is tested first, so the first set is asked for its layout only in allocations
    // called "UniformStack".
    for (auto* allocation : made)
      if (allocation->GetName().ToUtf8() == "UniformStack" && allocation->GetSet(0)->GetLayout().name == layout) ++n;
    return n;
  }
  std::unique_ptr<rd::IPrimaryCommandList> CreatePrimaryCommandList(uint32_t) override {
    // Every primary list of this device writes to the same log, which gives one sequence of words
    // across lists.
    return std::make_unique<LoggingList>(&log);
  }
  std::vector<rd::IUniformSetAllocation*> made;
  std::vector<std::string> log;
};

// A snapshot of one face callback. The uniforms are copied because the stacks move on as the walk
// continues, while the cache and the two materials are borrowed pointers. The pool index lets a
// test fetch the stored record later through PoolRecord.
struct FaceDraw {
  mirova::gl::VertexCache* cache;
  MaterialAttr* a;
  MaterialAttr* b;
  InstanceUniforms instance;
  uint32_t poolIndex;
  ClipPlaneUniforms clip;
  CPoint3d eye;
};

// A stage that records what the walk hands it, clipping as the real ones do.
class RecordingStage : public SlugRenderStage {
 public:
  // The stage owns its clip stack, separate from the instance stack in the shared resources. Its
  // sets are pooled even when the instance uniforms are not.
  RecordingStage(const SlugStageContext& context, const rd::UniformLayoutDesc& clipLayout)
      : SlugRenderStage(Desc(), context), clips(context.device, clipLayout, 100) {}
  static SlugRenderStageDesc Desc() {
    SlugRenderStageDesc desc;
    desc.name = u"Recording";
    return desc;
  }
  void BeginTraversal(SlugRenderTraversal& traversal) override {
    // Each walk starts without planes, whatever the walk before it left on the stack.
    clips.ResetToNone(nullptr, 6);
    // The callbacks capture this stage, so it must outlive the traversal. Walk creates a new
    // traversal each time, so they are registered again for every walk.
    traversal.AddFaceCallback([this](SlugRenderTraversal& t, mirova::gl::VertexCache& cache, MaterialAttr* a,
                                     MaterialAttr* b, bool) {
      const InstanceUniformsStack& stack = t.GetResources()->instanceUniforms;
      // Takes the top of both stacks at the moment the face is handed over, along with the eye in
      // the instance's own frame.
      faces.push_back({&cache, a, b, stack.Top(), stack.TopIndex(), clips.Top(), t.LocalEye()});
      // Off unless a test sets the flag, and then style and buffer must be set too. One style set
      // serves both slots 2 and 3, and the six indices show up as "indexed6" in the log.
      if (drawing) RecordDraw(t, {{style, 2}, {style, 3}}, true, 4, true, buffer, {0, 6});
    });
    traversal.AddSectionPlaneCallback([this](SlugRenderTraversal&, SectionPlaneGroup&) { ++sectionPlanes; });
  }
  void PushClipPlane(const double plane[4], uint32_t) override {
    // Kept in the original doubles and not removed by PopClipPlane, so this is the history of all
    // pushes in a walk, outermost plane first.
    pushed.emplace_back(plane, plane + 4);
    clips.PushPlane(nullptr, 6, plane);
  }
  void PopClipPlane(uint32_t) override { clips.Pop(nullptr, 6); }

  // This is the slot that the draw test finds as "set5" in the log.
  uint32_t InstanceUniformSetIndex() const override { return 5; }

  ClipPlaneUniformsStack clips;
  bool drawing = false;
  int sectionPlanes = 0;
  rd::IUniformSet* style = nullptr;
  rd::IVertexBuffer* buffer = nullptr;
  std::vector<FaceDraw> faces;
  std::vector<std::vector<double>> pushed;
};

// Sets up all that is needed to walk one model. The member order matters: resources and stage are
// given the addresses of device, layouts and settings, so they are declared after them and
// destroyed before them. The model is borrowed and must outlive the walker.
struct Walker {
  Walker(CVellomarModel* model, bool useUniformSets, uint32_t frames = 1) : device(frames) {
    // The folder must be set before layouts are requested. Both results are dereferenced below
    // without a check, so the Shaders folder beside the module is required.
    layouts.SetShaderFolder(mirova::utils::JoinPath(mirova::utils::GetModuleFolder(), u"Shaders"));
    face = layouts.CreateUniformLayouts(u"face_shader");
    edge = layouts.CreateUniformLayouts(u"edge_shader");
    settings.primaryOnly = 1;
    settings.useUniformSets = useUniformSets;
    // The same flag goes into the settings and the resources, so that both agree on pooled sets or
    // values per draw.
    resources = std::make_unique<SlugResourceContext>(&device, *face, *edge, useUniformSets);
    stage = std::make_unique<RecordingStage>(
        SlugStageContext{&settings, &device, &layouts, resources.get(), nullptr}, (*face)[6]);
    view.SetViewportSize(800, 600);
    // The eye looks straight down the z axis from (15, 25, 300); the tests derive the eye in each
    // instance's frame from this point.
    view.SetCameraLookAt(CPoint3d(15, 25, 300), CPoint3d(15, 25, 0), CUnitVector3d(0, 1, 0));
    view.SetNearFar(1, 1000, true);
    scene = std::make_unique<Scene>(model);
  }
  // Runs one whole frame and replaces the stage's records. The device's log and its list of
  // allocations are not cleared here, so they cover all walks of this walker.
  void Walk() {
    stage->faces.clear();
    stage->pushed.clear();
    stage->sectionPlanes = 0;
    scene->BeginFrame(&helper, &view);
    scene->Update();
    SlugRenderTraversal traversal({stage.get()}, resources.get(), &settings, 0);
    scene->StartTraversal(traversal, nullptr);
    scene->Traverse(traversal);
    scene->EndFrame();
  }
  NamingDevice device;
  rd::ShaderLibraryCache layouts;
  std::unique_ptr<rd::UniformLayoutDescList> face, edge;
  SlugCommandListSettings settings;
  std::unique_ptr<SlugResourceContext> resources;
  std::unique_ptr<RecordingStage> stage;
  CViewDefinition view;
  SlugDrawingHelper helper{nullptr, nullptr};
  std::unique_ptr<Scene> scene;
};

// Reads a record back from the pooled uniform buffer, to compare it with what the stack reported.
InstanceUniforms PoolRecord(Walker& w, uint32_t index) {
  InstanceUniforms record;
  // Marks a record that was not found: if the index has no set, the caller sees kind -1, which
  // differs from the identity's kind 0.
  record.kind = -1;
  rd::IUniformSet* set = w.resources->instanceUniforms.SetOf(index);
  if (set == nullptr) return record;
  // The copy has to be finished before Unmap, after which the mapped memory must no longer be
  // read.
  std::memcpy(&record, set->GetUniformBuffer(0)->Map(), sizeof(record));
  set->GetUniformBuffer(0)->Unmap();
  return record;
}

// A model without faces must still use exactly one record. It is compared bit for bit with a
// default-constructed InstanceUniforms, and kind 0 also shows that PoolRecord found a set at index
// 0.
TEST(SlugTraversal, AnEmptyGraphStillWritesTheIdentityAtPoolIndexZero) {
  testentities::TestModel empty;
  Walker w(&empty.model, true);
  w.Walk();
  EXPECT_TRUE(w.stage->faces.empty());
  EXPECT_EQ(w.resources->instanceUniforms.Used(), 1u);
  const InstanceUniforms identity = PoolRecord(w, 0);
  const InstanceUniforms expected;
  EXPECT_EQ(std::memcmp(identity.model, expected.model, sizeof(expected.model)), 0);
  EXPECT_EQ(std::memcmp(identity.normalMatrix, expected.normalMatrix, sizeof(expected.normalMatrix)), 0);
  EXPECT_EQ(identity.kind, 0);
}

// Nine significant digits carry a float through text unchanged.
std::string Floats(const float* values, int n) {
  std::ostringstream out;
  out.precision(9);
  for (int i = 0; i < n; ++i) out << (i ? "," : "") << values[i];
  return out.str();
}

// One definition is placed twice, once plainly and once mirrored in x. The test finds a face of
// each by its translation and compares cache, normal, materials, eye and stored record.
TEST(SlugTraversal, InstancesGiveTheirRecordsAndMirroredOnesTheOtherFacesWithMaterialsSwapped) {
  testing::SceneTestModel m;
  Walker w(&m.model, true);
  w.Walk();
  // The translation sits at elements 12 and 13 of the matrix, which is enough to tell the
  // instances apart.
  const auto translation = [](const FaceDraw& d) { return std::make_pair(d.instance.model[12], d.instance.model[13]); };
  const FaceDraw* plain = nullptr;
  const FaceDraw* mirrored = nullptr;
  // Later matches replace earlier ones, so each pointer ends at the last face with its
  // translation. The pointers lead into the stage's vector and would dangle after another walk.
  for (const FaceDraw& d : w.stage->faces) {
    if (translation(d) == std::make_pair(5.0f, 20.0f)) plain = &d;
    if (translation(d) == std::make_pair(10.0f, 20.0f)) mirrored = &d;
  }
  ASSERT_NE(plain, nullptr);
  ASSERT_NE(mirrored, nullptr);
  EXPECT_EQ(mirrored->instance.model[0], -1.0f);
  // The eye (15, 25, 300) seen from each instance's own frame.
  EXPECT_TRUE(plain->eye == CPoint3d(10, 5, 300)) << plain->eye.x << " " << plain->eye.y;
  // The mirror maps x to 10 - x, so the eye's 15 becomes -5, and y is 25 - 20 = 5 as in the plain
  // instance.
  EXPECT_TRUE(mirrored->eye == CPoint3d(-5, 5, 300)) << mirrored->eye.x << " " << mirrored->eye.y;
  // The same definition's group: the mirror draws its other cache, whose
  // normals point the other way, with the sides' materials exchanged.
  EXPECT_NE(mirrored->cache, plain->cache);
  // The z component of the first vertex's normal, read from the cache's float data.
  const auto normalZ = [](const FaceDraw& d) { return d.cache->GetData()[d.cache->GetNormalOffset() + 2]; };
  EXPECT_EQ(normalZ(*plain), -normalZ(*mirrored));
  EXPECT_EQ(mirrored->a, plain->b);
  EXPECT_EQ(mirrored->b, plain->a);
  // The pooled set holds what the stack reports.
  const InstanceUniforms pooled = PoolRecord(w, mirrored->poolIndex);
  // Only the first 132 bytes count. The two matrices of 16 floats alone take 128 of them, and
  // anything the record holds beyond the 132 is left out.
  EXPECT_EQ(std::memcmp(&pooled, &mirrored->instance, 132), 0);
  for (const FaceDraw* d : {plain, mirrored}) {
    const std::string script =
        "import numpy as np\n"
        "M = np.array([" + Floats(d->instance.model, 16) + "]).reshape(4, 4)\n"
        "N = np.array([" + Floats(d->instance.normalMatrix, 16) + "]).reshape(4, 4)\n"
        "print('ok' if np.allclose(N, np.linalg.inv(M).T, atol=1e-6) else 'bad')\n";
    // The normal matrix must be the inverse transpose of the model matrix. If Python gives no
    // output, the empty string fails the comparison as well.
    EXPECT_EQ(mirova::testing::RunPython(script).value_or(""), "ok\n");
  }
}

// Walks twice with two frame slots. Equal indices and an equal count show that the instance stack
// starts again from the beginning instead of growing with each walk.
TEST(SlugTraversal, TwoWalksGiveTheSamePoolIndicesAndNestedPlanesStackOuterFirst) {
  testing::SceneTestModel m;
  Walker w(&m.model, true, 2);
  w.Walk();
  std::vector<uint32_t> first;
  for (const FaceDraw& d : w.stage->faces) first.push_back(d.poolIndex);
  const uint32_t used = w.resources->instanceUniforms.Used();
  // With only the identity in use, the comparison of the two walks would prove little.
  ASSERT_GT(used, 1u);
  w.Walk();
  std::vector<uint32_t> second;
  for (const FaceDraw& d : w.stage->faces) second.push_back(d.poolIndex);
  EXPECT_EQ(first, second);
  EXPECT_EQ(w.resources->instanceUniforms.Used(), used);

  // The box inside the cut root has its own plane: two planes, the root's first.
  ASSERT_GE(w.stage->pushed.size(), 2u);
  bool nested = false;
  for (const FaceDraw& d : w.stage->faces) {
    // Only faces under exactly two planes are compared; the flag makes the test fail if there were
    // none.
    if (d.clip.count != 2) continue;
    nested = true;
    for (int k = 0; k < 4; ++k) {
      // The first plane pushed in the second walk must be in slot 0. It was recorded in doubles,
      // so it is narrowed to float like the uniform.
      EXPECT_FLOAT_EQ(d.clip.planes[0][k], static_cast<float>(w.stage->pushed[0][k]));
    }
  }
  EXPECT_TRUE(nested);
  EXPECT_GT(w.stage->sectionPlanes, 0);  // the planes' own groups reach their callbacks
  EXPECT_EQ(w.device.CountStackAllocations("instance"), 2u);  // one allocation per frame slot
}

// With uniform sets switched off, the walk must still deliver its faces while the instance stack
// allocates no pooled sets.
TEST(SlugTraversal, PerDrawValuesMakeNoPooledSets) {
  testing::SceneTestModel m;
  Walker w(&m.model, false);
  w.Walk();
  EXPECT_FALSE(w.stage->faces.empty());
  EXPECT_TRUE(w.resources->instanceUniforms.UsesPerDrawValues());
  // Only the recording stage's own clip stack pools its sets.
  EXPECT_EQ(w.device.CountStackAllocations("instance"), 0u);
  // This also shows that the counting finds stacks at all, so the zero for "instance" means
  // something.
  EXPECT_GT(w.device.CountStackAllocations("clip"), 0u);
}

// Puts single spaces between the words and none in front, so the result can be compared with an
// expected beginning.
std::string Joined(const std::vector<std::string>& words) {
  std::string text;
  for (const std::string& word : words) text += (text.empty() ? "" : " ") + word;
  return text;
}

// Checks both rebinding modes, each with a new walker and therefore an empty log.
TEST(SlugTraversal, DrawsBindInTheFixedOrderAndInstanceUniformsOnlyAfterAChange) {
  for (bool rebind : {false, true}) {
    testing::SceneTestModel m;
    Walker w(&m.model, true);
    // Setting this after construction still takes effect because the stage was given the address
    // of the settings, not a copy.
    w.settings.rebindUniformSetsPerDraw = rebind;
    w.resources->CreateGlobalUniformSets(w.layouts);
    // The stage keeps only raw pointers to this set and to the buffer, so both must stay alive
    // until the walk is over.
    auto styles = w.device.CreateUniformSetAllocation((*w.face)[2], 1);
    auto buffer = w.device.CreateVertexBuffer(rd::VertexBufferDesc{});
    w.stage->drawing = true;
    w.stage->style = styles->GetSet(0);
    w.stage->buffer = buffer.get();
    // Recording has to begin before the walk, since the face callbacks record draws while it runs.
    w.stage->BeginRecording(0);
    w.Walk();
    ASSERT_GE(w.stage->faces.size(), 3u);
    const std::string log = Joined(w.device.log);
    // Sets 0 and 1 are expected between set 4 and set 5 only when every draw rebinds; otherwise
    // the first draw goes straight from set 4 to set 5.
    const std::string frameSets = rebind ? "set0 set1 " : "";
    // The first draw binds everything.
    EXPECT_EQ(log.rfind("set2 set3 set4 " + frameSets + "set5 buffer indexed6", 0), 0u) << log;
    size_t instanceBinds = 0, draws = 0;
    for (const std::string& word : w.device.log) {
      instanceBinds += word == "set5";
      draws += word == "indexed6";
    }
    // One draw for each recorded face, so the bind counts below are measured against the whole
    // walk.
    EXPECT_EQ(draws, w.stage->faces.size());
    // Several root faces share one transform: without rebinding they bind it once.
    if (rebind)
      EXPECT_EQ(instanceBinds, draws);
    else
      EXPECT_LT(instanceBinds, draws);
  }
}

// Runs the same pushes and pops with a capacity of 0 and of 100, and expects equal results from
// both.
TEST(SlugUniformStacks, ASeventhPlaneIsDroppedAndPopsRebindTheParent) {
  slugtest::FakeDevice device(1, rd::DeviceCapabilities{});
  rd::ShaderLibraryCache layouts;
  layouts.SetShaderFolder(mirova::utils::JoinPath(mirova::utils::GetModuleFolder(), u"Shaders"));
  auto face = layouts.CreateUniformLayouts(u"face_shader");
  for (uint32_t capacity : {0u, 100u}) {
    ClipPlaneUniformsStack clips(&device, (*face)[6], capacity);
    clips.ResetToNone(nullptr, 6);
    for (int i = 0; i < 7; ++i) {
      // The first component carries the plane's number, which shows below which planes were kept
      // and in what order.
      const double plane[4] = {static_cast<double>(i), 0, 1, -1};
      clips.PushPlane(nullptr, 6, plane);
    }
    ClipPlaneUniforms top = clips.Top();
    EXPECT_EQ(top.count, 6) << capacity;
    // Planes 0 to 5 stay in place, so the seventh is left out rather than pushing out an older
    // one.
    for (int i = 0; i < 6; ++i) EXPECT_EQ(top.planes[i][0], static_cast<float>(i)) << capacity;
    // The dropped push still takes up a level, which keeps pushes and pops paired: the first pop
    // undoes the seventh push and leaves 6 planes, the second removes plane 5 and leaves 5.
    clips.Pop(nullptr, 6);
    clips.Pop(nullptr, 6);
    EXPECT_EQ(clips.Top().count, 5) << capacity;
  }
}

}  // namespace
}  // namespace vellomar::graphics
