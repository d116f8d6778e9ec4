// Generic vertex attributes fed from an interleaved float array or held at
// one constant value, and the helper that uploads the array into GL buffers
// and draws it with a program's attributes, optionally through a display list.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace mirova::gl {

class VertexCache;

// One generic attribute of a program. The subclass of the helper that owns
// it decides whether it is an array or a constant.
class VertexAttributeBase {
 public:
  static constexpr int32_t kSourceArray = 0;
  static constexpr int32_t kSourceConstant = 1;

  virtual ~VertexAttributeBase() = default;
  // glVertexAttrib*fv of the stored constant at the location.
  virtual void ApplyConstant(uint32_t location) const = 0;

  // Where the attribute lies in the bound vertex buffer, in bytes; the
  // pointer is specified again before the next draw. The caller sets the
  // source to array.
  void SetArray(int64_t byteOffset, int32_t byteStride) {
    arrayOffset = byteOffset;
    arrayStride = byteStride;
    needsArraySetup = true;
  }
  bool IsConstant() const { return source == kSourceConstant; }

  uint32_t index;
  int32_t components;
  uint32_t componentType;
  int64_t arrayOffset = 0;
  int32_t arrayStride = 0;
  int32_t source = kSourceArray;
  bool needsArraySetup = true;

 protected:
  VertexAttributeBase(uint32_t location, int32_t componentCount);
};

class VertexAttribute1f : public VertexAttributeBase {
 public:
  explicit VertexAttribute1f(uint32_t location) : VertexAttributeBase(location, 1) {}
  void ApplyConstant(uint32_t location) const override;
  // The value reaches GL at the next ApplyConstant.
  void SetConstant(float x) { value_ = x; }
  void SetConstant(const float* x) { value_ = *x; }
  // True when constant and equal exactly.
  bool IsConstantEqual(float x) const { return IsConstant() && value_ == x; }
  float GetConstant() const { return value_; }

 private:
  float value_ = 0.0f;
};

class VertexAttribute3f : public VertexAttributeBase {
 public:
  explicit VertexAttribute3f(uint32_t location) : VertexAttributeBase(location, 3) {}
  void ApplyConstant(uint32_t location) const override;
  void SetConstant(float x, float y, float z);
  void SetConstant(const float* xyz) { SetConstant(xyz[0], xyz[1], xyz[2]); }
  bool IsConstantEqual(const float* xyz) const;
  const float* GetConstant() const { return value_; }

 private:
  float value_[3] = {0.0f, 0.0f, 0.0f};
};

class VertexAttribute4f : public VertexAttributeBase {
 public:
  explicit VertexAttribute4f(uint32_t location) : VertexAttributeBase(location, 4) {}
  void ApplyConstant(uint32_t location) const override;
  void SetConstant(const float* xyzw);
  bool IsConstantEqual(const float* xyzw) const;
  const float* GetConstant() const { return value_; }

 private:
  float value_[4] = {0.0f, 0.0f, 0.0f, 0.0f};
};

// A GL buffer and its binding target; deletes the buffer when it goes.
struct GLBufferObject {
  GLBufferObject(uint32_t bufferName, uint32_t bindingTarget) : name(bufferName), target(bindingTarget) {}
  ~GLBufferObject();
  GLBufferObject(const GLBufferObject&) = delete;
  GLBufferObject& operator=(const GLBufferObject&) = delete;

  uint32_t name;
  uint32_t target;
};

class VertexAttribHelperBase {
 public:
  virtual ~VertexAttribHelperBase() = default;
  virtual void Draw(uint32_t mode, int32_t first, int32_t count) = 0;
  virtual void DrawAll() = 0;
};

// Turns the process-wide display-list switch on or off (off at start); the
// model drawing stage turns it on where the driver supports display lists.
void SetDisplayListsEnabled(bool enabled);
bool AreDisplayListsEnabled();

