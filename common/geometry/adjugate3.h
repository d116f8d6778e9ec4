// The 3x3 adjugate shared by the transform and the 3x3 matrix. The formula
// reads nine doubles in either storage order and writes the adjugate in the same order.
#pragma once

namespace mirova::geometry::detail {

// Writes adj(m), so that adj(m) * m = det(m) * I, and returns det(m).
inline double Adjugate3x3(const double m[9], double adj[9]) {
  adj[0] = m[4] * m[8] - m[5] * m[7];
  adj[1] = m[2] * m[7] - m[1] * m[8];
  adj[2] = m[1] * m[5] - m[2] * m[4];
  adj[3] = m[5] * m[6] - m[3] * m[8];
  adj[4] = m[0] * m[8] - m[2] * m[6];
  adj[5] = m[2] * m[3] - m[0] * m[5];
  adj[6] = m[3] * m[7] - m[4] * m[6];
  adj[7] = m[1] * m[6] - m[0] * m[7];
  adj[8] = m[0] * m[4] - m[1] * m[3];
  return m[0] * adj[0] + m[1] * adj[3] + m[2] * adj[6];
}

}  // namespace mirova::geometry::detail
