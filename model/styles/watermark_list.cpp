/*
 * Keeps an ordered set of reference-counted watermark pointers and moves it to and from XML.
 * Entries come in through Add, which settles duplicates, name clashes and the section, or through
 * Read, which rebuilds the stored order element by element. Both take one reference for a
 * watermark they store, and Remove, Replace and Clear give it back. A null entry divides
 * background from foreground, so code that walks the entries has to test for it before
 * dereferencing. The name checks run on the same helpers the manager uses.
 */
#include "model/styles/watermark_list.h"

#include <algorithm>
#include <string>

#include "common/serialization/dib.h"
#include "common/serialization/xml/dib_document_persister.h"
#include "common/serialization/xml/xml_class_info.h"
#include "common/utils/path_utils.h"
#include "common/utils/xml/xml_namespace_uris.h"
#include "model/core/undo_recording.h"
#include "model/styles/watermark.h"

using mirova::utils::mirova_ustring;

MIROVA_IMPLEMENT_XML_CLASS(CWatermarkList, WatermarkList, "wmlist", mirova::xmlns::kWatermarkListNamespace.data())

mirova::IXMLSerializableObject* CWatermarkList::Create(const mirova::XmlClassInfo& info) {
  return CreateWatermarkList(info);
}

namespace {

// Built once on first use; later calls hand out the same string, so the reference stays valid
// between calls.
const std::string& Namespace() {
  static const std::string uri(mirova::xmlns::View(mirova::xmlns::kWatermarkListNamespace));
  return uri;
}

// Joins the namespace URI and the local name with a colon, the form in which element names are
// passed to the XML input and output here.
mirova_ustring Qualified(const char16_t* local) { return mirova_ustring(Namespace()) + u":" + local; }

// Images without a source file name still need a file in the package.
constexpr const char16_t* kUnnamedImageBase = u"watermark";

}  // namespace

// A copy shares the watermark objects and takes its own reference to each; the watermarks
// themselves are not duplicated.
CWatermarkList::CWatermarkList(const CWatermarkList& other) : CWatermarkList(other.entries_) {}

CWatermarkList::CWatermarkList(const WatermarkEntries& entries) : entries_(entries) {
  for (CWatermark* entry : entries_)
    if (entry != nullptr) entry->Retain();
}

CWatermarkList::~CWatermarkList() { Clear(); }

// Null stands both for an index out of range and for the separator, so a caller that must tell
// them apart checks the index against GetCount first.
CWatermark* CWatermarkList::GetAt(int index) const {
  return index >= 0 && index < GetCount() ? entries_[static_cast<size_t>(index)] : nullptr;
}

// Compares pointers, not contents. Passing null asks whether the list has a separator, which Read
// relies on.
bool CWatermarkList::Contains(const CWatermark* watermark) const {
  return std::find(entries_.begin(), entries_.end(), watermark) != entries_.end();
}

// Order matters: entries are compared index by index, and a separator matches only a separator.
// {A, null} and {null, A} differ at index 0 although they hold the same watermark.
bool CWatermarkList::IsEqual(const CWatermarkList& other) const {
  if (entries_.size() != other.entries_.size()) return false;
  for (size_t i = 0; i < entries_.size(); ++i) {
    const CWatermark* mine = entries_[i];
    const CWatermark* theirs = other.entries_[i];
    if ((mine == nullptr) != (theirs == nullptr)) return false;
    if (mine != nullptr && !mine->IsEqual(*theirs)) return false;
  }
  return true;
}

