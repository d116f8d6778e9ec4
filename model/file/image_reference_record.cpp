/*
 * Stores and restores a background image together with the reference to its picture file.
 * CBackgroundImage writes its own values and wraps the reference in a tag of its own, and the two
 * free functions handle what lies inside. File names are made relative to the path of the model
 * being serialized and resolved against it again on reading, so that path has to be set around
 * both directions. The state of a reference decides whether its preview or its full picture is
 * stored, and the reader relies on the state coming before the picture.
 */
#include "model/file/image_reference_record.h"

#include <cstdint>

#include "common/geometry/point3d.h"
#include "common/geometry/vector3d.h"
#include "common/serialization/dib.h"
#include "common/utils/path_utils.h"
#include "common/utils/time.h"
#include "model/components/background_image.h"
#include "model/components/image_reference.h"
#include "model/core/model_file_path.h"
#include "model/file/dib_record.h"
#include "model/file/qdx_tagged_archive_reader.h"
#include "model/file/qdx_tagged_archive_writer.h"
#include "model/file/qdx_tags.h"

using mirova::utils::mirova_ustring;

namespace {

// Passed to WriteTaggedDib as the folder for the pictures of image references.
constexpr char16_t kMatchedPhotosFolder[] = u"matched_photos";

}  // namespace

// Writes the reference in an order the reader depends on: the state has to stand before the
// picture.
void WriteImageReference(QdxTaggedArchiveWriter& writer, const ImageReference& reference) {
  writer.WriteTagBegin(QdxTag::ImageReference);
  // The name is stored relative to the model, so that a model and its pictures can be moved
  // together; ReadImageReference turns it back into a full path.
  writer.WriteTaggedUString(QdxTag::ImageReferenceFileName,
                            ImageReference::MakeRelativePath(GetSerializingModelPath(), reference.fileName_));
  writer.WriteTaggedInt32(QdxTag::ImageReferenceState, reference.state_);
  // Only one of the two pictures is stored. With kPreviewOnly it is the preview, in any other
  // state the full picture, and the state written just above tells the reader which it was.
  CDib* dib = reference.state_ == ImageReference::kPreviewOnly ? reference.previewDib_ : reference.dib_;
  WriteTaggedDib(writer, dib, QdxTag::ImageReferenceDib, kMatchedPhotosFolder, reference.fileName_);
  writer.WriteTaggedInt32(QdxTag::ImageReferenceCachedImageWidth, reference.cachedImageWidth_);
  writer.WriteTaggedInt32(QdxTag::ImageReferenceCachedImageHeight, reference.cachedImageHeight_);
  writer.WriteTaggedInt32(QdxTag::ImageReferenceCachedImageChecksum, reference.cachedImageChecksum_);
  // The member holds seconds and the record a Time, so the value is wrapped here and unwrapped
  // with GetSeconds on reading.
  writer.WriteTaggedTime(QdxTag::ImageReferenceModifiedTime, mirova::utils::Time(reference.modifiedTime_));
  writer.WriteTagEnd(QdxTag::ImageReference);
}

// Fills the reference child by child; members without a record keep their earlier values.
void ReadImageReference(QdxTaggedArchiveReader& reader, ImageReference& reference) {
  reader.BeginTag(QdxTag::ImageReference);
  uint16_t child = 0;
  while (reader.NextChild(QdxTag::ImageReference, child)) {
    switch (child) {
      case QdxTag::ImageReferenceFileName: {
        // Either separator marks a relative name; other names keep their
        // slashes, which are this platform's separators.
        const mirova_ustring& modelPath = GetSerializingModelPath();
        const mirova_ustring name = reader.ReadTaggedUString(child);
        const mirova_ustring backslashed = mirova::utils::ToBackslashes(name);
        // The name is resolved only when a model path is set and the name is relative. In that
        // case the form with backslashes is used, so photos/a.png is tested and resolved as
        // photos\a.png. In all other cases the name is kept exactly as read, because converting an
        // absolute path would break its separators on this platform.
        reference.fileName_ = !modelPath.empty() && ImageReference::IsRelativePath(backslashed)
                                  ? ImageReference::ResolveRelativePath(modelPath, backslashed)
                                  : name;
        break;
      }
      case QdxTag::ImageReferenceState:
        reference.state_ = reader.ReadTaggedInt32(child);
        break;
      case QdxTag::ImageReferenceDib: {
        CDib* dib = ReadTaggedDib(reader, child);
        // Uses the state read so far to choose the member, mirroring the choice made in
        // WriteImageReference. Replace puts the new picture in the place of the old one.
        if (reference.state_ == ImageReference::kPreviewOnly) {
          CDib::Replace(reference.previewDib_, dib);
        } else {
          CDib::Replace(reference.dib_, dib);
          // Applies to the full picture only, and has to follow Replace because it examines the
          // picture just put in place.
          reference.DropUnreadableDib();
        }
        break;
      }
      case QdxTag::ImageReferenceCachedImageWidth:
        reference.cachedImageWidth_ = reader.ReadTaggedInt32(child);
        break;
      case QdxTag::ImageReferenceCachedImageHeight:
        reference.cachedImageHeight_ = reader.ReadTaggedInt32(child);
        break;
      case QdxTag::ImageReferenceCachedImageChecksum:
        reference.cachedImageChecksum_ = reader.ReadTaggedInt32(child);
        break;
      case QdxTag::ImageReferenceModifiedTime:
        reference.modifiedTime_ = reader.ReadTaggedTime(child).GetSeconds();
        break;
      default:
        break;
    }
  }
  reader.EndTag(QdxTag::ImageReference);
}

