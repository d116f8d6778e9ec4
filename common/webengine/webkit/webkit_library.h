// WebKitGTK as a library loaded when the web engine first needs it. Linked
// into the program, it and its own libraries (JavaScriptCore, GStreamer, …)
// took a tenth of a second of every start-up to map and bind, before the
// first window, though most runs show no page before the model is drawn.
// Loaded on a thread of their own meanwhile, they held the dynamic loader's
// lock while the toolkit and the GL driver waited to load their modules.
// Every call into WebKit goes through mirova::wk, so that nothing refers to
// the library at link time.
#pragma once

#include <webkit2/webkit2.h>

#define MIROVA_WEBKIT_FUNCTIONS(X)                                  \
  X(webkit_authentication_request_cancel)                          \
  X(webkit_context_menu_append)                                    \
  X(webkit_context_menu_get_n_items)                               \
  X(webkit_context_menu_item_new_from_gaction)                     \
  X(webkit_context_menu_item_new_from_stock_action_with_label)     \
  X(webkit_context_menu_item_new_separator)                        \
  X(webkit_cookie_manager_add_cookie)                              \
  X(webkit_cookie_manager_add_cookie_finish)                       \
  X(webkit_cookie_manager_delete_cookie)                           \
  X(webkit_cookie_manager_delete_cookie_finish)                    \
  X(webkit_cookie_manager_get_all_cookies)                         \
  X(webkit_cookie_manager_get_all_cookies_finish)                  \
  X(webkit_cookie_manager_get_cookies)                             \
  X(webkit_cookie_manager_get_cookies_finish)                      \
  X(webkit_cookie_manager_get_type)                                \
  X(webkit_cookie_manager_set_persistent_storage)                  \
  X(webkit_download_cancel)                                        \
  X(webkit_download_get_destination)                               \
  X(webkit_download_get_web_view)                                  \
  X(webkit_download_set_destination)                               \
  X(webkit_hit_test_result_get_context)                            \
  X(webkit_navigation_action_get_request)                          \
  X(webkit_navigation_action_is_user_gesture)                      \
  X(webkit_navigation_policy_decision_get_navigation_action)       \
  X(webkit_navigation_policy_decision_get_type)                    \
  X(webkit_network_error_quark)                                    \
  X(webkit_policy_decision_ignore)                                 \
  X(webkit_policy_error_quark)                                     \
  X(webkit_security_manager_register_uri_scheme_as_cors_enabled)   \
  X(webkit_security_manager_register_uri_scheme_as_local)          \
  X(webkit_settings_set_allow_file_access_from_file_urls)          \
  X(webkit_settings_set_allow_universal_access_from_file_urls)     \
  X(webkit_settings_set_hardware_acceleration_policy)              \
  X(webkit_uri_request_get_uri)                                    \
  X(webkit_uri_scheme_request_finish_error)                        \
  X(webkit_uri_scheme_request_finish_with_response)                \
  X(webkit_uri_scheme_request_get_http_headers)                    \
  X(webkit_uri_scheme_request_get_scheme)                          \
  X(webkit_uri_scheme_request_get_uri)                             \
  X(webkit_uri_scheme_response_new)                                \
  X(webkit_uri_scheme_response_set_content_type)                   \
  X(webkit_uri_scheme_response_set_http_headers)                   \
  X(webkit_uri_scheme_response_set_status)                         \
  X(webkit_user_content_manager_add_style_sheet)                   \
  X(webkit_user_content_manager_new)                               \
  X(webkit_user_content_manager_remove_all_style_sheets)           \
  X(webkit_user_message_get_name)                                  \
  X(webkit_user_message_get_parameters)                            \
  X(webkit_user_message_new)                                       \
  X(webkit_user_style_sheet_new)                                   \
  X(webkit_user_style_sheet_unref)                                 \
  X(webkit_web_context_add_path_to_sandbox)                        \
  X(webkit_web_context_get_cookie_manager)                         \
  X(webkit_web_context_get_security_manager)                       \
  X(webkit_web_context_new_with_website_data_manager)              \
  X(webkit_web_context_register_uri_scheme)                        \
  X(webkit_web_context_set_sandbox_enabled)                        \
  X(webkit_web_context_set_web_extensions_directory)               \
  X(webkit_web_context_set_web_extensions_initialization_user_data) \
  X(webkit_web_inspector_close)                                    \
  X(webkit_web_inspector_show)                                     \
  X(webkit_web_view_can_go_back)                                   \
  X(webkit_web_view_can_go_forward)                                \
  X(webkit_web_view_evaluate_javascript)                           \
  X(webkit_web_view_get_inspector)                                 \
  X(webkit_web_view_get_settings)                                  \
  X(webkit_web_view_get_title)                                     \
  X(webkit_web_view_get_type)                                      \
  X(webkit_web_view_get_uri)                                       \
  X(webkit_web_view_get_user_content_manager)                      \
  X(webkit_web_view_is_loading)                                    \
  X(webkit_web_view_load_uri)                                      \
  X(webkit_web_view_new)                                           \
  X(webkit_web_view_send_message_to_page)                          \
  X(webkit_web_view_set_background_color)                          \
  X(webkit_web_view_try_close)                                     \
  X(webkit_website_data_manager_new)                               \
  X(webkit_website_data_manager_new_ephemeral)

namespace mirova::wk {

// Loads the library and finds every function above, once in the process;
// false (the reason on the error output, once) when either fails, and then
// nothing of WebKit may be called.
bool Load();

struct Functions {
#define MIROVA_WEBKIT_FIELD(name) decltype(&::name) name = nullptr;
  MIROVA_WEBKIT_FUNCTIONS(MIROVA_WEBKIT_FIELD)
#undef MIROVA_WEBKIT_FIELD
};
// Loads first when this copy of the table is still empty; only valid once
// Load has answered true.
const Functions& Loaded();

// Called qualified (wk::webkit_…): unqualified, argument-dependent lookup
// would also find WebKit's own declaration and prefer it.
#define MIROVA_WEBKIT_CALL(name)                      \
  template <typename... Args>                         \
  inline auto name(Args... args) {                    \
    return Loaded().name(args...);                    \
  }
MIROVA_WEBKIT_FUNCTIONS(MIROVA_WEBKIT_CALL)
#undef MIROVA_WEBKIT_CALL

// WebKit's cast macros and error domains call into the library.
inline WebKitWebView* AsWebView(gpointer object) {
  return G_TYPE_CHECK_INSTANCE_CAST(object, webkit_web_view_get_type(), WebKitWebView);
}
inline WebKitCookieManager* AsCookieManager(gpointer object) {
  return G_TYPE_CHECK_INSTANCE_CAST(object, webkit_cookie_manager_get_type(), WebKitCookieManager);
}
inline WebKitNavigationPolicyDecision* AsNavigationPolicyDecision(gpointer object) {
  return G_TYPE_CHECK_INSTANCE_CAST(object, webkit_navigation_policy_decision_get_type(),
                                    WebKitNavigationPolicyDecision);
}

}  // namespace mirova::wk