void CWatermarkList::Add(CWatermark* watermark, bool background) {
  if (watermark == nullptr) return;
  for (CWatermark* entry : entries_) {
    if (entry == nullptr) continue;
    if (entry->IsEqual(*watermark)) return;
    // A clash renames the incoming watermark, never the held one, and the caller's object is
    // changed. The loop then goes on, so the later entries are compared with the new name.
    if (entry->GetName().CompareNoCase(watermark->GetName()) == 0) {
      // Keeps the rename out of undo recording; it lasts to the end of this block.
      UndoRecordingSuspender suspend;
      // Without an active model the list itself is the only scope to be unique in.
      const CWatermarkManager* manager = GetActiveWatermarkManager();
      watermark->SetName(manager != nullptr ? manager->MakeUniqueName(watermark->GetName())
                                            : MakeUniqueWatermarkName(watermark->GetName(), *this));
    }
  }
  if (background) {
    if (entries_.empty()) {
      entries_ = {watermark, nullptr};
    } else {
      // Inserting at the separator puts the newcomer last in the background section: {A, null, B}
      // with C added becomes {A, C, null, B}.
      entries_.insert(std::find(entries_.begin(), entries_.end(), nullptr), watermark);
    }
  } else {
    // The first foreground watermark needs the separator in front of it, otherwise it would count
    // as background.
    if (entries_.empty()) entries_.push_back(nullptr);
    entries_.push_back(watermark);
  }
  // Reached only once the watermark is stored; the early returns above leave its reference count
  // alone.
  watermark->Retain();
}

void CWatermarkList::AddAll(const CWatermarkList* other) {
  // Adding a list to itself would grow the vector while it is being walked.
  if (other == nullptr || other == this) return;
  bool background = true;
  for (CWatermark* entry : other->entries_) {
    // The other list's separator is not copied but only switches the section; Add puts in one of
    // its own when this list is empty.
    if (entry == nullptr) {
      background = false;
      continue;
    }
    Add(entry, background);
  }
}

bool CWatermarkList::Remove(CWatermark* watermark) {
  // Without this test a null argument would find the separator and erase it.
  if (watermark == nullptr) return false;
  auto found = std::find(entries_.begin(), entries_.end(), watermark);
  if (found == entries_.end()) return false;
  entries_.erase(found);
  watermark->Release();
  return true;
}

// The new watermark takes over the old one's index, and with it the section. Nothing happens when
// the old one is not held or both are the same.
void CWatermarkList::Replace(CWatermark* oldWatermark, CWatermark* newWatermark) {
  auto found = std::find(entries_.begin(), entries_.end(), oldWatermark);
  if (found == entries_.end() || oldWatermark == newWatermark) return;
  *found = newWatermark;
  if (newWatermark != nullptr) newWatermark->Retain();
  if (oldWatermark != nullptr) oldWatermark->Release();
}

void CWatermarkList::Clear() {
  // The entries are moved out first, so the list is already empty while the references are being
  // released.
  WatermarkEntries old;
  old.swap(entries_);
  for (CWatermark* entry : old)
    if (entry != nullptr) entry->Release();
}

bool CWatermarkList::HasUniqueNames() const {
  return std::all_of(entries_.begin(), entries_.end(), [&](const CWatermark* entry) {
    // The entry is passed as the one to ignore, since it would otherwise clash with itself.
    return entry == nullptr || IsWatermarkNameUnique(entry->GetName(), *this, entry);
  });
}

// Works front to back on the live list, so an earlier rename can settle a later clash: of two
// entries named "Logo" the first becomes "Logo1" and the second keeps its name.
void CWatermarkList::MakeNamesUnique() {
  for (CWatermark* entry : entries_)
    if (entry != nullptr && !IsWatermarkNameUnique(entry->GetName(), *this, entry))
      entry->SetName(MakeUniqueWatermarkName(entry->GetName(), *this));
}

bool IsWatermarkNameUnique(const mirova_ustring& name, const CWatermarkList& list, const CWatermark* ignore) {
  return IsNameUniqueAmong(name, list.GetEntries(), ignore);
}

mirova_ustring MakeUniqueWatermarkName(const mirova_ustring& name, const CWatermarkList& list) {
  return MakeUniqueNameAmong(name, list.GetEntries());
}

