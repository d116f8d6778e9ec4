/*
 * Owns the trays and the panels, and carries out what happens between them: creating, docking,
 * moving panels by drag, and storing the layout in the preferences. A panel is created once by
 * AddPanelToTray, stays in panels_ until DestroyAll, and is linked into at most one tray at a
 * time; taking it out of a tray keeps its content for later. Loading runs from LoadTrays through
 * LoadTray and LoadPane to the same AddPanelToTray that interactive use goes through. Trays are
 * addressed by their index in trays_, which shifts when an earlier tray is removed.
 */
#include "viewer/ui/docking_tray_manager.h"

#include <algorithm>
#include <string>

#include "common/prefs/preferences.h"
#include "common/utils/debug_trace.h"
#include "common/utils/string_table.h"
#include "ui/framework/message_box.h"
#include "ui/framework/win_app.h"

namespace mirova::viewer {

namespace {

const char16_t* const kTraysSection = u"Workspace\\Trays";

// Builds the section names used by both loading and saving: "Workspace\Trays", "\Tray-" and 2 give
// "Workspace\Trays\Tray-2". The digits are ASCII, so widening them one by one is enough.
utils::mirova_ustring Numbered(const utils::mirova_ustring& section, const char16_t* part, int number) {
  std::u16string text = section;
  text += part;
  for (char c : std::to_string(number)) text += static_cast<char16_t>(c);
  return text;
}

// Replaces the first %s and nothing else. The value is inserted as plain text, so a percent sign
// in a tray name stays as it is.
utils::mirova_ustring Format(const utils::mirova_ustring& pattern, const utils::mirova_ustring& value) {
  utils::mirova_ustring text = pattern;
  const size_t at = text.find(u"%s");
  if (at != utils::mirova_ustring::npos) text.replace(at, 2, value);
  return text;
}

bool StoredSectionExists(const utils::mirova_ustring& section) {
  prefs::ShareLevelOverride level(prefs::kPrivate);
  return prefs::Get().SectionExists(section);
}

}  // namespace

// --- loading and saving ----------------------------------------------------------

void CDockingTrayManager::LoadTrays(mfc::CWnd* frame, bool flag) {
  // Kept for later calls that get no frame of their own, such as RemoveTray and RestoreViewFocus.
  frame_ = frame;
  int count = 0;
  {
    prefs::ShareLevelOverride level(prefs::kPrivate);
    count = prefs::Get().GetInt(kTraysSection, u"Count", 0);
  }
  // The file is anybody's: more trays than there are tray ids is no layout
  // this program wrote, and is refused whole.
  if (count > kMostStoredTrays) {
    utils::DebugTrace(u"The stored tray layout claims %d trays; the default trays are used\n", count);
    count = 0;
  }
  // A missing count, an empty layout and a refused one all end with the default trays.
  if (count <= 0) {
    CreateDefaultTrays(frame, flag);
    return;
  }
  for (int index = 0; index < count; ++index) {
    // Stops at the first gap: a count of 5 with sections 0 to 2 present restores three trays. A
    // tray that exists but cannot be created is skipped and the next one is tried.
    if (!StoredSectionExists(Numbered(kTraysSection, u"\\Tray-", index))) break;
    if (CDockingTray* tray = LoadTray(kTraysSection, index, frame)) trays_.emplace_back(tray);
  }
  if (trays_.empty()) CreateDefaultTrays(frame, flag);
}

CDockingTray* CDockingTrayManager::LoadTray(const utils::mirova_ustring& parentSection, int index, mfc::CWnd* frame) {
  const utils::mirova_ustring section = Numbered(parentSection, u"\\Tray-", index);
  int id = 0;
  utils::mirova_ustring name;
  int paneCount = 0;
  {
    prefs::ShareLevelOverride level(prefs::kPrivate);
    id = prefs::Get().GetInt(section, u"Id", 0);
    // The default tray takes its name from the string table, whatever was stored for it.
    name = id == kDefaultTrayId ? utils::GetString("Default Tray") : prefs::Get().GetString(section, u"Name", u"");
    paneCount = prefs::Get().GetInt(section, u"PaneCount", 0);
  }
  if (paneCount > kMostStoredPanes) {
    utils::DebugTrace(u"A stored tray claims %d panels; it is restored without them\n", paneCount);
    paneCount = 0;
  }
  // The tray is not yet in trays_ while it is docked and filled; the caller takes ownership of the
  // returned pointer by putting it there.
  CDockingTray* tray = NewTrayWindow(name, id, frame);
  if (tray == nullptr) return nullptr;
  DockNewTray(tray, frame);
  // Holds back the layout so that the panels are arranged once, at EndUpdate, and not after each
  // one. Every path from here has to reach EndUpdate, or the tray stays without layout.
  tray->BeginUpdate();
  for (int position = 0; position < paneCount; ++position) {
    if (!StoredSectionExists(Numbered(section, u"\\Pane-", position))) break;
    // The result is not needed: a panel that cannot be restored is left out and the next position
    // is tried.
    LoadPane(section, tray, position);
  }
  tray->EndUpdate();
  return tray;
}

bool CDockingTrayManager::LoadPane(const utils::mirova_ustring& traySection, CDockingTray* tray, int position) {
  const utils::mirova_ustring section = Numbered(traySection, u"\\Pane-", position);
  int panelId = -1;
  bool minimized = false;
  bool expanded = true;
  {
    prefs::ShareLevelOverride level(prefs::kPrivate);
    panelId = prefs::Get().GetInt(section, u"PaneId", -1);
    minimized = prefs::Get().GetBool(section, u"Minimized", false);
    expanded = prefs::Get().GetBool(section, u"Expanded", true);
  }
  // -1 is also the default of the read above, so a section without a panel id is skipped.
  if (panelId == -1) return false;
  // A panel id stored under two trays ends up in the later one, because AddPanelToTray takes it
  // out of the tray already loaded.
  CDockingPanel* entry = AddPanelToTray(tray, panelId, minimized);
  if (entry == nullptr) return false;
  // Two separate states: minimized collapses the panel down to its header, while expanded belongs
  // to the content itself.
  if (entry->GetContent() != nullptr) entry->GetContent()->SetExpanded(expanded);
  return true;
}

void CDockingTrayManager::SaveTrays() {
  prefs::ShareLevelOverride level(prefs::kPrivate);
  prefs::IPreferences& store = prefs::Get();
  // Clearing first removes sections a longer layout left behind. After going from five trays to
  // three, Tray-3 and Tray-4 would otherwise remain in the store.
  store.ClearSectionTree(kTraysSection);
  store.SetInt(kTraysSection, u"Count", GetTrayCount());
  for (int index = 0; index < GetTrayCount(); ++index) {
    CDockingTray* tray = trays_[index].get();
    const utils::mirova_ustring section = Numbered(kTraysSection, u"\\Tray-", index);
    store.SetString(section, u"Name", tray->GetWindowText());
    store.SetInt(section, u"Id", tray->GetTrayId());
    store.SetInt(section, u"PaneCount", tray->GetPanelCount());
    int position = 0;
    // Positions follow the list from the top, and loading appends in the same order, so the
    // stacking comes back as it was.
    for (CDockingPanel* e = tray->GetDialog().GetFirstPanel(); e != nullptr; e = e->next, ++position) {
      const utils::mirova_ustring pane = Numbered(section, u"\\Pane-", position);
      store.SetInt(pane, u"PaneId", e->GetPanelId());
      store.SetBool(pane, u"Minimized", e->IsCollapsed());
      store.SetBool(pane, u"Expanded", e->GetContent() != nullptr && e->GetContent()->IsExpanded());
    }
  }
}

// --- trays --------------------------------------------------------------------------

CDockingTray* CDockingTrayManager::NewTrayWindow(const utils::mirova_ustring& name, int trayId, mfc::CWnd* frame) {
  auto tray = std::make_unique<CDockingTray>();
  // On failure the unique_ptr destroys the half-made tray. On success the caller owns the raw
  // pointer until it is placed in trays_.
  if (!tray->Create(name, trayId, this, frame)) return nullptr;
  return tray.release();
}

void CDockingTrayManager::DockNewTray(CDockingTray* tray, mfc::CWnd* frame) {
  if (tray == nullptr) return;
  CDockingTray* host = nullptr;
  // The new tray becomes a tab of the first tray that is docked, visible and not auto-hidden.
  // Without such a host, or when attaching fails, it docks at the right side of the frame.
  for (const auto& other : trays_) {
    if (other.get() != tray && other->IsDocked() && !other->IsAutoHideMode() && other->IsWindowVisible()) {
      host = other.get();
      break;
    }
  }
  if (host == nullptr || !tray->AttachToTabWnd(host, true)) tray->DockToFrame(mfc::CBRS_ALIGN_RIGHT);
  tray->ShowPane(true, false, true);
  RepositionPanes(frame);
  tray->Invalidate(true);
  if (tray->GetDialog().GetSafeHwnd() != nullptr) tray->GetDialog().Invalidate(true);
}

void CDockingTrayManager::RepositionPanes(mfc::CWnd* frame) {
  // The pane host lays the frame's panes out as they change; the frame's own
  // children follow its next size.
  (void)frame;
}

int CDockingTrayManager::CreateTray(const utils::mirova_ustring& name, mfc::CWnd* frame,
                                    const std::vector<int>& panelIds) {
  // Returns the new tray's index, or -1 when no tray may be added, the name is taken or the window
  // cannot be created.
  if (!CanCreateTray() || FindTrayByName(name) != nullptr) return -1;
  CDockingTray* tray = NewTrayWindow(name, NextTrayId(), frame);
  if (tray == nullptr) return -1;
  DockNewTray(tray, frame);
  trays_.emplace_back(tray);
  // A panel that sits in another tray moves here; one whose content cannot be created is left out.
  for (int panelId : panelIds) AddPanelToTray(tray, panelId, false);
  return GetTrayCount() - 1;
}

utils::mirova_ustring CDockingTrayManager::MakeNewTrayName() const {
  const utils::mirova_ustring base = utils::GetString("Tray");
  // Takes the lowest free number: with "Tray 1" and "Tray 3" present the result is "Tray 2". The
  // trays are finite, so the loop ends.
  for (int n = 1;; ++n) {
    utils::mirova_ustring name = base + u" ";
    for (char c : std::to_string(n)) name += static_cast<char16_t>(c);
    if (FindTrayByName(name) == nullptr) return name;
  }
}

bool CDockingTrayManager::ValidateTrayName(const utils::mirova_ustring& name, utils::mirova_ustring& error) const {
  // Spaces are dropped for the blank test alone, so a name of nothing but spaces counts as empty.
  // Uniqueness is checked on the name as typed, where "A B" and "AB" differ. The error text is
  // left untouched when the name is accepted.
  utils::mirova_ustring compact;
  for (char16_t c : name)
    if (c != u' ') compact += c;
  if (compact.empty() || compact.find_first_of(u"'\"&") != utils::mirova_ustring::npos) {
    error = utils::GetString("Tray name is invalid.  Tray names can not be blank or contain the characters ");
    error += u"\" ' &";
    return false;
  }
  if (FindTrayByName(name) != nullptr) {
    error = utils::GetString("Tray name is invalid.  Tray names must be unique.");
    return false;
  }
  return true;
}

bool CDockingTrayManager::DeleteTray(int index) {
  const utils::mirova_ustring text = Format(utils::GetString("Do you want to delete tray: %s?"), GetTrayName(index));
  if (mfc::AfxMessageBox(text, mfc::MB_YESNO) != mfc::IDYES) return false;
  // Looked up after the answer, since the message box runs its own message loop and the trays may
  // have changed meanwhile.
  CDockingTray* tray = GetTray(index);
  if (tray == nullptr) return false;
  RemoveTray(tray);
  return true;
}

void CDockingTrayManager::RemoveTray(CDockingTray* tray) {
  // The pointer is compared before it is used, so a tray that is no longer in the list is ignored
  // without being touched.
  auto it = std::find_if(trays_.begin(), trays_.end(), [tray](const auto& t) { return t.get() == tray; });
  if (it == trays_.end()) return;
  // The panels are detached before the tray goes; they stay in panels_ and can be shown in another
  // tray.
  tray->RemoveAllPanels();
  tray->ShowPane(false, false, false);
  if (tray->IsTabbed()) tray->DetachFromTabWnd();
  if (tray->IsAutoHideMode()) tray->SetAutoHideMode(false);
  tray->UndockPane();
  // Destroys the tray. It comes after the tab, auto-hide and docking ties are undone, and the tray
  // pointer must not be used from here on.
  trays_.erase(it);
  RepositionPanes(frame_);
}

void CDockingTrayManager::RemoveTrays(const std::vector<int>& indexes) {
  // Indexes become pointers first, because each removal shifts the later ones: after erasing 1,
  // index 2 would name the former tray 3. Index 0 is kept, and an index listed twice does no harm,
  // since RemoveTray no longer finds the tray the second time.
  std::vector<CDockingTray*> doomed;
  for (int index : indexes)
    if (index != 0)
      if (CDockingTray* tray = GetTray(index)) doomed.push_back(tray);
  for (CDockingTray* tray : doomed) RemoveTray(tray);
}

void CDockingTrayManager::DestroyAll() {
  // The lists first: a tray's windows go with it, its entries stay until after.
  for (const auto& tray : trays_) tray->RemoveAllPanels();
  trays_.clear();
  for (auto& entry : panels_) entry->Destroy();
  panels_.clear();
}

bool CDockingTrayManager::BuildTrayMenu(mfc::CMenu*) { return false; }

// Adds nothing here, so LoadTrays can end with trays_ empty; ShowPanel checks for that.
void CDockingTrayManager::CreateDefaultTrays(mfc::CWnd*, bool) {}

// Null tells AddPanelToTray that there is no such panel, and it then adds nothing.
std::unique_ptr<CPanelContent> CDockingTrayManager::CreatePanelContent(int) { return nullptr; }

utils::mirova_ustring CDockingTrayManager::GetTrayName(int index) const {
  CDockingTray* tray = GetTray(index);
  return tray != nullptr ? tray->GetWindowText() : utils::mirova_ustring();
}

bool CDockingTrayManager::SetTrayName(int index, const utils::mirova_ustring& name) {
  CDockingTray* tray = GetTray(index);
  if (tray == nullptr) return false;
  // The window text is the tray's name: the finders compare it and SaveTrays stores it. No check
  // is made here, so the caller runs ValidateTrayName first.
  tray->SetWindowText(name);
  return true;
}

bool CDockingTrayManager::IsTrayVisible(int index) const {
  CDockingTray* tray = GetTray(index);
  return tray != nullptr && tray->IsWindowVisible();
}

bool CDockingTrayManager::IsTrayAutoHidden(int index) const {
  CDockingTray* tray = GetTray(index);
  return tray != nullptr && tray->IsAutoHideMode();
}

void CDockingTrayManager::ToggleTray(int index) {
  CDockingTray* tray = GetTray(index);
  // An auto-hidden tray is left alone, as it appears and disappears by sliding.
  if (tray == nullptr || tray->IsAutoHideMode()) return;
  const bool show = !tray->IsWindowVisible();
  tray->ShowPane(show, false, show);
}

// --- panels ---------------------------------------------------------------------------

CDockingPanel* CDockingTrayManager::AddPanelToTray(CDockingTray* tray, int panelId, bool collapsed) {
  if (tray == nullptr) return nullptr;
  // A panel already in this tray is returned as it is, and the collapsed argument is not applied
  // to it.
  if (tray->HasPanel(panelId)) return FindPanel(panelId);
  if (CDockingPanel* entry = FindPanel(panelId)) {
    // A panel has a single next pointer, so it has to leave its old tray before it is linked into
    // the new one.
    for (const auto& other : trays_) {
      if (other->HasPanel(panelId)) {
        other->RemovePanel(entry);
        break;
      }
    }
    entry->SetCollapsed(collapsed);
    tray->AddPanel(entry);
    return entry;
  }
  std::unique_ptr<CPanelContent> content = CreatePanelContent(panelId);
  if (content == nullptr) return nullptr;
  auto entry = std::make_unique<CDockingPanel>(panelId);
  // The header id is chosen while the new panel is still outside panels_. If the header cannot be
  // created, the panel is destroyed on return and the list is unchanged.
  if (!entry->CreateHeader(NextHeaderId(), std::move(content))) return nullptr;
  CDockingPanel* added = entry.get();
  // The raw pointer stays valid when the vector grows, since just the unique_ptrs move. The
  // collapsed state is set before the panel joins the tray, so the layout there starts from the
  // right height.
  panels_.push_back(std::move(entry));
  added->SetCollapsed(collapsed);
  tray->AddPanel(added);
  return added;
}

bool CDockingTrayManager::TrayHasPanel(int index, int panelId) const {
  CDockingTray* tray = GetTray(index);
  return tray != nullptr && tray->HasPanel(panelId);
}

CDockingPanel* CDockingTrayManager::AddPanelToTrayAt(int index, int panelId) {
  return AddPanelToTray(GetTray(index), panelId, false);
}

bool CDockingTrayManager::RemovePanelFromTray(int index, int panelId) {
  CDockingTray* tray = GetTray(index);
  CDockingPanel* entry = FindPanel(panelId);
  // The panel stays in panels_ with its content and header id, and a later AddPanelToTray uses it
  // again.
  return tray != nullptr && entry != nullptr && tray->HasPanel(panelId) && tray->RemovePanel(entry);
}

void CDockingTrayManager::ShowPanel(int panelId, mfc::CWnd* focus) {
  CDockingTray* tray = nullptr;
  for (const auto& t : trays_) {
    if (t->HasPanel(panelId)) {
      tray = t.get();
      break;
    }
  }
  // A panel that is in no tray goes into the first one, and is created there if need be.
  if (tray == nullptr) {
    if (trays_.empty()) return;
    tray = trays_.front().get();
    if (AddPanelToTray(tray, panelId, false) == nullptr) return;
  }
  tray->ShowPanel(panelId);
  if (!tray->IsAutoHideMode() && focus != nullptr) focus->SetFocus();
}

mfc::CWnd* CDockingTrayManager::GetWheelTarget(mfc::CPoint screenPoint, bool forward) {
  for (const auto& tray : trays_) {
    if (!tray->IsWindowVisible()) continue;
    mfc::CRect rect;
    tray->GetWindowRect(&rect);
    // The first visible tray under the point decides, even when it has nothing to scroll and
    // returns null.
    if (rect.PtInRect(screenPoint)) return tray->GetWheelTarget(screenPoint, forward);
  }
  return nullptr;
}

void CDockingTrayManager::RestoreViewFocus(mfc::CWnd* focus) {
  // First stage: if the focus is in a shown panel whose content wants keys for that control,
  // everything stays as it is. An id of zero or below skips the search.
  if (focus != nullptr && static_cast<int>(focus->GetDlgCtrlID()) > 0) {
    for (const auto& entry : panels_) {
      CPanelContent* content = entry->GetContent();
      if (!entry->ShowsContent() || content == nullptr || !content->ContainsWindow(focus->GetSafeHwnd())) continue;
      if (content->WantsKey(focus->GetDlgCtrlID(), 0)) return;
      break;
    }
  }
  // Second stage: slides in the first visible auto-hidden tray without animation and gives the
  // frame the focus. With no such tray the focus is not changed.
  for (const auto& tray : trays_) {
    if (tray->IsAutoHideMode() && tray->IsWindowVisible()) {
      tray->Slide(false, false);
      if (frame_ != nullptr) frame_->SetFocus();
      return;
    }
  }
}

void CDockingTrayManager::UpdateTrayMinSizes() {
  for (const auto& tray : trays_) tray->UpdateMinSize();
}

void CDockingTrayManager::FloatTray(CDockingTray* tray, const mfc::CRect& screenRect, mfc::CWnd* frame) {
  if (tray == nullptr) return;
  tray->FloatPane(screenRect);
  tray->ShowPane(true, false, true);
  RepositionPanes(frame);
  tray->Invalidate(true);
}

// --- drags ------------------------------------------------------------------------------

bool CDockingTrayManager::DragOver(int headerId, mfc::CWnd* window, mfc::CPoint point) {
  // A null window or one that is not a tray gives null here and ends the drag step. The point is
  // in client coordinates of the target's tray dialog, as MovePanel and InsertPanelAt expect.
  auto* target = dynamic_cast<CDockingTray*>(window);
  if (target == nullptr) return false;
  CDockingTray* source = FindTrayWithHeader(headerId);
  if (source == target) return target->MovePanel(headerId, point);
  CDockingPanel* entry = FindPanelByHeaderId(headerId);
  if (entry == nullptr) return false;
  // Has to come before the insertion, because a panel can be linked into one list at a time. The
  // source is null for a panel that is in no tray.
  if (source != nullptr) source->RemovePanel(entry);
  if (!target->InsertPanelAt(entry, point)) return false;
  target->Invalidate(true);
  target->GetDialog().Invalidate(true);
  return true;
}

bool CDockingTrayManager::Drop(int headerId, mfc::CWnd* window, mfc::CPoint point) {
  const bool moved = DragOver(headerId, window, point);
  // Cleared whether or not the drop succeeded, so a panel dropped outside the trays does not
  // remain in its dragging state.
  if (CDockingPanel* entry = FindPanelByHeaderId(headerId)) entry->ClearDragState();
  return moved;
}

// --- finders ----------------------------------------------------------------------------

CDockingPanel* CDockingTrayManager::FindPanel(int panelId) const {
  for (const auto& entry : panels_)
    if (entry->GetPanelId() == panelId) return entry.get();
  return nullptr;
}

CDockingPanel* CDockingTrayManager::FindPanelByHeaderId(int headerId) const {
  for (const auto& entry : panels_)
    if (entry->HasHeaderId(headerId)) return entry.get();
  return nullptr;
}

CPanelContent* CDockingTrayManager::GetPanelContent(int panelId) const {
  // Searches all panels created so far, including those that are in no tray at the moment.
  CDockingPanel* entry = FindPanel(panelId);
  return entry != nullptr ? entry->GetContent() : nullptr;
}

CDockingTray* CDockingTrayManager::GetTray(int index) const {
  // Any index out of range gives null, so the -1 that FindTrayIndex and CreateTray return can be
  // passed on and is caught here.
  return index >= 0 && index < GetTrayCount() ? trays_[index].get() : nullptr;
}

CDockingTray* CDockingTrayManager::FindTrayByName(const utils::mirova_ustring& name) const {
  for (const auto& tray : trays_)
    if (tray->GetWindowText() == name) return tray.get();
  return nullptr;
}

int CDockingTrayManager::FindTrayIndex(const utils::mirova_ustring& name) const {
  for (int k = 0; k < GetTrayCount(); ++k)
    if (trays_[k]->GetWindowText() == name) return k;
  return -1;
}

CDockingTray* CDockingTrayManager::FindTrayByWindow(mfc::HWND window) const {
  for (const auto& tray : trays_) {
    if (tray->GetSafeHwnd() == window) return tray.get();
    // Tabbed trays share one tab window. When that window is asked for, the first tray of the
    // group in trays_ order is returned, whichever tab is in front.
    if (mfc::CTabbedPane* tabbed = tray->GetParentTabbedPane())
      if (tabbed->GetTabWnd() != nullptr && tabbed->GetTabWnd()->GetSafeHwnd() == window) return tray.get();
  }
  return nullptr;
}

CDockingTray* CDockingTrayManager::TrayFromPoint(mfc::CPoint screenPoint) const {
  for (const auto& tray : trays_) {
    if (!tray->IsWindowVisible()) continue;
    mfc::CRect rect;
    tray->GetWindowRect(&rect);
    if (rect.PtInRect(screenPoint)) return tray.get();
  }
  return nullptr;
}

bool CDockingTrayManager::IsKeyForPanel(mfc::CWnd* window) const {
  if (window == nullptr || static_cast<int>(window->GetDlgCtrlID()) < 0) return false;
  for (const auto& tray : trays_) {
    for (CDockingPanel* e = tray->GetDialog().GetFirstPanel(); e != nullptr; e = e->next) {
      CPanelContent* content = e->GetContent();
      if (!e->ShowsContent() || content == nullptr || !content->ContainsWindow(window->GetSafeHwnd())) continue;
      // The first shown content that holds the window settles the answer. In an auto-hidden tray
      // the key is refused even if the content wants it.
      return content->WantsKey(window->GetDlgCtrlID(), 0) && !tray->IsAutoHideMode();
    }
  }
  return false;
}

CDockingTray* CDockingTrayManager::FindTrayWithHeader(int headerId) const {
  for (const auto& tray : trays_)
    if (tray->HasPanelWithHeader(headerId)) return tray.get();
  return nullptr;
}

int CDockingTrayManager::NextTrayId() const {
  for (int id = kFirstTrayId; id <= kLastTrayId; ++id) {
    // Ids of removed trays are used again, lowest first. When the range is used up the result is
    // one past its end, which is not a valid tray id.
    const bool taken = std::any_of(trays_.begin(), trays_.end(), [id](const auto& t) { return t->GetTrayId() == id; });
    if (!taken) return id;
  }
  return kLastTrayId + 1;
}

int CDockingTrayManager::NextHeaderId() const {
  // Checks panels_ and not the trays, so a panel taken out of its tray keeps its header id
  // reserved. As with tray ids, one past the last id means none is free.
  for (int id = kFirstHeaderId; id <= kLastHeaderId; ++id)
    if (FindPanelByHeaderId(id) == nullptr) return id;
  return kLastHeaderId + 1;
}

}  // namespace mirova::viewer
