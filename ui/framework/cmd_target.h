// Objects that take commands: static message maps, and OnCmdMsg that finds a map's handler.
#pragma once

#include <cstdint>

#include "common/utils/mfc/object.h"
#include "ui/framework/messages.h"
#include "ui/framework/window_types.h"

namespace mirova::mfc {

class CCmdTarget;
class CCmdUI;

// What a message-map entry's handler takes and gives.
enum class MessageSig : uint8_t {
  kEnd,
  kCommand,       // void ()
  kCommandRange,  // void (uint32_t id)
  kCommandEx,     // bool (uint32_t id): false lets routing go on
  kUpdate,        // void (CCmdUI*): single ids and ranges alike, the id is in the CCmdUI
  kMessage,       // LRESULT (WPARAM, LPARAM)
  kNotify,        // void (NMHDR*, LRESULT*)
  kNotifyRange,   // void (uint32_t id, NMHDR*, LRESULT*)
};

union MessageHandler {
  void (CCmdTarget::*command)();
  void (CCmdTarget::*commandRange)(uint32_t);
  bool (CCmdTarget::*commandEx)(uint32_t);
  void (CCmdTarget::*update)(CCmdUI*);
  LRESULT (CCmdTarget::*message)(WPARAM, LPARAM);
  void (CCmdTarget::*notify)(NMHDR*, LRESULT*);
  void (CCmdTarget::*notifyRange)(uint32_t, NMHDR*, LRESULT*);
};

// One entry: a window message; for WM_COMMAND and WM_NOTIFY also a code and
// an id range (first == last for a single id).
struct MessageMapEntry {
  uint32_t message = 0;
  int32_t code = 0;
  uint32_t firstId = 0;
  uint32_t lastId = 0;
  MessageSig sig = MessageSig::kEnd;
  MessageHandler handler{};
};

// A class's own entries, ended by a kEnd entry, and its base class's map.
struct MessageMap {
  const MessageMap* (*getBaseMap)();
  const MessageMapEntry* entries;
};

// Filled by OnCmdMsg when it is only asked whether a handler exists.
struct AFX_CMDHANDLERINFO {
  CCmdTarget* pTarget = nullptr;
};

class CCmdTarget : public CObject {
  MIROVA_DECLARE_DYNAMIC(CCmdTarget)
 public:
  CCmdTarget() = default;
  ~CCmdTarget() override = default;

  // Runs the handler of this object's maps for the id and code (CN_COMMAND,
  // CN_UPDATE_COMMAND_UI with the CCmdUI as `extra`, or a control
  // notification code) and answers whether one handled it. With
  // `handlerInfo` the handler is not run, only looked for.
  virtual bool OnCmdMsg(uint32_t id, int code, void* extra, AFX_CMDHANDLERINFO* handlerInfo);

  // The first entry, from this class's map up to the root's, for the message
  // and, for WM_COMMAND and WM_NOTIFY, the code and id.
  const MessageMapEntry* FindMessageEntry(uint32_t message, int32_t code, uint32_t id) const;

  virtual const MessageMap* GetMessageMap() const;

 protected:
  static const MessageMap* GetThisMessageMap();
};

namespace detail {

template <class T>
MessageMapEntry CommandEntry(uint32_t message, int32_t code, uint32_t first, uint32_t last, void (T::*fn)()) {
  MessageMapEntry e{message, code, first, last, MessageSig::kCommand, {}};
  e.handler.command = static_cast<void (CCmdTarget::*)()>(fn);
  return e;
}
template <class T>
MessageMapEntry CommandRangeEntry(int32_t code, uint32_t first, uint32_t last, void (T::*fn)(uint32_t)) {
  MessageMapEntry e{WM_COMMAND, code, first, last, MessageSig::kCommandRange, {}};
  e.handler.commandRange = static_cast<void (CCmdTarget::*)(uint32_t)>(fn);
  return e;
}
template <class T>
MessageMapEntry CommandExEntry(uint32_t first, uint32_t last, bool (T::*fn)(uint32_t)) {
  MessageMapEntry e{WM_COMMAND, CN_COMMAND, first, last, MessageSig::kCommandEx, {}};
  e.handler.commandEx = static_cast<bool (CCmdTarget::*)(uint32_t)>(fn);
  return e;
}
template <class T>
MessageMapEntry UpdateEntry(uint32_t first, uint32_t last, void (T::*fn)(CCmdUI*)) {
  MessageMapEntry e{WM_COMMAND, CN_UPDATE_COMMAND_UI, first, last, MessageSig::kUpdate, {}};
  e.handler.update = static_cast<void (CCmdTarget::*)(CCmdUI*)>(fn);
  return e;
}
template <class T>
MessageMapEntry MessageEntry(uint32_t message, LRESULT (T::*fn)(WPARAM, LPARAM)) {
  MessageMapEntry e{message, 0, 0, 0, MessageSig::kMessage, {}};
  e.handler.message = static_cast<LRESULT (CCmdTarget::*)(WPARAM, LPARAM)>(fn);
  return e;
}
template <class T>
MessageMapEntry NotifyEntry(uint32_t code, uint32_t first, uint32_t last, void (T::*fn)(NMHDR*, LRESULT*)) {
  MessageMapEntry e{WM_NOTIFY, static_cast<int32_t>(code), first, last, MessageSig::kNotify, {}};
  e.handler.notify = static_cast<void (CCmdTarget::*)(NMHDR*, LRESULT*)>(fn);
  return e;
}
template <class T>
MessageMapEntry NotifyRangeEntry(uint32_t code, uint32_t first, uint32_t last,
                                 void (T::*fn)(uint32_t, NMHDR*, LRESULT*)) {
  MessageMapEntry e{WM_NOTIFY, static_cast<int32_t>(code), first, last, MessageSig::kNotifyRange, {}};
  e.handler.notifyRange = static_cast<void (CCmdTarget::*)(uint32_t, NMHDR*, LRESULT*)>(fn);
  return e;
}

template <class T>
MessageMapEntry ReflectedNotifyEntry(uint32_t code, void (T::*fn)(NMHDR*, LRESULT*)) {
  MessageMapEntry e = NotifyEntry(code, 0, 0, fn);
  e.message = WM_REFLECT_BASE + WM_NOTIFY;
  return e;
}

}  // namespace detail
}  // namespace mirova::mfc