// --- XML ----------------------------------------------------------------------------

bool CWatermarkList::Write(mirova::IXMLOutput& output) {
  // The count includes the separator: {A, null, B} is written as 3. Read compares it with the
  // entries it ends up with.
  output.WriteAttribute(u"count", static_cast<int>(entries_.size()));
  if (entries_.empty()) return true;
  const mirova_ustring images = Qualified(u"screenimages");
  const mirova_ustring image = Qualified(u"screenimage");
  if (output.BeginElement(images)) {
    for (CWatermark* entry : entries_) {
      if (!output.BeginElement(image)) continue;
      if (entry == nullptr) {
        // The separator is an element with a name and nothing else; its place among the others is
        // what carries the section of each watermark.
        output.WriteAttribute(u"name", kWatermarkModelSpaceName);
      } else {
        WriteWatermark(output, entry);
      }
      output.EndElement(image);
    }
  }
  output.EndElement(images);
  return true;
}

void CWatermarkList::WriteWatermark(mirova::IXMLOutput& output, CWatermark* watermark) {
  output.WriteAttribute(u"name", watermark->GetName());
  output.WriteAttribute(u"info_found", static_cast<int>(watermark->IsFileFound()));
  output.WriteAttribute(u"info_filename", watermark->GetFileName());
  // Cut to a signed 32-bit value first, so the number written does not depend on the width of
  // long. ReadWatermark narrows it the same way.
  output.WriteAttribute(u"info_time", static_cast<long>(static_cast<int32_t>(watermark->GetFileModifiedTime())));
  output.WriteAttribute(u"position", static_cast<int>(watermark->GetPosition()));
  output.WriteAttribute(u"tiled", static_cast<int>(watermark->IsTiled()));
  output.WriteAttribute(u"stretched", static_cast<int>(watermark->IsStretched()));
  output.WriteAttribute(u"maintainAR", static_cast<int>(watermark->GetMaintainAspect()));
  output.WriteAttribute(u"background", static_cast<int>(watermark->IsForBackground()));
  output.WriteAttribute(u"intensForAlpha", static_cast<int>(watermark->GetIntensityForAlpha()));
  output.WriteAttribute(u"alphaScale", watermark->GetAlphaScale());
  output.WriteAttribute(u"scale", watermark->GetScale());

  // The package numbers every stored image, so two sources with the same
  // file name keep apart; the name is only the stored file's hint.
  CDib* dib = watermark->GetImage();
  mirova_ustring name = mirova::utils::GetFileName(watermark->GetFileName(), true);
  // Tests the name without its extension; an empty one is replaced by the fixed base name.
  if (mirova::utils::GetFileName(name, false).empty()) name = kUnnamedImageBase;
  // When the image cannot be saved in the format of its extension, the extension is replaced:
  // "logo.xyz" becomes "logo.png". Without an image the name is left as it is.
  if (dib != nullptr && !dib->CanSaveAs(mirova::utils::GetExtension(name)))
    name = mirova::utils::AppendExtension(mirova::utils::GetFileName(name, false), u"png");
  mirova::CBaseDibDocumentPersister::WriteImages(output, Namespace(), dib, name);
}