// Turns the process-wide switch for drawing faces from their caches' own
// records on or off (off at start); the model drawing stage turns it on where
// the renderer runs on the processor. There a buffer of a cache's records is
// only a second copy of them in the same memory, as large as the cache, made
// at the first draw; the renderer reads the records where they are.
void SetFacesFromClientMemory(bool enabled);
bool AreFacesFromClientMemory();

class VertexAttribHelper : public VertexAttribHelperBase {
 public:
  // Over the cache's records: no indices; a display list when the switch is
  // on and the cache is not dynamic.
  explicit VertexAttribHelper(const VertexCache& cache);
  // Over explicit arrays, not owned; strides in bytes, 32-bit indices.
  VertexAttribHelper(uint32_t mode, size_t vertexCount, size_t stride, const float* vertexData, size_t indexCount,
                     const uint32_t* indexData);
  VertexAttribHelper(uint32_t mode, size_t vertexCount, size_t stride, const float* vertexData);
  // Releases what Build made; the context must be current.
  ~VertexAttribHelper() override;
  VertexAttribHelper(const VertexAttribHelper&) = delete;
  VertexAttribHelper& operator=(const VertexAttribHelper&) = delete;

  // With a display list, the first draw after Build records and every later
  // one replays it, whatever mode, first and count it passes; constants are
  // applied before every replay. Recording lets go of the buffers.
  void Draw(uint32_t mode, int32_t first, int32_t count) override;
  // Every index when indexed, else every vertex, in the helper's own mode.
  void DrawAll() override;
  // Uploads the vertex data (and indices); nothing without vertices. The
  // data may go once this has run; except for a helper over a cache that
  // records a display list, is dynamic, or is drawn from client memory,
  // which uploads nothing: the list is recorded, or each draw made, from the
  // cache's records.
  virtual void Build();
  // Deletes the display list and the buffers; again does nothing.
  virtual void Release();
  virtual void SetupChangedAttributes();
  virtual void SetupAllAttributes();
  virtual void DisableArrays();
  virtual void SetupArraysForList();
  virtual void ApplyConstants();

  // Registered by the subclass constructor in location order; not owned.
  void AddAttribute(VertexAttributeBase* attribute) { attributes_.push_back(attribute); }
  const std::vector<VertexAttributeBase*>& GetAttributes() const { return attributes_; }
  bool IsBuilt() const { return built_; }
  bool UsesDisplayList() const { return useDisplayList_; }
  uint32_t GetDisplayList() const { return displayList_; }

 protected:
  // Specifies every array attribute (or only the flagged ones) and applies
  // or merely disables the constants; array offsets count from `clientBase`
  // (null: in the bound buffer).
  void SetupAttributes(bool allArrays, bool applyConstants, const void* clientBase = nullptr);
  // The draw from the bound vertex buffer (and the index buffer, if any);
  // unbinds and disables the arrays after.
  void DrawBound(uint32_t mode, int32_t first, int32_t count);
  // What the display list being compiled holds: from the buffers when there
  // are any, else from the client memory the helper was made over.
  void RecordList(uint32_t mode, int32_t first, int32_t count);
  // The draw from the client memory the helper was made over, the constants
  // applied or not.
  virtual void DrawFromClientMemory(uint32_t mode, int32_t first, int32_t count, bool applyConstants);
  // Around attributes set from client memory: the default vertex array
  // object and no buffers bound, then the arrays disabled and the vertex
  // array object that was bound bound again.
  uint32_t BeginClientArrays();
  void EndClientArrays(uint32_t arrays);

  uint32_t mode_;
  size_t vertexCount_;
  size_t stride_;
  const float* vertexData_;
  size_t indexCount_;
  const uint32_t* indexData_;
  bool built_ = false;
  std::unique_ptr<GLBufferObject> vertexBuffer_;
  std::unique_ptr<GLBufferObject> indexBuffer_;
  std::vector<VertexAttributeBase*> attributes_;
  bool useDisplayList_;
  // Over a cache with a list, a dynamic one, or one whose subclass draws it
  // from client memory: no buffers; the list is recorded, or every draw
  // made, from the cache's records.
  bool fromClientMemory_ = false;
  uint32_t displayList_ = 0;
};

}  // namespace mirova::gl
