/*
 * Gathers the values that describe this installation and its graphics driver, joins them into a
 * query string and sends it as one request. Send looks up the server address, BuildUrl has the
 * query built, and that step refills the process-wide map before reading it back in the fixed key
 * order. Extra parameters live in the singleton instead, so a refill leaves them alone, and they
 * are appended last. The graphics texts enter the map already encoded, while the other values are
 * encoded as the query is joined.
 */
#include "common/analytics/usage_ping.h"

#include <memory>

#include "common/gl/gl_context.h"
#include "common/internet/url_parts.h"
#include "common/internet/vellomar_dat_file.h"
#include "common/login/login_manager.h"
#include "common/prefs/nrp_counter.h"
#include "common/prefs/preferences.h"
#include "common/serialization/version_info.h"
#include "common/utils/gl/drawing_helper.h"
#include "common/utils/guid.h"
#include "common/utils/language_settings.h"
#include "common/utils/system_info.h"

namespace mirova::analytics {
namespace {

constexpr const char16_t* kUnknown = u"unknown";
constexpr size_t kMaxGlTextLength = 100;

// In bit order.
constexpr const char16_t* kGlExtensionNames[] = {
    u"GL_ARB_framebuffer_object",      u"GL_EXT_framebuffer_object",   u"GL_EXT_framebuffer_blit",
    u"GL_EXT_framebuffer_multisample", u"GL_EXT_packed_depth_stencil", u"GL_EXT_bgra",
    u"GL_ARB_shadow",
};

// Stored already encoded.
bool IsEncodedParameter(const mirova_ustring& key) { return key == u"glvr" || key == u"glvn" || key == u"glr"; }

// Looked up afresh on each call, because the helper or its context may not exist yet. The result
// points into the context's own record, so use it at once and don't keep it.
const gl::GLDriverInfo* CurrentDriverInfo() {
  gl::IDrawingHelper* helper = gl::GetDrawingHelper();
  if (helper == nullptr) return nullptr;
  gl::IGLContext* context = helper->GetGLContext();
  return context == nullptr ? nullptr : &context->GetDriverInfo();
}

// The cut comes before the encoding, so it can't split an escape sequence, and the result may be
// longer than 100 units. A text of 120 units whose 100th is a high surrogate keeps 99.
mirova_ustring CutAndEncode(const mirova_ustring& text) {
  mirova_ustring cut = text.substr(0, kMaxGlTextLength);
  // Half a surrogate pair would make the whole text unencodable.
  if (cut.size() < text.size() && !cut.empty() && cut.back() >= 0xD800 && cut.back() <= 0xDBFF) cut.pop_back();
  return internet::UrlEncode(cut);
}

mirova_ustring GlText(mirova_ustring gl::GLDriverInfo::*field) {
  const gl::GLDriverInfo* info = CurrentDriverInfo();
  return info == nullptr ? mirova_ustring(kUnknown) : CutAndEncode(info->*field);
}

std::unique_ptr<CActivationPing>& Instance() {
  static std::unique_ptr<CActivationPing> instance;
  return instance;
}

}  // namespace

// Returns a reference into the map, which is good only until that entry is erased or the map is
// cleared.
const mirova_ustring& WStringMap::FindOrEmpty(const mirova_ustring& key) const {
  static const mirova_ustring empty;
  const auto found = find(key);
  return found == end() ? empty : found->second;
}

WStringMap& GetUsagePingParameterMap() {
  static WStringMap* map = new WStringMap;  // outlives every static that reads it at exit
  return *map;
}

// A key listed here but not set by FillParameters adds only a separator to the query, and one
// filled but not listed is never sent.
const std::vector<mirova_ustring>& GetUsagePingQueryKeys() {
  static const std::vector<mirova_ustring> keys = {u"cid", u"cv",   u"ctyp", u"zr_bits", u"os_bits",
                                                   u"zrhl", u"hl",  u"os",   u"osv",     u"glvr",
                                                   u"glvn", u"glr", u"gldx", u"nrp",     u"tid"};
  return keys;
}

// The new id is stored before it is returned, so later calls read the same one back.
mirova_ustring GetClientId() {
  prefs::IPreferences& preferences = prefs::Get();
  mirova_ustring id = preferences.GetString(u"Application", u"CID", u"");
  if (id.empty()) {
    utils::Guid guid;
    guid.Create();
    id = guid.ToString();
    preferences.SetString(u"Application", u"CID", id);
  }
  return id;
}

mirova_ustring GetClientVersion() { return u"p" + CVersionInfo().ToString(); }
mirova_ustring GetClientType() { return u"sv"; }
mirova_ustring GetProgramBits() { return u"64"; }
mirova_ustring GetOsBits() { return utils::Is64Bit() ? u"64" : u"32"; }

mirova_ustring GetUserLanguage() {
  const mirova_ustring& tag = utils::LanguageSettings::GetInstance().GetUserLanguage();
  return tag.empty() ? mirova_ustring(u"en-US") : tag;
}

mirova_ustring GetProgramLanguage() { return utils::LanguageSettings::GetInstance().GetLanguage(); }

mirova_ustring GetNrp() { return mirova_ustring(std::to_string(prefs::GetNrpCounter())); }
mirova_ustring GetOsName() { return u"win"; }
mirova_ustring GetOsVersion() { return utils::GetWindowsVersionNumber(); }
mirova_ustring GetGlVersion() { return GlText(&gl::GLDriverInfo::version); }
mirova_ustring GetGlVendor() { return GlText(&gl::GLDriverInfo::vendor); }
mirova_ustring GetGlRenderer() { return GlText(&gl::GLDriverInfo::renderer); }

mirova_ustring GetGlExtensionBits() {
  const gl::GLDriverInfo* info = CurrentDriverInfo();
  if (info == nullptr) return kUnknown;
  uint32_t bits = 0;
  uint32_t mask = 1;
  for (const char16_t* name : kGlExtensionNames) {
    if (info->extensions.count(name) != 0) bits |= mask;
    // The mask moves on for missing extensions too, so a bit depends only on the name's place in
    // the table. Reordering the names would change the meaning of the bits. With only
    // GL_ARB_framebuffer_object (bit 0) and GL_EXT_bgra (bit 5) present, bits is 0x21 and the text
    // "0001-00000021".
    mask <<= 1;
  }
  mirova_ustring text;
  text.Format(u"%04x-%08x", 1, bits);
  return text;
}

void CActivationPing::FillParameters() {
  WStringMap& map = GetUsagePingParameterMap();
  map.clear();
  map[u"cid"] = GetClientId();
  map[u"cv"] = GetClientVersion();
  map[u"ctyp"] = GetClientType();
  map[u"zr_bits"] = GetProgramBits();
  map[u"os_bits"] = GetOsBits();
  map[u"zrhl"] = GetUserLanguage();
  map[u"hl"] = GetProgramLanguage();
  map[u"nrp"] = GetNrp();
  map[u"os"] = GetOsName();
  map[u"osv"] = GetOsVersion();
  map[u"glvr"] = GetGlVersion();
  map[u"glvn"] = GetGlVendor();
  map[u"glr"] = GetGlRenderer();
  map[u"tid"] = login::GetOrCreateLoginManager()->GetUid();
  map[u"gldx"] = GetGlExtensionBits();
}

// The refill goes to the process-wide map, so `map` holds fresh values only when it is that same
// map, as BuildUrl passes it.
mirova_ustring BuildUsagePingQuery(WStringMap& map, const std::vector<mirova_ustring>& keys) {
  CActivationPing::FillParameters();
  mirova_ustring query;
  bool first = true;
  for (const mirova_ustring& key : keys) {
    // Written before the value is tested, so an empty value still leaves its "&": with cv empty
    // the query runs "cid=1&&ctyp=sv".
    if (!first) query += u"&";
    first = false;
    const mirova_ustring& value = map.FindOrEmpty(key);
    if (value.empty()) continue;
    // Every value is encoded: a user id holding "&", "=" or "#" must not
    // end its pair or add pairs of its own.
    query += key + u"=" + (IsEncodedParameter(key) ? value : internet::UrlEncode(value));
  }
  return query;
}

CActivationPing::~CActivationPing() = default;

CActivationPing* CActivationPing::GetInstance() {
  auto& instance = Instance();
  if (!instance) instance.reset(new CActivationPing);
  return instance.get();
}

void CActivationPing::ReleaseInstance() { Instance().reset(); }

void CActivationPing::ClearParameters() { extraParameters_.clear(); }

// The value comes first and the key second; swapped arguments would still compile. Setting a key
// again replaces its value.
void CActivationPing::SetParameter(const mirova_ustring& value, const mirova_ustring& key) {
  extraParameters_[key] = value;
}

// An absent key and one stored with an empty value give the same answer.
mirova_ustring CActivationPing::GetParameter(const mirova_ustring& key) const {
  const auto found = extraParameters_.find(key);
  return found == extraParameters_.end() ? mirova_ustring() : found->second;
}

void CActivationPing::RemoveParameter(const mirova_ustring& key) { extraParameters_.erase(key); }

mirova_ustring CActivationPing::BuildUrl(const mirova_ustring& base, bool importExport) {
  mirova_ustring url = base + (importExport ? u"/?importexport=1&" : u"/?");
  url += BuildUsagePingQuery(GetUsagePingParameterMap(), GetUsagePingQueryKeys());
  // Nothing is matched against the fixed keys: an extra parameter named "cid" would appear as a
  // second pair and not replace the first. Empty values are kept here, as "key=".
  for (const auto& [key, value] : extraParameters_) {
    url += u"&" + internet::UrlEncode(key) + u"=" + internet::UrlEncode(value);
  }
  return url;
}

void CActivationPing::Send(bool importExport) {
  const mirova_ustring base = internet::VellomarDatFile::GetUrl(u"DASHBOARD_PING");
  // Nothing leaves the machine unless the data file names a server.
  if (base.empty()) return;
  // Building the address fills the parameters, which may store a new client id and create the
  // login manager; the return above avoids both when there is no server.
  request_.PrepareRequest(BuildUrl(base, importExport));
  request_.SendAsync();
}

}  // namespace mirova::analytics
