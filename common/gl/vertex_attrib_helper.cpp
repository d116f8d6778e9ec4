#include "common/gl/vertex_attrib_helper.h"

#include <GL/glew.h>

#include <algorithm>

#include "common/gl/vertex_cache.h"

namespace mirova::gl {

namespace {

bool displayListsEnabled = false;
bool facesFromClientMemory = false;

// Generates a buffer of the target and fills it with the bytes; it stays bound.
std::unique_ptr<GLBufferObject> UploadBuffer(GLenum target, size_t bytes, const void* data) {
  GLuint name = 0;
  glGenBuffers(1, &name);
  auto buffer = std::make_unique<GLBufferObject>(name, target);
  glBindBuffer(target, name);
  glBindBuffer(target, 0);
  glBindBuffer(target, name);
  glBufferData(target, static_cast<GLsizeiptr>(bytes), data, GL_STATIC_DRAW);
  return buffer;
}

}  // namespace

VertexAttributeBase::VertexAttributeBase(uint32_t location, int32_t componentCount)
    : index(location), components(componentCount), componentType(GL_FLOAT) {}

void VertexAttribute1f::ApplyConstant(uint32_t location) const { glVertexAttrib1fv(location, &value_); }

void VertexAttribute3f::ApplyConstant(uint32_t location) const { glVertexAttrib3fv(location, value_); }

void VertexAttribute3f::SetConstant(float x, float y, float z) {
  value_[0] = x;
  value_[1] = y;
  value_[2] = z;
}

bool VertexAttribute3f::IsConstantEqual(const float* xyz) const {
  return IsConstant() && std::equal(value_, value_ + 3, xyz);
}

void VertexAttribute4f::ApplyConstant(uint32_t location) const { glVertexAttrib4fv(location, value_); }

void VertexAttribute4f::SetConstant(const float* xyzw) { std::copy(xyzw, xyzw + 4, value_); }

bool VertexAttribute4f::IsConstantEqual(const float* xyzw) const {
  return IsConstant() && std::equal(value_, value_ + 4, xyzw);
}

GLBufferObject::~GLBufferObject() {
  if (name != 0) glDeleteBuffers(1, &name);
}

void SetDisplayListsEnabled(bool enabled) { displayListsEnabled = enabled; }
bool AreDisplayListsEnabled() { return displayListsEnabled; }

void SetFacesFromClientMemory(bool enabled) { facesFromClientMemory = enabled; }
bool AreFacesFromClientMemory() { return facesFromClientMemory; }

VertexAttribHelper::VertexAttribHelper(const VertexCache& cache)
    : mode_(cache.GetMode()),
      vertexCount_(cache.GetVertexCount()),
      stride_(cache.GetStride() * sizeof(float)),
      vertexData_(cache.GetData().empty() ? nullptr : cache.GetData().data()),
      indexCount_(0),
      indexData_(nullptr),
      useDisplayList_(displayListsEnabled && !cache.IsDynamic()),
      fromClientMemory_(useDisplayList_ || cache.IsDynamic()) {}

VertexAttribHelper::VertexAttribHelper(uint32_t mode, size_t vertexCount, size_t stride, const float* vertexData,
                                       size_t indexCount, const uint32_t* indexData)
    : mode_(mode),
      vertexCount_(vertexCount),
      stride_(stride),
      vertexData_(vertexData),
      indexCount_(indexCount),
      indexData_(indexData),
      useDisplayList_(displayListsEnabled) {}

VertexAttribHelper::VertexAttribHelper(uint32_t mode, size_t vertexCount, size_t stride, const float* vertexData)
    : VertexAttribHelper(mode, vertexCount, stride, vertexData, 0, nullptr) {}

VertexAttribHelper::~VertexAttribHelper() { VertexAttribHelper::Release(); }

void VertexAttribHelper::Build() {
  if (built_ || vertexCount_ == 0 || vertexData_ == nullptr) return;
  // A list over a cache is recorded straight from the cache's records, which
  // stay until the cache lets go of this helper: a buffer would only be one
  // more copy of them, filled and then dropped. A dynamic cache lives for a
  // frame or so and is drawn once or twice: its records go to GL as they are
  // drawn, with no buffer of their size made and filled.
  if (!fromClientMemory_) {
    vertexBuffer_ = UploadBuffer(GL_ARRAY_BUFFER, vertexCount_ * stride_, vertexData_);
    if (indexData_ != nullptr) {
      indexBuffer_ = UploadBuffer(GL_ELEMENT_ARRAY_BUFFER, indexCount_ * sizeof(uint32_t), indexData_);
    }
  }
  built_ = true;
}

void VertexAttribHelper::Release() {
  if (!built_) return;
  if (displayList_ != 0) {
    glDeleteLists(displayList_, 1);
    displayList_ = 0;
  }
  vertexBuffer_.reset();
  indexBuffer_.reset();
  built_ = false;
}

void VertexAttribHelper::Draw(uint32_t mode, int32_t first, int32_t count) {
  if (!built_) return;
  if (useDisplayList_) {
    if (displayList_ == 0) {
      displayList_ = glGenLists(1);
      glNewList(displayList_, GL_COMPILE);
      RecordList(mode, first, count);
      glEndList();
      // The list holds its own copy of what the arrays gave it, and nothing
      // draws from the buffers again until Release and Build: keeping them
      // would hold the geometry twice for the life of the list.
      vertexBuffer_.reset();
      indexBuffer_.reset();
    }
    ApplyConstants();
    glCallList(displayList_);
    return;
  }
  if (vertexBuffer_ == nullptr) {
    DrawFromClientMemory(mode, first, count, true);
    return;
  }
  glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer_->name);
  SetupAllAttributes();
  DrawBound(mode, first, count);
}

