// A process-wide object made on first use and deleted at process exit.
#pragma once

#include <cstdlib>

namespace mirova::utils {

// T derives from Singleton<T>. The first GetInstance creates the object on
// the heap and registers an exit handler that deletes it; destroying the
// object forgets it, so a later GetInstance makes a new one.
template <class T>
class Singleton {
 public:
  static T* GetInstance() {
    if (instance_ == nullptr) {
      instance_ = new T();
      std::atexit(&DestroyInstance);
    }
    return instance_;
  }

  Singleton(const Singleton&) = delete;
  Singleton& operator=(const Singleton&) = delete;
  virtual ~Singleton() { instance_ = nullptr; }

 protected:
  Singleton() = default;

 private:
  static void DestroyInstance() { delete instance_; }

  static inline T* instance_ = nullptr;
};

}  // namespace mirova::utils
