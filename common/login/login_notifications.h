// The names of the notifications the sign-in code posts and follows.
#pragma once

namespace mirova::login {

inline constexpr const char* kUserInfoUpdatedNotification = "UserInfoUpdated";
inline constexpr const char* kLoginCallbackNotification = "LoginCallbackNotification";
inline constexpr const char* kLogoutCallbackNotification = "LogoutCallbackNotification";
inline constexpr const char* kLoginAnalyticsNotification = "LoginAnalyticsNotification";
inline constexpr const char* kUserInfoParsingFailedNotification = "UserInfoParsingFailedNotification";

}  // namespace mirova::login
