// Feeds random and damaged "wmlist" documents to the watermark list reader:
// whatever it keeps is in the watermark arrangement, and every image it
// asks for comes from the fuzzer's store.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "common/serialization/dib.h"
#include "common/serialization/xml/tinyxml_input.h"
#include "common/utils/xml/xml_namespace_uris.h"
#include "model/styles/watermark.h"
#include "model/styles/watermark_list.h"
#include "testsupport/FuzzDriver.h"

namespace {

using mirova::utils::mirova_ustring;

// Image 1 exists; every other id is missing.
class Images : public mirova::IXMLInputBinaryReader {
 public:
  Images() {
    const uint8_t rgba[] = {255, 0, 0, 255, 0, 255, 0, 128};
    // Two pixels in one row at 32 bits each use up the 8 bytes of rgba; the second has 128 as its
    // fourth byte where the first has 255.
    image_->CreateFromPixels(2, 1, 32, 0, rgba);
    // The store takes a hold of its own, because ReadBinary hands out this one image for every
    // request with id 1, in run after run.
    image_->Retain();
  }
  CDib* ReadBinary(uint32_t id, const mirova_ustring&) override { return id == 1 ? image_ : nullptr; }

 private:
  CDib* image_ = new CDib;
};

const std::string& Namespace() {
  static const std::string uri(mirova::xmlns::View(mirova::xmlns::kWatermarkListNamespace));
  return uri;
}

// A null entry is the separator. No separator or one beside watermarks passes, and so does an
// empty list; two separators abort, and so does a list of one entry that is the separator.
void CheckArrangement(const CWatermarkList& list) {
  int separators = 0;
  for (const CWatermark* entry : list.GetEntries()) {
    if (entry == nullptr) {
      ++separators;
    } else if (entry->GetRefCount() == 0) {  // a picture is optional, ownership is not
      std::abort();
    }
  }
  if (separators > 1 || (list.GetCount() == 1 && separators == 1)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Static, so the image outlives each input that was given a pointer to it.
  static Images images;
  // The copy supplies the terminating zero that the raw input lacks.
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::unique_ptr<mirova::tinyxml_input> input(mirova::CreateXmlInputFromText(text.c_str()));
  input->SetBinaryReader(&images);
  // The element is asked for by namespace URI, colon and local name, so the prefix a document
  // chooses does not matter.
  const mirova_ustring root = mirova_ustring(Namespace()) + u":wmlist";
  if (!input->BeginElement(root)) return 0;
  auto* list = new CWatermarkList;
  list->AddRef();
  list->Read(*input);
  input->EndElement(root);
  // The arrangement is checked as read, before the renaming below touches the entries.
  CheckArrangement(*list);
  list->MakeNamesUnique();
  if (!list->HasUniqueNames()) std::abort();
  list->Release();
  return 0;
}

std::vector<std::string> MirovaFuzzSeeds() {
  const std::string ns = Namespace();
  // The text starts inside an open start tag, right after the name attribute, so one string serves
  // several names. Its image id is 1, the one the store can supply.
  const std::string image =
      " info_found=\"1\" info_filename=\"a/logo.png\" info_time=\"-7\" position=\"2\" tiled=\"1\" stretched=\"1\""
      " maintainAR=\"1\" background=\"1\" intensForAlpha=\"0\" alphaScale=\"0.5\" scale=\"0.25\">"
      "<w:images><w:image id=\"1\" path=\"logo_1.png\"/></w:images></w:screenimage>";
  return {
      "<w:wmlist xmlns:w=\"" + ns + "\" count=\"4\"><w:screenimages><w:screenimage name=\"Logo\"" + image +
          "<w:screenimage name=\"&lt;MODEL SPACE&gt;\"/><w:screenimage name=\"logo\"" + image +
          "<w:screenimage name=\"x\" info_found=\"1\"/></w:screenimages></w:wmlist>",
      "<w:wmlist xmlns:w=\"" + ns + "\" count=\"1\"><w:screenimages>"
          "<w:screenimage name=\"&lt;MODEL SPACE&gt;\"/></w:screenimages></w:wmlist>",
  };
}
