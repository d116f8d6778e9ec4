/*
 * Tests two decoders of the binary trace written by the tracing device, one in C++ and one in
 * Python, against the same calls. ScriptedRun drives a tracing device over a null device and
 * notes, after each recorded call, the line a decoder should give back. The decoded trace is
 * compared with those lines: names and ids for Python, ids alone for C++. The last test gives both
 * decoders the same damaged traces and expects a refusal each time. Run must come before Trace and
 * before expected is read, because it fills both.
 */
#include "common/render_device/tracing/trace_decoder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/render_device/null/null_render_device.h"
#include "common/render_device/tracing/tracing_render_device.h"
#include "common/serialization/tagged_archive_exception.h"
#include "common/serialization/tagged_archive_writer.h"
#include "testsupport/TestSupport.h"

namespace mirova::render_device {
namespace {

using TraceBytesVector = std::vector<uint8_t>;

// Runs every creation and every list and resource call, over several
// frames, and notes for each call the line the decoder should give back:
// the call's name and the ids its record announces.
struct ScriptedRun {
  // The device's own record comes first and announces id 1, which is why expected starts with a
  // line before any call is scripted.
  TracingRenderDevice device{std::make_unique<NullRenderDevice>(2)};
  std::vector<std::string> expected{"TracingDevice 1"};

  // Appends the call name and the id of each object passed, in argument order: a texture with id 7
  // gives "CreateTexture 7". It must follow the call it describes, since a new object can be asked
  // for its id only once the call has returned it. Calls that create nothing pass no objects.
  template <class... Objects>
  void Expect(const char* call, const Objects*... announced) {
    std::string line = call;
    ((line += " " + std::to_string(device.GetObjectId(announced))), ...);
    expected.push_back(line);
  }

  TraceBytesVector Trace() const {
    const auto& writer = device.GetWriter();
    return TraceBytesVector(writer.GetData(), writer.GetData() + writer.GetBytesWritten());
  }

