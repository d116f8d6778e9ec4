/*
 * Emulates an OpenGL style of drawing (current colour and normal, matrix stacks, Begin, Vertex,
 * End) on a device that works with pipelines, uniform sets and a command list. Setters store
 * values and, where a uniform block depends on them, mark that block dirty; the block is rewritten
 * when a draw next asks for its set. Vertices gathered between Begin and End, or a ready vertex
 * cache, pass through DrawCache to DrawLines or DrawTriangles, which look up a pipeline, bind the
 * sets and record one draw in list_. Without a list the draws are dropped. Pipelines, vertex
 * buffers and textures that a recorded draw may still use go to retire lists, which BeginFrame
 * advances, so it has to run once per frame.
 */
#include "graphics/slug/slug_drawing_helper.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <tuple>

#include "common/render_device/vertex_buffer_from_cache.h"
#include "common/utils/debug_trace.h"
#include "common/utils/image/image_rep.h"
#include "graphics/slug/slug_render_stage.h"
#include "graphics/slug/slug_resource_context.h"
#include "graphics/slug/slug_uniform_stacks.h"

namespace vellomar::graphics {

namespace rd = mirova::render_device;
using mirova::geometry::CMatrix4x4;
using mirova::utils::CColor;

namespace {

// The values of GL_MODELVIEW and GL_PROJECTION. Callers pass matrix modes as raw OpenGL numbers,
// and Stack compares them with these two.
constexpr uint32_t kModelViewMatrixMode = 5888;
constexpr uint32_t kProjectionMatrixMode = 5889;
constexpr uint32_t kSetsPerAllocation = 100;

// A missing list or an index past its end yields one shared empty description, so the constructor
// can build its pools even when a shader's layouts did not load. The result is a reference into
// the list and lives no longer than the list does.
const rd::UniformLayoutDesc& LayoutOf(const rd::UniformLayoutDescList* list, size_t index) {
  static const rd::UniformLayoutDesc empty;
  return list != nullptr && index < list->size() ? (*list)[index] : empty;
}

// Factors the enumeration does not name travel as 5, which reads back as 775.
rd::BlendFactor BlendFactorFromGL(uint32_t code) {
  switch (code) {
    case 0: return rd::BlendFactor::Zero;
    case 1: return rd::BlendFactor::One;
    case 770: return rd::BlendFactor::SrcAlpha;
    case 771: return rd::BlendFactor::OneMinusSrcAlpha;
    default: return static_cast<rd::BlendFactor>(5);
  }
}

// Switches on the raw byte because 5 has no enumerator. Bytes other than 0, 1, 5 and 6 read back
// as 771, so the getters report a valid OpenGL factor whatever is stored.
uint32_t BlendFactorToGL(rd::BlendFactor factor) {
  switch (static_cast<uint8_t>(factor)) {
    case 0: return 0;
    case 1: return 1;
    case 5: return 775;
    case 6: return 770;
    default: return 771;
  }
}

// Maps the set's buffer 0 and hands its bytes to `write` when it holds at
// least `size` bytes; a smaller buffer is left alone rather than overrun.
template <class Write>
void WriteBlock(rd::IUniformSet* set, size_t size, Write write) {
  // A null set or one without a buffer 0 ends here, which lets the block writers pass on whatever
  // the pool gave them without a test of their own.
  rd::IUniformBuffer* buffer = set != nullptr ? set->GetUniformBuffer(0) : nullptr;
  if (buffer == nullptr || buffer->GetSize() < size) return;
  if (void* data = buffer->Map()) write(static_cast<uint8_t*>(data));
  buffer->Unmap();
}

// The texture goes to binding 1 of the set, beside the uniform buffer at 0. A null set, or a set
// without a sampler there, is skipped.
void BindSampler(rd::IUniformSet* set, rd::ITexture* texture) {
  if (rd::ITextureSampler* sampler = set != nullptr ? set->GetSampler(1) : nullptr) sampler->SetBinding({texture, 0});
}

// The pools look sets up by pointer. Version and draw numbers are cast into that form purely as
// keys; nothing here dereferences them.
const void* PoolKey(uintptr_t value) { return reinterpret_cast<const void*>(value); }

}  // namespace

// --- construction -----------------------------------------------------------------

SlugDrawingHelper::SlugDrawingHelper(rd::IRenderDevice* device, rd::ShaderLibraryCache* shaderLibraries)
    : retiredPipelines_(device != nullptr ? device->GetFramesInFlight() : 1),
      retiredTextures_(device != nullptr ? device->GetFramesInFlight() : 1),
      device_(device),
      shaderLibraries_(shaderLibraries),
      retiredVertexBuffers_(device != nullptr ? device->GetFramesInFlight() : 1) {
  // The state before a caller sets anything. Depth compare 1 is "less" in the numbering of
  // SetDepthFunc (513 - 512), but depth testing starts switched off.
  state_.cullMode = rd::CullMode::None;
  state_.frontFace = rd::FrontFace::CounterClockwise;
  state_.depthTestEnable = false;
  state_.depthWriteEnable = true;
  state_.depthCompare = 1;
  state_.blendEnable = false;
  state_.srcColorFactor = state_.srcAlphaFactor = rd::BlendFactor::SrcAlpha;
  state_.dstColorFactor = state_.dstAlphaFactor = rd::BlendFactor::OneMinusSrcAlpha;
  state_.sampleCount = 1;
  state_.colorWriteMask = 15;
  state_.colorAttachmentCount = 1;
  state_.vertexAttributes = SlugVertexLayout();
  pipelines_.max_load_factor(1.0f);
  pipelines_.reserve(8);
  // Every stack starts with one matrix, and PopMatrix keeps the last one, so back() is valid
  // throughout the helper's life.
  for (auto* stack : {&modelView_, &projection_, &texture_}) {
    stack->reserve(128);
    stack->emplace_back();
  }
  // Without a device the stacks and state above still work, but programs, pools and fixed sets
  // stay null. CreateTexture then returns 0.
  if (device_ == nullptr) return;
  stippleTextures_ = std::make_unique<LineStippleTextureCache>(device_);
  if (shaderLibraries_ != nullptr) {
    const rd::RenderDeviceType type = device_->GetType();
    // Both programs load the same way. If a library is missing, its program stays null,
    // GetPipeline returns null for it, and the draws of that kind record nothing.
    for (auto [program, name] : {std::pair{&edge_, u"edge_shader"}, std::pair{&faceProgram_, u"face_shader"}}) {
      const mirova::utils::mirova_ustring libraryName(name);
      program->library = shaderLibraries_->CreateShaderLibrary(device_, type, libraryName);
      if (program->library != nullptr)
        program->program = shaderLibraries_->CreateShaderProgram(program->library.get(), type, libraryName);
      program->layouts = shaderLibraries_->CreateUniformLayouts(libraryName);
    }
  }
  const rd::UniformLayoutDescList* edge = edge_.layouts.get();
  const rd::UniformLayoutDescList* face = faceProgram_.layouts.get();
  // The position of a layout in its list is also the set index it is bound at. The transform set,
  // the clip-plane set and the edge layout 4 set are made from edge layouts but bound for faces
  // too, at 0, 4 and 6, so the face shader's layouts at those indices have to stay compatible with
  // edge layouts 0, 2 and 4.
  transformPool_ = std::make_unique<SlugUniformSetPool>(device_, LayoutOf(edge, 0), kSetsPerAllocation);
  lineStylePool_ = std::make_unique<SlugUniformSetPool>(device_, LayoutOf(edge, 1), kSetsPerAllocation);
  facePool_ = std::make_unique<SlugUniformSetPool>(device_, LayoutOf(face, 2), kSetsPerAllocation);
  edgePerDrawPool_ = std::make_unique<SlugUniformSetPool>(device_, LayoutOf(edge, 3), kSetsPerAllocation);
  facePerDrawPool_ = std::make_unique<SlugUniformSetPool>(device_, LayoutOf(face, 5), kSetsPerAllocation);
  // One set for the helper's whole life: its leading integer is written as 0 here and not touched
  // again, so it needs no dirty flag and no pool.
  clipPlaneSet_ = device_->CreateUniformSetAllocation(LayoutOf(edge, 2), 1);
  if (clipPlaneSet_ != nullptr)
    WriteBlock(clipPlaneSet_->GetSet(0), 4, [](uint8_t* data) { PutUniformInt(data, 0, 0); });
  faceLayout1Set_ = device_->CreateUniformSetAllocation(LayoutOf(face, 1), 1);
  edgeLayout4Set_ = device_->CreateUniformSetAllocation(LayoutOf(edge, 4), 1);
}

// Sets and pools go in the reverse order of their making. The body runs before the members are
// destroyed, so the layouts held by edge_ and faceProgram_ still exist while the sets made from
// them are freed.
SlugDrawingHelper::~SlugDrawingHelper() {
  edgeLayout4Set_.reset();
  faceLayout1Set_.reset();
  clipPlaneSet_.reset();
  facePerDrawPool_.reset();
  edgePerDrawPool_.reset();
  facePool_.reset();
  lineStylePool_.reset();
  transformPool_.reset();
}

// Call it before recording the frame's draws. The retire lists are sized by the device's frames in
// flight, so a second call within one frame would age the retired objects too fast and could free
// something an earlier frame still uses.
void SlugDrawingHelper::BeginFrame() {
  retiredPipelines_.Advance();
  retiredVertexBuffers_.Advance();
  retiredTextures_.Advance();
  for (SlugUniformSetPool* pool :
       {transformPool_.get(), lineStylePool_.get(), facePool_.get(), edgePerDrawPool_.get(), facePerDrawPool_.get()})
    if (pool != nullptr) pool->BeginFrame();
}

// Live and retired objects are counted apart: a deleted texture moves from textures to
// retiredTextures until its slot is released. The allocation count sums the five pools and leaves
// out the three fixed sets.
SlugDrawingHelper::Usage SlugDrawingHelper::GetUsage() const {
  Usage usage;
  usage.pipelines = pipelines_.size();
  usage.retiredPipelines = retiredPipelines_.Count();
  usage.retiredVertexBuffers = retiredVertexBuffers_.Count();
  usage.textures = textures_.size();
  usage.retiredTextures = retiredTextures_.Count();
  for (const SlugUniformSetPool* pool :
       {transformPool_.get(), lineStylePool_.get(), facePool_.get(), edgePerDrawPool_.get(), facePerDrawPool_.get()})
    if (pool != nullptr) usage.uniformSetAllocations += pool->AllocationCount();
  return usage;
}

// --- state ------------------------------------------------------------------------

void SlugDrawingHelper::SetViewport(int x, int y, int width, int height) {
  const rd::UnsignedRect rect{static_cast<uint32_t>(x), static_cast<uint32_t>(y), static_cast<uint32_t>(width),
                              static_cast<uint32_t>(height)};
  const rd::UnsignedRect& old = state_.viewport;
  // An unchanged rectangle must return here, because going on would throw away the whole pipeline
  // cache.
  if (old.x == rect.x && old.y == rect.y && old.width == rect.width && old.height == rect.height) return;
  state_.viewport = state_.scissor = rect;
  // Viewport and scissor are part of the pipeline description, so no cached pipeline can match
  // after a change. They are retired rather than destroyed because draws already recorded may
  // refer to them. Pointers obtained earlier from GetPipeline must not be kept across this call.
  for (auto& [desc, pipeline] : pipelines_) retiredPipelines_.Retire(std::move(pipeline));
  pipelines_.clear();
  // The transform block carries the viewport's width and height at bytes 288 and 292.
  transformBlock_.dirty = true;
}

void SlugDrawingHelper::GetViewport(int* x, int* y, int* width, int* height) const {
  *x = static_cast<int>(state_.viewport.x);
  *y = static_cast<int>(state_.viewport.y);
  *width = static_cast<int>(state_.viewport.width);
  *height = static_cast<int>(state_.viewport.height);
}

void SlugDrawingHelper::SetNearFar(double nearPlane, double farPlane) {
  near_ = nearPlane;
  far_ = farPlane;
  transformBlock_.dirty = true;
}

void SlugDrawingHelper::SetLightAmbient(CColor color) {
  lightAmbient_ = color;
  transformBlock_.dirty = true;
}

void SlugDrawingHelper::SetLightDiffuse(CColor color) {
  lightDiffuse_ = color;
  transformBlock_.dirty = true;
}

// Returns the direction after the model-view matrix was applied to it, not the vector the caller
// passed to SetLightDirection.
mirova::geometry::CUnitVector3d SlugDrawingHelper::GetLightDirection() const {
  return mirova::geometry::CUnitVector3d(lightDirection_[0], lightDirection_[1], lightDirection_[2]);
}

// The direction is turned by the model-view matrix current at this call, as OpenGL does with a
// light position, so later matrix changes do not move the light. The matrix is stored by columns
// and its fourth column is left out, which keeps translation from affecting a direction. With a
// quarter turn about z, whose first column is (0, 1, 0, 0), the direction (1, 0, 0) becomes (0, 1,
// 0).
void SlugDrawingHelper::SetLightDirection(const mirova::geometry::CVector3d& direction) {
  const double* m = ModelView().a;
  const double v[3] = {direction.x, direction.y, direction.z};
  for (int row = 0; row < 4; ++row) lightDirection_[row] = m[row] * v[0] + m[4 + row] * v[1] + m[8 + row] * v[2];
  transformBlock_.dirty = true;
}

void SlugDrawingHelper::SetSceneAmbient(CColor color) {
  sceneAmbient_ = color;
  transformBlock_.dirty = true;
}

// Lighting takes both this switch and SetLightEnabled. With either one off, TransformSet writes
// the unlit values.
void SlugDrawingHelper::SetLightingEnabled(bool enabled) {
  lighting_ = enabled;
  transformBlock_.dirty = true;
}

void SlugDrawingHelper::SetLightEnabled(bool enabled) {
  light0_ = enabled;
  transformBlock_.dirty = true;
}

void SlugDrawingHelper::SetLineWidthScale(double scale) {
  lineWidthScale_ = scale;
  lineStyleBlock_.dirty = true;
}

void SlugDrawingHelper::SetLineWidth(double width) {
  lineWidth_ = width;
  lineStyleBlock_.dirty = true;
}

void SlugDrawingHelper::SetLineStippleFactor(double factor) {
  stippleFactor_ = factor;
  lineStyleBlock_.dirty = true;
}

void SlugDrawingHelper::SetLineStipple(mirova::gl::LineStipplePattern pattern) {
  stipple_ = std::move(pattern);
  lineStyleBlock_.dirty = true;
}

// 512 is never, 513..519 less..always; anything below 512 (and, not to
// store a value no comparison has, above 519) is always.
void SlugDrawingHelper::SetDepthFunc(uint32_t func) {
  // For example 515 (less or equal) is stored as 3, while 0 and 600 are both stored as 7. The
  // value belongs to the pipeline description, so no block is marked: the next draw simply looks
  // up another pipeline.
  state_.depthCompare = func >= 512 && func <= 519 ? static_cast<uint8_t>(func - 512) : 7;
}

void SlugDrawingHelper::GetBlendFunc(uint32_t* source, uint32_t* destination) const {
  *source = BlendFactorToGL(state_.srcColorFactor);
  *destination = BlendFactorToGL(state_.dstColorFactor);
}

// Sets colour and alpha factors alike. A factor outside the four known codes reads back as 775,
// whatever number was passed.
void SlugDrawingHelper::SetBlendFunc(uint32_t source, uint32_t destination) {
  state_.srcColorFactor = state_.srcAlphaFactor = BlendFactorFromGL(source);
  state_.dstColorFactor = state_.dstAlphaFactor = BlendFactorFromGL(destination);
}

void SlugDrawingHelper::GetBlendFuncSeparate(uint32_t* sourceRGB, uint32_t* destinationRGB, uint32_t* sourceAlpha,
                                             uint32_t* destinationAlpha) const {
  *sourceRGB = BlendFactorToGL(state_.srcColorFactor);
  *destinationRGB = BlendFactorToGL(state_.dstColorFactor);
  *sourceAlpha = BlendFactorToGL(state_.srcAlphaFactor);
  *destinationAlpha = BlendFactorToGL(state_.dstAlphaFactor);
}

// The colour sits in both the line-style and the face block. Begin does not ask for a colour per
// vertex, so a colour set between two Vertex calls affects the whole primitive: End draws with the
// last one.
void SlugDrawingHelper::Color(CColor color) {
  color_ = color;
  lineStyleBlock_.dirty = true;
  faceBlock_.dirty = true;
}

// Stored as given, unlike the overload with three numbers, so the caller supplies a vector of unit
// length.
void SlugDrawingHelper::SetNormal(const mirova::geometry::CVector3d& normal) { normal_ = {normal.x, normal.y, normal.z}; }

// Scales to unit length: (0, 3, 4) has length 5 and becomes (0, 0.6, 0.8). A zero vector is kept
// as it is, since dividing by its length would give NaN.
void SlugDrawingHelper::SetNormal(double x, double y, double z) {
  const double length = std::sqrt(x * x + y * y + z * z);
  normal_ = length > 0 ? std::array<double, 3>{x / length, y / length, z / length} : std::array<double, 3>{x, y, z};
}

void SlugDrawingHelper::SetTexturingEnabled(bool enabled) {
  texturing_ = enabled;
  faceBlock_.dirty = true;
}

// Handle 0 stands for no texture. Other handles are looked up in the table when FaceSet writes the
// block, not here.
void SlugDrawingHelper::BindTexture(int handle) {
  boundTexture_ = handle;
  faceBlock_.dirty = true;
}

// While generation is on, Vertex computes s and t from these planes and overwrites what TexCoord
// set; q is left as it was. With an s plane of (0.5, 0, 0, 1), a vertex at x = 4 gets s = 3.
void SlugDrawingHelper::EnableTexGen(const double sPlane[4], const double tPlane[4]) {
  std::copy(sPlane, sPlane + 4, sPlane_.begin());
  std::copy(tPlane, tPlane + 4, tPlane_.begin());
  texGen_ = true;
}

void SlugDrawingHelper::TexCoord(double s, double t, double q) {
  texCoord_ = {static_cast<float>(s), static_cast<float>(t), static_cast<float>(q)};
}

// Leaves q as the last call with three values set it.
void SlugDrawingHelper::TexCoord(double s, double t) {
  texCoord_[0] = static_cast<float>(s);
  texCoord_[1] = static_cast<float>(t);
}

// --- textures ---------------------------------------------------------------------

// Every image goes up as tightly packed BGRA8 converted row by row, so grey,
// RGB and padded images are read within their own rows.
int SlugDrawingHelper::CreateTexture(const mirova::imageutils::ImageRep* pixels, bool /*mipmaps*/,
                                     bool /*linearFiltering*/, bool /*repeatWrap*/) {
  // 0 is the result of every failure and also the handle for "no texture", so a caller may bind it
  // without a check and get plain coloured faces.
  if (device_ == nullptr || pixels == nullptr) return 0;
  const SlugBgraImage image = ConvertToBgra8(*pixels, kSlugMaxTextureSide);
  if (image.pixels.empty()) return 0;
  rd::TextureDesc desc;
  desc.format = rd::TextureFormat::BGRA8;
  desc.width = image.width;
  desc.height = image.height;
  desc.layers = 1;
  desc.sampleCount = 1;
  desc.depthClearValue = 1.0f;
  std::unique_ptr<rd::ITexture> texture = device_->CreateTexture(desc);
  if (texture == nullptr) return 0;
  texture->Upload(image.pixels.data(), 0);
  // The bottom entry of the free list is the next id not yet handed out; entries above it are
  // freed ids, reused last in, first out. From {3}, a new texture gets 3 and the list becomes {4};
  // deleting 3 gives {4, 3}, and the next texture takes 3 again. The last entry is raised instead
  // of popped, so the list does not run empty. An id is taken after the texture exists, so a
  // failed creation costs none.
  int32_t id = freeTextureIds_.back();
  if (freeTextureIds_.size() == 1)
    ++freeTextureIds_.back();
  else
    freeTextureIds_.pop_back();
  textures_[id] = std::move(texture);
  return id;
}

// An id the table does not hold is left alone: freeing it would hand one id
// out twice.
void SlugDrawingHelper::DeleteTexture(int handle) {
  auto it = textures_.find(handle);
  if (it == textures_.end()) return;
  // Recorded draws may still sample the texture, so it is retired. Its id can be reused at once
  // because the table no longer refers to the old object.
  retiredTextures_.Retire(std::move(it->second));
  textures_.erase(it);
  freeTextureIds_.push_back(handle);
}

// --- matrix stacks ----------------------------------------------------------------

std::vector<SlugDrawingHelper::Matrix>& SlugDrawingHelper::Stack(uint32_t mode) {
  // A mode that is neither model-view nor projection selects the texture stack, so an unknown
  // number does not fail but changes texture_.
  return mode == kModelViewMatrixMode ? modelView_ : mode == kProjectionMatrixMode ? projection_ : texture_;
}

const std::vector<SlugDrawingHelper::Matrix>& SlugDrawingHelper::Stack(uint32_t mode) const {
  return mode == kModelViewMatrixMode ? modelView_ : mode == kProjectionMatrixMode ? projection_ : texture_;
}

// Called after the top of a stack was changed in place. Projection changes mark the transform
// block at any depth of the stack; texture matrices are not part of the block and do not mark it.
void SlugDrawingHelper::TopChanged(uint32_t mode) {
  if (mode == kProjectionMatrixMode || (mode == kModelViewMatrixMode && modelView_.size() == 1))
    transformBlock_.dirty = true;
}

void SlugDrawingHelper::GetMatrix(uint32_t mode, double out[16]) const {
  std::copy(Stack(mode).back().a, Stack(mode).back().a + 16, out);
}

void SlugDrawingHelper::LoadMatrix(uint32_t mode, const double matrix[16]) {
  std::copy(matrix, matrix + 16, Stack(mode).back().a);
  TopChanged(mode);
}

void SlugDrawingHelper::LoadIdentity(uint32_t mode) {
  Stack(mode).back() = Matrix();
  TopChanged(mode);
}

void SlugDrawingHelper::PushMatrix(uint32_t mode) {
  auto& stack = Stack(mode);
  // The new top equals the old one, so the transform block stays valid and is not marked.
  stack.push_back(stack.back());
}

// The last matrix stays: an unbalanced pop from a tool would otherwise leave
// an empty stack whose top every later call reads.
void SlugDrawingHelper::PopMatrix(uint32_t mode) {
  auto& stack = Stack(mode);
  if (stack.size() <= 1) {
    mirova::utils::DebugTraceText(u"SlugDrawingHelper: PopMatrix on a stack of one matrix ignored\n");
    return;
  }
  stack.pop_back();
  // The size is tested after the pop: going from two model-view matrices to one marks the block.
  if (mode == kProjectionMatrixMode || (mode == kModelViewMatrixMode && modelView_.size() == 1))
    transformBlock_.dirty = true;
}

void SlugDrawingHelper::MultMatrix(uint32_t mode, const CMatrix4x4& matrix) {
  Matrix& top = Stack(mode).back();
  // Computes top times matrix and writes it back over the left operand, so Multiply has to allow
  // its output to be its own object. As in OpenGL, the matrix added last acts on a vertex first:
  // after Translate by 5 and Scale by 2 in x, a point at x = 1 goes to 2 and then to 7.
  top.Multiply(top, matrix);
  TopChanged(mode);
}

void SlugDrawingHelper::Scale(uint32_t mode, double x, double y, double z) {
  MultMatrix(mode, CMatrix4x4::Scaling(x, y, z));
}

void SlugDrawingHelper::Translate(uint32_t mode, double x, double y, double z) {
  MultMatrix(mode, CMatrix4x4::Translation(x, y, z));
}

void SlugDrawingHelper::SetOrtho(uint32_t mode, double left, double right, double bottom, double top,
                                 double nearDistance, double farDistance) {
  // Replaces the top matrix, whereas glOrtho multiplies onto it. Callers need no LoadIdentity
  // first, and whatever the top held is lost.
  Stack(mode).back() = CMatrix4x4::Ortho(left, right, bottom, top, nearDistance, farDistance);
  TopChanged(mode);
}

void SlugDrawingHelper::SetFrustum(uint32_t mode, double left, double right, double bottom, double top,
                                   double nearDistance, double farDistance) {
  // Replaces the top as SetOrtho does, so a frustum cannot be combined with a matrix loaded before
  // it.
  Stack(mode).back() = CMatrix4x4::Frustum(left, right, bottom, top, nearDistance, farDistance);
  TopChanged(mode);
}

// --- Begin, Vertex, End -------------------------------------------------------------

void SlugDrawingHelper::Begin(uint32_t mode) {
  inBegin_ = true;
  // Modes are OpenGL's: 4 triangles, 5 strip, 6 fan. These alone collect normals and texture
  // coordinates; lines keep just positions, as their look comes from the line-style block.
  const bool filled = mode == 4 || mode == 5 || mode == 6;
  immediate_.Init(filled ? mirova::gl::kVertexCacheNormals | mirova::gl::kVertexCacheTextureCoordinates : 0, mode,
                  true);
}

// Takes the current normal and texture coordinate as they stand at this call, so both must be set
// before the vertex they belong to. The offsets tell which attributes the cache was set up to
// hold, and the others are skipped.
void SlugDrawingHelper::Vertex(double x, double y, double z) {
  immediate_.AddPosition(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z));
  if (immediate_.GetColorOffset() >= 0) {
    float rgba[4];
    color_.ToFloat4(rgba);
    immediate_.AddColor(rgba[0], rgba[1], rgba[2], rgba[3]);
  }
  if (immediate_.GetNormalOffset() >= 0)
    immediate_.AddNormal(static_cast<float>(normal_[0]), static_cast<float>(normal_[1]), static_cast<float>(normal_[2]));
  if (texGen_) {
    texCoord_[0] = static_cast<float>(x * sPlane_[0] + y * sPlane_[1] + z * sPlane_[2] + sPlane_[3]);
    texCoord_[1] = static_cast<float>(x * tPlane_[0] + y * tPlane_[1] + z * tPlane_[2] + tPlane_[3]);
  }
  if (immediate_.GetTextureCoordinateOffset() >= 0) {
    // A cache whose coordinate kind is still none is marked completed with its first coordinate; a
    // kind set earlier is kept.
    const bool unset = immediate_.GetTextureCoordinateKind() == mirova::gl::kTextureCoordinatesNone;
    immediate_.AddTextureCoordinate(texCoord_.data(), 3);
    if (unset) immediate_.SetTextureCoordinateKind(mirova::gl::kTextureCoordinatesCompleted);
  }
}

