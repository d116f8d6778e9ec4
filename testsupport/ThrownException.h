// Catching what a test expects to be thrown as an object-layer exception: a
// pointer that the catcher owns and deletes.
#pragma once

#include <cstdint>
#include <memory>

#include "common/utils/mfc/exceptions.h"

namespace mirova::testing {

struct ExceptionDeleter {
  void operator()(mfc::CException* exception) const { mfc::ExceptionGuard owner(exception); }
};

template <class E>
using ThrownException = std::unique_ptr<E, ExceptionDeleter>;

// Runs `body` and returns the E it throws, owned; null when it throws
// nothing. Exceptions of other types pass on.
template <class E = mfc::CException, class F>
ThrownException<E> CatchThrown(F&& body) {
  try {
    body();
  } catch (E* exception) {
    return ThrownException<E>(exception);
  }
  return nullptr;
}

// The cause of the E that `body` throws; -1 when it throws none.
template <class E, class F>
int32_t ThrownCause(F&& body) {
  const ThrownException<E> thrown = CatchThrown<E>(body);
  return thrown ? thrown->m_cause : -1;
}

}  // namespace mirova::testing
