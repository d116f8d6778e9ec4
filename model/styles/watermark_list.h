// The ordered watermarks (images drawn behind or over the model) of a style,
// and their "wmlist" XML form.
#pragma once

#include "common/serialization/xml/xml_class_info.h"
#include "common/serialization/xml/xml_serializable_object.h"
#include "common/utils/ustring.h"
#include "model/styles/watermark_manager.h"

class CWatermark;

// The name of the separator's element in a written list.
inline constexpr const char16_t* kWatermarkModelSpaceName = u"<MODEL SPACE>";

// The entries keep the manager's arrangement; every watermark in them holds
// one reference.
class CWatermarkList : public mirova::XMLSerializableObjectBase {
 public:
  CWatermarkList() = default;
  CWatermarkList(const CWatermarkList& other);
  explicit CWatermarkList(const WatermarkEntries& entries);
  CWatermarkList& operator=(const CWatermarkList&) = delete;
  ~CWatermarkList() override;

  MIROVA_DECLARE_XML_CLASS()
  // The registration's factory: an empty list.
  static mirova::IXMLSerializableObject* Create(const mirova::XmlClassInfo& info);
  bool Write(mirova::IXMLOutput& output) override;
  // False when "count" is missing or negative or differs from what was read;
  // what was read is kept either way.
  bool Read(mirova::IXMLInput& input) override;

  int GetCount() const { return static_cast<int>(entries_.size()); }
  CWatermark* GetAt(int index) const;
  const WatermarkEntries& GetEntries() const { return entries_; }
  bool Contains(const CWatermark* watermark) const;
  bool IsEqual(const CWatermarkList& other) const;

  // Refuses a watermark equal to one already held; a name clash renames the
  // new one through the active model's manager.
  void Add(CWatermark* watermark, bool background);
  void AddAll(const CWatermarkList* other);
  bool Remove(CWatermark* watermark);
  void Replace(CWatermark* oldWatermark, CWatermark* newWatermark);
  void Clear();
  bool HasUniqueNames() const;
  void MakeNamesUnique();

  // The separator when the element is the model's place; null when the
  // element yields nothing. A watermark comes back with no reference taken.
  static CWatermark* ReadWatermark(mirova::IXMLInput& input, bool& isSeparator);

 private:
  void WriteWatermark(mirova::IXMLOutput& output, CWatermark* watermark);

  WatermarkEntries entries_;
};

bool IsWatermarkNameUnique(const mirova::utils::mirova_ustring& name, const CWatermarkList& list,
                           const CWatermark* ignore = nullptr);
mirova::utils::mirova_ustring MakeUniqueWatermarkName(const mirova::utils::mirova_ustring& name,
                                                      const CWatermarkList& list);
