// The fixed 20-byte record an OpenGL command list is made of: an opcode and
// four 32-bit argument words. Pointers take two words, low half first, so a
// list is one flat vector that execution walks without any decoding state.
#pragma once

#include <cstdint>
#include <cstring>

namespace mirova::opengl {

enum class OpenGLCommandOpcode : int32_t {
  Viewport = 0,
  Scissor = 1,
  ClearColor = 2,
  ClearDepth = 3,
  BindFramebuffer = 4,
  BindGraphicsPipeline = 5,
  BindComputePipeline = 6,
  BindUniformBuffer = 7,
  Uniform1f = 8,
  Uniform2f = 9,
  Uniform3f = 10,
  Uniform4f = 11,
  Uniform1i = 12,
  Uniform2i = 13,
  Uniform3i = 14,
  Uniform4i = 15,
  UniformMatrix2f = 16,
  UniformMatrix3f = 17,
  UniformMatrix4f = 18,
  BindTexture = 19,
  BindVertexBuffer = 20,
  Draw = 21,
  DrawIndexed = 22,
  DrawIndirect = 23,
  DrawIndexedIndirect = 24,
  Dispatch = 25,
  ExecuteSecondary = 26,
  CopyTexture = 27,
  // Blits each colour attachment of a pass's framebuffer into its resolve
  // target: 1-2 the framebuffer, 3 the number of payload records (2) that
  // follow with the four resolve-target pointers, null where there is none.
  ResolveAttachments = 28,
  // Binds a texture as an image: 1-2 the texture, 3 the image unit, 4 the
  // access (GL_READ_ONLY or GL_READ_WRITE).
  BindImageTexture = 29,
};

struct OpenGLCommand {
  int32_t opcode = 0;
  uint32_t words[4] = {0, 0, 0, 0};

  static OpenGLCommand Make(OpenGLCommandOpcode opcode) {
    OpenGLCommand command;
    command.opcode = static_cast<int32_t>(opcode);
    return command;
  }
  // Argument n (1 to 4) as a 32-bit value of any four-byte type.
  template <class T>
  void Set(int argument, T value) {
    static_assert(sizeof(T) == 4);
    std::memcpy(&words[argument - 1], &value, 4);
  }
  template <class T>
  T Get(int argument) const {
    static_assert(sizeof(T) == 4);
    T value;
    std::memcpy(&value, &words[argument - 1], 4);
    return value;
  }
  // A pointer in arguments n and n + 1 (n is 1 or 3), low half first.
  void SetPointer(int argument, const void* pointer) {
    const uint64_t bits = reinterpret_cast<uintptr_t>(pointer);
    words[argument - 1] = static_cast<uint32_t>(bits);
    words[argument] = static_cast<uint32_t>(bits >> 32);
  }
  template <class T>
  T* GetPointer(int argument) const {
    const uint64_t bits = uint64_t(words[argument - 1]) | (uint64_t(words[argument]) << 32);
    return reinterpret_cast<T*>(static_cast<uintptr_t>(bits));
  }
};
static_assert(sizeof(OpenGLCommand) == 20);

}  // namespace mirova::opengl
