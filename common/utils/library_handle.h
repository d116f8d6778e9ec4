// Shared libraries loaded behind reference-counted handles, and their symbols.
#pragma once

#include "common/utils/ref_count_object.h"
#include "common/utils/ustring.h"

namespace mirova::utils::OSUtils {

class LibraryHandle : public IRefCountObject {
 public:
  // The address of an exported symbol; null when absent or when the name's
  // UTF-8 form does not fit 260 bytes.
  virtual void* GetSymbol(const mirova_ustring& name) = 0;
};

// Holds a loaded library and unloads it when destroyed.
class WinLibraryHandle : public LibraryHandle {
 public:
  explicit WinLibraryHandle(void* module) : module_(module) {}
  ~WinLibraryHandle() override;
  WinLibraryHandle(const WinLibraryHandle&) = delete;
  WinLibraryHandle& operator=(const WinLibraryHandle&) = delete;

  void* GetSymbol(const mirova_ustring& name) override;

 private:
  void* module_ = nullptr;
};

// Loads name + ".so" from the program's folder (or its `subfolder`) and
// nowhere else: code is never taken from the working directory or from the
// user-writable product folders that the support-file search also visits.
// A new handle with the count 0, or null.
LibraryHandle* LoadLibraryHandle(const mirova_ustring& name, const mirova_ustring& subfolder = {});

// Loads the library at an absolute path; null for an empty or relative path
// or a failed load.
LibraryHandle* LoadLibraryHandleFromPath(const mirova_ustring& path);

}  // namespace mirova::utils::OSUtils
