/*
 * Collects the distinct textures that faces, elements, images and tags show, and writes one image
 * file for each. The Add calls fill the entry list and the Find calls look an entry up again by
 * the same key, so a caller can turn a face or element back into its entry number. An undistorted
 * texture is keyed by its pointer alone, a distorted one also by its placement matrix. Distorted
 * entries gather plane bounds as faces are added, so every face has to go in before a normalising
 * matrix is asked for or an image is written.
 */
#include "model/operations/mesh_texture_list.h"

#include <algorithm>
#include <cmath>

#include "common/geometry/transform.h"
#include "common/utils/file_utils.h"
#include "common/utils/path_utils.h"
#include "model/components/component_instance.h"
#include "model/components/layer.h"
#include "model/components/material.h"
#include "model/components/texture.h"
#include "model/topology/edge_use.h"
#include "model/topology/face.h"
#include "model/topology/face_texture_coords.h"
#include "model/topology/loop.h"
#include "model/topology/vertex.h"

using mirova::geometry::CBoundingBox3d;
using mirova::geometry::CMatrix3x3;
using mirova::geometry::CPoint3d;
using mirova::geometry::CTransform;
using mirova::geometry::CUnitVector3d;
using mirova::utils::mirova_ustring;

// The write methods cast CTexture's result straight to EWriteToFileStatus; this stops the build if
// the two sets of values drift apart.
static_assert(int{kTextureWritten} == int{CTexture::kWritten} &&
              int{kTextureKindUnsupported} == int{CTexture::kFormatUnsupported} &&
              int{kTextureNotWritten} == int{CTexture::kWriteFailed});

namespace {

// Tolerance for taking two projective placements as the same one, so rounding differences between
// faces don't each produce an image.
constexpr double kMatrixTolerance = 1e-6;

CMaterial* SideMaterial(const CFace* face, bool front) { return front ? face->GetMaterial() : face->GetBackMaterial(); }

CTexture* TextureOf(const CMaterial* material) { return material != nullptr ? material->GetTexture() : nullptr; }

// The side record of a face whose texture was positioned; null otherwise.
const FaceTextureMapping* SideMapping(const CFace* face, bool front) {
  const CFaceTextureCoords* coords = CFaceTextureCoords::FromEntity(face);
  return coords != nullptr ? &coords->GetSide(front) : nullptr;
}

// The placement from plane coordinates to texture units. The side keeps the
// map the pins were solved for (texture to plane) and its inverse, which is
// the one that carries plane points to the texture, as the renderers use it.
bool SidePlacement(const CFace* face, bool front, CMatrix3x3& placement) {
  // On false the placement is left untouched, and the callers rely on that: they pass in an
  // identity matrix and use it as it stands when the side was never positioned.
  const FaceTextureMapping* side = SideMapping(face, front);
  if (side == nullptr || (side->GetFlags() & FaceTextureMapping::kMatrixSet) == 0) return false;
  placement = side->GetInverse();
  return true;
}

// Bounds a distorted texture can be rectified over: the normalising matrix
// divides by their width and height.
bool HasArea(const CBoundingBox3d& box) {
  const double w = box.xmax - box.xmin, h = box.ymax - box.ymin;
  // The finite tests catch widths that are positive yet too small to divide by: with w = 1e-310
  // the reciprocal overflows to infinity. A NaN extent already fails the comparison with zero.
  return w > 0.0 && h > 0.0 && std::isfinite(1.0 / w) && std::isfinite(1.0 / h);
}

// The name's stem and extension, the extension without its dot.
void SplitName(const mirova_ustring& name, mirova_ustring& stem, mirova_ustring& ext) {
  stem = mirova::utils::GetFileName(name, false);
  const mirova_ustring withDot = mirova::utils::GetExtensionWithDot(name);
  // The empty test comes first because substr(1) on an empty string would throw.
  ext = withDot.empty() ? mirova_ustring() : withDot.substr(1);
}

}  // namespace

CTransform GetFaceTextureFrame(const CFace* face, bool front) {
  if (face == nullptr) return CTransform();
  // Default frame: origin at the plane's point, z along the face normal. Its inverse, returned
  // below, takes model points to plane coordinates, with z the distance from the plane.
  CTransform frame(face->GetPlane().GetPointOnPlane(), face->GetNormal());
  if (TextureOf(SideMaterial(face, front)) != nullptr) {
    const FaceTextureMapping* side = SideMapping(face, front);
    if (side != nullptr && (side->GetFlags() & FaceTextureMapping::kProjectionSet) != 0) {
      const auto& d = side->GetProjection();
      // A zero vector has no direction to build a frame from, so the face's own frame stays. The
      // projected frame starts at a fixed point instead of one on the face, so faces sharing a
      // projection direction share plane coordinates.
      if (d.x != 0.0 || d.y != 0.0 || d.z != 0.0) frame = CTransform(CPoint3d(), CUnitVector3d(d));
    }
  }
  return frame.Inverse();
}

