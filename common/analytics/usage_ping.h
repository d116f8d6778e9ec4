// The usage ping: the process-wide parameters that describe this installation,
// and the one GET per run that sends them to the usage dashboard.
#pragma once

#include <map>
#include <vector>

#include "common/internet/activation_ping.h"
#include "common/utils/ustring.h"

namespace mirova::analytics {

using utils::mirova_ustring;

struct OrdinalLess {
  bool operator()(const mirova_ustring& a, const mirova_ustring& b) const { return a.Compare(b) < 0; }
};

// Key to value, ordered by key.
class WStringMap : public std::map<mirova_ustring, mirova_ustring, OrdinalLess> {
 public:
  // The value, or a shared empty text when the key is absent.
  const mirova_ustring& FindOrEmpty(const mirova_ustring& key) const;
};

// The process-wide parameters, created empty on first use and kept until
// exit. User-interface thread only: nothing guards it.
WStringMap& GetUsagePingParameterMap();

// The order in which the ping sends the parameters.
const std::vector<mirova_ustring>& GetUsagePingQueryKeys();

// Each parameter's value as a fill computes it.
mirova_ustring GetClientId();  // creates and stores a missing id
mirova_ustring GetClientVersion();
mirova_ustring GetClientType();
mirova_ustring GetProgramBits();
mirova_ustring GetOsBits();
mirova_ustring GetUserLanguage();
mirova_ustring GetProgramLanguage();
mirova_ustring GetNrp();
mirova_ustring GetOsName();
mirova_ustring GetOsVersion();
// The current GL context's texts, cut to 100 units and query-encoded;
// "unknown" without a drawing helper or without its context.
mirova_ustring GetGlVersion();
mirova_ustring GetGlVendor();
mirova_ustring GetGlRenderer();
// "0001-" and eight hexadecimal digits, one bit per framebuffer, packing,
// colour-order and shadow extension the driver offers; "unknown" without GL.
mirova_ustring GetGlExtensionBits();

// Refills `map`, then joins "key=value" for the keys in order with "&"; a key
// whose value is empty leaves only its separator. Values are query-encoded
// (the GL texts, stored encoded, are not encoded twice).
mirova_ustring BuildUsagePingQuery(WStringMap& map, const std::vector<mirova_ustring>& keys);

class CActivationPing {
 public:
  virtual ~CActivationPing();

  // Rebuilds the process-wide parameters from scratch. Creates the login
  // manager when there is none, for the signed-in user's id.
  static void FillParameters();

  // Created on first use; ReleaseInstance ends it, leaving a request in
  // flight to finish unseen.
  static CActivationPing* GetInstance();
  static void ReleaseInstance();

  void ClearParameters();
  void SetParameter(const mirova_ustring& value, const mirova_ustring& key);
  mirova_ustring GetParameter(const mirova_ustring& key) const;
  void RemoveParameter(const mirova_ustring& key);

  // The address: `base` + "/?" (+ "importexport=1&"), the parameters in
  // their order, then "&key=value" for each extra parameter in key order.
  mirova_ustring BuildUrl(const mirova_ustring& base, bool importExport);
  // Sends BuildUrl of the product data file's "DASHBOARD_PING" without
  // waiting; nothing at all when the data file names no address.
  void Send(bool importExport);

 private:
  CActivationPing() = default;

  webservices::ActivationPing request_;
  std::map<mirova_ustring, mirova_ustring, OrdinalLess> extraParameters_;
};

}  // namespace mirova::analytics