// In the class body.
#define MIROVA_DECLARE_MESSAGE_MAP()                                   \
 protected:                                                            \
  static const ::mirova::mfc::MessageMap* GetThisMessageMap();         \
                                                                       \
 public:                                                               \
  const ::mirova::mfc::MessageMap* GetMessageMap() const override;

// In one source file, inside the class's namespace:
//   MIROVA_BEGIN_MESSAGE_MAP(CMyView, CView)
//     MIROVA_ON_COMMAND(1201, OnToggle)
//     MIROVA_ON_UPDATE_COMMAND_UI(1201, OnUpdateToggle)
//   MIROVA_END_MESSAGE_MAP()
#define MIROVA_BEGIN_MESSAGE_MAP(Class, Base)                                                       \
  const ::mirova::mfc::MessageMap* Class::GetMessageMap() const { return GetThisMessageMap(); }    \
  const ::mirova::mfc::MessageMap* Class::GetThisMessageMap() {                                    \
    using ThisClass [[maybe_unused]] = Class;                                                                      \
    using TheBaseClass = Base;                                                                      \
    static const ::mirova::mfc::MessageMapEntry entries[] = {

#define MIROVA_END_MESSAGE_MAP()                                                     \
  ::mirova::mfc::MessageMapEntry{} };                                                \
  static const ::mirova::mfc::MessageMap map = {&TheBaseClass::GetThisMessageMap, entries}; \
  return &map;                                                                       \
  }

#define MIROVA_ON_COMMAND(id, memberFxn) \
  ::mirova::mfc::detail::CommandEntry(::mirova::mfc::WM_COMMAND, ::mirova::mfc::CN_COMMAND, id, id, &ThisClass::memberFxn),
#define MIROVA_ON_COMMAND_RANGE(firstId, lastId, memberFxn) \
  ::mirova::mfc::detail::CommandRangeEntry(::mirova::mfc::CN_COMMAND, firstId, lastId, &ThisClass::memberFxn),
#define MIROVA_ON_COMMAND_EX(id, memberFxn) ::mirova::mfc::detail::CommandExEntry(id, id, &ThisClass::memberFxn),
#define MIROVA_ON_COMMAND_EX_RANGE(firstId, lastId, memberFxn) \
  ::mirova::mfc::detail::CommandExEntry(firstId, lastId, &ThisClass::memberFxn),
#define MIROVA_ON_UPDATE_COMMAND_UI(id, memberFxn) \
  ::mirova::mfc::detail::UpdateEntry(id, id, &ThisClass::memberFxn),
#define MIROVA_ON_UPDATE_COMMAND_UI_RANGE(firstId, lastId, memberFxn) \
  ::mirova::mfc::detail::UpdateEntry(firstId, lastId, &ThisClass::memberFxn),
// A control notification (BN_CLICKED, EN_CHANGE, CBN_SELCHANGE…) from control `id`.
#define MIROVA_ON_CONTROL(notifyCode, id, memberFxn) \
  ::mirova::mfc::detail::CommandEntry(::mirova::mfc::WM_COMMAND, static_cast<int32_t>(notifyCode), id, id, &ThisClass::memberFxn),
#define MIROVA_ON_CONTROL_RANGE(notifyCode, firstId, lastId, memberFxn) \
  ::mirova::mfc::detail::CommandRangeEntry(static_cast<int32_t>(notifyCode), firstId, lastId, &ThisClass::memberFxn),
#define MIROVA_ON_BN_CLICKED(id, memberFxn) MIROVA_ON_CONTROL(::mirova::mfc::BN_CLICKED, id, memberFxn)
#define MIROVA_ON_EN_CHANGE(id, memberFxn) MIROVA_ON_CONTROL(::mirova::mfc::EN_CHANGE, id, memberFxn)
#define MIROVA_ON_CBN_SELCHANGE(id, memberFxn) MIROVA_ON_CONTROL(::mirova::mfc::CBN_SELCHANGE, id, memberFxn)
#define MIROVA_ON_MESSAGE(message, memberFxn) ::mirova::mfc::detail::MessageEntry(message, &ThisClass::memberFxn),
#define MIROVA_ON_NOTIFY(notifyCode, id, memberFxn) \
  ::mirova::mfc::detail::NotifyEntry(notifyCode, id, id, &ThisClass::memberFxn),
// In a control's own map: a notification it sent, handled by the control before its parent sees it (the parent then does not).
#define MIROVA_ON_NOTIFY_REFLECT(notifyCode, memberFxn) \
  ::mirova::mfc::detail::ReflectedNotifyEntry(notifyCode, &ThisClass::memberFxn),
#define MIROVA_ON_NOTIFY_RANGE(notifyCode, firstId, lastId, memberFxn) \
  ::mirova::mfc::detail::NotifyRangeEntry(notifyCode, firstId, lastId, &ThisClass::memberFxn),
