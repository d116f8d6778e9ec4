/*
 * Routes commands to member functions through static message maps, and works out the state of
 * command items. A lookup walks from the object's own class map to the root's, and the entry's
 * signature tells OnCmdMsg which union member to call. CCmdUI::DoUpdate goes through the same
 * route, passing itself as the extra argument.
 */
#include "ui/framework/cmd_target.h"

#include "ui/framework/cmd_ui.h"

namespace mirova::mfc {

MIROVA_IMPLEMENT_DYNAMIC(CCmdTarget, CObject)

const MessageMap* CCmdTarget::GetThisMessageMap() {
  // The root map holds only the end entry and has no base, which is what stops the walk in
  // FindMessageEntry.
  static const MessageMapEntry entries[] = {MessageMapEntry{}};
  static const MessageMap map = {nullptr, entries};
  return &map;
}

const MessageMap* CCmdTarget::GetMessageMap() const { return GetThisMessageMap(); }

const MessageMapEntry* CCmdTarget::FindMessageEntry(uint32_t message, int32_t code, uint32_t id) const {
  // Other messages match on the message number alone.
  const bool byId = message == WM_COMMAND || message == WM_NOTIFY || message == WM_REFLECT_BASE + WM_NOTIFY;
  for (const MessageMap* map = GetMessageMap(); map != nullptr;
       map = map->getBaseMap != nullptr ? map->getBaseMap() : nullptr) {
    for (const MessageMapEntry* e = map->entries; e->sig != MessageSig::kEnd; ++e) {
      if (e->message != message) continue;
      // The id range includes both ends. The first match wins, so a range 100 to 110 listed before
      // a single 105 hides it.
      if (byId && (e->code != code || id < e->firstId || id > e->lastId)) continue;
      return e;
    }
  }
  return nullptr;
}

bool CCmdTarget::OnCmdMsg(uint32_t id, int code, void* extra, AFX_CMDHANDLERINFO* handlerInfo) {
  const MessageMapEntry* e = FindMessageEntry(WM_COMMAND, code, id);
  if (e == nullptr) return false;
  // A probe answers true for any matching entry, even one whose handler would return false when
  // run.
  if (handlerInfo != nullptr) {
    handlerInfo->pTarget = this;
    return true;
  }
  switch (e->sig) {
    case MessageSig::kCommand:
      (this->*e->handler.command)();
      return true;
    case MessageSig::kCommandRange:
      (this->*e->handler.commandRange)(id);
      return true;
    case MessageSig::kCommandEx:
      return (this->*e->handler.commandEx)(id);
    case MessageSig::kUpdate: {
      auto* cmdUI = static_cast<CCmdUI*>(extra);
      if (cmdUI == nullptr) return false;
      // Cleared first so that only this handler's ContinueRouting makes the result false.
      cmdUI->m_bContinueRouting = false;
      (this->*e->handler.update)(cmdUI);
      return !cmdUI->m_bContinueRouting;
    }
    default:
      return false;
  }
}

void CCmdUI::Enable(bool on) {
  enabled_ = on;
  // Set even when the value stays the same, since DoUpdate needs to know that a handler decided.
  m_bEnableChanged = true;
}

void CCmdUI::SetCheck(int check) { check_ = check; }

void CCmdUI::SetText(const utils::mirova_ustring& text) {
  text_ = text;
  hasText_ = true;
}

bool CCmdUI::DoUpdate(CCmdTarget* target, bool disableIfNoHandler) {
  if (target == nullptr) return false;
  m_bEnableChanged = false;
  const bool handled = target->OnCmdMsg(m_nID, CN_UPDATE_COMMAND_UI, this, nullptr);
  // A handler that only sets the check mark leaves the flag clear, so the item is enabled by
  // whether its command has a handler. Passing info keeps that command from running.
  if (disableIfNoHandler && !m_bEnableChanged) {
    AFX_CMDHANDLERINFO info;
    Enable(target->OnCmdMsg(m_nID, CN_COMMAND, this, &info));
  }
  return handled;
}

}  // namespace mirova::mfc