// Reads the image's own values and descends by hand into the wrapper around the reference, which
// needs its own begin and end tags.
void CBackgroundImage::ReadTagged(QdxTaggedArchiveReader& reader) {
  reader.BeginTag(QdxTag::BackgroundImage);
  uint16_t child = 0;
  while (reader.NextChild(QdxTag::BackgroundImage, child)) {
    switch (child) {
      case QdxTag::Entity:
        ReadTaggedEntity(reader, true);
        break;
      case QdxTag::BackgroundImageReference: {
        reader.BeginTag(child);
        // Counts within one wrapper: it is declared inside the case, so it starts at false for
        // each wrapper record.
        bool read = false;
        uint16_t inner = 0;
        while (reader.NextChild(QdxTag::BackgroundImageReference, inner)) {
          if (inner != QdxTag::ImageReference) continue;
          // A wrapper may hold one reference at most. The test stands before the read so that a
          // second reference is refused before it touches the first one's values. Children of
          // other kinds are passed over and do not count, and an empty wrapper leaves
          // imageReference_ as it was.
          if (read) reader.Fail("Too many tags found inside a wrapper tag");
          ReadImageReference(reader, imageReference_);
          read = true;
        }
        reader.EndTag(QdxTag::BackgroundImageReference);
        break;
      }
      case QdxTag::BackgroundImageIsVisible:
        isVisible_ = reader.ReadTaggedBool(child);
        break;
      case QdxTag::BackgroundImageOpacity:
        opacity_ = reader.ReadTaggedDouble(child);
        break;
      case QdxTag::BackgroundImageGripPoints:
        gripPoints_ = reader.ReadTaggedPointArray(child);
        break;
      case QdxTag::BackgroundImagePrincipalPointDelta:
        principalPointDelta_ = reader.ReadTaggedVector3d(child);
        break;
      case QdxTag::BackgroundImageRadialDistortionK1:
        radialDistortionK1_ = reader.ReadTaggedDouble(child);
        break;
      case QdxTag::BackgroundImageSource:
        source_ = reader.ReadTaggedInt32(child);
        break;
      default:
        break;
    }
  }
  reader.EndTag(QdxTag::BackgroundImage);
}

void CBackgroundImage::WriteTagged(QdxTaggedArchiveWriter& writer) {
  writer.WriteTagBegin(QdxTag::BackgroundImage);
  WriteTaggedEntity(writer, true);
  // The extra level around the reference must stay, because ReadTagged looks for the
  // ImageReference record only inside this wrapper.
  writer.WriteTagBegin(QdxTag::BackgroundImageReference);
  WriteImageReference(writer, imageReference_);
  writer.WriteTagEnd(QdxTag::BackgroundImageReference);
  writer.WriteTaggedBool(QdxTag::BackgroundImageIsVisible, isVisible_);
  writer.WriteTaggedDouble(QdxTag::BackgroundImageOpacity, opacity_);
  // The grip points travel as one array and replace the earlier ones as a whole on reading.
  writer.WriteTaggedPointArray(QdxTag::BackgroundImageGripPoints, gripPoints_);
  writer.WriteTaggedVector3d(QdxTag::BackgroundImagePrincipalPointDelta, principalPointDelta_);
  writer.WriteTaggedDouble(QdxTag::BackgroundImageRadialDistortionK1, radialDistortionK1_);
  writer.WriteTaggedInt32(QdxTag::BackgroundImageSource, source_);
  writer.WriteTagEnd(QdxTag::BackgroundImage);
}
