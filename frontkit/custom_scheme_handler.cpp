/*
 * Turns one request for a program-owned scheme into a JSON response. Create checks the scheme,
 * asks the handler for data, converts it to engine values, serialises them through a JsonDocument,
 * and only then marks the response handled; the two early returns hand back the response as it was
 * constructed.
 */
#include "frontkit/custom_scheme_handler.h"

#include <utility>

#include "common/utils/json_document.h"
#include "common/webengine/action_router.h"

namespace mirova::webengine {

CustomSchemeHandlerFactory::CustomSchemeHandlerFactory(std::unique_ptr<CustomSchemeHandler> handler,
                                                       const TrustedOrigins* trusted)
    : handler_(std::move(handler)), trusted_(trusted) {}

SchemeResponse CustomSchemeHandlerFactory::Create(const std::string& schemeName, const std::string& url,
                                                  const std::string& requestingOrigin) const {
  SchemeResponse response;
  // The null handler is tested first, since the comparison reads its scheme name.
  if (handler_ == nullptr || schemeName != handler_->schemeName.ToUtf8()) return response;
  const utils::Variant data = ToEngineValue(handler_->HandleRequest(utils::mirova_ustring(url.c_str(), url.size())));
  utils::JsonDocument::Ptr document(utils::JsonDocument::Create());
  document->GetRoot().SetVariant(data);
  utils::mirova_ustring text;
  document->ToString(text);
  if (text.empty()) return response;
  response.handled = true;
  response.mimeType = "application/json";
  response.body = text.ToUtf8();
  // The user's data (recent files, say) goes to trusted pages only.
  if (!requestingOrigin.empty() && trusted_ != nullptr && trusted_->IsTrusted(requestingOrigin))
    response.headers.emplace_back("Access-Control-Allow-Origin", requestingOrigin);
  return response;
}

}  // namespace mirova::webengine
