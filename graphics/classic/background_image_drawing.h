// The matched photo drawn behind or over the model: the photo's pixels over
// the frustum of its camera in the given veil colour, and its red outline.
#pragma once

#include "common/utils/color.h"

class CBackgroundImage;
class CViewDefinition;

namespace mirova::gl {
class IDrawingHelper;
}

namespace vellomar::graphics {

// Nothing for a photo of no size. Every state it touches is restored, also
// when drawing throws.
void DrawBackgroundImage(CBackgroundImage& image, mirova::utils::CColor color, mirova::gl::IDrawingHelper& helper,
                         const CViewDefinition& view);

// "Original Image Not Found" and "Right Click to Locate" in red, centred on
// a viewport of width by height pixels, half its width wide.
void DrawMissingPhotoPlaceholder(mirova::gl::IDrawingHelper& helper, double width, double height);

// The veil of the photo: the background colour with alpha 1 - max(opacity, 1/51),
// the opacity clamped to at most 1.
mirova::utils::CColor GetPhotoVeilColor(mirova::utils::CColor background, double opacity);

}  // namespace vellomar::graphics
