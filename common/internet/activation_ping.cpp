/*
 * Clears the inherited request manager before giving it the ping's address.
 */
#include "common/internet/activation_ping.h"

namespace mirova::webservices {

void ActivationPing::PrepareRequest(const internet::mirova_ustring& url) {
  Reset();
  SetUrl(url);
}

}  // namespace mirova::webservices
