// The stroke settings of styles that draw edges as hand-drawn strokes, and
// the class-wide settings of the item buffer that draws them.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "common/serialization/xml/xml_class_info.h"
#include "common/serialization/xml/xml_serializable_object.h"

class CDib;

namespace mirova {

namespace gl {
class IDrawingHelper;
}

class NPREdge : public XMLSerializableObjectBase {
 public:
  NPREdge() = default;
  NPREdge(const NPREdge& other);
  NPREdge& operator=(const NPREdge&) = delete;
  ~NPREdge() override;

  // Widths and images are not compared; the two doubles within 0.001.
  bool operator==(const NPREdge& other) const;
  bool operator!=(const NPREdge& other) const { return !(*this == other); }

  int32_t GetWidth() const { return width_; }
  void SetWidth(int32_t width) { width_ = width; }
  const std::vector<int32_t>& GetLengths() const { return lengths_; }
  void SetLengths(const std::vector<int32_t>& lengths) { lengths_ = lengths; }
  int32_t GetNumProtos() const { return numProtos_; }
  void SetNumProtos(int32_t count) { numProtos_ = count; }
  bool GetUseHalo() const { return useHalo_; }
  void SetUseHalo(bool use) { useHalo_ = use; }
  int32_t GetHaloLength() const { return haloLength_; }
  void SetHaloLength(int32_t length) { haloLength_ = length; }
  double GetDropoutLength() const { return dropoutLength_; }
  double GetFadeFactor() const { return fadeFactor_; }

  // Each stores the value only inside its range and says whether it did.
  bool SetDropoutLength(double value);  // 0 to 1
  bool SetDropoutLengthPixels(int32_t pixels);
  bool SetFadeFactor(double value);  // at least 1
  bool SetFadeLength(double length);
  bool SetFadeLengthPixels(int32_t pixels);

  // The object takes the bitmaps over. Prototype p of length index j is at
  // p + numProtos * j; in memory a stroke is white with the stroke in alpha.
  void SetImages(const std::vector<CDib*>& images);
  const std::vector<CDib*>& GetImages() const { return images_; }
  CDib* GetImage(size_t index) const { return index < images_.size() ? images_[index] : nullptr; }
  // Forgets the bitmaps without deleting them.
  void DetachImages();
  // Deletes the bitmaps, the preview and the texture-name array (not the
  // textures themselves: release them first).
  void ClearImages();

  // Prototype 0 of the length nearest 256, as an opaque grey image.
  CDib* GetPreviewImage();

  void CreateTextures(gl::IDrawingHelper& helper);
  // The texture of prototype (index mod numProtos) of the nearest length;
  // 0 before CreateTextures or when there is no such bitmap.
  uint32_t GetTextureId(double length, uint32_t index) const;
  // Through `helper`, or the current helper when null.
  void ReleaseTextures(gl::IDrawingHelper* helper);
  bool HasTextures() const { return textureIds_ != nullptr; }

  MIROVA_DECLARE_XML_CLASS()
  bool Write(IXMLOutput& output) override;
  // False when "width" or "numProtos" is missing, a value is out of its
  // range, no length is read, or a stroke bitmap cannot be read.
  bool Read(IXMLInput& input) override;
  bool IsWrittenInline(const utils::mirova_ustring& filter) override;

  static int32_t GetItemBufferMaxSize();
  static void SetItemBufferMaxSize(int32_t value);
  static int32_t GetItemBufferCheckPad();
  static void SetItemBufferCheckPad(int32_t value);
  static double GetItemBufferReductionTarget();
  static void SetItemBufferReductionTarget(double value);
  static int32_t GetItemBufferTestInterval();
  static void SetItemBufferTestInterval(int32_t value);
  static int32_t GetItemBufferTestIntervalSlow();
  static void SetItemBufferTestIntervalSlow(int32_t value);
  static bool GetPostItemBufferNotification();
  static void SetPostItemBufferNotification(bool value);

 private:
  // The index of the length nearest `length`; ties keep the first.
  size_t NearestLengthIndex(double length) const;

  int32_t width_ = 16;
  std::vector<int32_t> lengths_;
  int32_t numProtos_ = 0;
  std::vector<CDib*> images_;
  CDib* preview_ = nullptr;
  bool useHalo_ = true;
  int32_t haloLength_ = 6;
  double dropoutLength_ = 0.01;
  double fadeFactor_ = 1.5;
  std::unique_ptr<uint32_t[]> textureIds_;
  size_t textureCount_ = 0;
};

IXMLSerializableObject* CreateNPREdge(const XmlClassInfo& info);

}  // namespace mirova
