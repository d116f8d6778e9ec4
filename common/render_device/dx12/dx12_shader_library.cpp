/*
 * Loads compiled shader stages from files and hands them out as programs. The constructors only
 * store paths; CreateProgram chooses the stages by which paths are non-empty and reads each
 * through ReadFileToBlob, which wraps the bytes in a reference-counted ByteBlob. Nothing is
 * cached, so a missing file shows up when a program is created, not when the library is.
 */
#include "common/render_device/dx12/dx12_shader_library.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

#include "common/render_device/dx12/com_exception.h"
#include "common/render_device/dx12/dx12_shader_program.h"
#include "common/utils/file_utils.h"

namespace mirova::dx12 {

namespace {

// Compiled stages are a few hundred kilobytes at most; the limit keeps a
// wrong path (a huge file) from being read whole.
constexpr uint64_t kMaxShaderBlobBytes = 64ull << 20;

// vkd3d 1.2 has no D3DReadFileToBlob: the bytes in a blob of our own.
class ByteBlob final : public ID3DBlob {
 public:
  explicit ByteBlob(std::string bytes) : bytes_(std::move(bytes)) {}
  virtual ~ByteBlob() = default;

  // The reference is added before the pointer is handed out, as COM requires; an unknown interface
  // nulls the output.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (object == nullptr) {
      return E_POINTER;
    }
    if (IsEqualGUID(iid, IidOf<ID3DBlob>()) || IsEqualGUID(iid, IidOf<IUnknown>())) {
      AddRef();
      *object = static_cast<ID3DBlob*>(this);
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    // The count is kept in a local because the member is gone after the delete.
    const ULONG left = --references_;
    if (left == 0) {
      delete this;
    }
    return left;
  }
  void* STDMETHODCALLTYPE GetBufferPointer() override { return bytes_.data(); }
  SIZE_T STDMETHODCALLTYPE GetBufferSize() override { return bytes_.size(); }

 private:
  // Starts at one, the creator's reference, so ReadFileToBlob stores the new blob without an
  // AddRef.
  std::atomic<ULONG> references_{1};
  std::string bytes_;
};

}  // namespace

ComRef<ID3DBlob> ReadFileToBlob(const utils::mirova_ustring& path) {
  std::string bytes;
  // Cleared so that a failed read that sets no errno is not reported with an older error.
  errno = 0;
  if (!utils::ReadRegularFile(path, kMaxShaderBlobBytes, bytes)) {
    const int32_t result = HResultFromOsError(errno);
    // Only negative HRESULTs mean failure, so any other result is replaced by E_FAIL.
    throw com_exception(result < 0 ? result : E_FAIL);
  }
  ComRef<ID3DBlob> blob;
  *blob.Put() = new ByteBlob(std::move(bytes));
  return blob;
}

DX12ShaderLibrary::DX12ShaderLibrary(utils::mirova_ustring vertexPath, utils::mirova_ustring fragmentPath)
    : vertexPath_(std::move(vertexPath)), fragmentPath_(std::move(fragmentPath)) {}

DX12ShaderLibrary::DX12ShaderLibrary(utils::mirova_ustring computePath) : computePath_(std::move(computePath)) {}

std::unique_ptr<render_device::IShaderProgram> DX12ShaderLibrary::CreateProgram(
    const render_device::ShaderProgramDesc&) {
  // One graphics path alone is not enough; the compute path is tried next, and with that empty too
  // the result is null.
  if (!vertexPath_.empty() && !fragmentPath_.empty()) {
    auto program = std::make_unique<DX12ShaderProgram>();
    program->vertexShader = ReadFileToBlob(vertexPath_);
    program->pixelShader = ReadFileToBlob(fragmentPath_);
    return program;
  }
  if (!computePath_.empty()) {
    auto program = std::make_unique<DX12ShaderProgram>();
    program->computeShader = ReadFileToBlob(computePath_);
    return program;
  }
  return nullptr;
}

}  // namespace mirova::dx12