void SlugDrawingHelper::End() {
  // The vertices are dropped even when no list is set, so the next primitive does not inherit
  // them.
  if (list_ != nullptr) DrawCache(immediate_, 0, static_cast<int>(immediate_.GetVertexCount()));
  immediate_.Clear();
  inBegin_ = false;
}

void SlugDrawingHelper::DrawVertexCache(mirova::gl::VertexCache* cache, int first, int count) {
  if (cache != nullptr) DrawCache(*cache, first, count);
}

void SlugDrawingHelper::DrawVertexCache(mirova::gl::VertexCache* cache) {
  if (cache != nullptr) DrawCache(*cache, 0, static_cast<int>(cache->GetVertexCount()));
}

// The common gate for immediate and cached vertices. It guarantees the line and triangle paths a
// list, a non-empty cache, first of at least 0 and count of at least 1, which their unsigned
// arithmetic relies on. Points (mode 0) and modes above 6 draw nothing.
void SlugDrawingHelper::DrawCache(mirova::gl::VertexCache& cache, int first, int count) {
  if (list_ == nullptr || cache.GetVertexCount() == 0 || first < 0 || count <= 0) return;
  const uint32_t mode = cache.GetMode();
  if (mode >= 1 && mode <= 3)
    DrawLines(cache, first, count);
  else if (mode >= 4 && mode <= 6)
    DrawTriangles(cache, first, count);
}

