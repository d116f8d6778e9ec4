/*
 * Computes the records that the instance and clip-plane stacks store: a transform paired with its
 * normal matrix, and a growing list of section planes. UniformsStack::Push keeps and binds the
 * results, and calls Combine only when the stack already holds a record. Each stored record
 * carries the complete state, so a pop simply returns to the record below and has nothing to undo.
 */
#include "graphics/slug/slug_uniform_stacks.h"

#include "common/utils/debug_trace.h"

namespace vellomar::graphics {

InstanceUniforms InstanceUniforms::FromMatrix(const double m[16], int32_t kind) {
  InstanceUniforms out;
  float a[16];
  // Narrowed before the inversion, so the inverse belongs to the float matrix that the record
  // carries, not to the double input.
  for (int k = 0; k < 16; ++k) a[k] = out.model[k] = static_cast<float>(m[k]);
  // The adjugate by cofactors, divided by the determinant.
  float inv[16];
  inv[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] + a[9] * a[7] * a[14] +
           a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
  inv[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] - a[8] * a[7] * a[14] -
           a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
  inv[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] + a[8] * a[7] * a[13] +
           a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
  inv[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] - a[8] * a[6] * a[13] -
            a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
  inv[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] - a[9] * a[3] * a[14] -
           a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
  inv[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] + a[8] * a[3] * a[14] +
           a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
  inv[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] - a[8] * a[3] * a[13] -
           a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
  inv[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] + a[8] * a[2] * a[13] +
            a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
  inv[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] + a[5] * a[3] * a[14] +
           a[13] * a[2] * a[7] - a[13] * a[3] * a[6];
  inv[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] - a[4] * a[3] * a[14] -
           a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
  inv[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] + a[4] * a[3] * a[13] +
            a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
  inv[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] - a[4] * a[2] * a[13] -
            a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
  inv[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] - a[5] * a[3] * a[10] -
           a[9] * a[2] * a[7] + a[9] * a[3] * a[6];
  inv[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] + a[4] * a[3] * a[10] +
           a[8] * a[2] * a[7] - a[8] * a[3] * a[6];
  inv[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] - a[4] * a[3] * a[9] -
            a[8] * a[1] * a[7] + a[8] * a[3] * a[5];
  inv[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] + a[4] * a[2] * a[9] +
            a[8] * a[1] * a[6] - a[8] * a[2] * a[5];
  // Row 0 of the matrix times column 0 of the adjugate, reusing the cofactors above.
  const float det = a[0] * inv[0] + a[1] * inv[4] + a[2] * inv[8] + a[3] * inv[12];
  // Reading inv[c * 4 + r] transposes during the division. Doubling x alone gives det 2, inv[0] 1
  // and inv[5] 2, hence 0.5 and 1 on the diagonal. A 5 in a[12] of an otherwise identity matrix
  // ends up as -5 in normalMatrix[3].
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) out.normalMatrix[r * 4 + c] = inv[c * 4 + r] / det;
  out.kind = kind;
  return out;
}

ClipPlaneUniforms ClipPlaneUniformsStack::Combine(const ClipPlaneUniforms& top, const ClipPlaneUniforms& pushed) const {
  ClipPlaneUniforms out = top;
  // count is also the next free row, usable from 0 to 5. At 6 the top comes back unchanged, but
  // Push still stacks it, so the matching Pop stays balanced.
  if (top.count < 0 || top.count >= kMaxClipPlanes) {
    static bool logged = false;
    if (!logged) {
      logged = true;
      mirova::utils::DebugTraceText(u"Slug: more than six nested section planes; the innermost are not clipped\n");
    }
    return out;
  }
  // With two planes in force the new one fills row 2 and count becomes 3; the pushed record's own
  // count is ignored.
  for (int k = 0; k < 4; ++k) out.planes[top.count][k] = pushed.planes[0][k];
  out.count = top.count + 1;
  return out;
}

bool ClipPlaneUniformsStack::PushPlane(mirova::render_device::ICommandList* list, uint32_t setIndex,
                                       const double plane[4]) {
  // The record must be complete by itself, because on an empty stack Push stores it without
  // calling Combine.
  ClipPlaneUniforms record;
  for (int k = 0; k < 4; ++k) record.planes[0][k] = static_cast<float>(plane[k]);
  record.count = 1;
  return Push(record, list, setIndex);
}

}  // namespace vellomar::graphics
