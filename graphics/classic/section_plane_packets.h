// The five packets of a drawn section plane: its outline with the symbols'
// lines, the symbols' fill, their labels, their diameters and the plane's
// translucent face. All draw in the plane's own coordinates with the plane's
// clip plane switched off.
#pragma once

#include "common/geometry/transform.h"
#include "common/geometry/vector3d.h"
#include "common/utils/color.h"
#include "graphics/classic/geometry_render_packet.h"

namespace mirova::gl {
class VertexCache;
}

namespace vellomar::graphics {

struct SectionPlaneDisplayData;

// Where the four symbols stand and how they turn, in plane coordinates.
namespace SectionPlaneSymbols {

// Of the plane's x and y axes the one more along the view direction v (x only
// when strictly more), pointing against v.
mirova::geometry::CVector3d FacingAxis(const mirova::geometry::CVector3d& view);
// The rotation that turns a symbol's label upright for the up vector.
mirova::geometry::CTransform FacingRotation(const mirova::geometry::CVector3d& up,
                                            const mirova::geometry::CVector3d& axis);
// The symbol at corner i of the face rectangle, pushed out by the radius.
mirova::geometry::CTransform Placement(const mirova::gl::VertexCache& face, int corner,
                                       const mirova::geometry::CVector3d& axis, double radius);
// The label quad's width and height for an image of that aspect.
void LabelSize(double radius, double aspect, double& width, double& height);

}  // namespace SectionPlaneSymbols

// The fields the four symbol packets share.
class SectionPlaneSymbolPacket : public RenderPacket {
 public:
  SectionPlaneSymbolPacket(SectionPlaneDisplayData* data, mirova::utils::CColor color, int clipIndex,
                           const mirova::geometry::CVector3d& view)
      : data(data), color(color), clipIndex(clipIndex), view(view) {}

  SectionPlaneDisplayData* data;
  mirova::utils::CColor color;
  int clipIndex;
  // In plane coordinates.
  mirova::geometry::CVector3d view;
};

class SectionPlaneLinesRenderPacket : public SectionPlaneSymbolPacket {
 public:
  static constexpr int kPoolIndex = 6;
  SectionPlaneLinesRenderPacket(SectionPlaneDisplayData* data, mirova::utils::CColor color, bool ghosted, bool active,
                                int clipIndex, const mirova::geometry::CVector3d& view)
      : SectionPlaneSymbolPacket(data, color, clipIndex, view), ghosted(ghosted), active(active) {}
  void Draw(mirova::gl::IDrawingHelper& helper) override;
  // The program must be the wide-line program; any other draws nothing.
  void DrawWithProgram(mirova::gl::GLStateCache& cache, mirova::gl::ShaderProgram& program) override;

  bool ghosted;
  bool active;
};

class SectionPlaneSymbolFillRenderPacket : public SectionPlaneLinesRenderPacket {
 public:
  static constexpr int kPoolIndex = 7;
  using SectionPlaneLinesRenderPacket::SectionPlaneLinesRenderPacket;
  void Draw(mirova::gl::IDrawingHelper& helper) override;
  // The program must be the face program; any other draws nothing.
  void DrawWithProgram(mirova::gl::GLStateCache& cache, mirova::gl::ShaderProgram& program) override;
};

class SectionPlaneSymbolLineRenderPacket : public SectionPlaneSymbolPacket {
 public:
  static constexpr int kPoolIndex = 8;
  SectionPlaneSymbolLineRenderPacket(SectionPlaneDisplayData* data, mirova::utils::CColor color, int clipIndex,
                                     const mirova::geometry::CVector3d& view, const mirova::geometry::CVector3d& up)
      : SectionPlaneSymbolPacket(data, color, clipIndex, view), up(up) {}
  void Draw(mirova::gl::IDrawingHelper& helper) override;
  // The program must be the wide-line program; any other draws nothing.
  void DrawWithProgram(mirova::gl::GLStateCache& cache, mirova::gl::ShaderProgram& program) override;

  mirova::geometry::CVector3d up;
};

class SectionPlaneSymbolTextRenderPacket : public SectionPlaneSymbolLineRenderPacket {
 public:
  static constexpr int kPoolIndex = 8;
  using SectionPlaneSymbolLineRenderPacket::SectionPlaneSymbolLineRenderPacket;
  // Either path makes the label texture on its first draw.
  void Draw(mirova::gl::IDrawingHelper& helper) override;
  // The program must be the face program; any other draws nothing.
  void DrawWithProgram(mirova::gl::GLStateCache& cache, mirova::gl::ShaderProgram& program) override;
};

class SectionPlaneFaceRenderPacket : public FaceSideRenderPacket {
 public:
  static constexpr int kPoolIndex = 10;
  SectionPlaneFaceRenderPacket(SectionPlaneDisplayData* data, int clipIndex) : data(data), clipIndex(clipIndex) {}
  void Draw(mirova::gl::IDrawingHelper& helper) override;
  // The program's model-view is multiplied by the plane frame while it draws.
  void DrawWithProgram(mirova::gl::GLStateCache& cache, mirova::gl::ShaderProgram& program) override;

  SectionPlaneDisplayData* data;
  int clipIndex;
  bool depthPeeled = false;
};

}  // namespace vellomar::graphics
