// Which way all the triangles of a face cache turn on the screen, bounded
// once when the cache is filled: a cone about the mean of their normals and
// the box of their corners. A side of a face group whose every triangle the
// back-face cull would drop is then not drawn at all, which saves running
// every one of its corners through the vertex stage only to cull them.
#pragma once

namespace mirova::geometry {
class CMatrix4x4;
}
namespace mirova::gl {
class VertexCache;
}

namespace vellomar::graphics {

class TriangleFacing {
 public:
  // Nothing known: every side is drawn.
  TriangleFacing() = default;

  // The non-indexed triangle list of the cache (positions as recorded, the
  // winding of each triangle); nothing known for any other kind of cache or
  // when the normals spread too far for the bound to ever decide.
  static TriangleFacing Of(const mirova::gl::VertexCache& triangles);

  // The winding of every triangle on the screen of `clip` (the triangles'
  // coordinates to clip coordinates): +1 all counter-clockwise, -1 all
  // clockwise, 0 some of each, or some too close to edge-on to be sure.
  int WindingOn(const mirova::geometry::CMatrix4x4& clip) const;

  bool IsKnown() const { return known_; }

  bool operator==(const TriangleFacing&) const = default;

 private:
  bool known_ = false;
  double axis_[3] = {0, 0, 0};
  // The largest distance of a unit normal from the axis.
  double spread_ = 0;
  double low_[3] = {0, 0, 0};
  double high_[3] = {0, 0, 0};
};

}  // namespace vellomar::graphics