CMatrix3x3 GetTextureScaleMatrix(const CTexture* texture) {
  if (texture == nullptr) return CMatrix3x3();
  // With an x scale of 2, plane x = 3 lands on texture coordinate 1.5.
  return CMatrix3x3::Scaling(1.0 / texture->GetXScale(), 1.0 / texture->GetYScale());
}

CMatrix3x3 GetFaceTextureMatrix(const CFace* face, bool front, const CMaterial* fallback) {
  if (face == nullptr) return CMatrix3x3();
  const CMaterial* material = SideMaterial(face, front);
  // The fallback serves only a side with no material at all; a material without a texture gives
  // the identity below, and the fallback isn't consulted.
  if (material == nullptr) {
    const CTexture* texture = TextureOf(fallback);
    return texture != nullptr ? GetTextureScaleMatrix(texture) : CMatrix3x3();
  }
  const CTexture* texture = material->GetTexture();
  if (texture == nullptr) return CMatrix3x3();
  CMatrix3x3 placement;
  // The result can be ignored: without a stored placement the matrix remains the identity and only
  // the scale takes effect.
  SidePlacement(face, front, placement);
  // Placement first, then the scale; an affine product is brought to m[8] = 1.
  return placement.Concatenate(GetTextureScaleMatrix(texture));
}

bool GetFaceSideTextureInfo(const CFace* face, bool front, CTexture*& texture, CMatrix3x3& matrix, bool& plain) {
  texture = face != nullptr ? TextureOf(SideMaterial(face, front)) : nullptr;
  if (texture == nullptr) return false;
  matrix = CMatrix3x3();
  plain = true;
  // An affine placement counts as plain although its matrix may differ from the identity: texture
  // coordinates alone can express it, while a projective one needs a rectified image.
  if (SidePlacement(face, front, matrix)) plain = matrix.IsAffine2D();
  return true;
}

int MeshTextureList::FindEntry(const CTexture* texture, const CMatrix3x3& matrix, bool plain) const {
  for (size_t i = 0; i < entries_.size(); ++i) {
    const MeshTextureEntry& entry = entries_[i];
    if (entry.texture != texture) continue;
    // The matrix is compared only between distorted entries; for a plain lookup it is ignored, so
    // all affine placements of a texture share one entry.
    if (plain ? entry.plain : !entry.plain && CMatrix3x3::IsEqual(entry.matrix, matrix, kMatrixTolerance))
      return static_cast<int>(i);
  }
  return -1;
}

int MeshTextureList::FindPlain(const CTexture* texture) const {
  // Turns the 0-based index into an entry number: -1 for not found becomes 0, which is what lets
  // AddPlain test the result as a condition.
  return texture != nullptr ? FindEntry(texture, CMatrix3x3(), true) + 1 : 0;
}

int MeshTextureList::AddPlain(CTexture* texture) {
  if (texture == nullptr) return 0;
  if (const int found = FindPlain(texture)) return found;
  MeshTextureEntry entry;
  entry.texture = texture;
  entries_.push_back(entry);
  // The new entry is last, so the count is also its 1-based number. Entries are only ever
  // appended, which keeps numbers already handed out valid.
  return GetCount();
}

int MeshTextureList::AddElementMaterial(const CDrawingElement* element) {
  return element != nullptr ? AddPlain(TextureOf(element->GetMaterial())) : 0;
}

int MeshTextureList::AddImage(const CImage* image) { return image != nullptr ? AddPlain(image->GetImageTexture()) : 0; }

int MeshTextureList::AddTagMaterial(const CLayer* tag) {
  return tag != nullptr ? AddPlain(TextureOf(tag->GetMaterial())) : 0;
}

int MeshTextureList::FindElementMaterial(const CDrawingElement* element) const {
  return element != nullptr ? FindPlain(TextureOf(element->GetMaterial())) : 0;
}

int MeshTextureList::FindImage(const CImage* image) const {
  return image != nullptr ? FindPlain(image->GetImageTexture()) : 0;
}

int MeshTextureList::FindTagMaterial(const CLayer* tag) const {
  return tag != nullptr ? FindPlain(TextureOf(tag->GetMaterial())) : 0;
}

