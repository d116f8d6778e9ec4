// Writes values to the debug trace, one insertion at a time.
#pragma once

#include <cstdint>

#include "common/utils/mfc/object.h"
#include "common/utils/ustring.h"

namespace mirova::mfc {

class CDumpContext {
 public:
  CDumpContext& operator<<(int8_t value);
  CDumpContext& operator<<(int16_t value);
  CDumpContext& operator<<(int32_t value);
  CDumpContext& operator<<(long value);
  CDumpContext& operator<<(float value);
  CDumpContext& operator<<(double value);
  CDumpContext& operator<<(const char* utf8);
  CDumpContext& operator<<(const char16_t* text);
  CDumpContext& operator<<(const utils::mirova_ustring& text);
  // Object dumps exist only in debug builds of the original layer.
  CDumpContext& operator<<(const CObject* object);
  CDumpContext& operator<<(const CObject& object);
  CDumpContext& DumpAsHex(uint32_t value);

 private:
  template <class T>
  CDumpContext& Write(const char16_t* format, const T& value);
};

}  // namespace mirova::mfc