CWatermark* CWatermarkList::ReadWatermark(mirova::IXMLInput& input, bool& isSeparator) {
  isSeparator = false;
  mirova_ustring name;
  // The name is read first because a separator carries no other attribute and would fail the
  // checks below.
  if (!input.ReadAttribute(u"name", name)) return nullptr;
  if (name == mirova_ustring(kWatermarkModelSpaceName)) {
    isSeparator = true;
    return nullptr;
  }
  int found = 0, position = 0, tiled = 0, stretched = 0, maintain = 0, background = 0, intensity = 0;
  long time = 0;
  double alphaScale = 0, scale = 0;
  mirova_ustring fileName;
  // Every attribute is required: a single missing one yields null, and the zeros set above are
  // never used in its place.
  if (!input.ReadAttribute(u"info_found", found) || !input.ReadAttribute(u"info_filename", fileName) ||
      !input.ReadAttribute(u"info_time", time) || !input.ReadAttribute(u"position", position) ||
      !input.ReadAttribute(u"tiled", tiled) || !input.ReadAttribute(u"stretched", stretched) ||
      !input.ReadAttribute(u"maintainAR", maintain) || !input.ReadAttribute(u"background", background) ||
      !input.ReadAttribute(u"intensForAlpha", intensity) || !input.ReadAttribute(u"alphaScale", alphaScale) ||
      !input.ReadAttribute(u"scale", scale))
    return nullptr;

  UndoRecordingSuspender suspend;
  // A watermark without a picture is written with an empty images element
  // and reads back without one; a picture named but not read fails the list.
  const mirova_ustring imagesName = mirova_ustring(Namespace()) + u":images";
  const mirova_ustring imageName = mirova_ustring(Namespace()) + u":image";
  if (!input.BeginElement(imagesName)) return nullptr;
  CDib* dib = nullptr;
  bool unreadable = false;
  if (input.BeginElement(imageName)) {
    dib = mirova::CBaseDibDocumentPersister::ReadImageAttributes(input);
    unreadable = dib == nullptr;
    input.EndElement(imageName);
  }
  input.EndElement(imagesName);
  // Tested only after both elements are closed, so that the caller can step on to the next
  // element.
  if (unreadable) return nullptr;
  auto* watermark = new CWatermark;
  watermark->SetName(name);
  watermark->SetImage(dib);
  watermark->SetFileName(fileName);
  watermark->SetFileInfo(fileName, found != 0, static_cast<int64_t>(static_cast<int32_t>(time)));
  watermark->SetPosition(position);
  watermark->SetTiled(tiled != 0);
  watermark->SetStretched(stretched != 0);
  watermark->SetMaintainAspect(maintain != 0);
  watermark->SetForBackground(background != 0);
  watermark->SetIntensityForAlpha(intensity != 0);
  watermark->SetScale(scale);
  watermark->SetAlphaScale(alphaScale);
  return watermark;
}

// Appends to the entries already held and compares the total with "count", so the list should be
// empty beforehand. An element that yields nothing is skipped and shows up as a difference in that
// comparison.
bool CWatermarkList::Read(mirova::IXMLInput& input) {
  int count = 0;
  if (!input.ReadAttribute(u"count", count) || count < 0) return false;
  const mirova_ustring images = Qualified(u"screenimages");
  const mirova_ustring image = Qualified(u"screenimage");
  if (input.BeginElement(images)) {
    if (input.BeginElement(image)) {
      // BeginElement already stands on the first element, so the body runs before NextElement
      // moves on.
      do {
        bool isSeparator = false;
        CWatermark* watermark = ReadWatermark(input, isSeparator);
        if (watermark != nullptr) {
          watermark->Retain();
          // The watermark is not in the list yet, so no entry has to be ignored. Here the later of
          // two equal names is changed, unlike in MakeNamesUnique.
          if (!IsWatermarkNameUnique(watermark->GetName(), *this))
            watermark->SetName(MakeUniqueWatermarkName(watermark->GetName(), *this));
          entries_.push_back(watermark);
        } else if (isSeparator && !Contains(nullptr)) {
          // A second separator would break the arrangement: it is dropped.
          entries_.push_back(nullptr);
        }
      } while (input.NextElement());
      input.EndElement(image);
    }
    input.EndElement(images);
  }
  // A separator alone divides nothing; the arrangement for no watermarks is an empty list.
  if (entries_.size() == 1 && entries_.front() == nullptr) {
    entries_.clear();
    return true;
  }
  // With a stored count of 4 for {A, null, null, B}, the second separator is dropped, three
  // entries remain and the result is false.
  return static_cast<size_t>(count) == entries_.size();
}
