// The grid of model/file/tests/grid_model.h as binary PLY, written by our own
// writer: the counterparts of the benchmarks read the same triangles.
#pragma once

#include <cstdint>
#include <sstream>
#include <string>

#include "model/file/tests/grid_model.h"

namespace mirova::bench {

// Vertices are written row by row, so vertex (i, j) has index j * (n + 1) + i, and the face loop
// relies on that order. Numbers are copied as they lie in memory, which matches the header only on
// a little-endian host.
inline std::string GridPly(const gridmodel::GridSize& size) {
  const int n = size.across, m = size.along;
  std::ostringstream out;
  out << "ply\nformat binary_little_endian 1.0\nelement vertex " << (n + 1) * (m + 1)
      << "\nproperty float x\nproperty float y\nproperty float z\nelement face " << size.Faces()
      << "\nproperty list uchar int vertex_indices\nend_header\n";
  std::string bytes = out.str();
  auto put = [&](const void* data, size_t count) { bytes.append(static_cast<const char*>(data), count); };
  for (int j = 0; j <= m; ++j)
    for (int i = 0; i <= n; ++i) {
      const float xyz[3] = {static_cast<float>(i), static_cast<float>(j), static_cast<float>(gridmodel::GridHeight(i, j))};
      put(xyz, sizeof xyz);
    }
  for (int j = 0; j < m; ++j)
    for (int i = 0; i < n; ++i) {
      // With n = 2, cell (1, 1) gives a = 4, b = 5, c = 8, d = 7: triangles 4-5-8 and 4-8-7, which
      // share the diagonal and wind the same way.
      const int32_t a = j * (n + 1) + i, b = a + 1, c = a + n + 2, d = a + n + 1;
      const uint8_t three = 3;
      const int32_t lower[3] = {a, b, c}, upper[3] = {a, c, d};
      put(&three, 1), put(lower, sizeof lower);
      put(&three, 1), put(upper, sizeof upper);
    }
  return bytes;
}

}  // namespace mirova::bench
