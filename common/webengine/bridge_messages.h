// The names of the messages between the browser process and the page side
// of the action bridge.
#pragma once

namespace mirova::webengine {

inline constexpr const char* kSetupActionsMessage = "ActionRouter.SetupActions";
inline constexpr const char* kAddMessage = "ActionRouter.AddMessage";
inline constexpr const char* kCallMessage = "ActionRouter.CallMessage";
inline constexpr const char* kCancelMessage = "ActionRouter.CancelMessage";
inline constexpr const char* kCompletedMessage = "ActionRouter.CompletedMessage";
inline constexpr const char* kProgressMessage = "ActionRouter.ProgressMessage";
inline constexpr const char* kRequestDomParsingMessage = "ClientBrowser.RequestDOMParsing";
inline constexpr const char* kReplyDomParsingMessage = "ClientRenderer.ReplyDOMParsing";
inline constexpr const char* kFocusedNodeChangedMessage = "ClientRenderer.FocusedNodeChanged";
// A page's console message (text, source, line), for the console log.
inline constexpr const char* kConsoleMessage = "ClientRenderer.ConsoleMessage";

}  // namespace mirova::webengine
