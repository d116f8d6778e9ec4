// The textures a set of meshes uses when geometry is handed out with image
// files beside it: one plain entry per texture shown undistorted, one entry
// per projective placement of a distorted one (written rectified over the
// faces that use it), each with the file name it is written under.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "common/geometry/bounding_box3d.h"
#include "common/geometry/matrix3x3.h"
#include "common/utils/ustring.h"

class CDrawingElement;
class CFace;
class CImage;
class CLayer;
class CMaterial;
class CTexture;

namespace mirova::geometry {
class CTransform;
}
namespace mirova::imageutils {
class ImageRep;
}

// The result of writing one texture image; the values are CTexture's.
enum EWriteToFileStatus : int32_t {
  kTextureWritten = 0,
  // The image cannot be stored in the kind the file name asks for.
  kTextureKindUnsupported = 1,
  // No entry, unusable bounds, an empty path, no image or a failed write.
  kTextureNotWritten = 2,
};

struct MeshTextureEntry {
  // Not owned; the key of the entry.
  CTexture* texture = nullptr;
  bool plain = true;
  // A distorted entry's face-side matrix; the identity when plain.
  mirova::geometry::CMatrix3x3 matrix;
  // A distorted entry's union of its faces' texture-plane bounds (z 0);
  // empty when plain.
  mirova::geometry::CBoundingBox3d uvBounds;
  // Chosen by WriteTextures.
  mirova::utils::mirova_ustring fileName;
};

// Called with the texture and, for a distorted entry, the matrix from plane
// coordinates to texture coordinates and the plane bounds to rectify.
using MeshTextureWriter = std::function<EWriteToFileStatus(
    CTexture* texture, const mirova::geometry::CMatrix3x3* matrix, const mirova::geometry::CBoundingBox3d* bounds)>;

// Entry numbers are 1-based; 0 is none.
class MeshTextureList {
 public:
  // Each answers the number of the entry found or added, 0 when there is no
  // texture. All but AddFaceSide add plain entries.
  int AddElementMaterial(const CDrawingElement* element);
  // Distorted when the side's placement is projective; the face's outer
  // loop then widens the entry's bounds.
  int AddFaceSide(const CFace* face, bool front);
  int AddImage(const CImage* image);
  int AddTagMaterial(const CLayer* tag);

  int FindElementMaterial(const CDrawingElement* element) const;
  int FindFaceSide(const CFace* face, bool front) const;
  int FindImage(const CImage* image) const;
  int FindTagMaterial(const CLayer* tag) const;
  // 0-based index of the first entry of the texture that is plain (when
  // asked) or distorted with a matrix equal within 1e-6; -1 for none.
  int FindEntry(const CTexture* texture, const mirova::geometry::CMatrix3x3& matrix, bool plain) const;

  int GetCount() const { return static_cast<int>(entries_.size()); }
  // Out of range: null, null, empty, false.
  CTexture* GetTexture(int n) const;
  const MeshTextureEntry* GetEntry(int n) const;
  mirova::utils::mirova_ustring GetFileName(int n) const;
  bool IsPlain(int n) const;
  // Maps the entry's bounds onto the unit square; the identity out of range
  // and for bounds without width or height.
  mirova::geometry::CMatrix3x3 GetNormalizingMatrix(int n) const;

  // Chooses a file name for every entry and writes its image into the
  // folder; true when every entry was written. A name is never given twice,
  // and without overwrite no existing file is replaced.
  bool WriteTextures(const mirova::utils::mirova_ustring& folder, bool shortNames, bool overwrite);
  EWriteToFileStatus WriteTexture(int n, const MeshTextureWriter& writer) const;
  EWriteToFileStatus WriteTextureToFile(int n, const mirova::utils::mirova_ustring& path, bool overwrite,
                                        bool powerOfTwo) const;
  EWriteToFileStatus WriteTextureToImage(int n, mirova::imageutils::ImageRep& image) const;

 private:
  int FindPlain(const CTexture* texture) const;
  int AddPlain(CTexture* texture);

  std::vector<MeshTextureEntry> entries_;
};

// Maps model points into the side's texture plane (x and y are used): the
// face plane's frame, or the frame of the projection direction of a
// positioned texture.
mirova::geometry::CTransform GetFaceTextureFrame(const CFace* face, bool front);
// Maps texture-plane coordinates to texture coordinates: the side's
// placement followed by the texture's scale. A side without material takes
// the fallback's scale.
mirova::geometry::CMatrix3x3 GetFaceTextureMatrix(const CFace* face, bool front, const CMaterial* fallback);
// diag(1 / x scale, 1 / y scale, 1); the identity for null.
mirova::geometry::CMatrix3x3 GetTextureScaleMatrix(const CTexture* texture);
// False (texture null) without a face, material or texture. The matrix is
// the side's placement and plain its affine test; the identity and true for
// a side never positioned.
bool GetFaceSideTextureInfo(const CFace* face, bool front, CTexture*& texture, mirova::geometry::CMatrix3x3& matrix,
                            bool& plain);

// At most 8 characters of stem and 4 of extension; "jpeg" becomes "jpg".
mirova::utils::mirova_ustring MakeShortTextureFileName(const mirova::utils::mirova_ustring& name);
// The number after the stem; with shortNames the stem makes room for it
// within 8 characters.
mirova::utils::mirova_ustring MakeNumberedTextureFileName(const mirova::utils::mirova_ustring& name, bool shortNames,
                                                          int number);
// Not an earlier entry's name (exactly), and without overwrite no file of
// that name in the folder.
bool IsTextureFileNameFree(const mirova::utils::mirova_ustring& name, const mirova::utils::mirova_ustring& folder,
                           const MeshTextureEntry* earlier, int earlierCount, bool overwrite);
