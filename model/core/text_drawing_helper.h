// What a view hands to dimensions and texts to draw their lines and texts;
// the classic renderer implements it over the current drawing helper.
#pragma once

#include <cstdint>

#include "common/geometry/point3d.h"
#include "common/utils/color.h"
#include "common/utils/ustring.h"

namespace mirova::geometry {
class CPlane3d;
}
class CQdFont;
class IGLTextCache;
class IModelView;

class ITextDrawingHelper {
 public:
  // Modes of Begin.
  enum Primitive : int32_t { kLines = 1, kLineLoop = 2, kLineStrip = 3, kTriangleFan = 6 };

  virtual void Begin(int32_t mode) = 0;
  virtual void End() = 0;
  virtual void Vertex(double x, double y, double z) = 0;
  virtual void Vertex(const mirova::geometry::CPoint3d& point) = 0;
  // Annotations leave the depth test as it is.
  virtual void SetDepthFunc(int32_t function) = 0;
  virtual void SetLineStipple(uint16_t pattern) = 0;
  virtual bool IsFogOn() = 0;
  virtual void SetFog(bool on) = 0;
  virtual void SetLineWidth(float pixels) = 0;
  virtual void SetColor(mirova::utils::CColor color) = 0;
  // Makes the annotation's cache fit the font's cache kind (it may be
  // replaced), then sets its smoothing.
  virtual void PrepareTextCache(IGLTextCache*& cache, CQdFont* font, bool smooth) = 0;
  // Forwarded unchanged to the font's DrawScreenText; a null colour, plane
  // or cache means none.
  virtual void DrawText(IModelView* view, CQdFont* font, const mirova::geometry::CPoint3d& point,
                        const mirova::utils::mirova_ustring& text, int32_t anchorCode, int32_t alignment,
                        const mirova::utils::CColor* color, bool drawFrame, bool drawText, bool faceViewer,
                        const mirova::geometry::CPlane3d* plane, bool readable, IGLTextCache* cache) = 0;
  virtual ~ITextDrawingHelper() = default;
};