int MeshTextureList::FindFaceSide(const CFace* face, bool front) const {
  CTexture* texture = nullptr;
  CMatrix3x3 matrix;
  bool plain = true;
  if (!GetFaceSideTextureInfo(face, front, texture, matrix, plain)) return 0;
  return FindEntry(texture, matrix, plain) + 1;
}

int MeshTextureList::AddFaceSide(const CFace* face, bool front) {
  CTexture* texture = nullptr;
  CMatrix3x3 matrix;
  bool plain = true;
  if (!GetFaceSideTextureInfo(face, front, texture, matrix, plain)) return 0;
  // A distorted match within the tolerance reuses the entry and keeps the matrix of the face that
  // came first.
  int index = FindEntry(texture, matrix, plain);
  if (index < 0) {
    MeshTextureEntry entry;
    entry.texture = texture;
    entry.plain = plain;
    if (!plain) entry.matrix = matrix;
    entries_.push_back(entry);
    index = GetCount() - 1;
  }
  // Plain entries never get bounds, since their image is written whole.
  if (plain) return index + 1;

  // The rectified image must cover every face that shows this placement.
  const CTransform frame = GetFaceTextureFrame(face, front);
  CBoundingBox3d box;
  // Runs for a found entry as well as a new one, so each further face widens the area. Holes lie
  // inside the outer loop and can't extend it.
  if (const CLoop* outer = face->GetOuterLoop()) {
    outer->ForEachEdgeUse([&](CEdgeUse* use) {
      if (const CVertex* start = use->GetStartVertex()) {
        CPoint3d p = frame.TransformPoint(start->GetPosition());
        // Flattens the point, as the bounds are measured in the texture plane; a projected face
        // may lie at any depth along the direction.
        p.z = 0.0;
        box.Add(p);
      }
      return true;
    });
  }
  entries_[static_cast<size_t>(index)].uvBounds.Add(box);
  return index + 1;
}

const MeshTextureEntry* MeshTextureList::GetEntry(int n) const {
  if (n < 1 || n > GetCount()) return nullptr;
  // Points into the vector, so a later Add call that appends an entry can leave it dangling.
  return &entries_[static_cast<size_t>(n - 1)];
}

CTexture* MeshTextureList::GetTexture(int n) const {
  const MeshTextureEntry* entry = GetEntry(n);
  return entry != nullptr ? entry->texture : nullptr;
}

mirova_ustring MeshTextureList::GetFileName(int n) const {
  const MeshTextureEntry* entry = GetEntry(n);
  return entry != nullptr ? entry->fileName : mirova_ustring();
}

bool MeshTextureList::IsPlain(int n) const {
  const MeshTextureEntry* entry = GetEntry(n);
  return entry != nullptr && entry->plain;
}

CMatrix3x3 MeshTextureList::GetNormalizingMatrix(int n) const {
  const MeshTextureEntry* entry = GetEntry(n);
  // Bounds without width or height would give infinite texture coordinates.
  if (entry == nullptr || !HasArea(entry->uvBounds)) return CMatrix3x3();
  const CBoundingBox3d& b = entry->uvBounds;
  const double w = b.xmax - b.xmin, h = b.ymax - b.ymin;
  // Scales by the size, then shifts the minimum to zero. For x from 2 to 6, w is 4 and m[6] is
  // -0.5, so 2 maps to 0 and 6 maps to 1.
  CMatrix3x3 m = CMatrix3x3::Scaling(1.0 / w, 1.0 / h);
  m.m[6] = -b.xmin / w;
  m.m[7] = -b.ymin / h;
  return m;
}

EWriteToFileStatus MeshTextureList::WriteTexture(int n, const MeshTextureWriter& writer) const {
  const MeshTextureEntry* entry = GetEntry(n);
  if (entry == nullptr) return kTextureNotWritten;
  // Null matrix and bounds tell the writer to put out the texture as it is.
  if (entry->plain) return writer(entry->texture, nullptr, nullptr);
  if (!HasArea(entry->uvBounds)) return kTextureNotWritten;
  // Placement first, then scale, the same order as in GetFaceTextureMatrix. The writer gets
  // pointers to this local and to the entry's bounds, so it must not keep the matrix pointer after
  // returning.
  const CMatrix3x3 matrix = entry->matrix.Concatenate(GetTextureScaleMatrix(entry->texture));
  return writer(entry->texture, &matrix, &entry->uvBounds);
}

