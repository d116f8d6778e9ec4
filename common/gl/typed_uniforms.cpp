/*
 * Moves stored uniform values to GL. Bind looks up a location and marks the value pending; Apply
 * then calls the type's Upload once and clears the mark until the value is set or the variable is
 * reset. The uploads write to the program in use, so that has to be the one the location came
 * from.
 */
#include "common/gl/typed_uniforms.h"

#include <GL/glew.h>

#include <cstring>

namespace mirova::gl {

int32_t TypedProgramVariableBase::Bind(uint32_t programId, const char* name) {
  Reset();
  location_ = GetLocation(programId, name);
  return location_;
}

void TypedProgramVariableBase::Reset() {
  location_ = -1;
  dirty_ = true;
}

void TypedProgramVariableBase::Apply() {
  if (location_ == -1 || !dirty_) return;
  Upload(location_);
  dirty_ = false;
}

int32_t TypedUniformBase::GetLocation(uint32_t programId, const char* name) {
  if (programId == 0 || name == nullptr) return -1;
  return glGetUniformLocation(programId, name);
}

void Uniform1f::Upload(int32_t location) { glUniform1fv(location, 1, values_); }
void Uniform1i::Upload(int32_t location) { glUniform1iv(location, 1, values_); }
void Uniform2f::Upload(int32_t location) { glUniform2fv(location, 1, values_); }
void Uniform3f::Upload(int32_t location) { glUniform3fv(location, 1, values_); }
void Uniform4f::Upload(int32_t location) { glUniform4fv(location, 1, values_); }
void UniformMatrix3f::Upload(int32_t location) { glUniformMatrix3fv(location, 1, GL_FALSE, values_); }
// GL_FALSE means no transpose: the values are already column-major.
void UniformMatrix4f::Upload(int32_t location) { glUniformMatrix4fv(location, 1, GL_FALSE, values_); }

void TypedUniformArrayBase::SetCount(int32_t count, size_t elementSize) {
  count_ = count;
  // A count below 1 gives a byte size of 0, so CopyBytes then copies nothing.
  byteSize_ = count > 0 ? static_cast<size_t>(count) * elementSize : 0;
}

void TypedUniformArrayBase::CopyBytes(void* destination, const void* source) const {
  if (byteSize_ > 0) std::memcpy(destination, source, byteSize_);
}

void Uniform1iArray::Upload(int32_t location) {
  // SetCount stores even a negative count, which GL would reject, so only a positive number of
  // elements is sent.
  if (UploadCount() > 0) glUniform1iv(location, UploadCount(), data_.get());
}

void Uniform4fArray::Upload(int32_t location) {
  if (UploadCount() > 0) glUniform4fv(location, UploadCount(), data_.get());
}

}  // namespace mirova::gl
