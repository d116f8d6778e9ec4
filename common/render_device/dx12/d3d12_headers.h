// vkd3d's own Direct3D 12 declarations, included in the one way that works
// for this back end: every dx12 file includes this header instead of vkd3d's.
#pragma once

// vkd3d's libraries are built with the Windows calling convention, which
// returns structures (descriptor handles, resource descriptions) through a
// hidden pointer; without this the C++ declarations expect them in registers.
#ifndef WIDL_EXPLICIT_AGGREGATE_RETURNS
#define WIDL_EXPLICIT_AGGREGATE_RETURNS
#endif
// vkd3d_windows.h would otherwise define min and max as macros.
#ifndef NOMINMAX
#define NOMINMAX
#endif

#include <vkd3d.h>
#include <vkd3d_utils.h>

// Its COM helper macro would rename every "interface" identifier after us.
#undef interface

namespace mirova::dx12 {

// The interface id of a vkd3d interface type (vkd3d's __uuidof needs GNU typeof).
template <class T>
const IID& IidOf() {
  return __vkd3d_uuidof<T>();
}

}  // namespace mirova::dx12