// --- draws ------------------------------------------------------------------------

rd::GraphicsPipelineDesc SlugDrawingHelper::CompleteState(const Program& program, rd::PrimitiveTopology topology) const {
  // Starts from a copy, so the targets' formats do not leak into state_. With targets set, their
  // number (cut to the device layer's maximum) and formats replace the defaults, and the first
  // target alone decides the sample count, with 1 as the least. Without targets the defaults of
  // one attachment and one sample stand.
  rd::GraphicsPipelineDesc desc = state_;
  desc.program = program.program.get();
  desc.uniformLayouts = program.layouts.get();
  desc.topology = topology;
  if (!colorTargets_.empty()) {
    desc.colorAttachmentCount = static_cast<uint32_t>(std::min<size_t>(colorTargets_.size(), rd::kMaxColorAttachments));
    for (uint32_t i = 0; i < desc.colorAttachmentCount; ++i)
      if (colorTargets_[i] != nullptr) desc.colorFormats[i] = colorTargets_[i]->GetDesc().format;
    if (colorTargets_[0] != nullptr) desc.sampleCount = std::max<uint32_t>(colorTargets_[0]->GetDesc().sampleCount, 1);
  }
  return desc;
}

// Hashes a subset of what DescEqual compares. That is sound, since equal descriptions still hash
// alike, and descriptions differing just in viewport, culling or vertex attributes are told apart
// by DescEqual. A field hashed here must also be compared there, or equal keys could land in
// different buckets.
size_t SlugDrawingHelper::DescHash::operator()(const rd::GraphicsPipelineDesc& d) const {
  size_t h = 0;
  const auto mix = [&h](size_t value) { h ^= value + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
  mix(std::hash<const void*>()(d.program));
  mix(std::hash<const void*>()(d.uniformLayouts));
  mix(static_cast<size_t>(d.topology));
  mix(d.sampleCount);
  // Packs the depth state into one number: test in bit 0, write in bit 1, compare from bit 2. Test
  // and write on with compare 3 give 1 + 2 + 12 = 15.
  mix(static_cast<size_t>(d.depthTestEnable) | static_cast<size_t>(d.depthWriteEnable) << 1 |
      static_cast<size_t>(d.depthCompare) << 2);
  mix(static_cast<size_t>(d.blendEnable));
  for (rd::BlendFactor f : {d.srcColorFactor, d.dstColorFactor, d.srcAlphaFactor, d.dstAlphaFactor})
    mix(static_cast<size_t>(f));
  mix(d.colorAttachmentCount);
  for (uint32_t i = 0; i < std::min(d.colorAttachmentCount, rd::kMaxColorAttachments); ++i)
    mix(static_cast<size_t>(d.colorFormats[i]));
  return h;
}

// Decides whether a cached pipeline may be reused, so a field of the description that affects
// drawing but is missing here would let a draw get the wrong pipeline. Attributes are compared in
// order: the same ones in another sequence count as different.
bool SlugDrawingHelper::DescEqual::operator()(const rd::GraphicsPipelineDesc& a, const rd::GraphicsPipelineDesc& b) const {
  const auto rect = [](const rd::UnsignedRect& r) { return std::tuple(r.x, r.y, r.width, r.height); };
  const auto attributes = [](const rd::GraphicsPipelineDesc& d) {
    std::vector<std::tuple<uint32_t, uint32_t, rd::VertexSemantic>> out;
    for (const auto& v : d.vertexAttributes) out.emplace_back(v.offset, v.size, v.semantic);
    return out;
  };
  return a.program == b.program && a.uniformLayouts == b.uniformLayouts && a.topology == b.topology &&
         a.sampleCount == b.sampleCount && a.depthTestEnable == b.depthTestEnable &&
         a.depthWriteEnable == b.depthWriteEnable && a.depthCompare == b.depthCompare &&
         a.blendEnable == b.blendEnable && a.srcColorFactor == b.srcColorFactor &&
         a.dstColorFactor == b.dstColorFactor && a.srcAlphaFactor == b.srcAlphaFactor &&
         a.dstAlphaFactor == b.dstAlphaFactor && a.colorAttachmentCount == b.colorAttachmentCount &&
         a.colorFormats == b.colorFormats && a.cullMode == b.cullMode && a.frontFace == b.frontFace &&
         a.colorWriteMask == b.colorWriteMask && rect(a.viewport) == rect(b.viewport) &&
         rect(a.scissor) == rect(b.scissor) && attributes(a) == attributes(b) && a.name == b.name;
}

// The cache owns the pipeline and the caller borrows it. A failed creation is not stored, so the
// next draw with this description tries again.
rd::IGraphicsPipeline* SlugDrawingHelper::GetPipeline(const rd::GraphicsPipelineDesc& desc) {
  auto it = pipelines_.find(desc);
  if (it != pipelines_.end()) return it->second.get();
  if (desc.program == nullptr) return nullptr;
  std::unique_ptr<rd::IGraphicsPipeline> pipeline = device_->CreateGraphicsPipeline(desc);
  rd::IGraphicsPipeline* result = pipeline.get();
  if (pipeline != nullptr) pipelines_.emplace(desc, std::move(pipeline));
  return result;
}

template <class Write>
rd::IUniformSet* SlugDrawingHelper::BlockSet(Block& block, SlugUniformSetPool& pool, Write write) {
  // A set that a recorded draw uses must keep its contents, so a changed block gets a new set
  // under a new version number instead of being overwritten. At version 3 and dirty, key 3 is
  // released, key 4 is taken and written, and later draws find key 4 until the next change.
  // Version 0 means that nothing was taken yet. The writer has to accept a null set.
  if (!block.dirty) return pool.Find(PoolKey(static_cast<uint32_t>(block.version)));
  if (block.version != 0) pool.Release(PoolKey(static_cast<uint32_t>(block.version)));
  ++block.version;
  rd::IUniformSet* set = pool.Take(PoolKey(static_cast<uint32_t>(block.version)));
  write(set);
  block.dirty = false;
  return set;
}

rd::IUniformSet* SlugDrawingHelper::TransformSet() {
  return BlockSet(transformBlock_, *transformPool_, [this](rd::IUniformSet* set) {
    // 304 is the end of the last field, the far distance at byte 300 plus 4. Bytes 144 to 175 and
    // 224 to 287 are not written here. The offsets have to match the block the shaders declare.
    WriteBlock(set, 304, [this](uint8_t* data) {
      CMatrix4x4 viewProjection;
      // Writes projection times model-view into viewProjection, so vertices reach clip space with
      // one multiplication.
      projection_.back().Multiply(viewProjection, ModelView());
      PutUniformMatrix(data, 0, viewProjection);
      PutUniformMatrix(data, 64, ModelView());
      if (lighting_ && light0_) {
        PutUniformFloats(data, 128,
                         {static_cast<float>(lightDirection_[0]), static_cast<float>(lightDirection_[1]),
                          static_cast<float>(lightDirection_[2]), static_cast<float>(lightDirection_[3])});
        PutUniformColor(data, 176, lightDiffuse_);
        PutUniformColor(data, 192, lightAmbient_);
        PutUniformColor(data, 208, sceneAmbient_);
      } else {
        // Unlit: the ambient term alone carries the colour.
        PutUniformFloats(data, 128, {1, 0, 0, 0});
        PutUniformFloats(data, 176, {0, 0, 0, 0});
        PutUniformFloats(data, 192, {1, 1, 1, 1});
        PutUniformFloats(data, 208, {0, 0, 0, 0});
      }
      PutUniformInt(data, 288, static_cast<int32_t>(state_.viewport.width));
      PutUniformInt(data, 292, static_cast<int32_t>(state_.viewport.height));
      PutUniformFloats(data, 296, {static_cast<float>(near_)});
      PutUniformFloats(data, 300, {static_cast<float>(far_)});
    });
  });
}

rd::IUniformSet* SlugDrawingHelper::LineStyleSet() {
  return BlockSet(lineStyleBlock_, *lineStylePool_, [this](rd::IUniformSet* set) {
    const double width = lineWidth_ * lineWidthScale_;
    LineStippleTextureCache::Entry stipple;
    // A pattern with all bits set and one with none are both drawn as a solid line, without a
    // stipple texture.
    const bool solid = stipple_ == mirova::gl::LineStipplePattern(0xFFFF) ||
                       stipple_ == mirova::gl::LineStipplePattern(0x0000);
    // Fetched before the block is written because the entry's value goes into it at byte 20. The
    // lookup includes the scaled width, so a new width may need another texture even when the
    // pattern stays the same.
    if (!solid && stippleTextures_ != nullptr) stipple = stippleTextures_->GetTexture(stipple_, stippleFactor_, width);
    WriteBlock(set, 28, [&](uint8_t* data) {
      PutUniformColor(data, 0, color_);
      PutUniformFloats(data, 16, {static_cast<float>(width)});
      PutUniformFloats(data, 20, {static_cast<float>(stipple.value)});
      PutUniformInt(data, 24, solid ? 0 : 1);
    });
    if (!solid) BindSampler(set, stipple.texture);
  });
}

rd::IUniformSet* SlugDrawingHelper::FaceSet() {
  return BlockSet(faceBlock_, *facePool_, [this](rd::IUniformSet* set) {
    // Texturing needs both the switch and a bound handle; otherwise the flag at byte 24 is 0 and
    // the colour alone is used.
    const bool textured = texturing_ && boundTexture_ != 0;
    WriteBlock(set, 28, [&](uint8_t* data) {
      PutUniformColor(data, 0, color_);
      PutUniformFloats(data, 16, {1.0f, 1.0f});
      PutUniformInt(data, 24, textured ? 1 : 0);
    });
    if (textured) {
      auto it = textures_.find(boundTexture_);
      if (it != textures_.end()) BindSampler(set, it->second.get());
    }
  });
}

void SlugDrawingHelper::PassPerDrawValues(const Program& program, size_t layoutIndex, SlugUniformSetPool& pool,
                                          uint32_t setIndex) {
  // The other fields keep what FromMatrix derives from the model-view matrix; the model matrix
  // alone is reset to identity, since the transform block's first matrix already contains the
  // model-view.
  InstanceUniforms values = InstanceUniforms::FromMatrix(ModelView().a, 0);
  const InstanceUniforms identity;
  std::copy(identity.model, identity.model + 16, values.model);
  const rd::DeviceCapabilities* caps = device_->GetCapabilities();
  // A device that can take the values directly in the command list needs no set, which saves a
  // pool entry for each draw.
  if (caps != nullptr && caps->uniformValues) {
    list_->SetUniformValues(LayoutOf(program.layouts.get(), layoutIndex), setIndex, &values);
    return;
  }
  // A set per draw, given back at once: it waits in the retire list until
  // this frame slot comes round, so the recorded draw still finds its values.
  const void* key = PoolKey(++perDrawKey_);
  rd::IUniformSet* set = pool.Take(key);
  WriteBlock(set, sizeof(values), [&](uint8_t* data) { std::memcpy(data, &values, sizeof(values)); });
  if (set != nullptr) list_->BindUniformSet(set, setIndex, 0);
  pool.Release(key);
}

// Takes over the buffer. The draw is merely recorded here and runs later, so the buffer is retired
// instead of being freed on return. Pipeline and sets must be bound before this call.
void SlugDrawingHelper::DrawBuffer(std::unique_ptr<rd::IVertexBuffer> buffer, uint32_t vertexCount,
                                   uint32_t firstVertex) {
  if (buffer == nullptr) return;
  list_->BindVertexBuffer(buffer.get());
  list_->Draw(vertexCount, firstVertex, 1);
  retiredVertexBuffers_.Retire(std::move(buffer));
}

// Lines are drawn as quads of two triangles, six vertices per segment, so first and count have to
// be converted from source vertices to produced ones.
void SlugDrawingHelper::DrawLines(mirova::gl::VertexCache& cache, int first, int count) {
  std::unique_ptr<mirova::gl::VertexCache> quads = ExpandLinesToQuads(cache);
  const size_t produced = quads->GetVertexCount();
  const uint32_t mode = cache.GetMode();
  // Separate lines (mode 1) use two source vertices per segment, hence 3 produced per source
  // vertex. A loop (2) has as many segments as vertices, hence 6. A strip (3) has one segment
  // fewer than vertices: first 2 and count 4 start at 12 and draw 18. A strip of one vertex gives
  // 0 and is left out below.
  const size_t k = mode == 1 ? 3 : 6;
  size_t vertices = mode == 3 ? 6 * static_cast<size_t>(count - 1) : static_cast<size_t>(count) * k;
  const size_t start = static_cast<size_t>(first) * k;
  // Testing start against the produced count first keeps the subtraction in the next line from
  // wrapping around.
  if (produced == 0 || start >= produced) return;
  vertices = std::min(vertices, produced - start);
  if (vertices == 0) return;
  // Without a pipeline nothing is bound and the dirty blocks stay dirty, so a later draw still
  // writes them.
  rd::IGraphicsPipeline* pipeline = GetPipeline(CompleteState(edge_, rd::PrimitiveTopology::TriangleList));
  if (pipeline == nullptr) return;
  list_->BindGraphicsPipeline(pipeline);
  if (rd::IUniformSet* set = TransformSet()) list_->BindUniformSet(set, 0, 0);
  if (rd::IUniformSet* set = LineStyleSet()) list_->BindUniformSet(set, 1, 0);
  if (clipPlaneSet_ != nullptr) list_->BindUniformSet(clipPlaneSet_->GetSet(0), 2, 0);
  PassPerDrawValues(edge_, 3, *edgePerDrawPool_, 3);
  if (edgeLayout4Set_ != nullptr) list_->BindUniformSet(edgeLayout4Set_->GetSet(0), 4, 0);
  DrawBuffer(rd::CreateVertexBufferFromCache(device_, quads.get()), static_cast<uint32_t>(vertices),
             static_cast<uint32_t>(start));
}

void SlugDrawingHelper::DrawTriangles(mirova::gl::VertexCache& cache, int first, int count) {
  mirova::gl::VertexCache strip;
  mirova::gl::VertexCache* source = &cache;
  // The device topologies used here are list and strip, so a four-cornered fan is reordered. The
  // strip gives the triangles a, b, d and b, d, c, which cover the same convex quad but split it
  // along b-d, where the fan splits it along a-c.
  if (cache.GetMode() == 6 && cache.GetVertexCount() == 4) {
    // The fan a, b, c, d is the strip a, b, d, c.
    const uint32_t flags = (cache.GetNormalOffset() >= 0 ? mirova::gl::kVertexCacheNormals : 0) |
                           (cache.GetColorOffset() >= 0 ? mirova::gl::kVertexCacheColors : 0) |
                           (cache.GetTextureCoordinateOffset() >= 0 ? mirova::gl::kVertexCacheTextureCoordinates : 0);
    strip.Init(flags, 5, true);
    const std::vector<float>& data = cache.GetData();
    for (size_t i : {0, 1, 3, 2}) {
      const float* record = &data[i * cache.GetStride()];
      if (cache.GetNormalOffset() >= 0) {
        const float* n = record + cache.GetNormalOffset();
        strip.AddNormal(n[0], n[1], n[2]);
      }
      if (cache.GetColorOffset() >= 0) {
        const float* c = record + cache.GetColorOffset();
        // Colours pass through whole bytes: values are clamped to 0..1 and rounded, so 0.5 becomes
        // 128 and comes back as about 0.502.
        const auto byte = [](float v) { return static_cast<int>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); };
        float rgba[4];
        CColor(byte(c[0]), byte(c[1]), byte(c[2]), byte(c[3])).ToFloat4(rgba);
        strip.AddColor(rgba[0], rgba[1], rgba[2], rgba[3]);
      }
      if (cache.GetTextureCoordinateOffset() >= 0) strip.AddTextureCoordinate(record + cache.GetTextureCoordinateOffset(), 3);
      const float* p = record + cache.GetPositionOffset();
      strip.AddPosition(p[0], p[1], p[2]);
    }
    source = &strip;
  }
  // Never more vertices than the cache has.
  const size_t total = source->GetVertexCount();
  // DrawCache has ruled out a negative first, so the cast keeps its value; this test in turn keeps
  // total - first from wrapping.
  if (static_cast<size_t>(first) >= total) return;
  const auto vertices = static_cast<uint32_t>(std::min(static_cast<size_t>(count), total - first));
  const rd::PrimitiveTopology topology =
      source->GetMode() == 5 ? rd::PrimitiveTopology::TriangleStrip : rd::PrimitiveTopology::TriangleList;
  rd::IGraphicsPipeline* pipeline = GetPipeline(CompleteState(faceProgram_, topology));
  if (pipeline == nullptr) return;
  list_->BindGraphicsPipeline(pipeline);
  if (rd::IUniformSet* set = TransformSet()) list_->BindUniformSet(set, 0, 0);
  // One set serves indices 2 and 3, so the face shader's layout 3 has to match layout 2, from
  // which the pool is made.
  if (rd::IUniformSet* set = FaceSet()) {
    list_->BindUniformSet(set, 2, 0);
    list_->BindUniformSet(set, 3, 0);
  }
  // The shared sets sit at other indices than for lines: clip planes at 4 instead of 2, and the
  // edge layout 4 set at 6 instead of 4.
  if (clipPlaneSet_ != nullptr) list_->BindUniformSet(clipPlaneSet_->GetSet(0), 4, 0);
  if (faceLayout1Set_ != nullptr) list_->BindUniformSet(faceLayout1Set_->GetSet(0), 1, 0);
  PassPerDrawValues(faceProgram_, 5, *facePerDrawPool_, 5);
  if (edgeLayout4Set_ != nullptr) list_->BindUniformSet(edgeLayout4Set_->GetSet(0), 6, 0);
  // Unlike in DrawLines, source vertices map one to one to buffer vertices, so first goes through
  // unscaled.
  DrawBuffer(MakeFaceVertexBuffer(device_, source), vertices, static_cast<uint32_t>(first));
}

}  // namespace vellomar::graphics
