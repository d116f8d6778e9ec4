// The usage ping's request: a manager made ready for one GET of the ping address.
#pragma once

#include "common/internet/request_manager.h"

namespace mirova::webservices {

class ActivationPing : public internet::RequestManager {
 public:
  ActivationPing() = default;
  ~ActivationPing() override = default;

  // Reset, then the address.
  void PrepareRequest(const internet::mirova_ustring& url);
};

}  // namespace mirova::webservices
