// Bringing an image itself to the size the texture size rule gives it.
#pragma once

namespace mirova::imageutils {
class ImageRep;
}

namespace mirova::gl {

// Resizes the image in place (bilinear) when FitTextureSize changes its
// size; true when it did so. False, and the image unchanged, otherwise.
bool ResizeForTexture(imageutils::ImageRep& image);

}  // namespace mirova::gl