  // The order of statements is the test data: each recorded call is followed at once by its
  // Expect. A recorded call added without one, or an Expect too many, shifts every line after it.
  // The created objects live to the end of the function because later calls refer to them.
  void Run() {
    ShaderLibraryDesc libraryDesc;
    libraryDesc.vertexSource = "void main() {}";
    libraryDesc.vertexBlobPath = u"Shaders/\u00e9.cso";
    libraryDesc.libraryBytes = {1, 2, 3};
    auto library = device.CreateShaderLibrary(libraryDesc);
    Expect("CreateShaderLibrary", library.get());
    auto program = library->CreateProgram({"vs", "fs", ""});
    Expect("CreateProgram", program.get());

    UniformLayoutDesc layout{"frame", UniformUpdateRate::Dynamic, kUniformVisibilityAll, {}};
    layout.bindings.push_back({64, UniformBindingKind::UniformBuffer, 0,
                               {{"m", UniformFieldType::Mat4}, {"c", UniformFieldType::Vec4}}});
    layout.bindings.push_back({0, UniformBindingKind::Sampler, kSamplerFlagClamp, {}});
    layout.bindings.push_back({0, UniformBindingKind::ReadOnlyTexture, 0, {}});
    const UniformLayoutDescList layouts = {layout};

    ComputePipelineDesc computeDesc;
    computeDesc.program = program.get();
    computeDesc.uniformLayouts = &layouts;
    auto compute = device.CreateComputePipeline(computeDesc);
    Expect("CreateComputePipeline", compute.get());
    computeDesc.basePipeline = compute.get();
    auto derivedCompute = device.CreateComputePipeline(computeDesc);
    Expect("CreateComputePipeline", derivedCompute.get());

    GraphicsPipelineDesc graphicsDesc;
    graphicsDesc.program = program.get();
    graphicsDesc.uniformLayouts = &layouts;
    graphicsDesc.vertexAttributes = {{0, 12, VertexSemantic::Position}, {12, 8, VertexSemantic::Texcoord}};
    graphicsDesc.colorAttachmentCount = 2;
    graphicsDesc.colorFormats[1] = TextureFormat::BGRA8;
    graphicsDesc.blendConstants = {0.25f, 0.5f, 0.75f, 1.0f};
    auto graphics = device.CreateGraphicsPipeline(graphicsDesc);
    Expect("CreateGraphicsPipeline", graphics.get());
    graphicsDesc.basePipeline = graphics.get();
    auto derivedGraphics = device.CreateGraphicsPipeline(graphicsDesc);
    Expect("CreateGraphicsPipeline", derivedGraphics.get());

    auto allocation = device.CreateUniformSetAllocation(layout, 2);
    IUniformSet* set0 = allocation->GetSet(0);
    IUniformSet* set1 = allocation->GetSet(1);
    // One call creates seven objects, and this is the order in which their ids are announced: each
    // set followed by its buffer and its sampler, and the allocation last. Binding 2 is a texture,
    // which is supplied from outside and so adds no id.
    Expect("CreateUniformSetAllocation", set0, set0->GetUniformBuffer(0), set0->GetSampler(1), set1,
           set1->GetUniformBuffer(0), set1->GetSampler(1), allocation.get());

    // Three vertices of 20 bytes are 60 bytes, or 15 floats. The stride matches the attributes
    // above: 12 bytes of position and 8 of texture coordinates.
    const std::vector<float> vertices(15, 0.5f);
    const std::vector<uint16_t> indices = {0, 1, 2};
    auto vertexBuffer = device.CreateVertexBuffer({vertices.data(), 20, 3, indices.data(), 3, 2});
    Expect("CreateVertexBuffer", vertexBuffer.get());

    TextureDesc colorDesc;
    colorDesc.format = TextureFormat::RGBA8;
    colorDesc.width = 4;
    colorDesc.height = 2;
    colorDesc.layers = 1;
    colorDesc.sampleCount = 4;
    colorDesc.renderTarget = true;
    colorDesc.clearColor = {0, 0, 0, 1};
    auto color = device.CreateTexture(colorDesc);
    Expect("CreateTexture", color.get());
    colorDesc.sampleCount = 1;
    auto resolved = device.CreateTexture(colorDesc);
    Expect("CreateTexture", resolved.get());
    TextureDesc depthDesc;
    depthDesc.format = TextureFormat::Depth32F;
    depthDesc.depthTarget = true;
    depthDesc.depthClearValue = 1.0f;
    auto depth = device.CreateTexture(depthDesc);
    Expect("CreateTexture", depth.get());
    auto framebuffer = device.CreateFramebuffer(1);
    Expect("CreateFramebuffer", framebuffer.get());
    auto list = device.CreatePrimaryCommandList(0);
    Expect("CreatePrimaryCommandList", list.get());
    auto computeBundle = device.CreateSecondaryCommandList(compute.get(), 0);
    Expect("CreateSecondaryCommandList", computeBundle.get());
    auto bundle = device.CreateSecondaryCommandList(graphics.get(), 1);
    Expect("CreateSecondaryCommandList", bundle.get());

    framebuffer->SetColorAttachment(0, color.get());
    Expect("SetColorAttachment");
    framebuffer->SetDepthAttachment(depth.get());
    Expect("SetDepthAttachment");
    const TraceBytesVector texels(4 * 2 * 4, 0x7F);
    resolved->Upload(texels.data(), 0);
    Expect("Upload");
    set0->GetSampler(1)->SetBinding({resolved.get(), 2});
    Expect("SetBinding");
    set0->SetTexture(2, resolved.get());  // not recorded
    IUniformBuffer* uniforms = set0->GetUniformBuffer(0);
    // The write has to fall between Map and Unmap, and 64 bytes is the size given to binding 0.
    std::memset(uniforms->Map(), 0x3C, 64);
    Expect("Map");
    uniforms->Unmap();
    Expect("Unmap");
    uniforms->SetUserValue(5);
    Expect("SetUserValue");
    uniforms->SetSize(64);
    Expect("SetSize");
    vertexBuffer->MapVertexData();
    Expect("MapVertexData");
    vertexBuffer->UnmapVertexData();
    Expect("UnmapVertexData");
    vertexBuffer->MapIndexData();
    Expect("MapIndexData");
    vertexBuffer->UnmapIndexData();
    Expect("UnmapIndexData");

    computeBundle->Dispatch(1, 1, 1);
    Expect("Dispatch");
    computeBundle->End();
    Expect("End");
    bundle->SetName(u"bundle");  // not recorded
    bundle->Draw(3, 0, 1);
    Expect("Draw");
    bundle->End();
    Expect("End");

    // Mat4 takes 16 values and Vec4 takes 4, which makes the 20 that this layout's fields call
    // for.
    const std::vector<float> values(20, 1.0f);
    // Three frames over two sets bind set 0, set 1 and set 0 again, so one set is used twice.
    // Nothing is created in the loop, so these expected lines carry no ids.
    for (int frame = 0; frame < 3; ++frame) {
      device.BeginFrame();
      Expect("BeginFrame");
      list->Reset();
      Expect("Reset");
      RenderPassDesc pass;
      pass.framebuffer = framebuffer.get();
      pass.colorAttachments[0].clear = true;
      pass.colorAttachments[0].resolveTarget = resolved.get();
      pass.clearDepth = true;
      pass.depthClearValue = 1.0f;
      pass.viewport = {0, 0, 4, 2};
      pass.scissor = {-1, -1, 4, 2};
      pass.maxDepth = 1.0f;
      list->BeginRenderPass(pass);
      Expect("BeginRenderPass");
      list->BindGraphicsPipeline(graphics.get());
      Expect("BindGraphicsPipeline");
      list->BindUniformSet(allocation->GetSet(frame % 2), 0, 0);
      Expect("BindUniformSet");
      list->SetUniformValues(layout, 0, values.data());
      Expect("SetUniformValues");
      list->BindVertexBuffer(vertexBuffer.get());
      Expect("BindVertexBuffer");
      list->Draw(3, 0, 1);
      Expect("Draw");
      list->DrawIndexed(3, 0, -1, 2);
      Expect("DrawIndexed");
      list->DrawIndirect(uniforms, 16, 1);
      Expect("DrawIndirect");
      // The offset is 2 to the power 32, one more than the largest 32-bit number, so a decoder
      // that kept only 32 bits could not encode the same bytes again.
      list->DrawIndexedIndirect(uniforms, 0x1'0000'0000, 2);
      Expect("DrawIndexedIndirect");
      list->ExecuteSecondary(bundle.get());
      Expect("ExecuteSecondary");
      list->EndRenderPass();
      Expect("EndRenderPass");
      list->BindComputePipeline(compute.get());
      Expect("BindComputePipeline");
      list->Dispatch(2, 3, 4);
      Expect("Dispatch");
      list->CopyTexture(resolved.get(), color.get());
      Expect("CopyTexture");
      list->CopyTextureToReadback(resolved.get());
      Expect("CopyTextureToReadback");
      list->CopyTextureToSurface(resolved.get());
      Expect("CopyTextureToSurface");
      list->End();
      Expect("End");
      device.ExecuteCommandLists(list.get());
      Expect("ExecuteCommandLists");
      device.Present();
      Expect("Present");
    }
    device.WaitIdle();
    Expect("WaitIdle");
  }
};

std::string Hex(const TraceBytesVector& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string text;
  for (uint8_t b : bytes) {
    text += digits[b >> 4];
    text += digits[b & 15];
  }
  return text;
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// The decoder beside this file; the test runner names the source tree, a
// run by hand falls back on this file's own path.
std::string DecoderScript(const std::string& body) {
  const char* source = std::getenv("MIROVA_SOURCE_DIR");
  const std::string folder = source ? std::string(source) + "/common/render_device/tests"
                                    : std::filesystem::path(__FILE__).parent_path().string();
  // The folder goes to the front of sys.path so that the import looks there first. The body
  // follows unindented and may use trace_decode at once.
  return "import sys\nsys.path.insert(0, " + std::string("'") + folder + "')\nimport trace_decode\n" + body;
}

// Lines of "call id..." of a trace, as the C++ decoder reads it.
std::vector<std::string> CallLines(const std::vector<TraceRecord>& records) {
  std::vector<std::string> lines;
  for (const TraceRecord& record : records) {
    std::ostringstream line;
    line << record.tag;
    // An explicit stack walks the tree depth first. Children are pushed from last to first so that
    // they are popped in trace order: of A and B, B goes in first, A comes out first, and A's own
    // children are handled before B. That keeps the ids in the order in which they were written.
    std::vector<const TraceRecord*> pending{&record};
    while (!pending.empty()) {
      const TraceRecord* entry = pending.back();
      pending.pop_back();
      // Only announced ids are listed; a reference to an existing object is passed over.
      if (entry->announcement) line << " " << entry->id;
      for (auto child = entry->children.rbegin(); child != entry->children.rend(); ++child) pending.push_back(&*child);
    }
    lines.push_back(line.str());
  }
  return lines;
}

// Two checks in one run: the records pass through JSON and are encoded again to the very bytes
// they came from, and the calls are printed for comparison. The trace is turned into a string from
// a range of bytes, since it contains zeros at which a C string would end.
TEST(TraceDecoderTest, PythonDecoderReadsTheCallsBackAndEncodesTheSameBytes) {
  ScriptedRun run;
  run.Run();
  const TraceBytesVector trace = run.Trace();
  const auto output = testing::RunPython(
      DecoderScript("data = sys.stdin.buffer.read()\n"
                    "records = trace_decode.decode(data)\n"
                    "again = trace_decode.encode(trace_decode.json.loads(trace_decode.to_json(records)))\n"
                    "print('same bytes' if again == data else 'different bytes')\n"
                    "for r in records: print(' '.join([r['call']] + [str(i) for i in "
                    "trace_decode.announced_ids(r)]))\n"),
      std::string(trace.begin(), trace.end()));
  ASSERT_TRUE(output.has_value());
  EXPECT_EQ(*output, "same bytes\n" + Joined(run.expected));
}

TEST(TraceDecoderTest, CppDecoderAgreesWithTheCalls) {
  ScriptedRun run;
  run.Run();
  const std::vector<TraceRecord> records = DecodeTrace(run.Trace());
  // Asserted before the loop below, which uses one index for both lists.
  ASSERT_EQ(records.size(), run.expected.size());
  const std::vector<std::string> lines = CallLines(records);
  // Same announced ids in the same order; the C++ decoder names calls by tag.
  auto ids = [](const std::string& line) {
    // Drops everything before the first space, so that a numeric tag and a call name do not count
    // as a difference: "CreateTexture 7" leaves " 7", and a line without ids leaves an empty
    // string.
    const size_t space = line.find(' ');
    return space == std::string::npos ? std::string() : line.substr(space);
  };
  for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(ids(lines[i]), ids(run.expected[i])) << i;
  // A reference knows the kind of the object it names.
  for (const TraceRecord& record : records) {
    if (record.tag != 3520) continue;
    const TraceRecord& colour = record.children[2].children[0];
    // The id alone does not tell what the reference points to. The decoder has to remember the
    // kind under which that id was announced earlier and fill in objectTag from it.
    EXPECT_EQ(colour.children.back().tag, 3009);
    EXPECT_EQ(colour.children.back().objectTag, 715);
  }
}

// A damaged trace ends in a clean error in both decoders.
TEST(TraceDecoderTest, DamagedTracesAreRefused) {
  // A valid trace with the device's record alone. A record is a 2-byte tag, a 4-byte size and a
  // payload, low byte first, and children have the same form: size 7 covers a child's 6 header
  // bytes and 1 byte of id.
  const TraceBytesVector fresh = {0x01, 0x00, 0x07, 0x00, 0x00, 0x00, 0x02, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01};
  // Puts the tail after a valid device record, so a refusal comes from the tail and not from a
  // trace that lacks its device.
  auto with = [&](TraceBytesVector tail) {
    TraceBytesVector bytes = fresh;
    bytes.insert(bytes.end(), tail.begin(), tail.end());
    return bytes;
  };
  // Present: 1400 with the device reference.
  const TraceBytesVector present = {0x78, 0x05, 0x07, 0, 0, 0, 0x02, 0x00, 0x01, 0, 0, 0, 0x01};
  ScriptedRun run;
  run.Run();
  const TraceBytesVector whole = run.Trace();

  struct Case {
    const char* name;
    TraceBytesVector bytes;
  };
  // A vector, since one more case is built by code further down. In "child larger than its record"
  // the record holds 7 bytes, 6 of them the child's header, while the child claims 9 more.
  std::vector<Case> cases = {
      {"header cut short", TraceBytesVector(fresh.begin(), fresh.begin() + 4)},
      {"payload cut short", TraceBytesVector(fresh.begin(), fresh.end() - 1)},
      {"long trace cut in the middle", TraceBytesVector(whole.begin(), whole.begin() + whole.size() / 2)},
      {"stray bytes after the last record", with({0x00, 0x00})},
      {"record larger than the trace", with({0x78, 0x05, 0xFF, 0xFF, 0xFF, 0xFF})},
      {"child larger than its record", with({0x78, 0x05, 0x07, 0, 0, 0, 0x02, 0x00, 0x09, 0, 0, 0, 0x01})},
      {"int of three bytes", with({0x4C, 0x04, 0x09, 0, 0, 0, 0x02, 0x00, 0x01, 0, 0, 0, 0x01, 0xB0, 0x04, 3, 0,
                                   0, 0, 1, 2, 3})},
      {"id of nine bytes", with({0x78, 0x05, 0x0F, 0, 0, 0, 0x02, 0x00, 9, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0})},
      {"zero id", with({0x78, 0x05, 0x07, 0, 0, 0, 0x02, 0x00, 0x01, 0, 0, 0, 0x00})},
      {"reference to an unknown id", with({0x78, 0x05, 0x07, 0, 0, 0, 0x02, 0x00, 0x01, 0, 0, 0, 0x05})},
      {"device announced twice", with(fresh)},
      {"unknown record", with({0x39, 0x30, 0, 0, 0, 0})},
      {"unknown child", with({0x78, 0x05, 0x06, 0, 0, 0, 0x39, 0x30, 0, 0, 0, 0})},
      {"record inside a record", with({0x78, 0x05, 0x06, 0, 0, 0, 0x78, 0x05, 0, 0, 0, 0})},
      // 1300 names a primary list by the device's id.
      {"reference to an object of another kind",
       with({0x14, 0x05, 0x07, 0, 0, 0, 0x85, 0x03, 0x01, 0, 0, 0, 0x01})},
  };
  // Blocks nested past any record of the device: 1600 inside 1600 ...
  TraceBytesVector deep = {0x40, 0x06, 0, 0, 0, 0};
  // Each round wraps the block in another 6-byte header, so it grows from 6 bytes to 54 after
  // eight rounds, nine blocks in all. The sizes are right at every level and give no reason of
  // their own for a refusal.
  for (int i = 0; i < 8; ++i) {
    TraceBytesVector outer = {0x40, 0x06};
    const uint32_t size = static_cast<uint32_t>(deep.size());
    // The size bytes are copied as they lie in memory, which matches the hand-written tables on a
    // little-endian machine.
    outer.insert(outer.end(), reinterpret_cast<const uint8_t*>(&size), reinterpret_cast<const uint8_t*>(&size) + 4);
    outer.insert(outer.end(), deep.begin(), deep.end());
    deep = outer;
  }
  TraceBytesVector record = {0x2C, 0x01};  // 300
  const uint32_t size = static_cast<uint32_t>(deep.size());
  record.insert(record.end(), reinterpret_cast<const uint8_t*>(&size), reinterpret_cast<const uint8_t*>(&size) + 4);
  record.insert(record.end(), deep.begin(), deep.end());
  cases.push_back({"blocks nested too deeply", with(record)});

  std::string input;
  std::vector<std::string> expected;
  for (const Case& c : cases) {
    EXPECT_THROW(DecodeTrace(c.bytes), tagged_archive::TaggedArchiveException) << c.name;
    // One case to a line. The script splits on whitespace and pairs the pieces with names by
    // position, so a case needs at least one byte, or the later ones would move up against the
    // wrong names.
    input += Hex(c.bytes) + "\n";
    expected.push_back(std::string(c.name) + ": refused");
  }
  // The counterpart to the refusals: the same first record followed by a well-formed one is
  // accepted and gives two records.
  EXPECT_EQ(DecodeTrace(with(present)).size(), 2u);

  std::string names;
  for (const Case& c : cases) names += std::string("'") + c.name + "',";
  // Only TraceError counts as a refusal; another Python exception would end the script and leave
  // lines out of the output. A damaged trace that decodes prints "read" beside its name, which
  // shows up in the comparison.
  const auto output = testing::RunPython(
      DecoderScript("names = [" + names +
                    "]\n"
                    "for name, line in zip(names, sys.stdin.read().split()):\n"
                    "    try:\n"
                    "        trace_decode.decode(bytes.fromhex(line))\n"
                    "        print(name + ': read')\n"
                    "    except trace_decode.TraceError:\n"
                    "        print(name + ': refused')\n"),
      input);
  ASSERT_TRUE(output.has_value());
  EXPECT_EQ(*output, Joined(expected));
}

}  // namespace
}  // namespace mirova::render_device