void VertexAttribHelper::DrawBound(uint32_t mode, int32_t first, int32_t count) {
  if (indexBuffer_ != nullptr) {
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer_->name);
    glDrawElements(mode, count, GL_UNSIGNED_INT, nullptr);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  } else {
    glDrawArrays(mode, first, count);
  }
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  DisableArrays();
}

void VertexAttribHelper::RecordList(uint32_t mode, int32_t first, int32_t count) {
  if (vertexBuffer_ != nullptr) {
    glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer_->name);
    SetupArraysForList();
    DrawBound(mode, first, count);
    return;
  }
  DrawFromClientMemory(mode, first, count, false);
}

void VertexAttribHelper::DrawFromClientMemory(uint32_t mode, int32_t first, int32_t count, bool applyConstants) {
  const uint32_t arrays = BeginClientArrays();
  SetupAttributes(true, applyConstants, vertexData_);
  if (indexData_ != nullptr) glDrawElements(mode, count, GL_UNSIGNED_INT, indexData_);
  else glDrawArrays(mode, first, count);
  EndClientArrays(arrays);
}

uint32_t VertexAttribHelper::BeginClientArrays() {
  // Arrays in client memory belong to the default vertex array object only;
  // binding it is not recorded into the list.
  GLint bound = 0;
  glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &bound);
  if (bound != 0) glBindVertexArray(0);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  return static_cast<uint32_t>(bound);
}

void VertexAttribHelper::EndClientArrays(uint32_t arrays) {
  DisableArrays();
  if (arrays != 0) glBindVertexArray(arrays);
}

void VertexAttribHelper::DrawAll() {
  const size_t count = indexBuffer_ != nullptr ? indexCount_ : vertexCount_;
  Draw(mode_, 0, static_cast<int32_t>(count));
}

void VertexAttribHelper::SetupAttributes(bool allArrays, bool applyConstants, const void* clientBase) {
  for (VertexAttributeBase* attribute : attributes_) {
    if (attribute->IsConstant()) {
      glDisableVertexAttribArray(attribute->index);
      if (applyConstants) attribute->ApplyConstant(attribute->index);
    } else if (allArrays || attribute->needsArraySetup) {
      glEnableVertexAttribArray(attribute->index);
      glVertexAttribPointer(attribute->index, attribute->components, attribute->componentType, GL_FALSE,
                            attribute->arrayStride, static_cast<const char*>(clientBase) + attribute->arrayOffset);
      attribute->needsArraySetup = false;
    }
  }
}

void VertexAttribHelper::SetupChangedAttributes() { SetupAttributes(false, true); }

void VertexAttribHelper::SetupAllAttributes() { SetupAttributes(true, true); }

void VertexAttribHelper::SetupArraysForList() { SetupAttributes(true, false); }

void VertexAttribHelper::DisableArrays() {
  for (VertexAttributeBase* attribute : attributes_) {
    glDisableVertexAttribArray(attribute->index);
    attribute->needsArraySetup = true;
  }
}

void VertexAttribHelper::ApplyConstants() {
  for (const VertexAttributeBase* attribute : attributes_) {
    if (attribute->IsConstant()) attribute->ApplyConstant(attribute->index);
  }
}

}  // namespace mirova::gl
