/*
 * Looks up values in a key-and-value data file that is read on demand, and fills the placeholders
 * in its text. The look-ups run EnsureLoaded before they ask DatFileBase, and text then passes
 * through ExpandUrlPlaceholders, which takes the server names from servers_. That array is filled
 * from the same file as soon as a read succeeds.
 */
#include "common/internet/vellomar_dat_file.h"

#include <memory>

#include "common/utils/language_settings.h"
#include "common/utils/support_files.h"

namespace mirova::internet {
namespace {

// Expansion order; each is also the key the file stores the name under.
constexpr const char16_t* kServerKeys[] = {
    u"{KASTRELLY_SERVER}", u"{DASHBOARD_SERVER}",      u"{ZR_SERVER}",  u"{HELPCENTER_SERVER}",
    u"{STATIC_CONTENT_SERVER}", u"{EXTENSIONSTORE_SERVER}", u"{IDP_SERVER}", u"{VERSION}",
    u"{GEO_SERVER}",
};

std::unique_ptr<VellomarDatFile>& Instance() {
  static std::unique_ptr<VellomarDatFile> instance;
  return instance;
}

}  // namespace

// Both loops over servers_ also index kServerKeys, so the key list, this number and kServerCount
// must change together.
static_assert(std::size(kServerKeys) == 9);

VellomarDatFile* VellomarDatFile::GetInstance() {
  auto& instance = Instance();
  if (!instance) instance = std::make_unique<VellomarDatFile>();
  return instance.get();
}

// Pointers from GetInstance are dead after this; the next GetInstance makes a new object that
// reads the file again.
void DestroyVellomarDatFile() { Instance().reset(); }

void VellomarDatFile::EnsureLoaded() {
  if (loaded_) return;
  const mirova_ustring path = utils::FindSupportFile(u"Vellomar.dat", u"Support");
  if (path.empty() || !Read(path)) return;
  loaded_ = true;
  // Read once the file is there, so that a file found only on a later
  // look-up still fills its links; the names themselves are not expanded.
  for (int i = 0; i < kServerCount; ++i) servers_[i] = DatFileBase::GetString(kServerKeys[i], {});
}

mirova_ustring VellomarDatFile::GetString(const mirova_ustring& key, const mirova_ustring& defaultValue) {
  EnsureLoaded();
  return ExpandUrlPlaceholders(DatFileBase::GetString(key, defaultValue));
}

int VellomarDatFile::GetInt(const mirova_ustring& key, int defaultValue) {
  EnsureLoaded();
  return DatFileBase::GetInt(key, defaultValue);
}

double VellomarDatFile::GetDouble(const mirova_ustring& key, double defaultValue) {
  EnsureLoaded();
  return DatFileBase::GetDouble(key, defaultValue);
}

mirova_ustring VellomarDatFile::GetUrl(const mirova_ustring& key) { return GetInstance()->GetString(key, {}); }

mirova_ustring VellomarDatFile::ExpandUrlPlaceholders(const mirova_ustring& text) const {
  if (text.find(u'{') == mirova_ustring::npos) return text;
  mirova_ustring result = text;
  mirova_ustring culture = utils::LanguageSettings::GetInstance().GetLanguage();
  if (culture.empty()) culture = u"en-US";
  result.Replace(u"{CULTURE}", culture);
  // "en-GB" gives "en", while "de-DE" stays "de-DE".
  const bool english = culture == u"en-US" || culture == u"en-GB";
  result.Replace(u"{KRV_CULTURE}", english ? mirova_ustring(u"en") : culture);
  // The order lets a server name contain the placeholder of a later one: a "{VERSION}" inside the
  // {KASTRELLY_SERVER} value is still filled, but a "{CULTURE}" inside it is not.
  for (int i = 0; i < kServerCount; ++i) {
    if (!servers_[i].empty()) result.Replace(kServerKeys[i], servers_[i]);
  }
  result.Replace(u"{PLATFORM}", u"win");
  return result;
}

mirova_ustring ExpandUrlPlaceholders(const mirova_ustring& text) {
  VellomarDatFile& file = *VellomarDatFile::GetInstance();
  // The member function is const and does not load; without this call the server placeholders
  // could stay in the text.
  file.EnsureLoaded();
  return file.ExpandUrlPlaceholders(text);
}

}  // namespace mirova::internet
