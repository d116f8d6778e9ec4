// Uniforms of a GLSL program that keep their value and reach GL only when
// it changed since the last upload.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>

namespace mirova::gl {

class TypedProgramVariableBase {
 public:
  virtual ~TypedProgramVariableBase() = default;
  // The variable's location in the program; -1 when it has none.
  virtual int32_t GetLocation(uint32_t programId, const char* name) = 0;
  virtual void Upload(int32_t location) = 0;

  // Forgets the old location, marks the value pending and looks the name up.
  int32_t Bind(uint32_t programId, const char* name);
  void Reset();
  // Uploads a pending value when the variable has a location; a variable
  // without one keeps its value pending.
  void Apply();

  int32_t location() const { return location_; }
  bool IsDirty() const { return dirty_; }

 protected:
  int32_t location_ = -1;
  bool dirty_ = true;
};

class TypedUniformBase : public TypedProgramVariableBase {
 public:
  int32_t GetLocation(uint32_t programId, const char* name) override;
};

// N components of T, compared on Set so that an unchanged value stays clean.
template <class T, int N>
class TypedUniformVector : public TypedUniformBase {
 public:
  // False, and nothing changes, when the value is clean and every component
  // equals the stored one exactly (NaN never does).
  bool Set(const T* values) {
    if (!dirty_ && Equals(values)) return false;
    for (int i = 0; i < N; ++i) values_[i] = values[i];
    dirty_ = true;
    return true;
  }
  // The same with the components one by one.
  template <class... Components>
    requires(sizeof...(Components) == N && (std::is_arithmetic_v<Components> && ...))
  bool Set(Components... components) {
    const T values[] = {static_cast<T>(components)...};
    return Set(values);
  }
  void Get(T* values) const {
    for (int i = 0; i < N; ++i) values[i] = values_[i];
  }
  T Get() const
    requires(N == 1)
  {
    return values_[0];
  }
  bool Equals(const T* values) const {
    for (int i = 0; i < N; ++i)
      if (!(values[i] == values_[i])) return false;
    return true;
  }
  template <class... Components>
    requires(sizeof...(Components) == N && (std::is_arithmetic_v<Components> && ...))
  bool Equals(Components... components) const {
    const T values[] = {static_cast<T>(components)...};
    return Equals(values);
  }

 protected:
  T values_[N] = {};
};

class Uniform1f : public TypedUniformVector<float, 1> {
 public:
  void Upload(int32_t location) override;
};

class Uniform1i : public TypedUniformVector<int32_t, 1> {
 public:
  void Upload(int32_t location) override;
};

class Uniform2f : public TypedUniformVector<float, 2> {
 public:
  void Upload(int32_t location) override;
};

class Uniform3f : public TypedUniformVector<float, 3> {
 public:
  void Upload(int32_t location) override;
};

class Uniform4f : public TypedUniformVector<float, 4> {
 public:
  void Upload(int32_t location) override;
};

// A square matrix of N by N floats, column-major, identity at start. Set
// does not compare: matrices change with nearly every draw.
template <int N>
class TypedUniformMatrix : public TypedUniformBase {
 public:
  TypedUniformMatrix() { SetIdentity(); }
  bool Set(const float* values) {
    for (int i = 0; i < N * N; ++i) values_[i] = values[i];
    dirty_ = true;
    return true;
  }
  bool Set(const double* values) {
    for (int i = 0; i < N * N; ++i) values_[i] = static_cast<float>(values[i]);
    dirty_ = true;
    return true;
  }
  void SetIdentity() {
    for (int i = 0; i < N * N; ++i) values_[i] = i % (N + 1) == 0 ? 1.0f : 0.0f;
    dirty_ = true;
  }
  void Get(float* values) const {
    for (int i = 0; i < N * N; ++i) values[i] = values_[i];
  }
  bool Equals(const float* /*values*/) const { return false; }

 protected:
  float values_[N * N];
};

class UniformMatrix3f : public TypedUniformMatrix<3> {
 public:
  void Upload(int32_t location) override;
};

class UniformMatrix4f : public TypedUniformMatrix<4> {
 public:
  void Upload(int32_t location) override;
};

class TypedUniformArrayBase : public TypedUniformBase {
 public:
  // A new zero-filled storage of count elements (none for a count below 1).
  virtual void Resize(int32_t count) = 0;
  // Count and byte size, leaving the storage as it is.
  void SetCount(int32_t count, size_t elementSize);
  // Byte size bytes from source to destination.
  void CopyBytes(void* destination, const void* source) const;

  int32_t GetCount() const { return count_; }
  size_t GetByteSize() const { return byteSize_; }

 protected:
  int32_t count_ = 0;
  size_t byteSize_ = 0;
};

// An array of elements of N components of T; never compared on Set.
template <class T, int N>
class TypedUniformArray : public TypedUniformArrayBase {
 public:
  void Resize(int32_t count) override {
    if (count < 0) count = 0;
    SetCount(count, sizeof(T) * N);
    data_ = count > 0 ? std::make_unique<T[]>(static_cast<size_t>(count) * N) : nullptr;
    capacity_ = count;
  }
  // Copies byte size bytes from the values; false for no values, and when
  // SetCount asked for more elements than the storage holds.
  bool Set(const T* values) {
    if (values == nullptr || count_ > capacity_) return false;
    if (data_) CopyBytes(data_.get(), values);
    dirty_ = true;
    return true;
  }
  // Element i, or null outside the array.
  const T* Get(int32_t index) const { return InRange(index) ? data_.get() + static_cast<size_t>(index) * N : nullptr; }
  bool Equals(const T* /*values*/) const { return false; }

 protected:
  bool SetElement(int32_t index, const T* element) {
    if (!InRange(index)) return false;
    for (int i = 0; i < N; ++i) data_[static_cast<size_t>(index) * N + i] = element[i];
    dirty_ = true;
    return true;
  }
  bool InRange(int32_t index) const { return index >= 0 && index < count_ && index < capacity_; }
  // The elements that reach GL: never more than the storage holds.
  int32_t UploadCount() const { return count_ < capacity_ ? count_ : capacity_; }

  std::unique_ptr<T[]> data_;
  int32_t capacity_ = 0;
};

class Uniform1iArray : public TypedUniformArray<int32_t, 1> {
 public:
  using TypedUniformArray::Set;
  // False for an index outside the array.
  bool Set(int32_t index, int32_t value) { return SetElement(index, &value); }
  void Upload(int32_t location) override;
};

class Uniform4fArray : public TypedUniformArray<float, 4> {
 public:
  using TypedUniformArray::Set;
  // False for an index outside the array.
  bool Set(int32_t index, float x, float y, float z, float w) {
    const float element[] = {x, y, z, w};
    return SetElement(index, element);
  }
  void Upload(int32_t location) override;
};

}  // namespace mirova::gl
