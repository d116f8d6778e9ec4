/*
 * Holds a set of hand-drawn stroke bitmaps for drawing edges, moves it to and from XML and turns
 * it into textures. The bitmaps form a flat table, grouped by length and then by prototype, so the
 * length list, the prototype count and the bitmap list must agree for an index to hit the intended
 * stroke. Read fills the lists, CreateTextures makes a texture per position and GetTextureId picks
 * one by nearest length. ReleaseTextures has to run before the bitmaps are cleared or replaced,
 * because ClearImages drops the texture names without deleting the textures. The item buffer
 * settings are independent of any object.
 */
#include "common/serialization/xml/npr_edge.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "common/geometry/tolerance.h"
#include "common/serialization/dib.h"
#include "common/serialization/xml/dib_document_persister.h"
#include "common/serialization/xml/xml_class_info.h"
#include "common/serialization/xml/xml_input.h"
#include "common/serialization/xml/xml_output.h"
#include "common/utils/gl/drawing_helper.h"
#include "common/utils/xml/xml_namespace_uris.h"

namespace mirova {

using utils::mirova_ustring;

MIROVA_IMPLEMENT_XML_CLASS(NPREdge, NPREdge, "nprEdge", xmlns::kNprNamespace.data())

namespace {

// Older documents give lengths in pixels of a 2200-pixel reference width.
constexpr double kReferencePixels = 2200.0;

// Joins the class's namespace URI and a local name with a colon, the form in which the element
// calls below pass their names.
mirova_ustring Qualified(const char16_t* local) { return mirova_ustring(NPREdge::GetStaticClassInfo().namespaceUri) + u":" + local; }

struct ItemBufferSettings {
  int32_t maxSize = 800;
  int32_t checkPad = 1;
  double reductionTarget = 0.5;
  int32_t testInterval = 8;
  int32_t testIntervalSlow = 1;
  bool postNotification = false;
};

// One set of values for the whole process; the setters at the end of the file store what they are
// given without a range check.
ItemBufferSettings itemBuffer;

// A comparison with NaN is false, so NaN fails both tests. The fade factor has no upper limit, so
// infinity needs a test of its own.
bool IsDropoutLength(double value) { return value >= 0.0 && value <= 1.0; }
bool IsFadeFactor(double value) { return value >= 1.0 && std::isfinite(value); }

}  // namespace

// Copies the bitmaps themselves, so that both objects can delete their own. The preview and the
// textures are not copied; the new object starts without them.
NPREdge::NPREdge(const NPREdge& other)
    : XMLSerializableObjectBase(other),
      width_(other.width_),
      lengths_(other.lengths_),
      numProtos_(other.numProtos_),
      useHalo_(other.useHalo_),
      haloLength_(other.haloLength_),
      dropoutLength_(other.dropoutLength_),
      fadeFactor_(other.fadeFactor_) {
  images_.reserve(other.images_.size());
  for (CDib* image : other.images_) {
    // An empty position stays as a null entry: dropping it would shift the later bitmaps to
    // another prototype or length.
    CDib* copy = nullptr;
    if (image != nullptr) {
      copy = new CDib;
      copy->CopyFrom(*image);
    }
    images_.push_back(copy);
  }
}

NPREdge::~NPREdge() { ClearImages(); }

bool NPREdge::operator==(const NPREdge& other) const {
  return width_ == other.width_ && numProtos_ == other.numProtos_ && useHalo_ == other.useHalo_ &&
         haloLength_ == other.haloLength_ && lengths_ == other.lengths_ &&
         std::fabs(dropoutLength_ - other.dropoutLength_) <= geometry::kTolerance &&
         std::fabs(fadeFactor_ - other.fadeFactor_) <= geometry::kTolerance;
}

bool NPREdge::SetDropoutLength(double value) {
  if (!IsDropoutLength(value)) return false;
  dropoutLength_ = value;
  return true;
}

// 22 pixels give 22 / 2200 = 0.01, the default; negative counts and counts above 2200 are refused.
bool NPREdge::SetDropoutLengthPixels(int32_t pixels) { return SetDropoutLength(pixels / kReferencePixels); }

bool NPREdge::SetFadeFactor(double value) {
  if (!IsFadeFactor(value)) return false;
  fadeFactor_ = value;
  return true;
}

// The fade length is kept as a multiple of the dropout length, so the dropout length must be set
// first. With a dropout length of 0.01, a fade length of 0.015 is stored as the factor 1.5, and
// one shorter than 0.01 is refused. Changing the dropout length later keeps the factor and so
// moves the fade length with it.
bool NPREdge::SetFadeLength(double length) {
  if (dropoutLength_ == 0.0) return false;
  return SetFadeFactor(length / dropoutLength_);
}

bool NPREdge::SetFadeLengthPixels(int32_t pixels) { return SetFadeLength(pixels / kReferencePixels); }

void NPREdge::SetImages(const std::vector<CDib*>& images) {
  // The old bitmaps are deleted before the new list is taken, so the new list must not contain any
  // of them.
  ClearImages();
  images_ = images;
}

void NPREdge::DetachImages() { images_.clear(); }

void NPREdge::ClearImages() {
  for (CDib* image : images_) delete image;
  images_.clear();
  textureIds_.reset();
  textureCount_ = 0;
  delete preview_;
  preview_ = nullptr;
}

size_t NPREdge::NearestLengthIndex(double length) const {
  size_t best = 0;
  double bestDistance = std::numeric_limits<double>::infinity();
  for (size_t j = 0; j < lengths_.size(); ++j) {
    // Whole pixels: the distance is cut to an integer before comparing.
    const double distance = std::trunc(std::fabs(length - lengths_[j]));
    // A length of 100.9 is 0.9 away from 100 and 0.1 away from 101; both distances are cut to 0,
    // and the strict comparison keeps whichever comes first in the list.
    if (distance < bestDistance) {
      bestDistance = distance;
      best = j;
    }
  }
  return best;
}

CDib* NPREdge::GetPreviewImage() {
  if (preview_ != nullptr) return preview_;
  if (lengths_.empty() || images_.empty() || numProtos_ <= 0) return nullptr;
  const size_t position = static_cast<size_t>(numProtos_) * NearestLengthIndex(256.0);
  CDib* source = GetImage(position);
  if (source == nullptr) return nullptr;
  // The conversion changes a bitmap in place, so it runs on a copy and the stroke itself keeps its
  // alpha form. The copy is reused until ClearImages.
  preview_ = new CDib;
  preview_->CopyFrom(*source);
  preview_->ConvertAlphaToMask();
  return preview_;
}

void NPREdge::CreateTextures(gl::IDrawingHelper& helper) {
  if (textureIds_ != nullptr) return;
  // The count is kept beside the array because images_ can change later, for example through
  // DetachImages, while lookups and the release still need the size of the array.
  textureCount_ = images_.size();
  textureIds_ = std::make_unique<uint32_t[]>(textureCount_);
  for (size_t i = 0; i < textureCount_; ++i) {
    imageutils::ImageRep* pixels = images_[i] != nullptr ? images_[i]->GetImageRep() : nullptr;
    // A position without pixels gets 0, which keeps texture positions equal to bitmap positions;
    // ReleaseTextures skips such entries.
    textureIds_[i] = pixels != nullptr ? static_cast<uint32_t>(helper.CreateTexture(pixels, false, true, true)) : 0;
  }
}

uint32_t NPREdge::GetTextureId(double length, uint32_t index) const {
  // Counts come from the style document: check them before indexing.
  if (textureIds_ == nullptr || numProtos_ <= 0 || lengths_.empty()) return 0;
  // The index wraps around the prototypes: with 3 prototypes, index 7 and length index 2, the
  // position is 7 % 3 + 3 * 2 = 7.
  const size_t position =
      index % static_cast<uint32_t>(numProtos_) + static_cast<size_t>(numProtos_) * NearestLengthIndex(length);
  return position < textureCount_ ? textureIds_[position] : 0;
}

void NPREdge::ReleaseTextures(gl::IDrawingHelper* helper) {
  if (textureIds_ == nullptr) return;
  if (helper == nullptr) helper = gl::GetDrawingHelper();
  if (helper != nullptr)
    for (size_t i = 0; i < textureCount_; ++i)
      if (textureIds_[i] != 0) helper->DeleteTexture(static_cast<int32_t>(textureIds_[i]));
  textureIds_.reset();
  textureCount_ = 0;
}

bool NPREdge::IsWrittenInline(const mirova_ustring& /*filter*/) { return true; }

bool NPREdge::Write(IXMLOutput& output) {
  output.WriteAttribute(u"dropoutLength", dropoutLength_);
  output.WriteAttribute(u"fadeFactor", fadeFactor_);
  output.WriteAttribute(u"width", static_cast<int>(width_));
  output.WriteAttribute(u"useHalo", useHalo_);
  output.WriteAttribute(u"haloLength", static_cast<int>(haloLength_));
  output.WriteAttribute(u"numProtos", static_cast<int>(numProtos_));

  if (output.BeginElement(Qualified(u"lengths"))) {
    for (int32_t length : lengths_) output.WriteElement(Qualified(u"length"), static_cast<int>(length));
    output.EndElement(Qualified(u"lengths"));
  }

  if (output.BeginElement(Qualified(u"images"))) {
    // Lengths outside, prototypes inside: this is the order of positions in images_, and Read
    // appends the bitmaps in document order.
    for (size_t j = 0; j < lengths_.size(); ++j) {
      for (int32_t p = 0; p < numProtos_; ++p) {
        CDib* image = GetImage(static_cast<size_t>(p) + static_cast<size_t>(numProtos_) * j);
        if (image == nullptr) continue;
        // Files hold the stroke as darkness of an opaque grey image.
        image->ConvertAlphaToMask();
        mirova_ustring hint;
        hint.Format(u"Stroke_%d_%d.png", p, lengths_[j]);
        CBaseDibDocumentPersister::WriteImageElement(output, Qualified(u"image"), image, hint);
        // Undoes the conversion above, since the same bitmap goes on serving as the stroke in
        // memory.
        image->ConvertMaskToAlpha();
      }
    }
    output.EndElement(Qualified(u"images"));
  }
  return true;
}

// A missing attribute leaves the present value alone. A refused one does too, but makes the result
// false; reading still goes on to the end, so the elements that were begun are also ended.
bool NPREdge::Read(IXMLInput& input) {
  ClearImages();
  lengths_.clear();
  bool valid = true;

  // The dropout length is read before the fade, because an old fadeLength is divided by the
  // dropout length in force at that moment.
  double dropout = 0.0;
  int legacy = 0;
  if (input.ReadAttribute(u"dropoutLength", dropout)) {
    valid &= SetDropoutLength(dropout);
  } else if (input.ReadAttribute(u"minLength", legacy)) {
    valid &= SetDropoutLengthPixels(legacy);
  }
  double fade = 0.0;
  if (input.ReadAttribute(u"fadeFactor", fade)) {
    valid &= SetFadeFactor(fade);
  } else if (input.ReadAttribute(u"fadeLength", legacy)) {
    valid &= SetFadeLengthPixels(legacy);
  }

  int value = 0;
  const bool hasWidth = input.ReadAttribute(u"width", value);
  if (hasWidth) width_ = value;
  bool halo = useHalo_;
  if (input.ReadAttribute(u"useHalo", halo)) useHalo_ = halo;
  if (input.ReadAttribute(u"haloLength", value)) haloLength_ = value;
  const bool hasProtos = input.ReadAttribute(u"numProtos", value);
  if (hasProtos) {
    // A stroke set without prototypes cannot be drawn or indexed.
    if (value > 0)
      numProtos_ = value;
    else
      valid = false;
  }

  if (input.BeginElement(Qualified(u"lengths"))) {
    if (input.BeginElement(Qualified(u"length"))) {
      do {
        int length = 0;
        if (input.ReadText(length)) lengths_.push_back(length);
      } while (input.NextElement());
      input.EndElement(Qualified(u"length"));
    }
    input.EndElement(Qualified(u"lengths"));
  }

  bool result = valid && hasWidth && hasProtos && !lengths_.empty();

  if (input.BeginElement(Qualified(u"images"))) {
    if (input.BeginElement(Qualified(u"image"))) {
      do {
        CDib* read = CBaseDibDocumentPersister::ReadImageAttributes(input);
        if (read == nullptr) {
          result = false;
          // In a do-while loop this jumps to the NextElement test, so the following bitmaps are
          // still read.
          continue;
        }
        // Every position owns its own bitmap: one that another position or
        // another owner (the model) already holds is copied.
        const bool ours = std::find(images_.begin(), images_.end(), read) != images_.end();
        CDib* image = read;
        if (ours || read->GetRefCount() > 0) {
          image = new CDib;
          image->CopyFrom(*read);
        }
        // A copy of a bitmap already in images_ was taken after that bitmap's conversion, so it
        // must not be converted a second time.
        if (!ours) image->ConvertMaskToAlpha();
        images_.push_back(image);
      } while (input.NextElement());
      input.EndElement(Qualified(u"image"));
    }
    input.EndElement(Qualified(u"images"));
  }
  return result;
}

int32_t NPREdge::GetItemBufferMaxSize() { return itemBuffer.maxSize; }
void NPREdge::SetItemBufferMaxSize(int32_t value) { itemBuffer.maxSize = value; }
int32_t NPREdge::GetItemBufferCheckPad() { return itemBuffer.checkPad; }
void NPREdge::SetItemBufferCheckPad(int32_t value) { itemBuffer.checkPad = value; }
double NPREdge::GetItemBufferReductionTarget() { return itemBuffer.reductionTarget; }
void NPREdge::SetItemBufferReductionTarget(double value) { itemBuffer.reductionTarget = value; }
int32_t NPREdge::GetItemBufferTestInterval() { return itemBuffer.testInterval; }
void NPREdge::SetItemBufferTestInterval(int32_t value) { itemBuffer.testInterval = value; }
int32_t NPREdge::GetItemBufferTestIntervalSlow() { return itemBuffer.testIntervalSlow; }
void NPREdge::SetItemBufferTestIntervalSlow(int32_t value) { itemBuffer.testIntervalSlow = value; }
bool NPREdge::GetPostItemBufferNotification() { return itemBuffer.postNotification; }
void NPREdge::SetPostItemBufferNotification(bool value) { itemBuffer.postNotification = value; }

}  // namespace mirova