EWriteToFileStatus MeshTextureList::WriteTextureToFile(int n, const mirova_ustring& path, bool overwrite,
                                                       bool powerOfTwo) const {
  if (path.empty()) return kTextureNotWritten;
  // Clears the way for the new image before the write starts.
  if (overwrite) mirova::utils::DeleteFileForced(path);
  return WriteTexture(n, [&](CTexture* texture, const CMatrix3x3* matrix, const CBoundingBox3d* bounds) {
    return static_cast<EWriteToFileStatus>(texture->WriteTextureFile(path, matrix, bounds, powerOfTwo));
  });
}

EWriteToFileStatus MeshTextureList::WriteTextureToImage(int n, mirova::imageutils::ImageRep& image) const {
  return WriteTexture(n, [&](CTexture* texture, const CMatrix3x3* matrix, const CBoundingBox3d* bounds) {
    return static_cast<EWriteToFileStatus>(texture->RenderToImage(image, matrix, bounds, false));
  });
}

bool MeshTextureList::WriteTextures(const mirova_ustring& folder, bool shortNames, bool overwrite) {
  bool allWritten = true;
  for (size_t i = 0; i < entries_.size(); ++i) {
    MeshTextureEntry& entry = entries_[i];
    mirova_ustring name = mirova::utils::GetFileName(
        mirova::utils::NormalizePath(CTexture::GetWritableFileName(entry.texture->GetFileName())), true);
    if (shortNames) name = MakeShortTextureFileName(name);
    mirova_ustring stem, ext;
    SplitName(name, stem, ext);
    mirova_ustring candidate;
    int number = 1;
    // The counter goes on from here into the loop below: a distorted "wood.png" tries "wood1.png"
    // and then "wood2.png", while a plain one tries "wood.png" before "wood1.png".
    if (!entry.plain) {
      // Each placement of a texture is its own image: never the bare name.
      candidate = MakeNumberedTextureFileName(name, shortNames, number++);
    } else if (stem.empty()) {
      // A name with no stem gets "0" for one; if that is taken, the numbered names "1", "2" and so
      // on follow with the same extension.
      candidate = u"0.";
      candidate += ext;
    } else {
      candidate = name;
    }
    // Only entries before i are compared, as later ones have not been named in this pass.
    while (!IsTextureFileNameFree(candidate, folder, entries_.data(), static_cast<int>(i), overwrite))
      candidate = MakeNumberedTextureFileName(name, shortNames, number++);
    // Stored before the write, so the name stays reserved against later entries even if this image
    // fails. A failure doesn't stop the loop either; it only turns the result false.
    entry.fileName = candidate;

    const mirova_ustring path = mirova::utils::JoinPath(folder, candidate);
    const EWriteToFileStatus status =
        path.empty() ? kTextureNotWritten : WriteTextureToFile(static_cast<int>(i) + 1, path, overwrite, false);
    if (status != kTextureWritten) allWritten = false;
  }
  return allWritten;
}

mirova_ustring MakeShortTextureFileName(const mirova_ustring& name) {
  mirova_ustring stem, ext;
  SplitName(name, stem, ext);
  // Replaced before the cut, because "jpeg" would fit into four characters and pass unchanged.
  if (ext.CompareNoCase(u"jpeg") == 0) ext = u"jpg";
  return mirova::utils::AppendExtension(stem.substr(0, 8), ext.substr(0, 4));
}

mirova_ustring MakeNumberedTextureFileName(const mirova_ustring& name, bool shortNames, int number) {
  mirova_ustring stem, ext;
  SplitName(name, stem, ext);
  mirova_ustring digits;
  digits.Format(u"%d", number);
  // Number 12 leaves six characters, so "brickwall.jpg" becomes "brickw12.jpg". The subtraction is
  // signed because an unsigned one would wrap round for more than eight digits and keep the whole
  // stem.
  if (shortNames) stem = stem.substr(0, static_cast<size_t>(std::max<int64_t>(0, 8 - static_cast<int64_t>(digits.size()))));
  mirova_ustring out = stem;
  out += digits;
  if (!ext.empty()) {
    out += u'.';
    out += ext;
  }
  return out;
}

bool IsTextureFileNameFree(const mirova_ustring& name, const mirova_ustring& folder, const MeshTextureEntry* earlier,
                           int earlierCount, bool overwrite) {
  for (int i = 0; i < earlierCount; ++i) {
    // Compared as plain UTF-16 strings, so names differing only in case count as different here.
    if (static_cast<const std::u16string&>(earlier[i].fileName) == static_cast<const std::u16string&>(name))
      return false;
  }
  // Overwriting permits replacing files already in the folder, but never a name given to an
  // earlier entry, which the loop above has refused by now.
  return overwrite || !mirova::utils::FileExists(mirova::utils::JoinPath(folder, name));
}
