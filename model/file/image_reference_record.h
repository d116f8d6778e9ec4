// The image-reference record of the model body (a matched photo's picture).
#pragma once

class ImageReference;
class QdxTaggedArchiveReader;
class QdxTaggedArchiveWriter;

// File names below the model's folder are stored as ".\<rest>" and joined
// back onto the folder when read. The bitmap goes to "matched_photos".
void WriteImageReference(QdxTaggedArchiveWriter& writer, const ImageReference& reference);
void ReadImageReference(QdxTaggedArchiveReader& reader, ImageReference& reference);
